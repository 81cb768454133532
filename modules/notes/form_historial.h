// The history of one record: its entries in a modal window, narrowed by
// group and the user's condition over the record's own filter, edited with
// the entry editor. Adding and deleting leave the record's count alone while
// the window is open; closing settles it (history_records.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "modules/notes/history_rules.h"
#include "modules/notes/history_window.h"

class QLabel;
class QLineEdit;

namespace vesora {

class TFormModuloDatos;

class TFormHistorial : public THistoryWindow {
    Q_OBJECT
public:
    TFormHistorial(TFormModuloDatos& data, int module, int recordId, const std::string& description,
                   QWidget* parent = nullptr);
    ~TFormHistorial() override;

    void ApplyFilters();
    // The desktop's opener for the entries' links (none: links stay shut).
    void SetLinkOpener(std::function<bool(const std::string& uri)> open);
    void SetContactOpener(std::function<void(std::int32_t id, int mode)> open);

    QLineEdit* edRegistro = nullptr;
    QLabel* ImgFuncion = nullptr;

protected:
    TStoredLook StoredLook() const override;
    void RunEditor(Historial::TEntryMode mode, bool copying) override;

private:
    int module_;
    int recordId_;
    std::string description_;
    Historial::TRecordHistoryFilter filter_;
};

// Opens the history of one record modally, then settles the record's
// NumHistoriales in the module's query (whose current record it is); the
// tables are closed afterwards, also on failure.
// openLink is the desktop's opener for the entries' links.
// openContact: the contact editor on an entry's contact (mode 0 view, 1 edit).
void VerHistorialRegistro(TFormModuloDatos& data, int module, int recordId, const std::string& description,
                          QWidget* parent, std::function<bool(const std::string& uri)> openLink = {},
                          std::function<void(std::int32_t id, int mode)> openContact = {});

}  // namespace vesora

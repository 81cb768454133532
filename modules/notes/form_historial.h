// The history of one record: its entries in a modal window, narrowed by
// group and the user's condition over the record's own filter, edited with
// the entry editor. Adding and deleting leave the record's count alone while
// the window is open; closing settles it (history_records.h).
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "modules/notes/history_rules.h"
#include "platform/db/dataset.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vesora {

class TDataSet;
class TDataSource;
class TDBGrid;
class TFormEditarHistorial;
class TFormModuloDatos;
namespace Historial {
class THistoryWindowParts;
}

class TFormHistorial : public QDialog {
    Q_OBJECT
public:
    TFormHistorial(TFormModuloDatos& data, int module, int recordId, const std::string& description,
                   QWidget* parent = nullptr);
    ~TFormHistorial() override;

    void ApplyFilters();
    Historial::THistoryWindowParts& Parts() { return *parts_; }
    TFormEditarHistorial& Editor() { return *editor_; }
    // The desktop's opener for the entries' links (none: links stay shut).
    void SetLinkOpener(std::function<bool(const std::string& uri)> open);
    void SetContactOpener(std::function<void(std::int32_t id, int mode)> open);

    QComboBox* luGrupos = nullptr;
    QAction* AccSuprimirFiltro = nullptr;
    QLineEdit* edRegistro = nullptr;
    QLabel* ImgFuncion = nullptr;
    TDBGrid* DbGrid = nullptr;
    QLabel* PanelNumReg = nullptr;
    QPushButton* AccVer = nullptr;
    QPushButton* AccEditar = nullptr;
    QPushButton* AccCrear = nullptr;
    QPushButton* AccCopiar = nullptr;
    QPushButton* AccBorrar = nullptr;
    QPushButton* AccCerrar = nullptr;

protected:
    void done(int result) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void RunEditor(Historial::TEntryMode mode, bool copying = false);
    void SaveSettings();

    TFormModuloDatos& data_;
    TDataSet& history_;
    int module_;
    int recordId_;
    std::string description_;
    std::unique_ptr<TDataSource> source_;
    // Before the editor: the editor, made in the constructor's list, sends
    // its parent events that ask for the parts.
    std::unique_ptr<Historial::THistoryWindowParts> parts_;
    std::unique_ptr<TFormEditarHistorial> editor_;
    Historial::TRecordHistoryFilter filter_;
    TDataSetNotifyEvent savedAfterScroll_;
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

// The whole history: every history entry of every record in one modal
// window, narrowed by module, parent record, group and the user's condition
// (history_rules.h composes the filter), with the entry editor for its
// commands and the parent's count kept after each add and delete.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "modules/notes/history_rules.h"
#include "modules/notes/history_window.h"

class QAction;
class QComboBox;
class QPushButton;

namespace vesora {

class TDataSet;
class TFormModuloDatos;

// What the whole history reaches outside itself: the main window that takes
// the go-to-record requests, whether its tray icon shows, and the desktop's
// opener for the entries' links.
struct TWholeHistoryServices {
    QPointer<QObject> MainWindow;
    std::function<bool()> TrayIconShown;
    std::function<bool(const std::string& uri)> OpenLink;
    // The contact editor on an entry's contact: mode 0 views it, 1 edits it.
    std::function<void(std::int32_t id, int mode)> OpenContactById;
};

class TFormHistorialCompleto : public THistoryWindow {
    Q_OBJECT
public:
    explicit TFormHistorialCompleto(TFormModuloDatos& data, QWidget* parent = nullptr,
                                    TWholeHistoryServices services = {});
    ~TFormHistorialCompleto() override;

    // Fills the combos from the open groups table and parents list; called
    // once both are open.
    void FormShow();
    void ApplyFilters();

    QComboBox* cbFiltroFuncion = nullptr;
    QComboBox* luRegPadre = nullptr;
    QAction* AccSupFiltroFuncion = nullptr;
    QAction* AccSupFiltroRegPadre = nullptr;
    QPushButton* AccVisitarRegPadre = nullptr;
    QPushButton* AccEditarHistorialRegPadre = nullptr;

protected:
    TStoredLook StoredLook() const override;
    void RunEditor(Historial::TEntryMode mode, bool copying) override;

private:
    bool Listed(const Historial::TParentRef& parent) const;
    void FillParents();
    void ModuleChosen();
    void ParentChosen();
    void GroupChosen();
    void EnableCommands();
    // Closes the window and asks the main window for the current entry's
    // parent: action 0 selects it, 4 opens its history.
    void GotoParent(int action);

    TDataSet& parents_;
    Historial::TWholeHistoryFilter filter_;
    bool filling_ = false;
    TWholeHistoryServices services_;
};

// Opens the whole history modally over the data module's history, groups
// and parents list (run anew), and closes them afterwards, also on failure.
void VerHistorialCompleto(TFormModuloDatos& data, QWidget* parent, TWholeHistoryServices services = {});

}  // namespace vesora

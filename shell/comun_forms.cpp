// The common unit's helpers on controls.
#include "shell/comun_forms.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>

#include "foundation/folders.h"
#include "foundation/forms/db_edit.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora::Comun {

// Runs a folder dialog, hands a confirmed folder to an edit or to the database field behind it,
// and keeps menu check marks in step with a tab control. BrowseFolder reports the choice through
// its out parameter, and BrowseFolderInto builds on it to decide where the text goes.
// CheckActivePageItem stands apart from both and matches actions to pages by index alone.
bool BrowseFolder(const std::string& title, const std::string& initialFolder, std::string& chosen) {
    QFileDialog dialog(QApplication::activeWindow(), ui::Q(title), ui::Q(UtilSistema::ExpandFileName(initialFolder)));
    dialog.setObjectName("FolderBrowser");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // A rejected dialog or an empty selection returns before chosen is assigned, so the caller's
    // string keeps its value.
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    chosen = ui::S(dialog.selectedFiles().front());
    return true;
}

void BrowseFolderInto(const std::string& title, const std::string& initialFolder, QLineEdit* edit) {
    std::string chosen;
    if (BrowseFolder(title, initialFolder, chosen) && edit != nullptr) {
        const QString folder = ui::Q(chosen);
        auto* bound = qobject_cast<TDBEdit*>(edit);
        if (bound != nullptr && bound->Field() != nullptr) {
            TDataSet* dataSet = bound->Field()->DataSet();
            // Only a dataset in browse state is switched to editing; in any other state it is left
            // as it is.
            if (dataSet != nullptr && dataSet->State() == dsBrowse) dataSet->Edit();
            bound->Field()->SetAsString(ui::S(folder));
            bound->Refresh();
        } else {
            edit->setText(folder);
        }
    }
    if (edit != nullptr) edit->setFocus();
}

void CheckActivePageItem(QMenu* popup, QMenu* menuItem, const QTabWidget* pages) {
    if (pages == nullptr) return;
    const int active = pages->currentIndex();
    auto check = [active](QMenu* menu) {
        if (menu == nullptr) return;
        const QList<QAction*> items = menu->actions();
        // Actions count by position, separators included, so a separator above an item shifts the
        // page it stands for.
        for (int i = 0; i < items.size(); ++i) {
            items[i]->setCheckable(true);
            items[i]->setChecked(i == active);
        }
    };
    check(popup);
    check(menuItem);
}

}  // namespace vesora::Comun

// The layout store: every grid view, record view and toolbar manager of a
// form keeps its layout from one run to the next, and the user keeps named
// layouts per grid, in the table BdConfig of the data directory, one row per
// user, form, component and layout name:
//   "Defecto"  the designed layout, captured at open (again when the item
//              count changed or when forced at the first start);
//   "Ultima"   the layout at the last close, applied at the next open while
//              its item count still matches, else "Defecto" is;
//   named      layouts the user saved under a name (applied without a count
//              check).
// A row is found by (pUsuario, sForm, fUsuario, sComponente, sNombre), texts
// without case. Its BLOB bConfig holds the layout text whole; the text goes
// between the component and the row in memory, never through a file.
// "Ultima" takes the component's current item count at every save, so the
// layout of a version with fewer columns is not refused for ever.
//
// The working table is the saved-layouts dialog's while that dialog exists
// (its state saved and put back around each operation), else a table made
// for the operation on the session and database the data module names. A
// read-only table makes every write return without effect.
//
// Failures while applying a stored layout are shown through the program's
// error handler with their French message and the default layout is
// applied next; the grid wrappers swallow anything left.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QObject;

namespace vesora {

class TDataSet;

namespace grid {
class TBarManager;
class TGrid;
}  // namespace grid

namespace Config {

// The session and database of BdConfig (empty: the engine's defaults).
void SetDatabase(const std::string& sessionName, const std::string& databaseName);
const std::string& SessionName();
const std::string& DatabaseName();

// The saved-layouts dialog as the store drives it.
class TSavedLayoutsDialog {
public:
    virtual ~TSavedLayoutsDialog() = default;
    // Its BdConfig table.
    virtual TDataSet& Table() = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    // Its own grid, whose companion takes the caption as title.
    virtual grid::TGrid* LayoutsGrid() = 0;
    // Shows it modally; true when it closed with OK, the table on the row chosen.
    virtual bool ShowModal() = 0;
};

// The dialogs of the saved layouts, installed by the program.
struct TLayoutDialogs {
    // Makes the saved-layouts dialog for a user.
    std::function<std::unique_ptr<TSavedLayoutsDialog>(int userId)> CreateDialog;
    // The layout editor in add mode on the working table: true when the user
    // confirmed a name, the table then on the row to fill.
    std::function<bool(TDataSet& table, const std::string& formName, int userId, const std::string& objectName)>
        EditNewLayout;
};
void SetLayoutDialogs(TLayoutDialogs dialogs);
// The dialog that exists now (while ShowSavedLayouts runs it); nullptr when none.
TSavedLayoutsDialog* CurrentDialog();
void SetCurrentDialog(TSavedLayoutsDialog* dialog);

// A new, unopened BdConfig table on the store's session and database.
std::unique_ptr<TDataSet> CreateConfigTable();
// Makes the working tables (tests give their own).
void SetConfigTableFactory(std::function<std::unique_ptr<TDataSet>()> factory);

// Components are grids (one row per view), record views and bar managers.
void SaveDefaultLayout(QObject& component, bool force, int userId);
void SaveLastLayout(QObject& component, int userId);
void RestoreLastLayout(QObject& component, bool forceDefault, int userId);
void RestoreDefaultLayout(QObject& control, int userId);
void SaveNamedLayout(QObject& control, int userId);
void ShowSavedLayouts(QObject& control, int userId);
void DeleteAutomaticLayouts(int userId);

void SaveDefaultBarLayout(grid::TBarManager& manager, bool force, int userId);
void SaveLastBarLayout(grid::TBarManager& manager, int userId);
void RestoreLastBarLayout(grid::TBarManager& manager, bool forceDefault, int userId);
void StoreBarCaptions(grid::TBarManager& manager);

// The messages of failed restores.
inline constexpr const char* kRestoreLastFailed =
    "Une erreur s'est produite en restituant une configuration pour la table suivante (sa configuration par "
    "défaut sera restituée):\r\r%s";
inline constexpr const char* kRestoreDefaultFailed =
    "Une erreur s'est produite en restituant la configuration par défaut pour cette table :\r\r%s";
inline constexpr const char* kRestoreToolbarsFailed =
    "Une erreur s'est produite en restituant la configuration des barres d'outils du module. La configuration "
    "par défaut sera restaurée";

}  // namespace Config
}  // namespace vesora

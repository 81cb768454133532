// The favourites window (TFormFavoritos): every favourite of this edition
// in a grid, in the order the favourites menu uses, filtered by kind on
// request, with the favourite's value and notes below; favourites are added,
// edited and deleted through the favourite editor. Its menu bar shows the
// favourites menu as a test: everything it would hold, nothing launching.
// When favourite groups changed while it was open, closing it renumbers the
// groups.
#pragma once

#include <functional>
#include <string>

#include "foundation/forms/base_form.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QTableWidget;
class QTabWidget;
class QToolButton;

namespace vesora {
class TDataSet;
namespace UtilVdb {
class TProgress;
}
}  // namespace vesora

namespace vesora::notes {

class TFormEditarFavoritos;

struct TFavouritesWindowServices {
    // The favourite groups window (the common command).
    std::function<void()> EditGroups;
    // The data layer's renumbering of the favourite groups, with a progress.
    std::function<void(UtilVdb::TProgress* progress)> RenumberGroups;
    // Fills a menu with the whole favourites menu, nothing launching.
    std::function<void(QMenu* menu)> FillTestMenu;
};

class TFormFavoritos : public tFormBase {
    Q_OBJECT
public:
    TFormFavoritos(TDataSet& favourites, TFormEditarFavoritos& editor, TFavouritesWindowServices services,
                   QWidget* owner = nullptr);
    ~TFormFavoritos() override;

    QTableWidget* DbGrid;
    QComboBox* cbFiltroFavoritos;
    QLabel* PanelNumReg;
    QTabWidget* PanelInfo;
    QPlainTextEdit* mValor;
    QPlainTextEdit* mNotas;
    QSplitter* Splitter;
    QProgressBar* ProgressBar;
    QLabel* PanelProgreso;
    QToolButton* BtnCrear;
    QMenu* pmNuevo;
    QMenu* pmPrueba;
    QAction* AccEditar;
    QAction* AccCrear;
    QAction* AccCrearFavFiltro;
    QAction* AccEliminar;
    QAction* AccSuprimirFiltroTipo;
    QAction* AccCerrar;
    QAction* AccGrupos;
    QAction* Pruebamenfavoritos1;

    // Shows the window modally (the favourites menu's "Organiser").
    void ShowFavourites();
    // The kind the window is filtered on, 0 when it shows every kind.
    int KindShown() const { return kindShown_; }
    // A favourite group was stored or deleted: the groups are renumbered
    // when the window closes.
    void SetGroupsChanged() { groupsChanged_ = true; }
    // Opens the editor adding a favourite of a kind (2..8).
    void AddFavourite(int kind);

    void FilterByKind(int kind);
    void SuppressKindFilter();
    void Refresh();

private:
    void FormShow();
    void Run(int mode);
    bool LocateSelected();
    void ShowInfo();
    void KeepInfoPanel();

    TDataSet& favourites_;
    TFormEditarFavoritos& editor_;
    TFavouritesWindowServices services_;
    int kindShown_ = 0;
    bool groupsChanged_ = false;
};

}  // namespace vesora::notes

// The favourite groups: the list window (TFormFavoritosGrupos) and the
// editor of one group (TFormFavoritosEditarGrupo), over the data module's
// TblFavGrupos. A group belongs to one favourite kind (2..8), has a name and
// an optional 24 x 18 icon, and an id that counts within its kind. Favourites
// point to a group by (Tipo, pGrupo): a group deleted, or moved to another
// kind, lets its favourites go, so that a later group with the freed id does
// not gather them. The favourite-group icons (ilFavoritosUsr) are loaded
// here too.
#pragma once

#include <functional>
#include <string>

#include "foundation/forms/base_form.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vesora {
class TDataSet;
namespace ui {
class ImageList;
}
}  // namespace vesora

namespace vesora::notes {

struct TFavouriteGroupServices {
    // A picture file to open, or a bitmap file to write; "" when cancelled.
    std::function<std::string(const std::string& title, const std::string& folder)> ChoosePicture;
    std::function<std::string(const std::string& title, const std::string& folder)> ChooseSaveFile;
    // Told after every group stored or deleted (the favourites window then
    // renumbers the groups when it closes).
    std::function<void()> GroupsChanged;
};

// Reloads the favourite-group icons from the group table into icons (cleared
// first); a row whose IndIcono differs from its icon's place (-1 without a
// readable icon) is corrected. A stored icon that is no picture is reported
// with the group's name.
void LoadGroupIcons(ui::ImageList& icons, TDataSet& groups);

class TFormFavoritosEditarGrupo : public tFormBase {
    Q_OBJECT
public:
    // groups: TblFavGrupos; favourites: TblFavoritos; icons: the favourite-
    // group icons, which take a new group's icon (may be null).
    TFormFavoritosEditarGrupo(TDataSet& groups, TDataSet& favourites, ui::ImageList* icons,
                              TFavouriteGroupServices services, QWidget* owner = nullptr);
    ~TFormFavoritosEditarGrupo() override;

    QComboBox* cbTipo;
    QLineEdit* edGrupo;
    QLabel* Imagen;
    QPushButton* BtnSelecIcono;
    QPushButton* BtnLimpiar;
    QPushButton* BtnGrabar;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    // Mode 1 edit, 2 add, 3 delete on the table's current row; kindShown is
    // the kind the groups are shown for (2..8), 0 for all. true when a group
    // was stored or deleted.
    bool OpenInMode(int mode, int kindShown);

    void BtnSelecIconoClick();
    void BtnLimpiarClick();
    void BtnGrabarClick();
    void BtnAceptarClick();

private:
    void ShowIcon();
    void UpdateButtons();
    bool DeleteCurrent();
    int ChosenKind() const;
    std::int32_t NewGroupId(int kind);

    TDataSet& groups_;
    TDataSet& favourites_;
    ui::ImageList* icons_;
    TFavouriteGroupServices services_;
    int mode_ = 0;
    int openedKind_ = -1;
    std::string openedName_;
    bool accepted_ = false;
    std::string icon_;
    bool newPicture_ = false;
};

class TFormFavoritosGrupos : public tFormBase {
    Q_OBJECT
public:
    TFormFavoritosGrupos(TDataSet& groups, TFormFavoritosEditarGrupo& editor, int kindShown,
                         QWidget* owner = nullptr);
    ~TFormFavoritosGrupos() override;

    QTableWidget* DbGrid;
    QLabel* PanelNumReg;
    QAction* AccAnadir;
    QAction* AccEditar;
    QAction* AccEliminar;
    QAction* AccCerrar;

    void Refresh();

private:
    void Run(int mode);
    bool LocateSelected();

    TDataSet& groups_;
    TFormFavoritosEditarGrupo& editor_;
    int kindShown_;
};

// Runs the groups window modally. kind 2..8 shows only that kind's groups
// (the table is filtered meanwhile unless it already is); 0 shows them all.
void EditFavouriteGroups(TDataSet& groups, TDataSet& favourites, ui::ImageList* icons, int kind,
                         const TFavouriteGroupServices& services);

}  // namespace vesora::notes

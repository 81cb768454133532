// The cards module window: the cards of QryFichas on the module-window base,
// narrowed by a group (with its subgroups when the tree option is on) and
// listed in one of three orders, with the card editor for its commands.
#pragma once

#include <memory>

#include "shell/form_mdi.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace vesora {

class TDataSet;
class TDBGrid;
class TFormEditarFichas;
class TFormModuloDatos;

class TFormFichas : public tFormMdi {
    Q_OBJECT
public:
    TFormFichas(QWidget* owner, TFormModuloDatos& data);
    ~TFormFichas() override;

    // The group chosen in the combo (0: none) as the dataset's filter.
    void ApplyGroupFilter();
    // Rebuilds the query in another order, keeping the current card; nothing
    // when that order is already current.
    void SetOrder(int order);

    QComboBox* luFichasGrupos = nullptr;
    TDBGrid* DbGrid = nullptr;
    QLabel* PanelNumReg = nullptr;
    QPushButton* AccVer = nullptr;
    QPushButton* AccEditar = nullptr;
    QPushButton* AccCrear = nullptr;
    QPushButton* AccCopiar = nullptr;
    QPushButton* AccEliminar = nullptr;
    QPushButton* AccOrden = nullptr;

private:
    void RunEditor(int mode, bool copying = false);
    void ShowCount();

    TFormModuloDatos& data_;
    TDataSet& query_;
    std::unique_ptr<TFormEditarFichas> editor_;
};

}  // namespace vesora

// TFormConfigDbGrid: the column chooser of a plain grid ("Visibilité du
// champs"): a check list of the grid's columns in two columns; "&Valider" is
// enabled only while at least one column is ticked and the user changed a
// tick.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "foundation/forms/base_form.h"

namespace vesora {

class TFormConfigDbGrid : public tFormBase {
    Q_OBJECT
public:
    explicit TFormConfigDbGrid(QWidget* owner = nullptr);
    void CheckListBoxClickCheck();

    QFrame* PanelInfoExt;
    QFrame* PanelInfo;
    QLabel* Image1;
    QLabel* LblInfo;
    QFrame* PanelGrid;
    QListWidget* CheckListBox;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

private:
    void FormCreate();
};

}  // namespace vesora

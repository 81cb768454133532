// The event types: the list window (TFormEventosImg) and the editor of one
// type (TFormEventosImgEditar), over a table of the event types that the
// caller opens (the data module's TblEventosEdit). A type has a name and an
// optional 16 x 16 icon, stored as a bitmap file; the caller rebuilds the
// program's list of types and their images once the list window closes.
#pragma once

#include <functional>
#include <string>

#include "foundation/forms/base_form.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vesora {
class TDataSet;
}

namespace vesora::notes {

// The deletion question the options ask for (the program joins the common
// one); true to delete. Unset, the question is always asked.
std::function<bool(const std::string& name)>& ConfirmEventTypeDelete();
// The picture file the user chooses, "" when none (the program's file
// dialog; a test answers in its place).
std::function<std::string(const std::string& title, const std::string& folder)>& ChooseEventPicture();

class TFormEventosImgEditar : public tFormBase {
    Q_OBJECT
public:
    TFormEventosImgEditar(TDataSet& table, QWidget* owner = nullptr);
    ~TFormEventosImgEditar() override;

    QLineEdit* edEvento;
    QLabel* Imagen;
    QPushButton* BtnSelecIcono;
    QPushButton* BtnLimpiar;
    QPushButton* BtnGrabar;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    // Mode 1 edit, 2 add, 3 delete, on the table's current row. true when
    // the row was stored or deleted.
    bool OpenInMode(int mode);

    void BtnSelecIconoClick();
    void BtnLimpiarClick();
    // Writes the picture to a bitmap file chosen through the shared picture
    // save dialog.
    void BtnGrabarClick();
    void BtnAceptarClick();

private:
    void ShowIcon();
    void UpdateButtons();
    std::string PictureFolder() const;
    bool DeleteCurrent();

    TDataSet& table_;
    int mode_ = 0;
    bool accepted_ = false;
    // The icon to store, as a bitmap file's bytes; empty for none.
    std::string icon_;
    bool newPicture_ = false;
};

class TFormEventosImg : public tFormBase {
    Q_OBJECT
public:
    TFormEventosImg(TDataSet& table, TFormEventosImgEditar& editor, QWidget* owner = nullptr);
    ~TFormEventosImg() override;

    QTableWidget* DbGrid;
    QLabel* PanelNumReg;
    QAction* AccAnadir;
    QAction* AccEditar;
    QAction* AccEliminar;
    QAction* AccCerrar;

    // Reads the table into the grid, the current row kept.
    void Refresh();

private:
    void Run(int mode);
    bool LocateSelected();

    TDataSet& table_;
    TFormEventosImgEditar& editor_;
};

// Runs the list window over the event-type table (opened here when closed).
void EditEventTypes(TDataSet& table);

}  // namespace vesora::notes

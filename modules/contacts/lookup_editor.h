// The lookup-list editor: a list window over a private cursor on one lookup
// table (TFormBdAux) and the dialog that adds, renames or deletes one entry
// (TFormEditarBdAux). EditLookupTable runs both for one table and tells the
// caller what changed; the caller's own cursor does not move while the user
// edits and is reopened afterwards.
#pragma once

#include <string>

#include "foundation/forms/base_form.h"
#include "modules/contacts/lookup_lists.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QWidget;

namespace vesora {
class TDataSet;
class TFormModuloDatos;
}  // namespace vesora

namespace vesora::contacts {

// Keeps an edit's text within maxBytes bytes of UTF-8, never cutting a
// character in two.
void LimitEditBytes(QLineEdit* edit, int maxBytes);

class TFormEditarBdAux : public tFormBase {
    Q_OBJECT
public:
    TFormEditarBdAux(TFormModuloDatos& data, TDataSet& table, const TLookupList* list, QWidget* owner = nullptr);
    ~TFormEditarBdAux() override;

    QLabel* LblDato;
    QLineEdit* EditDato;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    // Mode 0 add, 1 edit, 2 delete.
    int Mode = 0;
    // The id counter of the group tables; grows by one per entry added.
    int Counter = 0;

    // Sizes the edit and the dialog to the value field.
    void FitToField();
    // Puts the table into the mode's state (insert or edit); false, after the
    // error was shown, when it could not.
    bool Prepare();
    void BtnAceptarClick();

private:
    void ActualizarBotonAceptar();

    TFormModuloDatos& data_;
    TDataSet& table_;
    const TLookupList* list_;
    int freeId_ = 0;
    bool accepted_ = false;
};

class TFormBdAux : public tFormBase {
    Q_OBJECT
public:
    TFormBdAux(TFormModuloDatos& data, TDataSet& table, const TLookupList* list, TFormEditarBdAux& editor,
               QWidget* owner = nullptr);
    ~TFormBdAux() override;

    QTableWidget* Grid;
    QLabel* PanelNumReg;
    QAction* AccPrimero;
    QAction* AccAnterior;
    QAction* AccSiguiente;
    QAction* AccUltimo;
    QAction* AccEditar;
    QAction* AccAnadir;
    QAction* AccEliminar;
    QAction* AccCerrar;
    QMenu* PopupMenu;

    void AccAnadirExecute();
    void AccEditarExecute();
    void AccEliminarExecute();
    int ChangeCode() const { return changed_.Value(); }
    // Reads the table into the grid, the current row kept.
    void Refresh();

private:
    void ShowRecordCount();
    // Puts the table on the grid's current row; false when there is none.
    bool LocateCurrent();
    void RunEditor(int mode);

    TFormModuloDatos& data_;
    TDataSet& table_;
    const TLookupList* list_;
    TFormEditarBdAux& editor_;
    TChangeCode changed_;
    std::string keyField_;
};

// Edits the lookup table of which table is the data module's component.
// Returns 0 when nothing changed, 1 when entries were added or renamed, 2 when
// one was deleted; the caller's table, when open, is reopened after a change.
int EditLookupTable(TDataSet& table, TFormModuloDatos& data);

}  // namespace vesora::contacts

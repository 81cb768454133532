// TFormEditarConfig: the editor of a named grid layout in BdConfig.
//
//   mode 1  edits the current row's name and notes;
//   mode 2  asks the name under which the current layout is saved: a new
//           name gets a new row, an existing one (chosen from the list or
//           typed) is overwritten after the question; the table is left on
//           the row that receives the layout;
//   mode 3  deletes the current row, after the deletion question; without
//           the option that shows a record before deleting it, the form is
//           not shown at all.
//
// Names compare without case. The editor writes a row only when the user
// confirms, so it never leaves a row without a layout behind; add mode first
// removes the provisional rows ("fBorrar") an earlier version could leave
// behind after a crash. OK is enabled only while the name is not empty.
#pragma once

#include <functional>
#include <string>

#include "foundation/forms/base_form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vesora {

class TDataSet;

class TFormEditarConfig : public tFormBase {
    Q_OBJECT
public:
    explicit TFormEditarConfig(QWidget* owner = nullptr);

    // The BdConfig table whose row is edited or which receives the new row.
    TDataSet* Ds = nullptr;

    // true when the user confirmed.
    bool OpenInMode(int mode, const std::string& formName, int userId, const std::string& componentName);

    // Deletes the current row once the deletion question says yes.
    void DeleteCurrent();
    void Actualizar_Boton_Aceptar();
    void BtnAceptarClick();

    QWidget* PanelDatos;
    QLabel* LblNombre;
    QLineEdit* edNombre;
    QComboBox* luNombre;
    QPlainTextEdit* mNotas;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    // The deletion question of the program's options (whether to confirm
    // deletions); asked with the row's name. true: delete.
    static std::function<bool(const std::string& name)>& ConfirmDeleteByOption();
    // Whether a record is shown before it is deleted (the program's option).
    static std::function<bool()>& ShowRecordBeforeDelete();

private:
    void FormCloseQuery(bool& canClose);
    bool SaveNew();
    bool Overwrite();
    // Moves the table to the layout of a name; false (with the warning) when
    // there is none.
    bool LocateName(const std::string& name);
    // The names of the same user, form and component; provisional rows are
    // deleted on the way.
    std::vector<std::string> ReadNamesAndDropProvisional();
    void WriteCommon(bool inserting);

    int mode_ = 0;
    std::string formName_, componentName_;
    int userId_ = 0;
    bool shown_ = false;
    bool modified_ = false;
    bool confirmed_ = false;
};

}  // namespace vesora

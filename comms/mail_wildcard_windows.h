// The windows of the mail-merge wildcard table: the list (TFormComodinesEmail)
// and its editor (TFormEditarComodin). Both borrow the wildcard table (the
// data module's TblComodines: sComodin, mValor, fPredefinido); the list opens
// it when it was closed and closes it again only in that case.
//
// Predefined rows come with the table: they can be neither edited nor
// deleted, and the editor never sets fPredefinido except to false on a row it
// adds. The rules the windows apply are the plain functions below.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "comms/mail_merge_wildcards.h"
#include "foundation/forms/base_form.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace vesora {

// The message files offered when a text is read from disk.
inline constexpr char kMessageFileFilter[] =
    "Fichiers de texte (*.txt);;Fichiers HTML (*.htm *.html);;Tous les fichiers (*)";

// Reads a message file the user picks through the common open dialog into
// the text box and remembers its folder. Gives the file's path, or "" when
// nothing was picked (the box is then left alone).
std::string ReadChosenMessageFile(QPlainTextEdit& into);

class TDBGrid;
class TDataSet;
class TDataSource;
class TFormModuloDatos;

// --- Rules ------------------------------------------------------------------------------------------

// The refusal shown when a predefined row is to be edited or deleted.
std::string PredefinedWildcardText(const std::string& name);
// The value that binds a row to the field of that display name.
std::string FieldBindingValue(const std::string& displayName);
// Whether the editor may store a row: a name and a value, neither blank.
bool CanStoreWildcard(const std::string& name, const std::string& value);
// Filter choices of the list: -1 none, 0 the predefined rows, 1 the user's.
bool WildcardFilterAccepts(int choice, bool predefined);

// --- Windows ----------------------------------------------------------------------------------------

class TFormComodinesEmail : public tFormBase {
    Q_OBJECT
public:
    // fields: the admissible contact fields, offered by the editor. module:
    // the data module whose memo handlers the value memo takes (none in a
    // window over a table of its own).
    TFormComodinesEmail(TDataSet& wildcards, std::vector<TMergeField> fields, QWidget* owner = nullptr,
                        TFormModuloDatos* module = nullptr);
    ~TFormComodinesEmail() override;

    // The table's rows; its current row is the table's.
    TDBGrid* Grid;
    QPlainTextEdit* mValor;
    QComboBox* cbFiltro;
    QLabel* PanelNumReg;
    QAction* AccCrear;
    QAction* AccEditar;
    QAction* AccBorrar;
    QAction* AccSuprimirFiltro;
    QAction* AccCerrar;

    // Shows the table's count, the current row's value and the actions anew.
    void Refresh();
    // Edit (1), add (2) or delete (3) through the editor; edit and delete
    // refuse a predefined row.
    void RunEditor(int mode);
    // Chooses filter item index (-1 switches filtering off).
    void SetFilterChoice(int index);

private:
    void ShowCurrent();
    bool HasCurrent() const;
    bool CurrentPredefined() const;

    TDataSet& wildcards_;
    std::unique_ptr<TDataSource> source_;
    std::vector<TMergeField> fields_;
    TFormModuloDatos* module_;
    int filter_ = -1;
    bool opened_ = false;
};

class TFormEditarComodin : public tFormBase {
    Q_OBJECT
public:
    // Mode 1 edits the table's current row, 2 appends one, 3 shows it
    // read-only and deletes it on OK. module: the data module whose memo
    // handlers the value takes, over source (the list's rows); none in a
    // window over a table of its own.
    TFormEditarComodin(TDataSet& wildcards, std::vector<TMergeField> fields, int mode,
                       QWidget* owner = nullptr, TFormModuloDatos* module = nullptr,
                       TDataSource* source = nullptr);
    ~TFormEditarComodin() override;

    QLineEdit* edComodin;
    QPlainTextEdit* mValor;
    QComboBox* cbCampo;
    QPushButton* BtnFich;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    void BtnFichClick();
    void cbCampoClick();

private:
    void BtnAceptarClick();
    bool Changed() const;

    TDataSet& wildcards_;
    std::vector<TMergeField> fields_;
    int mode_;
    std::string original_;
    bool saved_ = false;
    bool settingValue_ = false;
};

// Deletes the table's current row after the question the options ask for.
bool DeleteWildcardByOption(TDataSet& wildcards);
// The list window, shown modally.
void ShowWildcardsWindow(TDataSet& wildcards, const std::vector<TMergeField>& fields,
                         TFormModuloDatos* module = nullptr);

}  // namespace vesora

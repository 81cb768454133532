/*
 * Lets the user name, annotate or delete a saved table layout, working on a dataset the caller
 * puts in Ds before calling OpenInMode. OpenInMode stores the mode and the owner of the layout,
 * fills the fields and runs the form modally. Changes in the fields mark the form as modified and
 * re-evaluate the OK button. OK writes or deletes according to the mode and accepts only if that
 * succeeded, while FormCloseQuery asks before unsaved changes are dropped. Editing and deleting
 * act on the dataset's current row, so the caller must have positioned it.
 */
#include "foundation/windows/form_editar_config.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/date_texts.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/standard_questions.h"
#include "foundation/text_utils.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"

namespace vesora {

namespace {

constexpr const char* kLayoutWords = "Configuration de table";
constexpr const char* kNotFound = "Error: Locate no encontrado";

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Names count as equal without regard to case, accented letters included.
bool SameName(const std::string& a, const std::string& b) { return UtilSistema::UpperCaseAccented(a) == UtilSistema::UpperCaseAccented(b); }

// Notes as the memo keeps them: every line, the last one too, ends in CR LF.
std::string NotesText(const QString& typed) {
    // Typing "a" and "b" on two lines gives "a\r\nb\r\n", while an empty memo gives an empty text
    // and not a lone line end.
    std::string notes;
    if (typed.isEmpty()) return notes;
    for (const QString& line : typed.split('\n')) notes += S(line) + "\r\n";
    return notes;
}

QString NotesShown(const std::string& stored) {
    QString text = Q(stored);
    text.replace("\r\n", "\n");
    // Removes only the one line end that NotesText added, so blank lines the user left at the end
    // survive a round trip.
    if (text.endsWith('\n')) text.chop(1);
    return text;
}

}  // namespace

// Returns a reference to a static function, so assigning to it replaces the question for every
// form. The default reads the option at each call and answers true without asking when
// confirmation is switched off.
std::function<bool(const std::string& name)>& TFormEditarConfig::ConfirmDeleteByOption() {
    static std::function<bool(const std::string&)> confirm = [](const std::string& name) {
        return !Comun::Options().chbConfirmarBorrar || UtilSistema::ConfirmDeleteRecord(name);
    };
    return confirm;
}

std::function<bool()>& TFormEditarConfig::ShowRecordBeforeDelete() {
    static std::function<bool()> show = [] { return bool(Comun::Options().chbVerRegBorrar); };
    return show;
}

TFormEditarConfig::TFormEditarConfig(QWidget* owner) : tFormBase(owner) {
    setObjectName("FormEditarConfig");
    HelpContext = 515;
    resize(420, 260);
    auto* layout = new QVBoxLayout(this);
    PanelDatos = new QWidget(this);
    PanelDatos->setObjectName("PanelDatos");
    auto* grid = new QGridLayout(PanelDatos);
    LblNombre = new QLabel("&Nombre", PanelDatos);
    LblNombre->setObjectName("LblNombre");
    edNombre = new QLineEdit(PanelDatos);
    edNombre->setObjectName("edNombre");
    edNombre->setMaxLength(100);
    luNombre = new QComboBox(PanelDatos);
    luNombre->setObjectName("luNombre");
    luNombre->setEditable(true);
    // Pressing Enter must not add the typed name to the list, because BtnAceptarClick takes the
    // list's items as the names that already exist.
    luNombre->setInsertPolicy(QComboBox::NoInsert);
    luNombre->lineEdit()->setMaxLength(100);
    auto* lblNotas = new QLabel("No&tas", PanelDatos);
    lblNotas->setObjectName("LblNotas");
    mNotas = new QPlainTextEdit(PanelDatos);
    mNotas->setObjectName("mNotas");
    lblNotas->setBuddy(mNotas);
    grid->addWidget(LblNombre, 0, 0);
    grid->addWidget(edNombre, 0, 1);
    // Both name fields share one grid cell; OpenInMode shows the one its mode uses and hides the
    // other.
    grid->addWidget(luNombre, 0, 1);
    grid->addWidget(lblNotas, 1, 0, Qt::AlignTop);
    grid->addWidget(mNotas, 1, 1);
    layout->addWidget(PanelDatos, 1);
    auto* buttons = new QHBoxLayout;
    BtnAceptar = new QPushButton("&Aceptar", this);
    BtnAceptar->setObjectName("BtnAceptar");
    BtnAceptar->setDefault(true);
    BtnAceptar->setEnabled(false);
    BtnCancelar = new QPushButton("&Cancelar", this);
    BtnCancelar->setObjectName("BtnCancelar");
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(edNombre, &QLineEdit::textChanged, this, [this] {
        modified_ = true;
        Actualizar_Boton_Aceptar();
    });
    connect(luNombre, &QComboBox::editTextChanged, this, [this] {
        modified_ = true;
        Actualizar_Boton_Aceptar();
    });
    connect(mNotas, &QPlainTextEdit::textChanged, this, [this] {
        modified_ = true;
        Actualizar_Boton_Aceptar();
    });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { CloseForm(); });
    OnShow = [this] {
        if (mode_ == 2)
            luNombre->setFocus();
        else
            edNombre->setFocus();
        // Must be set before the call below, which does nothing while the form is not shown.
        shown_ = true;
        Actualizar_Boton_Aceptar();
    };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
}

// Saved or deleted work closes without a question. Otherwise unsaved changes need the user's
// consent, except in mode 3, where nothing can be edited.
void TFormEditarConfig::FormCloseQuery(bool& canClose) {
    if (confirmed_) return;
    BtnCancelar->setFocus();
    if (mode_ != 3 && modified_ && !UtilSistema::ConfirmCancelChanges()) {
        canClose = false;
        return;
    }
    // From here on, changes to the fields no longer touch the OK button until the form is shown
    // again.
    shown_ = false;
}

// Before the form is shown the button keeps the disabled state OpenInMode gave it. Afterwards a
// name of blanks only counts as empty, while deleting needs no name check.
void TFormEditarConfig::Actualizar_Boton_Aceptar() {
    if (!shown_) return;
    if (mode_ == 3) {
        BtnAceptar->setEnabled(true);
        return;
    }
    const QString name = mode_ == 2 ? luNombre->currentText() : edNombre->text();
    BtnAceptar->setEnabled(!name.trimmed().isEmpty());
}

// Walks the whole table and keeps the user layouts of this user, form and component. Rows marked
// fBorrar are collected by Id instead of being listed, and deleted after the walk.
std::vector<std::string> TFormEditarConfig::ReadNamesAndDropProvisional() {
    std::vector<std::string> names;
    std::vector<Variant> provisional;
    TDataSet& table = *Ds;
    table.DisableControls();
    try {
        for (table.First(); !table.Eof(); table.Next()) {
            if (table.FieldByName("pUsuario")->AsInteger() != userId_ ||
                !SameName(table.FieldByName("sForm")->AsString(), formName_) ||
                !SameName(table.FieldByName("sComponente")->AsString(), componentName_) ||
                !table.FieldByName("fUsuario")->AsBoolean())
                continue;
            if (table.FieldByName("fBorrar")->AsBoolean())
                provisional.push_back(table.FieldByName("Id")->Value());
            else
                names.push_back(table.FieldByName("sNombre")->AsString());
        }
        // The list first, then the deletions; a row that cannot go stays.
        for (const Variant& id : provisional) {
            try {
                if (table.Locate("Id", id, {})) table.Delete();
            } catch (...) {
            }
        }
    } catch (...) {
        // The controls must be enabled again on this path too, or the table's views would stay
        // frozen.
        table.EnableControls();
        throw;
    }
    table.EnableControls();
    return names;
}

// Refuses to open without a dataset or with a mode outside 1 to 3, because the code below reads Ds
// and branches on the mode.
bool TFormEditarConfig::OpenInMode(int mode, const std::string& formName, int userId, const std::string& componentName) {
    if (Ds == nullptr || mode < 1 || mode > 3) return false;
    mode_ = mode;
    formName_ = formName;
    userId_ = userId;
    componentName_ = componentName;
    BtnAceptar->setEnabled(false);
    edNombre->setVisible(mode != 2);
    luNombre->setVisible(mode == 2);
    LblNombre->setBuddy(mode == 2 ? static_cast<QWidget*>(luNombre) : edNombre);
    const std::string words = UtilSistema::LowerCaseAccented(kLayoutWords);
    if (mode == 3 && !ShowRecordBeforeDelete()()) {
        DeleteCurrent();
        return false;
    }
    if (mode == 1 || mode == 3) {
        edNombre->setText(Q(Ds->FieldByName("sNombre")->AsString()));
        mNotas->setPlainText(NotesShown(Ds->FieldByName("mNotas")->AsString()));
    } else {
        const std::vector<std::string> names = ReadNamesAndDropProvisional();
        for (const std::string& name : names) luNombre->addItem(Q(name));
        luNombre->model()->sort(0);
        // A combo box selects the first item added to it, so the selection and the text are
        // cleared to make the user choose or type a name.
        luNombre->setCurrentIndex(-1);
        luNombre->setEditText(QString());
    }
    setWindowTitle(Q((mode == 1 ? "Éditer " : mode == 2 ? "Ajouter " : "Supprimer ") + words));
    PanelDatos->setEnabled(mode != 3);
    // Comes after the fields are filled, since setting their text fires the same signals as typing
    // and would leave the form marked as modified.
    modified_ = false;
    confirmed_ = false;
    return ui::CurrentDialogs().ExecModal(*this) == QDialog::Accepted;
}

// Call it between Append or Edit and Post. Both date fields are optional and skipped when the
// table lacks them; a new row gets the same time in both.
void TFormEditarConfig::WriteCommon(bool inserting) {
    const TDateTime now = UtilSistema::NowWithoutMilliseconds();
    if (TField* created = Ds->FindField("FechaCreacion"); created && inserting) created->SetAsDateTime(now);
    if (TField* changed = Ds->FindField("FechaModif")) changed->SetAsDateTime(now);
}

// Searches by the same user, form and component that ReadNamesAndDropProvisional filters on, plus
// the name, so another owner's layout of that name is not hit.
bool TFormEditarConfig::LocateName(const std::string& name) {
    if (Ds->Locate("pUsuario;sForm;fUsuario;sComponente;sNombre",
                   VarArrayOf({Variant(std::int64_t(userId_)), Variant(formName_), Variant(true),
                               Variant(componentName_), Variant(name)}),
                   TLocateOptions{loCaseInsensitive}))
        return true;
    Avisos::ShowMessageBox("", kNotFound, Avisos::mkWarning);
    return false;
}

bool TFormEditarConfig::SaveNew() {
    Ds->Append();
    try {
        Ds->FieldByName("pUsuario")->SetAsInteger(userId_);
        // With fBorrar false and fUsuario true, the row counts as a finished user layout the next
        // time the names are read.
        Ds->FieldByName("fBorrar")->SetAsBoolean(false);
        Ds->FieldByName("sNombre")->SetAsString(S(luNombre->currentText().trimmed()));
        Ds->FieldByName("mNotas")->SetAsString(NotesText(mNotas->toPlainText()));
        Ds->FieldByName("sForm")->SetAsString(formName_);
        Ds->FieldByName("sComponente")->SetAsString(componentName_);
        Ds->FieldByName("fUsuario")->SetAsBoolean(true);
        WriteCommon(true);
        Ds->Post();
    } catch (...) {
        // Takes the table out of insert state before the error goes on to BtnAceptarClick, which
        // shows it.
        Ds->Cancel();
        throw;
    }
    return true;
}

// Writes only the notes and the change date. The stored name keeps its spelling: typing "ventas"
// over "Ventas" leaves "Ventas". Returning false keeps the form open.
bool TFormEditarConfig::Overwrite() {
    const std::string name = S(luNombre->currentText().trimmed());
    if (!Avisos::AskQuestion("",
                             "La configuration de la table va être sauvegardée dans l'enregistrement suivant :\r\r\"" +
                                 name + "\"\r\rVoulez-vous le remplacer ?",
                             true, Avisos::mkConfirmation, 0)) {
        luNombre->setFocus();
        return false;
    }
    if (!LocateName(name)) return false;
    Ds->Edit();
    try {
        Ds->FieldByName("mNotas")->SetAsString(NotesText(mNotas->toPlainText()));
        WriteCommon(false);
        Ds->Post();
    } catch (...) {
        Ds->Cancel();
        throw;
    }
    return true;
}

void TFormEditarConfig::BtnAceptarClick() {
    BtnAceptar->setFocus();
    // This method can also be called directly, where Qt's own check for a disabled button does not
    // apply.
    if (!BtnAceptar->isEnabled()) return;
    bool done = false;
    try {
        switch (mode_) {
            case 1:
                Ds->Edit();
                Ds->FieldByName("sNombre")->SetAsString(S(edNombre->text().trimmed()));
                Ds->FieldByName("mNotas")->SetAsString(NotesText(mNotas->toPlainText()));
                WriteCommon(false);
                Ds->Post();
                done = true;
                break;
            case 2: {
                const std::string typed = S(luNombre->currentText().trimmed());
                bool exists = false;
                // Compares with the listed names without case, so a typed name that differs only
                // in case leads to the overwrite question and not to a second row.
                for (int i = 0; i < luNombre->count(); ++i) exists = exists || SameName(S(luNombre->itemText(i)), typed);
                done = exists ? Overwrite() : SaveNew();
                break;
            }
            case 3:
                DeleteCurrent();
                done = true;
                break;
        }
    } catch (const std::exception& e) {
        // Mode 1 has no handler of its own, so its pending edit is undone here. SaveNew and
        // Overwrite have already cancelled theirs, hence the test of the state. The form then
        // stays open with what the user typed.
        if (Ds->State() == dsEdit || Ds->State() == dsInsert) Ds->Cancel();
        Avisos::ShowMessageBox("", e.what(), Avisos::mkError);
        return;
    }
    if (!done) return;
    // Set before accept() so that FormCloseQuery lets the form close without asking about changes.
    confirmed_ = true;
    accept();
}

// Does nothing without a dataset or on an empty one; otherwise the question gets the current row's
// name and decides.
void TFormEditarConfig::DeleteCurrent() {
    if (Ds == nullptr || Ds->IsEmpty()) return;
    if (ConfirmDeleteByOption()(Ds->FieldByName("sNombre")->AsString())) Ds->Delete();
}

}  // namespace vesora

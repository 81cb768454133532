// The favourite editor. The row is read into the controls when the editor
// opens and written back in one edit and post on accept, so a cancelled
// editor leaves the table as it was; its group list holds the groups of the
// favourite's kind only.
#include "modules/notes/favourite_editor.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "foundation/error_log.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "modules/notes/favourite_form_parts.h"
#include "modules/notes/favourite_menu.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/comun_forms.h"
#include "shell/window_routines.h"

namespace vesora::notes {
namespace {

using namespace favourite_parts;
using ui::Q;

constexpr int kEditorHelp = 2512;
constexpr int kDescriptionBytes = 60;
constexpr const char* kFolderTitle = "Sélectionnez un répertoire";
constexpr const char* kFileTitle = "Sélectionnez un fichier";

// Pages of the stack, by kind.
enum TPage { kPageRecords, kPageGroups, kPageFolders, kPagePrograms, kPageDocuments, kPagePhones, kPageWeb,
             kPageEmail };

// Programs and user favourites share the programs page through the default case, as would a kind
// the switch does not list.
TPage PageOf(int kind) {
    switch (kind) {
        case Favoritos::kKindRecords: return kPageRecords;
        case Favoritos::kKindGroups: return kPageGroups;
        case Favoritos::kKindFolders: return kPageFolders;
        case Favoritos::kKindDocuments: return kPageDocuments;
        case Favoritos::kKindPhones: return kPagePhones;
        case Favoritos::kKindWeb: return kPageWeb;
        case Favoritos::kKindEmail: return kPageEmail;
        default: return kPagePrograms;
    }
}

// An index outside the list gives an empty string, so a stored module number with no name shows as
// blank.
std::string ListName(const std::vector<std::string>& names, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < names.size() ? names[static_cast<std::size_t>(index)]
                                                                       : std::string();
}

// The folder a path names, the home folder when it names nothing that exists.
std::string StartFolder(const std::string& path) {
    // Without HOME in the environment the search for a start folder falls back to the root.
    const char* home = std::getenv("HOME");
    return Comun::ResolveFolder(path, home != nullptr ? home : "/");
}

// Turns the yes-or-no answer of BrowseFolder into the rule the services follow: an empty string
// means nothing was chosen, and ChooseFolderInto then leaves the edit alone.
std::string DefaultFolderChooser(const std::string& title, const std::string& folder) {
    std::string chosen;
    return Comun::BrowseFolder(title, folder, chosen) ? chosen : std::string();
}

// The dialog runs through CurrentDialogs like the editor itself. The current file is preselected
// only if it exists; a cancelled dialog or an empty selection both come back as an empty string.
std::string DefaultFileChooser(const std::string& title, const std::string& folder, const std::string& file) {
    QFileDialog dialog(nullptr, Q(title), Q(folder));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!file.empty() && std::filesystem::exists(file)) dialog.selectFile(Q(file));
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
    return dialog.selectedFiles().front().toStdString();
}

QLineEdit* PathEdit(QWidget* owner, const char* name) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::fromUtf8(name));
    return edit;
}

// The combo is editable because a number or address may be typed freely. NoInsert keeps typed text
// out of the list when Enter is pressed, so the list holds nothing but the entries of the contact
// last picked.
QComboBox* EntryCombo(QWidget* owner, const char* name) {
    auto* combo = new QComboBox(owner);
    combo->setObjectName(QString::fromUtf8(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

}  // namespace


// Builds the controls once; OpenInMode then fills them for one favourite at a time. The pages must
// be built before the signals are connected, because the loops below run over member pointers that
// BuildRecordPage and BuildOtherPage assign.
TFormEditarFavoritos::TFormEditarFavoritos(TDataSet& favourites, TDataSet& groups,
                                           TFavouriteEditorServices services, QWidget* owner)
    : tFormBase(owner), favourites_(favourites), groups_(groups), services_(std::move(services)) {
    setObjectName(QStringLiteral("FormEditarFavoritos"));
    fIgnorarIdioma = true;
    HelpContext = kEditorHelp;
    // The two choosers get defaults because ChooseFolderInto and ChooseFileInto call them
    // untested. EditGroups, PickContact and Now may stay unset, and the code tests them before
    // use.
    if (!services_.ChooseFolder) services_.ChooseFolder = DefaultFolderChooser;
    if (!services_.ChooseFile) services_.ChooseFile = DefaultFileChooser;
    auto* layout = new QVBoxLayout(this);
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    // OpenInMode selects these pages by number, so the order is fixed: 0 for a record, 1 for a
    // group, 2 for the other kinds. The object names are set after each call because the edits do
    // not exist until BuildRecordPage has created them.
    Pages->addWidget(BuildRecordPage(edFuncionReg, edRegistro, QStringLiteral("Enregistrement")));
    edFuncionReg->setObjectName(QStringLiteral("edFuncionReg"));
    edRegistro->setObjectName(QStringLiteral("edRegistro"));
    Pages->addWidget(BuildRecordPage(edFuncionGrupo, edGrupo, QStringLiteral("Groupe")));
    edFuncionGrupo->setObjectName(QStringLiteral("edFuncionGrupo"));
    edGrupo->setObjectName(QStringLiteral("edGrupo"));
    Pages->addWidget(BuildOtherPage());
    layout->addWidget(Pages);
    auto* notesLabel = new QLabel(QStringLiteral("&Notes"), this);
    mNotas = new QPlainTextEdit(this);
    mNotas->setObjectName(QStringLiteral("mNotas"));
    notesLabel->setBuddy(mNotas);
    layout->addWidget(notesLabel);
    layout->addWidget(mNotas, 1);
    auto* buttons = new QHBoxLayout;
    BtnAceptar = Button(this, "BtnAceptar", QStringLiteral("&Valider"));
    BtnAceptar->setDefault(true);
    BtnCancelar = Button(this, "BtnCancelar", QStringLiteral("&Annuler"));
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);
    resize(520, 420);

    for (QLineEdit* edit : {edDescripcion, mDirectorio, mFichero, mDirProg, mParamProg, mDocumento}) {
        // This also fires when Load sets the texts, which is why OpenInMode stores the mode and
        // kind before it loads.
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
        if (edit != edDescripcion)
            connect(edit, &QLineEdit::returnPressed, this, [this] {
                // returnPressed comes from the edit whatever the state of the button, so the test
                // keeps Enter from storing a favourite that CanStore refuses.
                if (BtnAceptar->isEnabled()) BtnAceptarClick();
            });
    }
    for (QComboBox* combo : {cbTelefono, cbWeb, cbEmail})
        connect(combo, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
    connect(BtnBorrarGrupo, &QPushButton::clicked, this, [this] {
        // Index -1 makes currentData invalid, which Snapshot and BtnAceptarClick both read as "no
        // group".
        luGrupoFav->setCurrentIndex(-1);
        UpdateButtons();
    });
    connect(BtnGrupos, &QPushButton::clicked, this, [this] {
        if (!services_.EditGroups) return;
        // The group's id is kept rather than its position, since the list is rebuilt after the
        // groups window closes and may have grown, shrunk or changed order. If the group is gone,
        // findData gives -1 and the favourite is left without a group.
        const QVariant chosen = luGrupoFav->currentData();
        services_.EditGroups(kind_);
        FillGroups();
        luGrupoFav->setCurrentIndex(chosen.isValid() ? luGrupoFav->findData(chosen) : -1);
    });
    connect(BtnSelecContacto, &QPushButton::clicked, this, [this] { BtnSelecContactoClick(); });
    connect(BtnDirectorio, &QPushButton::clicked, this, [this] { ChooseFolderInto(mDirectorio); });
    connect(BtnDirProg, &QPushButton::clicked, this, [this] { ChooseFolderInto(mDirProg); });
    connect(BtnFichProg, &QPushButton::clicked, this, [this] { ChooseFileInto(mFichero); });
    connect(BtnDocumento, &QPushButton::clicked, this, [this] { ChooseFileInto(mDocumento); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    luGrupoFav->installEventFilter(this);
    OnCloseQuery = [this](bool& canClose) {
        // No question is asked once the row is stored, when deleting, or while the window is
        // hidden. BtnAceptarClick sets accepted_ before it calls accept(), so this test already
        // sees the stored state.
        if (accepted_ || mode_ == 3 || !isVisible()) return;
        // Compares the controls with the snapshot taken after loading, so a change that was typed
        // and then undone by hand closes without a question.
        if (Snapshot() != loaded_) canClose = UtilSistema::ConfirmCancelChanges();
    };
}

TFormEditarFavoritos::~TFormEditarFavoritos() = default;

// Both pointers are passed by reference and receive the new edits, so one builder serves the
// record and the group page. The edits are read-only: for these two kinds the notes are all the
// user can change.
QWidget* TFormEditarFavoritos::BuildRecordPage(QLineEdit*& module, QLineEdit*& name, const QString& caption) {
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    module = new QLineEdit(page);
    name = new QLineEdit(page);
    module->setReadOnly(true);
    name->setReadOnly(true);
    form->addRow(QStringLiteral("Module"), module);
    form->addRow(caption, name);
    return page;
}

// One page serves the remaining kinds. Description and group are common to them; below these an
// inner stack, tsResto, swaps the controls for the value. OpenInMode finds that stack by its
// object name, so the name must stay the same in both places.
QWidget* TFormEditarFavoritos::BuildOtherPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    edDescripcion = PathEdit(page, "edDescripcion");
    edDescripcion->setMaxLength(kDescriptionBytes);
    auto* describe = new QHBoxLayout;
    describe->addWidget(edDescripcion, 1);
    BtnSelecContacto = Button(page, "BtnSelecContacto", QStringLiteral("&Contact..."));
    describe->addWidget(BtnSelecContacto);
    form->addRow(QStringLiteral("&Description"), describe);
    auto* groupRow = new QHBoxLayout;
    luGrupoFav = new QComboBox(page);
    luGrupoFav->setObjectName(QStringLiteral("luGrupoFav"));
    BtnBorrarGrupo = Button(page, "BtnBorrarGrupo", QStringLiteral("Aucun"));
    BtnGrupos = Button(page, "BtnGrupos", QStringLiteral("&Groupes..."));
    groupRow->addWidget(luGrupoFav, 1);
    groupRow->addWidget(BtnBorrarGrupo);
    groupRow->addWidget(BtnGrupos);
    form->addRow(QStringLiteral("&Groupe"), groupRow);
    layout->addLayout(form);

    auto* values = new QStackedWidget(page);
    values->setObjectName(QStringLiteral("tsResto"));
    // Creates an edit with its browse button and hands both back through the references. They
    // start as children of the page and move to the widget that owns the form layout when the row
    // is added to it.
    const auto pathRow = [&](QFormLayout* rows, const QString& caption, QLineEdit*& edit, const char* name,
                             QPushButton*& button, const char* buttonName, const QString& hint) {
        auto* row = new QHBoxLayout;
        edit = PathEdit(page, name);
        button = Button(page, buttonName, QStringLiteral("..."));
        button->setToolTip(hint);
        row->addWidget(edit, 1);
        row->addWidget(button);
        rows->addRow(caption, row);
    };
    const QString folderHint = QStringLiteral("Chercher un répertoire");
    const QString fileHint = QStringLiteral("Chercher un fichier");
    auto* folders = new QWidget(values);
    pathRow(new QFormLayout(folders), QStringLiteral("&Répertoire"), mDirectorio, "mDirectorio", BtnDirectorio,
            "BtnDirectorio", folderHint);
    auto* programs = new QWidget(values);
    auto* programRows = new QFormLayout(programs);
    pathRow(programRows, QStringLiteral("&Fichier"), mFichero, "mFichero", BtnFichProg, "BtnFichProg", fileHint);
    pathRow(programRows, QStringLiteral("&Répertoire de travail"), mDirProg, "mDirProg", BtnDirProg, "BtnDirProg",
            folderHint);
    mParamProg = PathEdit(programs, "mParamProg");
    programRows->addRow(QStringLiteral("&Paramètres"), mParamProg);
    auto* documents = new QWidget(values);
    pathRow(new QFormLayout(documents), QStringLiteral("&Document"), mDocumento, "mDocumento", BtnDocumento,
            "BtnDocumento", fileHint);
    // Makes one page holding a single combo, returned through the reference so the member can be
    // connected later in the constructor.
    const auto comboPage = [&](const QString& caption, QComboBox*& combo, const char* name) {
        auto* widget = new QWidget(values);
        combo = EntryCombo(widget, name);
        (new QFormLayout(widget))->addRow(caption, combo);
        return widget;
    };
    // Stack order follows TPage from kPageFolders on.
    values->addWidget(folders);
    values->addWidget(programs);
    values->addWidget(documents);
    values->addWidget(comboPage(QStringLiteral("&Téléphone"), cbTelefono, "cbTelefono"));
    values->addWidget(comboPage(QStringLiteral("Adresse &Web"), cbWeb, "cbWeb"));
    values->addWidget(comboPage(QStringLiteral("Adresse &e-mail"), cbEmail, "cbEmail"));
    layout->addWidget(values);
    return page;
}

// Lists the groups whose Tipo is the current kind, with IdGrupo as item data. Qt selects the first
// item added to an empty list, so both callers set the current index afterwards; otherwise the
// favourite would seem to belong to that first group.
void TFormEditarFavoritos::FillGroups() {
    luGrupoFav->clear();
    if (!groups_.Active()) groups_.Open();
    // The groups table is passed in from outside, so its current row is remembered before the walk
    // and restored after it, provided the bookmark is still valid.
    const TBookmark position = groups_.GetBookmark();
    for (groups_.First(); !groups_.Eof(); groups_.Next())
        if (Number(groups_, "Tipo") == kind_)
            luGrupoFav->addItem(Q(Text(groups_, "Grupo")), Number(groups_, "IdGrupo"));
    if (groups_.BookmarkValid(position)) groups_.GotoBookmark(position);
}

// Gives null for the kinds whose value sits in a line edit or that have none. Load, ValueText and
// BtnSelecContactoClick use that to choose their path.
QComboBox* TFormEditarFavoritos::ValueCombo() const {
    return kind_ == Favoritos::kKindPhones ? cbTelefono
           : kind_ == Favoritos::kKindWeb  ? cbWeb
           : kind_ == Favoritos::kKindEmail ? cbEmail
                                            : nullptr;
}

// The trimmed value of the current kind, empty for record and group favourites. CanStore, Snapshot
// and the stored mValor all take it from here, so what is checked is what gets written.
std::string TFormEditarFavoritos::ValueText() const {
    if (QComboBox* combo = ValueCombo()) return combo->currentText().trimmed().toStdString();
    switch (kind_) {
        case Favoritos::kKindFolders: return mDirectorio->text().trimmed().toStdString();
        case Favoritos::kKindDocuments: return mDocumento->text().trimmed().toStdString();
        case Favoritos::kKindPrograms:
        case Favoritos::kKindUser: return mFichero->text().trimmed().toStdString();
        default: return {};
    }
}

// Joins the editable contents into one string to compare before and after. The null character
// between the parts keeps their borders: "ab" and "c" would otherwise read the same as "a" and
// "bc". The value is trimmed, so blanks around it do not count as a change.
std::string TFormEditarFavoritos::Snapshot() const {
    const QString group = luGrupoFav->currentData().isValid() ? luGrupoFav->currentData().toString() : QString();
    return QStringList({edDescripcion->text(), group, Q(ValueText()), mDirProg->text(), mParamProg->text(),
                        mNotas->toPlainText()})
        .join(QChar(0))
        .toStdString();
}

// Fills the controls from the current row, or with blanks when adding, because the current row
// then belongs to another favourite. Needs mode_ and kind_ to be set already.
void TFormEditarFavoritos::Load() {
    const bool adding = mode_ == 2;
    const auto field = [&](const char* name) { return adding ? std::string() : Text(favourites_, name); };
    const std::string module = ListName(Comun::ModuleNames(), adding ? 0 : Number(favourites_, "pFuncion"));
    edFuncionReg->setText(Q(module));
    edFuncionGrupo->setText(Q(module));
    // The description goes to all three edits, whichever page is shown; UpdateButtons later reads
    // the one that matches the kind.
    edRegistro->setText(Q(field("sDescripcion")));
    edGrupo->setText(Q(field("sDescripcion")));
    edDescripcion->setText(Q(field("sDescripcion")));
    FillGroups();
    // Number turns a null pGrupo into 0, so 0 stands for "no group" here. An id that is not in the
    // list also ends as -1, with nothing selected.
    const std::int32_t group = adding ? 0 : Number(favourites_, "pGrupo");
    luGrupoFav->setCurrentIndex(group != 0 ? luGrupoFav->findData(group) : -1);
    // The controls outlive one opening, so values left by an earlier favourite, perhaps of another
    // kind, are cleared before the one matching control is set.
    for (QLineEdit* edit : {mDirectorio, mFichero, mDocumento}) edit->clear();
    for (QComboBox* combo : {cbTelefono, cbWeb, cbEmail}) combo->clear();
    const QString value = Q(field("mValor"));
    if (QComboBox* combo = ValueCombo()) combo->setEditText(value);
    else if (kind_ == Favoritos::kKindFolders) mDirectorio->setText(value);
    else if (kind_ == Favoritos::kKindDocuments) mDocumento->setText(value);
    else if (kind_ == Favoritos::kKindPrograms || kind_ == Favoritos::kKindUser) mFichero->setText(value);
    // The names cross here: the field mDirectorio holds a program's working folder and belongs to
    // the edit mDirProg, while the edit named mDirectorio holds the path of a folder favourite,
    // which is stored in mValor.
    mDirProg->setText(Q(field("mDirectorio")));
    mParamProg->setText(Q(field("mParametros")));
    mNotas->setPlainText(Q(field("mNotas")));
}

// Runs one session: set the state, choose the pages, load, take the snapshot, show the window. The
// result comes from accepted_, not from the dialog, since a delete the user declines also closes
// the window through accept().
bool TFormEditarFavoritos::OpenInMode(int mode, int kind) {
    mode_ = mode;
    kind_ = kind;
    accepted_ = false;
    BtnAceptar->setEnabled(false);
    // With the option chbVerRegBorrar off, a delete skips the window and goes straight to the
    // confirmation.
    if (mode == 3 && !Comun::Options().chbVerRegBorrar) return DeleteCurrent();
    setWindowTitle(Q(Favoritos::EditorCaption(mode, kind)));
    const bool recordKind = kind == Favoritos::kKindRecords || kind == Favoritos::kKindGroups;
    const bool editable = mode != 3;
    Pages->setCurrentIndex(kind == Favoritos::kKindRecords ? 0 : kind == Favoritos::kKindGroups ? 1 : 2);
    // The inner stack starts at the folders page, so its index is the page less kPageFolders. For
    // documents that is 4 - 2 = 2, the third widget added. Records and groups would give a
    // negative number and are held at 0, on a page that is not shown.
    if (auto* values = Pages->findChild<QStackedWidget*>(QStringLiteral("tsResto")))
        values->setCurrentIndex(std::max(0, PageOf(kind) - kPageFolders));
    // The range test relies on the telephone, web and e-mail kinds having consecutive numbers.
    BtnSelecContacto->setVisible(static_cast<bool>(services_.PickContact) && kind >= Favoritos::kKindPhones &&
                                 kind <= Favoritos::kKindEmail);
    Load();
    // When deleting, the pages are disabled as a whole, but the notes are merely read-only, so
    // long notes can still be scrolled and copied.
    Pages->setEnabled(editable);
    mNotas->setReadOnly(!editable);
    BtnGrupos->setEnabled(editable && static_cast<bool>(services_.EditGroups));
    // Must follow Load. Taken from the controls rather than the row, it already contains any
    // change the controls made to the text, so opening and closing untouched raises no question.
    loaded_ = Snapshot();
    UpdateButtons();
    // UpdateButtons does nothing in delete mode, so the button disabled at the start is enabled
    // here.
    if (mode == 3) BtnAceptar->setEnabled(true);
    if (mode == 3) BtnCancelar->setFocus();
    else if (recordKind) mNotas->setFocus();
    else luGrupoFav->setFocus();
    ui::CurrentDialogs().ExecModal(*this);
    return accepted_;
}

// Looks at the description of the page in use. When adding a record or group favourite that edit
// is empty and read-only, so the button stays disabled.
void TFormEditarFavoritos::UpdateButtons() {
    if (mode_ == 3) return;
    const std::string description =
        (kind_ == Favoritos::kKindRecords ? edRegistro : kind_ == Favoritos::kKindGroups ? edGrupo : edDescripcion)
            ->text()
            .trimmed()
            .toStdString();
    BtnAceptar->setEnabled(Favoritos::CanStore(kind_, description, ValueText()));
}

// Returns true only when the row is gone. An empty table, a refused confirmation and a failed
// delete all give false; the failure is reported here and does not reach the caller.
bool TFormEditarFavoritos::DeleteCurrent() {
    if (!UtilSistema::HasRecords(&favourites_)) return false;
    if (!Comun::ConfirmDeleteByOption(Text(favourites_, "sDescripcion"), false)) return false;
    try {
        favourites_.Delete();
        return true;
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(),
                                                       "Erreur lors de la suppression d'un enregistrement");
        return false;
    }
}

void TFormEditarFavoritos::BtnAceptarClick() {
    // If the group list is open, the first accept just closes it, and a second one is needed to
    // store.
    if (luGrupoFav->view()->isVisible()) {
        luGrupoFav->hidePopup();
        return;
    }
    if (mode_ == 3) {
        // The window closes whether or not the row was deleted; accepted_ carries the difference
        // back to OpenInMode.
        accepted_ = DeleteCurrent();
        accept();
        return;
    }
    // The method is public and can be called without a click, so the button's state is checked
    // again.
    if (!BtnAceptar->isEnabled()) return;
    try {
        // The table enters edit or insert state only now, and everything up to Post happens in
        // this one call, so no edit stays pending while the window is open.
        if (mode_ == 2) favourites_.Append();
        else favourites_.Edit();
        favourites_.FieldByName("mNotas")->SetAsString(mNotas->toPlainText().toStdString());
        // Record and group favourites store nothing but their notes; their description and target
        // remain as they are in the row.
        if (kind_ != Favoritos::kKindRecords && kind_ != Favoritos::kKindGroups) {
            favourites_.FieldByName("sDescripcion")->SetAsString(edDescripcion->text().trimmed().toStdString());
            TField& group = *favourites_.FieldByName("pGrupo");
            if (luGrupoFav->currentData().isValid()) group.SetAsInteger(luGrupoFav->currentData().toInt());
            else group.Clear();
            favourites_.FieldByName("mValor")->SetAsString(ValueText());
            // Working folder and parameters are written for program and user favourites alone;
            // other kinds keep whatever these fields hold.
            if (kind_ == Favoritos::kKindPrograms || kind_ == Favoritos::kKindUser) {
                favourites_.FieldByName("mDirectorio")->SetAsString(mDirProg->text().trimmed().toStdString());
                favourites_.FieldByName("mParametros")->SetAsString(mParamProg->text().trimmed().toStdString());
            }
        }
        // The kind and the starting access data are set once, on the new row. Editing leaves them
        // alone, so the usage counts of an existing favourite survive.
        if (mode_ == 2) {
            favourites_.FieldByName("Tipo")->SetAsInteger(kind_);
            favourites_.FieldByName("FechaAcceso")->SetAsDateTime(services_.Now ? services_.Now() : Now());
            favourites_.FieldByName("IndFecha")->SetAsFloat(0);
            favourites_.FieldByName("IndAccesos")->SetAsInteger(0);
            favourites_.FieldByName("NumAccesos")->SetAsInteger(0);
            favourites_.FieldByName("fRed")->SetAsBoolean(false);
        }
        favourites_.Post();
        accepted_ = true;
    } catch (...) {
        // Cancel has its own try so that a second failure cannot replace the first. After the
        // inner handler ends, current_exception is again the error that stopped the store, and
        // that one is reported. The method then returns without closing, so the user's input is
        // kept for another attempt.
        try {
            favourites_.Cancel();
        } catch (...) {
        }
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
        return;
    }
    accept();
}

// The contact's name replaces the description and its entries replace the list, with the first one
// as the value. A contact without entries leaves the value empty, which disables the accept button
// until something is typed. Choosing no contact changes nothing.
void TFormEditarFavoritos::BtnSelecContactoClick() {
    if (!services_.PickContact) return;
    const auto choice = services_.PickContact(kind_);
    if (!choice) return;
    edDescripcion->setText(Q(choice->Name));
    QComboBox* combo = ValueCombo();
    if (combo == nullptr) return;
    combo->clear();
    for (const std::string& entry : choice->Entries) combo->addItem(Q(entry));
    combo->setEditText(choice->Entries.empty() ? QString() : Q(choice->Entries.front()));
    UpdateButtons();
    combo->setFocus();
}

// The picker opens at the folder already typed, if it exists. An empty answer keeps the old text,
// and the focus returns to the edit either way.
void TFormEditarFavoritos::ChooseFolderInto(QLineEdit* edit) {
    const std::string chosen = services_.ChooseFolder(kFolderTitle, StartFolder(edit->text().toStdString()));
    if (!chosen.empty()) edit->setText(Q(chosen));
    edit->setFocus();
}

void TFormEditarFavoritos::ChooseFileInto(QLineEdit* edit) {
    const std::string current = edit->text().toStdString();
    const std::string chosen = services_.ChooseFile(kFileTitle, StartFolder(current), current);
    if (!chosen.empty()) {
        edit->setText(Q(chosen));
        // Only a program's file suggests a working folder; a document uses the same method without
        // touching mDirProg.
        if (edit == mFichero)
            mDirProg->setText(Q(Favoritos::WorkingFolderFor(chosen, mDirProg->text().toStdString())));
    }
    edit->setFocus();
}

bool TFormEditarFavoritos::eventFilter(QObject* watched, QEvent* event) {
    // Backspace or "." in the group list leaves the favourite without a group.
    if (watched == luGrupoFav && event->type() == QEvent::KeyPress && mode_ != 3) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Period) {
            // Goes through the button so both ways of clearing the group run the same code.
            // Returning true afterwards stops the key from reaching the list.
            BtnBorrarGrupo->click();
            return true;
        }
    }
    return tFormBase::eventFilter(watched, event);
}

}  // namespace vesora::notes

namespace vesora::Favoritos {

// Any mode other than 2 and 3 reads as editing. A kind outside the list leaves the brackets empty,
// as in "Supprimer favoris ()".
std::string EditorCaption(int mode, int kind) {
    const char* verb = mode == 2 ? "Ajouter " : mode == 3 ? "Supprimer " : "Éditer ";
    const auto& kinds = Comun::FavouriteKinds();
    const std::string name =
        kind >= 0 && static_cast<std::size_t>(kind) < kinds.size() ? kinds[static_cast<std::size_t>(kind)] : "";
    return std::string(verb) + "favoris (" + name + ")";
}

// Tests for empty strings only, so callers pass trimmed text, as UpdateButtons does. Record and
// group favourites need no value, since ValueText has none for them.
bool CanStore(int kind, const std::string& description, const std::string& value) {
    const bool described = !description.empty();
    if (kind == kKindRecords || kind == kKindGroups) return described;
    return described && !value.empty();
}

std::string WorkingFolderFor(const std::string& file, const std::string& currentFolder) {
    bool blank = true;
    // An empty or all-blank folder counts as not set. The cast is needed because isspace is
    // undefined for negative values, which the bytes of accented letters can be where char is
    // signed.
    for (char c : currentFolder) blank = blank && std::isspace(static_cast<unsigned char>(c));
    if (!blank) return currentFolder;
    std::error_code error;
    const std::filesystem::path path(file);
    // The form with an error code does not throw for a missing or unreadable path; such a file
    // counts as not executable and the folder stays as it was.
    const auto status = std::filesystem::status(path, error);
    const bool executable = !error && std::filesystem::is_regular_file(status) &&
                            (status.permissions() & (std::filesystem::perms::owner_exec |
                                                     std::filesystem::perms::group_exec |
                                                     std::filesystem::perms::others_exec)) !=
                                std::filesystem::perms::none;
    // For an executable "/opt/tool/run" and no folder yet, this gives "/opt/tool". Any one of the
    // three execute permissions is enough.
    return executable ? path.parent_path().string() : currentFolder;
}

}  // namespace vesora::Favoritos

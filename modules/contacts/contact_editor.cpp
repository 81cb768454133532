/*
 * Builds and runs the modal window that shows, adds, edits or deletes one contact, working
 * directly on the current record of QryDireccion. OpenInMode fixes the mode, puts the dataset into
 * the matching state and runs the window; FormShow then fills the lookups and ShowRecord brings
 * the record into the controls. A change by the user goes through a control's handler into its
 * field and ends in UpdateNameAndAccept, which writes the contact's name and decides whether
 * Accept is enabled. Two flags keep this apart from changes made by code: loading_ silences the
 * handlers while controls are filled, and ready_ is true only between the end of FormShow and the
 * closing. Accept writes pending controls, document and lists before records_ finishes the record,
 * and FormClose cancels an edit that is still open.
 */
#include "modules/contacts/contact_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <optional>

#include "data/data_module.h"
#include "data/forms/form_control_adapters.h"
#include "data/forms/memo_handlers.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/forms/db_edit.h"
#include "foundation/edit_validation.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/edit_validation_qt.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/options/comun.h"
#include "foundation/options/common_routines.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "foundation/windows/memo_grid.h"
#include "foundation/windows/rich_text_toolbar.h"
#include "modules/calendar/common/stored_document.h"
#include "modules/contacts/contact_addresses.h"
#include "modules/contacts/contact_editor_lists.h"
#include "modules/contacts/contact_editor_rules.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/date_time.h"
#include "controls/edit_pictures.h"
#include "shell/form_comun.h"
#include "platform/os/exception_handler.h"
#include "platform/ui/ui_services.h"
#include "shell/common_routine_rules.h"
#include "shell/window_routines.h"

namespace vesora {
namespace {

using namespace Direcciones;

// Field texts are UTF-8 in std::string; these two are the crossing points to and from Qt's UTF-16
// strings.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

constexpr int kHelpContext = 3220;
constexpr int kContactsModule = 2;
constexpr int kDesignWidth = 780, kDesignHeight = 598;
// Sizes both the loop that makes the boxes and the height of the panel that holds them.
constexpr int kCategoryCount = 256;

// The tabs of the main page control and of its two sub-page controls.
enum TPage { pgGeneral, pgPersonal, pgConfidencial, pgNotas, pgCamposUsuario, pgCategorias, pgDocumento, pgImagen };
// The values of these enums are used as tab indexes, so their order must follow the addTab calls
// in BuildGeneral, BuildPersonal and Build. A tab inserted in one place only would shift the
// marks, the focus and the hidden company pages onto the wrong tabs.
enum TGeneralSub { gsEmpresa, gsContactos, gsProfesional, gsTelefonos, gsEmails, gsWebs };
enum TPersonalSub { psComunicacion, psInternet, psDireccion };

// The design places of the user fields: two columns of five, each a label
// over its memo.
constexpr int kUserFieldLeft = 8;
// The left column ends at 8 + 352 = 360, which leaves a gap of 16 before this one.
constexpr int kUserFieldRight = 376;
constexpr int kUserFieldTop = 6;
// A row takes 16 for the label and 56 for the memo, 72 in all, so 6 of the 78 remain as a gap; the
// fifth row starts at 6 + 4 * 78 = 318 and ends at 390.
constexpr int kUserFieldRowHeight = 78;
constexpr int kUserFieldLabelHeight = 16;
constexpr int kUserFieldMemoWidth = 352;
constexpr int kUserFieldMemoHeight = 56;

// The picture a tab shows when its page holds data.
const QIcon& MarkIcon() {
    // Drawn at the first call and then kept. A QPixmap needs the running application object, so
    // this could not be a constant at namespace level.
    static const QIcon icon = [] {
        QPixmap pixmap(12, 12);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0, 128, 0));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(2, 2, 8, 8);
        return QIcon(pixmap);
    }();
    return icon;
}

// A null icon removes the mark. TabMarked reads the icon back, so the icon is also the record of
// whether a page holds data.
void Mark(QTabWidget* tabs, int index, bool marked) { tabs->setTabIcon(index, marked ? MarkIcon() : QIcon()); }

// A field that does not exist and a null one both give an empty text, so callers can ask for a
// field without checking it but cannot tell these cases apart.
std::string FieldText(const TDataSet& dataSet, const std::string& name) {
    const TField* field = dataSet.FindField(name);
    return field == nullptr || field->IsNull() ? std::string() : field->AsString();
}

// Unlike FieldText this keeps "no value" apart from a real one: an hour offset of 0 is a choice, a
// null offset is none.
std::optional<int> FieldInt(const TDataSet& dataSet, const char* name) {
    const TField* field = dataSet.FindField(name);
    if (field == nullptr || field->IsNull()) return std::nullopt;
    return field->AsInteger();
}

// A memo's stored line breaks as the edit shows them.
QString MemoText(const std::string& stored) {
    QString text = Q(stored);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// Goes through the current ui clock instead of asking the system, so the local times shown follow
// whichever clock is installed. Milliseconds are dropped.
TDateTime NowOfClock() {
    const ui::LocalDateTime now = ui::CurrentClock().Now();
    return EncodeDate(now.Year, now.Month, now.Day) + EncodeTime(now.Hour, now.Minute, now.Second, 0);
}

// Finds where the options keep the column layout of one list. The pointer leads into the option
// record itself, not to a copy. The names must be those of TContactList::Field; another name gives
// null.
TGridColumnsLayout* EditorLayoutOf(const std::string& field) {
    TOptionRecord& o = Comun::Options();
    const std::pair<const char*, TGridColumnsLayout*> layouts[] = {
        {"mContactos", &o.ContactEditorMemo_mContactos}, {"mTelefonos", &o.ContactEditorMemo_mTelefonos},
        {"mTelefonosPers", &o.ContactEditorMemo_mTelefonosPers}, {"meMail", &o.ContactEditorMemo_meMail},
        {"meMailPers", &o.ContactEditorMemo_meMailPers}, {"mWeb", &o.ContactEditorMemo_mWeb},
        {"mWebPers", &o.ContactEditorMemo_mWebPers}, {"mPasswords", &o.ContactEditorMemo_mPasswords},
        {"mBancos", &o.ContactEditorMemo_mBancos}};
    // field is a std::string, so this compares the characters, not the pointers.
    for (const auto& [name, layout] : layouts)
        if (field == name) return layout;
    return nullptr;
}

// The date edits keep their own text; the field takes it on commit.
struct TDateEdit {
    QLineEdit* Edit;
    const char* Field;
    const char* Title;
};

// --- Construction ------------------------------------------------------------------------------------

// A label named for the translation rows, whose accelerator moves to its buddy.
QLabel* Caption(QWidget* parent, const char* name, const char* text, QWidget* buddy) {
    auto* label = new QLabel(Q(text), parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

// The list panel inside a holder BuildListPanel made.
QWidget* PanelOf(QWidget* holder, const char* field) {
    // The field must name a list of the contact list table, since the result is used without a
    // test, and the holder must come from BuildListPanel, which gave the panel the name searched
    // for here.
    return holder->findChild<QWidget*>(FindContactList(field)->Panel);
}

}  // namespace

// Dataset and data source are looked up by name in the module, which has to outlive the window.
// The controls are built once here, while everything that depends on the mode or the record waits
// for OpenInMode and FormShow.
TFormEditarDireccion::TFormEditarDireccion(QWidget* owner, TFormModuloDatos& module, TContactEditorHooks hooks)
    : tFormBase(owner),
      module_(module),
      query_(module.Dataset("QryDireccion")),
      source_(*module.DataSource("DsDireccion")),
      hooks_(std::move(hooks)),
      records_(module, module.Dataset("QryDireccion")) {
    setObjectName("FormEditarDireccion");
    HelpContext = kHelpContext;
    resize(kDesignWidth, kDesignHeight);
    setMinimumSize(kDesignWidth, kDesignHeight);
    // Typing never starts an edit: the record changes only in the state the mode gives it.
    source_.AutoEdit = false;
    // Callers may bring their own dialog. The default reads hooks_ and source_ when it is called,
    // not now, and it captures this, so it must not be used after the window is gone.
    if (!hooks_.Communicate)
        hooks_.Communicate = [this](int mode, int page, int rowId) {
            return MostrarContactar(this, source_, hooks_.Communication, mode, page, rowId);
        };
    // Has to run before the lines below: they need the page control, the time edits, the panels in
    // panels_ and the memos in memos_, which are created here.
    Build();
    UtilSistema::AttachFocusHighlight(PageControl);
    for (QLineEdit* time : {edHora, edHoraPers}) UtilSistema::ApplyFontRecord(Comun::Options().edFontEdicion, time);
    TFormComun::AddSizeGrip(*this);
    // The width of the primary screen decides how long the lists live. Either they are made once
    // here and stay, or FormShow makes them and FormClose drops them. Code that uses lists_ must
    // therefore cope with an empty vector between shows.
    listsPerShow_ = !Direcciones::ListsLiveWithTheWindow(ui::CurrentScreens().Primary().width());
    if (!listsPerShow_) CreateLists();
    // The name is read from the DataField property and not from the pair, because the ten user
    // field memos are registered with an empty name and get the real one afterwards. mFoto is left
    // out: it holds a file path and has its own key handling in eventFilter.
    for (const auto& [memo, field] : memos_)
        if (memo != mFoto) AttachMemoHandlers(module_, *memo, &source_, memo->property("DataField").toString().toStdString());
    // An empty result stands for a cancelled dialog; both callers then leave the record as it is.
    if (!hooks_.ChoosePicture)
        hooks_.ChoosePicture = [this](const std::string& title, const std::string& folder) {
            QFileDialog dialog(this, Q(title), Q(folder), "Images (*.jpg *.jpeg *.png *.bmp *.gif)");
            dialog.setObjectName("DlgImagen");
            dialog.setFileMode(QFileDialog::ExistingFile);
            if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return std::string();
            return S(dialog.selectedFiles().front());
        };
    // From here on the base form drives the order: FormShow when the window appears,
    // FormCloseQuery when it is asked to close, FormClose when it does.
    OnShow = [this] { FormShow(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    OnClose = [this](TCloseAction&) { FormClose(); };
}

TFormEditarDireccion::~TFormEditarDireccion() {
    // The handler set in FormShow captures this. If the window is destroyed without FormClose
    // having run, the dataset must get its former handler back, or its next move would call into a
    // destroyed object.
    if (afterScrollTaken_) query_.AfterScroll = savedAfterScroll_;
    // Toolbar and lists are released while the widgets they were attached to still exist; child
    // widgets are deleted later, by the base class destructor.
    toolbar_.reset();
    lists_.clear();
}

// Makes an edit bound to one field and enters it in edits_. That vector is what LoadBoundControls
// refreshes and what CommitFocusedControl and FormCloseQuery write back, so an edit created any
// other way is missed by all three.
TDBEdit* TFormEditarDireccion::Edit(QWidget* parent, const char* name, const char* field) {
    auto* edit = new TDBEdit(parent);
    edit->setObjectName(name);
    edit->SetDataSource(&source_);
    edit->SetDataField(field);
    edits_.push_back(edit);
    // textEdited fires for the user's typing and not for setText, so no test of loading_ is needed
    // here.
    connect(edit, &QLineEdit::textEdited, this, [this] { UpdateNameAndAccept(); });
    return edit;
}

// Makes a memo whose text goes to its field at each change, without waiting for the focus to
// leave. The field's name is kept as a property of the widget, so that it can still be set after
// this method has returned.
QPlainTextEdit* TFormEditarDireccion::Memo(QWidget* parent, const char* name, const char* field) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setProperty("DataField", field);
    memos_.emplace_back(memo, field);
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] {
        // textChanged also fires for setPlainText. Without loading_, showing a record would write
        // it back to itself and count as a change; without Editing(), a view would try to set
        // fields of a record that is only being browsed.
        if (loading_ || !Editing()) return;
        // Looked up at each change and not captured, because Build names the field of the user
        // memos only after this connection exists.
        const std::string field = memo->property("DataField").toString().toStdString();
        if (TField* f = query_.FindField(field)) {
            const QString text = memo->toPlainText();
            // An emptied memo is stored as null, not as an empty text.
            if (text.isEmpty())
                f->Clear();
            else
                f->SetAsString(S(text));
        }
        UpdateNameAndAccept();
    });
    return memo;
}

// The pointer to the field's name is captured as it is, so it must stay valid as long as the
// window; the callers pass string literals.
QCheckBox* TFormEditarDireccion::Check(QWidget* parent, const char* name, const char* caption, const char* field) {
    auto* box = new QCheckBox(Q(caption), parent);
    box->setObjectName(name);
    checks_.emplace_back(box, field);
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
        // toggled also fires when LoadBoundControls sets the box, which must not write to the
        // record.
        if (loading_ || !Editing()) return;
        query_.FieldByName(field)->SetAsBoolean(on);
        UpdateNameAndAccept();
    });
    return box;
}

// Makes a list whose items carry a key as their data. Table, key and text column are only noted as
// properties; FillLookups reads the rows at each show. An empty table name marks a list with fixed
// items, as the hour offsets have, which FillLookups leaves alone.
QComboBox* TFormEditarDireccion::Lookup(QWidget* parent, const char* name, const char* table, const char* key,
                                        const char* text, const char* field) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setProperty("LookupTable", table);
    combo->setProperty("LookupKey", key);
    combo->setProperty("LookupText", text);
    // Lets eventFilter see Backspace and Delete, with which the user empties the list.
    combo->installEventFilter(this);
    lookups_.emplace_back(combo, field);
    connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] {
        // Filling, clearing and selecting by code change the index too; without this test
        // FillLookups would null the record's field when it clears the items.
        if (loading_) return;
        WriteCombo(combo);
        UpdateNameAndAccept();
    });
    return combo;
}

// The picture is found through the hint's text, so a hint that HintPicture does not know has to be
// added there as well.
QToolButton* TFormEditarDireccion::CommunicateButton(QWidget* parent, const char* name, const char* hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(Q(hint));
    const ui::ImageList& pictures = EditPictures();
    button->setIcon(pictures.Icon(HintPicture(hint)));
    button->setIconSize(QSize(pictures.Width(), pictures.Height()));
    // A click leaves the focus in the edit beside the button. CommitFocusedControl can then still
    // find that edit and write what was just typed before the number is dialled or the address
    // opened.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Builds the frame of one list: an empty panel on the left and a column of buttons on the right.
// The grid is put into the panel later, by CreateLists, which finds it through panels_. The holder
// has no parent yet; the tab or layout the caller adds it to takes it over.
QWidget* TFormEditarDireccion::BuildListPanel(const char* field,
                                              std::initializer_list<std::pair<const char*, const char*>> buttons) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    const TContactList* list = FindContactList(field);
    auto* panel = new QWidget(holder);
    panel->setObjectName(list->Panel);
    // The panel must accept the focus so that Tab, a click or the accelerator of its caption can
    // reach it; eventFilter then passes the focus on to the grid.
    panel->setFocusPolicy(Qt::StrongFocus);
    panel->installEventFilter(this);
    layout->addWidget(panel, 1);
    auto* column = new QVBoxLayout;
    layout->addLayout(column);
    for (const auto& [name, hint] : buttons) column->addWidget(CommunicateButton(holder, name, hint));
    // An empty button name in the table means that the list has no dialog of its own.
    if (*list->EditButton != '\0') column->addWidget(CommunicateButton(holder, list->EditButton, list->EditHint));
    column->addStretch(1);
    panels_.emplace_back(panel, list->Field);
    return holder;
}

// Builds the General page: the name group and the sub-pages on the left, communication and postal
// address on the right. Object names matter here, since SetEditable and ConnectButtons find groups
// and buttons by them.
QWidget* TFormEditarDireccion::BuildGeneral() {
    auto* page = new QWidget;
    auto* layout = new QGridLayout(page);

    auto* name = new QGroupBox(" Nombre del contacto  ", page);
    name->setObjectName("gbNombre");
    auto* n = new QGridLayout(name);
    rbNombreCompuesto = new QRadioButton("C&ompuesto", name);
    rbNombreCompuesto->setObjectName("rbNombreCompuesto");
    rbNombreSimple = new QRadioButton("&Simple", name);
    rbNombreSimple->setObjectName("rbNombreSimple");
    luSaludo = Lookup(name, "luSaludo", "TblDireccSaludos", "IdRegistro", "sNombre", "pSaludo");
    luSaludo->setToolTip("Saludo");
    edNombrePropio = Edit(name, "edNombrePropio", "sNombrePropio");
    edNombrePropio->setToolTip("Nombre propio");
    edApellido1 = Edit(name, "edApellido1", "sApellido1");
    edApellido1->setToolTip("Primer apellido");
    edApellido2 = Edit(name, "edApellido2", "sApellido2");
    edApellido2->setToolTip("Segundo apellido");
    luSufijo = Lookup(name, "luSufijo", "TblDireccSufijos", "IdRegistro", "sNombre", "pSufijo");
    luSufijo->setToolTip("Sufijo");
    cbOrdenNombre = new QComboBox(name);
    cbOrdenNombre->setObjectName("cbOrdenNombre");
    cbOrdenNombre->setToolTip("Orden de los campos del nombre compuesto");
    // Not a bound edit, because NOMBRE holds the composed name when the contact has a compound
    // one. ShowRecord fills this edit and UpdateNameAndAccept writes it, only while the simple
    // kind is chosen.
    edNombreSimple = new QLineEdit(name);
    edNombreSimple->setObjectName("edNombreSimple");
    // A bound edit would know its field's length; here the limit is taken over by hand, so that a
    // name cannot be typed longer than NOMBRE holds.
    if (const TField* name = query_.FindField("NOMBRE")) edNombreSimple->setMaxLength(name->Size());
    luGrupo = Lookup(name, "luGrupo", "TblGrupos", "IdGrupo", "Grupo", "PGRUPO");
    luGrupo->setMaxVisibleItems(10);
    // Stays disabled unless the caller supplied a hook to edit the groups; see SetEditable.
    BtnEditarGrupos = new QToolButton(name);
    BtnEditarGrupos->setObjectName("BtnEditarGrupos");
    BtnEditarGrupos->setText("...");
    // Has no field handler of its own. The type is shown by ShowRecord and written by
    // CommitFocusedControl.
    cbTipoContacto = new QComboBox(name);
    cbTipoContacto->setObjectName("cbTipoContacto");
    n->addWidget(rbNombreCompuesto, 0, 0);
    n->addWidget(luSaludo, 0, 1);
    n->addWidget(edNombrePropio, 0, 2);
    n->addWidget(edApellido1, 0, 3);
    n->addWidget(edApellido2, 0, 4);
    n->addWidget(luSufijo, 0, 5);
    n->addWidget(cbOrdenNombre, 1, 1, 1, 5);
    n->addWidget(rbNombreSimple, 2, 0);
    n->addWidget(edNombreSimple, 2, 1, 1, 5);
    auto* groupLabel = new QLabel("&Grupo", name);
    groupLabel->setBuddy(luGrupo);
    n->addWidget(groupLabel, 3, 0);
    n->addWidget(luGrupo, 3, 1, 1, 2);
    n->addWidget(BtnEditarGrupos, 3, 3);
    auto* typeLabel = new QLabel("&Tipo de contacto", name);
    typeLabel->setBuddy(cbTipoContacto);
    n->addWidget(typeLabel, 4, 0);
    n->addWidget(cbTipoContacto, 4, 1, 1, 2);
    layout->addWidget(name, 0, 0);

    pcGeneral = new QTabWidget(page);
    pcGeneral->setObjectName("pcGeneral");
    auto labelled = [](QWidget* parent, QGridLayout* grid, int row, const char* caption, QWidget* control) {
        auto* label = new QLabel(Q(caption), parent);
        label->setBuddy(control);
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1);
    };
    // The company's and the professional's pages: their edits, then the emergency box.
    struct TEditRow {
        const char *Caption, *Name, *Field;
    };
    // Edits are created in the order of the rows, which is also their tab order. The box is
    // returned through the reference, since each page keeps its own member for it.
    const auto infoPage = [&](std::initializer_list<TEditRow> rows, const char* emergency, QCheckBox*& box) {
        auto* info = new QWidget;
        auto* g = new QGridLayout(info);
        int row = 0;
        for (const TEditRow& r : rows) labelled(info, g, row++, r.Caption, Edit(info, r.Name, r.Field));
        // Both information pages bind their box to the same field, because a contact shows only
        // one of the two pages, depending on its type.
        box = Check(info, emergency, "Contacto de E&MERGENCIA", "FEMERGENCIA");
        g->addWidget(box, row, 1);
        g->setRowStretch(row + 1, 1);
        return info;
    };
    // The first two tabs are the company's and the third is the professional's; TypeChanged shows
    // either the pair or the single one. The sequence of these calls is that of TGeneralSub.
    pcGeneral->addTab(infoPage({{"CI&F / Identidad", "edIdEmpresa", "sIdEmpresa"},
                                {"Co&ntacto", "edContacto", "CONTACTO"},
                                {"P&uesto", "edPuesto", "Puesto"},
                                {"Ocupac&ión", "edOcupacion", "OCUPACION"},
                                {"Código", "edCodigo2", "sCodigo"}},
                               "chbEmergencia", chbEmergencia),
                      "Información de empresa");
    pcGeneral->addTab(BuildListPanel("mContactos", {{"BtnContactosTfno", kHintCall},
                                                     {"BtnContactosMovil", kHintCallMobile},
                                                     {"BtnContactosMail", kHintMail}}),
                      "Contactos de la empresa");
    pcGeneral->addTab(infoPage({{"&Empresa", "edEmpresa", "Empresa"},
                                {"Ca&rgo", "edCargo", "Cargo"},
                                {"Departa&mento", "edDepartamento", "Departamento"},
                                {"O&ficina", "edOficina", "sOficina"},
                                {"&Jefe", "edJefe", "sJefe"},
                                {"Asiste&nte", "edAsistente", "sAsistente"},
                                {"Ocupac&ión", "edOcupacion2", "OCUPACION"},
                                {"Código", "edCodigo1", "sCodigo"}},
                               "chbEmergencia2", chbEmergencia2),
                      "Información profesional");
    pcGeneral->addTab(BuildListPanel("mTelefonos", {{"BtnOtrosTfnos", kHintCall}}), "Otros teléfonos");
    pcGeneral->addTab(BuildListPanel("meMail", {{"BtnMail", kHintMail}}), "Otros emails");
    pcGeneral->addTab(BuildListPanel("mWeb", {{"BtnWeb", kHintWeb}}), "Otras webs");
    layout->addWidget(pcGeneral, 1, 0);

    auto* communication = new QGroupBox(" Comunicación ", page);
    communication->setObjectName("gbComunicacion");
    auto* c = new QGridLayout(communication);
    struct TRow {
        const char *Caption, *Edit, *Field, *Ext, *ExtField, *Button, *Hint;
    };
    // Only the two telephones have an extension; a null Ext leaves the third column empty and asks
    // for a wider edit, 26 digits instead of 16.
    const TRow rows[] = {
        {"Teléfono &1", "edTelefono", "TELEFONO", "edExtTfno1", "ExtTelefono", "BtnTfno1", kHintCall},
        {"Teléfono &2", "edTelefono2", "TELEFONO2", "edExtTfno2", "ExtTelefono2", "BtnTfno2", kHintCall},
        {"FA&X", "edFax", "FAX", nullptr, nullptr, "BtnFax", kHintFax},
        {"Móvi&l", "edMovil", "MOVIL", nullptr, nullptr, "BtnMovil", kHintCallMobile},
        {"&E-mail", "edEmailPpal", "sEmailPpal", nullptr, nullptr, "BtnEmailPpal", kHintMail},
        {"&Web", "edWebPpal", "sWebPpal", nullptr, nullptr, "BtnWebPpal", kHintWeb},
    };
    int row = 0;
    for (const TRow& r : rows) {
        auto* label = new QLabel(Q(r.Caption), communication);
        TDBEdit* edit = Edit(communication, r.Edit, r.Field);
        label->setBuddy(edit);
        // Wide enough for a whole number or address, whatever the columns
        // beside the group ask for.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(r.Ext ? 16 : 26, QLatin1Char('0'))));
        c->addWidget(label, row, 0);
        c->addWidget(edit, row, 1);
        if (r.Ext) {
            TDBEdit* ext = Edit(communication, r.Ext, r.ExtField);
            ext->setMaximumWidth(60);
            c->addWidget(ext, row, 2);
        }
        c->addWidget(CommunicateButton(communication, r.Button, r.Hint), row, 3);
        ++row;
    }
    c->setColumnStretch(1, 1);
    layout->addWidget(communication, 0, 1);

    auto* address = new QGroupBox(" Dirección postal ", page);
    address->setObjectName("gbDireccion");
    auto* a = new QGridLayout(address);
    auto* addressLabel = new QLabel("&Dirección", address);
    QPlainTextEdit* street = Memo(address, "mDireccion", "mDireccion");
    street->setMaximumHeight(70);
    addressLabel->setBuddy(street);
    a->addWidget(addressLabel, 0, 0);
    a->addWidget(street, 0, 1, 1, 3);
    labelled(address, a, 1, "Po&blación", Edit(address, "edPoblacion", "POBLACION"));
    auto* zipLabel = new QLabel("C.P./Pro&vincia", address);
    TDBEdit* zip = Edit(address, "edCodigo", "CODIGO");
    zipLabel->setBuddy(zip);
    a->addWidget(zipLabel, 2, 0);
    a->addWidget(zip, 2, 1);
    a->addWidget(Edit(address, "edProvincia", "PROVINCIA"), 2, 2, 1, 2);
    luPais = Lookup(address, "luPais", "TblPaises", "IdRegistro", "Pais", "PPAIS");
    labelled(address, a, 3, "&País", luPais);
    // Without a table the list keeps the fixed hours that Build adds, yet it is stored and loaded
    // like the other lookups, through the data of its items.
    cbDesfaseHora = Lookup(address, "cbDesfaseHora", "", "", "", "DesfaseHora");
    edHora = new QLineEdit(address);
    edHora->setObjectName("edHora");
    // Shows a computed time, never a stored one; ShowLocalTimes fills it from the offset.
    edHora->setReadOnly(true);
    auto* offsetLabel = new QLabel("Desfase", address);
    offsetLabel->setBuddy(cbDesfaseHora);
    a->addWidget(offsetLabel, 4, 0);
    a->addWidget(cbDesfaseHora, 4, 1);
    a->addWidget(new QLabel("horas", address), 4, 2);
    auto* hourLabel = new QLabel("Hora", address);
    hourLabel->setObjectName("LblHora");
    a->addWidget(hourLabel, 5, 0);
    a->addWidget(edHora, 5, 1);
    layout->addWidget(address, 1, 1);
    return page;
}

// Builds the Personal page: three sub-pages for communication, internet and address, and a group
// with the personal data beside them. The three addTab calls follow the order of TPersonalSub.
QWidget* TFormEditarDireccion::BuildPersonal() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    pcPersonal = new QTabWidget(page);
    pcPersonal->setObjectName("pcPersonal");
    {
        auto* communication = new QWidget;
        auto* v = new QVBoxLayout(communication);
        auto* box = new QGroupBox(" Comunicación personal ", communication);
        box->setObjectName("gbComunicacionPers");
        auto* g = new QGridLayout(box);
        struct TRow {
            const char *Edit, *Field, *Button, *Hint;
        };
        const TRow rows[] = {{"edTelefonoPers", "sTfnoPers", "BtnTfno1Pers", kHintCall},
                             {"edTelefono2Pers", "sTfno2Pers", "BtnTfno2Pers", kHintCall},
                             {"edFaxPers", "sFaxPers", "BtnFaxPers", kHintFax},
                             {"edMovilPers", "sMovilPers", "BtnMovilPers", kHintCallMobile},
                             {"edEmailPpalPers", "sEmailPpalPers", "BtnEmailPpalPers", kHintMail},
                             {"edWebPpalPers", "sWebPpalPers", "BtnWebPpalPers", kHintWeb}};
        // Runs parallel to rows and is indexed by the same counter, so the two arrays must keep
        // the same length and order.
        const char* captions[] = {"Teléfono &1", "Teléfono &2", "FA&X", "Móvi&l", "&E-mail", "&Web"};
        int row = 0;
        for (const TRow& r : rows) {
            TDBEdit* edit = Edit(box, r.Edit, r.Field);
            auto* label = new QLabel(captions[row], box);
            label->setBuddy(edit);
            g->addWidget(label, row, 0);
            g->addWidget(edit, row, 1);
            g->addWidget(CommunicateButton(box, r.Button, r.Hint), row, 2);
            ++row;
        }
        g->setColumnStretch(1, 1);
        v->addWidget(box);
        // The panel is made before its caption, because the caption needs it as buddy; the layout
        // then receives them in the order they are seen.
        QWidget* others = BuildListPanel("mTelefonosPers", {{"BtnOtrosTfnosPers", kHintCall}});
        v->addWidget(Caption(communication, "LblOtrosTfnosPers", "Otro&s teléfonos personales",
                             PanelOf(others, "mTelefonosPers")));
        v->addWidget(others, 1);
        pcPersonal->addTab(communication, "Comunicación");
    }
    {
        auto* internet = new QWidget;
        auto* v = new QVBoxLayout(internet);
        QWidget* mails = BuildListPanel("meMailPers", {{"BtnMailPers", kHintMail}});
        QWidget* webs = BuildListPanel("mWebPers", {{"BtnWebPers", kHintWeb}});
        v->addWidget(Caption(internet, "LblEmailsPers", "Otros &emails personales", PanelOf(mails, "meMailPers")));
        v->addWidget(mails, 1);
        v->addWidget(Caption(internet, "LblWebsPers", "Otras &webs personales", PanelOf(webs, "mWebPers")));
        v->addWidget(webs, 1);
        pcPersonal->addTab(internet, "Internet");
    }
    {
        auto* address = new QWidget;
        address->setObjectName("PanelDireccionPers");
        address->setMaximumWidth(500);
        auto* a = new QGridLayout(address);
        a->addWidget(new QLabel("Dirección", address), 0, 0);
        a->addWidget(Memo(address, "mDireccionPers", "mDireccionPers"), 0, 1, 1, 2);
        a->addWidget(new QLabel("Población", address), 1, 0);
        a->addWidget(Edit(address, "edPoblacionPers", "sPoblacionPers"), 1, 1, 1, 2);
        a->addWidget(new QLabel("C.P./Provincia", address), 2, 0);
        a->addWidget(Edit(address, "edCodPostalPers", "sCodigoPers"), 2, 1);
        a->addWidget(Edit(address, "edProvinciaPers", "sProvinciaPers"), 2, 2);
        luPaisPers = Lookup(address, "luPaisPers", "TblPaises", "IdRegistro", "Pais", "pPaisPers");
        a->addWidget(new QLabel("País", address), 3, 0);
        a->addWidget(luPaisPers, 3, 1, 1, 2);
        cbDesfaseHoraPers = Lookup(address, "cbDesfaseHoraPers", "", "", "", "DesfaseHoraPers");
        a->addWidget(new QLabel("Desfase", address), 4, 0);
        a->addWidget(cbDesfaseHoraPers, 4, 1);
        edHoraPers = new QLineEdit(address);
        edHoraPers->setObjectName("edHoraPers");
        edHoraPers->setReadOnly(true);
        auto* hourLabel = new QLabel("Hora", address);
        hourLabel->setObjectName("LblHoraPers");
        a->addWidget(hourLabel, 5, 0);
        a->addWidget(edHoraPers, 5, 1);
        a->setRowStretch(6, 1);
        pcPersonal->addTab(address, "Dirección postal personal");
    }
    layout->addWidget(pcPersonal, 1);

    auto* data = new QGroupBox(" Datos personales ", page);
    data->setObjectName("gbDatosPersonales");
    auto* g = new QGridLayout(data);
    // Bound like ordinary texts. The check that the date exists is attached in FormShow and its
    // verdict is read in CommitFocusedControl.
    edFechaNacim = Edit(data, "edFechaNacim", "FECHANACIM");
    edFechaAniv = Edit(data, "edFechaAniv", "FechaAniversario");
    chbAvisoNacim = Check(data, "chbAvisoNacim", "Av&iso", "FAVISONACIM");
    chbAvisoAniv = Check(data, "chbAvisoAniv", "Avis&o", "fAniversario");
    g->addWidget(Caption(data, "LblFechaNacim", "Cu&mpleaños", edFechaNacim), 0, 0);
    g->addWidget(edFechaNacim, 0, 1);
    g->addWidget(chbAvisoNacim, 0, 2);
    g->addWidget(Caption(data, "LblFechaAniv", "Anive&rsario", edFechaAniv), 1, 0);
    g->addWidget(edFechaAniv, 1, 1);
    g->addWidget(chbAvisoAniv, 1, 2);
    struct TText {
        const char *Label, *Caption, *Edit, *Field;
    };
    const TText texts[] = {{"LblConyuge", "Cóny&uge", "edConyuge", "Conyuge"},
                           {"LblDni", "Iden&tidad", "edDni", "DNI"},
                           {"LblSegSocial", "S&eg. Social", "edSegSocial", "SegSocial"},
                           {"LblApodo", "Ap&odo", "edApodo", "sApodo"}};
    // Rows 0 and 1 are taken by the two dates.
    int row = 2;
    for (const TText& t : texts) {
        TDBEdit* edit = Edit(data, t.Edit, t.Field);
        g->addWidget(Caption(data, t.Label, t.Caption, edit), row, 0);
        g->addWidget(edit, row, 1, 1, 2);
        ++row;
    }
    // Not made with Lookup: there is no table behind it, and the position of the item is itself
    // the value of pSexo. It therefore has its own change handler and is loaded apart from the
    // lookups.
    cbSexo = new QComboBox(data);
    cbSexo->setObjectName("cbSexo");
    cbSexo->installEventFilter(this);
    g->addWidget(Caption(data, "LblSexo", "Se&xo", cbSexo), row, 0);
    g->addWidget(cbSexo, row++, 1, 1, 2);
    QPlainTextEdit* children = Memo(data, "mHijos", "mHijos");
    children->setMaximumHeight(60);
    g->addWidget(Caption(data, "LblHijos", "&Hijos", children), row, 0);
    g->addWidget(children, row++, 1, 1, 2);
    // Holds the path of a picture file, not the picture. It is a memo only in its kind of control:
    // no wrapping, little height, and Enter does not break the line.
    mFoto = Memo(data, "mFoto", "mFoto");
    g->addWidget(Caption(data, "LblFoto", "&Fotografía", mFoto), row, 0);
    mFoto->setLineWrapMode(QPlainTextEdit::NoWrap);
    mFoto->setMaximumHeight(40);
    mFoto->installEventFilter(this);
    BtnSelecFoto = new QToolButton(data);
    BtnSelecFoto->setObjectName("BtnSelecFoto");
    BtnSelecFoto->setText("...");
    g->addWidget(mFoto, row, 1);
    g->addWidget(BtnSelecFoto, row++, 2);
    Foto = new QLabel(data);
    Foto->setObjectName("Foto");
    Foto->setAlignment(Qt::AlignCenter);
    Foto->setMinimumSize(120, 120);
    Foto->setStyleSheet("background: white;");
    g->addWidget(Foto, row, 0, 1, 3);
    layout->addWidget(data);
    return page;
}

// Creates the whole window once. The pages come first, then the fixed lists, and the connections
// last, so that filling the lists does not set off handlers that expect a loaded record.
void TFormEditarDireccion::Build() {
    auto* root = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName("ToolBar");
    root->addWidget(toolbar);
    // Each entry pairs the address of a member with its name and hint, so that the loop can assign
    // the member.
    const std::pair<QToolButton**, std::pair<const char*, const char*>> navigation[] = {
        {&DbNavFirst, {"DbNavFirst", "Primer registro"}},
        {&DbNavPrior, {"DbNavPrior", "Registro anterior"}},
        {&DbNavNext, {"DbNavNext", "Registro siguiente"}},
        {&DbNavLast, {"DbNavLast", "Ultimo registro"}},
        {&BtnBuscar, {"BtnBuscar", "Buscar"}},
        {&BtnRepBuscar, {"BtnRepBuscar", "Repetir búsqueda"}},
        {&ToolButton2, {"ToolButton2", "Localizar"}}};
    for (const auto& [member, names] : navigation) {
        *member = new QToolButton(this);
        (*member)->setObjectName(names.first);
        (*member)->setToolTip(names.second);
        (*member)->setText(names.second);
        toolbar->addWidget(*member);
    }
    chbSincPDA = Check(this, "chbSincPDA", "Sincroni&zar con Pocket PC", "fPDA");
    toolbar->addWidget(chbSincPDA);

    // Made by hand and not with Edit, so the loops over edits_ pass it by. It follows NOMBRE
    // through its data source, and UpdateNameAndAccept judges by its text whether there is a name
    // to accept.
    edNombreCompleto = new TDBEdit(this);
    edNombreCompleto->setObjectName("edNombreCompleto");
    edNombreCompleto->SetDataSource(&source_);
    edNombreCompleto->SetDataField("NOMBRE");
    edNombreCompleto->setReadOnly(true);
    root->addWidget(edNombreCompleto);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    root->addWidget(PageControl, 1);
    PageControl->addTab(BuildGeneral(), "General");
    PageControl->addTab(BuildPersonal(), "Personal");
    {
        auto* confidential = new QWidget;
        auto* v = new QVBoxLayout(confidential);
        QWidget* banks = BuildListPanel("mBancos", {});
        QWidget* passwords = BuildListPanel("mPasswords", {{"BtnPasswords", kHintProtectedWeb}});
        v->addWidget(Caption(confidential, "LblBancos",
                             "&Datos confidenciales (datos económicos, bancos, tarjetas de crédito, pólizas de seguro, "
                             "etc)",
                             PanelOf(banks, "mBancos")));
        v->addWidget(banks, 1);
        v->addWidget(Caption(confidential, "LblPasswords", "Direcciones con cla&ve de acceso",
                             PanelOf(passwords, "mPasswords")));
        v->addWidget(passwords, 1);
        PageControl->addTab(confidential, "Confidencial");
    }
    {
        auto* notes = new QWidget;
        auto* v = new QVBoxLayout(notes);
        MemoNotasMini = Memo(notes, "MemoNotasMini", "NOTASMINI");
        MemoNotasMini->setMaximumHeight(80);
        v->addWidget(Caption(notes, "LblNotasMini", "No&tas del listado de bolsillo", MemoNotasMini));
        v->addWidget(MemoNotasMini);
        MemoNOTAS = Memo(notes, "MemoNOTAS", "NOTAS");
        v->addWidget(Caption(notes, "LblNotas", "N&otas", MemoNOTAS));
        v->addWidget(MemoNOTAS, 1);
        PageControl->addTab(notes, "Notas");
    }
    {
        // Two columns of five fields at their design places; the resize
        // handler shares the spare room among the rows and the memos.
        PanelCamposUsr = new QWidget;
        PanelCamposUsr->setObjectName("PanelCamposUsr");
        std::vector<TUserFieldControl> design;
        for (int i = 0; i < 10; ++i) {
            const std::string number = std::to_string(i + 1);
            // Even indexes go left and odd ones right, two to a row: i = 3, the fourth field,
            // lands at left 376 and top 6 + 1 * 78 = 84.
            const int left = i % 2 == 0 ? kUserFieldLeft : kUserFieldRight;
            const int top = kUserFieldTop + (i / 2) * kUserFieldRowHeight;
            LblCampoUsr[i] = new QLabel(PanelCamposUsr);
            LblCampoUsr[i]->setObjectName(Q("LblCampoUsr" + number));
            LblCampoUsr[i]->setGeometry(left, top, kUserFieldMemoWidth, kUserFieldLabelHeight);
            mCampoUsuario[i] = Memo(PanelCamposUsr, ("mCampoUsuario" + number).c_str(), "");
            mCampoUsuario[i]->setObjectName(Q("mCampoUsuario" + number));
            // Memo was given an empty field, so this property is the only place that links the
            // memo to its field. Loading, writing and the memo handlers all read it.
            mCampoUsuario[i]->setProperty("DataField", Q("mCampoUsuario" + number));
            mCampoUsuario[i]->setGeometry(left, top + kUserFieldLabelHeight, kUserFieldMemoWidth, kUserFieldMemoHeight);
            LblCampoUsr[i]->setBuddy(mCampoUsuario[i]);
            // The flag tells labels from memos, since only the memos share in the spare height and
            // labels keep theirs.
            design.push_back({LblCampoUsr[i]->objectName().toStdString(), true, LblCampoUsr[i]->geometry()});
            design.push_back({mCampoUsuario[i]->objectName().toStdString(), false, mCampoUsuario[i]->geometry()});
        }
        // Taken now, before any resize, so that ArrangeUserFieldPage works from the design places
        // each time and does not add up rounding from one resize to the next.
        userFieldLayout_ = CaptureUserFieldLayout(design);
        PanelCamposUsr->setMinimumSize(userFieldLayout_.NeededWidth, userFieldLayout_.NeededHeight);
        PanelCamposUsr->installEventFilter(this);
        PageControl->addTab(PanelCamposUsr, "Campos de usuario");
    }
    {
        auto* scroll = new QScrollArea;
        scroll->setObjectName("sbCategoriasScroll");
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Without a parent here; the scroll area takes it over in setWidget.
        auto* group = new QGroupBox(" Categorías a las que pertenece el registro actual ");
        group->setObjectName("gbCategorias");
        auto* inner = new QVBoxLayout(group);
        sbCategorias = new QWidget(group);
        sbCategorias->setObjectName("sbCategorias");
        // 256 boxes in two columns make 128 rows. The last starts at 127 * 22 + 5 = 2799, and 22
        // more give a height of 2821.
        sbCategorias->setMinimumSize(700, ((kCategoryCount - 1) / 2) * 22 + 5 + 22);
        inner->addWidget(sbCategorias);
        for (int j = 1; j <= kCategoryCount; ++j) {
            auto* box = new QCheckBox(sbCategorias);
            box->setObjectName(Q("cbCat" + std::to_string(j)));
            // Odd numbers stand in the left column: boxes 1 and 2 share the row at 5, box 3 starts
            // the next one at 27.
            box->setGeometry(j % 2 == 1 ? 17 : 355, ((j - 1) / 2) * 22 + 5, 325, 17);
            box->setProperty("Tag", j);
            // clicked comes only from the user; loading a record checks the boxes by code and must
            // not count as a change.
            connect(box, &QCheckBox::clicked, this, [this] {
                if (ready_ && PageControl->widget(pgCategorias)->isEnabled()) UpdateNameAndAccept();
            });
            cbCat[static_cast<std::size_t>(j - 1)] = box;
        }
        scroll->setWidget(group);
        scroll->setWidgetResizable(true);
        PageControl->addTab(scroll, "Categorías");
        categories_ = std::make_unique<TQtCategoryChecks>(*sbCategorias);
    }
    {
        auto* document = new QWidget;
        auto* v = new QVBoxLayout(document);
        PanelBotonera = new QWidget(document);
        PanelBotonera->setObjectName("PanelBotonera");
        v->addWidget(PanelBotonera);
        mDocRtf = new TRichEditor(document);
        mDocRtf->setObjectName("mDocRtf");
        if (TFormComun* comun = FormComun()) comun->SetupDocumentEditor(*mDocRtf);
        v->addWidget(mDocRtf, 1);
        PageControl->addTab(document, "Documento");
    }
    {
        auto* image = new QWidget;
        auto* v = new QVBoxLayout(image);
        auto* bar = new QToolBar(image);
        bar->setObjectName("tbImagen");
        v->addWidget(bar);
        BtnBuscarImg = new QToolButton(image);
        BtnBuscarImg->setObjectName("BtnBuscarImg");
        BtnBuscarImg->setText("&Buscar");
        BtnBuscarImg->setToolTip("Rechercher une image");
        BtnLimpiarImg = new QToolButton(image);
        BtnLimpiarImg->setObjectName("BtnLimpiarImg");
        BtnLimpiarImg->setText("&Eliminar");
        BtnLimpiarImg->setToolTip("Eliminar el gráfico");
        LblNumBytesImg = new QLabel(image);
        LblNumBytesImg->setObjectName("LblNumBytesImg");
        bar->addWidget(BtnBuscarImg);
        bar->addWidget(BtnLimpiarImg);
        bar->addWidget(LblNumBytesImg);
        auto* scroll = new QScrollArea(image);
        Imagen = new QLabel;
        Imagen->setObjectName("Imagen");
        scroll->setWidget(Imagen);
        scroll->setWidgetResizable(true);
        v->addWidget(scroll, 1);
        PageControl->addTab(image, "Imagen");
    }

    auto* bottom = new QHBoxLayout;
    root->addLayout(bottom);
    BtnAceptar = new QPushButton("&Aceptar", this);
    BtnAceptar->setObjectName("BtnAceptar");
    BtnAceptar->setDefault(true);
    BtnCancelar = new QPushButton("&Cancelar", this);
    BtnCancelar->setObjectName("BtnCancelar");
    bottom->addStretch(1);
    bottom->addWidget(BtnAceptar);
    bottom->addWidget(BtnCancelar);
    bottom->addStretch(1);

    // The fixed lists.
    for (const char* item : {"Homme", "Femme"}) cbSexo->addItem(Q(item));
    // The order is part of the stored data: the index of the item is what CommitFocusedControl
    // writes to pTipoContacto, so items must not be moved or inserted in between.
    for (const char* item : {"Entreprise", "Professionnel", "Particulier", "Indéterminé"})
        cbTipoContacto->addItem(Q(item));
    for (int i = 0; i < 5; ++i) cbOrdenNombre->addItem(Q(NameOrderItem(i)));
    // Each item carries its hours as data, because index and value differ: -12 is item 0, 0 is
    // item 12 and 12 is item 24.
    for (QComboBox* offsets : {cbDesfaseHora, cbDesfaseHoraPers})
        for (int hours = -12; hours <= 12; ++hours) offsets->addItem(QString::number(hours), hours);
    // A QComboBox selects its first item as soon as it has one. Without these resets an untouched
    // contact would show the first order, a sex and an offset of -12 hours.
    cbOrdenNombre->setCurrentIndex(-1);
    cbSexo->setCurrentIndex(-1);
    for (QComboBox* offsets : {cbDesfaseHora, cbDesfaseHoraPers}) offsets->setCurrentIndex(-1);
    pcPersonal->setCurrentIndex(psComunicacion);
    pcGeneral->setCurrentIndex(gsEmpresa);
    PageControl->setCurrentIndex(pgGeneral);
    NameLabels(*this);
    // Last on purpose: the selections and tab changes above would otherwise already run handlers.
    ConnectButtons();
}

// Ties the controls to their work. Buttons made by CommunicateButton are found by object name, and
// the tables below link those names to fields and list columns; a name has to agree with the one
// used when the page was built.
void TFormEditarDireccion::ConnectButtons() {
    // Wraps the work of a button so that an exception, such as a database error, is reported to
    // the user. Letting it travel through Qt's signal delivery is not supported and could end the
    // program.
    auto on = [this](QAbstractButton* button, std::function<void()> work) {
        connect(button, &QAbstractButton::clicked, this, [work = std::move(work)] {
            try {
                work();
            } catch (...) {
                HandleApplicationException(nullptr);
            }
        });
    };
    on(BtnAceptar, [this] { Accept(); });
    on(BtnCancelar, [this] { reject(); });
    // Moving the dataset is enough: in view mode its AfterScroll calls ShowRecord.
    on(DbNavFirst, [this] { query_.First(); });
    on(DbNavPrior, [this] { query_.Prior(); });
    on(DbNavNext, [this] { query_.Next(); });
    on(DbNavLast, [this] { query_.Last(); });
    on(BtnBuscar, [this] { if (hooks_.Find) hooks_.Find(); });
    on(BtnRepBuscar, [this] { if (hooks_.FindAgain) hooks_.FindAgain(); });
    on(ToolButton2, [this] { if (hooks_.Locate) hooks_.Locate(); });
    on(BtnEditarGrupos, [this] {
        if (!hooks_.EditGroups) return;
        hooks_.EditGroups();
        // Filling the lists empties their selection, so the record's values have to be selected
        // again right after it.
        FillLookups();
        LoadBoundControls();
    });
    // The field buttons dial or open the text beside them.
    const std::pair<const char*, const char*> dialled[] = {
        {"BtnTfno1", "TELEFONO"},       {"BtnTfno2", "TELEFONO2"},        {"BtnMovil", "MOVIL"},
        {"BtnFax", "FAX"},              {"BtnTfno1Pers", "sTfnoPers"},    {"BtnTfno2Pers", "sTfno2Pers"},
        {"BtnMovilPers", "sMovilPers"}, {"BtnFaxPers", "sFaxPers"}};
    for (const auto& [name, field] : dialled) {
        // A copy for the lambda to own; a structured binding cannot be captured by name before
        // C++20.
        const std::string f = field;
        on(Tool(name), [this, f] {
            // Writes the text still being typed first, so that the number dialled is the one on
            // the screen and not the one last stored.
            CommitFocusedControl();
            Dial(FieldText(query_, f));
        });
    }
    // The flag tells mail addresses from web addresses, which go to different openers.
    const std::tuple<const char*, const char*, bool> opened[] = {{"BtnEmailPpal", "sEmailPpal", true},
                                                                 {"BtnEmailPpalPers", "sEmailPpalPers", true},
                                                                 {"BtnWebPpal", "sWebPpal", false},
                                                                 {"BtnWebPpalPers", "sWebPpalPers", false}};
    for (const auto& [name, field, mail] : opened) {
        const std::string f = field;
        const bool isMail = mail;
        on(Tool(name), [this, f, isMail] {
            CommitFocusedControl();
            OpenAddress(FieldText(query_, f), isMail);
        });
    }
    // The list buttons act on their list's current row.
    struct TListButton {
        const char *Name, *Field;
        // Column 0 stands for the key column of the list, any other value for its column number
        // counted from 1. CreateLists uses the same numbers for the contacts' list: 3, 5 and 6.
        int Column;
        TListAction Action;
    };
    const TListButton listButtons[] = {
        {"BtnOtrosTfnos", "mTelefonos", 0, TListAction::Dial},
        {"BtnOtrosTfnosPers", "mTelefonosPers", 0, TListAction::Dial},
        {"BtnContactosTfno", "mContactos", 3, TListAction::Dial},
        {"BtnContactosMovil", "mContactos", 5, TListAction::Dial},
        {"BtnContactosMail", "mContactos", 6, TListAction::Mail},
        {"BtnMail", "meMail", 0, TListAction::Mail},
        {"BtnMailPers", "meMailPers", 0, TListAction::Mail},
        {"BtnWeb", "mWeb", 0, TListAction::Web},
        {"BtnWebPers", "mWebPers", 0, TListAction::Web},
        {"BtnPasswords", "mPasswords", 0, TListAction::Web},
    };
    for (const TListButton& b : listButtons) {
        const std::string field = b.Field;
        const int column = b.Column;
        const TListAction action = b.Action;
        on(Tool(b.Name), [this, field, column, action] {
            tGridMemo* list = List(field);
            // Before the lists are made, or with no row, there is nothing to act on.
            if (list == nullptr || list->GetRecordCount() == 0) return;
            const std::string value = column == 0 ? list->GetKeyColumnValue() : list->GetColumnValue(column);
            if (value.empty()) return;
            if (action == TListAction::Dial)
                Dial(value);
            else
                OpenAddress(value, action == TListAction::Mail);
        });
    }
    // The table of lists gives button, field and the page the dialog opens on, so a list with its
    // own button needs no line here.
    for (const TContactList& list : ContactLists()) {
        if (*list.EditButton == '\0') continue;
        const std::string field = list.Field;
        const int page = list.CommunicatePage;
        on(Tool(list.EditButton), [this, field, page] { EditListInDialog(field.c_str(), page); });
    }
    on(BtnSelecFoto, [this] {
        const std::string current = S(mFoto->toPlainText().trimmed());
        // The dialog opens beside the present picture; without one the photo folder of the options
        // is the fallback.
        const std::string folder = Comun::ResolveFolder(
            current.empty() ? std::string() : std::filesystem::path(current).parent_path().string(),
            Comun::Options().edDirFotos.Get());
        const std::string chosen =
            hooks_.ChoosePicture ? hooks_.ChoosePicture("Sélectionnez la photographie du contact", folder) : "";
        // Setting the text runs the memo's own handler, which writes the path to the field and
        // marks the change. A cancelled choice changes nothing.
        if (!chosen.empty()) mFoto->setPlainText(Q(chosen));
        ShowPhoto();
        mFoto->setFocus();
    });
    on(BtnBuscarImg, [this] {
        // The button writes straight into the record, so the dataset must already be in edit or
        // insert state.
        if (!hooks_.ChoosePicture || !Editing()) return;
        const std::string chosen = hooks_.ChoosePicture("Rechercher une image", "");
        if (chosen.empty()) return;
        const auto bytes = StoredImageBytes(chosen);
        // No bytes means that the file was not recognised as an image; the picture already in the
        // record stays.
        if (!bytes) {
            Avisos::ShowMessageBox("", "Le fichier choisi n'est pas une image reconnue.", Avisos::mkWarning);
            return;
        }
        query_.FieldByName("Imagen")->SetAsString(*bytes);
        ShowImage();
        // Enables the button that removes the image, now that there is one, and marks the tab.
        UpdatePageButtons();
        UpdateNameAndAccept();
    });
    on(BtnLimpiarImg, [this] {
        if (!Editing()) return;
        // Asked because the image is held in the record itself; once the change is accepted it
        // cannot be taken back from here.
        if (!Avisos::AskQuestion("", "Désirez-vous supprimer l'image de l'enregistrement actuel ?", true,
                                 Avisos::mkConfirmation, Avisos::bsYesNo))
            return;
        query_.FieldByName("Imagen")->Clear();
        ShowImage();
        UpdateNameAndAccept();
        BtnLimpiarImg->setEnabled(false);
    });
    connect(rbNombreCompuesto, &QRadioButton::clicked, this, [this] { NameKindClicked(); });
    connect(rbNombreSimple, &QRadioButton::clicked, this, [this] { NameKindClicked(); });
    connect(edNombreSimple, &QLineEdit::textEdited, this, [this] { UpdateNameAndAccept(); });
    // The position of the item is the value stored, and no selection is stored as null.
    // NameKindClicked relies on this handler to save the default order it selects.
    connect(cbOrdenNombre, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (loading_) return;
        if (Editing()) {
            if (index < 0)
                query_.FieldByName("pOrdenNombre")->Clear();
            else
                query_.FieldByName("pOrdenNombre")->SetAsInteger(index);
        }
        UpdateNameAndAccept();
    });
    // Only rearranges the pages. The field itself is written when the controls are committed.
    connect(cbTipoContacto, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_) TypeChanged();
    });
    connect(cbSexo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (loading_) return;
        if (Editing()) {
            if (index < 0)
                query_.FieldByName("pSexo")->Clear();
            else
                query_.FieldByName("pSexo")->SetAsInteger(index);
        }
        UpdateNameAndAccept();
    });
    // Which buttons make sense depends on the page in front, so each change of page works them out
    // again.
    for (QTabWidget* tabs : {PageControl, pcGeneral, pcPersonal})
        connect(tabs, &QTabWidget::currentChanged, this, [this] { UpdatePageButtons(); });
    // The edit shows a single unwrapped line, so a long path can be read whole only in the
    // tooltip.
    connect(mFoto, &QPlainTextEdit::textChanged, this, [this] { mFoto->setToolTip(mFoto->toPlainText()); });
}

// --- Lists -------------------------------------------------------------------------------------------

void TFormEditarDireccion::CreateLists() {
    // Makes one grid per entry of the list table, in the table's order. List relies on that order
    // to get from a field to its grid.
    for (const TContactList& list : ContactLists()) {
        QWidget* panel = nullptr;
        for (const auto& [p, field] : panels_)
            if (std::string(field) == list.Field) panel = p;
        // Each grid works with its own layout in the options, so the widths of one list do not
        // touch another.
        tGridMemo::TOptions options = ListOptions(list, hooks_.Communication, EditorLayoutOf(list.Field));
        options.OnChange = [this](QObject*) { UpdateNameAndAccept(); };
        // Each list offers its buttons as commands on its rows.
        for (std::size_t c = 0; c < list.Columns.size(); ++c) {
            // Columns without an action get no command, and neither do protected ones.
            if (list.Columns[c].Action == TListAction::None || list.Columns[c].Protected) continue;
            // Columns are counted from 1 in the grid, from 0 in the table.
            const int column = static_cast<int>(c) + 1;
            const char* name = nullptr;
            const std::string field = list.Field;
            // In the contacts' list column 3 is the telephone and column 5 the mobile; the
            // remaining column with an action, 6, is the mail address. The other lists have one
            // button whatever the column.
            if (field == "mContactos") name = column == 3 ? "BtnContactosTfno" : column == 5 ? "BtnContactosMovil" : "BtnContactosMail";
            else if (field == "mTelefonos") name = "BtnOtrosTfnos";
            else if (field == "mTelefonosPers") name = "BtnOtrosTfnosPers";
            else if (field == "meMail") name = "BtnMail";
            else if (field == "meMailPers") name = "BtnMailPers";
            else if (field == "mWeb") name = "BtnWeb";
            else if (field == "mWebPers") name = "BtnWebPers";
            else if (field == "mPasswords") name = "BtnPasswords";
            // The row command reuses the button, so both run the same work from ConnectButtons. A
            // name without a button is passed over.
            if (QToolButton* button = name ? Tool(name) : nullptr) options.ExtraCommands.push_back({column, button});
        }
        lists_.push_back(
            std::make_unique<tGridMemo>(panel, query_, list.Field, list.ColumnCount(), std::move(options)));
    }
}

// Pairs the table and lists_ by index. The second bound covers the time when the lists do not
// exist, for which the answer is null, as it is for an unknown field.
tGridMemo* TFormEditarDireccion::List(const std::string& field) const {
    const auto& lists = ContactLists();
    for (std::size_t i = 0; i < lists.size() && i < lists_.size(); ++i)
        if (field == lists[i].Field) return lists_[i].get();
    return nullptr;
}

// Searches the whole window by object name; null when there is no such button.
QToolButton* TFormEditarDireccion::Tool(const char* name) const { return findChild<QToolButton*>(name); }

bool TFormEditarDireccion::TabMarked(const QTabWidget& tabs, int index) { return !tabs.tabIcon(index).isNull(); }

void TFormEditarDireccion::ReloadLists() {
    for (auto& list : lists_) list->Reload();
}

void TFormEditarDireccion::SaveLists() {
    for (auto& list : lists_) {
        // The row being typed has to be posted first, or SaveToMemo would write the list without
        // it.
        list->Form().PostRow();
        list->SaveToMemo();
    }
}

// Opens the dialog for one list over the same record, then shows what came back. It first brings
// the record up to date, because the dialog reads the fields and not this window's controls.
void TFormEditarDireccion::EditListInDialog(const char* field, int page) {
    CommitFocusedControl();
    SaveLists();
    tGridMemo* list = List(field);
    // The dialog starts on the row selected here; -1 stands for none.
    const int row = list != nullptr && list->GetRecordCount() > 0 ? list->GetCurrentRowId() : -1;
    // Only what the dialog changed counts as a change: looking at it and
    // cancelling leaves the editor as it was.
    const auto record = [this] {
        std::vector<std::optional<std::string>> values;
        for (int i = 0; i < query_.FieldCount(); ++i) {
            const TField* f = (*query_.Fields())[i];
            // Null and empty text are kept apart, so that a field going from one to the other
            // counts as changed.
            values.push_back(f->IsNull() ? std::nullopt : std::optional<std::string>(f->AsString()));
        }
        return values;
    };
    // Taken after the commit and the saving above, so that the window's own pending changes are
    // not put down to the dialog.
    const auto before = record();
    hooks_.Communicate(mode_, page, row);
    const bool wasReady = ready_;
    // Reloading can fire the lists' change handler, which would enable Accept after a mere look.
    ready_ = false;  // showing the record again is no change of the user's
    ReloadLists();
    LoadBoundControls();
    ready_ = wasReady;
    if (record() != before) UpdateNameAndAccept();
}

void TFormEditarDireccion::Dial(const std::string& number) {
    // Without a dialler the button does nothing. The contact's name goes along with the number.
    if (hooks_.Communication.Dialler != nullptr)
        Comun::DialPhone(*hooks_.Communication.Dialler, FieldText(query_, "NOMBRE"), number);
}

void TFormEditarDireccion::OpenAddress(const std::string& text, bool mail) {
    // An empty text or missing openers end here. What the openers refuse is dropped without a
    // message.
    if (hooks_.Communication.Addresses == nullptr || text.empty()) return;
    if (mail)
        hooks_.Communication.Addresses->OpenMail(text);
    else
        hooks_.Communication.Addresses->OpenWeb(text);
}

// --- Modes -------------------------------------------------------------------------------------------

bool TFormEditarDireccion::Editing() const { return query_.State() == dsEdit || query_.State() == dsInsert; }

// Prepares the window for one of the four modes and runs it, returning the result of the dialog.
// The mode must be stored first, because SetEditable, and later FormShow, decide by it.
int TFormEditarDireccion::OpenInMode(int mode, int groupId, bool allowNavigation) {
    mode_ = static_cast<std::uint8_t>(mode);
    allowNavigation_ = allowNavigation;
    accepting_ = false;
    // Accept starts disabled and is enabled by the first change that leaves a name; only the
    // delete mode enables it at once.
    BtnAceptar->setEnabled(false);
    // Used for the caption only. The cast is made in add mode alone and throws if the dataset is
    // of another class.
    const bool copying = mode == Direcciones::emAdd && dynamic_cast<TVdbDataSet&>(query_).CopyOnAppend();
    try {
        switch (mode) {
            case Direcciones::emView:
                PaintForMode(0);
                SetEditable(false);
                break;
            case Direcciones::emEdit:
                // The colour modes are 0 for viewing, 1 for adding and editing, 2 for deleting.
                PaintForMode(1);
                SetEditable(true);
                // Can fail, for example when the record is locked; the handler below then ends the
                // opening before the window is seen.
                records_.BeginEdit();
                break;
            case Direcciones::emAdd:
                PaintForMode(1);
                SetEditable(true);
                records_.BeginAdd(groupId, DefaultsFromOptions());
                break;
            default:
                // With the option off the record is deleted at once, without showing it, and the
                // caller gets the same result as after a confirmed deletion.
                if (!Comun::Options().chbVerRegBorrar) {
                    records_.DeleteCurrent();
                    return QDialog::Accepted;
                }
                // There is nothing to change in this mode: the button stands for the confirmation.
                BtnAceptar->setEnabled(true);
                PaintForMode(2);
                SetEditable(false);
                break;
        }
    } catch (...) {
        // The lock-error rules have told the user; the dialog does not open.
        if (Editing()) query_.Cancel();
        HandleApplicationException(nullptr);
        return QDialog::Rejected;
    }
    setWindowTitle(Q(EditorCaption(mode, copying)));
    // The search keys work only where moving to another record is allowed.
    if (TFormComun* common = FormComun()) common->AttachSearchKeys(*this, mode == Direcciones::emView && allowNavigation);
    return ui::CurrentDialogs().ExecModal(*this);
}

// Sets what the mode alone decides. What also depends on the page in front is set again by
// UpdatePageButtons.
void TFormEditarDireccion::SetEditable(bool editable) {
    const TModeControls controls = ModeControls(mode_, allowNavigation_);
    for (QToolButton* button : {DbNavFirst, DbNavPrior, DbNavNext, DbNavLast, BtnBuscar, BtnRepBuscar, ToolButton2})
        button->setEnabled(controls.Toolbar);
    // Refines the loop above: these three need a hook from the caller besides the permission to
    // navigate.
    BtnBuscar->setEnabled(controls.Toolbar && static_cast<bool>(hooks_.Find));
    BtnRepBuscar->setEnabled(controls.Toolbar && static_cast<bool>(hooks_.FindAgain));
    ToolButton2->setEnabled(controls.Toolbar && static_cast<bool>(hooks_.Locate));
    chbSincPDA->setEnabled(controls.SyncCheck);
    BtnEditarGrupos->setEnabled(editable && static_cast<bool>(hooks_.EditGroups));
    // Disabling a group box disables its children too. The communication groups are left out for
    // that reason, as their buttons have to work while the contact is only being viewed.
    for (const char* group : {"gbNombre", "gbDireccion", "gbDatosPersonales", "PanelDireccionPers"})
        if (QWidget* widget = findChild<QWidget*>(group)) widget->setEnabled(editable);
    PageControl->widget(pgCategorias)->setEnabled(editable);
    // Holds only until UpdatePageButtons decides on this button and the photo button by the page
    // in front.
    BtnBuscarImg->setEnabled(editable);
    BtnSelecFoto->setEnabled(editable);
    // The buttons that call, write or open are recognised by the start of their names, so a new
    // one has to follow the pattern to obey the mode. BtnEditarGrupos begins like the list buttons
    // but changes data, hence the exception.
    for (QToolButton* button : findChildren<QToolButton*>()) {
        const QString name = button->objectName();
        if (name.startsWith("BtnTfno") || name.startsWith("BtnMovil") || name.startsWith("BtnFax") ||
            name.startsWith("BtnEmailPpal") || name.startsWith("BtnWebPpal") || name.startsWith("BtnOtrosTfnos") ||
            name.startsWith("BtnContactos") || name == "BtnMail" || name == "BtnMailPers" || name == "BtnWeb" ||
            name == "BtnWebPers" || name == "BtnPasswords" || (name.startsWith("BtnEditar") && name != "BtnEditarGrupos"))
            button->setEnabled(controls.CommunicateButtons);
    }
    // Times and their labels go together; ShowLocalTimes skips its work while they are hidden.
    for (QWidget* w : {static_cast<QWidget*>(edHora), static_cast<QWidget*>(edHoraPers),
                       findChild<QWidget*>("LblHora"), findChild<QWidget*>("LblHoraPers")})
        if (w) w->setVisible(controls.LocalTimesVisible);
    // Read-only instead of disabled, so that the texts can still be scrolled and copied in a view.
    for (QPlainTextEdit* memo : mCampoUsuario) memo->setReadOnly(!editable);
    mDocRtf->setReadOnly(!editable);
}

void TFormEditarDireccion::PaintForMode(int colourMode) {
    UtilSistema::ColorContainerEdits(this, colourMode);
    // The lists' panels take the colour of the mode behind their grids.
    for (const auto& panel : panels_) UtilSistema::ColorContainerEdits(panel.first, colourMode);
}

// --- Show --------------------------------------------------------------------------------------------

void TFormEditarDireccion::FillLookups() {
    // Clearing and adding items moves the selection of each list. With loading_ on, this does not
    // reach the record.
    loading_ = true;
    for (const auto& [combo, field] : lookups_) {
        const std::string table = combo->property("LookupTable").toString().toStdString();
        // A list without a table has fixed items and must be left before the clearing below.
        if (table.empty()) continue;
        combo->clear();
        TDataSet* lookup = module_.DataSet(table);
        if (lookup == nullptr) continue;
        if (!lookup->Active()) lookup->Open();
        const std::string key = combo->property("LookupKey").toString().toStdString();
        const std::string text = combo->property("LookupText").toString().toStdString();
        // The key goes into the item's data. WriteCombo stores it and LoadBoundControls searches
        // for it, so the order of the rows has no influence on what is saved.
        for (lookup->First(); !lookup->Eof(); lookup->Next())
            combo->addItem(Q(lookup->FieldByName(text)->AsString()), lookup->FieldByName(key)->AsInteger());
    }
    // Sets false and does not restore the former value, so a caller that still wants silence must
    // switch loading_ on again afterwards.
    loading_ = false;
}

void TFormEditarDireccion::SelectIndex(QComboBox* combo, int index) {
    // An index outside the list selects nothing; the rules that turn a stored value into an item
    // can therefore answer with a negative number.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void TFormEditarDireccion::WriteCombo(QComboBox* combo) {
    // Viewing also selects items, and the record must not be touched then.
    if (!Editing()) return;
    for (const auto& [c, field] : lookups_) {
        if (c != combo) continue;
        TField* f = query_.FindField(field);
        if (f == nullptr) return;
        const QVariant data = combo->currentData();
        // No item, or one without a key, is stored as null. The key of an item may be any integer,
        // 0 included.
        if (combo->currentIndex() < 0 || !data.isValid())
            f->Clear();
        else
            f->SetAsInteger(data.toInt());
    }
}

// Brings the fields into the edits, memos, boxes and lookups. Name kind, type, order and sex are
// not bound this way; ShowRecord sets them itself. Like FillLookups it leaves loading_ off at the
// end.
void TFormEditarDireccion::LoadBoundControls() {
    loading_ = true;
    for (TDBEdit* edit : edits_) edit->Refresh();
    for (const auto& [memo, field] : memos_) {
        const std::string bound = memo->property("DataField").toString().toStdString();
        memo->setPlainText(MemoText(FieldText(query_, bound)));
    }
    for (const auto& [box, field] : checks_) {
        const TField* f = query_.FindField(field);
        // Null shows as unchecked, and because of loading_ it stays null in the record.
        box->setChecked(f != nullptr && !f->IsNull() && f->AsBoolean());
    }
    for (const auto& [combo, field] : lookups_) {
        const std::optional<int> value = FieldInt(query_, field.c_str());
        // A key that is no longer in its table gives -1 and shows as empty, while the field keeps
        // the key until the user picks something.
        combo->setCurrentIndex(value ? combo->findData(*value) : -1);
    }
    loading_ = false;
}

// Runs at each opening, after OpenInMode has put the dataset into its state. The order matters:
// lists and lookups must exist before ShowRecord fills them, and ready_ comes last, so that
// nothing done here counts as a change by the user.
void TFormEditarDireccion::FormShow() {
    ready_ = false;
    typeChangedByUser_ = false;
    // For lists that live only as long as one show; FormClose has dropped the previous ones.
    if (listsPerShow_ && lists_.empty()) CreateLists();
    // Before ShowRecord, which selects items by their keys and would find none in an empty list.
    FillLookups();
    TQtUserFieldControls userFields(*this);
    module_.ApplyUserFieldNames(userFields, true);
    if (mode_ == Direcciones::emView) {
        // Only a view follows the dataset from record to record. The former handler is kept aside
        // and does not run meanwhile; FormClose puts it back.
        savedAfterScroll_ = query_.AfterScroll;
        afterScrollTaken_ = true;
        query_.AfterScroll = [this](TDataSet*) { ShowRecord(); };
    }
    if (mode_ == Direcciones::emAdd) {
        loading_ = true;
        // A copy starts from the values of the contact it was made from, so kind of name, type,
        // order and sex are read from the new record and not from the options.
        if (records_.Copying()) {
            const TField& compound = *query_.FieldByName("fNombreCompuesto");
            // A copied record without this flag is treated as having a compound name.
            const bool isCompound = compound.IsNull() || compound.AsBoolean();
            rbNombreCompuesto->setChecked(isCompound);
            edNombreSimple->setText(isCompound ? QString() : Q(FieldText(query_, "NOMBRE")));
            SelectIndex(cbTipoContacto, TypeItem(FieldInt(query_, "pTipoContacto")));
            SelectIndex(cbOrdenNombre, isCompound ? NameOrderItemOf(FieldInt(query_, "pOrdenNombre")) : -1);
            SelectIndex(cbSexo, SexItem(FieldInt(query_, "pSexo")));
        } else {
            // A fresh contact takes type and kind of name from the options. Order and sex stay
            // empty here; NameKindClicked fills in the order.
            const TNewContactDefaults defaults = DefaultsFromOptions();
            SelectIndex(cbTipoContacto, TypeItem(defaults.ContactType));
            rbNombreCompuesto->setChecked(!defaults.SimpleName);
            cbOrdenNombre->setCurrentIndex(-1);
            cbSexo->setCurrentIndex(-1);
        }
        // Keeps the two buttons opposite in both branches above.
        rbNombreSimple->setChecked(!rbNombreCompuesto->isChecked());
        loading_ = false;
    }
    const TModeControls controls = ModeControls(mode_, allowNavigation_);
    for (const TContactList& list : ContactLists()) {
        if (*list.EditButton == '\0') continue;
        // The mode may replace the hint of the list's own; a null pointer keeps the one from the
        // table.
        if (QToolButton* button = Tool(list.EditButton))
            button->setToolTip(Q(controls.ListEditHint ? controls.ListEditHint : list.EditHint));
    }
    if (mode_ == Direcciones::emAdd) PageControl->setCurrentIndex(pgGeneral);
    module_.ShowCategoryControls(*categories_);
    // The document: its toolbar for this mode, the stored text in the editor.
    mDocRtf->DataSet = &query_;
    mDocRtf->FieldName = "mDocRtf";
    // Made anew at each show, because it is attached for one mode; FormClose releases it.
    toolbar_ = MakeForm<TFormBotoneraWpTools>(this);
    // Two callbacks go along: one for changes in the text, one for opening the document in its own
    // window. After the latter the record is shown again, since the stored document may be another
    // one, and that counts as a change.
    toolbar_->AttachToEditor(
        PanelBotonera, mDocRtf, mode_, [this] { UpdateNameAndAccept(); },
        [this] {
            if (hooks_.OpenDocumentEditor && hooks_.OpenDocumentEditor(mode_, source_, "mDocRtf")) {
                ShowRecord();
                UpdateNameAndAccept();
            }
        });
    // CommitFocusedControl depends on this check to hold back a date that does not exist.
    for (TDBEdit* date : {edFechaNacim, edFechaAniv}) UtilSistema::AttachDateFieldValidation(date, true);
    Comun::RestoreFormPlacement(*this, Comun::Options().ContactEditorPlacement, true);
    UtilSistema::PlaceFormOnMonitor(this, 0);
    for (QTabWidget* pages : {PageControl, pcGeneral, pcPersonal}) Comun::SetupPageControl(*pages, false);
    UpdatePageButtons();
    // Comes after the tabs are set up, because TypeChanged, called from it, hides some of them and
    // may move to another one.
    ShowRecord();
    if (IsEditableMode(mode_)) {
        // The page in front is not necessarily the first, so the focus goes to the main control of
        // whichever page is shown. On General the kind of name decides.
        switch (PageControl->currentIndex()) {
            case pgGeneral: (rbNombreSimple->isChecked() ? static_cast<QWidget*>(edNombreSimple) : edNombrePropio)->setFocus(); break;
            case pgPersonal: edFechaNacim->setFocus(); break;
            case pgNotas: MemoNOTAS->setFocus(); break;
            case pgCamposUsuario: mCampoUsuario[0]->setFocus(); break;
            case pgDocumento: mDocRtf->setFocus(); break;
            default: break;
        }
    } else {
        // In a view or before a deletion the focus starts on Cancel, away from the button that
        // confirms.
        BtnCancelar->setFocus();
    }
    // Drops what the filling may have noted.
    changed_ = false;
    // A new record can already count as modified because defaults were written into it.
    // FormCloseQuery uses this to avoid asking about changes the user did not make.
    modifiedAtShow_ = query_.Modified();
    ready_ = true;
}

// Brings the current record into all controls. FormShow calls it once, a view calls it at each
// move of the dataset, and the document's own window calls it on return. The repeated switching of
// loading_ is needed because some steps must stay silent and others must write.
void TFormEditarDireccion::ShowRecord() {
    // While the dataset has its controls disabled it is being walked through by code, and showing
    // each record would be wasted.
    if (query_.ControlsDisabled()) return;
    // On a new record the fields for type, order and kind of name can still be null. What FormShow
    // selected for them must then stay, hence the tests below.
    const bool inserting = query_.State() == dsInsert;
    ReloadLists();
    LoadBoundControls();
    // LoadBoundControls has just switched it off.
    loading_ = true;
    ShowStoredDocument(*mDocRtf, FieldText(query_, "mDocRtf"));
    ShowPhoto();
    ShowImage();
    module_.LoadCategoryChecks(query_, *categories_);
    ShowLocalTimes();
    if (!inserting) SelectIndex(cbOrdenNombre, NameOrderItemOf(FieldInt(query_, "pOrdenNombre")));
    // Kept only for a new copy, whose simple name was put there by FormShow.
    if (!records_.Copying() || !inserting) edNombreSimple->clear();
    if (!inserting) {
        const TField& compound = *query_.FieldByName("fNombreCompuesto");
        // For a record already stored, a null flag means a simple name.
        const bool isCompound = !compound.IsNull() && compound.AsBoolean();
        if (!isCompound) edNombreSimple->setText(Q(FieldText(query_, "NOMBRE")));
        rbNombreCompuesto->setChecked(isCompound);
        rbNombreSimple->setChecked(!isCompound);
    } else if (records_.Copying() && rbNombreSimple->isChecked()) {
        edNombreSimple->setText(Q(FieldText(query_, "NOMBRE")));
    }
    // Off for the next call: when it selects the default name order, the list's handler has to
    // write it to the field, and that handler does nothing while loading_ is on.
    loading_ = false;
    NameKindClicked();
    loading_ = true;
    if (!inserting) SelectIndex(cbTipoContacto, TypeItem(FieldInt(query_, "pTipoContacto")));
    loading_ = false;
    // Shows the company's or the professional's pages for the type just selected. It gives no
    // warning during FormShow, since ready_ is still false.
    TypeChanged();
    loading_ = true;
    // A fresh contact keeps the empty choice made in FormShow.
    if (!inserting || records_.Copying()) SelectIndex(cbSexo, SexItem(FieldInt(query_, "pSexo")));
    loading_ = false;
    // Last, because the marks are worked out from the controls and fields filled above.
    MarkFilledPages();
}

void TFormEditarDireccion::ShowPhoto() {
    const std::string path = S(mFoto->toPlainText().trimmed());
    std::error_code error;
    // Only a regular file is read: a pipe or a device named here would block the window.
    if (!path.empty() && std::filesystem::is_regular_file(path, error)) {
        QImageReader reader(Q(path));
        // Turns the photo upright when the camera stored its orientation in the file.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull()) {
            // Scaled into the label with its proportions kept, so a tall picture leaves room at
            // the sides.
            Foto->setPixmap(QPixmap::fromImage(image).scaled(Foto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            return;
        }
    }
    // Also reached when the file exists but cannot be read as an image, so the photo of the
    // previous record does not stay.
    Foto->clear();
}

void TFormEditarDireccion::ShowImage() {
    const TField* field = query_.FindField("Imagen");
    const std::string bytes = field == nullptr || field->IsNull() ? std::string() : field->AsString();
    QImage image;
    // No format is given: Qt recognises it from the bytes. Bytes it cannot read leave the image
    // null.
    if (!bytes.empty()) image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    if (image.isNull())
        Imagen->clear();
    else
        Imagen->setPixmap(QPixmap::fromImage(image));
    // Counts the stored bytes, not the drawn picture, so it shows a size even when the bytes
    // cannot be displayed.
    LblNumBytesImg->setText(Q("  Taille de l'image : " + std::to_string(bytes.size()) + " octets"));
}

void TFormEditarDireccion::ShowLocalTimes() {
    // isVisibleTo answers as if the window were already on the screen, which isVisible would not
    // do before it is shown.
    if (!edHora->isVisibleTo(this)) return;
    const TDateTime now = NowOfClock();
    // Taken from another edit, because the time edits may still be red from the record shown
    // before.
    const QColor normal = findChild<QPlainTextEdit*>("mDireccion")->palette().color(QPalette::Text);
    const std::pair<QLineEdit*, const char*> times[] = {{edHora, "DesfaseHora"}, {edHoraPers, "DesfaseHoraPers"}};
    for (const auto& [edit, field] : times) {
        const std::optional<int> stored = FieldInt(query_, field);
        // A null or unknown offset counts as 0, which means the local time here. The stored value
        // is read only after HourOffsetItem has accepted it.
        const int offset = HourOffsetItem(stored) >= 0 ? *stored : 0;
        edit->setText(Q(Comun::FormatTimeAtOffset(offset, now)));
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Text, LocalTimeRed(mode_, offset) ? QColor(Qt::red) : normal);
        edit->setPalette(palette);
    }
}

// --- Changes -----------------------------------------------------------------------------------------

void TFormEditarDireccion::UpdateNameAndAccept() {
    // Nothing counts as a change until the record is fully shown, nor while the window closes.
    // Many handlers end here, so this one test covers them.
    if (!ready_) return;
    changed_ = true;
    if (Editing()) {
        // The parts are taken from what stands in the controls, so the name follows each key even
        // before the edits have written their fields.
        if (rbNombreCompuesto->isChecked())
            module_.ComposeContactName(query_, true, S(edNombrePropio->text()), S(edApellido1->text()),
                                       S(edApellido2->text()), S(luSufijo->currentText()));
        else
            query_.FieldByName("NOMBRE")->SetAsString(S(edNombreSimple->text()));
    }
    // Read from the bound edit that displays NOMBRE, so it must come after the name has been set.
    // In a mode without editing the rule decides from the mode.
    BtnAceptar->setEnabled(AcceptEnabled(mode_, S(edNombreCompleto->text())));
}

// Switches between the compound and the simple name. It is called for a click and also by
// ShowRecord; the tests of ready_ keep focus, page and type untouched in the second case.
void TFormEditarDireccion::NameKindClicked() {
    if (Editing()) {
        const bool compound = rbNombreCompuesto->isChecked();
        edNombreSimple->setReadOnly(compound);
        for (QWidget* w : std::initializer_list<QWidget*>{luSaludo, edNombrePropio, edApellido1, edApellido2, luSufijo,
                                                          cbOrdenNombre}) {
            // Edits become read-only and stay legible and selectable; lists have no such state and
            // are disabled instead.
            if (auto* line = qobject_cast<QLineEdit*>(w)) line->setReadOnly(!compound);
            else w->setEnabled(compound);
        }
        if (compound) {
            // A compound name needs an order to be composed. A record without one gets the default
            // of the options, and the list's handler saves it.
            if (cbOrdenNombre->currentIndex() < 0) {
                cbOrdenNombre->setCurrentIndex(DefaultsFromOptions().NameOrder);
            }
            if (ready_) {
                PageControl->setCurrentIndex(pgGeneral);
                edNombrePropio->setFocus();
            }
        } else {
            // A new contact with a simple name is taken to be a company, unless the user has
            // already chosen a type.
            if (ready_ && query_.State() == dsInsert && !typeChangedByUser_) {
                // Silences the list's handler, so that TypeChanged runs once, called by hand
                // below.
                loading_ = true;
                cbTipoContacto->setCurrentIndex(kCompanyType);
                loading_ = false;
                TypeChanged();
                // TypeChanged has just noted a choice by the user; this one was made by the
                // program and must not block the next switch.
                typeChangedByUser_ = false;
            }
            if (ready_) edNombreSimple->setFocus();
        }
    }
    UpdateNameAndAccept();
}

// Adapts the sub-pages of General to the chosen type. The company has two pages where the others
// have one, and filled fields on pages about to disappear are pointed out first.
void TFormEditarDireccion::TypeChanged() {
    // Remembered now, because hiding the tab in front makes Qt move to another one.
    const int shownBefore = pcGeneral->currentIndex();
    const int type = cbTipoContacto->currentIndex();
    if (ready_ && IsEditableMode(mode_)) {
        // The marks are read back below, so they must be fresh; while editing this also saves the
        // lists into their fields.
        MarkFilledPages();
        TTypeChange change;
        // The list already shows the new type, so the pages still visible are what tells which
        // kind the contact had.
        change.CompanyPagesShown = pcGeneral->isTabVisible(gsEmpresa);
        change.NewType = type;
        change.CompanyContactsMarked = TabMarked(*pcGeneral, gsContactos);
        const auto filled = [this](std::initializer_list<const char*> fields) {
            for (const char* f : fields)
                if (!FieldText(query_, f).empty()) return true;
            return false;
        };
        change.CompanyFieldsFilled = filled({"sIdEmpresa", "CONTACTO", "Puesto"});
        change.ProfessionalFieldsFilled = filled({"Empresa", "Cargo", "Departamento", "sOficina", "sJefe", "sAsistente"});
        // The warning only informs: the change goes on, and the fields on the hidden pages keep
        // their contents.
        if (const std::string warning = TypeChangeWarning(change); !warning.empty())
            Avisos::ShowMessageBox("", warning, Avisos::mkWarning);
    }
    const bool company = type == kCompanyType;
    pcGeneral->setTabVisible(gsEmpresa, company);
    pcGeneral->setTabVisible(gsContactos, company);
    pcGeneral->setTabVisible(gsProfesional, !company);
    // A new contact goes to the first page of its type. Otherwise the user's page is left only if
    // it has just been hidden.
    if (mode_ == Direcciones::emAdd || !pcGeneral->isTabVisible(shownBefore))
        pcGeneral->setCurrentIndex(company ? gsEmpresa : gsProfesional);
    UpdateNameAndAccept();
    // During FormShow ready_ is false, so the default type does not count as the user's choice.
    if (ready_) typeChangedByUser_ = true;
}

void TFormEditarDireccion::UpdatePageButtons() {
    // The image is asked for in the field, not on the screen, so bytes that cannot be drawn can
    // still be removed.
    const TPageButtons buttons = PageButtons(mode_, PageControl->currentIndex() == pgPersonal,
                                             PageControl->currentIndex() == pgImagen,
                                             !FieldText(query_, "Imagen").empty());
    BtnSelecFoto->setEnabled(buttons.SelectPhoto);
    BtnBuscarImg->setEnabled(buttons.FindImage);
    BtnLimpiarImg->setEnabled(buttons.ClearImage);
    // Null outside a show, and already a change of tab may bring the control here.
    if (toolbar_) toolbar_->UpdateButtons(PageControl->currentIndex() == pgDocumento);
    MarkFilledPages();
}

// Puts a mark on the tab of each page that holds data. The values come from three places: fields,
// controls, and the category string built from the boxes.
void TFormEditarDireccion::MarkFilledPages() {
    // The rules read the lists from their memo fields, so a row typed in a grid has to be saved
    // there first.
    if (ready_ && Editing()) SaveLists();
    TPageMarkInputs in;
    in.Text = [this](const char* field) { return FieldText(query_, field); };
    in.Emergency = chbEmergencia->isChecked();
    in.ProfessionalEmergency = chbEmergencia2->isChecked();
    // Countries and sex are passed as the text shown, so an empty selection counts as no data.
    in.Country = S(luPais->currentText());
    in.PersonalCountry = S(luPaisPers->currentText());
    in.Sex = S(cbSexo->currentText());
    in.Categories = module_.BuildCategoryString(*categories_);
    in.HasImage = !FieldText(query_, "Imagen").empty();
    // The qualification is needed: inside this class the plain name would find this method and not
    // the function with the rules.
    const TEditorPageMarks m = Direcciones::MarkFilledPages(in);
    // Hidden tabs are marked too; TypeChanged relies on the contacts' mark to know what would
    // disappear.
    Mark(pcGeneral, gsEmpresa, m.CompanyInfo);
    Mark(pcGeneral, gsContactos, m.CompanyContacts);
    Mark(pcGeneral, gsProfesional, m.ProfessionalInfo);
    Mark(pcGeneral, gsTelefonos, m.OtherPhones);
    Mark(pcGeneral, gsEmails, m.OtherEmails);
    Mark(pcGeneral, gsWebs, m.OtherWebs);
    Mark(pcPersonal, psComunicacion, m.PersonalCommunication);
    Mark(pcPersonal, psInternet, m.Internet);
    Mark(pcPersonal, psDireccion, m.PersonalAddress);
    Mark(PageControl, pgGeneral, m.General);
    Mark(PageControl, pgPersonal, m.Personal);
    Mark(PageControl, pgConfidencial, m.Confidential);
    Mark(PageControl, pgNotas, m.Notes);
    Mark(PageControl, pgCamposUsuario, m.UserFields);
    Mark(PageControl, pgCategorias, m.Categories);
    Mark(PageControl, pgDocumento, m.Document);
    Mark(PageControl, pgImagen, m.Image);
}

// --- Accept and close --------------------------------------------------------------------------------

bool TFormEditarDireccion::CommitFocusedControl() {
    // The control being left writes first: a value it refuses (a date that
    // does not exist) keeps the focus there and stops what was asked.
    if (auto* focused = qobject_cast<TDBEdit*>(focusWidget())) {
        // Discards a verdict left over from an earlier check, so that the one read below belongs
        // to this edit.
        UtilSistema::ConsumeValidity();
        focused->UpdateRecord();
        if (!UtilSistema::ConsumeValidity()) {
            focused->setFocus();
            return false;
        }
    }
    // The other edits are written as well, not only the focused one, so that what follows can rely
    // on the fields.
    for (TDBEdit* edit : edits_) edit->UpdateRecord();
    if (Editing()) {
        TField& type = *query_.FieldByName("pTipoContacto");
        // Written only when it differs, so that a record that was merely looked at does not become
        // modified.
        if (type.IsNull() || type.AsInteger() != cbTipoContacto->currentIndex())
            type.SetAsInteger(cbTipoContacto->currentIndex());
    }
    return true;
}

// Finishes the window: writes what is pending, then deletes or stores the record, and closes only
// when that worked. An exception on the way is reported by the button's wrapper and leaves the
// window open.
void TFormEditarDireccion::Accept() {
    // With the list of groups dropped down, Enter or a click closes that list and does not end the
    // editing.
    if (luGrupo->view()->isVisible()) {
        luGrupo->hidePopup();
        return;
    }
    if (!CommitFocusedControl()) return;
    if (mode_ == Direcciones::emDelete) {
        records_.DeleteCurrent();
        // Set only after the deletion succeeded; FormCloseQuery uses it to tell accepting from
        // cancelling.
        accepting_ = true;
        accept();
        return;
    }
    // Encoding is skipped for an untouched document, which keeps its stored bytes exactly as they
    // were.
    if (IsEditableMode(mode_) && mDocRtf->document()->isModified()) {
        query_.FieldByName("mDocRtf")->SetAsString(CurrentRichTextCodec().Encode(*mDocRtf->document()));
        // If the record is refused below and the user accepts again, the same text is not encoded
        // a second time.
        mDocRtf->document()->setModified(false);
    }
    TAcceptChoices choices;
    choices.SimpleName = rbNombreSimple->isChecked();
    // With no type selected the first one, 0, is stored.
    choices.ContactType = std::max(cbTipoContacto->currentIndex(), 0);
    choices.SexItem = cbSexo->currentIndex();
    choices.Categories = module_.BuildCategoryString(*categories_);
    // Passed as a callback, so that the lists are written at the moment records_ chooses.
    choices.SaveLists = [this] { SaveLists(); };
    int failed = -1;
    // The answer tells which reminder is at fault, 0 for the birthday and another number for the
    // anniversary. The page is brought to the front before its box gets the focus, as a hidden
    // control could not show it.
    if (!records_.Accept(choices, &failed)) {
        PageControl->setCurrentIndex(pgPersonal);
        (failed == 0 ? chbAvisoNacim : chbAvisoAniv)->setFocus();
        return;
    }
    accepting_ = true;
    accept();
}

// Asks before changes are thrown away. It runs for accepting and cancelling alike, and accepting_
// separates the two.
void TFormEditarDireccion::FormCloseQuery(bool& canClose) {
    if (!isVisible()) return;
    // Text still standing in an edit must reach the dataset, or Modified would not know of it.
    for (TDBEdit* edit : edits_) edit->UpdateRecord();
    const bool cancelling = !accepting_;
    // Three signs are combined: a change noted by the window, a record modified since it was
    // shown, and an enabled Accept button. Modifications that were there at the start do not
    // count.
    const bool modified = changed_ || (query_.Modified() && !modifiedAtShow_) || BtnAceptar->isEnabled();
    if (cancelling && IsEditableMode(mode_) && modified &&
        !UtilSistema::ConfirmCancelChanges()) {
        canClose = false;
        // The window stays as it was, with ready_ still true, so the user can go on editing.
        return;
    }
    ready_ = false;
}

// Undoes what the show set up, in every mode. An edit or insert still open at this point was not
// accepted and is dropped.
void TFormEditarDireccion::FormClose() {
    if (Editing()) query_.Cancel();
    Comun::SaveFormPlacement(*this, Comun::Options().ContactEditorPlacement);
    toolbar_.reset();
    if (listsPerShow_) lists_.clear();
    if (afterScrollTaken_) {
        // The handler must be given back before the call below, and clearing the flag keeps the
        // destructor from doing it twice.
        query_.AfterScroll = savedAfterScroll_;
        afterScrollTaken_ = false;
        // The former handler heard nothing while the user moved about in this window. Calling it
        // once brings its owner to the record now current.
        if (mode_ == Direcciones::emView && allowNavigation_ && savedAfterScroll_) savedAfterScroll_(&query_);
    }
    ready_ = false;
    accepting_ = false;
}

// --- Events ------------------------------------------------------------------------------------------

void TFormEditarDireccion::ArrangeUserFieldPage() {
    // Geometry is worked out on plain data first and applied to the widgets afterwards. Both
    // vectors are filled in the same step, label before memo, so that an index means the same
    // control in each.
    std::vector<TUserFieldControl> controls;
    std::vector<QWidget*> widgets;
    for (int i = 0; i < 10; ++i)
        for (QWidget* w : {static_cast<QWidget*>(LblCampoUsr[i]), static_cast<QWidget*>(mCampoUsuario[i])}) {
            controls.push_back({w->objectName().toStdString(), w == LblCampoUsr[i], w->geometry()});
            widgets.push_back(w);
        }
    // Gets the captured design and the panel's new size and changes only the bounds in controls.
    ArrangeUserFields(controls, userFieldLayout_, PanelCamposUsr->size());
    for (std::size_t i = 0; i < widgets.size(); ++i) widgets[i]->setGeometry(controls[i].Bounds);
}

bool TFormEditarDireccion::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PanelCamposUsr && event->type() == QEvent::Resize) {
        ArrangeUserFieldPage();
        // The event is not consumed: the panel still has to handle its own resize.
        return false;
    }
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            // Backspace or Delete empties a list, which the mouse cannot do. Name order and
            // contact type are excluded, as they keep a choice.
            if (auto* combo = qobject_cast<QComboBox*>(watched); combo && combo != cbOrdenNombre && combo != cbTipoContacto) {
                // The lookups check the dataset's state in WriteCombo before they store the empty
                // choice; for the sex it is tested here.
                if (combo != cbSexo || Editing()) combo->setCurrentIndex(-1);
                return false;
            }
        }
    }
    if ((watched == cbDesfaseHora || watched == cbDesfaseHoraPers) && event->type() == QEvent::MouseButtonPress) {
        // A list dropped down on an empty offset opens on 0.
        auto* combo = static_cast<QComboBox*>(watched);
        // Item 12 of the 25 holds 0. Without this the list would open at its top, on -12. The
        // selection is stored at once, even if the user then picks nothing.
        if (combo->currentIndex() < 0 && Editing()) combo->setCurrentIndex(combo->findData(0));
    }
    // A path has one line, so Enter presses Accept as in a single-line edit; returning true keeps
    // the line break out of the text.
    if (watched == mFoto && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (BtnAceptar->isEnabled()) BtnAceptar->click();
            return true;
        }
    }
    // The grid may not exist yet, and then the focus stays on the panel.
    if (event->type() == QEvent::FocusIn) {
        // A list panel hands the focus to its grid.
        for (const auto& [panel, field] : panels_)
            if (watched == panel)
                if (tGridMemo* list = List(field)) list->Form().DBGrid->setFocus();
    }
    return tFormBase::eventFilter(watched, event);
}

// Opens a new editor for one contact and waits until it closes. The answer is the dialog's result:
// Accepted also for a deletion done without showing the window, Rejected when the record could not
// be opened.
int EditContact(QWidget* owner, TFormModuloDatos& module, const TContactEditorHooks& hooks, int mode, int groupId,
                bool allowNavigation) {
    auto editor = MakeForm<TFormEditarDireccion>(owner, module, hooks);
    return editor->OpenInMode(mode, groupId, allowNavigation);
}

}  // namespace vesora

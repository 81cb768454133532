// The task editor's widgets and their wiring. Texts are the design's; the
// translation rows of the form give them in French.
#include "modules/calendar/tasks/form_editar_objetivo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

#include "controls/boton_fecha.h"
#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/scope_exit.h"
#include "foundation/error_log.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/edit_validation_qt.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "modules/calendar/common/calendar_records.h"
#include "modules/calendar/common/editor_fields.h"
#include "modules/calendar/common/form_recurr_edit.h"
#include "modules/calendar/common/record_navigator.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "modules/calendar/tasks/task_records.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/form_comun.h"
#include "shell/window_routines.h"

namespace vesora {
namespace {

using namespace TaskEditor;
using namespace CalendarFields;
using namespace EditorFields;

// A blank edit and a text that is no date both give no value, so callers cannot tell them apart. A
// time in the text is cut off.
std::optional<TDateTime> DateOfEdit(const QLineEdit* edit) {
    TDateTime date = 0;
    if (!TryStrToDate(Shown(edit), date)) return std::nullopt;
    return DateOnly(date);
}

QString DateText(const std::optional<TDateTime>& date) { return date ? ui::Q(DateToStr(*date)) : QString(); }

}  // namespace

// Builds the widgets and their wiring once. No record is known yet: OpenInMode supplies the
// dataset and creates the recurrence editor on each opening, so handlers that may run earlier have
// to allow for both being absent.
TFormEditarObjetivo::TFormEditarObjetivo(TFormModuloDatos& module, QWidget* owner)
    : tFormBase(owner), module_(module) {
    setObjectName("FormEditarObjetivo");
    HelpContext = 3420;
    setMinimumSize(608, 545);
    auto* outer = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    // The navigator asks for the dataset through a function because ds_ is set later and can
    // differ from one opening to the next.
    DbNav = AddRecordNavigator(*toolbar, *this, [this] { return ds_; });
    chbSincPDA = Named(new QCheckBox("Sincroni&zar con Pocket PC"), "chbSincPDA");
    toolbar->addStretch();
    toolbar->addWidget(chbSincPDA);
    outer->addLayout(toolbar);
    PageControl = Named(new QTabWidget, "PageControl");
    outer->addWidget(PageControl);

    // Descripción
    tsDescripcion = Named(new QWidget, "tsDescripcion");
    auto* description = new QGridLayout(tsDescripcion);
    // The object names given here are working keys: Focus and rbPendienteClick look widgets up by
    // name with findChild, and a widget renamed on one side only would silently get no focus.
    edFechaAnotacion = Named(new QLineEdit, "edFechaAnotacion");
    edDescripcion = Named(new QLineEdit, "edDescripcion");
    edDescripcion->setMaxLength(60);
    cbPrioridad = Named(new QComboBox, "cbPrioridad");
    cbPrioridad->addItems({"Urgente", "Normale", "Basse"});
    // The event, contact, document and image widgets are created by parts_. The members filled
    // from it here and further down are second pointers to the same widgets, so parts_ must exist
    // before the layout uses them.
    parts_ = std::make_unique<TRecordEditorParts>(module_, *this, *this, "tsDocumento");
    cbEvento = parts_->cbEvento;
    BtnEventos = parts_->BtnEventos;
    luContacto = parts_->luContacto;
    BtnEditarContacto = parts_->BtnEditarContacto;
    // A date edit's button opens the calendar picker; a blank date is allowed.
    auto dateButton = [](QLineEdit* edit, const char* name, const char* title) {
        auto* button = Named(new tBotonFecha, name);
        button->Titulo = title;
        button->SetEditComp(edit);
        button->fVacia = true;
        return button;
    };
    chbOcultarRecurrencia = Named(new QCheckBox("No pre&sentar las ocurrencias futuras en los planificadores"),
                                  "chbOcultarRecurrencia");
    mNotas = Named(new QPlainTextEdit, "mNotas");
    const auto label = Labelled;
    description->addWidget(label("Fecha de &anotación", "LblFechaAnotacion", edFechaAnotacion), 0, 0);
    description->addWidget(edFechaAnotacion, 0, 1);
    BtnFechaAnotacion = dateButton(edFechaAnotacion, "BtnFechaAnotacion", "Fecha de anotación de la tarea");
    description->addWidget(BtnFechaAnotacion, 0, 2);
    description->addWidget(label("&Descripción", "LblDescripcion", edDescripcion), 1, 0);
    description->addWidget(edDescripcion, 1, 1, 1, 3);
    description->addWidget(label("&Prioridad", "LblPrioridad", cbPrioridad), 2, 0);
    description->addWidget(cbPrioridad, 2, 1);
    description->addWidget(label("&Evento", "LblEvento", cbEvento), 3, 0);
    description->addWidget(cbEvento, 3, 1, 1, 2);
    description->addWidget(BtnEventos, 3, 3);
    description->addWidget(label("C&ontacto", "LblLuContacto", luContacto), 4, 0);
    description->addWidget(luContacto, 4, 1, 1, 2);
    description->addWidget(BtnEditarContacto, 4, 3);
    description->addWidget(chbOcultarRecurrencia, 5, 0, 1, 4);
    description->addWidget(label("&Notas", "LblNotas", mNotas), 6, 0);
    description->addWidget(mNotas, 7, 0, 1, 4);
    PageControl->addTab(tsDescripcion, "Descripción");

    // Planificación
    tsPlanificacion = Named(new QWidget, "tsPlanificacion");
    auto* planning = new QVBoxLayout(tsPlanificacion);
    auto* plannedBox = Named(new QGroupBox(" Fechas previstas de la tarea "), "gbFechasPrevistas");
    auto* planned = new QGridLayout(plannedBox);
    edFechaEspIni = Named(new QLineEdit, "edFechaEspIni");
    edHoraEspIni = Named(new QLineEdit, "edHoraEspIni");
    edFechaEspFin = Named(new QLineEdit, "edFechaEspFin");
    edHoraEspFin = Named(new QLineEdit, "edHoraEspFin");
    planned->addWidget(label("&Inicio", "LblFechaEspIni", edFechaEspIni), 0, 0);
    BtnFechaEspIni = dateButton(edFechaEspIni, "BtnFechaEspIni", "Fecha prevista de inicio");
    BtnFechaEspFin = dateButton(edFechaEspFin, "BtnFechaEspFin", "Fecha prevista de terminación");
    planned->addWidget(edFechaEspIni, 0, 1);
    planned->addWidget(BtnFechaEspIni, 0, 2);
    planned->addWidget(edHoraEspIni, 0, 3);
    planned->addWidget(label("&Fin", "LblFechaEspFin", edFechaEspFin), 1, 0);
    planned->addWidget(edFechaEspFin, 1, 1);
    planned->addWidget(BtnFechaEspFin, 1, 2);
    planned->addWidget(edHoraEspFin, 1, 3);
    planning->addWidget(plannedBox);
    auto* stateBox = Named(new QGroupBox(" Estado y fechas reales de la tarea "), "gbEstado");
    auto* state = new QGridLayout(stateBox);
    rbPendiente = Named(new QRadioButton("&Pendiente"), "rbPendiente");
    rbSuspendida = Named(new QRadioButton("S&uspendida"), "rbSuspendida");
    rbAnulada = Named(new QRadioButton("Anu&lada"), "rbAnulada");
    rbIniciada = Named(new QRadioButton("&Iniciada"), "rbIniciada");
    rbTerminada = Named(new QRadioButton("&Terminada"), "rbTerminada");
    PanelIniciada = Named(new QWidget, "PanelIniciada");
    auto* started = new QHBoxLayout(PanelIniciada);
    edFechaIni = Named(new QLineEdit, "edFechaIni");
    edHoraIni = Named(new QLineEdit, "edHoraIni");
    edPorcHecho = Named(new QSpinBox, "edPorcHecho");
    edPorcHecho->setRange(0, 100);
    edPorcHecho->setSingleStep(5);
    edPorcHecho->setSuffix(" %");
    BtnFechaIni = dateButton(edFechaIni, "BtnFechaIni", "Fecha real de inicio");
    started->addWidget(edFechaIni);
    started->addWidget(BtnFechaIni);
    started->addWidget(edHoraIni);
    started->addWidget(edPorcHecho);
    PanelTerminada = Named(new QWidget, "PanelTerminada");
    auto* finished = new QHBoxLayout(PanelTerminada);
    edFechaFin = Named(new QLineEdit, "edFechaFin");
    edHoraFin = Named(new QLineEdit, "edHoraFin");
    BtnFechaFin = dateButton(edFechaFin, "BtnFechaFin", "Fecha real de terminación");
    finished->addWidget(edFechaFin);
    finished->addWidget(BtnFechaFin);
    finished->addWidget(edHoraFin);
    state->addWidget(rbPendiente, 0, 0);
    state->addWidget(rbSuspendida, 1, 0);
    state->addWidget(rbAnulada, 2, 0);
    state->addWidget(rbIniciada, 3, 0);
    state->addWidget(PanelIniciada, 3, 1);
    state->addWidget(rbTerminada, 4, 0);
    state->addWidget(PanelTerminada, 4, 1);
    planning->addWidget(stateBox);
    planning->addStretch();
    PageControl->addTab(tsPlanificacion, "Planificación");

    tsPeriodicidad = Named(new QWidget, "tsPeriodicidad");
    // The page stays empty but needs its layout now, since OpenInMode adds the recurrence editor
    // through layout().
    new QVBoxLayout(tsPeriodicidad);
    PageControl->addTab(tsPeriodicidad, "Periodicidad");

    tsResponsables = Named(new QWidget, "tsResponsables");
    auto* responsibles = new QVBoxLayout(tsResponsables);
    mResponsables = Named(new QPlainTextEdit, "mResponsables");
    responsibles->addWidget(label("&Responsables de la tarea", "LblResponsables", mResponsables));
    responsibles->addWidget(mResponsables);
    BtnSelecContacto = Named(new QPushButton("&Buscar"), "BtnSelecContacto");
    BtnSelecContacto->setToolTip("Buscar un contacto en Direcciones");
    responsibles->addWidget(BtnSelecContacto, 0, Qt::AlignLeft);
    PageControl->addTab(tsResponsables, "Responsables");

    tsDocumento = parts_->tsDocumento;
    mDocRtf = parts_->mDocRtf;
    PageControl->addTab(tsDocumento, "Documento");
    tsImagen = parts_->tsImagen;
    BtnBuscarImg = parts_->BtnBuscarImg;
    BtnLimpiarImg = parts_->BtnLimpiarImg;
    LblNumBytesImg = parts_->LblNumBytesImg;
    Imagen = parts_->Imagen;
    PageControl->addTab(tsImagen, "Imagen");
    // Every page but the first shows which task is edited.
    for (QWidget* page : {tsPlanificacion, tsPeriodicidad, tsResponsables, tsDocumento, tsImagen})
        titles_.push_back(AddTitlePanel(*page, ui::S(page->objectName() + "Titulo").c_str()));
    // textChanged also fires when code sets the text, so the page titles follow the record on
    // loading and not just the user's typing.
    connect(edDescripcion, &QLineEdit::textChanged, this, [this] {
        for (QLabel* title : titles_) title->setText(edDescripcion->text());
    });
    connect(BtnSelecContacto, &QPushButton::clicked, this, [this] { BtnSelecContactoClick(); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        UpdatePageButtons();
        // Ready keeps the focus from moving while OpenInMode or a reload is still switching pages
        // and filling the widgets.
        if (Ready && Editing() && PageControl->currentWidget() == tsDescripcion) edDescripcion->setFocus();
    });
    // Changes not accepted are dropped only when the user agrees.
    OnCloseQuery = [this](bool& canClose) {
        if (!isVisible()) return;
        BtnCancelar->setFocus();
        // accepting_ is set just before the form closes itself, so an accepted record or a closing
        // after a failed save raises no question. In the modes that do not edit there is nothing
        // to lose.
        if (accepting_ || !Editing()) return;
        const bool modified = ds_ != nullptr && ds_->Modified() && Mode == emEdit;
        // An enabled accept button stands for unsaved input, because Changed turns it on at the
        // first change. A new task opened with proposed values has it on from the start, so
        // cancelling that one asks as well.
        if (modified || BtnAceptar->isEnabled()) canClose = UtilSistema::ConfirmCancelChanges();
    };

    const TOkCancel okCancel = AddOkCancel(*outer);
    BtnAceptar = okCancel.Ok;
    BtnCancelar = okCancel.Cancel;
    TFormComun::AddSizeGrip(*this);
    UtilSistema::AttachFocusHighlight(PageControl);
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });

    // clicked is not emitted by setChecked, so selecting the state in code does not come through
    // here; LoadControls calls the handler itself.
    for (QRadioButton* radio : {rbPendiente, rbSuspendida, rbAnulada, rbIniciada, rbTerminada})
        connect(radio, &QRadioButton::clicked, this, [this] { rbPendienteClick(); });
    // textEdited reports the user's typing and stays silent on setText. The signals connected
    // below for memos, combos, check boxes and the percent also fire when code sets a value, and
    // for those the Ready test in Changed does the filtering.
    for (QLineEdit* edit : {edFechaAnotacion, edDescripcion, edFechaEspIni, edHoraEspIni, edFechaEspFin, edHoraEspFin,
                            edFechaIni, edHoraIni, edFechaFin, edHoraFin})
        connect(edit, &QLineEdit::textEdited, this, [this] { Changed(); });
    for (QPlainTextEdit* memo : {mNotas, mResponsables})
        connect(memo, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
    for (QComboBox* combo : {cbPrioridad, cbEvento})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    for (QCheckBox* check : {chbSincPDA, chbOcultarRecurrencia})
        connect(check, &QCheckBox::toggled, this, [this] { Changed(); });
    connect(edPorcHecho, &QSpinBox::valueChanged, this, [this] { Changed(); });
    for (QLineEdit* edit : {edFechaAnotacion, edFechaEspIni, edFechaEspFin, edFechaIni, edFechaFin})
        UtilSistema::AttachDateMaskEditValidation(edit, true);
    for (QLineEdit* edit : {edHoraEspIni, edHoraEspFin, edHoraIni, edHoraFin})
        UtilSistema::AttachTimeMaskEditValidation(edit);
}

// The shared parts go while the form's other members and child widgets still exist; Qt deletes the
// children later, in the base class destructor.
TFormEditarObjetivo::~TFormEditarObjetivo() { parts_.reset(); }

void TFormEditarObjetivo::showEvent(QShowEvent* event) {
    tFormBase::showEvent(event);
    Comun::SetupPageControl(*PageControl, false);
}

// Runs one editing session on the dataset and returns the dialog's result. It puts the row in the
// state the mode needs, loads the controls with Ready off, shows the form modally, and afterwards
// gives back the scroll handler and cancels an edit that is still open. The dataset must stay
// alive for the whole call, as ds_ points to it.
int TFormEditarObjetivo::OpenInMode(int mode, TDataSet& dataSet, TDateTime start, TDateTime end, bool allowBrowse) {
    ds_ = &dataSet;
    Mode = mode;
    accepting_ = false;
    AllowBrowse = allowBrowse;
    // From here until loading is done, Changed does nothing, so filling the widgets does not
    // enable the accept button.
    Ready = false;
    SourceId = 0;
    BtnAceptar->setEnabled(false);
    // The recurrence editor is replaced for every session so that no rule or page state carries
    // over from the previous record. Deleting the old widget also takes it out of the page's
    // layout.
    delete Recurrencia;
    Recurrencia = new TRecurrEdit(tsPeriodicidad, ClockNow());
    // As a plain widget the editor is embedded in the page and does not open as a window of its
    // own.
    Recurrencia->setWindowFlags(Qt::Widget);
    tsPeriodicidad->layout()->addWidget(Recurrencia);
    Recurrencia->OnChange = [this] { Changed(); };

    const TTaskSettings settings = SettingsFromOptions(ClockNow());
    // Settled before BeginAdd is called below, since both the window title and the decision to
    // load a rule depend on it.
    const bool copying = mode == emAdd && CalendarRecords::CopiesOnAppend(dataSet);
    setWindowTitle(ui::Q(Caption(mode, copying, RecurrenceException)));
    bool proposed = false;
    switch (mode) {
        case emEdit:
            // The row enters the edit state before the controls are read, so that StoreFields can
            // write to it later.
            dataSet.Edit();
            controls_ = ReadControls(dataSet, true);
            break;
        case emAdd:
            // BeginAdd also fills SourceId, which LoadControls tests for 0 to recognise a task
            // that is not a copy, and proposed, which decides whether the new task can be accepted
            // untouched.
            controls_ = TaskRecords::BeginAdd(dataSet, start, end, RecurrenceException, settings, &SourceId, &proposed);
            break;
        case emDelete:
            // With the option off the task is deleted at once and the dialog never appears.
            // Nothing set up further down, such as the scroll handler or the parts' session, has
            // been started yet, so there is nothing to undo.
            if (!Comun::Options().chbVerRegBorrar) {
                Delete();
                return QDialog::Accepted;
            }
            // With the option on, the record is shown first, loaded as for viewing, and
            // BtnAceptarClick does the deletion.
            [[fallthrough]];
        default:
            controls_ = ReadControls(dataSet, true);
            break;
    }
    // An existing record shows its own rule, and so does a copy. A plain new task starts without
    // one, and so does the replacement of a single occurrence, even when copied: with the series'
    // rule it would repeat itself.
    const bool loadRule = mode != emAdd || (copying && !RecurrenceException);
    Recurrencia->Load(loadRule ? TRecurrenceEditorState::RecordRule(TextOf(dataSet, "mRecurrencia"),
                                                                     TextOf(dataSet, "mRecurrenciaBk"))
                               : std::string());
    parts_->Begin(dataSet, mode == emEdit || mode == emAdd, [this] {
        Changed();
        UpdatePageButtons();
    });
    // While viewing, the navigator can move the dataset under the open form, so the form reloads
    // after each scroll. The handler already in place is kept, called first, and put back when the
    // dialog ends.
    if (mode == emView) {
        savedAfterScroll_ = dataSet.AfterScroll;
        dataSet.AfterScroll = [this](TDataSet* scrolled) {
            if (savedAfterScroll_) savedAfterScroll_(scrolled);
            // Ready also guards against re-entry: a scroll that happens during loading is ignored
            // and does not start a second load.
            if (!Ready) return;
            Ready = false;
            // The rule comes before LoadControls, which asks the recurrence editor whether it
            // holds one to set the check box and the page mark.
            Recurrencia->Load(TRecurrenceEditorState::RecordRule(TextOf(*ds_, "mRecurrencia"),
                                                                 TextOf(*ds_, "mRecurrenciaBk")));
            controls_ = ReadControls(*ds_, true);
            LoadControls();
            Ready = true;
        };
    }
    for (QPushButton* button : DbNav) button->setEnabled(Mode == emView && AllowBrowse);
    // The find and locate keys browse the list only while viewing it.
    if (TFormComun* comun = FormComun()) comun->AttachSearchKeys(*this, Mode == emView && AllowBrowse);
    PageControl->setCurrentWidget(tsDescripcion);
    // This must come before LoadControls. It enables the fields wholesale by mode, and
    // LoadControls then narrows them by the task's state and rule; in the reverse order a pending
    // task could get fields back that its state closes.
    SetEditable();
    Comun::RestoreFormPlacement(*this, Comun::Options().TaskEditorPlacement, true);
    LoadControls();
    Ready = true;
    // Set after loading so that it gives the starting state. Deletion can be confirmed at once and
    // so can a new task with proposed values; in the other editing cases the button waits for the
    // first change.
    BtnAceptar->setEnabled(mode == emDelete || (mode == emAdd && proposed));
    (Editing() ? static_cast<QWidget*>(edDescripcion) : static_cast<QWidget*>(BtnCancelar))->setFocus();

    const int result = ui::CurrentDialogs().ExecModal(*this);
    // Whatever was not posted is dropped.
    Ready = false;
    parts_->End();
    Comun::SaveFormPlacement(*this, Comun::Options().TaskEditorPlacement);
    // The handler captures this form, so it must not stay on the dataset, which goes on being
    // scrolled after the dialog has closed.
    if (mode == emView) {
        dataSet.AfterScroll = savedAfterScroll_;
        savedAfterScroll_ = nullptr;
    }
    // This also runs after a successful save. A posted row is no longer in either state, so the
    // test leaves it alone and just an abandoned edit or insertion is undone.
    if (dataSet.State() == dsEdit || dataSet.State() == dsInsert) dataSet.Cancel();
    return result;
}

// Fills the widgets from the current row and from controls_. The caller must have read controls_
// and loaded the recurrence editor, and must keep Ready off, or the signals set off here would
// count as changes by the user.
void TFormEditarObjetivo::LoadControls() {
    TDataSet& ds = *ds_;
    chbSincPDA->setChecked(FlagOf(ds, "fPDA"));
    edFechaAnotacion->setText(IsEmpty(ds, "FechaIntro") ? QString() : ui::Q(DateToStr(DateTimeOf(ds, "FechaIntro"))));
    edDescripcion->setText(ui::Q(TextOf(ds, "Descripcion")));
    // A task without a priority shows index 1, "Normale". The stored number is the position in the
    // combo, so the order of its items must not change.
    cbPrioridad->setCurrentIndex(IsEmpty(ds, "Prioridad") ? 1 : IntegerOf(ds, "Prioridad"));
    const bool fresh = Mode == emAdd && SourceId == 0 && !RecurrenceException;
    // A fresh task takes event 0 whatever the new row already contains. A copy or the replacement
    // of an occurrence keeps the row's event, and 0 stands in when the field is empty.
    const int event = fresh || IsEmpty(ds, "pEvento") ? 0 : IntegerOf(ds, "pEvento");
    parts_->SelectEvent(event);
    parts_->LoadRecord();
    chbOcultarRecurrencia->setChecked(FlagOf(ds, "fOcultarRecurrencia"));
    mNotas->setPlainText(ui::Q(TextOf(ds, "Notas")));
    mResponsables->setPlainText(ui::Q(TextOf(ds, "mResponsables")));
    // The positions are the stored state numbers and differ from the order on screen: 1 is started
    // and 3 suspended. A number outside 0 to 4, such as 7, falls back to pending.
    QRadioButton* const radios[] = {rbPendiente, rbIniciada, rbTerminada, rbSuspendida, rbAnulada};
    radios[controls_.State >= 0 && controls_.State <= 4 ? controls_.State : 0]->setChecked(true);
    // The dates must be in the edits before rbPendienteClick runs, because it begins by reading
    // them back into controls_. Without this step the previous contents of the edits would replace
    // the record's dates.
    ShowDates();
    if (Editing()) rbPendienteClick();
    const bool periodic = Recurrencia->State().HoldsRule();
    chbOcultarRecurrencia->setEnabled(Editing() && periodic);
    UpdatePageButtons();
}

// Runs on page changes, after loading and when the shared parts report a change. It adjusts the
// buttons that belong to the visible page and renews the marks on the tabs.
void TFormEditarObjetivo::UpdatePageButtons() {
    const QWidget* page = PageControl->currentWidget();
    parts_->UpdatePageButtons(page);
    BtnSelecContacto->setEnabled(Editing() && page == tsResponsables);
    // The pages with something in them carry a mark.
    const QIcon filled = style()->standardIcon(QStyle::SP_DialogApplyButton);
    auto mark = [&](QWidget* tab, bool filledPage) {
        PageControl->setTabIcon(PageControl->indexOf(tab), filledPage ? filled : QIcon());
    };
    // This mark follows the text in the memo, including what is not stored yet, while the document
    // and image marks look at the row's fields. Typing in the memo does not call this method, so
    // its mark catches up at the next page change.
    mark(tsResponsables, !mResponsables->toPlainText().isEmpty());
    mark(tsDocumento, ds_ != nullptr && !IsEmpty(*ds_, "mDocRtf"));
    mark(tsImagen, ds_ != nullptr && !IsEmpty(*ds_, "Imagen"));
    mark(tsPeriodicidad, Recurrencia != nullptr && Recurrencia->State().HoldsRule());
}

// Adds a chosen contact's name as a line of the responsibles. It leaves quietly when the page is
// not the current one, the contact list is missing or empty, nothing is chosen, or the name is
// already there.
void TFormEditarObjetivo::BtnSelecContactoClick() {
    if (!Editing() || PageControl->currentWidget() != tsResponsables) return;
    TDataSet* contacts = module_.DataSet("TblLuDirecciones");
    if (contacts == nullptr) return;
    if (!contacts->Active()) contacts->Open();
    if (!UtilSistema::HasRecords(contacts)) return;
    // A negative id means no choice, and the same value is used when no chooser has been assigned.
    const int id = ChooseContact ? ChooseContact(module_) : -1;
    if (id < 0) return;
    const TBookmark mark = contacts->GetBookmark();
    // Locate moves the contact list's current row, and this puts it back on every way out,
    // including the early returns below. An empty bookmark has no place to return to.
    TAtExit restore([&] {
        if (!mark.empty()) contacts->GotoBookmark(mark);
    });
    if (!contacts->Locate("IdRegistro", Variant(id), {})) return;
    const QString name = ui::Q(TextOf(*contacts, "Nombre"));
    QStringList lines = mResponsables->toPlainText().split('\n');
    // The comparison is with whole lines and exact case: "Ana" is still added when a line reads
    // "Ana Ruiz".
    if (lines.contains(name)) return;
    // Splitting an empty text gives one empty line, not zero lines. Left in, it would put a blank
    // line above the first name: "" would become "\nAna" and not "Ana".
    if (lines.size() == 1 && lines.front().isEmpty()) lines.clear();
    lines.append(name);
    // Setting the text fires textChanged, which calls Changed and enables the accept button.
    mResponsables->setPlainText(lines.join('\n'));
}

// Copies controls_ into the date, time and percent widgets; ReadDates goes the other way. Ready is
// put back to its former value and not simply to true, because LoadControls calls this while
// loading and must stay unready afterwards.
void TFormEditarObjetivo::ShowDates() {
    const bool ready = Ready;
    Ready = false;
    edFechaEspIni->setText(DateText(controls_.PlannedStart));
    edHoraEspIni->setText(ui::Q(controls_.PlannedStartTime));
    edFechaEspFin->setText(DateText(controls_.PlannedEnd));
    edHoraEspFin->setText(ui::Q(controls_.PlannedEndTime));
    edFechaIni->setText(DateText(controls_.RealStart));
    edHoraIni->setText(ui::Q(controls_.RealStartTime));
    edFechaFin->setText(DateText(controls_.RealEnd));
    edHoraFin->setText(ui::Q(controls_.RealEndTime));
    // A missing percent shows as 0, and the next ReadDates then stores 0 in controls_, no longer a
    // missing value.
    edPorcHecho->setValue(controls_.Percent.value_or(0));
    Ready = ready;
}

// Brings controls_ up to date with the screen. It has to run before controls_ is handed to
// ChooseState or Accept, since typing in the edits changes nothing but the edits. A date that
// cannot be read becomes no date.
void TFormEditarObjetivo::ReadDates() {
    controls_.PlannedStart = DateOfEdit(edFechaEspIni);
    controls_.PlannedStartTime = Shown(edHoraEspIni);
    controls_.PlannedEnd = DateOfEdit(edFechaEspFin);
    controls_.PlannedEndTime = Shown(edHoraEspFin);
    controls_.RealStart = DateOfEdit(edFechaIni);
    controls_.RealStartTime = Shown(edHoraIni);
    controls_.RealEnd = DateOfEdit(edFechaFin);
    controls_.RealEndTime = Shown(edHoraFin);
    controls_.Percent = edPorcHecho->value();
    controls_.State = SelectedState();
}

// Pending is the fallback, so it is also the answer when no radio button is checked.
int TFormEditarObjetivo::SelectedState() const {
    if (rbIniciada->isChecked()) return tsStarted;
    if (rbTerminada->isChecked()) return tsFinished;
    if (rbSuspendida->isChecked()) return tsSuspended;
    if (rbAnulada->isChecked()) return tsCancelled;
    return tsPending;
}

// Serves the five state buttons, not just the pending one, and LoadControls while editing. It
// takes a round trip: the screen into controls_, ChooseState applied to them, and the outcome back
// to the screen with the fields the state allows.
void TFormEditarObjetivo::rbPendienteClick() {
    ReadDates();
    const TPanels panels = ChooseState(controls_, SelectedState(), Mode, SettingsFromOptions(ClockNow()),
                                       PageControl->currentWidget() == tsPlanificacion);
    ShowDates();
    const bool editing = Editing();
    // The panel flags apply on top of the mode: a state that opens the start fields still leaves
    // them closed when the form is not editing.
    for (QWidget* widget : std::initializer_list<QWidget*>{edFechaIni, edHoraIni})
        widget->setEnabled(editing && panels.StartEditable);
    for (QWidget* widget : std::initializer_list<QWidget*>{edFechaFin, edHoraFin})
        widget->setEnabled(editing && panels.EndEditable);
    edPorcHecho->setEnabled(editing && panels.PercentEditable);
    // An empty name leaves the focus where it is. ChooseState is told whether the planning page is
    // in front, as the state's fields are on that page.
    if (!panels.Focus.empty())
        if (QWidget* widget = findChild<QWidget*>(ui::Q(panels.Focus))) widget->setFocus();
    // During loading Ready is off and this has no effect, so the accept button reacts to a state
    // picked by the user and not to the one loaded.
    Changed();
}

// The common end of the change signals: it enables the accept button, except while viewing. The
// check box about future occurrences follows along because it makes sense just while the task has
// a rule, which an edit on the recurrence page can add or remove.
void TFormEditarObjetivo::Changed() {
    if (!Ready) return;
    BtnAceptar->setEnabled(Mode != emView);
    chbOcultarRecurrencia->setEnabled(Editing() && Recurrencia != nullptr && Recurrencia->State().HoldsRule());
}

// Opens or closes the fields by mode alone. The state's own limits come later from
// rbPendienteClick, and the limit on chbOcultarRecurrencia from LoadControls, so calling this by
// itself on a loaded form would lift both.
void TFormEditarObjetivo::SetEditable() {
    const bool editing = Editing();
    for (QWidget* widget : std::initializer_list<QWidget*>{
             chbSincPDA, edFechaAnotacion, edDescripcion, cbPrioridad, chbOcultarRecurrencia, mNotas,
             edFechaEspIni, edHoraEspIni, edFechaEspFin, edHoraEspFin, rbPendiente, rbSuspendida, rbAnulada,
             rbIniciada, rbTerminada, edFechaIni, edHoraIni, edPorcHecho, edFechaFin, edHoraFin, mResponsables,
             BtnFechaAnotacion, BtnFechaEspIni, BtnFechaEspFin, BtnFechaIni, BtnFechaFin})
        widget->setEnabled(editing);
    Recurrencia->SetEditable(editing);
}

// Writes the widgets to the row, which must be in edit or insert state. The planned and real
// dates, the percent and the state are not written here; they travel through controls_, which
// BtnAceptarClick passes to Accept.
void TFormEditarObjetivo::StoreFields() {
    TDataSet& ds = *ds_;
    Field(ds, "fPDA").SetAsBoolean(chbSincPDA->isChecked());
    // A blank date is stored as null, since date zero would show as a real day on the next
    // loading.
    if (const std::optional<TDateTime> annotation = DateOfEdit(edFechaAnotacion))
        Field(ds, "FechaIntro").SetAsDateTime(*annotation);
    else
        Field(ds, "FechaIntro").Clear();
    SetText(ds, "Descripcion", Shown(edDescripcion));
    // A combo with nothing selected has index -1, which is stored as 0, "Urgente".
    Field(ds, "Prioridad").SetAsInteger(std::max(0, cbPrioridad->currentIndex()));
    parts_->StoreRecord();
    Field(ds, "fOcultarRecurrencia").SetAsBoolean(chbOcultarRecurrencia->isChecked());
    SetText(ds, "Notas", ui::S(mNotas->toPlainText()));
    SetText(ds, "mResponsables", ui::S(mResponsables->toPlainText()));
    // The rule: kept as loaded unless the page was changed.
    const std::string rule = Recurrencia->Compose();
    SetText(ds, "mRecurrencia", rule);
    // Tipo is worked out from the same text that was just stored, so the two fields cannot
    // disagree about the task being periodic.
    Field(ds, "Tipo").SetAsInteger(TRecurrenceEditorState::TipoOf(rule));
}

// Brings the page forward before focusing, so that the user sees the field the warning is about. A
// page name other than DescriptionPage leads to the planning page, and an unknown control leaves
// the focus alone.
void TFormEditarObjetivo::Focus(const std::string& control, const std::string& page) {
    PageControl->setCurrentWidget(page == DescriptionPage ? tsDescripcion : tsPlanificacion);
    if (QWidget* widget = findChild<QWidget*>(ui::Q(control))) widget->setFocus();
}

// Shared by the deletion without a dialog in OpenInMode and the confirmed one in BtnAceptarClick.
// An exception goes to the program's handler with the message below and does not leave this
// method.
void TFormEditarObjetivo::Delete() {
    try {
        TaskRecords::DeleteTask(module_, *ds_);
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(),
                                                       "Erreur lors de la suppression d'un enregistrement");
    }
}

void TFormEditarObjetivo::BtnAceptarClick() {
    // When Enter triggers the button, the edit being typed in would otherwise keep the focus.
    // Moving it makes that edit lose the focus before its text is read.
    BtnAceptar->setFocus();
    if (Mode == emDelete) {
        Delete();
        // Set before accept() so that the close query lets the form go without asking about
        // dropped changes.
        accepting_ = true;
        accept();
        return;
    }
    if (!Editing()) return;
    try {
        // The order matters: the row and controls_ must both hold what is on the screen before
        // Accept works with them.
        StoreFields();
        ReadDates();
        const TaskRecords::TAcceptResult result =
            TaskRecords::Accept(module_, *ds_, Mode, controls_, SettingsFromOptions(ClockNow()), SourceId);
        // A refused record keeps the dialog open and the row in hand. The user gets the warning,
        // then the page and field it concerns, and can correct the input and accept again.
        if (result.Failure) {
            const bool empty = result.Failure->Message == EmptyFieldMessage;
            Avisos::ShowMessageBox(empty ? "Attention" : "", result.Failure->Message, Avisos::mkWarning);
            // Accept receives controls_ and may have adjusted them, so the edits are refreshed
            // before the focus goes to the field at fault.
            ShowDates();
            Focus(result.Failure->Control, result.Failure->Page);
            return;
        }
    } catch (...) {
        std::string text;
        try {
            // Throwing again inside the handler recovers the exception's type, so its message can
            // be shown. Something not derived from std::exception leaves the text empty, and the
            // warning then has just its first sentence.
            throw;
        } catch (const std::exception& error) {
            text = error.what();
        } catch (...) {
        }
        Avisos::ShowMessageBox("", "L'erreur suivante s'est produite durant l'enregistrement :\r\r" + text,
                               Avisos::mkWarning);
        // If the row has left the edit state there is nothing left to correct or save again, so
        // the dialog closes as cancelled, without the question about changes. If it is still being
        // edited, the dialog stays open for another try.
        if (ds_->State() != dsEdit && ds_->State() != dsInsert) {
            BtnAceptar->setEnabled(false);
            accepting_ = true;
            reject();
        }
        return;
    }
    accepting_ = true;
    accept();
}

// Wraps the editor as the function that edits the replacement for one occurrence of a series; the
// result is true when the user accepted it. The function holds a reference, so the editor must
// live as long as the function may be called.
SeriesOccurrences::TReplacementEditor ReplacementEditor(TFormEditarObjetivo& editor) {
    return [&editor](TDataSet& query, TDateTime start, TDateTime end) {
        // While this is set, OpenInMode starts the new task without a rule and LoadControls keeps
        // the event already in the row.
        editor.RecurrenceException = true;
        // The flag is cleared even when OpenInMode throws; left on, it would make the next
        // ordinary new task open as a replacement.
        TAtExit reset([&] { editor.RecurrenceException = false; });
        return editor.OpenInMode(emAdd, query, start, end, true) == QDialog::Accepted;
    };
}

}  // namespace vesora

// The alarm editor's widgets and their wiring. Texts are the design's; the
// translation rows of the form give them in French.
#include "modules/calendar/alarms/form_editar_alarma.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "controls/boton_fecha.h"
#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "foundation/error_log.h"
#include "foundation/file_utils.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/edit_validation_qt.h"
#include "foundation/forms/radio_group.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "foundation/util_vdb.h"
#include "controls/locate_record.h"
#include "data/scope_exit.h"
#include "platform/os/string_list.h"
#include "modules/calendar/common/form_recurr_edit.h"
#include "foundation/options/data_folders.h"
#include "platform/db/data_source.h"
#include "shell/common_hooks.h"
#include "shell/comun_forms.h"
#include "shell/form_comun.h"
#include "shell/record_routines.h"
#include "shell/window_routines.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/os/shell.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {
namespace {

using namespace AlarmRecords;
using namespace CalendarFields;

// Reads the text as the edit displays it, which is what the store, the validation and the file
// lookups below work on.
std::string Shown(const QLineEdit* edit) { return ui::S(edit->displayText()); }

// A null field reads as an empty string. SetText does the reverse, so a null field that is loaded
// and stored untouched stays null.
std::string TextOf(TDataSet& dataSet, const char* name) {
    TField& field = Field(dataSet, name);
    return field.IsNull() ? std::string() : field.AsString();
}

// Empty text clears the field to null instead of storing an empty string, so IsEmpty and IsNull
// tests elsewhere see a blank control as no value.
void SetText(TDataSet& dataSet, const char* name, const std::string& text) {
    if (text.empty())
        Field(dataSet, name).Clear();
    else
        Field(dataSet, name).SetAsString(text);
}

// The caption of the warn-first check box of each action (none for a
// message); one box serves every action, so its caption is set here.
const char* const kWarnCaptions[] = {
    "",
    "A&vertir de l'exécution de ce programme",
    "A&vertir de cet appel téléphonique",
    "A&vertir de l'envoi de ce courrier électronique",
    "A&vertir avant de fermer le programme",
    "A&vertir avant d'éteindre l'ordinateur",
};

// Names a widget and hands it back, so it can wrap a creation in place. The names matter at run
// time: Focus finds the control of a failed check by object name, so renaming one here breaks that
// lookup.
template <typename W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

}  // namespace

// Builds the widgets and connections once; the same instance then serves many sessions through
// OpenInMode. No record is known yet, so handlers that can fire before the first session must cope
// with a null ds_ or with Ready being false.
TFormEditarAlarma::TFormEditarAlarma(TFormModuloDatos& module, os::TSoundPlayer* sound, QWidget* owner)
    : tFormBase(owner), module_(module), sound_(sound) {
    setObjectName("FormEditarAlarma");
    HelpContext = 3320;
    auto* outer = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    const char* const navNames[] = {"BtnPrimero", "BtnAnterior", "BtnSiguiente", "BtnUltimo"};
    const char* const navHints[] = {"Primer registro", "Registro anterior", "Registro siguiente", "Ultimo registro"};
    const char* const navGlyphs[] = {"|<", "<", ">", ">|"};
    for (std::size_t i = 0; i < DBNav.size(); ++i) {
        DBNav[i] = Named(new QPushButton(navGlyphs[i]), navNames[i]);
        DBNav[i]->setToolTip(QString::fromUtf8(navHints[i]));
        toolbar->addWidget(DBNav[i]);
        // The buttons only move the dataset. The controls follow through the AfterScroll handler
        // that FormShow installs in view mode, which is also the only mode where FormShow enables
        // these buttons.
        connect(DBNav[i], &QPushButton::clicked, this, [this, i] {
            if (ds_ == nullptr) return;
            switch (i) {
            case 0: ds_->First(); break;
            case 1: ds_->Prior(); break;
            case 2: ds_->Next(); break;
            default: ds_->Last(); break;
            }
        });
    }
    chbSincPDA = Named(new QCheckBox("Sincroni&zar con Pocket PC"), "chbSincPDA");
    toolbar->addStretch();
    toolbar->addWidget(chbSincPDA);
    outer->addLayout(toolbar);
    PageControl = Named(new QTabWidget, "PageControl");
    outer->addWidget(PageControl);

    // Descripción
    tsDescripcion = Named(new QWidget, "tsDescripcion");
    auto* description = new QGridLayout(tsDescripcion);
    edDescripcion = Named(new QLineEdit, "edDescripcion");
    edDescripcion->setMaxLength(60);
    cbPrioridad = Named(new QComboBox, "cbPrioridad");
    cbPrioridad->addItems({"Urgente", "Normale", "Basse"});
    // The parts object creates the event, contact, document and picture widgets; the members below
    // are just shortcuts to them. It must exist before the layouts that place those widgets.
    parts_ = std::make_unique<TRecordEditorParts>(module_, *this, *this, "tsDocumento");
    cbEvento = parts_->cbEvento;
    BtnEventos = parts_->BtnEventos;
    luContacto = parts_->luContacto;
    BtnEditarContacto = parts_->BtnEditarContacto;
    tsDocumento = parts_->tsDocumento;
    mDocRtf = parts_->mDocRtf;
    tsImagen = parts_->tsImagen;
    BtnBuscarImg = parts_->BtnBuscarImg;
    BtnLimpiarImg = parts_->BtnLimpiarImg;
    LblNumBytesImg = parts_->LblNumBytesImg;
    Imagen = parts_->Imagen;
    chbAvisoActivo = Named(new QCheckBox("A&viso activo"), "chbAvisoActivo");
    chbNoAvisarCaducado = Named(new QCheckBox("&No presentar este aviso después de su fecha de activación"),
                                "chbNoAvisarCaducado");
    chbOcultarRecurrencia = Named(new QCheckBox("No pre&sentar las ocurrencias futuras en los planificadores"),
                                  "chbOcultarRecurrencia");
    edFechaIni = Named(new QLineEdit, "edFechaIni");
    BtnFechaIni = Named(new tBotonFecha, "BtnFechaIni");
    BtnFechaIni->Titulo = "Fecha inicial del Aviso";
    BtnFechaIni->SetEditComp(edFechaIni);
    BtnFechaIni->fVacia = true;
    edHoraIni = Named(new QLineEdit, "edHoraIni");
    mNotas = Named(new QPlainTextEdit, "mNotas");
    auto* lblDescripcion = Named(new QLabel("&Descripción"), "LblDescripcion");
    // The ampersand in a label's text only works as a shortcut when the label has a buddy; it then
    // moves the focus to that edit.
    lblDescripcion->setBuddy(edDescripcion);
    auto* lblFecha = Named(new QLabel("&Fecha"), "LblFechaIni");
    lblFecha->setBuddy(edFechaIni);
    auto* lblHora = Named(new QLabel("&Hora"), "LblHoraIni");
    lblHora->setBuddy(edHoraIni);
    auto* lblNotas = Named(new QLabel("&Mensaje"), "LblNotas");
    lblNotas->setBuddy(mNotas);
    description->addWidget(lblDescripcion, 0, 0);
    description->addWidget(edDescripcion, 0, 1, 1, 3);
    description->addWidget(cbPrioridad, 0, 4);
    description->addWidget(lblFecha, 1, 0);
    description->addWidget(edFechaIni, 1, 1);
    description->addWidget(BtnFechaIni, 1, 2);
    description->addWidget(lblHora, 1, 3);
    description->addWidget(edHoraIni, 1, 4);
    auto* lblEvento = Named(new QLabel("&Evento"), "LblEvento");
    lblEvento->setBuddy(cbEvento);
    description->addWidget(lblEvento, 2, 0);
    description->addWidget(cbEvento, 2, 1, 1, 3);
    description->addWidget(BtnEventos, 2, 4);
    description->addWidget(chbAvisoActivo, 2, 5);
    auto* lblContacto = Named(new QLabel("C&ontacto"), "LblLuContacto");
    lblContacto->setBuddy(luContacto);
    description->addWidget(lblContacto, 3, 0);
    description->addWidget(luContacto, 3, 1, 1, 3);
    description->addWidget(BtnEditarContacto, 3, 4);
    description->addWidget(chbNoAvisarCaducado, 4, 0, 1, 5);
    description->addWidget(chbOcultarRecurrencia, 5, 0, 1, 5);
    description->addWidget(lblNotas, 6, 0);
    description->addWidget(mNotas, 7, 0, 1, 6);
    PageControl->addTab(tsDescripcion, "Descripción");

    // Acción
    tsAccion = Named(new QWidget, "tsAccion");
    auto* action = new QVBoxLayout(tsAccion);
    rgAccion = Named(new TRadioGroup, "rgAccion");
    rgAccion->setTitle(" Acción que se llevará a cabo al activarse el aviso ");
    // The position of each item is the value stored in the Accion field. It also selects the page
    // of pcAccion and the caption in kWarnCaptions, so the three lists must keep the same order
    // and length. For example, item 2 is the phone call, shown on the third page.
    rgAccion->SetItems({"Presentar el &mensaje asociado", "&Ejecutar un programa", "&Llamar por teléfono",
                        "E&nviar correo electrónico", "Ce&rrar el programa", "Apagar el &ordenador"});
    pcAccion = Named(new QStackedWidget, "pcAccion");
    auto* message = new QWidget;
    auto* messageLayout = new QVBoxLayout(message);
    mNotasMsg = Named(new QPlainTextEdit, "mNotasMsg");
    auto* lblNotasMsg = Named(new QLabel("Men&saje que se presentará con el aviso"), "LblNotasMsg");
    lblNotasMsg->setBuddy(mNotasMsg);
    messageLayout->addWidget(lblNotasMsg);
    messageLayout->addWidget(mNotasMsg);
    pcAccion->addWidget(message);
    auto* program = new QWidget;
    auto* programLayout = new QGridLayout(program);
    edProgEjec = Named(new QLineEdit, "edProgEjec");
    edProgEjec->setMaxLength(250);
    BtnBuscarProg = Named(new QPushButton("..."), "BtnBuscarProg");
    edDirEjec = Named(new QLineEdit, "edDirEjec");
    edDirEjec->setMaxLength(250);
    edParamEjec = Named(new QLineEdit, "edParamEjec");
    edParamEjec->setMaxLength(50);
    programLayout->addWidget(Named(new QLabel("Programa"), "LblProgEjec"), 0, 0);
    programLayout->addWidget(edProgEjec, 0, 1);
    programLayout->addWidget(BtnBuscarProg, 0, 2);
    programLayout->addWidget(Named(new QLabel("Directorio"), "LblDirEjec"), 1, 0);
    programLayout->addWidget(edDirEjec, 1, 1);
    BtnBuscarDir = Named(new QPushButton("..."), "BtnBuscarDir");
    BtnBuscarDir->setToolTip(QString::fromUtf8("Buscar directorio"));
    programLayout->addWidget(BtnBuscarDir, 1, 2);
    programLayout->addWidget(Named(new QLabel("Parámetros"), "LblParamEjec"), 2, 0);
    programLayout->addWidget(edParamEjec, 2, 1);
    pcAccion->addWidget(program);
    auto* phone = new QWidget;
    auto* phoneLayout = new QGridLayout(phone);
    edContacto = Named(new QLineEdit, "edContacto");
    edContacto->setMaxLength(50);
    cbTelefono = Named(new QComboBox, "cbTelefono");
    cbTelefono->setEditable(true);
    phoneLayout->addWidget(Named(new QLabel("Contacto"), "LblContacto"), 0, 0);
    phoneLayout->addWidget(edContacto, 0, 1);
    BtnSelecContacto = Named(new QPushButton("..."), "BtnSelecContacto");
    phoneLayout->addWidget(BtnSelecContacto, 0, 2);
    phoneLayout->addWidget(Named(new QLabel("Teléfono"), "LblTelefono"), 1, 0);
    phoneLayout->addWidget(cbTelefono, 1, 1);
    pcAccion->addWidget(phone);
    auto* mail = new QWidget;
    auto* mailLayout = new QGridLayout(mail);
    edDestinoeMail = Named(new QLineEdit, "edDestinoeMail");
    edDestinoeMail->setMaxLength(50);
    cbMail = Named(new QComboBox, "cbMail");
    cbMail->setEditable(true);
    mailLayout->addWidget(Named(new QLabel("Destinatario"), "LblDestinoeMail"), 0, 0);
    mailLayout->addWidget(edDestinoeMail, 0, 1);
    BtnSelecDestinatario = Named(new QPushButton("..."), "BtnSelecDestinatario");
    mailLayout->addWidget(BtnSelecDestinatario, 0, 2);
    mailLayout->addWidget(Named(new QLabel("Dirección"), "LblMail"), 1, 0);
    mailLayout->addWidget(cbMail, 1, 1);
    pcAccion->addWidget(mail);
    // The last two actions have nothing to fill in, but they still need a page each so that the
    // page index keeps matching the action number.
    pcAccion->addWidget(Named(new QLabel("Este aviso cerrará el programa cuando se cumpla su hora de activación."),
                              "LblCerrar"));
    auto* shutdown = Named(new QLabel("Este aviso apagará el ordenador cuando se cumpla su hora de activación, "
                                      "cerrando previamente todas las aplicaciones que se encuentren abiertas, "
                                      "incluído este programa."),
                           "LblApagar");
    shutdown->setWordWrap(true);
    pcAccion->addWidget(shutdown);
    // Created without a caption; rgAccionClick sets it for the chosen action and hides the box for
    // a plain message.
    chbAvisar = Named(new QCheckBox, "chbAvisar");
    action->addWidget(rgAccion);
    action->addWidget(pcAccion);
    action->addWidget(chbAvisar);
    PageControl->addTab(tsAccion, "Acción");

    tsPeriodicidad = Named(new QWidget, "tsPeriodicidad");
    // The layout installs itself on the page, which stays empty here. OpenInMode adds a new
    // recurrence editor to it for each session.
    new QVBoxLayout(tsPeriodicidad);
    PageControl->addTab(tsPeriodicidad, "Periodicidad");

    // Sonido
    tsSonido = Named(new QWidget, "tsSonido");
    auto* soundPage = new QGridLayout(tsSonido);
    chbSonido = Named(new QCheckBox("&Producir sonido al activarse el aviso"), "chbSonido");
    rbBeep = Named(new QRadioButton("Alarma sonora de &Windows"), "rbBeep");
    rbWav = Named(new QRadioButton("&Fichero de sonido"), "rbWav");
    edFichWav = Named(new QLineEdit, "edFichWav");
    edFichWav->setMaxLength(250);
    BtnFichWav = Named(new QPushButton("..."), "BtnFichWav");
    BtnProbarWav = Named(new QPushButton("Probar"), "BtnProbarWav");
    soundPage->addWidget(chbSonido, 0, 0, 1, 3);
    soundPage->addWidget(rbBeep, 1, 0, 1, 3);
    soundPage->addWidget(rbWav, 2, 0, 1, 3);
    soundPage->addWidget(edFichWav, 3, 0);
    soundPage->addWidget(BtnFichWav, 3, 1);
    soundPage->addWidget(BtnProbarWav, 3, 2);
    soundPage->setRowStretch(4, 1);
    PageControl->addTab(tsSonido, "Sonido");

    PageControl->addTab(tsDocumento, "Documento");
    PageControl->addTab(tsImagen, "Imagen");

    auto* buttons = new QHBoxLayout;
    BtnAceptar = Named(new QPushButton("&Aceptar"), "BtnAceptar");
    BtnAceptar->setDefault(true);
    BtnCancelar = Named(new QPushButton("&Cancelar"), "BtnCancelar");
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    buttons->addStretch();
    outer->addLayout(buttons);
    TFormComun::AddSizeGrip(*this);
    UtilSistema::AttachFocusHighlight(PageControl);

    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    // Rejecting only closes the dialog. OpenInMode then cancels the dataset's pending edit or
    // insert, so nothing has to be undone here.
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    rgAccion->OnClick = [this] { rgAccionClick(); };
    // Both radio buttons are connected because switching from one to the other toggles each of
    // them. The handler works from the current state, so running twice does no harm.
    connect(rbBeep, &QRadioButton::toggled, this, [this] { rbBeepClick(); });
    connect(rbWav, &QRadioButton::toggled, this, [this] { rbBeepClick(); });
    // The two sound choices make sense only while sound is on. rbBeepClick must follow, because
    // the file controls depend on this box as well as on the choice.
    connect(chbSonido, &QCheckBox::toggled, this, [this] {
        rbBeep->setEnabled(chbSonido->isChecked() && Editing());
        rbWav->setEnabled(chbSonido->isChecked() && Editing());
        rbBeepClick();
    });
    // The test button needs a file name, so it is checked again on each keystroke. This edit is
    // left out of the list below because it does this extra step before updating OK.
    connect(edFichWav, &QLineEdit::textChanged, this, [this] {
        BtnProbarWav->setEnabled(Editing() && edFichWav->isEnabled() && !edFichWav->text().isEmpty());
        UpdateOkButton();
    });
    connect(BtnProbarWav, &QPushButton::clicked, this, [this] { BtnProbarWavClick(); });
    connect(BtnBuscarProg, &QPushButton::clicked, this, [this] { BtnBuscarProgClick(); });
    connect(BtnFichWav, &QPushButton::clicked, this, [this] { BtnFichWavClick(); });
    connect(BtnSelecContacto, &QPushButton::clicked, this, [this] { BtnSelecContactoClick(false); });
    connect(BtnSelecDestinatario, &QPushButton::clicked, this, [this] { BtnSelecContactoClick(true); });
    connect(BtnBuscarDir, &QPushButton::clicked, this, [this] { BtnBuscarDirClick(); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { UpdatePageButtons(); });
    // An edit in one of these controls goes through UpdateOkButton, which ignores it while Ready
    // is false. That is how filling the controls from a record is kept apart from a change by the
    // user. A new input control has to join one of these loops or call UpdateOkButton itself.
    for (QLineEdit* edit : {edDescripcion, edFechaIni, edHoraIni, edProgEjec, edDirEjec, edParamEjec, edContacto,
                            edDestinoeMail})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
    for (QPlainTextEdit* memo : {mNotas, mNotasMsg})
        connect(memo, &QPlainTextEdit::textChanged, this, [this] { UpdateOkButton(); });
    for (QCheckBox* box : {chbSincPDA, chbAvisoActivo, chbNoAvisarCaducado, chbOcultarRecurrencia, chbAvisar})
        connect(box, &QCheckBox::toggled, this, [this] { UpdateOkButton(); });
    for (QComboBox* combo : {cbPrioridad, cbEvento, cbTelefono, cbMail})
        connect(combo, &QComboBox::currentTextChanged, this, [this] { UpdateOkButton(); });
    // The message of both pages is one field.
    connect(mNotas, &QPlainTextEdit::textChanged, this, [this] {
        // The comparison ends the echo: setting the other memo fires its own textChanged, which
        // finds both texts equal and stops. Without it the two handlers would call each other
        // endlessly. LoadControls and StoreControls therefore only need mNotas.
        if (mNotasMsg->toPlainText() != mNotas->toPlainText()) mNotasMsg->setPlainText(mNotas->toPlainText());
    });
    connect(mNotasMsg, &QPlainTextEdit::textChanged, this, [this] {
        if (mNotasMsg->toPlainText() != mNotas->toPlainText()) mNotas->setPlainText(mNotasMsg->toPlainText());
    });
    UtilSistema::AttachDateMaskEditValidation(edFechaIni, true);
    UtilSistema::AttachTimeMaskEditValidation(edHoraIni);
}

// Drops the shared parts before anything else, while the other members and the child widgets still
// exist. Members are destroyed after this body, and the child widgets later still, by the base.
TFormEditarAlarma::~TFormEditarAlarma() { parts_.reset(); }

// Runs one whole session on the dataset: prepares the record for the mode, loads the controls,
// shows the dialog modally and cleans up. The result is the dialog's code, Accepted or Rejected.
// The dataset is kept by address, so it must live as long as the dialog uses it.
int TFormEditarAlarma::OpenInMode(TEditorMode mode, TDataSet& dataSet, TDateTime initialDateTime, bool timeApplies,
                                  bool allowBrowse) {
    ds_ = &dataSet;
    Mode = mode;
    AllowBrowse = allowBrowse;
    initial_ = initialDateTime;
    timeApplies_ = timeApplies;
    // Stays false until FormShow has filled the controls, so the signals raised by loading neither
    // enable OK nor count as changes.
    Ready = false;
    SourceId = 0;
    BtnAceptar->setEnabled(false);
    // The recurrence editor is rebuilt for each session, so no rule or state is carried over from
    // the previous alarm. Deleting the old widget also takes it out of the page's layout.
    delete Recurrencia;
    Recurrencia = new TRecurrEdit(tsPeriodicidad, ClockNow());
    // Plain widget flags make the editor a part of the page; with window flags it would open as a
    // window of its own.
    Recurrencia->setWindowFlags(Qt::Widget);
    tsPeriodicidad->layout()->addWidget(Recurrencia);
    Recurrencia->OnChange = [this] { UpdateOkButton(); };

    // Decided before BeginAdd changes the dataset, because both the title and the choice of the
    // rule to load depend on the same answer.
    const bool copying = mode == emAdd && CopiesOnAppend(dataSet);
    setWindowTitle(ui::Q(Caption(mode, copying, RecurrenceException)));
    switch (mode) {
    case emEdit:
        dataSet.Edit();
        break;
    case emAdd:
        // The returned id goes to PostAlarm at the end. LoadControls takes 0 to mean that the new
        // alarm is not a copy.
        SourceId = BeginAdd(module_, dataSet, ClockNow(), initialDateTime, timeApplies, RecurrenceException,
                            SettingsFromOptions());
        break;
    case emDelete:
        // When the option to see a record before deleting it is off, the deletion runs at once and
        // the dialog is never shown. FormShow has not run at this point, so there is no handler to
        // give back and no parts session to end.
        if (!Comun::Options().chbVerRegBorrar) {
            try {
                DeleteAlarm(module_, dataSet);
            } catch (...) {
                Excepciones::ExcepcionGlobal().HandleException(std::current_exception(),
                                                               "Erreur lors de la suppression d'un enregistrement");
            }
            return QDialog::Accepted;
        }
        BtnAceptar->setEnabled(true);
        break;
    default:
        break;
    }
    // A rule is read from the record for an existing alarm and for a copy. A new alarm starts
    // without one, and so does the replacement of a single occurrence, even when it is made by
    // copying: it must not repeat like the series it comes from.
    const bool loadRule = mode != emAdd || (copying && !RecurrenceException);
    Recurrencia->Load(loadRule ? TRecurrenceEditorState::RecordRule(TextOf(dataSet, "mRecurrencia"),
                                                                     TextOf(dataSet, "mRecurrenciaBk"))
                               : std::string());
    // Must come after the mode switch and the rule load: it reads the record as the edit or insert
    // left it, and its update of OK asks the recurrence editor for its state.
    FormShow();
    if (TFormComun* common = FormComun()) common->AttachSearchKeys(*this, mode == emView && AllowBrowse);
    Comun::RestoreFormPlacement(*this, Comun::Options().AlarmEditorPlacement, true);
    const int result = ui::CurrentDialogs().ExecModal(*this);
    Comun::SaveFormPlacement(*this, Comun::Options().AlarmEditorPlacement);
    // Whatever was not posted is dropped.
    Ready = false;
    // Closes what FormShow opened with Begin. Ready is already false, so a late signal from the
    // parts cannot enable OK again.
    parts_->End();
    if (mode == emView) {
        // Gives the owner's scroll handler back. Left in place, the one from FormShow would go on
        // reloading this closed dialog each time the dataset moved.
        dataSet.AfterScroll = savedAfterScroll_;
        savedAfterScroll_ = nullptr;
    }
    // A dialog closed without posting leaves the dataset in edit or insert state. Cancelling
    // restores the record, or drops the new row, before the caller goes on with the dataset.
    if (dataSet.State() == dsEdit || dataSet.State() == dsInsert) dataSet.Cancel();
    // A sound started with the test button could otherwise play on after the dialog has closed.
    if (sound_ != nullptr) sound_->StopSound();
    return result;
}

// Prepares the dialog for the record that OpenInMode has set up. The order matters: parts and
// scroll handler first, then SetEditable, then LoadControls, and Ready last.
void TFormEditarAlarma::FormShow() {
    // Taken before StoreControls can overwrite the field, because BtnAceptarClick compares the old
    // state with the new one when it decides whether to ask about activation.
    WasActive = FlagOf(*ds_, "FActivo");
    Changed = false;
    // The callback lets changes made inside the shared parts, such as a new picture, update the OK
    // button and the page marks like changes in the form's own controls.
    parts_->Begin(*ds_, Editing(), [this] {
        UpdateOkButton();
        UpdatePageButtons();
    });
    // Browsing in view mode reloads the rule and the controls.
    if (Mode == emView) {
        // The handler already on the dataset is kept and called first, so the window that owns the
        // query still follows while the user browses here. OpenInMode puts it back when the
        // session ends.
        savedAfterScroll_ = ds_->AfterScroll;
        ds_->AfterScroll = [this](TDataSet* dataSet) {
            if (savedAfterScroll_) savedAfterScroll_(dataSet);
            // Moves that happen before the controls are loaded, or once the session is ending,
            // must not touch the controls.
            if (!Ready) return;
            Recurrencia->Load(TRecurrenceEditorState::RecordRule(TextOf(*ds_, "mRecurrencia"),
                                                                 TextOf(*ds_, "mRecurrenciaBk")));
            LoadControls();
        };
    }
    for (QPushButton* button : DBNav) button->setEnabled(Mode == emView && AllowBrowse);
    PageControl->setCurrentWidget(tsDescripcion);
    // Enables or disables everything in one sweep, so it has to run before LoadControls, whose
    // last calls narrow the result. With the Windows beep chosen, for instance, the sound file
    // edit is enabled here and then disabled by rbBeepClick. The reverse order would leave it
    // enabled.
    SetEditable();
    // LoadControls puts Ready back to the value it found. For a new alarm its closing calls
    // therefore already update OK; in the other modes they are ignored until the line after it.
    if (Mode == emAdd) Ready = true;
    LoadControls();
    Ready = true;
    UpdateOkButton();
    // Loading an existing alarm is not a change, so OK stays disabled until the user edits
    // something. A new alarm keeps the result of UpdateOkButton, so a copy that already has a
    // description can be accepted at once.
    if (Mode == emEdit) {
        BtnAceptar->setEnabled(false);
        Changed = false;
    }
    (Editing() ? static_cast<QWidget*>(edDescripcion) : static_cast<QWidget*>(BtnCancelar))->setFocus();
}

// Fills the controls from the current record, both when the dialog opens and after each move while
// browsing. Ready is switched off meanwhile because nearly every line here raises a change signal.
void TFormEditarAlarma::LoadControls() {
    const bool ready = Ready;
    Ready = false;
    TDataSet& ds = *ds_;
    chbSincPDA->setChecked(FlagOf(ds, "fPDA"));
    edDescripcion->setText(ui::Q(TextOf(ds, "Descripcion")));
    // A record without a priority shows as index 1, Normale; otherwise the field holds the index
    // itself, with 0 for Urgente and 2 for Basse.
    cbPrioridad->setCurrentIndex(IsEmpty(ds, "Prioridad") ? 1 : IntegerOf(ds, "Prioridad"));
    chbAvisoActivo->setChecked(FlagOf(ds, "FActivo"));
    chbNoAvisarCaducado->setChecked(FlagOf(ds, "FNoAvisarCaducado"));
    chbOcultarRecurrencia->setChecked(FlagOf(ds, "fOcultarRecurrencia"));
    edFechaIni->setText(IsEmpty(ds, "FechaIni") ? QString() : ui::Q(DateToStr(DateTimeOf(ds, "FechaIni"))));
    // Only hours and minutes are shown: a start at 09:30:45 appears as 09:30. StoreControls has to
    // allow for the hidden seconds.
    edHoraIni->setText(IsEmpty(ds, "HoraIni") ? QString()
                                              : ui::Q(FormatDateTime("hh:nn", DateTimeOf(ds, "HoraIni"))));
    mNotas->setPlainText(ui::Q(TextOf(ds, "Notas")));
    // A new alarm (not a copy) takes the new-alarm event type.
    const bool fresh = Mode == emAdd && SourceId == 0 && !RecurrenceException;
    const int event = fresh ? static_cast<int>(Comun::Options().cbEventoAviso)
                            : (IsEmpty(ds, "pEvento") ? 0 : IntegerOf(ds, "pEvento"));
    // The event is passed in from here rather than read by the parts, because a fresh alarm takes
    // its type from the options and not from the record.
    parts_->SelectEvent(event);
    parts_->LoadRecord();
    rgAccion->SetItemIndex(IntegerOf(ds, "Accion"));
    edProgEjec->setText(ui::Q(TextOf(ds, "Programa")));
    edDirEjec->setText(ui::Q(TextOf(ds, "Directorio")));
    edParamEjec->setText(ui::Q(TextOf(ds, "Parametros")));
    // The name has one field but two edits, one on the phone page and one on the mail page. Both
    // are filled, and StoreControls later keeps the one that belongs to the chosen action.
    edContacto->setText(ui::Q(TextOf(ds, "TfnoNombre")));
    edDestinoeMail->setText(ui::Q(TextOf(ds, "TfnoNombre")));
    // The text is set directly because the number need not be among the combo's items, which are
    // filled only when a contact is chosen.
    cbTelefono->setEditText(ui::Q(TextOf(ds, "TfnoNumero")));
    cbMail->setEditText(ui::Q(TextOf(ds, "eMail")));
    chbAvisar->setChecked(FlagOf(ds, "FAvisarEjecProg"));
    chbSonido->setChecked(FlagOf(ds, "FSonido"));
    (IntegerOf(ds, "TipoSonido") == 0 ? rbBeep : rbWav)->setChecked(true);
    edFichWav->setText(ui::Q(TextOf(ds, "FicheroWav")));
    // Restores the earlier value instead of setting true, so a load during the opening does not
    // end the loading phase too early.
    Ready = ready;
    // These calls bring the visible page, the enabled controls and the marks in line with the
    // loaded values. They are needed even when no signal fired, as happens when a value equals the
    // one already shown.
    rgAccionClick();
    rbBeepClick();
    UpdatePageButtons();
}

// Copies the controls into the current record without posting it. The dataset must be in edit or
// insert state. Entry then reads the record back for validation, so a field missed here would be
// checked with its old value.
void TFormEditarAlarma::StoreControls() {
    TDataSet& ds = *ds_;
    Field(ds, "fPDA").SetAsBoolean(chbSincPDA->isChecked());
    SetText(ds, "Descripcion", Shown(edDescripcion));
    // A combo with nothing selected reports -1, which is stored as 0.
    Field(ds, "Prioridad").SetAsInteger(std::max(0, cbPrioridad->currentIndex()));
    parts_->StoreRecord();
    Field(ds, "FActivo").SetAsBoolean(chbAvisoActivo->isChecked());
    Field(ds, "FNoAvisarCaducado").SetAsBoolean(chbNoAvisarCaducado->isChecked());
    Field(ds, "fOcultarRecurrencia").SetAsBoolean(chbOcultarRecurrencia->isChecked());
    // The rule: kept as loaded unless the page was changed.
    const std::string rule = Recurrencia->Compose();
    TDateTime date = 0, time = 0;
    // Text that does not parse is treated like a blank edit: the field is cleared, and Entry then
    // gives the validation an alarm without that value.
    const bool dateShown = TryStrToDate(Shown(edFechaIni), date);
    const bool timeShown = TryStrToTime(Shown(edHoraIni), time);
    // A single alarm's start left as shown keeps what its minutes hide: the
    // seconds and the reading of a postponement.
    const bool startAsStored = Mode == emEdit && TRecurrenceEditorState::TipoOf(rule) == 0 && dateShown &&
                               timeShown && !IsEmpty(ds, "FechaIni") && !IsEmpty(ds, "HoraIni") &&
                               DayOf(date) == DayOf(DateTimeOf(ds, "FechaIni")) &&
                               MsOf(TimeOnly(time)) / 60'000 == MsOf(TimeOnly(DateTimeOf(ds, "HoraIni"))) / 60'000;
    // Example: the stored start is 09:30:45 and the edit shows 09:30. Both come to minute 570 of
    // the day, so with the same date the fields are left alone and the 45 seconds survive.
    // Changing the text to 09:31 gives 571, and both date and time are written anew, with no
    // seconds.
    if (!startAsStored) {
        if (dateShown)
            Field(ds, "FechaIni").SetAsDateTime(DateOnly(date));
        else
            Field(ds, "FechaIni").Clear();
        if (timeShown)
            Field(ds, "HoraIni").SetAsDateTime(TimeOnly(time));
        else
            Field(ds, "HoraIni").Clear();
    }
    SetText(ds, "Notas", ui::S(mNotas->toPlainText()));
    // With no action selected the index is -1; it is stored as 0, the plain message.
    const int action = std::max(0, rgAccion->ItemIndex());
    Field(ds, "Accion").SetAsInteger(action);
    SetText(ds, "Programa", Shown(edProgEjec));
    SetText(ds, "Directorio", Shown(edDirEjec));
    SetText(ds, "Parametros", Shown(edParamEjec));
    // Only action 3, the mail, takes the name from the mail page; the other actions take it from
    // the phone page. A name typed on the page that does not belong to the action is not stored.
    SetText(ds, "TfnoNombre", Shown(action == 3 ? edDestinoeMail : edContacto));
    SetText(ds, "TfnoNumero", ui::S(cbTelefono->currentText()));
    SetText(ds, "eMail", ui::S(cbMail->currentText()));
    Field(ds, "FAvisarEjecProg").SetAsBoolean(chbAvisar->isChecked());
    Field(ds, "FSonido").SetAsBoolean(chbSonido->isChecked());
    // 0 stands for the Windows beep and 1 for a sound file, as LoadControls reads it. The file
    // name is stored in both cases, so switching to the beep does not lose it.
    Field(ds, "TipoSonido").SetAsInteger(rbWav->isChecked() ? 1 : 0);
    SetText(ds, "FicheroWav", Shown(edFichWav));
    SetText(ds, "mRecurrencia", rule);
    Field(ds, "Tipo").SetAsInteger(TRecurrenceEditorState::TipoOf(rule));
}

// A blanket switch by mode alone. Finer conditions, such as the sound choice or the program
// action, belong to the click handlers that run after it. The widgets of the document and picture
// pages are not in the list; the parts get the editing flag through Begin.
void TFormEditarAlarma::SetEditable() {
    const bool editing = Editing();
    for (QWidget* widget : std::initializer_list<QWidget*>{
             edDescripcion, cbPrioridad, cbEvento, chbAvisoActivo, chbNoAvisarCaducado, chbOcultarRecurrencia, edFechaIni,
             BtnFechaIni, edHoraIni, mNotas, rgAccion, mNotasMsg, edProgEjec, BtnBuscarProg, edDirEjec, edParamEjec,
             edContacto, BtnSelecContacto, cbTelefono, edDestinoeMail, BtnSelecDestinatario, cbMail, chbAvisar, chbSonido, rbBeep, rbWav, edFichWav,
             BtnFichWav, chbSincPDA, BtnBuscarDir})
        widget->setEnabled(editing);
    Recurrencia->SetEditable(editing);
}

// The common end of the change handlers. Besides OK it updates the two recurrence options, which
// apply only to an alarm with a rule, and the page marks. Outside view mode, OK needs a
// description.
void TFormEditarAlarma::UpdateOkButton() {
    if (!Ready) return;
    const bool periodic = Recurrencia != nullptr && Recurrencia->State().HoldsRule();
    chbNoAvisarCaducado->setEnabled(Editing() && periodic);
    chbOcultarRecurrencia->setEnabled(Editing() && periodic);
    MarkPages();
    BtnAceptar->setEnabled(Mode != emView && !edDescripcion->text().isEmpty());
    // Changed simply mirrors the OK button, so code that enables or disables OK directly has to
    // set it too, as FormShow does for an edited alarm.
    Changed = BtnAceptar->isEnabled();
}

// Brings the action page in line with the choice. With action 1, for example, it shows the program
// page, the warning box with the caption about running the program, and an enabled search button.
// No choice counts as action 0, which keeps the caption index in range.
void TFormEditarAlarma::rgAccionClick() {
    const int action = std::max(0, rgAccion->ItemIndex());
    pcAccion->setCurrentIndex(action);
    chbAvisar->setVisible(action != 0);
    chbAvisar->setText(QString::fromUtf8(kWarnCaptions[action]));
    BtnBuscarProg->setEnabled(Editing() && action == 1);
    UpdateOkButton();
}

// The file controls need three things at once: an editable mode, sound switched on and the file
// choice selected. The test button also needs a file name. It serves both radio buttons and the
// sound box, so it reads the state instead of being told what changed.
void TFormEditarAlarma::rbBeepClick() {
    const bool fileSound = Editing() && chbSonido->isChecked() && rbWav->isChecked();
    edFichWav->setEnabled(fileSound);
    BtnFichWav->setEnabled(fileSound);
    BtnProbarWav->setEnabled(fileSound && !edFichWav->text().isEmpty());
    UpdateOkButton();
}

void TFormEditarAlarma::BtnProbarWavClick() {
    if (sound_ != nullptr) sound_->PlaySoundFile(Shown(edFichWav), true);
}

void TFormEditarAlarma::BtnBuscarProgClick() {
    // The search opens in the home folder, on the current program when set.
    QFileDialog dialog(this, QString::fromUtf8("Sélectionnez un programme ou un fichier de données"), QDir::homePath());
    dialog.setObjectName("OpenDlg");
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!edProgEjec->text().isEmpty()) dialog.selectFile(edProgEjec->text());
    if (ui::CurrentDialogs().ExecModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const std::string chosen = ui::S(dialog.selectedFiles().front());
        edProgEjec->setText(ui::Q(chosen));
        // The folder is proposed only when the directory edit is blank, so a directory the user
        // has entered is never replaced by choosing another program.
        const std::string folder = ProgramFolderFor(chosen);
        if (!folder.empty() && edDirEjec->text().trimmed().isEmpty()) edDirEjec->setText(ui::Q(folder));
    }
    edProgEjec->setFocus();
}

void TFormEditarAlarma::BtnFichWavClick() {
    const QString current = edFichWav->text();
    // Opens beside the current sound file when there is one, otherwise in the sound folder from
    // the options.
    const QString folder = !current.isEmpty() ? QFileInfo(current).absolutePath()
                                              : ui::Q(Comun::Options().edDirSonido.Get());
    QFileDialog dialog(this, QString::fromUtf8("Sélectionnez un fichier de son"), folder, "WAV (*.wav)");
    dialog.setObjectName("OpenDlg");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("wav");
    if (!current.isEmpty()) dialog.selectFile(current);
    if (ui::CurrentDialogs().ExecModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edFichWav->setText(dialog.selectedFiles().front());
}

// Both pages are filled from the chosen contact whichever button was pressed; the argument only
// decides which edit gets the focus afterwards. When no contact is chosen, the fields keep their
// contents.
void TFormEditarAlarma::BtnSelecContactoClick(bool mail) {
    TDataSet& contacts = module_.Dataset("QryDireccion");
    UtilVdb::trParamBd state;
    UtilVdb::SaveDataSetState(contacts, state);
    {
        // The contacts dataset belongs to the data module and is only borrowed here. The guard
        // gives it back its saved state however the block is left, by an exception too, and before
        // the focus moves at the end.
        TAtExit restore([&] {
            contacts.EnableControls();
            UtilVdb::RestoreDataSetState(contacts, state);
        });
        // The filter is switched off and the query rebuilt so that the choice does not depend on
        // what the dataset was showing before. Otherwise Locate could miss a contact that the
        // earlier filter hid.
        contacts.Close();
        contacts.SetFiltered(false);
        module_.RebuildContactsQuery(contacts, 0, "", false);
        contacts.Open();
        contacts.DisableControls();
        // An empty list or a missing chooser gives -1, which the next test treats like a cancelled
        // choice.
        const int id = !contacts.IsEmpty() && ChooseContact ? ChooseContact(module_) : -1;
        if (id >= 0 && contacts.Locate("IdRegistro", Variant(id), {})) {
            const QString name = ui::Q(TextOf(contacts, "Nombre"));
            edContacto->setText(name);
            edDestinoeMail->setText(name);
            TStringList phones, addresses;
            module_.ListContactPhones(contacts, phones, true);
            module_.ListContactEmails(contacts, addresses, true);
            // The first line becomes the selected one. A contact without phones or addresses
            // leaves the combo blank, so the previous contact's number cannot stay beside the new
            // name.
            auto fill = [](QComboBox* combo, const TStrings& lines) {
                combo->clear();
                for (int i = 0; i < lines.Count(); ++i) combo->addItem(ui::Q(lines.Get(i)));
                combo->setCurrentIndex(lines.Count() > 0 ? 0 : -1);
                if (lines.Count() == 0) combo->setEditText(QString());
            };
            fill(cbTelefono, phones);
            fill(cbMail, addresses);
        }
    }
    (mail ? edDestinoeMail : edContacto)->setFocus();
}

// Gathers what Validate and AskToActivate need. Apart from the sound choice and the mode, the
// values come from the record and not from the controls, so StoreControls has to run first. Null
// dates stay unset in the entry.
TAlarmEntry TFormEditarAlarma::Entry() const {
    TDataSet& ds = *ds_;
    TAlarmEntry entry;
    if (!IsEmpty(ds, "FechaIni")) entry.FechaIni = DateTimeOf(ds, "FechaIni");
    if (!IsEmpty(ds, "HoraIni")) entry.HoraIni = DateTimeOf(ds, "HoraIni");
    entry.Descripcion = TextOf(ds, "Descripcion");
    entry.Tipo = IntegerOf(ds, "Tipo");
    entry.Activo = FlagOf(ds, "FActivo");
    entry.Accion = IntegerOf(ds, "Accion");
    entry.Programa = TextOf(ds, "Programa");
    entry.TfnoNumero = TextOf(ds, "TfnoNumero");
    entry.eMail = TextOf(ds, "eMail");
    entry.Sound = FlagOf(ds, "FSonido");
    entry.SoundFile = rbWav->isChecked();
    entry.FicheroWav = TextOf(ds, "FicheroWav");
    entry.EditMode = Mode == emEdit;
    // Fecha and Hora hold the activation already stored with the alarm, separate from the start in
    // FechaIni and HoraIni that the user edits.
    if (!IsEmpty(ds, "Fecha")) entry.StoredActivation = Join(DateTimeOf(ds, "Fecha"), DateTimeOf(ds, "Hora"));
    return entry;
}

// Shows the page before focusing the control, since a control on a hidden page cannot take the
// focus at once. The page names are compared as text with those the validation returns; a name not
// listed here leads to the description page.
void TFormEditarAlarma::Focus(const std::string& control, const std::string& page) {
    if (page == "Acción")
        PageControl->setCurrentWidget(tsAccion);
    else if (page == "Sonido")
        PageControl->setCurrentWidget(tsSonido);
    else
        PageControl->setCurrentWidget(tsDescripcion);
    if (QWidget* widget = findChild<QWidget*>(ui::Q(control))) widget->setFocus();
}

// The path for an added or edited alarm is store, validate, ask about activation, post, close.
// Deleting and viewing leave earlier, as they have no controls to store.
void TFormEditarAlarma::BtnAceptarClick() {
    // Enter can press OK while an edit still has the focus. Moving the focus makes that edit lose
    // it, so anything tied to leaving the field runs before its text is read.
    BtnAceptar->setFocus();
    if (Mode == emDelete) {
        try {
            DeleteAlarm(module_, *ds_);
        } catch (...) {
            Excepciones::ExcepcionGlobal().HandleException(std::current_exception(),
                                                           "Erreur lors de la suppression d'un enregistrement");
        }
        Changed = false;
        accept();
        return;
    }
    if (Mode == emView) {
        accept();
        return;
    }
    try {
        StoreControls();
        // The clock is read once, so the validation and the activation question judge the alarm
        // against the same moment even if a minute passes in between.
        const TDateTime now = ClockNow();
        const bool secondReading = ClockIsSecondReading();
        const TAlarmEntry entry = Entry();
        const auto failure = Validate(
            entry, now, Avisos::CurrentBoxes(), [](const std::string& path) { return UtilSistema::PathExists(path); },
            secondReading);
        if (failure) {
            // The dialog stays open with the dataset still in edit or insert state. The next press
            // of OK stores all the controls again, so the values written by this attempt do no
            // harm.
            Focus(failure->Control, failure->Page);
            return;
        }
        TDataSet& ds = *ds_;
        // Asked only once the entry is valid. A yes goes straight into the record and not into the
        // check box, so it must come after StoreControls, which would overwrite it, and before the
        // post.
        if (AskToActivate(WasActive, entry, RecurrenceException, now, secondReading) &&
            Avisos::AskQuestion("Attention",
                                "L'alarme que vous venez de modifier est inactive.\r\rDésirez-vous l'activer "
                                "maintenant ?",
                                false, Avisos::mkConfirmation, Avisos::bsYesNo)) {
            Field(ds, "FActivo").SetAsBoolean(true);
        }
        PostAlarm(module_, ds, SourceId);
    } catch (...) {
        // The dialog stays open in its state.
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
        return;
    }
    Changed = false;
    accept();
}

// Runs on each change of page, because the buttons the parts look after depend on the page in
// front.
void TFormEditarAlarma::UpdatePageButtons() {
    parts_->UpdatePageButtons(PageControl->currentWidget());
    MarkPages();
}

void TFormEditarAlarma::MarkPages() {
    // The pages with something in them carry a mark: the document, the
    // picture, and the recurrence page of a periodic alarm.
    const QIcon filled = style()->standardIcon(QStyle::SP_DialogApplyButton);
    auto mark = [&](QWidget* tab, bool filledPage) {
        PageControl->setTabIcon(PageControl->indexOf(tab), filledPage ? filled : QIcon());
    };
    // A record being inserted counts even when the dataset has no other rows. Without a current
    // record the document and picture fields are not read at all.
    const bool record = ds_ != nullptr && ds_->Active() &&
                        (ds_->State() == dsInsert || ds_->State() == dsEdit || !ds_->IsEmpty());
    mark(tsDocumento, record && !IsEmpty(*ds_, "mDocRtf"));
    mark(tsImagen, record && !IsEmpty(*ds_, "Imagen"));
    // Asks the recurrence editor instead of the record, so the mark follows a rule that has been
    // changed but not yet stored.
    mark(tsPeriodicidad, Recurrencia != nullptr && Recurrencia->State().HoldsRule());
}

void TFormEditarAlarma::BtnBuscarDirClick() {
    const std::string program = Shown(edProgEjec);
    // Starts from the program's own folder when a program is given, otherwise from the directory
    // already entered. The home folder is passed along as the fallback.
    const std::string start = !program.empty() ? ui::S(QFileInfo(ui::Q(program)).absolutePath()) : Shown(edDirEjec);
    Comun::BrowseFolderInto("Sélectionnez le répertoire d'exécution du programme",
                            Comun::ResolveFolder(start, ui::S(QDir::homePath())), edDirEjec);
}

// This handler and the three below only pass the call on to the shared parts, which own the
// buttons and the work behind them.
void TFormEditarAlarma::BtnEventosClick() { parts_->BtnEventosClick(); }

void TFormEditarAlarma::BtnEditarContactoClick() { parts_->BtnEditarContactoClick(); }

void TFormEditarAlarma::BtnBuscarImgClick() { parts_->BtnBuscarImgClick(); }

void TFormEditarAlarma::BtnLimpiarImgClick() { parts_->BtnLimpiarImgClick(); }

// Returns a function that opens the editor to add a separate alarm in place of one occurrence of a
// series, and that tells whether the user accepted it. It keeps a reference, so the editor must
// outlive the function.
std::function<bool(TDataSet& query, TDateTime start)> ReplacementEditor(TFormEditarAlarma& editor) {
    return [&editor](TDataSet& query, TDateTime start) {
        // The flag has to be set before OpenInMode, which uses it for the title, for BeginAdd and
        // to leave out the series' rule. The guard clears it even after an exception; left on, it
        // would turn the next ordinary new alarm into a replacement.
        editor.RecurrenceException = true;
        TAtExit reset([&] { editor.RecurrenceException = false; });
        return editor.OpenInMode(emAdd, query, start, true, true) == QDialog::Accepted;
    };
}

}  // namespace vesora

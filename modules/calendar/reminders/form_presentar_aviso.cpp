// The due-alarm dialog and the presenter that shows it.
#include "modules/calendar/reminders/form_presentar_aviso.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controls/odometer.h"
#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "foundation/appearance.h"
#include "foundation/date_texts.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/options/common_routines.h"
#include "foundation/program_identity.h"
#include "modules/calendar/reminders/form_retrasar_aviso.h"
#include "modules/calendar/reminders/form_widgets.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/os/shell.h"
#include "platform/ui/clock.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

using namespace CalendarFields;
using namespace Reminders;

namespace {

// These colours keep red in the lowest byte, so 0x0000FF is full red and 0x000080 is red at half
// strength (128 of 255). Written in the usual web order they would be blues.
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kMaroon = 0x000080;


// Word wrap lets a long question break over lines, as the dialog has a fixed width.
QLabel* Notice(const char* name, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}


// A page of the action pages: its notice on top, then its rows.
QWidget* ActionPage(const char* name, QLabel*& notice, const char* noticeName, const char* noticeText,
                    QStackedWidget* pages, QFormLayout*& rows) {
    // Gives back three things: the page as the result, its notice and its row layout through
    // references. Like any page of the stack it gets its index from the order of the calls, which
    // must follow the action codes because ShowPage uses the code as the index.
    auto* page = new QWidget(pages);
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    notice = Notice(noticeName, noticeText, page);
    layout->addWidget(notice);
    // Has no parent until addLayout hands it to the page's layout.
    rows = new QFormLayout;
    layout->addLayout(rows);
    layout->addStretch();
    pages->addWidget(page);
    return page;
}

// The countdown group of a close-program or shut-down page.
QGroupBox* CountdownGroup(const char* name, const char* before, const char* labelName, TOdometer*& odometer,
                          const char* odometerName, QLabel*& picture, const char* pictureName, QWidget* page) {
    // Fills an existing page, so ActionPage must have made that page before. The odometer and the
    // picture come back through references because FormShow and the countdown change them later.
    auto* group = new QGroupBox(page);
    group->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout(group);
    row->addWidget(Caption(labelName, before, group));
    odometer = new TOdometer(group);
    odometer->setObjectName(QString::fromLatin1(odometerName));
    // Two digits can show values up to 99, which bounds the countdown that fits.
    odometer->SetDigitCount(2);
    odometer->SetBaseType(TBaseType::btDecimal);
    odometer->AnimationType = TAnimationType::atAsynchronous;
    odometer->SetFrameInterval(15);
    row->addWidget(odometer);
    // The second caption gets its name from the first: LblCerrarEn gives LblCerrarEnSeg. The
    // temporary string lives until the end of the whole statement, so the pointer stays valid
    // during the call.
    row->addWidget(Caption((std::string(labelName) + "Seg").c_str(), "segundos", group));
    row->addStretch();
    picture = new QLabel(group);
    picture->setObjectName(QString::fromLatin1(pictureName));
    picture->setFixedSize(24, 24);
    row->addWidget(picture);
    // Hidden by default; FormShow reveals it just for an alarm that counts down.
    group->hide();
    // The group is appended after the stretch that ActionPage added, so it sits at the bottom of
    // the page.
    page->layout()->addWidget(group);
    return group;
}


}  // namespace

// The form works on the current record of the query it is given, from showing to closing, so that
// query must stay on the alarm while the dialog is open. The alarm's values are loaded in
// FormShow, not here.
TFormPresentarAviso::TFormPresentarAviso(TFormModuloDatos& module, TDataSet& alarms, TDueAlarmsHost& host,
                                         const TAlarmActions& actions, const TReminderPictures* pictures,
                                         QWidget* owner)
    : tFormBase(owner), module_(module), alarms_(alarms), host_(host), actions_(actions), pictures_(pictures) {
    setObjectName(QStringLiteral("FormPresentarAviso"));
    // An alarm can fall due while another program is in front, so the window asks to stay above
    // the others.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setFixedSize(552, 353);
    setFont(QFont(QStringLiteral("Arial"), 10));
    auto* layout = new QVBoxLayout(this);

    PanelDescripcion = new QFrame(this);
    PanelDescripcion->setObjectName(QStringLiteral("PanelDescripcion"));
    auto* top = new QHBoxLayout(PanelDescripcion);
    ImgEvento = new QLabel(PanelDescripcion);
    ImgEvento->setObjectName(QStringLiteral("ImgEvento"));
    ImgEvento->setFixedSize(32, 32);
    ImgEvento->setScaledContents(true);
    PanelDescripcionAviso = new QFrame(PanelDescripcion);
    PanelDescripcionAviso->setObjectName(QStringLiteral("PanelDescripcionAviso"));
    PanelDescripcionAviso->setMinimumHeight(40);
    LblDescripcion = new QLabel(PanelDescripcionAviso);
    LblDescripcion->setObjectName(QStringLiteral("LblDescripcion"));
    top->addWidget(ImgEvento);
    top->addWidget(PanelDescripcionAviso, 1);
    layout->addWidget(PanelDescripcion);

    pcAccion = new QStackedWidget(this);
    pcAccion->setObjectName(QStringLiteral("pcAccion"));
    // Each ActionPage call below replaces this pointer, so the rows of a page must be added before
    // the next page is made.
    QFormLayout* rows = nullptr;
    tsAccMensaje = new QWidget(pcAccion);
    tsAccMensaje->setObjectName(QStringLiteral("tsAccMensaje"));
    auto* message = new QVBoxLayout(tsAccMensaje);
    mMensaje = new QPlainTextEdit(tsAccMensaje);
    mMensaje->setObjectName(QStringLiteral("mMensaje"));
    mMensaje->setReadOnly(true);
    message->addWidget(mMensaje);
    // Added first to get index 0, the page that ShowPage falls back to.
    pcAccion->addWidget(tsAccMensaje);

    tsAccProg = ActionPage("tsAccProg", LblAccProg, "LblAccProg", "Indique si desea abrir o ejecutar este fichero",
                           pcAccion, rows);
    edPrograma = ReadOnlyEdit("edPrograma", tsAccProg);
    edDirectorio = ReadOnlyEdit("edDirectorio", tsAccProg);
    edParametros = ReadOnlyEdit("edParametros", tsAccProg);
    rows->addRow(Caption("LblPrograma", "Programa/Fichero", tsAccProg), edPrograma);
    rows->addRow(Caption("LblDirectorio", "Directorio de inicio", tsAccProg), edDirectorio);
    rows->addRow(Caption("LblParametros", "Parámetros", tsAccProg), edParametros);

    tsAccLlamada = ActionPage("tsAccLlamada", LblAccLlamada, "LblAccLlamada",
                              "Indique si desea llamar por teléfono a este contacto", pcAccion, rows);
    edTfnoNombre = ReadOnlyEdit("edTfnoNombre", tsAccLlamada);
    edTfnoNumero = ReadOnlyEdit("edTfnoNumero", tsAccLlamada);
    rows->addRow(Caption("LblTfnoNombre", "Nombre contacto", tsAccLlamada), edTfnoNombre);
    rows->addRow(Caption("LblTfnoNumero", "Número de teléfono", tsAccLlamada), edTfnoNumero);

    tsAccEMail = ActionPage("tsAccEMail", LblAccEMail, "LblAccEMail",
                            "Indique si desea enviar correo electrónico a esta dirección", pcAccion, rows);
    edEMail = ReadOnlyEdit("edEMail", tsAccEMail);
    // The recipient's name may be changed for this mail.
    edDestinatario = new QLineEdit(tsAccEMail);
    // An ordinary editable line, unlike its neighbours. Present returns its text as the recipient
    // of a mail alarm; the alarm record itself is not changed by it.
    edDestinatario->setObjectName(QStringLiteral("edDestinatario"));
    rows->addRow(Caption("LblEMail", "Dirección de correo", tsAccEMail), edEMail);
    rows->addRow(Caption("LblDestinatario", "Destinatario", tsAccEMail), edDestinatario);

    tsAccCerrarPrograma = ActionPage("tsAccCerrarPrograma", LblAccCerrarPrograma, "LblAccCerrarPrograma",
                                     "Indique si desea que se cierre el programa inmediatamante", pcAccion, rows);
    gbCerrarPrograma = CountdownGroup("gbCerrarPrograma", "El programa se cerrará en", "LblCerrarEn",
                                      OdometerCerrarPrograma, "OdometerCerrarPrograma", ImgCerrarProg, "ImgCerrarProg",
                                      tsAccCerrarPrograma);
    tsAccApagarPc = ActionPage("tsAccApagarPc", LblAccApagarPc, "LblAccApagarPc",
                               "Indique si desea que se apague el ordenador inmediatamante", pcAccion, rows);
    gbApagarPc = CountdownGroup("gbApagarPc", "El ordenador se apagará en", "LblApagarEn", OdometerApagarPc,
                                "OdometerApagarPc", ImgApagarPc, "ImgApagarPc", tsAccApagarPc);
    layout->addWidget(pcAccion, 1);

    PanelTipoAviso = new QFrame(this);
    PanelTipoAviso->setObjectName(QStringLiteral("PanelTipoAviso"));
    auto* kind = new QHBoxLayout(PanelTipoAviso);
    LblCaducado = Caption("LblCaducado", "Aviso presentado con retraso", PanelTipoAviso);
    LblPrioridad = new QLabel(PanelTipoAviso);
    LblPrioridad->setObjectName(QStringLiteral("LblPrioridad"));
    kind->addWidget(LblCaducado);
    kind->addStretch();
    kind->addWidget(LblPrioridad);
    layout->addWidget(PanelTipoAviso);
    PanelActivacion = new QFrame(this);
    PanelActivacion->setObjectName(QStringLiteral("PanelActivacion"));
    auto* activation = new QHBoxLayout(PanelActivacion);
    LblActivacion = new QLabel(PanelActivacion);
    LblActivacion->setObjectName(QStringLiteral("LblActivacion"));
    activation->addWidget(LblActivacion);
    layout->addWidget(PanelActivacion);
    PanelInfo = new QFrame(this);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    // A frame takes no focus by itself. This policy lets FormShow park the focus here, away from
    // the buttons and the memo.
    PanelInfo->setFocusPolicy(Qt::StrongFocus);
    auto* info = new QHBoxLayout(PanelInfo);
    LblInfo = new QLabel(PanelInfo);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    info->addWidget(LblInfo);
    layout->addWidget(PanelInfo);

    PanelBotones = new QFrame(this);
    PanelBotones->setObjectName(QStringLiteral("PanelBotones"));
    auto* buttons = new QHBoxLayout(PanelBotones);
    chbBorrar = new QCheckBox(QStringLiteral("Borrar el aviso"), PanelBotones);
    chbBorrar->setObjectName(QStringLiteral("chbBorrar"));
    chbBorrar->setToolTip(QString::fromUtf8("Borrar el aviso tras cerrar el diálogo"));
    BtnAceptar = new QPushButton(QStringLiteral("Aceptar"), PanelBotones);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setToolTip(QStringLiteral("Aceptar el aviso"));
    // Without this, a button of a dialog becomes the default one as soon as it has the focus. With
    // it switched off for Aceptar and Cancelar, Enter stays with Retrasar, the default set below,
    // which doesn't carry the action out.
    BtnAceptar->setAutoDefault(false);
    BtnCancelar = new QPushButton(QStringLiteral("Cancelar"), PanelBotones);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnCancelar->setAutoDefault(false);
    BtnRetrasar = new QPushButton(QStringLiteral("Retrasar"), PanelBotones);
    BtnRetrasar->setObjectName(QStringLiteral("BtnRetrasar"));
    BtnRetrasar->setToolTip(QString::fromUtf8("Volver a presentar el aviso más tarde"));
    BtnRetrasar->setDefault(true);
    buttons->addWidget(chbBorrar);
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    buttons->addWidget(BtnRetrasar);
    layout->addWidget(PanelBotones);

    // Two timers run one after the other: Timer ends the first second, in which the buttons are
    // locked, and TimerEjecutar then ticks once a second for the countdown.
    Timer = ui::CurrentClock().CreateTimer();
    Timer->SetInterval(1000);
    Timer->OnTimer = [this] { TimerTimer(); };
    TimerEjecutar = ui::CurrentClock().CreateTimer();
    TimerEjecutar->SetInterval(1000);
    TimerEjecutar->OnTimer = [this] { TimerEjecutarTimer(); };

    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { BtnCancelarClick(); });
    connect(BtnRetrasar, &QPushButton::clicked, this, [this] { BtnRetrasarClick(); });
    connect(chbBorrar, &QCheckBox::clicked, this, [this] { chbBorrarClick(); });
    OnShow = [this] { FormShow(); };
    // The sound was started without waiting for its end, so it may still be playing when the
    // dialog closes. The timers are stopped as well, so that no tick arrives for a closed dialog.
    OnClose = [this](TCloseAction&) {
        Timer->Stop();
        TimerEjecutar->Stop();
        actions_.Sound->StopSound();
    };
}

TFormPresentarAviso::~TFormPresentarAviso() {
    // Both callbacks hold a pointer to this form; emptying them first ensures that a timer cannot
    // call into it while it is being destroyed.
    Timer->OnTimer = nullptr;
    TimerEjecutar->OnTimer = nullptr;
}

// Present asks this after the dialog has ended, which works because the form still exists then.
bool TFormPresentarAviso::DeleteTicked() const { return chbBorrar->isChecked(); }

// Prepares everything for the current alarm. The order matters: action_ and periodic_ are read
// before the page, the countdown and the button texts that depend on them, and the first timer
// starts once the controls are ready.
void TFormPresentarAviso::FormShow() {
    const std::uint32_t highlight = UtilSistema::AppearanceSettings().TitleColor;
    UtilSistema::SetFontBoldAndColor(LblCaducado, true, UtilSistema::kColorNone);
    UtilSistema::SetFontBoldAndColor(LblPrioridad, true, UtilSistema::kColorNone);
    for (QLabel* label : {LblInfo, LblActivacion, LblDescripcion, LblAccProg, LblAccLlamada, LblAccEMail,
                          LblAccCerrarPrograma, LblAccApagarPc})
        UtilSistema::SetFontBoldAndColor(label, true, highlight);
    // The captions inside the countdown groups have no members of their own, so they are found by
    // searching the group's children.
    for (QGroupBox* group : {gbCerrarPrograma, gbApagarPc})
        for (QLabel* label : group->findChildren<QLabel*>()) UtilSistema::SetFontBoldAndColor(label, true, highlight);
    UtilSistema::SetFontBoldAndColor(chbBorrar, true, kMaroon);
    // The font is copied, resized and set again, which keeps the bold style applied above. The
    // notices below are treated the same way.
    QFont description = LblDescripcion->font();
    description.setPointSize(10);
    LblDescripcion->setFont(description);
    for (QLabel* notice : {LblAccProg, LblAccLlamada, LblAccEMail, LblAccCerrarPrograma, LblAccApagarPc}) {
        QFont font = notice->font();
        font.setPointSize(9);
        notice->setFont(font);
    }
    // Set on every showing, before the odometer takes its starting value from it.
    Countdown = kCountdownSeconds;

    action_ = IntegerOf(alarms_, "Accion");
    periodic_ = IntegerOf(alarms_, "Tipo") == 1;
    const bool askFirst = FlagOf(alarms_, "FAvisarEjecProg");
    const TDateTime date = DateTimeOf(alarms_, "Fecha");
    const TDateTime time = DateTimeOf(alarms_, "Hora");
    setWindowTitle(ui::Q("Alarme de " + Versiones::GetProgramTitle()));
    LblInfo->setText(ui::Q(Format("Alarme prévue pour %s à %s", UtilSistema::FormatDateWithWeekday(false, date).c_str(),
                                  TextOf(alarms_, "Hora").c_str())));
    ShowPage();
    ShowEventPicture();
    UtilSistema::CenterLabelInPanel(TextOf(alarms_, "Descripcion"), PanelDescripcionAviso, LblDescripcion);

    // The normal colour is applied first and replaced by red just when the alarm is late.
    UtilSistema::SetFontBoldAndColor(LblCaducado, true, highlight);
    // Lateness is judged from the date and the hour together with the current reading of the
    // clock, so an alarm of yesterday at 10:00 is not taken as punctual when shown today at 10:00.
    const TLatenessText lateness = DueAlarmLateness(ClockNow(), date, time, ClockIsSecondReading());
    LblCaducado->setText(ui::Q(lateness.Text));
    if (lateness.Late) UtilSistema::SetFontBoldAndColor(LblCaducado, true, kRed);
    LblPrioridad->setText(ui::Q("Priorité : " + TextOf(alarms_, "sPrioridad")));
    UtilSistema::SetFontBoldAndColor(LblPrioridad, true, Comun::PriorityColor(IntegerOf(alarms_, "Prioridad")));
    UtilSistema::ColorContainerEdits(pcAccion, 0);
    PlayAlarmSound(alarms_, actions_);
    LblActivacion->setText(ui::Q(Format("Alarme %s, activée %s", LowerFirst(TextOf(alarms_, "sTipo")).c_str(),
                                        LowerFirst(TextOf(alarms_, "sActivacion")).c_str())));
    // Applies to the actions that close the program or shut the computer down; the flag read above
    // takes part in the decision. The countdown isn't started here, only displayed at its starting
    // value.
    if (CountsDown(action_, askFirst)) {
        const bool closing = action_ == aaCloseProgram;
        (closing ? gbCerrarPrograma : gbApagarPc)->show();
        ActionOdometer()->SetValue(static_cast<std::uint32_t>(Countdown));
        // Pictures are optional: both the set and its function may be missing, and the label then
        // simply stays empty. Index 0 is the picture for closing, 1 the one for shutting down.
        if (pictures_ != nullptr && pictures_->Picture24)
            (closing ? ImgCerrarProg : ImgApagarPc)->setPixmap(pictures_->Picture24(closing ? 0 : 1));
    }
    PanelInfo->setFocus();
    // The buttons stay locked until Timer fires after 1000 ms, so a key or click meant for another
    // window doesn't answer the alarm by accident. Their texts are set at once and can already be
    // read.
    SetButtonsEnabled(false);
    ApplyButtonTexts();
    Timer->Start();
    // Zero equals QDialog::Rejected, so Present would read a result that nobody set as Cancelled.
    setResult(0);
}

void TFormPresentarAviso::ShowPage() {
    // A code outside the known range falls back to the message page, so the stack isn't given an
    // index it doesn't have.
    const int page = action_ >= aaMessage && action_ <= aaShutdown ? action_ : aaMessage;
    pcAccion->setCurrentIndex(page);
    // All pages are filled, including the hidden ones, so the values don't depend on which page is
    // visible. The contact name serves both the telephone and the mail page.
    mMensaje->setPlainText(ui::Q(TextOf(alarms_, "Notas")));
    edPrograma->setText(ui::Q(TextOf(alarms_, "Programa")));
    edDirectorio->setText(ui::Q(TextOf(alarms_, "Directorio")));
    edParametros->setText(ui::Q(TextOf(alarms_, "Parametros")));
    edTfnoNombre->setText(ui::Q(TextOf(alarms_, "TfnoNombre")));
    edTfnoNumero->setText(ui::Q(TextOf(alarms_, "TfnoNumero")));
    edEMail->setText(ui::Q(TextOf(alarms_, "EMail")));
    edDestinatario->setText(ui::Q(TextOf(alarms_, "TfnoNombre")));
}

void TFormPresentarAviso::ShowEventPicture() {
    // The picture starts hidden and is shown only at the very end. Each early return therefore
    // leaves it hidden: no event, no open picture table, no icon for the event, or data that isn't
    // a readable image.
    ImgEvento->hide();
    if (Field(alarms_, "pEvento").IsNull()) return;
    TDataSet* events = module_.DataSet("TblEventosImg");
    if (events == nullptr || !events->Active()) return;
    const Variant icon = events->Lookup("IdRegistro", Variant(IntegerOf(alarms_, "pEvento")), "Icono");
    if (icon.IsNull()) return;
    // The string serves as a byte buffer. Its size is passed along, so zero bytes inside the image
    // don't cut it short.
    const std::string bytes = VarToStr(icon);
    QPixmap picture;
    if (!picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()))) return;
    ImgEvento->setPixmap(picture);
    ImgEvento->show();
}

// Any action other than closing gets the shutdown odometer, so the answer makes sense just for
// alarms that pass CountsDown, which the callers check first or rely on.
TOdometer* TFormPresentarAviso::ActionOdometer() const {
    return action_ == aaCloseProgram ? OdometerCerrarPrograma : OdometerApagarPc;
}

// Kept apart from ApplyButtonStates because FormShow needs the texts at once, while the buttons
// must remain locked for the first second. For Cancelar the hint changes but the caption stays.
void TFormPresentarAviso::ApplyButtonTexts() {
    const TDueAlarmButtons buttons = DueAlarmButtons(action_, periodic_, DeleteTicked());
    BtnAceptar->setText(ui::Q(buttons.AceptarCaption));
    BtnAceptar->setToolTip(ui::Q(buttons.AceptarHint));
    BtnCancelar->setToolTip(ui::Q(buttons.CancelarHint));
}

void TFormPresentarAviso::ApplyButtonStates() {
    // Works from the same three inputs as the texts: action, periodic or not, and the ticked box.
    // Calling it also ends the lock set by SetButtonsEnabled(false), so it must not run before the
    // first second is over.
    const TDueAlarmButtons buttons = DueAlarmButtons(action_, periodic_, DeleteTicked());
    BtnAceptar->setEnabled(buttons.AceptarEnabled);
    BtnRetrasar->setEnabled(buttons.RetrasarEnabled);
    BtnCancelar->setEnabled(buttons.CancelarEnabled);
    chbBorrar->setEnabled(buttons.BorrarEnabled);
}

void TFormPresentarAviso::SetButtonsEnabled(bool enabled) {
    for (QWidget* control : std::initializer_list<QWidget*>{BtnAceptar, BtnCancelar, BtnRetrasar, chbBorrar})
        control->setEnabled(enabled);
}

void TFormPresentarAviso::chbBorrarClick() {
    // The tick changes what the buttons mean, so texts and states are both worked out again. The
    // box itself is locked during the first second, so a click can't lift the lock early.
    ApplyButtonTexts();
    ApplyButtonStates();
}

void TFormPresentarAviso::TimerTimer() {
    // Stopping makes the repeating timer fire once per showing. The countdown starts only now, so
    // its first tick comes about two seconds after the dialog appeared.
    Timer->Stop();
    ApplyButtonStates();
    if (CountsDown(action_, FlagOf(alarms_, "FAvisarEjecProg"))) TimerEjecutar->Start();
}

void TFormPresentarAviso::TimerEjecutarTimer() {
    --Countdown;
    // The test is below zero, not at zero, so the 0 remains visible for a second. Starting from 3,
    // the ticks show 2, 1 and 0, and the fourth tick brings -1 and accepts. The negative value
    // never reaches the unsigned cast below.
    if (Countdown < 0) {
        TimerEjecutar->Stop();
        // Goes through the button, so the end of the countdown takes the same path as a user's
        // click. Qt ignores click() on a disabled button, so this confirms only while Aceptar is
        // enabled.
        BtnAceptar->click();
        return;
    }
    ActionOdometer()->SetValue(static_cast<std::uint32_t>(Countdown));
}

void TFormPresentarAviso::BtnAceptarClick() {
    // Stopped before the dialog ends, so that no further tick can press the button again. The
    // action isn't carried out here: Present turns Accepted into Confirmed for its caller.
    TimerEjecutar->Stop();
    done(QDialog::Accepted);
}

void TFormPresentarAviso::BtnCancelarClick() {
    TimerEjecutar->Stop();
    done(QDialog::Rejected);
}

void TFormPresentarAviso::reject() {
    // Escape arrives here without passing the button. While Cancelar is locked or not allowed for
    // this alarm, the request is ignored, so the keyboard can't do what the button forbids.
    if (!BtnCancelar->isEnabled()) return;
    TimerEjecutar->Stop();
    tFormBase::reject();
}

void TFormPresentarAviso::BtnRetrasarClick() {
    // The state is remembered and the countdown halted while the second dialog is open; otherwise
    // it could run out and close the program while the user is choosing a new time.
    const bool counting = TimerEjecutar->IsActive();
    TimerEjecutar->Stop();
    auto postpone = MakeForm<TFormRetrasarAviso>(this);
    if (ui::CurrentDialogs().ExecModal(*postpone) == QDialog::Accepted) {
        // The record is edited while this dialog is still open, on the same query. Failures passed
        // to the report go to the host with an empty caller text.
        StorePostponement(
            alarms_, postpone->Postponement(), [this](const std::exception& error) { host_.HandleException(error, ""); },
            [this] { host_.ProcessMessages(); });
        // A result of its own, so that Present can tell a postponement from Accepted and Rejected.
        done(mrYes);
    } else if (counting) {
        // Countdown was not reset, so it goes on where it stopped: halted at 7, the next tick
        // shows 6. An alarm without a countdown, or one whose countdown wasn't running, doesn't
        // get one here.
        TimerEjecutar->Start();
    }
}

TDueAlarmAnswer TDueAlarmDialogs::Present(TFormModuloDatos& module, TDataSet& alarms) {
    QWidget* main = ApplicationMainForm();
    // A dialog owned by a minimised or hidden window could stay out of sight with it, so in these
    // cases it is shown without an owner.
    QWidget* owner = main != nullptr && main->isVisible() && !main->isMinimized() ? main : nullptr;
    auto form = MakeForm<TFormPresentarAviso>(module, alarms, host_, actions_, pictures_, owner);
    const int result = ui::CurrentDialogs().ExecModal(*form);
    TDueAlarmAnswer answer;
    // Anything that is neither mrYes nor Accepted becomes Cancelled, so an unexpected ending
    // doesn't carry out the action.
    answer.Result = result == TFormPresentarAviso::mrYes ? TDueAlarmResult::Postponed
                    : result == QDialog::Accepted       ? TDueAlarmResult::Confirmed
                                                        : TDueAlarmResult::Cancelled;
    // Filled in for every result, so the caller gets the state of the box also when the dialog was
    // cancelled.
    answer.Delete = form->DeleteTicked();
    // Recipient stays unset for other actions, although their hidden mail page holds a name too; a
    // set value thus means that the mail page was in use.
    if (CalendarFields::IntegerOf(alarms, "Accion") == Reminders::aaMail)
        answer.Recipient = ui::S(form->edDestinatario->text());
    return answer;
}

}  // namespace vesora

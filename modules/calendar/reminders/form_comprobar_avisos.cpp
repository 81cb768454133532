// The alarm review dialog.
#include "modules/calendar/reminders/form_comprobar_avisos.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/forms/memo_handlers.h"
#include "foundation/options/comun.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "modules/calendar/reminders/form_widgets.h"
#include "modules/calendar/reminders/pending_reviews.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

using namespace CalendarFields;
using namespace Reminders;

namespace {



// A check box that shows a flag and takes no input.
QCheckBox* FlagBox(const char* name, const char* text, QWidget* parent) {
    // Transparency to the mouse and the missing focus keep the box from being toggled by click or
    // key, yet it stays enabled, so it isn't drawn greyed. setChecked still works on it, and that
    // is how FormShow sets it.
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

// A page of pcAccion holding one titled group; its rows go into the group.
QFormLayout* GroupPage(QWidget*& page, const char* pageName, const char* groupName, const char* title,
                       QStackedWidget* pages) {
    // The page comes back through the reference and the group's row layout as the result, because
    // the caller needs both: the page as parent of its edits, the layout to place them in.
    page = new QWidget(pages);
    page->setObjectName(QString::fromLatin1(pageName));
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(QString::fromUtf8(title), page);
    group->setObjectName(QString::fromLatin1(groupName));
    auto* rows = new QFormLayout(group);
    layout->addWidget(group);
    layout->addStretch();
    // The stacked widget numbers its pages in the order they are added. FormShow uses the alarm's
    // Accion as that number, so the constructor has to add the pages in the order of the action
    // codes.
    pages->addWidget(page);
    return rows;
}


}  // namespace

// Builds the widgets once and leaves them empty. The values of an alarm arrive in FormShow, so one
// form can serve a whole review, alarm after alarm.
TFormComprobarAvisos::TFormComprobarAvisos(TFormModuloDatos& module, const TReminderPictures* pictures,
                                           QWidget* owner)
    : TPendingReviewForm(module, 3, "Désirez-vous ne plus réviser les alarmes en attente ?", pictures, owner) {
    setObjectName(QStringLiteral("FormComprobarAvisos"));
    setFixedSize(534, 438);
    LblAviso = new QLabel(PanelCabecera);
    LblAviso->setObjectName(QStringLiteral("LblAviso"));
    PlaceKindLabel(LblAviso);
    BtnAceptar->setToolTip(QStringLiteral("Continuar con el siguiente aviso pendiente"));
    BtnCancelar->setToolTip(QStringLiteral("No continuar viendo avisos pendientes"));

    // Made without a parent; Body() takes ownership when the layout is added to it below.
    auto* moment = new QFormLayout;
    LblFechaAviso = Caption("LblFechaAviso", "Fecha del aviso", PanelCuerpo);
    edFechaAviso = ReadOnlyEdit("edFechaAviso", PanelCuerpo);
    moment->addRow(LblFechaAviso, edFechaAviso);
    Body()->addLayout(moment);

    pcAccion = new QStackedWidget(PanelCuerpo);
    pcAccion->setObjectName(QStringLiteral("pcAccion"));
    // The message page is built by hand because it holds a memo instead of a titled group. It is
    // added first and so gets index 0, the page that FormShow falls back to.
    tsAccMensaje = new QWidget(pcAccion);
    tsAccMensaje->setObjectName(QStringLiteral("tsAccMensaje"));
    auto* message = new QVBoxLayout(tsAccMensaje);
    message->addWidget(Caption("LblMensaje", "Mensaje", tsAccMensaje));
    mMensaje = new QPlainTextEdit(tsAccMensaje);
    mMensaje->setObjectName(QStringLiteral("mMensaje"));
    mMensaje->setReadOnly(true);
    message->addWidget(mMensaje);
    pcAccion->addWidget(tsAccMensaje);

    // rows is reused for each of the following groups. Every GroupPage call must therefore come
    // before the addRow calls of its own page, or the rows would land in the previous group.
    QFormLayout* rows =
        GroupPage(tsAccProg, "tsAccProg", "gbPrograma", " Programa que se ejecutará / Documento que se abrirá ", pcAccion);
    edPrograma = ReadOnlyEdit("edPrograma", tsAccProg);
    edDirectorio = ReadOnlyEdit("edDirectorio", tsAccProg);
    edParametros = ReadOnlyEdit("edParametros", tsAccProg);
    chbAvisarEjecProg = FlagBox("chbAvisarEjecProg", "Avisar de la ejecución de este programa ", tsAccProg);
    rows->addRow(Caption("LblPrograma", "Programa/Fichero", tsAccProg), edPrograma);
    rows->addRow(Caption("LblDirectorio", "Directorio de inicio", tsAccProg), edDirectorio);
    rows->addRow(Caption("LblParametros", "Parámetros", tsAccProg), edParametros);
    rows->addRow(chbAvisarEjecProg);

    rows = GroupPage(tsTelefono, "tsTelefono", "gbTelefono", " Contacto al que se llamará por teléfono ", pcAccion);
    edTfnoNombre = ReadOnlyEdit("edTfnoNombre", tsTelefono);
    edTfnoNumero = ReadOnlyEdit("edTfnoNumero", tsTelefono);
    chbAvisarLlamada = FlagBox("chbAvisarLlamada", "Avisar de esta llamada telefónica", tsTelefono);
    rows->addRow(Caption("LblTfnoNombre", "Nombre contacto", tsTelefono), edTfnoNombre);
    rows->addRow(Caption("LblTfnoNumero", "Número de teléfono", tsTelefono), edTfnoNumero);
    rows->addRow(chbAvisarLlamada);

    // The recipient shown here has no field of its own: FormShow fills it from TfnoNombre, the
    // field that also feeds the contact name of the telephone page.
    rows = GroupPage(tsAccEMail, "tsAccEMail", "gbEMail", " Dirección de correo a la que se enviará el mensaje ",
                     pcAccion);
    edEMail = ReadOnlyEdit("edEMail", tsAccEMail);
    edDestinatario = ReadOnlyEdit("edDestinatario", tsAccEMail);
    chbAvisarCorreo = FlagBox("chbAvisarCorreo", "Avisar de la ejecución del correo electrónico", tsAccEMail);
    rows->addRow(Caption("LblEMail", "Dirección de correo", tsAccEMail), edEMail);
    rows->addRow(Caption("LblDestinatario", "Destinatario", tsAccEMail), edDestinatario);
    rows->addRow(chbAvisarCorreo);

    rows = GroupPage(tsAccCerrarPrograma, "tsAccCerrarPrograma", "gbCerrarPrograma", " Cerrar el programa ", pcAccion);
    // This page and the next have no values to show beyond the flag, so a wrapped sentence
    // explains the consequence instead.
    auto* closing = Caption("LblCerrarPrograma",
                            "Este aviso cerrará el programa cuando se cumpla su hora de activación.", tsAccCerrarPrograma);
    closing->setWordWrap(true);
    chbAvisarCerrar = FlagBox("chbAvisarCerrar", "Avisar antes de cerrar el programa", tsAccCerrarPrograma);
    rows->addRow(closing);
    rows->addRow(chbAvisarCerrar);

    rows = GroupPage(tsAccApagarPc, "tsAccApagarPc", "gbApagarPc", " Apagar el ordenador ", pcAccion);
    auto* shutdown = Caption("LblApagarPc",
                             "Este aviso apagará el ordenador cuando se cumpla su hora de activación, cerrando "
                             "previamente todas las aplicaciones que se encuentren abiertas, incluído este programa.",
                             tsAccApagarPc);
    shutdown->setWordWrap(true);
    chbAvisarApagar = FlagBox("chbAvisarApagar", "Avisar antes de apagar el ordenador", tsAccApagarPc);
    rows->addRow(shutdown);
    rows->addRow(chbAvisarApagar);
    // The stretch factor gives the pages the height that the date row leaves over.
    Body()->addWidget(pcAccion, 1);

    // The memo is tied to the Notas field of DsAvisos, the field whose text FormShow also puts
    // into it.
    AttachMemoHandlers(module_, *mMensaje, module_.DataSource("DsAvisos"), "Notas");
    PrepareLooks();
    // The hook runs FormShow when the dialog is shown, so every alarm presented by ReviewAlarms
    // refills the controls.
    OnShow = [this] { FormShow(); };
}

// RunAlarmReview drives the passes and calls back for each showing. The callback opens this same
// form modally and reports whether the user wants to go on.
void TFormComprobarAvisos::ReviewAlarms() {
    RunAlarmReview(module_, Comun::Options(), [this](int pass) {
        // Pass has to be set before the dialog opens, because FormShow builds the window caption
        // from it.
        Pass = pass;
        // Just the Rejected result answers false; any other way of ending the dialog counts as
        // going on.
        return ui::CurrentDialogs().ExecModal(*this) != QDialog::Rejected;
    });
}

// Reads the current record of QryAvisos, so the query must already stand on the alarm to present.
// It moves nothing and writes nothing back.
void TFormComprobarAvisos::FormShow() {
    TDataSet& alarm = module_.Dataset("QryAvisos");
    const int days = IntegerOf(alarm, "Dias");
    // The time and the second-reading flag below are fetched once and used both for IsExpired and
    // for the text with the days, so that the two are worked out from the same values.
    const TDateTime now = ClockNow();
    IsPeriodic = IntegerOf(alarm, "Tipo") == 1;
    const bool secondReading = ClockIsSecondReading();
    // The day count goes in together with the time of day, as an alarm has an hour of its own. The
    // task review does without the clock and looks at the days alone.
    IsExpired = IsExpiredAlarm(days, now, DateTimeOf(alarm, "Hora"), secondReading);
    setWindowTitle(ui::Q(AlarmReviewCaption(Pass, Comun::Options().seDiasAvisos)));
    const int action = IntegerOf(alarm, "Accion");
    // An action code outside the known range shows the message page. With six pages, codes 0 to 5
    // select their own page, while -1 or 6 would end up on page 0.
    pcAccion->setCurrentIndex(action >= aaMessage && action <= aaShutdown ? action : aaMessage);
    mMensaje->setPlainText(ui::Q(TextOf(alarm, "Notas")));
    // The fields of every page are filled, whatever the action is. Otherwise a page could keep the
    // texts of an alarm shown earlier by the same form.
    edPrograma->setText(ui::Q(TextOf(alarm, "Programa")));
    edDirectorio->setText(ui::Q(TextOf(alarm, "Directorio")));
    edParametros->setText(ui::Q(TextOf(alarm, "Parametros")));
    edTfnoNombre->setText(ui::Q(TextOf(alarm, "TfnoNombre")));
    edTfnoNumero->setText(ui::Q(TextOf(alarm, "TfnoNumero")));
    edEMail->setText(ui::Q(TextOf(alarm, "EMail")));
    edDestinatario->setText(ui::Q(TextOf(alarm, "TfnoNombre")));
    // One field, FAvisarEjecProg, holds the flag for every action, so the five boxes get the same
    // state and the visible page shows the right one.
    const bool askFirst = FlagOf(alarm, "FAvisarEjecProg");
    for (QCheckBox* box : {chbAvisarEjecProg, chbAvisarLlamada, chbAvisarCorreo, chbAvisarCerrar, chbAvisarApagar})
        box->setChecked(askFirst);
    // The date and the hour are separate fields of the alarm; Hora is taken here as the text of
    // the field, whereas the expiry test above takes it as a time.
    edFechaAviso->setText(ui::Q(DateAtTimeText(DateTimeOf(alarm, "Fecha"), TextOf(alarm, "Hora"))));
    LblAviso->setText(ui::Q(AlarmKindText(IsPeriodic, TextOf(alarm, "sTipo"), TextOf(alarm, "sPeriodo"))));
    // The days are worded from the same now and secondReading that decided IsExpired.
    ShowCommon(LblAviso, TextOf(alarm, "Descripcion"),
               AlarmReviewDays(days, now, DateTimeOf(alarm, "Hora"), secondReading),
               TextOf(alarm, "sPrioridad"), IntegerOf(alarm, "Prioridad"));
}

}  // namespace vesora

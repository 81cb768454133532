// The task review dialog.
#include "modules/calendar/reminders/form_comprobar_obj_pendientes.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/forms/memo_handlers.h"
#include "foundation/options/comun.h"
#include "modules/calendar/reminders/form_widgets.h"
#include "modules/calendar/reminders/pending_reviews.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

using namespace CalendarFields;
using namespace Reminders;

namespace {




// A planned date with its time of day; empty when there is none.
std::string PlannedText(TDataSet& task, const char* name) {
    // A task may lack a planned date. The check returns an empty text, so the edit stays blank
    // instead of showing a date made from a null value.
    if (Field(task, name).IsNull()) return {};
    const TDateTime value = DateTimeOf(task, name);
    // The task keeps day and hour in one field, unlike an alarm with its separate Hora. The hour
    // is therefore split off with TimeOnly: a start planned for a day at 18:00 is passed on as
    // that value plus the text of 18:00.
    return DateAtTimeText(value, TimeToStr(TimeOnly(value)));
}

}  // namespace

// Builds the empty controls once; FormShow loads each task into them, so the same form serves the
// whole review.
TFormComprobarObjPendientes::TFormComprobarObjPendientes(TFormModuloDatos& module, const TReminderPictures* pictures,
                                                         QWidget* owner)
    : TPendingReviewForm(module, 4, "Désirez-vous ne plus réviser les tâches en attente ?", pictures, owner) {
    setObjectName(QStringLiteral("FormComprobarObjPendientes"));
    setFixedSize(534, 443);
    LblTarea = new QLabel(PanelCabecera);
    LblTarea->setObjectName(QStringLiteral("LblTarea"));
    PlaceKindLabel(LblTarea);
    BtnAceptar->setToolTip(QStringLiteral("Continuar con la siguiente tarea pendiente"));
    BtnCancelar->setToolTip(QStringLiteral("No continuar viendo tareas pendientes"));

    gbFechas = new QGroupBox(QStringLiteral(" Fechas previstas de la tarea "), PanelCuerpo);
    gbFechas->setObjectName(QStringLiteral("gbFechas"));
    auto* dates = new QFormLayout(gbFechas);
    edFechaIni = ReadOnlyEdit("edFechaIni", gbFechas);
    edFechaFin = ReadOnlyEdit("edFechaFin", gbFechas);
    dates->addRow(Caption("LblFechaIni", "Fecha de comienzo", gbFechas), edFechaIni);
    dates->addRow(Caption("LblFechaFin", "Fecha de terminación", gbFechas), edFechaFin);
    Body()->addWidget(gbFechas);
    Body()->addWidget(Caption("LblNotas", "Notas", PanelCuerpo));
    mNotas = new QPlainTextEdit(PanelCuerpo);
    mNotas->setObjectName(QStringLiteral("mNotas"));
    mNotas->setReadOnly(true);
    // The notes take the height left over by the group with the dates.
    Body()->addWidget(mNotas, 1);

    // The memo is tied to the Notas field of DsTareas, whose text FormShow puts into it.
    AttachMemoHandlers(module_, *mNotas, module_.DataSource("DsTareas"), "Notas");
    PrepareLooks();
    OnShow = [this] { FormShow(); };
}

// Works like the alarm review: RunTaskReview decides which tasks to show and calls back for each
// one, and a false answer means that the dialog ended as Rejected.
void TFormComprobarObjPendientes::Comprobar_Tareas_Pendientes() {
    RunTaskReview(module_, Comun::Options(), [this](int pass) {
        // Must precede ExecModal, since FormShow takes the pass number for the caption.
        Pass = pass;
        return ui::CurrentDialogs().ExecModal(*this) != QDialog::Rejected;
    });
}

// Expects QryTareas to stand on the task to show and only reads from it.
void TFormComprobarObjPendientes::FormShow() {
    TDataSet& task = module_.Dataset("QryTareas");
    const int days = IntegerOf(task, "Dias");
    IsPeriodic = IntegerOf(task, "Tipo") == 1;
    // Whole days decide here, without the clock: a Dias of 1 is expired, while 0 or -2 is not.
    IsExpired = days > 0;
    setWindowTitle(ui::Q(TaskReviewCaption(Pass, Comun::Options().seDiasTareasPend)));
    edFechaIni->setText(ui::Q(PlannedText(task, "FechaEspIni")));
    edFechaFin->setText(ui::Q(PlannedText(task, "FechaEspFin")));
    mNotas->setPlainText(ui::Q(TextOf(task, "Notas")));
    // The state goes into the label as well as the type and period, which is one text more than
    // the label of an alarm gets.
    LblTarea->setText(
        ui::Q(TaskKindText(IsPeriodic, TextOf(task, "sTipo"), TextOf(task, "sPeriodo"), TextOf(task, "sEstado"))));
    // The raw day count is passed on for wording; its sign carries the same expired or not expired
    // meaning as IsExpired above.
    ShowCommon(LblTarea, TextOf(task, "Descripcion"), TaskReviewDays(days), TextOf(task, "sPrioridad"),
               IntegerOf(task, "Prioridad"));
}

}  // namespace vesora

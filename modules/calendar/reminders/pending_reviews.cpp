// The walks of the start-up reviews over the alarms and tasks queries.
#include "modules/calendar/reminders/pending_reviews.h"

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "foundation/options/option_record.h"
#include "foundation/recurrence/recurrence_texts.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "modules/calendar/reminders/reminder_rules.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"

namespace vesora::Reminders {

using namespace CalendarFields;

namespace {

// Closes the review's query on every way out; the tasks' filter goes too.
class TReviewQuery {
public:
    TReviewQuery(TDataSet& query, const std::string& filter, bool keepFilter)
        : query_(query), keepFilter_(keepFilter) {
        query_.SetFilter(filter);
        query_.SetFiltered(true);
    }
    ~TReviewQuery() {
        // An exception leaving a destructor would end the program, so a failing Close is swallowed
        // and the filter is still dealt with below.
        try {
            query_.Close();
        } catch (...) {
        }
        if (!keepFilter_) query_.SetFiltered(false);
    }
    TReviewQuery(const TReviewQuery&) = delete;
    TReviewQuery& operator=(const TReviewQuery&) = delete;

private:
    TDataSet& query_;
    bool keepFilter_;
};

// Shows every record of the query that passes the test, in order, until the
// user stops; false when stopped.
bool Pass(TDataSet& query, int pass, const std::function<bool()>& shown, const TReviewShow& show) {
    // First rewinds the query, so several passes can walk the same open dataset one after another.
    // The test runs before show, and a stop leaves the loop at once.
    for (query.First(); !query.Eof(); query.Next())
        if (shown() && !show(pass)) return false;
    return true;
}

bool ExpiredAlarm(TDataSet& alarm) {
    return IsExpiredAlarm(IntegerOf(alarm, "Dias"), ClockNow(), DateTimeOf(alarm, "Hora"),
                          ClockIsSecondReading());
}

}  // namespace

void RunAlarmReview(TFormModuloDatos& module, const TOptionRecord& options, const TReviewShow& show) {
    TDataSet& alarms = module.Dataset("QryAvisos");
    // Built ahead of the rebuild and the opening, so that an exception in either still closes the
    // query.
    TReviewQuery scope(alarms, "(FActivo = True)", true);
    module.RebuildAlarmsQuery(alarms, "", true);
    alarms.Open();
    bool going = true;
    if (options.chbRecordarAvisosCaducados) going = Pass(alarms, 1, [&] { return ExpiredAlarm(alarms); }, show);
    if (going && options.chbRecordarAvisos) {
        const int ahead = options.seDiasAvisos;
        const bool everyDay = options.chbRecordarAvisosDiarios;
        Pass(
            alarms, 2,
            [&] {
                // Dias is today minus the alarm's day, so coming alarms have negative values: with
                // ahead = 3, a Dias of -3 passes and -4 does not. The ExpiredAlarm test keeps out
                // today's alarms whose time has passed.
                return !ExpiredAlarm(alarms) && IntegerOf(alarms, "Dias") >= -ahead &&
                       (everyDay || !IsHourlyOrDailySeries(alarms));
            },
            show);
    }
}

void RunTaskReview(TFormModuloDatos& module, const TOptionRecord& options, const TReviewShow& show) {
    TDataSet& tasks = module.Dataset("QryTareas");
    TReviewQuery scope(tasks, Format("(ESTADO = %d) or (ESTADO = %d)", 1, 0), false);
    module.RebuildTasksQuery(tasks, 1, "", true);
    tasks.Open();
    auto days = [&] { return IntegerOf(tasks, "Dias"); };
    auto periodic = [&] { return IntegerOf(tasks, "Tipo") == 1; };
    bool going = true;
    if (options.chbRevisarTareasUnicas) going = Pass(tasks, 1, [&] { return days() > 0 && !periodic(); }, show);
    // A stop in one pass leaves going false and skips the passes after it; a pass switched off in
    // the options leaves it true.
    if (going && options.chbAvisosTareasPeriod) going = Pass(tasks, 2, [&] { return days() > 0 && periodic(); }, show);
    if (going && options.chbAvisosTareasPend) {
        const int ahead = options.seDiasTareasPend;
        // A task with Dias 0 belongs here, since passes 1 and 2 ask for more than 0. With ahead =
        // 2 the values 0, -1 and -2 pass, for single and periodic tasks alike.
        Pass(tasks, 3, [&] { return days() <= 0 && days() >= -ahead; }, show);
    }
}

}  // namespace vesora::Reminders

// The clock window's hint: the program title, today's date, and the day's
// holidays, alarms and tasks.
#include "data/data_module.h"

#include <cmath>
#include <memory>

#include "data/value_lists.h"
#include "foundation/date_texts.h"
#include "foundation/text_utils.h"
#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora {

namespace {

constexpr const char* kSessionBds = "SesionBds";
constexpr const char* kDatabaseBds = "DbVesoraBds";

TDateTime Today() { return std::floor(Now()); }

// The separator goes in only once the text holds something, so the result never ends with one
// added here. An empty list gives an empty string, which UpdateClockHint takes as "nothing to
// show".
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\r';
        text += line;
    }
    return text;
}

}  // namespace

void TFormModuloDatos::UpdateClockHint() {
    const std::string title = host_.DisplayTitle();
    const TDateTime today = Today();
    std::string hint = title;
    hint += '\r' + UtilSistema::FormatDateWithWeekday(host_.WeekNumbersInDates(), today);
    const std::string events = Hint_Eventos_Fecha(today);
    // The rule of 50 underscores and the blank line come only with events. A failure in
    // Hint_Eventos_Fecha also arrives here as an empty text, so the clock still gets its title and
    // date.
    if (!events.empty()) hint += '\r' + std::string(50, '_') + "\r\r" + events;
    hint += "{<90>}|" + title + " " + UtilSistema::FormatDateInWords(false, today);
    host_.SetClockHint(hint);
}

std::string TFormModuloDatos::Hint_Eventos_Fecha(TDateTime date) {
    try {
        std::vector<std::string> lines;
        int year = 0, month = 0, day = 0;
        DecodeDate(date, year, month, day);

        // Holidays: the table is put back as it was found (filter text,
        // filtering and open state), whatever happens.
        TDataSet& holidays = Dataset("TblFiestas");
        {
            // The state is copied before the first change, because the destructor below works from
            // these copies. TRestore holds the filter text by reference, so this string must stay
            // declared before the guard.
            const std::string filter = holidays.Filter();
            const bool filtered = holidays.Filtered();
            const bool active = holidays.Active();
            holidays.DisableControls();
            struct TRestore {
                TDataSet& Table;
                const std::string& Filter;
                bool Filtered, Active;
                ~TRestore() {
                    try {
                        // Filtering goes off first, so the old text never replaces an active
                        // filter, and the old flag comes last. The catch keeps an exception from
                        // leaving the destructor, which would end the program; EnableControls
                        // stands after it so that it pairs with DisableControls even when the
                        // restoring fails.
                        Table.SetFiltered(false);
                        Table.SetFilter(Filter);
                        Table.SetFiltered(Filtered);
                        if (!Active) Table.Close();
                    } catch (...) {
                    }
                    Table.EnableControls();
                }
            } restore{holidays, filter, filtered, active};
            // A row without a year counts for every year. For 14 July 2025 this asks for (no year
            // or 2025), month 7 and day 14.
            holidays.SetFilter("((Anio = NULL) or (Anio = " + std::to_string(year) + ")) and (Mes = " +
                               std::to_string(month) + ") and (Dia = " + std::to_string(day) + ")");
            holidays.SetFiltered(true);
            holidays.Open();
            holidays.First();
            // Just the first matching row is read, so a day with two holidays shows one.
            if (!holidays.Eof()) lines.push_back("Fête : " + holidays.FieldByName("Fiesta")->AsString());
        }

        const TModuleDataSet liveQuery{.Kind = TModuleDataSetKind::Query, .RequestLive = true,
                                       .CaseInsensitiveFilter = true};
        {
            // A query of its own, freed at the end of the block, leaves the filter and current
            // record of the module's alarm queries alone. Passing false for keep leaves the
            // module's current alarm condition as it is.
            std::unique_ptr<TDataSet> alarms(factory_.Make(nullptr, liveQuery, kSessionBds, kDatabaseBds));
            RebuildAlarmsQuery(*alarms, "", false);
            alarms->SetFilter("(FECHA = '" + UtilVdb::DateToSqlText(date) + "')");
            alarms->SetFiltered(true);
            alarms->Open();
            for (alarms->First(); !alarms->Eof(); alarms->Next()) {
                const bool active = alarms->FieldByName("FActivo")->AsBoolean();
                lines.push_back(std::string("Alarme") + (active ? "" : " (inactif)") + ": " +
                                alarms->FieldByName("Hora")->AsString() + " " +
                                alarms->FieldByName("Descripcion")->AsString());
            }
        }
        {
            std::unique_ptr<TDataSet> tasks(factory_.Make(nullptr, liveQuery, kSessionBds, kDatabaseBds));
            RebuildTasksQuery(*tasks, 1, "", false);
            const std::string from = "'" + UtilVdb::DateToSqlText(date) + "'";
            const std::string to = "'" + UtilVdb::DateToSqlText(date + 1) + "'";
            // With from = the 10th and to = the 11th, a task from the 8th to the 12th passes the
            // second half (8 < 11 and 12 > 10). The comparisons are strict: a task that ended at
            // midnight as the 10th began is not listed.
            tasks->SetFilter("((FechaIniActual > " + from + ") and (FechaFinActual < " + to +
                             ")) or ((FechaIniActual < " + to + ") and (FechaFinActual > " + from + "))");
            tasks->SetFiltered(true);
            tasks->Open();
            for (tasks->First(); !tasks->Eof(); tasks->Next()) {
                const int state = tasks->FieldByName("Estado")->AsInteger();
                std::string name = UtilSistema::LowerCaseAccented(ValueListItem(ValueLists().TaskStates, state));
                // The percentage is shown for state 1 alone, inside the brackets after the state's
                // name.
                if (state == 1) name += " " + tasks->FieldByName("PorcHecho")->AsString() + "%";
                lines.push_back("Tâche (" + name + "): " + tasks->FieldByName("Descripcion")->AsString());
            }
        }
        return Joined(lines);
    } catch (const std::exception& error) {
        // Lines already gathered are dropped with the failure: the caller gets all three parts or
        // nothing.
        host_.WriteErrorLog(std::string("Error Hint_Eventos_Fecha: ") + error.what());
        return "";
    }
}

}  // namespace vesora

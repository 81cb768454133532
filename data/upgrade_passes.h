// The passes of the structure upgrade that convert stored data: each walks
// every record of a table once, in key order, edits it, sets the fields the
// pass derives and posts it. A record that fails ends the pass with its
// error (the table's upgrade then fails as a whole); the dataset is closed
// on every way out.
//
// The recurrence rules of older alarms and tasks are written as text in the
// order the older periods give them (frequency, interval, weekday, then the
// end), and their time bounds come from the recurrence library, which finds
// the end of a series without walking it; a series without an end runs to
// the calendar's last day, 31 December 9999.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "data/version_steps.h"
#include "platform/os/date_time.h"

namespace vesora {
class TDataSet;
}

namespace vesora::UpgradePasses {

// The rule of an older alarm: Tipo 1 hourly (Periodo in minutes), 2 daily,
// 3 every working day, 4 weekly on DiaSemana (0 Monday .. 6 Sunday),
// 5 monthly, 6 yearly; other kinds have no frequency. Without an end, an
// hourly alarm stops after 10 occurrences; with one, it runs until then.
std::string AlarmRule(int tipo, int periodo, int diaSemana, std::optional<TDateTime> fechaFin);
// The rule of an older periodic task by its unit: 0 days, 1 weeks,
// 2 months, 3 years; other units have no frequency.
std::string TaskRule(int unidadPeriodo, int periodo);

// What a series keeps beside its rule: the rule (mRecurrencia), the rule of
// a series switched off (mRecurrenciaBk), and its planner bounds; unless
// Expanded, the bounds are the first occurrence's start and end as stored.
struct TSeriesBounds {
    std::string Rule;
    std::string RuleBk;
    bool Expanded = false;
    TDateTime MinTime = 0;
    TDateTime MaxTime = 0;
};

// The bounds of a series whose first occurrence runs from start to end:
// no series (clear rules, the occurrence itself) when recurring is false;
// a series kept aside (the rule moved to RuleBk) when active is false;
// otherwise the rule (or, without one, the one kept aside) expanded from the
// first occurrence. Raises EConvertError for a start or end outside the
// years 1 to 9999.
TSeriesBounds SeriesBounds(bool recurring, bool active, const std::string& rule, const std::string& ruleBk,
                           TDateTime start, TDateTime end);

// Writes one line to the error log.
using TLogLine = std::function<void(const std::string& line)>;

// Runs a pass over the table (closed; opened here and closed again), logging
// through log what the pass could not convert but kept.
void RunPass(VersionSteps::TPass pass, TDataSet& table, const std::string& tableName, const TLogLine& log);

}  // namespace vesora::UpgradePasses

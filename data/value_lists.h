// The value lists of the data module: the texts the calculated fields and
// the clock hint show for the kinds, states, priorities and duration units
// stored as numbers. Made once, indexed from 0.
#pragma once

#include <string>
#include <vector>

namespace vesora {

struct TValueLists {
    std::vector<std::string> AlarmKinds;           // Tipo of alarms
    std::vector<std::string> TaskKinds;            // Tipo of tasks
    std::vector<std::string> TaskStates;           // Estado of tasks
    std::vector<std::string> Priorities;           // Prioridad of tasks and alarms
    std::vector<std::string> DurationUnits;        // singular
    std::vector<std::string> DurationUnitsPlural;
};

const TValueLists& ValueLists();

// The item at index; empty outside the list.
std::string ValueListItem(const std::vector<std::string>& list, int index);

// What an alarm does when due (its Accion, 0..5), with " (v)" after the
// actions 1 to 5 that show a notice first; empty outside the list.
std::string AlarmActionText(int action, bool notified);

}  // namespace vesora

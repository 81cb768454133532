// The tasks window's filter texts.
#include "modules/calendar/tasks/task_filters.h"

#include "foundation/date_texts.h"
#include "foundation/util_vdb.h"

namespace vesora::TaskFilters {
namespace {

// The position of each text is its filter index, which TaskFilterClause switches on, so both must
// be reordered together. A list shorter than TaskFilterCount would compile and leave null pointers
// at its end.
const char* const kItems[TaskFilterCount] = {
    "Tâches uniques",
    "Tâches périodiques",
    "Tâches suspendues",
    "Tâches annulées",
    "Tâches non démarrées",
    "Tâches démarrées",
    "Tâches achevées",
    "Tâches achevées à temps",
    "Tâches achevées hors délai",
    "Tâches non terminée",
    "Tâches en attente",
    "Tâches en attente pour aujourd'hui",
    "Tâches en attente jusqu'à aujourd'hui",
    "Tâches en attente pour la semaine",
    "Tâches en attente jusqu'à 15 jours",
    "Tâches en attente pour le mois",
    "Tâches en attente pour les deux mois",
    "Tâches en attente pour le trimestre",
    "Tâches en attente pour le semestre",
    "Tâches en attente pour l'année",
};

// The outer parentheses are needed because this text is joined to others with "and", which binds
// tighter than "or" in SQL.
constexpr const char* kPending = "((ESTADO = 1) or (ESTADO = 0))";

std::string Pending(const char* comparison, TDateTime day) {
    return std::string(kPending) + " and (FECHACLAVE " + comparison + " '" + UtilVdb::DateToSqlText(day) + "')";
}

}  // namespace

// An index outside the list, such as -1, gives an empty text instead of reading past the array.
const char* TaskFilterItem(int index) { return index >= 0 && index < TaskFilterCount ? kItems[index] : ""; }

std::string TaskFilterClause(int index, TDateTime today) {
    switch (index) {
        case 0: return "(TIPO = 0)";
        case 1: return "(TIPO = 1)";
        case 2: return "(ESTADO = 3)";
        case 3: return "(ESTADO = 4)";
        case 4: return "(ESTADO = 0)";
        case 5: return "(ESTADO = 1)";
        case 6: return "(ESTADO = 2)";
        // A task with either date null matches neither this filter nor the next, because an SQL
        // comparison with null is not true.
        case 7: return "(ESTADO = 2) and (FechaFin <= FechaEspFin)";
        case 8: return "(ESTADO = 2) and (FechaFin > FechaEspFin)";
        case 9: return Pending("<", today);
        case 10: return kPending;
        case 11: return Pending("=", today);
        case 12: return Pending("<=", today);
        case 13: return Pending("<=", today + 7);
        case 14: return Pending("<=", today + 15);
        // Whole days are added directly to the date: with today the 10th, the limit is the 17th,
        // included. Tasks already overdue match as well, since there is no lower bound.
        case 15: return Pending("<=", UtilSistema::AddMonths(1, today));
        case 16: return Pending("<=", UtilSistema::AddMonths(2, today));
        case 17: return Pending("<=", UtilSistema::AddMonths(3, today));
        case 18: return Pending("<=", UtilSistema::AddMonths(6, today));
        case 19: return Pending("<=", UtilSistema::AddYears(1, today));
        default: return {};
    }
}

// The chosen parts are joined with "and": priority 2, event 5 and task filter 0 give "Prioridad =
// 2 and (pEvento = 5) and (TIPO = 0)". With no choice the text is empty.
std::string FilterText(const TTaskFilterChoice& choice, TDateTime today) {
    std::string text;
    auto add = [&](const std::string& part) {
        // TaskFilterClause returns an empty text for an unknown index; skipping it avoids a
        // dangling "and".
        if (part.empty()) return;
        if (!text.empty()) text += " and ";
        text += part;
    };
    if (choice.Priority) add("Prioridad = " + std::to_string(*choice.Priority));
    if (choice.EventId) add("(pEvento = " + std::to_string(*choice.EventId) + ")");
    if (choice.Task) add(TaskFilterClause(*choice.Task, today));
    return text;
}

}  // namespace vesora::TaskFilters

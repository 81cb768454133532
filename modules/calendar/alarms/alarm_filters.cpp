// The alarms window's filter texts.
#include "modules/calendar/alarms/alarm_filters.h"

#include <cmath>

#include "foundation/date_texts.h"
#include "foundation/util_vdb.h"

namespace vesora::AlarmFilters {
namespace {

// The position of a text here is the case number in TypeFilterClause and the byte kept in the
// settings. Inserting an item in the middle would shift both, and an array shorter than
// TypeFilterCount would end in null pointers.
const char* const kItems[TypeFilterCount] = {
    "Alarmes non actives",
    "Alarmes uniques",
    "Alarmes périodiques",
    "Alarmes horaires",
    "Alarmes quotidiennes",
    "Alarmes jours ouvrables",
    "Alarmes hebdomadaires",
    "Alarmes mensuelles",
    "Alarmes annuelles",
    "Alarmes en attente",
    "Alarmes en attente pour aujourd'hui",
    "Alarmes en attente pour la semaine",
    "Alarmes en attente pour les 15 jours",
    "Alarmes en attente pour le mois",
    "Alarmes en attente pour deux mois",
    "Alarmes en attente pour le trimestre",
    "Alarmes en attente pour le semestre",
    "Alarmes en attente pour l'année",
};

// A rule kind matched in the rule and in its set-aside copy.
std::string KindClause(const char* kind) {
    return std::string("((mRecurrencia like '%") + kind + "%') or (mRecurrenciaBk like '%" + kind + "%'))";
}

// Daily rules with ("and") or without ("and not") the working-day list.
std::string DailyClause(const char* link) {
    // Both tests look at the same memo, so a rule in one memo is never judged by the list in the
    // other. With "and not", FREQ=DAILY alone matches, while a rule that also holds
    // BYDAY=MO,TU,WE,TH,FR in exactly that order matches only with "and".
    auto one = [&](const char* field) {
        return std::string("((") + field + " like '%DAILY%') " + link + " (" + field +
               " like '%BYDAY=MO,TU,WE,TH,FR%'))";
    };
    return "(" + one("mRecurrencia") + " or  " + one("mRecurrenciaBk") + ")";
}

// Both ends are included: with last = today + 7, an alarm due on the 10th and one due on the 17th
// both pass when today is the 10th.
std::string PendingUntil(TDateTime today, TDateTime last) {
    return "((FECHA >= '" + UtilVdb::DateToSqlText(today) + "') and (FECHA <= '" + UtilVdb::DateToSqlText(last) +
           "'))";
}

}  // namespace

const char* TypeFilterItem(int index) { return index >= 0 && index < TypeFilterCount ? kItems[index] : ""; }

std::string TypeFilterClause(int index, TDateTime today) {
    // Drops the time of day, so the spans below are counted from a whole day.
    today = std::floor(today);
    switch (index) {
    case 0: return "(fActivo = False)";
    case 1: return "(TIPO = 0)";
    case 2: return "(TIPO = 1)";
    case 3: return KindClause("HOURLY");
    case 4: return DailyClause("and not");
    case 5: return DailyClause("and");
    case 6: return KindClause("WEEKLY");
    case 7: return KindClause("MONTHLY");
    case 8: return KindClause("YEARLY");
    case 9: return "(FECHA >= '" + UtilVdb::DateToSqlText(today) + "')";
    case 10: return "(FECHA = '" + UtilVdb::DateToSqlText(today) + "')";
    case 11: return PendingUntil(today, today + 7);
    case 12: return PendingUntil(today, today + 15);
    case 13: return PendingUntil(today, UtilSistema::AddMonths(1, today));
    case 14: return PendingUntil(today, UtilSistema::AddMonths(2, today));
    case 15: return PendingUntil(today, UtilSistema::AddMonths(3, today));
    case 16: return PendingUntil(today, UtilSistema::AddMonths(6, today));
    case 17: return PendingUntil(today, UtilSistema::AddYears(1, today));
    default: return {};
    }
}

// Each clause comes in its own parentheses, so an "or" inside one cannot spill over the joining "
// and ". Priority 1 with kind 0 gives "(Prioridad = 1) and (fActivo = False)". A kind outside the
// list yields an empty clause, which add skips so that no stray " and " is left.
std::string FilterText(const TAlarmFilterChoice& choice, TDateTime today) {
    std::string text;
    auto add = [&](const std::string& clause) {
        if (clause.empty()) return;
        if (!text.empty()) text += " and ";
        text += clause;
    };
    if (choice.Priority) add("(Prioridad = " + std::to_string(*choice.Priority) + ")");
    if (choice.EventId) add("(pEvento = " + std::to_string(*choice.EventId) + ")");
    if (choice.Type) add(TypeFilterClause(*choice.Type, today));
    return text;
}

unsigned char StoredTypeIndex(std::optional<int> type) {
    return type && *type >= 0 && *type < TypeFilterCount ? static_cast<unsigned char>(*type) : 255;
}

// Not only 255 but every byte from 18 up reads as no choice, so a stored value can never index
// past the item list.
std::optional<int> TypeFromStored(unsigned char stored) {
    if (stored < TypeFilterCount) return stored;
    return std::nullopt;
}

}  // namespace vesora::AlarmFilters

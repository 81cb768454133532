// The diary window's filter texts.
#include "modules/calendar/diary/diary_filters.h"

#include "foundation/date_texts.h"
#include "foundation/util_vdb.h"

namespace vesora::DiaryFilters {
namespace {

// The order must match the cases of PeriodStart, since one index selects both the text and the
// start date.
const char* const kPeriods[PeriodCount] = {
    "Annotations de la dernière semaine",   "Annotations des quinze derniers jours",
    "Annotations du mois dernier",          "Annotations des deux derniers mois",
    "Annotations des trois derniers mois",  "Annotations des six derniers mois",
    "Annotations de la dernière année",
};

}  // namespace

const char* PeriodItem(int index) { return index >= 0 && index < PeriodCount ? kPeriods[index] : ""; }

// Days are subtracted directly because a TDateTime counts in days, while months and years go
// through the calendar helpers. An unknown index gives no start.
std::optional<TDateTime> PeriodStart(int index, TDateTime today) {
    switch (index) {
        case 0: return today - 7;
        case 1: return today - 15;
        case 2: return UtilSistema::AddMonths(-1, today);
        case 3: return UtilSistema::AddMonths(-2, today);
        case 4: return UtilSistema::AddMonths(-3, today);
        case 5: return UtilSistema::AddMonths(-6, today);
        case 6: return UtilSistema::AddYears(-1, today);
        default: return std::nullopt;
    }
}

// Event 3 with period 0 gives "(pEvento = 3) and (FECHA >= '...')", the date being seven days
// before today. Each part also stands alone, and with neither the text is empty.
std::string FilterText(std::optional<int> eventId, std::optional<int> period, TDateTime today) {
    std::string text;
    if (eventId) text = "(pEvento = " + std::to_string(*eventId) + ")";
    const std::optional<TDateTime> start = period ? PeriodStart(*period, today) : std::nullopt;
    // Tests the computed start, so an index out of range adds no condition, just like no period.
    if (start) {
        if (!text.empty()) text += " and ";
        text += "(FECHA >= '" + UtilVdb::DateToSqlText(*start) + "')";
    }
    return text;
}

}  // namespace vesora::DiaryFilters

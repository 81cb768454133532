// The choosers' rules: a typed date kept inside the offered ones, the range
// filter over a date or a time-stamp field, and the titles.
#include <gtest/gtest.h>

#include "modules/calendar/reports/report_rules.h"
#include "platform/os/date_time.h"

namespace vesora::InformesCalendario {
namespace {

// An accepted date comes back with an empty message, so the message alone tells a caller whether
// the typed date was moved.
TEST(CalendarReportRules, TypedDatesStayWithinTheOfferedOnes) {
    const TAvailableDates offered{EncodeDate(2024, 3, 10), EncodeDate(2024, 3, 20), true};
    struct TCase {
        TDateTime Typed;
        TDateTime Kept;
        const char* Message;
    };
    // The third row adds 0.75 of a day, 18:00, to the last offered date and must come back with
    // its time intact. The upper bound therefore covers the whole of 20 March, while midnight of
    // 21 March is already past it.
    const TCase cases[] = {
        {EncodeDate(2024, 3, 9), EncodeDate(2024, 3, 10), "Impossible de sélectionner une date antérieure à 10/03/2024"},
        {EncodeDate(2024, 3, 10), EncodeDate(2024, 3, 10), ""},
        {EncodeDate(2024, 3, 20) + 0.75, EncodeDate(2024, 3, 20) + 0.75, ""},
        {EncodeDate(2024, 3, 21), EncodeDate(2024, 3, 20), "Impossible de sélectionner une date postérieure à 20/03/2024"},
    };
    for (const TCase& test : cases) {
        const TClampedDate kept = ClampReportDate(test.Typed, offered);
        EXPECT_EQ(kept.Date, test.Kept);
        EXPECT_EQ(kept.Message, test.Message);
    }
    // An empty list offers nothing to keep to.
    EXPECT_EQ(ClampReportDate(EncodeDate(2024, 3, 9), {}).Message, "");
}

TEST(CalendarReportRules, RangeFilters) {
    const TDateTime start = EncodeDate(2024, 3, 10), end = EncodeDate(2024, 3, 12);
    EXPECT_EQ(RangeFilter("", "FECHA", start, end, false), "(FECHA >= '2024-03-10' AND FECHA <= '2024-03-12')");
    // The existing condition is put in parentheses before the AND, so an OR inside it could not
    // take the date range apart.
    EXPECT_EQ(RangeFilter("PRIORIDAD = 0", "FECHA", start, end, false),
              "(PRIORIDAD = 0) AND (FECHA >= '2024-03-10' AND FECHA <= '2024-03-12')");
    // With the last argument true the end becomes an exclusive bound on the following day. 31
    // December 2024 turns into < '2025-01-01', so a task at 18:00 on the last day still matches,
    // and the step crosses the year.
    EXPECT_EQ(RangeFilter("", "FechaEspIni", start, EncodeDate(2024, 12, 31), true),
              "(FechaEspIni >= '2024-03-10' AND FechaEspIni < '2025-01-01')");
}

TEST(CalendarReportRules, Titles) {
    EXPECT_EQ(ListName("Rapport des alarmes", ""), "Rapport des alarmes");
    // Once a list name is given, the first argument plays no part in the title.
    EXPECT_EQ(ListName("Rapport des tâches", "Tâches démarrées"), "Liste de Tâches démarrées");
    EXPECT_EQ(DiaryName(""), "Rapport du journal");
    EXPECT_EQ(DiaryName("Semaine Précédente"), "Rapport du journal, semaine précédente");
    // The two dates are passed here as well, but the false flag keeps them out of the title.
    EXPECT_EQ(TitleText("Liste de Tâches démarrées", false, "01/03/2024", "31/03/2024", true),
              "Liste de Tâches démarrées (résumé)");
    EXPECT_EQ(TitleText("Rapport des alarmes", true, "01/03/2024", "31/03/2024", false),
              "Rapport des alarmes (du 01/03/2024 au 31/03/2024)");
}

}  // namespace
}  // namespace vesora::InformesCalendario

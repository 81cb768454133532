// The diary window's filter texts, and what they select on a data directory.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "modules/calendar/diary/diary_filters.h"
#include "modules/calendar/diary/diary_records.h"
#include "tests/modules/calendar/tasks/task_fixture.h"

namespace vesora::testing {
namespace {

using namespace DiaryFilters;

// Checks the diary's filter twice: as exact text for a fixed day, and by what the engine keeps
// when it runs that text over real rows. FilterText joins an optional event part and an optional
// period part with "and", the event first, and returns an empty string when neither applies. A
// period is an index from 0, and an index past the last one counts as no period. Where a month is
// too short for the day, the start falls back to its last day, as with six months before 31 March,
// which gives 30 September.
TEST(DiaryFilterText, TheSevenPeriodsAloneAndWithTheEventPart) {
    // 31 March: a month back is the last day of February.
    const TDateTime today = At(2027, 3, 31);
    const std::vector<std::string> starts = {"2027-03-24", "2027-03-16", "2027-02-28", "2027-01-31",
                                             "2026-12-31", "2026-09-30", "2026-03-31"};
    ASSERT_EQ(starts.size(), static_cast<std::size_t>(PeriodCount));
    for (int period = 0; period < PeriodCount; ++period) {
        SCOPED_TRACE(PeriodItem(period));
        EXPECT_EQ(FilterText(std::nullopt, period, today), "(FECHA >= '" + starts[period] + "')");
        EXPECT_EQ(FilterText(3, period, today), "(pEvento = 3) and (FECHA >= '" + starts[period] + "')");
    }
    EXPECT_EQ(FilterText(3, std::nullopt, today), "(pEvento = 3)");
    EXPECT_EQ(FilterText(std::nullopt, std::nullopt, today), "");
    EXPECT_EQ(FilterText(std::nullopt, 7, today), "");
    // 29 February a year back is 28 February.
    EXPECT_EQ(FilterText(std::nullopt, 6, At(2028, 2, 29)), "(FECHA >= '2027-02-28')");
}

using DiaryFiltersOnRows = TTasksTest;

TEST_F(DiaryFiltersOnRows, TheEngineKeepsTheEntriesOfThePeriodAndEvent) {
    TDataSet& diary = Data("QryDiario");
    diary.Open();
    auto add = [&](TDateTime date, std::optional<int> event) {
        DiaryRecords::BeginAdd(diary, date, Host.Clock);
        diary.FieldByName("Descripcion")->SetAsString("Note");
        if (event) diary.FieldByName("pEvento")->SetAsInteger(*event);
        diary.Post();
        return diary.FieldByName("IdRegistro")->AsInteger();
    };
    // Today is 1 February 2027.
    const int weekAgo = add(At(2027, 1, 25), 3);
    // Exactly one month before today, so it is kept only if the comparison includes the first day.
    // Its missing event must keep it out when an event is asked for.
    const int edge = add(At(2027, 1, 1), std::nullopt);
    // Three months before 1 February is 1 November, so this entry lies one day inside period 4.
    const int old = add(At(2026, 11, 2), 3);
    auto select = [&](std::optional<int> event, std::optional<int> period) {
        diary.SetFilter(FilterText(event, period, At(2027, 2, 1)));
        // An empty text means no filter, so filtering is switched off rather than run with an
        // empty condition.
        diary.SetFiltered(!diary.Filter().empty());
        std::set<int> ids;
        for (diary.First(); !diary.Eof(); diary.Next()) ids.insert(diary.FieldByName("IdRegistro")->AsInteger());
        return ids;
    };
    EXPECT_EQ(select(std::nullopt, 0), (std::set<int>{weekAgo}));
    EXPECT_EQ(select(std::nullopt, 2), (std::set<int>{weekAgo, edge})) << "a month back is kept, its day included";
    EXPECT_EQ(select(3, 4), (std::set<int>{weekAgo, old}));
    EXPECT_EQ(select(3, 1), (std::set<int>{weekAgo}));
    EXPECT_EQ(select(std::nullopt, std::nullopt).size(), 3u);
}

}  // namespace
}  // namespace vesora::testing

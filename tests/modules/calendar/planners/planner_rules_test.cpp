// The planners' rules without a display: the calendar items' look and span
// rules, and what the toolbars decide (labels, hours, new-item spans, the
// first busy row, print texts, settings in the option record).
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/date_formats.h"
#include "foundation/options/comun.h"
#include "modules/calendar/planners/calendar_item_look.h"
#include "modules/calendar/planners/planner_toolbar_rules.h"

namespace vesora::planners {
namespace {

using namespace planner;

// Counts in milliseconds: the day's midnight plus the time, so 09:00 adds (9 * 60 + 0) * 60000 =
// 32,400,000. Nothing checks the range: an hour of 24 would run into the next day.
TMs At(int year, int month, int day, int hour = 0, int minute = 0) {
    return recurrence::ToMs(EncodeDate(year, month, day)) + (TMs(hour) * 60 + minute) * 60000;
}

// The other fields keep the defaults of TPlannerItem, so a flag found set after a rule has run was
// set by that rule.
TPlannerItem Span(TMs start, TMs end) {
    TPlannerItem item;
    item.Start = start;
    item.End = end;
    return item;
}

// The row's own occurrence is 2 March 2026, 09:00 to 10:00. An item starting at another time
// counts as a later occurrence when tipo is not 0.
TCalendarRow Task(int state, int tipo = 0) {
    TCalendarRow row;
    row.Estado = state;
    row.Tipo = tipo;
    row.PorcHecho = 40;
    row.Descripcion = "Rapport";
    row.FechaIniActual = At(2026, 3, 2, 9);
    row.FechaFinActual = At(2026, 3, 2, 10);
    return row;
}

// Takes the same hour as Task but fills Activo instead of Estado and PorcHecho. ApplyItemLook gets
// no argument saying which kind it has, so it has to tell an alarm from a task by the row.
TCalendarRow Alarm(bool active, int tipo = 0) {
    TCalendarRow row;
    row.Activo = active;
    row.Tipo = tipo;
    row.Descripcion = "Dentiste";
    row.FechaIniActual = At(2026, 3, 2, 9);
    row.FechaFinActual = At(2026, 3, 2, 10);
    return row;
}

TEST(CalendarItemLook, StatesKindsAndLaterOccurrences) {
    TLookOptions month;
    // A fixed text keeps the expected captions independent of the date formats in force.
    month.TimeText = [](TMs) { return std::string("09:00:00"); };
    // The priority stays readable in the colour: priority 1 gives 0x101.
    month.PriorityColour = [](int priority) { return std::optional<TColour>(0x100 + priority); };
    TLookOptions day = month;
    day.Kind = TPlannerKind::Day;
    // The later start is exactly a week after the rows' FechaIniActual, with the same time of day,
    // so the date alone makes the difference.
    const TMs current = At(2026, 3, 2, 9), later = At(2026, 3, 9, 9);
    const struct {
        const char* Name;
        TCalendarRow Row;
        TMs Start;
        const TLookOptions* Options;
        TColour Track;
        TCompletionDisplay Completion;
        bool FixedPosition, FixedSize;
        std::string Attachment;
    } cases[] = {
        {"pending", Task(0), current, &month, kFuchsia, TCompletionDisplay::None, false, false, ""},
        {"started", Task(1), current, &month, kGreen, TCompletionDisplay::Vertical, false, false, ""},
        {"finished", Task(2), current, &month, kBlue, TCompletionDisplay::None, true, true, ""},
        {"suspended", Task(3), current, &month, kMaroon, TCompletionDisplay::None, true, true, ""},
        {"cancelled", Task(4), current, &month, kBlack, TCompletionDisplay::None, true, true, ""},
        {"unknown state, day planner", Task(9), current, &day, kBlue, TCompletionDisplay::Vertical, true, true, ""},
        {"a later occurrence", Task(1, 1), later, &month, kFuchsia, TCompletionDisplay::None, true, true, "*"},
        {"a single task's start elsewhere", Task(0, 0), later, &month, kFuchsia, TCompletionDisplay::None, false,
         false, ""},
        {"alarm, month", Alarm(true), current, &month, kBlue, TCompletionDisplay::None, false, true, ""},
        {"active alarm, day", Alarm(true), current, &day, kBlue, TCompletionDisplay::None, false, false, ""},
        {"inactive alarm, day", Alarm(false), current, &day, kBlue, TCompletionDisplay::None, false, true, ""},
        {"alarm occurrence", Alarm(true, 1), later, &day, kFuchsia, TCompletionDisplay::None, true, true, "*"},
    };
    // Each look is applied to a fresh one-hour item, so no flag carries over from one row of the
    // table to the next.
    for (const auto& c : cases) {
        TPlannerItem item = Span(c.Start, c.Start + 3600000);
        ApplyItemLook(c.Row, item, *c.Options);
        EXPECT_EQ(item.TrackColour, c.Track) << c.Name;
        EXPECT_EQ(item.Completion, c.Completion) << c.Name;
        EXPECT_EQ(item.FixedPosition, c.FixedPosition) << c.Name;
        EXPECT_EQ(item.FixedSize, c.FixedSize) << c.Name;
        EXPECT_EQ(item.Attachment, c.Attachment) << c.Name;
        // The "*" marks an occurrence other than the row's own, so Current is expected exactly
        // where the attachment is empty, and one column serves both checks.
        EXPECT_EQ(item.Current, c.Attachment.empty()) << c.Name;
    }

    // Starts at the row's own FechaIniActual, so although the alarm repeats (tipo 1) it gets the
    // look of the current occurrence.
    TPlannerItem alarm = Span(current, current);
    ApplyItemLook(Alarm(false, 1), alarm, month);
    EXPECT_EQ(alarm.Shape, TItemShape::Hexagon);
    // An alarm's caption is the time text, a space and the description; the task further down
    // shows its description alone.
    EXPECT_EQ(alarm.Caption, "09:00:00 Dentiste");
    EXPECT_EQ(alarm.CaptionColour, kInactiveAlarmColour);
    EXPECT_EQ(alarm.GradientEnd, kWhite);
    TPlannerItem task = Span(current, current);
    TCalendarRow withImage = Task(1);
    withImage.Image = 7;
    ApplyItemLook(withImage, task, month);
    EXPECT_EQ(task.Shape, TItemShape::Rectangle);
    EXPECT_EQ(task.Caption, "Rapport");
    EXPECT_EQ(task.Percent, 40);
    EXPECT_EQ(task.Image, 7);
    // 0x100 + 1: the caption colour of a task comes from the PriorityColour callback, called here
    // with 1.
    EXPECT_EQ(task.CaptionColour, 0x101u);
    EXPECT_EQ(task.GradientEnd, kNoColour);
}

// Two ways lead to the all-day row: from midnight to 23:59 of one day, or past a midnight, as
// 22:00 to 01:00 does although it lasts three hours. One minute short at the end, or a start at
// 08:00, keeps the alarm among the hours.
TEST(CalendarItemLook, AlarmsGoToTheAllDayRowWhenTheyFillTheirDates) {
    const struct {
        TMs Start, End;
        bool Header;
    } cases[] = {
        {At(2026, 3, 2), At(2026, 3, 2, 23, 59), true},
        {At(2026, 3, 2, 8), At(2026, 3, 2, 23, 59), false},
        {At(2026, 3, 2), At(2026, 3, 2, 23, 58), false},
        {At(2026, 3, 2, 22), At(2026, 3, 3, 1), true},
        {At(2026, 3, 2, 9), At(2026, 3, 2, 9), false},
    };
    for (const auto& c : cases) EXPECT_EQ(AlarmInHeader(c.Start, c.End), c.Header) << c.Start;
}

// A fixed item can be neither moved nor resized in the view. Both rules look at the item's span
// against the shown period, so the same item may be fixed in one view and free in another.
TEST(CalendarItemLook, SpanRulesFixWhatBeganBeforeTheShownPeriod) {
    const struct {
        const char* Name;
        TPlannerItem Item;
        // The month on show, not the item's own. An item is fixed when it began before this month,
        // and also when it touches three calendar months: 20 March to 2 May is fixed even in
        // March, while 28 January to 3 February is free in January.
        int Year, Month;
        bool Fixed;
    } months[] = {
        {"28 Jan to 3 Feb in February", Span(At(2026, 1, 28), At(2026, 2, 3)), 2026, 2, true},
        {"28 Jan to 3 Feb in January", Span(At(2026, 1, 28), At(2026, 2, 3)), 2026, 1, false},
        {"March to May in April", Span(At(2026, 3, 20), At(2026, 5, 2)), 2026, 4, true},
        {"March to May in March", Span(At(2026, 3, 20), At(2026, 5, 2)), 2026, 3, true},
        {"November to January in December", Span(At(2025, 11, 20), At(2026, 1, 5)), 2025, 12, true},
        {"December to January in December", Span(At(2025, 12, 30), At(2026, 1, 2)), 2025, 12, false},
        {"December to January in January", Span(At(2025, 12, 30), At(2026, 1, 2)), 2026, 1, true},
        {"within a month", Span(At(2026, 3, 2), At(2026, 3, 30)), 2026, 3, false},
    };
    // A copy, because the rule writes its flags into the item and the table is const.
    for (auto c : months) {
        ApplyMonthSpanRule(c.Item, c.Year, c.Month);
        EXPECT_EQ(c.Item.FixedPosition && c.Item.FixedSize, c.Fixed) << c.Name;
    }
    const struct {
        const char* Name;
        TPlannerItem Item;
        // The first day on show. An item is fixed if it starts before it or lasts more than 24
        // hours: 09:00 to 10:00 the next day is 25 hours and fixed, 09:00 to 09:00 is exactly 24
        // and stays free.
        TMs FirstDay;
        bool Fixed;
    } days[] = {
        {"22:00 Monday to 02:00 Tuesday from Tuesday", Span(At(2026, 3, 2, 22), At(2026, 3, 3, 2)), At(2026, 3, 3), true},
        {"22:00 Monday to 02:00 Tuesday from Monday", Span(At(2026, 3, 2, 22), At(2026, 3, 3, 2)), At(2026, 3, 2), false},
        {"longer than a day", Span(At(2026, 3, 2, 9), At(2026, 3, 3, 10)), At(2026, 3, 2), true},
        {"a day exactly", Span(At(2026, 3, 2, 9), At(2026, 3, 3, 9)), At(2026, 3, 2), false},
    };
    for (auto c : days) {
        ApplyDaySpanRule(c.Item, c.FirstDay);
        EXPECT_EQ(c.Item.FixedPosition && c.Item.FixedSize, c.Fixed) << c.Name;
    }
}

TEST(PlannerToolbarRules, LabelsCountFromToday) {
    // The formats are shared by the whole process, so the last line of this test sets them back
    // for the tests that follow.
    UtilSistema::SetupDateFormats("dd/MM/yyyy", "HH:mm");
    const TDateTime today = EncodeDate(2026, 1, 15);
    EXPECT_EQ(MonthLabel(2026, 1, today), "  Janvier - 2026 (actuel)");
    EXPECT_EQ(MonthsFromToday(2026, 2, today), 1);
    EXPECT_EQ(MonthsFromToday(2025, 12, today), -1);
    // Counted from year and month numbers, 3 - 1 = 2, although 31 January to 1 March is just 29
    // days.
    EXPECT_EQ(MonthsFromToday(2026, 3, EncodeDate(2026, 1, 31)), 2) << "months, not 30-day spans";
    EXPECT_EQ(MonthLabel(2026, 3, today), "  Mars - 2026 (manque 2 mois)");
    EXPECT_EQ(DayLabel(EncodeDate(2026, 1, 12), today), "  12-jan-2026 (fait 3 jours)");
    EXPECT_EQ(DayLabel(today, today), "  15-jan-2026 (aujourd'hui)");

    // Thursday 15 January 2026: its week starts on Monday 12.
    EXPECT_EQ(WeekMonday(today, 0), EncodeDate(2026, 1, 12));
    EXPECT_EQ(WeekMonday(EncodeDate(2026, 1, 12), 0), EncodeDate(2026, 1, 12));
    // Sunday 18 belongs to the week of Monday 12, and one week on is the 19th. Were Sunday the
    // first day of its week, the answer would be the 25th.
    EXPECT_EQ(WeekMonday(EncodeDate(2026, 1, 18), 1), EncodeDate(2026, 1, 19)) << "a Sunday ends its week";
    EXPECT_EQ(WeekMonday(today, -1), EncodeDate(2026, 1, 5));
    EXPECT_EQ(WeeksFromToday(EncodeDate(2026, 1, 12), today), 0);
    // Measured from the Monday of today's week: 12 to 26 January is 14 days, so 2 weeks. From
    // Thursday 15 it would be 11 days, not a whole number of weeks.
    EXPECT_EQ(WeeksFromToday(EncodeDate(2026, 1, 26), today), 2);
    EXPECT_EQ(WeeksFromToday(EncodeDate(2025, 12, 29), today), -2);
    EXPECT_EQ(WeekLabel(EncodeDate(2026, 1, 26), today, false), "  26-jan-2026 (manque 2 semaines)");
    // The last argument adds the week number. 1 January 2026 is a Thursday, so week 1 starts on 29
    // December and Monday 12 January opens week 3.
    EXPECT_EQ(WeekLabel(EncodeDate(2026, 1, 12), today, true), "  12-jan-2026, semaine 3 (actuel)");
    // Has to be reached even after a failed check; EXPECT carries on where ASSERT would leave the
    // test with the formats still changed.
    UtilSistema::SetupDateFormats();
}

TEST(PlannerToolbarRules, WorkingHoursChooseTheShownAndActiveSlots) {
    // Times of day are fractions of a day, as in a TDateTime.
    const double eight = 8.0 / 24, six = 18.0 / 24;
    const struct {
        const char* Name;
        int Unit;
        bool Only, FitHeight, Record;
        // Slots count from midnight in steps of Unit minutes. DisplayEnd is the last slot shown
        // and ActiveEnd the one after the last active: 18:00 in half hours is slot 36, so working
        // hours alone show 16 to 35 with ActiveEnd 36. In that view ActiveStart is 0.
        TDisplayHours Hours;
    } cases[] = {
        {"working hours only", 30, true, false, true, {30, 16, 35, 0, 36}},
        {"whole day", 30, false, false, true, {30, 0, 47, 16, 36}},
        {"fit height: hours", 30, false, true, true, {60, 0, 23, 8, 18}},
        {"fit height and working hours: the remembered unit", 60, true, true, true, {15, 32, 71, 0, 72}},
        {"fit height, no record: the unit stays", 60, true, true, false, {60, 8, 17, 0, 18}},
        {"quarter hours", 15, false, false, false, {15, 0, 95, 32, 72}},
    };
    for (const auto& c : cases) {
        // The final 15 is the remembered unit. It replaces the current one when fit height,
        // working hours only and a record come together; fit height over the whole day goes to 60
        // instead.
        const TDisplayHours hours = WorkingHours(c.Unit, eight, six, c.Only, c.FitHeight, c.Record, 15);
        EXPECT_EQ(hours.Unit, c.Hours.Unit) << c.Name;
        EXPECT_EQ(hours.DisplayStart, c.Hours.DisplayStart) << c.Name;
        EXPECT_EQ(hours.DisplayEnd, c.Hours.DisplayEnd) << c.Name;
        EXPECT_EQ(hours.ActiveStart, c.Hours.ActiveStart) << c.Name;
        EXPECT_EQ(hours.ActiveEnd, c.Hours.ActiveEnd) << c.Name;
    }
    // Halves go to the even slot: 08:15 in half hours is slot 16.5.
    EXPECT_EQ(WorkingHours(30, 8.25 / 24, six, true, false, true, 30).DisplayStart, 16);
    // 08:45 is slot 17.5 and goes up to 18, while 16.5 above went down to 16, so neither plain
    // rounding up nor plain rounding down passes both checks.
    EXPECT_EQ(WorkingHours(30, 8.75 / 24, six, true, false, true, 30).DisplayStart, 18);
}

TEST(PlannerToolbarRules, SelectedCellsGiveTheNewItemsSpan) {
    TPlannerPeriod march;
    march.Mode = TPlannerMode::Month;
    march.Year = 2026;
    march.Month = 3;
    const TPlannerLayout month(march, {}, {});
    TPlannerPeriod days;
    days.Mode = TPlannerMode::MultiDay;
    days.FirstDay = At(2026, 3, 2);
    days.Days = 2;
    days.Unit = 60;
    // The last row shown, counted in: with 60-minute rows the day has rows 0 to 23.
    days.DisplayEnd = 23;
    const TPlannerLayout day(days, {}, {});
    // Column 0, rows 2 to 4, counted from zero. In the month layout a row is a day, so this is 3
    // to 5 March.
    const TCellSelection third{0, 2, 4};

    const auto task = MonthNewTask(month, third);
    ASSERT_TRUE(task);
    EXPECT_EQ(recurrence::ToMs(task->Start), At(2026, 3, 3));
    EXPECT_EQ(recurrence::ToMs(task->End), At(2026, 3, 5));
    const auto alarm = MonthNewAlarm(month, third);
    ASSERT_TRUE(alarm);
    EXPECT_EQ(recurrence::ToMs(alarm->Start), At(2026, 3, 3));
    // A month selection gives an alarm its start alone; -1 stands for no end, whatever the number
    // of rows selected.
    EXPECT_EQ(alarm->End, -1);
    const auto pages = MultiMonthNewItem(month, third);
    EXPECT_EQ(recurrence::ToMs(pages->End), At(2026, 3, 5));
    EXPECT_FALSE(MonthNewTask(month, {}).has_value());
    // Row 30 is 31 March but row 31 has no date, and one cell outside the month is enough to
    // refuse the whole selection.
    EXPECT_FALSE(MonthNewTask(month, {0, 30, 31}).has_value()) << "no 32 March";

    // Row 23 would end at midnight of the next day; the end is held at 23:59 so that the item
    // stays within its own day.
    const auto lastHour = DayNewItem(day, {1, 23, 23});
    ASSERT_TRUE(lastHour);
    EXPECT_EQ(recurrence::ToMs(lastHour->Start), At(2026, 3, 3, 23));
    EXPECT_EQ(recurrence::ToMs(lastHour->End), At(2026, 3, 3, 23, 59));
    const auto morning = DayNewItem(day, {0, 9, 10});
    EXPECT_EQ(recurrence::ToMs(morning->Start), At(2026, 3, 2, 9));
    // The end is that of the last selected row: rows 9 and 10 run from 09:00 to 11:00.
    EXPECT_EQ(recurrence::ToMs(morning->End), At(2026, 3, 2, 11));
    EXPECT_FALSE(DayNewItem(day, {2, 9, 10}).has_value()) << "outside the shown days";
}

TEST(PlannerToolbarRules, TheFirstBusyRowIsTheEarliestTimeOfDay) {
    EXPECT_FALSE(FirstBusyRow({}, 30, 0).has_value());
    const std::vector<TPlannerItem> items = {Span(At(2026, 3, 3, 14), At(2026, 3, 3, 15)),
                                             Span(At(2026, 3, 2, 9, 45), At(2026, 3, 2, 11)),
                                             Span(At(2026, 3, 4, 10), At(2026, 3, 4, 11))};
    // 09:45 is 585 minutes, and 585 / 30 = 19.5 gives row 19, the row that contains the start;
    // with 60-minute rows 9.75 gives 9.
    EXPECT_EQ(FirstBusyRow(items, 30, 0), 19);
    EXPECT_EQ(FirstBusyRow(items, 60, 0), 9);
    // The last argument is the first row shown, and the result counts from it: 19 - 16 = 3.
    EXPECT_EQ(FirstBusyRow(items, 30, 16), 3);
}

TEST(PlannerToolbarRules, PrintTexts) {
    // Without a name the colon goes too, leaving just the month in the brackets.
    EXPECT_EQ(MonthPrintTitle(2026, 3, ""), "Planificateur mensuel [Mars 2026]");
    EXPECT_EQ(MonthPrintTitle(2026, 3, "Tâches"), "Planificateur mensuel [Tâches: Mars 2026]");
    // Three blank lines come first, then both texts on one line with twenty spaces between them.
    // With an empty second text, as below, the spaces are dropped as well.
    EXPECT_EQ(PrintHeaderLines("T", "Vesora"), (std::vector<std::string>{"", "", "", "T" + std::string(20, ' ') + "Vesora"}));
    EXPECT_EQ(PrintHeaderLines("T", ""), (std::vector<std::string>{"", "", "", "T"}));
    EXPECT_TRUE(PrintFooterLines("", 0).empty());
    const auto footer = PrintFooterLines("Pied", EncodeDate(2026, 3, 2) + EncodeTime(9, 30, 0, 0));
    ASSERT_EQ(footer.size(), 2u);
    EXPECT_EQ(footer[0], "");
    // 4 characters of text and 20 spaces make 24; the date text begins after them.
    EXPECT_EQ(footer[1].substr(0, 24), "Pied" + std::string(20, ' '));
    EXPECT_NE(footer[1].find("2026"), std::string::npos);
    // rfind from position 0 can match only at the start, so this checks how the title begins and
    // leaves the rest of it open.
    EXPECT_EQ(DayPrintTitle(EncodeDate(2026, 3, 2), true).rfind("Planificateur hebdomadaire [Lundi, 2 mars 2026", 0), 0u);
    EXPECT_EQ(DayPrintTitle(EncodeDate(2026, 3, 2), false).rfind("Planificateur journalier [", 0), 0u);
}

// The settings blocks lie at their offsets in the option record's bytes.
TEST(PlannerToolbarRules, SettingsGoToTheirBlocksAndBack) {
    auto record = std::make_unique<TOptionRecord>();
    // Zeroed bytes make each block's first byte 0, which marks it as not yet written.
    std::memset(record->Bytes().data(), 0, TOptionRecord::Size);
    // FitWidth comes back true although its byte is 0, so the value is the default and not what
    // the block holds.
    EXPECT_EQ(ReadMonthSettings(&record->MonthPlanner, true).FitWidth, true) << "an invalid block: defaults";
    WriteMonthSettings(record->MonthPlanner, {false, true, 321});
    const std::uint8_t* bytes = record->Bytes().data();
    // Writing sets the leading byte to 1; from then on the block's own values are read.
    EXPECT_EQ(bytes[58928], 1);
    EXPECT_EQ(bytes[58929], 0);
    EXPECT_EQ(bytes[58930], 1);
    std::int32_t width = 0;
    // The width lies at an odd offset, right after three single bytes, so it is copied out rather
    // than read through an int pointer.
    std::memcpy(&width, bytes + 58931, 4);
    EXPECT_EQ(width, 321);
    const TMonthToolbarSettings month = ReadMonthSettings(&record->MonthPlanner, true);
    EXPECT_EQ(month.FitWidth, false);
    EXPECT_EQ(month.FitHeight, true);
    EXPECT_EQ(month.ColumnWidth, 321);
    // The block still holds 321, but when settings are not remembered the default width of 200 is
    // used.
    EXPECT_EQ(ReadMonthSettings(&record->MonthPlanner, false).ColumnWidth, 200) << "not remembered";

    // The day and week planners share one block layout at two places in the record, so the same
    // checks run on both.
    for (const std::size_t offset : {std::size_t(57862), std::size_t(58395)}) {
        TPlannerBlock& block = offset == 57862 ? record->DayPlanner : record->WeekPlanner;
        TDayToolbarSettings day;
        day.Days = 4;
        day.WorkingHoursOnly = true;
        day.Occupation = false;
        day.FitWidth = false;
        day.FitHeight = true;
        day.FirstBusyHour = false;
        day.SevenDays = true;
        day.ColumnWidth = 150;
        day.TopRow = 12;
        WriteDaySettings(block, day);
        // The calendar window's copies of the options.
        block.WorkStartApplied = 7.0 / 24;
        block.WorkEndApplied = 17.0 / 24;
        block.OccupancyModeApplied = 1;
        std::int32_t days = 0, top = 0, column = 0;
        std::memcpy(&days, bytes + offset + 1, 4);
        // TopRow fills bytes 23 to 26 and ColumnWidth 29 to 32, which is why the single-byte flags
        // between and after them sit at 27, 28 and 33. Moving one field shifts the rest and makes
        // records already stored unreadable.
        std::memcpy(&top, bytes + offset + 23, 4);
        std::memcpy(&column, bytes + offset + 29, 4);
        EXPECT_EQ(bytes[offset], 1);
        EXPECT_EQ(days, 4);
        EXPECT_EQ(bytes[offset + 5], 1);
        EXPECT_EQ(bytes[offset + 22], 0);
        EXPECT_EQ(top, 12);
        EXPECT_EQ(bytes[offset + 27], 0);
        EXPECT_EQ(bytes[offset + 28], 1);
        EXPECT_EQ(column, 150);
        EXPECT_EQ(bytes[offset + 33], 1);
        EXPECT_EQ(bytes[offset + 34], 0);
        const TDayToolbarSettings read = ReadDaySettings(&block, true, offset == 58395);
        // SevenDays is set in both blocks, but it turns the stored 4 days into 7 only when the
        // last argument asks for the week planner.
        EXPECT_EQ(read.Days, offset == 58395 ? 7 : 4);
        EXPECT_TRUE(read.WorkingHoursOnly);
        EXPECT_FALSE(read.Occupation);
        EXPECT_TRUE(read.FitHeight);
        EXPECT_EQ(read.TopRow, 12);
        EXPECT_TRUE(read.WorkingDayBasis);
        EXPECT_DOUBLE_EQ(read.WorkStart, 7.0 / 24);
        // Not remembered: the first show's targets, with the record's hours.
        const TDayToolbarSettings fresh = ReadDaySettings(&block, false, false);
        // Each toolbar value checked here is the opposite of, or differs from, the one just
        // stored, so a stored value that slipped through would show.
        EXPECT_EQ(fresh.Days, 2);
        EXPECT_FALSE(fresh.WorkingHoursOnly);
        EXPECT_TRUE(fresh.Occupation && fresh.FitWidth && fresh.FirstBusyHour);
        EXPECT_FALSE(fresh.FitHeight || fresh.SevenDays);
        EXPECT_DOUBLE_EQ(fresh.WorkEnd, 17.0 / 24);
    }
    // With no block at all the week planner starts with 5 days, even though the settings are to be
    // remembered.
    EXPECT_EQ(ReadDaySettings(nullptr, true, true).Days, 5);
}

}  // namespace
}  // namespace vesora::planners

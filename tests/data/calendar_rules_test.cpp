// The record rules of alarms and tasks on the data module's in-memory
// datasets, with the program's clock set by the test: the next activation
// (single alarms switched off when late, series from their origin, ends,
// exceptions, postponements), the planner dates and series bounds, the key
// dates and colours of tasks.
#include <gtest/gtest.h>

#include "tests/data/calendar_fixture.h"
#include "tests/data/module_fixture.h"

namespace vesora::testing {
namespace {

// Each test writes a record field by field, posts it, and reads back what the rules made of it,
// with Host.Clock standing in for the current time. Adding and changing go through one open
// dataset for alarms and one for tasks, so every reference to alarms sees whichever alarm record
// is current. A test that needs time to pass moves the clock, either directly or through Fire,
// before it posts again. Calls reaching the host collect in Log, which is cleared just before the
// post under test, and message boxes collect in Boxes.
class CalendarRules : public TModuleFixture {
protected:
    // A Monday at 09:00; the expected dates below count from this moment unless a test moves the
    // clock.
    CalendarRules() { Host.Clock = At(2012, 3, 5, 9, 0); }

    // Opens the dataset on first use and returns the same object each time, still on its current
    // record.
    TDataSet& Alarms() {
        TDataSet& alarms = Data("QryAvisos");
        if (!alarms.Active()) alarms.Open();
        return alarms;
    }
    TDataSet& Tasks() {
        TDataSet& tasks = Data("QryTareas");
        if (!tasks.Active()) tasks.Open();
        return tasks;
    }

    // A new alarm, active, single unless the values say otherwise.
    TDataSet& AddAlarm(const TValues& values) {
        // The returned reference is not tied to the new record: the next AddAlarm moves it on to
        // another one, so anything needed from the old record must be read first.
        TDataSet& alarms = Alarms();
        alarms.Append();
        // LastId is incremented before use and shared with the task tests, so no two records added
        // in one test have the same IdRegistro.
        Fill(alarms, {{"IdRegistro", Variant(++LastId)}, {"FActivo", true}, {"Tipo", Variant(0)},
                      {"Prioridad", Variant(1)}, {"Accion", Variant(0)}, {"Descripcion", "Dentiste"}});
        // The caller's values go in after the defaults and win over them; a null value clears the
        // field.
        Fill(alarms, values);
        alarms.Post();
        return alarms;
    }
    // Edits the current alarm or task and posts it.
    void Change(TDataSet& record, const TValues& values) {
        // Works on the current record only, which is the one added or changed last. The fields are
        // written in name order, since TValues is a map, and not in the order the test lists them.
        record.Edit();
        Fill(record, values);
        record.Post();
    }
    // The alarm timer's re-post once the activation has come.
    void Fire(TDataSet& alarm) {
        // A TDateTime counts days, so 1.0 / 86400 is one second. The extra second matters: an
        // alarm due at the very second of the clock still counts as ahead, so the clock has to be
        // past it before a post moves the series on. No field is changed; the post alone does the
        // work.
        Host.Clock = alarm.FieldByName("Fecha")->AsDateTime() + alarm.FieldByName("Hora")->AsDateTime() + 1.0 / 86400;
        alarm.Edit();
        alarm.Post();
    }
    // Reads "-" when Fecha is null; Hora is not looked at for that.
    std::string Activation(TDataSet& alarm) { return Moment(alarm, "Fecha", "Hora"); }
    std::string Start(TDataSet& alarm) { return Moment(alarm, "FechaIni", "HoraIni"); }
    // For date-time fields only, since Text reads the field through AsDateTime; rules and other
    // text go through Memo.
    std::string Field(TDataSet& record, const char* name) { return Text(*record.FieldByName(name)); }
    // A null field reads "-" and an empty text reads as empty, so the two can be told apart in an
    // expectation.
    std::string Memo(TDataSet& record, const char* name) {
        return record.FieldByName(name)->IsNull() ? "-" : record.FieldByName(name)->AsString();
    }

    // Built after the TModuleFixture base and before the constructor's body, and destroyed before
    // the base, so the default options hold for the whole test body and a test may change them
    // freely.
    TDefaultOptions Options;
    std::int32_t LastId = 0;
};

// --- The next activation ---------------------------------------------------------------------------------

TEST_F(CalendarRules, NextActivationOfANewAlarm) {
    // The hourly case shows the counting from the origin: 5 March 2002 to 5 March 2012 is 3653
    // days or 87672 hours, so 09:30 today is 2 hours past a multiple of 5 and the next occurrence
    // comes 3 hours later, at 12:30. The exception cases give midnight for occurrences at 08:00 or
    // 10:00, so an exception takes out the occurrence of that day whatever its time.
    struct TCase {
        const char* Name;
        int Tipo;
        // An empty text is stored as a null mRecurrencia.
        const char* Rule;
        TDateTime Start;
        TDateTime Activation;  // 0: empty
        // Also the expected FechaIniActual, as the planner item sits on the activation.
        const char* Expected;
        bool Active;
        const char* ExpectedStart;
    } const cases[] = {
        // now is 5 March 2012 09:00
        {"single, its moment passed", 0, "", At(2012, 3, 4, 8), 0, "2012-03-04 08:00:00", false, "2012-03-04 08:00:00"},
        {"single, later today", 0, "", At(2012, 3, 5, 9, 1), 0, "2012-03-05 09:01:00", true, "2012-03-05 09:01:00"},
        {"single, its activation a minute ahead", 0, "", At(2012, 3, 1, 7), At(2012, 3, 5, 9, 1),
         "2012-03-05 09:01:00", true, "2012-03-05 09:01:00"},
        {"single, at this very second", 0, "", At(2012, 3, 5, 9), 0, "2012-03-05 09:00:00", true,
         "2012-03-05 09:00:00"},
        {"daily from a week ago", 1, "RRULE:FREQ=DAILY", At(2012, 2, 27, 8), 0, "2012-03-06 08:00:00", true,
         "2012-03-06 08:00:00"},
        {"daily, its first occurrence ahead", 1, "RRULE:FREQ=DAILY", At(2012, 3, 7, 8), 0, "2012-03-07 08:00:00",
         true, "2012-03-07 08:00:00"},
        {"hourly from ten years ago", 1, "RRULE:FREQ=HOURLY;INTERVAL=5", At(2002, 3, 5, 9, 30), 0,
         "2012-03-05 12:30:00", true, "2012-03-05 12:30:00"},
        {"working days, Monday's gone by", 1, "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", At(2012, 2, 1, 8), 0,
         "2012-03-06 08:00:00", true, "2012-03-06 08:00:00"},
        {"monthly from 31 January", 1, "RRULE:FREQ=MONTHLY", At(2012, 1, 31, 8), 0, "2012-03-31 08:00:00", true,
         "2012-03-31 08:00:00"},
        {"until in the past", 1, "RRULE:FREQ=DAILY;UNTIL=20120301T000000", At(2012, 2, 20, 8), 0,
         "2012-02-20 08:00:00", false, "2012-02-20 08:00:00"},
        {"count used up", 1, "RRULE:FREQ=DAILY;COUNT=3", At(2012, 2, 20, 8), 0, "2012-02-20 08:00:00", false,
         "2012-02-20 08:00:00"},
        {"every occurrence left an exception", 1,
         "RRULE:FREQ=DAILY;COUNT=2#EXDATES:20120305T000000/20120306T000000", At(2012, 3, 5, 10), 0,
         "2012-03-05 10:00:00", false, "2012-03-05 10:00:00"},
        {"the next occurrence an exception", 1, "RRULE:FREQ=DAILY#EXDATES:20120306T000000/20120306T000000",
         At(2012, 3, 1, 8), 0, "2012-03-07 08:00:00", true, "2012-03-07 08:00:00"},
    };
    Alarms();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Drops what earlier cases logged, so the host calls checked below come from this post
        // alone.
        Log.clear();
        // The fields hold day and time apart: std::floor gives the whole day and the remainder the
        // time. With Activation 0 both Fecha and Hora stay null and the post has to work out the
        // activation from the start and the rule.
        TDataSet& alarm = AddAlarm({{"Tipo", Variant(c.Tipo)},
                                    {"mRecurrencia", *c.Rule ? Variant(c.Rule) : Variant::Null()},
                                    {"FechaIni", When(std::floor(c.Start))},
                                    {"HoraIni", When(c.Start - std::floor(c.Start))},
                                    {"Fecha", c.Activation ? When(std::floor(c.Activation)) : Variant::Null()},
                                    {"Hora", c.Activation ? When(c.Activation - std::floor(c.Activation))
                                                          : Variant::Null()}});
        EXPECT_EQ(Activation(alarm), c.Expected);
        EXPECT_EQ(alarm.FieldByName("FActivo")->AsBoolean(), c.Active);
        // The start moves along with a series: daily from 27 February, the alarm ends up with its
        // start on 6 March, while MinTime below keeps 27 February.
        EXPECT_EQ(Start(alarm), c.ExpectedStart);
        EXPECT_EQ(Field(alarm, "FechaIniActual"), c.Expected);
        // A single alarm that is late is switched off too, but it has no rule to set aside and the
        // host hears nothing of it.
        const bool endedSeries = c.Tipo == 1 && !c.Active;
        // A series with nothing left is set aside and the main window told.
        EXPECT_EQ(Memo(alarm, "mRecurrencia"), endedSeries || !*c.Rule ? "-" : c.Rule);
        EXPECT_EQ(Memo(alarm, "mRecurrenciaBk"), endedSeries ? c.Rule : "-");
        EXPECT_EQ(HostCalls(Log), endedSeries ? TLog{"alarm deactivated 2"} : TLog{});
        // MinTime is the origin that COUNT and INTERVAL are counted from, so it must stay at the
        // first start even after the start fields have moved on or the series has ended.
        if (c.Tipo == 1) {
            EXPECT_EQ(Field(alarm, "MinTime"), Text(c.Start));
        }
    }
}

TEST_F(CalendarRules, OutsideEditingTheActivationIsRefused) {
    TDataSet& alarm = AddAlarm({{"FechaIni", When(At(2012, 3, 6))}, {"HoraIni", When(EncodeTime(8, 0, 0, 0))}});
    // AddAlarm has already posted, so the record is no longer being edited here.
    Module->UpdateAlarmActivation(alarm);
    // An assertion that stops the test, because the next lines index the first box.
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].title, "Erreur");
    EXPECT_EQ(Boxes.Shown[0].message, "La base de données n'est pas en mode édition");
    // The refusal leaves the record as it was.
    EXPECT_EQ(Activation(alarm), "2012-03-06 08:00:00");
}

// The alarm timer re-posts a fired alarm: a series moves from occurrence to
// occurrence, counted from its first one, and ends with its count.
TEST_F(CalendarRules, ASeriesCountsFromItsOriginAndEnds) {
    TDataSet& alarm = AddAlarm({{"Tipo", Variant(1)},
                                {"mRecurrencia", "RRULE:FREQ=DAILY;COUNT=3"},
                                {"FechaIni", When(At(2012, 3, 5))},
                                {"HoraIni", When(EncodeTime(10, 0, 0, 0))}});
    std::vector<std::string> fired{Activation(alarm)};
    Log.clear();
    // The limit of 5 keeps a series that fails to end from looping for ever; with COUNT=3 the
    // third Fire switches the alarm off and the loop stops by itself.
    for (int i = 0; i < 5 && alarm.FieldByName("FActivo")->AsBoolean(); ++i) {
        Fire(alarm);
        fired.push_back(Activation(alarm));
    }
    // The last date appears twice: at 10:00:01 on 7 March there is no fourth occurrence to go to,
    // so the alarm is switched off with its activation left on the third.
    EXPECT_EQ(fired, (std::vector<std::string>{"2012-03-05 10:00:00", "2012-03-06 10:00:00", "2012-03-07 10:00:00",
                                               "2012-03-07 10:00:00"}));
    EXPECT_FALSE(alarm.FieldByName("FActivo")->AsBoolean());
    EXPECT_EQ(Memo(alarm, "mRecurrenciaBk"), "RRULE:FREQ=DAILY;COUNT=3");
    EXPECT_EQ(HostCalls(Log), TLog{"alarm deactivated 2"});
    EXPECT_EQ(Field(alarm, "MinTime"), "2012-03-05 10:00:00");

    // Switched on again: the count is still used up.
    Log.clear();
    // Clearing Fecha asks the post for a new activation. The origin is still 5 March, so the three
    // occurrences are all behind the clock and the alarm goes off again at once.
    Change(alarm, {{"FActivo", true}, {"Fecha", Variant::Null()}});
    EXPECT_FALSE(alarm.FieldByName("FActivo")->AsBoolean());
    EXPECT_EQ(HostCalls(Log), TLog{"alarm deactivated 2"});
}

// Each occurrence is placed from the day of the origin and not from the one before. From 31
// January the February alarm falls on the 29th, but March returns to the 31st; stepping from the
// previous date would stay on the 29th for good. In the same way 29 February gives the 28th until
// 2028.
TEST_F(CalendarRules, MonthEndsAnd29FebruaryKeepTheirDay) {
    struct TCase {
        const char* Rule;
        TDateTime Start;
        std::vector<std::string> Expected;
    } const cases[] = {
        {"RRULE:FREQ=MONTHLY", At(2024, 1, 31, 9),
         {"2024-01-31 09:00:00", "2024-02-29 09:00:00", "2024-03-31 09:00:00", "2024-04-30 09:00:00"}},
        {"RRULE:FREQ=YEARLY", At(2024, 2, 29, 7),
         {"2024-02-29 07:00:00", "2025-02-28 07:00:00", "2026-02-28 07:00:00", "2027-02-28 07:00:00",
          "2028-02-29 07:00:00"}},
    };
    for (const TCase& c : cases) {
        // A day before the start, so that the first occurrence is still ahead when the alarm is
        // added.
        Host.Clock = c.Start - 1;
        TDataSet& alarm = AddAlarm({{"Tipo", Variant(1)},
                                    {"mRecurrencia", c.Rule},
                                    {"FechaIni", When(std::floor(c.Start))},
                                    {"HoraIni", When(c.Start - std::floor(c.Start))}});
        std::vector<std::string> fired{Activation(alarm)};
        // These rules have no end, so the number of expected dates is what stops the loop.
        while (fired.size() < c.Expected.size()) {
            Fire(alarm);
            fired.push_back(Activation(alarm));
        }
        EXPECT_EQ(fired, c.Expected) << c.Rule;
    }
}

// What keeps the series' origin and what starts the series again.
TEST_F(CalendarRules, TheOriginFollowsTheStartOnlyWhenTheSeriesChanges) {
    // Adds a fresh alarm for each case and sets the clock back, because Fire has moved it. The
    // pointer stays good after the return since it refers to the module's dataset and not to a
    // local object.
    auto make = [&] {
        Host.Clock = At(2012, 3, 5, 9);
        TDataSet& alarm = AddAlarm({{"Tipo", Variant(1)},
                                    {"mRecurrencia", "RRULE:FREQ=DAILY;COUNT=5"},
                                    {"FechaIni", When(At(2012, 3, 5))},
                                    {"HoraIni", When(EncodeTime(10, 0, 0, 0))}});
        // Leaves the start and the origin apart, at 6 and 5 March, so the cases can tell which of
        // the two MinTime follows.
        Fire(alarm);  // now on 6 March 10:00
        EXPECT_EQ(Activation(alarm), "2012-03-06 10:00:00");
        return &alarm;
    };
    // A changed start or a really different rule makes the current start the new origin. Notes,
    // exceptions and another way of writing the same rule, in case or spacing, leave it alone. An
    // origin from the caller is kept when it lies before the start, as 4 March does, but 9 March
    // is later than the start on 6 March and gives way to it.
    struct TCase {
        const char* Name;
        // Where Fecha is null the post works out the activation afresh. The first exception case
        // shows that this is not needed when the exception hits the pending occurrence: the
        // activation still moves from 6 to 7 March.
        TValues Change;
        const char* MinTime;
        const char* Activation;
    } const cases[] = {
        {"notes edited", {{"Notas", "Apporter le dossier"}}, "2012-03-05 10:00:00", "2012-03-06 10:00:00"},
        {"start moved by the editor", {{"HoraIni", When(EncodeTime(11, 0, 0, 0))}, {"Fecha", Variant::Null()}},
         "2012-03-06 11:00:00", "2012-03-06 11:00:00"},
        {"rule changed by the editor",
         {{"mRecurrencia", "RRULE:FREQ=DAILY;COUNT=2;INTERVAL=2"}, {"Fecha", Variant::Null()}},
         "2012-03-06 10:00:00", "2012-03-06 10:00:00"},
        {"rule written in another case, start as stored",
         {{"mRecurrencia", "rrule:freq=daily; count=5"}, {"Fecha", Variant::Null()}}, "2012-03-05 10:00:00",
         "2012-03-06 10:00:00"},
        {"exception added on the next occurrence",
         {{"mRecurrencia", "RRULE:FREQ=DAILY;COUNT=5#EXDATES:20120306T000000/20120306T000000"}},
         "2012-03-05 10:00:00", "2012-03-07 10:00:00"},
        {"exception elsewhere",
         {{"mRecurrencia", "RRULE:FREQ=DAILY;COUNT=5#EXDATES:20120308T000000/20120308T000000"}},
         "2012-03-05 10:00:00", "2012-03-06 10:00:00"},
        {"origin given by the caller", {{"MinTime", When(At(2012, 3, 4, 10))}, {"Fecha", Variant::Null()}},
         "2012-03-04 10:00:00", "2012-03-06 10:00:00"},
        {"origin later than the start", {{"MinTime", When(At(2012, 3, 9, 10))}, {"Fecha", Variant::Null()}},
         "2012-03-06 10:00:00", "2012-03-06 10:00:00"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDataSet& alarm = *make();
        Change(alarm, c.Change);
        EXPECT_EQ(Field(alarm, "MinTime"), c.MinTime);
        EXPECT_EQ(Activation(alarm), c.Activation);
        EXPECT_TRUE(alarm.FieldByName("FActivo")->AsBoolean());
    }

    // A copy starts its own series.
    TDataSet& alarm = *make();
    // A null MinTime is what makes the copy a series of its own; carrying over 5 March would use
    // up one of its five occurrences.
    TValues copy{{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=DAILY;COUNT=5"}, {"MinTime", Variant::Null()}};
    // Read before AddAlarm, which appends to the same dataset and so takes alarm off the record
    // being copied.
    for (const char* name : {"FechaIni", "HoraIni"}) copy[name] = alarm.FieldByName(name)->Value();
    TDataSet& copied = AddAlarm(copy);
    EXPECT_EQ(Field(copied, "MinTime"), "2012-03-06 10:00:00");
    // Its count starts again: five days from 6 March.
    EXPECT_EQ(Text(copied.FieldByName("MaxTime")->AsDateTime()), "2012-03-10 10:01:00");
}

// A postponement lands its minutes after the post, to the second, whatever
// the milliseconds of now; an exception never moves it.
TEST_F(CalendarRules, APostponementLandsToTheSecond) {
    // The last value crosses midnight: 23:55:01 plus ten minutes is 00:05:01 on 6 March.
    for (TDateTime now : {At(2012, 3, 5, 14, 3, 27, 600), At(2012, 3, 5, 14, 3, 27, 0), At(2012, 3, 5, 14, 3, 27, 999),
                          At(2012, 3, 5, 23, 55, 1, 1)}) {
        Host.Clock = now;
        TDataSet& alarm = AddAlarm({{"Tipo", Variant(1)},
                                    {"mRecurrencia", "RRULE:FREQ=DAILY"},
                                    {"FechaIni", When(At(2012, 3, 1))},
                                    {"HoraIni", When(EncodeTime(8, 0, 0, 0))}});
        Host.Clock = now;
        // Retraso is a fraction of a day, so 10.0 / 1440 is ten minutes. They count from the clock
        // and not from the 08:00 written here: 14:03:27.600 gives 14:13:27.
        Change(alarm, {{"Fecha", When(At(2012, 3, 5))}, {"Hora", When(EncodeTime(8, 0, 0, 0))},
                       {"Retraso", Variant(10.0 / 1440)}});
        const TTimeStamp stamp = DateTimeToTimeStamp(now);
        // The expected value drops the milliseconds of now before adding the delay, since
        // stamp.Time is in milliseconds of the day.
        EXPECT_EQ(Activation(alarm), Text(TimeStampToDateTime({stamp.Time - stamp.Time % 1000, stamp.Date}) +
                                          10.0 / 1440))
            << Text(now);
        // The post uses the delay up, so a later post has none left to apply.
        EXPECT_EQ(alarm.FieldByName("Retraso")->AsFloat(), 0);
        // The series itself stays where it was.
        EXPECT_EQ(Start(alarm), "2012-03-06 08:00:00");
    }
    // The current record is the last one of the loop, postponed to 00:05:01 on 6 March.
    TDataSet& alarm = Alarms();
    const std::string postponed = Activation(alarm);
    // The exception names the very day the postponed activation falls on, the case most likely to
    // move it by mistake.
    Change(alarm, {{"mRecurrencia", "RRULE:FREQ=DAILY#EXDATES:20120306T000000/20120306T000000"}});
    EXPECT_EQ(Activation(alarm), postponed);
}

TEST_F(CalendarRules, ASinglePostponementMovesTheStartToo) {
    Host.Clock = At(2012, 3, 5, 14, 3, 27, 600);
    // The activation at 14:00 is already past, and without the delay the post would switch the
    // alarm off as late.
    TDataSet& alarm = AddAlarm({{"FechaIni", When(At(2012, 3, 5))}, {"HoraIni", When(EncodeTime(14, 0, 0, 0))},
                                {"Fecha", When(At(2012, 3, 5))}, {"Hora", When(EncodeTime(14, 0, 0, 0))},
                                {"Retraso", Variant(10.0 / 1440)}});
    EXPECT_EQ(Activation(alarm), "2012-03-05 14:13:27");
    // Unlike a series, a single alarm has no occurrence to keep, so its start goes with the
    // activation.
    EXPECT_EQ(Start(alarm), "2012-03-05 14:13:27");
    EXPECT_TRUE(alarm.FieldByName("FActivo")->AsBoolean());
}

// The planner item of an alarm lasts as it was stored, or the option's
// minutes when it had no length.
TEST_F(CalendarRules, PlannerDatesAndSeriesBounds) {
    TDataSet& alarm = AddAlarm({{"FechaIni", When(At(2012, 3, 6))}, {"HoraIni", When(EncodeTime(8, 0, 0, 0))}});
    EXPECT_EQ(Field(alarm, "FechaFinActual"), "2012-03-06 08:01:00");
    EXPECT_EQ(Field(alarm, "MinTime"), "2012-03-06 08:00:00");
    EXPECT_EQ(Field(alarm, "MaxTime"), "2012-03-06 08:01:00");
    // Holds for the rest of the test. The item stored with one minute keeps that length at the
    // next post; only items without a length take the 30 minutes.
    Comun::Options().edMinutosAvisoPlanner = 30;
    Change(alarm, {{"Descripcion", "Dentiste, Dr Roux"}});
    EXPECT_EQ(Field(alarm, "FechaFinActual"), "2012-03-06 08:01:00");
    // An end equal to the start is a length of zero, so the option's minutes apply and 08:00
    // becomes 08:30.
    Change(alarm, {{"FechaFinActual", When(At(2012, 3, 6, 8))}});
    EXPECT_EQ(Field(alarm, "FechaFinActual"), "2012-03-06 08:30:00");
    Change(alarm, {{"FechaFinActual", When(At(2012, 3, 6, 9, 15))}});
    EXPECT_EQ(Field(alarm, "FechaFinActual"), "2012-03-06 09:15:00");

    // A periodic alarm spans its series; hidden or switched off, its current item.
    TDataSet& series = AddAlarm({{"Tipo", Variant(1)},
                                 {"mRecurrencia", "RRULE:FREQ=WEEKLY;COUNT=4"},
                                 {"FechaIni", When(At(2012, 3, 6))},
                                 {"HoraIni", When(EncodeTime(8, 0, 0, 0))}});
    // Four weekly items start on 6, 13, 20 and 27 March; the bound is the end of the last one, 30
    // minutes after 08:00.
    EXPECT_EQ(Field(series, "MaxTime"), "2012-03-27 08:30:00");
    // Hiding moves the rule into mRecurrenciaBk rather than deleting it, which is what lets the
    // later change to false bring the whole series back.
    Change(series, {{"fOcultarRecurrencia", true}});
    EXPECT_EQ(Field(series, "MaxTime"), "2012-03-06 08:30:00");
    EXPECT_EQ(Memo(series, "mRecurrencia"), "-");
    EXPECT_EQ(Memo(series, "mRecurrenciaBk"), "RRULE:FREQ=WEEKLY;COUNT=4");
    EXPECT_EQ(Field(series, "MinTime"), "2012-03-06 08:00:00");
    Change(series, {{"fOcultarRecurrencia", false}});
    EXPECT_EQ(Memo(series, "mRecurrencia"), "RRULE:FREQ=WEEKLY;COUNT=4");
    EXPECT_EQ(Memo(series, "mRecurrenciaBk"), "-");
    EXPECT_EQ(Field(series, "MaxTime"), "2012-03-27 08:30:00");

    // A single alarm carries no rule and never hides anything.
    Change(series, {{"Tipo", Variant(0)}, {"FNoAvisarCaducado", true}});
    EXPECT_EQ(Memo(series, "mRecurrencia"), "-");
    // The change above asked for true, so false here means the post itself resets it for a single
    // alarm.
    EXPECT_FALSE(series.FieldByName("FNoAvisarCaducado")->AsBoolean());
    EXPECT_FALSE(series.FieldByName("fOcultarRecurrencia")->AsBoolean());
    EXPECT_EQ(Field(series, "MinTime"), Field(series, "FechaIniActual"));
}

TEST_F(CalendarRules, NewAlarmDefaults) {
    TDataSet& alarms = Alarms();
    alarms.Append();
    // Called on an appended record that has not been posted, so the values seen are those of this
    // call and not of the post.
    Module->SetNewAlarmDefaults(alarms);
    const TValues expected{{"Prioridad", Variant(1)},      {"FActivo", true},         {"Tipo", Variant(0)},
                           {"Retraso", Variant(0.0)},      {"Accion", Variant(0)},    {"FAvisarEjecProg", false},
                           {"FNoAvisarCaducado", false},   {"fOcultarRecurrencia", false},
                           {"FSonido", true},              {"TipoSonido", Variant(0)}};
    // Compared as text, so a field may hold its value in another variant type than the one
    // expected.
    for (const auto& [name, value] : expected) EXPECT_EQ(VarToStr(alarms.FieldByName(name)->Value()), VarToStr(value)) << name;
    // Only the day is taken from the clock; its 09:00 is dropped.
    EXPECT_EQ(Field(alarms, "FechaIni"), "2012-03-05 00:00:00");
    alarms.Cancel();
}

// --- Tasks -------------------------------------------------------------------------------------------------

TEST_F(CalendarRules, TaskKeyDatesPlannerDatesAndBounds) {
    TDataSet& tasks = Tasks();
    // The task counterpart of AddAlarm: single and in state 0 unless the values say otherwise.
    auto add = [&](const TValues& values) -> TDataSet& {
        tasks.Append();
        Fill(tasks, {{"IdRegistro", Variant(++LastId)}, {"Tipo", Variant(0)}, {"Estado", Variant(0)},
                     {"Descripcion", "Rapport annuel"}});
        Fill(tasks, values);
        tasks.Post();
        return tasks;
    };
    // No planned dates: now, and the option's 60 minutes.
    add({});
    // Both planned dates were left out, so the post fills them from the clock.
    EXPECT_EQ(Field(tasks, "FechaEspIni"), "2012-03-05 09:00:00");
    EXPECT_EQ(Field(tasks, "FechaEspFin"), "2012-03-05 10:00:00");
    EXPECT_EQ(Field(tasks, "FechaClave"), "2012-03-05 00:00:00");
    EXPECT_EQ(Field(tasks, "FechaIniActual"), "2012-03-05 09:00:00");
    EXPECT_EQ(Field(tasks, "MaxTime"), "2012-03-05 10:00:00");

    // Finished: keyed and shown at its real dates.
    add({{"Estado", Variant(2)}, {"FechaEspIni", When(At(2012, 3, 1, 8))}, {"FechaEspFin", When(At(2012, 3, 2, 8))},
         {"FechaIni", When(At(2012, 3, 1, 9))}, {"FechaFin", When(At(2012, 3, 4, 17))}});
    // The day of the real end, 4 March at 17:00, with its time dropped; the planned end was 2
    // March.
    EXPECT_EQ(Field(tasks, "FechaClave"), "2012-03-04 00:00:00");
    EXPECT_EQ(Field(tasks, "FechaIniActual"), "2012-03-01 09:00:00");
    EXPECT_EQ(Field(tasks, "FechaFinActual"), "2012-03-04 17:00:00");

    // A periodic task spans its series from its origin while pending.
    add({{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=WEEKLY;COUNT=3"},
         {"FechaEspIni", When(At(2012, 3, 6, 8))}, {"FechaEspFin", When(At(2012, 3, 6, 10))}});
    EXPECT_EQ(Field(tasks, "MinTime"), "2012-03-06 08:00:00");
    // The third weekly item starts on 20 March and keeps the planned two hours.
    EXPECT_EQ(Field(tasks, "MaxTime"), "2012-03-20 10:00:00");
    // The next task of the series keeps the origin: its count goes on.
    add({{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=WEEKLY;COUNT=3"},
         {"FechaEspIni", When(At(2012, 3, 13, 8))}, {"FechaEspFin", When(At(2012, 3, 13, 10))},
         {"MinTime", When(At(2012, 3, 6, 8))}});
    EXPECT_EQ(Field(tasks, "MinTime"), "2012-03-06 08:00:00");
    // Counted from 6 March this task is the second of three. Counted from its own start on 13
    // March the series would wrongly run to 27 March.
    EXPECT_EQ(Field(tasks, "MaxTime"), "2012-03-20 10:00:00");
    // Finished, it sets the rule aside and shows itself only.
    Change(tasks, {{"Estado", Variant(2)}, {"FechaIni", When(At(2012, 3, 13, 8))},
                   {"FechaFin", When(At(2012, 3, 13, 11))}});
    EXPECT_EQ(Memo(tasks, "mRecurrencia"), "-");
    EXPECT_EQ(Memo(tasks, "mRecurrenciaBk"), "RRULE:FREQ=WEEKLY;COUNT=3");
    // The origin survives the finish although the rule is set aside, and the upper bound drops to
    // the real end of this task.
    EXPECT_EQ(Field(tasks, "MinTime"), "2012-03-06 08:00:00");
    EXPECT_EQ(Field(tasks, "MaxTime"), "2012-03-13 11:00:00");
    // Its planned start moved: a new series from there.
    Change(tasks, {{"Estado", Variant(0)}, {"FechaEspIni", When(At(2012, 3, 14, 8))},
                   {"FechaEspFin", When(At(2012, 3, 14, 9))}});
    EXPECT_EQ(Memo(tasks, "mRecurrencia"), "RRULE:FREQ=WEEKLY;COUNT=3");
    EXPECT_EQ(Field(tasks, "MinTime"), "2012-03-14 08:00:00");
    // Three weeks from the new origin are 14, 21 and 28 March, each now one hour long.
    EXPECT_EQ(Field(tasks, "MaxTime"), "2012-03-28 09:00:00");
}

TEST_F(CalendarRules, TaskDeadlineColours) {
    // Red is in the lowest byte and blue in the highest.
    constexpr std::uint32_t red = 0x0000FF, maroon = 0x000080, navy = 0x800000;
    // Both times lie close to midnight on purpose. At 09:00 a deadline of 00:01 today has passed
    // by the clock, yet the task is not late: only the days are compared.
    const TDateTime yesterday = At(2012, 3, 4, 23, 59), today = At(2012, 3, 5, 0, 1), tomorrow = At(2012, 3, 6);
    // In states 0, 3 and 4 the cases give red once the planned end day is past and maroon when
    // only the planned start day is. State 1 ignores a past start. State 2 compares the real end
    // with the planned one, so ending at 23:00 on the planned day is on time and a day later is
    // maroon.
    struct TCase {
        int State;
        // A RealEnd of 0 stands for a null FechaFin.
        TDateTime PlannedStart, PlannedEnd, RealEnd;
        std::uint32_t Colour;
    } const cases[] = {
        {0, tomorrow, tomorrow, 0, navy},      {0, yesterday, tomorrow, 0, maroon}, {0, yesterday, yesterday, 0, red},
        {0, today, today, 0, navy},            {3, yesterday, today, 0, maroon},     {4, yesterday, yesterday, 0, red},
        {1, yesterday, today, 0, navy},        {1, yesterday, yesterday, 0, red},    {2, yesterday, today, tomorrow, maroon},
        {2, yesterday, today, At(2012, 3, 5, 23), navy}, {2, yesterday, tomorrow, today, navy},
    };
    TDataSet& tasks = Tasks();
    for (const TCase& c : cases) {
        tasks.Append();
        Fill(tasks, {{"IdRegistro", Variant(++LastId)}, {"Estado", Variant(c.State)}, {"Tipo", Variant(0)},
                     {"FechaEspIni", When(c.PlannedStart)}, {"FechaEspFin", When(c.PlannedEnd)},
                     {"FechaIni", When(c.PlannedStart)},
                     {"FechaFin", c.RealEnd ? When(c.RealEnd) : Variant::Null()}});
        tasks.Post();
        EXPECT_EQ(Module->TaskDeadlineColor(tasks), c.Colour)
            << "state " << c.State << " " << Text(c.PlannedStart) << " - " << Text(c.PlannedEnd);
    }
    tasks.Edit();
    // Checked while still editing, because a post fills in a missing planned start from the clock
    // and the field would no longer be null.
    tasks.FieldByName("FechaEspIni")->Clear();
    EXPECT_EQ(Module->TaskDeadlineColor(tasks), 0u);
    // Drops the edit, so the cleared date is not stored.
    tasks.Cancel();
}

}  // namespace
}  // namespace vesora::testing

// The alarms module's rules on the engine: the window's filters against
// stored rows, one occurrence of a series edited or deleted, the move to the
// diary, and the editor's new records, posts, deletes and checks.
#include <gtest/gtest.h>

#include <sstream>

#include "alarm_fixture.h"
#include "data/wall_time.h"
#include "modules/calendar/alarms/alarm_filters.h"
#include "modules/calendar/alarms/alarm_occurrences.h"
#include "modules/calendar/alarms/alarm_to_diary.h"
#include "modules/calendar/alarms/alarms_window_rules.h"
#include "modules/calendar/reminders/reminder_rules.h"
#include "tests/foundation/python_oracle.h"
#include "tests/modules/calendar/reminders/paris_time.h"

namespace vesora::testing {
namespace {

using namespace AlarmRecords;
using AlarmFilters::TAlarmFilterChoice;

// ---- Filters -------------------------------------------------------------------------------------

TEST(AlarmFilterText, TheThreeCombosJoinTheirClausesWithAnd) {
    // The last day of January makes the month steps visible: one month on is cut to 28 February,
    // six months give 31 July. The time of day must leave no trace in the filter, which compares
    // whole dates.
    const TDateTime today = At(2027, 1, 31, 15, 30);
    const struct {
        TAlarmFilterChoice Choice;
        const char* Text;
    } cases[] = {
        {{}, ""},
        {{.Priority = 0}, "(Prioridad = 0)"},
        {{.EventId = 12}, "(pEvento = 12)"},
        {{.Type = 0}, "(fActivo = False)"},
        {{.Priority = 2, .EventId = 7, .Type = 11},
         "(Prioridad = 2) and (pEvento = 7) and ((FECHA >= '2027-01-31') and (FECHA <= '2027-02-07'))"},
        // One removed: the others stay as they were.
        {{.Priority = 2, .Type = 11}, "(Prioridad = 2) and ((FECHA >= '2027-01-31') and (FECHA <= '2027-02-07'))"},
        {{.EventId = 7, .Type = 10}, "(pEvento = 7) and (FECHA = '2027-01-31')"},
        {{.Type = 13}, "((FECHA >= '2027-01-31') and (FECHA <= '2027-02-28'))"},
        {{.Type = 16}, "((FECHA >= '2027-01-31') and (FECHA <= '2027-07-31'))"},
        {{.Type = 17}, "((FECHA >= '2027-01-31') and (FECHA <= '2028-01-31'))"},
        {{.Type = 4},
         "(((mRecurrencia like '%DAILY%') and not (mRecurrencia like '%BYDAY=MO,TU,WE,TH,FR%')) or  "
         "((mRecurrenciaBk like '%DAILY%') and not (mRecurrenciaBk like '%BYDAY=MO,TU,WE,TH,FR%')))"},
        {{.Type = 18}, ""},
    };
    // A choice left out of a row is unset, which differs from 0: priority 0 and type 0 both give a
    // clause of their own. Type 18 names no filter and gives an empty text.
    for (const auto& c : cases) EXPECT_EQ(AlarmFilters::FilterText(c.Choice, today), c.Text);
}

// None is written as 255, so index 0 stays free for a real filter. Other indexes pass through
// unchanged in both directions.
TEST(AlarmFilterText, NoTypeFilterIsStoredAs255AndReadBackAsNone) {
    EXPECT_EQ(AlarmFilters::StoredTypeIndex(std::nullopt), 255);
    EXPECT_EQ(AlarmFilters::StoredTypeIndex(17), 17);
    EXPECT_EQ(AlarmFilters::TypeFromStored(255), std::nullopt);
    EXPECT_EQ(AlarmFilters::TypeFromStored(5), 5);
}

using AlarmFiltersOnRows = TAlarmsTest;

// Each kind filter finds the rules it names, also set aside by an inactive
// alarm, and nothing else.
TEST_F(AlarmFiltersOnRows, TheKindFiltersFindSetAsideRulesAndTellWorkingDaysFromDaily) {
    // The alarms share one start, so the filters can only tell them apart by their rule and by
    // whether they are active.
    const TDateTime start = At(2027, 2, 1, 9, 0);
    const std::int32_t single = AddAlarm(start);
    const std::int32_t daily = AddAlarm(start, {{"mRecurrencia", "RRULE:FREQ=DAILY"}, {"Tipo", Variant(1)}});
    const std::int32_t working = AddAlarm(
        start, {{"mRecurrencia", "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR"}, {"Tipo", Variant(1)}});
    // An inactive alarm has its rule moved from mRecurrencia to mRecurrenciaBk, which is why the
    // kind filters look into both fields. The assertion further down makes sure that this row
    // really tests the second one.
    const std::int32_t dailyOff =
        AddAlarm(start, {{"mRecurrencia", "RRULE:FREQ=DAILY;INTERVAL=2"}, {"Tipo", Variant(1)}, {"FActivo", false}});
    const std::int32_t workingOff = AddAlarm(
        start,
        {{"mRecurrencia", "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR"}, {"Tipo", Variant(1)}, {"FActivo", false}});
    const std::int32_t weeklyOff =
        AddAlarm(start, {{"mRecurrencia", "RRULE:FREQ=WEEKLY;BYDAY=MO"}, {"Tipo", Variant(1)}, {"FActivo", false}});
    const std::int32_t hourly = AddAlarm(start, {{"mRecurrencia", "RRULE:FREQ=HOURLY"}, {"Tipo", Variant(1)}});
    ASSERT_EQ(Stored("BdAvisos", dailyOff, {"mRecurrencia"})["mRecurrencia"], "-")
        << "an inactive alarm keeps its rule aside";

    // Sets the filter, walks through the rows and switches the filter off again, so that each call
    // starts from the full query. The ids are sorted because the query's own order is of no
    // concern here.
    auto shown = [&](int type) {
        TDataSet& alarms = Alarms();
        alarms.SetFilter(AlarmFilters::FilterText({.Type = type}, At(2027, 2, 1)));
        alarms.SetFiltered(true);
        std::vector<std::int32_t> ids;
        for (alarms.First(); !alarms.Eof(); alarms.Next()) ids.push_back(alarms.FieldByName("IdRegistro")->AsInteger());
        alarms.SetFiltered(false);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ(shown(0), (std::vector<std::int32_t>{dailyOff, workingOff, weeklyOff}));
    EXPECT_EQ(shown(1), (std::vector<std::int32_t>{single}));
    EXPECT_EQ(shown(3), (std::vector<std::int32_t>{hourly}));
    // The rule for working days also contains DAILY, so the daily filter has to leave it out by
    // its BYDAY list. The rule with INTERVAL=2 still counts as daily.
    EXPECT_EQ(shown(4), (std::vector<std::int32_t>{daily, dailyOff}));
    EXPECT_EQ(shown(5), (std::vector<std::int32_t>{working, workingOff}));
    EXPECT_EQ(shown(6), (std::vector<std::int32_t>{weeklyOff}));
    // No alarm here has a rule of this kind, so a filter that let other rows through would show at
    // once.
    EXPECT_EQ(shown(7), std::vector<std::int32_t>{});
}

// Three fields follow three different rules: the description turns red with an inactive alarm, the
// priority follows its level alone, even on an inactive alarm, and the days turn red only above
// zero.
TEST(AlarmsWindowRules, TheGridColoursFollowTheAlarmsStatePriorityAndDays) {
    // The lowest byte is red and the third one blue, so 0x00800000 is navy and 0x000000FF is red,
    // the reverse of the usual RRGGBB notation.
    constexpr std::uint32_t navy = 0x00800000, red = 0x000000FF, green = 0x00008000;
    const struct {
        const char* Field;
        bool Active;
        int Priority, Days;
        std::optional<std::uint32_t> Colour;
    } cases[] = {
        {"FActivo", true, 1, 0, navy},     {"FActivo", false, 1, 0, red},   {"Descripcion", false, 1, 0, red},
        {"Descripcion", true, 0, 0, navy}, {"sPrioridad", true, 0, 0, red}, {"sPrioridad", true, 2, 0, green},
        {"sPrioridad", false, 1, 0, navy}, {"Dias", true, 1, 3, red},       {"Dias", true, 1, 0, navy},
        {"Dias", true, 1, -2, navy},       {"Hora", false, 0, 5, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + std::to_string(c.Priority) + " " + std::to_string(c.Days));
        EXPECT_EQ(AlarmsWindow::CellColour(c.Field, c.Active, c.Priority, c.Days), c.Colour);
    }
}

// An empty style leaves the row as the view draws it. Unlike in the grid, the days of an inactive
// alarm get no style at all, while the priority keeps its colour on an inactive alarm.
TEST(AlarmsWindowRules, TheRecordViewStylesTheDaysThePriorityAndTheDescription) {
    using AlarmsWindow::TRowStyle;
    constexpr std::uint32_t navy = 0x00800000, red = 0x000000FF, green = 0x00008000;
    const struct {
        const char* Field;
        bool Active;
        int Priority, Days;
        std::optional<TRowStyle> Style;
    } cases[] = {
        {"Dias", true, 1, 4, TRowStyle{red, true}},      {"Dias", true, 1, -1, TRowStyle{navy, false}},
        {"Dias", false, 1, 0, std::nullopt},             {"sPrioridad", true, 2, 0, TRowStyle{green, false}},
        {"sPrioridad", false, 0, 0, TRowStyle{red, false}}, {"Descripcion", true, 1, 0, TRowStyle{navy, true}},
        {"Descripcion", false, 1, 0, TRowStyle{red, true}}, {"Notas", false, 0, 9, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + std::to_string(c.Active) + " " + std::to_string(c.Days));
        EXPECT_EQ(AlarmsWindow::RecordViewStyle(c.Field, c.Active, c.Priority, c.Days), c.Style);
    }
}

TEST(AlarmsWindowRules, TheInformationPanelCollapsesAndComesBackAtItsHeight) {
    // The visible height and the stored one part here: choosing no page sets the height to 0, but
    // 180 stays stored, so a later choice of page 3 opens the panel at 180 again.
    AlarmsWindow::TInfoPanel panel{.Page = 2, .Height = 180};
    panel = AlarmsWindow::ChoosePage(panel, AlarmsWindow::NonePage);
    EXPECT_EQ(panel.Height, 0);
    EXPECT_EQ(panel.StoredHeight(), 180);
    panel = AlarmsWindow::ChoosePage(panel, AlarmsWindow::NonePage);
    EXPECT_EQ(panel.StoredHeight(), 180) << "choosing none twice keeps the height";
    panel = AlarmsWindow::ChoosePage(panel, 12);
    EXPECT_EQ(panel.Page, AlarmsWindow::NonePage) << "no such page: nothing changes";
    panel = AlarmsWindow::ChoosePage(panel, 3);
    EXPECT_EQ(panel.Height, 180);
    // Stepping on from no page starts again at the first one.
    EXPECT_EQ(AlarmsWindow::NextPage(AlarmsWindow::NonePage), 0);
    // The arguments decide in order: a first flag of false gives no text at all, a second flag of
    // false means no sound, kind 0 is the system sound, and only kind 1 shows the file name.
    EXPECT_EQ(AlarmsWindow::SoundText(true, false, 1, "a.wav"), "Sans son");
    EXPECT_EQ(AlarmsWindow::SoundText(true, true, 0, "a.wav"), "Son de windows");
    EXPECT_EQ(AlarmsWindow::SoundText(true, true, 1, "a.wav"), "a.wav");
    EXPECT_EQ(AlarmsWindow::SoundText(false, true, 1, "a.wav"), "");
}

TEST(AlarmsWindowRules, TheTitleNamesTodayWithTheWeekWhenAsked) {
    EXPECT_EQ(AlarmsWindow::TitleText(false, EncodeDate(2027, 2, 2)), " Gestion des alarmes     Mardi, 2 février 2027");
    // The ISO weeks of 2027 begin on Monday 4 January, so 2 February falls in week 5. Counting the
    // days from 1 January as week 1 would give 6.
    EXPECT_EQ(AlarmsWindow::TitleText(true, EncodeDate(2027, 2, 2)),
              " Gestion des alarmes     Mardi, 2 février 2027, semaine 5");
}

// ---- Occurrences -----------------------------------------------------------------------------------

using AlarmOccurrenceCommands = TAlarmsTest;

// The rule holds only the frequency. The nine o'clock comes from the start of the alarm it is
// given to.
constexpr const char* kDailyAtNine = "RRULE:FREQ=DAILY";

// The editor as the occurrence command runs it: a replacement, accepted or not.
AlarmOccurrences::TReplacementEditor Editor(TFormModuloDatos& module, bool accept, std::int32_t* posted = nullptr,
                                            const TValues& edits = {}) {
    // The module is held by reference and must outlive the returned function; the edits are copied
    // into it. The result tells the command whether a replacement was posted, and so whether the
    // occurrence is to be taken out of the series.
    return [&module, accept, posted, edits](TDataSet& query, TDateTime start) {
        // BeginAdd leaves the query in a new record proposed at the occurrence's start and returns
        // the id of the alarm it was copied from. PostAlarm needs that id to bring the attachments
        // along.
        const std::int32_t source = BeginAdd(module, query, At(2027, 2, 1, 8, 0), start, true, true, {});
        Fill(query, edits);
        if (!accept) {
            query.Cancel();
            return false;
        }
        const std::int32_t id = PostAlarm(module, query, source);
        if (posted != nullptr) *posted = id;
        return true;
    };
}

TEST_F(AlarmOccurrenceCommands, DeletingTheNextOccurrenceWritesOneRangeAndMovesTheActivationOn) {
    const std::int32_t series = AddAlarm(At(2027, 2, 1, 9, 0), {{"mRecurrencia", kDailyAtNine}, {"Tipo", Variant(1)}});
    // The clock stands at 08:00 on the same day, so the first occurrence is still ahead and is the
    // one due.
    EXPECT_EQ(Moment(Alarms(), "Fecha", "Hora"), "2027-02-01 09:00:00");
    // The command works on the query's current record, so the query is placed on the series first.
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(series), {}));

    AlarmOccurrences::EditarOcurrencia(AlarmOccurrences::okDelete, Alarms(), At(2027, 2, 1, 9, 0),
                                       At(2027, 2, 1, 9, 1), Editor(*Module, true), Boxes);
    EXPECT_TRUE(Boxes.Shown.empty()) << "both delete options off: no question";
    auto stored = Stored("BdAvisos", series, {"mRecurrencia", "Fecha", "Hora", "FActivo"});
    // The range is written as start and end, here one minute apart, after the #EXDATES: mark that
    // follows the rule.
    EXPECT_EQ(stored["mRecurrencia"], "RRULE:FREQ=DAILY#EXDATES:20270201T090000/20270201T090100");
    EXPECT_EQ(stored["Fecha"], "2027-02-02 00:00:00") << "the deleted occurrence never fires";
    // A stored time reads as date and time together. Cutting the first 11 characters removes the
    // date and the space, so only the time of day is compared.
    EXPECT_EQ(stored["Hora"].substr(11), "09:00:00");

    // A second deletion adds its range without looking at the first.
    Comun::Options().chbConfirmarBorrar = true;
    Boxes.Answers = {true};
    // The same occurrence is deleted a second time on purpose: the range is added after a comma
    // although an equal one is already there.
    AlarmOccurrences::EditarOcurrencia(AlarmOccurrences::okDelete, Alarms(), At(2027, 2, 1, 9, 0),
                                       At(2027, 2, 1, 9, 1), Editor(*Module, true), Boxes);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_NE(Boxes.Shown[0].message.find("Voulez-vous effacer cette occurrence de l'alarme périodique ?"),
              std::string::npos);
    EXPECT_EQ(Stored("BdAvisos", series, {"mRecurrencia"})["mRecurrencia"],
              "RRULE:FREQ=DAILY#EXDATES:20270201T090000/20270201T090100,20270201T090000/20270201T090100");
    // Non changes nothing.
    Boxes.Answers = {false};
    AlarmOccurrences::EditarOcurrencia(AlarmOccurrences::okDelete, Alarms(), At(2027, 2, 3, 9, 0),
                                       At(2027, 2, 3, 9, 1), Editor(*Module, true), Boxes);
    EXPECT_EQ(Stored("BdAvisos", series, {"mRecurrencia"})["mRecurrencia"].find("20270203"), std::string::npos);
}

TEST_F(AlarmOccurrenceCommands, EditingCreatesASingleAlarmAtTheOccurrenceAndAddsTheRangeOnlyAfterOk) {
    // The attachment is written before its alarm exists and counts on the first alarm getting id
    // 1, which the assertion below confirms. Owner kind 3 stands for alarms in these tables.
    Insert("BdBlobs", {{{"pFuncion", Variant(3)}, {"pRegistro", Variant(1)}, {"TipoBlob", Variant(2)}}});
    const std::int32_t series = AddAlarm(
        At(2027, 2, 1, 9, 0), {{"mRecurrencia", kDailyAtNine}, {"Tipo", Variant(1)}, {"Notas", "Prendre le train"}});
    ASSERT_EQ(series, 1);
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(series), {}));
    // This snapshot is compared with the series after the cancelled edit; its MinTime is used once
    // more after the accepted one.
    const auto before = Stored("BdAvisos", series, {"mRecurrencia", "Fecha", "MinTime"});

    // Cancelled: nothing created, the series unchanged.
    AlarmOccurrences::EditarOcurrencia(AlarmOccurrences::okEdit, Alarms(), At(2027, 2, 3, 9, 0),
                                       At(2027, 2, 3, 9, 1), Editor(*Module, false), Boxes);
    EXPECT_EQ(Count("BdAvisos"), 1);
    EXPECT_EQ(Stored("BdAvisos", series, {"mRecurrencia", "Fecha", "MinTime"}), before);

    std::int32_t replacement = 0;
    // The query is placed on the series again, so the second run does not depend on where the
    // cancelled one left it.
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(series), {}));
    AlarmOccurrences::EditarOcurrencia(AlarmOccurrences::okEdit, Alarms(), At(2027, 2, 3, 9, 0),
                                       At(2027, 2, 3, 9, 1), Editor(*Module, true, &replacement), Boxes);
    // The variable starts at 0, so this also proves that the editor ran and posted a record.
    ASSERT_GT(replacement, series);
    auto single = Stored("BdAvisos", replacement,
                         {"Tipo", "mRecurrencia", "mRecurrenciaBk", "FechaIni", "HoraIni", "Fecha", "Notas", "MinTime"});
    // The copy started from a periodic alarm, so type 0 and two empty rule fields mean that the
    // recurrence was removed, while the notes further down show that the rest was kept.
    EXPECT_EQ(single["Tipo"], "0");
    EXPECT_EQ(single["mRecurrencia"], "-");
    EXPECT_EQ(single["mRecurrenciaBk"], "-");
    EXPECT_EQ(single["FechaIni"], "2027-02-03 00:00:00");
    EXPECT_EQ(single["HoraIni"].substr(11), "09:00:00");
    EXPECT_EQ(single["Fecha"], "2027-02-03 00:00:00");
    EXPECT_EQ(single["Notas"], "Prendre le train");
    EXPECT_EQ(single["MinTime"], "2027-02-03 09:00:00") << "the replacement counts from its own start";
    EXPECT_EQ(Stored("BdAvisos", series, {"mRecurrencia"})["mRecurrencia"],
              "RRULE:FREQ=DAILY#EXDATES:20270203T090000/20270203T090100");
    // Taking an occurrence out changes the rule of the series but not the moment from which the
    // series counts.
    EXPECT_EQ(Stored("BdAvisos", series, {"MinTime"})["MinTime"], before.at("MinTime"));
    EXPECT_EQ(Owners("BdBlobs"), (std::vector<std::pair<int, int>>{{3, series}, {3, replacement}}))
        << "the series' attachments are copied onto the replacement";
    EXPECT_EQ(Alarms().FieldByName("IdRegistro")->AsInteger(), replacement) << "the query ends on the new alarm";
    // Copying on append is switched on only for the replacement. Left on, the next new alarm would
    // start as a copy of the current one.
    EXPECT_FALSE(dynamic_cast<TVdbDataSet&>(Alarms()).CopyOnAppend());
}

TEST_F(AlarmOccurrenceCommands, ASetAsideRuleGetsTheRangeWhereItIs) {
    // 8 February 2027 is a Monday, one week after the start, so the excluded range falls on a true
    // occurrence of this weekly rule.
    const std::int32_t series = AddAlarm(At(2027, 2, 1, 9, 0), {{"mRecurrencia", "RRULE:FREQ=WEEKLY;BYDAY=MO"},
                                                                 {"Tipo", Variant(1)},
                                                                 {"FActivo", false}});
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(series), {}));
    AlarmOccurrences::EditarOcurrencia(AlarmOccurrences::okEdit, Alarms(), At(2027, 2, 8, 9, 0),
                                       At(2027, 2, 8, 9, 1), Editor(*Module, true), Boxes);
    auto stored = Stored("BdAvisos", series, {"mRecurrencia", "mRecurrenciaBk"});
    // The active rule field stays empty: writing the rule there would bring back the recurrence of
    // an alarm that is switched off.
    EXPECT_EQ(stored["mRecurrencia"], "-");
    EXPECT_EQ(stored["mRecurrenciaBk"], "RRULE:FREQ=WEEKLY;BYDAY=MO#EXDATES:20270208T090000/20270208T090100");
}

TEST_F(AlarmOccurrenceCommands, AFailingPostGivesTheQueryBackAsFound) {
    const std::int32_t series = AddAlarm(At(2027, 2, 1, 9, 0), {{"mRecurrencia", kDailyAtNine}, {"Tipo", Variant(1)}});
    TDataSet& alarms = Alarms();
    ASSERT_TRUE(alarms.Locate("IdRegistro", Variant(series), {}));
    int scrolls = 0;
    alarms.AfterScroll = [&](TDataSet*) { ++scrolls; };
    // Raising before the post makes the command fail once the record is already being changed, the
    // point at which an open edit or a missing handler could be left behind.
    alarms.BeforePost = [](TDataSet*) { throw std::runtime_error("disque plein"); };
    EXPECT_THROW(AlarmOccurrences::EditarOcurrencia(AlarmOccurrences::okDelete, alarms, At(2027, 2, 2, 9, 0),
                                                    At(2027, 2, 2, 9, 1), Editor(*Module, true), Boxes),
                 std::runtime_error);
    // Browse state shows that the half-made edit was given up. Otherwise the next move of the
    // query would try to post it.
    EXPECT_EQ(alarms.State(), dsBrowse);
    EXPECT_EQ(Stored("BdAvisos", series, {"mRecurrencia"})["mRecurrencia"], kDailyAtNine);
    // The count begins again here, since the command itself may have moved the query. Only whether
    // the handler is called at all matters, not how often.
    scrolls = 0;
    alarms.Next();
    alarms.First();
    EXPECT_GT(scrolls, 0) << "the query's AfterScroll is back";
}

// ---- Move to the diary ------------------------------------------------------------------------------

using AlarmToDiary = TAlarmsTest;

TEST_F(AlarmToDiary, TheEntryTakesTheAlarmsNotesAttachmentsAndPictureWhole) {
    // Zero bytes stand inside the data, so a copy that went through a zero-terminated text would
    // be cut short and fail the comparison at the end.
    const std::vector<std::uint8_t> picture{0xFF, 0xD8, 0x00, 0x01, 0x02, 0x00, 0xFF, 0xD9};
    const std::int32_t alarm = AddAlarm(At(2027, 3, 4, 9, 0), {{"FActivo", false},
                                                                {"Descripcion", "Dentiste"},
                                                                {"Notas", "Apporter la carte"},
                                                                {"Imagen", Variant(picture)},
                                                                {"NumHistoriales", Variant(2)}});
    // A second alarm with a note and an attachment of its own shows that only the rows of the
    // moved alarm change owner.
    const std::int32_t other = AddAlarm(At(2027, 3, 5, 9, 0));
    Insert("BdHistorial", {{{"pFuncion", Variant(3)}, {"pRegistro", Variant(alarm)}, {"sDescripcion", "Appel"}},
                           {{"pFuncion", Variant(3)}, {"pRegistro", Variant(alarm)}, {"sDescripcion", "Rappel"}},
                           {{"pFuncion", Variant(3)}, {"pRegistro", Variant(other)}, {"sDescripcion", "Autre"}}});
    Insert("BdBlobs", {{{"pFuncion", Variant(3)}, {"pRegistro", Variant(alarm)}, {"TipoBlob", Variant(2)}},
                       {{"pFuncion", Variant(3)}, {"pRegistro", Variant(other)}, {"TipoBlob", Variant(2)}}});
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(alarm), {}));
    TDataSet& diary = Data("QryDiario");
    // The diary query must be closed at this point, or the check after Close that it is closed
    // again would prove nothing.
    ASSERT_FALSE(diary.Active());

    TAlarmToDiary move(*Module, Alarms(), diary);
    // Show fills a new diary record from the current alarm. The checks and edits below work on
    // that pending record.
    move.Show();
    EXPECT_EQ(move.AlarmDateText(), " 04/03/2027");
    EXPECT_TRUE(move.CanAccept());
    // With the description empty, Accept returns Incomplete and names the control to fill in. The
    // record stays open, so the same move can be accepted once the text is there.
    diary.FieldByName("Descripcion")->Clear();
    EXPECT_FALSE(move.CanAccept());
    std::string empty;
    EXPECT_EQ(move.Accept(Boxes, {}, &empty), TAlarmToDiary::TResult::Incomplete);
    EXPECT_EQ(empty, "edDescripcion");
    diary.FieldByName("Descripcion")->SetAsString("Dentiste (fait)");
    Boxes.Answers = {true};
    EXPECT_EQ(move.Accept(Boxes, {}), TAlarmToDiary::TResult::Moved);
    move.Close();
    EXPECT_FALSE(diary.Active()) << "closed again as found";

    const std::int32_t entry = move.DiaryId();
    // The lookup returns an empty map when no row has the id, so the alarm is gone from its table.
    EXPECT_TRUE(Stored("BdAvisos", alarm, {"Descripcion"}).empty());
    auto stored = Stored("BdDiario", entry, {"Fecha", "Descripcion", "Notas", "NumHistoriales", "fHojaCalc"});
    EXPECT_EQ(stored["Fecha"], "2027-03-04 00:00:00");
    EXPECT_EQ(stored["Descripcion"], "Dentiste (fait)");
    EXPECT_EQ(stored["Notas"], "Apporter la carte");
    EXPECT_EQ(stored["NumHistoriales"], "2");
    EXPECT_EQ(stored["fHojaCalc"], "True") << "the sheet's flag follows the sheet";
    auto table = Table("BdDiario");
    table->Open();
    ASSERT_TRUE(table->Locate("IdRegistro", Variant(entry), {}));
    // The picture is compared as raw bytes, read from the stored row and not from the query that
    // wrote it.
    EXPECT_EQ(table->FieldByName("Imagen")->Value().AsBytes(), picture) << "the picture byte for byte";
    table->Close();
    // The two notes went from owner (3, alarm) to (6, entry), 6 being the diary's kind, and the
    // other alarm kept its own. The pairs come sorted, so the order of the rows does not matter.
    EXPECT_EQ(Owners("BdHistorial"), (std::vector<std::pair<int, int>>{{3, other}, {6, entry}, {6, entry}}));
    EXPECT_EQ(Owners("BdBlobs"), (std::vector<std::pair<int, int>>{{3, other}, {6, entry}}));
}

TEST_F(AlarmToDiary, AFailureAfterTheDeleteLeavesBothTablesAsTheyWere) {
    const std::int32_t alarm = AddAlarm(At(2027, 3, 4, 9, 0), {{"FActivo", false}});
    Insert("BdHistorial", {{{"pFuncion", Variant(3)}, {"pRegistro", Variant(alarm)}, {"sDescripcion", "Appel"}}});
    Insert("BdBlobs", {{{"pFuncion", Variant(3)}, {"pRegistro", Variant(alarm)}, {"TipoBlob", Variant(2)}}});
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(alarm), {}));
    // The failure comes when the alarm's row has just been deleted, so the checks below hold only
    // if the whole move is taken back, the deletion included.
    Alarms().AfterDelete = [](TDataSet*) { throw std::runtime_error("coupure"); };
    std::string reported;
    TAlarmToDiary move(*Module, Alarms(), Data("QryDiario"));
    move.Show();
    Boxes.Answers = {true};
    // The error does not leave Accept: the callback receives it with a text for the user, and the
    // result says Failed.
    EXPECT_EQ(move.Accept(Boxes, [&](std::exception_ptr, const std::string& text) { reported = text; }),
              TAlarmToDiary::TResult::Failed);
    move.Close();
    EXPECT_EQ(reported, "Erreur après avoir déplacé une alarme dans le journal");
    EXPECT_EQ(Count("BdDiario"), 0);
    // One field was asked for, so a size of 1 means that the row was found.
    EXPECT_EQ(Stored("BdAvisos", alarm, {"FActivo"}).size(), 1u) << "the alarm is still there";
    EXPECT_EQ(Owners("BdHistorial"), (std::vector<std::pair<int, int>>{{3, alarm}}));
    EXPECT_EQ(Owners("BdBlobs"), (std::vector<std::pair<int, int>>{{3, alarm}}));
}

TEST_F(AlarmToDiary, CancelLeavesTheTablesAndTheDiaryQueryAsFound) {
    const std::int32_t alarm = AddAlarm(At(2027, 3, 4, 9, 0), {{"FActivo", false}});
    Insert("BdDiario", {{{"Fecha", When(At(2027, 1, 1))}, {"Descripcion", "Ancienne"}}});
    TDataSet& diary = Data("QryDiario");
    diary.Open();
    // The filter matches no row, since the only entry is called "Ancienne". It is there to be put
    // aside during the move and found again unchanged.
    diary.SetFilter("Descripcion = 'Aucune'");
    diary.SetFiltered(true);
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(alarm), {}));
    {
        // Close is not called in this block. Leaving the block destroys the move, and that alone
        // has to drop the proposed entry and restore the query.
        TAlarmToDiary move(*Module, Alarms(), diary);
        move.Show();
        EXPECT_FALSE(diary.Filtered()) << "the filter is off while the entry is proposed";
        Boxes.Answers = {false};
        EXPECT_EQ(move.Accept(Boxes, {}), TAlarmToDiary::TResult::Declined);
    }
    EXPECT_TRUE(diary.Active());
    EXPECT_TRUE(diary.Filtered());
    EXPECT_EQ(diary.Filter(), "Descripcion = 'Aucune'");
    EXPECT_EQ(diary.State(), dsBrowse);
    // Only the entry inserted at the start is left, so the declined proposal was not posted.
    EXPECT_EQ(Count("BdDiario"), 1);
    EXPECT_EQ(Stored("BdAvisos", alarm, {"FActivo"}).size(), 1u);
}

// ---- The editor's records ---------------------------------------------------------------------------

TEST(AlarmEditorStart, TheNewAlarmsStartFollowsTheDelayOrTheFixedTime) {
    // Two minutes before midnight, a delay of five minutes ends at 00:03 on the next day, so the
    // date has to move along with the time.
    const TDateTime now = At(2027, 2, 1, 23, 58);
    const struct {
        const char* Name;
        TDateTime Initial;
        bool TimeApplies;
        int Delay;
        TDateTime Fixed;
        const char* Start;
    } cases[] = {
        {"delay past midnight moves the date", -1, true, 5, 0, "2027-02-02 00:03:00"},
        {"delay on the caller's date", At(2027, 3, 1), false, 5, 0, "2027-03-02 00:03:00"},
        {"a caller's date and time kept", At(2027, 3, 1, 10, 0), true, 5, 0, "2027-03-01 10:00:00"},
        {"fixed time", -1, true, 0, At(1899, 12, 30, 7, 30), "2027-02-01 07:30:00"},
        {"fixed time not over a caller's time", At(2027, 3, 1, 10, 0), true, 0, At(1899, 12, 30, 7, 30),
         "2027-03-01 10:00:00"},
    };
    // An initial value of -1 means that the caller gave no date. A start given with its time wins
    // over both settings; one whose time does not apply lends only its date, and the delay can
    // still push it on: 1 March becomes 2 March 00:03.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TNewAlarmSettings settings;
        settings.DelayMinutes = c.Delay;
        // A fixed time is a time of day on 30 December 1899, the day zero of TDateTime, so its
        // date part is 0 and only the time is used.
        settings.FixedTime = c.Fixed;
        const TProposedStart start = ProposeStart(now, c.Initial, c.TimeApplies, settings);
        ASSERT_TRUE(start.Time.has_value());
        EXPECT_EQ(Text(CalendarFields::Join(start.Date, *start.Time)), c.Start);
    }
    // The default settings have neither a delay nor a fixed time. The time then stays unset, which
    // differs from midnight.
    EXPECT_FALSE(ProposeStart(now, -1, true, {}).Time.has_value()) << "no delay, no fixed time: no time";
}

// The two flags matter together in add mode: the first alone makes a copy, and with the second it
// becomes the exception to a recurrence, which is worded as an addition although it starts from a
// copy.
TEST(AlarmEditorCaption, EachModeHasItsCaption) {
    EXPECT_EQ(Caption(emView, false, false), "Afficher alarmes");
    EXPECT_EQ(Caption(emEdit, false, false), "Éditer alarme");
    EXPECT_EQ(Caption(emAdd, false, false), "Ajouter alarme");
    EXPECT_EQ(Caption(emAdd, true, false), "Copier alarme");
    EXPECT_EQ(Caption(emAdd, true, true), "Ajouter alarme (exception de récurrence)");
    EXPECT_EQ(Caption(emDelete, false, false), "Supprimer alarme");
}

TEST(AlarmEditorValidation, TheFirstBrokenRuleDecidesWithItsMessagePageAndControl) {
    const TDateTime now = At(2027, 2, 1, 8, 0);
    // This entry passes every check, being one hour ahead of now. Each case spoils a copy of it,
    // so the failure comes from that change alone.
    TAlarmEntry valid;
    valid.FechaIni = At(2027, 2, 1);
    valid.HoraIni = At(1899, 12, 30, 9, 0);
    valid.Descripcion = "Réunion";
    constexpr const char* empty = "On ne peut pas laisser ce champ vide";
    const char* past = "Une alarme unique ne peut pas être activée dans le passé";
    // The first row breaks two rules to show that the date is checked before the description. For
    // a start in the past the control depends on what is wrong: the date for yesterday, the time
    // for 07:59 today.
    const struct {
        const char* Name;
        std::function<void(TAlarmEntry&)> Change;
        const char* Control;
        const char* Page;
        std::string Message;
    } cases[] = {
        {"no date before no description", [](TAlarmEntry& e) { e.FechaIni.reset(), e.Descripcion.clear(); },
         "edFechaIni", "Descripción", empty},
        {"no description", [](TAlarmEntry& e) { e.Descripcion.clear(); }, "edDescripcion", "Descripción", empty},
        {"no time", [](TAlarmEntry& e) { e.HoraIni.reset(); }, "edHoraIni", "Descripción", empty},
        {"yesterday", [](TAlarmEntry& e) { e.FechaIni = At(2027, 1, 31); }, "edFechaIni", "Descripción", past},
        {"a minute ago", [](TAlarmEntry& e) { e.HoraIni = At(1899, 12, 30, 7, 59); }, "edHoraIni", "Descripción",
         past},
        {"program", [](TAlarmEntry& e) { e.Accion = 1; }, "edProgEjec", "Acción", empty},
        {"phone", [](TAlarmEntry& e) { e.Accion = 2; }, "cbTelefono", "Acción", empty},
        {"mail", [](TAlarmEntry& e) { e.Accion = 3; }, "cbMail", "Acción", empty},
        {"sound file", [](TAlarmEntry& e) { e.Sound = e.SoundFile = true; }, "edFichWav", "Sonido", empty},
        {"missing sound file",
         [](TAlarmEntry& e) { e.Sound = e.SoundFile = true, e.FicheroWav = "/nulle/part.wav"; }, "edFichWav",
         "Sonido", "Le fichier suivant n'existe pas :\r\r/nulle/part.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TAlarmEntry entry = valid;
        c.Change(entry);
        TScriptedBoxes boxes;
        // The last argument answers whether a file exists. It says no here, so the sound file case
        // does not depend on the disk.
        const auto failure = Validate(entry, now, boxes, [](const std::string&) { return false; });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->Control, c.Control);
        EXPECT_EQ(failure->Page, c.Page);
        EXPECT_EQ(failure->Message, c.Message);
        // One box and no more: the checks stop at the first broken rule.
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].message, c.Message);
        EXPECT_EQ(boxes.Shown[0].title, "Attention");
    }
    TScriptedBoxes boxes;
    EXPECT_FALSE(Validate(valid, now, boxes).has_value());
    TAlarmEntry inactive = valid;
    inactive.FechaIni = At(2027, 1, 31);
    inactive.Activo = false;
    EXPECT_FALSE(Validate(inactive, now, boxes).has_value()) << "an inactive single alarm may lie in the past";
    // The copy keeps the start of 31 January. Being active again, it passes only because its type
    // is periodic.
    TAlarmEntry periodic = inactive;
    periodic.Activo = true;
    periodic.Tipo = 1;
    EXPECT_FALSE(Validate(periodic, now, boxes).has_value()) << "a periodic alarm may start in the past";
    EXPECT_TRUE(boxes.Shown.empty());
    TAlarmEntry tomorrow = inactive;
    tomorrow.FechaIni = At(2027, 2, 2);
    // Activation is proposed only for an inactive alarm that still lies ahead. The same alarm of
    // tomorrow is not asked about when the first argument is true.
    EXPECT_FALSE(AskToActivate(false, inactive, false, now));
    EXPECT_TRUE(AskToActivate(false, tomorrow, false, now));
    EXPECT_FALSE(AskToActivate(true, tomorrow, false, now));
}

// Whether a start lies in the past, the nights the clocks change, decided
// by the real instants Python's zoneinfo gives: an active single alarm in
// the past is refused, an inactive one ahead asks to be activated, and the
// same wall time typed in the postpone dialog is kept as a moment only when
// ahead. A marked start is the second reading a postponement stored; Kept:
// edited with its start as stored.
TEST(AlarmEditorValidation, AStartIsInThePastByRealTimeTheNightsTheClocksChange) {
    // The cases are wall times of Paris, where the hour from 02:00 repeats on 31 October 2027 and
    // is skipped on 28 March, so this zone is set up before the first rule is asked.
    TParisTime paris;
    // A wall time in the repeated hour means two instants. NowSecond tells which pass now is in;
    // Fold tells the same of the start, but only for Python. No expected result is written in the
    // table.
    struct TCase {
        const char* Name;
        TDateTime Now;
        bool NowSecond;
        TDateTime Start;
        bool Marked, Kept;
        int Tipo;
        bool Fold;  // the reading the start stands for
    } const cases[] = {
        {"postponed into the second pass, saved in the first", At(2027, 10, 31, 2, 50), false,
         At(2027, 10, 31, 2, 40), true, true, 0, true},
        {"the same in the second pass, ten minutes later", At(2027, 10, 31, 2, 50), true, At(2027, 10, 31, 2, 40),
         true, true, 0, true},
        {"the first reading kept, met in the second pass", At(2027, 10, 31, 2, 10), true, At(2027, 10, 31, 2, 40),
         false, true, 0, false},
        {"typed in the second pass, still to come", At(2027, 10, 31, 2, 10), true, At(2027, 10, 31, 2, 40), false,
         false, 0, true},
        {"typed in the second pass, passed", At(2027, 10, 31, 2, 40), true, At(2027, 10, 31, 2, 10), false, false, 0,
         false},
        {"typed in the first pass, passed", At(2027, 10, 31, 2, 50), false, At(2027, 10, 31, 2, 40), false, false, 0,
         false},
        {"typed in the first pass, to come", At(2027, 10, 31, 2, 10), false, At(2027, 10, 31, 2, 40), false, false, 0,
         false},
        {"a series started in the repeated hour, met in the second pass", At(2027, 10, 31, 2, 10), true,
         At(2027, 10, 31, 2, 40), false, false, 1, false},
        {"before the change, the hour after", At(2027, 10, 31, 1, 50), false, At(2027, 10, 31, 3, 10), false, false,
         0, false},
        {"after the change, the repeated hour", At(2027, 10, 31, 3, 10), false, At(2027, 10, 31, 2, 40), true, true,
         0, true},
        {"the second pass, the hour before", At(2027, 10, 31, 2, 10), true, At(2027, 10, 31, 1, 50), false, false, 0,
         false},
        {"the second pass, the hour after", At(2027, 10, 31, 2, 10), true, At(2027, 10, 31, 3, 5), false, false, 0,
         false},
        {"an ordinary minute before", At(2027, 2, 1, 8, 0), false, At(2027, 2, 1, 7, 59), false, false, 0, false},
        {"an ordinary now", At(2027, 2, 1, 8, 0), false, At(2027, 2, 1, 8, 0), false, false, 0, false},
        {"an ordinary minute after", At(2027, 2, 1, 8, 0), false, At(2027, 2, 1, 8, 1), false, false, 0, false},
        // The hour skipped in March: 02:30 that day is 03:30 summer time.
        {"the skipped hour, before it", At(2027, 3, 28, 1, 50), false, At(2027, 3, 28, 2, 30), false, false, 0,
         false},
        {"the skipped hour, from after the jump", At(2027, 3, 28, 3, 10), false, At(2027, 3, 28, 2, 30), false,
         false, 0, false},
        {"the skipped hour, passed", At(2027, 3, 28, 3, 40), false, At(2027, 3, 28, 2, 30), false, false, 0, false},
        {"the hour before the jump, from after it", At(2027, 3, 28, 3, 10), false, At(2027, 3, 28, 1, 50), false,
         false, 0, false},
    };
    // Each case becomes one line, with the fields parted by bars because the dates contain a
    // space. The flags print as 0 or 1, which Python's int() reads back.
    std::ostringstream input;
    for (const TCase& c : cases)
        input << Text(c.Now) << '|' << c.NowSecond << '|' << Text(c.Start) << '|' << c.Fold << '\n';
    // Both times are turned into timestamps before the subtraction, as Python compares the bare
    // wall times of two datetimes that share a zone. In the first case 02:50 in the first pass and
    // 02:40 in the second give 3000 seconds ahead, not 600 behind.
    std::istringstream theirs(RunPython(R"(
import sys
from datetime import datetime
from zoneinfo import ZoneInfo
paris = ZoneInfo("Europe/Paris")
def instant(text, fold):
    return datetime.strptime(text, "%Y-%m-%d %H:%M:%S").replace(tzinfo=paris, fold=int(fold)).timestamp()
for line in sys.stdin:
    now, now_fold, start, start_fold = line.strip().split("|")
    print(round(instant(start, start_fold) - instant(now, now_fold)))
)",
                                        input.str()));
    const char* past = "Une alarme unique ne peut pas être activée dans le passé";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        long long ahead = 0;  // seconds from now to the start
        // The answers come back in the order of the cases, one number for each. The test stops if
        // one is missing, since the later ones could no longer be matched.
        ASSERT_TRUE(theirs >> ahead);
        TAlarmEntry entry;
        entry.FechaIni = CalendarFields::DateOnly(c.Start);
        // The second reading is marked by a few milliseconds added to the time, so the mark
        // travels inside the stored value and needs no field of its own.
        entry.HoraIni = CalendarFields::TimeOnly(c.Start) +
                        (c.Marked ? EncodeTime(0, 0, 0, static_cast<int>(WallTime::kSecondReadingMark)) : 0);
        entry.Descripcion = "Train";
        entry.Tipo = c.Tipo;
        entry.EditMode = c.Kept;
        // The stored activation equals the entry's start, mark included, so validation does not
        // ask about a changed date and the scripted boxes need no answer.
        if (c.Kept) entry.StoredActivation = CalendarFields::Join(*entry.FechaIni, *entry.HoraIni);
        TScriptedBoxes boxes;
        const auto failure = Validate(entry, c.Now, boxes, nullptr, c.NowSecond);
        // Only a single alarm is refused, and only when strictly behind: a start equal to now
        // passes here. The question about activation below wants a start strictly ahead, so that
        // same case gives false there.
        const bool refused = c.Tipo == 0 && ahead < 0;
        EXPECT_EQ(failure.has_value(), refused) << ahead << " s ahead";
        if (failure) EXPECT_EQ(failure->Message, past);
        // The entry is switched off only now, because the check above concerns active alarms and
        // the question concerns inactive ones.
        entry.Activo = false;
        EXPECT_EQ(AskToActivate(false, entry, false, c.Now, c.NowSecond), ahead > 0) << ahead << " s ahead";
        // The same wall time typed in the postpone dialog.
        if (c.Tipo != 0 || c.Kept) continue;
        // A moment comes back only for a time still ahead, and its distance from now must match
        // Python's seconds in milliseconds. Otherwise a delay is returned as a fraction of a day:
        // 1/1440 is one minute.
        const Reminders::TPostponement postponement = Reminders::PostponeTo(c.Start, c.Now, c.NowSecond);
        ASSERT_EQ(postponement.Moment.has_value(), ahead > 0) << ahead << " s ahead";
        if (postponement.Moment)
            EXPECT_EQ(WallTime::InstantOfStored(CalendarFields::MsOf(*postponement.Moment)) -
                          WallTime::InstantOf(CalendarFields::MsOf(c.Now), c.NowSecond),
                      ahead * 1000);
        else
            EXPECT_DOUBLE_EQ(postponement.Delay, 1.0 / 1440);
    }
}

TEST(AlarmEditorValidation, AChangedActivationIsAskedAndNonKeepsTheDialogOnTheDate) {
    const TDateTime now = At(2027, 2, 1, 8, 0);
    TAlarmEntry entry;
    entry.FechaIni = At(2027, 2, 3);
    entry.HoraIni = At(1899, 12, 30, 9, 0);
    entry.Descripcion = "Réunion";
    entry.EditMode = true;
    // The entry says 3 February and the stored activation 2 February, both at nine, so saving
    // would change when the alarm goes off.
    entry.StoredActivation = At(2027, 2, 2, 9, 0);
    TScriptedBoxes boxes;
    boxes.Answers = {false};
    const auto failure = Validate(entry, now, boxes);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Control, "edFechaIni");
    // The user has just answered the question, so the refusal carries no message; the control
    // alone tells the dialog where to go back to.
    EXPECT_EQ(failure->Message, "");
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_TRUE(boxes.Shown[0].question);
    EXPECT_TRUE(boxes.LastDefaultSecond) << "Non preselected";
    boxes.Answers = {true};
    EXPECT_FALSE(Validate(entry, now, boxes).has_value());
    entry.StoredActivation = At(2027, 2, 3, 9, 0);
    EXPECT_FALSE(Validate(entry, now, boxes).has_value()) << "the same moment asks nothing";
    // Two boxes in all, one for Non and one for Oui. The third validation added none.
    EXPECT_EQ(boxes.Shown.size(), 2u);
}

using AlarmEditorRecords = TAlarmsTest;

TEST_F(AlarmEditorRecords, ACopyLosesTheHandheldFlagAndGetsTheAttachmentsOnItsNewId) {
    const std::int32_t source = AddAlarm(At(2027, 2, 2, 9, 0), {{"fPDA", true},
                                                                {"mRecurrencia", "RRULE:FREQ=WEEKLY"},
                                                                {"Tipo", Variant(1)}});
    Insert("BdBlobs", {{{"pFuncion", Variant(3)}, {"pRegistro", Variant(source)}, {"TipoBlob", Variant(2)}}});
    TDataSet& alarms = Alarms();
    ASSERT_TRUE(alarms.Locate("IdRegistro", Variant(source), {}));
    // The cast to a reference throws when the query is of another class, so the test fails here
    // and does not go on with a null pointer.
    auto& engine = dynamic_cast<TVdbDataSet&>(alarms);
    // The switch is on only around BeginAdd, whose new record then takes over the fields of the
    // current alarm. Without it the record would start from the defaults and the returned source
    // would be 0.
    engine.SetCopyOnAppend(true);
    EXPECT_TRUE(CopiesOnAppend(alarms));
    EXPECT_EQ(BeginAdd(*Module, alarms, Host.Clock, -1, true, false, SettingsFromOptions()), source);
    engine.SetCopyOnAppend(false);
    // Only the date is changed. The time still comes from the source, which gives the copy 9
    // February 09:00 as the beginning of its own series.
    alarms.FieldByName("FechaIni")->SetAsDateTime(At(2027, 2, 9));
    const std::int32_t copy = PostAlarm(*Module, alarms, source);
    ASSERT_NE(copy, source);
    auto stored = Stored("BdAvisos", copy, {"fPDA", "mRecurrencia", "MinTime", "Fecha"});
    EXPECT_EQ(stored["fPDA"], "False");
    EXPECT_EQ(stored["mRecurrencia"], "RRULE:FREQ=WEEKLY");
    EXPECT_EQ(stored["MinTime"], "2027-02-09 09:00:00") << "a copy is a series of its own";
    EXPECT_EQ(stored["Fecha"], "2027-02-09 00:00:00");
    // The source keeps its attachment and the copy gets a second row, unlike the move to the
    // diary, where the rows change owner.
    EXPECT_EQ(Owners("BdBlobs"), (std::vector<std::pair<int, int>>{{3, source}, {3, copy}}));
}

TEST_F(AlarmEditorRecords, ANewAlarmTakesTheNewAlarmSettings) {
    TNewAlarmSettings settings;
    settings.Priority = 0;
    settings.Sound = true;
    settings.SoundFile = "/usr/share/sounds/cloche.wav";
    // Thirty minutes on the fixture's clock of 08:00 make 08:30 on the same day.
    settings.DelayMinutes = 30;
    TDataSet& alarms = Alarms();
    // Zero says that nothing was copied, and the same 0 goes to PostAlarm below, so no attachments
    // are looked for.
    EXPECT_EQ(BeginAdd(*Module, alarms, Host.Clock, -1, true, false, settings), 0);
    alarms.FieldByName("Descripcion")->SetAsString("Nouvelle");
    const std::int32_t id = PostAlarm(*Module, alarms, 0);
    auto stored = Stored("BdAvisos", id, {"Prioridad", "TipoSonido", "FicheroWav", "FechaIni", "HoraIni", "FActivo"});
    // Priority 0 is a value of its own and must not be taken for a missing setting.
    EXPECT_EQ(stored["Prioridad"], "0");
    EXPECT_EQ(stored["TipoSonido"], "1");
    EXPECT_EQ(stored["FicheroWav"], "/usr/share/sounds/cloche.wav");
    EXPECT_EQ(stored["FechaIni"], "2027-02-01 00:00:00");
    EXPECT_EQ(stored["HoraIni"].substr(11), "08:30:00");
    EXPECT_EQ(stored["FActivo"], "True");
}

TEST_F(AlarmEditorRecords, DeletingTakesTheNotesAndAttachmentsAndAskOnlyWhenTheOptionSays) {
    // This alarm has a note and an attachment, the other only a note. After the deletion the
    // other's note must remain and the attachments must be empty.
    const std::int32_t alarm = AddAlarm(At(2027, 2, 2, 9, 0), {{"Descripcion", "Dentiste"}});
    const std::int32_t other = AddAlarm(At(2027, 2, 3, 9, 0));
    Insert("BdHistorial", {{{"pFuncion", Variant(3)}, {"pRegistro", Variant(alarm)}, {"sDescripcion", "Appel"}},
                           {{"pFuncion", Variant(3)}, {"pRegistro", Variant(other)}, {"sDescripcion", "Autre"}}});
    Insert("BdBlobs", {{{"pFuncion", Variant(3)}, {"pRegistro", Variant(alarm)}, {"TipoBlob", Variant(2)}}});
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(alarm), {}));

    Comun::Options().chbConfirmarBorrar = true;
    Boxes.Answers = {false};
    // Answering Non returns false and leaves the query on the alarm, so the second call deletes
    // that same record without a new search.
    EXPECT_FALSE(DeleteAlarm(*Module, Alarms()));
    EXPECT_EQ(Count("BdAvisos"), 2);
    Comun::Options().chbConfirmarBorrar = false;
    EXPECT_TRUE(DeleteAlarm(*Module, Alarms()));
    EXPECT_EQ(Boxes.Shown.size(), 1u) << "asked once, while the option was on";
    EXPECT_TRUE(Stored("BdAvisos", alarm, {"FActivo"}).empty());
    EXPECT_EQ(Owners("BdHistorial"), (std::vector<std::pair<int, int>>{{3, other}}));
    EXPECT_TRUE(Owners("BdBlobs").empty());
}

}  // namespace
}  // namespace vesora::testing

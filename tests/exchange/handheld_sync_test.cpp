// Synchronisation runs between a data directory and a folder playing the
// handheld: the three passes as tables of scenarios, the edge cases that
// decide what is linked, added, changed or left alone on either side, and
// a second full run that changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "data/data_module.h"
#include "exchange/handheld_sync.h"
#include "exchange/handheld_sync_modules.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "tests/exchange/handheld_fixture.h"

namespace vesora::testing {
namespace {

using namespace Exchange;
namespace P = HandheldProperty;
using TRow = std::map<std::string, Variant>;

// Adds the time of day as a fraction of a day. At(2031, 9, 3, 10) is ten o'clock on 3 September,
// and 45.0 / 1440 added to it is 45 minutes more.
TDateTime At(int year, int month, int day, int hour = 0, int minute = 0) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, 0, 0);
}

// Adds short ways to read one column from either side and to build handheld properties. Desktop
// rows are read from the first data directory, also after a test has gone on to the target.
class HandheldSync : public THandheldSyncTest {
protected:
    // The named column of every desktop row of a table, by IdRegistro order.
    std::vector<std::string> Column(const std::string& table, const std::string& field) {
        // Reads the table anew at each call, so it sees what the last run wrote. A misspelt field
        // name gives empty strings instead of an error, because the map's index operator creates
        // the missing entry.
        std::vector<std::string> values;
        for (auto& row : Rows(Host.Directory, table)) values.push_back(row[field]);
        return values;
    }
    // Values come in the order of the file, which is OID order as long as records are only
    // appended. A record without the property gives an empty string, so positions still match the
    // records.
    std::vector<std::string> HandheldTexts(THandheldDatabaseKind kind, int property) {
        std::vector<std::string> values;
        for (const auto& record : HandheldRecords(kind))
            values.push_back(PyProperty(record.toObject(), property).toString().toStdString());
        return values;
    }
    // Names the desktop category of that id; its handheld link cleared on request.
    void NameCategory(int id, const char* name, bool clearLink = false) {
        // Changes the row directly in the table, outside any run, as an edit on the computer
        // between two runs would.
        auto table = Table("BdCategorias");
        table->Open();
        ASSERT_TRUE(table->Locate("IdRegistro", Variant(id), {}));
        table->Edit();
        table->FieldByName("Categoria")->SetAsString(name);
        // Without its link, the category has to be matched by name or added to the handheld again
        // at the next run.
        if (clearLink) table->FieldByName("IdPDA")->Clear();
        table->Post();
        table->Close();
    }
    // These three build one [number, kind, value] property for the Python script: kind 3 is a text
    // and kind 4 a day number.
    QJsonArray Text(int id, const char* text) { return QJsonArray{id, 3, QString::fromUtf8(text)}; }
    QJsonArray Date(int id, double value) { return QJsonArray{id, 4, value}; }
    // The kind is passed because integers have two widths, 1 for 16 bits and 2 for 32 bits, and
    // the script packs the value accordingly.
    QJsonArray Number(int id, int kind, int value) { return QJsonArray{id, kind, value}; }
};

// The simplest run: two contacts, no handheld files yet, so both are added and each row gets its
// link.
TEST_F(HandheldSync, ContactsGoToAnEmptyHandheld) {
    Insert("BdDirecc", {{{"NOMBRE", Variant("Anne Lefèvre")}, {"Empresa", Variant("L'Atelier")}},
                        {{"NOMBRE", Variant("Bruno")}}});
    TSyncOptions options = Options(smComputerToHandheld);
    // The other two modules are switched off so that the counters and files concern contacts
    // alone.
    options.Alarms = options.Tasks = false;
    ASSERT_TRUE(Run(options)) << ShownBoxes();
    EXPECT_EQ(Counter(smContacts, scHandheldAdded), 2);
    EXPECT_EQ(HandheldTexts(THandheldDatabaseKind::Contacts, P::ContactFileAs),
              (std::vector<std::string>{"Anne Lefèvre", "Bruno"}));
    // IdPDA holds the OID of the linked handheld record, and a new database gives its OIDs from 1.
    EXPECT_EQ(Column("BdDirecc", "IdPDA"), (std::vector<std::string>{"1", "2"}));
}


// ---- The passes over alarms, as scenarios ---------------------------------------------------------

// Desktop: "Dentiste" (its twin on the handheld, no notes here) and
// "Réunion" (marked for synchronisation). Handheld: "Dentiste" at the same
// start with notes, and "Piscine".
struct TAlarmScenario {
    // Also becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* Name;
    int Mode;
    // The two creation flags matter by direction: the first allows new handheld records, the
    // second new desktop rows.
    bool MarkedOnly, CreateOnHandheld, CreateOnComputer;
    // Which side wins when both hold a different value. Rows for the one-way modes leave it at 0.
    int Conflict;
    // Desktop modified, added; handheld modified, added.
    int DesktopModified, DesktopAdded, HandheldModified, HandheldAdded;
    std::vector<std::string> Desktop, Handheld;  // descriptions afterwards, by id / OID
    std::string DentisteNotes;                   // the desktop's notes afterwards
};

// Combines the fixture with a parameter, so each scenario starts with fresh directories and no
// links from the one before.
class AlarmPasses : public HandheldSync, public ::testing::WithParamInterface<TAlarmScenario> {};

TEST_P(AlarmPasses, BringBothSidesToTheirResult) {
    const TAlarmScenario& c = GetParam();
    const TDateTime dentist = At(2031, 9, 3, 10), meeting = At(2031, 9, 4, 14);
    // Neither row has a link yet, so the run has to find the twin by its content. Only "Réunion"
    // carries fPDA, which the scenarios with marked records alone depend on.
    Insert("BdAvisos", {{{"Descripcion", Variant("Dentiste")}, {"FechaIniActual", Variant::FromDateTime(dentist)},
                         {"FechaFinActual", Variant::FromDateTime(dentist + 45.0 / 1440)},
                         {"Fecha", Variant::FromDateTime(At(2031, 9, 3))}, {"FActivo", Variant(false)}},
                        {{"Descripcion", Variant("Réunion")}, {"FechaIniActual", Variant::FromDateTime(meeting)},
                         {"FechaFinActual", Variant::FromDateTime(meeting + 1.0 / 24)},
                         {"Fecha", Variant::FromDateTime(At(2031, 9, 4))}, {"FActivo", Variant(false)},
                         {"fPDA", Variant(true)}}});
    const std::string path = FileOf(THandheldDatabaseKind::Appointments);
    // Becomes OID 1. Subject, start and the duration of 45 minutes agree with the desktop's row,
    // so the notes are the difference that a pass has to carry or overwrite.
    PyAppend(path, {Text(P::Subject, "Dentiste"), Date(P::AppointmentStart, dentist),
                    Number(P::AppointmentDuration, 2, 45), Number(P::AppointmentAllDay, 1, 2),
                    QJsonArray{P::Notes, 5, QString(QByteArray("Apporter la carte").toHex())}},
             Tick());
    // Becomes OID 2 and has no counterpart on the computer, so it shows whether the desktop may
    // receive new rows.
    PyAppend(path, {Text(P::Subject, "Piscine"), Date(P::AppointmentStart, At(2031, 9, 5, 18)),
                    Number(P::AppointmentDuration, 2, 60), Number(P::AppointmentAllDay, 1, 2)},
             Tick());
    // A full run, so the outcome depends on the scenario's settings and not on times of change.
    TSyncOptions options = Options(c.Mode, false);
    options.Contacts = options.Tasks = false;
    options.MarkedOnly = c.MarkedOnly;
    options.CreateOnHandheld = c.CreateOnHandheld;
    options.CreateOnComputer = c.CreateOnComputer;
    options.Conflict = c.Conflict;
    ASSERT_TRUE(Run(options)) << ShownBoxes();
    EXPECT_EQ(Counter(smAlarms, scDesktopModified), c.DesktopModified);
    EXPECT_EQ(Counter(smAlarms, scDesktopAdded), c.DesktopAdded);
    EXPECT_EQ(Counter(smAlarms, scHandheldModified), c.HandheldModified);
    EXPECT_EQ(Counter(smAlarms, scHandheldAdded), c.HandheldAdded);
    // The two error counters are added up so that one check covers both sides.
    EXPECT_EQ(Counter(smAlarms, scDesktopErrors) + Counter(smAlarms, scHandheldErrors), 0) << ErrorLog.size();
    EXPECT_EQ(Column("BdAvisos", "Descripcion"), c.Desktop);
    EXPECT_EQ(HandheldTexts(THandheldDatabaseKind::Appointments, P::Subject), c.Handheld);
    // Row 0 is "Dentiste". Its notes were empty before the run, so the handheld's text here means
    // the handheld's version won.
    EXPECT_EQ(Column("BdAvisos", "Notas")[0], c.DentisteNotes);
    // Every pass that reaches the twin links it, the computer-bound one too,
    // so that the next run the other way writes it instead of adding it.
    const bool reached = !(c.Mode == smHandheldToComputer && c.MarkedOnly);
    // In "to_computer_marked" the unmarked row stays without a link. Its twin is not added as a
    // second "Dentiste" either, which the expected descriptions above show.
    EXPECT_EQ(Column("BdAvisos", "IdPDA")[0], reached ? "1" : "");
    EXPECT_FALSE(Module->AlarmUpdateInProgress) << "the alarm scan may run again";
    // The conflict setting is fixed in each scenario, so no question may be asked.
    EXPECT_TRUE(Conflicts.empty());
}

// The lists follow the order of creation: "Piscine" comes last on the computer when added there,
// and "Réunion" comes after "Piscine" on the handheld, with OID 3.
const std::vector<std::string> kBoth = {"Dentiste", "Réunion"};
const std::vector<std::string> kBothAndPool = {"Dentiste", "Réunion", "Piscine"};
const std::vector<std::string> kHandheld = {"Dentiste", "Piscine"};
const std::vector<std::string> kHandheldAndMeeting = {"Dentiste", "Piscine", "Réunion"};

// Values follow the struct's order. In "both_change_computer" the counters 1, 1, 0, 1 read:
// "Dentiste" takes the handheld's notes, "Piscine" is added on the computer, nothing is changed on
// the handheld, and "Réunion" is added there.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, AlarmPasses,
    ::testing::Values(
        TAlarmScenario{"to_handheld", smComputerToHandheld, false, true, false, 0, 0, 0, 1, 1, kBoth,
                       kHandheldAndMeeting, ""},
        TAlarmScenario{"to_handheld_marked", smComputerToHandheld, true, true, false, 0, 0, 0, 0, 1, kBoth,
                       kHandheldAndMeeting, ""},
        TAlarmScenario{"to_handheld_no_adding", smComputerToHandheld, false, false, true, 0, 0, 0, 1, 0, kBoth,
                       kHandheld, ""},
        TAlarmScenario{"to_computer", smHandheldToComputer, false, true, true, 0, 1, 1, 0, 0, kBothAndPool, kHandheld,
                       "Apporter la carte"},
        TAlarmScenario{"to_computer_no_adding", smHandheldToComputer, false, true, false, 0, 1, 0, 0, 0, kBoth,
                       kHandheld, "Apporter la carte"},
        TAlarmScenario{"to_computer_marked", smHandheldToComputer, true, true, true, 0, 0, 1, 0, 0, kBothAndPool,
                       kHandheld, ""},
        TAlarmScenario{"both_change_handheld", smBothWays, false, true, true, scChangeHandheld, 0, 1, 1, 1,
                       kBothAndPool, kHandheldAndMeeting, ""},
        TAlarmScenario{"both_change_computer", smBothWays, false, true, true, scChangeComputer, 1, 1, 0, 1,
                       kBothAndPool, kHandheldAndMeeting, "Apporter la carte"},
        TAlarmScenario{"both_no_adding", smBothWays, false, false, false, scChangeHandheld, 0, 0, 1, 0, kBoth,
                       kHandheld, ""}),
    [](const ::testing::TestParamInfo<TAlarmScenario>& info) { return std::string(info.param.Name); });


// ---- Edge cases of the run ----------------------------------------------------------------------

TSyncOptions Only(int module, int mode, bool since = true) {
    // Starts from the fixture's defaults, which is why Options is public there: this free function
    // is not a member of the fixture.
    TSyncOptions options = THandheldSyncTest::Options(mode, since);
    // Exactly one module stays on, so counters, steps and last times can be checked without the
    // others mixing in.
    options.Contacts = module == smContacts;
    options.Alarms = module == smAlarms;
    options.Tasks = module == smTasks;
    return options;
}

// With no folder the run ends before its first pass: it returns false, Started stays false and the
// user gets one warning.
TEST_F(HandheldSync, AMissingHandheldIsNotDetectedAndNothingIsTouched) {
    std::filesystem::remove_all(HandheldPath());
    Insert("BdDirecc", {{{"NOMBRE", Variant("Anne")}}});
    EXPECT_FALSE(Run(Options(smBothWays)));
    EXPECT_FALSE(Started);
    EXPECT_EQ(Warnings, (std::vector<std::string>{"Le Pocket PC n'a pas pu être détecté"}));
    // The row exists but has no link, so the computer's side was not written to either.
    EXPECT_EQ(Column("BdDirecc", "IdPDA"), (std::vector<std::string>{""}));
    EXPECT_EQ(Comun::Options().HandheldLastContacts.Get(), 0.0);
}

// Unlike a missing folder, an empty one is a handheld that was found: the run starts and completes
// but has no record to step through.
TEST_F(HandheldSync, AnEmptyHandheldLeavesTheComputerAsItWasAndKeepsTheLastTime) {
    Insert("BdTareas", {{{"Descripcion", Variant("Ranger")}}});
    EXPECT_TRUE(Run(Only(smTasks, smHandheldToComputer)));
    EXPECT_TRUE(Started);
    EXPECT_EQ(Steps, 0);
    // Were the time moved here, later incremental runs would count from a moment at which nothing
    // had been exchanged.
    EXPECT_EQ(Comun::Options().HandheldLastTasks.Get(), 0.0) << "an empty handheld is no synchronisation";
    EXPECT_EQ(Column("BdTareas", "Descripcion"), (std::vector<std::string>{"Ranger"}));
}

// A link whose handheld record is gone does not stop the desktop task from being sent again; it
// gets a new record and a new link.
TEST_F(HandheldSync, ARecordDeletedOnTheHandheldIsAddedAgainAsNew) {
    Insert("BdTareas", {{{"Descripcion", Variant("Ranger")}, {"Estado", Variant(0)}, {"Prioridad", Variant(1)}}});
    ASSERT_TRUE(Run(Only(smTasks, smComputerToHandheld)));
    ASSERT_EQ(Column("BdTareas", "IdPDA"), (std::vector<std::string>{"1"}));
    // The deletion moves the file's stamp past the last run's time, which is how the next
    // incremental run notices that the handheld changed.
    PyDelete(FileOf(THandheldDatabaseKind::Tasks), 1, Tick());
    // Incremental, and the handheld changed since: every desktop record comes in.
    ASSERT_TRUE(Run(Only(smTasks, smComputerToHandheld)));
    EXPECT_EQ(Counter(smTasks, scHandheldAdded), 1);
    // The new link is 2, not 1: the file's next OID stays where it was when a record is deleted.
    EXPECT_EQ(Column("BdTareas", "IdPDA"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(HandheldTexts(THandheldDatabaseKind::Tasks, P::Subject), (std::vector<std::string>{"Ranger"}));

    // Not allowed to add: the record is left alone.
    PyDelete(FileOf(THandheldDatabaseKind::Tasks), 2, Tick());
    TSyncOptions options = Only(smTasks, smComputerToHandheld);
    options.CreateOnHandheld = false;
    ASSERT_TRUE(Run(options));
    // Compares with value-initialised counters, all zero, so the task passed over is not counted
    // as an error either.
    EXPECT_EQ(LastCounters, TSyncCounters{});
    EXPECT_TRUE(HandheldRecords(THandheldDatabaseKind::Tasks).isEmpty());
}

// The counterpart of the case above: here the handheld's stamp is not touched between the runs, so
// only desktop changes count.
TEST_F(HandheldSync, AnIncrementalRunSendsOnlyWhatChangedWhileTheHandheldStaysAsItWas) {
    Insert("BdTareas", {{{"Descripcion", Variant("Un")}, {"Prioridad", Variant(1)}},
                        {{"Descripcion", Variant("Deux")}, {"Prioridad", Variant(1)}}});
    ASSERT_TRUE(Run(Only(smTasks, smComputerToHandheld)));
    ASSERT_EQ(Counter(smTasks, scHandheldAdded), 2);
    // One task changed on the computer since.
    auto tasks = Table("BdTareas");
    tasks->Open();
    // The last row is "Deux", the second one inserted, which links to OID 2.
    tasks->Last();
    tasks->Edit();
    tasks->FieldByName("Descripcion")->SetAsString("Deux bis");
    // The row is edited directly, so its time of change is set by hand. Tick gives a time at least
    // a millisecond after the last run, without which the edit could read as unchanged.
    tasks->FieldByName("FechaModif")->SetAsDateTime(Tick());
    tasks->Post();
    tasks->Close();
    ASSERT_TRUE(Run(Only(smTasks, smComputerToHandheld)));
    // One record and not two: "Un" kept its old time and was left out.
    EXPECT_EQ(Counter(smTasks, scHandheldModified), 1);
    EXPECT_EQ(HandheldTexts(THandheldDatabaseKind::Tasks, P::Subject), (std::vector<std::string>{"Un", "Deux bis"}));
}

// Cancels at the second of three contacts, and checks that what was already written stays while
// none of the last times moves.
TEST_F(HandheldSync, CancellingTheContactsPassStopsTheRunAndKeepsEveryLastTime) {
    Insert("BdDirecc", {{{"NOMBRE", Variant("Anne")}}, {{"NOMBRE", Variant("Bruno")}}, {{"NOMBRE", Variant("Chloé")}}});
    Insert("BdTareas", {{{"Descripcion", Variant("Ranger")}}});
    TOptionRecord& record = Comun::Options();
    // A value different from the default 0, so that a time reset to 0 would show as well as one
    // moved forward.
    record.HandheldLastAlarms = 1.5;
    int seen = 0;
    // Runs inside the synchronisation at each step. Sync points to the running object only while
    // Run is active, so it may be used here but not after the run.
    OnStep = [&] {
        if (++seen == 2) Sync->Cancelled = true;
    };
    // A full run with all modules on, so the tasks pass would have had work to do had it been
    // reached.
    EXPECT_FALSE(Run(Options(smComputerToHandheld, false)));
    EXPECT_TRUE(Started) << "the result dialog still shows";
    EXPECT_EQ(Counter(smContacts, scHandheldAdded), 1) << "the first record went before the cancel";
    EXPECT_EQ(record.HandheldLastContacts.Get(), 0.0);
    EXPECT_EQ(record.HandheldLastAlarms.Get(), 1.5);
    EXPECT_EQ(record.HandheldLastTasks.Get(), 0.0);
    // The options are not saved at all, so a cancelled run leaves no trace in them.
    EXPECT_EQ(Saves, 0);
    EXPECT_TRUE(HandheldRecords(THandheldDatabaseKind::Tasks).isEmpty()) << "the tasks pass never ran";
}

// Guards against differences that a run creates itself, such as a date that returns with another
// time of day. Each would show as a change at every later run.
TEST_F(HandheldSync, ASecondFullRunChangesNothingOnEitherSide) {
    Insert("BdDirecc", {{{"NOMBRE", Variant("Anne Lefèvre")}, {"TELEFONO", Variant("01 02")}}});
    // Hora is given on 30 December 1899, day 0 of a TDateTime, so the value is a time of day
    // alone, 10:00.
    Insert("BdAvisos", {{{"Descripcion", Variant("Dentiste")},
                         {"FechaIniActual", Variant::FromDateTime(At(2031, 9, 3, 10))},
                         {"FechaFinActual", Variant::FromDateTime(At(2031, 9, 3, 10, 45))},
                         {"Fecha", Variant::FromDateTime(At(2031, 9, 3))}, {"Hora", Variant::FromDateTime(At(1899, 12, 30, 10))},
                         {"FActivo", Variant(false)}}});
    Insert("BdTareas", {{{"Descripcion", Variant("Mars")}, {"Estado", Variant(0)}, {"Prioridad", Variant(2)},
                         {"FechaEspIni", Variant::FromDateTime(At(2031, 3, 3))},
                         {"FechaEspFin", Variant::FromDateTime(At(2031, 3, 5))}}});
    // A task from the handheld with its dates at one in the morning, the hour at which this side
    // also sends days without a time.
    PyAppend(FileOf(THandheldDatabaseKind::Tasks),
             {Text(P::Subject, "Du Pocket"), Number(P::TaskImportance, 2, 2), Date(P::TaskStart, At(2031, 9, 1, 1)),
              Date(P::TaskDue, At(2031, 9, 2, 1))},
             Tick());
    // The first run links everything and adds one task in each direction; only what follows has to
    // be still.
    ASSERT_TRUE(Run(Options(smBothWays, false)));
    ASSERT_EQ(Counter(smTasks, scDesktopAdded), 1);
    ASSERT_EQ(Counter(smTasks, scHandheldAdded), 1);
    // Taken after the first run, so the comparison covers the later runs alone.
    auto desktop = Rows(Host.Directory, "BdTareas");
    const QJsonArray handheld = HandheldRecords(THandheldDatabaseKind::Tasks);
    // Full runs compare every record again, whatever its time of change, so zero counters mean
    // that no difference was found rather than that nothing was looked at.
    for (int again = 0; again < 2; ++again) {
        ASSERT_TRUE(Run(Options(smBothWays, false)));
        EXPECT_EQ(LastCounters, TSyncCounters{}) << "run " << again;
        EXPECT_TRUE(Conflicts.empty());
    }
    // Compares whole records, OIDs and properties included, so a record deleted and added again
    // would not pass as unchanged.
    EXPECT_EQ(HandheldRecords(THandheldDatabaseKind::Tasks), handheld);
    EXPECT_EQ(HandheldRecords(THandheldDatabaseKind::Contacts).size(), 1);
    EXPECT_EQ(HandheldRecords(THandheldDatabaseKind::Appointments).size(), 1);
    auto after = Rows(Host.Directory, "BdTareas");
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i]["FechaEspIni"], desktop[i]["FechaEspIni"]);
        EXPECT_EQ(after[i]["Descripcion"], desktop[i]["Descripcion"]);
    }
}

// Four questions come in record order and take the scripted answers in that order; after the
// fourth the run ends.
TEST_F(HandheldSync, ConflictsFollowTheAnswers) {
    // One linked task per answer, each different on the two sides.
    std::vector<TRow> rows;
    for (const char* name : {"Un", "Deux", "Trois", "Quatre"})
        rows.push_back({{"Descripcion", Variant(name)}, {"Prioridad", Variant(1)}, {"Notas", Variant("ordinateur")},
                        {"FechaEspIni", Variant::FromDateTime(At(2031, 3, 3))},
                        {"FechaEspFin", Variant::FromDateTime(At(2031, 3, 5))}});
    Insert("BdTareas", rows);
    // Creates the four handheld records and their links, OIDs 1 to 4, so the second run meets
    // known pairs and has nothing to match.
    ASSERT_TRUE(Run(Only(smTasks, smComputerToHandheld)));
    for (int oid = 1; oid <= 4; ++oid)
        PyEdit(FileOf(THandheldDatabaseKind::Tasks), oid,
               {P::Notes, 5, QString(QByteArray("pocket").toHex())}, Tick());
    // In order: "Un" takes the handheld's values, "Deux" overwrites the handheld, "Trois" stays
    // different on both sides, and "Quatre" cancels the run.
    Answers = {saChangeComputer, saChangeHandheld, saChangeNeither, saCancel};
    TSyncOptions options = Only(smTasks, smBothWays);
    options.Conflict = scAsk;
    EXPECT_FALSE(Run(options)) << "the fourth answer cancels";
    ASSERT_EQ(Conflicts.size(), 4u);
    // Only the notes were edited on the handheld, so one of the six values shown for the task
    // differs.
    EXPECT_EQ(Conflicts[0].Differing, 1);
    EXPECT_EQ(Conflicts[0].Module, 4);
    EXPECT_EQ(Conflicts[0].Title, "Un");
    EXPECT_EQ(Conflicts[0].DesktopValues.size(), 6u);
    // Only the first row took the handheld's notes.
    EXPECT_EQ(Column("BdTareas", "Notas"), (std::vector<std::string>{"pocket", "ordinateur", "ordinateur", "ordinateur"}));
    std::vector<std::string> notes;
    for (const auto& record : HandheldRecords(THandheldDatabaseKind::Tasks))
        notes.push_back(QByteArray::fromHex(PyProperty(record.toObject(), P::Notes).toString().toLatin1()).toStdString());
    // Only the second record took the computer's notes; the third was left alone by the answer and
    // the fourth by the cancel.
    EXPECT_EQ(notes, (std::vector<std::string>{"pocket", "ordinateur", "pocket", "pocket"}));
    // The two changes made before the cancel still count, one on each side.
    EXPECT_EQ(Counter(smTasks, scDesktopModified), 1);
    EXPECT_EQ(Counter(smTasks, scHandheldModified), 1);
}

// ---- What the matching must not do ------------------------------------------------------------------

TEST_F(HandheldSync, NamesakesAreLinkedOneToOneAndNeverCopiedAgain) {
    // Same name, different telephone, so the name alone cannot tell the two apart.
    Insert("BdDirecc", {{{"NOMBRE", Variant("Martin")}, {"TELEFONO", Variant("1")}},
                        {{"NOMBRE", Variant("Martin")}, {"TELEFONO", Variant("2")}}});
    // The handheld holds the same pair in the same order, as OIDs 1 and 2.
    for (const char* phone : {"1", "2"})
        PyAppend(FileOf(THandheldDatabaseKind::Contacts),
                 {Text(P::ContactFileAs, "Martin"), Text(P::ContactGivenName, "Martin"), Text(0x3A08, phone)}, Tick());
    // The first run has to make the links and the second to keep them. If one handheld record
    // could serve two rows, both rows would show the same link and the other record would stay
    // free.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(Run(Only(smContacts, smComputerToHandheld, false)));
        EXPECT_EQ(Counter(smContacts, scHandheldAdded), 0) << "run " << run;
        EXPECT_EQ(Column("BdDirecc", "IdPDA"), (std::vector<std::string>{"1", "2"}));
    }
    EXPECT_EQ(HandheldRecords(THandheldDatabaseKind::Contacts).size(), 2);
    // In this mode a handheld record without a link would be added to the computer and a row
    // without one to the handheld; two records afterwards exclude the second.
    ASSERT_TRUE(Run(Only(smContacts, smBothWays, false)));
    EXPECT_EQ(HandheldRecords(THandheldDatabaseKind::Contacts).size(), 2);
}

// Two subjects with quotes, each present on both sides at the same start, must find their own twin
// and no other.
TEST_F(HandheldSync, QuotesInSubjectsAreDataNotStatements) {
    const TDateTime start = At(2031, 9, 3, 10);
    // The second subject closes a quoted text and a bracket and adds a condition that holds for
    // every row, so pasted into a filter it would match the wrong alarm.
    for (const char* subject : {"Rendez-vous chez l'opticien", "x') or (1=1) or ('"})
        Insert("BdAvisos", {{{"Descripcion", Variant(subject)}, {"FechaIniActual", Variant::FromDateTime(start)},
                             {"FechaFinActual", Variant::FromDateTime(start + 1.0 / 24)},
                             {"Fecha", Variant::FromDateTime(At(2031, 9, 3))}, {"FActivo", Variant(false)}}});
    // The first subject is in capitals here, so matching also has to ignore case.
    for (const char* subject : {"RENDEZ-VOUS CHEZ L'OPTICIEN", "x') or (1=1) or ('"})
        PyAppend(FileOf(THandheldDatabaseKind::Appointments),
                 {Text(P::Subject, subject), Date(P::AppointmentStart, start), Number(P::AppointmentDuration, 2, 60),
                  Number(P::AppointmentAllDay, 1, 2)},
                 Tick());
    ASSERT_TRUE(Run(Only(smAlarms, smComputerToHandheld, false)));
    // The front of the log is read only when the check fails, that is when the log has an entry.
    EXPECT_TRUE(ErrorLog.empty()) << ErrorLog.front();
    EXPECT_EQ(Column("BdAvisos", "IdPDA"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Counter(smAlarms, scHandheldAdded), 0);
    // Together with the line above: both pairs were matched and written, none was taken for a new
    // appointment.
    EXPECT_EQ(Counter(smAlarms, scHandheldModified), 2);
}

// The subject alone matches three rows, so the start has to decide.
TEST_F(HandheldSync, AmongNamesakesTheOneAtTheStartIsLinked) {
    const TDateTime start = At(2031, 9, 3, 10);
    // The starts are one day before the appointment, the same time, and one day after it. The
    // right row is the middle one, so taking simply the first or the last match would fail.
    for (double day : {0.0, 1.0, 2.0})
        Insert("BdAvisos", {{{"Descripcion", Variant("Yoga")},
                             {"FechaIniActual", Variant::FromDateTime(start + day - 1)},
                             {"FechaFinActual", Variant::FromDateTime(start + day - 1 + 1.0 / 24)},
                             {"Fecha", Variant::FromDateTime(DatePart(start + day - 1))}, {"FActivo", Variant(false)}}});
    PyAppend(FileOf(THandheldDatabaseKind::Appointments),
             {Text(P::Subject, "yoga"), Date(P::AppointmentStart, start), Number(P::AppointmentDuration, 2, 60),
              Number(P::AppointmentAllDay, 1, 2)},
             Tick());
    TSyncOptions options = Only(smAlarms, smComputerToHandheld, false);
    // Otherwise the other two alarms would be added to the handheld and get links of their own.
    options.CreateOnHandheld = false;
    ASSERT_TRUE(Run(options));
    // Only the row at the same start is linked, although the subject on the handheld is in small
    // letters.
    EXPECT_EQ(Column("BdAvisos", "IdPDA"), (std::vector<std::string>{"", "1", ""}));
}


TEST_F(HandheldSync, ATaskWithoutDatesTravelsAsDayZeroAndComparesAsEmpty) {
    // Rows as an import leaves them: pending, no planned dates.
    Insert("BdTareas", {{{"Descripcion", Variant("Sans dates")}, {"Estado", Variant(0)}, {"Prioridad", Variant(1)}}});
    // One twenty-fourth is 01:00 of day 0, the form a missing date takes on the handheld.
    // Importance 2 is the counterpart of Prioridad 1, so the priorities agree too.
    PyAppend(FileOf(THandheldDatabaseKind::Tasks),
             {Text(P::Subject, "Sans dates"), Number(P::TaskImportance, 2, 2), Date(P::TaskStart, 1.0 / 24),
              Date(P::TaskDue, 1.0 / 24)},
             Tick());
    TSyncOptions options = Only(smTasks, smBothWays, false);
    // With this setting a false difference between the two forms of "no date" would raise a
    // question, which the fixture reports as a failure when no answer is waiting.
    options.Conflict = scAsk;
    ASSERT_TRUE(Run(options));
    EXPECT_TRUE(Conflicts.empty()) << "\"\" against day 0 is no difference";
    EXPECT_EQ(Column("BdTareas", "IdPDA"), (std::vector<std::string>{"1"}));
    // The handheld's day 0 must not be written back as a date in 1899.
    EXPECT_EQ(Column("BdTareas", "FechaEspIni"), (std::vector<std::string>{""}));

    // Sent to the handheld (linked, the handheld changed since: no relinking
    // and no post), a null date leaves as 01:00 of day 0.
    PyEdit(FileOf(THandheldDatabaseKind::Tasks), 1, Text(P::Subject, "Sans dates"), Tick());
    // An incremental run: the edit above kept the same subject, but it moved the file's stamp past
    // the last run.
    ASSERT_TRUE(Run(Only(smTasks, smComputerToHandheld)));
    EXPECT_EQ(Counter(smTasks, scHandheldModified), 1);
    const QJsonObject task = HandheldRecords(THandheldDatabaseKind::Tasks)[0].toObject();
    EXPECT_DOUBLE_EQ(PyProperty(task, P::TaskStart).toDouble(), 1.0 / 24);
}


// ---- Round trips: computer, handheld, a fresh computer ---------------------------------------------

class HandheldRoundTrip : public HandheldSync {
protected:
    // Sends every record of the module to the handheld, then brings the
    // handheld into a fresh data directory; the rows of both, by id.
    void Travel(int module, const char* table, std::vector<std::map<std::string, std::string>>& sent,
                std::vector<std::map<std::string, std::string>>& arrived) {
        // This method returns nothing because ASSERT needs that, so both sets of rows go out
        // through the parameters.
        ASSERT_TRUE(Run(Only(module, smComputerToHandheld, false)));
        ASSERT_EQ(Counter(module, scHandheldErrors) + Counter(module, scDesktopErrors), 0);
        sent = Rows(Host.Directory, table);
        // Closes the first module and opens the one on the fresh directory. The next Run then
        // works on that one, while the handheld folder stays the same.
        Target();
        ASSERT_TRUE(Run(Only(module, smHandheldToComputer, false)));
        // The fresh directory has no counterpart for any record, so each has to arrive as an added
        // row.
        ASSERT_EQ(Counter(module, scDesktopAdded), static_cast<int>(sent.size()));
        arrived = Rows(TargetHost.Directory, table);
        ASSERT_EQ(arrived.size(), sent.size());
    }
    // Rows are compared by position, which works because both tables were filled in the same
    // order. Here at() throws on a misspelt field name instead of comparing two empty strings.
    static void ExpectSame(const std::vector<std::map<std::string, std::string>>& sent,
                           const std::vector<std::map<std::string, std::string>>& arrived,
                           std::initializer_list<const char*> fields) {
        for (std::size_t i = 0; i < sent.size(); ++i)
            for (const char* field : fields)
                EXPECT_EQ(arrived[i].at(field), sent[i].at(field)) << field << " of record " << i;
    }
};

// Five alarms chosen around the all-day rule, a span over several days, the length limit for notes
// and a leap day.
TEST_F(HandheldRoundTrip, AlarmsComeBackAsTheyLeft) {
    // 3400 + 1 + 99 = 3500 characters, but 3501 bytes because the accented letter takes two. They
    // come back whole only if the limit counts characters.
    const std::string longNotes = std::string(3400, 'n') + "é" + std::string(99, 'z');  // 3,500 characters
    struct TAlarm {
        const char* Description;
        TDateTime Start, End;
        std::string Notes;
    } alarms[] = {
        {"Dentiste", At(2031, 9, 3, 10), At(2031, 9, 3, 10, 45), "Rappeler l'après-midi"},
        {"Journée entière", At(2031, 9, 4), At(2031, 9, 4, 23, 59), ""},
        {"Presque entière", At(2031, 9, 5), At(2031, 9, 5, 23, 58), ""},
        {"Trois jours d'été", At(2031, 9, 6), At(2031, 9, 8, 23, 59), longNotes},
        {"Année bissextile", At(2032, 2, 29, 8, 30), At(2032, 2, 29, 9), ""},
    };
    std::vector<TRow> rows;
    // Fecha and Hora repeat the start as its day and its time, so the way back has to fill both
    // again from the single start the handheld holds.
    for (const auto& alarm : alarms)
        rows.push_back({{"Descripcion", Variant(alarm.Description)},
                        {"FechaIniActual", Variant::FromDateTime(alarm.Start)},
                        {"FechaFinActual", Variant::FromDateTime(alarm.End)},
                        {"Fecha", Variant::FromDateTime(DatePart(alarm.Start))},
                        {"Hora", Variant::FromDateTime(TimePart(alarm.Start))},
                        {"FActivo", Variant(true)}, {"Notas", Variant(alarm.Notes)}});
    Insert("BdAvisos", rows);
    std::vector<std::map<std::string, std::string>> sent, arrived;
    Travel(smAlarms, "BdAvisos", sent, arrived);
    ExpectSame(sent, arrived, {"Descripcion", "FechaIniActual", "FechaFinActual", "Fecha", "Hora", "Notas", "FActivo"});

    // The rows agreeing does not show how the appointments looked on the way, so duration and
    // all-day value are checked on the handheld too.
    std::vector<int> durations, allDay;
    for (const auto& record : HandheldRecords(THandheldDatabaseKind::Appointments)) {
        durations.push_back(PyProperty(record.toObject(), P::AppointmentDuration).toInt());
        allDay.push_back(PyProperty(record.toObject(), P::AppointmentAllDay).toInt());
    }
    // An all-day alarm goes out with one minute, and one over three days with two whole days and a
    // minute, 2881. The alarm ending at 23:58 is an ordinary one of 1438 minutes.
    EXPECT_EQ(durations, (std::vector<int>{45, 1, 1438, 2 * 1440 + 1, 30}));
    // 1 stands for all day and 2 for an appointment with times. Only the alarms from 00:00 to
    // 23:59 get 1, over one day or several.
    EXPECT_EQ(allDay, (std::vector<int>{2, 1, 2, 1, 2}));
}

TEST_F(HandheldRoundTrip, TasksComeBackWithTheirDatePairs) {
    // The first task is pending and has planned dates only. The second is finished, with actual
    // dates a day later than the planned ones, so it shows which pair travelled.
    Insert("BdTareas",
           {{{"Descripcion", Variant("Déclarer l'impôt")}, {"Estado", Variant(0)}, {"Prioridad", Variant(0)},
             {"FechaEspIni", Variant::FromDateTime(At(2031, 3, 3))},
             {"FechaEspFin", Variant::FromDateTime(At(2031, 3, 5))}, {"Notas", Variant("Formulaire «2042»")}},
            {{"Descripcion", Variant("Ranger la cave")}, {"Estado", Variant(2)}, {"Prioridad", Variant(2)},
             {"FechaEspIni", Variant::FromDateTime(At(2032, 2, 28))},
             {"FechaEspFin", Variant::FromDateTime(At(2032, 3, 1))},
             {"FechaIni", Variant::FromDateTime(At(2032, 2, 29))},
             {"FechaFin", Variant::FromDateTime(At(2032, 3, 2))}}});
    std::vector<std::map<std::string, std::string>> sent, arrived;
    Travel(smTasks, "BdTareas", sent, arrived);
    // The planned dates are missing from this list because the handheld has one start and one due
    // date, and a finished task uses them for its actual dates.
    ExpectSame(sent, arrived, {"Descripcion", "Estado", "Prioridad", "Notas", "FechaIni", "FechaFin"});
    // Checked for the pending task only, whose planned dates are the pair that travels.
    EXPECT_EQ(arrived[0].at("FechaEspIni"), sent[0].at("FechaEspIni"));
    EXPECT_EQ(arrived[0].at("FechaEspFin"), sent[0].at("FechaEspFin"));
    const QJsonObject first = HandheldRecords(THandheldDatabaseKind::Tasks)[0].toObject();
    // A day without a time leaves as one in the morning, yet comes back as midnight, as the
    // comparison of the planned dates above shows.
    EXPECT_DOUBLE_EQ(PyProperty(first, P::TaskStart).toDouble(), At(2031, 3, 3, 1));
    EXPECT_DOUBLE_EQ(PyProperty(first, P::TaskDue).toDouble(), At(2031, 3, 5, 1));
    EXPECT_EQ(PyProperty(first, P::TaskComplete).toInt(), 0);
}

TEST_F(HandheldRoundTrip, ContactsComeBackFieldByFieldWithTheirCategoriesByName) {
    // The categories are needed before the contact is built, since it is put into the first two of
    // them.
    auto categories = Rows(Host.Directory, "BdCategorias");
    ASSERT_GE(categories.size(), 2u) << "the installer's categories";
    // One character for each category id, "1" for a member; id n is at index n - 1, so the contact
    // belongs to ids 1 and 2.
    std::string attributes(256, '0');
    attributes[0] = attributes[1] = '1';
    // A hundred characters over the limit, so that the cut is seen.
    const std::string longNotes = std::string(3600, 'x');
    // The first contact fills many fields, with accents, apostrophes and line breaks. The second
    // fills two, so a value left over from the first would show in its empty fields.
    Insert("BdDirecc",
           {{{"NOMBRE", Variant("Émilie d'Argent")}, {"sNombrePropio", Variant("Émilie")},
             {"sApellido1", Variant("d'Argent")}, {"sApellido2", Variant("Ruiz")},
             {"fNombreCompuesto", Variant(true)}, {"Empresa", Variant("L'Atelier")}, {"Cargo", Variant("Gérante")},
             {"TELEFONO", Variant("01 02 03 04 05")}, {"MOVIL", Variant("06 07 08 09 10")},
             {"sEmailPpal", Variant("emilie@example.org")}, {"mDireccion", Variant("3, rue de l'Église\r\nBât. B")},
             {"POBLACION", Variant("Évry")}, {"CODIGO", Variant("91000")},
             {"FECHANACIM", Variant::FromDateTime(At(1996, 2, 29))},
             {"FechaAniversario", Variant::FromDateTime(At(2020, 6, 20))}, {"Conyuge", Variant("Paul")},
             {"mHijos", Variant("Léa\r\nHugo")}, {"sTfnoPers", Variant("01 11")}, {"NOTAS", Variant(longNotes)},
             {"ATRIBUTOS", Variant(attributes)}},
            {{"NOMBRE", Variant("Boulangerie Dupain")}, {"FAX", Variant("01 99")}}});
    std::vector<std::map<std::string, std::string>> sent, arrived;
    Travel(smContacts, "BdDirecc", sent, arrived);
    // NOTAS and ATRIBUTOS are left out: the first is cut on the way, and the second is compared by
    // category name below.
    ExpectSame(sent, arrived,
               {"NOMBRE", "sNombrePropio", "sApellido1", "sApellido2", "fNombreCompuesto", "Empresa", "Cargo",
                "TELEFONO", "MOVIL", "sEmailPpal", "mDireccion", "POBLACION", "CODIGO", "FECHANACIM",
                "FechaAniversario", "Conyuge", "mHijos", "sTfnoPers", "FAX"});
    EXPECT_EQ(arrived[0].at("NOTAS"), longNotes.substr(0, 3500)) << "notes are cut to 3,500 characters";
    // The categories by name: the fresh directory holds the same names.
    auto names = [&](const std::string& directory, const std::string& text) {
        std::vector<std::string> found;
        for (auto& row : Rows(directory, "BdCategorias")) {
            const int id = std::stoi(row["IdRegistro"]);
            // Ids start at 1 and the text may be shorter than the highest id, so both bounds are
            // checked before the index is used.
            if (id >= 1 && id <= static_cast<int>(text.size()) && text[static_cast<std::size_t>(id - 1)] == '1')
                found.push_back(row["Categoria"]);
        }
        // Sorted, because the same categories may have other ids in the other directory and so
        // come in another order.
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(names(TargetHost.Directory, arrived[0].at("ATRIBUTOS")), names(Host.Directory, attributes));
    // Two empty lists would also be equal above; this shows that both categories really arrived.
    EXPECT_EQ(names(TargetHost.Directory, arrived[0].at("ATRIBUTOS")).size(), 2u);
    const QJsonObject anne = HandheldRecords(THandheldDatabaseKind::Contacts)[0].toObject();
    EXPECT_DOUBLE_EQ(PyProperty(anne, P::ContactBirthday).toDouble(), At(1996, 2, 29, 1)) << "at 01:00 on the handheld";
}


// ---- Categories -----------------------------------------------------------------------------------

// A desktop contact in category id 1, renamed "Nouvelle"; the handheld
// already holding the given bits.
TEST_F(HandheldSync, NewHandheldCategoriesTakeTheLowestFreeBitAndNeverBit32) {
    struct TCase {
        const char* Name;
        int Taken;  // categories on the handheld, bits 0..Taken-1
        int HandheldErrors;
        // Kept in 64 bits but compared with a signed 32-bit mask, which is why the case for bit 31
        // is cast through std::int32_t: its value is negative.
        std::int64_t Mask;  // the contact's mask on the handheld; -1 none written
    } cases[] = {
        {"room left", 3, 0, 1 << 3},
        {"the last bit", 31, 0, static_cast<std::int64_t>(static_cast<std::int32_t>(1u << 31))},
        {"thirty-two taken", 32, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Empties the handheld so that each case starts with just the categories it adds; the data
        // directory is kept from case to case.
        std::filesystem::remove_all(HandheldPath());
        std::filesystem::create_directories(HandheldPath());
        THandheldDatabase handheld(HandheldPath(), THandheldDatabaseKind::Categories);
        ASSERT_TRUE(handheld.Open());
        for (int bit = 0; bit < c.Taken; ++bit) {
            handheld.Current = CategoryToProperties({.Name = "H" + std::to_string(bit), .Bit = bit});
            ASSERT_TRUE(handheld.AppendRecord());
        }
        // Closed before the run, which opens the same database through an object of its own and
        // waits for it only a short time.
        handheld.Close();
        // The category still has the link from the case before, which points into a handheld that
        // no longer exists, so the link is cleared.
        NameCategory(1, "Nouvelle", true);
        // Removes the contact of the case before, so the first handheld contact read below is this
        // case's.
        Module->DbVesoraBds->Execute("delete from BdDirecc");
        Insert("BdDirecc", {{{"NOMBRE", Variant("Anne")}, {"ATRIBUTOS", Variant(std::string("1") + std::string(255, '0'))}}});
        ASSERT_TRUE(Run(Only(smContacts, smComputerToHandheld, false)));
        EXPECT_EQ(Counter(smContacts, scHandheldErrors), c.HandheldErrors);
        const QJsonObject contact = HandheldRecords(THandheldDatabaseKind::Contacts)[0].toObject();
        // Starts at 0 and copies at most the bytes present, so a contact without a mask reads as
        // 0.
        std::int32_t mask = 0;
        const QByteArray bytes = QByteArray::fromHex(PyProperty(contact, P::CategoryMask).toString().toLatin1());
        std::memcpy(&mask, bytes.constData(), std::min<std::size_t>(4, static_cast<std::size_t>(bytes.size())));
        // With bits 0 to 2 taken the new category gets bit 3, so the mask is 8. With all
        // thirty-two taken there is no bit to give, so the mask is 0 and one error is counted.
        EXPECT_EQ(mask, c.Mask);
        // Gives 4, 32 and 32: in the last case no thirty-third category is added.
        EXPECT_EQ(HandheldRecords(THandheldDatabaseKind::Categories).size(), std::min(c.Taken + 1, 32));
    }
}

TEST_F(HandheldSync, CategoriesMeetByNameAndFollowARenameOnEitherSide) {
    // The handheld knows "Famille" on bit 5 and a category whose bit no mask can hold.
    THandheldDatabase handheld(HandheldPath(), THandheldDatabaseKind::Categories);
    ASSERT_TRUE(handheld.Open());
    // In small letters here and with a capital on the computer, so the names have to meet without
    // regard to case.
    handheld.Current = CategoryToProperties({.Name = "famille", .Bit = 5});
    ASSERT_TRUE(handheld.AppendRecord());
    // A 32-bit mask has bits 0 to 31, so 32 is the first number outside it.
    handheld.Current = CategoryToProperties({.Name = "Hors", .Bit = 32});
    ASSERT_TRUE(handheld.AppendRecord());
    handheld.Close();
    NameCategory(1, "Famille");
    NameCategory(2, "Hors");
    // The contact belongs to both categories, the one with a usable bit and the one without.
    Insert("BdDirecc", {{{"NOMBRE", Variant("Anne")}, {"ATRIBUTOS", Variant(std::string("11") + std::string(254, '0'))}}});
    ASSERT_TRUE(Run(Only(smContacts, smComputerToHandheld, false)));
    // A category that no mask can hold is left out of the mask without counting as an error.
    EXPECT_EQ(Counter(smContacts, scHandheldErrors), 0);
    EXPECT_EQ(HandheldRecords(THandheldDatabaseKind::Categories).size(), 2) << "linked by name, none added";
    const QJsonObject contact = HandheldRecords(THandheldDatabaseKind::Contacts)[0].toObject();
    // Bit 5 is 0x20, stored with the lowest byte first.
    EXPECT_EQ(PyProperty(contact, P::CategoryMask).toString(), "20000000") << "bit 5 only";

    // Renamed on the computer: renamed on the handheld.
    NameCategory(1, "Proches");
    // Changes the contact on the handheld so that the incremental run takes the contacts up again;
    // the telephone number itself is not what is tested here.
    PyEdit(FileOf(THandheldDatabaseKind::Contacts), 1, Text(0x3A08, "01"), Tick());
    ASSERT_TRUE(Run(Only(smContacts, smComputerToHandheld)));
    EXPECT_EQ(PyProperty(HandheldRecords(THandheldDatabaseKind::Categories)[0].toObject(), P::CategoryName).toString(),
              "Proches");

    // Renamed on the handheld: renamed on the computer.
    PyEdit(FileOf(THandheldDatabaseKind::Categories), 1, Text(P::CategoryName, "Amis"), Tick());
    // A change to the contact as well, so the run towards the computer has a contact to bring
    // along with the category's new name.
    PyEdit(FileOf(THandheldDatabaseKind::Contacts), 1, Text(0x3A08, "02"), Tick());
    ASSERT_TRUE(Run(Only(smContacts, smHandheldToComputer)));
    EXPECT_EQ(Column("BdCategorias", "Categoria")[0], "Amis");
    // The telephone shows that the contact itself was updated in the same run.
    EXPECT_EQ(Column("BdDirecc", "TELEFONO"), (std::vector<std::string>{"02"}));
}

// Contacts still go when the categories cannot be read, but the mask on the handheld must then
// stay as it is: writing 0 would take the contact out of its categories.
TEST_F(HandheldSync, ACategoriesDatabaseThatDoesNotOpenLeavesTheMasksAlone) {
    // The file exists but lacks the expected header, so opening it fails, which is another case
    // than a database that is simply not there yet.
    std::ofstream(FileOf(THandheldDatabaseKind::Categories), std::ios::binary) << "not a database";
    PyAppend(FileOf(THandheldDatabaseKind::Contacts),
             {Text(P::ContactFileAs, "Anne"), Text(P::ContactGivenName, "Anne"), QJsonArray{P::CategoryMask, 5, "01000000"}},
             Tick());
    Insert("BdDirecc", {{{"NOMBRE", Variant("Anne")}, {"ATRIBUTOS", Variant(std::string("1") + std::string(255, '0'))}}});
    ASSERT_TRUE(Run(Only(smContacts, smComputerToHandheld, false)));
    EXPECT_EQ(Counter(smContacts, scHandheldErrors), 1);
    // The one error is about the categories; the contact was still matched by name and written.
    EXPECT_EQ(Counter(smContacts, scHandheldModified), 1);
    EXPECT_EQ(ErrorLog, (std::vector<std::string>{"PocketPC: No se ha podido abrir la Bd de categorías"}));
    EXPECT_EQ(PyProperty(HandheldRecords(THandheldDatabaseKind::Contacts)[0].toObject(), P::CategoryMask).toString(),
              "01000000");
}

// ---- Tasks finished on the handheld -------------------------------------------------------------------

TEST_F(HandheldSync, ATaskFinishedOnTheHandheldTakesItsActualDatesAndItsSeriesGoesOnOnce) {
    // The planned dates have times of day, 08:30 and 18:00, which the handheld's dates do not
    // carry. The way back has to take them from here.
    Insert("BdTareas", {{{"Descripcion", Variant("Arroser")}, {"Estado", Variant(0)}, {"Prioridad", Variant(1)},
                         {"Tipo", Variant(1)}, {"fCopiada", Variant(false)},
                         {"FechaEspIni", Variant::FromDateTime(At(2031, 3, 3, 8, 30))},
                         {"FechaEspFin", Variant::FromDateTime(At(2031, 3, 5, 18))}}});
    ASSERT_TRUE(Run(Only(smTasks, smComputerToHandheld, false)));
    const std::string path = FileOf(THandheldDatabaseKind::Tasks);
    // Three separate edits, each replacing one property and moving the stamp: the task is finished
    // and both of its dates move on by one day.
    PyEdit(path, 1, Number(P::TaskComplete, 1, 1), Tick());
    PyEdit(path, 1, Date(P::TaskStart, At(2031, 3, 4, 1)), Tick());
    PyEdit(path, 1, Date(P::TaskDue, At(2031, 3, 6, 1)), Tick());
    ASSERT_TRUE(Run(Only(smTasks, smHandheldToComputer)));
    auto task = Rows(Host.Directory, "BdTareas")[0];
    EXPECT_EQ(task["Estado"], "2");
    // Read through the query to get the dates as numbers, so that day and time can be compared
    // without depending on a text format.
    TDataSet& query = Data("QryTareas");
    query.Open();
    ASSERT_FALSE(query.IsEmpty());
    // The day comes from the handheld, 4 March, and the time of day from the planned start, 08:30.
    // The 01:00 of the handheld is dropped.
    EXPECT_DOUBLE_EQ(query.FieldByName("FechaIni")->AsDateTime(), At(2031, 3, 4, 8, 30));
    EXPECT_DOUBLE_EQ(query.FieldByName("FechaFin")->AsDateTime(), At(2031, 3, 6, 18));
    // The request names the finished task by its id, and it is made once.
    EXPECT_EQ(NextTasks, (std::vector<std::int32_t>{query.FieldByName("IdRegistro")->AsInteger()}));
    // The series goes on from where the task was planned, not from its actual dates.
    ASSERT_EQ(NextTaskOccurrences.size(), 1u);
    EXPECT_DOUBLE_EQ(NextTaskOccurrences[0].first, At(2031, 3, 3, 8, 30));
    EXPECT_DOUBLE_EQ(NextTaskOccurrences[0].second, At(2031, 3, 5, 18));
    query.Close();

    // Un-completed on the handheld: pending again, its actual dates gone.
    PyEdit(path, 1, Number(P::TaskComplete, 1, 0), Tick());
    // The task had been taken as finished by the run before, so this one has to undo the state and
    // not merely leave it alone.
    ASSERT_TRUE(Run(Only(smTasks, smHandheldToComputer)));
    task = Rows(Host.Directory, "BdTareas")[0];
    EXPECT_EQ(task["Estado"], "0");
    // Actual dates belong to a finished task; left in place they would contradict the pending
    // state.
    EXPECT_EQ(task["FechaIni"], "");
    EXPECT_EQ(task["FechaFin"], "");
    // Still the one request from the first time: reopening the task does not continue the series
    // again.
    EXPECT_EQ(NextTasks.size(), 1u);
}

// A start far outside any useful range is replaced by the current day instead of being stored.
TEST_F(HandheldSync, AHandheldTaskFarInTheFutureArrivesToday) {
    // Day 950000 lies about 2600 years after day 0, that is around the year 4500.
    PyAppend(FileOf(THandheldDatabaseKind::Tasks),
             {Text(P::Subject, "Un jour"), Number(P::TaskImportance, 2, 3), Date(P::TaskStart, 950000.0),
              Date(P::TaskDue, 950001.0)},
             Tick());
    ASSERT_TRUE(Run(Only(smTasks, smHandheldToComputer, false)));
    TDataSet& query = Data("QryTareas");
    query.Open();
    ASSERT_FALSE(query.IsEmpty());
    // Only the days are compared, because the time of day depends on when the run took place.
    EXPECT_EQ(DatePart(query.FieldByName("FechaEspIni")->AsDateTime()), DatePart(Tick()));
    // Importance 3 on the handheld is Prioridad 2 here, one less.
    EXPECT_EQ(query.FieldByName("Prioridad")->AsInteger(), 2);
    query.Close();
}

}  // namespace
}  // namespace vesora::testing

// The structure upgrade of older data directories: every table at every
// older user version ends with the structure of a fresh table; the data
// passes convert what the older versions stored; a failing step, a copy that
// cannot be made or put back, and the import's own folder leave the data
// directory as it was, with the box the user needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <deque>
#include <map>

#include "data/structure_check.h"
#include "engine/components/component_globals.h"
#include "engine/components/component_layer.h"
#include "engine/components/session_component.h"
#include "foundation/cipher_envelope.h"
#include "foundation/grid_memo.h"
#include "foundation/recurrence/recurrence_rule.h"
#include "shell/install/installer.h"
#include "tests/data/older_versions.h"
#include "tests/engine/tables/older_table_writer.h"
#include "tests/foundation/scripted_boxes.h"
#include "tests/foundation/temp_folder.h"

namespace vesora::testing {
namespace {

namespace fs = std::filesystem;
using EstructuraBd::TStructureProgress;

// Records what the upgrade shows on its progress form.
struct TProgressRecord {
    // The showing and closing of the form in the order they came, as texts like "show 1 of 1" and
    // "close at 1", so a test can compare the whole run with one list.
    std::vector<std::string> Calls;
    int Maximum = 0;
    int Position = 0;
};

// Writes into a record that lives outside the form. The form is handed to the upgrade as a
// unique_ptr, so the test cannot count on it afterwards and reads the record instead.
class TRecordedProgress : public TStructureProgress {
public:
    explicit TRecordedProgress(TProgressRecord& record) : record_(record) {}
    // The minimum is dropped; only the maximum appears in the recorded texts.
    void SetRange(int, int maximum) override { record_.Maximum = maximum; }
    void SetPosition(int position) override { record_.Position = position; }
    int Position() const override { return record_.Position; }
    int Maximum() const override { return record_.Maximum; }
    void ShowForMode(int mode) override {
        // The maximum is taken at the moment of showing, so a range set later does not change this
        // entry.
        record_.Calls.push_back("show " + std::to_string(mode) + " of " + std::to_string(record_.Maximum));
    }
    void Close() override { record_.Calls.push_back("close at " + std::to_string(record_.Position)); }

private:
    // A reference, so the record has to outlive the form; the fixture keeps it as a member.
    TProgressRecord& record_;
};


// Rows written, by field name, through the table component.
void InsertRows(const std::string& path, const std::vector<std::map<std::string, Variant>>& rows) {
    TVdbTable table(nullptr);
    // The table name carries the folder as well, so tables of different test folders can be used
    // without a database of their own.
    table.SetTableName(path);
    table.Open();
    for (const auto& row : rows) {
        table.Append();
        // Fields the row does not name are not set at all, which is how a test leaves a field null
        // in the stored record.
        for (const auto& [field, value] : row) table.FieldByName(field)->SetValue(value);
        table.Post();
    }
    table.Close();
}

// A field's value as text: "NULL", a date-time as yyyymmddThhnnss.
std::string Text(TField& field) {
    // Null is tested first, so the expected lists can tell a null field from a field holding an
    // empty text.
    if (field.IsNull()) return "NULL";
    switch (field.DataType()) {
        case ftDate:
        case ftTime:
        case ftDateTime: return FormatRuleDateTime(field.AsDateTime());
        default: return field.AsString();
    }
}

// The values of the fields of every record, in key order.
std::vector<std::vector<std::string>> ReadRows(const std::string& path, const std::vector<std::string>& fields) {
    TVdbTable table(nullptr);
    table.SetTableName(path);
    table.Open();
    std::vector<std::vector<std::string>> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        auto& row = rows.emplace_back();
        // The values follow the order of the names asked for and not the order of the table's
        // fields.
        for (const std::string& field : fields) row.push_back(Text(*table.FieldByName(field)));
    }
    table.Close();
    return rows;
}

// Every file of a folder but the engine's lock file, with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // The lock file and the tables' undo files (hidden) are no table files.
        const std::string name = entry.path().filename().string();
        // The extension is not looked at: a file the upgrade leaves behind in the folder shows up
        // as a difference unless its name starts with a dot.
        if (!entry.is_regular_file() || SameText(name, "vdb.lck") || name.starts_with(".")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Keyed by file name with the raw bytes as value, so comparing two snapshots finds a
        // missing, an added and a changed file alike.
        files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// A TDateTime counts days with the time of day as the fraction, so the two parts are added: 9
// o'clock adds 9/24 = 0.375 to the day.
TDateTime At(int year, int month, int day, int hour = 0, int minute = 0) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, 0, 0);
}

// Gives each test an open default session with the table password, an empty folder, and upgrade
// services that record into members instead of showing anything. Tests build older tables in the
// folder, run the upgrade and compare the files or the records.
class TStructureUpgradeTest : public ::testing::Test {
protected:
    // The password goes to the session before a test creates or opens a table. Install comes last
    // and with no hooks; a test that needs hooks calls it again.
    void SetUp() override {
        vdbtb::GetDefaultSession()->Open();
        vdbtb::GetDefaultSession()->AddPassword(Constantes::GetTablePassword());
        Install({});
    }
    // The installed services hold pointers to the fixture and its members, so they are replaced
    // before the fixture is destroyed.
    void TearDown() override { EstructuraBd::InstallServices({}); }

    // The services with the test's boxes, log, progress record and
    // temporary folder; copy and before-step hooks as given.
    void Install(EstructuraBd::TStructureServices services) {
        // From here on the fixture's own services overwrite what the caller passed in the same
        // fields. Only the others, such as CopyFile and BeforeStep, reach the upgrade as given.
        services.Boxes = &Boxes;
        services.MakeProgress = [this] { return std::make_unique<TRecordedProgress>(Progress); };
        services.WriteErrorLog = [this](const std::string& text) { Logged.push_back(text); };
        services.HandleException = [this](const std::exception& error, const std::string& text) {
            Handled.push_back(text + ": " + error.what());
        };
        // Returns at once, so the tests do not wait for the pauses of the upgrade.
        services.Pause = [](int) {};
        services.TempFolder = Temp();
        EstructuraBd::InstallServices(std::move(services));
    }

    // Only the path: the folder is not created here, so a test can take its absence after a run as
    // the sign that no safety copy was left.
    std::string Temp() const { return Folder / "Temp"; }

    // A folder with every table of the schema at min(version, expected - 1)
    // of those that have a version above it.
    std::string OlderDirectory(const std::string& name, std::uint16_t version) {
        const std::string folder = Folder / name;
        fs::create_directories(folder);
        // A table already at or below the wanted version is left out. At version 5 a table
        // expected at 12 is written as 5, and one expected at 3 is not written.
        for (const Schema::TTable& table : Schema::Tables())
            if (table.ExpectedVersion > version) CreateOlderTable(folder, OlderStructure(table, version));
        return folder;
    }

    // The tables of the installer's data directory, for comparison.
    const std::string& Fresh() {
        // Made at the first call and kept for the rest of the test; an empty path means it is not
        // there yet. Each test has its own fixture and so its own fresh directory.
        if (fresh_.empty()) {
            fresh_ = Folder / "Fresh";
            TDataInstaller().InstallDataDirectory(fresh_);
        }
        return fresh_;
    }

    // One table of the schema at an older version, alone in its folder.
    std::string OlderTable(const std::string& table, std::uint16_t version) {
        // The version is part of the folder name, such as "BdDirecc1", so one test can hold the
        // same table at several versions.
        const std::string folder = Folder / (table + std::to_string(version));
        fs::create_directories(folder);
        CreateOlderTable(folder, OlderStructure(*Schema::FindTable(table), version));
        return folder;
    }

    // Upgrades the folder, expecting no box, and no log line unless asked.
    void Upgrade(const std::string& folder, bool logged = false) {
        EstructuraBd::UpgradeTableVersions(folder, false, true, nullptr);
        // ADD_FAILURE does not stop the test, so each unexpected box is reported with its own
        // message. The lists are not cleared here: a test that upgrades twice has to clear what it
        // expected from the first run.
        for (const auto& box : Boxes.Shown) ADD_FAILURE() << box.message;
        if (!logged)
            for (const auto& line : Logged) ADD_FAILURE() << line;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    TComponentLayerScope Layer;
    TTempFolder Folder;
    TScriptedBoxes Boxes;
    TProgressRecord Progress;
    std::vector<std::string> Logged;
    std::vector<std::string> Handled;

private:
    std::string fresh_;
};

// BdDirecc is expected at 12, so 11 is the last version at which it can be older. Each turn uses a
// folder of its own and compares with the one fresh directory.
TEST_F(TStructureUpgradeTest, EveryTableAtEveryOlderVersionEndsAsAFreshTable) {
    for (std::uint16_t version = 0; version < 12; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const std::string folder = OlderDirectory("v" + std::to_string(version), version);
        EstructuraBd::UpgradeTableVersions(folder, false, true, nullptr);
        for (const auto& box : Boxes.Shown) ADD_FAILURE() << box.message;
        for (const auto& line : Logged) ADD_FAILURE() << line;
        // Cleared after reporting, otherwise the next version would report the same boxes and log
        // lines again.
        Boxes.Shown.clear();
        Logged.clear();
        for (const Schema::TTable& table : Schema::Tables()) {
            // OlderDirectory made no such table in this folder, so there is nothing to compare.
            if (table.ExpectedVersion <= version) continue;
            SCOPED_TRACE(std::string(table.Name));
            EXPECT_EQ(DescribeTable(folder + "/" + std::string(table.Name)),
                      DescribeTable(Fresh() + "/" + std::string(table.Name)));
        }
    }
}

// The short text fields of version 1 turn into memos. Mail and web texts gain a leading "\r" while
// the address is taken as it is, and an empty mail text ends as null instead of a lone "\r".
TEST_F(TStructureUpgradeTest, ContactsOfVersionOneKeepTheirAddressesInMemos) {
    const std::string folder = OlderTable("BdDirecc", 1);
    const std::string path = folder + "/BdDirecc";
    InsertRows(path, {{{"NOMBRE", "Martin"}, {"Direccion", "12 rue des Lilas"}, {"eMail", "martin@exemple.fr"},
                       {"Web", "exemple.fr"}, {"ATRIBUTOS", "101"}},
                      {{"NOMBRE", "Dubois"}, {"eMail", ""}}});
    Upgrade(folder);
    // ATRIBUTOS is filled up with "0" to 256 characters: the three of "101" and these 253. A
    // record that had no value gets 256 zeros.
    const std::string zeros(253, '0');
    EXPECT_EQ(ReadRows(path, {"NOMBRE", "mDireccion", "meMail", "mWeb", "ATRIBUTOS"}),
              (std::vector<std::vector<std::string>>{
                  {"Martin", "12 rue des Lilas", "\rmartin@exemple.fr", "\rexemple.fr", "101" + zeros},
                  {"Dubois", "NULL", "NULL", "NULL", std::string(256, '0')}}));
    // The name index no longer refuses a second contact of the same name.
    EXPECT_NO_THROW(InsertRows(path, {{{"NOMBRE", "Martin"}}}));
}

// The numeric type and period of version 8 become a rule text, and MinTime and MaxTime become the
// start of the first and the end of the last occurrence. All cases are upgraded in one table, one
// record each.
TEST_F(TStructureUpgradeTest, OlderAlarmsGetTheirRuleAndBounds) {
    struct TCase {
        const char* Name;
        std::map<std::string, Variant> Row;
        std::string Rule, RuleBk;
        TDateTime MinTime, MaxTime;
    };
    // 1440 is the number of minutes in a day, so the alarm lasts from 09:00 to 09:01.
    const TDateTime start = At(2012, 1, 4, 9), end = start + 1.0 / 1440;  // a Wednesday
    const TDateTime lastDay = At(9999, 12, 31, 9);
    // First case: every second Wednesday from 4 January 2012 gives 18 January, 1, 15 and 29
    // February, 14 March; the next, 28 March, is past the end of 15 March, so MaxTime is 14 March
    // 09:01. Second case: 120 minutes become 2 hours, and the tenth occurrence is 9 * 2 = 18 hours
    // after the first. The working days end on 31 December 9999 itself, which is a Friday.
    const TCase cases[] = {
        {"every other Wednesday until a day and hour",
         {{"Tipo", 4}, {"Periodo", 2}, {"DiaSemana", 2}, {"FechaFin", At(2012, 3, 15, 8, 30)}},
         "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=WE;UNTIL=20120315T083000", "", start,
         At(2012, 3, 14, 9) + 1.0 / 1440},
        {"every two hours without an end: ten times", {{"Tipo", 1}, {"Periodo", 120}},
         "RRULE:FREQ=HOURLY;INTERVAL=2;COUNT=10", "", start, end + 18.0 / 24},
        {"once", {{"Tipo", 0}}, "", "", start, end},
        {"every day without an end: to the calendar's end", {{"Tipo", 2}, {"Periodo", 1}}, "RRULE:FREQ=DAILY", "",
         start, lastDay + 1.0 / 1440},
        {"working days", {{"Tipo", 3}}, "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "", start,
         At(9999, 12, 31, 9) + 1.0 / 1440},
        {"a monthly alarm switched off keeps its rule aside",
         {{"Tipo", 5}, {"Periodo", 3}, {"FActivo", false}, {"FechaFin", At(2013, 1, 1)}}, "",
         "RRULE:FREQ=MONTHLY;INTERVAL=3;UNTIL=20130101T000000", start, end},
    };
    const std::string folder = OlderTable("BdAvisos", 8);
    const std::string path = folder + "/BdAvisos";
    std::vector<std::map<std::string, Variant>> rows;
    for (const TCase& c : cases) {
        // A copy, because the fields common to all cases are added to it while the case stays as
        // written.
        auto row = c.Row;
        row["Descripcion"] = std::string(c.Name);
        // try_emplace keeps a value that is already there, so the alarm switched off stays off and
        // the others are active.
        row.try_emplace("FActivo", true);
        row["FechaIniActual"] = start;
        row["FechaFinActual"] = end;
        rows.push_back(row);
    }
    InsertRows(path, rows);
    Upgrade(folder);
    const auto upgraded = ReadRows(path, {"Descripcion", "Tipo", "mRecurrencia", "mRecurrenciaBk", "MinTime", "MaxTime"});
    // The loop indexes the cases by record, so the counts must agree first.
    ASSERT_EQ(upgraded.size(), std::size(cases));
    for (std::size_t i = 0; i < upgraded.size(); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        // The cases write "no rule" as an empty text, while Text gives "NULL" for a null field.
        auto orNull = [](const std::string& text) { return text.empty() ? std::string("NULL") : text; };
        // The new Tipo is "1" as soon as there is a rule, in use or set aside, and "0" otherwise.
        // The name in the first column also proves that record i belongs to case i.
        EXPECT_EQ(upgraded[i], (std::vector<std::string>{c.Name, c.Rule.empty() && c.RuleBk.empty() ? "0" : "1",
                                                          orNull(c.Rule), orNull(c.RuleBk),
                                                          FormatRuleDateTime(c.MinTime), FormatRuleDateTime(c.MaxTime)}));
        // Every rule reads back as the series it stands for.
        const std::string rule = c.Rule.empty() ? c.RuleBk : c.Rule;
        // The case without a rule in either field has nothing to parse.
        if (!rule.empty()) {
            EXPECT_FALSE(ComposeRecurrenceRule(ParseRecurrenceRule(rule)).empty());
        }
    }
    const TRecurrenceRule weekly = ParseRecurrenceRule(cases[0].Rule);
    EXPECT_EQ(weekly.Frequency, TRecurrenceFrequency::rfWeekly);
    EXPECT_EQ(weekly.Interval, 2);
    // WE reads as weekday 4, the number of Wednesday when Sunday is 1.
    EXPECT_EQ(weekly.Weekdays, (std::vector<TRecurrenceWeekday>{{4, 0}}));
    // Until is optional and is dereferenced in the next line, so a missing value has to end the
    // test here.
    ASSERT_TRUE(weekly.Until.has_value());
    EXPECT_EQ(FormatRuleDateTime(*weekly.Until), "20120315T083000");
    const TRecurrenceRule hourly = ParseRecurrenceRule(cases[1].Rule);
    EXPECT_EQ(hourly.Frequency, TRecurrenceFrequency::rfHourly);
    EXPECT_EQ(hourly.Interval, 2);
    EXPECT_EQ(hourly.Count, 10);
}

// Version 5 keeps the day in Fecha and the hour in Hora. Hora 0.375 is 0.375 * 24 = 9 hours, so
// the alarm starts on 7 May at 09:00 and ends a minute later; without a series the bounds are the
// same two times.
TEST_F(TStructureUpgradeTest, OlderAlarmsGetTheirActualTimesFromDateAndHour) {
    const std::string folder = OlderTable("BdAvisos", 5);
    const std::string path = folder + "/BdAvisos";
    InsertRows(path, {{{"Descripcion", "Dentiste"}, {"Tipo", 0}, {"Fecha", At(2012, 5, 7)}, {"Hora", 0.375}}});
    Upgrade(folder);
    EXPECT_EQ(ReadRows(path, {"FechaIniActual", "FechaFinActual", "MinTime", "MaxTime"}),
              (std::vector<std::vector<std::string>>{
                  {"20120507T090000", "20120507T090100", "20120507T090000", "20120507T090100"}}));
}

// Older tasks hold days without hours. Starts get 08:00 and ends 18:00, and the actual dates come
// from the real dates of the finished tasks and from the planned ones of the open tasks. Missing
// dates stay null and get no hour.
TEST_F(TStructureUpgradeTest, OlderTasksGetTheirHoursActualDatesAndRules) {
    const std::string folder = OlderTable("BdTareas", 6);
    const std::string path = folder + "/BdTareas";
    // d1 to d2 is the planned span and d3 to d4 the real one; all four differ, so the result shows
    // which pair a value was taken from.
    const TDateTime d1 = At(2012, 2, 1), d2 = At(2012, 2, 3), d3 = At(2012, 2, 2), d4 = At(2012, 2, 6);
    // UnidadPeriodo 1 becomes WEEKLY and 2 MONTHLY; a Periodo of 3 gives INTERVAL=3 and one of 1
    // gives no INTERVAL. The last row is a finished series: its rule goes to mRecurrenciaBk, and
    // its bounds are those of the one real span instead of running to the calendar's end.
    InsertRows(path, {
        {{"Descripcion", "finie"}, {"Estado", 2}, {"FechaEspIni", d1}, {"FechaEspFin", d2}, {"FechaIni", d3},
         {"FechaFin", d4}},
        {{"Descripcion", "ouverte"}, {"Estado", 0}, {"FechaEspIni", d1}, {"FechaEspFin", d2}},
        {{"Descripcion", "sans dates"}, {"Estado", 0}},
        {{"Descripcion", "chaque troisième semaine"}, {"Estado", 1}, {"Tipo", 1}, {"UnidadPeriodo", 1},
         {"Periodo", 3}, {"FechaEspIni", d1}, {"FechaEspFin", d2}},
        {{"Descripcion", "série finie"}, {"Estado", 2}, {"Tipo", 1}, {"UnidadPeriodo", 2}, {"Periodo", 1},
         {"FechaEspIni", d1}, {"FechaEspFin", d2}, {"FechaIni", d3}, {"FechaFin", d4}},
    });
    Upgrade(folder);
    using R = std::vector<std::string>;
    EXPECT_EQ(ReadRows(path, {"FechaEspIni", "FechaEspFin", "FechaIni", "FechaFin", "FechaIniActual",
                              "FechaFinActual", "mRecurrencia", "mRecurrenciaBk", "MinTime", "MaxTime"}),
              (std::vector<R>{
                  R{"20120201T080000", "20120203T180000", "20120202T080000", "20120206T180000", "20120202T080000",
                    "20120206T180000", "NULL", "NULL", "20120202T080000", "20120206T180000"},
                  R{"20120201T080000", "20120203T180000", "NULL", "NULL", "20120201T080000", "20120203T180000",
                    "NULL", "NULL", "20120201T080000", "20120203T180000"},
                  R{"NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"},
                  // Every third Wednesday to the calendar's end: the last starts on
                  // 15 December 9999 (Python's date arithmetic) and lasts 2 days 10 hours.
                  R{"20120201T080000", "20120203T180000", "NULL", "NULL", "20120201T080000", "20120203T180000",
                    "RRULE:FREQ=WEEKLY;INTERVAL=3", "NULL", "20120201T080000", "99991217T180000"},
                  R{"20120201T080000", "20120203T180000", "20120202T080000", "20120206T180000", "20120202T080000",
                    "20120206T180000", "NULL", "RRULE:FREQ=MONTHLY", "20120202T080000", "20120206T180000"},
              }));
}

// Valor of version 6 is replaced by the memo mVinculo: the text must arrive there, and the old
// field must be gone and not merely left unused beside it.
TEST_F(TStructureUpgradeTest, CardsOfVersionSixKeepTheirLinkInAMemo) {
    const std::string folder = OlderTable("BdFichas", 6);
    const std::string path = folder + "/BdFichas";
    InsertRows(path, {{{"Descripcion", "Banque"}, {"Valor", "https://banque.example/compte"}}});
    Upgrade(folder);
    EXPECT_EQ(ReadRows(path, {"Descripcion", "mVinculo"}),
              (std::vector<std::vector<std::string>>{{"Banque", "https://banque.example/compte"}}));
    TVdbTable table(nullptr);
    table.SetTableName(path);
    // Reads the field list from the table file without opening the table; the IndexOf below looks
    // in this list and gives -1 for a name it lacks.
    table.FieldDefs()->Update();
    EXPECT_EQ(table.FieldDefs()->IndexOf("Valor"), -1);
}

// Protected cells were stored enciphered; they are stored plain now, and a
// cell that does not decipher keeps what was stored, with one log line.
TEST_F(TStructureUpgradeTest, ProtectedMemoCellsAreStoredPlain) {
    // The cells have to be enciphered with the same key the upgrade deciphers them with, or each
    // would count as one that cannot be read.
    const std::string key = GridMemoNoDevExp::BuildKey();
    // Builds a stored cell in two steps, Encripta first and EncriptaUU over its result with the
    // memo separator.
    auto hidden = [&](const std::string& cell) {
        return Seguridad::EncriptaUU(Seguridad::Encripta(cell, key), key, Seguridad::kMemoSeparator);
    };
    const std::string contactsFolder = OlderTable("BdDirecc", 7);
    // The password memo has five cells to a row, of which the last three are protected. In the
    // second row "zèbre" stands in a protected place without being enciphered, so it is kept as it
    // is and makes the one log line; the empty cell after it is not counted. The bank memo has
    // four cells to a row, the last two protected.
    InsertRows(contactsFolder + "/BdDirecc",
               {{{"NOMBRE", "Martin"},
                 {"mPasswords", "Banque\rbanque.example\r" + hidden("martin") + "\r" + hidden("s3cret") + "\r" +
                                    hidden("note") + "\rMail\rmail.example\r" + hidden("m.martin") + "\rzèbre\r\r"},
                 {"mBancos", "Compte\rBanque du Nord\r" + hidden("FR76 1234") + "\r" + hidden("0042") + "\r"}},
                {{"NOMBRE", "Dubois"}}});
    // A log line is expected here, so Upgrade is told not to report it as a failure; it is checked
    // below.
    Upgrade(contactsFolder, true);
    // Besides the plain cells, the "\r" between cells has become "\r\n". The contact without memos
    // keeps nulls.
    EXPECT_EQ(ReadRows(contactsFolder + "/BdDirecc", {"NOMBRE", "mPasswords", "mBancos"}),
              (std::vector<std::vector<std::string>>{
                  {"Martin",
                   "Banque\r\nbanque.example\r\nmartin\r\ns3cret\r\nnote\r\nMail\r\nmail.example\r\nm.martin\r\nzèbre"
                   "\r\n\r\n",
                   "Compte\r\nBanque du Nord\r\nFR76 1234\r\n0042\r\n"},
                  {"Dubois", "NULL", "NULL"}}));
    ASSERT_EQ(Logged.size(), 1u);
    EXPECT_NE(Logged[0].find("BdDirecc : 1 cellule(s) protégée(s)"), std::string::npos) << Logged[0];
    // The flag must be off again once the conversion is over, since it is shared by whatever uses
    // the grid memos afterwards.
    EXPECT_FALSE(GridMemoNoDevExp::fProteccionColumnas);
    // The second upgrade expects an empty log and would otherwise report the line of the first.
    Logged.clear();

    const std::string cardsFolder = OlderTable("BdFichas", 9);
    InsertRows(cardsFolder + "/BdFichas",
               {{{"Descripcion", "Coffre"}, {"mConfidencial", "Code\rporte\r" + hidden("1984") + "\r" + hidden("B") + "\r"}}});
    Upgrade(cardsFolder);
    EXPECT_EQ(ReadRows(cardsFolder + "/BdFichas", {"mConfidencial"}),
              (std::vector<std::vector<std::string>>{{"Code\r\nporte\r\n1984\r\nB\r\n"}}));
}

// --- Failures -----------------------------------------------------------------------------------------

// The module tables at version 0 with a record each, and a group table.
class TFailingUpgradeTest : public TStructureUpgradeTest {
protected:
    // The base SetUp runs first, because writing the tables below needs its session and password.
    // The template is made once per test, and the tests upgrade copies of it.
    void SetUp() override {
        TStructureUpgradeTest::SetUp();
        Template = Folder / "Template";
        fs::create_directories(Template);
        for (const char* table : {"BdDirecc", "BdAvisos", "BdTareas", "BdFichas", "BdGrupos"})
            CreateOlderTable(Template, OlderStructure(*Schema::FindTable(table), 0));
        // One record in each table gives the data passes something to convert, so that a pass
        // undone halfway would show in the bytes of the files.
        InsertRows(Template + "/BdDirecc", {{{"NOMBRE", "Martin"}, {"Direccion", "1 place"}, {"eMail", "m@ex.fr"}}});
        InsertRows(Template + "/BdAvisos", {{{"Descripcion", "Rappel"}, {"Tipo", 2}, {"Fecha", At(2012, 1, 2)}}});
        InsertRows(Template + "/BdTareas", {{{"Descripcion", "Tâche"}, {"Tipo", 1}, {"FechaEspIni", At(2012, 1, 2)}}});
        InsertRows(Template + "/BdFichas", {{{"Descripcion", "Fiche"}, {"Valor", "lien"}}});
        InsertRows(Template + "/BdGrupos", {{{"Grupo", "Amis"}, {"IdGrupo", 1}}});
    }

    // A fresh copy of the template.
    std::string Copy(const std::string& name) {
        const std::string folder = Folder / name;
        // The same name is used again and again by the loops, so what an earlier run left is
        // removed before the copy.
        fs::remove_all(folder);
        fs::copy(Template, folder);
        return folder;
    }

    std::string Template;
};

// A run without failures first lists the steps in order. Then the upgrade runs once per step on a
// new copy, and the step at that position throws; each time all tables must be back byte for byte
// and the box must name the one that failed.
TEST_F(TFailingUpgradeTest, EachAlterAndPassFailingInTurnLeavesTheDirectoryAsItWas) {
    std::vector<std::pair<std::string, std::string>> steps;
    Install({.BeforeStep = [&](std::string_view table, std::string_view step) {
        steps.emplace_back(std::string(table), std::string(step));
    }});
    EstructuraBd::UpgradeTableVersions(Copy("Dry"), false, true, nullptr);
    ASSERT_TRUE(Boxes.Shown.empty());
    // Guards the loop below, which would pass without checking anything if no step had been
    // reported.
    ASSERT_GT(steps.size(), 20u);
    for (std::size_t failing = 0; failing < steps.size(); ++failing) {
        // References into steps. They stay valid because the Install below replaces the hook that
        // adds to the vector before the upgrade runs again.
        const auto& [table, step] = steps[failing];
        SCOPED_TRACE(table + " " + step);
        const std::string folder = Copy("Run");
        const auto before = Snapshot(folder);
        std::size_t count = 0;
        Install({.BeforeStep = [&](std::string_view, std::string_view) {
            // The count goes up with each call, so exactly the call at position failing throws,
            // the first one for 0. Steps that still run after it are let through.
            if (count++ == failing) throw EDatabaseError("disque plein");
        }});
        Boxes.Shown.clear();
        Logged.clear();
        EstructuraBd::UpgradeTableVersions(folder, false, true, nullptr);
        // The tables that were altered without trouble before the failure go back too, not only
        // the one that failed.
        EXPECT_EQ(Snapshot(folder), before) << "the data directory is as it was";
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].kind, Avisos::mkError);
        // find must give 0, so the message starts with this text. The blank line straight after
        // the table shows that no other table is listed.
        EXPECT_EQ(Boxes.Shown[0].message.find("Une erreur s'est produite lors de la restructuration des bases de "
                                              "données suivantes :\r\r" + table + "\r\r"),
                  0u)
            << Boxes.Shown[0].message;
        // The cause appears in the log once, under the name of its table; the box is only checked
        // for the table.
        EXPECT_EQ(std::count(Logged.begin(), Logged.end(), table + " : disque plein"), 1);
        EXPECT_FALSE(fs::exists(Temp())) << "the copy went back whole and was removed";
    }
}

// The copy fails half-way (the disk is full) or comes out short: nothing is
// altered and the box says why.
TEST_F(TFailingUpgradeTest, NoTableIsAlteredWithoutAWholeSafetyCopy) {
    // Both ways a copy can go wrong: with an exception the upgrade can catch, and silently, where
    // only comparing the copy with its source can tell.
    for (bool raises : {true, false}) {
        SCOPED_TRACE(raises ? "the copy raises" : "the copy comes out short");
        const std::string folder = Copy("Run");
        const auto before = Snapshot(folder);
        int copies = 0;
        Install({.CopyFile = [&](const std::string& from, const std::string& to) {
            std::ifstream in(from, std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            // The third file is cut, so two whole copies already exist when the trouble starts and
            // must be cleared away as well.
            const bool cut = ++copies == 3;
            // The half file is written before the throw in the next line, as on a disk that fills
            // up during the copy.
            std::ofstream(to, std::ios::binary) << (cut ? bytes.substr(0, bytes.size() / 2) : bytes);
            if (cut && raises) throw fs::filesystem_error("copie", from, to, std::make_error_code(std::errc::no_space_on_device));
        }});
        Boxes.Shown.clear();
        EstructuraBd::UpgradeTableVersions(folder, false, true, nullptr);
        EXPECT_EQ(Snapshot(folder), before);
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].message.find("La copie de sécurité des bases de données n'a pas pu être faite dans le "
                                              "dossier suivant :\r\r" + Temp()),
                  0u)
            << Boxes.Shown[0].message;
        EXPECT_NE(Boxes.Shown[0].message.find("La structure des données n'a pas été modifiée."), std::string::npos);
        // An unfinished copy is of no use for going back, so the temporary folder is removed here,
        // unlike after a restore that fails.
        EXPECT_FALSE(fs::exists(Temp()));
    }
}

// A failed table whose copy cannot go back: the copy stays, and the user is
// told where it is.
TEST_F(TFailingUpgradeTest, ACopyThatCannotGoBackIsKeptAndNamed) {
    const std::string folder = Copy("Run");
    // Only targets ending in ".vsr" are refused. The copy into the temporary folder still
    // succeeds, as the last check shows, so the refusal falls on the way back.
    Install({.CopyFile =
                 [](const std::string& from, const std::string& to) {
                     if (to.ends_with(".vsr")) throw fs::filesystem_error("copie", from, to, std::make_error_code(std::errc::io_error));
                     fs::copy_file(from, to, fs::copy_options::overwrite_existing);
                 },
             .BeforeStep = [](std::string_view table, std::string_view) {
                 // One failing table is enough to start the way back, which then meets the refused
                 // copies.
                 if (table == "BdGrupos") throw EDatabaseError("disque plein");
             }});
    EstructuraBd::UpgradeTableVersions(folder, false, true, nullptr);
    // Two boxes in this order: the failed table first, then the place where the safety copy is
    // kept.
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_NE(Boxes.Shown[0].message.find("suivantes :\r\rBdGrupos\r\r"), std::string::npos);
    EXPECT_EQ(Boxes.Shown[1].message, "Les bases de données n'ont pas pu être remises dans leur état précédent. Leur "
                                      "copie de sécurité est conservée dans le dossier suivant :\r\r" + Temp());
    // Snapshot passes over the lock file and hidden files, so the two folders can be compared
    // although an engine worked in only one of them.
    EXPECT_EQ(Snapshot(Temp()), Snapshot(Template)) << "the copy is whole";
}

// An error outside the tables' own steps (here the progress form failing)
// is shown, and the tables go back as for a failed one.
TEST_F(TFailingUpgradeTest, AnErrorOutsideTheStepsIsShownAndUndone) {
    const std::string folder = Copy("Run");
    const auto before = Snapshot(folder);
    // Fails at position 2, after the upgrade has begun to advance, and throws before the position
    // is recorded.
    struct TFailingProgress : TRecordedProgress {
        using TRecordedProgress::TRecordedProgress;
        void SetPosition(int position) override {
            if (position == 2) throw Exception("fenêtre fermée");
            TRecordedProgress::SetPosition(position);
        }
    };
    Install({});
    // Filled by hand, because Install would put the ordinary progress record back into
    // MakeProgress.
    EstructuraBd::TStructureServices services;
    services.Boxes = &Boxes;
    services.MakeProgress = [this] { return std::make_unique<TFailingProgress>(Progress); };
    services.WriteErrorLog = [this](const std::string& text) { Logged.push_back(text); };
    services.Pause = [](int) {};
    services.TempFolder = Temp();
    EstructuraBd::InstallServices(services);
    EstructuraBd::UpgradeTableVersions(folder, false, true, nullptr);
    EXPECT_EQ(Snapshot(folder), before);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    // The box carries the error's own text and names no table, since no step of a table failed.
    EXPECT_EQ(Boxes.Shown[0].message,
              "Une erreur s'est produite lors de la restructuration des bases de données :\r\rfenêtre fermée");
    EXPECT_FALSE(fs::exists(Temp()));
}

// The import upgrades the temporary folder itself: however it is spelled, no
// safety copy is made into it (which would empty it first), and nothing is shown.
TEST_F(TStructureUpgradeTest, TheTemporaryFolderIsUpgradedInPlace) {
    // Four spellings of the same folder: plain, with a slash at the end, through a neighbour and
    // "..", and with "/./". Comparing the paths as text would recognise only the first.
    for (const std::string& spelling : {Temp(), Temp() + "/", Folder / "Autre/../Temp", Temp() + "/./"}) {
        SCOPED_TRACE(spelling);
        // The turn before left an upgraded table here, so each spelling starts from an empty
        // folder with a table at version 3.
        fs::remove_all(Temp());
        fs::create_directories(Temp());
        CreateOlderTable(Temp(), OlderStructure(*Schema::FindTable("BdFichas"), 3));
        // "Autre/.." only resolves on a POSIX file system when Autre exists.
        fs::create_directories(Folder / "Autre");
        EstructuraBd::UpgradeTableVersions(spelling, false, false, nullptr);
        EXPECT_TRUE(Boxes.Shown.empty());
        // Shows the upgrade was done and also that the folder was not emptied, as the table would
        // then be gone.
        EXPECT_EQ(DescribeTable(Temp() + "/BdFichas"), DescribeTable(Fresh() + "/BdFichas"));
    }
}

// The files are renamed to capitals, such as BDFICHAS.DAT, while the schema says BdFichas. The
// upgrade has to find them under its own spelling even where the file system tells the two apart.
TEST_F(TStructureUpgradeTest, TablesWhoseFileNamesDifferInCaseAreUpgraded) {
    const std::string folder = OlderTable("BdFichas", 3);
    for (const char* extension : {".dat", ".idx", ".blb"})
        if (fs::exists(folder + "/BdFichas" + extension))
            fs::rename(folder + "/BdFichas" + extension, folder + "/BDFICHAS" + AnsiUpperCase(extension));
    Upgrade(folder);
    EXPECT_EQ(DescribeTable(folder + "/BdFichas"), DescribeTable(Fresh() + "/BdFichas"));
}

// The backup is asked for and a callback is given, yet no table needs work: so there is no box, no
// backup, no progress form and no safety copy. The one change is that a ".BBK" file named after a
// table of the schema is deleted, while one with another name stays.
TEST_F(TStructureUpgradeTest, ADirectoryAtItsVersionsIsLeftAloneButForObsoleteCopies) {
    const std::string folder = Fresh();
    std::ofstream(folder + "/BdDirecc.BBK") << "older copy";
    std::ofstream(folder + "/Notes.BBK") << "not a table of ours";
    int backups = 0;
    EstructuraBd::UpgradeTableVersions(folder, true, true, [&] { ++backups; });
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_EQ(backups, 0);
    EXPECT_TRUE(Progress.Calls.empty());
    EXPECT_FALSE(fs::exists(Temp()));
    EXPECT_FALSE(fs::exists(folder + "/BdDirecc.BBK"));
    EXPECT_TRUE(fs::exists(folder + "/Notes.BBK"));
}

// A table from a newer program must not be taken back: its version and structure stay, and no box
// or log line appears.
TEST_F(TStructureUpgradeTest, ATableAboveItsVersionIsCountedAndLeftAsItIs) {
    const std::string folder = Folder / "Above";
    fs::create_directories(folder);
    TOlderStructure news = OlderStructure(*Schema::FindTable("BdNoticias"), 2);
    // Only the number is raised; the structure stays that of version 2, so a change made by the
    // upgrade would show in the description.
    news.Version = 5;
    CreateOlderTable(folder, news);
    const auto before = DescribeTable(folder + "/BdNoticias");
    Upgrade(folder);
    EXPECT_EQ(DescribeTable(folder + "/BdNoticias"), before);
    // The table still takes its place in the progress, which runs to 1 of 1.
    EXPECT_EQ(Progress.Calls, (std::vector<std::string>{"show 1 of 1", "close at 1"}));
}

// The offer needs both the request and a callback. Accepting runs the callback once, refusing does
// not, and the upgrade goes ahead in all four cases.
TEST_F(TStructureUpgradeTest, TheBackupIsOfferedOnceWhenAskedAndPossible) {
    struct TCase {
        bool Ask;
        bool Callback;
        std::deque<bool> Answers;
        int Backups;
    };
    const TCase cases[] = {{true, true, {true}, 1}, {true, true, {false}, 0}, {false, true, {}, 0}, {true, false, {}, 0}};
    int run = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(run);
        // A new folder for each case, since the tables of the one before are already upgraded.
        const std::string folder = Folder / ("Offer" + std::to_string(++run));
        fs::create_directories(folder);
        for (const char* table : {"BdGrupos", "BdFichasGrupos"})
            CreateOlderTable(folder, OlderStructure(*Schema::FindTable(table), 1));
        Boxes.Shown.clear();
        Boxes.Answers = c.Answers;
        int backups = 0;
        EstructuraBd::UpgradeTableVersions(folder, c.Ask, true,
                                           c.Callback ? EstructuraBd::TBackupCallback([&] { ++backups; }) : nullptr);
        EXPECT_EQ(backups, c.Backups);
        // A case prepares one answer for each box it expects, so the cases without answers must
        // show none.
        EXPECT_EQ(Boxes.Shown.size(), c.Answers.size());
        if (!Boxes.Shown.empty()) {
            // Only the first 60 bytes are compared, which is the opening warning; both sides are
            // cut at the same byte.
            EXPECT_EQ(Boxes.Shown[0].message.substr(0, 60),
                      std::string("Attention : la structure des bases de données va être modifiée.").substr(0, 60));
            EXPECT_EQ(Boxes.Shown[0].kind, Avisos::mkConfirmation);
            // The first button is the default one.
            EXPECT_FALSE(Boxes.LastDefaultSecond);
        }
        EXPECT_EQ(DescribeTable(folder + "/BdGrupos"), DescribeTable(Fresh() + "/BdGrupos"));
    }
}

// A text a shortened field cannot hold is logged with its table, field and
// record, and the rest of the upgrade goes on.
TEST_F(TStructureUpgradeTest, AValueTheAlterCannotCarryIsLogged) {
    const std::string folder = Folder / "Long";
    fs::create_directories(folder);
    TOlderStructure contacts = OlderStructure(*Schema::FindTable("BdDirecc"), 0);
    // The older field is made wider than the 15 bytes of the new one, so it can hold a text the
    // alter cannot carry over.
    older::FindField(contacts, "CODIGO")->Size = 20;
    CreateOlderTable(folder, contacts);
    // "CEDEX 75001 PARIS" has 17 characters and does not fit in 15; "75001" does. The long text is
    // in the second record, which is the number the log line gives.
    InsertRows(folder + "/BdDirecc", {{{"NOMBRE", "Court"}, {"CODIGO", "75001"}},
                                      {{"NOMBRE", "Long"}, {"CODIGO", "CEDEX 75001 PARIS"}}});
    Upgrade(folder, true);
    EXPECT_EQ(Logged, (std::vector<std::string>{"BdDirecc : le champ CODIGO de l'enregistrement 2 perd sa valeur « "
                                                "CEDEX 75001 PARIS », plus longue que 15 octets."}));
    EXPECT_EQ(DescribeTable(folder + "/BdDirecc"), DescribeTable(Fresh() + "/BdDirecc"));
}

// --- The engine format and the locale ---------------------------------------------------------------------

TEST_F(TStructureUpgradeTest, EveryTableWhoseLocaleDiffersIsRewritten) {
    const std::string folder = Folder / "Locales";
    fs::create_directories(folder);
    const std::int32_t system = SystemLocaleId();
    // Must differ from the system's locale whatever that is: 1036 on a system with 1033, and 1033
    // elsewhere.
    const std::int32_t other = system == 1033 ? 1036 : 1033;
    // The first table by name has the system's locale, a later one another.
    CreateOlderTable(folder, OlderStructure(*Schema::FindTable("BdCategorias"), 2), system);
    CreateOlderTable(folder, OlderStructure(*Schema::FindTable("BdDiario"), 8), other);
    CreateOlderTable(folder, OlderStructure(*Schema::FindTable("BdGrupos"), 3), system);
    // The tables are already in the current format; rewriting one for its locale alone does not
    // make the result true, as converting an older format does in the next test.
    EXPECT_FALSE(EstructuraBd::CheckFormatAndLocale(folder, false, nullptr));
    for (const char* table : {"BdCategorias", "BdDiario", "BdGrupos"}) {
        TVdbTable probe(nullptr);
        probe.SetTableName(folder + "/" + table);
        EXPECT_EQ(probe.GetLocaleID(), system) << table;
    }
    // The form shows from the first table that needs work to the last.
    EXPECT_EQ(Progress.Calls, (std::vector<std::string>{"show 0 of 2", "close at 1"}));
}

// An accepted offer runs the backup once and the table is converted with its records. A second
// call on the same folder finds nothing to do.
TEST_F(TStructureUpgradeTest, AnOlderEngineFormatIsConvertedAfterTheBackupOffer) {
    const std::string folder = Folder / "Format";
    fs::create_directories(folder);
    TOlderTable countries;
    countries.Version = Older300;
    countries.Encrypted = true;
    countries.Password = Constantes::GetTablePassword();
    // Written out by hand rather than taken from the schema, since the table is to be in an older
    // file format and not just at an older user version.
    countries.Fields = {{.Name = "IdRegistro", .DataType = TYPE_INTEGER, .SubType = SUBTYPE_AUTOINC},
                        {.Name = "Pais", .DataType = TYPE_STRING, .Size = 25}};
    countries.Indexes = {{.Name = "", .Fields = {1}, .KeySize = 5, .Unique = true}};
    // Matches the highest number given to the two records below.
    countries.LastAutoInc = 2;
    countries.Records = {{.RecordID = 1, .Values = {OlderOf<int32_t>(1), OlderText("France")}},
                         {.RecordID = 2, .Values = {OlderOf<int32_t>(2), OlderText("Sénégal")}}};
    WriteOlderTable(folder + "/BdPaises", countries);
    // One answer for the one offer expected.
    Boxes.Answers = {true};
    int backups = 0;
    EXPECT_TRUE(EstructuraBd::CheckFormatAndLocale(folder, true, [&] { ++backups; }));
    EXPECT_EQ(backups, 1);
    TVdbTable table(nullptr);
    table.SetTableName(folder + "/BdPaises");
    // The records are read back afterwards, so the format, the locale and the accented text are
    // checked separately.
    EXPECT_EQ(table.GetTableVersion(), "4.00");
    EXPECT_EQ(table.GetLocaleID(), SystemLocaleId());
    EXPECT_EQ(ReadRows(folder + "/BdPaises", {"Pais"}), (std::vector<std::vector<std::string>>{{"France"}, {"Sénégal"}}));
    // The older files the conversion kept beside the table are deleted.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_TRUE(entry.path().extension() != ".DUP" && entry.path().extension() != ".dup") << entry.path();
    EXPECT_FALSE(EstructuraBd::CheckFormatAndLocale(folder, true, [&] { ++backups; })) << "nothing left to convert";
    // The callback was passed again, so a count still at 1 shows that no second backup was made.
    EXPECT_EQ(backups, 1);
}

}  // namespace
}  // namespace vesora::testing

// The structure upgrade of older data directories: every table at every
// older user version ends with the structure of a fresh table; the data
// passes convert what the older versions stored; a failing step, a copy that
// cannot be made or put back, and the import's own folder leave the data
// directory as it was, with the box the user needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "data/structure_check.h"
#include "engine/components/component_globals.h"
#include "engine/components/component_layer.h"
#include "engine/components/session_component.h"
#include "foundation/cipher_envelope.h"
#include "foundation/grid_memo.h"
#include "modules/calendar/recurrence/recurrence_rule.h"
#include "shell/install/installer.h"
#include "tests/data/older_versions.h"
#include "tests/foundation/scripted_boxes.h"
#include "tests/foundation/temp_folder.h"

namespace vesora::testing {
namespace {

namespace fs = std::filesystem;
using EstructuraBd::TStructureProgress;

// Records what the upgrade shows on its progress form.
struct TProgressRecord {
    std::vector<std::string> Calls;
    int Maximum = 0;
    int Position = 0;
};

class TRecordedProgress : public TStructureProgress {
public:
    explicit TRecordedProgress(TProgressRecord& record) : record_(record) {}
    void SetRange(int, int maximum) override { record_.Maximum = maximum; }
    void SetPosition(int position) override { record_.Position = position; }
    int Position() const override { return record_.Position; }
    int Maximum() const override { return record_.Maximum; }
    void ShowForMode(int mode) override {
        record_.Calls.push_back("show " + std::to_string(mode) + " of " + std::to_string(record_.Maximum));
    }
    void Close() override { record_.Calls.push_back("close at " + std::to_string(record_.Position)); }

private:
    TProgressRecord& record_;
};


// Rows written, by field name, through the table component.
void InsertRows(const std::string& path, const std::vector<std::map<std::string, Variant>>& rows) {
    TVdbTable table(nullptr);
    table.SetTableName(path);
    table.Open();
    for (const auto& row : rows) {
        table.Append();
        for (const auto& [field, value] : row) table.FieldByName(field)->SetValue(value);
        table.Post();
    }
    table.Close();
}

// A field's value as text: "NULL", a date-time as yyyymmddThhnnss.
std::string Text(TField& field) {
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
        for (const std::string& field : fields) row.push_back(Text(*table.FieldByName(field)));
    }
    table.Close();
    return rows;
}

TDateTime At(int year, int month, int day, int hour = 0, int minute = 0) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, 0, 0);
}

class TStructureUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        vdbtb::GetDefaultSession()->Open();
        vdbtb::GetDefaultSession()->AddPassword(Constantes::GetTablePassword());
        Install({});
    }
    void TearDown() override { EstructuraBd::InstallServices({}); }

    // The services with the test's boxes, log, progress record and
    // temporary folder; copy and before-step hooks as given.
    void Install(EstructuraBd::TStructureServices services) {
        services.Boxes = &Boxes;
        services.MakeProgress = [this] { return std::make_unique<TRecordedProgress>(Progress); };
        services.WriteErrorLog = [this](const std::string& text) { Logged.push_back(text); };
        services.HandleException = [this](const std::exception& error, const std::string& text) {
            Handled.push_back(text + ": " + error.what());
        };
        services.Pause = [](int) {};
        services.TempFolder = Temp();
        EstructuraBd::InstallServices(std::move(services));
    }

    std::string Temp() const { return Folder / "Temp"; }

    // A folder with every table of the schema at min(version, expected - 1)
    // of those that have a version above it.
    std::string OlderDirectory(const std::string& name, std::uint16_t version) {
        const std::string folder = Folder / name;
        fs::create_directories(folder);
        for (const Schema::TTable& table : Schema::Tables())
            if (table.ExpectedVersion > version) CreateOlderTable(folder, OlderStructure(table, version));
        return folder;
    }

    // The tables of the installer's data directory, for comparison.
    const std::string& Fresh() {
        if (fresh_.empty()) {
            fresh_ = Folder / "Fresh";
            TDataInstaller().InstallDataDirectory(fresh_);
        }
        return fresh_;
    }

    // One table of the schema at an older version, alone in its folder.
    std::string OlderTable(const std::string& table, std::uint16_t version) {
        const std::string folder = Folder / (table + std::to_string(version));
        fs::create_directories(folder);
        CreateOlderTable(folder, OlderStructure(*Schema::FindTable(table), version));
        return folder;
    }

    // Upgrades the folder, expecting no box, and no log line unless asked.
    void Upgrade(const std::string& folder, bool logged = false) {
        EstructuraBd::UpgradeTableVersions(folder, false, true, nullptr);
        for (const auto& box : Boxes.Shown) ADD_FAILURE() << box.message;
        if (!logged)
            for (const auto& line : Logged) ADD_FAILURE() << line;
    }

    TComponentLayerScope Layer;
    TTempFolder Folder;
    TScriptedBoxes Boxes;
    TProgressRecord Progress;
    std::vector<std::string> Logged;
    std::vector<std::string> Handled;

private:
    std::string fresh_;
};

TEST_F(TStructureUpgradeTest, EveryTableAtEveryOlderVersionEndsAsAFreshTable) {
    for (std::uint16_t version = 0; version < 12; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const std::string folder = OlderDirectory("v" + std::to_string(version), version);
        EstructuraBd::UpgradeTableVersions(folder, false, true, nullptr);
        for (const auto& box : Boxes.Shown) ADD_FAILURE() << box.message;
        for (const auto& line : Logged) ADD_FAILURE() << line;
        Boxes.Shown.clear();
        Logged.clear();
        for (const Schema::TTable& table : Schema::Tables()) {
            if (table.ExpectedVersion <= version) continue;
            SCOPED_TRACE(std::string(table.Name));
            EXPECT_EQ(DescribeTable(folder + "/" + std::string(table.Name)),
                      DescribeTable(Fresh() + "/" + std::string(table.Name)));
        }
    }
}

TEST_F(TStructureUpgradeTest, ContactsOfVersionOneKeepTheirAddressesInMemos) {
    const std::string folder = OlderTable("BdDirecc", 1);
    const std::string path = folder + "/BdDirecc";
    InsertRows(path, {{{"NOMBRE", "Martin"}, {"Direccion", "12 rue des Lilas"}, {"eMail", "martin@exemple.fr"},
                       {"Web", "exemple.fr"}, {"ATRIBUTOS", "101"}},
                      {{"NOMBRE", "Dubois"}, {"eMail", ""}}});
    Upgrade(folder);
    const std::string zeros(253, '0');
    EXPECT_EQ(ReadRows(path, {"NOMBRE", "mDireccion", "meMail", "mWeb", "ATRIBUTOS"}),
              (std::vector<std::vector<std::string>>{
                  {"Martin", "12 rue des Lilas", "\rmartin@exemple.fr", "\rexemple.fr", "101" + zeros},
                  {"Dubois", "NULL", "NULL", "NULL", std::string(256, '0')}}));
    // The name index no longer refuses a second contact of the same name.
    EXPECT_NO_THROW(InsertRows(path, {{{"NOMBRE", "Martin"}}}));
}

TEST_F(TStructureUpgradeTest, OlderAlarmsGetTheirRuleAndBounds) {
    struct TCase {
        const char* Name;
        std::map<std::string, Variant> Row;
        std::string Rule, RuleBk;
        TDateTime MinTime, MaxTime;
    };
    const TDateTime start = At(2012, 1, 4, 9), end = start + 1.0 / 1440;  // a Wednesday
    const TDateTime lastDay = At(9999, 12, 31, 9);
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
        auto row = c.Row;
        row["Descripcion"] = std::string(c.Name);
        row.try_emplace("FActivo", true);
        row["FechaIniActual"] = start;
        row["FechaFinActual"] = end;
        rows.push_back(row);
    }
    InsertRows(path, rows);
    Upgrade(folder);
    const auto upgraded = ReadRows(path, {"Descripcion", "Tipo", "mRecurrencia", "mRecurrenciaBk", "MinTime", "MaxTime"});
    ASSERT_EQ(upgraded.size(), std::size(cases));
    for (std::size_t i = 0; i < upgraded.size(); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        auto orNull = [](const std::string& text) { return text.empty() ? std::string("NULL") : text; };
        EXPECT_EQ(upgraded[i], (std::vector<std::string>{c.Name, c.Rule.empty() && c.RuleBk.empty() ? "0" : "1",
                                                          orNull(c.Rule), orNull(c.RuleBk),
                                                          FormatRuleDateTime(c.MinTime), FormatRuleDateTime(c.MaxTime)}));
        // Every rule reads back as the series it stands for.
        const std::string rule = c.Rule.empty() ? c.RuleBk : c.Rule;
        if (!rule.empty()) EXPECT_EQ(ComposeRecurrenceRule(ParseRecurrenceRule(rule)).empty(), false);
    }
    const TRecurrenceRule weekly = ParseRecurrenceRule(cases[0].Rule);
    EXPECT_EQ(weekly.Frequency, TRecurrenceFrequency::rfWeekly);
    EXPECT_EQ(weekly.Interval, 2);
    EXPECT_EQ(weekly.Weekdays, (std::vector<TRecurrenceWeekday>{{4, 0}}));
    ASSERT_TRUE(weekly.Until.has_value());
    EXPECT_EQ(FormatRuleDateTime(*weekly.Until), "20120315T083000");
    const TRecurrenceRule hourly = ParseRecurrenceRule(cases[1].Rule);
    EXPECT_EQ(hourly.Frequency, TRecurrenceFrequency::rfHourly);
    EXPECT_EQ(hourly.Interval, 2);
    EXPECT_EQ(hourly.Count, 10);
}

TEST_F(TStructureUpgradeTest, OlderAlarmsGetTheirActualTimesFromDateAndHour) {
    const std::string folder = OlderTable("BdAvisos", 5);
    const std::string path = folder + "/BdAvisos";
    InsertRows(path, {{{"Descripcion", "Dentiste"}, {"Tipo", 0}, {"Fecha", At(2012, 5, 7)}, {"Hora", 0.375}}});
    Upgrade(folder);
    EXPECT_EQ(ReadRows(path, {"FechaIniActual", "FechaFinActual", "MinTime", "MaxTime"}),
              (std::vector<std::vector<std::string>>{
                  {"20120507T090000", "20120507T090100", "20120507T090000", "20120507T090100"}}));
}

TEST_F(TStructureUpgradeTest, OlderTasksGetTheirHoursActualDatesAndRules) {
    const std::string folder = OlderTable("BdTareas", 6);
    const std::string path = folder + "/BdTareas";
    const TDateTime d1 = At(2012, 2, 1), d2 = At(2012, 2, 3), d3 = At(2012, 2, 2), d4 = At(2012, 2, 6);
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

TEST_F(TStructureUpgradeTest, CardsOfVersionSixKeepTheirLinkInAMemo) {
    const std::string folder = OlderTable("BdFichas", 6);
    const std::string path = folder + "/BdFichas";
    InsertRows(path, {{{"Descripcion", "Banque"}, {"Valor", "https://banque.example/compte"}}});
    Upgrade(folder);
    EXPECT_EQ(ReadRows(path, {"Descripcion", "mVinculo"}),
              (std::vector<std::vector<std::string>>{{"Banque", "https://banque.example/compte"}}));
    TVdbTable table(nullptr);
    table.SetTableName(path);
    table.FieldDefs()->Update();
    EXPECT_EQ(table.FieldDefs()->IndexOf("Valor"), -1);
}

// Protected cells were stored enciphered; they are stored plain now, and a
// cell that does not decipher keeps what was stored, with one log line.
TEST_F(TStructureUpgradeTest, ProtectedMemoCellsAreStoredPlain) {
    const std::string key = GridMemoNoDevExp::BuildKey();
    auto hidden = [&](const std::string& cell) {
        return Seguridad::EncriptaUU(Seguridad::Encripta(cell, key), key, Seguridad::kMemoSeparator);
    };
    const std::string contactsFolder = OlderTable("BdDirecc", 7);
    InsertRows(contactsFolder + "/BdDirecc",
               {{{"NOMBRE", "Martin"},
                 {"mPasswords", "Banque\rbanque.example\r" + hidden("martin") + "\r" + hidden("s3cret") + "\r" +
                                    hidden("note") + "\rMail\rmail.example\r" + hidden("m.martin") + "\rzèbre\r\r"},
                 {"mBancos", "Compte\rBanque du Nord\r" + hidden("FR76 1234") + "\r" + hidden("0042") + "\r"}},
                {{"NOMBRE", "Dubois"}}});
    Upgrade(contactsFolder, true);
    EXPECT_EQ(ReadRows(contactsFolder + "/BdDirecc", {"NOMBRE", "mPasswords", "mBancos"}),
              (std::vector<std::vector<std::string>>{
                  {"Martin",
                   "Banque\r\nbanque.example\r\nmartin\r\ns3cret\r\nnote\r\nMail\r\nmail.example\r\nm.martin\r\nzèbre"
                   "\r\n\r\n",
                   "Compte\r\nBanque du Nord\r\nFR76 1234\r\n0042\r\n"},
                  {"Dubois", "NULL", "NULL"}}));
    ASSERT_EQ(Logged.size(), 1u);
    EXPECT_NE(Logged[0].find("BdDirecc : 1 cellule(s) protégée(s)"), std::string::npos) << Logged[0];
    EXPECT_FALSE(GridMemoNoDevExp::fProteccionColumnas);
    Logged.clear();

    const std::string cardsFolder = OlderTable("BdFichas", 9);
    InsertRows(cardsFolder + "/BdFichas",
               {{{"Descripcion", "Coffre"}, {"mConfidencial", "Code\rporte\r" + hidden("1984") + "\r" + hidden("B") + "\r"}}});
    Upgrade(cardsFolder);
    EXPECT_EQ(ReadRows(cardsFolder + "/BdFichas", {"mConfidencial"}),
              (std::vector<std::vector<std::string>>{{"Code\r\nporte\r\n1984\r\nB\r\n"}}));
}

}  // namespace
}  // namespace vesora::testing

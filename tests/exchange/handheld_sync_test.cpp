// Synchronisation runs between a data directory and a folder playing the
// handheld: the three passes as tables of scenarios, the edge cases that
// decide what is linked, added, changed or left alone on either side, and
// a second full run that changes nothing.
#include <gtest/gtest.h>

#include "data/data_module.h"
#include "exchange/handheld_sync.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "tests/exchange/handheld_fixture.h"

namespace vesora::testing {
namespace {

using namespace Exchange;
namespace P = HandheldProperty;
using TRow = std::map<std::string, Variant>;

TDateTime At(int year, int month, int day, int hour = 0, int minute = 0) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, 0, 0);
}

class HandheldSync : public THandheldSyncTest {
protected:
    // The named column of every desktop row of a table, by IdRegistro order.
    std::vector<std::string> Column(const std::string& table, const std::string& field) {
        std::vector<std::string> values;
        for (auto& row : Rows(Host.Directory, table)) values.push_back(row[field]);
        return values;
    }
    std::vector<std::string> HandheldTexts(THandheldDatabaseKind kind, int property) {
        std::vector<std::string> values;
        for (const auto& record : HandheldRecords(kind))
            values.push_back(PyProperty(record.toObject(), property).toString().toStdString());
        return values;
    }
    QJsonArray Text(int id, const char* text) { return QJsonArray{id, 3, QString::fromUtf8(text)}; }
    QJsonArray Date(int id, double value) { return QJsonArray{id, 4, value}; }
    QJsonArray Number(int id, int kind, int value) { return QJsonArray{id, kind, value}; }
};

TEST_F(HandheldSync, ContactsGoToAnEmptyHandheld) {
    Insert("BdDirecc", {{{"NOMBRE", Variant("Anne Lefèvre")}, {"Empresa", Variant("L'Atelier")}},
                        {{"NOMBRE", Variant("Bruno")}}});
    TSyncOptions options = Options(smComputerToHandheld);
    options.Alarms = options.Tasks = false;
    ASSERT_TRUE(Run(options)) << ShownBoxes();
    EXPECT_EQ(Counter(smContacts, scHandheldAdded), 2);
    EXPECT_EQ(HandheldTexts(THandheldDatabaseKind::Contacts, P::ContactFileAs),
              (std::vector<std::string>{"Anne Lefèvre", "Bruno"}));
    EXPECT_EQ(Column("BdDirecc", "IdPDA"), (std::vector<std::string>{"1", "2"}));
}


// ---- The passes over alarms, as scenarios ---------------------------------------------------------

// Desktop: "Dentiste" (its twin on the handheld, no notes here) and
// "Réunion" (marked for synchronisation). Handheld: "Dentiste" at the same
// start with notes, and "Piscine".
struct TAlarmScenario {
    const char* Name;
    int Mode;
    bool MarkedOnly, CreateOnHandheld, CreateOnComputer;
    int Conflict;
    // Desktop modified, added; handheld modified, added.
    int DesktopModified, DesktopAdded, HandheldModified, HandheldAdded;
    std::vector<std::string> Desktop, Handheld;  // descriptions afterwards, by id / OID
    std::string DentisteNotes;                   // the desktop's notes afterwards
};

class AlarmPasses : public HandheldSync, public ::testing::WithParamInterface<TAlarmScenario> {};

TEST_P(AlarmPasses, BringBothSidesToTheirResult) {
    const TAlarmScenario& c = GetParam();
    const TDateTime dentist = At(2026, 9, 3, 10), meeting = At(2026, 9, 4, 14);
    Insert("BdAvisos", {{{"Descripcion", Variant("Dentiste")}, {"FechaIniActual", Variant::FromDateTime(dentist)},
                         {"FechaFinActual", Variant::FromDateTime(dentist + 45.0 / 1440)},
                         {"Fecha", Variant::FromDateTime(At(2026, 9, 3))}, {"FActivo", Variant(false)}},
                        {{"Descripcion", Variant("Réunion")}, {"FechaIniActual", Variant::FromDateTime(meeting)},
                         {"FechaFinActual", Variant::FromDateTime(meeting + 1.0 / 24)},
                         {"Fecha", Variant::FromDateTime(At(2026, 9, 4))}, {"FActivo", Variant(false)},
                         {"fPDA", Variant(true)}}});
    const std::string path = FileOf(THandheldDatabaseKind::Appointments);
    PyAppend(path, {Text(P::Subject, "Dentiste"), Date(P::AppointmentStart, dentist),
                    Number(P::AppointmentDuration, 2, 45), Number(P::AppointmentAllDay, 1, 2),
                    QJsonArray{P::Notes, 5, QString(QByteArray("Apporter la carte").toHex())}},
             clock_);
    PyAppend(path, {Text(P::Subject, "Piscine"), Date(P::AppointmentStart, At(2026, 9, 5, 18)),
                    Number(P::AppointmentDuration, 2, 60), Number(P::AppointmentAllDay, 1, 2)},
             clock_);
    Wait();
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
    EXPECT_EQ(Counter(smAlarms, scDesktopErrors) + Counter(smAlarms, scHandheldErrors), 0) << ErrorLog.size();
    EXPECT_EQ(Column("BdAvisos", "Descripcion"), c.Desktop);
    EXPECT_EQ(HandheldTexts(THandheldDatabaseKind::Appointments, P::Subject), c.Handheld);
    EXPECT_EQ(Column("BdAvisos", "Notas")[0], c.DentisteNotes);
    EXPECT_FALSE(Module->AlarmUpdateInProgress) << "the alarm scan may run again";
    EXPECT_TRUE(Conflicts.empty());
}

const std::vector<std::string> kBoth = {"Dentiste", "Réunion"};
const std::vector<std::string> kBothAndPool = {"Dentiste", "Réunion", "Piscine"};
const std::vector<std::string> kHandheld = {"Dentiste", "Piscine"};
const std::vector<std::string> kHandheldAndMeeting = {"Dentiste", "Piscine", "Réunion"};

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

}  // namespace
}  // namespace vesora::testing

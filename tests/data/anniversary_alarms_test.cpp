// The yearly birthday and wedding alarms of contacts on the data module's
// in-memory active alarms: created with the options' settings, brought to a
// new date with their note, invisible once switched off, nothing without a
// date, a failed insert reported and not posted.
#include <gtest/gtest.h>

#include "tests/data/calendar_fixture.h"
#include "tests/data/module_fixture.h"

namespace vesora::testing {
namespace {

// The clock stands at 1 June 2012, 10:00, so a 12 May date has already passed and its alarm lands
// in 2013, while 20 June or 2 September still falls in 2012. Tests call Crear_Aviso_Direcciones,
// place the cursor with Find and read the row's fields from there.
class AnniversaryAlarms : public TModuleFixture {
protected:
    void SetUp() override {
        TModuleFixture::SetUp();
        Host.Clock = At(2012, 6, 1, 10);
        Module->RebuildAlarmsQuery(Alarms(), "", false);
        Alarms().Open();
        // Cleared last, so that what building and opening the query may have logged does not count
        // in the comparisons of host calls.
        Log.clear();
    }
    TDataSet& Alarms() { return Data("QryAlarmas"); }
    std::string S(const char* name) { return Alarms().FieldByName(name)->AsString(); }
    // Walks the open query from First to Eof, so it counts only the rows the query shows and
    // leaves the cursor at the end. Call Find again before reading a field.
    int Count() {
        int n = 0;
        for (Alarms().First(); !Alarms().Eof(); Alarms().Next()) ++n;
        return n;
    }
    // An alarm is found by three fields together: Origen 2, the contact's id, and the kind, 0 for
    // a birthday or 1 for a wedding. On success the cursor stays on that row, which S and Moment
    // then read.
    bool Find(std::int32_t contact, int kind) {
        return Alarms().Locate("Origen;IdRegOrigen;TipoAviso", VarArrayOf({Variant(2), Variant(contact), Variant(kind)}),
                               {});
    }

    TDefaultOptions Options;
};

TEST_F(AnniversaryAlarms, ABirthdayAndAWeddingAlarm) {
    Module->Crear_Aviso_Direcciones(40, "Dupont Jean", At(1970, 5, 12), 0);
    Module->Crear_Aviso_Direcciones(40, "Dupont Jean", At(1995, 9, 2), 1);
    // Each creation reschedules and then processes messages, so two creations give two full pairs,
    // not one pair at the end.
    EXPECT_EQ(HostCalls(Log), (TLog{"reschedule alarms", "process messages", "reschedule alarms", "process messages"}));
    ASSERT_EQ(Count(), 2);

    ASSERT_TRUE(Find(40, 0));
    EXPECT_EQ(S("Descripcion"), "Anniversaire de naissance de Dupont Jean");
    EXPECT_EQ(S("Notas"), "Le prochain 12 mai est son anniversaire de naissance.");
    // 12 May 2012 lies before the clock's 1 June, so the first activation is a year later.
    EXPECT_EQ(Moment(Alarms(), "Fecha", "Hora"), "2013-05-12 07:00:00");
    EXPECT_EQ(Moment(Alarms(), "FechaIni", "HoraIni"), "2013-05-12 07:00:00");
    // MinTime keeps the birth date itself as the start of the series, while Fecha holds the next
    // occurrence.
    EXPECT_EQ(Text(*Alarms().FieldByName("MinTime")), "1970-05-12 07:00:00");
    const TValues expected{{"FActivo", true}, {"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=YEARLY"},
                           {"Prioridad", Variant(1)}, {"FSonido", true}, {"TipoSonido", Variant(0)},
                           {"FicheroWav", ""}, {"Accion", Variant(0)}, {"Retraso", Variant(0)}};
    // Both sides are compared as text, so one loop covers booleans, numbers and strings; the field
    // name is printed when one differs.
    for (const auto& [name, value] : expected) EXPECT_EQ(S(name.c_str()), VarToStr(value)) << name;
    // With no event chosen in the options the field is null, not 0.
    EXPECT_TRUE(Alarms().FieldByName("pEvento")->IsNull());

    ASSERT_TRUE(Find(40, 1));
    EXPECT_EQ(S("Descripcion"), "Anniversaire de Dupont Jean");
    EXPECT_EQ(S("Notas"), "Le prochain 2 septembre est son anniversaire de mariage.");
    EXPECT_EQ(Moment(Alarms(), "Fecha", "Hora"), "2012-09-02 07:00:00");
}

TEST_F(AnniversaryAlarms, TheOptionsOfNewAnniversaryAlarms) {
    TOptionRecord& options = Comun::Options();
    // A time of day is a fraction of a day: 8.5 / 24 is 08:30.
    options.edHoraAvisoCumple = 8.5 / 24;
    options.cbPrioridadAvisoCumple = 0;
    options.chbSonidoAvisoCumple = false;
    options.edSonidoAvisoCumple = "/usr/share/sounds/gong.wav";
    options.cbEventoCumple = 3;
    Module->Crear_Aviso_Direcciones(40, "Dupont Jean", At(1970, 5, 12), 0);
    ASSERT_TRUE(Find(40, 0));
    EXPECT_EQ(Moment(Alarms(), "Fecha", "Hora"), "2013-05-12 08:30:00");
    EXPECT_EQ(S("Prioridad"), "0");
    EXPECT_FALSE(Alarms().FieldByName("FSonido")->AsBoolean());
    // A sound file in the options turns TipoSonido from 0 to 1.
    EXPECT_EQ(S("TipoSonido"), "1");
    EXPECT_EQ(S("FicheroWav"), "/usr/share/sounds/gong.wav");
    EXPECT_EQ(S("pEvento"), "3");
}

// A birthday on 29 February falls on 28 February in common years only.
TEST_F(AnniversaryAlarms, ABirthdayOn29February) {
    // This date is past 28 February 2013, so the first occurrence is the one in 2014.
    Host.Clock = At(2013, 3, 1, 10);
    Module->Crear_Aviso_Direcciones(41, "Leap Léa", At(1980, 2, 29), 0);
    ASSERT_TRUE(Find(41, 0));
    std::vector<std::string> fired;
    for (int i = 0; i < 4; ++i) {
        fired.push_back(Moment(Alarms(), "Fecha", "Hora"));
        // Noon on the day of the alarm, five hours after its 07:00 activation, so that occurrence
        // is over when the row is posted.
        Host.Clock = Alarms().FieldByName("Fecha")->AsDateTime() + 0.5;
        // No field is changed: Edit and Post alone are enough to bring the alarm to its next
        // occurrence.
        Alarms().Edit();
        Alarms().Post();
        ASSERT_TRUE(Find(41, 0));
    }
    // 2016 is a leap year and gets the 29th back, so each date is worked out from the real
    // birthday, not from the shortened date of the year before.
    EXPECT_EQ(fired, (std::vector<std::string>{"2014-02-28 07:00:00", "2015-02-28 07:00:00", "2016-02-29 07:00:00",
                                               "2017-02-28 07:00:00"}));
    EXPECT_EQ(S("Notas"), "Le prochain 29 février est son anniversaire de naissance.");
}

// Saved again with another date: the alarm moves, its note follows unless
// the user wrote it, its description keeps its name.
TEST_F(AnniversaryAlarms, ANewDateMovesTheActiveAlarm) {
    Module->Crear_Aviso_Direcciones(40, "Dupont Jean", At(1970, 5, 12), 0);
    // Same contact and kind, so the existing row is updated. The new name passed here must not
    // reach the description.
    Module->Crear_Aviso_Direcciones(40, "Dupont-Martin Jean", At(1970, 6, 20), 0);
    ASSERT_EQ(Count(), 1);
    ASSERT_TRUE(Find(40, 0));
    EXPECT_EQ(S("Descripcion"), "Anniversaire de naissance de Dupont Jean");
    EXPECT_EQ(S("Notas"), "Le prochain 20 juin est son anniversaire de naissance.");
    EXPECT_EQ(Moment(Alarms(), "Fecha", "Hora"), "2012-06-20 07:00:00");
    EXPECT_EQ(Text(*Alarms().FieldByName("MinTime")), "1970-06-20 07:00:00");

    Alarms().Edit();
    // This text no longer has the generated wording, so the move to 1 July has to leave it alone.
    Alarms().FieldByName("Notas")->SetAsString("Acheter des fleurs");
    Alarms().Post();
    Module->Crear_Aviso_Direcciones(40, "Dupont Jean", At(1970, 7, 1), 0);
    ASSERT_TRUE(Find(40, 0));
    EXPECT_EQ(S("Notas"), "Acheter des fleurs");
    EXPECT_EQ(Moment(Alarms(), "Fecha", "Hora"), "2012-07-01 07:00:00");

    // Without a date nothing is created or moved.
    Log.clear();
    // Contact 40 has an alarm and contact 42 has none, so the missing date is tried against both
    // moving and creating.
    Module->Crear_Aviso_Direcciones(40, "Dupont Jean", std::nullopt, 0);
    Module->Crear_Aviso_Direcciones(42, "Durand Paul", std::nullopt, 0);
    EXPECT_EQ(Count(), 1);
    ASSERT_TRUE(Find(40, 0));
    EXPECT_EQ(Moment(Alarms(), "Fecha", "Hora"), "2012-07-01 07:00:00");
    // No reschedule is logged because no row was posted; messages are still processed once per
    // call.
    EXPECT_EQ(HostCalls(Log), (TLog{"process messages", "process messages"}));
}

// A switched-off alarm is seen by nobody: the contact saved again gets a new one.
TEST_F(AnniversaryAlarms, ASwitchedOffAlarmIsLeftBeside) {
    Module->Crear_Aviso_Direcciones(40, "Dupont Jean", At(1970, 5, 12), 0);
    ASSERT_TRUE(Find(40, 0));
    Alarms().Edit();
    Alarms().FieldByName("FActivo")->SetAsBoolean(false);
    Alarms().Post();
    // The query shows active alarms, so the row drops out of it as soon as it is posted with
    // FActivo false.
    EXPECT_FALSE(Find(40, 0));
    Module->Crear_Aviso_Direcciones(40, "Dupont Jean", At(1970, 5, 12), 0);
    EXPECT_TRUE(Find(40, 0));
    // Without the filter the switched-off row shows again beside the new one, which makes two.
    Alarms().SetFiltered(false);
    EXPECT_EQ(Count(), 2);
}

TEST_F(AnniversaryAlarms, AFailedInsertIsReportedAndNotPosted) {
    dynamic_cast<TFakeQuery&>(Alarms()).PostFailures = 1;
    Module->Crear_Aviso_Direcciones(40, "Dupont Jean", At(1970, 5, 12), 0);
    ASSERT_EQ(Host.Handled.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the method's name.
    EXPECT_EQ(Host.Handled[0].rfind("Crear_Aviso_Direcciones: ", 0), 0u) << Host.Handled[0];
    // Back in browse state: the failed insert was abandoned and does not wait in the dataset for a
    // later post.
    EXPECT_EQ(Alarms().State(), dsBrowse);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(HostCalls(Log).back(), "process messages");
}

}  // namespace
}  // namespace vesora::testing

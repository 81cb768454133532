// The calendar record rules on a data directory fresh from the installer,
// through the engine's own table and query components: what a post stores
// (activations, planner dates, series bounds, key dates) read back from the
// table files, the calculated fields of the engine's queries, the
// anniversary alarms of a contact, and the planners' hints read again by key.
#include <gtest/gtest.h>

#include <set>

#include "tests/data/calendar_fixture.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

// Records are posted through the module's own queries and then read back with Stored or Owners
// through a separate table, so the comparisons see what reached the files and not what the query
// still holds.
class CalendarOnEngine : public TEngineModuleTest {
protected:
    // GoogleTest runs the constructor before SetUp, so the clock is already fixed when the module
    // is set up.
    CalendarOnEngine() { Host.Clock = At(2012, 3, 5, 9); }

    // The stored row of a table by its key, read through a table of its own.
    TValues Stored(const std::string& name, std::int32_t id, std::initializer_list<const char*> fields) {
        auto table = Table(name);
        table->Open();
        // Stays empty when no row has the key, which the deletion test uses to see that a record
        // is gone. A null field is present in the map with a clear value.
        TValues values;
        if (table->Locate("IdRegistro", Variant(id), {}))
            for (const char* field : fields) values[field] = table->FieldByName(field)->Value();
        table->Close();
        return values;
    }
    // The owners (pFuncion, pRegistro) of every row of a table.
    std::multiset<std::pair<int, int>> Owners(const std::string& name) {
        auto table = Table(name);
        table->Open();
        // A multiset keeps duplicates, so a row left behind beside another of the same owner is
        // noticed, and the order of rows does not matter.
        std::multiset<std::pair<int, int>> owners;
        for (table->First(); !table->Eof(); table->Next())
            owners.emplace(table->FieldByName("pFuncion")->AsInteger(), table->FieldByName("pRegistro")->AsInteger());
        table->Close();
        return owners;
    }
    // A null gives "-"; otherwise the text has the date first and the time from position 11, which
    // the check of Hora uses.
    static std::string Day(const Variant& value) { return value.IsClear() ? "-" : Text(value.AsDateTime()); }

    TDefaultOptions Options;
};

TEST_F(CalendarOnEngine, APeriodicAlarmGoesFromOccurrenceToOccurrenceAndEnds) {
    ASSERT_TRUE(Module->OpenPermanentDatasets());
    TDataSet& alarms = Data("QryAlarmas");
    alarms.Append();
    Module->SetNewAlarmDefaults(alarms);
    // Three daily occurrences at 08:00: 5, 6 and 7 March. At 09:00 on the 5th the first is already
    // over, so the post goes to the 6th.
    Fill(alarms, {{"Descripcion", "Médicament"}, {"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=DAILY;COUNT=3"},
                  {"FechaIni", When(At(2012, 3, 5))}, {"HoraIni", When(EncodeTime(8, 0, 0, 0))}});
    Log.clear();
    alarms.Post();
    const std::int32_t id = alarms.FieldByName("IdRegistro")->AsInteger();
    ASSERT_GT(id, 0);
    EXPECT_EQ(Log, TLog{"reschedule alarms"});
    const auto fields = {"Fecha", "Hora", "FechaIni", "FechaIniActual", "FechaFinActual", "MinTime", "MaxTime"};
    TValues row = Stored("BdAvisos", id, fields);
    EXPECT_EQ(Day(row["Fecha"]), "2012-03-06 00:00:00");
    EXPECT_EQ(Day(row["Hora"]).substr(11), "08:00:00");
    EXPECT_EQ(Day(row["FechaIniActual"]), "2012-03-06 08:00:00");
    // An alarm takes up one minute in the planner.
    EXPECT_EQ(Day(row["FechaFinActual"]), "2012-03-06 08:01:00");
    EXPECT_EQ(Day(row["MinTime"]), "2012-03-05 08:00:00");
    // The end of the last occurrence: 7 March at 08:00 plus its one minute. MinTime and MaxTime
    // bound the whole series and do not move with the activations.
    EXPECT_EQ(Day(row["MaxTime"]), "2012-03-07 08:01:00");
    EXPECT_EQ(alarms.FieldByName("sActivacion")->AsString(), "Chaque jour à 08:00");

    // The alarm timer re-posts it after each activation.
    Host.Clock = At(2012, 3, 6, 8, 0, 5);
    // Five seconds past the activation of the 6th, an unchanged post is enough to move the alarm
    // to the 7th.
    ASSERT_TRUE(alarms.Locate("IdRegistro", Variant(id), {}));
    alarms.Edit();
    alarms.Post();
    EXPECT_EQ(Day(Stored("BdAvisos", id, {"FechaIniActual"})["FechaIniActual"]), "2012-03-07 08:00:00");
    Host.Clock = At(2012, 3, 7, 8, 0, 5);
    ASSERT_TRUE(alarms.Locate("IdRegistro", Variant(id), {}));
    alarms.Edit();
    Log.clear();
    alarms.Post();
    // The third occurrence was the last, so this post ends the alarm; its deactivation is reported
    // before the rescheduling.
    EXPECT_EQ(Log, (TLog{"alarm deactivated 2", "reschedule alarms"}));
    row = Stored("BdAvisos", id, {"FActivo", "mRecurrencia", "mRecurrenciaBk", "MinTime", "MaxTime"});
    EXPECT_FALSE(row["FActivo"].AsBoolean());
    // The rule moves from mRecurrencia to mRecurrenciaBk, so an ended alarm no longer recurs but
    // its rule is not lost. The bounds stay as they were.
    EXPECT_TRUE(row["mRecurrencia"].IsClear());
    EXPECT_EQ(row["mRecurrenciaBk"].AsString(), "RRULE:FREQ=DAILY;COUNT=3");
    EXPECT_EQ(Day(row["MinTime"]), "2012-03-05 08:00:00");
    EXPECT_EQ(Day(row["MaxTime"]), "2012-03-07 08:01:00");
    // Gone from the active alarms.
    EXPECT_FALSE(alarms.Locate("IdRegistro", Variant(id), {}));
}

TEST_F(CalendarOnEngine, TasksStoreTheirKeyDatePlannerDatesAndBounds) {
    TDataSet& tasks = Data("QryTareas");
    // The query has to be built before it is opened.
    Module->RebuildTasksQuery(tasks, 0, "", false);
    tasks.Open();
    tasks.Append();
    // An occurrence lasts two days, from 31 January 09:00 to 2 February 09:00. The upper bound of
    // the series is therefore the twelfth start, 31 December 2012, plus two days: 2 January 2013
    // at 09:00.
    Fill(tasks, {{"Descripcion", "Bilan"}, {"Tipo", Variant(1)}, {"Estado", Variant(1)}, {"PorcHecho", Variant(50)},
                 {"mRecurrencia", "RRULE:FREQ=MONTHLY;COUNT=12"}, {"FechaEspIni", When(At(2012, 1, 31, 9))},
                 {"FechaEspFin", When(At(2012, 2, 2, 9))}, {"FechaIni", When(At(2012, 1, 31, 9))}});
    tasks.Post();
    const std::int32_t id = tasks.FieldByName("IdRegistro")->AsInteger();
    TValues row = Stored("BdTareas", id, {"FechaClave", "FechaIniActual", "FechaFinActual", "MinTime", "MaxTime"});
    // The key date is the day alone; the 09:00 is dropped.
    EXPECT_EQ(Day(row["FechaClave"]), "2012-01-31 00:00:00");
    // The clock says 5 March, but unlike an alarm the unfinished task does not skip ahead: its
    // planner dates stay on the January occurrence.
    EXPECT_EQ(Day(row["FechaIniActual"]), "2012-01-31 09:00:00");
    EXPECT_EQ(Day(row["FechaFinActual"]), "2012-02-02 09:00:00");
    EXPECT_EQ(Day(row["MinTime"]), "2012-01-31 09:00:00");
    // Twelve months from 31 January: the last on 31 December.
    EXPECT_EQ(Day(row["MaxTime"]), "2013-01-02 09:00:00");
    EXPECT_EQ(tasks.FieldByName("sEstado")->AsString(), "Avancée 50%");
    EXPECT_EQ(tasks.FieldByName("sPeriodo")->AsString(), "1 mois");
    // Counted from the expected end, 2 February, to 5 March 2012: 27 days to the end of a leap
    // February plus 5 make 32.
    EXPECT_EQ(tasks.FieldByName("sSituacion")->AsString(), "Devrait être fini depuis 32 jours");
    EXPECT_EQ(Module->TaskDeadlineColor(tasks), 0x0000FFu);
}

TEST_F(CalendarOnEngine, AContactsBirthdayAlarm) {
    ASSERT_TRUE(Module->OpenPermanentDatasets());
    // Moved past 12 May, so the birthday's next alarm falls in 2013; with the fixture's March
    // clock it would still fall in 2012.
    Host.Clock = At(2012, 6, 1, 10);
    Module->Crear_Aviso_Direcciones(40, "Dupont Jean", At(1970, 5, 12), 0);
    TDataSet& alarms = Data("QryAlarmas");
    const Variant key = VarArrayOf({Variant(2), Variant(40), Variant(0)});
    ASSERT_TRUE(alarms.Locate("Origen;IdRegOrigen;TipoAviso", key, {}));
    const std::int32_t id = alarms.FieldByName("IdRegistro")->AsInteger();
    TValues row = Stored("BdAvisos", id, {"Descripcion", "Notas", "FechaIniActual", "MinTime", "mRecurrencia"});
    EXPECT_EQ(row["Descripcion"].AsString(), "Anniversaire de naissance de Dupont Jean");
    EXPECT_EQ(row["Notas"].AsString(), "Le prochain 12 mai est son anniversaire de naissance.");
    EXPECT_EQ(Day(row["FechaIniActual"]), "2013-05-12 07:00:00");
    EXPECT_EQ(Day(row["MinTime"]), "1970-05-12 07:00:00");
    EXPECT_EQ(row["mRecurrencia"].AsString(), "RRULE:FREQ=YEARLY");

    Module->Crear_Aviso_Direcciones(40, "Dupont Jean", At(1970, 6, 20), 0);
    // Read under the id found before the second call, so this also shows that the same row was
    // changed and not replaced. 20 June is still ahead of the clock, which brings the alarm back
    // to 2012.
    row = Stored("BdAvisos", id, {"Notas", "FechaIniActual", "MinTime"});
    EXPECT_EQ(row["Notas"].AsString(), "Le prochain 20 juin est son anniversaire de naissance.");
    EXPECT_EQ(Day(row["FechaIniActual"]), "2012-06-20 07:00:00");
    EXPECT_EQ(Day(row["MinTime"]), "1970-06-20 07:00:00");
}

// The contact no longer asks for its alarm: Non switches it off and says so.
TEST_F(CalendarOnEngine, KeepingARemovedAnniversaryAlarmSwitchesItOff) {
    ASSERT_TRUE(Module->OpenPermanentDatasets());
    Host.Clock = At(2012, 6, 1, 10);
    Module->Crear_Aviso_Direcciones(40, "Dupont Jean", At(1995, 9, 2), 1);
    TDataSet& alarms = Data("QryAlarmas");
    // The contact has a single alarm here, so its id alone finds the row.
    ASSERT_TRUE(alarms.Locate("IdRegOrigen", Variant(40), {}));
    const std::int32_t id = alarms.FieldByName("IdRegistro")->AsInteger();
    Boxes.Answers = {false};
    Log.clear();
    Module->DeleteContactAnniversaryAlarm(40, 1);
    // The question and, after the Non, the notice that the alarm was switched off.
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[0].title, "Attention");
    EXPECT_EQ(Boxes.Shown[0].message, "Voulez-vous éliminer l'alarme d'anniversaire de mariage de cet enregistrement ?");
    // Non is the default button, so confirming without reading does not delete the alarm.
    EXPECT_TRUE(Boxes.LastDefaultSecond);
    EXPECT_EQ(Boxes.LastButtonSet, Avisos::bsYesNo);
    EXPECT_EQ(Boxes.Shown[1].title, "Attention");
    EXPECT_EQ(Boxes.Shown[1].kind, Avisos::mkWarning);
    EXPECT_EQ(Boxes.Shown[1].message, "L'alarme d'anniversaire de mariage de cet enregistrement a été désactivée");
    EXPECT_EQ(Log.back(), "process messages");
    const TValues row = Stored("BdAvisos", id, {"FActivo", "mRecurrencia", "mRecurrenciaBk", "MinTime"});
    // The row stays in the table in the same state as a series that has ended: inactive, with its
    // rule kept in mRecurrenciaBk.
    EXPECT_FALSE(row.at("FActivo").AsBoolean());
    EXPECT_TRUE(row.at("mRecurrencia").IsClear());
    EXPECT_EQ(row.at("mRecurrenciaBk").AsString(), "RRULE:FREQ=YEARLY");
    EXPECT_EQ(Day(row.at("MinTime")), "1995-09-02 07:00:00");

    // Switched off, it is no longer the contact's alarm: nothing is asked.
    Module->DeleteContactAnniversaryAlarm(40, 1);
    // The list was not cleared, so 2 means that the second call showed nothing.
    EXPECT_EQ(Boxes.Shown.size(), 2u);
}

// Oui deletes the alarm with its history notes and attachments, and nothing else.
TEST_F(CalendarOnEngine, RemovingAnAnniversaryAlarmTakesItsNotesAndAttachments) {
    ASSERT_TRUE(Module->OpenPermanentDatasets());
    Host.Clock = At(2012, 6, 1, 10);
    Module->Crear_Aviso_Direcciones(40, "Dupont Jean", At(1970, 5, 12), 0);
    Module->Crear_Aviso_Direcciones(41, "Durand Paul", At(1971, 7, 3), 0);
    TDataSet& alarms = Data("QryAlarmas");
    ASSERT_TRUE(alarms.Locate("IdRegOrigen", Variant(40), {}));
    const int id = alarms.FieldByName("IdRegistro")->AsInteger();
    ASSERT_TRUE(alarms.Locate("IdRegOrigen", Variant(41), {}));
    const int other = alarms.FieldByName("IdRegistro")->AsInteger();
    // One note for each alarm, so the deletion can be seen to take the first and spare the second.
    const std::vector<int> notes =
        Insert("BdHistorial", {{{"pFuncion", Variant(3)}, {"pRegistro", Variant(id)}, {"sDescripcion", Variant("Cadeau")}},
                               {{"pFuncion", Variant(3)}, {"pRegistro", Variant(other)}, {"sDescripcion", Variant("Carte")}}});
    // The attachments hang on the alarm itself, on its note and on the other contact's alarm. The
    // second row needs the note's id, so the notes are inserted first.
    Insert("BdBlobs", {{{"pFuncion", Variant(3)}, {"pRegistro", Variant(id)}, {"TipoBlob", Variant(2)}},
                       {{"pFuncion", Variant(0)}, {"pRegistro", Variant(notes[0])}, {"TipoBlob", Variant(1)}},
                       {{"pFuncion", Variant(3)}, {"pRegistro", Variant(other)}, {"TipoBlob", Variant(2)}}});
    Boxes.Answers = {true};
    Module->DeleteContactAnniversaryAlarm(40, 0);
    // A Oui is followed by no notice, unlike a Non.
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].message,
              "Voulez-vous éliminer l'alarme d'anniversaire de naissance de cet enregistrement ?");
    EXPECT_TRUE(Stored("BdAvisos", id, {"IdRegistro"}).empty());
    EXPECT_FALSE(Stored("BdAvisos", other, {"IdRegistro"}).empty());
    EXPECT_EQ(Owners("BdHistorial"), (std::multiset<std::pair<int, int>>{{3, other}}));
    // An attachment left from the deleted note would appear here as the pair of 0 and that note's
    // id.
    EXPECT_EQ(Owners("BdBlobs"), (std::multiset<std::pair<int, int>>{{3, other}}));
    // The deletion must have ended its transaction by the time it returns.
    EXPECT_FALSE(Module->DbVesoraBds->InTransaction());
}

TEST_F(CalendarOnEngine, PlannerHintsReadTheRecordByItsKey) {
    ASSERT_TRUE(Module->OpenPermanentDatasets());
    TDataSet& alarms = Data("QryAlarmas");
    for (const char* name : {"Dentiste", "Réunion"}) {
        alarms.Append();
        Module->SetNewAlarmDefaults(alarms);
        Fill(alarms, {{"Descripcion", name}, {"FechaIni", When(At(2012, 3, 6))}, {"HoraIni", When(EncodeTime(8, 30, 0, 0))}});
        alarms.Post();
    }
    // The cursor is on the alarm posted last, Réunion.
    const std::int32_t id = alarms.FieldByName("IdRegistro")->AsInteger();
    alarms.Edit();
    alarms.FieldByName("FActivo")->SetAsBoolean(false);
    // Once inactive, the alarm leaves the query, so its hint can come only from reading the stored
    // record by its key.
    alarms.Post();
    // A planner item carries an alarm's id negated, so alarm 7 would appear as -7.
    const TPlannerItem item{-id, TPlannerItemShape::Hexagon, At(2012, 3, 6, 8, 30), At(2012, 3, 6, 8, 31), "Réunion", ""};
    EXPECT_EQ(Module->GetPlannerItemHint(&item), "Alarme (inactif) 06/03/2012\rRéunion");
    // The two alarms were inserted one after the other and their ids are consecutive, so id - 1 is
    // Dentiste. It is still active, and its hint has no "(inactif)".
    const TPlannerItem other{-(id - 1), TPlannerItemShape::Hexagon, At(2012, 3, 6, 8, 30), At(2012, 3, 6, 8, 31),
                             "Dentiste", ""};
    EXPECT_EQ(Module->GetPlannerItemHint(&other), "Alarme 06/03/2012\rDentiste");
}

}  // namespace
}  // namespace vesora::testing

// The calculated fields of alarms, tasks, diary entries and holidays on the
// data module's in-memory datasets, with records stored as they are (their
// before-post rules left out) and the program's clock on Monday 5 March 2012
// at 09:00; and what a record whose fields cannot be computed does to the
// window.
#include <gtest/gtest.h>

#include "tests/data/calendar_fixture.h"
#include "tests/data/module_fixture.h"

namespace vesora::testing {
namespace {

// Keeps what the tests share: Store puts rows on a dataset of the module, S reads a field of the
// current record as text, and the test walks the records with Next. Most tests hold their
// expectations in an array in the same order as the stored rows, so a case and its record must
// keep the same position. A row stored beyond the array has to come last, where the cursor stands
// once the loop is over.
class CalendarTexts : public TModuleFixture {
protected:
    // The day counts in the expectations are measured from this date. A test that needs another
    // day sets Host.Clock itself before it stores anything, as DiaryAndHolidays does.
    CalendarTexts() { Host.Clock = At(2012, 3, 5, 9, 0); }

    // Stores rows as they are, without the dataset's before-post rule, and
    // leaves the dataset open on the first.
    TDataSet& Store(const std::string& name, const std::vector<TValues>& rows) {
        TDataSet& data = Data(name);
        if (!data.Active()) data.Open();
        // The handler is kept aside and put back after the last row. Rows that a rule might change
        // or refuse, such as a periodic alarm without a recurrence, thus reach the dataset as
        // written, and the test afterwards works with the dataset's usual rule.
        const TDataSetNotifyEvent rule = data.BeforePost;
        data.BeforePost = nullptr;
        for (const TValues& row : rows) {
            data.Append();
            // The id goes in before Fill, so a row that brings its own IdRegistro replaces it. The
            // counter belongs to the test and not to the call: a second Store carries on after the
            // last id of the first. A dataset without the field is filled without an id.
            if (data.FindField("IdRegistro")) data.FieldByName("IdRegistro")->SetAsInteger(++LastId);
            Fill(data, row);
            data.Post();
        }
        data.BeforePost = rule;
        // Back to the first record, because the callers compare from there and move on with Next
        // themselves.
        data.First();
        return data;
    }
    std::string S(TDataSet& data, const char* name) { return data.FieldByName(name)->AsString(); }

    TDefaultOptions Options;
    std::int32_t LastId = 0;
};

// Builds an active alarm for 5 March at 08:30, to which a test adds what it is about. The values
// in more go in last and win over the defaults: with {"Prioridad", Variant(0)} the alarm reads
// "Urgente" instead of "Normale".
TValues Alarm(int tipo, const char* rule, TValues more = {}) {
    TValues values{{"Tipo", Variant(tipo)},
                   {"Prioridad", Variant(1)},
                   {"Accion", Variant(0)},
                   {"FActivo", true},
                   {"FechaIni", When(At(2012, 3, 5))},
                   {"HoraIni", When(EncodeTime(8, 30, 0, 0))},
                   {"Descripcion", "Dentiste"}};
    // An empty rule leaves mRecurrencia out of the row, so the field is not set at all instead of
    // holding an empty text.
    if (*rule) values["mRecurrencia"] = rule;
    for (auto& [name, value] : more) values[name] = value;
    return values;
}

// The text follows FREQ and INTERVAL of the rule. Without INTERVAL the unit stands alone, with
// INTERVAL=6 it becomes "Chaque 6 heures", and an interval that is no number counts as 0. BYDAY
// changes the daily text when it names the five days from Monday to Friday; MO,TU still reads
// "Chaque jour". What follows "#" leaves the text as it is. A periodic alarm whose rule has no
// FREQ, or that has no rule, reads "Error".
TEST_F(CalendarTexts, TheActivationInWords) {
    struct TCase {
        int Tipo;
        const char* Rule;
        const char* Expected;
    } const cases[] = {
        {0, "", "Le 05/03/2012 à 08:30"},
        {1, "RRULE:FREQ=HOURLY", "Chaque heure depuis les 08:30"},
        {1, "RRULE:FREQ=HOURLY;INTERVAL=6", "Chaque 6 heures depuis les 08:30"},
        {1, "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "Les jours ouvrables à 08:30"},
        {1, "RRULE:FREQ=DAILY;BYDAY=MO,TU", "Chaque jour à 08:30"},
        {1, "RRULE:FREQ=DAILY;INTERVAL=2", "Chaque 2 jours à 08:30"},
        {1, "RRULE:FREQ=DAILY;INTERVAL=x", "Chaque 0 jours à 08:30"},
        {1, "RRULE:FREQ=WEEKLY;INTERVAL=3#EXDATES:20120305T000000/20120305T000000", "Chaque 3 semaines à 08:30"},
        {1, "RRULE:FREQ=WEEKLY", "Chaque semaine à 08:30"},
        {1, "RRULE:FREQ=MONTHLY", "Chaque mois à 08:30"},
        {1, "RRULE:FREQ=MONTHLY;INTERVAL=2", "Chaque 2 mois à 08:30"},
        {1, "RRULE:FREQ=YEARLY", "Chaque année à 08:30"},
        {1, "RRULE:FREQ=YEARLY;INTERVAL=2", "Chaque 2 années à 08:30"},
        {1, "RRULE:COUNT=3", "Error"},
        {1, "", "Error"},
    };
    std::vector<TValues> rows;
    for (const TCase& c : cases) rows.push_back(Alarm(c.Tipo, c.Rule));
    // Set aside: the rule of mRecurrenciaBk.
    rows.push_back(Alarm(1, "", {{"mRecurrenciaBk", "RRULE:FREQ=DAILY"}}));
    // The fifteen cases come first and the set-aside alarm sixteenth, so the loop's last Next
    // leaves the cursor on it.
    TDataSet& alarms = Store("QryAvisos", rows);
    for (const TCase& c : cases) {
        EXPECT_EQ(S(alarms, "sActivacion"), c.Expected) << c.Rule;
        alarms.Next();
    }
    // With mRecurrencia unset the rule is taken from mRecurrenciaBk; the case before it, which has
    // neither, gives "Error". FREQ=DAILY without INTERVAL is a period of "1 jour", and without
    // COUNT or UNTIL the series has no end.
    EXPECT_EQ(S(alarms, "sActivacion"), "Chaque jour à 08:30");
    EXPECT_EQ(S(alarms, "sPeriodo"), "1 jour");
    EXPECT_EQ(S(alarms, "sFinRecurrencia"), "Illimité");
}

// Walks the six values of Accion with the detail each one shows: the notes, the program with its
// parameters, or the name with the number or address in brackets. In the notes both "\r\n" and a
// lone "\r" become one space. FAvisarEjecProg adds " (v)" to the program actions but not to a
// message, as the last case shows.
TEST_F(CalendarTexts, AlarmWordsActionsAndDays) {
    struct TCase {
        TValues Values;
        const char* Kind;
        const char* Priority;
        const char* Action;
        const char* Detail;
        const char* Due;
        // Days from Fecha to today, negative while the alarm is still to come: 4 March gives 1 and
        // 6 March gives -1. The hour does not count, so 23:00 today is 0. The value 99 stands for
        // a null field.
        int Days;
    } const cases[] = {
        {{{"Notas", "Apporter\r\nle dossier\rbleu"}, {"Fecha", When(At(2012, 3, 5))}, {"Hora", When(EncodeTime(23, 0, 0, 0))}},
         "Unique", "Normale", "Message", "Apporter le dossier bleu", "05/03/2012 Lundi", 0},
        {{{"Accion", Variant(1)}, {"FAvisarEjecProg", true}, {"Programa", "/usr/bin/gedit"}, {"Parametros", "notes.txt"},
          {"Prioridad", Variant(0)}, {"Fecha", When(At(2012, 3, 4))}},
         "Unique", "Urgente", "Programme (v)", "/usr/bin/gedit notes.txt", "04/03/2012 Dimanche", 1},
        {{{"Accion", Variant(2)}, {"TfnoNombre", "Martin"}, {"TfnoNumero", "01 02 03 04 05"}, {"Prioridad", Variant(2)},
          {"Fecha", When(At(2012, 3, 6))}},
         "Unique", "Basse", "Téléphone", "Martin (01 02 03 04 05)", "06/03/2012 Mardi", -1},
        {{{"Accion", Variant(3)}, {"TfnoNombre", "Martin"}, {"EMail", "Bureau: martin@exemple.fr"}, {"Tipo", Variant(1)},
          {"mRecurrencia", "RRULE:FREQ=DAILY;COUNT=10"}},
         "Périodique", "Normale", "Courrier", "Martin (Bureau: martin@exemple.fr)", "", 99},
        {{{"Accion", Variant(4)}, {"FAvisarEjecProg", true}}, "Unique", "Normale", "Fermer le programme (v)", "", "", 99},
        {{{"Accion", Variant(5)}}, "Unique", "Normale", "Éteindre le PC", "", "", 99},
        {{{"Accion", Variant(0)}, {"FAvisarEjecProg", true}}, "Unique", "Normale", "Message", "", "", 99},
    };
    std::vector<TValues> rows;
    // The case's values override Alarm's arguments too, which is how the "Courrier" case becomes
    // periodic although 0 is passed here.
    for (const TCase& c : cases) rows.push_back(Alarm(0, "", c.Values));
    TDataSet& alarms = Store("QryAvisos", rows);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Action);
        EXPECT_EQ(S(alarms, "sTipo"), c.Kind);
        EXPECT_EQ(S(alarms, "sPrioridad"), c.Priority);
        EXPECT_EQ(S(alarms, "sAccion"), c.Action);
        EXPECT_EQ(S(alarms, "sAccionAux"), c.Detail);
        EXPECT_EQ(S(alarms, "sFechaAviso"), c.Due);
        // Dias is null for the alarms without Fecha, and AsInteger alone could not tell that apart
        // from a real count.
        if (c.Days != 99)
            EXPECT_EQ(alarms.FieldByName("Dias")->AsInteger(), c.Days);
        else
            EXPECT_TRUE(alarms.FieldByName("Dias")->IsNull());
        // The one periodic case has FREQ=DAILY;COUNT=10, hence "1 jour" and "10 fois". A unique
        // alarm must leave both texts empty.
        const bool periodic = std::string(c.Kind) == "Périodique";
        EXPECT_EQ(S(alarms, "sPeriodo"), periodic ? "1 jour" : "");
        EXPECT_EQ(S(alarms, "sFinRecurrencia"), periodic ? "10 fois" : "");
        alarms.Next();
    }
}

// Each alarm query computes what its views show.
TEST_F(CalendarTexts, EachAlarmQueryComputesItsOwnFields) {
    // A periodic alarm with a due date has something to say in each of the texts compared, so an
    // empty text means that the query does not compute it.
    const TValues row = Alarm(1, "RRULE:FREQ=DAILY", {{"Fecha", When(At(2012, 3, 5))}, {"Accion", Variant(1)}});
    struct TCase {
        const char* Query;
        // Due covers both sFechaAviso and sPeriodo, Activation covers sActivacion, and Detail
        // covers sAccionAux. S dereferences the field, so the three queries must declare these
        // fields even where they stay empty.
        bool Due, Activation, Detail;
    } const cases[] = {{"QryAvisos", true, true, true}, {"QryAvisosCal", true, false, false},
                       {"QryAlarmas", false, true, false}};
    for (const TCase& c : cases) {
        TDataSet& alarms = Store(c.Query, {row});
        EXPECT_EQ(S(alarms, "sTipo"), "Périodique") << c.Query;
        EXPECT_EQ(!S(alarms, "sFechaAviso").empty(), c.Due) << c.Query;
        EXPECT_EQ(!S(alarms, "sPeriodo").empty(), c.Due) << c.Query;
        EXPECT_EQ(!S(alarms, "sActivacion").empty(), c.Activation) << c.Query;
        EXPECT_EQ(!S(alarms, "sAccionAux").empty(), c.Detail) << c.Query;
    }
}

TEST_F(CalendarTexts, TaskSituationPaceAndState) {
    // Midnight, so the offsets below are days from the start of today: +0.3 is 07:12 today and
    // +1.9 is 21:36 tomorrow, which still counts as one day.
    const TDateTime today = At(2012, 3, 5);
    struct TCase {
        int State;
        TDateTime PlannedStart, PlannedEnd;
        int Done;
        TDateTime RealStart, RealEnd;
        // The dates compared depend on the state. States 0, 3 and 4 count from the planned start
        // to today, state 1 from the planned end to today, and state 2 from the planned end to the
        // real end. Times of day are dropped: an end 0.7 days into the planned day gives 0.
        int Days;
        const char* Situation;
        // Filled for state 1 alone. The share done is laid over the planned span and compared with
        // today: from today - 7 to today + 3 at 50% the work stands at day 5, which is today - 2,
        // so it is two days late. Today counts from midnight; with 09:00 included, the half day
        // below would be 0.875 and round to 1 instead of 0.
        const char* Pace;
        const char* StateText;
    } const cases[] = {
        {0, today + 1, today + 2, 0, 0, 0, -1, "Manque 1 jour pour la date de début", "", "En attente"},
        {0, today + 1.9, today + 2, 0, 0, 0, -1, "Manque 1 jour pour la date de début", "", "En attente"},
        {0, today + 0.3, today + 2, 0, 0, 0, 0, "Devrait commencer aujourd'hui", "", "En attente"},
        {0, today - 3, today + 2, 0, 0, 0, 3, "Devrait avoir commencé depuis 3 jours", "", "En attente"},
        {0, today - 1, today + 2, 0, 0, 0, 1, "Devrait avoir commencé depuis 1 jour", "", "En attente"},
        {1, today - 7, today + 3, 50, today - 7, 0, -3, "Manque 3 jours pour la date d'achèvement",
         "Retardée de 2 jours", "Avancée 50%"},
        {1, today - 7, today, 0, today - 7, 0, 0, "Devrait être fini aujourd'hui", "Retardée de 7 jours", "Avancée 0%"},
        {1, today - 7, today - 2, 100, today - 7, 0, 2, "Devrait être fini depuis 2 jours", "Retardée de 2 jours",
         "Avancée 100%"},
        {1, today - 2, today + 8, 50, today - 2, 0, -8, "Manque 8 jours pour la date d'achèvement",
         "Avancée de 3 jours", "Avancée 50%"},
        // The expected point half a day away: halves to even.
        {1, today - 1, today, 50, today - 1, 0, 0, "Devrait être fini aujourd'hui", "Avance selon la prévision",
         "Avancée 50%"},
        {1, today - 2, today - 1, 50, today - 2, 0, 1, "Devrait être fini depuis 1 jour", "Retardée de 2 jours",
         "Avancée 50%"},
        {1, today - 3, today - 2, 50, today - 3, 0, 2, "Devrait être fini depuis 2 jours", "Retardée de 2 jours",
         "Avancée 50%"},
        {2, today - 10, today - 2, 100, today - 10, today - 4, -2, "Achevée avec 2 jours d'avance", "", "Finie"},
        {2, today - 10, today - 4, 100, today - 10, today - 4 + 0.7, 0, "Achevée le jour prévu", "", "Finie"},
        {2, today - 10, today - 4, 100, today - 10, today - 2, 2, "Achevée avec 2 jours de retard", "", "Finie"},
        {3, today - 1, today + 1, 0, 0, 0, 1, "Suspendue", "", "Suspendue"},
        {4, today + 5, today + 6, 0, 0, 0, -5, "Annulée", "", "Annulée"},
    };
    std::vector<TValues> rows;
    for (const TCase& c : cases) {
        TValues row{{"Estado", Variant(c.State)},        {"Tipo", Variant(0)},
                    {"Prioridad", Variant(0)},           {"PorcHecho", Variant(c.Done)},
                    {"FechaEspIni", When(c.PlannedStart)}, {"FechaEspFin", When(c.PlannedEnd)},
                    {"FechaClave", When(std::floor(c.PlannedStart))}, {"Descripcion", "Rapport"}};
        // A zero date in the case means that the field stays null, as for a task not yet started
        // or not yet finished.
        if (c.RealStart) row["FechaIni"] = When(c.RealStart);
        if (c.RealEnd) row["FechaFin"] = When(c.RealEnd);
        rows.push_back(row);
    }
    TDataSet& tasks = Store("QryTareas", rows);
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Situation) + " / " + c.Pace);
        EXPECT_EQ(tasks.FieldByName("Dias")->AsInteger(), c.Days);
        EXPECT_EQ(S(tasks, "sSituacion"), c.Situation);
        EXPECT_EQ(S(tasks, "sRitmoIniciada"), c.Pace);
        EXPECT_EQ(S(tasks, "sEstado"), c.StateText);
        // The priority and type are the same in each row, so these two texts do not vary with the
        // state.
        EXPECT_EQ(S(tasks, "sPrioridad"), "Urgente");
        EXPECT_EQ(S(tasks, "sTipo"), "Unique");
        tasks.Next();
    }
}

TEST_F(CalendarTexts, TaskDurationsDatesAndSeries) {
    TDataSet& tasks = Store(
        "QryTareas",
        {{{"Estado", Variant(1)}, {"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=WEEKLY;INTERVAL=2;UNTIL=20121231T000000"},
          {"FechaEspIni", When(At(2012, 3, 1, 8))}, {"FechaEspFin", When(At(2012, 3, 3, 10, 30))},
          {"FechaIni", When(At(2012, 3, 4, 8))}, {"FechaClave", When(At(2012, 3, 1))}},
         {{"Estado", Variant(2)}, {"Tipo", Variant(0)}, {"FechaEspIni", When(At(2012, 3, 1, 8))},
          {"FechaEspFin", When(At(2012, 3, 1, 9))}, {"FechaIni", When(At(2012, 3, 1, 8))},
          {"FechaFin", When(At(2012, 3, 1, 8, 45))}, {"FechaClave", When(At(2012, 3, 1))}},
         {{"Estado", Variant(0)}, {"Tipo", Variant(0)}, {"FechaEspIni", When(At(2012, 3, 1, 8))},
          {"FechaEspFin", When(At(2012, 3, 1, 9))}, {"FechaIni", When(At(2012, 3, 1, 8))},
          {"FechaClave", When(At(2012, 3, 1))}}});
    // From 1 March 08:00 to 3 March 10:30.
    EXPECT_EQ(S(tasks, "sDuracionPrevista"), "2 jours 2 h 30 min");
    // A started task without FechaFin is measured up to the clock: from 4 March 08:00 to 5 March
    // 09:00.
    EXPECT_EQ(S(tasks, "sDuracionReal"), "1 jour 1 h");
    EXPECT_EQ(S(tasks, "sFechaEspIni"), "01/03/2012 Jeudi");
    EXPECT_EQ(S(tasks, "sPeriodo"), "2 semaines");
    EXPECT_EQ(S(tasks, "sFinRecurrencia"), "Jusqu'à 31/12/2012");
    tasks.Next();
    EXPECT_EQ(S(tasks, "sDuracionPrevista"), "1 h");
    // Units that are zero are left out, so 08:00 to 08:45 shows minutes alone.
    EXPECT_EQ(S(tasks, "sDuracionReal"), "45 min");
    EXPECT_EQ(S(tasks, "sPeriodo"), "");
    tasks.Next();
    // State 0 has no real duration, even though this row carries a FechaIni.
    EXPECT_EQ(S(tasks, "sDuracionReal"), "");
}

TEST_F(CalendarTexts, DiaryAndHolidays) {
    // Moved before the rows are stored, so that the elapsed times are counted from 15 March.
    Host.Clock = At(2012, 3, 15, 9);
    TDataSet& diary = Store("QryDiario", {{{"Fecha", When(At(2012, 3, 15))}, {"Descripcion", "Aujourd'hui"}},
                                          {{"Fecha", When(At(2011, 1, 1))}, {"Descripcion", "Nouvel an"}},
                                          {{"Fecha", When(At(2012, 4, 17))}, {"Descripcion", "Plus tard"}},
                                          {{"Descripcion", "Sans date"}}});
    // Elapsed time is split into calendar years, months and days. From 1 January 2011, one year
    // leads to 1 January 2012, two months to 1 March and 14 days to the 15th. A future date gets a
    // leading "- ", and a record without a date leaves both texts empty.
    const char* const expected[][2] = {{"0 jours", "15/03/2012 Jeudi"},
                                       {"1 année, 2 mois, 14 jours", "01/01/2011 Samedi"},
                                       {"- 1 mois, 2 jours", "17/04/2012 Mardi"},
                                       {"", ""}};
    for (const auto& e : expected) {
        EXPECT_EQ(S(diary, "sTiempoTranscurrido"), e[0]);
        EXPECT_EQ(S(diary, "sFecha"), e[1]);
        diary.Next();
    }

    TDataSet& holidays = Store("TblFiestas", {{{"Mes", Variant(5)}, {"Dia", Variant(1)}, {"Fiesta", "Fête du travail"}},
                                              {{"Anio", Variant(2012)}, {"Mes", Variant(4)}, {"Dia", Variant(9)},
                                               {"Fiesta", "Lundi de Pâques"}}});
    // A holiday without Anio is kept every year.
    EXPECT_EQ(S(holidays, "sAnio"), "Tous");
    EXPECT_EQ(S(holidays, "sMes"), "Mai");
    holidays.Next();
    EXPECT_EQ(S(holidays, "sAnio"), "2012");
    EXPECT_EQ(S(holidays, "sMes"), "Avril");
}

// Nothing is computed for a record being edited.
TEST_F(CalendarTexts, ARecordBeingEditedIsNotComputed) {
    TDataSet& alarms = Store("QryAvisos", {Alarm(0, "")});
    EXPECT_EQ(S(alarms, "sTipo"), "Unique");
    alarms.Edit();
    alarms.FieldByName("Tipo")->SetAsInteger(1);
    // The edit leaves a periodic alarm with a half-typed rule. Its texts must come out empty
    // instead of being worked out from it.
    alarms.FieldByName("mRecurrencia")->SetAsString("RRULE:FREQ=");
    EXPECT_EQ(S(alarms, "sTipo"), "");
    EXPECT_EQ(S(alarms, "sActivacion"), "");
    // Cancelling brings the stored Tipo 0 back, and with it the computed texts.
    alarms.Cancel();
    EXPECT_EQ(S(alarms, "sTipo"), "Unique");
}

// A view whose query lacks one of its calculated fields: every record fails.
// The warning comes once per record and opening, later failures are logged.
TEST_F(CalendarTexts, AFailingRecordWarnsOncePerOpening) {
    TDataSet& alarms = Data("QryAvisos");
    // The field has to go before Store opens the dataset, so that the calculation fails from the
    // first record on.
    delete alarms.FindField("sActivacion");
    Store("QryAvisos", {Alarm(0, "", {{"Descripcion", "Dentiste"}}), Alarm(0, "", {{"Descripcion", "Réunion"}})});
    alarms.Refresh();
    for (int i = 0; i < 3; ++i)
        for (alarms.First(); !alarms.Eof(); alarms.Next()) {
        }
    // Two records, one box each, although the refresh and the three walks stay within the same
    // opening. The repeats go to the error log.
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[0].kind, Avisos::mkWarning);
    EXPECT_EQ(Boxes.Shown[0].message,
              "L'enregistrement suivant peut avoir des erreurs sérieuses. Si l'erreur persiste il faudra "
              "l'effacer : \r\r\"Dentiste\"");
    EXPECT_TRUE(Boxes.Shown[1].message.ends_with("\"Réunion\""));
    EXPECT_FALSE(Host.ErrorLog.empty());
    // What could be computed before the failure stays.
    alarms.First();
    // sTipo is worked out before sActivacion, so it survives the failure.
    EXPECT_EQ(S(alarms, "sTipo"), "Unique");

    alarms.Close();
    alarms.Open();
    for (alarms.First(); !alarms.Eof(); alarms.Next()) {
    }
    // Reopening forgets which records were warned about: two more boxes join the first two.
    EXPECT_EQ(Boxes.Shown.size(), 4u);
}

}  // namespace
}  // namespace vesora::testing

// The start-up reviews on the real data module: which alarms and tasks each
// pass shows and in which order, what stops a review, the queries left
// closed, and the two review dialogs offscreen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "foundation/options/comun.h"
#include "modules/calendar/reminders/form_comprobar_avisos.h"
#include "modules/calendar/reminders/form_comprobar_obj_pendientes.h"
#include "modules/calendar/reminders/pending_reviews.h"
#include "platform/ui/qt_paint.h"
#include "reminders_fixture.h"

namespace vesora::testing {
namespace {

using namespace Reminders;
using ui::testing::Answer;

// toStdString gives UTF-8, so accented texts compare with the literals of this file, and gtest
// prints them readably on a failure.
std::string S(const QString& text) { return text.toStdString(); }
const QColor kRedText(255, 0, 0);

using TShown = std::vector<std::pair<int, std::string>>;

// Fixture with the clock at Monday 1 February 2027, 09:10, and seven alarms placed around that
// moment. Tasks are not seeded here: a test that needs them calls AddTasks first. The texts shown
// and the days counted depend on this clock, so moving it changes the expected results below.
class PendingReviews : public TDueAlarmsTest {
protected:
    PendingReviews() {
        // Saved three days before the review, when none of them was due.
        SetClock(2027, 1, 29, 8, 0);
        // 23 hours 10 minutes before the review's clock, yet the dialog test expects "Expire
        // depuis 1 jour".
        AddAlarm(At(2027, 1, 31, 10, 0), {{"Descripcion", "Hier"}});
        // Ten minutes before the clock, for the count in minutes. Priority 0 is shown as
        // "Urgente", whereas "Hier", with no priority given here, reads "Normale".
        AddAlarm(At(2027, 2, 1, 9, 0), {{"Descripcion", "Ce matin"}, {"Prioridad", Variant(0)}});
        AddAlarm(At(2027, 2, 1, 11, 0), {{"Descripcion", "Tout à l'heure"}});
        // Inside the three-day window, but recurring daily: it appears when
        // chbRecordarAvisosDiarios is set and is left out otherwise, even with seven days ahead.
        AddAlarm(At(2027, 2, 2, 7, 0),
                 {{"Descripcion", "Chaque jour"}, {"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=DAILY"}});
        // Also recurring, but weekly, so the daily option does not hide it. It falls two days
        // ahead, inside the window of three.
        AddAlarm(At(2027, 2, 3, 7, 0),
                 {{"Descripcion", "Chaque semaine"}, {"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=WEEKLY"}});
        // Five days ahead: outside the default window of three days, inside the window of seven
        // used by "a week ahead".
        AddAlarm(At(2027, 2, 6, 8, 0), {{"Descripcion", "Dans cinq jours"}});
        // Five minutes overdue at 09:10, so FActivo is what keeps it out of the expired pass.
        AddAlarm(At(2027, 2, 1, 9, 5), {{"Descripcion", "Éteinte"}, {"FActivo", false}});
        SetClock(2027, 2, 1, 9, 10);
        // Starting values for both alarm passes. Tests overwrite these fields before they start a
        // review.
        TOptionRecord& options = Comun::Options();
        options.chbRecordarAvisosCaducados = true;
        options.chbRecordarAvisos = true;
        options.seDiasAvisos = 3;
        options.chbRecordarAvisosDiarios = false;
    }

    // Tasks straight into the table: state, kind, planned start and end.
    void AddTasks() {
        // Planned and current dates get the same values, so a task row does not tell which pair
        // the review reads. Kind 1 gets a monthly rule, any other kind an empty one.
        auto task = [](const char* name, int state, int kind, TDateTime start, TDateTime end) {
            return std::map<std::string, Variant>{{"Descripcion", Variant(name)}, {"Estado", Variant(state)},
                                                  {"Tipo", Variant(kind)},        {"FechaEspIni", When(start)},
                                                  {"FechaEspFin", When(end)},     {"FechaIniActual", When(start)},
                                                  {"FechaFinActual", When(end)},  {"Prioridad", Variant(1)},
                                                  {"mRecurrencia", Variant(kind == 1 ? "RRULE:FREQ=MONTHLY" : "")}};
        };
        // State 0 is judged by its start: "En retard" is overdue since 28 January although it ends
        // on 5 February. State 1 is judged by its end: "Fin hier" ended on 31 January. States 2, 3
        // and 4 must stay out although their dates are past. "Aujourd'hui" is inserted last but
        // expected first in its pass, so insertion order cannot pass for the review's order.
        Insert("BdTareas", {task("En retard", 0, 0, At(2027, 1, 28, 9), At(2027, 2, 5, 9)),
                            task("Fin hier", 1, 0, At(2027, 1, 20, 9), At(2027, 1, 31, 17)),
                            task("Mensuelle finie hier", 1, 1, At(2027, 1, 21, 9), At(2027, 1, 31, 17)),
                            task("Dans deux jours", 0, 0, At(2027, 2, 3, 9), At(2027, 2, 4, 9)),
                            task("Dans neuf jours", 0, 0, At(2027, 2, 10, 9), At(2027, 2, 11, 9)),
                            task("Finie", 2, 0, At(2027, 1, 10, 9), At(2027, 1, 11, 9)),
                            task("Suspendue", 3, 0, At(2027, 1, 12, 9), At(2027, 1, 13, 9)),
                            task("Annulée", 4, 0, At(2027, 1, 14, 9), At(2027, 1, 15, 9)),
                            task("Aujourd'hui", 0, 0, At(2027, 2, 1, 14), At(2027, 2, 1, 15))});
        TOptionRecord& options = Comun::Options();
        options.chbRevisarTareasUnicas = true;
        options.chbAvisosTareasPeriod = true;
        options.chbAvisosTareasPend = true;
        // From 1 February, three days take in the start on 3 February and leave out the one on 10
        // February.
        options.seDiasTareasPend = 3;
    }

    // What a review shows: pass and description of each record.
    TReviewShow Recorder(TShown& shown, const char* dataSet, std::size_t stopAfter = 100) {
        // The callback reads the current record, so the review must have moved the data set to it
        // before calling. The record is stored before the count is compared: with stopAfter 1, one
        // record is kept and false then ends the review. The list is held by reference and must
        // outlive the callback.
        return [this, &shown, dataSet, stopAfter](int pass) {
            shown.emplace_back(pass, Data(dataSet).FieldByName("Descripcion")->AsString());
            return shown.size() < stopAfter;
        };
    }
};

TEST_F(PendingReviews, AlarmsExpiredThenComing) {
    struct TCase {
        const char* Name;
        bool Expired, Coming, Daily;
        int Ahead;
        std::size_t StopAfter;
        TShown Shown;
    } const cases[] = {
        {"both passes",
         true,
         true,
         false,
         3,
         100,
         {{1, "Hier"}, {1, "Ce matin"}, {2, "Tout à l'heure"}, {2, "Chaque semaine"}}},
        {"with the daily alarms",
         true,
         true,
         true,
         3,
         100,
         {{1, "Hier"}, {1, "Ce matin"}, {2, "Tout à l'heure"}, {2, "Chaque jour"}, {2, "Chaque semaine"}}},
        {"the day's alarms only", false, true, false, 0, 100, {{2, "Tout à l'heure"}}},
        {"a week ahead",
         false,
         true,
         false,
         7,
         100,
         {{2, "Tout à l'heure"}, {2, "Chaque semaine"}, {2, "Dans cinq jours"}}},
        {"expired only", true, false, false, 3, 100, {{1, "Hier"}, {1, "Ce matin"}}},
        {"stopped during the first pass", true, true, false, 3, 1, {{1, "Hier"}}},
    };
    // The cases share one module, so each run starts from the state the one before left. That is
    // why the closed query and its filter are checked inside the loop, after the stopped case too.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TOptionRecord& options = Comun::Options();
        options.chbRecordarAvisosCaducados = c.Expired;
        options.chbRecordarAvisos = c.Coming;
        options.chbRecordarAvisosDiarios = c.Daily;
        options.seDiasAvisos = c.Ahead;
        TShown shown;
        RunAlarmReview(*Module, options, Recorder(shown, "QryAvisos", c.StopAfter));
        EXPECT_EQ(shown, c.Shown);
        TDataSet& alarms = Data("QryAvisos");
        EXPECT_FALSE(alarms.Active());
        EXPECT_EQ(alarms.Filter(), "(FActivo = True)");
    }
}

TEST_F(PendingReviews, TasksStartedOrPendingInThreePasses) {
    AddTasks();
    TShown shown;
    RunTaskReview(*Module, Comun::Options(), Recorder(shown, "QryTareas"));
    EXPECT_EQ(shown, (TShown{{1, "Fin hier"},
                             {1, "En retard"},
                             {2, "Mensuelle finie hier"},
                             {3, "Aujourd'hui"},
                             {3, "Dans deux jours"}}));
    EXPECT_FALSE(Data("QryTareas").Active());
    EXPECT_FALSE(Data("QryTareas").Filtered());

    // Recorder counts what the list already holds. With the five earlier entries left in, the
    // first new record would make six, and the review would stop there instead of after two.
    shown.clear();
    // Two is exactly the length of the first pass, so the stop comes on its last record and must
    // still hold back passes 2 and 3.
    RunTaskReview(*Module, Comun::Options(), Recorder(shown, "QryTareas", 2));
    EXPECT_EQ(shown, (TShown{{1, "Fin hier"}, {1, "En retard"}})) << "stopped, no other pass runs";
}

TEST_F(PendingReviews, AFailingDialogLeavesTheQueriesClosed) {
    AddTasks();
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit a callback whose result is tested.
    const auto failing = [](int) -> bool { throw std::runtime_error("the dialog failed"); };
    // The exception has to reach the caller, and the query must be closed and unfiltered on the
    // way out, not just after a normal end.
    EXPECT_THROW(RunTaskReview(*Module, Comun::Options(), failing), std::runtime_error);
    EXPECT_FALSE(Data("QryTareas").Active());
    EXPECT_FALSE(Data("QryTareas").Filtered());
    EXPECT_THROW(RunAlarmReview(*Module, Comun::Options(), failing), std::runtime_error);
    EXPECT_FALSE(Data("QryAvisos").Active());
}

TEST_F(PendingReviews, TheAlarmDialogShowsEachAlarmAndAsksBeforeStopping) {
    auto form = MakeForm<TFormComprobarAvisos>(*Module);
    // Handlers are queued before the review starts and are met in the order queued: this one gets
    // "Hier", the next "Ce matin".
    Fakes().Dialogs.ExpectDialog("FormComprobarAvisos", [](QDialog& dialog) {
        auto& d = static_cast<TFormComprobarAvisos&>(dialog);
        EXPECT_EQ(S(d.windowTitle()), "Visualisation des alarmes qui ont expiré");
        EXPECT_EQ(d.Pass, 1);
        EXPECT_TRUE(d.IsExpired);
        EXPECT_EQ(S(d.LblAviso->text()), "Alarme unique");
        EXPECT_EQ(S(d.LblDias->text()), "Expire depuis 1 jour");
        EXPECT_EQ(d.LblDias->palette().color(d.LblDias->foregroundRole()), kRedText);
        EXPECT_EQ(S(d.LblPrioridad->text()), "Priorité : Normale");
        EXPECT_EQ(S(d.LblDescripcion->text()), "Hier");
        EXPECT_EQ(S(d.edFechaAviso->text()), " Dimanche, 31 janvier 2027 à 10:00");
        EXPECT_EQ(d.pcAccion->currentIndex(), 0);
        // Accepting without choosing anything else moves on to the next alarm.
        d.BtnAceptar->click();
    });
    Fakes().Dialogs.ExpectDialog("FormComprobarAvisos", [](QDialog& dialog) {
        auto& d = static_cast<TFormComprobarAvisos&>(dialog);
        EXPECT_EQ(S(d.LblDias->text()), "Expire depuis 10 min");
        EXPECT_EQ(S(d.LblPrioridad->text()), "Priorité : Urgente");
        // "Non" keeps the review going; "Oui" ends it, the coming pass too.
        Fakes().Dialogs.Expect("Désirez-vous ne plus réviser les alarmes en attente ?", Answer::Second);
        // The question opens during the click, so its answer has to be queued beforehand.
        d.BtnCancelar->click();
        EXPECT_TRUE(d.isVisible());
        Fakes().Dialogs.Expect("Désirez-vous ne plus réviser les alarmes en attente ?", Answer::First);
        // Escape goes through the same question as the cancel button.
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    // Two alarms of the coming pass would still qualify, but no dialog is queued for them: the
    // "Oui" must end the whole review.
    form->ReviewAlarms();
    const auto& boxes = Fakes().Dialogs.Boxes();
    // Fatal on a mismatch, since the lines below index into the list.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Title, "Attention");
    EXPECT_TRUE(boxes[0].DefaultIsSecond) << "\"Non\" preselected";
    EXPECT_EQ(boxes[0].Buttons, ui::kButtonsYesNo);
}

TEST_F(PendingReviews, TheComingAlarmsOfTheDay) {
    Comun::Options().chbRecordarAvisosCaducados = false;
    Comun::Options().seDiasAvisos = 0;
    // Ten minutes before the 11:00 alarm, which gives "Pour dans 10 min". Zero days ahead keeps
    // the window to today, so the alarms from 2 February on stay out.
    SetClock(2027, 2, 1, 10, 50);
    auto form = MakeForm<TFormComprobarAvisos>(*Module);
    Fakes().Dialogs.ExpectDialog("FormComprobarAvisos", [](QDialog& dialog) {
        auto& d = static_cast<TFormComprobarAvisos&>(dialog);
        EXPECT_EQ(S(d.windowTitle()), "Visualisation des alarmes du jour");
        EXPECT_EQ(d.Pass, 2);
        EXPECT_FALSE(d.IsExpired);
        EXPECT_EQ(S(d.LblDescripcion->text()), "Tout à l'heure");
        EXPECT_EQ(S(d.LblDias->text()), "Pour dans 10 min");
        d.BtnAceptar->click();
    });
    form->ReviewAlarms();
}

TEST_F(PendingReviews, TheTaskDialogShowsEachPassInItsWords) {
    AddTasks();
    // The start on 3 February is exactly two days ahead and still expected, so the limit is
    // inclusive. The number also appears in the caption of the third pass.
    Comun::Options().seDiasTareasPend = 2;
    auto form = MakeForm<TFormComprobarObjPendientes>(*Module);
    // Rows follow the order in which the dialogs open. Days and Start can rest on different dates:
    // the first task started on 20 January but counts one day from its end on 31 January, while
    // the second, still waiting, counts four days from its start on 28 January.
    struct TExpected {
        const char *Caption, *Kind, *Days, *Start;
    } const expected[] = {
        {"Visualisation des tâches uniques qui ont expiré", "Tâche unique (avancée 0%)", "Expire depuis 1 jour",
         " Mercredi, 20 janvier 2027 à 09:00"},
        {"Visualisation des tâches uniques qui ont expiré", "Tâche unique (en attente)", "Expire depuis 4 jours",
         " Jeudi, 28 janvier 2027 à 09:00"},
        {"Visualisation des tâches périodiques qui ont expiré", "Tâche périodique 1 mois (avancée 0%)",
         "Expire depuis 1 jour", " Jeudi, 21 janvier 2027 à 09:00"},
        {"Visualisation des tâches à moins de 2 jours d'expirer", "Tâche unique (en attente)", "Pour aujourd'hui",
         " Lundi, 1 février 2027 à 14:00"},
        {"Visualisation des tâches à moins de 2 jours d'expirer", "Tâche unique (en attente)", "Manque 2 jours",
         " Mercredi, 3 février 2027 à 09:00"},
    };
    for (const TExpected& e : expected) {
        // The row is copied into the handler, which runs after this loop has ended, once the
        // review opens its dialogs.
        Fakes().Dialogs.ExpectDialog("FormComprobarObjPendientes", [e](QDialog& dialog) {
            auto& d = static_cast<TFormComprobarObjPendientes&>(dialog);
            EXPECT_EQ(S(d.windowTitle()), e.Caption);
            EXPECT_EQ(S(d.LblTarea->text()), e.Kind);
            EXPECT_EQ(S(d.LblDias->text()), e.Days);
            EXPECT_EQ(S(d.edFechaIni->text()), e.Start);
            d.BtnAceptar->click();
        });
    }
    form->Comprobar_Tareas_Pendientes();
    EXPECT_FALSE(Data("QryTareas").Filtered());
}

}  // namespace
}  // namespace vesora::testing

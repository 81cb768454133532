// The due-alarm and postpone dialogs offscreen, driven as a user meets them:
// what the due-alarm dialog says and offers, the first second that takes no
// input, a message alarm that cannot be cancelled, the countdown of a
// shutdown, and postponements stored in the alarm.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>

#include "controls/odometer.h"
#include "foundation/forms/radio_group.h"
#include "modules/calendar/reminders/form_comprobar_avisos.h"
#include "modules/calendar/reminders/form_comprobar_obj_pendientes.h"
#include "modules/calendar/reminders/form_presentar_aviso.h"
#include "modules/calendar/reminders/form_retrasar_aviso.h"
#include "platform/ui/qt_paint.h"
#include "reminders_fixture.h"
#include "tests/foundation/dialogs/visible_texts.h"

namespace vesora::testing {
namespace {

using namespace Reminders;

// The tests store an alarm, move a simulated clock past its moment and work the real due-alarm
// form from a handler that reads its texts and clicks its buttons while the clock advances. Some
// open the form directly through Present and check the returned answer; others go through the
// alarm clock, so that the action following the answer is checked as well. Handlers are registered
// before the call that opens the form, because that call returns only once the form is closed.
// Tests that loop over cases clear the alarms after each one, since the table and the clock are
// shared.
std::string S(const QString& text) { return text.toStdString(); }
QColor TextColor(const QWidget* widget) { return widget->palette().color(widget->foregroundRole()); }
const QColor kRedText(255, 0, 0);

class AlarmDialogs : public TDueAlarmsTest {
protected:
    AlarmDialogs() : Dialogs(Window, Actions) {}

    // The due-alarm dialog on the alarm, as the alarm clock shows it; handle
    // gets it shown.
    TDueAlarmAnswer Present(std::int32_t id, std::function<void(TFormPresentarAviso&)> handle) {
        // The form reads the alarm from the data set's current record, so the record is located
        // first. The check is EXPECT and not ASSERT because ASSERT needs a function returning
        // void.
        TDataSet& alarms = Data("QryAlarmas");
        EXPECT_TRUE(alarms.Locate("IdRegistro", Variant(id), {}));
        // The cast to the form's class rests on the name given here. The handler is captured by
        // value, so the registered callback keeps its own copy.
        Fakes().Dialogs.ExpectDialog("FormPresentarAviso",
                                     [handle](QDialog& d) { handle(static_cast<TFormPresentarAviso&>(d)); });
        return Dialogs.Present(*Module, alarms);
    }
    // An alarm that came due half a minute ago.
    std::int32_t DueAlarm(const TValues& values = {}) {
        // Moments are counted in days, so 1.0 / 1440 is one minute. The alarm is stored while
        // still ahead, then 90 seconds pass, which leaves it 30 seconds overdue.
        const TDateTime now = ClockNow();
        const std::int32_t id = AddAlarm(now + 1.0 / 1440, values);
        Advance(90 * Seconds);
        return id;
    }

    TDueAlarmDialogs Dialogs;
};

TEST_F(AlarmDialogs, TheButtonsSayWhatTheyWillDo) {
    const TValues periodic = {{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=DAILY"}};
    // Three rules run through the table: a ticked delete box rules out postponing, action 0 has
    // nothing to cancel, and a periodic alarm cannot be ticked for deletion. The second row shows
    // the first two: action 0, single and ticked, expects "Supprimer" with postpone and cancel
    // disabled and the box still enabled.
    struct TCase {
        int Action;
        bool Periodic, Ticked;
        const char *Caption, *Hint, *CancelHint;
        bool Postpone, Cancel, Tick;
    } const cases[] = {
        {0, true, false, "Réactiver", "Réactiver l'alarme périodique", "Fermer l'alarme", true, false, false},
        {0, false, true, "Supprimer", "Supprimer l'alarme unique", "Fermer l'alarme", false, false, true},
        {0, false, false, "Désactiver", "Désactiver l'alarme unique", "Fermer l'alarme", true, false, true},
        {1, true, false, "Exécuter", "Exécuter l'action et réactiver l'alarme périodique",
         "Annuler l'action et réactiver l'alarme périodique", true, true, false},
        {3, false, true, "Exécuter", "Exécuter l'action et supprimer l'alarme unique",
         "Annuler l'action et supprimer l'alarme unique", false, true, true},
        {5, false, false, "Exécuter", "Exécuter l'action et désactiver l'alarme unique",
         "Annuler l'action et désactiver l'alarme unique", true, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Hint);
        TValues values = {{"Accion", Variant(c.Action)}, {"FAvisarEjecProg", true}};
        if (c.Periodic) values.insert(periodic.begin(), periodic.end());
        const TDueAlarmAnswer answer = Present(DueAlarm(values), [&](TFormPresentarAviso& d) {
            // Input counts only after the first second, so the clock moves on before the box is
            // ticked and the captions are read.
            Advance(1 * Seconds);
            if (c.Ticked) d.chbBorrar->click();
            EXPECT_EQ(S(d.BtnAceptar->text()), c.Caption);
            EXPECT_EQ(S(d.BtnAceptar->toolTip()), c.Hint);
            EXPECT_EQ(S(d.BtnCancelar->toolTip()), c.CancelHint);
            EXPECT_TRUE(d.BtnAceptar->isEnabled());
            EXPECT_EQ(d.BtnRetrasar->isEnabled(), c.Postpone);
            EXPECT_EQ(d.BtnCancelar->isEnabled(), c.Cancel);
            EXPECT_EQ(d.chbBorrar->isEnabled(), c.Tick);
            // The pages stand in the order of the action numbers, so the stored action is also the
            // page index.
            EXPECT_EQ(d.pcAccion->currentIndex(), c.Action);
            // Confirming closes the form, and only then does Present return the answer checked
            // below.
            d.BtnAceptar->click();
        });
        EXPECT_EQ(answer.Result, TDueAlarmResult::Confirmed);
        EXPECT_EQ(answer.Delete, c.Ticked);
        ClearAlarms();
    }
}

TEST_F(AlarmDialogs, AMessageIsClosedOnlyByItsButtonsAndNotInItsFirstSecond) {
    SetClock(2027, 2, 1, 10, 30, 20);
    const std::int32_t id = AddAlarm(At(2027, 2, 1, 10, 31), {{"Notas", "Appeler le notaire"},
                                                              {"Descripcion", "Notaire"},
                                                              {"Prioridad", Variant(0)},
                                                              {"FSonido", true},
                                                              {"TipoSonido", Variant(1)},
                                                              {"FicheroWav", "/sons/cloche.wav"}});
    // From 10:31:00 to 12:01:10 is 1 hour, 30 minutes and 10 seconds; the lateness text leaves the
    // seconds out.
    SetClock(2027, 2, 1, 12, 1, 10);
    const TDueAlarmAnswer answer = Present(id, [&](TFormPresentarAviso& d) {
        EXPECT_EQ(S(d.windowTitle()), "Alarme de Vesora");
        EXPECT_EQ(S(d.LblInfo->text()), "Alarme prévue pour Lundi, 1 février 2027 à 10:31");
        EXPECT_EQ(S(d.LblCaducado->text()), "1 heure et 30 minutes de retard");
        EXPECT_EQ(TextColor(d.LblCaducado), kRedText);
        // Priority 0 is the most urgent one and is written in red, as the lateness is.
        EXPECT_EQ(S(d.LblPrioridad->text()), "Priorité : Urgente");
        EXPECT_EQ(TextColor(d.LblPrioridad), kRedText);
        EXPECT_EQ(S(d.LblActivacion->text()), "Alarme unique, activée le 01/02/2027 à 10:31");
        EXPECT_EQ(S(d.LblDescripcion->text()), "Notaire");
        EXPECT_EQ(S(d.mMensaje->toPlainText()), "Appeler le notaire");
        // The sound is already playing before any time has passed, so it does not wait for the
        // second in which input is refused.
        EXPECT_EQ(Sound.Playing, "/sons/cloche.wav");
        // The first second takes no click and no key.
        d.BtnAceptar->click();
        d.BtnRetrasar->click();
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        Advance(1 * Seconds);
        // No way to cancel a message.
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
        // QWidget::close sends a close event that a form may refuse. Here it must be refused, or
        // the window frame would be a way round the buttons.
        d.close();
        EXPECT_TRUE(d.isVisible());
        // The same click did nothing a second earlier, which shows that the refusal came from the
        // time and not from the button.
        d.BtnAceptar->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(answer.Result, TDueAlarmResult::Confirmed);
    EXPECT_EQ(Sound.Playing, "") << "closing stops the sound";
}

TEST_F(AlarmDialogs, LatenessCountsDaysBeforeToday) {
    SetClock(2027, 2, 1, 8, 0);
    const std::int32_t id = AddAlarm(At(2027, 2, 1, 10, 0));
    // Only 23 hours have passed since 10:00 the day before, yet the text says one day: once the
    // date has changed, calendar days are counted and not hours.
    SetClock(2027, 2, 2, 9, 0);
    Present(id, [](TFormPresentarAviso& d) {
        EXPECT_EQ(S(d.LblCaducado->text()), "1 jour de retard");
        EXPECT_EQ(TextColor(d.LblCaducado), kRedText);
        Advance(1 * Seconds);
        d.BtnAceptar->click();
    });
    // The clock reads 09:00:01 after the first dialog, so this alarm is due at 09:01:01. Setting
    // the clock to 09:01:20 then makes it 19 seconds old, which still counts as on time.
    const std::int32_t onTime = DueAlarm();
    SetClock(2027, 2, 2, 9, 1, 20);
    Present(onTime, [](TFormPresentarAviso& d) {
        EXPECT_EQ(S(d.LblCaducado->text()), "Présenté à temps");
        EXPECT_NE(TextColor(d.LblCaducado), kRedText);
        Advance(1 * Seconds);
        d.BtnAceptar->click();
    });
}

TEST_F(AlarmDialogs, AShutdownCountsDownAndCancelStopsIt) {
    // Passing the real dialogs makes the alarm clock show the actual form and then carry out the
    // action according to its answer.
    TDueAlarms& clock = MakeClock(&Dialogs);
    // Carried out by itself: 1 second without input, then 15 counted down.
    AddAlarm(At(2027, 2, 1, 9, 0), {{"Accion", Variant(5)}});
    SetClock(2027, 2, 1, 9, 0, 1);
    Fakes().Dialogs.ExpectDialog("FormPresentarAviso", [](QDialog& dialog) {
        auto& d = static_cast<TFormPresentarAviso&>(dialog);
        EXPECT_TRUE(d.gbApagarPc->isVisibleTo(&d));
        EXPECT_FALSE(d.gbCerrarPrograma->isVisibleTo(&d));
        EXPECT_EQ(d.OdometerApagarPc->Value(), 15u);
        // Of these 6 seconds the first is the one without input and the other 5 are counted, so 15
        // falls to 10.
        Advance(6 * Seconds);
        EXPECT_EQ(d.Countdown, 10);
        EXPECT_EQ(d.OdometerApagarPc->Value(), 10u);
        // After 16 seconds in all the countdown stands at 0 and the form is still open. The action
        // needs one more tick, so it starts at the 17th second.
        Advance(10 * Seconds);
        EXPECT_TRUE(d.isVisible());
        Advance(1 * Seconds);
        EXPECT_FALSE(d.isVisible()) << "the action runs by itself";
    });
    clock.ProcessDueAlarms();
    EXPECT_EQ(Window.Calls, std::vector<std::string>{"quit and shut down"});

    // Stopped: nothing closes, however long the clock runs.
    Window = {};
    AddAlarm(At(2027, 2, 1, 9, 5), {{"Accion", Variant(5)}});
    SetClock(2027, 2, 1, 9, 5, 1);
    Fakes().Dialogs.ExpectDialog("FormPresentarAviso", [](QDialog& dialog) {
        auto& d = static_cast<TFormPresentarAviso&>(dialog);
        // Seven of the 8 seconds were counted, so the cancel comes with 8 still to go.
        Advance(8 * Seconds);
        d.BtnCancelar->click();
        EXPECT_FALSE(d.isVisible());
        // Thirty seconds is well beyond what was left of the countdown. A timer that survived the
        // cancel would run out here and show up in the checks on Window.
        Advance(30 * Seconds);
    });
    clock.ProcessDueAlarms();
    EXPECT_FALSE(Window.Shutdown);
    EXPECT_EQ(Window.Calls, std::vector<std::string>{});
}

// The mail page's recipient may be changed before the mail goes; the
// alarm keeps its own.
TEST_F(AlarmDialogs, TheMailGoesToTheRecipientTheDialogWasLeftWith) {
    TDueAlarms& clock = MakeClock(&Dialogs);
    const std::int32_t id = AddAlarm(At(2027, 2, 1, 9, 0), {{"Accion", Variant(3)},
                                                            {"FAvisarEjecProg", true},
                                                            {"EMail", "Bureau: jean.dupont@exemple.fr"},
                                                            {"TfnoNombre", "Jean Dupont"}});
    SetClock(2027, 2, 1, 9, 0, 1);
    Fakes().Dialogs.ExpectDialog("FormPresentarAviso", [](QDialog& dialog) {
        auto& d = static_cast<TFormPresentarAviso&>(dialog);
        EXPECT_EQ(d.pcAccion->currentIndex(), 3);
        EXPECT_EQ(S(d.edDestinatario->text()), "Jean Dupont");
        // The name can be edited while the address is read-only, so the dialog can change how the
        // recipient is called but not where the mail goes.
        EXPECT_FALSE(d.edDestinatario->isReadOnly());
        EXPECT_TRUE(d.edEMail->isReadOnly());
        d.edDestinatario->setText(QString::fromUtf8("Secrétariat Dupont"));
        Advance(1 * Seconds);
        d.BtnAceptar->click();
    });
    clock.ProcessDueAlarms();
    // The sizes are asserted because the next lines index into the lists. The mail program gets a
    // single argument, the whole URI.
    ASSERT_EQ(Mail.Runs.size(), 1u);
    ASSERT_EQ(Mail.Runs[0].size(), 1u);
    // The URI is percent-encoded, so it is decoded before the accented name, the quotes and the
    // angle brackets can be searched for as plain text.
    const std::string uri = QUrl::fromPercentEncoding(QByteArray::fromStdString(Mail.Runs[0][0])).toStdString();
    EXPECT_NE(uri.find("\"Secrétariat Dupont\" <jean.dupont@exemple.fr>"), std::string::npos) << uri;
    EXPECT_EQ(Stored(id, {"TfnoNombre"})["TfnoNombre"].AsString(), "Jean Dupont");
}

// Postponing through the dialogs: the delay or moment stored, the alarm back
// at it to the second.
TEST_F(AlarmDialogs, PostponingStoresTheNewMoment) {
    // A case fills in either Count and Unit or Date and Time, chosen by ByMoment. Back counts from
    // the click, one second after Now: 14:03:26.600 becomes 14:03:27.600, and ten minutes later
    // reads 14:13:27 with the fraction dropped. A month from 31 January lands on 28 February, the
    // last day there is. A moment already past gives one minute from the click, so 17:00:30
    // becomes 17:01:30.
    struct TCase {
        const char* Name;
        TDateTime Now;
        std::string Count;
        int Unit;
        bool ByMoment;
        std::string Date, Time;
        std::string Back;
    } const cases[] = {
        // The dialog takes input one second after it shows.
        {"10 Minutos", At(2027, 1, 31, 14, 3, 26, 600), "10", duMinutes, false, "", "", "2027-01-31 14:13:27"},
        {"2 Horas", At(2027, 1, 31, 14, 3, 26), "2", duHours, false, "", "", "2027-01-31 16:03:27"},
        {"3 Días", At(2027, 1, 31, 8, 0), "3", duDays, false, "", "", "2027-02-03 08:00:01"},
        {"1 Semanas", At(2027, 1, 31, 8, 0), "1", duWeeks, false, "", "", "2027-02-07 08:00:01"},
        {"1 Meses from 31 January", At(2027, 1, 31, 8, 0), "1", duMonths, false, "", "", "2027-02-28 08:00:01"},
        {"to 18:00 at 17:00:30", At(2027, 2, 1, 17, 0, 29), "", 0, true, "01/02/2027", "18:00", "2027-02-01 18:00:00"},
        {"to a moment already past", At(2027, 2, 1, 17, 0, 29), "", 0, true, "01/02/2027", "16:00",
         "2027-02-01 17:01:30"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The clock starts two minutes before the case's time and the alarm is due one minute
        // before it, so the alarm is stored in advance and is one minute overdue when shown.
        SetClockTo(c.Now - 2.0 / 1440);
        const std::int32_t id = AddAlarm(c.Now - 1.0 / 1440);
        SetClockTo(c.Now);
        // The postpone form opens inside the click on BtnRetrasar further down, so its handler has
        // to be in place before the due-alarm form is shown.
        Fakes().Dialogs.ExpectDialog("FormRetrasarAviso", [&](QDialog& dialog) {
            auto& p = static_cast<TFormRetrasarAviso&>(dialog);
            EXPECT_EQ(S(p.windowTitle()), "Reporter une alarme");
            EXPECT_EQ(S(p.cbUnidades->currentText()), "Minutes");
            // The date field starts on today's date; std::floor takes the time of day off the
            // moment.
            EXPECT_EQ(S(p.edFecha->text()), S(ui::Q(DateToStr(std::floor(c.Now)))));
            if (c.ByMoment) {
                p.rgTipo->SetItemIndex(1);
                // The index is set from code, and the click handler is then called directly to
                // follow up the choice.
                p.rgTipoClick();
                p.edHora->setText(QStringLiteral("25:00"));
                EXPECT_FALSE(p.BtnAceptar->isEnabled()) << "an invalid time cannot be confirmed";
                p.edFecha->setText(ui::Q(c.Date));
                p.edHora->setText(ui::Q(c.Time));
            } else {
                // A count of zero is no postponement and disables the button. The valid values
                // that follow must enable it again, which is checked after both branches.
                p.edNum->setText(QStringLiteral("0"));
                EXPECT_FALSE(p.BtnAceptar->isEnabled());
                p.edNum->setText(ui::Q(c.Count));
                // The unit constants double as positions in the combo box, so reordering its
                // entries would change what is stored.
                p.cbUnidades->setCurrentIndex(c.Unit);
            }
            EXPECT_TRUE(p.BtnAceptar->isEnabled());
            p.BtnAceptar->click();
        });
        const TDueAlarmAnswer answer = Present(id, [](TFormPresentarAviso& d) {
            Advance(1 * Seconds);
            // This click returns after the postpone form has been answered. A stored postponement
            // then closes the due-alarm form too, with no further click.
            d.BtnRetrasar->click();
            EXPECT_FALSE(d.isVisible());
        });
        EXPECT_EQ(answer.Result, TDueAlarmResult::Postponed);
        EXPECT_EQ(Activation(id), c.Back);
        EXPECT_TRUE(Active(id));
        EXPECT_DOUBLE_EQ(Stored(id, {"Retraso"})["Retraso"].AsDouble(), 0) << "the delay is consumed by the post";
        EXPECT_EQ(LockErrorMode, 0);
        ClearAlarms();
    }
}

TEST_F(AlarmDialogs, APostponementCancelledLetsTheCountdownGoOn) {
    const std::int32_t id = DueAlarm({{"Accion", Variant(4)}});
    Fakes().Dialogs.ExpectDialog("FormRetrasarAviso", [](QDialog& dialog) {
        // Its French choices show whole.
        QApplication::processEvents();
        // Pending events are processed first so that the layout has given the buttons their final
        // sizes. A caption is cut off if its button is narrower than its size hint or reaches past
        // the right edge of its parent.
        for (const QRadioButton* choice : dialog.findChildren<QRadioButton*>()) {
            EXPECT_GE(choice->width(), choice->sizeHint().width()) << S(choice->text());
            EXPECT_GE(choice->parentWidget()->contentsRect().right(), choice->geometry().right()) << S(choice->text());
        }
        static_cast<TFormRetrasarAviso&>(dialog).BtnCancelar->click();
    });
    const TDueAlarmAnswer answer = Present(id, [](TFormPresentarAviso& d) {
        // One second without input and two counted ones bring 15 down to 13. Opening and
        // cancelling the postpone form takes no simulated time, so the count is still 13
        // afterwards and goes on to 11.
        Advance(3 * Seconds);
        d.BtnRetrasar->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.Countdown, 13);
        Advance(2 * Seconds);
        EXPECT_EQ(d.Countdown, 11);
        d.BtnAceptar->click();
    });
    EXPECT_EQ(answer.Result, TDueAlarmResult::Confirmed);
}

TEST_F(AlarmDialogs, TheFormsAreCreatedInFrench) {
    TDataSet& alarms = Data("QryAlarmas");
    // Each form is built by a factory, and the set names the properties excepted from the check.
    // No record is located beforehand, so the due-alarm form must be constructible without a
    // chosen alarm.
    ExpectCreatedInFrench(
        "TFormPresentarAviso",
        [&]() -> std::unique_ptr<tFormBase> {
            return std::make_unique<TFormPresentarAviso>(*Module, alarms, Window, Actions);
        },
        std::set<std::string>{});
    // The date button's hint is the control's own, in French.
    ExpectCreatedInFrench(
        "TFormRetrasarAviso", [] { return std::make_unique<TFormRetrasarAviso>(); },
        std::set<std::string>{"BtnFecha.Hint"});
    ExpectCreatedInFrench(
        "TFormComprobarAvisos", [&] { return std::make_unique<TFormComprobarAvisos>(*Module); },
        std::set<std::string>{});
    ExpectCreatedInFrench(
        "TFormComprobarObjPendientes", [&] { return std::make_unique<TFormComprobarObjPendientes>(*Module); },
        std::set<std::string>{});
}

}  // namespace
}  // namespace vesora::testing

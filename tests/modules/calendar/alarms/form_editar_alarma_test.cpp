// The alarm editor as the user meets it, offscreen on the engine: fields
// typed and buttons clicked in the scripted dialog, rows checked in the
// tables afterwards.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QTextEdit>
#include <QTest>
#include <QToolButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "alarm_fixture.h"
#include "data/wall_time.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/forms/radio_group.h"
#include "modules/calendar/common/form_recurr_edit.h"
#include "modules/calendar/alarms/alarm_occurrences.h"
#include "modules/calendar/alarms/form_editar_alarma.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "platform/os/fake_shell.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/foundation/temp_folder.h"
#include "tests/modules/calendar/reminders/paris_time.h"
#include "tests/modules/calendar/tasks/focus_colour_check.h"
#include "tests/support/record_attachments.h"

namespace vesora::testing {
namespace {

using namespace AlarmRecords;
using ui::testing::Fakes;

// Drives the editor over the fixture's tables and reads the stored columns back to judge the
// result. A typical test adds rows, puts the alarms dataset on one with Locate, queues replies in
// Boxes.Answers and then calls Run, whose callback acts on the dialog while it is open. The order
// matters: the editor works on the dataset's current row, and the replies have to be queued before
// a question comes up. Event types and options are shared through Comun, so tests that change them
// put them back. Expected dialogs are verified in TearDown.
class AlarmEditor : public TAlarmsTest {
protected:
    // Fixes "now" at 08:00 on 1 February 2027, so an alarm at 09:00 the same day is one hour
    // ahead. Members are built before this body runs, so Editor is constructed before the clock is
    // set; it is the later Run calls that see this time.
    AlarmEditor() { Fakes().Clock.Set({2027, 2, 1, 8, 0, 0, 0}); }
    void TearDown() override { Fakes().Dialogs.Verify(); }

    // Runs the editor in a mode; user acts on the shown dialog.
    int Run(TEditorMode mode, const std::function<void(TFormEditarAlarma&)>& user, TDateTime initial = -1) {
        // With a null callback no dialog is announced, which is how the delete test runs. The
        // callback is captured by reference, which holds because OpenInMode is called before Run
        // returns.
        if (user)
            Fakes().Dialogs.ExpectDialog("FormEditarAlarma",
                                         [&](QDialog& dialog) { user(static_cast<TFormEditarAlarma&>(dialog)); });
        return Editor.OpenInMode(mode, Alarms(), initial, true, true);
    }

    // Declared before Editor because members are built in that order and destroyed in reverse: the
    // player has to exist when its address is passed and outlast the editor that keeps it.
    os::TFakeSoundPlayer Sound;
    TFormEditarAlarma Editor{*Module, &Sound};
};

// The same change is tried twice. The date goes from 1 February to 31 January, which puts the
// 09:00 alarm 23 hours behind the clock: refused while the alarm is active, accepted once it is
// inactive.
TEST_F(AlarmEditor, EditModeWaitsForAChangeAndRefusesAnActiveSingleAlarmInThePast) {
    const std::int32_t id = AddAlarm(At(2027, 2, 1, 9, 0), {{"Descripcion", "Réunion"}});
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(id), {}));
    // Filled while the dialog is open and compared after it has closed, since the focus can only
    // be read in between the refusal and the second click.
    std::string focused;
    Boxes.Answers = {true};  // the activation moved a day back: kept
    Run(emEdit, [&](TFormEditarAlarma& form) {
        EXPECT_EQ(form.windowTitle(), "Éditer alarme");
        EXPECT_FALSE(form.BtnAceptar->isEnabled()) << "nothing changed yet";
        form.edFechaIni->setText("31/01/2027");
        EXPECT_TRUE(form.BtnAceptar->isEnabled());
        form.BtnAceptar->click();
        EXPECT_TRUE(form.isVisible()) << "refused: the dialog stays";
        // Falls back to an empty string when no widget has the focus, so the comparison after Run
        // fails instead of a null pointer being followed.
        focused = form.focusWidget() ? form.focusWidget()->objectName().toStdString() : "";
        EXPECT_EQ(form.PageControl->currentWidget(), form.tsDescripcion);
        // The same alarm inactive is accepted, and being past asks nothing more.
        form.chbAvisoActivo->setChecked(false);
        form.BtnAceptar->click();
    });
    EXPECT_EQ(focused, "edFechaIni");
    // Only a minimum is asked for, as the question about the moved activation can follow the
    // refusal. The refusal comes first, hence index 0 below.
    ASSERT_GE(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].message, "Une alarme unique ne peut pas être activée dans le passé");
    auto stored = Stored("BdAvisos", id, {"FechaIni", "FActivo"});
    // The column holds the day alone, so its time part is midnight although the alarm is set for
    // 09:00.
    EXPECT_EQ(stored["FechaIni"], "2027-01-31 00:00:00");
    EXPECT_EQ(stored["FActivo"], "False");
}

// Moving the inactive alarm from 1 to 2 February keeps it ahead of the clock, the case in which
// the editor offers to activate it. The callback never touches the active box, so the stored
// "True" can only come from the reply to that offer.
TEST_F(AlarmEditor, AnInactiveAlarmMovedAheadIsOfferedActivation) {
    const std::int32_t id = AddAlarm(At(2027, 2, 1, 9, 0), {{"FActivo", false}});
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(id), {}));
    Boxes.Answers = {true, true};  // the changed activation, then "activate now"
    EXPECT_EQ(Run(emEdit,
                  [&](TFormEditarAlarma& form) {
                      form.edFechaIni->setText("02/02/2027");
                      form.BtnAceptar->click();
                  }),
              QDialog::Accepted);
    auto stored = Stored("BdAvisos", id, {"FActivo", "Fecha"});
    EXPECT_EQ(stored["FActivo"], "True");
    EXPECT_EQ(stored["Fecha"], "2027-02-02 00:00:00");
    // Guards back() below, which must not be called on an empty list. The offer is looked for in
    // the last box because the question about the changed activation is asked before it.
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_NE(Boxes.Shown.back().message.find("Désirez-vous l'activer maintenant ?"), std::string::npos);
}

// The night the clocks go back, in the first pass of the repeated hour: an
// alarm postponed into the second pass (02:40 again, 50 real minutes ahead)
// is saved with another description, still active and at that reading.
TEST_F(AlarmEditor, AnAlarmPostponedIntoTheSecondPassIsSavedFromTheFirst) {
    TParisTime paris;
    // The host takes both the time and the pass of the repeated hour from these functions. The
    // reading alone is ambiguous this night, as 02:50 occurs twice.
    Host.ClockSource = [] { return ClockNow(); };
    Host.SecondReadingSource = [] { return ClockIsSecondReading(); };
    // The final false selects the first pass. From there 10 minutes remain until 03:00 becomes
    // 02:00 again, and 40 more lead to 02:40. Compared by reading alone, 02:40 would seem 10
    // minutes past.
    Fakes().Clock.Set({2027, 10, 31, 2, 50, 0, 0, false});
    // The second pass is marked in the milliseconds of the time, and 12 seconds are added as well.
    // The dialog shows just "02:40", so a save that rebuilt the time from the visible text would
    // lose both.
    const TDateTime postponed =
        At(2027, 10, 31) + EncodeTime(2, 40, 12, static_cast<int>(WallTime::kSecondReadingMark));
    const std::int32_t id = AddAlarm(postponed, {{"Descripcion", "Train"}});
    // Reads the activation straight from the table, through a table object of its own, so the
    // result does not depend on what the alarms dataset has loaded.
    auto activation = [&] {
        auto table = Table("BdAvisos");
        table->Open();
        EXPECT_TRUE(table->Locate("IdRegistro", Variant(id), {}));
        // Day and time sit in two columns and are added before the conversion. Whole milliseconds
        // keep the mark of the second pass in the comparison, where a text with seconds would drop
        // it.
        const std::int64_t at =
            CalendarFields::MsOf(table->FieldByName("Fecha")->AsDateTime() + table->FieldByName("Hora")->AsDateTime());
        table->Close();
        return at;
    };
    // Shows that the table itself keeps seconds and mark, so a difference after the edit can only
    // come from the editor.
    ASSERT_EQ(activation(), CalendarFields::MsOf(postponed));
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(id), {}));
    EXPECT_EQ(Run(emEdit,
                  [&](TFormEditarAlarma& form) {
                      EXPECT_EQ(form.edHoraIni->text(), "02:40");
                      form.edDescripcion->setText("Train de nuit");
                      form.BtnAceptar->click();
                  }),
              QDialog::Accepted);
    // The message is evaluated only when the check fails, that is when the list has an entry, so
    // front() is valid there.
    EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().message;
    auto stored = Stored("BdAvisos", id, {"Descripcion", "FActivo"});
    EXPECT_EQ(stored["Descripcion"], "Train de nuit");
    EXPECT_EQ(stored["FActivo"], "True");
    EXPECT_EQ(activation(), CalendarFields::MsOf(postponed)) << "the second reading, to the second";
}

// Checks that the default delay carries over midnight: 23:58 plus 5 minutes is 00:03, and the
// proposed date has to move on to 2 February with it.
TEST_F(AlarmEditor, ANewAlarmAtTwoMinutesToMidnightWithAFiveMinuteDelayStartsTheNextDay) {
    // The platform clock and the host's clock are set to the same moment, so the proposal is the
    // same whichever of the two is read.
    Fakes().Clock.Set({2027, 2, 1, 23, 58, 0, 0});
    Host.Clock = At(2027, 2, 1, 23, 58);
    Comun::Options().edMinutosAvisoDef = 5;
    Run(emAdd, [&](TFormEditarAlarma& form) {
        EXPECT_EQ(form.windowTitle(), "Ajouter alarme");
        EXPECT_EQ(form.edFechaIni->text(), "02/02/2027");
        EXPECT_EQ(form.edHoraIni->text(), "00:03");
        EXPECT_FALSE(form.BtnAceptar->isEnabled()) << "no description yet";
        form.edDescripcion->setText("Minuit passé");
        form.BtnAceptar->click();
    });
    // Put back before the first ASSERT, which would leave the test on failure and let the five
    // minutes reach later tests.
    Comun::Options().edMinutosAvisoDef = 0;
    ASSERT_EQ(Count("BdAvisos"), 1);
    auto table = Table("BdAvisos");
    table->Open();
    EXPECT_EQ(table->FieldByName("Descripcion")->AsString(), "Minuit passé");
    // Day and time are checked together, since a carry lost in either column would give a moment a
    // whole day or several hours off.
    EXPECT_EQ(Moment(*table, "Fecha", "Hora"), "2027-02-02 00:03:00");
    table->Close();
}

TEST_F(AlarmEditor, ACopyIsCaptionedLosesTheHandheldFlagAndTakesTheAttachments) {
    const std::int32_t source = AddAlarm(At(2027, 2, 2, 9, 0), {{"fPDA", true}, {"Descripcion", "Original"}});
    // The attachment belongs to the alarm through the id in pRegistro. The copy has to get a row
    // of its own with the new id.
    Insert("BdBlobs", {{{"pFuncion", Variant(3)}, {"pRegistro", Variant(source)}, {"TipoBlob", Variant(1)}}});
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(source), {}));
    // This switch on the dataset turns the add below into a copy of the current row, so it is set
    // after Locate has chosen the source. The cast to a reference throws if the dataset is of
    // another class, rather than going on without the switch.
    dynamic_cast<TVdbDataSet&>(Alarms()).SetCopyOnAppend(true);
    Run(emAdd, [&](TFormEditarAlarma& form) {
        EXPECT_EQ(form.windowTitle(), "Copier alarme");
        EXPECT_EQ(form.edDescripcion->text(), "Original");
        EXPECT_FALSE(form.chbSincPDA->isChecked());
        EXPECT_TRUE(form.BtnAceptar->isEnabled()) << "a copy starts ready to accept";
        form.BtnAceptar->click();
    });
    // Switched off as soon as the editor has closed, so that later appends to this dataset start
    // empty again.
    dynamic_cast<TVdbDataSet&>(Alarms()).SetCopyOnAppend(false);
    ASSERT_EQ(Count("BdAvisos"), 2);
    // After the save the dataset stands on the new row, which gives the copy's id. The check that
    // follows makes sure it is not still the source, whose values would otherwise be tested.
    const std::int32_t copy = Alarms().FieldByName("IdRegistro")->AsInteger();
    ASSERT_NE(copy, source);
    EXPECT_EQ(Stored("BdAvisos", copy, {"fPDA"})["fPDA"], "False");
    // Each pair is the function and the record that own an attachment. The source keeps its pair
    // and the copy adds one: attachments are duplicated, not moved.
    EXPECT_EQ(Owners("BdBlobs"), (std::vector<std::pair<int, int>>{{3, source}, {3, copy}}));
}

TEST_F(AlarmEditor, DeleteWithoutShowingTheRecordDeletesAtOnce) {
    const std::int32_t id = AddAlarm(At(2027, 2, 2, 9, 0));
    // A history row tied to the alarm by its id; deleting the alarm has to take it along, or it
    // would point to a record that no longer exists.
    Insert("BdHistorial", {{{"pFuncion", Variant(3)}, {"pRegistro", Variant(id)}, {"sDescripcion", "Appel"}}});
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(id), {}));
    // No callback is given, so no dialog is announced to the fakes. The result is Accepted all the
    // same, as it is after a confirmed dialog.
    EXPECT_EQ(Run(emDelete, nullptr), QDialog::Accepted);
    EXPECT_TRUE(Fakes().Dialogs.Dialogs().empty()) << "no dialog shown";
    EXPECT_EQ(Count("BdAvisos"), 0);
    EXPECT_TRUE(Owners("BdHistorial").empty());
}

TEST_F(AlarmEditor, ARuleThePageCannotShowSurvivesAnEditOfTheNotes) {
    // Two hours in a day and the months out of order (8 before 2) make a rule that would hardly
    // come out the same if it were rebuilt from the page's controls. The comparison after the edit
    // is therefore on the exact text.
    const std::string rule = "RRULE:FREQ=DAILY;BYHOUR=9,17;BYMONTH=8,2";
    const std::int32_t id = AddAlarm(At(2027, 2, 1, 9, 0), {{"mRecurrencia", rule}, {"Tipo", Variant(1)}});
    // Confirms that the rule went into the table unaltered, so the final comparison tests the
    // editor and not the insertion.
    ASSERT_EQ(Stored("BdAvisos", id, {"mRecurrencia"})["mRecurrencia"], rule);
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(id), {}));
    // Two replies stand ready for questions during the save; how many are asked is not checked
    // here.
    Boxes.Answers = {true, true};
    Run(emEdit, [&](TFormEditarAlarma& form) {
        EXPECT_TRUE(form.chbOcultarRecurrencia->isEnabled()) << "a periodic alarm";
        form.mNotas->setPlainText("Nouvelle note");
        form.BtnAceptar->click();
    });
    auto stored = Stored("BdAvisos", id, {"mRecurrencia", "Notas", "Tipo"});
    EXPECT_EQ(stored["Notas"], "Nouvelle note");
    EXPECT_EQ(stored["mRecurrencia"], rule);
    EXPECT_EQ(stored["Tipo"], "1");
}

// Two refusals in one session: first the program action without a program, then a sound file that
// does not exist. After each the current page and the focused field are noted, because both change
// again with the next step.
TEST_F(AlarmEditor, AMissingProgramOrSoundFileSendsTheUserToItsPage) {
    const std::int32_t id = AddAlarm(At(2027, 2, 2, 9, 0));
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(id), {}));
    std::vector<std::string> seen;
    Run(emEdit, [&](TFormEditarAlarma& form) {
        form.rgAccion->SetItemIndex(1);
        // Setting the index is followed by an explicit call of the click handler, so the page
        // reacts as it would to the user's own choice.
        form.rgAccionClick();
        form.BtnAceptar->click();
        seen.push_back(form.PageControl->currentWidget()->objectName().toStdString() + " " +
                       form.focusWidget()->objectName().toStdString());
        // Satisfies the first rule, so that the next refusal can only be about the sound.
        form.edProgEjec->setText("/usr/bin/true");
        form.chbSonido->setChecked(true);
        form.rbWav->setChecked(true);
        form.edFichWav->setText("/nulle/part.wav");
        // Played before accepting, so that a sound is still running when Cancel closes the dialog
        // and the stop can be observed.
        form.BtnProbarWav->click();
        form.BtnAceptar->click();
        seen.push_back(form.PageControl->currentWidget()->objectName().toStdString() + " " +
                       form.focusWidget()->objectName().toStdString());
        form.BtnCancelar->click();
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"tsAccion edProgEjec", "tsSonido edFichWav"}));
    // One box for each refused accept. Trying out the missing file goes to the player without a
    // box of its own, or there would be three.
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[1].message, "Le fichier suivant n'existe pas :\r\r/nulle/part.wav");
    EXPECT_EQ(Sound.Played, std::vector<std::string>{"/nulle/part.wav"});
    EXPECT_TRUE(Sound.Playing.empty()) << "closing stops the sound";
    EXPECT_EQ(Stored("BdAvisos", id, {"Accion"})["Accion"], "0") << "cancelled: nothing stored";
}

TEST_F(AlarmEditor, AChosenContactFillsTheNumbersAndAddressesAndTheContactsQueryComesBack) {
    // Insert returns the ids of the new rows; the single one is kept to be handed back by the
    // picker below.
    const std::int32_t contact =
        Insert("BdDirecc", {{{"Nombre", "Durand"}, {"Telefono", "01 23 45 67 89"}, {"Movil", "06 11 22 33 44"},
                             {"sEmailPpal", "durand@example.org"}}})
            .front();
    const std::int32_t id = AddAlarm(At(2027, 2, 2, 9, 0));
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(id), {}));
    TDataSet& contacts = Data("QryDireccion");
    // The query's state is noted beforehand rather than assumed, as the editor has to leave it
    // open or closed just as it was.
    const bool contactsOpen = contacts.Active();
    // Stands in for the contact picker and returns the id at once. It refers to a local while
    // Editor lives on after the test body, so it may only be called during Run.
    Editor.ChooseContact = [&](TFormModuloDatos&) { return contact; };
    Boxes.Answers = {true};
    Run(emEdit, [&](TFormEditarAlarma& form) {
        form.rgAccion->SetItemIndex(2);
        form.rgAccionClick();
        form.BtnSelecContacto->click();
        EXPECT_EQ(form.edContacto->text(), "Durand");
        // One entry for Telefono and one for Movil. A failing ASSERT here leaves only the
        // callback; the checks after Run are still carried out.
        ASSERT_EQ(form.cbTelefono->count(), 2);
        // Looks for the number within the entry, so that any wording around it may change without
        // breaking the test.
        EXPECT_TRUE(form.cbTelefono->currentText().contains("01 23 45 67 89"));
        EXPECT_TRUE(form.cbMail->currentText().contains("durand@example.org"));
        form.BtnAceptar->click();
    });
    EXPECT_EQ(contacts.Active(), contactsOpen) << "the contacts query as it was";
    auto stored = Stored("BdAvisos", id, {"Accion", "TfnoNombre", "TfnoNumero"});
    EXPECT_EQ(stored["Accion"], "2");
    EXPECT_EQ(stored["TfnoNombre"], "Durand");
    EXPECT_NE(stored["TfnoNumero"].find("01 23 45 67 89"), std::string::npos);
}

// The weekly series starts on 1 February, so its occurrences fall on the 1st, 8th and 15th. The
// third is edited: it becomes a single alarm at 10:30 and the series gets an exclusion for that
// date.
TEST_F(AlarmEditor, EditingOneOccurrenceRunsTheEditorAsItsReplacement) {
    const std::int32_t series = AddAlarm(At(2027, 2, 1, 9, 0), {{"Descripcion", "Piscine"},
                                                                {"mRecurrencia", "RRULE:FREQ=WEEKLY"},
                                                                {"Tipo", Variant(1)}});
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(series), {}));
    // Announced directly and not through Run, because here EditarOcurrencia opens the editor
    // itself, by way of ReplacementEditor.
    Fakes().Dialogs.ExpectDialog("FormEditarAlarma", [](QDialog& shown) {
        auto& form = static_cast<TFormEditarAlarma&>(shown);
        EXPECT_EQ(form.windowTitle(), "Ajouter alarme (exception de récurrence)");
        EXPECT_EQ(form.edFechaIni->text(), "15/02/2027");
        EXPECT_EQ(form.edHoraIni->text(), "09:00");
        EXPECT_FALSE(form.Recurrencia->State().HoldsRule()) << "the replacement starts without a rule";
        form.edHoraIni->setText("10:30");
        form.BtnAceptar->click();
    });
    // The two moments bound the occurrence, 09:00 to 09:01. The same pair appears after #EXDATES
    // in the stored rule, so it has to name the original time and not the new 10:30.
    AlarmOccurrences::EditarOcurrencia(AlarmOccurrences::okEdit, Alarms(), At(2027, 2, 15, 9, 0),
                                       At(2027, 2, 15, 9, 1), ReplacementEditor(Editor), Boxes);
    // The exception state must end with the call, or the next ordinary add would still be treated
    // as a replacement.
    EXPECT_FALSE(Editor.RecurrenceException);
    ASSERT_EQ(Count("BdAvisos"), 2);
    const std::int32_t replacement = Alarms().FieldByName("IdRegistro")->AsInteger();
    auto single = Stored("BdAvisos", replacement, {"Descripcion", "Tipo", "Fecha", "Hora"});
    EXPECT_EQ(single["Descripcion"], "Piscine");
    EXPECT_EQ(single["Tipo"], "0");
    EXPECT_EQ(single["Fecha"], "2027-02-15 00:00:00");
    // The text begins with a date of ten characters and a space; skipping 11 leaves the time
    // alone.
    EXPECT_EQ(single["Hora"].substr(11), "10:30:00");
    EXPECT_EQ(Stored("BdAvisos", series, {"mRecurrencia"})["mRecurrencia"],
              "RRULE:FREQ=WEEKLY#EXDATES:20270215T090000/20270215T090100");
}

TEST_F(AlarmEditor, BrowsingInViewModeReloadsTheRuleTheEventAndTheSound) {
    // Each type is a name with its id. The alarm stores the id, so pEvento 7 has to appear as
    // "Médecin", wherever that entry stands in the list.
    Comun::EventTypes() = {{"Anniversaire", 4}, {"Médecin", 7}};
    const std::int32_t first = AddAlarm(At(2027, 2, 2, 9, 0), {{"Descripcion", "Hebdomadaire"},
                                                               {"mRecurrencia", "RRULE:FREQ=WEEKLY;INTERVAL=3"},
                                                               {"Tipo", Variant(1)},
                                                               {"pEvento", Variant(7)}});
    // Unlike the first alarm, this one has a sound but neither rule nor event, so whatever the
    // form failed to reset while browsing would show.
    AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Unique"}, {"FSonido", true}, {"TipoSonido", Variant(1)},
                                    {"FicheroWav", "/usr/share/sounds/cloche.wav"}});
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(first), {}));
    int scrolls = 0;
    // A handler the dataset had before the editor opened. The editor has to follow the scrolling
    // as well, without displacing this one.
    Alarms().AfterScroll = [&](TDataSet*) { ++scrolls; };
    Run(emView, [&](TFormEditarAlarma& form) {
        EXPECT_EQ(form.windowTitle(), "Afficher alarmes");
        EXPECT_TRUE(form.DBNav[2]->isEnabled());
        EXPECT_FALSE(form.edDescripcion->isEnabled());
        EXPECT_EQ(form.cbEvento->currentText(), "Médecin");
        EXPECT_TRUE(form.Recurrencia->State().HoldsRule());
        EXPECT_EQ(form.Recurrencia->State().Controls().Interval, 3);
        // Moves to the next record within the open dialog; the checks below then tell whether the
        // form was reloaded.
        form.DBNav[2]->click();
        EXPECT_EQ(form.edDescripcion->text(), "Unique");
        EXPECT_FALSE(form.Recurrencia->State().HoldsRule());
        EXPECT_EQ(form.Recurrencia->State().Controls().Interval, 1) << "no rule: interval 1";
        EXPECT_EQ(form.cbEvento->currentIndex(), -1);
        EXPECT_TRUE(form.rbWav->isChecked());
        EXPECT_EQ(form.edFichWav->text(), "/usr/share/sounds/cloche.wav");
        form.BtnCancelar->click();
    });
    EXPECT_GT(scrolls, 0) << "the dataset's own AfterScroll still ran";
    // Counting starts anew after the editor has closed: one First() must give one call, which
    // shows the handler is back in place and not called twice.
    scrolls = 0;
    Alarms().First();
    EXPECT_EQ(scrolls, 1) << "and is the dataset's alone again";
    Comun::EventTypes().clear();
}

// --- Document, picture, linked contact, event types, folder ---------------------------------------------

TEST_F(AlarmEditor, TheDocumentIsStoredOnlyWhenChangedAndThePictureAsJpeg) {
    // Written by hand, with spacing and control words that a text widget would not be likely to
    // repeat when saving. An unchanged document can therefore be told from a rewritten one.
    const std::string rtf = "{\\rtf1\\ansi {\\b Ordre} du jour\\par}";
    const std::int32_t id = AddAlarm(At(2027, 2, 2, 9, 0), {{"Descripcion", "Réunion"}, {"mDocRtf", rtf}});
    TTempFolder files;
    const std::string png = files / "plan.png";
    QImage plan(40, 20, QImage::Format_RGB32);
    plan.fill(Qt::blue);
    ASSERT_TRUE(plan.save(QString::fromStdString(png)));
    std::string asked;
    // Replaces the file dialog: it keeps the title for a later check and returns the prepared PNG.
    Editor.ChoosePicture = [&](const std::string& title, const std::string&, const std::string&) {
        asked = title;
        return png;
    };

    // Only the description changes: the document stays byte for byte, a picture comes in.
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(id), {}));
    Run(emEdit, [&](TFormEditarAlarma& form) {
        auto* document = form.findChild<QTextEdit*>("mDocRtf");
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->toPlainText(), "Ordre du jour");
        // The button depends on the visible page, so the picture page has to be brought forward
        // before it can be clicked.
        EXPECT_FALSE(form.BtnBuscarImg->isEnabled()) << "only on its page";
        form.PageControl->setCurrentWidget(form.tsImagen);
        ASSERT_TRUE(form.BtnBuscarImg->isEnabled());
        EXPECT_FALSE(form.BtnLimpiarImg->isEnabled()) << "no picture yet";
        form.BtnBuscarImg->click();
        EXPECT_FALSE(form.Imagen->pixmap().isNull());
        EXPECT_TRUE(form.BtnLimpiarImg->isEnabled());
        EXPECT_TRUE(form.BtnAceptar->isEnabled());
        form.edDescripcion->setText("Réunion d'équipe");
        form.BtnAceptar->click();
    });
    EXPECT_EQ(asked, "Sélectionnez un graphique");
    auto stored = Stored("BdAvisos", id, {"mDocRtf", "Imagen"});
    EXPECT_EQ(stored["mDocRtf"], rtf);
    // FF D8 are the two bytes every JPEG file starts with; a PNG copied as it was would begin
    // differently.
    EXPECT_EQ(stored["Imagen"].substr(0, 2), "\xFF\xD8") << "a PNG is stored as JPEG";

    // The document typed into, the picture removed after the question.
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(id), {}));
    // The reply to the question that comes before the picture is removed; without it the removal
    // could not be scripted.
    Boxes.Answers = {true};
    Run(emEdit, [&](TFormEditarAlarma& form) {
        form.PageControl->setCurrentWidget(form.tsDocumento);
        auto* document = form.findChild<QTextEdit*>("mDocRtf");
        // The cursor goes to the end first, so the typed words follow the existing text. Real key
        // events are used, so the change arrives the way a user's typing does.
        document->moveCursor(QTextCursor::End);
        QTest::keyClicks(document, " et budget");
        EXPECT_TRUE(form.BtnAceptar->isEnabled());
        form.PageControl->setCurrentWidget(form.tsImagen);
        form.BtnLimpiarImg->click();
        EXPECT_TRUE(form.Imagen->pixmap().isNull());
        EXPECT_FALSE(form.BtnLimpiarImg->isEnabled());
        form.BtnAceptar->click();
    });
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown.back().message, "Désirez-vous supprimer l'image de l'enregistrement actuel ?");
    stored = Stored("BdAvisos", id, {"mDocRtf", "Imagen"});
    // Only the new word is sought: once edited, the document is written anew and its exact markup
    // is not fixed.
    EXPECT_NE(stored["mDocRtf"].find("budget"), std::string::npos);
    // In these tests a column left without a value reads as "-", here as for a cleared contact or
    // event type.
    EXPECT_EQ(stored["Imagen"], "-");

    // In view mode nothing can be loaded.
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(id), {}));
    Run(emView, [&](TFormEditarAlarma& form) {
        // The page is selected first because the button is disabled on other pages anyway; only
        // here does the check say something about view mode.
        form.PageControl->setCurrentWidget(form.tsImagen);
        EXPECT_FALSE(form.BtnBuscarImg->isEnabled());
        EXPECT_TRUE(form.findChild<QTextEdit*>("mDocRtf")->isReadOnly());
        form.BtnCancelar->click();
    });
}

// The document, picture and recurrence tabs carry a mark while they hold
// something, following the browsed alarm and the user's changes.
TEST_F(AlarmEditor, TheFilledPagesTabsAreMarked) {
    const std::int32_t first = AddAlarm(At(2027, 2, 2, 9, 0), {{"Descripcion", "Document et règle"},
                                                               {"mDocRtf", "{\\rtf1\\ansi Ordre\\par}"},
                                                               {"mRecurrencia", "RRULE:FREQ=DAILY;INTERVAL=2"},
                                                               {"Tipo", Variant(1)}});
    AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Image seule"}, {"Imagen", Variant(PictureBytes(Qt::red, "JPEG"))}});
    AddAlarm(At(2027, 2, 4, 9, 0), {{"Descripcion", "Rien"}});
    // Gathers the three marks so that one comparison covers them all, including a mark left over
    // from the previous alarm.
    struct TMarks {
        bool Document, Picture, Rule;
        bool operator==(const TMarks&) const = default;
    };
    const auto marks = [](TFormEditarAlarma& form) {
        // A tab counts as marked when it has an icon. The index is looked up from the page on
        // every call, so the order of the tabs does not matter.
        auto marked = [&](QWidget* tab) { return !form.PageControl->tabIcon(form.PageControl->indexOf(tab)).isNull(); };
        return TMarks{marked(form.tsDocumento), marked(form.tsImagen), marked(form.tsPeriodicidad)};
    };
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(first), {}));
    Run(emView, [&](TFormEditarAlarma& form) {
        // The three alarms have document and rule, picture only, and nothing. Browsing through
        // them makes every mark appear or disappear at least once.
        EXPECT_EQ(marks(form), (TMarks{true, false, true}));
        form.DBNav[2]->click();
        EXPECT_EQ(form.edDescripcion->text(), "Image seule");
        EXPECT_EQ(marks(form), (TMarks{false, true, false}));
        form.DBNav[2]->click();
        EXPECT_EQ(marks(form), (TMarks{false, false, false}));
        form.BtnCancelar->click();
    });

    // A picture chosen marks its tab at once.
    TTempFolder files;
    const std::string png = files / "plan.png";
    QImage plan(20, 20, QImage::Format_RGB32);
    plan.fill(Qt::blue);
    ASSERT_TRUE(plan.save(QString::fromStdString(png)));
    Editor.ChoosePicture = [&](const std::string&, const std::string&, const std::string&) { return png; };
    // No Locate is needed: browsing left the dataset on the third alarm, the empty one, as the
    // first check confirms.
    Run(emEdit, [&](TFormEditarAlarma& form) {
        EXPECT_EQ(marks(form), (TMarks{false, false, false}));
        form.PageControl->setCurrentWidget(form.tsImagen);
        form.BtnBuscarImg->click();
        // Checked before the dialog is left, and it is then cancelled: the mark follows the form's
        // content, not the stored row.
        EXPECT_TRUE(marks(form).Picture);
        form.BtnCancelar->click();
    });
}

TEST_F(AlarmEditor, TheLinkedContactIsChosenClearedAndOpenedForEditing) {
    const std::vector<int> contacts = Insert("BdDirecc", {{{"NOMBRE", "Alice Martin"}}, {{"NOMBRE", "Bruno Petit"}}});
    const std::int32_t id = AddAlarm(At(2027, 2, 2, 9, 0), {{"pContacto", Variant(contacts[0])}});
    std::vector<std::pair<std::int32_t, int>> opened;
    // Records each request in place of opening a contact form, so the id and mode passed on can be
    // compared afterwards.
    Editor.OpenContactById = [&](std::int32_t contact, int mode) { opened.push_back({contact, mode}); };

    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(id), {}));
    Run(emEdit, [&](TFormEditarAlarma& form) {
        EXPECT_EQ(form.luContacto->currentText(), "Alice Martin");
        // Clicked before the choice changes, so the contact opened has to be the first one, Alice
        // Martin, and not the one stored at the end.
        form.BtnEditarContacto->click();
        // Entries are found by the contact's id kept as their data; findData gives -1 when there
        // is none, which the check below catches.
        const int bruno = form.luContacto->findData(contacts[1]);
        ASSERT_GE(bruno, 0);
        form.luContacto->setCurrentIndex(bruno);
        // QComboBox sends activated only for a user's choice, not for setCurrentIndex, so the
        // signal is emitted by hand.
        emit form.luContacto->activated(bruno);
        EXPECT_TRUE(form.BtnAceptar->isEnabled());
        form.BtnAceptar->click();
    });
    EXPECT_EQ(opened, (std::vector<std::pair<std::int32_t, int>>{{contacts[0], 1}}));
    EXPECT_EQ(Stored("BdAvisos", id, {"pContacto"})["pContacto"], std::to_string(contacts[1]));

    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(id), {}));
    Run(emEdit, [&](TFormEditarAlarma& form) {
        // The Delete key is the user's way to unlink the contact: the choice goes to -1 and the
        // column is emptied on saving.
        QTest::keyClick(form.luContacto, Qt::Key_Delete);
        EXPECT_EQ(form.luContacto->currentIndex(), -1);
        EXPECT_FALSE(form.BtnEditarContacto->isEnabled()) << "no contact to open";
        form.BtnAceptar->click();
    });
    EXPECT_EQ(Stored("BdAvisos", id, {"pContacto"})["pContacto"], "-");
}

TEST_F(AlarmEditor, EditedEventTypesKeepTheChoiceAndTheFolderBrowserStartsAtTheProgram) {
    Comun::EventTypes() = {{"Anniversaire", 4}, {"Médecin", 7}};
    const std::int32_t id = AddAlarm(At(2027, 2, 2, 9, 0), {{"pEvento", Variant(7)}});
    TTempFolder files;
    const std::string program = files.Write("outils/sauvegarde.sh", "#!/bin/sh\n");
    const std::string other = files / "ailleurs";
    // The folder has to exist before the browser is directed to it.
    std::filesystem::create_directories(other);
    std::string startedAt;
    // Announced before Run although it opens later, from within the editor's own script, while the
    // editor is still on screen.
    Fakes().Dialogs.ExpectDialog("FolderBrowser", [&](QDialog& dialog) {
        auto& browser = static_cast<QFileDialog&>(dialog);
        // Read before the directory is changed below, otherwise it would hold the chosen folder
        // and not the starting one.
        startedAt = browser.directory().absolutePath().toStdString();
        browser.setDirectory(QString::fromStdString(other));
        dialog.accept();
    });

    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(id), {}));
    Run(emEdit, [&](TFormEditarAlarma& form) {
        // Inserting at the front moves "Médecin" from index 1 to 2. The choice survives only if it
        // is restored by id 7 and not by position.
        Editor.EditEventTypes = [] { Comun::EventTypes().insert(Comun::EventTypes().begin(), {"Banque", 9}); };
        form.BtnEventos->click();
        EXPECT_EQ(form.cbEvento->count(), 3);
        EXPECT_EQ(form.cbEvento->currentData().toInt(), 7) << "the chosen type stays chosen";
        // The last entry is now "Médecin", the chosen type itself, so the form has nothing left to
        // select.
        Editor.EditEventTypes = [] { Comun::EventTypes().pop_back(); };
        form.BtnEventos->click();
        EXPECT_EQ(form.cbEvento->currentIndex(), -1) << "a removed type is no longer chosen";

        form.rgAccion->SetItemIndex(1);
        form.rgAccionClick();
        form.edProgEjec->setText(QString::fromStdString(program));
        form.BtnBuscarDir->click();
        EXPECT_EQ(form.edDirEjec->text().toStdString(), other);
        form.BtnAceptar->click();
    });
    Comun::EventTypes().clear();
    // The browser is expected to open in the folder holding the program, here the path without
    // "sauvegarde.sh".
    EXPECT_EQ(startedAt, files / "outils");
    auto stored = Stored("BdAvisos", id, {"pEvento", "Directorio"});
    EXPECT_EQ(stored["pEvento"], "-");
    EXPECT_EQ(stored["Directorio"], other);
}

TEST_F(AlarmEditor, TheFieldHoldingTheFocusIsColouredUntilItLeaves) {
    Run(emAdd, [&](TFormEditarAlarma& form) {
        // Two fields are passed because the colour has to be followed from the one that has the
        // focus to another that takes it over.
        ExpectFocusColourFollows(form, form.edDescripcion, form.mNotas);
        form.BtnCancelar->click();
    });
}

}  // namespace
}  // namespace vesora::testing

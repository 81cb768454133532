// The task editor as the user meets it, offscreen on the engine: fields
// typed and buttons clicked in the scripted dialog, rows checked in the
// tables afterwards.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include "modules/calendar/tasks/form_editar_objetivo.h"
#include "modules/calendar/tasks/task_records.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/foundation/temp_folder.h"
#include "tests/modules/calendar/common/page_rows_check.h"
#include "tests/modules/calendar/common/size_grip_check.h"
#include "tests/modules/calendar/tasks/focus_colour_check.h"
#include "tests/modules/calendar/tasks/task_fixture.h"

namespace vesora::testing {
namespace {

using namespace TaskEditor;
using ui::testing::Fakes;

// Each test puts Tasks() on a row, scripts what the user does in the dialog with Run, and then
// reads the stored row back. The one Editor serves several runs within a test, so hooks set on it
// stay in place between them.
class TaskEditorForm : public TTasksTest {
protected:
    TaskEditorForm() { Fakes().Clock.Set({2027, 2, 1, 8, 0, 0, 0}); }
    void TearDown() override { Fakes().Dialogs.Verify(); }

    // OpenInMode returns once the dialog has closed, so the user's steps are registered beforehand
    // and run inside that call. This is also why the lambda may hold user by reference. Without a
    // user function no dialog is expected, and the -1 defaults stand for no proposed range.
    int Run(int mode, const std::function<void(TFormEditarObjetivo&)>& user, TDateTime start = -1,
            TDateTime end = -1) {
        if (user)
            Fakes().Dialogs.ExpectDialog("FormEditarObjetivo",
                                         [&](QDialog& dialog) { user(static_cast<TFormEditarObjetivo&>(dialog)); });
        return Editor.OpenInMode(mode, Tasks(), start, end, true);
    }
    static std::string FocusName(QWidget& form) {
        // The form's own focus widget is asked for, not the application's, so the answer does not
        // depend on the offscreen window being active.
        return form.focusWidget() != nullptr ? form.focusWidget()->objectName().toStdString() : "";
    }

    TFormEditarObjetivo Editor{*Module};
};

TEST_F(TaskEditorForm, FinishingTheCurrentTaskOfASeriesProposesTheDatesAndPlansTheNextOnce) {
    const std::int32_t id = AddTask(At(2027, 1, 31, 10, 0), At(2027, 1, 31, 11, 0),
                                    {{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=DAILY"}, {"Descripcion", "Arroser"}});
    // The editor works on the row Tasks() stands on, so the task must be located before Run.
    ASSERT_TRUE(Tasks().Locate("IdRegistro", Variant(id), {}));
    const int result = Run(emEdit, [&](TFormEditarObjetivo& form) {
        EXPECT_EQ(form.windowTitle(), "Éditer tâche");
        // OK stays disabled until something changes. The click on rbTerminada below is the only
        // change made here, and it is enough to enable it.
        EXPECT_FALSE(form.BtnAceptar->isEnabled()) << "nothing changed yet";
        EXPECT_FALSE(form.edFechaFin->isEnabled());
        form.PageControl->setCurrentWidget(form.tsPlanificacion);
        form.rbTerminada->click();
        EXPECT_TRUE(form.edFechaFin->isEnabled());
        EXPECT_FALSE(form.edPorcHecho->isEnabled());
        // The end proposed is the planned one, 31 January at 11:00, and not the clock's 1 February
        // at 08:00.
        EXPECT_EQ(form.edFechaFin->text(), "31/01/2027");
        // Both sides are parsed to times before comparing, so the way the field writes its hour
        // does not matter.
        EXPECT_EQ(TimeOfEdit(form.edHoraFin->text().toStdString()), TimeOfEdit("11:00"));
        EXPECT_EQ(FocusName(form), "edFechaFin");
        EXPECT_TRUE(form.BtnAceptar->isEnabled());
        form.BtnAceptar->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // The start and the percentage were not typed: finishing fills in the planned start and 100.
    // fCopiada is now set, marking that the series has already been continued.
    EXPECT_EQ(Stored("BdTareas", id, {"Estado", "FechaIni", "FechaFin", "PorcHecho", "fCopiada"}),
              (std::map<std::string, std::string>{{"Estado", "2"},
                                                  {"FechaIni", "2027-01-31 10:00:00"},
                                                  {"FechaFin", "2027-01-31 11:00:00"},
                                                  {"PorcHecho", "100"},
                                                  {"fCopiada", "True"}}));
    // The count is asserted first because the next check takes id + 1 for the new row. The daily
    // rule moves 31 January 10:00 to 1 February 10:00, and the new task starts again in state 0.
    ASSERT_EQ(Count("BdTareas"), 2);
    EXPECT_EQ(Stored("BdTareas", id + 1, {"FechaEspIni", "Estado"}),
              (std::map<std::string, std::string>{{"FechaEspIni", "2027-02-01 10:00:00"}, {"Estado", "0"}}));

    // Edited again and accepted: no second next task.
    ASSERT_TRUE(Tasks().Locate("IdRegistro", Variant(id), {}));
    Run(emEdit, [&](TFormEditarObjetivo& form) {
        // The notes are changed to give OK something to accept; an untouched task would leave it
        // disabled.
        form.mNotas->setPlainText("Fait");
        form.BtnAceptar->click();
    });
    EXPECT_EQ(Count("BdTareas"), 2);
}

TEST_F(TaskEditorForm, AStartedTaskAtAHundredIsRefusedAndCancelLeavesTheRowAsStored) {
    const std::int32_t id = AddTask(At(2027, 1, 31, 10, 0), At(2027, 1, 31, 11, 0), {{"Descripcion", "Lire"}});
    // FechaModif is among the fields kept for comparison, so a write that changed no visible value
    // would still show up.
    const auto before = Stored("BdTareas", id, {"Estado", "FechaIni", "PorcHecho", "FechaModif", "FechaEspIni"});
    ASSERT_TRUE(Tasks().Locate("IdRegistro", Variant(id), {}));
    std::string focused;
    const int result = Run(emEdit, [&](TFormEditarObjetivo& form) {
        form.rbIniciada->click();
        EXPECT_TRUE(form.edPorcHecho->isEnabled());
        // Starting the task proposes its planned start date, as finishing it proposed the planned
        // end.
        EXPECT_EQ(form.edFechaIni->text(), "31/01/2027");
        form.edPorcHecho->setValue(100);
        form.BtnAceptar->click();
        EXPECT_TRUE(form.isVisible()) << "refused: the dialog stays";
        // The name is taken while the dialog is open and compared after it has closed, since the
        // cancel button would change the focus.
        focused = FocusName(form);
        EXPECT_EQ(form.PageControl->currentWidget(), form.tsPlanificacion);
        // The answer is set after the refusal, just before the cancel button, whose question about
        // losing the changes needs a yes for the dialog to close.
        Boxes.Answers = {true};
        form.BtnCancelar->click();
    });
    EXPECT_NE(result, QDialog::Accepted);
    EXPECT_EQ(focused, "edPorcHecho");
    ASSERT_FALSE(Boxes.Shown.empty());
    // The refusal is the first box shown; the cancel question comes behind it.
    EXPECT_EQ(Boxes.Shown[0].message, "Si la tâche n'est pas achevée, le pourcentage doit être inférieur à 100");
    EXPECT_EQ(Stored("BdTareas", id, {"Estado", "FechaIni", "PorcHecho", "FechaModif", "FechaEspIni"}), before);
}

TEST_F(TaskEditorForm, ANewTaskFromAPlannerTakesItsRangeAndViewModeNeverAccepts) {
    const int result = Run(emAdd, [&](TFormEditarObjetivo& form) {
        EXPECT_EQ(form.windowTitle(), "Ajouter tâche");
        // This differs from editing, where OK waits for a change: here the planner's range already
        // counts as one.
        EXPECT_TRUE(form.BtnAceptar->isEnabled()) << "a proposed range enables OK at once";
        EXPECT_EQ(form.edFechaEspIni->text(), "03/02/2027");
        form.edDescripcion->setText("Courses");
        form.BtnAceptar->click();
    }, At(2027, 2, 3, 14, 0), At(2027, 2, 3, 15, 30));
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(Count("BdTareas"), 1);
    // After the dialog is accepted the dataset stands on the new task, so its number is read from
    // there. The view run below relies on the same position and does not locate the row again.
    const std::int32_t id = Tasks().FieldByName("IdRegistro")->AsInteger();
    EXPECT_EQ(Stored("BdTareas", id, {"Descripcion", "FechaEspIni", "FechaEspFin"}),
              (std::map<std::string, std::string>{{"Descripcion", "Courses"},
                                                  {"FechaEspIni", "2027-02-03 14:00:00"},
                                                  {"FechaEspFin", "2027-02-03 15:30:00"}}));

    Run(emView, [&](TFormEditarObjetivo& form) {
        EXPECT_EQ(form.windowTitle(), "Afficher tâches");
        EXPECT_FALSE(form.edDescripcion->isEnabled());
        // Clicking a state in view mode must neither enable OK nor reach the table; the stored
        // state is checked to be 0 at the end.
        form.rbTerminada->click();
        EXPECT_FALSE(form.BtnAceptar->isEnabled());
        form.BtnCancelar->click();
    });
    EXPECT_EQ(Stored("BdTareas", id, {"Estado"})["Estado"], "0");
}

// --- Responsibles, contact, event, picture; the close question -----------------------------------------

TEST_F(TaskEditorForm, ResponsiblesAreAddedOnceAndTheSharedPartsReachTheTask) {
    // The returned numbers follow the order of the rows: contacts[0] is Alice Martin and
    // contacts[1] is Bruno Petit.
    const std::vector<int> contacts = Insert("BdDirecc", {{{"Nombre", "Alice Martin"}},
                                                          {{"Nombre", "Bruno Petit"}}});
    // The event types are shared by the whole program, so the test empties the list again at its
    // end.
    Comun::EventTypes() = {{"Réunion", 3}};
    const std::int32_t id = AddTask(At(2027, 2, 3, 9, 0), At(2027, 2, 3, 10, 0),
                                    {{"Descripcion", "Budget"}, {"mResponsables", "Alice Martin"}});
    TTempFolder files;
    // The picture is written as a PNG on purpose: the stored bytes are checked further down to be
    // those of another format.
    const std::string png = files / "plan.png";
    QImage plan(30, 20, QImage::Format_RGB32);
    plan.fill(Qt::green);
    ASSERT_TRUE(plan.save(QString::fromStdString(png)));
    Editor.ChoosePicture = [&](const std::string&, const std::string&, const std::string&) { return png; };
    // One number for each of the three clicks below. Alice is already on the task and Bruno comes
    // twice, so of the three choices just one adds a line.
    std::vector<int> chosen = {contacts[0], contacts[1], contacts[1]};
    Editor.ChooseContact = [&](TFormModuloDatos&) {
        const int next = chosen.front();
        // The number is taken out of the list when it is used, so the next click gets the next
        // contact.
        chosen.erase(chosen.begin());
        return next;
    };

    ASSERT_TRUE(Tasks().Locate("IdRegistro", Variant(id), {}));
    Run(emEdit, [&](TFormEditarObjetivo& form) {
        EXPECT_FALSE(form.BtnSelecContacto->isEnabled()) << "only on the responsibles page";
        form.PageControl->setCurrentWidget(form.tsResponsables);
        EXPECT_TRUE(form.BtnSelecContacto->isEnabled());
        for (int i = 0; i < 3; ++i) form.BtnSelecContacto->click();
        EXPECT_EQ(form.mResponsables->toPlainText(), "Alice Martin\nBruno Petit") << "each one once";
        EXPECT_EQ(form.findChild<QLabel*>("tsResponsablesTitulo")->text(), "Budget");

        const int bruno = form.luContacto->findData(contacts[1]);
        form.luContacto->setCurrentIndex(bruno);
        // Setting the index in code does not raise activated, which Qt keeps for a choice by the
        // user, so the test raises it itself.
        emit form.luContacto->activated(bruno);
        // Index 0 is the only event type, Réunion, and what the task stores is its value, 3, not
        // its place in the list.
        form.cbEvento->setCurrentIndex(0);
        emit form.cbEvento->activated(0);
        form.PageControl->setCurrentWidget(form.tsImagen);
        form.BtnBuscarImg->click();
        EXPECT_TRUE(form.BtnAceptar->isEnabled());
        form.BtnAceptar->click();
    });
    auto stored = Stored("BdTareas", id, {"mResponsables", "pContacto", "pEvento", "Imagen"});
    EXPECT_EQ(stored["mResponsables"], "Alice Martin\nBruno Petit");
    EXPECT_EQ(stored["pContacto"], std::to_string(contacts[1]));
    EXPECT_EQ(stored["pEvento"], "3");
    // The two bytes are the start of a JPEG, so the PNG was converted on its way into the table.
    EXPECT_EQ(stored["Imagen"].substr(0, 2), "\xFF\xD8");
    Comun::EventTypes().clear();
}

TEST_F(TaskEditorForm, TheResponsiblesSearchOnNoContactsSaysSo) {
    const std::int32_t id = AddTask(At(2027, 2, 3, 9, 0), At(2027, 2, 3, 10, 0));
    bool asked = false;
    // The hook notes that it was called, because the empty contact table must be noticed before a
    // chooser is opened.
    Editor.ChooseContact = [&](TFormModuloDatos&) {
        asked = true;
        return -1;
    };
    ASSERT_TRUE(Tasks().Locate("IdRegistro", Variant(id), {}));
    Run(emEdit, [&](TFormEditarObjetivo& form) {
        form.PageControl->setCurrentWidget(form.tsResponsables);
        form.BtnSelecContacto->click();
        form.BtnCancelar->click();
    });
    EXPECT_FALSE(asked);
    // Exactly one box: the notice about the empty table. Cancelling afterwards asks nothing, as
    // the task was not changed.
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].message, "Il n'y a pas d'enregistrement disponible sur cette base de données");
}

TEST_F(TaskEditorForm, CancellingChangesAsksFirstAndNoKeepsTheDialogOpen) {
    const std::int32_t id = AddTask(At(2027, 2, 3, 9, 0), At(2027, 2, 3, 10, 0), {{"Descripcion", "Budget"}});
    ASSERT_TRUE(Tasks().Locate("IdRegistro", Variant(id), {}));
    Run(emEdit, [&](TFormEditarObjetivo& form) { form.BtnCancelar->click(); });
    EXPECT_TRUE(Boxes.Shown.empty()) << "nothing changed: no question";

    // The first cancel is answered no and leaves the dialog open, the second is answered yes and
    // closes it, which makes the two boxes counted below.
    Boxes.Answers = {false, true};
    ASSERT_TRUE(Tasks().Locate("IdRegistro", Variant(id), {}));
    const int result = Run(emEdit, [&](TFormEditarObjetivo& form) {
        form.edDescripcion->setText("Budget 2028");
        // setText does not raise textEdited, the signal Qt sends for typing, so it is raised here
        // to make the change count as the user's.
        emit form.edDescripcion->textEdited(form.edDescripcion->text());
        form.BtnCancelar->click();
        EXPECT_TRUE(form.isVisible()) << "the user said no";
        form.BtnCancelar->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[0].message, "Voulez-vous ANNULER les modifications effectuées pour cet enregistrement ?");
    EXPECT_EQ(Stored("BdTareas", id, {"Descripcion"})["Descripcion"], "Budget");
}

TEST_F(TaskEditorForm, TheFieldHoldingTheFocusIsColouredUntilItLeaves) {
    Run(emAdd, [&](TFormEditarObjetivo& form) {
        // The check needs a form that is already shown, so it runs inside the dialog's script. It
        // leaves no change behind, and cancel closes without a question.
        ExpectFocusColourFollows(form, form.edDescripcion, form.mNotas);
        form.BtnCancelar->click();
    });
}

TEST_F(TaskEditorForm, TheSizeGripStaysInTheCornerWhenTheEditorIsResized) {
    Run(emAdd, [&](TFormEditarObjetivo& form) {
        // The grip is checked from inside the running dialog, where the form has its real size and
        // can be resized.
        ExpectSizeGripStaysInTheCorner(form);
        form.BtnCancelar->click();
    });
}

TEST_F(TaskEditorForm, ThePageNamesStandOnRowsUnderTheMultiLineOption) {
    // The same Editor is opened under both settings, true first, so the second run also shows that
    // the rows are given up again.
    for (const bool multiLine : {true, false}) {
        Comun::Options().chbTabsInfoMultilinea = multiLine;
        Run(emAdd, [&](TFormEditarObjetivo& form) {
            ExpectPageNamesFollowTheMultiLineOption(*form.PageControl, multiLine);
            form.BtnCancelar->click();
        });
    }
    // The options are shared between tests, so this one is put back by hand.
    Comun::Options().chbTabsInfoMultilinea = false;
}

}  // namespace
}  // namespace vesora::testing

// The task editor as the user meets it, offscreen on the engine: fields
// typed and buttons clicked in the scripted dialog, rows checked in the
// tables afterwards.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include "modules/calendar/tasks/form_editar_objetivo.h"
#include "modules/calendar/tasks/task_records.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/modules/calendar/tasks/task_fixture.h"

namespace vesora::testing {
namespace {

using namespace TaskEditor;
using ui::testing::Fakes;

class TaskEditorForm : public TTasksTest {
protected:
    TaskEditorForm() { Fakes().Clock.Set({2027, 2, 1, 8, 0, 0, 0}); }
    void TearDown() override { Fakes().Dialogs.Verify(); }

    int Run(int mode, const std::function<void(TFormEditarObjetivo&)>& user, TDateTime start = -1,
            TDateTime end = -1) {
        if (user)
            Fakes().Dialogs.ExpectDialog("FormEditarObjetivo",
                                         [&](QDialog& dialog) { user(static_cast<TFormEditarObjetivo&>(dialog)); });
        return Editor.OpenInMode(mode, Tasks(), start, end, true);
    }
    static std::string FocusName(QWidget& form) {
        return form.focusWidget() != nullptr ? form.focusWidget()->objectName().toStdString() : "";
    }

    TFormEditarObjetivo Editor{*Module};
};

TEST_F(TaskEditorForm, FinishingTheCurrentTaskOfASeriesProposesTheDatesAndPlansTheNextOnce) {
    const std::int32_t id = AddTask(At(2027, 1, 31, 10, 0), At(2027, 1, 31, 11, 0),
                                    {{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=DAILY"}, {"Descripcion", "Arroser"}});
    ASSERT_TRUE(Tasks().Locate("IdRegistro", Variant(id), {}));
    const int result = Run(emEdit, [&](TFormEditarObjetivo& form) {
        EXPECT_EQ(form.windowTitle(), "Éditer tâche");
        EXPECT_FALSE(form.BtnAceptar->isEnabled()) << "nothing changed yet";
        EXPECT_FALSE(form.edFechaFin->isEnabled());
        form.PageControl->setCurrentWidget(form.tsPlanificacion);
        form.rbTerminada->click();
        EXPECT_TRUE(form.edFechaFin->isEnabled());
        EXPECT_FALSE(form.edPorcHecho->isEnabled());
        EXPECT_EQ(form.edFechaFin->text(), "31/01/2027");
        EXPECT_EQ(TimeOfEdit(form.edHoraFin->text().toStdString()), TimeOfEdit("11:00"));
        EXPECT_EQ(FocusName(form), "edFechaFin");
        EXPECT_TRUE(form.BtnAceptar->isEnabled());
        form.BtnAceptar->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(Stored("BdTareas", id, {"Estado", "FechaIni", "FechaFin", "PorcHecho", "fCopiada"}),
              (std::map<std::string, std::string>{{"Estado", "2"},
                                                  {"FechaIni", "2027-01-31 10:00:00"},
                                                  {"FechaFin", "2027-01-31 11:00:00"},
                                                  {"PorcHecho", "100"},
                                                  {"fCopiada", "True"}}));
    ASSERT_EQ(Count("BdTareas"), 2);
    EXPECT_EQ(Stored("BdTareas", id + 1, {"FechaEspIni", "Estado"}),
              (std::map<std::string, std::string>{{"FechaEspIni", "2027-02-01 10:00:00"}, {"Estado", "0"}}));

    // Edited again and accepted: no second next task.
    ASSERT_TRUE(Tasks().Locate("IdRegistro", Variant(id), {}));
    Run(emEdit, [&](TFormEditarObjetivo& form) {
        form.mNotas->setPlainText("Fait");
        form.BtnAceptar->click();
    });
    EXPECT_EQ(Count("BdTareas"), 2);
}

TEST_F(TaskEditorForm, AStartedTaskAtAHundredIsRefusedAndCancelLeavesTheRowAsStored) {
    const std::int32_t id = AddTask(At(2027, 1, 31, 10, 0), At(2027, 1, 31, 11, 0), {{"Descripcion", "Lire"}});
    const auto before = Stored("BdTareas", id, {"Estado", "FechaIni", "PorcHecho", "FechaModif", "FechaEspIni"});
    ASSERT_TRUE(Tasks().Locate("IdRegistro", Variant(id), {}));
    std::string focused;
    const int result = Run(emEdit, [&](TFormEditarObjetivo& form) {
        form.rbIniciada->click();
        EXPECT_TRUE(form.edPorcHecho->isEnabled());
        EXPECT_EQ(form.edFechaIni->text(), "31/01/2027");
        form.edPorcHecho->setValue(100);
        form.BtnAceptar->click();
        EXPECT_TRUE(form.isVisible()) << "refused: the dialog stays";
        focused = FocusName(form);
        EXPECT_EQ(form.PageControl->currentWidget(), form.tsPlanificacion);
        Boxes.Answers = {true};
        form.BtnCancelar->click();
    });
    EXPECT_NE(result, QDialog::Accepted);
    EXPECT_EQ(focused, "edPorcHecho");
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown[0].message, "Si la tâche n´est pas achevée, le pourcentage doit être inférieur à 100");
    EXPECT_EQ(Stored("BdTareas", id, {"Estado", "FechaIni", "PorcHecho", "FechaModif", "FechaEspIni"}), before);
}

TEST_F(TaskEditorForm, ANewTaskFromAPlannerTakesItsRangeAndViewModeNeverAccepts) {
    const int result = Run(emAdd, [&](TFormEditarObjetivo& form) {
        EXPECT_EQ(form.windowTitle(), "Ajouter tâche");
        EXPECT_TRUE(form.BtnAceptar->isEnabled()) << "a proposed range enables OK at once";
        EXPECT_EQ(form.edFechaEspIni->text(), "03/02/2027");
        form.edDescripcion->setText("Courses");
        form.BtnAceptar->click();
    }, At(2027, 2, 3, 14, 0), At(2027, 2, 3, 15, 30));
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(Count("BdTareas"), 1);
    const std::int32_t id = Tasks().FieldByName("IdRegistro")->AsInteger();
    EXPECT_EQ(Stored("BdTareas", id, {"Descripcion", "FechaEspIni", "FechaEspFin"}),
              (std::map<std::string, std::string>{{"Descripcion", "Courses"},
                                                  {"FechaEspIni", "2027-02-03 14:00:00"},
                                                  {"FechaEspFin", "2027-02-03 15:30:00"}}));

    Run(emView, [&](TFormEditarObjetivo& form) {
        EXPECT_EQ(form.windowTitle(), "Afficher tâches");
        EXPECT_FALSE(form.edDescripcion->isEnabled());
        form.rbTerminada->click();
        EXPECT_FALSE(form.BtnAceptar->isEnabled());
        form.BtnCancelar->click();
    });
    EXPECT_EQ(Stored("BdTareas", id, {"Estado"})["Estado"], "0");
}

}  // namespace
}  // namespace vesora::testing

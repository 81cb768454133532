// The diary editor as the user meets it, offscreen on the engine.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "modules/calendar/diary/diary_records.h"
#include "modules/calendar/diary/form_editar_diario.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/modules/calendar/tasks/task_fixture.h"

namespace vesora::testing {
namespace {

using namespace DiaryRecords;
using ui::testing::Fakes;

class DiaryEditorForm : public TTasksTest {
protected:
    DiaryEditorForm() {
        Fakes().Clock.Set({2027, 2, 1, 8, 0, 0, 0});
        Diary().Open();
    }
    void TearDown() override { Fakes().Dialogs.Verify(); }
    TDataSet& Diary() { return Data("QryDiario"); }
    int Run(int mode, const std::function<void(TFormEditarDiario&)>& user, TDateTime initial = -1) {
        Fakes().Dialogs.ExpectDialog("FormEditarDiario",
                                     [&](QDialog& dialog) { user(static_cast<TFormEditarDiario&>(dialog)); });
        return Editor.OpenInMode(mode, Diary(), true, initial);
    }
    TFormEditarDiario Editor{*Module};
};

TEST_F(DiaryEditorForm, AFutureDateIsRefusedTodayIsAccepted) {
    const int result = Run(emAdd, [&](TFormEditarDiario& form) {
        EXPECT_EQ(form.windowTitle(), "Ajouter journal");
        EXPECT_EQ(form.edFecha->text(), "02/02/2027");
        form.edDescripcion->setText("Salon du livre");
        form.Changed();
        form.BtnAceptar->click();
        EXPECT_TRUE(form.isVisible()) << "refused: the dialog stays";
        EXPECT_EQ(form.focusWidget(), form.edFecha);
        form.edFecha->setText("01/02/2027");
        form.BtnAceptar->click();
    }, At(2027, 2, 2));
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown[0].message, "On ne peut pas mettre une date postérieure à celle d´aujourd´hui");
    ASSERT_EQ(Count("BdDiario"), 1);
    const std::int32_t id = Diary().FieldByName("IdRegistro")->AsInteger();
    EXPECT_EQ(Stored("BdDiario", id, {"Fecha", "Descripcion"}),
              (std::map<std::string, std::string>{{"Fecha", "2027-02-01 00:00:00"}, {"Descripcion", "Salon du livre"}}));
}

TEST_F(DiaryEditorForm, AnUntouchedEntryPostsNothingAndAGoneEventTypeLeavesNoSelection) {
    BeginAdd(Diary(), At(2027, 1, 20), At(2027, 2, 1));
    Diary().FieldByName("Descripcion")->SetAsString("Visite");
    Diary().FieldByName("pEvento")->SetAsInteger(9999);
    Diary().Post();
    const std::int32_t id = Diary().FieldByName("IdRegistro")->AsInteger();
    const auto before = Stored("BdDiario", id, {"FechaModif", "pEvento", "Descripcion", "Notas"});
    Host.Clock = At(2027, 2, 1, 9, 30);
    Run(emEdit, [&](TFormEditarDiario& form) {
        EXPECT_FALSE(form.BtnAceptar->isEnabled()) << "nothing changed yet";
        EXPECT_EQ(form.cbEvento->currentIndex(), -1) << "the event type is gone";
        form.edDescripcion->setText("Visite!");
        form.Changed();
        form.edDescripcion->setText("Visite");
        form.BtnAceptar->click();
    });
    EXPECT_EQ(Stored("BdDiario", id, {"FechaModif", "pEvento", "Descripcion", "Notas"}), before)
        << "back as it was: nothing posted";
}

}  // namespace
}  // namespace vesora::testing

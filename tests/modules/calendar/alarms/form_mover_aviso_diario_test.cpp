// The move-to-diary dialog offscreen: OK follows the date and description,
// Oui moves the alarm, Cancel leaves everything as found.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "alarm_fixture.h"
#include "modules/calendar/alarms/form_mover_aviso_diario.h"
#include "platform/ui/testing/ui_test.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;

// Moves an alarm into the diary through the dialog and checks both tables afterwards. Each test
// puts the alarms dataset on a row before building the form, since the form works on the dataset
// it is given, and queues a reply before Execute shows the dialog. Confirming must remove the
// alarm and add one diary entry; cancelling must change neither table. In both cases the diary
// query ends up closed.
class MoveToDiaryDialog : public TAlarmsTest {
protected:
    void TearDown() override { Fakes().Dialogs.Verify(); }
};

TEST_F(MoveToDiaryDialog, TheProposedEntryIsAdjustedAndTheAlarmMoved) {
    const std::int32_t alarm =
        AddAlarm(At(2027, 6, 10, 9, 0), {{"FActivo", false}, {"Descripcion", "Vaccin"}, {"Notas", "Rappel"}});
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(alarm), {}));
    TFormMoverAvisoDiario form(*Module, Alarms(), Data("QryDiario"));
    Boxes.Answers = {true};
    Fakes().Dialogs.ExpectDialog("FormMoverAvisoDiario", [](QDialog& shown) {
        auto& dialog = static_cast<TFormMoverAvisoDiario&>(shown);
        EXPECT_EQ(dialog.edFechaAviso->text(), " 10/06/2027") << "the next activation, in the future";
        EXPECT_EQ(dialog.edFecha->text(), "10/06/2027");
        EXPECT_EQ(dialog.edDescripcion->text(), "Vaccin");
        // An entry needs a description: emptying the field disables OK and a new text enables it
        // again.
        dialog.edDescripcion->clear();
        EXPECT_FALSE(dialog.BtnAceptar->isEnabled());
        dialog.edDescripcion->setText("Vaccin fait");
        EXPECT_TRUE(dialog.BtnAceptar->isEnabled());
        // One day later than proposed, so the stored 2027-06-11 can only come from this field and
        // not from the alarm's own date.
        dialog.edFecha->setText("11/06/2027");
        dialog.BtnAceptar->click();
    });
    EXPECT_EQ(form.Execute(), QDialog::Accepted);
    EXPECT_EQ(Count("BdAvisos"), 0);
    // Read through a separate table object, which leaves the state of QryDiario untouched for the
    // last check.
    auto diary = Table("BdDiario");
    diary->Open();
    ASSERT_EQ(diary->RecordCount(), 1);
    EXPECT_EQ(diary->FieldByName("Descripcion")->AsString(), "Vaccin fait");
    EXPECT_EQ(diary->FieldByName("Notas")->AsString(), "Rappel");
    EXPECT_EQ(Text(*diary->FieldByName("Fecha")), "2027-06-11 00:00:00");
    diary->Close();
    EXPECT_FALSE(Data("QryDiario").Active()) << "closed again as found";
}

TEST_F(MoveToDiaryDialog, CancellingAnEditedEntryAsksAndLeavesBothTables) {
    const std::int32_t alarm = AddAlarm(At(2027, 6, 10, 9, 0), {{"FActivo", false}});
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(alarm), {}));
    TFormMoverAvisoDiario form(*Module, Alarms(), Data("QryDiario"));
    Boxes.Answers = {true};  // drop the changes
    Fakes().Dialogs.ExpectDialog("FormMoverAvisoDiario", [](QDialog& shown) {
        auto& dialog = static_cast<TFormMoverAvisoDiario&>(shown);
        dialog.edDescripcion->setText("Autre chose");
        dialog.BtnCancelar->click();
    });
    EXPECT_EQ(form.Execute(), QDialog::Rejected);
    // Exactly one box: the question about dropping the edited description, answered with yes by
    // the queued reply.
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Count("BdAvisos"), 1);
    EXPECT_EQ(Count("BdDiario"), 0);
    EXPECT_FALSE(Data("QryDiario").Active());
}

}  // namespace
}  // namespace vesora::testing

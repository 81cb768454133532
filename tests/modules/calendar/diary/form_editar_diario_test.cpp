// The diary editor as the user meets it, offscreen on the engine.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "modules/calendar/diary/diary_records.h"
#include "modules/calendar/diary/form_editar_diario.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/foundation/temp_folder.h"
#include "tests/modules/calendar/common/page_rows_check.h"
#include "tests/modules/calendar/common/size_grip_check.h"
#include "tests/modules/calendar/tasks/focus_colour_check.h"
#include "tests/modules/calendar/tasks/task_fixture.h"

namespace vesora::testing {
namespace {

using namespace DiaryRecords;
using ui::testing::Fakes;

// The editor is played from inside: Run queues a callback that acts as the user while the dialog
// is up, then opens the editor and hands back the dialog's result. The tests then compare that
// result, the boxes shown and the stored row. The fake clock makes 1 February 2027, 08:00, the
// present moment.
class DiaryEditorForm : public TTasksTest {
protected:
    // The Editor member already exists when this body runs, since C++ constructs members before
    // the constructor body. The diary is opened here so that the tests can add rows at once.
    DiaryEditorForm() {
        Fakes().Clock.Set({2027, 2, 1, 8, 0, 0, 0});
        Diary().Open();
    }
    void TearDown() override { Fakes().Dialogs.Verify(); }
    TDataSet& Diary() { return Data("QryDiario"); }
    // The expectation has to be queued before OpenInMode, because the callback must be waiting
    // when the dialog appears. It holds user by reference, so it may not be called after Run has
    // returned. The cast is unchecked: the dialog named here must really be a TFormEditarDiario.
    // The callbacks in these tests end with a click on accept or cancel.
    int Run(int mode, const std::function<void(TFormEditarDiario&)>& user, TDateTime initial = -1) {
        Fakes().Dialogs.ExpectDialog("FormEditarDiario",
                                     [&](QDialog& dialog) { user(static_cast<TFormEditarDiario&>(dialog)); });
        return Editor.OpenInMode(mode, Diary(), true, initial);
    }
    // One editor object serves all the Run calls of a test, so a hook set on it, such as
    // ChoosePicture, stays in force from one opening to the next.
    TFormEditarDiario Editor{*Module};
};

// The entry opens on 2 February, one day after the fake clock's date. The first accept must
// therefore be refused, and the same dialog must go through once the date reads 1 February.
TEST_F(DiaryEditorForm, AFutureDateIsRefusedTodayIsAccepted) {
    const int result = Run(emAdd, [&](TFormEditarDiario& form) {
        EXPECT_EQ(form.windowTitle(), "Ajouter journal");
        EXPECT_EQ(form.edFecha->text(), "02/02/2027");
        form.edDescripcion->setText("Salon du livre");
        // Setting text from code does not emit textEdited, the signal Qt keeps for the user's
        // typing, so the test tells the form about the change itself.
        form.Changed();
        form.BtnAceptar->click();
        EXPECT_TRUE(form.isVisible()) << "refused: the dialog stays";
        // focusWidget gives the child that has the focus or would get it when the window is
        // activated, so the check does not depend on the offscreen window being active.
        EXPECT_EQ(form.focusWidget(), form.edFecha);
        form.edFecha->setText("01/02/2027");
        form.BtnAceptar->click();
    }, At(2027, 2, 2));
    EXPECT_EQ(result, QDialog::Accepted);
    // Stops here if no box was shown, because the next line reads the first element.
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_EQ(Boxes.Shown[0].message, "On ne peut pas mettre une date postérieure à celle d'aujourd'hui");
    // One row after two clicks on accept: the refused attempt left nothing behind.
    ASSERT_EQ(Count("BdDiario"), 1);
    // Relies on the dataset still standing on the new row after the editor has closed.
    const std::int32_t id = Diary().FieldByName("IdRegistro")->AsInteger();
    // The stored date carries midnight although the clock stands at 08:00, so the date comes from
    // the field without a time of day.
    EXPECT_EQ(Stored("BdDiario", id, {"Fecha", "Descripcion"}),
              (std::map<std::string, std::string>{{"Fecha", "2027-02-01 00:00:00"}, {"Descripcion", "Salon du livre"}}));
}

// The entry points to event type 9999, which the combo box cannot show. Accepting must leave that
// number in the row and not replace it with the empty selection, which is why pEvento is among the
// fields compared.
TEST_F(DiaryEditorForm, AnUntouchedEntryPostsNothingAndAGoneEventTypeLeavesNoSelection) {
    BeginAdd(Diary(), At(2027, 1, 20), At(2027, 2, 1));
    Diary().FieldByName("Descripcion")->SetAsString("Visite");
    Diary().FieldByName("pEvento")->SetAsInteger(9999);
    Diary().Post();
    const std::int32_t id = Diary().FieldByName("IdRegistro")->AsInteger();
    const auto before = Stored("BdDiario", id, {"FechaModif", "pEvento", "Descripcion", "Notas"});
    // Moves the time on before editing, so a post that stamped FechaModif afresh would show up as
    // a difference from the values read above.
    Host.Clock = At(2027, 2, 1, 9, 30);
    Run(emEdit, [&](TFormEditarDiario& form) {
        EXPECT_FALSE(form.BtnAceptar->isEnabled()) << "nothing changed yet";
        EXPECT_EQ(form.cbEvento->currentIndex(), -1) << "the event type is gone";
        // The detour through another text is needed because click() does nothing on a disabled
        // button. The first edit enables accept; the second restores the old value, so accepting
        // has to compare contents and not just remember that something was touched.
        form.edDescripcion->setText("Visite!");
        form.Changed();
        form.edDescripcion->setText("Visite");
        form.BtnAceptar->click();
    });
    EXPECT_EQ(Stored("BdDiario", id, {"FechaModif", "pEvento", "Descripcion", "Notas"}), before)
        << "back as it was: nothing posted";
}

// Three openings of the same row, in a fixed order: the first fills contact, document and picture,
// the second clears contact and picture, the third looks at the row in view mode. Each later
// opening starts from what the one before it stored.
TEST_F(DiaryEditorForm, TheDocumentPictureAndContactAreStoredWithTheEntry) {
    const std::vector<int> contacts = Insert("BdDirecc", {{{"NOMBRE", "Alice Martin"}}, {{"NOMBRE", "Bruno Petit"}}});
    BeginAdd(Diary(), At(2027, 1, 20), At(2027, 2, 1));
    Diary().FieldByName("Descripcion")->SetAsString("Salon");
    Diary().FieldByName("pContacto")->SetAsInteger(contacts[0]);
    Diary().Post();
    const std::int32_t id = Diary().FieldByName("IdRegistro")->AsInteger();
    TTempFolder files;
    const std::string png = files / "stand.png";
    QImage stand(30, 20, QImage::Format_RGB32);
    stand.fill(Qt::red);
    ASSERT_TRUE(stand.save(QString::fromStdString(png)));
    // Stands in for the file chooser: the three arguments are ignored and the path of the PNG
    // written above comes back.
    Editor.ChoosePicture = [&](const std::string&, const std::string&, const std::string&) { return png; };
    std::vector<std::pair<std::int32_t, int>> opened;
    Editor.OpenContactById = [&](std::int32_t contact, int mode) { opened.push_back({contact, mode}); };

    Run(emEdit, [&](TFormEditarDiario& form) {
        EXPECT_EQ(form.luContacto->currentText(), "Alice Martin");
        // Clicked while Alice is still selected, so the recorded call must carry contacts[0] even
        // though Bruno is stored at the end.
        form.BtnEditarContacto->click();
        const int bruno = form.luContacto->findData(contacts[1]);
        form.luContacto->setCurrentIndex(bruno);
        // setCurrentIndex does not emit activated, which Qt sends for a choice made by the user,
        // so the signal is sent by hand.
        emit form.luContacto->activated(bruno);
        EXPECT_TRUE(form.BtnAceptar->isEnabled());

        form.PageControl->setCurrentWidget(form.tsDocRtf);
        EXPECT_EQ(form.findChild<QLabel*>("PanelDescripcionDoc")->text(), "Salon");
        auto* document = form.findChild<QTextEdit*>("mDocRtf");
        ASSERT_NE(document, nullptr);
        // Typed characters go in at the cursor, so it is put behind any text already there.
        document->moveCursor(QTextCursor::End);
        QTest::keyClicks(document, "Stand 12");
        form.PageControl->setCurrentWidget(form.tsImagen);
        EXPECT_FALSE(form.BtnLimpiarImg->isEnabled()) << "no picture yet";
        form.BtnBuscarImg->click();
        EXPECT_FALSE(form.Imagen->pixmap().isNull());
        EXPECT_TRUE(form.BtnLimpiarImg->isEnabled());
        EXPECT_FALSE(form.PageControl->tabIcon(form.PageControl->indexOf(form.tsImagen)).isNull())
            << "the picture page is marked";
        form.BtnAceptar->click();
    });
    EXPECT_EQ(opened, (std::vector<std::pair<std::int32_t, int>>{{contacts[0], 1}}));
    auto stored = Stored("BdDiario", id, {"pContacto", "mDocRtf", "Imagen"});
    EXPECT_EQ(stored["pContacto"], std::to_string(contacts[1]));
    EXPECT_NE(stored["mDocRtf"].find("Stand 12"), std::string::npos);
    // The chosen file was a PNG, while FF D8 are the two bytes that open a JPEG, so the picture
    // was converted on its way into the row.
    EXPECT_EQ(stored["Imagen"].substr(0, 2), "\xFF\xD8") << "stored as JPEG";

    // Delete clears the contact; the picture goes after the question.
    Boxes.Answers = {true};
    // The single queued answer is for the picture question; clearing the contact with Delete has
    // none prepared.
    Run(emEdit, [&](TFormEditarDiario& form) {
        QTest::keyClick(form.luContacto, Qt::Key_Delete);
        EXPECT_EQ(form.luContacto->currentIndex(), -1);
        EXPECT_FALSE(form.BtnEditarContacto->isEnabled());
        form.PageControl->setCurrentWidget(form.tsImagen);
        form.BtnLimpiarImg->click();
        EXPECT_TRUE(form.Imagen->pixmap().isNull());
        form.BtnAceptar->click();
    });
    EXPECT_EQ(Boxes.Shown.back().message, "Désirez-vous supprimer l'image de l'enregistrement actuel ?");
    stored = Stored("BdDiario", id, {"pContacto", "Imagen"});
    EXPECT_EQ(stored["pContacto"], "-");
    EXPECT_EQ(stored["Imagen"], "-");

    // In view mode nothing can be chosen or loaded.
    Run(emView, [&](TFormEditarDiario& form) {
        form.PageControl->setCurrentWidget(form.tsImagen);
        EXPECT_FALSE(form.BtnBuscarImg->isEnabled());
        EXPECT_FALSE(form.luContacto->isEnabled());
        // The document is read-only rather than disabled, so its text can still be selected and
        // scrolled.
        EXPECT_TRUE(form.findChild<QTextEdit*>("mDocRtf")->isReadOnly());
        form.BtnCancelar->click();
    });
}

TEST_F(DiaryEditorForm, CancellingChangesAsksFirstAndNoKeepsTheDialogOpen) {
    BeginAdd(Diary(), At(2027, 1, 20), At(2027, 2, 1));
    Diary().FieldByName("Descripcion")->SetAsString("Visite");
    Diary().Post();
    const std::int32_t id = Diary().FieldByName("IdRegistro")->AsInteger();

    // Nothing changed: Cancel closes without a question.
    Run(emEdit, [&](TFormEditarDiario& form) { form.BtnCancelar->click(); });
    EXPECT_TRUE(Boxes.Shown.empty());

    // The answers are used in order: the first Cancel gets no and the dialog stays, the second
    // gets yes and it closes as rejected. That makes two boxes in all.
    Boxes.Answers = {false, true};
    const int result = Run(emEdit, [&](TFormEditarDiario& form) {
        form.edDescripcion->setText("Visite annulée");
        form.Changed();
        form.BtnCancelar->click();
        EXPECT_TRUE(form.isVisible()) << "the user said no";
        form.BtnCancelar->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[0].message, "Voulez-vous ANNULER les modifications effectuées pour cet enregistrement ?");
    EXPECT_EQ(Stored("BdDiario", id, {"Descripcion"})["Descripcion"], "Visite");
}

// A new entry is enough here, as the colouring needs no stored row. Nothing is changed, so Cancel
// needs no answer queued.
TEST_F(DiaryEditorForm, TheFieldHoldingTheFocusIsColouredUntilItLeaves) {
    Run(emAdd, [&](TFormEditarDiario& form) {
        ExpectFocusColourFollows(form, form.edDescripcion, form.mNotas);
        form.BtnCancelar->click();
    });
}

TEST_F(DiaryEditorForm, TheSizeGripStaysInTheCornerWhenTheEditorIsResized) {
    Run(emAdd, [&](TFormEditarDiario& form) {
        ExpectSizeGripStaysInTheCorner(form);
        form.BtnCancelar->click();
    });
}

TEST_F(DiaryEditorForm, ThePageNamesStandOnRowsUnderTheMultiLineOption) {
    for (const bool multiLine : {true, false}) {
        // Set before the editor opens, so that it comes up under the option. The second round uses
        // the same editor object and checks that turning the option off takes effect as well.
        Comun::Options().chbTabsInfoMultilinea = multiLine;
        Run(emAdd, [&](TFormEditarDiario& form) {
            ExpectPageNamesFollowTheMultiLineOption(*form.PageControl, multiLine);
            form.BtnCancelar->click();
        });
    }
    // The options are shared beyond this test, so the value is put back for those that follow.
    Comun::Options().chbTabsInfoMultilinea = false;
}

}  // namespace
}  // namespace vesora::testing

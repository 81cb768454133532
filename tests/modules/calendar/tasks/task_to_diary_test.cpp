// A finished task turned into a diary entry: what the entry takes, its
// notes and attachments, and the tables left whole after a failure.
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QPushButton>

#include "data/forms/memo_handlers.h"
#include "modules/calendar/common/record_to_diary.h"
#include "modules/calendar/tasks/form_mover_tarea_diario.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/modules/calendar/tasks/task_fixture.h"

namespace vesora::testing {
namespace {

// Runs a finished task through the move to a diary entry, both on TRecordToDiary directly and
// through the TFormMoverTareaDiario dialog. FinishedTask stores the task with one history row and
// one attachment row and leaves the task cursor on it, because the mover is given the dataset and
// not a key. Answers go into Boxes before the step that asks for them, and the tables are read
// back afterwards. Rows of BdHistorial and BdBlobs name their owner by pFuncion and pRegistro: 4
// with the task's key before a move, 6 with the entry's key after it.
class TaskToDiary : public TTasksTest {
protected:
    // The times passed to AddTask fall on 20 January, while FechaIni and FechaFin fall on 21 and
    // 22. An expected date of 22 January can therefore only come from FechaFin.
    std::int32_t FinishedTask() {
        // Zero bytes sit inside the picture, so a copy that treated it as zero-terminated text
        // would stop after two bytes and fail the comparison.
        const std::vector<std::uint8_t> picture{0xFF, 0xD8, 0x00, 0x01, 0x00, 0xFF, 0xD9};
        const std::int32_t task = AddTask(At(2027, 1, 20, 9, 0), At(2027, 1, 20, 10, 0),
                                          {{"Descripcion", "Rapport annuel"},
                                           {"Notas", "Envoyé au comité"},
                                           {"Imagen", Variant(picture)},
                                           {"Estado", Variant(2)},
                                           {"FechaIni", When(At(2027, 1, 21, 9, 0))},
                                           {"FechaFin", When(At(2027, 1, 22, 17, 0))},
                                           {"NumHistoriales", Variant(1)}});
        // This single row agrees with the NumHistoriales of 1 stored on the task.
        Insert("BdHistorial", {{{"pFuncion", Variant(4)}, {"pRegistro", Variant(task)}, {"sDescripcion", "Appel"}}});
        Insert("BdBlobs", {{{"pFuncion", Variant(4)}, {"pRegistro", Variant(task)}, {"TipoBlob", Variant(2)}}});
        // Leaves the cursor on the new task, which is the record the mover will take from Tasks().
        EXPECT_TRUE(Tasks().Locate("IdRegistro", Variant(task), {}));
        return task;
    }
};

TEST_F(TaskToDiary, TheEntryTakesTheTasksDateNotesAttachmentsAndPictureWhole) {
    const std::int32_t task = FinishedTask();
    TRecordToDiary move(*Module, Tasks(), Data("QryDiario"), TaskDiarySource);
    move.Show();
    // The date text starts with a space; the dialog's edTareaTerminada shows the same leading
    // space.
    EXPECT_EQ(move.RecordDateText().substr(0, 1), " ");
    Boxes.Answers = {true};
    ASSERT_EQ(move.Accept(Boxes, {}), TRecordToDiary::TResult::Moved);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].message, "Désirez-vous supprimer cette tâche et le mettre dans le journal ?");
    move.Close();

    const std::int32_t entry = move.DiaryId();
    EXPECT_EQ(Count("BdTareas"), 0);
    // FechaFin is 22 January at 17:00 and the entry's Fecha is 22 January at 00:00, so only the
    // day is carried over.
    EXPECT_EQ(Stored("BdDiario", entry, {"Fecha", "Descripcion", "Notas", "NumHistoriales"}),
              (std::map<std::string, std::string>{{"Fecha", "2027-01-22 00:00:00"},
                                                  {"Descripcion", "Rapport annuel"},
                                                  {"Notas", "Envoyé au comité"},
                                                  {"NumHistoriales", "1"}}))
        << "a finished task's key date is its real end";
    auto diary = Table("BdDiario");
    diary->Open();
    ASSERT_TRUE(diary->Locate("IdRegistro", Variant(entry), {}));
    EXPECT_EQ(diary->FieldByName("Imagen")->Value().AsBytes(), (std::vector<std::uint8_t>{0xFF, 0xD8, 0x00, 0x01, 0x00, 0xFF, 0xD9}));
    diary->Close();
    // One row before and one row after, now owned by {6, entry} instead of {4, task}: the history
    // changes owner and is not duplicated.
    EXPECT_EQ(Owners("BdHistorial"), (std::vector<std::pair<int, int>>{{6, entry}}));
    EXPECT_EQ(Owners("BdBlobs"), (std::vector<std::pair<int, int>>{{6, entry}}));
    EXPECT_NE(task, 0);
}

TEST_F(TaskToDiary, AFailureAfterTheDeleteLeavesBothTablesAsTheyWere) {
    const std::int32_t task = FinishedTask();
    // The exception is raised once the task row has been deleted, the point where a half-done move
    // would lose the task.
    Tasks().AfterDelete = [](TDataSet*) { throw std::runtime_error("coupure"); };
    std::string reported;
    TRecordToDiary move(*Module, Tasks(), Data("QryDiario"), TaskDiarySource);
    move.Show();
    Boxes.Answers = {true};
    // Accept does not let the exception out. It hands it to the callback with a text for the user
    // and returns Failed.
    EXPECT_EQ(move.Accept(Boxes, [&](std::exception_ptr, const std::string& text) { reported = text; }),
              TRecordToDiary::TResult::Failed);
    move.Close();
    EXPECT_EQ(reported, "Erreur après avoir déplacé une tâche vers le journal");
    EXPECT_EQ(Count("BdDiario"), 0);
    EXPECT_EQ(Stored("BdTareas", task, {"Estado"})["Estado"], "2") << "the task is still there";
    // The owners must be back to {4, task}; a row left at 6 would point to a diary entry that does
    // not exist.
    EXPECT_EQ(Owners("BdHistorial"), (std::vector<std::pair<int, int>>{{4, task}}));
    EXPECT_EQ(Owners("BdBlobs"), (std::vector<std::pair<int, int>>{{4, task}}));
}

TEST_F(TaskToDiary, CancelLeavesTheDiaryQueryFilteredAsFound) {
    FinishedTask();
    TDataSet& diary = Data("QryDiario");
    diary.Open();
    // A filter set by the caller before the move, which the mover has to give back as it found it.
    diary.SetFilter("Descripcion = 'x'");
    diary.SetFiltered(true);
    {
        // The mover lives in its own block and Close is not called, so the checks after the block
        // see the query once the mover has been destroyed.
        TRecordToDiary move(*Module, Tasks(), diary, TaskDiarySource);
        move.Show();
        // Show switches the caller's filter off while the entry is being prepared.
        EXPECT_FALSE(diary.Filtered());
        EXPECT_TRUE(move.CanAccept());
        Boxes.Answers = {false};
        EXPECT_EQ(move.Accept(Boxes, {}), TRecordToDiary::TResult::Declined);
    }
    EXPECT_TRUE(diary.Filtered());
    // Browse state shows that the insert prepared for the entry is no longer pending on the shared
    // query.
    EXPECT_EQ(diary.State(), dsBrowse);
    EXPECT_EQ(Count("BdDiario"), 0);
    EXPECT_EQ(Count("BdTareas"), 1);
}

TEST_F(TaskToDiary, TheDialogShowsTheTasksDateAndMovesItInFrench) {
    const std::int32_t task = FinishedTask();
    TFormMoverTareaDiario form(*Module, Tasks(), Data("QryDiario"));
    Boxes.Answers = {true};
    // The handler is registered before Execute, since it has to act on the dialog while Execute is
    // still running.
    ui::testing::Fakes().Dialogs.ExpectDialog("FormMoverTareaDiario", [&](QDialog& shown) {
        auto& dialog = static_cast<TFormMoverTareaDiario&>(shown);
        EXPECT_EQ(dialog.windowTitle(), "Déplacer une tâche dans le journal");
        EXPECT_EQ(dialog.edTareaTerminada->text(), " 22/01/2027");
        EXPECT_EQ(dialog.edFecha->text(), "22/01/2027");
        // Changed before accepting, so the stored entry must hold the edited text and not the
        // task's own "Rapport annuel".
        dialog.edDescripcion->setText("Rapport annuel remis");
        dialog.BtnAceptar->click();
    });
    EXPECT_EQ(form.Execute(), QDialog::Accepted);
    ui::testing::Fakes().Dialogs.Verify();
    EXPECT_EQ(Count("BdTareas"), 0);
    auto diary = Table("BdDiario");
    diary->Open();
    ASSERT_EQ(diary->RecordCount(), 1);
    EXPECT_EQ(diary->FieldByName("Descripcion")->AsString(), "Rapport annuel remis");
    diary->Close();
    EXPECT_EQ(Owners("BdHistorial").size(), 1u);
    EXPECT_NE(task, 0);
}

// The prepared entry is only given up after the question, whichever way the
// user closes; the entry cannot be moved without its date; the notes have
// the memo menu of every other record window.
TEST_F(TaskToDiary, EveryCloseAsksAndTheDateCannotBeLeftBlank) {
    FinishedTask();
    TFormMoverTareaDiario form(*Module, Tasks(), Data("QryDiario"));
    ui::testing::Fakes().Dialogs.ExpectDialog("FormMoverTareaDiario", [&](QDialog& shown) {
        auto& dialog = static_cast<TFormMoverTareaDiario&>(shown);
        EXPECT_NE(MemoDataSource(*dialog.mNotas), nullptr);
        dialog.edFecha->setText("");
        EXPECT_FALSE(dialog.BtnAceptar->isEnabled()) << "no entry without its date";
        // One No for each of the three ways of closing tried below; an empty queue afterwards
        // shows that all three were used.
        Boxes.Answers = {false, false, false};
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible()) << "Escape asked, Non keeps the dialog";
        dialog.close();
        EXPECT_TRUE(dialog.isVisible()) << "the close box asked, Non keeps the dialog";
        dialog.BtnCancelar->click();
        EXPECT_TRUE(dialog.isVisible()) << "Annuler asked, Non keeps the dialog";
        EXPECT_TRUE(Boxes.Answers.empty()) << "one question for each way";
        Boxes.Answers = {true};
        // The same key that was refused above closes the dialog once the answer is Yes, and
        // Execute then returns Rejected.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(form.Execute(), QDialog::Rejected);
    ui::testing::Fakes().Dialogs.Verify();
    EXPECT_EQ(Count("BdTareas"), 1);
    EXPECT_EQ(Count("BdDiario"), 0);
}

}  // namespace
}  // namespace vesora::testing

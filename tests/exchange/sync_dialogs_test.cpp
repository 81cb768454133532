// The synchronisation dialogs as the user meets them: the options restored
// and kept, the state that follows the direction, a run to its results, a
// handheld that is not there, the question with its highlighted rows and
// its four answers, and the table of counters. With VESORA_SYNC_SCREENSHOTS
// naming a folder, the dialog and the question are saved there as pictures
// (run under Xvfb for the review).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "exchange/handheld_sync_dialog.h"
#include "exchange/sync_dialogs.h"
#include "foundation/forms/radio_group.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/exchange/handheld_fixture.h"

namespace vesora::testing {
namespace {

using namespace Exchange;

// The tests work on the dialogs over the fixture's module, message boxes and handheld. Message
// boxes take their replies from Boxes.Answers, while dialogs are answered by the handlers
// registered with ExpectDialog, so both must be prepared before the click that starts a run.
class SyncDialogs : public THandheldSyncTest {
protected:
    // The check runs after each test, so a dialog that was expected but never opened fails the
    // test without a line of its own.
    void TearDown() override { ui::testing::Fakes().Dialogs.Verify(); }

    // The dialog is shown without waiting for an answer, so the test can click its controls. The
    // caller owns it and decides when it goes.
    std::unique_ptr<TFormSincronizarPDA> Dialog() {
        auto form = MakeForm<TFormSincronizarPDA>(*Module, Boxes, Services());
        form->show();
        return form;
    }
    // The cell must have been filled: an empty position has no item, and the pointer is used
    // without a check.
    static std::string Cell(QTableWidget* list, int row, int column) {
        return list->item(row, column)->text().toStdString();
    }
    // Bold type is what marks a cell in both the question and the results, so the font is enough
    // to tell.
    static bool Highlighted(QTableWidget* list, int row, int column) { return list->item(row, column)->font().bold(); }
};

TEST_F(SyncDialogs, TheOptionsComeBackAndTheDirectionDecidesWhatMayBeChosen) {
    TOptionRecord& record = Comun::Options();
    // This option is switched on in both tests that write options for the dialog to take up.
    record.chbParamVentanas = true;
    TSyncOptions saved;
    saved.Alarms = false;
    saved.Mode = smHandheldToComputer;
    saved.Conflict = scChangeComputer;
    saved.MarkedOnly = true;
    saved.CreateOnComputer = true;
    WriteSyncOptions(saved, record);
    {
        auto form = Dialog();
        EXPECT_EQ(form->windowTitle().toStdString(), "Synchronisation avec le Pocket PC");
        EXPECT_FALSE(form->chbAvisos->isChecked());
        EXPECT_TRUE(form->rbPDAPc->isChecked());
        EXPECT_TRUE(form->rbRegMarcados->isChecked());
        EXPECT_EQ(form->rgConflicto->ItemIndex(), scChangeComputer);
        struct TState {
            QRadioButton* Mode;
            QLabel* Label;
            // The three flags say what each direction allows: creating records on the handheld,
            // creating them on the computer, and choosing a conflict rule. A one-way copy creates
            // only on the receiving side and needs no rule; both ways allows all three.
            bool OnHandheld, OnComputer, Rule;
        } states[] = {{form->rbPDAPc, form->Label2, false, true, false},
                      {form->rbPcPDA, form->Label1, true, false, false},
                      {form->rbSincronizar, form->Label3, true, true, true}};
        // The last entry is the two-way direction, so that is the one left checked when the dialog
        // closes and the one read back at the end.
        for (const auto& state : states) {
            // A click on the label checks its direction.
            QTest::mouseClick(state.Label, Qt::LeftButton);
            EXPECT_TRUE(state.Mode->isChecked()) << state.Label->text().toStdString();
            EXPECT_TRUE(state.Label->font().bold());
            EXPECT_EQ(form->chbCrearRegistrosPDA->isEnabled(), state.OnHandheld);
            EXPECT_EQ(form->chbCrearRegistrosPC->isEnabled(), state.OnComputer);
            EXPECT_EQ(form->rgConflicto->isEnabled(), state.Rule);
        }
        // Without the variable the pointer is null and no picture is written.
        if (const char* folder = std::getenv("VESORA_SYNC_SCREENSHOTS")) {
            std::filesystem::create_directories(folder);
            form->grab().save(QString::fromStdString(std::string(folder) + "/sync_dialog.png"));
        }
        // Without any module there is nothing to start.
        for (QCheckBox* box : {form->chbDirecciones, form->chbAvisos, form->chbTareas}) box->setChecked(false);
        EXPECT_FALSE(form->BtnAceptar->isEnabled());
        // One checked module is enough to allow the start. Tasks stays checked and contacts
        // unchecked, which is what the options read back below must show.
        form->chbTareas->setChecked(true);
        EXPECT_TRUE(form->BtnAceptar->isEnabled());
        // Cancelling gives up the run but not the choices: the options are kept on this way out as
        // well.
        form->BtnCancelar->click();
    }
    const TSyncOptions kept = ReadSyncOptions(record);
    EXPECT_EQ(record.HandheldSaved.Get(), 255);
    EXPECT_EQ(kept.Mode, smBothWays);
    EXPECT_FALSE(kept.Contacts);
    EXPECT_TRUE(kept.Tasks);
}

TEST_F(SyncDialogs, ARunEndsWithItsCountersAndClosesTheDialog) {
    Insert("BdDirecc", {{{"NOMBRE", Variant("Anne")}}, {{"NOMBRE", Variant("Bruno")}}});
    auto form = Dialog();
    form->rbPcPDA->click();
    // The one queued reply says yes to the question asked before copying.
    Boxes.Answers = {true};
    std::vector<std::string> cells;
    ui::testing::Fakes().Dialogs.ExpectDialog("FormSincronizarPDAResultados", [&](QDialog& dialog) {
        auto& results = static_cast<TFormSincronizarPDAResultados&>(dialog);
        EXPECT_EQ(results.windowTitle().toStdString(), "Résultat de la synchronisation");
        EXPECT_EQ(results.ListViewDirecciones->horizontalHeaderItem(0)->text().toStdString(), "Adresses");
        // Three lists with three rows and two counter columns give 18 cells, read row by row. A
        // cell's place is list * 6 + row * 2 + column - 1.
        for (QTableWidget* list : {results.ListViewDirecciones, results.ListViewAvisos, results.ListViewTareas})
            for (int row = 0; row < 3; ++row)
                for (int column = 1; column < 3; ++column) cells.push_back(Cell(list, row, column));
        results.BtnAceptar->click();
    });
    // The results dialog opens and is answered within this click, so its handler had to be
    // registered before.
    form->BtnAceptar->click();
    EXPECT_EQ(Boxes.Shown.at(0).message, "Voulez-vous copier des données de l'ordinateur vers le Pocket PC ?");
    // New, modified, errors; computer then handheld: two contacts added on the handheld.
    std::vector<std::string> expected(18, "-");
    // Index 1 is list 0, row 0, column 2: contacts, new, on the handheld. The other 17 cells show
    // a dash.
    expected[1] = "2";
    EXPECT_EQ(cells, expected);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(HandheldRecords(THandheldDatabaseKind::Contacts).size(), 2);
}

TEST_F(SyncDialogs, AHandheldThatIsNotThereKeepsTheDialogOpen) {
    // Removing the handheld's folder stands for a device that is not connected.
    std::filesystem::remove_all(HandheldPath());
    auto form = Dialog();
    Boxes.Answers = {true};
    form->BtnAceptar->click();
    // The first box is the question before the start and the second the failure message. The count
    // is asserted because the next line indexes the second one.
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[1].message, "Le Pocket PC n'a pas pu être détecté");
    EXPECT_TRUE(form->isVisible());
    // The bar is back at 0 and the controls are usable, so the user can try again without
    // reopening the dialog.
    EXPECT_EQ(form->ProgressBar->value(), 0);
    EXPECT_TRUE(form->BtnAceptar->isEnabled());
    EXPECT_TRUE(form->PanelDatos->isEnabled());
}

TEST_F(SyncDialogs, CancellingFromTheQuestionStopsTheRunAndStillShowsTheResults) {
    Insert("BdTareas", {{{"Descripcion", Variant("Un")}, {"Prioridad", Variant(1)}, {"Notas", Variant("ordinateur")},
                         {"FechaEspIni", Variant::FromDateTime(EncodeDate(2031, 3, 3))},
                         {"FechaEspFin", Variant::FromDateTime(EncodeDate(2031, 3, 5))}}});
    TSyncOptions options = Options(smComputerToHandheld, false);
    options.Contacts = options.Alarms = false;
    // The first run puts the task on the handheld. Its notes are then changed there, so the two
    // sides no longer agree and the next run has something to ask.
    ASSERT_TRUE(Run(options));
    PyEdit(FileOf(THandheldDatabaseKind::Tasks), 1, {HandheldProperty::Notes, 5, QString(QByteArray("pocket").toHex())},
           Tick());
    Comun::Options().chbParamVentanas = true;
    options.Mode = smBothWays;
    options.Conflict = scAsk;
    WriteSyncOptions(options, Comun::Options());
    const double lastTime = Comun::Options().HandheldLastTasks.Get();
    // The first run must have recorded a time; otherwise the comparison at the end could pass with
    // 0 on both sides.
    ASSERT_GT(lastTime, 0);
    auto form = Dialog();
    Boxes.Answers = {true, false, true};  // start; Non, then Oui to the cancel question
    ui::testing::Fakes().Dialogs.ExpectDialog("FormSincronizarPDAConsulta", [&](QDialog& dialog) {
        auto& question = static_cast<TFormSincronizarPDAConsulta&>(dialog);
        EXPECT_EQ(question.windowTitle().toStdString(), "Résolvez 1 conflits en Tâche : \"Un\"");
        question.BtnCancelar->click();
        // The answer stays at its harmless value until the cancelling is confirmed, so the first
        // click, answered with no, changes nothing.
        EXPECT_EQ(question.Answer, saChangeNeither) << "Non keeps the question open";
        question.BtnCancelar->click();
        EXPECT_EQ(question.Answer, saCancel);
    });
    // The results are still shown after a cancelled run, so this second dialog needs its own
    // handler.
    ui::testing::Fakes().Dialogs.ExpectDialog("FormSincronizarPDAResultados",
                                              [](QDialog& dialog) { dialog.accept(); });
    form->BtnAceptar->click();
    EXPECT_TRUE(form->isVisible()) << "a cancelled run keeps the dialog open";
    EXPECT_EQ(form->ProgressBar->value(), 0);
    EXPECT_EQ(Comun::Options().HandheldLastTasks.Get(), lastTime) << "a cancelled pass keeps the last time";
}

TEST_F(SyncDialogs, TheQuestionHighlightsEveryDifferenceAndCountsThoseBeyondCase) {
    const std::vector<std::string> labels = {"Nom", "Société", "Téléphone"};
    const std::vector<std::string> desktop = {"Anne Lefèvre", "l'atelier", "01 02"};
    const std::vector<std::string> handheld = {"Anne Lefèvre", "L'Atelier", "01 03"};
    // Row 0 is equal, row 1 differs only in case and row 2 differs in a digit, so the count is 1.
    // The highlighting below is stricter and marks rows 1 and 2.
    EXPECT_EQ(CountDifferingRows(desktop, handheld), 1);
    TSyncConflict conflict{labels, desktop, handheld, CountDifferingRows(desktop, handheld), 2, "Anne Lefèvre"};
    ui::testing::Fakes().Dialogs.ExpectDialog("FormSincronizarPDAConsulta", [&](QDialog& dialog) {
        auto& question = static_cast<TFormSincronizarPDAConsulta&>(dialog);
        EXPECT_EQ(question.windowTitle().toStdString(), "Résolvez 1 conflits en Adresse : \"Anne Lefèvre\"");
        QTableWidget* list = question.ListView;
        ASSERT_EQ(list->rowCount(), 3);
        EXPECT_EQ(list->horizontalHeaderItem(2)->text().toStdString(), "Valeur dans le Pocket PC");
        EXPECT_EQ(Cell(list, 1, 1), "l'atelier");
        EXPECT_FALSE(Highlighted(list, 0, 1));
        EXPECT_TRUE(Highlighted(list, 1, 1)) << "a difference of case alone is shown";
        EXPECT_TRUE(Highlighted(list, 2, 0));
        EXPECT_EQ(list->item(2, 0)->foreground().color(), QColor(0, 0, 128));
        EXPECT_EQ(list->item(2, 2)->foreground().color(), QColor(Qt::red));
        // The close box does not answer.
        QCloseEvent close;
        // The event is delivered at once, and a close event starts out accepted, so finding it
        // refused shows that the dialog turned it down.
        QCoreApplication::sendEvent(&question, &close);
        EXPECT_FALSE(close.isAccepted());
        if (const char* folder = std::getenv("VESORA_SYNC_SCREENSHOTS")) {
            std::filesystem::create_directories(folder);
            question.grab().save(QString::fromStdString(std::string(folder) + "/conflict_dialog.png"));
        }
        // This button is what ends the question; the answer it stands for comes back from
        // AskSyncConflict below.
        question.BtnPDA->click();
    });
    EXPECT_EQ(AskSyncConflict(conflict, Boxes, nullptr), saChangeHandheld);

    // The two other buttons are tried in turn with the same conflict, each in a new dialog.
    // Cancelling has its own test, as it asks for confirmation first.
    for (const auto& [button, answer] : {std::pair{"BtnOrdenador", saChangeComputer}, std::pair{"BtnNinguno", saChangeNeither}}) {
        ui::testing::Fakes().Dialogs.ExpectDialog("FormSincronizarPDAConsulta", [&](QDialog& dialog) {
            dialog.findChild<QPushButton*>(button)->click();
        });
        EXPECT_EQ(AskSyncConflict(conflict, Boxes, nullptr), answer) << button;
    }
}

TEST_F(SyncDialogs, TheResultsShowDashesForNothingAndErrorsInBoldRed) {
    auto form = MakeForm<TFormSincronizarPDAResultados>();
    // The counters lie in one row, six for each module, so a place is the module times 6 plus the
    // counter. They are set after the dialog is made and before it is shown, so that the tables
    // can take them up.
    form->Counters[smAlarms * 6 + scHandheldErrors] = 3;
    form->Counters[smTasks * 6 + scDesktopModified] = 12;
    form->show();
    EXPECT_EQ(Cell(form->ListViewDirecciones, 0, 1), "-");
    EXPECT_EQ(Cell(form->ListViewAvisos, 2, 0), "Erreurs de synchronisation");
    EXPECT_EQ(Cell(form->ListViewAvisos, 2, 2), "3");
    EXPECT_TRUE(Highlighted(form->ListViewAvisos, 2, 2));
    EXPECT_EQ(form->ListViewAvisos->item(2, 2)->foreground().color(), QColor(Qt::red));
    // The computer's cell in the same row has no errors, so the marking applies to a single cell
    // and not to its row.
    EXPECT_FALSE(Highlighted(form->ListViewAvisos, 2, 1));
    EXPECT_EQ(Cell(form->ListViewTareas, 1, 1), "12");
    // A count above zero is not marked by itself: 12 modified records stay in plain type, unlike
    // the 3 errors.
    EXPECT_FALSE(Highlighted(form->ListViewTareas, 1, 1));
    EXPECT_EQ(form->size(), QSize(420, 310));
}

}  // namespace
}  // namespace vesora::testing

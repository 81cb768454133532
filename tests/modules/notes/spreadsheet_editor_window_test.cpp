// The spreadsheet editor as a user meets it: a record's workbook added,
// edited, viewed, refused when damaged; the close results; a disk save while
// on a record; the selection box, summaries, the insert-cells dialog, the
// redo list and the stored settings.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <fstream>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>

#include "foundation/options/comun.h"
#include "modules/notes/form_editar_hoja_calc.h"
#include "options/option_fixture.h"
#include "platform/db/field.h"
#include "platform/sheet/xls_file.h"
#include "platform/ui/testing/ui_test.h"
#include "scripted_boxes.h"
#include "temp_folder.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::notes {
namespace {

using ui::testing::Fakes;

class SpreadsheetEditorWindow : public ui::testing::UiTest {
protected:
    // Folder is declared before dataHome_, so its path exists when the variable is set. Keep that
    // order: it also means dataHome_ is destroyed before the folder.
    SpreadsheetEditorWindow() : dataHome_("XDG_DATA_HOME", Folder.Path()) {
        Comun::Initialize(Environment, Boxes);
        Avisos::InstallBoxes(&Boxes);
        // StoreBook and the tests append their values in this column order.
        Blobs.Structure = {{"TipoBlob", ftInteger}, {"pFuncion", ftInteger}, {"pRegistro", ftInteger},
                           {"sNombre", ftString, 40}, {"Blob", ftBlob}};
        Blobs.Open();
    }
    ~SpreadsheetEditorWindow() override {
        // Avisos holds the address of Boxes, a member destroyed right after this body, so the
        // pointer is withdrawn first.
        Avisos::InstallBoxes(nullptr);
        Comun::Finalize();
    }

    // Runs the editor on record (2, id); `use` sees it shown and loaded.
    bool Edit(TSheetMode mode, int id, std::function<void(TFormEditarHojaCalc&)> use, TDataSet* table = nullptr) {
        Fakes().Dialogs.ExpectDialog("FormEditarHojaCalc", [use](QDialog& d) {
            // Delivers what was posted while the window was being shown, so that loading queued
            // there has run before the test looks at the editor.
            QCoreApplication::sendPostedEvents();
            use(static_cast<TFormEditarHojaCalc&>(d));
        });
        // The 2 is matched with pFuncion and the id with pRegistro; without a table of its own, a
        // test works on Blobs.
        return EditarHojaCalcBd(0, "Dupont", {}, {}, mode, table ? table : &Blobs, 2, id);
    }

    void StoreBook(int id, const std::string& a1) {
        sheet::TWorkbook book;
        book.Sheet(0).At(0, 0).Value = sheet::TValue::Of(a1);
        std::vector<uint8_t> bytes = sheet::WriteXls(book);
        // The bytes go into a string by iterators, since XLS data contains zeros that would cut
        // short a string built from a plain pointer.
        Blobs.AppendRecordValues({Variant(2), Variant(2), Variant(id), Variant(""),
                                  Variant(std::string(bytes.begin(), bytes.end()))});
    }
    std::string RowBlob(int id) {
        // Locate moves the table's cursor, and the field is then read from the row it stands on.
        // Tests that read fields afterwards depend on that position.
        EXPECT_TRUE(Blobs.Locate("pRegistro", Variant(std::int32_t(id)), {}));
        return Blobs.FieldByName("Blob")->AsString();
    }
    static std::string Caption(const TFormEditarHojaCalc& e) { return e.windowTitle().toStdString(); }

    testing::TTempFolder Folder;
    testing::TFakeEnvironment Environment;
    testing::TScriptedBoxes Boxes;
    testing::TMemoryDataSet Blobs;

private:
    testing::TScopedEnv dataHome_;
};

TEST_F(SpreadsheetEditorWindow, ARecordWithoutASheetIsAddedAsARow) {
    EXPECT_TRUE(Edit(TSheetMode::Add, 14, [](TFormEditarHojaCalc& e) {
        EXPECT_EQ(Caption(e), "Éditer la feuille de calcul en BD [Dupont]");
        // Saving is offered only once there is something to save; the edit below is what enables
        // it.
        EXPECT_FALSE(e.AccSalvarCerrar->isEnabled());
        // Setting data through the view's model takes the path of a typed cell: the text "42" is
        // stored as the number 42.
        e.cxSSBook.View()->model()->setData(e.cxSSBook.View()->model()->index(0, 0), "42", Qt::EditRole);
        EXPECT_EQ(Caption(e), "Éditer la feuille de calcul en BD [Dupont] (modifiée)");
        ASSERT_TRUE(e.AccSalvarCerrar->isEnabled());
        // Saves the row and closes the window with OK, so Edit returns true.
        e.AccSalvarCerrar->trigger();
    }));
    ASSERT_EQ(Blobs.StoredRowCount(), 1);
    EXPECT_EQ(Blobs.FieldByName("TipoBlob")->AsInteger(), 2);
    EXPECT_EQ(Blobs.FieldByName("pFuncion")->AsInteger(), 2);
    EXPECT_EQ(Blobs.FieldByName("pRegistro")->AsInteger(), 14);
    EXPECT_EQ(Blobs.FieldByName("sNombre")->AsString(), "");
    std::string stored = RowBlob(14);
    EXPECT_EQ(sheet::ReadXls(reinterpret_cast<const uint8_t*>(stored.data()), stored.size()).Sheet(0).Find(0, 0)->Value,
              sheet::TValue::Of(42.0));
    // Adding, saving and closing must go through without a question or a warning.
    for (const auto& box : Boxes.Shown) ADD_FAILURE() << "unexpected box: " << box.message;
}

TEST_F(SpreadsheetEditorWindow, CloseResultsFollowWhatWasLeftUnsaved) {
    StoreBook(15, "avant");
    // Nothing changed: closes with OK.
    EXPECT_TRUE(Edit(TSheetMode::Edit, 15, [](TFormEditarHojaCalc& e) {
        EXPECT_EQ(e.cxSSBook.Commands().CellText(0, 0), "avant");
        e.AccCerrar->trigger();
    }));
    // Changed, "Non" keeps the window open, "Oui" discards: Cancel.
    EXPECT_FALSE(Edit(TSheetMode::Edit, 15, [this](TFormEditarHojaCalc& e) {
        e.cxSSBook.View()->model()->setData(e.cxSSBook.View()->model()->index(0, 0), "après", Qt::EditRole);
        // The replies are used in order: the first close is refused and the window stays, the
        // second is agreed to and the changes are dropped.
        Boxes.Answers = {false, true};
        e.AccCerrar->trigger();
        EXPECT_TRUE(e.isVisible());
        e.AccCerrar->trigger();
        EXPECT_FALSE(e.isVisible());
    }));
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[0].message, "La feuille de calcul a été modifiée.\r\rVoulez-vous ANNULER les changements et quitter?");
    EXPECT_TRUE(Boxes.LastDefaultSecond);
    // RowBlob returns a new string each time; both live until the end of the full expression, so
    // the pointer stays valid while ReadXls runs.
    EXPECT_EQ(sheet::ReadXls(reinterpret_cast<const uint8_t*>(RowBlob(15).data()), RowBlob(15).size())
                  .Sheet(0).Find(0, 0)->Value,
              sheet::TValue::Of(std::string("avant")));
}

TEST_F(SpreadsheetEditorWindow, ViewModeAndADamagedRowAreReadOnly) {
    StoreBook(16, "lu");
    EXPECT_TRUE(Edit(TSheetMode::View, 16, [](TFormEditarHojaCalc& e) {
        EXPECT_EQ(Caption(e), "Voir la feuille de calcul en BD [Dupont]");
        EXPECT_EQ(e.cxSSBook.Commands().CellText(0, 0), "lu");
        QAbstractItemModel* model = e.cxSSBook.View()->model();
        EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
        EXPECT_FALSE(e.dxBarMerge->isEnabled());
        EXPECT_FALSE(e.Summaries[0]->isEnabled());
        // Freezing marks a sheet modified when it can be edited; in view mode it must not, or
        // closing would ask a question.
        e.FreezeRows->trigger();
        EXPECT_FALSE(e.State.Modified());
        e.AccCerrar->trigger();
    }));

    // A row another writer made that we cannot read opens read-only after the
    // warning; nothing can be saved over it.
    Blobs.AppendRecordValues({Variant(2), Variant(2), Variant(17), Variant(""), Variant("pas un classeur")});
    EXPECT_TRUE(Edit(TSheetMode::Edit, 17, [](TFormEditarHojaCalc& e) {
        EXPECT_EQ(Caption(e), "Voir la feuille de calcul en BD [Dupont]");
        QAbstractItemModel* model = e.cxSSBook.View()->model();
        EXPECT_FALSE(model->setData(model->index(0, 0), "1", Qt::EditRole));
        EXPECT_FALSE(e.AccSalvarCerrar->isEnabled());
        // Triggered from code although disabled: the check on RowBlob(17) below proves that the
        // stored bytes survive it.
        e.AccSalvarCerrar->trigger();
        e.AccCerrar->trigger();
    }));
    // One box, the warning on load. The refused edit leaves the state unmodified, so closing asks
    // nothing.
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].message,
              "Des données invalides ou incompatibles ont été trouvées dans la feuille de calcul de la base de données.");
    EXPECT_EQ(RowBlob(17), "pas un classeur");
    // The rows of records 16 and 17: the attempt to save did not append a third.
    EXPECT_EQ(Blobs.StoredRowCount(), 2);
}

// A book whose second sheet is declared a chart sheet: the reader keeps the
// first sheet and marks the book incomplete.
std::string BookWithAChartSheet() {
    sheet::TWorkbook book;
    book.Sheet(0).At(0, 0).Value = sheet::TValue::Of(std::string("gardé"));
    // The damage is done to a second sheet so that the first one stays readable and can be
    // compared.
    book.Sheets.push_back(std::make_unique<sheet::TSheet>("Graphe"));
    const std::vector<uint8_t> written = sheet::WriteXls(book);
    std::string bytes(written.begin(), written.end());
    // The sheet's entry: offset (4), visibility, kind, name length, flags, name.
    const std::size_t name = bytes.find(std::string("G\0r\0a\0p\0h\0e\0", 12));
    EXPECT_NE(name, std::string::npos);
    EXPECT_EQ(bytes[name - 3], 0) << "a worksheet";
    // Counting back from the name: flags at -1, name length at -2, kind at -3. Turning the kind
    // from 0 to 2 declares a chart sheet and leaves all lengths and offsets as they were.
    bytes[name - 3] = 2;
    // Makes sure the altered byte has the intended effect, so that the test using this book does
    // not pass for another reason.
    EXPECT_TRUE(sheet::ReadXls(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).Incomplete);
    return bytes;
}

TEST_F(SpreadsheetEditorWindow, ABookReadWithoutSomeOfItsPartsOpensReadOnly) {
    const std::string kept =
        "Cette feuille de calcul contient des éléments que nous ne pouvons pas conserver (graphiques, macros ou "
        "formules partagées).\r\rElle est ouverte en lecture seule pour qu'ils ne soient pas perdus.";
    const std::string stored = BookWithAChartSheet();
    Blobs.AppendRecordValues({Variant(2), Variant(2), Variant(30), Variant(""), Variant(stored)});
    EXPECT_TRUE(Edit(TSheetMode::Edit, 30, [](TFormEditarHojaCalc& e) {
        EXPECT_EQ(Caption(e), "Voir la feuille de calcul en BD [Dupont]");
        EXPECT_EQ(e.cxSSBook.Commands().CellText(0, 0), "gardé");
        QAbstractItemModel* model = e.cxSSBook.View()->model();
        EXPECT_FALSE(model->setData(model->index(1, 0), "1", Qt::EditRole));
        // This button adds a sheet, a change to the structure that a read-only book must refuse
        // like a cell edit.
        EXPECT_FALSE(e.dxBarButton47->isEnabled());
        EXPECT_FALSE(e.AccSalvarCerrar->isEnabled());
        e.AccSalvarCerrar->trigger();
        e.AccCerrar->trigger();
    }));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].message, kept);
    EXPECT_EQ(RowBlob(30), stored) << "the row is left as its writer made it";

    // Viewing says nothing: nothing could be lost.
    EXPECT_TRUE(Edit(TSheetMode::View, 30, [](TFormEditarHojaCalc& e) { e.AccCerrar->trigger(); }));
    EXPECT_EQ(Boxes.Shown.size(), 1u);

    // The same file opened from the disk.
    const std::string path = Folder / "graphe.xls";
    std::ofstream(path, std::ios::binary) << stored;
    // Queued ahead of the editor although it opens from inside it: the handlers must all be in
    // place before the editor runs.
    Fakes().Dialogs.ExpectDialog("DlgAbrirHoja", [path](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(QString::fromStdString(path));
        d.accept();
    });
    Fakes().Dialogs.ExpectDialog("FormEditarHojaCalc", [](QDialog& d) {
        auto& e = static_cast<TFormEditarHojaCalc&>(d);
        e.AccAbrir->trigger();
        // For a book on disk the caption keeps "Éditer" even though it is read-only, unlike the
        // record above; the refused edit and the disabled save show the real state.
        EXPECT_EQ(Caption(e), "Éditer la feuille de calcul sur le disque [graphe.xls]");
        QAbstractItemModel* model = e.cxSSBook.View()->model();
        EXPECT_FALSE(model->setData(model->index(0, 0), "1", Qt::EditRole));
        EXPECT_FALSE(e.AccGuardar->isEnabled());
        e.AccCerrar->trigger();
    });
    // With no table the editor works on files, starting from an empty book.
    EXPECT_TRUE(EditarHojaCalcBd(0, "", {}, {}, TSheetMode::Edit, nullptr, 0, 0));
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[1].message, kept);
}

// The selection can be drawn like the other cells; the menu items that do
// nothing to the book are offered disabled.
TEST_F(SpreadsheetEditorWindow, TheSelectionCanBeHiddenAndShown) {
    EXPECT_TRUE(Edit(TSheetMode::View, 31, [](TFormEditarHojaCalc& e) {
        QTableView* view = e.cxSSBook.View();
        // Kept before hiding, to check that showing the selection again restores the very same
        // colour.
        const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
        e.dxBarButton49->trigger();
        EXPECT_FALSE(e.SelectionShown);
        // The selection is hidden by giving it the background colour of ordinary cells.
        EXPECT_EQ(view->palette().color(QPalette::Active, QPalette::Highlight),
                  view->palette().color(QPalette::Active, QPalette::Base));
        e.dxBarButton48->trigger();
        EXPECT_TRUE(e.SelectionShown);
        EXPECT_EQ(view->palette().color(QPalette::Active, QPalette::Highlight), highlight);
        for (QAction* a : {e.dxBarRecalc, e.dxBarComments, e.dxBarButton46}) EXPECT_FALSE(a->isEnabled());
        e.AccCerrar->trigger();
    }));
}

TEST_F(SpreadsheetEditorWindow, SavingToDiskOnARecordStaysModified) {
    const std::string path = Folder / "copie.xls";
    Fakes().Dialogs.ExpectDialog("DlgSalvarHoja", [&](QDialog& d) {
        auto& dialog = static_cast<QFileDialog&>(d);
        dialog.selectFile(QString::fromStdString(path));
        d.accept();
    });
    EXPECT_FALSE(Edit(TSheetMode::Add, 18, [this](TFormEditarHojaCalc& e) {
        // The formula goes into B2, so the file read back below must hold its result, 42, and not
        // just the text.
        e.cxSSBook.View()->model()->setData(e.cxSSBook.View()->model()->index(1, 1), "=2*21", Qt::EditRole);
        e.AccGuardarComo->trigger();
        // The copy is written, but the record still lacks the sheet, so the caption keeps its mark
        // and closing must ask.
        EXPECT_EQ(Caption(e), "Éditer la feuille de calcul en BD [Dupont] (modifiée)");
        Boxes.Answers = {true};
        e.AccCerrar->trigger();
    }));
    EXPECT_EQ(sheet::LoadXlsFile(path).Sheet(0).Find(1, 1)->Value, sheet::TValue::Of(42.0));
    // The folder of the saved file is remembered in the options. The table stays empty, since the
    // changes to the record were given up.
    EXPECT_EQ(Comun::Options().SpreadsheetLastFolder.Get(), Folder.Path());
    EXPECT_EQ(Blobs.StoredRowCount(), 0);
}

TEST_F(SpreadsheetEditorWindow, DiskWorkOpensFilesAndAsksBeforeDiscarding) {
    sheet::TWorkbook book;
    book.Sheet(0).At(2, 1).Value = sheet::TValue::Of(7.5);
    sheet::SaveXlsFile(book, Folder / "budget.xls");
    std::ofstream(Folder / "faux.xls") << "pas un classeur";
    // Every dialog is expected before the editor runs: the script must not
    // grow while one of its dialogs is being answered.
    for (const char* name : {"budget.xls", "faux.xls"}) {
        // The path is captured by value because the loop variable is gone when the handler runs.
        // The two handlers share a dialog name and are used in order, budget.xls first.
        Fakes().Dialogs.ExpectDialog("DlgAbrirHoja", [path = Folder / name](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(QString::fromStdString(path));
            d.accept();
        });
    }
    Fakes().Dialogs.ExpectDialog("FormEditarHojaCalc", [&](QDialog& d) {
        auto& e = static_cast<TFormEditarHojaCalc&>(d);
        EXPECT_EQ(Caption(e), "Éditer la feuille de calcul sur le disque");
        e.AccAbrir->trigger();
        EXPECT_EQ(Caption(e), "Éditer la feuille de calcul sur le disque [budget.xls]");
        // The number 7.5 is shown for editing with a decimal comma.
        EXPECT_EQ(e.cxSSBook.Commands().CellText(2, 1), "7,5");
        EXPECT_EQ(e.LoadingProgress->value(), 100);
        EXPECT_FALSE(e.LoadingPanel->isVisible());
        // Opened since the last load: the next open must be agreed to.
        Boxes.Answers = {false};
        // Refused before the file dialog appears, so the handler for faux.xls is still waiting for
        // the next attempt.
        e.AccAbrir->trigger();
        Boxes.Answers = {true};
        e.AccAbrir->trigger();
        // Agreeing gives up the open book: after the failed read the cell that held 7,5 is empty.
        EXPECT_EQ(e.cxSSBook.Commands().CellText(2, 1), "");
        EXPECT_FALSE(e.LoadingPanel->isVisible()) << "a failed read hides the panel too";
        Boxes.Answers = {true};
        e.AccNuevo->trigger();
        EXPECT_EQ(Caption(e), "Éditer la feuille de calcul sur le disque");
        e.AccCerrar->trigger();
    });
    EXPECT_TRUE(EditarHojaCalcBd(0, "", {}, {}, TSheetMode::Edit, nullptr, 0, 0));
    // In order: the refused question, the accepted one, the error about faux.xls, and the question
    // before a new book. Closing that new, untouched book adds none.
    ASSERT_EQ(Boxes.Shown.size(), 4u);
    EXPECT_NE(Boxes.Shown[0].message.find("ouvrir une nouvelle feuille"), std::string::npos);
    EXPECT_EQ(Boxes.Shown[2].message,
              "Des données invalides ou incompatibles ont été trouvées dans ce fichier :\r\r" + Folder / "faux.xls");
    EXPECT_NE(Boxes.Shown[3].message.find("éditer une nouvelle feuille"), std::string::npos);
}

TEST_F(SpreadsheetEditorWindow, SelectionSummariesAndTheRedoList) {
    EXPECT_FALSE(Edit(TSheetMode::Add, 19, [this](TFormEditarHojaCalc& e) {
        e.Select({2, 2, 2, 2});
        EXPECT_EQ(e.dxBarCombo->text().toStdString(), "            C3");
        e.Select({0, 0, 4, 2});
        EXPECT_EQ(e.dxBarCombo->text().toStdString(), "      A1 x C5");
        e.cxSSBook.View()->selectAll();
        // The whole sheet is 256 columns by 65536 rows, and this text is long enough to need no
        // padding.
        EXPECT_EQ(e.dxBarCombo->text().toStdString(), "A1 x IV65536");

        QAbstractItemModel* model = e.cxSSBook.View()->model();
        for (int r = 1; r <= 4; ++r) model->setData(model->index(r, 1), QString::number(r), Qt::EditRole);
        e.Select({1, 1, 4, 1});
        e.Summaries[0]->trigger();
        EXPECT_EQ(e.cxSSBook.Commands().CellText(5, 1), "=SUM(B2:B5)");
        // The cell shows the result, 1 + 2 + 3 + 4, while CellText above gives the formula.
        EXPECT_EQ(model->data(model->index(5, 1), Qt::DisplayRole).toString(), "10");

        // No row under the last one: refused with a message, nothing written.
        e.Select({65530, 3, 65535, 3});
        e.Summaries[0]->trigger();
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_NE(Boxes.Shown[0].message.find("aucune ligne"), std::string::npos);

        // Takes back the sum, then the last typed number. The refused summary left no step of its
        // own, or the formula would not be reached so soon.
        e.actUndo->trigger();
        e.actUndo->trigger();
        // The list is filled when the menu is about to show; the signal is emitted by hand because
        // the menu is never opened here.
        emit e.ComboRedo->aboutToShow();
        // Two undone steps and a last line that tells how many will be redone.
        ASSERT_EQ(e.ComboRedo->actions().size(), 3);
        // Pointing at the second entry includes the ones above it, so the last line counts 2.
        e.ComboRedo->actions()[1]->hover();
        EXPECT_EQ(e.ComboRedo->actions()[2]->text().toStdString(), "Répéter 2 actions");
        // Redoes both steps, the typed 4 and then the sum, which brings the formula back.
        e.ComboRedo->actions()[1]->trigger();
        EXPECT_EQ(e.cxSSBook.Commands().CellText(5, 1), "=SUM(B2:B5)");

        Boxes.Answers = {true};
        e.AccCerrar->trigger();
    }));
}

TEST_F(SpreadsheetEditorWindow, SheetsAddedRenamedAndDeleted) {
    // Refused names each with the rule they break, then a name that is kept.
    const std::pair<const char*, const char*> refused[] = {
        {"", "Le nom de la feuille ne peut pas être vide."},
        {"feuille 2", "Une autre feuille porte déjà le nom « feuille 2 »."},
        {"Budget: 2026", "Le nom de la feuille ne peut contenir aucun des caractères / \\ [ ] ? : *."},
    };
    // One handler for each rename attempt, in the order the editor will ask. A refused name needs
    // a new attempt, as the dialog does not reopen by itself.
    for (const char* name : {refused[0].first, refused[1].first, refused[2].first, "Budget"}) {
        Fakes().Dialogs.ExpectDialog("RenameSheet", [name](QDialog& d) {
            static_cast<QInputDialog&>(d).setTextValue(name);
            d.accept();
        });
    }
    EXPECT_FALSE(Edit(TSheetMode::Add, 24, [this](TFormEditarHojaCalc& e) {
        e.dxBarButton47->trigger();
        EXPECT_EQ(e.cxSSBook.SheetCount(), 2);
        // The added sheet becomes the active one, so the test goes back to sheet 0 before
        // renaming.
        EXPECT_EQ(e.cxSSBook.ActiveSheet(), 1);
        e.cxSSBook.SetActiveSheet(0);
        for (int i = 0; i < 4; ++i) e.dxBarButton43->trigger();
        EXPECT_EQ(e.cxSSBook.Book().Sheet(0).Name, "Budget");
        // Deletes the active sheet, "Budget", and the other one moves to index 0.
        e.dxBarButton40->trigger();
        EXPECT_EQ(e.cxSSBook.SheetCount(), 1);
        EXPECT_EQ(e.cxSSBook.Book().Sheet(0).Name, "Feuille 2");
        e.dxBarButton40->trigger();  // the last sheet stays
        EXPECT_EQ(e.cxSSBook.SheetCount(), 1);
        Boxes.Answers = {true};
        e.AccCerrar->trigger();
    }));
    // The three refusals and the question on closing. Deleting a sheet asks nothing, and keeping
    // the last one is silent.
    ASSERT_EQ(Boxes.Shown.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Boxes.Shown[i].message, refused[i].second) << refused[i].first;
}

TEST_F(SpreadsheetEditorWindow, FreezingAndTheInsertCellsDialog) {
    // The same form serves insertion and deletion and differs in its title. It opens on rbRw, so
    // the handler has to pick rbShiftRw to move only the cells of the selection.
    Fakes().Dialogs.ExpectDialog("FormEditarHojaCalcModif", [](QDialog& d) {
        auto& form = static_cast<TFormEditarHojaCalcModif&>(d);
        EXPECT_EQ(form.windowTitle(), "Insert");
        EXPECT_TRUE(form.rbRw->isChecked());
        form.rbShiftRw->setChecked(true);
        form.BtnAceptar->click();
    });
    Fakes().Dialogs.ExpectDialog("FormEditarHojaCalcModif", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Delete");
        static_cast<TFormEditarHojaCalcModif&>(d).BtnCancelar->click();
    });
    EXPECT_FALSE(Edit(TSheetMode::Add, 20, [this](TFormEditarHojaCalc& e) {
        // Freezing rows marks the sheet modified and changes nothing else.
        const std::vector<uint8_t> before = sheet::WriteXls(e.cxSSBook.Book());
        e.FreezeRows->trigger();
        EXPECT_TRUE(e.State.Modified());
        EXPECT_EQ(sheet::WriteXls(e.cxSSBook.Book()), before);

        // The default sizes reach the book and the view.
        e.dxBarSpinEdit1->setValue(12);
        e.dxBarSpinEdit2->setValue(30);
        EXPECT_EQ(e.cxSSBook.Book().DefaultColumnWidth, 12);
        // A height of 30 points is 600 twentieths of a point; at 15 of these to a pixel, the row
        // is 40 pixels high.
        EXPECT_EQ(e.cxSSBook.View()->rowHeight(40), 600 / 15);
        EXPECT_TRUE(e.State.Modified());

        QAbstractItemModel* model = e.cxSSBook.View()->model();
        model->setData(model->index(0, 0), "haut", Qt::EditRole);
        e.Select({0, 0, 0, 0});
        e.dxBarButton6->trigger();
        // Cells at and below the selection move down a row, so the text passes from A1 to A2.
        EXPECT_EQ(e.cxSSBook.Commands().CellText(1, 0), "haut");
        EXPECT_EQ(e.cxSSBook.Commands().CellText(0, 0), "");
        e.dxBarButton7->trigger();
        // The deletion dialog was cancelled, so nothing moved back.
        EXPECT_EQ(e.cxSSBook.Commands().CellText(1, 0), "haut");
        Boxes.Answers = {true};
        e.AccCerrar->trigger();
    }));
}

TEST_F(SpreadsheetEditorWindow, CellFormatDialogFormatsTheSelectionAndIsKeptInTheFile) {
    Fakes().Dialogs.ExpectDialog("FormFormatoCeldas", [](QDialog& d) {
        auto& form = static_cast<TFormFormatoCeldas&>(d);
        EXPECT_EQ(form.cbNumero->currentText(), "Standard");
        // Picked by its text; it must reach the cell as number format 2, both in the book and in
        // the stored file.
        form.cbNumero->setCurrentText("0,00");
        form.cbHorizontal->setCurrentText("Centre");
        form.chbAjustar->setChecked(true);
        form.BtnAceptar->click();
    });
    Fakes().Dialogs.ExpectDialog("FormFormatoCeldas", [](QDialog& d) {
        static_cast<TFormFormatoCeldas&>(d).BtnCancelar->click();
    });
    EXPECT_TRUE(Edit(TSheetMode::Add, 23, [](TFormEditarHojaCalc& e) {
        QAbstractItemModel* model = e.cxSSBook.View()->model();
        model->setData(model->index(0, 0), "3.14159", Qt::EditRole);
        e.Select({0, 0, 1, 1});
        e.dxBarButton31->trigger();
        // B2 was in the formatted range but never typed in, so this shows that blank cells take
        // the format too.
        e.Select({1, 1, 1, 1});
        const auto format = e.cxSSBook.Commands().CellFormat();
        EXPECT_EQ(format.NumberFormat, 2);
        EXPECT_EQ(format.HAlign, sheet::THAlign::Centre);
        EXPECT_TRUE(format.Wrap);
        // Typed with a point, shown with a comma and rounded to two decimals; the value itself is
        // not what the format changes.
        EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), "3,14");
        e.dxBarButton31->trigger();  // cancelled: nothing changes
        EXPECT_EQ(e.cxSSBook.Commands().CellFormat().NumberFormat, 2);
        e.AccSalvarCerrar->trigger();
    }));
    // Read back from the stored row, so the format has to survive writing and reading the XLS
    // bytes.
    const std::string stored = RowBlob(23);
    const sheet::TWorkbook read = sheet::ReadXls(reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
    const sheet::TCellStyle& style = read.Styles.at(read.Sheet(0).Find(0, 0)->Style);
    EXPECT_EQ(style.Format, 2);
    EXPECT_EQ(style.HAlign, sheet::THAlign::Centre);
    EXPECT_TRUE(style.Wrap);
}

TEST_F(SpreadsheetEditorWindow, PrintingGetsTheTitleAndThePrintArea) {
    std::vector<std::pair<std::string, std::optional<sheet::TRange>>> printed;
    std::vector<report::TQRPage> pages;
    // Stands in for printing and records what it would receive. It captures local vectors by
    // reference, so it must be removed before the test ends.
    SpreadsheetPrinting().PrintOrPreview = [&](TWorkbookBook&, const std::string& title,
                                               const std::optional<sheet::TRange>& area, const report::TQRPage& page,
                                               bool) {
        printed.push_back({title, area});
        pages.push_back(page);
    };
    // The page set-up: cancelled, then landscape A4 with wider margins.
    Fakes().Dialogs.ExpectDialog("FormConfigurarPagina", [](QDialog& d) { d.reject(); });
    Fakes().Dialogs.ExpectDialog("FormConfigurarPagina", [](QDialog& d) {
        auto& form = static_cast<TFormConfigurarPagina&>(d);
        EXPECT_TRUE(form.rbVertical->isChecked());
        EXPECT_EQ(form.cbPapel->currentText().toStdString(), "Lettre");
        EXPECT_DOUBLE_EQ(form.edDerecha->value(), 12.7);
        form.cbPapel->setCurrentIndex(0);
        form.rbHorizontal->setChecked(true);
        form.edIzquierda->setValue(20);
        // The field cuts 500 down to its maximum, which is why the pages below have a bottom
        // margin of 50.
        form.edInferior->setValue(500);  // past the limit: the largest margin
        form.BtnAceptar->click();
    });
    EXPECT_TRUE(Edit(TSheetMode::Add, 22, [this](TFormEditarHojaCalc& e) {
        e.AccConfigurarPagina->trigger();
        // Printed between the cancelled and the accepted set-up, so pages[0] shows the untouched
        // defaults: Letter, portrait, margins of 12.7.
        e.AccVistaPrevia->trigger();
        e.AccConfigurarPagina->trigger();
        // One cell as the print area must be confirmed.
        e.Select({1, 1, 1, 1});
        // The answer refuses the one-cell area, so no area is set and the command to clear it
        // stays disabled.
        Boxes.Answers = {false};
        e.AccDefinirZona->trigger();
        EXPECT_FALSE(e.AccAnularZona->isEnabled());
        e.Select({0, 0, 3, 2});
        e.AccDefinirZona->trigger();
        EXPECT_TRUE(e.AccAnularZona->isEnabled());
        e.AccImprimir->trigger();
        e.AccAnularZona->trigger();
        e.AccImprimir->trigger();
        // Neither the page set-up nor the print area marks the sheet modified: the window closes
        // with OK and no question.
        e.AccCerrar->trigger();
    }));
    SpreadsheetPrinting() = {};
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[0].first, "Feuille de Calcul en BD [Dupont]");
    EXPECT_FALSE(printed[0].second);
    EXPECT_EQ(printed[1].second, (sheet::TRange{0, 0, 3, 2}));
    EXPECT_FALSE(printed[2].second);
    EXPECT_EQ(pages[0].Orientation, report::TQROrientation::poPortrait) << "a cancelled set-up changes nothing";
    EXPECT_EQ(pages[0].PaperSize, report::TQRPaperSize::Letter);
    EXPECT_DOUBLE_EQ(pages[0].LeftMargin, 12.7);
    // Both later printouts use the accepted set-up; the right margin was not edited and keeps its
    // 12.7.
    for (std::size_t i = 1; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].PaperSize, report::TQRPaperSize::A4);
        EXPECT_EQ(pages[i].Orientation, report::TQROrientation::poLandscape);
        EXPECT_EQ(pages[i].LeftMargin, 20);
        EXPECT_EQ(pages[i].BottomMargin, 50);
        EXPECT_DOUBLE_EQ(pages[i].RightMargin, 12.7);
    }
    // The question about the single cell, then the notice given when the larger area is set.
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[1].message, "Seulement la surface d'impression sélectionnée sera montrée sur les rapports.");
}

TEST_F(SpreadsheetEditorWindow, SettingsAreStoredOnCloseAndAnUnwrittenBlockIgnored) {
    TOptionRecord& options = Comun::Options();
    options.chbParamVentanas = true;
    // With Saved at 0 the block counts as never written, so the ShowGrid value set next to it is
    // ignored and the editor opens with the grid shown.
    options.Spreadsheet.Saved = 0;
    options.Spreadsheet.ShowGrid = false;
    EXPECT_TRUE(Edit(TSheetMode::Add, 21, [](TFormEditarHojaCalc& e) {
        EXPECT_TRUE(e.dxBarButton10->isChecked());
        EXPECT_TRUE(e.cxSSBook.View()->showGrid());
        e.dxBarButton10->setChecked(false);
        e.dxBarButton3->setChecked(true);
        EXPECT_FALSE(e.cxSSBook.View()->showGrid());
        e.AccCerrar->trigger();
    }));
    // Closing writes the block and marks it with 255, though the sheet itself was not changed.
    EXPECT_EQ(options.Spreadsheet.Saved, 255);
    EXPECT_FALSE(options.Spreadsheet.ShowGrid);
    EXPECT_TRUE(options.Spreadsheet.ShowFormulas);
    EXPECT_TRUE(Edit(TSheetMode::Add, 21, [](TFormEditarHojaCalc& e) {
        // This time the block is marked as written, so the second editor starts with the grid
        // hidden and formulas shown.
        EXPECT_FALSE(e.cxSSBook.View()->showGrid());
        EXPECT_TRUE(e.cxSSBook.ShowFormulas);
        // One editor at a time.
        EXPECT_FALSE(EditarHojaCalcBd(0, "", {}, {}, TSheetMode::View, nullptr, 0, 0));
        e.AccCerrar->trigger();
    }));
}

}  // namespace
}  // namespace vesora::notes

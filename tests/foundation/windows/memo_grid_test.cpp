// The memo grid editor: column widths as a table, rows added, deleted and
// moved as a user would, blank rows dropped, protected cells masked and kept
// from the clipboard, extra commands, and memos that load and save back
// unchanged (read back by the memo format's own readers).
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "foundation/forms/form_appearance.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/windows/memo_grid.h"
#include "foundation/windows/memo_grid_rules.h"
#include "platform/db/field.h"
#include "windows_fixture.h"

namespace vesora {
namespace {

using GridMemoNoDevExp::ReadMemoAll;
using GridMemoNoDevExp::TDataSetMemo;
using ui::testing::Answer;
using ui::testing::Fakes;

// Tests the memo grid from its width arithmetic up to the shown widget. The fixture puts a grid
// over the memo field of a one-record table; a test fills the memo with SetMemo, acts through the
// form's actions or the view, and checks the rows or the memo written back by SaveToMemo. A memo
// is a run of cells, each closed by \r and cut into rows by the number of columns. The grid takes
// up the table's edit state at Reload, so tests that change rows call Notes.Edit() and then
// Reload() first.
TEST(MemoGridRules, ColumnWidths) {
    // With 600 pixels and 5 rows the widths add up to 560: 22 go to the numbering column and 18
    // more are held back, and 30% of 560 is 168. With one row the sum is 542. At 30 pixels nothing
    // is left to share.
    struct {
        std::vector<int> percents;
        int client, rows;
        std::vector<int> widths;
    } cases[] = {
        {{30, 25, 15, 15, 15}, 600, 5, {168, 140, 84, 84, 84}},
        {{50, 50}, 600, 5, {281, 279}},
        // Fewer than 2 rows: 18 pixels less to share.
        {{50, 50}, 600, 1, {272, 270}},
        // A grid too narrow for anything: no width below 0.
        {{50, 50}, 30, 5, {0, 0}},
    };
    // 22 is the width of the numbering column, which the shown grid is checked to have as well.
    for (const auto& c : cases) EXPECT_EQ(GridMemo::FitColumnWidths(c.percents, c.client, 22, c.rows), c.widths);
    // 100 of 400 is 25% and 300 of 400 is 75%; the second list is the fallback.
    EXPECT_EQ(GridMemo::PercentsFromWidths({100, 300}, {50, 50}), (std::vector<int>{25, 75}));
    EXPECT_EQ(GridMemo::PercentsFromWidths({0, 0}, {40, 60}), (std::vector<int>{40, 60})) << "a sum of 0 keeps them";
    // "été123" is six characters but eight bytes in UTF-8, so the six stars are not a byte count.
    EXPECT_EQ(GridMemo::MaskedText("été123"), "******");
}

// Builds a window with a panel and, through Make, the grid on it. The window owns the panel as its
// Qt child. The grid is declared after the window, so it is destroyed first, while its panel still
// exists.
class MemoGrid : public testing::WindowsTest {
protected:
    MemoGrid() {
        OpenNotes({{"Dupont", ""}});
        form.resize(640, 300);
        panel = new QWidget(&form);
        panel->setObjectName("PanelTelefonos");
        // Shown at once, because the tests look for visible editors and measure the viewport.
        form.show();
    }
    // Builds the usual three-column grid. The font record and the layout go in as pointers, so
    // they must stay alive while the grid uses them, and font_ has to be set before the call.
    void Make(std::vector<int> protectedColumns = {}, std::function<bool()> permission = nullptr,
              std::vector<TMemoCommand> commands = {}, TGridColumnsLayout* layout = nullptr) {
        tGridMemo::TOptions options;
        options.Titles = {"Numéro", "Type", "Note"};
        options.WidthPercents = {40, 30, 30};
        options.ProtectedColumns = std::move(protectedColumns);
        options.Permission = std::move(permission);
        options.ExtraCommands = std::move(commands);
        options.OnChange = [this](QObject*) { ++changes; };
        options.Layout = layout;
        options.FontRecord = font_;
        // The new grid is built before the assignment destroys an old one, so a test that makes
        // several resets the old one first.
        grid = std::make_unique<tGridMemo>(panel, Notes, "Notes", 3, options);
    }
    // Stores the text as a saved record and loads it. The table is out of edit state afterwards,
    // and rows not yet saved to the memo are replaced.
    void SetMemo(const std::string& text) {
        Notes.Edit();
        Notes.FieldByName("Notes")->SetAsString(text);
        Notes.Post();
        grid->Reload();
    }
    // Reads the field's current value, so it also sees an edit that is not posted yet.
    std::string Memo() { return Notes.FieldByName("Notes")->AsString(); }
    TMemoRowModel& Rows() { return *grid->Form().Tabla; }
    QTableView& View() { return *grid->Form().DBGrid; }
    // Column 0 is the numbering; the memo's own columns start at 1, while rows count from 0.
    std::vector<std::string> Column(int column) {
        std::vector<std::string> out;
        for (int r = 0; r < Rows().RowCount(); ++r) out.push_back(Rows().Cell(r, column));
        return out;
    }

    QWidget form;
    QWidget* panel;
    std::unique_ptr<tGridMemo> grid;
    // Counts OnChange calls; a test sets it to 0 just before the step it measures.
    int changes = 0;
    const TFontSetting* font_ = nullptr;
};

// The widths the shown grid gives its columns when its client area is 600
// pixels wide with 5 rows, and after the user dragged a column and the grid
// was resized again.
TEST_F(MemoGrid, TheShownGridFitsItsColumnsToItsWidth) {
    struct {
        std::vector<int> percents;
        std::vector<int> widths;
    } cases[] = {{{30, 25, 15, 15, 15}, {168, 140, 84, 84, 84}}, {{50, 50}, {281, 279}}};
    for (const auto& c : cases) {
        const int columns = int(c.percents.size());
        tGridMemo::TOptions options;
        options.WidthPercents = c.percents;
        grid = std::make_unique<tGridMemo>(panel, Notes, "Notes", columns, options);
        std::string memo;
        // Each cell gets its own number, row 2 column 3 giving 23, and the five rows match the row
        // count used in the rules test.
        for (int row = 1; row <= 5; ++row)
            for (int k = 1; k <= columns; ++k) memo += std::to_string(row * 10 + k) + "\r";
        SetMemo(memo);
        ASSERT_EQ(Rows().RowCount(), 5);
        // Size the panel so the grid's client area is 600 pixels wide.
        for (int settle = 0; settle < 3 && View().viewport()->width() != 600; ++settle) {
            // Pending layout events run first, or the width measured could be an old one.
            QCoreApplication::processEvents();
            panel->resize(panel->width() + 600 - View().viewport()->width(), 250);
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(View().viewport()->width(), 600);
        ASSERT_EQ(View().columnWidth(0), 22);
        std::vector<int> widths;
        for (int k = 1; k <= columns; ++k) widths.push_back(View().columnWidth(k));
        EXPECT_EQ(widths, c.widths);
        grid.reset();
    }

    // A column dragged wider by the user: its share is kept at the next
    // resize, and restoring the widths brings the given shares back.
    tGridMemo::TOptions options;
    options.WidthPercents = {50, 50};
    grid = std::make_unique<tGridMemo>(panel, Notes, "Notes", 2, options);
    SetMemo("1\ra\r2\rb\r3\rc\r");
    QCoreApplication::processEvents();
    // 150 and 450 of 600 are 25% and 75%, the shares expected after the resize below.
    View().setColumnWidth(1, 150);
    View().setColumnWidth(2, 450);
    panel->resize(panel->width() + 100, panel->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->Form().Percents(), (std::vector<int>{25, 75}));
    // At 25 to 75 the second column is three times as wide; testing for twice leaves room for
    // rounding.
    EXPECT_LT(View().columnWidth(1) * 2, View().columnWidth(2));
    grid->Form().AccRestaurarColumnas->trigger();
    EXPECT_EQ(grid->Form().Percents(), (std::vector<int>{50, 50}));
    // Two pixels are allowed because an even split gives 281 and 279 in a 600-pixel grid.
    EXPECT_LE(std::abs(View().columnWidth(1) - View().columnWidth(2)), 2);
}

TEST_F(MemoGrid, AnUntouchedMemoSavesBackUnchangedWhateverItsCellLengths) {
    std::string accented, imported;
    // 250 letters of two bytes each make 500 bytes in UTF-8, and the imported cell has 1000, so a
    // cell cut at a shorter length would show in the comparison.
    for (int i = 0; i < 250; ++i) accented += "é";
    for (int i = 0; i < 1000; ++i) imported += char('a' + i % 26);
    // Nine cells in three rows of three. The three \r at the end close the imported text and two
    // empty cells, which must survive the round trip.
    const std::string memo = "01 23 45\rFixe\r\r" + accented + "\rPortable\rla nuit\r" + imported + "\r\r\r";
    Make();
    SetMemo(memo);
    ASSERT_EQ(Rows().RowCount(), 3);
    EXPECT_EQ(Rows().Cell(1, 1), accented);
    EXPECT_EQ(Rows().Cell(2, 1), imported);
    // The record must be in edit state before SaveToMemo writes to its field.
    Notes.Edit();
    grid->SaveToMemo();
    EXPECT_EQ(Memo(), memo);
    Notes.Post();
}

TEST_F(MemoGrid, DeletingTheThirdOfFiveRowsRenumbersAndStaysOnTheFourth) {
    Make();
    SetMemo("1\ra\r\r2\rb\r\r3\rc\r\r4\rd\r\r5\re\r\r");
    ASSERT_EQ(Rows().RowCount(), 5);
    EXPECT_EQ(grid->Form().toolTip().toStdString(), "5 enregistrements");
    Notes.Edit();
    grid->Reload();
    EXPECT_TRUE(grid->Form().toolTip().isEmpty()) << "no hint while the owner is edited";
    View().setCurrentIndex(Rows().index(2, 1));
    // The question quotes the row's cells joined by a space, with the empty third one left out.
    Fakes().Dialogs.Expect("Voulez-vous SUPPRIMER cet enregistrement ?\r\r\"3 c\"", Answer::First);
    changes = 0;
    grid->Form().AccBorrar->trigger();
    EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "2", "4", "5"}));
    // Positions run from 1 without gaps, so the former fourth and fifth rows become 3 and 4.
    for (int r = 0; r < 4; ++r) EXPECT_EQ(Rows().PositionOfRow(r), r + 1);
    EXPECT_EQ(grid->GetKeyColumnValue(), "4");
    EXPECT_EQ(changes, 1);
    // Answering No keeps the row.
    Fakes().Dialogs.Expect("SUPPRIMER", Answer::Second);
    grid->Form().AccBorrar->trigger();
    EXPECT_EQ(Rows().RowCount(), 4);

    // Up and down exchange positions; the saved memo follows the new order.
    grid->Form().AccSubir->trigger();
    EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "4", "2", "5"}));
    EXPECT_EQ(grid->GetKeyColumnValue(), "4");
    // Two steps down carry "4" past "2" and "5" to the end.
    grid->Form().AccBajar->trigger();
    grid->Form().AccBajar->trigger();
    EXPECT_EQ(Column(1), (std::vector<std::string>{"1", "2", "5", "4"}));
    grid->SaveToMemo();
    std::vector<std::string> lines;
    TDataSetMemo memo(Notes);
    // The cells come back as one flat list, three per row, so row order and empty cells are both
    // checked.
    ReadMemoAll(memo, "Notes", 3, {}, lines, nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"1", "a", "", "2", "b", "", "5", "e", "", "4", "d", ""}));
}

// Enter in the open cell editor goes to the next column, and from the last
// column to a new row at the end; a save with the editor still open keeps
// its text.
TEST_F(MemoGrid, EnterWalksTheCellsAndNothingTypedIsLost) {
    Make();
    SetMemo("1\ra\rx\r");
    Notes.Edit();
    grid->Reload();
    View().setFocus();
    // Types into a cell of the last row and ends with the given key. A failed ASSERT here leaves
    // the lambda, not the whole test.
    auto typeIn = [&](int column, const char* text, Qt::Key key) {
        View().setCurrentIndex(Rows().index(Rows().RowCount() - 1, column));
        View().edit(View().currentIndex());
        QLineEdit* editor = nullptr;
        // Earlier editors may still be children of the view until they are deleted, so the visible
        // one is taken.
        for (auto* e : View().findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        ASSERT_TRUE(editor) << column;
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, key);
        // Lets queued events run, so that the commit and the move to the next cell are done before
        // the caller checks them.
        QCoreApplication::processEvents();
    };
    typeIn(1, "2", Qt::Key_Return);
    EXPECT_EQ(View().currentIndex().column(), 2);
    EXPECT_EQ(Rows().Cell(0, 1), "2");
    typeIn(3, "fin", Qt::Key_Return);
    ASSERT_TRUE(Rows().Inserting()) << "a row appended at the end";
    // The view's count includes the row being inserted, although nothing has been typed in it.
    ASSERT_EQ(Rows().rowCount(), 2);
    EXPECT_EQ(View().currentIndex().row(), 1);
    EXPECT_EQ(View().currentIndex().column(), 1);
    EXPECT_EQ(Rows().Cell(0, 3), "fin");
    // The new row is left blank: leaving the grid drops it.
    grid->Form().PostRow();
    EXPECT_EQ(Rows().RowCount(), 1);
    grid->SaveToMemo();
    EXPECT_EQ(Memo(), "2\ra\rfin\r");

    // Saved while a cell editor is still open (the owner's save button
    // leaves the focus where it was): the text typed so far is saved.
    View().setCurrentIndex(Rows().index(0, 2));
    View().edit(View().currentIndex());
    QLineEdit* editor = nullptr;
    for (auto* e : View().findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
    ASSERT_TRUE(editor);
    editor->selectAll();
    // The comma and the space are plain cell text; cells are separated by \r.
    QTest::keyClicks(editor, "b, c");
    // No Enter was pressed, so the save itself has to take the text from the open editor.
    grid->SaveToMemo();
    EXPECT_EQ(Memo(), "2\rb, c\rfin\r");
}

TEST_F(MemoGrid, ABlankRowIsDroppedWhenTheFocusLeaves) {
    Make();
    SetMemo("1\ra\r\r");
    Notes.Edit();
    grid->Reload();
    QLineEdit elsewhere(&form);
    elsewhere.show();
    View().setFocus();
    grid->Form().AccCrear->trigger();
    ASSERT_TRUE(Rows().Inserting());
    View().closePersistentEditor(View().currentIndex());
    // SetCell is given a column but no row: it writes to the row being inserted.
    Rows().SetCell(1, "   ");
    grid->Form().PostRow();
    EXPECT_EQ(Rows().RowCount(), 1) << "blank after trimming: dropped";
    grid->Form().AccCrear->trigger();
    Rows().SetCell(2, "nouveau");
    grid->Form().PostRow();
    EXPECT_EQ(Rows().RowCount(), 2);
    EXPECT_EQ(Rows().PositionOfRow(1), 2);
    // An existing row emptied by the user goes too.
    View().setCurrentIndex(Rows().index(0, 1));
    Rows().setData(Rows().index(0, 1), "", Qt::EditRole);
    // The third cell was empty already, so clearing these two leaves the whole row blank.
    Rows().setData(Rows().index(0, 2), " ", Qt::EditRole);
    grid->Form().PostRow();
    EXPECT_EQ(Column(2), (std::vector<std::string>{"nouveau"}));
    grid->SaveToMemo();
    // The empty first and third cells keep their closing \r, so the row still reads back as three
    // cells.
    EXPECT_EQ(Memo(), "\rnouveau\r\r");
}

TEST_F(MemoGrid, ProtectedCellsAreMaskedAndKeptFromTheClipboardWithoutPermission) {
    Make({3});
    SetMemo("01 23\rFixe\rsecret\r");
    EXPECT_EQ(Rows().headerData(3, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "[Note]");
    EXPECT_EQ(Rows().data(Rows().index(0, 3), Qt::DisplayRole).toString().toStdString(), "******");
    // The mask belongs to the display role; the edit role returns the stored text.
    EXPECT_EQ(Rows().data(Rows().index(0, 3), Qt::EditRole).toString().toStdString(), "secret");
    // A known text on the clipboard shows whether the copy below wrote anything.
    QGuiApplication::clipboard()->setText("avant");
    View().setCurrentIndex(Rows().index(0, 3));
    grid->Form().AccCopiar->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "avant") << "no callback: no copy";
    // With the owner in edit state, a paste that does nothing is due to the protection and not to
    // a read-only grid.
    Notes.Edit();
    grid->Reload();
    View().setCurrentIndex(Rows().index(0, 3));
    grid->Form().AccPegar->trigger();
    EXPECT_EQ(Rows().Cell(0, 3), "secret") << "no callback: no paste";
    // An unprotected cell copies and pastes.
    View().setCurrentIndex(Rows().index(0, 2));
    // The refused copy left "avant" on the clipboard, and that is what gets pasted.
    grid->Form().AccPegar->trigger();
    EXPECT_EQ(Rows().Cell(0, 2), "avant");
    View().setCurrentIndex(Rows().index(0, 1));
    grid->Form().AccCopiar->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "01 23");
}

TEST_F(MemoGrid, APermissionCallbackDecidesAboutProtectedCells) {
    bool allowed = false;
    // The callback captures the flag by reference, so the same grid can be refused first and
    // permitted later without being rebuilt.
    Make({3}, [&] { return allowed; });
    SetMemo("01 23\rFixe\rsecret\r");
    Notes.Edit();
    grid->Reload();
    View().setCurrentIndex(Rows().index(0, 3));
    EXPECT_EQ(View().currentIndex().column(), 1) << "refused: column 1 instead";
    allowed = true;
    View().setCurrentIndex(Rows().index(0, 3));
    EXPECT_EQ(View().currentIndex().column(), 3);
    grid->Form().AccCopiar->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "secret");
    // The numbering column is never selected.
    View().setCurrentIndex(Rows().index(0, 0));
    EXPECT_EQ(View().currentIndex().column(), 1);
}

TEST_F(MemoGrid, ExtraCommandsActOnTheCurrentRow) {
    QToolButton call, mail;
    call.setToolTip("Appeler|Appeler ce numéro");
    mail.setToolTip("Écrire");
    int calls = 0, mails = 0;
    QObject::connect(&call, &QToolButton::clicked, [&] { ++calls; });
    QObject::connect(&mail, &QToolButton::clicked, [&] { ++mails; });
    // Each command pairs a column number with a button. The menu entry takes its text from the
    // button's tool tip, up to the bar if there is one.
    Make({}, nullptr, {{1, &call}, {3, &mail}});
    SetMemo("\rFixe\rjean@exemple.fr\r");
    auto& f = grid->Form();
    EXPECT_EQ(f.OpcUsuario[0]->text().toStdString(), "Appeler");
    // Called directly because no popup is opened here; it sets the entries' states for the current
    // row.
    f.PreparePopup();
    EXPECT_TRUE(f.OpcUsuario[0]->isVisible());
    EXPECT_FALSE(f.OpcUsuario[0]->isEnabled()) << "its column is empty in this row";
    EXPECT_TRUE(f.OpcUsuario[1]->isEnabled());
    EXPECT_EQ(f.OpcUsuario[1]->toolTip().toStdString(), "jean@exemple.fr");
    EXPECT_EQ(f.OpcUsuario[1]->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Return));
    // Two commands were given, so the third slot stays hidden.
    EXPECT_FALSE(f.OpcUsuario[2]->isVisible());
    EXPECT_FALSE(f.AccCrear->isVisible()) << "only while the owner is edited";
    EXPECT_TRUE(f.AccRestaurarColumnas->isVisible());
    // A double click runs the first command whose column holds a value.
    emit f.DBGrid->doubleClicked(Rows().index(0, 1));
    EXPECT_EQ(mails, 1);
    EXPECT_EQ(calls, 0);
    // The entry runs its command through the button's clicked signal, so the count goes from 1 to
    // 2.
    f.OpcUsuario[1]->trigger();
    EXPECT_EQ(mails, 2);
}

TEST_F(MemoGrid, AnEmptyGridHasNoRowAndNoKey) {
    Make();
    EXPECT_EQ(grid->GetRecordCount(), 0);
    // -1 stands for "no current row", and the key is then an empty string.
    EXPECT_EQ(grid->GetCurrentRowId(), -1);
    EXPECT_EQ(grid->GetKeyColumnValue(), "");
    SetMemo("a\rb\rc\rd\re\rf\r");
    // LocateRow takes a row id, not a row index, so the id is looked up first.
    const int second = Rows().IdOfRow(1);
    grid->LocateRow(second);
    EXPECT_EQ(grid->GetCurrentRowId(), second);
    EXPECT_EQ(grid->GetColumnValue(2), "e");
}

TEST_F(MemoGrid, TheGridTakesTheFontRecordAtEveryReload) {
    TFontSetting font = UtilSistema::MakeFontRecord("DejaVu Serif", 13, fsItalic, 0x0000FF, 1);
    font_ = &font;
    Make();
    EXPECT_EQ(View().font().family(), "DejaVu Serif");
    EXPECT_EQ(View().font().pointSize(), 13);
    EXPECT_TRUE(View().font().italic());
    // A different font is set by hand to show that Reload applies the record again, not just the
    // construction.
    View().setFont(QFont("DejaVu Sans", 8));
    grid->Reload();
    EXPECT_EQ(View().font().family(), "DejaVu Serif");
    EXPECT_FALSE(View().horizontalHeader()->font().bold()) << "titles are never bold";
}

TEST_F(MemoGrid, TheColumnLayoutIsKeptAndComesBackWhileWindowParametersAreRemembered) {
    // The grid writes here when it closes, so it must be reset before this local goes out of
    // scope.
    TGridColumnsLayout layout{};
    Make({}, nullptr, {}, &layout);
    View().setColumnWidth(1, 50);
    View().setColumnWidth(2, 200);
    View().setColumnWidth(3, 120);
    grid.reset();
    ASSERT_TRUE(UtilSistema::LayoutOf(layout).CurrentValid()) << "closing the grid keeps its layout";
    EXPECT_EQ(UtilSistema::LayoutOf(layout).Width(2), 200);

    // Restored, the widths the user left become the percentages of the next fitting.
    struct {
        bool remember;
        std::vector<int> percents;
    } cases[] = {{true, {14, 54, 32}}, {false, {40, 30, 30}}};
    // 50, 200 and 120 of 370 give 14, 54 and 32 percent. The remembering case runs first, while
    // the layout still holds those widths, since closing a grid can store new ones. Without
    // remembering, the 40, 30 and 30 given by Make stand.
    for (const auto& c : cases) {
        Comun::Options().chbParamVentanas = c.remember;
        Make({}, nullptr, {}, &layout);
        // The resize makes the grid fit its columns again, which is when restored widths show up
        // as percentages.
        panel->resize(panel->width() + 40, panel->height());
        QCoreApplication::processEvents();
        EXPECT_EQ(grid->Form().Percents(), c.percents) << "remember " << c.remember;
        grid.reset();
    }
}

}  // namespace
}  // namespace vesora

// A record's spreadsheet row: appended in mode 2, rewritten in mode 1, a
// damaged row reported as unreadable and left as it was, a failed post
// cancelled with the warning.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "foundation/message_boxes.h"
#include "modules/notes/spreadsheet_storage.h"
#include "modules/notes/workbook_book.h"
#include "platform/db/field.h"
#include "platform/sheet/xls_file.h"
#include "scripted_boxes.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::notes {
namespace {

// Every test gets a fresh fixture, so Blobs starts with no rows and Boxes with no recorded
// messages. That is why the tests can check exact row and message counts.
class SpreadsheetStorage : public ::testing::Test {
protected:
    SpreadsheetStorage() {
        Avisos::InstallBoxes(&Boxes);
        // The column order matters: AppendRecordValues in the damaged-row test passes its values
        // by position, the record id third and the blob last.
        Blobs.Structure = {{"TipoBlob", ftInteger}, {"pFuncion", ftInteger}, {"pRegistro", ftInteger},
                           {"sNombre", ftString, 40}, {"Blob", ftBlob}};
        Blobs.Open();
    }
    // The destructor body runs before the members are destroyed, so the installed pointer is
    // cleared while Boxes still exists.
    ~SpreadsheetStorage() override { Avisos::InstallBoxes(nullptr); }

    // Looks up by record id alone and leaves Blobs on the row it finds. EXPECT is used because
    // gtest's ASSERT macros need a function returning void; if the lookup fails, the read below
    // still runs.
    std::string RowBlob(int recordId) {
        EXPECT_TRUE(Blobs.Locate("pRegistro", Variant(std::int32_t(recordId)), {}));
        return Blobs.FieldByName("Blob")->AsString();
    }

    testing::TScriptedBoxes Boxes;
    testing::TMemoryDataSet Blobs;
};

TEST_F(SpreadsheetStorage, AppendedRewrittenAndReadBack) {
    TWorkbookBook book;
    // A record with no row gives Missing and, as the last check of this test shows, no message
    // box.
    EXPECT_EQ(LoadWorkbookFromRecord(book, &Blobs, 2, 14), TStoredBook::Missing);
    book.Commands().SetCellText(0, 0, "12");
    book.Commands().SetCellText(1, 0, "=A1*2");
    ASSERT_TRUE(SaveWorkbookToRecord(book, Blobs, true, 2, 14));
    EXPECT_EQ(Blobs.StoredRowCount(), 1);
    // There is no Locate here, so this also relies on the save leaving Blobs on the row it has
    // just appended.
    EXPECT_EQ(Blobs.FieldByName("TipoBlob")->AsInteger(), 2);
    EXPECT_EQ(Blobs.FieldByName("sNombre")->AsString(), "");

    TWorkbookBook again;
    ASSERT_EQ(LoadWorkbookFromRecord(again, &Blobs, 2, 14), TStoredBook::Loaded);
    EXPECT_EQ(again.Commands().CellText(1, 0), "=A1*2");
    EXPECT_EQ(again.Book().Sheet(0).Find(1, 0)->Value, sheet::TValue::Of(24.0));
    again.Commands().SetCellText(0, 0, "5");
    // With false the existing row is rewritten: the count stays at 1 where the earlier call with
    // true raised it from 0.
    ASSERT_TRUE(SaveWorkbookToRecord(again, Blobs, false, 2, 14));
    EXPECT_EQ(Blobs.StoredRowCount(), 1);
    std::string stored = RowBlob(14);
    // Reads the stored bytes without going through LoadWorkbookFromRecord. With A1 now 5, A2 must
    // hold 5*2 = 10; a 24 would be the value from the first save.
    EXPECT_EQ(sheet::ReadXls(reinterpret_cast<const uint8_t*>(stored.data()), stored.size())
                  .Sheet(0).Find(1, 0)->Value,
              sheet::TValue::Of(10.0));
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(SpreadsheetStorage, ADamagedRowIsReportedAndLeftAlone) {
    Blobs.AppendRecordValues({Variant(2), Variant(2), Variant(15), Variant(""), Variant("pas un classeur")});
    TWorkbookBook book;
    EXPECT_EQ(LoadWorkbookFromRecord(book, &Blobs, 2, 15), TStoredBook::Unreadable);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    // After the failed load the book still has one sheet.
    EXPECT_EQ(book.SheetCount(), 1);
    EXPECT_EQ(RowBlob(15), "pas un classeur");
}

TEST_F(SpreadsheetStorage, AFailedSaveCancelsTheRowAndWarns) {
    TWorkbookBook book;
    book.Commands().SetCellText(0, 0, "1");
    // Only one post fails, so the second save below can succeed on the same data set.
    Blobs.PostFailures = 1;
    EXPECT_FALSE(SaveWorkbookToRecord(book, Blobs, true, 2, 16));
    EXPECT_EQ(Blobs.StoredRowCount(), 0);
    // ASSERT stops the test here if nothing was shown, since Shown[0] is read next.
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_NE(Boxes.Shown[0].message.find("veuillez le garder dans un fichier du disque"), std::string::npos);
    // The same call works once posting does, which needs the failed append to have left neither a
    // row nor a pending edit behind.
    EXPECT_TRUE(SaveWorkbookToRecord(book, Blobs, true, 2, 16));
}

TEST_F(SpreadsheetStorage, TheViewShowsTheActiveSheet) {
    TWorkbookBook book;
    book.Commands().SetCellText(0, 1, "=1/0");
    book.Book().Sheets.push_back(std::make_unique<sheet::TSheet>("Deux"));
    QWidget* widget = book.Widget();
    ASSERT_NE(widget, nullptr);
    book.Repaint();
    TSheetModel model(book);
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), "#DIV/0!");
    // Columns count from 0: 0 to 25 are A to Z, 26 is AA and 27 is AB.
    EXPECT_EQ(model.headerData(27, Qt::Horizontal, Qt::DisplayRole).toString(), "AB");
    // An incomplete formula is refused through the return value of setData.
    EXPECT_TRUE(model.setData(model.index(2, 2), "=SUM(", Qt::EditRole) == false);
    book.SetReadOnly(true);
    EXPECT_FALSE(model.setData(model.index(2, 2), "3", Qt::EditRole));
    EXPECT_FALSE(model.flags(model.index(2, 2)) & Qt::ItemIsEditable);
    book.SetReadOnly(false);
    EXPECT_TRUE(model.setData(model.index(2, 2), "3", Qt::EditRole));
    book.SetActiveSheet(1);
    // Cell (2, 2) of the first sheet holds "3", so an empty text shows that the same model now
    // reads the second sheet.
    EXPECT_EQ(model.data(model.index(2, 2), Qt::DisplayRole).toString(), "");
}

// Typed numbers take a point or a comma, but are shown with a comma and no-break spaces. Format 9
// rounds 12,5 up to 13, a negative number in date format 14 stays a plain number, and format 164
// leaves 2,5 as typed.
TEST_F(SpreadsheetStorage, TheViewShowsBuiltInNumberFormats) {
    struct {
        const char* Typed;
        uint16_t Format;
        const char* Shown;
    } cases[] = {
        {"1234.567", 0, "1234,567"},  {"1234,567", 2, "1234,57"},  {"-1234567.5", 4, "-1\u00A0234\u00A0567,50"},
        {"999", 3, "999"},            {"0,125", 9, "13\u00A0%"},    {"0.125", 10, "12,50\u00A0%"},
        {"46371", 14, "15/12/2026"},  {"-3", 14, "-3"},            {"2,5", 164, "2,5"},
        {"1234", 3, "1\u00A0234"},
    };
    TWorkbookBook book;
    TSheetModel model(book);
    for (const auto& c : cases) {
        book.Commands().SetCellText(0, 0, c.Typed);
        // SetCellFormat takes no cell and works on the selection, so the selection must cover the
        // cell just written. The 1904 loop below relies on it still being there.
        book.Commands().Selection = {0, 0, 0, 0};
        book.Commands().SetCellFormat({.NumberFormat = c.Format});
        EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString().toStdString(), c.Shown)
            << c.Typed << " in format " << c.Format;
    }
    // A book that counts its days from 1904 shows the same dates as one from 1900.
    book.Book().Date1904 = true;
    // The two day counts differ by 1462: 43538 here is the day numbered 45000 when counting from
    // 1900. Day 0 is a valid date, while -1 is still shown as a number.
    for (auto [typed, shown] : {std::pair{"43538", "15/03/2023"}, {"0", "01/01/1904"}, {"-1", "-1"}}) {
        book.Commands().SetCellText(0, 0, typed);
        book.Commands().SetCellFormat({.NumberFormat = 14});
        EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString().toStdString(), shown) << typed;
    }
}

}  // namespace
}  // namespace vesora::notes

namespace vesora::notes {
namespace {

// A column typed as a French user types it: each value followed by Enter
// goes into the next cell down; "30,5" is a number (shown right-aligned with
// its comma) and "=SOMME(...)" sums them.
TEST_F(SpreadsheetStorage, AColumnTypedTheFrenchWayIsNumbersOneBelowTheOther) {
    TWorkbookBook book;
    QWidget* widget = book.Widget();
    widget->resize(600, 400);
    widget->show();
    QTableView* view = book.View();
    view->setCurrentIndex(view->model()->index(0, 0));
    // The first key starts writing the cell; the rest goes to its editor.
    const auto type = [view](const std::string& text, Qt::Key end) {
        QTest::keyClick(view, text[0]);
        QLineEdit* editor = view->viewport()->findChild<QLineEdit*>();
        // A failed ASSERT leaves only this lambda, not the whole test.
        ASSERT_NE(editor, nullptr) << text;
        QTest::keyClicks(editor, QString::fromStdString(text.substr(1)));
        QTest::keyClick(editor, end);
        QCoreApplication::processEvents();
        // Qt deletes a closed editor later, and processEvents alone may not do it. Without this
        // line findChild could return the previous cell's editor on the next call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    for (const char* typed : {"12", "30,5", "7", "=SOMME(A1:A3)"}) type(typed, Qt::Key_Return);
    // Four entries starting at row 0, each moving down one, end on row 4.
    EXPECT_EQ(view->currentIndex().row(), 4);
    EXPECT_EQ(view->currentIndex().column(), 0);
    QAbstractItemModel& model = *view->model();
    const sheet::TSheet& s = book.Book().Sheet(0);
    ASSERT_TRUE(s.Find(1, 0));
    EXPECT_EQ(s.Find(1, 0)->Value, sheet::TValue::Of(30.5));
    EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), "30,5");
    EXPECT_TRUE(model.data(model.index(1, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    // 12 + 30,5 + 7 = 49,5.
    EXPECT_EQ(model.data(model.index(3, 0), Qt::DisplayRole).toString(), "49,5");
    // The formula was typed as SOMME but is given back for editing as SUM.
    EXPECT_EQ(model.data(model.index(3, 0), Qt::EditRole).toString(), "=SUM(A1:A3)");
    // Enter on a cell not being edited also goes down; Escape keeps the cell.
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(view->currentIndex().row(), 5);
    type("9", Qt::Key_Escape);
    EXPECT_EQ(view->currentIndex().row(), 5);
    // Escape leaves no cell at all, not even an empty one.
    EXPECT_EQ(s.Find(5, 0), nullptr);
}

}  // namespace
}  // namespace vesora::notes

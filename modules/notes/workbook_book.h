// The spreadsheet book the editor shows: a workbook in memory behind the
// grid library's book interface, with a table view over the active sheet
// and a tab bar of the sheets. Loading reads ".xls" bytes; a book that does
// not read raises and leaves the former content in place.
#pragma once

#include <QAbstractTableModel>
#include <memory>

#include "controls/spreadsheet_book.h"
#include "modules/notes/spreadsheet_commands.h"
#include "platform/sheet/undo_history.h"
#include "platform/sheet/workbook.h"

class QTabBar;
class QTableView;

namespace vesora::notes {

// The active sheet as a table: texts, formulas while they are shown, fonts,
// colours and alignment; edits go through the commands (and the undo history).
class TSheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSheetModel(class TWorkbookBook& book);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void Reset() { beginResetModel(), endResetModel(); }

private:
    TWorkbookBook& book_;
};

class TWorkbookBook : public TSpreadsheetBook {
public:
    explicit TWorkbookBook(std::string name = "cxSSBook");
    ~TWorkbookBook() override;

    std::string Name() const override { return name_; }
    QWidget* Widget() override;
    bool ReadOnly() const override { return readOnly_; }
    void SetReadOnly(bool readOnly) override { readOnly_ = readOnly; }
    int SheetCount() const override { return book_.SheetCount(); }
    bool SheetReadOnly(int sheet) const override { return book_.Sheet(sheet).ReadOnly; }
    void SetSheetReadOnly(int sheet, bool readOnly) override { book_.Sheet(sheet).ReadOnly = readOnly; }
    // Raises sheet::TXlsError on bytes that are not a workbook we read.
    void LoadFromStream(TStream& stream) override;
    void Clear(int pages) override;
    void Repaint() override;
    void SetRowAutoHeight(bool on) override { rowAutoHeight_ = on; }
    // The sheet the print commands print: the one shown.
    const sheet::TSheet* PrintedSheet() const override { return &book_.Sheet(ActiveSheet()); }

    sheet::TWorkbook& Book() { return book_; }
    sheet::TUndoHistory& History() { return history_; }
    TSpreadsheetCommands& Commands() { return commands_; }
    int ActiveSheet() const { return commands_.ActiveSheet; }
    void SetActiveSheet(int sheet);
    bool ShowFormulas = false;
    // Set when an edit of a cell fails to read; the editor shows it.
    std::function<void(const std::string& message)> OnError;
    // Called after every change recorded in the history.
    std::function<void()> OnChanged;

    // The workbook's ".xls" bytes.
    std::vector<uint8_t> SaveToBytes() const;
    // Replaces the whole book (after a file was read).
    void Replace(sheet::TWorkbook book);

    // The table view and the sheet tabs, once Widget() has built them.
    QTableView* View() const { return view_; }
    QTabBar* Tabs() const { return tabs_; }

private:
    friend class TSheetModel;
    // The height of a row without its own, in pixels.
    int DefaultRowPixels() const;
    std::string name_;
    sheet::TWorkbook book_;
    sheet::TUndoHistory history_{book_};
    TSpreadsheetCommands commands_{book_, history_};
    bool readOnly_ = false;
    bool rowAutoHeight_ = false;
    std::unique_ptr<QWidget> widget_;
    QTabBar* tabs_ = nullptr;
    QTableView* view_ = nullptr;
    std::unique_ptr<TSheetModel> model_;
    std::vector<int> sizedRows_;  // rows the view shows hidden or with a height
};

}  // namespace vesora::notes

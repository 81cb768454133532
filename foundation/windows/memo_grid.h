// The memo grid editor: a multi-value memo shown as an editable grid in a
// panel of an editor form, one row per memo row, one column per memo column
// and a numbering column. While the owner record is edited, the user adds,
// deletes, moves, copies and pastes rows; protected columns are masked and
// opened only with the owner's consent; up to ten extra commands of the
// owner act on the current row. The owner writes the rows back with
// SaveToMemo before it posts.
//
// The rows live in an in-memory table of the grid's own (TMemoRowModel),
// ordered by position and numbered from 1; a cell holds any length of text,
// so a memo loads and saves back unchanged.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/grid_memo.h"
#include "foundation/options/option_record.h"
#include "foundation/forms/base_form.h"

class QAction;
class QMenu;
class QToolButton;

namespace vesora {

class TDataSet;
class TField;

namespace GridMemoNoDevExp {

// The record of a platform/db dataset that holds the memo.
class TDataSetMemo final : public TMemoDataset {
public:
    explicit TDataSetMemo(TDataSet& dataSet) : dataSet_(dataSet) {}
    bool Active() const override;
    int RecNo() const override;
    bool Editing() const override;
    std::string GetMemo(const std::string& fieldName) const override;
    void SetMemo(const std::string& fieldName, const std::string& text) override;
    std::string DisplayLabel(const std::string& fieldName) const override;

private:
    TDataSet& dataSet_;
};

}  // namespace GridMemoNoDevExp

// The grid's table of rows (IdRegistro, Posicion, Campo1..N), ordered by
// Posicion, with one current row and at most one row being inserted or
// edited; a Qt model for the view.
class TMemoRowModel final : public QAbstractTableModel, public GridMemoNoDevExp::TMemoRowTable {
    Q_OBJECT
public:
    explicit TMemoRowModel(int columns, QObject* parent = nullptr);

    // TMemoRowTable.
    void DisableControls() override;
    void EnableControls() override;
    bool IsEmpty() const override { return rows_.empty() && !inserting_; }
    int CurrentId() const override;
    void EmptyTable() override;
    void Append() override;
    void SetCell(int column, const std::string& text) override;
    void Post() override;
    void First() override;
    void Next() override;
    bool Eof() const override { return eof_; }
    bool Locate(int id) override;
    std::string GetCell(int column) const override;

    int Columns() const { return columns_; }
    int RowCount() const { return int(rows_.size()); }
    // 0-based row of the current record, -1 with none.
    int CurrentRow() const { return current_; }
    void SetCurrentRow(int row);
    bool Editing() const { return editing_ || inserting_; }
    bool Inserting() const { return inserting_; }
    // Starts editing the current row.
    void Edit();
    void Cancel();
    // Deletes the current row and numbers the rest 1, 2, ...
    void Delete();
    // Exchanges the positions of the current row and its neighbour.
    void Exchange(int delta);
    int IdOfRow(int row) const;
    std::string Cell(int row, int column) const;
    int PositionOfRow(int row) const;

    // Called before a row is edited or inserted.
    std::function<void()> BeforeEditOrInsert;
    // Whether cells may be edited (the owner is being edited).
    std::function<bool()> CanEdit;
    // How a cell shows (a protected cell masked); the plain value otherwise.
    std::function<QString(int row, int column, const std::string& value)> DisplayCell;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    std::vector<std::string> Titles;  // column 0 is "Nº"

private:
    struct TRow {
        int Id = 0;
        int Position = 0;
        std::vector<std::string> Cells;
    };
    void Sort();
    void Changed();

    int columns_;
    std::vector<TRow> rows_;
    TRow pending_;      // the row being inserted or the edited copy
    bool inserting_ = false;
    bool editing_ = false;
    int current_ = -1;
    bool eof_ = true;
    int nextId_ = 1;
    int disabled_ = 0;
};

// An extra command of the owner: its column and the button whose hint and
// click define it.
struct TMemoCommand {
    int Column = 1;
    QToolButton* Button = nullptr;
};

class TFormGridMemo;

// The grid's view; it tells whether its cell editor is open.
class TMemoGridView : public QTableView {
public:
    using QTableView::QTableView;
    bool EditorOpen() const { return state() == QAbstractItemView::EditingState; }
    // Writes what an open cell editor holds into its row; the editor stays.
    void CommitEditor();
};

class tGridMemo {
public:
    struct TOptions {
        std::vector<std::string> Titles;
        std::vector<int> WidthPercents;  // summing to 100
        std::vector<int> ProtectedColumns;
        std::vector<TMemoCommand> ExtraCommands;
        int KeyColumn = 1;
        std::function<void(QObject* sender)> OnChange;
        // May a protected cell be shown, copied or pasted?
        std::function<bool()> Permission;
        bool ShowTitles = true;
        // The grid's font (the editors pass the options' edit-field font);
        // none keeps the form's.
        const TFontSetting* FontRecord = nullptr;
        // The grid's saved column layout in the option record, applied at
        // creation while the option that remembers the windows' basic
        // parameters is on, and written back when the grid closes; may be none.
        TGridColumnsLayout* Layout = nullptr;
    };

    tGridMemo(QWidget* panel, TDataSet& owner, std::string fieldName, int columns, TOptions options);
    ~tGridMemo();

    void Reload();
    void SaveToMemo();
    std::string GetKeyColumnValue() const;
    std::string GetColumnValue(int column) const;
    int GetRecordCount() const;
    int GetCurrentRowId() const;
    void LocateRow(int id);

    TFormGridMemo& Form() const { return *form_; }

private:
    std::string fieldName_;
    int columns_;
    int keyColumn_;
    GridMemoNoDevExp::TDataSetMemo memo_;
    QPointer<TFormGridMemo> form_;
    std::unique_ptr<GridMemoNoDevExp::tGridMemoStore> store_;
};

class TFormGridMemo : public tFormBase {
    Q_OBJECT
public:
    TFormGridMemo(QWidget* panel, TDataSet& owner, int columns, tGridMemo::TOptions options);
    ~TFormGridMemo() override;

    TMemoGridView* DBGrid = nullptr;
    TMemoRowModel* Tabla;
    QMenu* PopupMenu;
    QAction *AccBorrar, *AccSubir, *AccBajar, *AccCrear, *AccCopiar, *AccPegar, *AccRestaurarColumnas;
    std::vector<QAction*> OpcUsuario;  // 10 entries

    // Grid options, set at every reload and show.
    void ApplyGridOptions();
    void FitColumns();
    // Takes the user's widths as the new shares when changed, then fits.
    void Refit();
    bool OwnerEditing() const;
    bool IsProtected(int column) const;
    // The popup's state as it opens.
    void PreparePopup();
    // Runs extra command k (1-based) with the sender.
    void RunCommand(int k, QObject* sender);
    // A row being edited is posted; a blank one deleted.
    void PostRow();
    const std::vector<int>& Percents() const { return percents_; }
    bool WidthsChangedByUser() const { return widthsChanged_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildActions();
    void OnDelete();
    void OnCopy();
    void OnPaste();
    void OnAdd();
    void UpdateActions();
    void CurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    // Enter: the next column, or from the last one the next row (a new one
    // at the end), column 1.
    void WalkOnEnter();

    TDataSet& owner_;
    int columns_;
    tGridMemo::TOptions options_;
    std::vector<int> percents_, defaultPercents_;
    bool widthsChanged_ = false;
    bool cellEditorOpen_ = false;
    friend class tGridMemo;
};

}  // namespace vesora

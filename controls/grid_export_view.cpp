// The rows of a table view for the exports: the texts its cells show.
#include <QAbstractItemModel>
#include <QTreeView>

#include "controls/grid_export.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/field_values.h"
#include "platform/grid/grid_roles.h"
#include "platform/grid/table_view.h"

namespace vesora::MenucxGrid {

namespace {

// Gives the columns in index order. The pointers belong to the view, so a row source built on them
// is good only while the view keeps those columns.
std::vector<grid::TGridColumn*> VisibleColumns(const grid::TGridTableView& view) {
    std::vector<grid::TGridColumn*> shown;
    for (int i = 0; i < view.ColumnCount(); ++i)
        if (view.Column(i)->Visible) shown.push_back(view.Column(i));
    return shown;
}

// An image combo shows its item's description, not the stored value.
std::string ShownText(const grid::TGridColumn& column, const Variant& value, std::string text) {
    if (column.Properties && column.Properties->Kind() == grid::TEditorKind::ImageCombo) {
        // The cast is valid only because the editor kind was checked on the line before.
        const auto* combo = static_cast<const grid::TImageComboProperties*>(column.Properties.get());
        const grid::TImageComboItem* item = combo->ItemOf(value);
        // A value without an item, or a combo that hides its descriptions, exports as empty text;
        // the stored value is not used as a fallback.
        return item != nullptr && combo->ShowDescriptions ? item->Description : std::string();
    }
    return text;
}

// Grid mode: every record of the dataset, read in place, one at a time.
class TDataSetRows final : public TViewRowSource {
public:
    // Controls are disabled first, then the current record is marked and the walk put on the first
    // one. When a constructor throws, its destructor does not run, so the catch must enable the
    // controls itself.
    TDataSetRows(TDataSet& data, std::vector<grid::TGridColumn*> columns) : data_(data), columns_(std::move(columns)) {
        data_.DisableControls();
        try {
            mark_ = data_.GetBookmark();
            data_.First();
        } catch (...) {
            data_.EnableControls();
            throw;
        }
    }
    // Runs also when an export fails halfway. The bookmark is restored before the controls come
    // back, so bound controls do not follow the walk.
    ~TDataSetRows() override {
        try {
            data_.GotoBookmark(mark_);
        } catch (...) {
            // The record may be gone; the dataset stays where the walk left it.
        }
        data_.EnableControls();
    }
    bool Next(TViewRow& row) override {
        // The constructor already stands on the first record, so the first call must not advance.
        // With two records the calls read record 1, move to and read record 2, then move to the
        // end and return false.
        if (started_) data_.Next();
        started_ = true;
        if (data_.Eof()) return false;
        // Callers may reuse one row, so the flags and cells of the previous call are cleared
        // first.
        row = TViewRow{};
        std::vector<std::string>& cells = row.Cells;
        for (const grid::TGridColumn* column : columns_) {
            const TField* field = data_.FindField(column->FieldName);
            // A column without a field still adds an empty cell, which keeps the cells in step
            // with the columns.
            cells.push_back(field == nullptr ? std::string()
                                             : ShownText(*column, grid::FieldValue(*field), grid::FieldText(*field)));
        }
        return true;
    }

private:
    TDataSet& data_;
    std::vector<grid::TGridColumn*> columns_;
    TBookmark mark_;
    bool started_ = false;
};

// Otherwise: the record rows of the view's model, depth first, so grouped
// records come in the view's order whether their group is open or not.
class TModelRows final : public TViewRowSource {
public:
    TModelRows(const grid::TGridTableView& view, std::vector<grid::TGridColumn*> columns)
        : view_(view), model_(*view.Site()->model()), columns_(std::move(columns)) {
        // The list of rows is fixed here; their texts are read later, in Next.
        Collect(QModelIndex());
    }
    bool Next(TViewRow& out) override {
        if (next_ >= rows_.size()) return false;
        const auto& [row, level] = rows_[next_++];
        out = TViewRow{};
        out.Level = level;
        if (grid::TRowKind(row.data(grid::kRowKindRole).toInt()) == grid::TRowKind::Group) {
            out.Group = true;
            out.Cells.push_back(row.data().toString().toStdString());
            return true;
        }
        std::vector<std::string>& cells = out.Cells;
        for (const grid::TGridColumn* column : columns_) {
            // The model's column number is the index among all the view's columns, hidden ones
            // included, not the position in columns_.
            const QModelIndex cell = row.sibling(row.row(), view_.IndexOf(column));
            cells.push_back(ShownText(*column, grid::FromQVariant(cell.data(grid::kValueRole)),
                                      cell.data().toString().toStdString()));
        }
        return true;
    }

private:
    // A group is added before its children, and these go one level deeper: a record inside two
    // nested groups gets level 2, its groups levels 0 and 1.
    void Collect(const QModelIndex& parent, int level = 0) {
        for (int r = 0; r < model_.rowCount(parent); ++r) {
            const QModelIndex index = model_.index(r, 0, parent);
            switch (grid::TRowKind(index.data(grid::kRowKindRole).toInt())) {
                case grid::TRowKind::Record: rows_.emplace_back(index, level); break;
                case grid::TRowKind::Group:
                    rows_.emplace_back(index, level);
                    Collect(index, level + 1);
                    break;
                case grid::TRowKind::GroupFooter: break;
            }
        }
    }

    const grid::TGridTableView& view_;
    QAbstractItemModel& model_;
    std::vector<grid::TGridColumn*> columns_;
    // Persistent indexes follow their rows if the model moves them between two calls of Next.
    std::vector<std::pair<QPersistentModelIndex, int>> rows_;
    std::size_t next_ = 0;
};

}  // namespace

std::vector<TExportColumn> ExportColumns(const grid::TGridTableView& view) {
    std::vector<TExportColumn> columns;
    for (const grid::TGridColumn* column : VisibleColumns(view))
        columns.push_back({column->DisplayCaption(), column->FieldName.empty() ? column->Name : column->FieldName});
    return columns;
}

std::unique_ptr<TViewRowSource> OpenViewRows(grid::TGridTableView& view) {
    TDataSet* data = view.DataSet();
    // Grid mode without a dataset falls through to the model's rows.
    if (view.GridMode() && data != nullptr) return std::make_unique<TDataSetRows>(*data, VisibleColumns(view));
    return std::make_unique<TModelRows>(view, VisibleColumns(view));
}

namespace {

// The records alone, for the exports.
class TRecordsOnly final : public TExportRows {
public:
    explicit TRecordsOnly(std::unique_ptr<TViewRowSource> source) : source_(std::move(source)) {}
    bool Next(std::vector<std::string>& cells) override {
        TViewRow row;
        // Loops rather than testing once, because nested groups put several group rows before a
        // record.
        while (source_->Next(row)) {
            if (row.Group) continue;
            cells = std::move(row.Cells);
            return true;
        }
        return false;
    }

private:
    std::unique_ptr<TViewRowSource> source_;
};

}  // namespace

void ExportView(grid::TGridTableView& view, TExportKind kind, const std::string& fileName) {
    // The source lives on the stack, so a dataset walk is undone even when ExportRows throws.
    TRecordsOnly rows(OpenViewRows(view));
    ExportRows(kind, ExportColumns(view), rows, fileName);
}

}  // namespace vesora::MenucxGrid

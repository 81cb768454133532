// The memo grid editor.
#include "foundation/windows/memo_grid.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/forms/control_events.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/standard_questions.h"
#include "foundation/text_utils.h"
#include "platform/os/text_case.h"
#include "foundation/util_vdb.h"
#include "foundation/windows/memo_grid_rules.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "foundation/options/comun.h"

namespace vesora {

using ui::Q;
using ui::S;

namespace {
// Width in pixels of column 0, which shows a row's position. The memo's own columns start at 1 and
// first get kInitialWidth, until FitColumns sets them from the percentages.
constexpr int kNumberWidth = 22;
constexpr int kInitialWidth = 100;
// The menu holds ten command entries whatever the number of commands given; PreparePopup hides the
// ones with no command behind them. An entry finds its command by the last digit of its object
// name, so a larger limit would need another way to number them.
constexpr int kMaxCommands = 10;

// True when no cell holds more than white space; a list without cells counts as blank too. PostRow
// relies on this to drop a row instead of storing it.
bool Blank(const std::vector<std::string>& cells) {
    for (const auto& cell : cells)
        if (!Trim(cell).empty()) return false;
    return true;
}
}  // namespace

// ---- The owner's memo -------------------------------------------------------------

namespace GridMemoNoDevExp {

bool TDataSetMemo::Active() const { return dataSet_.Active(); }
int TDataSetMemo::RecNo() const { return const_cast<TDataSet&>(dataSet_).RecNo(); }
// A record being inserted counts as being edited, the same rule as TFormGridMemo::OwnerEditing.
bool TDataSetMemo::Editing() const { return dataSet_.State() == dsEdit || dataSet_.State() == dsInsert; }
std::string TDataSetMemo::GetMemo(const std::string& fieldName) const {
    return dataSet_.FieldByName(fieldName)->AsString();
}
void TDataSetMemo::SetMemo(const std::string& fieldName, const std::string& text) {
    dataSet_.FieldByName(fieldName)->SetAsString(text);
}
std::string TDataSetMemo::DisplayLabel(const std::string& fieldName) const {
    return dataSet_.FieldByName(fieldName)->DisplayLabel();
}

}  // namespace GridMemoNoDevExp

// ---- The rows ---------------------------------------------------------------------------

TMemoRowModel::TMemoRowModel(int columns, QObject* parent) : QAbstractTableModel(parent), columns_(columns) {}

// A reset makes the attached view forget its current cell and close its editors, so callers that
// move or remove rows set the current index again afterwards. Nothing is sent while controls are
// disabled; the last EnableControls makes up for it.
void TMemoRowModel::Changed() {
    if (disabled_ == 0) {
        beginResetModel();
        endResetModel();
    }
}

void TMemoRowModel::DisableControls() { ++disabled_; }

// Calls nest: after two DisableControls the first EnableControls only lowers the count and the
// second sends a single reset. An unmatched call is ignored, so the count never goes below zero.
void TMemoRowModel::EnableControls() {
    if (disabled_ > 0 && --disabled_ == 0) Changed();
}

// The id of the current stored row, or -1 without one. During an insertion current_ still points
// at the row that was current before, as the new row has no id until Post.
int TMemoRowModel::CurrentId() const { return current_ >= 0 ? rows_[std::size_t(current_)].Id : -1; }

// Drops the rows and any unposted one. nextId_ is left alone, so rows added afterwards do not take
// the ids of those removed here.
void TMemoRowModel::EmptyTable() {
    rows_.clear();
    inserting_ = editing_ = false;
    current_ = -1;
    eof_ = true;
    Changed();
}

// The new row lives in pending_, outside rows_, with id and position 0 until Post assigns them. A
// row already in edit is posted first, since there is a single pending_ for both uses; that Post
// makes no check for blank rows, which is why the form calls its own PostRow beforehand.
void TMemoRowModel::Append() {
    if (Editing()) Post();
    if (BeforeEditOrInsert) BeforeEditOrInsert();
    pending_ = TRow{0, 0, std::vector<std::string>(std::size_t(columns_))};
    inserting_ = true;
    Changed();
}

// Edits go to a copy of the current row, so Cancel has nothing to restore. Without a current row,
// or with an edit or insertion already under way, nothing happens, and so BeforeEditOrInsert runs
// once per edited row and not once per cell.
void TMemoRowModel::Edit() {
    if (Editing() || current_ < 0) return;
    if (BeforeEditOrInsert) BeforeEditOrInsert();
    pending_ = rows_[std::size_t(current_)];
    editing_ = true;
}

// Columns count from 1 here, as column 0 is the numbering, so column 1 is Cells[0]. Other columns
// out of range are ignored.
void TMemoRowModel::SetCell(int column, const std::string& text) {
    if (column < 1 || column > columns_) return;
    if (!Editing()) Edit();
    // Edit leaves the state unchanged when there is no current row, and then there is no row to
    // write to.
    if (!Editing()) return;
    pending_.Cells[std::size_t(column - 1)] = text;
    Changed();
}

// Stores pending_ in rows_. An insertion takes its id here, so a cancelled one uses none up; with
// three rows and no position given it gets position 4. An edited row goes back to its own place
// with its id and position unchanged.
void TMemoRowModel::Post() {
    if (inserting_) {
        // A row posted without a position goes after the others.
        if (pending_.Position == 0) pending_.Position = int(rows_.size()) + 1;
        pending_.Id = nextId_++;
        rows_.push_back(pending_);
        inserting_ = false;
        const int id = pending_.Id;
        Sort();
        // Sorting may have moved the new row, so it is made current by its id and not by its
        // index.
        Locate(id);
    } else if (editing_) {
        rows_[std::size_t(current_)] = pending_;
        editing_ = false;
    }
    Changed();
}

// Clearing the flags is enough: pending_ is not read while neither is set, and rows_ was never
// touched by the edit.
void TMemoRowModel::Cancel() {
    inserting_ = editing_ = false;
    Changed();
}

// Rows with equal positions keep the order they had.
void TMemoRowModel::Sort() {
    std::stable_sort(rows_.begin(), rows_.end(), [](const TRow& a, const TRow& b) { return a.Position < b.Position; });
}

void TMemoRowModel::First() {
    current_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
}

// Stepping past the end raises eof_ but leaves current_ on the last row. With two rows, First
// gives row 0, one Next gives row 1, and the next one sets eof_ with row 1 still current.
void TMemoRowModel::Next() {
    if (current_ + 1 < int(rows_.size())) {
        ++current_;
    } else {
        eof_ = true;
    }
}

// Finds a row by its id, which stays the same through sorting and renumbering. When the id is
// unknown, the current row and eof_ stay as they were.
bool TMemoRowModel::Locate(int id) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].Id != id) continue;
        current_ = int(i);
        eof_ = false;
        return true;
    }
    return false;
}

void TMemoRowModel::SetCurrentRow(int row) {
    if (row < 0 || row >= int(rows_.size()) || row == current_) return;
    // Post writes an edited row back at current_, so it has to run before current_ moves;
    // otherwise the edit would overwrite the row moved to.
    if (Editing()) Post();
    current_ = row;
    eof_ = false;
}

// Reads the unposted text while a row is being edited or inserted, else the stored row. A column
// out of range or the lack of a current row gives an empty text.
std::string TMemoRowModel::GetCell(int column) const {
    if (column < 1 || column > columns_) return "";
    if (Editing() && (inserting_ || current_ >= 0)) return pending_.Cells[std::size_t(column - 1)];
    return current_ >= 0 ? rows_[std::size_t(current_)].Cells[std::size_t(column - 1)] : "";
}

int TMemoRowModel::IdOfRow(int row) const { return row >= 0 && row < int(rows_.size()) ? rows_[std::size_t(row)].Id : -1; }

int TMemoRowModel::PositionOfRow(int row) const {
    return row >= 0 && row < int(rows_.size()) ? rows_[std::size_t(row)].Position : 0;
}

// Cell by view row. The row being inserted has the index just after the stored ones: with three
// stored rows it is row 3. The row in edit shows its unposted text, and column 0 gives an empty
// text.
std::string TMemoRowModel::Cell(int row, int column) const {
    if (column < 1 || column > columns_) return "";
    if (inserting_ && row == int(rows_.size())) return pending_.Cells[std::size_t(column - 1)];
    if (editing_ && row == current_) return pending_.Cells[std::size_t(column - 1)];
    return row >= 0 && row < int(rows_.size()) ? rows_[std::size_t(row)].Cells[std::size_t(column - 1)] : "";
}

// Removes the current row and renumbers the rest from 1, so that positions have no gaps: deleting
// the second of 1, 2, 3 leaves 1, 2. The following row becomes current, or the last one when the
// end was deleted, or none (-1) when the table is empty. A row not yet posted is just cancelled.
void TMemoRowModel::Delete() {
    if (inserting_) return Cancel();
    if (current_ < 0) return;
    editing_ = false;
    rows_.erase(rows_.begin() + current_);
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].Position = int(i) + 1;
    if (current_ >= int(rows_.size())) current_ = int(rows_.size()) - 1;
    eof_ = rows_.empty();
    Changed();
}

// Moves the current row by swapping positions with its neighbour and sorting. With positions 1, 2,
// 3 and the second row current, a delta of -1 gives it position 1 and the former first row 2.
// Targets outside the table are ignored.
void TMemoRowModel::Exchange(int delta) {
    // The unposted copy holds the old position; if it were posted after the swap, it would bring
    // that position back.
    if (Editing()) Post();
    const int other = current_ + delta;
    if (current_ < 0 || other < 0 || other >= int(rows_.size())) return;
    std::swap(rows_[std::size_t(current_)].Position, rows_[std::size_t(other)].Position);
    const int id = rows_[std::size_t(current_)].Id;
    Sort();
    Locate(id);
    Changed();
}

int TMemoRowModel::rowCount(const QModelIndex& parent) const {
    // The row being inserted is counted, so during an insertion the last index is that of the
    // unposted row. OnAdd and WalkOnEnter use this to find it.
    return parent.isValid() ? 0 : int(rows_.size()) + (inserting_ ? 1 : 0);
}

int TMemoRowModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_ + 1; }

QVariant TMemoRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = index.row(), column = index.column();
    if (role == Qt::TextAlignmentRole && column == 0) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    if (column == 0) {
        const int position = row < int(rows_.size()) ? rows_[std::size_t(row)].Position : 0;
        // The numbering cell stays empty for a row being inserted, whose position is not settled
        // before Post.
        return position > 0 ? QVariant(position) : QVariant();
    }
    const std::string value = Cell(row, column);
    // DisplayCell applies to what is painted. The edit role returns the stored text, so that a
    // cell editor does not start from a mask and write it back as the value.
    if (role == Qt::DisplayRole && DisplayCell) return DisplayCell(row, column, value);
    return Q(value);
}

// Takes the text of a cell editor or a paste into pending_; the row reaches rows_ later, through
// Post. A stored row is first made current and put in edit, while the row being inserted already
// is pending_. It refuses the numbering column and any change that CanEdit rejects.
bool TMemoRowModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() == 0) return false;
    if (CanEdit && !CanEdit()) return false;
    const bool pendingRow = inserting_ && index.row() == int(rows_.size());
    if (!pendingRow) {
        SetCurrentRow(index.row());
        Edit();
    }
    pending_.Cells[std::size_t(index.column() - 1)] = S(value.toString());
    // One changed cell is announced instead of a reset, which would cost the view its current cell
    // and its open editor.
    emit dataChanged(index, index);
    return true;
}

// CanEdit is asked at each call, so cells become editable or read-only with the owner's state
// without any change to the model.
Qt::ItemFlags TMemoRowModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() > 0 && (!CanEdit || CanEdit())) flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant TMemoRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    return section >= 0 && std::size_t(section) < Titles.size() ? Q(Titles[std::size_t(section)]) : QVariant();
}

// Writes the text of a visible cell editor to the model through setData, without closing the
// editor. This may put a row in edit that was not before.
void TMemoGridView::CommitEditor() {
    if (!EditorOpen()) return;
    // The cell editors are the view port's own children.
    for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (editor->isVisible()) commitData(editor);
}

// ---- The embedded form ---------------------------------------------------------------------

TFormGridMemo::TFormGridMemo(QWidget* panel, TDataSet& owner, int columns, tGridMemo::TOptions options)
    : tFormBase(panel), owner_(owner), columns_(columns), options_(std::move(options)) {
    setObjectName(QStringLiteral("FormGridMemo"));
    // A plain widget flag makes the form sit inside the panel as a child instead of being a window
    // of its own.
    setWindowFlags(Qt::Widget);
    Tabla = new TMemoRowModel(columns, this);
    Tabla->setObjectName(QStringLiteral("Tabla"));
    // The model asks the form for the owner's state through these callbacks and so needs no
    // knowledge of the data set.
    Tabla->CanEdit = [this] { return OwnerEditing(); };
    Tabla->BeforeEditOrInsert = [this] {
        if (options_.OnChange) options_.OnChange(DBGrid);
    };
    Tabla->DisplayCell = [this](int, int column, const std::string& value) {
        return IsProtected(column) ? Q(GridMemo::MaskedText(value)) : Q(value);
    };
    // The numbering title comes first, so that an index in Titles equals the model's column.
    // Columns without a given title get an empty one, and protected ones are set in brackets.
    Tabla->Titles.push_back("Nº");
    for (int k = 1; k <= columns; ++k) {
        std::string title = std::size_t(k) <= options_.Titles.size() ? options_.Titles[std::size_t(k - 1)] : "";
        if (IsProtected(k)) title = "[" + title + "]";
        Tabla->Titles.push_back(title);
    }
    DBGrid = new TMemoGridView(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setModel(Tabla);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    DBGrid->horizontalHeader()->setSectionsMovable(false);
    DBGrid->horizontalHeader()->setVisible(options_.ShowTitles);
    // The style's smallest section would widen the 22-pixel numbering column.
    DBGrid->horizontalHeader()->setMinimumSectionSize(0);
    DBGrid->setColumnWidth(0, kNumberWidth);
    for (int k = 1; k <= columns; ++k) DBGrid->setColumnWidth(k, kInitialWidth);
    DBGrid->installEventFilter(this);
    DBGrid->viewport()->installEventFilter(this);
    // Notes that the widths were changed from outside FitColumns, which sets the "fitting"
    // property around its own changes. The numbering column is left out, and the initial widths
    // above do not count as they are set before this connection.
    connect(DBGrid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int) {
        if (section > 0 && DBGrid->horizontalHeader()->property("fitting").toBool() == false) widthsChanged_ = true;
    });
    connect(DBGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) { CurrentChanged(current, previous); });
    // While the owner is not being edited, a double click opens no editor and instead runs the
    // first command whose column holds text in the current row. With an empty first command column
    // and a filled second one, command 2 runs.
    connect(DBGrid, &QTableView::doubleClicked, this, [this](const QModelIndex&) {
        if (OwnerEditing()) return;
        for (std::size_t k = 0; k < options_.ExtraCommands.size(); ++k) {
            if (!Trim(Tabla->GetCell(options_.ExtraCommands[k].Column)).empty()) return RunCommand(int(k) + 1, DBGrid);
        }
    });
    // percents_ follows the user's changes, while defaultPercents_ keeps the starting values for
    // AccRestaurarColumnas.
    percents_ = defaultPercents_ = options_.WidthPercents;
    BuildActions();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid);
    if (panel) {
        if (!panel->layout()) new QVBoxLayout(panel);
        panel->layout()->setContentsMargins(0, 0, 0, 0);
        panel->layout()->addWidget(this);
    }
}

TFormGridMemo::~TFormGridMemo() {
    // The grid is a child widget, and children are destroyed after this body has run, so its
    // columns can still be read here.
    if (options_.Layout) UtilSistema::SaveGridLayout(DBGrid, UtilSistema::LayoutOf(*options_.Layout));
}

void TFormGridMemo::BuildActions() {
    auto make = [this](QAction*& a, const char* name, const char* caption, const QKeySequence& key) {
        a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // The shortcut works while the focus is in this form or one of its children, the cell
            // editor included, and does not take the key from the rest of the window. For that the
            // action must also be added to the form.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(a);
    };
    make(AccCrear, "AccCrear", "&Añadir línea", QKeySequence(Qt::Key_Insert));
    make(AccBorrar, "AccBorrar", "Eli&minar línea", QKeySequence(Qt::CTRL | Qt::Key_Delete));
    make(AccSubir, "AccSubir", "&Subir una posición", QKeySequence(Qt::CTRL | Qt::Key_Up));
    make(AccBajar, "AccBajar", "&Bajar una posición", QKeySequence(Qt::CTRL | Qt::Key_Down));
    make(AccCopiar, "AccCopiar", "Copiar", QKeySequence(Qt::CTRL | Qt::Key_Insert));
    make(AccPegar, "AccPegar", "Pegar", QKeySequence(Qt::SHIFT | Qt::Key_Insert));
    make(AccRestaurarColumnas, "AccRestaurarColumnas", "Restaurar anchura columnas", QKeySequence());
    connect(AccCrear, &QAction::triggered, this, [this] { OnAdd(); });
    connect(AccBorrar, &QAction::triggered, this, [this] { OnDelete(); });
    connect(AccSubir, &QAction::triggered, this, [this] {
        if (!OwnerEditing() || Tabla->CurrentRow() <= 0) return;
        Tabla->Exchange(-1);
        // Exchange resets the model, so the view's current cell has to be set again on the moved
        // row. An invalid index has column -1, and the maximum turns that into column 1, off the
        // numbering.
        DBGrid->setCurrentIndex(Tabla->index(Tabla->CurrentRow(), std::max(1, DBGrid->currentIndex().column())));
    });
    connect(AccBajar, &QAction::triggered, this, [this] {
        if (!OwnerEditing() || Tabla->CurrentRow() < 0 || Tabla->CurrentRow() + 1 >= Tabla->RowCount()) return;
        Tabla->Exchange(1);
        DBGrid->setCurrentIndex(Tabla->index(Tabla->CurrentRow(), std::max(1, DBGrid->currentIndex().column())));
    });
    connect(AccCopiar, &QAction::triggered, this, [this] { OnCopy(); });
    connect(AccPegar, &QAction::triggered, this, [this] { OnPaste(); });
    connect(AccRestaurarColumnas, &QAction::triggered, this, [this] {
        percents_ = defaultPercents_;
        // Without this the next Refit would turn the current widths into percentages and replace
        // the defaults just restored.
        widthsChanged_ = false;
        FitColumns();
    });

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    for (int k = 1; k <= kMaxCommands; ++k) {
        QAction* entry = PopupMenu->addAction(QString());
        entry->setObjectName(QStringLiteral("OpcUsuario%1").arg(k));
        const std::size_t index = std::size_t(k - 1);
        if (index < options_.ExtraCommands.size() && options_.ExtraCommands[index].Button) {
            QToolButton* button = options_.ExtraCommands[index].Button;
            const QString hint = button->toolTip();
            // The text before the first bar is the caption: "Open|Opens the record" gives "Open".
            entry->setText(hint.section(QLatin1Char('|'), 0, 0));
            if (!button->icon().isNull()) entry->setIcon(button->icon());
        }
        connect(entry, &QAction::triggered, this, [this, entry] {
            // The entry's number is the last character of its name, 0 meaning 10.
            const QChar last = entry->objectName().back();
            const int k = last == QLatin1Char('0') ? 10 : last.digitValue();
            RunCommand(k, entry);
        });
        OpcUsuario.push_back(entry);
    }
    QAction* afterCommands = PopupMenu->addSeparator();
    // A "Tag" of 1 marks the entries that PreparePopup keeps visible when the owner is not being
    // edited; the others belong to editing.
    afterCommands->setProperty("Tag", 1);
    PopupMenu->addAction(AccCopiar);
    AccCopiar->setProperty("Tag", 1);
    PopupMenu->addAction(AccPegar);
    PopupMenu->addSeparator();
    PopupMenu->addAction(AccCrear);
    PopupMenu->addAction(AccBorrar);
    PopupMenu->addSeparator();
    PopupMenu->addAction(AccSubir);
    PopupMenu->addAction(AccBajar);
    QAction* last = PopupMenu->addSeparator();
    last->setProperty("Tag", 1);
    PopupMenu->addAction(AccRestaurarColumnas);
    AccRestaurarColumnas->setProperty("Tag", 1);
    // The menu opens over the rows and over the column titles.
    TControlEvents& events = TControlEvents::Of(DBGrid);
    events.PopupMenu = PopupMenu;
    events.OnContextPopup = [this] { PreparePopup(); };
    if (!OpcUsuario.empty() && !options_.ExtraCommands.empty()) OpcUsuario[0]->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
}

bool TFormGridMemo::OwnerEditing() const { return owner_.State() == dsEdit || owner_.State() == dsInsert; }

bool TFormGridMemo::IsProtected(int column) const {
    return std::find(options_.ProtectedColumns.begin(), options_.ProtectedColumns.end(), column) !=
           options_.ProtectedColumns.end();
}

void TFormGridMemo::ApplyGridOptions() {
    // The triggers depend on the owner's state at this moment, so this has to run again after that
    // state changes. showEvent and tGridMemo::Reload both call it.
    DBGrid->setEditTriggers(OwnerEditing() ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                 QAbstractItemView::AnyKeyPressed
                                           : QAbstractItemView::NoEditTriggers);
    if (options_.FontRecord) UtilSistema::ApplyFontRecord(*options_.FontRecord, DBGrid);
    QFont header = DBGrid->horizontalHeader()->font();
    header.setBold(false);
    DBGrid->horizontalHeader()->setFont(header);
    if (QWidget* panel = parentWidget()) {
        QPalette palette = DBGrid->palette();
        palette.setColor(QPalette::Base, panel->palette().color(QPalette::Window));
        DBGrid->setPalette(palette);
    }
    UpdateActions();
}

void TFormGridMemo::FitColumns() {
    const std::vector<int> widths = GridMemo::FitColumnWidths(percents_, DBGrid->viewport()->width() +
                                                                             DBGrid->verticalHeader()->width(),
                                                              DBGrid->columnWidth(0) + DBGrid->verticalHeader()->width(),
                                                              Tabla->RowCount());
    // The flag keeps the sectionResized handler from taking these widths for a change by the user,
    // which would make Refit recompute the percentages from rounded pixels.
    DBGrid->horizontalHeader()->setProperty("fitting", true);
    for (int k = 1; k <= columns_ && std::size_t(k) <= widths.size(); ++k) DBGrid->setColumnWidth(k, widths[std::size_t(k - 1)]);
    DBGrid->horizontalHeader()->setProperty("fitting", false);
}

void TFormGridMemo::resizeEvent(QResizeEvent* event) {
    tFormBase::resizeEvent(event);
    Refit();
}

// The grid's client area settles after the form's resize (its scroll bar and
// record indicator come and go with the rows), so the grid refits at each
// resize of the form and at each change of its client area's width.
void TFormGridMemo::Refit() {
    // A hidden form has no settled width to fit to; showEvent does the first fit.
    if (!isVisible()) return;
    // Changed widths are turned into percentages before fitting, as FitColumns would otherwise
    // overwrite them with the old proportions.
    if (widthsChanged_) {
        std::vector<int> widths;
        for (int k = 1; k <= columns_; ++k) widths.push_back(DBGrid->columnWidth(k));
        percents_ = GridMemo::PercentsFromWidths(widths, percents_);
        widthsChanged_ = false;
    }
    FitColumns();
}

void TFormGridMemo::showEvent(QShowEvent* event) {
    tFormBase::showEvent(event);
    ApplyGridOptions();
    FitColumns();
}

void TFormGridMemo::UpdateActions() {
    const bool editing = OwnerEditing();
    const bool rows = Tabla->RowCount() > 0;
    const QModelIndex cell = DBGrid->currentIndex();
    AccCrear->setEnabled(editing);
    AccBorrar->setEnabled(editing && rows && cell.isValid());
    // Moving needs at least two rows. The first and last row are not told apart here: the actions'
    // own handlers check for the ends of the table.
    AccSubir->setEnabled(editing && Tabla->RowCount() >= 2);
    AccBajar->setEnabled(editing && Tabla->RowCount() >= 2);
    AccCopiar->setEnabled(cell.isValid() && !Tabla->Cell(cell.row(), cell.column()).empty());
    AccPegar->setEnabled(editing && cell.isValid() && cell.column() > 0 &&
                         !QGuiApplication::clipboard()->text().isEmpty());
}

void TFormGridMemo::PreparePopup() {
    const bool editing = OwnerEditing();
    for (QAction* a : PopupMenu->actions()) {
        if (std::find(OpcUsuario.begin(), OpcUsuario.end(), a) != OpcUsuario.end()) continue;
        a->setVisible(a->property("Tag").toInt() == 1 || editing);
    }
    // Done before the cells are read, since posting can remove a blank row and make another one
    // current.
    if (Tabla->Editing()) PostRow();
    QAction* shortcutTaker = nullptr;
    for (std::size_t k = 0; k < OpcUsuario.size(); ++k) {
        QAction* entry = OpcUsuario[k];
        const bool exists = k < options_.ExtraCommands.size();
        entry->setVisible(exists);
        // The shortcuts are cleared before one is assigned, because Qt triggers neither of two
        // actions that share a key. Alt+Return goes to the first command with text: for the cells
        // "", "a", "b" it is the second.
        entry->setShortcut(QKeySequence());
        if (!exists) continue;
        const std::string value = Tabla->GetCell(options_.ExtraCommands[k].Column);
        entry->setEnabled(Tabla->RowCount() > 0 && !value.empty());
        entry->setToolTip(Q(value));
        if (!shortcutTaker && !value.empty()) shortcutTaker = entry;
    }
    if (shortcutTaker) shortcutTaker->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    UpdateActions();
}

// Commands count from 1, and other numbers are ignored. The command runs as a click on its button,
// so a disabled button does nothing.
void TFormGridMemo::RunCommand(int k, QObject* sender) {
    if (k < 1 || std::size_t(k) > options_.ExtraCommands.size()) return;
    (void)sender;
    if (QToolButton* button = options_.ExtraCommands[std::size_t(k - 1)].Button) button->click();
}

void TFormGridMemo::PostRow() {
    // A text still in the open cell editor belongs to the row (the owner may
    // save from a button that leaves the focus in the editor).
    DBGrid->CommitEditor();
    // Tested after the commit, as the editor's text may be what puts the row in edit.
    if (!Tabla->Editing()) return;
    std::vector<std::string> cells;
    for (int c = 1; c <= columns_; ++c) cells.push_back(Tabla->GetCell(c));
    // A blank row is not kept: a new one is cancelled, and a stored one whose cells were all
    // cleared is deleted, with the rows behind it renumbered.
    if (Blank(cells)) {
        if (Tabla->Inserting())
            Tabla->Cancel();
        else
            Tabla->Delete();
        return;
    }
    Tabla->Post();
}

void TFormGridMemo::OnAdd() {
    if (!OwnerEditing() || DBGrid->EditorOpen()) return;
    // PostRow drops a blank row, whereas the Post inside Append would store it.
    if (Tabla->Editing()) PostRow();
    Tabla->Append();
    const int row = Tabla->rowCount() - 1;
    DBGrid->setCurrentIndex(Tabla->index(row, 1));
    DBGrid->edit(Tabla->index(row, 1));
    cellEditorOpen_ = true;
    UpdateActions();
}

void TFormGridMemo::OnDelete() {
    if (!OwnerEditing()) return;
    // Taking the focus from the cell editor makes it commit its text and close before the row is
    // removed.
    if (DBGrid->EditorOpen()) DBGrid->setFocus();
    // A row not yet posted is dropped without a question.
    if (Tabla->Inserting()) {
        Tabla->Cancel();
        return;
    }
    if (Tabla->RowCount() == 0 || Tabla->CurrentRow() < 0) return;
    std::string description;
    for (int c = 1; c <= columns_; ++c) {
        // Protected texts stay out of the question shown to the user. The remaining cells are
        // joined by single spaces, empty ones skipped: "A", "", "12" gives "A 12".
        if (IsProtected(c)) continue;
        const std::string cell = Tabla->GetCell(c);
        if (!description.empty() && !cell.empty()) description += ' ';
        description += cell;
    }
    if (UtilSistema::FormAppearance().ConfirmDeletions && !UtilSistema::ConfirmDeleteRecord(description)) return;
    // The position counts from 1 and is read before the deletion. Deleting position 3 of 3 leaves
    // two rows, so the row is min(3, 2) - 1 = 1, the last one; deleting the single row gives -1,
    // and no cell is selected.
    const int position = Tabla->PositionOfRow(Tabla->CurrentRow());
    if (Tabla->Editing()) Tabla->Cancel();
    Tabla->Delete();
    // The row now at that position, or the last one.
    const int row = std::min(position, Tabla->RowCount()) - 1;
    Tabla->SetCurrentRow(row);
    if (row >= 0) DBGrid->setCurrentIndex(Tabla->index(row, std::max(1, DBGrid->currentIndex().column())));
    // Deleting does not pass through BeforeEditOrInsert, so the change is reported here.
    if (options_.OnChange) options_.OnChange(DBGrid);
    UpdateActions();
}

void TFormGridMemo::OnCopy() {
    const QModelIndex cell = DBGrid->currentIndex();
    if (!cell.isValid()) return;
    const std::string value = Tabla->Cell(cell.row(), cell.column());
    if (value.empty()) return;
    // Copying from a protected column needs a Permission callback that agrees; with none set, the
    // copy is refused.
    if (IsProtected(cell.column()) && !(options_.Permission && options_.Permission())) return;
    QGuiApplication::clipboard()->setText(Q(value));
}

void TFormGridMemo::OnPaste() {
    const QModelIndex cell = DBGrid->currentIndex();
    const QString text = QGuiApplication::clipboard()->text();
    if (!OwnerEditing() || !cell.isValid() || cell.column() == 0 || text.isEmpty()) return;
    if (IsProtected(cell.column()) && !(options_.Permission && options_.Permission())) return;
    const bool reopen = DBGrid->EditorOpen();
    // An open editor would later write its own text over the pasted one. It is closed first by
    // moving the focus, and then reopened on the new value.
    if (reopen) DBGrid->setFocus();
    Tabla->setData(cell, text, Qt::EditRole);
    if (reopen) DBGrid->edit(cell);
}

void TFormGridMemo::CurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (!current.isValid()) return;
    // The numbering column is never selected.
    if (current.column() == 0) {
        DBGrid->setCurrentIndex(Tabla->index(current.row(), 1));
        return;
    }
    if (IsProtected(current.column()) && OwnerEditing() && options_.Permission && !options_.Permission()) {
        DBGrid->setCurrentIndex(Tabla->index(current.row(), 1));
        return;
    }
    if (current.row() != previous.row()) {
        // Leaving a row posts it. The exception is arriving on the row being inserted, as happens
        // right after Append, which must stay pending.
        if (Tabla->Editing() && !(Tabla->Inserting() && current.row() == Tabla->RowCount())) PostRow();
        // The row being inserted is not among the stored ones, so it cannot become the current
        // row.
        if (current.row() < Tabla->RowCount()) Tabla->SetCurrentRow(current.row());
        // While browsing, a move to another row is reported through OnChange; while editing, the
        // report comes from the start of an edit or insertion.
        if (!OwnerEditing() && options_.OnChange) options_.OnChange(DBGrid);
    }
    UpdateActions();
}

// Enter goes one cell to the right and, from the last column, posts the row and goes to the first
// column of the next. After the last of three rows, next is 3, so a row is appended and becomes
// index 3.
void TFormGridMemo::WalkOnEnter() {
    if (!OwnerEditing()) return;
    const QModelIndex cell = DBGrid->currentIndex();
    if (!cell.isValid()) return;
    if (cell.column() < columns_) {
        DBGrid->setCurrentIndex(Tabla->index(cell.row(), cell.column() + 1));
        return;
    }
    PostRow();
    int next = cell.row() + 1;
    if (next >= Tabla->RowCount()) {
        Tabla->Append();
        next = Tabla->rowCount() - 1;
    }
    DBGrid->setCurrentIndex(Tabla->index(next, 1));
}

bool TFormGridMemo::eventFilter(QObject* watched, QEvent* event) {
    if (DBGrid && watched == DBGrid->viewport() && event->type() == QEvent::Resize &&
        static_cast<QResizeEvent*>(event)->oldSize().width() != static_cast<QResizeEvent*>(event)->size().width())
        Refit();
    if (watched == DBGrid && event->type() == QEvent::FocusIn && OwnerEditing() &&
        UtilSistema::HighlightedControl() != DBGrid)
        UtilSistema::HighlightControlOnEnter(DBGrid);
    if (watched == DBGrid && event->type() == QEvent::FocusOut) {
        auto* focus = static_cast<QFocusEvent*>(event);
        QWidget* now = QApplication::focusWidget();
        const bool toEditor = now && DBGrid->isAncestorOf(now);
        // Focus passing to a cell editor or a popup menu does not count as leaving the grid. On a
        // real exit the highlight is removed and the row is posted.
        if (!toEditor && focus->reason() != Qt::PopupFocusReason && !DBGrid->EditorOpen()) {
            if (UtilSistema::HighlightedControl() == DBGrid) UtilSistema::RestoreControlOnExit(DBGrid);
            PostRow();
        }
    }
    if (watched == DBGrid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool editorOpen = DBGrid->EditorOpen();
        if (key->key() == Qt::Key_Escape && Tabla->Editing()) return true;  // the row stays in edit
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && OwnerEditing()) {
            // The cell editor's text reaches its row only once this key has
            // gone through: the walk waits for it.
            if (editorOpen)
                QMetaObject::invokeMethod(this, [this] { WalkOnEnter(); }, Qt::QueuedConnection);
            else
                WalkOnEnter();
            return true;
        }
    }
    return tFormBase::eventFilter(watched, event);
}

// ---- The owner's handle --------------------------------------------------------------------

tGridMemo::tGridMemo(QWidget* panel, TDataSet& owner, std::string fieldName, int columns, TOptions options)
    : fieldName_(std::move(fieldName)),
      columns_(std::max(columns, 1)),
      keyColumn_(std::clamp(options.KeyColumn, 1, std::max(columns, 1))),
      memo_(owner) {
    // Copied before the options are moved into the form, because the store needs them afterwards.
    const std::vector<std::string> titles = options.Titles;
    const std::vector<int> protectedColumns = options.ProtectedColumns;
    TGridColumnsLayout* layout = options.Layout;
    form_ = new TFormGridMemo(panel, owner, columns_, std::move(options));
    if (QWidget* parent = panel ? panel->parentWidget() : nullptr) {
        auto* form = qobject_cast<tFormBase*>(parent);
        form_->HelpContext = form ? form->HelpContext : parent->property("HelpContext").toInt();
    }
    // The store holds on to the form's row model, so the form has to exist first.
    store_ = std::make_unique<GridMemoNoDevExp::tGridMemoStore>(
        memo_, *form_->Tabla, fieldName_, columns_, titles, protectedColumns,
        [](const std::exception& e, const std::string& text) { UtilVdb::ReportError(e, text); });
    Reload();
    form_->show();
    // The saved layout is restored after show, whose fitting would overwrite it. Setting
    // widthsChanged_ lets the next Refit take the restored widths over as percentages.
    if (layout && UtilSistema::LayoutOf(*layout).CurrentValid() && Comun::Options().chbParamVentanas) {
        UtilSistema::RestoreGridLayout(UtilSistema::LayoutOf(*layout), form_->DBGrid);
        form_->widthsChanged_ = true;
    }
}

tGridMemo::~tGridMemo() { delete form_.data(); }

void tGridMemo::Reload() {
    store_->LoadFromMemo();
    form_->ApplyGridOptions();
    const int row = form_->Tabla->CurrentRow();
    // Loading may have reset the model and cleared the view's current cell, so the cursor goes
    // back to the first column of the current row.
    if (row >= 0) form_->DBGrid->setCurrentIndex(form_->Tabla->index(row, 1));
    const bool hint = !form_->OwnerEditing() && form_->Tabla->RowCount() >= 2;
    form_->setToolTip(hint ? QStringLiteral("%1 enregistrements").arg(form_->Tabla->RowCount()) : QString());
}

void tGridMemo::SaveToMemo() {
    // Text in an open editor and an unposted row have to reach the model's rows before the store
    // writes the memo.
    form_->PostRow();
    store_->SaveToMemo();
}

std::string tGridMemo::GetKeyColumnValue() const { return GetColumnValue(keyColumn_); }

std::string tGridMemo::GetColumnValue(int column) const {
    // While a row is being edited, this is its unposted text.
    return form_->Tabla->RowCount() == 0 ? "" : form_->Tabla->GetCell(column);
}

int tGridMemo::GetRecordCount() const { return form_->Tabla->RowCount(); }

int tGridMemo::GetCurrentRowId() const { return form_->Tabla->RowCount() == 0 ? -1 : form_->Tabla->CurrentId(); }

void tGridMemo::LocateRow(int id) {
    // An id that no row has leaves the cursor where it is.
    if (form_->Tabla->Locate(id)) form_->DBGrid->setCurrentIndex(form_->Tabla->index(form_->Tabla->CurrentRow(), 1));
}

}  // namespace vesora

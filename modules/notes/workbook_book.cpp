// The workbook behind the book interface, and its table view.
#include "modules/notes/workbook_book.h"

#include <QBrush>
#include <QColor>
#include <QDate>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

#include "platform/os/streams.h"
#include "platform/sheet/evaluator.h"
#include "platform/sheet/xls_file.h"

namespace vesora::notes {

using namespace sheet;

namespace {

// A number in one of the built-in formats the cell-format dialog offers;
// other formats show the plain value.
std::string FormattedNumber(double v, uint16_t format, bool date1904) {
    // French writing: a decimal comma, groups of three digits parted by a
    // no-break space, a space before "%".
    auto fixed = [](double x, int decimals, bool groups) {
        // Works on the magnitude, so that grouping need not step around a minus sign.
        // QString::number ignores the locale and writes a point, which the next lines turn into a
        // comma.
        QString text = QString::number(std::fabs(x), 'f', decimals);
        qsizetype point = text.indexOf('.');
        if (point >= 0) text[point] = ',';
        // Separators go in from right to left, so an insertion does not shift the places still to
        // come. For "1234567,89" the comma is at 7: inserting at 4 and then at 1 gives "1 234
        // 567,89". Stopping at i > 0 avoids a leading space.
        if (groups)
            for (qsizetype i = (point < 0 ? text.size() : point) - 3; i > 0; i -= 3) text.insert(i, QChar(0x00A0));
        return (x < 0 ? "-" : "") + text.toStdString();
    };
    switch (format) {
    case 1: return fixed(v, 0, false);
    case 2: return fixed(v, 2, false);
    case 3: return fixed(v, 0, true);
    case 4: return fixed(v, 2, true);
    // The cell holds the fraction: 0.256 becomes 25.6 and shows as "26 %".
    case 9: return fixed(v * 100, 0, false) + "\u00A0%";
    case 10: return fixed(v * 100, 2, false) + "\u00A0%";
    case 14: {
        // Day numbers count from 30 December 1899, or from 1 January 1904
        // (day 0) in a book that says so.
        const double day = date1904 ? v + kDays1904 : v;
        // Both calendars are tested on the 1899 count, so a 1904 book accepts values from 0 up.
        // The conversion drops the time of day: 45000.75 shows as 15/03/2023. Values out of range
        // fall through to the plain number.
        if (day >= (date1904 ? kDays1904 : 1) && day < 2958466)
            return QDate(1899, 12, 30).addDays(qint64(day)).toString("dd/MM/yyyy").toStdString();
        return DisplayText(TValue::Of(v));
    }
    default: return DisplayText(TValue::Of(v));
    }
}

// The sheet's table view. Enter writes the cell being edited and goes to the
// cell below, as it does when no cell is being edited, so that a column is
// typed one value after another; Tab goes right as in every table view.
class TSheetView : public QTableView {
public:
    using QTableView::QTableView;

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        // The delegate ends an edit with SubmitModelCache on Enter only.
        const bool down = hint == QAbstractItemDelegate::SubmitModelCache;
        // The delegate has already committed the text when it asks to close. Passing NoHint makes
        // the base class just close the editor, and the move down comes after that, when the view
        // is no longer editing.
        QTableView::closeEditor(editor, down ? QAbstractItemDelegate::NoHint : hint);
        if (down) GoDown();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // The keypad flag is masked out so that the numeric Enter counts too; Enter with Shift,
        // Ctrl or Alt keeps the table view's own handling.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState &&
            !(event->modifiers() & ~Qt::KeypadModifier)) {
            GoDown();
            return;
        }
        QTableView::keyPressEvent(event);
    }

private:
    void GoDown() {
        // moveCursor steps over hidden rows, which adding 1 to the row would not.
        const QModelIndex below = moveCursor(QAbstractItemView::MoveDown, Qt::NoModifier);
        if (below.isValid()) setCurrentIndex(below);
    }
};

}  // namespace

TSheetModel::TSheetModel(TWorkbookBook& book) : book_(book) {}

// The table has the full size of a sheet whatever it holds; unused cells are merely lookups in
// data() that find nothing. A valid parent gets 0 because cells have no children.
int TSheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kMaxRows; }
int TSheetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kMaxColumns; }

QVariant TSheetModel::data(const QModelIndex& index, int role) const {
    const TWorkbook& book = book_.book_;
    const TCell* cell = book.Sheet(book_.ActiveSheet()).Find(index.row(), index.column());
    // A position without a stored cell has no style either, so the view's defaults apply for every
    // role.
    if (!cell) return {};
    const TCellStyle& style = book.Styles.at(cell->Style);
    const TFont& font = book.Fonts.at(style.Font);
    switch (role) {
    case Qt::DisplayRole: {
        // Showing formulas comes first, then the number format, which applies to computed numbers
        // as well; other values ignore the format.
        std::string text = cell->Formula && book_.ShowFormulas      ? FormulaText(*cell->Formula)
                         : cell->Value.Kind == TValueKind::Number ? FormattedNumber(cell->Value.Number, style.Format, book.Date1904)
                                                                  : DisplayText(cell->Value);
        return QString::fromStdString(text);
    }
    case Qt::EditRole:
        // Editing starts from the text the commands give, not from the display text, whose format
        // may have rounded the number.
        return QString::fromStdString(book_.commands_.CellText(index.row(), index.column()));
    case Qt::FontRole: {
        QFont f(QString::fromStdString(font.Name));
        // Heights are in twentieths of a point: 200 gives 10 points.
        f.setPointSizeF(font.HeightTwips / 20.0);
        f.setBold(font.Bold), f.setItalic(font.Italic), f.setUnderline(font.Underline), f.setStrikeOut(font.StrikeOut);
        return f;
    }
    case Qt::ForegroundRole:
        // An empty answer leaves the choice to the view's palette.
        if (font.Colour == kAutomaticColour) return {};
        return QBrush(QColor(QRgb(book.ColourRgb(font.Colour))));
    case Qt::TextAlignmentRole: {
        // A cell without one of these three alignments follows its content: numbers to the right,
        // everything else to the left.
        Qt::Alignment h = style.HAlign == THAlign::Centre ? Qt::AlignHCenter
                        : style.HAlign == THAlign::Right  ? Qt::AlignRight
                        : style.HAlign == THAlign::Left   ? Qt::AlignLeft
                        : cell->Value.Kind == TValueKind::Number ? Qt::AlignRight : Qt::AlignLeft;
        return int(h | Qt::AlignVCenter);
    }
    default: return {};
    }
}

bool TSheetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // The read-only tests repeat those of flags(), because setData can be called without going
    // through an editor. OnEditing comes next and can still veto the edit before anything is
    // written.
    if (role != Qt::EditRole || book_.ReadOnly() || book_.SheetReadOnly(book_.ActiveSheet())) return false;
    if (book_.OnEditing && !book_.OnEditing(book_.ActiveSheet())) return false;
    try {
        book_.commands_.SetCellText(index.row(), index.column(), value.toString().toStdString());
    } catch (const TFormulaError& e) {
        if (book_.OnError) book_.OnError(e.what());
        return false;
    }
    // A recalculation may change any cell.
    emit dataChanged(this->index(0, 0), this->index(kMaxRows - 1, kMaxColumns - 1));
    if (book_.OnChanged) book_.OnChanged();
    return true;
}

Qt::ItemFlags TSheetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!book_.ReadOnly() && !book_.SheetReadOnly(book_.ActiveSheet())) f |= Qt::ItemIsEditable;
    return f;
}

QVariant TSheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    std::string name = CellName(0, section);
    // Row 0 is written as "1", so dropping one character leaves the column letters: section 27
    // gives "AB1", then "AB".
    return QString::fromStdString(name.substr(0, name.size() - 1));
}

TWorkbookBook::TWorkbookBook(std::string name) : name_(std::move(name)) {
    // The model keeps a reference to this book and reads it on each call, so it holds no copy of
    // the cells that could go stale.
    model_ = std::make_unique<TSheetModel>(*this);
}

TWorkbookBook::~TWorkbookBook() = default;

QWidget* TWorkbookBook::Widget() {
    // Built on first use and then kept. Until then view_ and tabs_ are null, and the book can be
    // loaded, edited and saved without a window.
    if (widget_) return widget_.get();
    widget_ = std::make_unique<QWidget>();
    widget_->setObjectName(QString::fromStdString(name_));
    auto* layout = new QVBoxLayout(widget_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new TSheetView(widget_.get());
    // Typing into a cell starts writing it, as in any spreadsheet.
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    // The rows' height is set before the rows exist: set after, it resizes
    // each of the sheet's rows one by one.
    view_->verticalHeader()->setDefaultSectionSize(DefaultRowPixels());
    view_->setModel(model_.get());
    tabs_ = new QTabBar(widget_.get());
    layout->addWidget(view_);
    layout->addWidget(tabs_);
    QObject::connect(tabs_, &QTabBar::currentChanged, widget_.get(), [this](int i) {
        // The bar reports -1 when it has no tab left, and the active sheet needs no second
        // repaint.
        if (i >= 0 && i < SheetCount() && i != ActiveSheet()) SetActiveSheet(i);
    });
    Repaint();
    return widget_.get();
}

void TWorkbookBook::SetActiveSheet(int sheet) {
    // Out-of-range numbers go to the nearest sheet: 9 in a book of three gives 2. The book must
    // have at least one sheet, as clamp needs an upper bound not below 0.
    commands_.ActiveSheet = std::clamp(sheet, 0, SheetCount() - 1);
    Repaint();
}

void TWorkbookBook::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    std::vector<uint8_t> bytes(size_t(std::max<int64_t>(stream.Size(), 0)));
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    // ReadXls finishes before Replace touches anything, which is why a failed read keeps the
    // former book, its undo history and its selection.
    Replace(ReadXls(bytes));
}

void TWorkbookBook::Replace(TWorkbook book) {
    // Assigned into the same object, because history_ and commands_ were built on book_ and go on
    // working with it.
    book_ = std::move(book);
    Recalculate(book_);
    // The recorded steps belong to the former book and must not be undone on the new one. The
    // active sheet also goes back to 0 before Repaint reads it, as the new book may have fewer
    // sheets.
    history_.Clear();
    commands_.ActiveSheet = 0;
    commands_.Selection = {0, 0, 0, 0};
    Repaint();
}

void TWorkbookBook::Clear(int pages) {
    TWorkbook empty;
    empty.Clear(pages);
    // Emptying is a replacement like any other, so it also drops the undo history.
    Replace(std::move(empty));
}

std::vector<uint8_t> TWorkbookBook::SaveToBytes() const { return WriteXls(book_); }

// At 96 pixels an inch a pixel is 15 twips: a height of 255 gives 17 pixels. The lower bound keeps
// a tiny height from making rows vanish.
int TWorkbookBook::DefaultRowPixels() const { return std::max(1, book_.DefaultRowHeight / 15); }

void TWorkbookBook::Repaint() {
    // Done even without a view, so that anything attached to the model forgets the former cells.
    model_->Reset();
    if (!view_) return;
    const TSheet& sheet = book_.Sheet(ActiveSheet());
    for (int c = 0; c < kMaxColumns; ++c) {
        view_->setColumnHidden(c, sheet.HiddenColumns[c]);
        // A stored width of 2560 is 10 characters and gives 70 pixels; a default width of 10 gives
        // 75, with 5 pixels added.
        auto w = sheet.ColumnWidths.find(c);
        // Widths are 1/256 of a character; about 7 pixels a character.
        view_->setColumnWidth(c, w != sheet.ColumnWidths.end() ? w->second * 7 / 256 : book_.DefaultColumnWidth * 7 + 5);
    }
    view_->verticalHeader()->setDefaultSectionSize(DefaultRowPixels());
    // Heights and hiding live in the view and outlast a model reset. Just the rows touched by the
    // previous repaint are undone, which spares a pass over all the sheet's rows.
    for (int row : sizedRows_) view_->setRowHidden(row, false), view_->resizeRowToContents(row);
    sizedRows_.clear();
    // Each row given a height or a hidden state is noted for the next repaint; one found in both
    // maps is noted twice, which merely repeats its reset.
    for (auto [row, twips] : sheet.RowHeights) view_->setRowHeight(row, twips / 15), sizedRows_.push_back(row);
    for (auto [row, hidden] : sheet.HiddenRows) view_->setRowHidden(row, hidden), sizedRows_.push_back(row);
    view_->clearSpans();
    // Merge bounds are inclusive: Top 2 and Bottom 4 span 3 rows.
    for (const TRange& m : sheet.Merges) view_->setSpan(m.Top, m.Left, m.Bottom - m.Top + 1, m.Right - m.Left + 1);
    // Removing and adding tabs changes the current one. Unblocked, that signal would reach
    // SetActiveSheet, change the active sheet and start another repaint inside this one.
    QSignalBlocker block(tabs_);
    while (tabs_->count() > 0) tabs_->removeTab(0);
    for (int i = 0; i < SheetCount(); ++i) tabs_->addTab(QString::fromStdString(book_.Sheet(i).Name));
    tabs_->setCurrentIndex(ActiveSheet());
}

}  // namespace vesora::notes

// The widgets of a table view: rows, header, cells, footer, filter box,
// group-by box and navigator.
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/dataset_model.h"
#include "platform/grid/editor_painting.h"
#include "platform/grid/grid_errors.h"
#include "platform/grid/grid_roles.h"
#include "platform/grid/grid_texts.h"
#include "platform/grid/loaded_rows.h"
#include "platform/grid/table_view_parts.h"
#include "platform/grid/wrapping_row.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/image_list.h"
#include "platform/ui/ui_services.h"

namespace vesora::grid {

namespace {

// Builds the table view's child widgets, paints their rows, cells, headings and footer, and turns
// mouse, keyboard and button input into calls on the view or its dataset. TParts creates the
// widgets once, and Apply lays them out again from the view's options, ending in FitColumns. Row
// geometry has to agree in several places: the delegate's sizeHint reserves the preview's height,
// its paint leaves that strip free, drawRow fills it and HitTest looks for it, with PreviewHeight
// as the common source. The fitting flag tells widths set by code from widths dragged by the user.
// ConnectSelection needs a selection model on the site, so a model must be set first.
constexpr int kCellMargin = 3;
constexpr int kFilterButtonWidth = 14;
// Room kept at the left of the first shown column for the current-row arrow. The cell painter,
// FitColumns and HitTest use the same value, so text, column width and click area move together.
constexpr int kIndicatorWidth = 10;
// Extra heading width for a sorted column, used by both sectionSizeFromContents and BestFit. The
// arrow painted in paintSection is 8 pixels wide, so 4 remain as a gap.
constexpr int kSortArrowWidth = 12;

// Reads the bytes as UTF-8, which is what fromStdString expects.
QString Text(const std::string& text) { return QString::fromStdString(text); }

// The navigator's glyphs by button index.
constexpr const char* kNavigatorGlyphs[kNavigatorButtonCount] = {
    "|◀", "◀◀", "◀", "▶", "▶▶", "▶|", "+", "+…", "−", "✎", "✓", "✗", "⟳", "☆", "★", "▼"};

}  // namespace

// --- Site ------------------------------------------------------------------------------------------------

TGridSite::TGridSite(TGridTableView& view) : QTreeView(&view), view_(view) {
    setObjectName("Site");
    // Focus, selection behaviour, root decoration and uniform heights are starting values here;
    // Apply sets them again from the view's options.
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

// One text line with the cell margin above and below: a font height of 16 gives 16 + 2 * 3 = 22
// pixels. It is the least height of a record row and the fixed height of group and group footer
// rows.
int TGridSite::LineHeight() const { return fontMetrics().height() + 2 * kCellMargin; }

// Returns 0 when a row has no preview, which callers take as "nothing to reserve or draw". An
// invalid index asks for the fixed height that RowHeight needs, without looking at a particular
// record.
int TGridSite::PreviewHeight(const QModelIndex& index) const {
    if (!view_.Preview.Visible || view_.Preview.Column == nullptr) return 0;
    if (index.isValid() && TRowKind(index.data(kRowKindRole).toInt()) != TRowKind::Record) return 0;
    const int maxLines = view_.Preview.MaxLineCount;
    // In grid mode the height does not depend on the text, which keeps the rows equally tall as
    // Apply's uniform row heights require. A limit of 0 counts as one line here. With a font
    // height of 16 and a limit of 3, the result is 16 * 3 + 3 = 51.
    if (view_.GridMode() || !index.isValid()) return fontMetrics().height() * std::max(1, maxLines) + kCellMargin;
    // The preview text is read from column 0 whichever cell was passed in, so the cells of a row
    // arrive at the same height.
    const QString text = index.sibling(index.row(), 0).data(kPreviewRole).toString();
    if (text.isEmpty()) return 0;
    // The lower bound of 50 keeps the wrapping width positive while the viewport is still very
    // narrow or has no size.
    const int width = std::max(50, viewport()->width() - 2 * kCellMargin - 20);
    const QRect needed = fontMetrics().boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text);
    // Turns the wrapped height back into whole lines so that the limit can be applied. With a font
    // height of 16, text 80 pixels high is 5 lines; a limit of 3 cuts it to 3 and the result is
    // 51. A limit of 0 or less leaves the lines uncut here, unlike in grid mode.
    int lines = std::max(1, needed.height() / std::max(1, fontMetrics().height()));
    if (maxLines > 0) lines = std::min(lines, maxLines);
    return lines * fontMetrics().height() + kCellMargin;
}

// Incremental search sees the key first, and keys it uses return before the tree's own handling.
// Keys it does not use fall through to QTreeView, including Backspace and Escape while the search
// text is empty.
void TGridSite::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // Alt counts as well as Ctrl, so shortcuts with either modifier are not taken as search text.
    const bool control = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (view_.Options.IncSearch && view_.IncSearchColumn() != nullptr && !control) {
        if (event->key() == Qt::Key_Backspace && !view_.IncSearchText().empty()) {
            std::string text = view_.IncSearchText();
            do text.pop_back();
            while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80);
            Guarded([&] { view_.IncSearch(text); });
            return;
        }
        if (event->key() == Qt::Key_Escape && !view_.IncSearchText().empty()) {
            Guarded([&] { view_.IncSearch(""); });
            return;
        }
        // The new text is added to what was already typed and the search is run with the whole
        // string, so typing "a" and then "b" searches for "ab".
        if (!typed.isEmpty() && typed.at(0).isPrint()) {
            Guarded([&] { view_.IncSearch(view_.IncSearchText() + typed.toStdString()); });
            return;
        }
    }
    // Moving by key ends the running search, so the next typed character starts a new one. The
    // text is cleared directly because calling IncSearch with an empty string would run the search
    // code in the middle of a move. The key itself still goes to the tree below.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down || event->key() == Qt::Key_PageUp ||
        event->key() == Qt::Key_PageDown || event->key() == Qt::Key_Home || event->key() == Qt::Key_End)
        view_.incSearchText_.clear();
    QTreeView::keyPressEvent(event);
}

void TGridSite::mouseDoubleClickEvent(QMouseEvent* event) {
    // The tree handles the double click first, which is what expands or collapses a group row. The
    // handler is then called for record rows alone, so opening a group does not count as a cell
    // double click.
    QTreeView::mouseDoubleClickEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && TRowKind(at.data(kRowKindRole).toInt()) == TRowKind::Record && view_.OnCellDblClick)
        Guarded([&] { view_.OnCellDblClick(view_); });
}

// Walks the header in visual order and converts back, since the leftmost section on screen need
// not have logical index 0. Callers compare the result with a model column, and -1 matches no
// valid column.
int TGridSite::FirstShownColumn() const {
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int logical = header()->logicalIndex(visual);
        if (!header()->isSectionHidden(logical)) return logical;
    }
    return -1;
}

void TGridSite::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // The site is created inside the TParts constructor, so a resize can arrive before the view's
    // parts_ is set.
    if (view_.parts_) view_.parts_->FitColumns();
}

void TGridSite::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    // The message is for a model without top-level rows. With no model at all nothing is added,
    // and rowCount must not be asked for.
    if (model() == nullptr || model()->rowCount() > 0) return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                     Text(GridText(TGridText::NoDataToDisplay)));
}

// Adds what spans the row rather than one cell: the current-row arrow and the preview text. Both
// are painted after the base call, because the cell backgrounds drawn there would cover them.
void TGridSite::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QTreeView::drawRow(painter, option, index);
    const TRowKind kind = TRowKind(index.data(kRowKindRole).toInt());
    // The current index may be in a different column from the index given here, so row and parent
    // are compared instead of the indexes. The parent matters because row numbers start again
    // inside each group.
    if (kind == TRowKind::Record && view_.Options.Indicator && currentIndex().isValid() &&
        currentIndex().row() == index.row() && currentIndex().parent() == index.parent()) {
        // Centred on the first text line, not on the whole row, so the arrow stays level with the
        // values when the row is made taller by wrapping or a preview.
        const int y = option.rect.top() + LineHeight() / 2;
        QPainterPath arrow;
        arrow.moveTo(2, y - 4);
        // The tip lies at x = 2 + 10 - 4 = 8, inside the 10 pixels kept for the indicator.
        arrow.lineTo(2 + kIndicatorWidth - 4, y);
        arrow.lineTo(2, y + 4);
        arrow.closeSubpath();
        painter->fillPath(arrow, palette().color(QPalette::Text));
    }
    const int preview = PreviewHeight(index);
    if (kind != TRowKind::Record || preview == 0) return;
    const QString text = index.sibling(index.row(), 0).data(kPreviewRole).toString();
    // The strip starts preview pixels above the row's end; the + 1 is there because
    // QRect::bottom() is the last pixel inside the rectangle. A row ending at pixel 72 with a
    // preview of 51 starts its strip at 22, just below a first line of 22 pixels (0 to 21).
    QRect area(option.rect.left() + kCellMargin + 16, option.rect.bottom() - preview + 1,
               viewport()->width() - option.rect.left() - 2 * kCellMargin - 16, preview - kCellMargin);
    const TGridStyle* style = EffectiveStyle(view_.Styles.Preview, view_.StyleSheet ? view_.StyleSheet->Table.Preview : nullptr);
    painter->save();
    QFont font = painter->font();
    font.setItalic(true);
    painter->setFont(font);
    const bool selected = selectionModel() != nullptr && selectionModel()->isRowSelected(index.row(), index.parent());
    // The style's colour comes before the palette's, but a selected row overrides both so that the
    // text can be read on the highlight.
    QColor colour = style && style->TextColor ? *style->TextColor : palette().color(QPalette::Mid).darker(150);
    if (selected) colour = palette().color(QPalette::HighlightedText);
    painter->setPen(colour);
    painter->drawText(area, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    painter->restore();
}

// --- Header ---------------------------------------------------------------------------------------------

TGridHeader::TGridHeader(TGridTableView& view) : QHeaderView(Qt::Horizontal, &view), view_(view) {
    // Dragging a heading is answered by the sectionMoved handler in TParts, which puts the header
    // back and has the view move the column.
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    // The last column's width comes from its Width or from FitColumns, which hands out spare room
    // itself; stretching would work against both.
    setStretchLastSection(false);
    // Hovering has to be followed with no button held, because the filter button shows up under
    // the pointer.
    setMouseTracking(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Viewport coordinates, taken from the section's right edge. The press handler tests clicks
// against this rectangle and ShowFilterDropDown places the menu by it, while paintSection works
// out the funnel by itself, so a change in position has to be made in both.
QRect TGridHeader::FilterButtonRect(int logicalIndex) const {
    const int x = sectionViewportPosition(logicalIndex) + sectionSize(logicalIndex) - kFilterButtonWidth - 2;
    return QRect(x, 2, kFilterButtonWidth, height() - 4);
}

QSize TGridHeader::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    // Adds room for the arrow that paintSection draws itself. FitColumns asks for this size as the
    // least width of a heading, so sorting a column can also widen it.
    if (logicalIndex >= 0 && logicalIndex < view_.ColumnCount() &&
        view_.Column(logicalIndex)->SortOrder != TGridSortOrder::None)
        size.rwidth() += kSortArrowWidth;
    return size;
}

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    if (logicalIndex < 0 || logicalIndex >= view_.ColumnCount()) return;
    const TGridColumn* column = view_.Column(logicalIndex);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Marks are placed from the right edge inwards, and this is the right edge still free. With
    // rect.right() at 100 it starts at 96; the funnel covers 84 to 95 and moves it to 80, so the
    // sort arrow then covers 72 to 80. Without a funnel the arrow takes the outer place.
    int right = rect.right() - 4;
    // A column counts as filtered while the filter is active and has items for it. Switching the
    // filter off keeps the criteria but drops the blue funnel.
    const bool filtered = view_.Filter.Active && !view_.Filter.Criteria.ColumnItems(column->Name).empty();
    const bool filterable = view_.Options.ColumnFiltering && column->Filtering;
    // A filtered column keeps its funnel in view; an unfiltered one shows it only under the
    // pointer, in a grey tone.
    if (filterable && (filtered || hovered_ == logicalIndex)) {
        const QRect button(right - kFilterButtonWidth + 2, rect.top() + rect.height() / 2 - 5, kFilterButtonWidth - 2, 10);
        QPainterPath funnel;
        funnel.moveTo(button.left(), button.top());
        funnel.lineTo(button.right(), button.top());
        funnel.lineTo(button.center().x() + 1, button.center().y());
        funnel.lineTo(button.center().x() + 1, button.bottom());
        funnel.lineTo(button.center().x() - 1, button.bottom());
        funnel.lineTo(button.center().x() - 1, button.center().y());
        funnel.closeSubpath();
        painter->fillPath(funnel, filtered ? QColor(30, 90, 200) : palette().color(QPalette::Mid));
        right -= kFilterButtonWidth + 2;
    }
    if (column->SortOrder != TGridSortOrder::None) {
        const int cy = rect.top() + rect.height() / 2;
        QPainterPath arrow;
        if (column->SortOrder == TGridSortOrder::Ascending) {
            arrow.moveTo(right - 8, cy + 3);
            arrow.lineTo(right, cy + 3);
            arrow.lineTo(right - 4, cy - 3);
        } else {
            arrow.moveTo(right - 8, cy - 3);
            arrow.lineTo(right, cy - 3);
            arrow.lineTo(right - 4, cy + 3);
        }
        arrow.closeSubpath();
        painter->fillPath(arrow, palette().color(QPalette::Dark));
    }
    painter->restore();
}

// A left press on the filter button is not passed to QHeaderView, so it neither starts dragging
// the column nor leads to a sectionClicked that would sort it. Presses elsewhere get the normal
// handling.
void TGridHeader::mousePressEvent(QMouseEvent* event) {
    const int section = logicalIndexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && section >= 0 && section < view_.ColumnCount()) {
        const TGridColumn* column = view_.Column(section);
        if (view_.Options.ColumnFiltering && column->Filtering &&
            FilterButtonRect(section).contains(event->position().toPoint())) {
            Guarded([&] { view_.parts_->ShowFilterDropDown(section); });
            event->accept();
            return;
        }
    }
    QHeaderView::mousePressEvent(event);
}

void TGridHeader::mouseMoveEvent(QMouseEvent* event) {
    const int section = logicalIndexAt(event->position().toPoint());
    // Repaints only when the pointer enters another section, not on each pixel of movement. The
    // whole header is updated because the old section must lose its funnel as the new one gains
    // it.
    if (section != hovered_) {
        hovered_ = section;
        viewport()->update();
    }
    QHeaderView::mouseMoveEvent(event);
}

void TGridHeader::leaveEvent(QEvent* event) {
    // Without this reset the last hovered section would keep its funnel after the pointer has left
    // the header.
    hovered_ = -1;
    viewport()->update();
    QHeaderView::leaveEvent(event);
}

// --- Cells --------------------------------------------------------------------------------------------------

TGridCellDelegate::TGridCellDelegate(TGridTableView& view) : QStyledItemDelegate(&view), view_(view) {}

// Paints by row kind: a group row gets one caption, a group footer a plain cell, and a record its
// style, value and grid lines. The painter is saved once at the top, so the early returns must
// restore it too.
void TGridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const TRowKind kind = TRowKind(index.data(kRowKindRole).toInt());
    const QPalette& palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    // AfterArrange makes group rows span the tree's columns, so this rectangle is the full row and
    // the caption is drawn once.
    if (kind == TRowKind::Group) {
        const TGridStyle* style = EffectiveStyle(view_.Styles.Group, view_.StyleSheet ? view_.StyleSheet->Table.Group : nullptr);
        painter->fillRect(option.rect, selected ? palette.color(QPalette::Highlight)
                                                : (style && style->Color ? *style->Color : palette.color(QPalette::AlternateBase)));
        QFont font = option.font;
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(selected ? palette.color(QPalette::HighlightedText)
                                 : (style && style->TextColor ? *style->TextColor : palette.color(QPalette::Text)));
        painter->drawText(option.rect.adjusted(kCellMargin, 0, -kCellMargin, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data().toString());
        painter->restore();
        return;
    }
    if (index.column() < 0 || index.column() >= view_.ColumnCount()) {
        painter->restore();
        return;
    }
    TGridColumn* column = view_.Column(index.column());
    // The cast relies on the view's site being the TGridSite that TParts creates; PreviewHeight
    // and FirstShownColumn are not part of QTreeView.
    const auto* site = static_cast<const TGridSite*>(view_.Site());
    QRect cell = option.rect;
    // The value keeps to the part above the preview. Backgrounds below still fill option.rect, so
    // the strip gets the cell's colour before drawRow writes the preview over it.
    if (kind == TRowKind::Record) cell.setBottom(cell.bottom() - site->PreviewHeight(index));
    if (kind == TRowKind::GroupFooter) {
        painter->fillRect(cell, palette.color(QPalette::Window));
        painter->setPen(palette.color(QPalette::Text));
        painter->drawText(cell.adjusted(kCellMargin, 0, -kCellMargin, 0), QtAlignment(column->FooterAlignment) | Qt::AlignVCenter,
                          index.data().toString());
        painter->restore();
        return;
    }
    const TGridStyle* style = view_.CellStyle(index);
    if (selected) {
        // Selection covers the style's colour, and the shade depends on whether the widget is
        // active.
        painter->fillRect(option.rect, palette.color(option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive,
                                                     QPalette::Highlight));
    } else if (style && style->Color) {
        painter->fillRect(option.rect, *style->Color);
    }
    // A selected cell takes the highlight's text colour instead of the style's, whereas the
    // style's bold font below applies in both cases.
    QColor textColor = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    if (!selected && style && style->TextColor) textColor = *style->TextColor;
    QFont font = option.font;
    if (style && style->Bold) font.setBold(true);
    painter->setFont(font);
    painter->setPen(textColor);
    QRect content = cell.adjusted(kCellMargin, kCellMargin / 2, -kCellMargin, -kCellMargin / 2);
    // Leaves the indicator's room in the leftmost shown column alone. FitColumns adds the same
    // amount to that column, so its values lose no width.
    if (index.column() == site->FirstShownColumn() && view_.Options.Indicator)
        content.setLeft(content.left() + kIndicatorWidth);
    TValuePaint value;
    value.Text = index.data().toString();
    value.Value = FromQVariant(index.data(kValueRole));
    // The same condition as in sizeHint. If the two differed, a cell would be painted with wrapped
    // text in a row measured for one line, or the other way round.
    value.Wrap = view_.Options.CellAutoHeight && !view_.GridMode();
    value.MaxLines = view_.Options.CellTextMaxLineCount;
    value.Ellipsis = view_.Options.CellEndEllipsis;
    // The text the incremental search matched, marked on the focused row.
    const QModelIndex focused = view_.Site()->currentIndex();
    // The column is tested apart from the row because the current index may lie in another column
    // than the one being searched.
    if (column == view_.IncSearchColumn() && focused.row() == index.row() && focused.parent() == index.parent())
        value.MarkedPrefix = int(QString::fromStdString(view_.IncSearchText()).size());
    // Properties may be unset, as ShowHeaderMenu allows for, and then a null pointer is passed
    // here.
    PaintValue(*painter, content, column->Properties.get(), value);
    // Grid lines.
    const TGridLines lines = view_.Options.GridLines;
    // Drawn last so that the fills above cannot cover the lines, and on option.rect so that the
    // horizontal line lies below the preview instead of between value and preview.
    painter->setPen(palette.color(QPalette::Midlight));
    if (lines == TGridLines::Both || lines == TGridLines::Vertical)
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    if (lines == TGridLines::Both || lines == TGridLines::Horizontal)
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

// Gives the tree its row heights and BestFit its column widths. The height of a wrapped record
// depends on the section's present width, which is why FitColumns has the rows laid out again
// after widths change.
QSize TGridCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* site = static_cast<const TGridSite*>(view_.Site());
    const TRowKind kind = TRowKind(index.data(kRowKindRole).toInt());
    // Group and group footer rows take one line and no preview. The width is that of the text with
    // its margins.
    if (kind != TRowKind::Record || index.column() < 0 || index.column() >= view_.ColumnCount())
        return QSize(kCellMargin * 2 + option.fontMetrics.horizontalAdvance(index.data().toString()), site->LineHeight());
    const TGridColumn* column = view_.Column(index.column());
    TValuePaint value;
    value.Text = index.data().toString();
    value.Value = FromQVariant(index.data(kValueRole));
    value.Wrap = view_.Options.CellAutoHeight && !view_.GridMode();
    value.MaxLines = view_.Options.CellTextMaxLineCount;
    // Text is measured in the width left between the margins; the minimum of 20 keeps the wrapping
    // width positive for a very narrow or hidden section.
    const int width = std::max(20, view_.Site()->header()->sectionSize(index.column()) - 2 * kCellMargin);
    const QSize needed = ValueSize(option.fontMetrics, width, column->Properties.get(), value);
    // With a font height of 16, wrapped text 48 pixels high gives max(22, 48 + 6) = 54. When
    // wrapping is off, the next line returns to 22 whatever the value asked for.
    int height = std::max(site->LineHeight(), needed.height() + 2 * kCellMargin);
    if (!value.Wrap) height = site->LineHeight();
    // Every cell of a record counts its preview: the row is as tall as its tallest cell.
    height += site->PreviewHeight(index);
    return QSize(needed.width() + 2 * kCellMargin, height);
}

// --- Footer ----------------------------------------------------------------------------------------------

TGridFooter::TGridFooter(TGridTableView& view) : QWidget(&view), view_(view) { setObjectName("Footer"); }

QSize TGridFooter::sizeHint() const { return QSize(100, fontMetrics().height() + 8); }

// Draws below each shown column the text the view gives for it, using the header's positions. It
// is a widget apart from the tree, so scrolling and column changes must call update on it; the
// connections in TParts and the resize handler do that.
void TGridFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const TGridStyle* style = EffectiveStyle(view_.Styles.Footer, view_.StyleSheet ? view_.StyleSheet->Table.Footer : nullptr);
    painter.fillRect(rect(), style && style->Color ? *style->Color : palette().color(QPalette::Window));
    const QHeaderView* header = view_.Site()->header();
    // The viewport's left edge in the footer's coordinates (both lie inside the view).
    const int offset = view_.Site()->viewport()->mapTo(&view_, QPoint(0, 0)).x() - mapTo(&view_, QPoint(0, 0)).x();
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect().topLeft(), rect().topRight());
    for (int i = 0; i < view_.ColumnCount(); ++i) {
        // Columns are taken by logical index, which the view and the header share; the header
        // supplies the place on screen, so drawing order does not matter.
        if (header->isSectionHidden(i)) continue;
        const QRect cell(offset + header->sectionViewportPosition(i), 2, header->sectionSize(i), height() - 4);
        const std::string text = view_.FooterText(view_.Column(i));
        // A column without a footer text gets no frame either.
        if (text.empty()) continue;
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(cell.adjusted(1, 0, -2, -1));
        painter.setPen(style && style->TextColor ? *style->TextColor : palette().color(QPalette::Text));
        painter.drawText(cell.adjusted(kCellMargin, 0, -kCellMargin, 0),
                         QtAlignment(view_.Column(i)->FooterAlignment) | Qt::AlignVCenter, Text(text));
    }
}

// --- Parts ---------------------------------------------------------------------------------------------

TGridTableView::TParts::TParts(TGridTableView& view) : View(view) {
    // Creates the widgets and their connections once. The layout stays empty here because Apply
    // decides the order of the parts from the options and runs again when they change.
    Layout = new QVBoxLayout(&view);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);

    GroupBox = new QLabel(&view);
    GroupBox->setObjectName("GroupByBox");
    GroupBox->setMargin(6);
    GroupBox->setAutoFillBackground(true);
    GroupBox->setBackgroundRole(QPalette::Mid);

    FilterBox = new QWidget(&view);
    FilterBox->setObjectName("FilterBox");
    auto* filterLayout = new QHBoxLayout(FilterBox);
    filterLayout->setContentsMargins(4, 2, 4, 2);
    FilterClear = new QToolButton(FilterBox);
    FilterClear->setText("×");
    FilterClear->setAutoRaise(true);
    FilterActive = new QCheckBox(FilterBox);
    FilterCaption = new QLabel(FilterBox);
    FilterCaption->setObjectName("FilterCaption");
    FilterCustomize = new QPushButton(FilterBox);
    filterLayout->addWidget(FilterClear);
    filterLayout->addWidget(FilterActive);
    filterLayout->addWidget(FilterCaption, 1);
    filterLayout->addWidget(FilterCustomize);
    // Drops the criteria but passes true for active, so a filter chosen next takes effect without
    // ticking the box.
    QObject::connect(FilterClear, &QToolButton::clicked, &view, [&view] { Guarded([&] { view.ApplyFilter({}, true); }); });
    // clicked is sent for the user's clicks and not for setChecked, so refreshing the box from the
    // view's state does not apply the filter again. The present criteria are passed back
    // unchanged.
    QObject::connect(FilterActive, &QCheckBox::clicked, &view,
                     [&view](bool on) { Guarded([&] { view.ApplyFilter(view.Filter.Criteria, on); }); });
    QObject::connect(FilterCustomize, &QPushButton::clicked, &view, [&view] { Guarded([&] { view.ShowFilterBuilder(); }); });

    Site = new TGridSite(view);
    Header = new TGridHeader(view);
    Site->setHeader(Header);
    Delegate = new TGridCellDelegate(view);
    Site->setItemDelegate(Delegate);
    // A plain click turns an ascending column to descending and any other state to ascending, so
    // repeated clicks alternate and never reach unsorted. Ctrl removes the column's sorting
    // instead. Shift sets the same last argument of SortBy that the Ctrl case passes as true.
    QObject::connect(Header, &QHeaderView::sectionClicked, &view, [&view](int section) { Guarded([&] {
        if (section < 0 || section >= view.ColumnCount()) return;
        TGridColumn* column = view.Column(section);
        if (!column->Sorting) return;
        const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
        if (modifiers & Qt::ControlModifier) {
            view.SortBy(column, TGridSortOrder::None, true);
            return;
        }
        const TGridSortOrder order =
            column->SortOrder == TGridSortOrder::Ascending ? TGridSortOrder::Descending : TGridSortOrder::Ascending;
        view.SortBy(column, order, modifiers & Qt::ShiftModifier);
    }); });
    QObject::connect(Header, &QHeaderView::sectionMoved, &view, [this](int logical, int from, int to) {
        // Columns keep their place in the view's own order; the header's
        // visual order is put back and the column moved there.
        const QSignalBlocker block(Header);
        // Swapping the two positions undoes the drag: moving the section from 0 to 2 turns A, B, C
        // into B, C, A, and moving it from 2 to 0 gives A, B, C again. Signals are blocked so that
        // this move does not enter the handler a second time.
        Header->moveSection(to, from);
        if (logical >= 0 && logical < View.ColumnCount())
            Guarded([&] { View.MoveColumn(View.Column(logical), to); });
    });
    QObject::connect(Header, &QHeaderView::sectionResized, &view, [this](int logical, int, int size) {
        // While fitting is set the new size comes from code, and storing it would replace the
        // user's width with a fitted one. With automatic widths Width is the column's weight in
        // FitColumns, so it would drift with each window resize.
        if (fitting || logical < 0 || logical >= View.ColumnCount()) return;
        View.Column(logical)->Width = size;
        Footer->update();
    });
    QObject::connect(Header, &QHeaderView::customContextMenuRequested, &view, [this](const QPoint& at) {
        const int section = Header->logicalIndexAt(at);
        // A click beyond the last column passes a null column, for which ShowHeaderMenu leaves out
        // the entries about a single column.
        View.ContextPopup({TViewHitKind::Header,
                           section >= 0 && section < View.ColumnCount() ? View.Column(section) : nullptr},
                          Header->mapToGlobal(at));
    });
    Site->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the position arrives in viewport coordinates, which is what HitTest
    // expects and why the viewport does the mapping to the screen.
    QObject::connect(Site, &QWidget::customContextMenuRequested, &view, [this](const QPoint& at) {
        View.ContextPopup(View.HitTest(at), Site->viewport()->mapToGlobal(at));
    });
    // Shared by the parts that need no hit test of their own. The inner lambda copies part and
    // kind because it runs long after this constructor has returned.
    auto reportPart = [this](QWidget* part, TViewHitKind kind) {
        part->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(part, &QWidget::customContextMenuRequested, &View,
                         [this, part, kind](const QPoint& at) { View.ContextPopup({kind, nullptr}, part->mapToGlobal(at)); });
    };
    reportPart(GroupBox, TViewHitKind::GroupByBox);
    reportPart(FilterBox, TViewHitKind::FilterBox);

    Footer = new TGridFooter(view);
    reportPart(Footer, TViewHitKind::FooterCell);
    QObject::connect(Site->horizontalScrollBar(), &QScrollBar::valueChanged, Footer, [this] { Footer->update(); });
    QObject::connect(Header, &QHeaderView::geometriesChanged, Footer, [this] { Footer->update(); });

    Navigator = new QWidget(&view);
    Navigator->setObjectName("Navigator");
    // In a grid narrower than the buttons and the record count together, the
    // count goes on a line of its own under the buttons.
    auto* navigatorLayout = new TWrappingRow(Navigator, 1);
    navigatorLayout->setContentsMargins(2, 2, 2, 2);
    // The index ties several tables together: the glyph, the entry in NavigatorButtons, the number
    // NavigatorClicked switches on, and the settings and hint that Apply reads. A button added or
    // moved must change place in all of them.
    for (int i = 0; i < kNavigatorButtonCount; ++i) {
        auto* button = new QToolButton(Navigator);
        button->setObjectName(QString("NavigatorButton%1").arg(i));
        button->setText(QString::fromUtf8(kNavigatorGlyphs[i]));
        button->setAutoRaise(true);
        navigatorLayout->addWidget(button);
        NavigatorButtons[std::size_t(i)] = button;
        QObject::connect(button, &QToolButton::clicked, &view, [this, i] { Guarded([&] { NavigatorClicked(i); }); });
    }
    NavigatorInfo = new QLabel(Navigator);
    navigatorLayout->addWidget(NavigatorInfo);
}

// Listens to the site's present selection model. Setting a model on a tree gives it a new
// selection model, so this has to be called again afterwards. The old connection is dropped first;
// on the first call it is empty and disconnect does nothing.
void TGridTableView::TParts::ConnectSelection() {
    QObject::disconnect(SelectionConnection);
    SelectionConnection = QObject::connect(Site->selectionModel(), &QItemSelectionModel::currentChanged, &View,
                                           [this] { View.SiteCurrentChanged(); });
}

// An estimate for paging: one line plus the fixed preview height, as the invalid index asks for no
// particular record. Wrapped records can be taller.
int TGridTableView::TParts::RowHeight() const { return Site->LineHeight() + Site->PreviewHeight(QModelIndex()); }

void TGridTableView::TParts::Apply() {
    const TTableViewOptions& o = View.Options;
    // Layout order: the group-by box, the filter box on top when asked, the
    // rows, the footer, the filter box at the bottom, the navigator.
    while (Layout->count() > 0) delete Layout->takeAt(0);
    // Emptying the layout deletes its items, not the widgets, which stay children of the view and
    // can be added again in the new order.
    Layout->addWidget(GroupBox);
    if (o.FilterBoxPosition == TFilterBoxPosition::Top) Layout->addWidget(FilterBox);
    Layout->addWidget(Site, 1);
    Layout->addWidget(Footer);
    if (o.FilterBoxPosition == TFilterBoxPosition::Bottom) Layout->addWidget(FilterBox);
    Layout->addWidget(Navigator);
    GroupBox->setVisible(o.GroupByBox);
    Footer->setVisible(o.Footer);
    Navigator->setVisible(o.Navigator);
    Header->setVisible(o.Header);
    const bool preview = View.Preview.Visible && View.Preview.Column != nullptr;
    // With uniform heights the tree measures one row and uses the result for the others. That
    // holds in grid mode, where neither wrapping nor the preview depends on the record; otherwise
    // it holds only with both wrapping and the preview off.
    Site->setUniformRowHeights(View.GridMode() || (!o.CellAutoHeight && !preview));
    Site->setWordWrap(o.CellAutoHeight);
    // Must come before FitColumns below, which counts the root decoration as one more level of
    // indent.
    Site->setRootIsDecorated(!View.GroupedColumns().empty());
    Site->setSelectionBehavior(o.CellSelect ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    Site->setAllColumnsShowFocus(!o.CellSelect);
    Site->setTextElideMode(o.CellEndEllipsis ? Qt::ElideRight : Qt::ElideNone);
    const TGridStyle* header = EffectiveStyle(View.Styles.Header, View.StyleSheet ? View.StyleSheet->Table.Header : nullptr);
    if (header != nullptr) {
        QPalette palette = Header->palette();
        if (header->Color) palette.setColor(QPalette::Button, *header->Color);
        if (header->TextColor) palette.setColor(QPalette::ButtonText, *header->TextColor);
        Header->setPalette(palette);
        QFont font = Header->font();
        font.setBold(header->Bold);
        Header->setFont(font);
    }
    // Lets the heading texts come from the view's columns whichever model is in use. The reader
    // keeps a pointer to these parts, so they must outlive any call the models make to it.
    // Out-of-range sections and other roles give an empty value.
    auto headerReader = [this](int section, int role) -> QVariant {
        if (section < 0 || section >= View.ColumnCount()) return {};
        const TGridColumn* column = View.Column(section);
        if (role == Qt::DisplayRole) return Text(column->DisplayCaption());
        if (role == Qt::TextAlignmentRole) return int(QtAlignment(column->HeaderAlignment) | Qt::AlignVCenter);
        if (role == Qt::ToolTipRole && View.Options.ColumnHeaderHints) return Text(column->DisplayCaption());
        return {};
    };
    View.loadedModel_->HeaderReader = headerReader;
    // The dataset model may not exist yet, whereas the loaded model is used without a check and
    // must have been created before Apply runs.
    if (View.dataModel_ != nullptr) View.dataModel_->HeaderReader = headerReader;
    // Stops the sectionResized handler from taking the resizes in this loop for the user's own.
    fitting = true;
    // Bounded by the header's section count too, since sections come from the model and may be
    // fewer than the view's columns.
    for (int i = 0; i < View.ColumnCount() && i < Header->count(); ++i) {
        const TGridColumn* column = View.Column(i);
        Header->setSectionHidden(i, !column->Visible);
        // With automatic widths the sizes are left to FitColumns below, which in turn returns at
        // once when they are off.
        if (!o.ColumnAutoWidth) Header->resizeSection(i, column->Width);
    }
    fitting = false;
    FitColumns();
    Header->viewport()->update();
    GroupBox->setText(Text([&] {
        // Without grouping the box shows its standing hint; otherwise the captions are joined in
        // grouping order, so grouping by City and then Street reads "City  ›  Street".
        const auto grouped = View.GroupedColumns();
        if (grouped.empty()) return GridText(TGridText::GroupByBoxCaption);
        std::string text;
        for (const TGridColumn* column : grouped) text += (text.empty() ? "" : "  ›  ") + column->DisplayCaption();
        return text;
    }()));
    for (int i = 0; i < kNavigatorButtonCount; ++i) {
        const TNavigatorButton& button = View.Navigator.Buttons[std::size_t(i)];
        NavigatorButtons[std::size_t(i)]->setVisible(button.Visible);
        // A hint set on the button wins. The default is found by counting on from NavigatorFirst,
        // so those texts must stand together in button order: button 2 takes the text two places
        // after the first.
        const std::string hint =
            !button.Hint.empty() ? button.Hint : GridText(TGridText(int(TGridText::NavigatorFirst) + i));
        NavigatorButtons[std::size_t(i)]->setToolTip(o.NavigatorHints ? Text(hint) : QString());
    }
    FilterCustomize->setText(Text(GridText(TGridText::FilterCustomizeButton)));
    Site->viewport()->update();
}

// Shares the viewport's width among the visible columns in proportion to their Width, and gives
// what rounding leaves to the last one. Width itself is not changed, so the proportions survive
// any number of resizes.
void TGridTableView::TParts::FitColumns() {
    if (!View.Options.ColumnAutoWidth) return;
    // The destructor does the closing work on whichever return ends the method. It lays the rows
    // out again only when a section's width really changed and the rows wrap, as this is costly
    // and useless for rows of fixed height.
    struct TRelayout {
        TGridTableView& View;
        TGridSite* Site;
        std::vector<int> Before;
        ~TRelayout() {
            // Rows that wrap their text grow or shrink with their columns.
            std::vector<int> after;
            for (int i = 0; i < Site->header()->count(); ++i) after.push_back(Site->header()->sectionSize(i));
            if (after != Before && View.Options.CellAutoHeight && !View.GridMode()) Site->doItemsLayout();
        }
    } relayout{View, Site, {}};
    // Taken before the first resize, for the destructor to compare with.
    for (int i = 0; i < Header->count(); ++i) relayout.Before.push_back(Header->sectionSize(i));
    int total = 0;
    for (int i = 0; i < View.ColumnCount(); ++i)
        if (View.Column(i)->Visible) total += std::max(1, View.Column(i)->Width);
    // The first shown column also holds the rows' group indent and the
    // indicator: it gets that room on top of its share, so its values are
    // as wide as when nothing is grouped.
    const int first = Site->FirstShownColumn();
    // Grid mode has no group levels. With two grouped columns, an indentation of 20, a decorated
    // root and the indicator on, the offset is 20 * (2 + 1) + 10 = 70.
    const int depth = View.GridMode() ? 0 : int(View.GroupedColumns().size());
    const int levels = depth + (Site->rootIsDecorated() ? 1 : 0);
    const int offset = Site->indentation() * levels + (View.Options.Indicator ? kIndicatorWidth : 0);
    const int available = Site->viewport()->width();
    // Total is a divisor below, so it must not be 0, which it is when no column is visible. A
    // viewport narrower than the offset leaves the widths as they are.
    if (total <= 0 || available - offset <= 0) return;
    fitting = true;
    int used = 0, last = -1;
    for (int i = 0; i < View.ColumnCount() && i < Header->count(); ++i) {
        if (!View.Column(i)->Visible) continue;
        // With widths 100 and 200, 620 pixels available and an offset of 20, the shares are 100 *
        // 600 / 300 = 200 and 200 * 600 / 300 = 400. The first column then gets 220, and together
        // they fill 620.
        const int share = std::max(1, View.Column(i)->Width) * (available - offset) / total;
        // Never narrower than its title: too many columns for the width
        // scroll instead.
        const int width = std::max({View.Column(i)->MinWidth, Header->sectionSizeHint(i) + (i == first ? offset : 0),
                                    share + (i == first ? offset : 0)});
        Header->resizeSection(i, width);
        used += width;
        last = i;
    }
    // Whole-number division can leave a few pixels over: three equal columns in 1000 pixels take
    // 333 each, and the last grows to 334. If minimum widths already exceed the space, nothing is
    // added and the tree scrolls.
    if (last >= 0 && used < available) Header->resizeSection(last, Header->sectionSize(last) + available - used);
    fitting = false;
}

namespace {

// A group row's key with the keys of the groups above it.
std::string GroupPath(const QModelIndex& group) {
    std::string path;
    // Each parent's key is put in front, so a group B inside A gives "A\nB\n". Equal keys under
    // different parents therefore stay apart.
    for (QModelIndex at = group; at.isValid(); at = at.parent()) path = at.data(kGroupKeyRole).toString().toStdString() + "\n" + path;
    return path;
}

}  // namespace

// Remembers groups by key because model indexes do not survive a rebuild of the rows. The result
// is meant for AfterArrange, which builds the same paths from the new indexes.
std::set<std::string> TGridTableView::TParts::ExpandedGroups() const {
    std::set<std::string> expanded;
    if (View.GridMode()) return expanded;
    for (const QModelIndex& group : View.loadedModel_->GroupIndexes())
        if (Site->isExpanded(group)) expanded.insert(GroupPath(group));
    return expanded;
}

// To be called once the loaded rows have been rebuilt. Groups whose path is not in the set are
// left as the tree has them, and a key that no longer exists is simply not found. Apply at the end
// refits the columns to the new group depth.
void TGridTableView::TParts::AfterArrange(bool expandAll, const std::set<std::string>& expanded) {
    if (View.GridMode()) return;
    for (const QModelIndex& group : View.loadedModel_->GroupIndexes()) {
        // The tree keeps the span per index, so newly built group rows need it set again; without
        // it the caption would be confined to the first column.
        Site->setFirstColumnSpanned(group.row(), group.parent(), true);
        if (!expandAll && expanded.count(GroupPath(group)) > 0) Site->expand(group);
    }
    Site->setRootIsDecorated(!View.GroupedColumns().empty());
    if (expandAll) Site->expandAll();
    Apply();
}

// An invalid index means no focus, so both the current index and the selection are cleared. A
// change of current index is reported to the view through the connection made in ConnectSelection.
void TGridTableView::TParts::FocusIndex(const QModelIndex& index) {
    if (!index.isValid()) {
        Site->selectionModel()->clearCurrentIndex();
        Site->selectionModel()->clearSelection();
        return;
    }
    // Opens the enclosing groups before selecting, so that the row is on display when scrollTo
    // looks for it.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) Site->expand(parent);
    // The Rows flag selects the whole row even when the options let the user select single cells.
    Site->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Site->scrollTo(index);
}

// Copies the view's filter into the box. In the non-empty setting the criteria decide, not whether
// they are active, so a filter that is switched off stays in reach to be switched on again.
void TGridTableView::TParts::UpdateFilterBox() {
    const TFilterBoxVisible when = View.Options.FilterBoxVisible;
    const bool show = when == TFilterBoxVisible::Always ||
                      (when == TFilterBoxVisible::NonEmpty && !View.Filter.Criteria.Empty());
    FilterBox->setVisible(show);
    if (!show) return;
    const QSignalBlocker block(FilterActive);
    FilterActive->setChecked(View.Filter.Active);
    // The grid:: prefix is needed because the plain name means the label member inside TParts. A
    // name in the criteria that matches no column is shown as it is.
    FilterCaption->setText(Text(grid::FilterCaption(View.Filter.Criteria, [this](const std::string& name) {
        const TGridColumn* column = View.FindColumn(name);
        return column != nullptr ? column->DisplayCaption() : name;
    })));
}

void TGridTableView::TParts::UpdateFooter() { Footer->update(); }

// Sets the buttons and the record counter from the dataset's state. Without an active dataset
// everything is disabled, including the filter button, and the counter is emptied.
void TGridTableView::TParts::UpdateNavigator() {
    if (!View.Options.Navigator) return;
    TDataSet* data = View.DataSet();
    const bool active = data != nullptr && data->Active();
    for (QToolButton* button : NavigatorButtons) button->setEnabled(active);
    if (!active) {
        NavigatorInfo->clear();
        return;
    }
    // The loop above has enabled the lot, so from here on buttons are only restricted: backward
    // moves at the beginning, forward moves at the end, and the bookmark jump until a bookmark has
    // been saved.
    NavigatorButtons[nbFirst]->setEnabled(!data->Bof());
    NavigatorButtons[nbPrior]->setEnabled(!data->Bof());
    NavigatorButtons[nbPriorPage]->setEnabled(!data->Bof());
    NavigatorButtons[nbNext]->setEnabled(!data->Eof());
    NavigatorButtons[nbNextPage]->setEnabled(!data->Eof());
    NavigatorButtons[nbLast]->setEnabled(!data->Eof());
    NavigatorButtons[nbGotoBookmark]->setEnabled(!SavedBookmark.empty());
    const int count = View.RecordCount();
    int row = 0;
    if (View.GridMode()) {
        row = View.dataModel_->CurrentRow() + 1;
    } else {
        // The position is counted among the shown records, not by record number: with 7, 3, 9
        // shown and record 3 current, the row is 2. A current row whose record is not among them
        // gives 0.
        const int record = View.loadedModel_->RecordOf(Site->currentIndex());
        const auto& shown = View.loadedModel_->ShownRecords();
        const auto at = std::find(shown.begin(), shown.end(), record);
        row = at == shown.end() ? 0 : int(at - shown.begin()) + 1;
    }
    std::string info = GridText(TGridText::NavigatorRecordOf);
    // Each call fills the first "%d" still left, so the row must be replaced before the count: "%d
    // of %d" becomes "5 of %d" and then "5 of 120". A text with fewer places just drops the
    // surplus value.
    const auto replace = [&info](const std::string& value) {
        const auto at = info.find("%d");
        if (at != std::string::npos) info.replace(at, 2, value);
    };
    replace(std::to_string(row));
    replace(std::to_string(count));
    NavigatorInfo->setText(Text(info));
}

// Acts on the dataset and refreshes the navigator afterwards, since a move or edit can change
// which buttons apply. A closed or absent dataset is ignored.
void TGridTableView::TParts::NavigatorClicked(int button) {
    TDataSet* data = View.DataSet();
    if (data == nullptr || !data->Active()) return;
    // One row less than fits, so a row of the old page stays in sight: 220 pixels with rows of 22
    // give 10 - 1 = 9. Both limits of 1 matter, one against dividing by zero and the other so that
    // a very low grid still moves.
    const int page = std::max(1, Site->viewport()->height() / std::max(1, RowHeight()) - 1);
    switch (button) {
        case nbFirst: data->First(); break;
        case nbPriorPage: data->MoveBy(-page); break;
        case nbPrior: data->Prior(); break;
        case nbNext: data->Next(); break;
        case nbNextPage: data->MoveBy(page); break;
        case nbLast: data->Last(); break;
        case nbInsert: data->Insert(); break;
        case nbAppend: data->Append(); break;
        case nbDelete:
            // With confirmation switched off the question is skipped by the short circuit and the
            // record is deleted at once.
            if (!View.Options.DeletingConfirmation ||
                ui::CurrentDialogs().AskQuestion(GridText(TGridText::ConfirmCaption),
                                                 GridText(TGridText::DeleteRecordQuestion), true,
                                                 ui::kBoxConfirmation, ui::kButtonsYesNo))
                data->Delete();
            break;
        case nbEdit: data->Edit(); break;
        case nbPost: data->Post(); break;
        case nbCancel: data->Cancel(); break;
        case nbRefresh: data->Refresh(); break;
        // Kept in the parts, and its being non-empty is what enables the jump button in
        // UpdateNavigator.
        case nbSaveBookmark: SavedBookmark = data->GetBookmark(); break;
        case nbGotoBookmark:
            if (!SavedBookmark.empty()) data->GotoBookmark(SavedBookmark);
            break;
        case nbFilter: View.ShowFilterBuilder(); break;
        default: break;
    }
    UpdateNavigator();
}

void TGridTableView::TParts::ShowFilterDropDown(int logicalIndex) {
    if (logicalIndex < 0 || logicalIndex >= View.ColumnCount()) return;
    TGridColumn* column = View.Column(logicalIndex);
    // The menu is opened without blocking, so it outlives this method; it deletes itself on
    // closing.
    auto* menu = new QMenu(Header);
    menu->setObjectName("FilterDropDown");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const TFilterValueItem& item : View.FilterValues(logicalIndex)) {
        QAction* action = menu->addAction(Text(item.Display));
        // The item is copied into the handler, as the list it comes from is gone by the time the
        // user chooses. The column is held by pointer and must still exist then.
        QObject::connect(action, &QAction::triggered, &View,
                         [this, column, item] { Guarded([&] { View.ChooseFilterValue(column, item); }); });
    }
    // Opens below the header, lined up with the left side of the filter button.
    const QRect button = Header->FilterButtonRect(logicalIndex);
    menu->popup(Header->mapToGlobal(QPoint(button.left(), Header->height())));
}

// --- The view's own menus and dialogs that need the widgets -------------------------------------------

const TGridStyle* TGridTableView::CellStyle(const QModelIndex& index) const {
    TGridColumn* column = index.column() >= 0 && index.column() < ColumnCount() ? Column(index.column()) : nullptr;
    // With loaded rows the record number comes from the index. Rows that carry none, such as those
    // without a record role, are passed as -1.
    if (!gridMode_) return ContentStyle(index.data(kRecordRole).isValid() ? index.data(kRecordRole).toInt() : -1, column);
    const TGridStyle* style = nullptr;
    // In grid mode the style is worked out inside ReadRow's callback, with -1 in place of a record
    // number. If ReadRow reports failure, the general content style is used, which may be null.
    if (!dataModel_->ReadRow(index.row(), [&] { style = ContentStyle(-1, column); }))
        style = EffectiveStyle(Styles.Content, StyleSheet ? StyleSheet->Table.Content : nullptr);
    return style;
}

// Builds the menu anew each time, so the check marks show the present state. Grouping entries are
// left out in grid mode, and a null column leaves the entries that concern the whole view.
void TGridTableView::ShowHeaderMenu(TGridColumn* column, const QPoint& globalPos) {
    auto* menu = new QMenu(this);
    menu->setObjectName("HeaderMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // run is copied into the connection because the menu is still open after this method has
    // returned. The helper itself captures by reference and is used only while the menu is being
    // built.
    auto add = [&](QMenu* into, TGridText text, auto&& run, bool checked = false, bool checkable = false) {
        QAction* action = into->addAction(Text(GridText(text)));
        action->setCheckable(checkable);
        action->setChecked(checked);
        connect(action, &QAction::triggered, this, [run] { Guarded(run); });
        return action;
    };
    if (column != nullptr) {
        add(menu, TGridText::MenuSortAscending, [this, column] { SortBy(column, TGridSortOrder::Ascending); },
            column->SortOrder == TGridSortOrder::Ascending, true);
        add(menu, TGridText::MenuSortDescending, [this, column] { SortBy(column, TGridSortOrder::Descending); },
            column->SortOrder == TGridSortOrder::Descending, true);
        add(menu, TGridText::MenuClearSorting, [this, column] { SortBy(column, TGridSortOrder::None, true); });
        menu->addSeparator();
        if (!gridMode_) {
            if (column->GroupIndex < 0)
                add(menu, TGridText::MenuGroupByThisField, [this, column] { GroupBy(column, int(GroupedColumns().size())); });
            else
                add(menu, TGridText::MenuRemoveFromGrouping, [this, column] { GroupBy(column, -1); });
            add(menu, TGridText::MenuGroupByBox, [this] {
                Options.GroupByBox = !Options.GroupByBox;
                Changed();
            }, Options.GroupByBox, true);
            menu->addSeparator();
        }
        QMenu* alignment = menu->addMenu(Text(GridText(TGridText::MenuAlignment)));
        const std::pair<TGridText, TAlignment> alignments[] = {{TGridText::MenuAlignLeft, taLeftJustify},
                                                               {TGridText::MenuAlignRight, taRightJustify},
                                                               {TGridText::MenuAlignCenter, taCenter}};
        for (const auto& [text, value] : alignments) {
            // A plain copy for the lambda below, since capturing a structured binding directly is
            // not allowed before C++20.
            const TAlignment chosen = value;
            add(alignment, text, [this, column, chosen] {
                // A column without properties gets a TMaskProperties object first, so that there
                // is somewhere to keep the alignment. The row layout does not depend on it, so a
                // repaint is enough.
                if (!column->Properties) column->Properties = std::make_shared<TMaskProperties>();
                column->Properties->Alignment = chosen;
                Site()->viewport()->update();
            }, column->Properties && column->Properties->Alignment == value, true);
        }
        add(menu, TGridText::MenuRemoveThisColumn, [this, column] {
            column->Visible = false;
            Changed();
        });
        add(menu, TGridText::MenuFieldChooser, [this] { ShowFieldChooser(); });
        menu->addSeparator();
        add(menu, TGridText::MenuBestFit, [this, column] { BestFit(column); });
    }
    add(menu, TGridText::MenuBestFitAllColumns, [this] { ApplyBestFit(); });
    menu->addSeparator();
    add(menu, TGridText::MenuFooter, [this] {
        Options.Footer = !Options.Footer;
        Changed();
    }, Options.Footer, true);
    if (!gridMode_)
        add(menu, TGridText::MenuGroupFooters, [this] {
            Options.GroupFooters = !Options.GroupFooters;
            Changed();
        }, Options.GroupFooters, true);
    menu->popup(globalPos);
}

// Takes viewport coordinates and narrows down from the row's kind to the place inside a record:
// first the indicator, then the preview, then the cell. A point below the last row gives a default
// hit.
TViewHit TGridTableView::HitTest(const QPoint& viewportPos) const {
    TGridSite* site = parts_->Site;
    const QModelIndex at = site->indexAt(viewportPos);
    if (!at.isValid()) return {};
    TViewHit hit;
    hit.Column = at.column() >= 0 && at.column() < ColumnCount() ? Column(at.column()) : nullptr;
    switch (TRowKind(at.data(kRowKindRole).toInt())) {
        case TRowKind::Group: return {TViewHitKind::GroupRow, nullptr};
        case TRowKind::GroupFooter: hit.Kind = TViewHitKind::GroupFooterCell; return hit;
        case TRowKind::Record: break;
    }
    const QRect cell = site->visualRect(at);
    // The same 10 pixels that the cell painter leaves free, measured from the left edge of the
    // leftmost shown cell.
    if (Options.Indicator && at.column() == site->FirstShownColumn() && viewportPos.x() < cell.left() + kIndicatorWidth)
        return {TViewHitKind::Indicator, nullptr};
    const int preview = site->PreviewHeight(at);
    // The preview is the lowest part of the row. In a row covering 0 to 72 with a preview of 51, y
    // from 22 on counts as preview and 21 still belongs to the value.
    if (preview > 0 && viewportPos.y() > cell.bottom() - preview)
        return {TViewHitKind::Preview, nullptr};
    hit.Kind = hit.Column ? TViewHitKind::RecordCell : TViewHitKind::Record;
    return hit;
}

// The application's handler is asked first, and by returning true it suppresses the built-in menu.
// Only headings have one, so for other places nothing more happens.
void TGridTableView::ContextPopup(const TViewHit& hit, const QPoint& globalPos) {
    bool shown = false;
    if (OnContextPopup) Guarded([&] { shown = OnContextPopup(*this, hit, globalPos); });
    if (!shown && hit.Kind == TViewHitKind::Header) ShowHeaderMenu(hit.Column, globalPos);
}

// Sets the column to the widest of its heading and the values of the records on display, so the
// result depends on the scroll position. A column the view does not know is ignored.
void TGridTableView::BestFit(TGridColumn* column) {
    const int logical = IndexOf(column);
    if (logical < 0) return;
    QTreeView* site = Site();
    // The header and the rows in view only: a screenful, never every record.
    int width = site->header()->fontMetrics().horizontalAdvance(Text(column->DisplayCaption())) + 3 * kCellMargin +
                (column->SortOrder != TGridSortOrder::None ? kSortArrowWidth : 0) + (Options.ColumnFiltering ? kFilterButtonWidth : 0);
    // sizeHint measures with the option's font, which initFrom takes from the site.
    QStyleOptionViewItem option;
    option.initFrom(site);
    // Starts at the row in the viewport's top corner and goes down through the rows as displayed,
    // across group borders. An empty tree gives an invalid index and only the heading counts.
    for (QModelIndex row = site->indexAt(QPoint(1, 1)); row.isValid(); row = site->indexBelow(row)) {
        if (site->visualRect(row).top() > site->viewport()->height()) break;
        // A group row's caption spans the columns and would make this one far too wide.
        if (TRowKind(row.data(kRowKindRole).toInt()) != TRowKind::Record) continue;
        width = std::max(width, parts_->Delegate->sizeHint(option, row.sibling(row.row(), logical)).width());
    }
    // Stored here directly because fitting keeps the resize handler from doing it. For the same
    // reason the footer is updated by hand below.
    column->Width = width + kCellMargin;
    parts_->fitting = true;
    site->header()->resizeSection(logical, column->Width);
    parts_->fitting = false;
    parts_->Footer->update();
}

void TGridTableView::ApplyBestFit() {
    // Hidden columns keep the width they had, ready for when they are shown again.
    for (const auto& column : columns_)
        if (column->Visible) BestFit(column.get());
}

}  // namespace vesora::grid

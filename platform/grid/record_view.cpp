// The record view: rows over the current record.
#include "platform/grid/record_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/editor_painting.h"
#include "platform/grid/field_values.h"
#include "platform/grid/grid_errors.h"
#include "platform/os/text_case.h"

namespace vesora::grid {

namespace {

// Shows the current record of a data source as a tree with a caption column and a value column.
// TRecordView owns the row objects; the model hands them to the tree as raw pointers inside its
// indexes, the delegate paints and measures them, and a data link turns notices from the data into
// Refresh. Row edits and data notices both end in Changed, which resets the model and then puts
// back spans, folding and focus, unless BeginUpdate holds it back until the matching EndUpdate.
// Field values are not cached: painting and measuring read them again.
constexpr int kMargin = 3;

// The value area of each editor of a row.
std::vector<QRect> EditorRects(const TRecordViewRow& row, const QRect& area) {
    // The rectangles come in the order of AllEditors, so callers use one position for both lists.
    // A category has no editors and gets none.
    const auto editors = row.AllEditors();
    std::vector<QRect> rects;
    if (editors.empty()) return rects;
    int total = 0;
    // Width is a weight, not a pixel count; zero or less counts as 100.
    for (const TRowEditor* editor : editors) total += editor->Width > 0 ? editor->Width : 100;
    int x = area.left();
    for (std::size_t i = 0; i < editors.size(); ++i) {
        const int share = editors[i]->Width > 0 ? editors[i]->Width : 100;
        // Integer division loses pixels, so the last editor takes what is left. With three equal
        // weights over 200 pixels the first two get 200 * 100 / 300 = 66 and the last gets 200 -
        // 132 = 68. QRect::right() is the last pixel inside, hence the + 1.
        const int width = i + 1 == editors.size() ? area.right() + 1 - x : area.width() * share / std::max(1, total);
        rects.emplace_back(x, area.top(), width, area.height());
        x += width;
    }
    return rects;
}

}  // namespace

// --- The model ---------------------------------------------------------------------------------------

class TRecordViewModel final : public QAbstractItemModel {
public:
    explicit TRecordViewModel(TRecordView& view) : QAbstractItemModel(&view), view_(view) {}

    void Reset() {
        beginResetModel();
        endResetModel();
    }
    // A valid index carries its row's address. The invalid index gives nullptr, which Shown reads
    // as the top level.
    TRecordViewRow* RowOf(const QModelIndex& index) const {
        return index.isValid() ? static_cast<TRecordViewRow*>(index.internalPointer()) : nullptr;
    }
    // Finds the model index of a row. The position is counted among the visible siblings only: in
    // A, a hidden B and C, row C gets position 1. A null or hidden row has no index.
    QModelIndex IndexOf(TRecordViewRow* row, int column = 0) const {
        if (row == nullptr || !row->Visible) return {};
        const auto shown = Shown(row->Parent());
        const auto at = std::find(shown.begin(), shown.end(), row);
        if (at == shown.end()) return {};
        return createIndex(int(at - shown.begin()), column, row);
    }
    // The visible rows under a parent (nullptr: the top).
    std::vector<TRecordViewRow*> Shown(const TRecordViewRow* parent) const {
        std::vector<TRecordViewRow*> rows;
        for (TRecordViewRow* row : parent != nullptr ? parent->Children() : view_.TopRows())
            if (row->Visible) rows.push_back(row);
        return rows;
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        if (parent.isValid() && parent.column() != 0) return {};
        const auto rows = Shown(RowOf(parent));
        if (row < 0 || std::size_t(row) >= rows.size() || column < 0 || column > 1) return {};
        return createIndex(row, column, rows[std::size_t(row)]);
    }
    QModelIndex parent(const QModelIndex& child) const override {
        TRecordViewRow* row = RowOf(child);
        return row == nullptr ? QModelIndex() : IndexOf(row->Parent());
    }
    int rowCount(const QModelIndex& parent) const override {
        if (parent.isValid() && parent.column() != 0) return 0;
        return int(Shown(RowOf(parent)).size());
    }
    int columnCount(const QModelIndex&) const override { return 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        const TRecordViewRow* row = RowOf(index);
        if (row == nullptr || role != Qt::DisplayRole) return {};
        if (index.column() == 0) return QString::fromStdString(row->DisplayCaption());
        return QString::fromStdString(view_.RowText(row));
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    TRecordView& view_;
};

// --- Painting -----------------------------------------------------------------------------------------

class TRecordViewDelegate final : public QStyledItemDelegate {
public:
    TRecordViewDelegate(TRecordView& view, TRecordViewModel& model) : QStyledItemDelegate(&view), view_(view), model_(model) {}

    // What an editor shows of the current record.
    TValuePaint ValueOf(const TRowEditor& editor) const {
        // Holds what painting and measuring share, so a row is measured with the text and wrapping
        // it is drawn with. The ellipsis and the buttons are added by paint afterwards.
        TValuePaint value;
        value.Text = QString::fromStdString(view_.FieldText(editor));
        value.Value = view_.FieldValue(editor);
        value.Wrap = view_.Options.CellAutoHeight;
        value.MaxLines = view_.Options.CellTextMaxLineCount;
        return value;
    }

    // The row's own setting wins unless it is Default, which hands the choice to the view.
    // Whatever is then neither Always nor Never shows buttons on the focused row alone.
    bool ButtonsShown(const TRecordViewRow& row) const {
        TShowEditButtons mode = row.ShowEditButtons;
        if (mode == TShowEditButtons::Default) mode = view_.Options.ShowEditButtons;
        if (mode == TShowEditButtons::Always) return true;
        if (mode == TShowEditButtons::Never) return false;
        return view_.FocusedRow() == &row;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const TRecordViewRow* row = model_.RowOf(index);
        if (row == nullptr) return;
        painter->save();
        const QPalette& palette = option.palette;
        const TGridStyleSheet* sheet = view_.StyleSheet.get();
        // A category is one cell across both columns, spanned in Changed, so it is drawn whole
        // here and skips the grid lines below.
        if (row->Kind() == TRecordRowKind::Category) {
            const TGridStyle* style = EffectiveStyle(view_.Styles.Category, sheet ? sheet->Record.Category : nullptr);
            painter->fillRect(option.rect, style && style->Color ? *style->Color : QColor(225, 225, 225));
            QFont font = option.font;
            font.setBold(true);
            painter->setFont(font);
            painter->setPen(style && style->TextColor ? *style->TextColor : palette.color(QPalette::Text));
            painter->drawText(option.rect.adjusted(kMargin, 0, -kMargin, 0), Qt::AlignVCenter | Qt::AlignLeft,
                              QString::fromStdString(row->DisplayCaption()));
            painter->restore();
            return;
        }
        // Selection shows only in the caption column; the value column keeps its style's colors.
        const bool selected = option.state & QStyle::State_Selected;
        if (index.column() == 0) {
            const TGridStyle* style = EffectiveStyle(view_.Styles.Header, sheet ? sheet->Record.Header : nullptr);
            painter->fillRect(option.rect, selected ? palette.color(QPalette::Highlight)
                                                    : (style && style->Color ? *style->Color : palette.color(QPalette::Window)));
            painter->setPen(selected ? palette.color(QPalette::HighlightedText)
                                     : (style && style->TextColor ? *style->TextColor : palette.color(QPalette::Text)));
            const auto editors = row->AllEditors();
            const auto rects = EditorRects(*row, option.rect);
            // A caption wider than its share of the header ends in an ellipsis
            // rather than running under its neighbour.
            for (std::size_t i = 0; i < editors.size(); ++i) {
                const QRect area = rects[i].adjusted(kMargin, kMargin, -kMargin, -kMargin);
                const QString caption =
                    QString::fromStdString(editors[i]->Caption.empty() ? editors[i]->FieldName : editors[i]->Caption);
                painter->drawText(area, Qt::AlignLeft | Qt::AlignTop,
                                  option.fontMetrics.elidedText(caption, Qt::ElideRight, area.width()));
            }
        } else {
            const TGridStyle* style = EffectiveStyle(view_.Styles.Content, sheet ? sheet->Record.Content : nullptr);
            // A style from the handler replaces the other one whole, so a color it leaves unset is
            // not taken from the sheet. The local pointer must stay in scope as long as style
            // points to its object.
            const TGridStylePtr own = view_.OnGetContentStyle ? view_.OnGetContentStyle(*row) : nullptr;
            if (own) style = own.get();
            if (style && style->Color) painter->fillRect(option.rect, *style->Color);
            painter->setPen(style && style->TextColor ? *style->TextColor : palette.color(QPalette::Text));
            if (style && style->Bold) {
                QFont font = option.font;
                font.setBold(true);
                painter->setFont(font);
            }
            const auto editors = row->AllEditors();
            const auto rects = EditorRects(*row, option.rect);
            for (std::size_t i = 0; i < editors.size(); ++i) {
                TValuePaint value = ValueOf(*editors[i]);
                value.Ellipsis = view_.Options.CellEndEllipsis;
                value.ShowButtons = ButtonsShown(*row);
                // The rectangle is cut by 3 pixels at each side and by 1 (3 / 2) above and below.
                // The click filter cuts it the same way to find the buttons, so both must change
                // together.
                PaintValue(*painter, rects[i].adjusted(kMargin, kMargin / 2, -kMargin, -kMargin / 2),
                           editors[i]->Properties.get(), value);
            }
        }
        painter->setPen(view_.Options.GridLineColor);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const TRecordViewRow* row = model_.RowOf(index);
        const int line = option.fontMetrics.height() + 2 * kMargin;
        // Both columns answer the row's height: the tree asks only the
        // columns its hidden header reports in view.
        if (row == nullptr || row->Kind() == TRecordRowKind::Category) return QSize(100, line);
        int height = line;
        // The width comes from the viewport rather than from option, because the caption column
        // must give the height of the value column too. A viewport of 300 and a header of 120 give
        // 180; the floor of 40 keeps a narrow view from measuring at zero or less.
        const int width = std::max(40, view_.site_->viewport()->width() - view_.Options.RowHeaderWidth);
        const auto editors = row->AllEditors();
        const auto rects = EditorRects(*row, QRect(0, 0, width, line));
        // The tallest editor sets the height, and one line is the least. The added kMargin covers
        // the pixel paint cuts above and the one below, with one left over.
        for (std::size_t i = 0; i < editors.size(); ++i) {
            const TValuePaint value = ValueOf(*editors[i]);
            const QSize needed =
                ValueSize(option.fontMetrics, rects[i].width() - 2 * kMargin, editors[i]->Properties.get(), value);
            height = std::max(height, needed.height() + kMargin);
        }
        return QSize(width, height);
    }

private:
    TRecordView& view_;
    TRecordViewModel& model_;
};

// --- Rows ----------------------------------------------------------------------------------------------

int TRecordViewRow::Index() const {
    // Counts hidden siblings as well, so this can differ from the row number in the model.
    const auto& siblings = parent_ != nullptr ? parent_->children_ : view_.TopRows();
    const auto at = std::find(siblings.begin(), siblings.end(), this);
    return at == siblings.end() ? -1 : int(at - siblings.begin());
}

std::vector<const TRowEditor*> TRecordViewRow::AllEditors() const {
    // The pointers lead into the row itself, so they hold only until Editors changes or the row
    // goes. A category returns an empty list, which makes loops over its editors do nothing.
    std::vector<const TRowEditor*> editors;
    if (kind_ == TRecordRowKind::Editor) editors.push_back(&Editor);
    if (kind_ == TRecordRowKind::MultiEditor)
        for (const TRowEditor& editor : Editors) editors.push_back(&editor);
    return editors;
}

std::string TRecordViewRow::DisplayCaption() const {
    if (kind_ == TRecordRowKind::Category) return Caption;
    std::string caption;
    // Editors captioned City and Zip give "City / Zip"; one without a caption adds its field name.
    // Only when all of them come out empty does the row's own Caption serve.
    for (const TRowEditor* editor : AllEditors()) {
        if (!caption.empty()) caption += " / ";
        caption += editor->Caption.empty() ? editor->FieldName : editor->Caption;
    }
    return caption.empty() ? Caption : caption;
}

// --- The view ------------------------------------------------------------------------------------------

class TRecordView::TLink final : public TDataLink {
public:
    explicit TLink(TRecordView& view) : view_(view) {}

protected:
    // Each notice leads to the same full refresh: a scroll can change all values at once, and a
    // single changed field can alter its row's height.
    void ActiveChanged() override { view_.Refresh(); }
    void DataSetChanged() override { view_.Refresh(); }
    void DataSetScrolled(int) override { view_.Refresh(); }
    void LayoutChanged() override { view_.Refresh(); }
    void RecordChanged(TField*) override { view_.Refresh(); }

private:
    TRecordView& view_;
};

TRecordView::TRecordView(QWidget* parent) : QWidget(parent), link_(std::make_unique<TLink>(*this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    site_ = new QTreeView(this);
    site_->setObjectName("Site");
    // The header stays, zero high: the tree measures a row's height over the
    // columns its header shows in the viewport, none while it is hidden.
    site_->header()->setFixedHeight(0);
    site_->setRootIsDecorated(true);
    site_->setIndentation(12);
    site_->setSelectionBehavior(QAbstractItemView::SelectRows);
    site_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    site_->setAllColumnsShowFocus(true);
    model_ = new TRecordViewModel(*this);
    site_->setModel(model_);
    // The tree owns neither its model nor its delegate; both have this view as parent, which
    // deletes them.
    site_->setItemDelegate(new TRecordViewDelegate(*this, *model_));
    layout->addWidget(site_);
    // The folding is kept in the row because a model reset makes the tree forget it; Changed puts
    // it back from Expanded. Without this, moving to another record would undo what the user
    // folded.
    connect(site_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (TRecordViewRow* row = model_->RowOf(index)) row->Expanded = true;
    });
    connect(site_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (TRecordViewRow* row = model_->RowOf(index)) row->Expanded = false;
    });
    // A click on a button of a row's editor runs the button's handler.
    struct TClicks final : QObject {
        TRecordView& View;
        explicit TClicks(TRecordView& view) : QObject(&view), View(view) {}
        bool eventFilter(QObject*, QEvent* event) override {
            // Wrapped values are measured against the width they have now.
            if (event->type() == QEvent::Resize && View.Options.CellAutoHeight) {
                const auto* resize = static_cast<QResizeEvent*>(event);
                if (resize->size().width() != resize->oldSize().width()) View.site_->doItemsLayout();
                return false;
            }
            if (event->type() != QEvent::MouseButtonPress) return false;
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = View.site_->indexAt(at);
            TRecordViewRow* row = View.model_->RowOf(index);
            if (row == nullptr || index.column() != 1) return false;
            const QRect area = View.site_->visualRect(index);
            const auto editors = row->AllEditors();
            const auto rects = EditorRects(*row, area);
            for (std::size_t i = 0; i < editors.size(); ++i) {
                const auto buttons = ButtonRects(rects[i].adjusted(kMargin, kMargin / 2, -kMargin, -kMargin / 2),
                                                 editors[i]->Properties.get());
                for (std::size_t b = 0; b < buttons.size(); ++b)
                    if (buttons[b].contains(at)) {
                        Guarded([&] { View.ClickButton(row, int(i), int(b)); });
                        // The press is used up, even when ClickButton turns it down for a disabled
                        // button. Leaving at once also avoids touching the row or its editors
                        // after a handler that may have changed them.
                        return true;
                    }
            }
            return false;
        }
    };
    // The viewport, not the tree, receives the mouse events, so the filter sits there and
    // positions need no conversion.
    site_->viewport()->installEventFilter(new TClicks(*this));
    Changed();
}

TRecordView::~TRecordView() {
    // The link lets go while the tree still exists, because a notice from it runs Changed, which
    // uses site_ and model_.
    link_->SetDataSource(nullptr);
    // The rows' widget goes first: while it goes it still reads the rows.
    delete site_;
}

void TRecordView::SetDataSource(TDataSource* source) {
    dataSource_ = source;
    link_->SetDataSource(source);
    Refresh();
}

TDataSet* TRecordView::DataSet() const { return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr; }

TRecordViewRow* TRecordView::CreateRow(TRecordRowKind kind, const std::string& name, TRecordViewRow* parent) {
    std::string own = name;
    if (own.empty()) {
        // Numbering starts at the row count plus one and goes on past names in use: after the
        // first of three rows is deleted the count is 2, Row3 is still taken, and Row4 is used. A
        // name given by the caller is not checked for duplicates.
        int n = RowCount() + 1;
        do own = Name() + "Row" + std::to_string(n++);
        while (FindRow(own) != nullptr);
    }
    // The rows belong to rows_, while top_ and children_ hold plain pointers in display order.
    // Holding each row by unique_ptr keeps its address when rows_ grows.
    rows_.push_back(std::make_unique<TRecordViewRow>(*this, kind, own));
    TRecordViewRow* row = rows_.back().get();
    row->parent_ = parent;
    (parent != nullptr ? parent->children_ : top_).push_back(row);
    Changed();
    return row;
}

void TRecordView::DeleteRow(TRecordViewRow* row) {
    if (row == nullptr) return;
    while (!row->children_.empty()) DeleteRow(row->children_.back());
    auto& siblings = row->parent_ != nullptr ? row->parent_->children_ : top_;
    std::erase(siblings, row);
    std::erase_if(rows_, [row](const auto& owned) { return owned.get() == row; });
    Changed();
}

void TRecordView::MoveRow(TRecordViewRow* row, TRecordViewRow* parent, int index) {
    if (row == nullptr || row == parent) return;
    // Refuses a move below the row itself, which would close a loop of parents and cut the branch
    // off from top_.
    for (TRecordViewRow* up = parent; up != nullptr; up = up->parent_)
        if (up == row) return;
    auto& from = row->parent_ != nullptr ? row->parent_->children_ : top_;
    std::erase(from, row);
    auto& to = parent != nullptr ? parent->children_ : top_;
    // The row has already left its old place, so index counts without it: in A, B, C, moving A to
    // 2 gives B, C, A. An index out of range goes to the nearest end.
    index = std::clamp(index, 0, int(to.size()));
    to.insert(to.begin() + index, row);
    row->parent_ = parent;
    Changed();
}

// Walks depth first, each parent before its children, and includes hidden rows and rows under
// folded parents.
std::vector<TRecordViewRow*> TRecordView::Rows() const {
    std::vector<TRecordViewRow*> all;
    std::function<void(const std::vector<TRecordViewRow*>&)> walk = [&](const std::vector<TRecordViewRow*>& rows) {
        for (TRecordViewRow* row : rows) {
            all.push_back(row);
            walk(row->children_);
        }
    };
    walk(top_);
    return all;
}

TRecordViewRow* TRecordView::FindRow(const std::string& name) const {
    for (const auto& row : rows_)
        if (SameText(row->Name, name)) return row.get();
    return nullptr;
}

TRecordViewRow* TRecordView::FindRowByFieldName(const std::string& fieldName) const {
    for (TRecordViewRow* row : Rows())
        for (const TRowEditor* editor : row->AllEditors())
            if (SameText(editor->FieldName, fieldName)) return row;
    return nullptr;
}

void TRecordView::BeginUpdate() { ++updateCount_; }

// Calls nest: after two BeginUpdate calls only the second EndUpdate rebuilds. One without a
// BeginUpdate does nothing.
void TRecordView::EndUpdate() {
    // What changed meanwhile (rows, settings) shows once the last update ends.
    if (updateCount_ > 0 && --updateCount_ == 0) {
        changed_ = false;
        Changed();
    }
}

void TRecordView::Changed() {
    if (updateCount_ > 0) {
        changed_ = true;
        return;
    }
    // Read before the reset, which clears the tree's current index. The row is kept rather than
    // its index, because a reset makes indexes invalid.
    TRecordViewRow* focused = FocusedRow();
    model_->Reset();
    site_->setColumnWidth(0, Options.RowHeaderWidth);
    site_->header()->setStretchLastSection(true);
    for (TRecordViewRow* row : Rows()) {
        const QModelIndex index = model_->IndexOf(row);
        if (!index.isValid()) continue;
        // The reset also drops the tree's spans, so each category is spanned again here.
        if (row->Kind() == TRecordRowKind::Category) site_->setFirstColumnSpanned(index.row(), index.parent(), true);
        site_->setExpanded(index, row->Expanded);
    }
    if (focused != nullptr) site_->setCurrentIndex(model_->IndexOf(focused));
    // Rows unfolded above were measured as they were unfolded; all of them
    // are measured again against the record shown now.
    site_->doItemsLayout();
}

void TRecordView::Refresh() {
    if (updateCount_ > 0) {
        changed_ = true;
        return;
    }
    // Heights follow the values, so the rows are laid out again.
    Changed();
}

Variant TRecordView::FieldValue(const TRowEditor& editor) const {
    TDataSet* data = DataSet();
    // No data set, an inactive link, an empty data set and an unknown field all give Null, so
    // callers need no checks of their own.
    if (data == nullptr || !link_->Active() || data->IsEmpty()) return Variant::Null();
    const TField* field = data->FindField(editor.FieldName);
    // The grid:: is needed, because inside the class the member of the same name hides the free
    // function.
    return field != nullptr ? grid::FieldValue(*field) : Variant::Null();
}

std::string TRecordView::FieldText(const TRowEditor& editor) const {
    TDataSet* data = DataSet();
    if (data == nullptr || !link_->Active() || data->IsEmpty()) return {};
    const TField* field = data->FindField(editor.FieldName);
    if (field == nullptr) return {};
    // A memo the data module shows its own way (protected cells masked)
    // shows that text.
    if (field->OnGetText && !field->IsNull()) return field->DisplayText();
    return grid::FieldText(*field);
}

// An image combo shows the description of the item its value matches, or nothing when no item
// matches; other editors show the field's text.
std::string TRecordView::EditorText(const TRowEditor& editor) const {
    if (editor.Properties && editor.Properties->Kind() == TEditorKind::ImageCombo) {
        const auto* combo = static_cast<const TImageComboProperties*>(editor.Properties.get());
        const TImageComboItem* item = combo->ItemOf(FieldValue(editor));
        return item != nullptr ? item->Description : std::string();
    }
    return FieldText(editor);
}

std::string TRecordView::RowText(const TRecordViewRow* row) const {
    std::string text;
    for (const TRowEditor* editor : row->AllEditors()) {
        // The separator depends on the text so far, not on the position: A and an empty second
        // value give "A | ", while an empty first value and B give just "B".
        if (!text.empty()) text += " | ";
        text += EditorText(*editor);
    }
    return text;
}

// Row is filled in for a hit on the caption too; ValueCell and EditorIndex are set only when an
// editor's value was hit. EditorIndex counts in AllEditors, as ClickButton expects.
TRecordViewHit TRecordView::HitTest(const QPoint& viewportPos) const {
    const QModelIndex index = site_->indexAt(viewportPos);
    TRecordViewHit hit;
    hit.Row = model_->RowOf(index);
    if (hit.Row == nullptr || index.column() != 1 || hit.Row->Kind() == TRecordRowKind::Category) return hit;
    const auto rects = EditorRects(*hit.Row, site_->visualRect(index));
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(viewportPos)) {
            hit.ValueCell = true;
            hit.EditorIndex = int(i);
        }
    return hit;
}

void TRecordView::FullExpand() {
    // The rows' flags change along with the tree, since the next Changed restores the folding from
    // Expanded.
    for (TRecordViewRow* row : Rows())
        if (row->Kind() == TRecordRowKind::Category) row->Expanded = true;
    site_->expandAll();
}

void TRecordView::FullCollapse() {
    for (TRecordViewRow* row : Rows())
        if (row->Kind() == TRecordRowKind::Category) row->Expanded = false;
    site_->collapseAll();
}

void TRecordView::ClickButton(TRecordViewRow* row, int editorIndex, int buttonIndex) {
    if (row == nullptr) return;
    const auto editors = row->AllEditors();
    if (editorIndex < 0 || std::size_t(editorIndex) >= editors.size()) return;
    const TEditorProperties* properties = editors[std::size_t(editorIndex)]->Properties.get();
    // This test has to precede the cast, as only properties with buttons may be read as
    // TButtonEditProperties.
    if (!HasButtons(properties)) return;
    const auto* edit = static_cast<const TButtonEditProperties*>(properties);
    if (buttonIndex < 0 || std::size_t(buttonIndex) >= edit->Buttons.size()) return;
    if (!edit->Buttons[std::size_t(buttonIndex)].Enabled || !edit->OnButtonClick) return;
    // The row gets the focus first, so the handler finds it as FocusedRow.
    site_->setCurrentIndex(model_->IndexOf(row));
    edit->OnButtonClick(buttonIndex);
}

// Gives nullptr when the tree has no current index.
TRecordViewRow* TRecordView::FocusedRow() const { return model_->RowOf(site_->currentIndex()); }

}  // namespace vesora::grid

// The widgets a table view is made of: the tree of rows (the site) with its
// header and cell painter, the filter box, the group-by box, the footer and
// the navigator. They show the view's state and hand the user's input to
// the view; the rules stay in the view.
#pragma once

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <array>
#include <set>
#include <string>

#include "platform/grid/table_view.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vesora::grid {

class TGridSite final : public QTreeView {
public:
    explicit TGridSite(TGridTableView& view);
    // Pixels the preview takes under a record row.
    int PreviewHeight(const QModelIndex& index) const;
    int LineHeight() const;
    // The logical index of the leftmost shown column; -1 when none shows.
    int FirstShownColumn() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TGridTableView& view_;
};

class TGridHeader final : public QHeaderView {
public:
    explicit TGridHeader(TGridTableView& view);
    // The filter button's place in a section.
    QRect FilterButtonRect(int logicalIndex) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    // The title with the style's margins and the sort arrow drawn beside it.
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TGridTableView& view_;
    int hovered_ = -1;
};

class TGridCellDelegate final : public QStyledItemDelegate {
public:
    explicit TGridCellDelegate(TGridTableView& view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TGridTableView& view_;
};

class TGridFooter final : public QWidget {
public:
    explicit TGridFooter(TGridTableView& view);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TGridTableView& view_;
};

struct TGridTableView::TParts {
    explicit TParts(TGridTableView& view);

    void Apply();
    void ConnectSelection();
    // Spans the group rows and expands all of them, or those whose key is given.
    void AfterArrange(bool expandAll, const std::set<std::string>& expanded);
    // The keys of the expanded group rows (each with its parents' keys).
    std::set<std::string> ExpandedGroups() const;
    void FocusIndex(const QModelIndex& index);
    void FitColumns();
    int RowHeight() const;
    void UpdateFilterBox();
    void UpdateFooter();
    void UpdateNavigator();
    void NavigatorClicked(int button);
    void ShowFilterDropDown(int logicalIndex);

    TGridTableView& View;
    QVBoxLayout* Layout = nullptr;
    TGridSite* Site = nullptr;
    TGridHeader* Header = nullptr;
    TGridCellDelegate* Delegate = nullptr;
    QWidget* FilterBox = nullptr;
    QCheckBox* FilterActive = nullptr;
    QLabel* FilterCaption = nullptr;
    QToolButton* FilterClear = nullptr;
    QPushButton* FilterCustomize = nullptr;
    QLabel* GroupBox = nullptr;
    TGridFooter* Footer = nullptr;
    QWidget* Navigator = nullptr;
    std::array<QToolButton*, kNavigatorButtonCount> NavigatorButtons{};
    QLabel* NavigatorInfo = nullptr;
    TBookmark SavedBookmark;
    bool fitting = false;
    QMetaObject::Connection SelectionConnection;
};

}  // namespace vesora::grid

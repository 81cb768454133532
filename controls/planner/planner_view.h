// The planner widget: a scroll area that paints a TPlannerLayout and turns
// mouse input into the layout's moves, resizes and cell selections. It owns
// its items (a period change replaces them all at once) and borrows
// nothing; what a move or a click means is the owner's, through the
// callbacks. A drag changes no item by itself: the owner writes the new span
// where it belongs and gives the items back.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QPixmap>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controls/planner/planner_layout.h"

class QPagedPaintDevice;
class QPainter;

namespace vesora::planner {

// A range of cells in one column; Begin and End are -1 when none.
struct TCellSelection {
    int Column = -1;
    int Begin = -1;
    int End = -1;
    bool Valid() const { return Column >= 0 && Begin >= 0 && End >= 0; }
};

enum class TOccupationBasis : std::uint8_t { Displayed, Active };

// What is printed around the planner.
struct TPlannerPrint {
    std::vector<std::string> HeaderLines;
    std::vector<std::string> FooterLines;
    // The header and footer lines' font; none: the painter's.
    std::optional<QFont> LinesFont;
    // Millimetres.
    double LeftMargin = 20, RightMargin = 12, TopMargin = 10, BottomMargin = 10;
};

class TPlannerView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TPlannerView(QWidget* parent = nullptr);

    // Look. Colours are 0x00BBGGRR.
    TPlannerGeometry Geometry;
    TColour ActiveColour = 0xFFFFFF;
    TColour InactiveColour = 0xF2F2F2;
    TColour CurrentTimeColour = 0x00FFFF;
    TColour SelectionColour = 0xFDAD73;
    TColour ItemSelectionColour = 0x88FFFF;
    // Multi-day: the active slots (inclusive), painted in the active colour.
    int ActiveStart = 0;
    int ActiveEnd = 47;
    bool ShowOccupation = false;
    TOccupationBasis OccupationBasis = TOccupationBasis::Displayed;
    // Multi-day: the hours in the side bar this many times the font's size,
    // their minutes beside them in the font's.
    double HourFontRatio = 1.0;
    // Today's midnight, for the side bar's and the header's marks.
    TMs Today = 0;

    // Texts: the side bar of a day (month modes), a column's header.
    std::function<std::string(TMs day)> SideBarText;
    std::function<std::string(int column)> HeaderText;
    std::function<bool(int column)> HeaderBold;
    std::function<QPixmap(int image)> ImageOf;

    // Input. Index into Items().
    std::function<void(std::size_t)> OnItemSelect;
    std::function<void(std::size_t)> OnItemDblClick;
    std::function<std::string(std::size_t)> OnItemHint;
    // Before a change: 1 moving, 2 sizing.
    std::function<void(std::size_t, int)> OnItemChanging;
    // After a drop, with the new span.
    std::function<void(std::size_t, TMs, TMs, int)> OnItemChanged;
    // A right click: on an item (its index) or on the grid (none).
    std::function<void(std::optional<std::size_t>, QPoint global)> OnPopup;
    std::function<void()> OnLeftClick;

    void SetPeriod(const TPlannerPeriod& period);
    const TPlannerPeriod& Period() const { return FPeriod; }
    void SetItems(std::vector<TPlannerItem> items);
    const std::vector<TPlannerItem>& Items() const { return FItems; }
    // The item with the key selected (the first current one), or none.
    bool SelectByKey(std::int32_t key);
    std::optional<std::size_t> Selected() const { return FSelected; }
    void SelectItem(std::optional<std::size_t> index);

    const TCellSelection& Selection() const { return FSelection; }
    void SetSelection(const TCellSelection& selection);
    void ClearSelection() { SetSelection({}); }

    // The layout at the view's current size.
    const TPlannerLayout& Layout() const { return *FLayout; }
    // Multi-day: the first row shown at the top of the view.
    int TopRow() const;
    void SetTopRow(int row);

    // Relayout after a change of the public look settings.
    void Relayout();

    // Paints the whole planner, scaled to the page, with header and footer
    // lines; the device's page layout (orientation) is the caller's.
    void Print(QPagedPaintDevice& device, const TPlannerPrint& print) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    enum class TDrag { None, Cells, Move, Resize };

    void PaintPlanner(QPainter& painter, const TPlannerLayout& layout, QRect clip) const;
    void PaintItem(QPainter& painter, const TPlannerItem& item, QRect rect, bool selected) const;
    QPoint ContentPoint(QPoint viewportPoint) const;
    void UpdateScrollBars();

    TPlannerPeriod FPeriod;
    std::vector<TPlannerItem> FItems;
    std::unique_ptr<TPlannerLayout> FLayout;
    std::optional<std::size_t> FSelected;
    TCellSelection FSelection;

    TDrag FDrag = TDrag::None;
    std::optional<std::size_t> FDragItem;
    TCell FDragFrom;
    std::optional<TSpan> FDragSpan;
    QPoint FPressPoint;
};

}  // namespace vesora::planner

// Behaviours the foundation gives controls, and the placement of forms on
// their monitor. Each Attach routine installs a handler only where the form
// has set none for that event (TControlEvents): it either leaves the event
// alone or refuses with a box naming the event and the control.
#pragma once

#include <QColor>
#include <QRect>
#include <cstdint>
#include <vector>

class QAbstractItemView;
class QComboBox;
class QListWidget;
class QPainter;
class QStyleOptionViewItem;
class QTableView;
class QToolBar;
class QWidget;

namespace vesora::UtilSistema {

// Placement on the monitor that holds most of the form (the screens service).
// percent: 100 or more fills the monitor; 1 to 99 takes that share of its
// width and height, centred; 0 keeps the size, cut to the monitor's, centred.
void PlaceFormOnMonitor(QWidget* form, int percent);
// (Whether a form lies inside its monitor and bringing it back are
// ui::IsFormInsideMonitor and ui::KeepFormOnMonitor, in platform/ui.)
// At least 50 pixels of the form's top edge can be reached on its monitor.
bool IsFormReachable(const QWidget* form);
// Shows or hides the main form (running from the notification area).
void SetMainWindowVisible(bool visible);

// The two buttons keep their distance and are centred as a group in the panel.
void CenterButtonPair(const QWidget* panel, QWidget* first, QWidget* second);
void CenterControlInPanel(const QWidget* panel, QWidget* control);

// A dragged column goes back where it came from.
void LockGridColumnOrder(QTableView* grid);
// Selected cells keep the selection colour while the grid has no focus.
void AttachGridSelectionDraw(QTableView* grid);
void ColorUnfocusedGridSelection(const QAbstractItemView* grid, QStyleOptionViewItem& option);
// Selected items keep the selection colour, in white, without focus.
void AttachListBoxSelectionDraw(QListWidget* list);
// Enter closes the list and runs the combo's click handler.
void AttachComboEnterKey(QComboBox* combo);
// A click on an item's text toggles its check box.
void AttachCheckListToggle(QListWidget* list);
// The toolbar paints a gradient behind its buttons while the option says so.
void AttachToolbarGradient(QToolBar* toolbar, bool warn);

// One band of a gradient.
struct TGradientBand {
    QColor Color;
    QRect Rect;
};
// The bands of DrawGradient: n (at least 1) bands across the width
// (across) or down the height, band k of colour from + round(k x (to -
// from) / n) per channel, starting at round(k x step) over round(step) + 1
// pixels cut to the rectangle.
std::vector<TGradientBand> GradientBands(std::uint32_t from, std::uint32_t to, bool across, const QRect& rect,
                                         int bands);
void DrawGradient(QPainter& painter, std::uint32_t from, std::uint32_t to, bool across, const QRect& rect,
                  int bands);

}  // namespace vesora::UtilSistema

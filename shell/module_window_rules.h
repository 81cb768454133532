// The rules of the module-window base without a window: the state and
// bounds a module window opens with, what it stores of its placement and
// when, where a restored window may lie, the information panel's height,
// the caption and the title toolbars' colours.
#pragma once

#include <QRect>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/appearance.h"

namespace vesora {

// A module's remembered placement as the option record keeps it.
struct TPlacementValues {
    int State = 0;  // 0 normal, 1 minimised, 2 maximised
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Valid = false;
};

enum class TWindowState { Normal, Minimised, Maximised };

// Maximised when the open-maximised option is on, when the placement is
// remembered and was stored maximised, or when another module window is
// active and maximised; otherwise the window takes its placement.
bool OpensMaximised(bool openMaximised, bool rememberPlacement, const TPlacementValues& stored,
                    bool otherActiveMaximised);

// The bounds a window takes the first time: the stored ones when the
// placement is remembered and has a size, else its own position at the
// default size for the monitor's width.
QRect StoredOrDefaultBounds(bool rememberPlacement, const TPlacementValues& stored, QPoint ownPosition,
                            int monitorWidth);

// Bounds are stored only from a normal window whose left and top are on the
// screen (not dragged off the left or top edge).
bool StoresBounds(TWindowState state, QRect bounds);
// A resize stores the placement only once the window is built, in normal
// state and restored (not minimised or maximised by the resize).
bool ResizeStoresPlacement(bool constructed, TWindowState state, bool sizeRestored);
// The state written at close: minimised is written as normal.
int StateStoredAtClose(TWindowState state);

// Restored bounds pulled onto the monitors present: a window whose title
// strip shows on no monitor moves (keeping its size, shrunk to fit) into
// the monitor nearest to where it was; one that shows stays.
QRect PullOntoMonitors(QRect bounds, std::span<const QRect> monitors);

// The Windows menu's arrangements of the client area. Tiled horizontally
// the windows lie one above the other, each as wide as the area; tiled
// vertically they stand side by side, each as high as it. From four
// windows on they fill a grid, rows first horizontally, columns first
// vertically; the windows of the last row (column) share its width (height).
// The icons of minimised windows lie in a row along the area's bottom,
// wrapping upwards.
std::vector<QRect> TileRects(QRect area, int count, bool horizontal);
std::vector<QPoint> IconPlaces(QRect area, QSize icon, int count);

// The information panel takes half of the main window's client height when
// the window is maximised, else half of its parent's.
int InfoPanelHeight(bool maximised, int mainClientHeight, int parentClientHeight);

// "Adresses", with " (doit être trié)" when the module's groups must be
// renumbered.
std::string ModuleCaption(int module, bool needsSorting);

// How a hooked toolbar is painted.
struct TToolBarPaint {
    bool Paint = false;
    bool Gradient = false;
    UtilSistema::TColorValue From = 0, To = 0;
    bool LeftToRight = false;  // bands across the width, else down the height
    int Bands = 0;
};
// moduleColour is the colour table's entry of the module; alignedSideways
// is true for a toolbar aligned left or right.
TToolBarPaint ToolBarPaint(std::string_view toolbar, bool gradientOption, UtilSistema::TColorValue moduleColour,
                           bool alignedSideways, QSize size);

}  // namespace vesora

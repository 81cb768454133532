// The module-window base's rules: placement, panel height, caption, title
// toolbar colours.
#include "shell/module_window_rules.h"

#include <algorithm>
#include <climits>

#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"

namespace vesora {

namespace {
// The part of a window's top that must show on a monitor for the user to
// grab it: its title strip.
constexpr int kTitleStrip = 30;
}  // namespace

// The first condition that holds decides. A stored state of 2 counts only while placements are
// remembered, so an old record has no effect once that option is off.
bool OpensMaximised(bool openMaximised, bool rememberPlacement, const TPlacementValues& stored,
                    bool otherActiveMaximised) {
    if (openMaximised) return true;
    if (rememberPlacement && stored.State == 2) return true;
    return otherActiveMaximised;
}

QRect StoredOrDefaultBounds(bool rememberPlacement, const TPlacementValues& stored, QPoint ownPosition,
                            int monitorWidth) {
    // A width and height of 0 mean that no bounds were stored; the window then takes its default
    // size at its own position.
    if (rememberPlacement && stored.Width + stored.Height != 0)
        return QRect(stored.Left, stored.Top, stored.Width, stored.Height);
    return QRect(ownPosition,
                 QSize(Comun::DefaultModuleWidth(monitorWidth), Comun::DefaultModuleHeight(monitorWidth)));
}

bool StoresBounds(TWindowState state, QRect bounds) {
    return state == TWindowState::Normal && bounds.left() >= 0 && bounds.top() >= 0;
}

bool ResizeStoresPlacement(bool constructed, TWindowState state, bool sizeRestored) {
    return constructed && state == TWindowState::Normal && sizeRestored;
}

// The 2 written here is the value OpensMaximised looks for at the next opening.
int StateStoredAtClose(TWindowState state) { return state == TWindowState::Maximised ? 2 : 0; }

QRect PullOntoMonitors(QRect bounds, std::span<const QRect> monitors) {
    // Without a monitor there is nothing to move to, and front() below needs at least one entry.
    if (monitors.empty() || bounds.isEmpty()) return bounds;
    const QRect strip(bounds.left(), bounds.top(), bounds.width(), std::min(kTitleStrip, bounds.height()));
    // Any overlap is enough, even one pixel of the strip, and the bounds are then returned
    // untouched.
    for (const auto& monitor : monitors)
        if (monitor.intersects(strip)) return bounds;
    // The monitor nearest the window's centre.
    const QPoint centre = bounds.center();
    const QRect* nearest = &monitors.front();
    long best = LONG_MAX;
    for (const auto& monitor : monitors) {
        // The distance is 0 while the centre lies within the monitor's columns, else the gap to
        // the nearer edge. For columns 0 to 1919 and a centre at 2400, dx is 481.
        const long dx = std::max({0, monitor.left() - centre.x(), centre.x() - monitor.right()});
        const long dy = std::max({0, monitor.top() - centre.y(), centre.y() - monitor.bottom()});
        // Squared distances order the monitors as well as real ones. At a tie the earlier monitor
        // stays chosen.
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = &monitor;
        }
    }
    // Shrinking comes before the clamps: a window larger than the monitor would give std::clamp an
    // upper bound below its lower one, which is undefined. The + 1 is there because QRect's
    // right() is the last column inside. An 800-pixel window at x 2000 on columns 0 to 1919 moves
    // to 1120.
    QRect moved(bounds.topLeft(), bounds.size().boundedTo(nearest->size()));
    moved.moveLeft(std::clamp(moved.left(), nearest->left(), nearest->right() + 1 - moved.width()));
    moved.moveTop(std::clamp(moved.top(), nearest->top(), nearest->bottom() + 1 - moved.height()));
    return moved;
}

int InfoPanelHeight(bool maximised, int mainClientHeight, int parentClientHeight) {
    return (maximised ? mainClientHeight : parentClientHeight) / 2;
}

std::string ModuleCaption(int module, bool needsSorting) {
    const auto& names = Comun::ModuleNames();
    // A module number outside the table gives an empty name, not an error; the sorting note is
    // still added to it.
    std::string caption = module >= 0 && module < static_cast<int>(names.size()) ? names[module] : std::string();
    if (needsSorting) caption += " (doit être trié)";
    return caption;
}

TToolBarPaint ToolBarPaint(std::string_view toolbar, bool gradientOption, UtilSistema::TColorValue moduleColour,
                           bool alignedSideways, QSize size) {
    TToolBarPaint paint;
    // With gradients off only the title toolbar is painted, in one flat colour; the others return
    // with Paint false.
    if (!gradientOption) {
        if (toolbar == "tbTitulo") {
            paint.Paint = true;
            paint.From = paint.To = moduleColour;
        }
        return paint;
    }
    // In gradient mode a module colour of 0 leaves every toolbar unpainted, including those that
    // would take the fixed grey below.
    if (moduleColour == 0) return paint;
    const bool moduleColoured = toolbar == "tbTitulo" || toolbar == "tbPpal" || toolbar == "tbPpal2" ||
                                toolbar == "tbPrincipal" || toolbar == "tbFiltros";
    paint.Paint = paint.Gradient = true;
    paint.From = moduleColoured ? moduleColour : 0xF4F4F4;
    paint.To = UtilSistema::DarkenColor(paint.From, 15);
    paint.LeftToRight = alignedSideways;
    // One band for each pixel along the gradient: a bar of 200 by 30 that is not aligned sideways
    // gets 30.
    paint.Bands = alignedSideways ? size.width() : size.height();
    return paint;
}

}  // namespace vesora

namespace vesora {

std::vector<QRect> TileRects(QRect area, int count, bool horizontal) {
    std::vector<QRect> rects;
    if (count <= 0 || area.isEmpty()) return rects;
    // Lines across the split direction: one per window up to three, then
    // the square root, rounded up.
    int lines = count <= 3 ? count : 1;
    while (count > 3 && lines * lines < count) ++lines;
    // Rounded up so that all windows find a place. Five windows give 3 lines of at most 2, filled
    // 2, 2 and 1, and the last window takes its whole line.
    const int perLine = (count + lines - 1) / lines;
    const int span = horizontal ? area.height() : area.width();
    for (int line = 0, placed = 0; line < lines && placed < count; ++line) {
        const int inLine = std::min(perLine, count - placed);
        // Edges are computed from the whole span, not from a rounded step, so neighbours meet and
        // the last line ends at the area's edge: 100 pixels in 3 lines split at 33 and 66.
        const int from = span * line / lines, to = span * (line + 1) / lines;
        const int across = horizontal ? area.width() : area.height();
        for (int i = 0; i < inLine; ++i, ++placed) {
            const int start = across * i / inLine, end = across * (i + 1) / inLine;
            rects.push_back(horizontal ? QRect(area.left() + start, area.top() + from, end - start, to - from)
                                       : QRect(area.left() + from, area.top() + start, to - from, end - start));
        }
    }
    return rects;
}

std::vector<QPoint> IconPlaces(QRect area, QSize icon, int count) {
    std::vector<QPoint> places;
    if (count <= 0 || icon.isEmpty()) return places;
    // At least one icon per row, even in an area narrower than an icon; a 0 here would divide by
    // zero below. With 500 by 400 and icons of 160 by 30, three fit: icon 0 lies at y 370 and icon
    // 3 starts the next row at y 340.
    const int perRow = std::max(1, area.width() / icon.width());
    for (int i = 0; i < count; ++i)
        places.emplace_back(area.left() + (i % perRow) * icon.width(),
                            area.bottom() + 1 - (i / perRow + 1) * icon.height());
    return places;
}

}  // namespace vesora

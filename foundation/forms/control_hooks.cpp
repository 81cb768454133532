// Control behaviours and form placement.
#include "foundation/forms/control_hooks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QToolBar>
#include <cmath>

#include "foundation/appearance.h"
#include "foundation/edit_validation.h"
#include "foundation/forms/base_form.h"
#include "foundation/forms/control_events.h"
#include "foundation/message_boxes.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora::UtilSistema {
namespace {

// Gives controls ready-made behaviours by filling empty handler slots of their TControlEvents, and
// places forms and buttons. An Attach routine looks at the slot first: if it is taken, the routine
// leaves it alone or shows a box, so the order of attaching decides who owns an event. The
// installed handlers run later, from the control's events, and read the appearance settings at
// that moment. Gradients are computed as a list of bands and then painted in list order.
constexpr const char* kEventTaken = "El Evento \"%1\" ya est\u00E1 asignado al control \"%2\"";
constexpr std::uint32_t kToolbarLight = 0xF4F4F4;

void Refuse(const char* event, const QWidget* control) {
    // Both names go in with one arg call, so a %2 inside the first text would not be replaced by
    // the second.
    Avisos::ShowMessageBox(
        "", QString::fromUtf8(kEventTaken).arg(QLatin1String(event), control->objectName()).toStdString(),
        Avisos::mkError);
}

QRect MonitorOf(const QWidget* form) { return ui::CurrentScreens().MonitorOf(form->frameGeometry()); }

// Follows the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double value) { return int(std::nearbyint(value)); }

}  // namespace

void PlaceFormOnMonitor(QWidget* form, int percent) {
    if (!form) return;
    // A maximized or minimized window would not keep the geometry set below, so these states are
    // cleared first.
    form->setWindowState(form->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    const QRect monitor = MonitorOf(form);
    form->setGeometry(ui::PlaceOnMonitor(form->geometry(), monitor, percent));
}

bool IsFormReachable(const QWidget* form) {
    const QRect m = MonitorOf(form);
    const QRect f = form->geometry();
    // Adds the sizes because QRect's own right() and bottom() lie one pixel short. On a 1920 x
    // 1080 monitor at 0,0 the top may be 0 to 1030 and the left at most 1870; a form 400 wide may
    // start at -350 but not at -351.
    const int monitorBottom = m.top() + m.height(), monitorRight = m.left() + m.width();
    return f.top() >= m.top() && f.top() <= monitorBottom - 50 && f.left() + f.width() - m.left() > 49 &&
           f.left() <= monitorRight - 50;
}

void SetMainWindowVisible(bool visible) {
    QWidget* main = ApplicationMainForm();
    if (!main) return;
    if (visible) {
        // Changing a window flag can hide the window in Qt, so the show call has to come after it.
        main->setWindowFlag(Qt::Tool, false);
        main->showNormal();
        main->raise();
        main->activateWindow();
    } else {
        main->hide();
    }
}

void CenterButtonPair(const QWidget* panel, QWidget* first, QWidget* second) {
    // Expects first to stand left of second, and measures before either moves. In a panel 400
    // wide, buttons 100 wide at 10 and 120 give span 210 and distance 110, so they land at 95 and
    // 205.
    const int span = second->geometry().right() + 1 - first->x();
    const int distance = second->x() - first->x();
    const int left = (panel->contentsRect().width() - span) / 2;
    first->move(left, first->y());
    second->move(left + distance, second->y());
}

void CenterControlInPanel(const QWidget* panel, QWidget* control) {
    control->move((panel->contentsRect().width() - control->width()) / 2, control->y());
}

void LockGridColumnOrder(QTableView* grid) {
    TControlEvents& events = TControlEvents::Of(grid);
    if (events.OnColumnMoved) return;
    events.OnColumnMoved = [grid](int from, int to) {
        QHeaderView* header = grid->horizontalHeader();
        // Moving the section back would itself report a move. Unblocked, a drag from 1 to 3 would
        // call this handler with 3 and 1, which would move the column again, without end.
        const QSignalBlocker block(header);
        header->moveSection(to, from);
    };
}

void ColorUnfocusedGridSelection(const QAbstractItemView* grid, QStyleOptionViewItem& option) {
    if (!(option.state & QStyle::State_Selected) || grid->hasFocus()) return;
    const QColor selection = ui::ColorValueToQColor(AppearanceSettings().SelectionColor);
    // The grid can lack the focus in an active window as well as in an inactive one, so both
    // colour groups are set.
    option.palette.setColor(QPalette::Inactive, QPalette::Highlight, selection);
    option.palette.setColor(QPalette::Active, QPalette::Highlight, selection);
}

void AttachGridSelectionDraw(QTableView* grid) {
    TControlEvents& events = TControlEvents::Of(grid);
    if (events.OnDrawColumnCell) return;
    events.OnDrawColumnCell = [grid](QPainter&, QStyleOptionViewItem& option, const QModelIndex&,
                                     const std::function<void(const QStyleOptionViewItem&)>& defaultDraw) {
        ColorUnfocusedGridSelection(grid, option);
        defaultDraw(option);
    };
}

void AttachListBoxSelectionDraw(QListWidget* list) {
    TControlEvents& events = TControlEvents::Of(list);
    if (events.OnDrawItem) return Refuse("OnDrawItem", list);
    events.OnDrawItem = [list](QPainter& painter, QStyleOptionViewItem& option, const QModelIndex& index,
                               const std::function<void(const QStyleOptionViewItem&)>& defaultDraw) {
        // Past this test the item is drawn by hand, as a fill and its display text; defaultDraw is
        // not called for it.
        if (!(option.state & QStyle::State_Selected) || list->hasFocus()) return defaultDraw(option);
        painter.fillRect(option.rect, ui::ColorValueToQColor(AppearanceSettings().SelectionColor));
        painter.setPen(Qt::white);
        painter.setFont(option.font);
        painter.drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                         index.data(Qt::DisplayRole).toString());
    };
}

void AttachComboEnterKey(QComboBox* combo) {
    TControlEvents& events = TControlEvents::Of(combo);
    if (events.OnKeyPress) return Refuse("OnKeyPress", combo);
    events.OnKeyPress = [combo](char32_t& key) {
        if (key != '\r') return;
        combo->hidePopup();
        // Looked up when the key arrives, so a click handler set after this routine ran is found
        // too.
        if (const auto& click = TControlEvents::Of(combo).OnClick) click();
        // Zero makes the key handling swallow Enter, so it does not go on to press a dialog's
        // default button.
        key = 0;
    };
}

void AttachCheckListToggle(QListWidget* list) {
    TControlEvents& events = TControlEvents::Of(list);
    if (events.OnClick || events.OnClickCheck || events.OnKeyDown)
        return Refuse("OnClick-OnClickCheck-OnKeyDown", list);
    // The list toggles the item itself when its box is clicked. This mark, set before that, tells
    // the OnClick that follows not to toggle it back.
    events.OnClickCheck = [] { ClaseAux().CheckClick = true; };
    events.OnKeyDown = [](int& key) {
        // Moving the row with an arrow key also runs OnClick, which must not change the tick. The
        // key is left as it is, so the list still moves.
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right)
            ClaseAux().CheckClick = true;
    };
    events.OnClick = [list] {
        if (ClaseAux().CheckClick) {
            ClaseAux().CheckClick = false;
            return;
        }
        QListWidgetItem* item = list->currentItem();
        if (!list->isVisible() || !item || !(item->flags() & Qt::ItemIsUserCheckable)) return;
        // A partially checked item becomes checked, as anything but Checked does.
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    };
}

void AttachToolbarGradient(QToolBar* toolbar, bool warn) {
    toolbar->setContentsMargins(0, 0, 0, 0);
    TControlEvents& events = TControlEvents::Of(toolbar);
    if (events.OnCustomDraw) {
        if (warn)
            Avisos::ShowMessageBox(
                "", "Error: " + toolbar->objectName().toStdString() + ".OnCustomDraw ya est\u00E1 asignado",
                Avisos::mkWarning);
        return;
    }
    events.OnCustomDraw = [toolbar](QPainter& painter) {
        // Tested at each paint, so a changed option shows at the next repaint without attaching
        // again.
        if (!AppearanceSettings().ToolbarGradient) return;
        const bool across = toolbar->orientation() == Qt::Vertical;
        const QRect r = toolbar->rect();
        // One band per pixel: a horizontal toolbar 30 high gets 30 bands, running from top to
        // bottom.
        DrawGradient(painter, kToolbarLight, DarkenColor(kToolbarLight, 0), across, r,
                     across ? r.width() : r.height());
    };
    toolbar->update();
}

std::vector<TGradientBand> GradientBands(std::uint32_t from, std::uint32_t to, bool across, const QRect& rect,
                                         int bands) {
    const int n = bands <= 0 ? 1 : bands;
    const ui::Rgb a = ui::FromColorValue(from), b = ui::FromColorValue(to);
    const double length = across ? rect.width() : rect.height();
    const double step = length / n;
    std::vector<TGradientBand> result;
    for (int k = 0; k < n; ++k) {
        // The last band stops short of the end colour: from 0 to 100 in 4 bands gives 0, 25, 50
        // and 75.
        auto channel = [&](int x, int y) { return x + RoundHalfEven(double(k) * (y - x) / n); };
        const QColor color(channel(a.R, b.R), channel(a.G, b.G), channel(a.B, b.B));
        const int start = RoundHalfEven(k * step);
        // The extra pixel closes gaps left by rounding. Length 10 in 4 bands has step 2.5 and
        // starts 0, 2, 5 and 8; at size 2, pixels 4 and 7 would stay bare, while size 3 covers
        // them and the last band is cut to 2.
        const int size = std::min(RoundHalfEven(step) + 1, int(length) - start);
        // Happens with an empty rectangle, or with more bands than pixels: length 3 in 10 bands
        // puts the last start at 3, outside.
        if (size <= 0) continue;
        const QRect band = across ? QRect(rect.left() + start, rect.top(), size, rect.height())
                                  : QRect(rect.left(), rect.top() + start, rect.width(), size);
        result.push_back({color, band});
    }
    return result;
}

void DrawGradient(QPainter& painter, std::uint32_t from, std::uint32_t to, bool across, const QRect& rect,
                  int bands) {
    // Neighbouring bands may overlap by a pixel, and the later one has to win, so the order
    // matters.
    for (const TGradientBand& band : GradientBands(from, to, across, rect, bands)) painter.fillRect(band.Rect, band.Color);
}

}  // namespace vesora::UtilSistema

// Least sizes grown to what the layouts need.
#include "foundation/forms/layout_minimums.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

#include <algorithm>

#include "platform/ui/ui_services.h"

namespace vesora {
namespace {

// The least width this file gave a text box (its font may have changed since).
constexpr const char* kRoomProperty = "vesoraTextBoxRoom";

}  // namespace

void GrowLeastSizesToLayouts(QWidget& root) {
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    // findChildren lists a widget before what it holds: backwards, an inner
    // panel grows before the layout around it asks for its size.
    std::reverse(widgets.begin(), widgets.end());
    widgets.push_back(&root);
    for (QWidget* widget : widgets) {
        QLayout* layout = widget->layout();
        if (layout == nullptr || (widget != &root && widget->isWindow())) continue;
        const QSize own = widget->minimumSize();
        if (own.isNull()) continue;  // the layout sets or gives it already
        QSize needed = own.expandedTo(layout->totalMinimumSize());
        if (widget->isWindow()) {
            const QRect monitor = ui::CurrentScreens().MonitorOf(widget->frameGeometry());
            const QSize frame = widget->frameGeometry().size() - widget->geometry().size();
            needed = needed.boundedTo(monitor.size() - frame).expandedTo(own);
        }
        if (needed != own) widget->setMinimumSize(needed);
    }
}

void GiveTextBoxesRoom(QWidget& root) {
    for (QLineEdit* edit : root.findChildren<QLineEdit*>()) {
        QWidget* holder = edit->parentWidget();
        if (qobject_cast<QAbstractSpinBox*>(holder) != nullptr || qobject_cast<QComboBox*>(holder) != nullptr) continue;
        if (edit->minimumWidth() > 0 && !edit->property(kRoomProperty).isValid()) continue;  // the form's own choice
        const int letters = std::min(kTextBoxLetters, edit->maxLength());
        const QFontMetrics metrics(edit->font());
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QMargins margins = edit->textMargins();
        // The box's own margin of 2 on each side of its text, and its frame.
        const int room = metrics.averageCharWidth() * letters + margins.left() + margins.right() + 2 * 2 +
                         2 * option.lineWidth + 2;
        edit->setProperty(kRoomProperty, room);
        if (edit->minimumWidth() != room) edit->setMinimumWidth(room);
    }
}

}  // namespace vesora

// The event filter combo of the module windows.
#include "modules/calendar/common/event_filter_combo.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "platform/ui/image_list.h"
#include "shell/form_comun.h"

namespace vesora {
namespace {

// Widens the combo while its list is open and narrows it to the picture once it closes. showPopup,
// hidePopup and paintEvent share droppedDown_: the first sets it, the second clears it and reports
// ClosedUp, the third leaves out the name while it is false.
constexpr int kDefaultPictureWidth = 16;

}  // namespace

TEventFilterCombo::TEventFilterCombo(QWidget* parent) : QComboBox(parent) { setFixedWidth(ClosedWidth()); }

int TEventFilterCombo::ClosedWidth() const {
    const TFormComun* comun = FormComun();
    const int pictures = comun != nullptr && comun->ilEventos.Width() > 0 ? comun->ilEventos.Width()
                                                                          : kDefaultPictureWidth;
    return pictures + kArrowRoom;
}

void TEventFilterCombo::showPopup() {
    droppedDown_ = true;
    // The width is set before the base call, so the list opens on a combo that is already wide.
    setFixedWidth(kOpenWidth);
    QComboBox::showPopup();
}

void TEventFilterCombo::hidePopup() {
    QComboBox::hidePopup();
    // A call without an open list ends here, so ClosedUp comes once per opening.
    if (!droppedDown_) return;
    droppedDown_ = false;
    setFixedWidth(ClosedWidth());
    emit ClosedUp();
}

void TEventFilterCombo::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Closed, the picture stands for the type; open, the name goes beside it.
    if (!droppedDown_) option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace vesora

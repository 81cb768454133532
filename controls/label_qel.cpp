// The label that enables its focus control. Only the label's own state is
// passed on: a label disabled with its whole window leaves the control alone.
#include <QEvent>

#include "controls/label_qel.h"

namespace vesora {

tLabelQel::tLabelQel(QWidget* parent) : QLabel(parent) {}

tLabelQel::tLabelQel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void tLabelQel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    QWidget* control = buddy();
    if (!control) return;
    const bool enabled = !testAttribute(Qt::WA_ForceDisabled);
    control->setEnabled(enabled);
    if (control->isVisible()) control->repaint();
}

}  // namespace vesora

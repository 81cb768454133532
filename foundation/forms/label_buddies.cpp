// Buddies for form rows whose field is a layout.
#include "foundation/forms/label_buddies.h"

#include <QFormLayout>
#include <QLabel>
#include <QWidget>

namespace vesora {

namespace {

// Finds the field a form label should lead to when that field is a layout. The search goes depth
// first in layout order, so a nested layout is searched before the items after it, and null means
// that nothing in it takes the Tab key.
QWidget* FirstFocusable(QLayout& layout) {
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        // Tests the Tab bit alone: StrongFocus contains it, ClickFocus does not.
        if (QWidget* w = item->widget(); w != nullptr && (w->focusPolicy() & Qt::TabFocus)) return w;
        if (QLayout* inner = item->layout())
            if (QWidget* w = FirstFocusable(*inner)) return w;
    }
    return nullptr;
}

}  // namespace

void GiveFormLabelsTheirFields(QWidget& root) {
    for (QFormLayout* form : root.findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* labelItem = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem* fieldItem = form->itemAt(row, QFormLayout::FieldRole);
            auto* label = labelItem != nullptr ? qobject_cast<QLabel*>(labelItem->widget()) : nullptr;
            // A buddy already set, by the design or by QFormLayout, is kept.
            if (label == nullptr || label->buddy() != nullptr || fieldItem == nullptr) continue;
            if (QLayout* field = fieldItem->layout())
                if (QWidget* buddy = FirstFocusable(*field)) label->setBuddy(buddy);
        }
    }
}

}  // namespace vesora

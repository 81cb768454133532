// The radio group.
#include "foundation/forms/radio_group.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vesora {

// Keeps one radio button per item, with the item's index as its id in the button group, which
// thereby holds the choice. SetItems rebuilds the buttons, and a user's click reaches OnClick,
// while SetItemIndex does not call it.
TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), group_(new QButtonGroup(this)) {
    new QVBoxLayout(this);
    connect(group_, &QButtonGroup::idClicked, this, [this] {
        if (OnClick) OnClick();
    });
}

void TRadioGroup::SetItems(const QStringList& items) {
    const int chosen = ItemIndex();
    for (QAbstractButton* button : group_->buttons()) {
        group_->removeButton(button);
        delete button;
    }
    items_ = items;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        group_->addButton(button, i);
        layout()->addWidget(button);
    }
    // The choice is kept by position, not by text: index 2 becomes -1 when only two items remain.
    SetItemIndex(chosen < items.size() ? chosen : -1);
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* button = group_->button(index)) {
        button->setChecked(true);
    } else if (QAbstractButton* checked = group_->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked.
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
}

}  // namespace vesora

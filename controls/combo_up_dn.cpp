// The combo stepper.
#include <QComboBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/combo_up_dn.h"

namespace vesora {

// The two buttons split the widget's height evenly and take no focus, so a click on an arrow
// leaves the keyboard where it was. Both signals end in Click. The widget starts disabled and
// stays so until SetAssociate gives it a combo.
tComboUpDn::tComboUpDn(QWidget* parent) : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* button : {up_, down_}) {
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, [this] { Click(Button::Up); });
    connect(down_, &QToolButton::clicked, this, [this] { Click(Button::Down); });
    resize(16, 21);
    setEnabled(false);
}

QWidget* tComboUpDn::Associate() const {
    if (combo_) return combo_;
    return lookup_ ? lookup_->Control() : nullptr;
}

// At most one of combo_ and lookup_ is set: each overload clears the other, and Click relies on
// this to choose its stepper. A null argument leaves both empty and disables the arrows. The
// associate is not owned.
void tComboUpDn::SetAssociate(QComboBox* combo) {
    combo_ = combo;
    lookup_ = nullptr;
    setEnabled(combo != nullptr);
}

void tComboUpDn::SetAssociate(TLookupComboLink* lookup) {
    lookup_ = lookup;
    combo_ = nullptr;
    setEnabled(lookup != nullptr);
}

void tComboUpDn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QWidget* associate = Associate();
    // Both widgets need the same parent, because geometry() is in the parent's coordinates.
    // placed_ is set only when a placement is made, so a show that returns here leaves a later one
    // free to try. A combo at x 10 and 100 wide puts the stepper at x 112.
    if (placed_ || !associate || associate->parentWidget() != parentWidget()) return;
    placed_ = true;
    const QRect a = associate->geometry();
    setGeometry(a.left() + a.width() + 2, a.top(), width(), a.height());
}

void tComboUpDn::Click(Button button) {
    QWidget* associate = Associate();
    if (!associate || !associate->isEnabled() || !associate->isVisible()) return;
    const bool next = button == Button::Down;
    if (combo_) {
        StepCombo(*combo_, next);
    } else {
        StepLookup(*lookup_, next);
    }
}

void tComboUpDn::StepCombo(QComboBox& combo, bool next) {
    const int index = combo.currentIndex();
    int target = index;
    if (next) {
        if (index < 0) {
            target = 0;
        } else if (index < combo.count() - 1) {
            target = index + 1;
        }
    } else if (index > 0) {
        target = index - 1;
    }
    // With five items, Down at index 4 keeps target at 4 and ends here. Down with nothing selected
    // aims at 0, which an empty combo rejects because its count is 0 too.
    if (target == index || target >= combo.count()) return;
    combo.setCurrentIndex(target);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so it is
    // sent by hand to run the same handlers.
    emit combo.activated(target);
}

void tComboUpDn::StepLookup(TLookupComboLink& lookup, bool next) {
    if (!lookup.ListActive()) return;
    const std::string text = lookup.Text();
    if (next) {
        if (text.empty()) {
            lookup.First();
        } else {
            // The list's cursor can stand on another record than the one the combo shows, so it is
            // brought to the shown text before it moves.
            if (lookup.ListFieldText() != text) lookup.LocateListText(text);
            if (!lookup.Eof()) lookup.Next();
        }
    } else {
        if (text.empty()) return;
        if (lookup.ListFieldText() != text) lookup.LocateListText(text);
        if (!lookup.Bof()) lookup.Prior();
    }
    lookup.TakeKeyValueAndClick();
}

}  // namespace vesora

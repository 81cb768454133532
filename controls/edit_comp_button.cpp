// The button beside an edit.
#include <QLineEdit>

#include "controls/db_edit_link.h"
#include "controls/edit_comp_button.h"

namespace vesora {

// Ties a tool button to the edit it serves: SetEditComp stores the pair, the first show places the
// button, and each paint runs UpdateEnabledState again. TakeFocus also counts focus in an inactive
// window, where hasFocus is still false.
bool TakeFocus(QWidget* widget) {
    if (!widget || !widget->isEnabled()) return false;
    widget->setFocus(Qt::OtherFocusReason);
    return widget->hasFocus() || widget->window()->focusWidget() == widget;
}

EditCompButton::EditCompButton(QWidget* parent) : QToolButton(parent) { setFocusPolicy(Qt::NoFocus); }

void EditCompButton::SetEditComp(QLineEdit* edit, TDbEditLink* link) {
    edit_ = edit;
    link_ = edit ? link : nullptr;
    placed_ = false;
    UpdateEnabledState();
}

void EditCompButton::UpdateEnabledState() {
    if (!edit_) return;
    bool enabled = edit_->isEnabled() && !edit_->isReadOnly();
    if (link_) {
        const TDataSetState state = link_->State();
        enabled = enabled && link_->HasDataSet() &&
                  (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert);
    }
    // Runs inside paintEvent, so it writes only a changed state: setEnabled asks for another
    // paint, which then finds nothing to do.
    if (enabled != isEnabled()) setEnabled(enabled);
}

bool EditCompButton::ReadyToWriteField() {
    // Needs a link, since link_ is used unchecked. States other than dsBrowse pass straight
    // through.
    if (link_->State() != TDataSetState::dsBrowse) return true;
    if (!link_->AutoEdit()) return false;
    link_->Edit();
    return true;
}

void EditCompButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    UpdateEnabledState();
}

void EditCompButton::showEvent(QShowEvent* event) {
    QToolButton::showEvent(event);
    // Geometry is relative to the parent, so only a shared parent gives usable coordinates;
    // otherwise placed_ stays false and the next show tries again.
    if (placed_ || !edit_ || edit_->parentWidget() != parentWidget()) return;
    placed_ = true;
    const QRect e = edit_->geometry();
    setGeometry(e.left() + e.width() + 2, e.top(), std::max(e.height(), 24), e.height());
}

}  // namespace vesora

// The date button.
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "controls/boton_fecha.h"
#include "controls/date_texts.h"
#include "controls/db_edit_link.h"
#include "controls/fm_calendario.h"
#include "controls/glyphs.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

bool TakeFocus(QWidget* widget) {
    if (!widget || !widget->isEnabled()) return false;
    widget->setFocus(Qt::OtherFocusReason);
    return widget->hasFocus() || widget->window()->focusWidget() == widget;
}

tBotonFecha::tBotonFecha(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("BtnFecha"));
    setIcon(DateButtonGlyph());
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Sélectionner une date"));
    setStatusTip(QStringLiteral("Sélectionner une date (clic droit pour obtenir la date du jour)"));
    connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

void tBotonFecha::SetEditComp(QLineEdit* edit, TDbEditLink* link) {
    edit_ = edit;
    link_ = edit ? link : nullptr;
    placed_ = false;
    UpdateEnabledState();
}

void tBotonFecha::UpdateEnabledState() {
    if (!edit_) return;
    bool enabled = edit_->isEnabled() && !edit_->isReadOnly();
    if (link_) {
        const TDataSetState state = link_->State();
        enabled = enabled && link_->HasDataSet() &&
                  (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert);
    }
    if (enabled != isEnabled()) setEnabled(enabled);
}

void tBotonFecha::showEvent(QShowEvent* event) {
    QToolButton::showEvent(event);
    if (placed_ || !edit_ || edit_->parentWidget() != parentWidget()) return;
    placed_ = true;
    const QRect e = edit_->geometry();
    setGeometry(e.left() + e.width() + 2, e.top(), std::max(e.height(), 24), e.height());
}

void tBotonFecha::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    UpdateEnabledState();
}

bool tBotonFecha::IsBlankDate(const std::string& text) {
    return text.empty() || text == "  /  /    " || text == "__/__/____";
}

bool tBotonFecha::IsValidDate(const std::string& text) const {
    if (fVacia && IsBlankDate(text)) return true;
    const auto date = date_texts::ParseShortDate(text, ui::CurrentClock().Now().Year);
    if (!date) return false;
    const int year = static_cast<int>(date->year());
    return year >= kFirstValidYear && year <= kLastValidYear;
}

void tBotonFecha::ShowInvalidDate(const std::string& text) const {
    ui::CurrentDialogs().ShowMessageBox("", "La date \"" + text + "\" n´est pas correcte", ui::kBoxWarning);
}

void tBotonFecha::CheckDateControl(QLineEdit* control) {
    if (!control) return;
    const std::string text = ui::S(control->text());
    if (IsValidDate(text)) return;
    if (IsBlankDate(text)) {
        ui::CurrentDialogs().ShowMessageBox("", "On ne peut pas laisser cette date en blanc", ui::kBoxWarning);
    } else {
        ShowInvalidDate(text);
    }
    control->setFocus(Qt::OtherFocusReason);
}

void tBotonFecha::Click() {
    if (!edit_ || !edit_->isEnabled()) return;
    if (!TakeFocus(edit_)) return;
    TFmCalendario picker(this);
    if (!Titulo.empty()) picker.setWindowTitle(ui::Q(Titulo));
    picker.BtnAceptar->setEnabled(true);
    const std::string text = ui::S(edit_->text());
    const ui::Date today = ui::CurrentClock().Today();
    if (const auto date = date_texts::ParseShortDate(text, ui::CurrentClock().Now().Year)) {
        picker.SetDate(*date);
        if (!IsValidDate(text)) {
            ShowInvalidDate(text);
            picker.SetDate(today);
        }
    } else {
        if (!IsBlankDate(text)) ShowInvalidDate(text);
        picker.SetDate(today);
    }
    if (ui::CurrentDialogs().ExecModal(picker) != QDialog::Accepted) return;
    const ui::Date chosen = picker.GetDate();
    if (!link_) {
        edit_->setText(ui::Q(date_texts::ShortDateText(chosen)));
        return;
    }
    if (link_->State() == TDataSetState::dsBrowse) {
        if (!link_->AutoEdit()) return;
        link_->Edit();
    }
    link_->SetFieldDate(chosen);
}

void tBotonFecha::Today() {
    if (!edit_ || !edit_->isEnabled() || !TakeFocus(edit_)) return;
    const ui::Date today = ui::CurrentClock().Today();
    if (link_) {
        link_->SetFieldDate(today);
    } else {
        edit_->setText(ui::Q(date_texts::ShortDateText(today)));
    }
}

void tBotonFecha::mouseReleaseEvent(QMouseEvent* event) {
    QToolButton::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton && rect().contains(event->position().toPoint())) Today();
}

}  // namespace vesora

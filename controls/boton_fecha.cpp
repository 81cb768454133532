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

// Lets the user fill a date edit from a modal picker or, by right click, with today's date. Both
// paths need an enabled edit that accepts the focus, and both write to the database field when
// there is a link, else to the edit as short date text. The same validity rules serve the picker's
// starting date and the check that editors run on their input.
tBotonFecha::tBotonFecha(QWidget* parent) : EditCompButton(parent) {
    setObjectName(QStringLiteral("BtnFecha"));
    setIcon(DateButtonGlyph());
    setToolTip(QStringLiteral("Sélectionner une date"));
    setStatusTip(QStringLiteral("Sélectionner une date (clic droit pour obtenir la date du jour)"));
    connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

// Besides the empty text, a date whose places hold only spaces or only underscores between the
// slashes counts as blank. The comparison is exact, so a single typed digit makes it non-blank.
bool tBotonFecha::IsBlankDate(const std::string& text) {
    return text.empty() || text == "  /  /    " || text == "__/__/____";
}

// The range test comes after parsing because a readable date can still be refused: 31/12/1899
// fails, while years 1900 and 2099 both pass.
bool tBotonFecha::IsValidDate(const std::string& text) const {
    if (fVacia && IsBlankDate(text)) return true;
    const auto date = date_texts::ParseShortDate(text, ui::CurrentClock().Now().Year);
    if (!date) return false;
    const int year = static_cast<int>(date->year());
    return year >= kFirstValidYear && year <= kLastValidYear;
}

void tBotonFecha::ShowInvalidDate(const std::string& text) const {
    ui::CurrentDialogs().ShowMessageBox("", "La date \"" + text + "\" n'est pas correcte", ui::kBoxWarning);
}

void tBotonFecha::CheckDateControl(QLineEdit* control) {
    if (!control) return;
    const std::string text = ui::S(control->text());
    if (IsValidDate(text)) return;
    // A blank text gets this far only when fVacia is false, since IsValidDate has already let it
    // through otherwise.
    if (IsBlankDate(text)) {
        ui::CurrentDialogs().ShowMessageBox("", "On ne peut pas laisser cette date en blanc", ui::kBoxWarning);
    } else {
        ShowInvalidDate(text);
    }
    control->setFocus(Qt::OtherFocusReason);
}

void tBotonFecha::Click() {
    QLineEdit* edit = EditComp();
    if (!edit || !edit->isEnabled() || !TakeFocus(edit)) return;
    TFmCalendario picker(this);
    picker.FinishCreation();
    if (!Titulo.empty()) picker.setWindowTitle(ui::Q(Titulo));
    picker.BtnAceptar->setEnabled(true);
    const std::string text = ui::S(edit->text());
    const ui::Date today = ui::CurrentClock().Today();
    if (const auto date = date_texts::ParseShortDate(text, ui::CurrentClock().Now().Year)) {
        picker.SetDate(*date);
        // The text can parse and still lie outside the valid years, so the date just set is
        // replaced by today after the warning.
        if (!IsValidDate(text)) {
            ShowInvalidDate(text);
            picker.SetDate(today);
        }
    } else {
        if (!IsBlankDate(text)) ShowInvalidDate(text);
        picker.SetDate(today);
    }
    // Cancelling returns before anything is written, so a refused text stays in the edit as it
    // was.
    if (ui::CurrentDialogs().ExecModal(picker) != QDialog::Accepted) return;
    const ui::Date chosen = picker.GetDate();
    if (!DbLink()) {
        edit->setText(ui::Q(date_texts::ShortDateText(chosen)));
    } else if (ReadyToWriteField()) {
        DbLink()->SetFieldDate(chosen);
    }
}

void tBotonFecha::Today() {
    QLineEdit* edit = EditComp();
    if (!edit || !edit->isEnabled() || !TakeFocus(edit)) return;
    const ui::Date today = ui::CurrentClock().Today();
    if (DbLink()) {
        DbLink()->SetFieldDate(today);
    } else {
        edit->setText(ui::Q(date_texts::ShortDateText(today)));
    }
}

// The base class handles the release first, which keeps the normal left click working. Testing the
// position lets the user cancel a right click by moving off the button before releasing.
void tBotonFecha::mouseReleaseEvent(QMouseEvent* event) {
    QToolButton::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton && rect().contains(event->position().toPoint())) Today();
}

}  // namespace vesora

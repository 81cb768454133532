// tBotonFecha: the button right of a date edit. A click opens the date
// picker on the edit's date (today when the text is blank or not a valid
// date, after saying so for a text that is not blank) and writes the chosen
// date back; a right click writes today's date. Valid dates run from 1900 to
// 2099. The button is enabled while its edit can be changed: a plain edit
// that is enabled and not read-only; a database edit that also has a
// dataset in edit or insert state.
//
// Editors call CheckDateControl before they accept their input.
#pragma once

#include <QToolButton>
#include <string>

#include "platform/ui/clock.h"

class QLineEdit;

namespace vesora {

class TDbEditLink;

class tBotonFecha : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kFirstValidYear = 1900;
    static constexpr int kLastValidYear = 2099;

    explicit tBotonFecha(QWidget* parent = nullptr);

    QLineEdit* EditComp() const { return edit_; }
    // A database edit comes with its link; a plain edit without.
    void SetEditComp(QLineEdit* edit, TDbEditLink* link = nullptr);

    bool fVacia = false;   // an empty date is allowed
    bool fScaled = false;
    std::string Titulo;    // caption of the picker when not empty

    // Warns and puts the focus back on the control when its text is not a
    // valid date ("On ne peut pas laisser cette date en blanc" for a blank one).
    void CheckDateControl(QLineEdit* control);
    bool IsValidDate(const std::string& text) const;
    static bool IsBlankDate(const std::string& text);
    void ShowInvalidDate(const std::string& text) const;

    // Opens the picker for the edit, as a left click does.
    void Click();
    // Follows the edit's state; every paint does it too.
    void UpdateEnabledState();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Today();

    QLineEdit* edit_ = nullptr;
    TDbEditLink* link_ = nullptr;
    bool placed_ = false;
};

// Gives the widget the focus; false when it did not take it.
bool TakeFocus(QWidget* widget);

}  // namespace vesora

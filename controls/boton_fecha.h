// tBotonFecha: the button right of a date edit. A click opens the date
// picker on the edit's date (today when the text is blank or not a valid
// date, after saying so for a text that is not blank) and writes the chosen
// date back; a right click writes today's date. Valid dates run from 1900 to
// 2099.
//
// Editors call CheckDateControl before they accept their input.
#pragma once

#include <string>

#include "controls/edit_comp_button.h"
#include "platform/ui/clock.h"

namespace vesora {

class tBotonFecha : public EditCompButton {
    Q_OBJECT
    // The caption of the pop-up, as translation rows name it.
    Q_PROPERTY(QString Titulo READ TituloText WRITE SetTituloText)
public:
    static constexpr int kFirstValidYear = 1900;
    static constexpr int kLastValidYear = 2099;

    explicit tBotonFecha(QWidget* parent = nullptr);

    bool fVacia = false;   // an empty date is allowed
    bool fScaled = false;
    std::string Titulo;  // caption of the picker when not empty
    QString TituloText() const { return QString::fromStdString(Titulo); }
    void SetTituloText(const QString& text) { Titulo = text.toStdString(); }

    // Warns and puts the focus back on the control when its text is not a
    // valid date ("On ne peut pas laisser cette date en blanc" for a blank one).
    void CheckDateControl(QLineEdit* control);
    bool IsValidDate(const std::string& text) const;
    static bool IsBlankDate(const std::string& text);
    void ShowInvalidDate(const std::string& text) const;

    // Opens the picker for the edit, as a left click does.
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Today();
};

}  // namespace vesora

// tBotonCalculadora: the button right of a numeric edit. A click opens the
// calculator on the edit's value, beside the button and inside the screen,
// and writes the sent result back into the edit (or its database field). A
// button without an edit opens one free-standing calculator, kept on top
// and kept alive (hidden when closed) with its memory, constant and display
// until the button goes.
#pragma once

#include <QPoint>
#include <QSize>
#include <string>

#include "controls/edit_comp_button.h"

namespace vesora {

class TFmCalculadora;
struct TFormPlacement;
namespace packed {
class Bool;
}

// Where a calculator of a given size opens for a button whose top-left is at
// buttonTopLeft on a screen of the given size: at the button, moved left
// and below (or above) the button when it would pass the right edge, or
// raised to end level with the button's bottom when it would pass the bottom
// edge; never above the screen's top.
QPoint PlaceCalculator(QPoint buttonTopLeft, int buttonHeight, QSize calculator, QSize screen);

class tBotonCalculadora : public EditCompButton {
    Q_OBJECT
    // The caption of the pop-up, as translation rows name it.
    Q_PROPERTY(QString Titulo READ TituloText WRITE SetTituloText)
public:
    static constexpr int kCalculatorHelpContext = 450;

    explicit tBotonCalculadora(QWidget* parent = nullptr);

    bool fVacio = false;  // an empty value is allowed
    bool fScaled = false;
    std::string Titulo;  // caption of the calculator when not empty
    QString TituloText() const { return QString::fromStdString(Titulo); }
    void SetTituloText(const QString& text) { Titulo = text.toStdString(); }

    // The free-standing calculator, once opened by a button without edit.
    TFmCalculadora* CalcForm = nullptr;
    TFormPlacement* Placement = nullptr;
    const packed::Bool* RememberPosition = nullptr;

    bool IsValidNumber(const std::string& text) const;
    static bool IsBlankNumber(const std::string& text) { return text.empty(); }
    void ShowInvalidNumber(const std::string& text) const;

    void Click();

private:
    void OpenLinked();
    void OpenFreeStanding();
};

}  // namespace vesora

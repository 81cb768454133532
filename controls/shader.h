// TShader: a panel whose background is a two-colour gradient, or two mirrored
// gradients splitting the panel at its middle. An invalid QColor stands for
// "none": no FromColor, no gradient (the panel paints as a plain panel); no
// FromColorMirror, a single gradient. The caption and child controls are
// drawn over the gradient as on any panel.
#pragma once

#include <QFrame>
#include <cstdint>
#include <string>

namespace vesora {

class TShader : public QFrame {
    Q_OBJECT
public:
    explicit TShader(QWidget* parent = nullptr);

    QColor FromColor() const { return fromColor_; }
    QColor ToColor() const { return toColor_; }
    QColor FromColorMirror() const { return fromColorMirror_; }
    QColor ToColorMirror() const { return toColorMirror_; }
    uint16_t Steps() const { return steps_; }
    bool Direction() const { return direction_; }
    std::string Version() const { return "1.2.1.1"; }
    const std::string& Caption() const { return caption_; }

    // Each setter repaints the panel when the value changes.
    void SetFromColor(const QColor& color);
    void SetToColor(const QColor& color);
    void SetFromColorMirror(const QColor& color);
    void SetToColorMirror(const QColor& color);
    // Kept for the panel's description; the painting always uses 128 bands.
    void SetSteps(uint16_t steps);
    // True: the gradients run left to right; false: top to bottom.
    void SetDirection(bool leftToRight);
    void SetVersion(const std::string&) {}
    void SetCaption(const std::string& caption);

    // Applies one of the program's colour schemes (0 to 9); other numbers
    // leave the colours as they are. Every child control repaints afterwards.
    void SetComponentStyle(int style);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void SetColor(QColor& slot, const QColor& color);

    QColor fromColor_;
    QColor toColor_;
    QColor fromColorMirror_;
    QColor toColorMirror_;
    uint16_t steps_ = 20;
    bool direction_ = false;
    std::string caption_;
};

}  // namespace vesora

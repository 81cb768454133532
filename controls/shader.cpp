// The gradient panel.
#include <QPainter>
#include <optional>

#include "controls/gradient.h"
#include "controls/shader.h"
#include "platform/ui/qt_paint.h"

namespace vesora {

namespace {

std::optional<ui::Rgb> Optional(const QColor& color) {
    // An invalid colour becomes nullopt, the form in which ShaderBands is told that a colour is
    // missing.
    if (!color.isValid()) return std::nullopt;
    return ui::FromQColor(color);
}

QColor Stored(uint32_t value) { return ui::ColorValueToQColor(value); }

}  // namespace

// The mirror colours stay default-constructed, hence invalid, so a new panel starts with a single
// gradient.
TShader::TShader(QWidget* parent)
    : QFrame(parent), fromColor_(Stored(0xFF0000)), toColor_(Qt::black) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
}

void TShader::SetColor(QColor& slot, const QColor& color) {
    if (slot == color) return;
    slot = color;
    update();
}

void TShader::SetFromColor(const QColor& color) { SetColor(fromColor_, color); }
void TShader::SetToColor(const QColor& color) { SetColor(toColor_, color); }
void TShader::SetFromColorMirror(const QColor& color) { SetColor(fromColorMirror_, color); }
void TShader::SetToColorMirror(const QColor& color) { SetColor(toColorMirror_, color); }

void TShader::SetSteps(uint16_t steps) {
    if (steps == steps_) return;
    steps_ = steps;
    update();
}

void TShader::SetDirection(bool leftToRight) {
    if (leftToRight == direction_) return;
    direction_ = leftToRight;
    update();
}

void TShader::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    update();
}

void TShader::SetComponentStyle(int style) {
    // Default-constructed and so invalid; schemes pass it as the mirror pair to wipe a mirror set
    // by an earlier scheme.
    const QColor none;
    struct Scheme {
        QColor from, to, fromMirror, toMirror;
    };
    // Stays empty for a number with no case, such as 8 or 12, and then all four colours keep their
    // values.
    std::optional<Scheme> scheme;
    switch (style) {
        case 0: scheme = Scheme{Stored(0xFDEADA), Stored(0xE4AE88), none, none}; break;
        case 1: scheme = Scheme{Stored(0xECE2E1), Stored(0xB39698), none, none}; break;
        case 2: scheme = Scheme{Stored(0xCFF0EA), Stored(0x8CC0B1), none, none}; break;
        case 3:
        case 7: scheme = Scheme{Qt::white, Stored(0xE3F0F2), none, none}; break;
        // The mirror's from-colour repeats the first gradient's to-colour, here 0xEDD8C7; cases 5
        // and 9 are built the same way.
        case 4: scheme = Scheme{Stored(0xFAF1E9), Stored(0xEDD8C7), Stored(0xEDD8C7), Stored(0xFFF2E7)}; break;
        case 5: scheme = Scheme{Stored(0xCFC6C1), Stored(0xC5BBB4), Stored(0xC5BBB4), Stored(0xECECE5)}; break;
        case 6: {
            // Read at the time of the call, so a later palette change shows only after another
            // call. Equal ends give a flat fill.
            const QColor face = palette().color(QPalette::Button);
            scheme = Scheme{face, face, none, none};
            break;
        }
        case 9: scheme = Scheme{Stored(0xF9F5F3), Stored(0xE7DCD5), Stored(0xE7DCD5), Stored(0xFBFAF0)}; break;
        default: break;
    }
    if (scheme) {
        SetFromColor(scheme->from);
        SetToColor(scheme->to);
        SetFromColorMirror(scheme->fromMirror);
        SetToColorMirror(scheme->toMirror);
    }
    // The search is recursive, so nested widgets repaint too, even when no scheme was chosen.
    for (QWidget* child : findChildren<QWidget*>()) child->update();
}

void TShader::paintEvent(QPaintEvent* event) {
    const std::vector<GradientBand> bands =
        ShaderBands({Optional(fromColor_), Optional(toColor_), Optional(fromColorMirror_),
                     Optional(toColorMirror_), direction_},
                    ui::FromQRect(rect()));
    if (!bands.empty()) {
        // This painter must be destroyed, at the end of the block, before QFrame::paintEvent
        // paints: a widget takes one active painter at a time.
        QPainter painter(this);
        for (const GradientBand& band : bands) painter.fillRect(ui::ToQRect(band.Rect), ui::ToQColor(band.Color));
    }
    // Comes after the fill, which would otherwise cover the frame.
    QFrame::paintEvent(event);
    if (!caption_.empty()) {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignCenter, ui::Q(caption_));
    }
}

}  // namespace vesora

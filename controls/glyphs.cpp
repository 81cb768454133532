// Button pictures.
#include <QPainter>
#include <QPixmap>

#include "controls/glyphs.h"

namespace vesora {

namespace {

QPixmap DrawCalendarPage(bool enabled) {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    const QColor frame = enabled ? QColor(60, 60, 60) : QColor(150, 150, 150);
    // The white page goes first; the header band, the frame and the day marks are painted over it,
    // so this order must stay.
    p.fillRect(QRect(1, 2, 14, 13), Qt::white);
    p.fillRect(QRect(1, 2, 14, 4), enabled ? QColor(200, 40, 40) : QColor(180, 180, 180));
    p.setPen(frame);
    // A one-pixel pen makes drawRect cover one pixel more than the given size, so 13 x 12 outlines
    // the 14 x 13 page exactly.
    p.drawRect(QRect(1, 2, 13, 12));
    for (int row = 0; row < 3; ++row) {
        // The last column starts at 3 + 3 * 3 = 12 and ends at 13, just inside the frame's right
        // edge at 14.
        for (int col = 0; col < 4; ++col) p.fillRect(QRect(3 + col * 3, 7 + row * 2, 2, 1), frame);
    }
    p.fillRect(QRect(4, 1, 1, 3), frame);
    p.fillRect(QRect(11, 1, 1, 3), frame);
    return picture;
}

QPixmap DrawCalculator(bool enabled) {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    const QColor body = enabled ? QColor(70, 80, 100) : QColor(160, 160, 160);
    p.fillRect(QRect(2, 1, 12, 14), body);
    p.fillRect(QRect(4, 3, 8, 3), enabled ? QColor(190, 230, 190) : QColor(220, 220, 220));
    for (int row = 0; row < 3; ++row) {
        // row / 2 is 1 only for the last row, so the keys lie at y = 7, 9 and 12.
        for (int col = 0; col < 3; ++col) p.fillRect(QRect(4 + col * 3, 7 + row * 2 + row / 2, 2, 1), Qt::white);
    }
    return picture;
}

}  // namespace

QIcon DateButtonGlyph() {
    QIcon icon(DrawCalendarPage(true));
    // With a disabled image of its own, the icon does not fall back on the greyed copy Qt would
    // derive from the normal one.
    icon.addPixmap(DrawCalendarPage(false), QIcon::Disabled);
    return icon;
}

QIcon CalculatorButtonGlyph() {
    QIcon icon(DrawCalculator(true));
    icon.addPixmap(DrawCalculator(false), QIcon::Disabled);
    return icon;
}

QPixmap LetterImage(const QColor& color, QChar letter) {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(color.darker(140));
    // The half-pixel inset keeps the one-pixel outline, centred on the path, inside the 16 x 16
    // picture.
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    // Text is drawn with the pen, so the outline's pen has to be replaced after the ellipse.
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(letter));
    return picture;
}

}  // namespace vesora

// Drawing the program's pictures. Each picture is drawn once at 64 pixels on
// a rounded plate of its module's colour and scaled to the list's size.
#include "shell/main_images.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace vesora {
namespace {

// Builds pictures in memory by painting simple white symbols over shaded, rounded plates. Plate
// sets up the painter and then calls the symbol function it was given, so the symbols share one
// pen and one 64 by 64 coordinate space. ModulePictures pairs symbols with colours by position;
// MakeImages puts the results into image lists whose indexes carry meaning, and ProgramIcon and
// BrandPicture take the first one as the program's mark. The lists are made once and shared
// through ShellImages, while the icon, brand picture and wallpaper are drawn again at each call.
constexpr int kMaster = 64;

using TSymbol = std::function<void(QPainter&)>;

// The symbol is called last, with a white 4-pixel pen and no brush, so its shapes come out as
// outlines unless it sets a brush itself. The painter is local, so pen, brush or font changes made
// by a symbol do not reach the next picture.
QPixmap Plate(const QColor& color, const TSymbol& symbol) {
    QPixmap picture(kMaster, kMaster);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, kMaster);
    shade.setColorAt(0, color.lighter(135));
    shade.setColorAt(1, color.darker(125));
    p.setPen(QPen(color.darker(160), 2));
    p.setBrush(shade);
    // The inset of 3 leaves room for the border: the rectangle runs from 3 to 61 and the 2-pixel
    // pen adds 1 on each side, so the ink stays between 2 and 62.
    p.drawRoundedRect(QRectF(3, 3, kMaster - 6, kMaster - 6), 12, 12);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    symbol(p);
    return picture;
}

void Calendar(QPainter& p) {
    p.drawRoundedRect(QRectF(14, 16, 36, 32), 3, 3);
    p.drawLine(14, 25, 50, 25);
    p.drawLine(22, 12, 22, 19);
    p.drawLine(42, 12, 42, 19);
    // Fills the day squares. They start at x 20, 29 and 38; the pen widens each from 3 to 7
    // pixels, which leaves a gap of 2 in the step of 9.
    p.setBrush(Qt::white);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) p.drawRect(QRectF(20 + column * 9, 30 + row * 9, 3, 3));
}

void Contact(QPainter& p) {
    p.drawEllipse(QPointF(32, 23), 8, 8);
    QPainterPath body;
    body.moveTo(16, 50);
    // The path stays open, so the shoulders have no line beneath them. The curve's top lies at y
    // 38, below the head, which ends at 31.
    body.cubicTo(16, 34, 48, 34, 48, 50);
    p.drawPath(body);
}

void Bell(QPainter& p) {
    QPainterPath bell;
    bell.moveTo(18, 42);
    bell.cubicTo(22, 38, 20, 18, 32, 16);
    bell.cubicTo(44, 18, 42, 38, 46, 42);
    // Closing the path draws the straight lower rim from (46, 42) back to (18, 42).
    bell.closeSubpath();
    p.drawPath(bell);
    p.drawEllipse(QPointF(32, 47), 3, 3);
}

void Tasks(QPainter& p) {
    for (int row = 0; row < 3; ++row) p.drawLine(30, 20 + row * 12, 48, 20 + row * 12);
    p.drawPolyline(QPolygonF({QPointF(14, 20), QPointF(18, 24), QPointF(25, 15)}));
    p.drawPolyline(QPolygonF({QPointF(14, 32), QPointF(18, 36), QPointF(25, 27)}));
    p.drawRect(QRectF(15, 41, 8, 7));
}

void Card(QPainter& p) {
    p.drawRect(QRectF(12, 18, 40, 28));
    p.drawLine(18, 27, 46, 27);
    p.drawLine(18, 35, 40, 35);
}

void Diary(QPainter& p) {
    p.drawRoundedRect(QRectF(18, 12, 30, 40), 3, 3);
    p.drawLine(24, 12, 24, 52);
    p.drawLine(30, 24, 42, 24);
    p.drawLine(30, 32, 42, 32);
}

void Gear(QPainter& p) {
    p.drawEllipse(QPointF(32, 32), 10, 10);
    // Eight teeth, 45 degrees apart. Save and restore make each turn start from the unrotated
    // state; without them the shifts and angles would add up.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(32, 32);
        p.rotate(i * 45.0);
        p.drawLine(0, 13, 0, 19);
        p.restore();
    }
}

void Door(QPainter& p) {
    p.drawRect(QRectF(20, 14, 22, 38));
    // A line this short shows as a dot because of the pen's round caps: the door's knob.
    p.drawLine(36, 33, 36, 34);
}

void ProgramMark(QPainter& p) {
    QFont font("DejaVu Sans", 30, QFont::Bold);
    p.setFont(font);
    p.drawText(QRect(0, 0, kMaster, kMaster), Qt::AlignCenter, "V");
}

void Padlock(QPainter& p, bool closed) {
    p.drawRoundedRect(QRectF(18, 30, 28, 22), 3, 3);
    QPainterPath shackle;
    shackle.moveTo(24, 30);
    shackle.lineTo(24, 22);
    shackle.cubicTo(24, 12, 40, 12, 40, 22);
    // The closed shackle comes down to the body at y 30; the open one ends at y 22 and leaves a
    // gap on the right.
    if (closed) shackle.lineTo(40, 30);
    p.drawPath(shackle);
}

void Envelope(QPainter& p) {
    p.drawRect(QRectF(12, 20, 40, 26));
    p.drawPolyline(QPolygonF({QPointF(12, 20), QPointF(32, 36), QPointF(52, 20)}));
}

void Users(QPainter& p) {
    p.drawEllipse(QPointF(24, 26), 6, 6);
    p.drawEllipse(QPointF(40, 26), 6, 6);
    p.drawLine(14, 48, 50, 48);
}

// Matched by index with the symbols in ModulePictures: a new module needs an entry at the same
// position in both arrays and a higher loop limit there.
const QColor kModuleColours[] = {QColor(40, 70, 140),  QColor(200, 70, 50),  QColor(40, 120, 180),
                                 QColor(210, 150, 30), QColor(60, 140, 70),  QColor(130, 90, 160),
                                 QColor(150, 100, 60), QColor(100, 110, 120), QColor(120, 120, 120)};

std::vector<QPixmap> ModulePictures() {
    // The order fixes the list indexes, and ProgramMark must stay first because ProgramIcon and
    // BrandPicture take front().
    const TSymbol symbols[] = {ProgramMark, Calendar, Contact, Bell, Tasks, Card, Diary, Gear, Door};
    std::vector<QPixmap> pictures;
    for (int i = 0; i < 9; ++i) pictures.push_back(Plate(kModuleColours[i], symbols[i]));
    return pictures;
}

TShellImages MakeImages() {
    TShellImages images;
    for (const QPixmap& picture : ModulePictures()) {
        images.ilVentanas32.Add(picture);
        images.ilVentanas24.Add(picture);
        images.ilVentanasMenu.Add(picture);
    }
    const QColor grey(110, 110, 120);
    // Indexes without a symbol of their own still get a plain grey plate, so that 7, 8, 11, 14 and
    // 17 fall in their places.
    for (int i = 0; i < 18; ++i) {
        TSymbol symbol = [](QPainter&) {};
        QColor colour = grey;
        if (i == 7 || i == 8) {
            const bool closed = i == 8;
            // The flag is captured by value because the symbol is called after this block has
            // ended.
            symbol = [closed](QPainter& p) { Padlock(p, closed); };
            colour = closed ? QColor(50, 130, 60) : QColor(190, 120, 30);
        } else if (i == 11) {
            symbol = Users;
        } else if (i == 14 || i == 17) {
            symbol = Envelope;
            if (i == 17) colour = QColor(200, 60, 40);
        }
        images.ilMiniBotones.Add(Plate(colour, symbol));
    }
    return images;
}

}  // namespace

TShellImages& ShellImages() {
    // Built at the first call and not at program start, when no QApplication exists yet. Callers
    // share this one object.
    static TShellImages images = MakeImages();
    return images;
}

QIcon ProgramIcon() {
    QIcon icon;
    const QPixmap master = ModulePictures().front();
    for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(master.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return icon;
}

QPixmap BrandPicture(QSize size, const QString& subtitle) {
    QPixmap picture(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(28, 52, 104));
    sky.setColorAt(1, QColor(86, 132, 196));
    p.fillRect(picture.rect(), sky);
    // The mark takes half the height and sits a little above the middle. For 400 by 240 it is 120
    // pixels wide at (33, 36), and the text starts at x 169.
    const int mark = size.height() / 2;
    p.drawPixmap(QRect(size.width() / 12, (size.height() - mark) / 2 - size.height() / 10, mark, mark),
                 ModulePictures().front());
    p.setPen(Qt::white);
    QFont title("DejaVu Sans", std::max(12, size.height() / 6), QFont::Bold);
    p.setFont(title);
    const QRect text(size.width() / 12 + mark + 16, 0, size.width(), size.height() * 3 / 4);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, "Vesora");
    QFont small("DejaVu Sans", std::max(8, size.height() / 18));
    p.setFont(small);
    p.drawText(QRect(text.left(), size.height() / 2, size.width() - text.left() - 12, size.height() / 3),
               Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap,
               subtitle.isEmpty() ? QString::fromUtf8("Vos contacts, votre agenda, vos notes") : subtitle);
    return picture;
}

QPixmap DefaultWallpaper(QSize size) {
    // A pixmap with no area cannot be painted on, so an empty size becomes a single pixel.
    QPixmap picture(size.isEmpty() ? QSize(1, 1) : size);
    QPainter p(&picture);
    QLinearGradient light(0, 0, 0, picture.height());
    light.setColorAt(0, QColor(214, 226, 240));
    light.setColorAt(1, QColor(176, 196, 222));
    p.fillRect(picture.rect(), light);
    return picture;
}

}  // namespace vesora

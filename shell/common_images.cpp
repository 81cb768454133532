// Drawing the common picture lists. Every picture is drawn at its list's size
// with the antialiased pen the program's other pictures use.
#include "shell/common_images.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "foundation/options/common_routines.h"
#include "shell/common_command_rules.h"
#include "shell/main_images.h"

namespace vesora {

namespace {

// Paints the small pictures that windows and menus share, and hands out single pictures from these
// and other lists. The first call of CommonImages runs DrawLists, and later calls return the same
// object. DrawLists adds pictures in index order, so the order of its Add calls fixes what each
// index shows. Drawn supplies a transparent pixmap and an antialiased painter, and Disc and Sheet
// build on it. The Comun routines first set their output to a transparent picture from this
// function, so the caller gets a pixmap of the expected size even when the answer is false.
QPixmap Blank(int width, int height) {
    QPixmap picture(width, height);
    picture.fill(Qt::transparent);
    return picture;
}

QPixmap Drawn(const ui::ImageList& list, const std::function<void(QPainter&)>& draw) {
    QPixmap picture = Blank(list.Width(), list.Height());
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return picture;
}

// Red sits in the lowest byte: 0x102030 gives red 0x30, green 0x20 and blue 0x10.
QColor FromBgr(std::uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// A disc of a colour with a letter on it.
QPixmap Disc(const ui::ImageList& list, const QColor& colour, QChar letter) {
    return Drawn(list, [&](QPainter& p) {
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(1, 1, list.Width() - 2, list.Height() - 2));
        p.setPen(Qt::white);
        QFont font = p.font();
        // Integer arithmetic: a list 16 pixels high gives a 10-pixel letter.
        font.setPixelSize(list.Height() * 5 / 8);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRect(0, 0, list.Width(), list.Height()), Qt::AlignCenter, QString(letter));
    });
}

// A sheet of paper with a mark drawn on it.
QPixmap Sheet(const ui::ImageList& list, const QColor& colour, const std::function<void(QPainter&)>& mark) {
    return Drawn(list, [&](QPainter& p) {
        p.setPen(QPen(colour.darker(150), 1));
        p.setBrush(Qt::white);
        // The half-pixel corners centre the 1-pixel pen on whole pixels, which keeps the edges
        // sharp under antialiasing. The coordinates are fixed for a 16 x 16 list and do not scale.
        p.drawRect(QRectF(2.5, 0.5, 11, 15));
        // The mark inherits this coloured pen, and the white brush set above still fills any
        // closed shape.
        p.setPen(QPen(colour, 1.5));
        mark(p);
    });
}

void DrawLists(TCommonImages& images) {
    auto& close = images.il24x24;
    close.Add(Drawn(close, [](QPainter& p) {  // close the program: a door and an arrow out
        p.setPen(QPen(QColor(0x30, 0x30, 0x80), 2));
        p.drawRect(QRectF(4, 3, 10, 18));
        p.drawLine(QPointF(12, 12), QPointF(21, 12));
        p.drawPolyline(QPolygonF({QPointF(18, 9), QPointF(21, 12), QPointF(18, 15)}));
    }));
    close.Add(Drawn(close, [](QPainter& p) {  // shut down: the power sign
        p.setPen(QPen(QColor(0xB0, 0x20, 0x20), 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 120 and sweeping 300 degrees ends at 60, which leaves a gap at the top for
        // the upright stroke.
        p.drawArc(QRectF(4, 5, 16, 16), 120 * 16, 300 * 16);
        p.drawLine(QPointF(12, 3), QPointF(12, 12));
    }));

    // Copies whatever il24x24 holds by now, so it must come after both Add calls above to keep the
    // two lists' indexes equal.
    for (int i = 0; i < close.Count(); ++i)
        images.il16x16.Add(close.Image(i).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));

    auto& blobs = images.ilBlobOle;
    blobs.Add(Sheet(blobs, QColor(0x60, 0x60, 0x60), [](QPainter& p) { p.drawEllipse(QRectF(5, 5, 6, 6)); }));
    blobs.Add(Sheet(blobs, QColor(0x1f, 0x4f, 0xa8), [](QPainter& p) {
        for (int row = 0; row < 4; ++row) p.drawLine(QPointF(5, 4 + row * 3), QPointF(11, 4 + row * 3));
    }));
    blobs.Add(Sheet(blobs, QColor(0x1f, 0x7a, 0x3a), [](QPainter& p) {
        p.drawLine(QPointF(8, 2), QPointF(8, 14));
        for (int row = 0; row < 3; ++row) p.drawLine(QPointF(4, 5 + row * 3.5), QPointF(12, 5 + row * 3.5));
    }));

    auto& checks = images.ilBoolean;
    // False comes first so that the unchecked box gets index 0 and the checked one index 1.
    for (bool checked : {false, true})
        checks.Add(Drawn(checks, [checked](QPainter& p) {
            p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(2.5, 2.5, 11, 11));
            if (!checked) return;
            p.setPen(QPen(QColor(0x10, 0x70, 0x10), 2));
            p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 11), QPointF(11.5, 4.5)}));
        }));

    const char priorityLetters[] = {'!', 'N', 'B'};
    // The loop counter is at once the list index, the argument of PriorityColor and the letter's
    // place, so the three must stay in step.
    for (int priority = 0; priority < 3; ++priority)
        images.ilPrioridad.Add(Disc(images.ilPrioridad, FromBgr(Comun::PriorityColor(priority)),
                                    QChar(priorityLetters[priority])));

    const QColor kindColours[] = {QColor(0x1f, 0x5f, 0xa8), QColor(0x2e, 0x8b, 0x57), QColor(0xc0, 0x7a, 0x12),
                                  QColor(0x80, 0x80, 0x80)};
    const char kindLetters[] = {'E', 'P', 'A', '?'};
    for (int kind = 0; kind < 4; ++kind)
        images.ilTipoContacto.Add(Disc(images.ilTipoContacto, kindColours[kind], QChar(kindLetters[kind])));

    images.FotoVacia = Blank(96, 96);
    {
        QPainter p(&images.FotoVacia);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 3));
        p.drawEllipse(QPointF(48, 36), 16, 16);
        QPainterPath body;
        body.moveTo(18, 86);
        // The shoulders peak at y = 63.5, since (86 + 3*56 + 3*56 + 86) / 8 = 63.5, which is below
        // the head's lower edge at 52.
        body.cubicTo(18, 56, 78, 56, 78, 86);
        p.drawPath(body);
    }
    images.ImgTransp = Blank(16, 16);
}

}  // namespace

TCommonImages& CommonImages() {
    // A function-local static is initialised once, even when several threads make the first call.
    static TCommonImages images = [] {
        TCommonImages made;
        DrawLists(made);
        return made;
    }();
    return images;
}

namespace Comun {

bool GetImageListBitmap(const ui::ImageList& list, int index, QPixmap& bitmap) {
    bitmap = Blank(list.Width(), list.Height());
    if (index < 0 || index >= list.Count()) return false;
    QPainter painter(&bitmap);
    list.Draw(painter, 0, 0, index);
    return true;
}

QIcon GetModuleIcon(int module) {
    const int index = ModuleImageIndex(module);
    return index >= 0 ? ShellImages().ilVentanas32.Icon(index) : QIcon();
}

bool GetModuleBitmap(int module, QPixmap& bitmap) {
    const int index = ModuleImageIndex(module);
    if (index < 0) {
        // Without an index no list is consulted, so the size of the empty picture is written out
        // here.
        bitmap = Blank(32, 32);
        return false;
    }
    return GetImageListBitmap(ShellImages().ilVentanas32, index, bitmap);
}

bool GetModuleBitmap16(int module, QPixmap& bitmap) {
    QPixmap large;
    const bool found = GetModuleBitmap(module, large);
    // Set before the test, so a failed lookup still leaves a 16 x 16 picture and not the 32-pixel
    // one.
    bitmap = Blank(16, 16);
    if (!found) return false;
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(0, 0, 16, 16), large);
    return true;
}

}  // namespace Comun

}  // namespace vesora

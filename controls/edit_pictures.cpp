// The common editing pictures, drawn on a 24 x 18 grid and scaled to the
// size asked for.
#include "controls/edit_pictures.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace vesora {

namespace {

// Paints small pictures with QPainter from shapes coded on a fixed grid. EditPicture checks the
// place, makes a transparent pixmap, sets the painter's scale and lets Draw choose the shape
// helpers, which therefore know nothing of the real size. EditIcon, FillEditPictures and, through
// the latter, EditPictures all get their images from it. The helpers share one painter and set the
// pen and brush they need, because whatever was drawn before leaves its own behind.
const QColor kOutline(0x40, 0x40, 0x40);
const QColor kPaper(0xfb, 0xfb, 0xf4);
const QColor kBlue(0x2a, 0x6c, 0xc4);
const QColor kDarkBlue(0x1c, 0x3f, 0x7a);
const QColor kGreen(0x2e, 0x9a, 0x3a);
const QColor kRed(0xc8, 0x2a, 0x2a);
const QColor kYellow(0xf2, 0xc2, 0x30);
const QColor kSkin(0xf0, 0xc8, 0x9a);

void Tick(QPainter& p) {
    p.setPen(QPen(kGreen, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(5, 9.5);
    path.lineTo(10, 14.5);
    path.lineTo(19, 3.5);
    p.drawPath(path);
}

void Cross(QPainter& p) {
    p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6.5, 3.5), QPointF(17.5, 14.5));
    p.drawLine(QPointF(17.5, 3.5), QPointF(6.5, 14.5));
}

void Sheet(QPainter& p, const QRectF& r) {
    p.setPen(kOutline);
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(QColor(0x90, 0x90, 0x90));
    // The lines start 3 units below the top and stop short of the lower edge. For the epEdit
    // sheet, from 1.5 to 16.5, they fall at 4.5, 7.5, 10.5 and 13.5.
    for (double y = r.top() + 3; y < r.bottom() - 1; y += 3) p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

// Draws along a local x axis that starts at the tip and, turned by -45 degrees, runs up to the
// right. The first 3 units are the point and the last 1.5 the red end. With tip (11, 15) and
// length 14 the far end lies near (20.9, 5.1). Save and restore keep the moved axes from reaching
// later shapes.
void Pencil(QPainter& p, QPointF tip, double length) {
    p.save();
    p.translate(tip);
    p.rotate(-45);
    p.setPen(kOutline);
    p.setBrush(kYellow);
    p.drawRect(QRectF(3, -1.8, length - 3, 3.6));
    p.setBrush(kSkin);
    QPainterPath point;
    point.moveTo(0, 0);
    point.lineTo(3, -1.8);
    point.lineTo(3, 1.8);
    point.closeSubpath();
    p.drawPath(point);
    p.setBrush(kRed);
    p.drawRect(QRectF(length - 1.5, -1.8, 1.5, 3.6));
    p.restore();
}

void Handset(QPainter& p, const QRectF& r, QColor colour) {
    p.setPen(kOutline);
    p.setBrush(colour);
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + r.height() * 0.35);
    // A quadratic curve passes halfway between its control point and the middle of its ends. With
    // the ends 35% below the top and the control point 35% above it, the arch just touches r.top()
    // and stays inside r.
    path.quadTo(r.center().x(), r.top() - r.height() * 0.35, r.right(), r.top() + r.height() * 0.35);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.right() - r.width() * 0.25, r.bottom());
    path.quadTo(r.center().x(), r.top() + r.height() * 0.3, r.left() + r.width() * 0.25, r.bottom());
    path.closeSubpath();
    p.drawPath(path);
}

void DeskPhone(QPainter& p) {
    p.setPen(kOutline);
    p.setBrush(QColor(0x3a, 0x3a, 0x3a));
    QPainterPath base;
    base.moveTo(4, 16.5);
    base.lineTo(7, 8.5);
    base.lineTo(17, 8.5);
    base.lineTo(20, 16.5);
    base.closeSubpath();
    p.drawPath(base);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(9.5, 10, 5, 5));
    Handset(p, QRectF(2.5, 2, 19, 5.5), kRed);
}

void Globe(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kDarkBlue, 1));
    p.setBrush(QColor(0x7e, 0xb6, 0xea));
    p.drawEllipse(r);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(r.center().x() - r.width() / 4, r.top(), r.width() / 2, r.height()));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    // The two parallels end inside the outline: at this height the ellipse reaches about 0.45 of
    // the width from the centre, the line only 0.38.
    p.drawLine(QPointF(r.left() + r.width() * 0.12, r.top() + r.height() * 0.28),
               QPointF(r.right() - r.width() * 0.12, r.top() + r.height() * 0.28));
    p.drawLine(QPointF(r.left() + r.width() * 0.12, r.bottom() - r.height() * 0.28),
               QPointF(r.right() - r.width() * 0.12, r.bottom() - r.height() * 0.28));
}

void Envelope(QPainter& p, const QRectF& r) {
    p.setPen(kOutline);
    p.setBrush(kPaper);
    p.drawRect(r);
    QPainterPath flap;
    flap.moveTo(r.topLeft());
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.6);
    flap.lineTo(r.topRight());
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

// Everything is measured in units of size from the point head. With size 4 at (18.5, 5), as in
// epMailContacts, the head is a circle of radius 2.2 around y 4.6, and the body spans x 14.5 to
// 22.5 down to y 15.4.
void Person(QPainter& p, QPointF head, double size, QColor colour) {
    p.setPen(colour.darker(160));
    p.setBrush(colour);
    QPainterPath body;
    body.moveTo(head.x() - size, head.y() + size * 2.6);
    body.cubicTo(head.x() - size, head.y() + size * 0.9, head.x() + size, head.y() + size * 0.9, head.x() + size,
                 head.y() + size * 2.6);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(kSkin);
    p.drawEllipse(head + QPointF(0, -size * 0.1), size * 0.55, size * 0.55);
}

void Key(QPainter& p) {
    p.setPen(QPen(QColor(0x8a, 0x6a, 0x10), 1));
    p.setBrush(kYellow);
    p.drawEllipse(QRectF(2.5, 4.5, 9, 9));
    p.drawRect(QRectF(11, 8, 10.5, 2.5));
    p.drawRect(QRectF(17, 10.5, 2, 3));
    p.drawRect(QRectF(20, 10.5, 1.5, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(5, 7.5, 3, 3));
}

void Mobile(QPainter& p, const QRectF& r) {
    p.setPen(kOutline);
    p.setBrush(QColor(0x30, 0x30, 0x38));
    p.drawRoundedRect(r, 1.5, 1.5);
    p.setBrush(QColor(0x9c, 0xd4, 0xf4));
    p.drawRect(QRectF(r.left() + 1.5, r.top() + 2, r.width() - 3, r.height() * 0.45));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd0, 0xd0, 0xd0));
    // Four keys below the screen, the column step growing with the width. At 9 wide the step is 4
    // / 1.5, about 2.67, so the keys start 2 and 4.67 units from the left; at 8 wide they start at
    // 2 and 4.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            p.drawRect(QRectF(r.left() + 2 + column * (r.width() - 5) / 1.5, r.top() + r.height() * 0.62 + row * 2.5,
                              1.5, 1.5));
}

void Fax(QPainter& p) {
    // The sheet comes first because the body, starting at 7.5, has to cover its lower edge at 8.5
    // for the paper to seem to stand in the machine.
    Sheet(p, QRectF(7.5, 0.5, 9, 8));
    p.setPen(kOutline);
    p.setBrush(QColor(0xd8, 0xd8, 0xd0));
    p.drawRoundedRect(QRectF(2.5, 7.5, 19, 9), 1.5, 1.5);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    p.drawRect(QRectF(6.5, 9.5, 11, 1.5));
    p.setBrush(kGreen);
    p.drawRect(QRectF(5, 13, 2, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 13, 10, 1.5));
}

void Shield(QPainter& p) {
    QPainterPath shield;
    shield.moveTo(12, 0.5);
    shield.lineTo(19.5, 3);
    shield.cubicTo(19.5, 10, 16, 15, 12, 17.5);
    shield.cubicTo(8, 15, 4.5, 10, 4.5, 3);
    shield.closeSubpath();
    p.setPen(QPen(kDarkBlue, 1));
    p.setBrush(kBlue);
    p.drawPath(shield);
    p.setPen(QPen(kYellow, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 4), QPointF(12, 10));
    // The round cap turns this single point into a dot as wide as the pen, 2.2 units.
    p.drawPoint(QPointF(12, 13.5));
}

void Bubble(QPainter& p, const QRectF& r) {
    p.setPen(kDarkBlue);
    p.setBrush(Qt::white);
    QPainterPath bubble;
    bubble.addRoundedRect(r, 2, 2);
    QPainterPath tail;
    tail.moveTo(r.left() + 2, r.bottom() - 0.5);
    tail.lineTo(r.left() + 0.5, r.bottom() + 2.5);
    tail.lineTo(r.left() + 5, r.bottom() - 0.5);
    tail.closeSubpath();
    // Uniting the two paths gives one outline; drawn separately, a line would cut the tail off.
    // The tail starts 0.5 above the lower edge so that the shapes overlap, and its tip hangs 2.5
    // below r, which needs room there.
    p.drawPath(bubble.united(tail));
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    for (int dot = 0; dot < 3; ++dot)
        p.drawEllipse(QPointF(r.left() + r.width() * (dot + 1) / 4, r.center().y()), 0.9, 0.9);
}

// In composed pictures the later shape covers the earlier one, so the order of calls matters. The
// cases and kPlaces must name the same places: one missing from kPlaces is never drawn, and one
// missing here yields a blank picture that is not null.
void Draw(QPainter& p, int index) {
    switch (index) {
        case epAccept: return Tick(p);
        case epCancel: return Cross(p);
        case epEdit:
            Sheet(p, QRectF(3.5, 1.5, 12, 15));
            return Pencil(p, QPointF(11, 15), 14);
        case epPhone: return DeskPhone(p);
        case epWeb: return Globe(p, QRectF(3.5, 0.5, 17, 17));
        case epMail: return Envelope(p, QRectF(2.5, 3.5, 19, 12));
        case epMailContacts:
            Envelope(p, QRectF(1.5, 5.5, 15, 10));
            return Person(p, QPointF(18.5, 5), 4, kBlue);
        case epMailList:
            Sheet(p, QRectF(12.5, 0.5, 10, 15));
            return Envelope(p, QRectF(1.5, 6.5, 14, 10));
        case epEditContact:
            p.setPen(kOutline);
            p.setBrush(kPaper);
            p.drawRoundedRect(QRectF(1.5, 2.5, 17, 13), 1.5, 1.5);
            Person(p, QPointF(7, 6.5), 3.2, kBlue);
            return Pencil(p, QPointF(14, 16), 11);
        case epMailRecord:
            Sheet(p, QRectF(1.5, 0.5, 10, 13));
            return Envelope(p, QRectF(8.5, 7.5, 14, 9));
        case epMailArchive:
            p.setPen(kOutline);
            p.setBrush(QColor(0xc8, 0x96, 0x50));
            p.drawRect(QRectF(1.5, 3.5, 10, 9));
            p.drawLine(QPointF(1.5, 6.5), QPointF(11.5, 6.5));
            return Envelope(p, QRectF(8.5, 7.5, 14, 9));
        case epMailText:
            p.setPen(QPen(kOutline, 1.2));
            // Lines at y 2, 5, 8 and 11, long ones to x 11 alternating with short ones to x 8. The
            // envelope drawn next hides the end of the third.
            for (int line = 0; line < 4; ++line) p.drawLine(QPointF(1.5, 2 + line * 3), QPointF(line % 2 ? 8 : 11, 2 + line * 3));
            return Envelope(p, QRectF(8.5, 7.5, 14, 9));
        case epKeys: return Key(p);
        case epMobile: return Mobile(p, QRectF(7.5, 0.5, 9, 17));
        case epFax: return Fax(p);
        case epContacts:
            Person(p, QPointF(8, 5), 4.5, kGreen);
            return Person(p, QPointF(16, 6.5), 4.5, kBlue);
        case epSecurity: return Shield(p);
        case epSms:
            Mobile(p, QRectF(1.5, 2.5, 8, 15));
            return Bubble(p, QRectF(10.5, 0.5, 13, 9));
        case epSmsWeb:
            Globe(p, QRectF(0.5, 4.5, 13, 13));
            return Bubble(p, QRectF(10.5, 0.5, 13, 9));
        default: return;
    }
}

// The order does not matter: HasPicture searches the whole array and FillEditPictures takes its
// largest value.
constexpr std::array kPlaces = {epAccept,      epCancel,   epEdit,       epPhone,       epWeb,     epMail,
                                epMailContacts, epMailList, epEditContact, epMailRecord, epMailArchive, epMailText,
                                epKeys,        epMobile,   epFax,        epContacts,    epSecurity, epSms,
                                epSmsWeb};

bool HasPicture(int index) {
    for (int place : kPlaces)
        if (place == index) return true;
    return false;
}

}  // namespace

QPixmap EditPicture(int index, QSize size) {
    if (!HasPicture(index) || size.isEmpty()) return {};
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // One scale for both directions, the picture centred in the other one.
    const double scale = std::min(size.width() / double(kEditPictureWidth), size.height() / double(kEditPictureHeight));
    // The offsets are in pixels, so they must come before the scaling. A 24 x 24 picture has scale
    // 1 and moves down (24 - 18) / 2 = 3 pixels; a 16 x 16 one has scale 2/3, is 12 high and moves
    // down 2.
    p.translate((size.width() - kEditPictureWidth * scale) / 2, (size.height() - kEditPictureHeight * scale) / 2);
    p.scale(scale, scale);
    Draw(p, index);
    return picture;
}

QIcon EditIcon(int index) {
    QIcon icon;
    // A place without a picture adds no pixmap, so the icon returned is a null one.
    for (int side : {16, 24, 32})
        if (const QPixmap picture = EditPicture(index, QSize(side, side)); !picture.isNull()) icon.addPixmap(picture);
    return icon;
}

void FillEditPictures(ui::ImageList& list) {
    int last = 0;
    for (int place : kPlaces) last = std::max(last, place);
    const QSize size(list.Width(), list.Height());
    // Starts at the list's present count, so entries already there are kept and not drawn again.
    // An empty list ends with 134 entries, places 0 to 133.
    for (int index = list.Count(); index <= last; ++index) {
        QPixmap picture = EditPicture(index, size);
        // Gaps need a blank of the full size: skipping them would shift each later picture away
        // from its place, epAccept from 2 to 0 for instance.
        if (picture.isNull()) {
            picture = QPixmap(size);
            picture.fill(Qt::transparent);
        }
        list.Add(picture);
    }
}

const ui::ImageList& EditPictures() {
    // Built once, by the first call; later calls return a reference to the same list, which
    // callers do not own.
    static const ui::ImageList list = [] {
        ui::ImageList pictures(kEditPictureWidth, kEditPictureHeight);
        FillEditPictures(pictures);
        return pictures;
    }();
    return list;
}

}  // namespace vesora

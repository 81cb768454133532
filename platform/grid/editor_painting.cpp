// Values painted as their editor properties show them.
#include "platform/grid/editor_painting.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "platform/ui/image_list.h"

namespace vesora::grid {

namespace {

// Draws one cell value into a rectangle and measures the room it needs, choosing the form by the
// kind of editor properties. PaintValue and ValueSize take the same branches and share the helpers
// for pictures, wrapped lines and button positions, so a change to the layout in one usually needs
// its match in the other. Pictures and buttons take their part of the rectangle first, and text
// gets what remains. Null properties mean plain left-aligned text.
constexpr int kButtonWidth = 18;
constexpr int kGap = 3;

// Gives a null pixmap for a cleared value, empty bytes, bytes that are no readable picture, or a
// value that throws on conversion. Callers test isNull, so bad data leaves the cell blank and does
// not stop the painting.
QPixmap PictureOf(const Variant& value) {
    QPixmap picture;
    if (value.IsClear()) return picture;
    try {
        const std::vector<std::uint8_t> bytes = value.AsBytes();
        if (!bytes.empty()) picture.loadFromData(bytes.data(), uint(bytes.size()));
    } catch (...) {
    }
    return picture;
}

// The lines of text a width holds, at most maxLines (0: all).
int Lines(const QFontMetrics& metrics, int width, const QString& text, int maxLines) {
    // The height of 1 << 20 leaves the wrapped text room to grow, so the result is its full
    // height. Widths under 10 are measured as 10.
    const QRect needed = metrics.boundingRect(QRect(0, 0, std::max(10, width), 1 << 20), Qt::TextWordWrap, text);
    // A needed height of 48 with a font height of 16 gives 3 lines, or 2 if maxLines is 2. Empty
    // text still counts as one line.
    int lines = std::max(1, needed.height() / std::max(1, metrics.height()));
    return maxLines > 0 ? std::min(lines, maxLines) : lines;
}

}  // namespace

Qt::Alignment QtAlignment(TAlignment alignment) {
    switch (alignment) {
        case taRightJustify: return Qt::AlignRight;
        case taCenter: return Qt::AlignHCenter;
        default: return Qt::AlignLeft;
    }
}

// Returns one rectangle per entry of Buttons, in the same order, so an index here is also the
// button's index. Hidden buttons keep their place as null rectangles and take no room.
std::vector<QRect> ButtonRects(const QRect& rect, const TEditorProperties* properties) {
    std::vector<QRect> rects;
    if (!HasButtons(properties)) return rects;
    // The cast holds because both kinds accepted by HasButtons belong to TButtonEditProperties or
    // a class derived from it.
    const auto* edit = static_cast<const TButtonEditProperties*>(properties);
    int right = rect.right();
    for (auto it = edit->Buttons.rbegin(); it != edit->Buttons.rend(); ++it) {
        if (!it->Visible) {
            rects.emplace_back();
            continue;
        }
        // Placed from the right edge inwards: with right at 99 the last button covers 82 to 99,
        // and the next one 63 to 80, leaving one pixel between them.
        rects.emplace_back(right - kButtonWidth + 1, rect.top(), kButtonWidth, std::min(rect.height(), 22));
        right -= kButtonWidth + 1;
    }
    // The loop ran from the last button to the first, so the list is turned round to match the
    // indexes of Buttons.
    std::reverse(rects.begin(), rects.end());
    return rects;
}

// Works on its own copy of rect, which each branch narrows before the text is drawn at the end.
void PaintValue(QPainter& painter, QRect rect, const TEditorProperties* properties, const TValuePaint& value) {
    QString text = value.Text;
    const Qt::Alignment alignment = QtAlignment(properties ? properties->Alignment : taLeftJustify);
    if (properties != nullptr && properties->Kind() == TEditorKind::ImageCombo) {
        const auto* combo = static_cast<const TImageComboProperties*>(properties);
        const TImageComboItem* item = combo->ItemOf(value.Value);
        // The item's description replaces the display text, so a value without an item paints
        // nothing.
        text.clear();
        if (item != nullptr) {
            if (combo->Images != nullptr && item->ImageIndex >= 0 && item->ImageIndex < combo->Images->Count()) {
                // Beside the first line of a wrapped text, else in the middle.
                const int y = value.Wrap ? rect.top() + std::max(0, (painter.fontMetrics().height() - combo->Images->Height()) / 2)
                                         : rect.top() + (rect.height() - combo->Images->Height()) / 2;
                combo->Images->Draw(painter, rect.left(), y, item->ImageIndex);
                rect.setLeft(rect.left() + combo->Images->Width() + kGap);
            }
            if (combo->ShowDescriptions) text = QString::fromStdString(item->Description);
        }
    } else if (properties != nullptr && properties->Kind() == TEditorKind::Image) {
        const QPixmap picture = PictureOf(value.Value);
        if (!picture.isNull()) {
            const bool stretch = static_cast<const TImageProperties*>(properties)->Stretch;
            // Without Stretch the picture keeps its proportions and sits at the top left, leaving
            // the rest of the rectangle unpainted.
            const QPixmap shown = picture.scaled(rect.size(), stretch ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation);
            painter.drawPixmap(rect.topLeft(), shown);
        }
        return;
    } else if (HasButtons(properties)) {
        const auto* edit = static_cast<const TButtonEditProperties*>(properties);
        const std::vector<QRect> buttons = ButtonRects(rect, properties);
        int left = rect.right();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i].isNull()) continue;
            // Room is taken before ShowButtons is looked at, so the text keeps its place when
            // buttons appear or vanish.
            left = std::min(left, buttons[i].left());
            if (!value.ShowButtons) continue;
            const TEditButton& button = edit->Buttons[i];
            painter.save();
            painter.setPen(QColor(160, 160, 160));
            painter.setBrush(button.Enabled ? QColor(236, 236, 236) : QColor(246, 246, 246));
            // A one-pixel outline reaches one pixel past the rectangle's width and height, hence
            // the shrinking.
            painter.drawRect(buttons[i].adjusted(0, 0, -1, -1));
            if (button.Kind == TEditButtonKind::Glyph && !button.Glyph.isNull()) {
                QPixmap glyph = button.Glyph.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                if (!button.Enabled) painter.setOpacity(0.35);
                // For a button from 82 to 99 the centre is 90, so a 16-pixel glyph covers 83 to
                // 98, with one pixel free on either side.
                painter.drawPixmap(buttons[i].center() - QPoint(7, 7), glyph);
            } else {
                painter.setPen(button.Enabled ? QColor(40, 40, 40) : QColor(170, 170, 170));
                painter.drawText(buttons[i], Qt::AlignCenter, QStringLiteral("…"));
            }
            painter.restore();
        }
        // The caller gets the rectangles even if ShowButtons is false, with null entries for
        // hidden buttons.
        if (value.Buttons != nullptr) *value.Buttons = buttons;
        rect.setRight(left - kGap);
    }
    if (text.isEmpty() || rect.width() <= 0) return;
    const QFontMetrics metrics = painter.fontMetrics();
    if (value.Wrap) {
        const int lines = Lines(metrics, rect.width(), text, value.MaxLines);
        // The clip height is a whole number of lines, so a text limited by MaxLines is not cut
        // through the middle of a line unless the rectangle itself is lower.
        rect.setHeight(std::min(rect.height(), lines * metrics.height()));
        painter.save();
        painter.setClipRect(rect);
        painter.drawText(rect, int(alignment | Qt::AlignTop | Qt::TextWordWrap), text);
        painter.restore();
        return;
    }
    // Each line break becomes exactly one blank, so character counts such as MarkedPrefix still
    // fit the text.
    text.replace('\r', ' ').replace('\n', ' ');
    if (value.Ellipsis) text = metrics.elidedText(text, Qt::ElideRight, rect.width());
    if (value.MarkedPrefix > 0) {
        const int width = metrics.horizontalAdvance(text.left(value.MarkedPrefix));
        const int x = alignment & Qt::AlignRight ? rect.right() - metrics.horizontalAdvance(text) : rect.left();
        // The mark is filled before the text is drawn, so the letters lie on top of it.
        painter.fillRect(QRect(x, rect.top() + (rect.height() - metrics.height()) / 2, width, metrics.height()),
                         QColor(255, 230, 140));
    }
    painter.save();
    painter.setClipRect(rect);
    painter.drawText(rect, int(alignment | Qt::AlignVCenter), text);
    painter.restore();
}

QSize ValueSize(const QFontMetrics& metrics, int width, const TEditorProperties* properties, const TValuePaint& value) {
    int buttons = 0;
    for (const QRect& button : ButtonRects(QRect(0, 0, width, metrics.height()), properties))
        if (!button.isNull()) buttons += button.width() + 1;
    if (properties != nullptr && properties->Kind() == TEditorKind::Image) {
        const QPixmap picture = PictureOf(value.Value);
        if (picture.isNull()) return QSize(0, metrics.height());
        // The picture is fitted into the width, at least 20, by 160 pixels: 400 by 200 in a width
        // of 100 becomes 100 by 50. Small pictures are enlarged in the same way.
        const QSize shown = picture.size().scaled(std::max(20, width), 160, Qt::KeepAspectRatio);
        return QSize(shown.width(), std::max(metrics.height(), shown.height()));
    }
    QString text = value.Text;
    int extra = buttons;
    if (properties != nullptr && properties->Kind() == TEditorKind::ImageCombo) {
        const auto* combo = static_cast<const TImageComboProperties*>(properties);
        const TImageComboItem* item = combo->ItemOf(value.Value);
        text = item != nullptr && combo->ShowDescriptions ? QString::fromStdString(item->Description) : QString();
        // The image width is added whenever there is an image list, even for an item without a
        // picture.
        if (combo->Images != nullptr) extra += combo->Images->Width() + kGap;
    }
    const int lines = value.Wrap ? Lines(metrics, width - extra, text, value.MaxLines) : 1;
    QString flat = text;
    flat.replace('\r', ' ').replace('\n', ' ');
    // The width is that of the text on a single line, also when wrapping; wrapping shows in the
    // height alone. Buttons or images raise the height to at least 18.
    return QSize(extra + metrics.horizontalAdvance(flat), std::max(lines * metrics.height(), extra > 0 ? 18 : 0));
}

}  // namespace vesora::grid

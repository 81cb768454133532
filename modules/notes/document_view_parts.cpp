/*
 * Finds the page fields whose laid-out text differs from what their page should show, and paints
 * the right text over them without editing the document. ShownPageFields measures and collects
 * them, then PaintShownPageFields draws that list in document coordinates, so the list holds only
 * until the layout next changes. PlacePicture does edit the document, and TCursorBlink keeps a
 * shown flag that its timer flips.
 */
#include "modules/notes/document_view_parts.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QGlyphRun>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "modules/notes/document_pages.h"
#include "platform/richtext/rich_document.h"
#include "platform/ui/ui_services.h"

namespace vesora::notes {

std::vector<TShownField> ShownPageFields(const QTextDocument& document, const QRectF& clip,
                                         const std::function<int(int position, double top)>& pageOf, int count) {
    std::vector<TShownField> out;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const QTextLayout* lines = b.layout();
        if (lines == nullptr) continue;
        // Only a block holding a field is measured: the others are not laid
        // out for it.
        std::optional<QPointF> origin;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString instruction = format.stringProperty(richtext::kFieldInstruction);
            if (instruction.isEmpty()) continue;
            if (!origin) {
                const QRectF box = layout->blockBoundingRect(b);
                // Leaves this block only; the outer loop goes on with the next one.
                if (lines->lineCount() == 0 || !box.intersects(clip)) break;
                // Lines are placed from the layout's own origin.
                origin = box.topLeft() - lines->boundingRect().topLeft();
            }
            const int start = fragment.position() - b.position();
            const QTextLine line = lines->lineForTextPosition(start);
            if (!line.isValid()) continue;
            const double top = origin->y() + line.y();
            const auto text = PageFieldText(instruction, pageOf(fragment.position(), top), count);
            // A field without page text, or whose laid-out text is already right, needs no
            // painting over.
            if (!text || *text == fragment.text()) continue;
            // A run that wraps is covered on its first line only: start 95 and length 10 on a line
            // holding 80 to 100 give the end 100, not 105.
            const int end = std::min(start + fragment.length(), line.textStart() + line.textLength());
            // In right-to-left text x2 lies left of x1, so the rectangle below takes the smaller
            // one and the absolute width.
            const double x1 = line.cursorToX(start), x2 = line.cursorToX(end);
            const QList<QGlyphRun> glyphs = lines->glyphRuns(start, end - start);
            out.push_back({fragment.position(), *text,
                           QRectF(origin->x() + std::min(x1, x2), top, std::abs(x2 - x1), line.height()),
                           top + line.ascent(), format,
                           glyphs.isEmpty() ? QRawFont::fromFont(format.font().resolve(document.defaultFont()))
                                            : glyphs.first().rawFont()});
        }
    }
    return out;
}

void PaintShownPageFields(QPainter& painter, const std::vector<TShownField>& fields,
                          const QBrush& ground, const QPalette& palette, const QTextCursor& selection) {
    for (const TShownField& field : fields) {
        // The end is exclusive: a selection from 10 to 15 highlights a field at 10 but not one at
        // 15.
        const bool selected = selection.hasSelection() && field.Position >= selection.selectionStart() &&
                              field.Position < selection.selectionEnd();
        const QBrush back = selected                                           ? palette.highlight()
                            : field.Format.background().style() != Qt::NoBrush ? field.Format.background()
                                                                               : ground;
        const QColor ink = selected                                           ? palette.highlightedText().color()
                           : field.Format.foreground().style() != Qt::NoBrush ? field.Format.foreground().color()
                                                                              : palette.text().color();
        // Glyphs of the run's own font, placed as the layout places them.
        const QList<quint32> indexes = field.Font.glyphIndexesForString(field.Text);
        const QList<QPointF> advances = field.Font.advancesForGlyphIndexes(indexes);
        QList<QPointF> positions;
        // pen adds up the advances: two of 6 give positions 0 and 6 and leave pen.x() at 12, the
        // full width.
        QPointF pen;
        for (const QPointF& advance : advances) {
            positions.append(pen);
            pen += advance;
        }
        QGlyphRun run;
        run.setRawFont(field.Font);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        painter.save();
        painter.fillRect(field.Rect, back);
        painter.setPen(ink);
        // Translating before scaling keeps the left edge and baseline fixed while the text
        // narrows. A text 12 wide in a run 6 wide is scaled by 0.5.
        painter.translate(field.Rect.left(), field.Baseline);
        if (pen.x() > field.Rect.width() && field.Rect.width() > 0) painter.scale(field.Rect.width() / pen.x(), 1);
        painter.drawGlyphRun(QPointF(0, 0), run);
        painter.restore();
    }
}

void PlacePicture(QTextCursor picture, const QTextImageFormat& format) {
    // The edit block makes the removal and the insertion a single undo step.
    picture.beginEditBlock();
    picture.removeSelectedText();
    // Must come after the removal, because moving the cursor drops the selection.
    if (format.intProperty(richtext::kPictureAnchor) == 1) picture.movePosition(QTextCursor::StartOfBlock);
    richtext::InsertPicture(picture, format);
    picture.endEditBlock();
}

TCursorBlink::TCursorBlink(std::function<void()> redraw)
    : redraw_(std::move(redraw)), timer_(ui::CurrentClock().CreateTimer()) {
    // The handler captures this, so the object must stay at its address while the timer can fire.
    // Nothing blinks until Restart.
    timer_->OnTimer = [this] {
        shown_ = !shown_;
        redraw_();
    };
}

void TCursorBlink::Restart() {
    const int flash = QApplication::cursorFlashTime();
    const bool wasShown = shown_;
    shown_ = true;
    if (flash > 0) {
        // The flash time covers a whole cycle: 1000 ms gives a change every 500 ms.
        timer_->SetInterval(flash / 2);
        timer_->Start();
    } else {
        timer_->Stop();
    }
    // shown_ is already true here, so the redraw sees the new state. A cursor that was visible
    // needs none.
    if (!wasShown) redraw_();
}

void TCursorBlink::Stop() {
    timer_->Stop();
    if (!shown_) {
        shown_ = true;
        redraw_();
    }
}

}  // namespace vesora::notes

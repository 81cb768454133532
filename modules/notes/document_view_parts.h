// What the document editor's view draws and moves on its own, beside the
// text control: the page numbers each page shows, the cursor's blink, and a
// picture placed again when its anchor changes.
#pragma once

#include <QBrush>
#include <QPainter>
#include <QPalette>
#include <QRawFont>
#include <QRectF>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/clock.h"

namespace vesora::notes {

// A page field whose text differs from the number its page shows.
struct TShownField {
    int Position = 0;
    QString Text;        // what the page shows
    QRectF Rect;         // the field's run, in the document's coordinates
    double Baseline = 0;
    QTextCharFormat Format;
    QRawFont Font;  // the run's font as the layout draws it
};

// The page fields of the blocks of document that meet clip, with what each
// shows: pageOf gives the page (0-based) of a position whose line has the
// given top, count the pages of the document.
std::vector<TShownField> ShownPageFields(const QTextDocument& document, const QRectF& clip,
                                         const std::function<int(int position, double top)>& pageOf, int count);

// Draws each field's number over its run: on ground, or highlighted where
// selection covers it. A number wider than the run is narrowed to it.
void PaintShownPageFields(QPainter& painter, const std::vector<TShownField>& fields,
                          const QBrush& ground, const QPalette& palette, const QTextCursor& selection);

// Moves the picture that `picture` selects to where format's anchor puts it:
// a paragraph's picture to the start of its paragraph, against its left
// edge; a character's picture stays in the line where it was.
void PlacePicture(QTextCursor picture, const QTextImageFormat& format);

// The text cursor's blink: shown half the system's flash time, hidden the
// other half. Restart shows it at once (a key, a click, a move); Stop leaves
// it shown and still. A flash time of 0 never blinks.
class TCursorBlink {
public:
    explicit TCursorBlink(std::function<void()> redraw);
    void Restart();
    void Stop();
    bool Shown() const { return shown_; }

private:
    std::function<void()> redraw_;
    std::unique_ptr<ui::Timer> timer_;
    bool shown_ = true;
};

}  // namespace vesora::notes

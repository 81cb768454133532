// Painting a value the way its editor properties show it: a text with its
// alignment (wrapped, cut or ended by an ellipsis), an image combo box's
// picture and description, a picture, or a text with its buttons. Table
// views and record views paint their cells through it.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <vector>

#include "platform/db/variant.h"
#include "platform/grid/editor_properties.h"

class QPainter;
class QFontMetrics;

namespace vesora::grid {

struct TValuePaint {
    QString Text;          // the display text
    Variant Value;         // the value (image combos, pictures)
    bool Wrap = false;     // wrapped over several lines
    bool Ellipsis = false;
    int MaxLines = 0;      // 0: no limit
    // The rectangles of the buttons painted, right to left (for clicks).
    std::vector<QRect>* Buttons = nullptr;
    // Buttons are drawn only when asked.
    bool ShowButtons = true;
    // Characters at the start of the text marked as found.
    int MarkedPrefix = 0;
};

// Qt's horizontal alignment of an alignment of the system.
Qt::Alignment QtAlignment(TAlignment alignment);

void PaintValue(QPainter& painter, QRect rect, const TEditorProperties* properties, const TValuePaint& value);
// The size the value needs in a rectangle of the given width.
QSize ValueSize(const QFontMetrics& metrics, int width, const TEditorProperties* properties, const TValuePaint& value);
// Where the buttons of properties lie in a value's rectangle, right to left.
std::vector<QRect> ButtonRects(const QRect& rect, const TEditorProperties* properties);

}  // namespace vesora::grid

// Conversions between the plain paint values of paint_types.h and Qt's, and
// between UTF-8 texts and QString, used where a widget paints or shows text.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <string>

#include "platform/ui/paint_types.h"

namespace vesora::ui {

inline QColor ToQColor(Rgb c) { return QColor(c.R, c.G, c.B); }
inline Rgb FromQColor(const QColor& c) { return {c.red(), c.green(), c.blue()}; }
inline QColor ColorValueToQColor(uint32_t value) { return ToQColor(FromColorValue(value)); }

inline QPoint ToQPoint(PixelPoint p) { return QPoint(p.X, p.Y); }
inline QRect ToQRect(const PixelRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
inline PixelRect FromQRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }

// Texts of the system write a line break as a carriage return; Qt wants "\n".
QString ToDisplayText(const std::string& text);

}  // namespace vesora::ui

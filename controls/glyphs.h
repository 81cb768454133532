// The pictures of the program's small buttons, drawn by the program: the
// date button's calendar page and the calculator button's calculator, each
// with its normal and disabled image.
#pragma once

#include <QIcon>

namespace vesora {

QIcon DateButtonGlyph();
QIcon CalculatorButtonGlyph();
// A 16 x 16 picture of a given colour with a letter, for image lists.
QPixmap LetterImage(const QColor& color, QChar letter);

}  // namespace vesora

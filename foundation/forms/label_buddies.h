// A form row's label and the field it names. A label that marks a letter
// with "&" shows the "&" itself unless it has a buddy; QFormLayout gives one
// only when a row's field is a widget. For a row whose field is a layout (a
// box beside its button), the buddy is the first widget of that layout that
// takes the focus from the keyboard, so Alt and the letter reach it.
#pragma once

class QWidget;

namespace vesora {

// Every row of every form layout under `root` whose label has no buddy.
void GiveFormLabelsTheirFields(QWidget& root);

}  // namespace vesora

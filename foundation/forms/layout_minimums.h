// The least sizes a form's design gives it and its panels were chosen for
// the design's texts and font. An explicit least size stops a layout from
// raising it, so a longer French text or a larger font would be cut: before
// a form shows, each least size grows to what its layout needs for the texts
// and fonts it now holds. A window grows no larger than its monitor. A text
// box squeezed by the boxes beside it would show a letter or two of a
// name: it keeps room for a short word.
#pragma once

class QWidget;

namespace vesora {

// Every widget under `root` (and root) that has a layout and a least size of
// its own: the least size grows to the layout's, innermost first.
void GrowLeastSizesToLayouts(QWidget& root);

// Every text box under `root` that sets no least width of its own keeps room
// for kTextBoxLetters letters of its font, or all it can hold when it holds
// fewer; the boxes inside spin and list boxes are theirs.
inline constexpr int kTextBoxLetters = 10;
void GiveTextBoxesRoom(QWidget& root);

}  // namespace vesora

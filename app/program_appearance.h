// The user's appearance options handed to the forms: the fonts, colours and
// flags the base form and the foundation's controls read, copied from the
// option record whenever the options are applied.
#pragma once

namespace vesora {

// Copies the window, grid, edit and report fonts, the highlight, grid and
// focus colours, the emphasis, gradient and toolbar-wrapping flags, the
// deletion confirmation and the drop-down row count (15 on a monitor
// narrower than 800 pixels, 20 up to 1024, 25 above).
void ApplyAppearanceSettings();

// The drop-down row count for a monitor of that width.
int DropDownRows(int monitorWidth);

}  // namespace vesora

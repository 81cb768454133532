// The French texts of the grid library: every text the library's
// components show (messages, the column header's menu, filter operators and
// value items, the filter dialogs, the navigator, the field chooser, the
// page fields of printed grids) is registered once in French before any
// form is made; Qt's own dialogs (print, page set-up, files) take their
// French translation from Qt's translation files when they are installed.
#pragma once

#include <string_view>

namespace vesora::ConstantesDevExpress_Fra {

// Registers every French text (once per run) and, when the application
// exists, Qt's French translation.
void Register();
// Whether Qt's French translation was found and installed.
bool QtTranslationInstalled();

}  // namespace vesora::ConstantesDevExpress_Fra

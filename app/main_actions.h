// The commands of the main window as data: each action's design caption and
// hint (Spanish, replaced by the translation table when the window is
// created), shortcut, help context and picture, and the menus that show them.
#pragma once

#include <span>

namespace vesora {

struct TMainActionDef {
    const char* Name;
    const char* Caption;
    const char* Hint;
    const char* Shortcut;
    int HelpContext;
    int Image;  // in the module picture lists; -1 none
};

struct TMainMenuDef {
    const char* Name;
    const char* Caption;
};

std::span<const TMainActionDef> MainActionDefs();
// The design captions of the menus and menu items that are not actions.
std::span<const TMainMenuDef> MainMenuDefs();
const char* MainMenuCaption(const char* name);

// The module command of each module 1..6 (AccCalendario ... AccDiario) and
// its new-record command ("" for the calendar, which has none).
const char* ModuleActionName(int module);
const char* NewRecordActionName(int module);

}  // namespace vesora

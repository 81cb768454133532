// When a command of the main window may run. Two questions, kept apart:
//
// - Enabled: whether the action is offered at all in the window's present
//   state (edition and server connection, the user's rights, option flags,
//   module windows present). A command whose work is missing from this
//   program (an empty slot) is never offered; that is the window's
//   availability, outside this table.
// - Gate: what a triggered command must pass before its work: the start-up
//   gate (nothing happens until the start-up has finished) and the tool
//   password (asked when the program sits in the tray and the option to
//   protect the restore from the tray is on).
//
// The table is plain data over a plain state, so it is tested without a
// display; the window fills the state and applies the answers.
#pragma once

#include <array>
#include <string>

namespace vesora {

struct TMainCommandState {
    bool ServerEdition = false;
    bool ServerConnected = false;
    // Modules offered by the server while connected, entry m for module m.
    std::array<bool, 7> ServerModules{true, true, true, true, true, true, true};
    // The connected user's rights: create records, administer the data.
    bool RightCreate = true;
    bool RightAdmin = true;
    // chbBarraTareas: the program may sit in the tray.
    bool TrayOption = false;
    // The group trees of contacts (module 2) and cards (module 5) must be re-sorted.
    bool ContactsOutOfOrder = false;
    bool CardsOutOfOrder = false;
    bool AnyModuleWindow = false;
    // The active module window's records carry pictures.
    bool ActiveModuleHasImages = false;
    // The active module window has a search to repeat (its own repeat
    // command is offered).
    bool ActiveModuleRepeatsSearch = false;
    // What the focused text field offers: a selection to cut (editable) or
    // copy, a place to paste the clipboard's text.
    bool FocusCanCut = false;
    bool FocusCanCopy = false;
    bool FocusCanPaste = false;
};

struct TMainCommandGate {
    bool Startup = false;       // does nothing before the start-up has finished
    bool ToolPassword = false;  // asks the tool password first
};

namespace MainCommands {

// Whether the named command is offered in state; commands the table does not
// name are always offered.
bool Enabled(const std::string& name, const TMainCommandState& state);
// The gates the named command passes when triggered.
TMainCommandGate Gate(const std::string& name);
// Whether the tool password is asked now: the tray icon shows and the
// restore from the tray is protected.
bool ToolPasswordAsked(bool trayIconVisible, bool protectTrayRestore);
// The re-sort rule of the group editors: whether the module's re-sort flag
// becomes set after the editor answered answer (0 unchanged, 1 changed, 2
// changed with renumbering) on a table whose rows are (not) in id order.
bool GroupEditorSetsResort(bool alreadySet, int answer, bool tableOutOfOrder);

}  // namespace MainCommands
}  // namespace vesora

// What the foundation's record windows stand on: the window base class and
// the program's main window, as far as these windows ask about it.
#pragma once

#include <QDialog>

namespace vesora {

// The base of every window in this folder.
using TWindowBase = QDialog;

// The program's main window once the shell has made it; nullptr before.
QWidget* MainFormOfApplication();
void SetMainFormOfApplication(QWidget* form);

// Whether the program is out of sight: its main window minimised or hidden.
// A window opened then stays on top of other windows.
bool ApplicationOutOfSight();

}  // namespace vesora

// The start and end of the foundation's user-interface units, run once by
// the program before its first window and after its last: the date formats,
// the exception handler with logging, the program's boxes through the dialog
// service, and the busy cursor shown on the screen.
#pragma once

namespace vesora {

void StartFormsUnits();
void EndFormsUnits();

}  // namespace vesora

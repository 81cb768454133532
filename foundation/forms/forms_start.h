// The start and end of the foundation's user-interface units, run once by
// the program before its first window and after its last: the translation
// table beside the program, the date formats, the exception handler with
// logging, the program's boxes through the dialog service, the busy
// cursor shown on the screen and column titles kept whole (header_titles.h).
#pragma once

namespace vesora {

// The engine components must be started. Raises the engine's error when the
// translation table cannot be opened; nothing is set up then and the
// program's start-up fails.
void StartFormsUnits();
// Closes the translation table (a failure is ignored) and undoes the rest.
void EndFormsUnits();

}  // namespace vesora

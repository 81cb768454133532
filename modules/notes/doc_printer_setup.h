// The editor's printer set-up: which of the system's printers the next
// prints go to.
#pragma once

#include <optional>

class QWidget;

namespace vesora::notes {

// Shows the printers with `current` chosen (-1: the system's current one)
// and returns the index chosen; nullopt when cancelled or when there is no
// printer (a French message says so).
std::optional<int> PrinterSetupDialog(QWidget* owner, int current);

}  // namespace vesora::notes

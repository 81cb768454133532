// The cards' list reports: the list in the description or date order, and
// the list grouped by card group in the group order.
#pragma once

#include "modules/notes/history_report.h"

namespace vesora::Fichas {

constexpr const char* kCardsReportTitle = "Rapport des fiches";

// order is the cards query's order (0 group, 1 description, 2 date); the
// group order prints the grouped list.
Historial::TListReportSetup CardReportSetup(int order, bool detailed, bool notesFullWidth);

}  // namespace vesora::Fichas

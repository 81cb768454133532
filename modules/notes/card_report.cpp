// The cards' list and grouped list.
#include "modules/notes/card_report.h"

namespace vesora::Fichas {

Historial::TListReportSetup CardReportSetup(int order, bool detailed, bool notesFullWidth) {
    Historial::TListReportSetup setup{.ReportTitle = kCardsReportTitle,
                                      .Title = std::string(kCardsReportTitle) + (detailed ? "" : " (résumé)"),
                                      .NotesField = "Notas",
                                      .Detailed = detailed,
                                      .NotesFullWidth = notesFullWidth};
    if (order == 0) {
        // The numbers work as start and width with 1 between neighbours: 0 + 80 is followed by 81,
        // and 81 + 25 by 107. A changed width must move the starts after it; both layouts end at
        // 190.
        setup.Columns = {{"Description", "Descripcion", 0, 80}, {"Date", "Fecha", 81, 25}, {"Lien", "sVinculo", 107, 83}};
        setup.GroupField = "PGrupo";
        setup.GroupCaptionField = "sGrupo";
    } else {
        // The last value is true for the column the list is ordered by: Description for order 1,
        // Date for order 2.
        setup.Columns = {{"Groupe", "sGrupo", 0, 35},
                         {"Description", "Descripcion", 36, 65, order == 1},
                         {"Lien", "sVinculo", 102, 62},
                         {"Date", "Fecha", 165, 25, order == 2}};
    }
    return setup;
}

}  // namespace vesora::Fichas

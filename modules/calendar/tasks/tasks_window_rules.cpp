// The tasks window's rules.
#include "modules/calendar/tasks/tasks_window_rules.h"

#include <utility>

#include "foundation/date_texts.h"
#include "foundation/options/common_routines.h"
#include "modules/calendar/tasks/task_filters.h"

namespace vesora::TasksWindow {
namespace {

// One row of the page table. In MenuItem the & marks the shortcut letter, and an empty MarkFields
// means that no field can mark the page.
struct TPage {
    const char* Name;
    const char* MenuItem;
    // The fields whose value marks the page as filled.
    const char* MarkFields;
};
// Indexed by TInfoPage, so the rows must stay in the order of that enum; a row out of place would
// give a page the name, the menu text and the mark of another.
const TPage kPages[PageCount] = {
    {"tsTodos", "Información completa", ""},
    {"tsInfoDetallada", "Información &detallada", ""},
    {"tsInfoObjetivo", "&Información y notas", ""},
    {"tsNotas", "N&otas", "Notas"},
    {"tsPlanner", "Planificador", ""},
    {"tsResponsables", "Responsables", "mResponsables"},
    {"tsHistorial", "Historial", "NumHistoriales"},
    {"tsDocRtf", "Documento de texto", "mDocRtf"},
    {"tsHojaCalc", "Hoja de cálculo", ""},
    {"tsDocumento", "Documento incrustado", "BlobOle"},
    {"tsImagen", "Imagen", "Imagen"},
    {"tsNinguna", "&Ninguna", ""},
};

// The low byte is red: kRed is 0x0000FF and kMaroon half of it, while kBlue and kNavy fill the
// high byte of the three.
constexpr std::uint32_t kNavy = 0x00800000, kRed = 0x000000FF, kMaroon = 0x00000080, kPurple = 0x00800080,
                        kGreen = 0x00008000, kBlue = 0x00FF0000, kBlack = 0;
// Lies outside the valid indexes 0 to 19, so it cannot be mistaken for a filter.
constexpr std::uint8_t kNoFilter = 255;

}  // namespace

// A page out of range gives an empty text, not null, so the result can be used as a string without
// a check.
const char* PageName(int page) { return page >= 0 && page < PageCount ? kPages[page].Name : ""; }
const char* PageMenuItem(int page) { return page >= 0 && page < PageCount ? kPages[page].MenuItem : ""; }

std::vector<bool> FilledPages(const TMarkFieldReader& read, bool hasSheet) {
    std::vector<bool> filled(PageCount, false);
    // Pages without mark fields are skipped and stay false. The spreadsheet is the exception: it
    // has no field either, but is still asked for because hasSheet tells whether it is filled.
    for (int page = 0; page < PageCount; ++page)
        if (*kPages[page].MarkFields != '\0' || page == ipHojaCalc)
            filled[page] = PageFilled(kPages[page].Name, kPages[page].MarkFields, read, hasSheet);
    return filled;
}

const std::vector<TRecordViewCategory>& RecordViewCategories() {
    // Built at the first call and kept for the whole run, so callers may hold on to the reference
    // and to the texts in it.
    static const std::vector<TRecordViewCategory> categories = {
        {"Tâche", {"Descripcion", "sPrioridad", "pEvento", "sFechaEspIni", "mResponsables", "sContacto", "fPDA"}},
        {"Planification",
         {"FechaIntro", "FechaEspIni", "FechaEspFin", "FechaIni", "FechaFin", "sTipo", "sPeriodo", "sFinRecurrencia",
          "fOcultarRecurrencia"}},
        {"État", {"sEstado", "Dias", "sSituacion", "sDuracionPrevista", "sDuracionReal", "PorcHecho", "sRitmoIniciada"}},
        {"Divers", {"Notas", "NumHistoriales", "fBlobOle", "FechaModif"}},
        {"Image", {"Imagen"}},
    };
    return categories;
}

const char* CalculatedFieldCaption(std::string_view field) {
    static const std::pair<std::string_view, const char*> kCaptions[] = {
        {"sPrioridad", "Priorité"},         {"sFechaEspIni", "Date"},           {"sEstado", "État"},
        {"Dias", "Jours"},                  {"sTipo", "Type"},                  {"sPeriodo", "Périodicité"},
        {"sSituacion", "Situation"},        {"sDuracionPrevista", "Durée prévue"}, {"sDuracionReal", "Durée réelle"},
        {"sRitmoIniciada", "Avancement"},   {"sFinRecurrencia", "Fin de la périodicité"},
        {"sContacto", "Contact"},           {"NumHistoriales", "Historiques"},
    };
    // The match is exact, case included, and a name not in the table gives an empty text, so the
    // caller can tell that it has to find a caption elsewhere.
    for (const auto& [name, caption] : kCaptions)
        if (name == field) return caption;
    return "";
}

std::uint32_t StateColour(int estado) {
    // State 4, cancelled, has no case of its own: it gets black from the default, as does an
    // unknown state.
    switch (estado) {
        case 0: return kPurple;
        case 1: return kGreen;
        case 2: return kBlue;
        case 3: return kMaroon;
        default: return kBlack;
    }
}

std::optional<std::uint32_t> CellColour(std::string_view field, int priority, int estado, int days,
                                        std::uint32_t deadline) {
    if (field == "sPrioridad") return Comun::PriorityColor(priority);
    if (field == "sEstado") return StateColour(estado);
    // Zero counts as navy here: -3 and 0 are navy, 1 is red. The record view differs and leaves
    // zero unstyled.
    if (field == "Dias") return days < 1 ? kNavy : kRed;
    if (field == "Descripcion") return deadline;
    return std::nullopt;
}

std::optional<TRowStyle> RecordViewStyle(std::string_view field, int priority, int estado, std::optional<int> days,
                                         std::uint32_t deadline) {
    if (field == "Dias") {
        // An empty value and zero both leave the row in its normal look; after this check 3 gives
        // red and bold, -2 gives navy and plain.
        if (!days || *days == 0) return std::nullopt;
        return *days > 0 ? TRowStyle{kRed, true} : TRowStyle{kNavy, false};
    }
    if (field == "sPrioridad") return TRowStyle{Comun::PriorityColor(priority), false};
    if (field == "sEstado") return TRowStyle{StateColour(estado), false};
    if (field == "Descripcion") return TRowStyle{deadline, true};
    return std::nullopt;
}

std::string TitleText(bool withWeek, TDateTime today) {
    return " Gestion de tâches    " + UtilSistema::FormatDateWithWeekday(withWeek, today);
}

std::uint8_t StoredFilterIndex(std::optional<int> filter) {
    // The range is checked before the value is narrowed to a byte, otherwise 256 would wrap to 0
    // and be stored as the first filter. So 19 is stored as 19, while 20, -1 and no filter all
    // become 255.
    return filter && *filter >= 0 && *filter < TaskFilters::TaskFilterCount ? static_cast<std::uint8_t>(*filter)
                                                                           : kNoFilter;
}

std::optional<int> FilterFromStored(std::uint8_t stored) {
    // Rejects 255 and also 20 to 254, so a damaged or foreign value turns the filter off and never
    // becomes an index beyond the list.
    if (stored >= TaskFilters::TaskFilterCount) return std::nullopt;
    return stored;
}

}  // namespace vesora::TasksWindow

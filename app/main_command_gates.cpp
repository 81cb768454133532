// The main window's command table: each command's enable rule and gates.
#include "app/main_command_gates.h"

#include <string_view>

namespace vesora::MainCommands {
namespace {

// Decides from one constant table whether a command is offered and which gates it has to pass.
// Enabled and Gate both find the command's row by name; Enabled then judges the row's rule against
// the state it is given, while Gate just returns the row's two flags. A name without a row is
// enabled and has no gates. The last two functions stand apart from the table and work on their
// arguments alone. Nothing is stored between calls, so the caller must ask again whenever its
// state changes.
enum class TRule {
    Always,
    Module,     // the module is offered (by the server while connected)
    NewRecord,  // the module is offered and the user may create records
    Admin,      // the user administers the data
    ResortContacts,
    ResortCards,
    LocalOnly,  // not in the server edition
    Connect,
    Disconnect,
    Tray,
    Windows,  // a module window is open
    Images,   // the active module's records carry pictures
    RepeatSearch,
    Cut,
    Copy,
    Paste,
};

// Rows are filled by position and end in two bools, which are easily swapped unnoticed. Module is
// 0 where the rule does not use it.
struct TRow {
    std::string_view Name;
    TRule Rule;
    int Module;  // for Module and NewRecord
    bool Startup;
    bool ToolPassword;
};

// Names must match those of the actions letter for letter: a misspelt row raises no error, it just
// leaves its command enabled and without gates, as AccSalir and AccF1 are by having no row. Each
// row that asks for the tool password also waits for the start-up.
constexpr TRow kRows[] = {
    {"AccCalendario", TRule::Module, 1, true, false},
    {"AccDireccion", TRule::Module, 2, true, false},
    {"AccAvisos", TRule::Module, 3, true, false},
    {"AccTareas", TRule::Module, 4, true, false},
    {"AccFichas", TRule::Module, 5, true, false},
    {"AccDiario", TRule::Module, 6, true, false},
    {"AccNuevaDireccion", TRule::NewRecord, 2, true, false},
    {"AccNuevoAviso", TRule::NewRecord, 3, true, false},
    {"AccNuevaTarea", TRule::NewRecord, 4, true, false},
    {"AccNuevaFicha", TRule::NewRecord, 5, true, false},
    {"AccNuevoDiario", TRule::NewRecord, 6, true, false},
    {"AccEditarFiestas", TRule::Module, 1, true, false},
    {"AccEditarGrupos", TRule::Module, 2, true, false},
    {"AccEditarCategorias", TRule::Module, 2, true, false},
    {"AccEditarDireccCampos", TRule::Module, 2, true, false},
    {"AccEditarDireccSaludos", TRule::Module, 2, true, false},
    {"AccEditarDireccSufijos", TRule::Module, 2, true, false},
    {"AccEditarPaises", TRule::Module, 2, true, false},
    {"AccEditarFichasGrupos", TRule::Module, 5, true, false},
    {"AccEditarEventosImg", TRule::Always, 0, true, false},
    {"AccEditarFavoritosGrupos", TRule::Always, 0, true, false},
    {"AccEditarHistorialGrupos", TRule::Always, 0, true, false},
    {"AccReordenarDirecciones", TRule::ResortContacts, 0, true, false},
    {"AccReordenarFichas", TRule::ResortCards, 0, true, false},
    {"AccCompactar", TRule::Admin, 0, true, false},
    {"AccReparar", TRule::Admin, 0, true, false},
    {"AccVaciarBD", TRule::Admin, 0, true, false},
    {"AccBackup", TRule::LocalOnly, 0, true, true},
    {"AccRestore", TRule::LocalOnly, 0, true, true},
    {"AccOpciones", TRule::Always, 0, true, true},
    {"AccReloj", TRule::Always, 0, true, true},
    {"AccCalculadora", TRule::Always, 0, true, true},
    {"AccCalculosFinancieros", TRule::Always, 0, true, true},
    {"AccPasswords", TRule::Always, 0, true, false},
    {"AccWPTools", TRule::Always, 0, true, true},
    {"AccHojaCalc", TRule::Always, 0, true, true},
    // These read data too, so they wait for the start-up as well.
    {"AccVerImagenes", TRule::Images, 0, true, true},
    {"AccHistorialCompleto", TRule::Always, 0, true, true},
    {"AccNoticias", TRule::Always, 0, true, true},
    {"AccSincronizarPDA", TRule::Always, 0, true, true},
    {"AccEnviarSms", TRule::Always, 0, true, true},
    {"AccEnviarSmsWeb", TRule::Always, 0, true, true},
    {"AccConfigImpresora", TRule::Always, 0, true, false},
    {"AccAcercaDe", TRule::Always, 0, true, false},
    {"AccBuscar", TRule::Always, 0, true, false},
    {"AccRepBuscar", TRule::RepeatSearch, 0, true, false},
    {"AccCut", TRule::Cut, 0, false, false},
    {"AccCopy", TRule::Copy, 0, false, false},
    {"AccPaste", TRule::Paste, 0, false, false},
    {"AccLocalizar", TRule::Always, 0, true, false},
    {"AccRestaurarVentanas", TRule::Windows, 0, true, false},
    {"AccCerrarTodas", TRule::Windows, 0, false, false},
    {"AccMosaicoHorizontal", TRule::Windows, 0, false, false},
    {"AccMosaicoVertical", TRule::Windows, 0, false, false},
    {"AccVentanasCascada", TRule::Windows, 0, false, false},
    {"AccArreglarVentanas", TRule::Windows, 0, false, false},
    {"AccMinimizarVentanas", TRule::Windows, 0, false, false},
    {"AccCerrarVentanaActiva", TRule::Windows, 0, false, false},
    {"AccCentrarVentanaPrograma", TRule::Always, 0, true, false},
    {"AccBarraTareas", TRule::Tray, 0, true, false},
    {"AccConectarRed", TRule::Connect, 0, false, false},
    {"AccDesconectarRed", TRule::Disconnect, 0, false, false},
};

// Compares contents, case included. The pointer leads into the static table, so it stays valid;
// null means no row.
const TRow* Find(const std::string& name) {
    for (const TRow& row : kRows)
        if (row.Name == name) return &row;
    return nullptr;
}

}  // namespace

bool Enabled(const std::string& name, const TMainCommandState& state) {
    const TRow* row = Find(name);
    if (row == nullptr) return true;
    // ServerConnected counts only in the server edition. Without a connection, the rights and the
    // module list are ignored.
    const bool connected = state.ServerEdition && state.ServerConnected;
    const bool admin = !connected || state.RightAdmin;
    auto offered = [&](int module) {
        // The range test keeps the index inside the seven entries, and entry 0 is never read.
        // While connected, a module number of 0 is refused.
        return !connected || (module >= 1 && module <= 6 && state.ServerModules[module]);
    };
    switch (row->Rule) {
        case TRule::Always:
            return true;
        case TRule::Module:
            return offered(row->Module);
        case TRule::NewRecord:
            // While connected with module 3 offered but RightCreate false, AccAvisos is enabled
            // and AccNuevoAviso is not.
            return offered(row->Module) && (!connected || state.RightCreate);
        case TRule::Admin:
            return admin;
        case TRule::ResortContacts:
            // Even an administrator is offered this only while there is something to re-sort.
            return admin && state.ContactsOutOfOrder;
        case TRule::ResortCards:
            return admin && state.CardsOutOfOrder;
        case TRule::LocalOnly:
            // Tests the edition, not the connection: a disconnected server edition still refuses
            // backup and restore.
            return !state.ServerEdition;
        case TRule::Connect:
            // This rule and Disconnect are never true together, and in the local edition both are
            // false.
            return state.ServerEdition && !state.ServerConnected;
        case TRule::Disconnect:
            return connected;
        case TRule::Tray:
            return state.TrayOption;
        case TRule::Windows:
            return state.AnyModuleWindow;
        case TRule::Images:
            return state.ActiveModuleHasImages;
        case TRule::RepeatSearch:
            return state.AnyModuleWindow && state.ActiveModuleRepeatsSearch;
        case TRule::Cut:
            return state.FocusCanCut;
        case TRule::Copy:
            return state.FocusCanCopy;
        case TRule::Paste:
            return state.FocusCanPaste;
    }
    // Each rule returns inside the switch. Leaving out a default lets the compiler warn when a new
    // rule has no case.
    return true;
}

TMainCommandGate Gate(const std::string& name) {
    const TRow* row = Find(name);
    // The empty braces take the struct's defaults, so both gates are false.
    if (row == nullptr) return {};
    return {row->Startup, row->ToolPassword};
}

// ToolPassword in a row marks a command as protected; this tells whether that protection applies
// at the moment. Both conditions are needed, so a visible tray icon alone asks nothing.
bool ToolPasswordAsked(bool trayIconVisible, bool protectTrayRestore) {
    return trayIconVisible && protectTrayRestore;
}

bool GroupEditorSetsResort(bool alreadySet, int answer, bool tableOutOfOrder) {
    // False means "no change", not "clear the flag", so the result must not be assigned over a
    // flag that is already set.
    if (alreadySet) return false;
    // Answer 2 sets the flag even when the rows are in order. Answers 0 and 1 depend on the table,
    // and any other value, such as -1, never sets it.
    return answer == 2 || ((answer == 0 || answer == 1) && tableOutOfOrder);
}

}  // namespace vesora::MainCommands

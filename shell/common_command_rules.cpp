// The common commands' rules: one routing table, the enable rules of the
// shared menus, the link and memo rules, the print styles.
#include "shell/common_command_rules.h"

#include <algorithm>
#include <cctype>

#include "platform/report/paper_sizes.h"
#include "shell/app_messages.h"

namespace vesora {

namespace {

using T = TCommandTarget;

// Commands that share a message are told apart by the two numbers after it. For kImportExport the
// first is 1 to export and 0 to import, and the second picks the format: 0 Qel, 1 text, 2 HTML.
// The receiving windows must agree with these values. Action names must stay unique, since
// FindCommandRoute returns the first match.
constexpr TCommandRoute kRoutes[] = {
    {"AccBuscar", WM::kFindText, 0, 0, T::CommandTarget, {}},
    {"AccRepBuscar", WM::kFindText, 1, 0, T::CommandTarget, {}},
    {"AccLocalizar", WM::kLocateRecord, 0, 0, T::CommandTarget, {}},
    {"AccVerListaGrupos", WM::kToggleGroupList, 0, 0, T::ActiveChild, {}},
    {"AccOcultarListaGrupos", WM::kToggleGroupList, 0, 0, T::ActiveChild, {}},
    {"AccCerrarFuncion", 0, 0, 0, T::ActiveChild, {}},
    {"AccBorrarDisponibles", WM::kDeleteShownRecords, 0, 0, T::ActiveChild, {}},
    {"AccEditar", WM::kConfigCommand, 1, 0, T::ConfigTarget, {}},
    {"AccEliminar", WM::kConfigCommand, 3, 0, T::ConfigTarget, {}},
    {"AccInformes", WM::kConfigCommand, 4, 0, T::ConfigTarget, {}},
    {"AccEditarGrupos", WM::kContactGroups, 0, 0, T::MainWindow, {}},
    {"AccEditarFichasGrupos", WM::kCardGroups, 0, 0, T::MainWindow, {}},
    {"AccEditarHistorialGrupos", WM::kEditHistoryGroups, 0, 0, T::MainWindow, {}},
    {"AccWebsSms", WM::kEditSmsGateways, 0, 0, T::MainWindow, {}},
    {"AccEditarEventos", WM::kEditEventTypes, 0, 0, T::MainWindow, {}},
    {"AccImpExp", WM::kImportExportMenu, 1, 0, T::ActiveChild, {}},
    {"AccExportarQel", WM::kImportExport, 1, 0, T::ActiveChild, {}},
    {"AccExportarTexto", WM::kImportExport, 1, 1, T::ActiveChild, {}},
    {"AccExportarHtml", WM::kImportExport, 1, 2, T::ActiveChild, {}},
    {"AccImportarQel", WM::kImportExport, 0, 0, T::ActiveChild, {}},
    {"AccImportarTexto", WM::kImportExport, 0, 1, T::ActiveChild, {}},
    {"AccMenuOle", WM::kOleMenu, 0, 0, T::ActiveChild, {}},
    {"AccVerOle", WM::kOleDocument, 1, 0, T::ActiveChild, {}},
    {"AccEditarOle", WM::kOleDocument, 2, 0, T::ActiveChild, {}},
    {"AccEliminarOle", WM::kOleDocument, 4, 0, T::ActiveChild, {}},
    {"AccInsertarWord", WM::kOleDocument, 3, 1, T::ActiveChild, {}},
    {"AccInsertarExcel", WM::kOleDocument, 3, 2, T::ActiveChild, {}},
    {"AccInsertarOtro", WM::kOleDocument, 3, 0, T::ActiveChild, {}},
    {"AccMenuEmail", WM::kEmailMenu, 1, 0, T::ActiveChild, {}},
    {"AccEmailRegistroInfo", WM::kSendEmail, 0, 0, T::ActiveChild, {}},
    {"AccEmailRegistroQel", WM::kSendEmail, 1, 0, T::ActiveChild, {}},
    {"AccEmailRegistroTxt", WM::kSendEmail, 2, 0, T::ActiveChild, {}},
    {"AccEmailRegistrosQel", WM::kSendEmail, 3, 0, T::ActiveChild, {}},
    {"AccEmailRegistrosTxt", WM::kSendEmail, 4, 0, T::ActiveChild, {}},
    {"AccAnadirFavoritos", WM::kFavouritesMenu, 0, 0, T::ActiveChild, {}},
    {"AccAnadirRegFav", WM::kAddFavourite, 0, 0, T::ActiveChild, {}},
    {"AccAnadirGrupoFav", WM::kAddFavourite, 1, 0, T::ActiveChild, {}},
    {"AccEditarGruposFavoritos", WM::kEditFavouriteGroups, 0, 0, T::MainWindow, {}},
    {"AccHistorial", WM::kHistoryMenu, 1, 0, T::ActiveChild, {}},
    {"AccBtnHistorial", WM::kHistoryMenu, 1, 0, T::ActiveChild, "AccEditarHistorial"},
    {"AccCrearHistorial", WM::kAddHistory, 0, 0, T::ActiveChild, {}},
    {"AccEditarHistorial", WM::kShowHistory, 0, 0, T::ActiveChild, {}},
    {"AccInformeHistorial", WM::kHistoryReport, 0, 0, T::ActiveChild, {}},
    {"AccVerContactoAsociado", WM::kLinkedContact, 1, 0, T::LinkedContactForm, {}},
    {"AccEditarContactoAsociado", WM::kLinkedContact, 2, 0, T::LinkedContactForm, {}},
    {"AccVisitarContactoAsociado", WM::kLinkedContact, 3, 0, T::ActiveChild, {}},
};

struct TShortcut {
    std::string_view Action;
    std::string_view Keys;
};
// CommandShortcut reads every row, but MatchSearchKey tries only the three search actions, so
// Ctrl+H is not matched there.
constexpr TShortcut kShortcuts[] = {
    {"AccBuscar", "Ctrl+F"},
    {"AccRepBuscar", "Ctrl+R"},
    {"AccLocalizar", "Ctrl+L"},
    {"AccEditarHistorial", "Ctrl+H"},
};

// Sizes are in thousandths of a millimetre, so A4 is 210000 x 297000. The landscape rows keep the
// upright width and height and differ in the last flag, so a user of the table has to swap the
// sides itself.
constexpr TPrintStyle kPrintStyles[] = {
    {"dxA4Vertical", "A4 vertical", 9, 210000, 297000, false},
    {"dxA4Horizontal", "A4 apaisado", 9, 210000, 297000, true},
    {"dxA5Vertical", "A5 vertical", 11, 148000, 210000, false},
    {"dxA5Horizontal", "A5 apaisado", 11, 148000, 210000, true},
    {"dxA3Vertical", "A3 vertical", 8, 297000, 420000, false},
    {"dxA3Horizontal", "A3 apaisado", 8, 297000, 420000, true},
    {"dxCartaVertical", "Carta vertical", 1, 215900, 279400, false},
    {"dxCartaHorizontal", "Carta apaisado", 1, 215900, 279400, true},
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The length test must come first, because std::equal reads as many characters of text as the
    // prefix has.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // The casts matter: tolower is undefined for negative values, which bytes from 0x80
               // up become where char is signed.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// The result is a view into the caller's characters, so it is valid only as long as they are.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// A host part: letters, digits, dots and hyphens, not starting with a
// hyphen or dot.
bool PlainHost(std::string_view host) {
    if (host.empty() || host.front() == '-' || host.front() == '.') return false;
    // Bytes from 0x80 up are accepted, which lets host names with UTF-8 letters through.
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
               static_cast<unsigned char>(c) >= 0x80;
    });
}

// "name@host" without spaces, separators or headers.
bool PlainMailAddress(std::string_view address) {
    const auto at = address.find('@');
    // Exactly one "@" is allowed, and not in first place, so the local part below is never empty
    // and front() may be called.
    if (at == 0 || at == std::string_view::npos || address.find('@', at + 1) != std::string_view::npos)
        return false;
    const auto local = address.substr(0, at);
    if (local.front() == '-') return false;
    const bool localOk = std::all_of(local.begin(), local.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) return true;
        // isgraph already excludes spaces and control characters; the list adds the characters
        // that separate addresses or have a meaning in links.
        return std::isgraph(byte) && std::string_view("/?&<>\"\\,;:").find(c) == std::string_view::npos;
    });
    // An address ending in "@" leaves an empty host, which PlainHost refuses.
    return localOk && PlainHost(address.substr(at + 1));
}

bool HasControlOrSpace(std::string_view text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

}  // namespace

std::span<const TCommandRoute> CommandRoutes() { return kRoutes; }

// Matches the exact name, case included. The pointer leads into the constant table, so it stays
// valid and is not to be deleted; nullptr means that the action has no route.
const TCommandRoute* FindCommandRoute(std::string_view action) {
    for (const auto& route : kRoutes)
        if (route.Action == action) return &route;
    return nullptr;
}

// The result can be null when the window asked for is absent, which SendAppMessage and
// PostAppMessage accept as "no receiver".
QObject* ResolveCommandTarget(TCommandTarget target, const TCommandWindows& windows) {
    switch (target) {
    case T::CommandTarget:
        // The command target form takes the command itself unless it is a module window; in that
        // case, or without such a form, the active child gets it.
        if (windows.CommandTargetForm && !windows.CommandTargetIsModuleWindow) return windows.CommandTargetForm;
        return windows.ActiveChild;
    case T::ConfigTarget:
        return windows.CommandTargetForm;
    case T::ActiveChild:
        return windows.ActiveChild;
    case T::MainWindow:
        return windows.MainWindow;
    case T::LinkedContactForm:
        // The menu's tag decides between the two windows; there is no fallback to the other when
        // the chosen one is null.
        return windows.LinkedContactMenuTagged ? windows.ActiveForm : windows.ActiveChild;
    }
    return nullptr;
}

std::string_view CommandShortcut(std::string_view action) {
    for (const auto& shortcut : kShortcuts)
        if (shortcut.Action == action) return shortcut.Keys;
    return {};
}

std::string_view MatchSearchKey(char key, bool ctrl, bool shift, bool alt, bool meta) {
    // Ctrl must be the only modifier, so Ctrl+Shift+F is not a search key.
    if (!ctrl || shift || alt || meta) return {};
    // The key is raised to upper case to match the table's spelling: both 'f' and 'F' give
    // "Ctrl+F".
    const std::string pressed = std::string("Ctrl+") + static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
    for (std::string_view action : {"AccBuscar", "AccRepBuscar", "AccLocalizar"})
        if (CommandShortcut(action) == pressed) return action;
    return {};
}

// Inserting and the other three actions exclude each other: a record without an object can only
// take one, and a record with one can only have it viewed, edited or deleted. A missing flag
// counts as no object. With no dataset or no record, the default states are returned.
TOleActionStates OleActionStates(bool hasDataset, bool isEmpty, bool hasBlobFlag, bool blobFlag) {
    if (!hasDataset || isEmpty) return {};
    const bool insert = !hasBlobFlag || !blobFlag;
    return {.Ver = !insert, .Editar = !insert, .Insertar = insert, .Eliminar = !insert};
}

bool TextImportAllowed(int module) { return module == 2 || module == 5 || module == 6; }

TImportExportStates ImportExportStates(bool hasQuery, bool isEmpty, int activeModule) {
    TImportExportStates states;
    states.Export = hasQuery && !isEmpty;
    // With module 0, ImportTexto keeps the default of its struct. Importing does not depend on
    // there being records; only Export does.
    if (activeModule != 0) states.ImportTexto = TextImportAllowed(activeModule);
    return states;
}

bool EmailActionsEnabled(bool hasQuery, bool isEmpty) { return hasQuery && !isEmpty; }

// An unknown count disables the report just as a count of 0 does; the optional is tested before it
// is read.
bool HistoryReportEnabled(bool hasActiveChild, bool hasRecords, std::optional<double> numHistoriales) {
    return hasActiveChild && hasRecords && numHistoriales && *numHistoriales > 0;
}

TFavouriteMenuStates FavouriteMenuStates(bool hasRecords, int module, std::optional<std::int64_t> group) {
    // Only modules 2 and 5 can offer their group as a favourite, and the record must belong to
    // one: a missing group or group 0 leaves just the record entry.
    const bool hasGroupPointer = module == 2 || module == 5;
    return {.Record = hasRecords, .Group = hasRecords && hasGroupPointer && group && *group > 0};
}

// Edit needs only a record, so an empty document can be started from the menu, while the other
// three need content. Add is not set here and keeps its default.
TContentMenuStates DocumentMenuStates(bool hasRecords, bool documentNull) {
    const bool filled = hasRecords && !documentNull;
    return {.View = filled, .Edit = hasRecords, .Delete = filled, .Print = filled};
}

TContentMenuStates ImageMenuStates(bool hasRecords, bool imageEmpty) {
    const bool filled = hasRecords && !imageEmpty;
    // Unlike a document, an image can be viewed while still empty. Add and Delete are never both
    // on, since one needs an empty image and the other a filled one.
    return {.View = hasRecords, .Delete = filled, .Print = filled, .Add = hasRecords && imageEmpty};
}

TContentMenuStates SheetMenuStates(bool hasRecords, bool hasSheet) {
    // The same pattern as for documents, but the flag has the opposite sense: here true means that
    // there is content.
    const bool filled = hasRecords && hasSheet;
    return {.View = filled, .Edit = hasRecords, .Delete = filled, .Print = filled};
}

bool MemoEditable(const TMemoControlState& memo) {
    return memo.DataAware && !memo.Browsing && !memo.ReadOnly && memo.Enabled;
}

TMemoMenuStates MemoMenuStates(const TMemoControlState& memo) {
    // A control that is not data-aware gets the default states, even for Copy, whatever is
    // selected in it.
    if (!memo.DataAware) return {};
    // Copy changes nothing, so it needs only a selection and also works in a read-only memo; the
    // entries that alter the text go through MemoEditable as well.
    const bool editable = MemoEditable(memo);
    return {.Undo = editable && memo.CanUndo,
            .Cut = editable && memo.HasSelection,
            .Copy = memo.HasSelection,
            .Paste = editable && memo.ClipboardHasText,
            .Delete = editable,
            .Spell = editable};
}

TTextRange MemoDeleteRange(std::u16string_view text, int caret, int selectionLength) {
    const int size = static_cast<int>(text.size());
    // The caret is brought into the text first, so the indexing below stays in range and the
    // returned range never passes the end.
    caret = std::clamp(caret, 0, size);
    // A selection is cut at the end of the text: 10 characters, caret 8 and length 5 give {8, 2}.
    if (selectionLength > 0) return {caret, std::min(selectionLength, size - caret)};
    // A line break counts as one character to the user, so both halves go together: in "a\r\nb"
    // with the caret at 1 the range is {1, 2}. Deleting one half would leave a stray character.
    if (caret + 1 < size && text[caret] == u'\r' && text[caret + 1] == u'\n') return {caret, 2};
    // At the end of the text the range is empty, and deleting it does nothing.
    return {caret, caret < size ? 1 : 0};
}

std::string OpenableLinkAddress(std::string_view link) {
    const auto text = Trim(link);
    // Spaces around the link are forgiven, but a space or control character inside it refuses the
    // whole link.
    if (text.empty() || HasControlOrSpace(text)) return {};
    for (std::string_view scheme : {"http://", "https://", "ftp://"}) {
        // Once a scheme matches, the answer is final either way; a refused web address is not
        // tried again as mail.
        if (StartsWithNoCase(text, scheme)) {
            const auto rest = text.substr(scheme.size());
            const auto host = rest.substr(0, rest.find_first_of("/?#:"));
            return PlainHost(host.substr(host.find('@') == std::string_view::npos ? 0 : host.find('@') + 1))
                       ? std::string(text)
                       : std::string();
        }
    }
    if (StartsWithNoCase(text, "www.")) {
        const auto host = text.substr(0, text.find_first_of("/?#:"));
        return PlainHost(host) ? "http://" + std::string(text) : std::string();
    }
    auto mail = text;
    if (StartsWithNoCase(mail, "mailto:")) mail.remove_prefix(7);
    // Headers after "?" (subject, body, further recipients) are dropped.
    mail = mail.substr(0, mail.find('?'));
    if (PlainMailAddress(mail)) return "mailto:" + std::string(mail);
    return {};
}

std::span<const TPrintStyle> PrintStyles() { return kPrintStyles; }

std::string FrenchPrintStyleCaption(std::string_view designCaption) {
    std::string caption(designCaption);
    auto replaceFirst = [&caption](std::string_view from, std::string_view to) {
        // Adding on the left keeps the comparison right for captions shorter than the word, where
        // an unsigned subtraction would wrap round. Case is ignored because the captions have
        // "vertical" and "apaisado" in lower case.
        for (std::size_t i = 0; i + from.size() <= caption.size(); ++i) {
            if (StartsWithNoCase(std::string_view(caption).substr(i), from)) {
                caption.replace(i, from.size(), to);
                return;
            }
        }
    };
    // Each word is replaced at most once and a missing one is skipped: "Carta vertical" becomes
    // "Carte Portrait", "A4 apaisado" becomes "A4 Paysage".
    replaceFirst("Vertical", "Portrait");
    replaceFirst("Apaisado", "Paysage");
    replaceFirst("Carta", "Carte");
    return caption;
}

// Modules 1 to 6 use their own number as image index; any other value gives -1.
int ModuleImageIndex(int module) { return module >= 1 && module <= 6 ? module : -1; }

const std::vector<std::string>& PaperList() { return report::PaperNames(); }

const std::vector<std::string>& BitRates() {
    // Built on the first call and kept for the rest of the program, so callers may hold on to the
    // reference.
    static const std::vector<std::string> rates = {"8",   "16",  "24",  "32",  "40",  "48",  "56",  "64",
                                                   "80",  "96",  "112", "128", "144", "160", "176", "192",
                                                   "224", "256", "288", "320", "352", "384", "416", "448"};
    return rates;
}

const std::vector<std::string>& SampleRates() {
    static const std::vector<std::string> rates = {"8000",  "11025", "12000", "16000", "22050",
                                                   "24000", "32000", "44100", "48000"};
    return rates;
}

}  // namespace vesora

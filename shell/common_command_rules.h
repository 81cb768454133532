// The rules of the common commands without a window: where each shared
// action sends its message, which actions a menu enables in the current
// state, what the common search keys run, which link texts a document may
// open, what the memo's delete removes, the print styles and the module
// pictures' indexes. TFormComun applies them to its actions and menus.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QObject;

namespace vesora {

// Who receives a common action's message.
enum class TCommandTarget {
    // Comun.CommandTargetForm when it is set and is not a module window,
    // else the active module window.
    CommandTarget,
    // Comun.CommandTargetForm only (the configuration window's commands).
    ConfigTarget,
    ActiveChild,
    MainWindow,
    // The active form when the linked-contact menu belongs to a window that
    // is not a module window (its tag is not 0), else the active child.
    LinkedContactForm,
};

// A message number of 0 closes the target instead (WM_CLOSE).
struct TCommandRoute {
    std::string_view Action;
    int Message;
    std::intptr_t WParam;
    std::intptr_t LParam;
    TCommandTarget Target;
    // After the message, the action of this name runs as well.
    std::string_view ThenRun;
};

// Every action of the common form that sends a message, in one table.
std::span<const TCommandRoute> CommandRoutes();
// The route of an action; none for actions that do their own work.
const TCommandRoute* FindCommandRoute(std::string_view action);

// The windows a route may pick from; any may be null.
struct TCommandWindows {
    QObject* CommandTargetForm = nullptr;
    bool CommandTargetIsModuleWindow = false;
    QObject* ActiveChild = nullptr;
    QObject* MainWindow = nullptr;
    QObject* ActiveForm = nullptr;
    bool LinkedContactMenuTagged = false;
};
// The receiver of a route; null when none is open.
QObject* ResolveCommandTarget(TCommandTarget target, const TCommandWindows& windows);

// The design shortcuts of the common actions ("Ctrl+F"...); empty for none.
std::string_view CommandShortcut(std::string_view action);
// The key handler of dialogs without a menu bar: with exactly Ctrl held,
// the first of AccBuscar, AccRepBuscar and AccLocalizar whose shortcut is
// the key; empty otherwise. key is the letter in upper case.
std::string_view MatchSearchKey(char key, bool ctrl, bool shift, bool alt, bool meta);

// Enable rules. -----------------------------------------------------------

struct TOleActionStates {
    bool Ver = false, Editar = false, Insertar = false, Eliminar = false;
};
// dataset null or empty: all off. Otherwise insert when the dataset has no
// "fBlobOle" field or its value is false, the other three exactly when not.
TOleActionStates OleActionStates(bool hasDataset, bool isEmpty, bool hasBlobFlag, bool blobFlag);

// Text import is offered only in the contacts, cards and diary windows.
bool TextImportAllowed(int module);
struct TImportExportStates {
    bool Export = false, ImportQel = true, ImportTexto = true;
};
// activeModule 0: no module window is active.
TImportExportStates ImportExportStates(bool hasQuery, bool isEmpty, int activeModule);
bool EmailActionsEnabled(bool hasQuery, bool isEmpty);

// The history menu's report item: an active child whose query has records
// and whose record has history entries.
bool HistoryReportEnabled(bool hasActiveChild, bool hasRecords, std::optional<double> numHistoriales);

struct TFavouriteMenuStates {
    bool Record = false, Group = false;
};
// The group can be added when the module keeps a group pointer (contacts
// and cards) and the record's group is above 0.
TFavouriteMenuStates FavouriteMenuStates(bool hasRecords, int module, std::optional<std::int64_t> group);

// The document, image and spreadsheet menus of the record forms.
struct TContentMenuStates {
    bool View = false, Edit = false, Delete = false, Print = false, Add = false;
};
TContentMenuStates DocumentMenuStates(bool hasRecords, bool documentNull);
TContentMenuStates ImageMenuStates(bool hasRecords, bool imageEmpty);
TContentMenuStates SheetMenuStates(bool hasRecords, bool hasSheet);

// The memo menu over a control.
struct TMemoControlState {
    bool DataAware = false;   // a data-aware memo or rich-edit
    bool Browsing = true;     // its dataset is browsing (not edited or inserted)
    bool ReadOnly = false;
    bool Enabled = true;
    bool CanUndo = false;
    bool HasSelection = false;
    bool ClipboardHasText = false;
};
struct TMemoMenuStates {
    bool Undo = false, Cut = false, Copy = false, Paste = false, Delete = false, Spell = false;
};
bool MemoEditable(const TMemoControlState& memo);
TMemoMenuStates MemoMenuStates(const TMemoControlState& memo);
// What the memo's delete removes: the selection, else the carriage return
// and line feed after the caret together, else the one character after it
// (positions in UTF-16 units; length 0 at the end of the text).
struct TTextRange {
    int Start = 0, Length = 0;
    bool operator==(const TTextRange&) const = default;
};
TTextRange MemoDeleteRange(std::u16string_view text, int caret, int selectionLength);

// Links in documents. ----------------------------------------------------

// The address a document link may open: web ("http:", "https:", "www."),
// FTP and mail addresses ("mailto:" or a bare "name@host", without extra
// headers); empty for anything else (programs, paths, "file:" URIs,
// options). A link never starts a program.
std::string OpenableLinkAddress(std::string_view text);

// Print styles and pictures. ---------------------------------------------

struct TPrintStyle {
    std::string_view Name;
    std::string_view DesignCaption;
    int Paper;           // the paper number of the style
    int WidthMicrons;    // portrait paper size, thousandths of a millimetre
    int HeightMicrons;
    bool Landscape;
};
inline constexpr int kPrintMarginMicrons = 12700;
inline constexpr int kPrintHeaderFooterMicrons = 6350;
std::span<const TPrintStyle> PrintStyles();
// The caption shown for a design caption: the first "Vertical" becomes
// "Portrait", the first "Apaisado" "Paysage" and the first "Carta" "Carte",
// each found without regard to case.
std::string FrenchPrintStyleCaption(std::string_view designCaption);

// The index of a module's picture in the module image lists; -1 (no
// picture) outside 1..6.
int ModuleImageIndex(int module);

// Value lists of other dialogs. ------------------------------------------

// The papers of report pages by index (cbPapelImp), the sound bit rates in
// kbit/s (cbBitRate) and the sample rates in Hz (cbSampleRate), each in the
// order the dialogs list them.
const std::vector<std::string>& PaperList();
const std::vector<std::string>& BitRates();
const std::vector<std::string>& SampleRates();

}  // namespace vesora

namespace vesora::Comun {
// Features that an edition may leave out are all present in this one.
inline bool AllowOptionalFeature() { return true; }
}  // namespace vesora::Comun

// The rules of the history windows and of the history entry editor, apart
// from any widget: how the filters of the per-record and the whole-history
// windows combine, what the editor calls itself and checks before it posts,
// and how the delayed spreadsheet load waits for the cursor to rest.
//
// A parent record is named by its module and its id together: ids repeat
// across modules (contact 15 and card 15), and names may repeat as well, so
// neither the id nor the name alone tells two parents apart.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/date_time.h"

namespace vesora::Historial {

// Module numbers of the records that own history entries.
constexpr int kFirstParentModule = 2;
constexpr int kLastParentModule = 6;

struct TParentRef {
    int Module = 0;
    int RecordId = 0;
    bool operator==(const TParentRef&) const = default;
};

// Wraps each non-empty part in parentheses and joins them with " and ".
std::string JoinFilterParts(const std::vector<std::string>& parts);
// "(pFuncion = m) and (pRegistro = id)"; the module masked to its low seven bits.
std::string OwnerFilter(int module, int recordId);

// The filter of the history window of one record: its owner, the group
// chosen in the group combo, the user's condition.
struct TRecordHistoryFilter {
    std::string Base;
    std::optional<int> Group;
    std::string User;
    std::string Text() const;
};

// The filter of the whole-history window. Choosing a module drops a parent
// of another module first, so that the list is never emptied by a parent
// the module filter hides.
class TWholeHistoryFilter {
public:
    void ChooseModule(int module);
    void ClearModule() { module_.reset(); }
    void ChooseParent(const TParentRef& parent) { parent_ = parent; }
    void ClearParent() { parent_.reset(); }
    void ChooseGroup(int group) { group_ = group; }
    void ClearGroup() { group_.reset(); }
    void SetUser(const std::string& condition) { user_ = condition; }

    const std::optional<int>& Module() const { return module_; }
    const std::optional<TParentRef>& Parent() const { return parent_; }
    const std::optional<int>& Group() const { return group_; }
    const std::string& User() const { return user_; }

    // The filter of the history; listed tells whether the chosen parent is
    // still in the parents list (a parent no longer listed gives no part).
    std::string Text(const std::function<bool(const TParentRef&)>& listed) const;
    // The filter of the parents list: only the chosen module's records.
    std::string ParentsListFilter() const;
    // Where a new entry goes: the chosen parent while the list offers it.
    // Without one, adding is not offered.
    std::optional<TParentRef> AddTarget(const std::function<bool(const TParentRef&)>& listed) const;

private:
    std::optional<int> module_;
    std::optional<TParentRef> parent_;
    std::optional<int> group_;
    std::string user_;
};

// --- Entry editor -----------------------------------------------------------------------------

enum class TEntryMode { View = 0, Edit = 1, Add = 2, Delete = 3 };

// "Afficher historique de "Martin"", "Copier historique de ...".
std::string EntryCaption(TEntryMode mode, bool copying, const std::string& parent);

// The time of day typed in the time edit ("hh:nn", 24 hours); nothing when
// the text is no valid time ("25:00", "1_:30").
std::optional<TDateTime> ParseEntryTime(const std::string& text);
// "hh:nn" of a date-time.
std::string EntryTimeText(TDateTime value);

// What the editor checks before it posts, in the order it checks it.
struct TEntryInput {
    bool GroupChosen = false;
    std::string Description;
    std::optional<TDateTime> Date;
    std::string Time;
};
// The name of the first control whose value is missing or wrong
// ("luGrupo", "edDescripcion", "edFecha", "edHora"), empty when all pass.
std::string FirstFailedCheck(const TEntryInput& input);
// Whether OK may be pressed: never in view mode, always in delete mode,
// else once a group and a description are given.
bool CanAccept(TEntryMode mode, bool groupChosen, const std::string& description);
// The stored date and time: the date part of date, the time of day of time.
TDateTime EntryDateTime(TDateTime date, TDateTime time);

constexpr const char* kEmptyFieldText = "On ne peut pas laisser ce champ vide";
constexpr const char* kEmptyFieldTitle = "Attention";

// --- Information panel -----------------------------------------------------------------------------

// The page and height of a window's information panel, whose last page is
// "&Ninguna". Choosing it remembers the height and collapses the panel;
// another page on a collapsed panel gives the remembered height back. A
// page outside the menu changes nothing.
struct TInfoPanel {
    int Pages = 7;
    int Page = 0;
    int Height = 0;
    int Remembered = 0;

    void Select(int page);
    bool Collapsed() const { return Page == Pages - 1; }
    // The height the window's settings keep.
    int StoredHeight() const { return Collapsed() ? Remembered : Height; }
};

// --- Delayed spreadsheet load -------------------------------------------------------------------

// The sheet of the current entry is loaded once the cursor has rested on it
// for one timer period: every scroll restarts the wait, and a timer that
// fires on another entry than the one it waited for waits again.
class TDelayedSheetLoad {
public:
    struct TState {
        bool Shown = false;
        bool Browsing = false;
        bool SheetPageActive = false;
        bool ControlsEnabled = true;
        int CurrentId = 0;
    };
    std::function<void()> StartTimer;  // (re)starts the one-shot period
    std::function<void()> StopTimer;
    std::function<void()> ClearSheet;
    std::function<void(int id)> Load;  // loads or empties the entry's sheet

    // After a scroll: the sheet waits for the cursor to rest, or no wait at all.
    void AfterScroll(const TState& state);
    // The period has passed. Errors of the load are swallowed.
    void TimerFired(const TState& state);

private:
    int scheduled_ = 0;
};

}  // namespace vesora::Historial

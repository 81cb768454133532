// The history windows' filters, the entry editor's checks and the delayed
// sheet load.
#include "modules/notes/history_rules.h"

#include <cctype>

#include "platform/os/formatting.h"

namespace vesora::Historial {

namespace {

// Holds the history windows' decisions apart from datasets and controls: state comes in as
// arguments or members, and results go out as texts, values or callbacks. Filter texts are
// assembled from optional parts by JoinFilterParts. The entry checks share Blank and
// ParseEntryTime, and TDelayedSheetLoad puts a timer between scrolling and loading a sheet.
std::string Number(int value) { return std::to_string(value); }

bool Blank(const std::string& text) {
    // The unsigned type matters: isspace is undefined for negative values, which accented bytes
    // could give as plain char.
    for (unsigned char c : text)
        if (!std::isspace(c)) return false;
    return true;
}

}  // namespace

// Empty parts are skipped, so callers can pass unset criteria as they are: "a = 1", "" and "b = 2"
// give "(a = 1) and (b = 2)". With no part left the result is empty.
std::string JoinFilterParts(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += " and ";
        joined += "(" + part + ")";
    }
    return joined;
}

std::string OwnerFilter(int module, int recordId) {
    // Only the low seven bits of module are compared, so 130 (0x82) filters as 2.
    return "(pFuncion = " + Number(module & 0x7F) + ") and (pRegistro = " + Number(recordId) + ")";
}

std::string TRecordHistoryFilter::Text() const {
    return JoinFilterParts({Base, Group ? "pGrupo = " + Number(*Group) : std::string(), User});
}

void TWholeHistoryFilter::ChooseModule(int module) {
    // A parent of another module would contradict the module condition and match no row, so it is
    // dropped.
    if (parent_ && parent_->Module != module) parent_.reset();
    module_ = module;
}

std::string TWholeHistoryFilter::Text(const std::function<bool(const TParentRef&)>& listed) const {
    std::string parent;
    // An unlisted parent is left out of the filter but stays stored, and counts again once listed
    // reports it.
    if (parent_ && listed(*parent_)) parent = OwnerFilter(parent_->Module, parent_->RecordId);
    return JoinFilterParts({module_ ? "pFuncion = " + Number(*module_) : std::string(), parent,
                            group_ ? "pGrupo = " + Number(*group_) : std::string(), user_});
}

std::string TWholeHistoryFilter::ParentsListFilter() const {
    return module_ ? "IdFuncion = " + Number(*module_) : std::string();
}

std::optional<TParentRef> TWholeHistoryFilter::AddTarget(
    const std::function<bool(const TParentRef&)>& listed) const {
    // The same test as in Text, so a parent that does not narrow the list is not offered as a
    // target either.
    if (parent_ && listed(*parent_)) return parent_;
    return std::nullopt;
}

std::string EntryCaption(TEntryMode mode, bool copying, const std::string& parent) {
    const char* verb = "Afficher ";
    switch (mode) {
        case TEntryMode::View: verb = "Afficher "; break;
        case TEntryMode::Edit: verb = "Éditer "; break;
        case TEntryMode::Add: verb = copying ? "Copier " : "Ajouter "; break;
        case TEntryMode::Delete: verb = "Supprimer "; break;
    }
    return std::string(verb) + "historique de \"" + parent + "\"";
}

std::optional<TDateTime> ParseEntryTime(const std::string& text) {
    // The length is fixed at five, so "09:30" passes and "9:30" does not. "12:75" passes the digit
    // test and is left to TryEncodeTime.
    if (text.size() != 5 || text[2] != ':') return std::nullopt;
    for (int i : {0, 1, 3, 4})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    const int hour = (text[0] - '0') * 10 + (text[1] - '0');
    const int minute = (text[3] - '0') * 10 + (text[4] - '0');
    TDateTime time = 0;
    if (!TryEncodeTime(hour, minute, 0, 0, time)) return std::nullopt;
    return time;
}

std::string EntryTimeText(TDateTime value) { return FormatDateTime("hh\":\"nn", value); }

std::string FirstFailedCheck(const TEntryInput& input) {
    // The order of the tests decides which control is named when several inputs fail; an empty
    // result means they all passed.
    if (!input.GroupChosen) return "luGrupo";
    if (Blank(input.Description)) return "edDescripcion";
    if (!input.Date) return "edFecha";
    if (!ParseEntryTime(input.Time)) return "edHora";
    return {};
}

bool CanAccept(TEntryMode mode, bool groupChosen, const std::string& description) {
    if (mode == TEntryMode::View) return false;
    if (mode == TEntryMode::Delete) return true;
    // Date and time are not looked at here; FirstFailedCheck covers them.
    return groupChosen && !Blank(description);
}

TDateTime EntryDateTime(TDateTime date, TDateTime time) {
    // The day comes from one value and the time from the other: 45000.9 and 0.25 give 45000.25.
    const double day = static_cast<double>(static_cast<long long>(date));
    const double fraction = time - static_cast<double>(static_cast<long long>(time));
    return day + fraction;
}

void TDelayedSheetLoad::AfterScroll(const TState& state) {
    if (state.Browsing && state.SheetPageActive) {
        if (ClearSheet) ClearSheet();
        // Remembers which row the timer was started for, so TimerFired can tell whether the cursor
        // has moved since.
        scheduled_ = state.CurrentId;
        if (StartTimer) StartTimer();
    } else if (StopTimer) {
        StopTimer();
    }
}

void TDelayedSheetLoad::TimerFired(const TState& state) {
    try {
        if (StopTimer) StopTimer();
        if (!state.Shown || !state.Browsing || !state.SheetPageActive || !state.ControlsEnabled) return;
        // On a different row the wait starts over for that row instead of loading at once.
        if (state.CurrentId != scheduled_) {
            scheduled_ = state.CurrentId;
            if (StartTimer) StartTimer();
            return;
        }
        if (Load) Load(state.CurrentId);
    } catch (...) {
    }
}

void TInfoPanel::Select(int page) {
    if (page < 0 || page >= Pages || page == Page) return;
    if (page == Pages - 1) {
        // Only a positive height is remembered, so a zero cannot overwrite the one to restore.
        // From 200, the last page stores 200 and sets 0; another page then brings 200 back if the
        // panel is collapsed.
        if (Height > 0) Remembered = Height;
        Height = 0;
    } else if (Collapsed()) {
        Height = Remembered;
    }
    Page = page;
}

}  // namespace vesora::Historial

/*
 * Keeps the flags and times behind a document's save commands, autosave timer and caption, beside
 * free functions for undo depth, link clicks and recovery copies. A change raises modified and
 * pending together; an autosave lowers pending alone, so the document still counts as modified,
 * and ResetSaved lowers all the flags. AutosaveTick only reads the state: Autosave is the call
 * that records a written copy. The caller passes the present time in, so nothing here reads a
 * clock.
 */
#include "modules/notes/doc_editor_state.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace vesora::notes {

namespace {

// Counts from a fixed calendar day, so differences hold across month and year ends: 23:59 on 31
// December to 00:01 on 1 January gives 2.
double Minutes(const ui::LocalDateTime& t) {
    using namespace std::chrono;
    sys_days date = year_month_day(year(t.Year), month(unsigned(t.Month)), day(unsigned(t.Day)));
    double days = double(date.time_since_epoch().count());
    return days * 1440.0 + t.Hour * 60.0 + t.Minute + t.Second / 60.0 + t.Millisecond / 60000.0;
}

std::string Format(const char* pattern, int n) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, n);
    return buffer;
}

}  // namespace

void TUndoDepth::Added(int available) {
    // Undo never goes below the floor, so a history shorter than that was
    // emptied (a new document, a load): it counts from nothing again.
    if (available <= floor_) floor_ = 0;
    // With 13 steps the floor becomes 3, leaving ten in reach. Undoing to 8 and adding one gives
    // 9, and max keeps the floor at 3, so older steps do not come back.
    floor_ = std::max(floor_, available - kSteps);
}

bool SaveAsksFormatQuestion(const std::string& fileName) {
    auto slash = fileName.find_last_of('/');
    auto dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "a.b/notes" has no extension and gets
    // the question.
    std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : fileName.substr(dot);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext.find(".rtf") == std::string::npos && ext.find(".txt") == std::string::npos;
}

TLinkAction ClassifyLink(const std::string& href, const std::vector<std::string>& bookmarks) {
    // Bookmarks are compared first, exactly and without the leading '#', so a bookmark wins over
    // an address of the same spelling.
    std::string name = !href.empty() && href[0] == '#' ? href.substr(1) : href;
    for (const std::string& b : bookmarks)
        if (b == name) return {TLinkAction::Bookmark, b};
    std::string lower = href;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Only the prefix test ignores case; the address goes out as written. One holding a space, tab
    // or line break is not opened.
    for (const char* scheme : {"http://", "https://", "mailto:"})
        if (lower.rfind(scheme, 0) == 0 && href.find_first_of(" \t\r\n") == std::string::npos)
            return {TLinkAction::Open, href};
    if (lower.rfind("www.", 0) == 0 && href.find_first_of(" \t\r\n") == std::string::npos)
        return {TLinkAction::Open, "https://" + href};
    return {};
}

int MinutesBetween(const ui::LocalDateTime& a, const ui::LocalDateTime& b) {
    return int(std::lround(Minutes(b) - Minutes(a)));
}

int AutosaveMinutesOfInterval(int milliseconds) {
    for (int m : {2, 5, 10, 15, 20, 25, 30})
        if (milliseconds == m * 60000) return m;
    return 0;
}

std::string AutosaveMenuCaption(int minutes) {
    return minutes > 0 ? Format("Auto sauve (%d min)", minutes) : "Auto sauve (désactivé)";
}

bool TDocEditorState::MarkModified(const ui::LocalDateTime& now) {
    bool first = !modified_;
    // Later changes leave the first time alone, so the caption counts from the oldest unsaved
    // change.
    if (first) firstModified_ = now;
    modified_ = true;
    pending_ = true;
    return first;
}

void TDocEditorState::ResetSaved() {
    modified_ = false;
    pending_ = false;
    autosaved_ = false;
}

void TDocEditorState::Autosave(const ui::LocalDateTime& now) {
    pending_ = false;
    autosaved_ = true;
    lastAutosave_ = now;
}

TAutosaveStep TDocEditorState::AutosaveTick(bool editorActive) const {
    if (!pending_) return TAutosaveStep::Rearm;
    return editorActive ? TAutosaveStep::Save : TAutosaveStep::RetryLater;
}

bool TDocEditorState::CanSave(bool fileExists) const {
    return !hasSource_ && !ReadOnly() && fileExists && modified_;
}

bool TDocEditorState::CanSaveExit(bool fileExists) const {
    if (hasSource_) return !ReadOnly() && modified_;
    return CanSave(fileExists);
}

std::string TDocEditorState::Caption(const ui::LocalDateTime& now) {
    std::string caption;
    if (hasSource_) {
        caption = ReadOnly() ? "Voir le document en BD" : "Éditer le document en BD";
        if (!captionText_.empty()) caption += " [" + captionText_ + "]";
    } else {
        caption = "Éditer le document sur disque";
        if (!captionText_.empty()) caption += " " + captionText_;
        if (!fileName_.empty()) caption += " [" + fileName_ + "]";
    }
    if (autosaved_) {
        int n = MinutesBetween(lastAutosave_, now);
        if (pending_ && n > 0) {
            caption += Format(" - (auto enregistré il y a %d min.)", n);
        } else {
            caption += " - (auto enregistré)";
            // While the copy is current its time moves with each caption. A copy of 10:00
            // captioned at 10:05, changed at 10:06 and captioned at 10:08 reads 3 minutes, not 8.
            if (!pending_) lastAutosave_ = now;
        }
    } else if (modified_) {
        int n = MinutesBetween(firstModified_, now);
        caption += n <= 0 ? " - (modifié)" : Format(" - (modifié il y a %d min)", n);
    }
    return caption;
}

void OfferRecovery(const std::string& recoveryPath, const TRecoveryHooks& hooks) {
    std::error_code ec;
    if (!std::filesystem::exists(recoveryPath, ec)) return;
    // Oui followed by a cancelled dialog or a failed copy asks again; only a refusal or a
    // successful copy ends the loop.
    while (hooks.AskSave()) {
        std::optional<std::string> target = hooks.ChooseFile();
        if (target && hooks.Copy(recoveryPath, *target)) break;
    }
    std::filesystem::remove(recoveryPath, ec);
}

}  // namespace vesora::notes

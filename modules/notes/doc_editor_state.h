// The document editor's state without its window: the modified and autosave
// flags, the caption they produce, which save commands are open, what an
// autosave tick does, and the offer of a recovery copy left by an editor
// that did not close. The window applies what these rules decide.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/clock.h"

namespace vesora::notes {

// Editor modes: 0 view, 1 edit, 2 add, 3 delete.
inline bool IsReadOnlyMode(int mode) { return mode == 0 || mode == 3; }

// The autosave items' minutes; any other interval is "Désactivé" (0).
int AutosaveMinutesOfInterval(int milliseconds);
// "Auto sauve (5 min)" or "Auto sauve (désactivé)".
std::string AutosaveMenuCaption(int minutes);

enum class TAutosaveStep {
    Rearm,      // nothing pending: arm again with the chosen interval
    RetryLater, // pending, but another window is active: retry in 10 s
    Save,       // write the recovery copy now
};
inline constexpr int kAutosaveRetryMs = 10000;
inline constexpr int kCaptionTimerMs = 60000;

class TDocEditorState {
public:
    TDocEditorState(int mode, bool hasSource, std::string captionText)
        : mode_(mode), hasSource_(hasSource), captionText_(std::move(captionText)) {}

    bool ReadOnly() const { return IsReadOnlyMode(mode_); }
    bool Modified() const { return modified_; }
    bool Autosaved() const { return autosaved_; }
    bool Pending() const { return pending_; }

    // The control's last file name (disk documents).
    void SetFileName(std::string name) { fileName_ = std::move(name); }
    const std::string& FileName() const { return fileName_; }

    // A change of the document. True on the first one (the caption timer
    // starts and the commands are recomputed).
    bool MarkModified(const ui::LocalDateTime& now);
    // Saved: nothing modified, nothing pending, no recovery copy.
    void ResetSaved();
    // The recovery copy was written.
    void Autosave(const ui::LocalDateTime& now);

    // What a tick of the autosave timer does.
    TAutosaveStep AutosaveTick(bool editorActive) const;

    // "Enregistrer" and "Enregistrer et quitter".
    bool CanSave(bool fileExists) const;
    bool CanSaveExit(bool fileExists) const;

    // The window caption at now; also stamps the autosave time when the copy
    // is current, as the caption's "(auto enregistré)" says.
    std::string Caption(const ui::LocalDateTime& now);

private:
    int mode_;
    bool hasSource_;
    std::string captionText_, fileName_;
    bool modified_ = false, pending_ = false, autosaved_ = false;
    ui::LocalDateTime firstModified_, lastAutosave_;
};

// How far back undo reaches in one layer: its last kSteps steps. Older steps
// stay in the document's history, out of reach.
class TUndoDepth {
public:
    static constexpr int kSteps = 10;
    // A step was added; available is the count of steps undoable now.
    void Added(int available);
    bool CanUndo(int available) const { return available > floor_; }

private:
    int floor_ = 0;  // the steps at or below it are out of reach
};

// "Enregistrer" over a file asks first when its extension is neither
// ".rtf" nor ".txt" (the file would change format).
bool SaveAsksFormatQuestion(const std::string& fileName);

// What a click on a link in a document does: jump to a bookmark of that
// name, open a web or mail address through the desktop, or nothing. A link
// naming a program or a local path never starts anything.
struct TLinkAction {
    enum Kind { None, Bookmark, Open } kind = None;
    std::string Target;  // the bookmark's name, or the address to open
};
TLinkAction ClassifyLink(const std::string& href, const std::vector<std::string>& bookmarks);

// Whole minutes from a to b, rounded.
int MinutesBetween(const ui::LocalDateTime& a, const ui::LocalDateTime& b);

// The offer of a recovery copy left by an editor that did not close: asked
// while the file exists, again when the user cancels the file dialog or
// refuses the copy; the copy is deleted at the end whatever the answers.
struct TRecoveryHooks {
    std::function<bool()> AskSave;                          // the question; true for Oui
    std::function<std::optional<std::string>()> ChooseFile; // the save dialog; none when cancelled
    std::function<bool(const std::string& from, const std::string& to)> Copy;  // false when refused or failed
};
void OfferRecovery(const std::string& recoveryPath, const TRecoveryHooks& hooks);

}  // namespace vesora::notes

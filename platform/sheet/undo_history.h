// The book's undo and redo history. An action is a named group of changes
// to one sheet: the cells it touched (saved before and after) or, for a
// structural change, the whole sheet. Undoing puts the "before" states back,
// redoing the "after" states; a new action empties the redo list. The oldest
// actions fall off past the limit.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sheet/workbook.h"

namespace vesora::sheet {

class TUndoHistory {
public:
    explicit TUndoHistory(TWorkbook& book, size_t limit = 100) : book_(book), limit_(limit) {}

    // Opens an action on a sheet; changes are then announced with Keep or
    // KeepSheet before they are made, and the action closed with End.
    void Begin(std::string name, int sheet);
    void Keep(int row, int col);
    void KeepSheet();
    void End();
    // Drops the open action without recording it (nothing was changed).
    void Cancel() { open_.reset(); }

    // Undoes or redoes up to `count` actions; returns how many were.
    int Undo(int count = 1);
    int Redo(int count = 1);
    // Names of the actions, the most recent first.
    std::vector<std::string> UndoNames() const;
    std::vector<std::string> RedoNames() const;
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    void Clear() { undo_.clear(), redo_.clear(), open_.reset(); }

private:
    struct TAction {
        std::string Name;
        int Sheet = 0;
        std::map<std::pair<int, int>, std::pair<TCell, TCell>> Cells;  // before, after
        std::unique_ptr<TSheet> Before, After;
    };
    void Apply(TAction& action, bool undo);

    TWorkbook& book_;
    size_t limit_;
    std::unique_ptr<TAction> open_;
    std::deque<std::unique_ptr<TAction>> undo_, redo_;
};

// A copy of a sheet whose formulas are its own.
std::unique_ptr<TSheet> CopySheet(const TSheet& sheet);

}  // namespace vesora::sheet

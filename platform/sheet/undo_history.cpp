// Recording and replaying the actions of the undo history.
#include "platform/sheet/undo_history.h"

namespace vesora::sheet {

namespace {

// Saved states hold formula objects of their own, so a later edit to a formula in the book cannot
// reach into the history. An edit runs Begin, then Keep or KeepSheet before the change, then End,
// which reads the after state from the book itself. Undo and Redo pass actions between two lists
// that have the latest at the front, and Apply copies the stored states into the book.
TCell OwnCopy(const TCell& cell) {
    TCell copy = cell;
    if (copy.Formula) copy.Formula = std::make_shared<TFormula>(*copy.Formula);
    return copy;
}

TCell CellAt(const TSheet& sheet, int row, int col) {
    const TCell* c = sheet.Find(row, col);
    return c ? OwnCopy(*c) : TCell{};
}

// An empty state erases the cell rather than storing a blank one, which lets Erase trim the
// storage.
void PutCell(TSheet& sheet, int row, int col, const TCell& cell) {
    if (cell.Empty()) sheet.Erase(row, col);
    else sheet.At(row, col) = OwnCopy(cell);
}

}  // namespace

std::unique_ptr<TSheet> CopySheet(const TSheet& sheet) {
    auto copy = std::make_unique<TSheet>(sheet);
    copy->ForEachMutable([](int, int, TCell& cell) {
        if (cell.Formula) cell.Formula = std::make_shared<TFormula>(*cell.Formula);
    });
    return copy;
}

void TUndoHistory::Begin(std::string name, int sheet) {
    open_ = std::make_unique<TAction>();
    open_->Name = std::move(name);
    open_->Sheet = sheet;
}

void TUndoHistory::Keep(int row, int col) {
    if (!open_ || open_->Before) return;
    auto key = std::make_pair(row, col);
    // The first call for a cell wins, since a later one in the same action could find a value
    // already changed.
    if (!open_->Cells.count(key)) open_->Cells[key].first = CellAt(book_.Sheet(open_->Sheet), row, col);
}

void TUndoHistory::KeepSheet() {
    if (!open_ || open_->Before) return;
    open_->Cells.clear();
    open_->Before = CopySheet(book_.Sheet(open_->Sheet));
}

void TUndoHistory::End() {
    if (!open_) return;
    const TSheet& sheet = book_.Sheet(open_->Sheet);
    if (open_->Before) open_->After = CopySheet(sheet);
    for (auto& [key, states] : open_->Cells) states.second = CellAt(sheet, key.first, key.second);
    undo_.push_front(std::move(open_));
    redo_.clear();
    while (undo_.size() > limit_) undo_.pop_back();
}

void TUndoHistory::Apply(TAction& action, bool undo) {
    if (action.Sheet >= book_.SheetCount()) return;
    if (action.Before) {
        // The book gets a copy so that the stored state stays intact for the next pass. The former
        // sheet object is destroyed, so references to it do not survive.
        book_.Sheets[action.Sheet] = CopySheet(undo ? *action.Before : *action.After);
        return;
    }
    TSheet& sheet = book_.Sheet(action.Sheet);
    for (auto& [key, states] : action.Cells) PutCell(sheet, key.first, key.second, undo ? states.first : states.second);
}

int TUndoHistory::Undo(int count) {
    int done = 0;
    for (; done < count && !undo_.empty(); ++done) {
        Apply(*undo_.front(), true);
        redo_.push_front(std::move(undo_.front()));
        undo_.pop_front();
    }
    return done;
}

int TUndoHistory::Redo(int count) {
    int done = 0;
    for (; done < count && !redo_.empty(); ++done) {
        Apply(*redo_.front(), false);
        // No trimming is needed: Undo and Redo only move actions, so both lists together hold no
        // more than End left.
        undo_.push_front(std::move(redo_.front()));
        redo_.pop_front();
    }
    return done;
}

std::vector<std::string> TUndoHistory::UndoNames() const {
    std::vector<std::string> names;
    for (const auto& a : undo_) names.push_back(a->Name);
    return names;
}

std::vector<std::string> TUndoHistory::RedoNames() const {
    std::vector<std::string> names;
    for (const auto& a : redo_) names.push_back(a->Name);
    return names;
}

}  // namespace vesora::sheet

// Saved layouts of the grid library: the text that stores a table view or a
// record view, and restoring a view from it.
//
// A table view's text holds its columns (name, place, width, visibility,
// sort, group, alignments, the class of their editor properties), its
// filter, its summaries, the footer and group-by box settings, and the extra
// properties its own and its columns' stored-property handlers name.
// Restoring makes the columns the text names that the view lacks (the
// view's stored-column handler sees each new one), deletes the columns the
// text does not name, and gives the extra properties back to the handlers.
// A record view's text holds its rows (kind, parent, place, visibility,
// folding, fields); restoring makes the rows it lacks and deletes none.
//
// Texts are read defensively: unknown sections and keys are skipped, every
// count, width, rank and line limit is bounded, and a value that does not
// read keeps the view's own. A text without the view's section raises
// ELayoutError, so that the caller can fall back to another layout.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vesora::grid {

class TGridTableView;
class TRecordView;

class ELayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kMaxStoredColumns = 500;
inline constexpr int kMaxStoredRows = 1000;
inline constexpr int kMaxStoredWidth = 10000;

std::string StoreViewLayout(const TGridTableView& view);
void RestoreViewLayout(TGridTableView& view, std::string_view text);

std::string StoreRecordViewLayout(const TRecordView& view);
void RestoreRecordViewLayout(TRecordView& view, std::string_view text);

}  // namespace vesora::grid

// The rules of the news window, editor and report that need no display: the
// date filters, the purges of expired items, the editor's validation and the
// report's date range, filter and title. Every date written into a filter
// or statement is quoted ('yyyy-mm-dd'): unquoted, 2012-05-31 would be read
// as a subtraction.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/os/date_time.h"

namespace vesora {
class TDataSet;
}

namespace vesora::Noticias {

inline constexpr int kFilterCount = 14;

// The texts of the filter combo box, in item order.
const std::vector<std::string>& FilterTexts();
// The filter of item 0..13 on the given day; empty for any other item.
std::string FilterFor(int item, TDateTime today);

// The statement run when the window first shows: expired items marked for
// deletion go.
std::string PurgeStatement(TDateTime today);
// The statement of the explicit command: every expired item goes.
std::string DeleteExpiredStatement(TDateTime today);

// --- Editor -------------------------------------------------------------------------------------------------
enum class TNewsField { None, Description, Date, Expiry };
struct TNewsCheck {
    TNewsField Focus = TNewsField::None;  // None: the item may be stored
    std::string Message;
};
// The description, the date and the expiry as typed (no value for a blank date).
TNewsCheck ValidateNews(const std::string& description, std::optional<TDateTime> date,
                        std::optional<TDateTime> expiry, TDateTime today);
// The editor's caption for a mode (0 view, 1 edit, 2 add or copy, 3 delete).
std::string EditorCaption(int mode, bool copying);

// --- Report -------------------------------------------------------------------------------------------------
// The first and last dates the report can cover: the smallest and largest
// Fecha among the rows the table shows (its filter applied). None without rows.
struct TDateRange {
    TDateTime First = 0;
    TDateTime Last = 0;
};
std::optional<TDateRange> AvailableDates(TDataSet& news);
// The table's filter narrowed to a date range, the current filter kept.
std::string NarrowedFilter(const std::string& currentFilter, TDateTime start, TDateTime end);
// The report's title. filterText: the window's chosen filter, empty for none;
// range: the narrowed range, none when the full range is printed.
std::string ReportTitle(const std::string& filterText, const std::optional<TDateRange>& range, bool summary);

}  // namespace vesora::Noticias

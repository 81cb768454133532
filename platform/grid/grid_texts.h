// The texts the grid library shows: messages, the column header's menu, the
// filter's operators and value items, the filter dialogs, the navigator's
// hints, the field chooser and the page fields of printed grids. Each has an
// id and an English default; a program replaces any of them once at start
// (SetGridText) and every later request returns the replacement. Texts may
// hold "%s" and "%d" placeholders and "&" accelerator marks as the defaults
// do.
#pragma once

#include <string>
#include <string_view>

namespace vesora::grid {

// Keeps each text's id and English default in one list, expanded with a different X for each use:
// here into the enumerators of TGridText, in grid_texts.cpp into the tables of defaults and names.
// All follow the order of the list, so an id's number is also its index in the tables. GridText
// reads the current texts, which SetGridText and ResetGridTexts change, while GridTextDefault and
// GridTextName read fixed tables. Comments inside the list must be block comments: the backslashes
// join its lines into one, so a line comment would swallow the entries after it.
#define VESORA_GRID_TEXTS(X)                                                                         \
    /* Grid messages */                                                                              \
    X(ConfirmCaption, "Confirm")                                                                     \
    X(DeleteRecordQuestion, "Delete record?")                                                        \
    X(NoDataToDisplay, "<No data to display>")                                                       \
    X(FilterIsEmpty, "<Filter is Empty>")                                                            \
    X(CustomizationCaption, "Customization")                                                         \
    X(CustomizationColumns, "Columns")                                                               \
    X(GroupByBoxCaption, "Drag a column header here to group by that column")                        \
    X(FilterCustomizeButton, "Customize...")                                                         \
    X(ColumnsQuickCustomizationHint, "Click here to show/hide/move columns")                         \
    X(CannotCreateExportFile, "Can't create the export output file")                                 \
    X(SummaryHint, "%s for %s is %s")                                                                \
    /* Column header menu */                                                                         \
    X(MenuNoneAlignment, "None")                                                                     \
    X(MenuSortAscending, "Sort Ascending")                                                           \
    X(MenuSortDescending, "Sort Descending")                                                         \
    X(MenuClearSorting, "Clear Sorting")                                                             \
    X(MenuGroupByThisField, "Group By This Field")                                                   \
    X(MenuRemoveFromGrouping, "Remove from grouping")                                                \
    X(MenuGroupByBox, "Group By Box")                                                                \
    X(MenuAlignment, "Alignment")                                                                    \
    X(MenuAlignLeft, "Align Left")                                                                   \
    X(MenuAlignRight, "Align Right")                                                                 \
    X(MenuAlignCenter, "Align Center")                                                               \
    X(MenuRemoveThisColumn, "Remove This Column")                                                    \
    X(MenuFieldChooser, "Field Chooser")                                                             \
    X(MenuBestFit, "Best Fit")                                                                       \
    X(MenuBestFitAllColumns, "Best Fit (all columns)")                                               \
    X(MenuFooter, "Footer")                                                                          \
    X(MenuGroupFooters, "Group Footers")                                                             \
    X(MenuNoneSummary, "None")                                                                       \
    X(MenuSum, "Sum")                                                                                \
    X(MenuMin, "Min")                                                                                \
    X(MenuMax, "Max")                                                                                \
    X(MenuCount, "Count")                                                                            \
    X(MenuAverage, "Average")                                                                        \
    /* Filter operators */                                                                           \
    X(OperatorEqual, "equals")                                                                       \
    X(OperatorNotEqual, "does not equal")                                                            \
    X(OperatorLess, "is less than")                                                                  \
    X(OperatorLessEqual, "is less than or equal to")                                                 \
    X(OperatorGreater, "is greater than")                                                            \
    X(OperatorGreaterEqual, "is greater than or equal to")                                           \
    X(OperatorLike, "like")                                                                          \
    X(OperatorNotLike, "not like")                                                                   \
    X(OperatorBetween, "between")                                                                    \
    X(OperatorNotBetween, "not between")                                                             \
    X(OperatorInList, "in")                                                                          \
    X(OperatorNotInList, "not in")                                                                   \
    X(OperatorYesterday, "is yesterday")                                                             \
    X(OperatorToday, "is today")                                                                     \
    X(OperatorTomorrow, "is tomorrow")                                                               \
    X(OperatorLast7Days, "is last 7 days")                                                           \
    X(OperatorNext7Days, "is next 7 days")                                                           \
    X(OperatorPast, "is past")                                                                       \
    X(OperatorFuture, "is future")                                                                   \
    X(OperatorBlank, "is blank")                                                                     \
    X(OperatorNonBlank, "is not blank")                                                              \
    X(OperatorBeginsWith, "begins with")                                                             \
    X(OperatorEndsWith, "ends with")                                                                 \
    X(OperatorContains, "contains")                                                                  \
    X(OperatorNotContains, "does not contain")                                                       \
    X(FilterAnd, "and")                                                                              \
    X(FilterOr, "or")                                                                                \
    X(FilterNot, "not")                                                                              \
    X(FilterBlankValue, "blank")                                                                     \
    X(FilterItemAll, "(All)")                                                                        \
    X(FilterItemCustom, "(Custom...)")                                                               \
    X(FilterItemBlanks, "(Blanks)")                                                                  \
    X(FilterItemNonBlanks, "(NonBlanks)")                                                            \
    /* Filter dialogs */                                                                             \
    X(FilterBuilderAnd, "AND")                                                                       \
    X(FilterBuilderOr, "OR")                                                                         \
    X(FilterBuilderFilter, "Filter")                                                                 \
    X(FilterBuilderAddCondition, "Add &Condition")                                                   \
    X(FilterBuilderRemoveRow, "&Remove Row")                                                         \
    X(FilterBuilderShowRowsWhere, "Show rows where:")                                                \
    X(FilterBuilderCaption, "Filter builder")                                                        \
    X(FilterBuilderApply, "&Apply")                                                                  \
    X(CustomFilterCaption, "Custom Filter")                                                          \
    X(DialogOk, "OK")                                                                                \
    X(DialogCancel, "Cancel")                                                                        \
    /* Navigator hints */                                                                            \
    X(NavigatorFirst, "First record")                                                                \
    X(NavigatorPriorPage, "Prior page")                                                              \
    X(NavigatorPrior, "Prior record")                                                                \
    X(NavigatorNext, "Next record")                                                                  \
    X(NavigatorNextPage, "Next page")                                                                \
    X(NavigatorLast, "Last record")                                                                  \
    X(NavigatorInsert, "Insert record")                                                              \
    X(NavigatorAppend, "Append record")                                                              \
    X(NavigatorDelete, "Delete record")                                                              \
    X(NavigatorEdit, "Edit record")                                                                  \
    X(NavigatorPost, "Post edit")                                                                    \
    X(NavigatorCancel, "Cancel edit")                                                                \
    X(NavigatorRefresh, "Refresh")                                                                   \
    X(NavigatorSaveBookmark, "Save Bookmark")                                                        \
    X(NavigatorGotoBookmark, "Goto Bookmark")                                                        \
    X(NavigatorFilter, "Customize filter")                                                           \
    X(NavigatorRecordOf, "Record %d of %d")                                                          \
    /* Page fields of printed grids */                                                               \
    X(PageOfPages, "Page # of Pages #")                                                              \
    X(PageNumber, "Page #")                                                                          \
    X(TotalPages, "Total Pages")                                                                     \
    X(DateTimePrinted, "Date and Time Printed")                                                      \
    X(DatePrinted, "Date Printed")                                                                   \
    X(TimePrinted, "Time Printed")                                                                   \
    X(UserName, "User Name")                                                                         \
    X(MachineName, "Machine Name")

// The entries take no explicit values, so they count from zero in list order: ConfirmCaption is 0,
// DeleteRecordQuestion 1, NoDataToDisplay 2. Inserting or moving an entry renumbers those after
// it; the tables follow because they are built from the same list, but a number stored outside the
// program would then mean another text, while the name from GridTextName does not shift. Two
// entries may share an English text, as MenuNoneAlignment and MenuNoneSummary share "None", and
// are still replaced separately. An id may occur just once, since a repeated enumerator does not
// compile.
enum class TGridText {
// Keeps the id and drops the English text, so X(MenuSum, "Sum") becomes the enumerator MenuSum and
// a comma. The comma has to come from this macro, as the entries of the list have no separators of
// their own. In grid_texts.cpp the same id is turned into a string with #id, so a name from
// GridTextName is spelled exactly like its enumerator and renaming an id changes both. The helper
// is undefined right after use to keep it out of the files that include this header;
// VESORA_GRID_TEXTS stays defined because grid_texts.cpp expands it again.
#define VESORA_GRID_TEXT_ID(id, english) id,
    // The expansion ends in a comma, which lets Count follow as the next enumerator. Being last,
    // Count equals the number of entries: a list of three would number them 0 to 2 and make Count
    // 3. The arrays in grid_texts.cpp take their size from it, so it must stay behind the list and
    // have no value of its own. Count is a bound and not a text: a loop over the ids stops before
    // it.
    VESORA_GRID_TEXTS(VESORA_GRID_TEXT_ID)
#undef VESORA_GRID_TEXT_ID
        Count
};

// The text as registered, else its English default.
const std::string& GridText(TGridText id);
// Ignores replacements: after SetGridText(TGridText::MenuSum, "Total"), GridText returns "Total"
// and this still returns "Sum". The view points at a string literal, so it stays valid for the
// whole run and no later SetGridText or ResetGridTexts touches it. GridText differs in this too:
// it returns a reference to the stored string, whose content changes with the next replacement, so
// a caller that needs the text as it was must copy it.
std::string_view GridTextDefault(TGridText id);
// The id's name ("NoDataToDisplay").
std::string_view GridTextName(TGridText id);
// Overwrites the stored text whole and keeps it until the next call for the same id or
// ResetGridTexts. The text is taken as it comes: an empty one is stored and returned as empty,
// without falling back to the default, and placeholders are not compared with the default's. A
// replacement for NavigatorRecordOf should therefore keep its two "%d", and one for SummaryHint
// its three "%s" in the same order. There is no lock around the texts, so replacements belong
// before other threads start reading them. A view or character pointer taken earlier from
// GridText's string may dangle after the call.
void SetGridText(TGridText id, std::string text);
// Every text back to its default.
void ResetGridTexts();

}  // namespace vesora::grid

// Grid mode over SQL: a query-backed view holds only its window while the
// engine counts, sorts, filters, lists filter values and totals the footer.
// Every statement runs on the shared scratch query into "\memory\Bd" and is
// closed within the routine that runs it, so no two uses overlap.
//
// A view remembers, as properties of its own, the where and order lines it
// wrote into its query and the query's own lines they replaced: a line found
// as written means the query's own line is the remembered one; any other
// line is the query's own (the module rebuilt its query meanwhile).
#include <QVariant>
#include <algorithm>
#include <charconv>
#include <exception>
#include <cmath>
#include <cstdio>

#include "controls/grid_cursors.h"
#include "controls/info_cx_grid.h"
#include "controls/util_dev_express.h"
#include "foundation/message_boxes.h"
#include "foundation/text_utils.h"
#include "foundation/util_vdb.h"
#include "foundation/vdb_components.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/grid.h"
#include "platform/grid/table_view.h"
#include "platform/os/text_case.h"

namespace vesora::UtilDevExpress {

namespace {

// The double quotes are part of the text, because the name is pasted into the statements as it
// stands.
constexpr const char* kMemoryTable = "\"\\memory\\Bd\"";

// The lines a view wrote and the query's own lines, kept on the view.
constexpr const char* kOwnWhere = "vesoraOwnWhere";
// Kept exactly as put into the query: the handlers compare it with the query's present line to
// tell whether that line is theirs.
constexpr const char* kWrittenWhere = "vesoraWrittenWhere";
// Holds the whole line, "order by" included, whereas kOwnWhere holds only the condition without
// its keyword.
constexpr const char* kOwnOrder = "vesoraOwnOrder";
constexpr const char* kWrittenOrder = "vesoraWrittenOrder";
// Which handlers are installed on a view.
constexpr const char* kSortingOn = "vesoraSqlSorting";
// These flags record the installed state, so hooking a view twice the same way returns at once.
constexpr const char* kFilteringOn = "vesoraSqlFiltering";
constexpr const char* kSummariesOn = "vesoraSqlSummaries";

// A property that was never set reads as an empty text, which the handlers take as "nothing
// written yet".
std::string Property(const QObject& object, const char* name) {
    return object.property(name).toString().toStdString();
}
void SetProperty(QObject& object, const char* name, const std::string& value) {
    object.setProperty(name, QString::fromStdString(value));
}
bool Flag(const QObject& object, const char* name) { return object.property(name).toBool(); }

bool IsQuery(TDataSet* dataSet) { return dataSet != nullptr && bool(UtilVdb::SqlOf(*dataSet)); }

// The statement on the scratch query: set, opened, closed on every way out.
class TScratch {
public:
    // Closes the query first, since it is shared and its text is about to change. If Open throws,
    // the destructor does not run; the Close at the start of the next use deals with whatever
    // state is left.
    explicit TScratch(const std::vector<std::string>& lines) {
        query_ = SharedResources().AuxQuery;
        if (query_ == nullptr) throw std::runtime_error("Aucune requête de travail");
        query_->Close();
        UtilVdb::SqlOf(*query_)->SetSqlLines(lines);
        query_->Open();
    }
    // A failing Close is swallowed, as an exception leaving a destructor would end the program.
    ~TScratch() {
        try {
            query_->Close();
        } catch (...) {
        }
    }
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;
    TDataSet& operator*() const { return *query_; }
    TDataSet* operator->() const { return query_; }

private:
    TDataSet* query_ = nullptr;
};

// The next word of an SQL text after a keyword (whole word, any case): a
// quoted name as it stands, else up to a blank, a comma or a parenthesis.
std::string WordAfter(const std::string& text, const std::string& keyword) {
    // The keyword must be given in lower case. Positions found in the lowered copy are used on the
    // original text, so lowering must not change the length.
    const std::string lower = AnsiLowerCase(text);
    std::size_t at = 0;
    while ((at = lower.find(keyword, at)) != std::string::npos) {
        // The keyword needs a blank or the start of the text before it and a blank after it, so
        // "from" inside "fromage" is passed over and the search goes on behind it.
        const bool startOk = at == 0 || std::isspace(static_cast<unsigned char>(lower[at - 1]));
        const std::size_t after = at + keyword.size();
        const bool endOk = after < lower.size() && std::isspace(static_cast<unsigned char>(lower[after]));
        if (startOk && endOk) break;
        at = after;
    }
    if (at == std::string::npos) return "";
    std::size_t begin = at + keyword.size();
    while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    if (begin >= text.size()) return "";
    if (text[begin] == '"') {
        const std::size_t close = text.find('"', begin + 1);
        // The quotes stay on the name so that it can go straight into another statement; an
        // unclosed quote gives no name.
        return close == std::string::npos ? "" : text.substr(begin, close - begin + 1);
    }
    std::size_t end = begin;
    // "select * from Clients, Orders" gives "Clients": the comma ends the word.
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != ',' &&
           text[end] != '(' && text[end] != ')' && text[end] != ';')
        ++end;
    return text.substr(begin, end - begin);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    // The line break also separates words: a line ending in "from" still finds its table name on
    // the next line.
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The condition a view's rows satisfy: a query's own where line, else the
// view's filter; the dataset's own filter is added to either.
std::string ViewCondition(grid::TGridTableView& view, TDataSet& data) {
    // In a query the where line already contains the grid's filter, written there by
    // OnBeforeFilterChangeSql, so the view's filter text is used only for the other datasets.
    std::string condition = IsQuery(&data) ? UtilVdb::GetQueryWhereClause(data) : BuildViewWhereClause(view);
    if (data.Filtered() && !Trim(data.Filter()).empty()) UtilVdb::AppendFilterCondition(data.Filter(), condition);
    return condition;
}

// Continues behind each replacement, so inserted text is not searched again and a replacement
// containing the searched text cannot loop. The searched text must not be empty.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

// Puts a where or order line in place of the line at `at`: replaced, or
// deleted when the new one is empty; without a line there (-1) a new one is
// inserted at `insertAt`.
void PutLine(std::vector<std::string>& lines, int at, const std::string& line, std::size_t insertAt) {
    if (at >= 0) {
        if (line.empty())
            lines.erase(lines.begin() + at);
        else
            lines[std::size_t(at)] = line;
    } else if (!line.empty()) {
        // The position is capped at the number of lines, so a query with fewer lines gets the new
        // one at its end.
        lines.insert(lines.begin() + std::ptrdiff_t(std::min(insertAt, lines.size())), line);
    }
}

std::string TwoDigits(int value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

}  // namespace

std::string SummaryKindToSql(int kind) {
    // Only the remainder by 128 selects the function: 1 and 129 both give SUM. Other remainders
    // give an empty text.
    switch (kind % 128) {
        case 1: return "SUM";
        case 2: return "MIN";
        case 3: return "MAX";
        case 4: return "Count";
        case 5: return "AVG";
        default: return "";
    }
}

std::string SqlTableName(TDataSet& dataSet) {
    std::string name;
    if (const auto sql = UtilVdb::SqlOf(dataSet)) {
        const std::string text = Joined(sql->SqlLines());
        // The table a query writes into is preferred to the one it reads from: "select * into
        // Result from Clients" gives "Result". The later statements then run over the query's
        // result.
        name = WordAfter(text, "into");
        if (name.empty()) name = WordAfter(text, "from");
    } else {
        name = UtilVdb::GetSqlTableName(dataSet);
    }
    // Compared without regard to case, so "Clients.DAT" becomes "Clients"; a name made of the
    // extension alone is kept.
    if (name.size() > 4 && SameText(name.substr(name.size() - 4), ".dat")) name.erase(name.size() - 4);
    return name;
}

// --- Grid modes ---------------------------------------------------------------------------------------

void UpdateGridModes(grid::TGrid& grid) {
    // Decides the mode of each view in turn. Without a companion, or with one that turns the
    // automatic choice off, query views keep the mode they have; views over other datasets leave
    // grid mode in either case.
    const tInfocxGrid* companion = FindCompanion(&grid);
    const bool automatic = companion != nullptr && !companion->NoAutoGridMode;
    TDataSet* previous = nullptr;
    for (int i = 0; i < grid.ViewCount(); ++i) {
        grid::TGridTableView& view = *grid.View(i);
        TDataSet* data = view.DataSet();
        if (IsQuery(data)) {
            if (!automatic) continue;
            // The second of two successive query views on one dataset goes into grid mode without
            // a count, because the short-circuit skips it. Otherwise the physical record count
            // must reach the threshold.
            const bool on = data == previous ||
                            UtilVdb::Num_Registros_Fisicos_Bd(Avisos::CurrentBoxes(), *data) >= GetGridModeThreshold();
            previous = data;
            SetViewGridMode(view, on);
        } else {
            SetViewGridMode(view, false);
        }
    }
}

// Switches the mode only when it differs, but hooks the handlers and tidies the level's caption on
// each call.
void SetViewGridMode(grid::TGridTableView& view, bool on) {
    TSqlWaitCursor wait;
    if (on != view.GridMode()) {
        // Grid mode has no groups, so columns are ungrouped from the front before the switch. The
        // loop depends on GroupBy with -1 taking the column out of GroupedColumns.
        if (on)
            while (!view.GroupedColumns().empty()) view.GroupBy(view.GroupedColumns().front(), -1);
        view.SetGridMode(on);
    }
    // Done even when the mode did not change, because the view may be in grid mode already without
    // its handlers; the flags make a repeated call cheap.
    HookGridModeHandlers(view);
    if (grid::TGridLevel* level = view.Level()) {
        level->Caption = UtilSistema::CapitalizeFirst(UtilSistema::LowerCaseAccented(level->Caption));
        if (view.Grid() != nullptr) view.Grid()->LevelsChanged();
    }
}

// Installs or removes the three sets of handlers to match the view's present mode, so it must run
// after SetGridMode, not before.
void HookGridModeHandlers(grid::TGridTableView& view) {
    const bool on = view.GridMode();
    HookSqlSorting(view, on);
    HookSqlFiltering(view, on);
    HookSqlSummaries(view, on);
}

void HookSqlSorting(grid::TGridTableView& view, bool on) {
    // A dataset that is not a query has no SQL text to rewrite, so its sorting stays with the
    // grid.
    if (!IsQuery(view.DataSet()) || Flag(view, kSortingOn) == on) return;
    view.setProperty(kSortingOn, on);
    view.OnSortingChanged = on ? std::function<void(grid::TGridTableView&)>(OnSortingChangedSql) : nullptr;
}

void HookSqlFiltering(grid::TGridTableView& view, bool on) {
    if (!IsQuery(view.DataSet())) {
        // Installed whatever the mode: for these datasets the view's filter text itself becomes
        // the condition of the counting statement, so its values must already be SQL literals.
        view.Filter.OnFormatValue = FormatSqlLiteral;
        return;
    }
    if (Flag(view, kFilteringOn) == on) return;
    view.setProperty(kFilteringOn, on);
    view.Filter.OnGetValueList = on ? decltype(view.Filter.OnGetValueList)(OnGetValueListSql) : nullptr;
    view.Filter.OnFormatValue = on ? decltype(view.Filter.OnFormatValue)(FormatSqlLiteral) : nullptr;
    view.Filter.OnBeforeChange = on ? decltype(view.Filter.OnBeforeChange)(OnBeforeFilterChangeSql) : nullptr;
    // A filter that is already set is applied again once the handlers are in place. Switching on,
    // this is what brings it into the query's where line.
    if (!view.Filter.Criteria.Empty()) view.ApplyFilter({}, true);
    view.Refresh();
}

void HookSqlSummaries(grid::TGridTableView& view, bool on) {
    if (!IsQuery(view.DataSet()) || Flag(view, kSummariesOn) == on) return;
    view.setProperty(kSummariesOn, on);
    // The handler is exchanged inside an update block; the refresh and the calculation come after
    // it, when the new handler is already in force.
    view.BeginUpdate();
    view.Summary.OnAfterSummary = on ? decltype(view.Summary.OnAfterSummary)(OnAfterSummarySql) : nullptr;
    view.EndUpdate();
    view.Refresh();
    if (on) view.CalculateSummaries();
}

// --- Counts and texts -------------------------------------------------------------------------------------

int CountViewRecords(grid::TGridTableView& view) {
    TDataSet* data = view.DataSet();
    if (data == nullptr) return 0;
    try {
        // The engine does the counting, so the result covers the records outside the window a
        // grid-mode view holds.
        std::vector<std::string> lines{"select count(*) into " + std::string(kMemoryTable) + " from " + SqlTableName(*data)};
        const std::string condition = ViewCondition(view, *data);
        if (!condition.empty()) lines.push_back("where " + condition);
        // The value is read while the statement is open; leaving the scope closes it.
        TScratch count(lines);
        return count->Fields()->Fields(0)->AsInteger();
    } catch (...) {
        try {
            // Reached when the statement fails for whatever reason, for example without a scratch
            // query. The dataset's own count then serves, with 0 for a closed dataset or a
            // negative count.
            return data->Active() ? std::max(0, data->RecordCount()) : 0;
        } catch (...) {
            return 0;
        }
    }
}

std::string BuildViewWhereClause(grid::TGridTableView& view) {
    std::string text = view.FilterText();
    // Only a leading "where " goes: the same word inside a value stays.
    const std::string trimmed = TrimLeft(text);
    // The test ignores case: "WHERE Age > 5" becomes "Age > 5". A text without the keyword is
    // returned unchanged.
    if (trimmed.size() >= 6 && SameText(trimmed.substr(0, 6), "where ")) text = trimmed.substr(6);
    return text;
}

// Follows the order of SortedColumns, which sets the priority: "Name ASC, Born DESC" sorts by
// birth only among equal names. Columns without a field are left out, and with none left the
// result is empty.
std::string BuildViewOrderBy(grid::TGridTableView& view, const std::string&) {
    std::string order;
    for (const grid::TGridColumn* column : view.SortedColumns()) {
        if (column->FieldName.empty()) continue;
        if (!order.empty()) order += ", ";
        order += column->FieldName + (column->SortOrder == grid::TGridSortOrder::Descending ? " DESC" : " ASC");
    }
    while (!order.empty() && (order.back() == ',' || order.back() == ' ')) order.pop_back();
    return order;
}

// --- Handlers ------------------------------------------------------------------------------------------------

void OnSortingChangedSql(grid::TGridTableView& view) {
    // A failing requery leaves the function at once, so the scroll event below is not raised for
    // it.
    if (SqlHandlersEnabled() && view.GridMode()) RequeryViewWithOrder(view);
    if (TDataSet* data = view.DataSet(); data != nullptr && data->AfterScroll) {
        try {
            // Called by hand so that code following the current record hears of the new order.
            // This also happens when the SQL handlers are switched off; errors of that code are
            // ignored.
            data->AfterScroll(data);
        } catch (...) {
        }
    }
}

void RequeryViewWithOrder(grid::TGridTableView& view) {
    TDataSet* data = view.DataSet();
    if (data == nullptr) return;
    view.BeginUpdate();
    // Ends the update on each way out, because RequeryWithOrder rethrows its failures.
    struct TEnd {
        grid::TGridTableView& View;
        ~TEnd() { View.EndUpdate(); }
    } end{view};
    RequeryWithOrder(*data, view);
}

// Rewrites the order line and reopens the dataset. Failures are kept, not thrown on the spot, so
// that the dataset is opened again and its filter and controls are restored first; the earliest
// failure is the one reported.
void RequeryWithOrder(TDataSet& dataSet, grid::TGridTableView& view) {
    const auto sql = UtilVdb::SqlOf(dataSet);
    if (!sql) return;
    const std::string filter = dataSet.Filter();
    dataSet.DisableControls();
    std::exception_ptr failure;
    try {
        dataSet.Close();
        dataSet.SetFilter("");
        std::vector<std::string> lines = sql->SqlLines();
        const int at = UtilVdb::FindOrderByLine(lines);
        const std::string current = at >= 0 ? lines[std::size_t(at)] : "";
        const std::string written = Property(view, kWrittenOrder);
        // Example: the query has "order by Id" and the user sorts by Name. Nothing was written
        // before, so "order by Id" is remembered and "order by Name ASC" written. At the next sort
        // the line matches the written one, and the remembered line stays "order by Id" instead of
        // being overwritten.
        const std::string own = !written.empty() && current == written ? Property(view, kOwnOrder) : current;
        SetProperty(view, kOwnOrder, own);
        const std::string order = BuildViewOrderBy(view, "");
        // With no sorted column the query's own order comes back.
        const std::string line = order.empty() ? own : "order by " + order;
        // A query without an order line gets it at the end, since ordering closes a statement.
        PutLine(lines, at, line, lines.size());
        sql->SetSqlLines(lines);
        // Recorded only once the query has accepted its lines, so the note keeps matching the
        // query's text after a failure.
        SetProperty(view, kWrittenOrder, line);
    } catch (...) {
        failure = std::current_exception();
    }
    // The dataset opens again, its filter and controls back, whatever happened.
    try {
        dataSet.Open();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    dataSet.SetFilter(filter);
    dataSet.EnableControls();
    if (failure) std::rethrow_exception(failure);
}

void OnBeforeFilterChangeSql(grid::TGridTableView& view, TDataSet* dataSet, const std::string& filterText) {
    // Outside grid mode the query is left alone and the grid filters by itself.
    if (!SqlHandlersEnabled() || !view.GridMode() || dataSet == nullptr) return;
    const auto sql = UtilVdb::SqlOf(*dataSet);
    if (!sql) return;
    std::vector<std::string> lines = sql->SqlLines();
    const int at = UtilVdb::FindWhereLine(lines);
    const std::string current = at >= 0 ? lines[std::size_t(at)] : "";
    const std::string written = Property(view, kWrittenWhere);
    // If the present line is the one this view wrote, the remembered condition is the query's own;
    // otherwise the condition is taken from the present lines. Without this check each new filter
    // would be stacked on the last.
    const std::string own =
        !written.empty() && current == written ? Property(view, kOwnWhere) : UtilVdb::GetQueryWhereClause(lines);
    SetProperty(view, kOwnWhere, Trim(own));
    // The query's own condition stays under the grid's filter.
    std::string condition = Trim(own);
    // The parentheses keep an "or" on either side from escaping: "A = 1 or B = 2" with the filter
    // "C = 3" gives "(A = 1 or B = 2) and (C = 3)". An empty filter leaves the query's own
    // condition.
    if (!Trim(filterText).empty()) condition = condition.empty() ? filterText : "(" + condition + ") and (" + filterText + ")";
    const std::string line = condition.empty() ? "" : "where " + condition;
    // A closed dataset gets its new text but stays closed; the text counts at its next opening.
    const bool wasOpen = dataSet->Active();
    if (wasOpen) dataSet->DisableControls();
    std::exception_ptr failure;
    try {
        if (wasOpen) dataSet->Close();
        // A new where line goes in as the second line, so the query's first line must hold
        // everything up to and including its table.
        PutLine(lines, at, line, 1);
        sql->SetSqlLines(lines);
        SetProperty(view, kWrittenWhere, line);
    } catch (...) {
        failure = std::current_exception();
    }
    if (wasOpen) {
        try {
            dataSet->Open();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        dataSet->EnableControls();
    }
    if (failure) std::rethrow_exception(failure);
}

// Kinds not handled here, and values that fail to convert, leave the text as the caller passed it.
void FormatSqlLiteral(grid::TGridTableView&, const Variant& value, TFieldType, std::string& text) {
    try {
        switch (value.VarType()) {
            case TVarType::varDate: {
                const TDateTime at = value.AsDateTime();
                // The whole part is the day and the fraction the time: 0.5 is day 0 at noon.
                const double day = std::floor(at);
                const double time = at - day;
                int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0, ms = 0;
                DecodeDate(at, y, m, d);
                DecodeTime(at, hh, mm, ss, ms);
                const std::string clock = TwoDigits(hh) + ":" + TwoDigits(mm) + ":" + TwoDigits(ss);
                char date[16];
                std::snprintf(date, sizeof date, "%04d-%02d-%02d", y, m, d);
                // Day 0 with a time is a time alone, so 0.5 gives '12:00:00'. A later day with a
                // time gives date and clock, and midnight gives the date only. Milliseconds are
                // dropped.
                if (day == 0 && time > 0)
                    text = "'" + clock + "'";
                else if (time > 0)
                    text = "'" + std::string(date) + " " + clock + "'";
                else
                    text = "'" + std::string(date) + "'";
                break;
            }
            case TVarType::varDouble:
            case TVarType::varCurrency: {
                // The engine's form whatever the locale: "3.5", never "3,5".
                char buffer[64];
                // Writes the shortest form that reads back as the same number. It adds no closing
                // null, so the text is taken up to the returned end.
                const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value.AsDouble());
                if (error == std::errc()) text.assign(buffer, end);
                break;
            }
            case TVarType::varString: {
                std::string quoted = "'";
                for (char c : value.AsString()) {
                    // A quote inside the value is doubled, so O'Brien becomes 'O''Brien' and does
                    // not end the literal early.
                    if (c == '\'') quoted += '\'';
                    quoted += c;
                }
                quoted += "'";
                // Each break closes the literal, adds the character codes and opens it again: a CR
                // LF between a and b gives 'a'+#13+#10+'b'. Pairs go before single characters,
                // otherwise each pair would be split with an empty literal in between.
                ReplaceAll(quoted, "\r\n", "'+#13+#10+'");
                ReplaceAll(quoted, "\n\r", "'+#10+#13+'");
                ReplaceAll(quoted, "\r", "'+#13+'");
                ReplaceAll(quoted, "\n", "'+#10+'");
                text = quoted;
                break;
            }
            default: break;
        }
    } catch (...) {
    }
}

void OnGetValueListSql(grid::TGridTableView& view, int itemIndex, std::vector<grid::TFilterValueItem>& list) {
    if (!SqlHandlersEnabled() || !view.GridMode()) return;
    TDataSet* data = view.DataSet();
    // The item index is the column's position in the view; an index out of range adds nothing to
    // the list.
    if (data == nullptr || itemIndex < 0 || itemIndex >= view.ColumnCount()) return;
    TSqlWaitCursor wait;
    const grid::TGridColumn* column = view.Column(itemIndex);
    const auto* combo = column->Properties && column->Properties->Kind() == grid::TEditorKind::ImageCombo
                            ? static_cast<const grid::TImageComboProperties*>(column->Properties.get())
                            : nullptr;
    const TField* field = data->FindField(column->FieldName);
    if (field == nullptr) return;
    // Blob columns are read without DISTINCT, so equal values can appear more than once.
    const std::string selector = IsBlobType(field->DataType()) ? "" : "DISTINCT ";
    std::vector<std::string> lines;
    const bool lookup = field->Lookup();
    if (lookup) {
        if (field->LookupDataSet() == nullptr) return;
        // Reads the key and the text it stands for, for example "a.ClientId, b.Name" joined on
        // a.ClientId = b.Id. The outer join also returns keys without a partner, but their empty
        // text drops them further down.
        lines.push_back("select " + selector + "a." + field->KeyFields + ", b." + field->LookupResultField + " into " +
                        kMemoryTable + " from " + SqlTableName(*data) + " as a left outer join " +
                        SqlTableName(*field->LookupDataSet()) + " as b on (a." + field->KeyFields + " = b." +
                        field->LookupKeyFields + ")");
    } else {
        lines.push_back("Select " + selector + field->FieldName() + " into " + kMemoryTable + " from " + SqlTableName(*data));
    }
    // Only the dataset's own filter is added; the view's where line is not part of this statement.
    if (data->Filtered() && !Trim(data->Filter()).empty()) lines.push_back("where " + data->Filter());
    std::vector<grid::TFilterValueItem> values;
    {
        // The inner block closes the scratch query before the values are sorted.
        TScratch result(lines);
        for (result->First(); !result->Eof(); result->Next()) {
            const Variant value = result->Fields()->Fields(0)->Value();
            std::string display;
            if (combo != nullptr) {
                // The list offers the item's description, while the filter entry keeps the stored
                // value to compare with.
                const grid::TImageComboItem* item = combo->ItemOf(value);
                if (item != nullptr) display = item->Description;
            } else if (lookup) {
                const TField* shown = result->FieldCount() > 1 ? result->Fields()->Fields(1) : nullptr;
                if (shown != nullptr && !shown->IsNull()) display = shown->AsString();
            } else if (!value.IsClear()) {
                display = result->Fields()->Fields(0)->DisplayText();
            }
            // Nulls, empty texts and combo values without an item get no entry.
            if (display.empty()) continue;
            values.push_back({grid::TFilterValueItem::Value, value, display});
            // A memo column would list every row: the list stops at its bound.
            if (values.size() >= grid::TGridFilter::kMaxValueListItems) break;
        }
    }
    // Texts and combo items sort by what is shown, ignoring case; other columns sort by value, so
    // 9 comes before 10.
    const bool byText = combo != nullptr || field->DataType() == ftString || field->DataType() == ftWideString;
    std::stable_sort(values.begin(), values.end(), [byText](const grid::TFilterValueItem& a, const grid::TFilterValueItem& b) {
        if (byText) return AnsiCompareText(a.Display, b.Display) < 0;
        try {
            return VarCompareValue(a.Val, b.Val, true) < 0;
        } catch (...) {
            // Values that cannot be compared count as equal, and the stable sort leaves them in
            // the order they arrived.
            return false;
        }
    });
    // Added at the end, so entries the caller already put in the list keep their place.
    list.insert(list.end(), values.begin(), values.end());
}

void OnAfterSummarySql(grid::TGridTableView& view) {
    TDataSet* data = view.DataSet();
    // Runs only on a dataset that is browsing, so no totals are taken during an edit or an insert.
    if (data == nullptr || !view.GridMode() || !SqlHandlersEnabled() || data->State() != dsBrowse) return;
    if (SharedResources().AuxQuery == nullptr) {
        Avisos::ShowMessageBox("", "UtilDevExpress: QryAux no inicializado en ModuloDatos.Create", Avisos::mkWarning);
        return;
    }
    if (view.Summary.FooterItems.empty() || !data->Active()) return;
    TSqlWaitCursor wait;
    std::string select;
    // Maps result columns back to footer items. With a count, an item of no kind and a sum, it
    // holds 0 and 2, so the second result column goes to the third item.
    std::vector<std::size_t> included;
    for (std::size_t i = 0; i < view.Summary.FooterItems.size(); ++i) {
        const grid::TSummaryItem& item = view.Summary.FooterItems[i];
        if (item.Kind == grid::TSummaryKind::None) continue;
        if (item.Kind == grid::TSummaryKind::Count) {
            select += "Count(*), ";
        } else {
            const TField* field = data->FindField(item.FieldName);
            // Calculated and lookup fields do not exist in the table, so the engine cannot total
            // them; such items keep the value they had.
            if (field == nullptr || field->FieldKind() != fkData) continue;
            // Relies on the numbers of TSummaryKind being those SummaryKindToSql knows.
            select += SummaryKindToSql(int(item.Kind)) + "(" + field->FieldName() + "), ";
        }
        included.push_back(i);
    }
    if (included.empty()) return;
    // Cuts the last comma and blank. The text cannot be empty here, because each included item
    // added to it.
    select.erase(select.size() - 2);
    const std::string from = " into " + std::string(kMemoryTable) + " from " + SqlTableName(*data);
    const std::string condition = ViewCondition(view, *data);
    auto run = [&](const std::string& fields, const std::string& where) {
        std::vector<std::string> lines{"Select " + fields + from};
        if (!where.empty()) lines.push_back("where " + where);
        return lines;
    };
    {
        // One statement fetches all totals. Its block must end before the counts below, which need
        // the same shared query.
        TScratch result(run(select, condition));
        for (std::size_t n = 0; n < included.size() && int(n) < result->FieldCount(); ++n)
            view.Summary.FooterItems[included[n]].Value = result->Fields()->Fields(int(n))->Value();
    }
    if (!view.Summary.NullIgnore) return;
    // Counts leave out the rows whose field is empty, one statement each.
    for (std::size_t index : included) {
        grid::TSummaryItem& item = view.Summary.FooterItems[index];
        if (item.Kind != grid::TSummaryKind::Count) continue;
        const TField* field = data->FindField(item.FieldName);
        if (field == nullptr) continue;
        // A lookup field is not stored in the table, so its key field is tested in its place.
        const std::string key = field->Lookup() ? field->KeyFields : field->FieldName();
        std::string where = key + " <> NULL";
        // The parentheses keep an "or" in the view's condition from weakening the added test.
        if (!condition.empty()) where = "(" + condition + ") and (" + where + ")";
        // Closed at the end of each pass, before the next item's statement uses the scratch query.
        // The value replaces the plain row count set above.
        TScratch count(run("Count(*)", where));
        item.Value = count->Fields()->Fields(0)->Value();
    }
}

}  // namespace vesora::UtilDevExpress

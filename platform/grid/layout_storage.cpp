// Storing and restoring the layouts of table views and record views.
#include "platform/grid/layout_storage.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/grid/ini_text.h"
#include "platform/grid/record_view.h"
#include "platform/grid/table_view.h"
#include "platform/os/text_case.h"

namespace vesora::grid {

namespace {

constexpr int kVersion = 1;
// Bounds two counts on reading: the values of one condition and the conditions of one group.
constexpr int kMaxFilterValues = 100;
constexpr int kMaxSummaryItems = 200;
// Keeps the names given by handlers apart from the fixed keys of the same section: a handler's
// "Width" is stored as "Extra.Width" and cannot overwrite the column's own "Width".
constexpr const char* kExtra = "Extra.";

// --- Values of filter conditions: a kind letter, ":" and the value ---------------------------------------

std::string Number(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : "0";
}

// The letter keeps the kind, so that the number 42 ("I:42") and the text "42" ("S:42") stay
// different after a restore. Kinds are merged on the way: the whole-number types share "I", a
// currency comes back as a double, an empty value comes back as null, and a type without a case of
// its own comes back as its text.
std::string EncodeValue(const Variant& value) {
    switch (value.VarType()) {
        case TVarType::varEmpty:
        case TVarType::varNull: return "N:";
        case TVarType::varBoolean: return value.AsBoolean() ? "B:1" : "B:0";
        case TVarType::varSmallint:
        case TVarType::varWord:
        case TVarType::varInteger:
        case TVarType::varInt64: return "I:" + std::to_string(value.AsInt64());
        case TVarType::varDouble:
        case TVarType::varCurrency: return "F:" + Number(value.AsDouble());
        case TVarType::varDate: return "D:" + Number(value.AsDateTime());
        default: return "S:" + VarToStr(value);
    }
}

// from_chars also accepts "inf" and "nan", hence the isfinite test. Trailing characters make the
// number fail.
bool ParseNumber(std::string_view text, double& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Reads what EncodeValue wrote. It returns false for an unknown letter, a missing colon or a
// number that does not use up the body, and then leaves value untouched. "S:" alone is valid and
// gives an empty string; for "B", any body other than "1" means false.
bool DecodeValue(const std::string& text, Variant& value) {
    if (text.size() < 2 || text[1] != ':') return false;
    const std::string_view body = std::string_view(text).substr(2);
    double number = 0;
    switch (text[0]) {
        case 'N': value = Variant::Null(); return true;
        case 'B': value = Variant(body == "1"); return true;
        case 'I': {
            long long whole = 0;
            const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), whole);
            if (error != std::errc() || end != body.data() + body.size()) return false;
            value = Variant(std::int64_t(whole));
            return true;
        }
        case 'F':
            if (!ParseNumber(body, number)) return false;
            value = Variant(number);
            return true;
        case 'D':
            // A date number beyond 3e6 in either direction is refused before it reaches
            // FromDateTime, so "D:3000001" fails.
            if (!ParseNumber(body, number) || std::fabs(number) > 3e6) return false;
            value = Variant::FromDateTime(number);
            return true;
        case 'S': value = Variant(std::string(body)); return true;
        default: return false;
    }
}

// --- Filter --------------------------------------------------------------------------------------------

void WriteCondition(TIniText& ini, const std::string& section, const std::string& key, const TFilterCondition& c) {
    ini.Write(section, key + ".Column", c.ColumnName);
    ini.WriteInteger(section, key + ".Operator", int(c.Operator));
    ini.Write(section, key + ".Display", c.DisplayValue);
    ini.WriteInteger(section, key + ".ValueCount", int(c.Values.size()));
    for (std::size_t i = 0; i < c.Values.size(); ++i)
        ini.Write(section, key + ".Value" + std::to_string(i), EncodeValue(c.Values[i]));
}

// On false, c may already be partly filled, so the caller must drop it. One value that does not
// decode rejects the whole condition, because a shorter list would filter for something else.
bool ReadCondition(const TIniText& ini, const std::string& section, const std::string& key, TFilterCondition& c) {
    c.ColumnName = ini.Read(section, key + ".Column");
    // The fallback of -1 lies outside the allowed range, which lets the next test tell a missing
    // or unknown operator from operator 0.
    const int op = ini.ReadInteger(section, key + ".Operator", -1, 0, kFilterOperatorCount - 1);
    if (c.ColumnName.empty() || op < 0) return false;
    c.Operator = TFilterOperator(op);
    c.DisplayValue = ini.Read(section, key + ".Display");
    const int count = ini.ReadInteger(section, key + ".ValueCount", 0, 0, kMaxFilterValues);
    for (int i = 0; i < count; ++i) {
        Variant value;
        if (!DecodeValue(ini.Read(section, key + ".Value" + std::to_string(i)), value)) return false;
        c.Values.push_back(value);
    }
    // A negative count marks an operator that takes a list of any length, which must hold at least
    // one value. Otherwise a condition with too few values is dropped: one stored value is not
    // enough for an operator that needs two.
    const int needed = OperatorValueCount(c.Operator);
    return needed < 0 ? !c.Values.empty() : int(c.Values.size()) >= needed;
}

// Items are numbered in one section, and the Group flag decides which keys follow: a plain
// condition directly under "Item0", or a join, a Not flag, a count and numbered conditions.
// ReadFilter has to read the flag first for the same reason.
void WriteFilter(TIniText& ini, const std::string& section, const TGridFilter& filter) {
    ini.WriteBool(section, "Active", filter.Active);
    ini.Write(section, "Root", filter.Criteria.Root == TFilterBoolOperator::Or ? "or" : "and");
    ini.WriteInteger(section, "Count", int(filter.Criteria.Items.size()));
    for (std::size_t i = 0; i < filter.Criteria.Items.size(); ++i) {
        const TFilterItem& item = filter.Criteria.Items[i];
        const std::string key = "Item" + std::to_string(i);
        ini.WriteBool(section, key + ".Group", item.IsGroup);
        if (!item.IsGroup) {
            WriteCondition(ini, section, key, item.Condition);
            continue;
        }
        ini.Write(section, key + ".Join", item.Group == TFilterBoolOperator::Or ? "or" : "and");
        ini.WriteBool(section, key + ".Not", item.Not);
        ini.WriteInteger(section, key + ".Count", int(item.Conditions.size()));
        for (std::size_t j = 0; j < item.Conditions.size(); ++j)
            WriteCondition(ini, section, key + "." + std::to_string(j), item.Conditions[j]);
    }
}

// Items that cannot be read are left out and the rest are kept, so the result may hold fewer items
// than the stored count. With no filter section the criteria are empty and active is true.
TFilterCriteria ReadFilter(const TIniText& ini, const std::string& section, bool& active) {
    TFilterCriteria criteria;
    active = ini.ReadBool(section, "Active", true);
    // The defaults differ: a root that is not "or" joins with And, while a group's join that is
    // not "and" becomes Or.
    criteria.Root = SameText(ini.Read(section, "Root"), "or") ? TFilterBoolOperator::Or : TFilterBoolOperator::And;
    const int count = ini.ReadInteger(section, "Count", 0, 0, int(TFilterCriteria::kMaxItems));
    for (int i = 0; i < count; ++i) {
        const std::string key = "Item" + std::to_string(i);
        TFilterItem item;
        item.IsGroup = ini.ReadBool(section, key + ".Group", false);
        if (!item.IsGroup) {
            if (ReadCondition(ini, section, key, item.Condition)) criteria.Items.push_back(item);
            continue;
        }
        item.Group = SameText(ini.Read(section, key + ".Join"), "and") ? TFilterBoolOperator::And : TFilterBoolOperator::Or;
        item.Not = ini.ReadBool(section, key + ".Not", false);
        const int conditions = ini.ReadInteger(section, key + ".Count", 0, 0, kMaxFilterValues);
        for (int j = 0; j < conditions; ++j) {
            TFilterCondition condition;
            if (ReadCondition(ini, section, key + "." + std::to_string(j), condition)) item.Conditions.push_back(condition);
        }
        // A group whose conditions were all dropped is left out too, so that no empty group enters
        // the criteria.
        if (!item.Conditions.empty()) criteria.Items.push_back(item);
    }
    return criteria;
}

// --- Summaries ----------------------------------------------------------------------------------------

void WriteItems(TIniText& ini, const std::string& section, const std::string& prefix,
                const std::vector<TSummaryItem>& items) {
    ini.WriteInteger(section, prefix + "Count", int(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string key = prefix + std::to_string(i);
        ini.WriteInteger(section, key + ".Kind", int(items[i].Kind));
        ini.Write(section, key + ".Field", items[i].FieldName);
        ini.Write(section, key + ".Column", items[i].ColumnName);
        ini.WriteInteger(section, key + ".Position", int(items[i].Position));
    }
}

// No item is dropped here: a kind that cannot be read becomes kind 0, and a missing position takes
// the one the caller passes for its list. A missing count gives an empty list.
std::vector<TSummaryItem> ReadItems(const TIniText& ini, const std::string& section, const std::string& prefix,
                                    TSummaryPosition position) {
    std::vector<TSummaryItem> items;
    const int count = ini.ReadInteger(section, prefix + "Count", 0, 0, kMaxSummaryItems);
    for (int i = 0; i < count; ++i) {
        const std::string key = prefix + std::to_string(i);
        TSummaryItem item;
        item.Kind = TSummaryKind(ini.ReadInteger(section, key + ".Kind", 0, 0, 5));
        item.FieldName = ini.Read(section, key + ".Field");
        item.ColumnName = ini.Read(section, key + ".Column");
        item.Position = TSummaryPosition(ini.ReadInteger(section, key + ".Position", int(position), 0, 2));
        items.push_back(item);
    }
    return items;
}

// --- Extra properties ------------------------------------------------------------------------------

void WriteExtras(TIniText& ini, const std::string& section, const TStoredProperties& stored) {
    if (!stored.GetNames || !stored.GetValue) return;
    std::vector<std::string> names;
    stored.GetNames(names);
    for (const std::string& name : names) ini.Write(section, kExtra + name, stored.GetValue(name));
}

// SetValue is called only for keys present in the text, so a property the text lacks keeps its
// present value and is not set to an empty one.
void ReadExtras(const TIniText& ini, const std::string& section, const TStoredProperties& stored) {
    if (!stored.SetValue || !stored.GetNames) return;
    std::vector<std::string> names;
    stored.GetNames(names);
    // Only the names the handler answers; anything else in the text is skipped.
    for (const std::string& name : names)
        if (ini.HasKey(section, kExtra + name)) stored.SetValue(name, ini.Read(section, kExtra + name));
}

// The bounds 0 to 2 keep the cast within the stored alignments; any other number leaves the
// fallback in place.
TAlignment ReadAlignment(const TIniText& ini, const std::string& section, const char* key, TAlignment fallback) {
    return TAlignment(ini.ReadInteger(section, key, int(fallback), 0, 2));
}

}  // namespace

// --- Table views ------------------------------------------------------------------------------------------

std::string StoreViewLayout(const TGridTableView& view) {
    TIniText ini;
    const std::string name = view.Name();
    ini.WriteInteger(name, "Version", kVersion);
    ini.WriteInteger(name, "ColumnCount", view.ColumnCount());
    ini.WriteBool(name, "Footer", view.Options.Footer);
    ini.WriteBool(name, "GroupFooters", view.Options.GroupFooters);
    ini.WriteBool(name, "GroupByBox", view.Options.GroupByBox);
    WriteExtras(ini, name, view.Stored);
    for (int i = 0; i < view.ColumnCount(); ++i) {
        const TGridColumn& column = *view.Column(i);
        const std::string section = name + "." + column.Name;
        ini.Write(section, "Name", column.Name);
        ini.WriteInteger(section, "Index", i);
        ini.WriteInteger(section, "Width", column.Width);
        ini.WriteBool(section, "Visible", column.Visible);
        ini.WriteInteger(section, "SortOrder", int(column.SortOrder));
        ini.WriteInteger(section, "SortIndex", column.SortIndex);
        ini.WriteInteger(section, "GroupIndex", column.GroupIndex);
        ini.WriteInteger(section, "HeaderAlignment", int(column.HeaderAlignment));
        // A column without editor properties gets neither key, which restoring reads as no class
        // to create.
        if (column.Properties) {
            ini.Write(section, "PropertiesClass", column.Properties->ClassName());
            ini.WriteInteger(section, "Alignment", int(column.Properties->Alignment));
        }
        WriteExtras(ini, section, column.Stored);
    }
    WriteFilter(ini, name + "/Filter", view.Filter);
    const std::string summary = name + "/Summary";
    ini.WriteBool(summary, "NullIgnore", view.Summary.NullIgnore);
    WriteItems(ini, summary, "Footer", view.Summary.FooterItems);
    WriteItems(ini, summary, "Group", view.Summary.DefaultGroupItems);
    return ini.Text();
}

// The work runs in a fixed order: check the text, find or create the columns and set them, delete
// the others, put them in order, then set options, summaries and extras, and apply the filter
// last, once the columns it names are in place. Both layout errors are raised before the first
// change, so a refused text leaves the view as it was.
void RestoreViewLayout(TGridTableView& view, std::string_view text) {
    const TIniText ini = TIniText::Parse(text);
    const std::string name = view.Name();
    if (!ini.HasSection(name)) throw ELayoutError("La configuration ne contient aucune vue nommée " + name);
    // A text cut short holds fewer columns than it counts: nothing of it is
    // applied, so that no column is lost for a damaged text.
    const std::string prefix = name + ".";
    int found = 0;
    for (const std::string& section : ini.Sections())
        if (section.size() > prefix.size() && SameText(section.substr(0, prefix.size()), prefix)) ++found;
    // A missing count, or one above kMaxStoredColumns, reads as -1 and is refused like a text that
    // is cut short. More sections than counted are accepted, but the loop below stops once it has
    // taken the counted number.
    const int counted = ini.ReadInteger(name, "ColumnCount", -1, 0, kMaxStoredColumns);
    if (counted < 0 || found < counted) throw ELayoutError("La configuration de la vue " + name + " est incomplète");
    view.BeginUpdate();
    // The destructor pairs EndUpdate with BeginUpdate on every way out, also when a handler called
    // below throws.
    struct TEnd {
        TGridTableView& View;
        ~TEnd() { View.EndUpdate(); }
    } end{view};
    // The columns the text names, in their stored places.
    struct TStored {
        TGridColumn* Column;
        int Index;
    };
    std::vector<TStored> stored;
    for (const std::string& section : ini.Sections()) {
        if (section.size() <= prefix.size() || !SameText(section.substr(0, prefix.size()), prefix)) continue;
        if (int(stored.size()) >= counted) break;
        // Without a "Name" key the rest of the section name serves: "Main.Price" gives "Price". A
        // name stored as empty skips the section.
        std::string columnName = ini.Read(section, "Name", section.substr(prefix.size()));
        if (columnName.empty()) continue;
        TGridColumn* column = view.FindColumn(columnName);
        // When two sections name the same column, the first one wins. A second entry would give
        // the column two places in the ordering below.
        if (std::any_of(stored.begin(), stored.end(), [&](const TStored& s) { return s.Column == column; }) &&
            column != nullptr)
            continue;
        if (column == nullptr) {
            column = view.CreateColumn(columnName);
            // The handler runs before the stored values are read, so the text overrides what it
            // sets. It can also attach the column's properties and stored-property handlers in
            // time for the lines below to use them.
            if (view.OnInitStoredColumn) view.OnInitStoredColumn(*column);
        }
        // Each read passes the column's present value as its fallback, so a missing or
        // out-of-range key changes nothing. A width of 10001 is ignored, not cut to 10000.
        column->Width = ini.ReadInteger(section, "Width", column->Width, 0, kMaxStoredWidth);
        column->Visible = ini.ReadBool(section, "Visible", column->Visible);
        column->SortOrder = TGridSortOrder(ini.ReadInteger(section, "SortOrder", int(column->SortOrder), 0, 2));
        column->SortIndex = ini.ReadInteger(section, "SortIndex", column->SortIndex, -1, kMaxStoredColumns);
        // Keeps the rule that an unsorted column has no sort rank, even if the text gives it one.
        if (column->SortOrder == TGridSortOrder::None) column->SortIndex = -1;
        column->GroupIndex = ini.ReadInteger(section, "GroupIndex", column->GroupIndex, -1, kMaxStoredColumns);
        column->HeaderAlignment = ReadAlignment(ini, section, "HeaderAlignment", column->HeaderAlignment);
        const std::string propertiesClass = ini.Read(section, "PropertiesClass");
        // Properties the column already has are kept, even when the text names another class; the
        // class only serves columns that have none. The test is repeated below because the column
        // may still be without properties.
        if (!column->Properties && !propertiesClass.empty()) column->Properties = CreateEditorProperties(propertiesClass);
        if (column->Properties)
            column->Properties->Alignment = ReadAlignment(ini, section, "Alignment", column->Properties->Alignment);
        ReadExtras(ini, section, column->Stored);
        // Without a usable index the column takes its rank among those read so far: the third one
        // gets 2.
        stored.push_back({column, ini.ReadInteger(section, "Index", int(stored.size()), 0, kMaxStoredColumns)});
    }
    // Columns the text does not hold go.
    for (int i = view.ColumnCount() - 1; i >= 0; --i) {
        TGridColumn* column = view.Column(i);
        if (std::none_of(stored.begin(), stored.end(), [&](const TStored& s) { return s.Column == column; }))
            view.DeleteColumn(column);
    }
    // Only the order of the stored indexes counts, so 0, 5 and 9 become places 0, 1 and 2. Columns
    // with equal indexes keep their order in the text. Moving from the first place up leaves the
    // places already filled alone.
    std::stable_sort(stored.begin(), stored.end(), [](const TStored& a, const TStored& b) { return a.Index < b.Index; });
    for (std::size_t i = 0; i < stored.size(); ++i) view.MoveColumn(stored[i].Column, int(i));

    view.Options.Footer = ini.ReadBool(name, "Footer", view.Options.Footer);
    view.Options.GroupFooters = ini.ReadBool(name, "GroupFooters", view.Options.GroupFooters);
    view.Options.GroupByBox = ini.ReadBool(name, "GroupByBox", view.Options.GroupByBox);
    const std::string summary = name + "/Summary";
    // With a summary section, both lists are replaced as a whole, even by empty ones. Without it,
    // the view keeps its own summaries.
    if (ini.HasSection(summary)) {
        view.Summary.NullIgnore = ini.ReadBool(summary, "NullIgnore", view.Summary.NullIgnore);
        view.Summary.FooterItems = ReadItems(ini, summary, "Footer", TSummaryPosition::Footer);
        view.Summary.DefaultGroupItems = ReadItems(ini, summary, "Group", TSummaryPosition::GroupRow);
    }
    ReadExtras(ini, name, view.Stored);
    view.Changed();
    bool active = true;
    const TFilterCriteria criteria = ReadFilter(ini, name + "/Filter", active);
    // An empty stored filter must still be applied when the view has one, or the old filter would
    // stay. The call is left out only when both are empty.
    if (!criteria.Empty() || !view.Filter.Criteria.Empty()) view.ApplyFilter(criteria, active);
}

// --- Record views ------------------------------------------------------------------------------------------

std::string StoreRecordViewLayout(const TRecordView& view) {
    TIniText ini;
    const std::string name = view.Name();
    ini.WriteInteger(name, "Version", kVersion);
    ini.WriteInteger(name, "RowHeaderWidth", view.Options.RowHeaderWidth);
    ini.WriteInteger(name, "ValueWidth", view.Options.ValueWidth);
    const auto rows = view.Rows();
    ini.WriteInteger(name, "RowCount", int(rows.size()));
    for (const TRecordViewRow* row : rows) {
        const std::string section = name + "." + row->Name;
        ini.Write(section, "Name", row->Name);
        ini.WriteInteger(section, "Kind", int(row->Kind()));
        ini.Write(section, "Parent", row->Parent() != nullptr ? row->Parent()->Name : std::string());
        ini.WriteInteger(section, "Index", row->Index());
        ini.WriteBool(section, "Visible", row->Visible);
        ini.WriteBool(section, "Expanded", row->Expanded);
        ini.Write(section, "Caption", row->Caption);
        const auto editors = row->AllEditors();
        ini.WriteInteger(section, "EditorCount", int(editors.size()));
        for (std::size_t i = 0; i < editors.size(); ++i) {
            ini.Write(section, "Editor" + std::to_string(i) + ".Field", editors[i]->FieldName);
            ini.Write(section, "Editor" + std::to_string(i) + ".Caption", editors[i]->Caption);
        }
    }
    return ini.Text();
}

// Refuses a text under the same conditions as RestoreViewLayout and before any change. It then
// works in two passes: the first finds or creates the rows and notes their places, the second
// moves them. Rows the text does not name are in neither pass.
void RestoreRecordViewLayout(TRecordView& view, std::string_view text) {
    const TIniText ini = TIniText::Parse(text);
    const std::string name = view.Name();
    if (!ini.HasSection(name)) throw ELayoutError("La configuration ne contient aucune vue d'enregistrement nommée " + name);
    const std::string prefix = name + ".";
    int found = 0;
    for (const std::string& section : ini.Sections())
        if (section.size() > prefix.size() && SameText(section.substr(0, prefix.size()), prefix)) ++found;
    const int counted = ini.ReadInteger(name, "RowCount", -1, 0, kMaxStoredRows);
    if (counted < 0 || found < counted) throw ELayoutError("La configuration de la vue d'enregistrement " + name + " est incomplète");
    view.BeginUpdate();
    struct TEnd {
        TRecordView& View;
        ~TEnd() { View.EndUpdate(); }
    } end{view};
    // A width below 20 or above kMaxStoredWidth leaves the present one.
    view.Options.RowHeaderWidth = ini.ReadInteger(name, "RowHeaderWidth", view.Options.RowHeaderWidth, 20, kMaxStoredWidth);
    view.Options.ValueWidth = ini.ReadInteger(name, "ValueWidth", view.Options.ValueWidth, 20, kMaxStoredWidth);
    // The parent is kept as a name because its row may come later in the text and not exist yet
    // when the child is read.
    struct TPlace {
        TRecordViewRow* Row;
        std::string Parent;
        int Index;
    };
    std::vector<TPlace> places;
    for (const std::string& section : ini.Sections()) {
        if (section.size() <= prefix.size() || !SameText(section.substr(0, prefix.size()), prefix)) continue;
        if (int(places.size()) >= counted) break;
        const std::string rowName = ini.Read(section, "Name", section.substr(prefix.size()));
        TRecordViewRow* row = view.FindRow(rowName);
        if (row == nullptr) {
            // The kind matters only for a row that has to be created. Without a valid one the
            // section is skipped, and it does not count towards the number of rows taken.
            const int kind = ini.ReadInteger(section, "Kind", -1, 0, 2);
            if (kind < 0 || rowName.empty()) continue;
            row = view.CreateRow(TRecordRowKind(kind), rowName);
            // Caption and editors are read only for rows created here; a row the view already has
            // keeps its own.
            row->Caption = ini.Read(section, "Caption");
            const int editors = ini.ReadInteger(section, "EditorCount", 0, 0, 50);
            for (int i = 0; i < editors; ++i) {
                TRowEditor editor;
                editor.FieldName = ini.Read(section, "Editor" + std::to_string(i) + ".Field");
                editor.Caption = ini.Read(section, "Editor" + std::to_string(i) + ".Caption");
                // An Editor row takes only the first stored editor, a MultiEditor row takes them
                // all in order, and a row of another kind takes none.
                if (row->Kind() == TRecordRowKind::Editor && i == 0) row->Editor = editor;
                if (row->Kind() == TRecordRowKind::MultiEditor) row->Editors.push_back(editor);
            }
        }
        row->Visible = ini.ReadBool(section, "Visible", row->Visible);
        row->Expanded = ini.ReadBool(section, "Expanded", row->Expanded);
        places.push_back({row, ini.Read(section, "Parent"), ini.ReadInteger(section, "Index", 0, 0, kMaxStoredRows)});
    }
    // Rows are moved by rising index, so that a row meant for place 0 under a parent is put there
    // before the one meant for place 1. Equal indexes keep the order of the text.
    std::stable_sort(places.begin(), places.end(), [](const TPlace& a, const TPlace& b) { return a.Index < b.Index; });
    for (const TPlace& place : places) {
        TRecordViewRow* parent = place.Parent.empty() ? nullptr : view.FindRow(place.Parent);
        // Only a category may hold other rows. A row whose parent is of another kind, or cannot be
        // found, goes to the top level and is not lost.
        if (parent != nullptr && parent->Kind() != TRecordRowKind::Category) parent = nullptr;
        view.MoveRow(place.Row, parent, place.Index);
    }
}

}  // namespace vesora::grid

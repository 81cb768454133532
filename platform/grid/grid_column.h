// A column of a table view: the field it shows, its caption, width,
// visibility and place, its sorting and grouping, the alignments of its
// header and footer, its editor properties and its options. A column's
// place (Index) is its position in the view, which is also the order in
// which the view shows its columns.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db/db_types.h"
#include "platform/db/variant.h"
#include "platform/grid/editor_properties.h"

namespace vesora::grid {

class TGridTableView;

enum class TGridSortOrder { None = 0, Ascending = 1, Descending = 2 };

// Extra properties an object stores with a saved layout: the names asked
// for when storing, each one's value, and each value given back on restore.
struct TStoredProperties {
    std::function<void(std::vector<std::string>& names)> GetNames;
    std::function<std::string(const std::string& name)> GetValue;
    std::function<void(const std::string& name, const std::string& value)> SetValue;
};

class TGridColumn {
public:
    TGridColumn(TGridTableView& view, std::string name) : Name(std::move(name)), view_(view) {}
    TGridColumn(const TGridColumn&) = delete;
    TGridColumn& operator=(const TGridColumn&) = delete;

    TGridTableView& View() const { return view_; }
    // The column's position in its view.
    int Index() const;

    std::string Name;
    std::string FieldName;
    std::string Caption;
    int Width = 80;
    int MinWidth = 16;
    bool Visible = true;
    int Tag = 0;
    TGridSortOrder SortOrder = TGridSortOrder::None;
    // The column's rank among sorted columns; -1 when not sorted.
    int SortIndex = -1;
    // The column's rank among grouped columns; -1 when not grouped.
    int GroupIndex = -1;
    TAlignment HeaderAlignment = taLeftJustify;
    TAlignment FooterAlignment = taLeftJustify;
    // Options: whether the user may filter, sort, group, move and hide it.
    bool Filtering = true;
    bool Sorting = true;
    bool Grouping = true;
    bool Moving = true;
    bool Hiding = true;
    // How the cells show their value; nullptr: plain text.
    TEditorPropertiesPtr Properties;
    TStoredProperties Stored;
    // While the column groups the rows: how two of its values compare (the
    // values of one group comparing equal) and the caption of a group row
    // from its first record's value. Unset: the values themselves, and the
    // caption followed by the text.
    std::function<int(const Variant& a, const Variant& b)> OnGroupCompare;
    std::function<std::string(const Variant& value)> OnGetGroupText;

    // The caption, or the field name when it has none.
    std::string DisplayCaption() const { return Caption.empty() ? FieldName : Caption; }

private:
    TGridTableView& view_;
};

}  // namespace vesora::grid

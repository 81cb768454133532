// The grid utilities: extra stored properties, layout wrappers, editors of
// rows and columns, filled rows of record views, cell styles, skins and
// toolbars, and a record's spreadsheet.
#include <QToolBar>
#include <QWidget>
#include <algorithm>

#include "controls/grid_cursors.h"
#include "controls/info_cx_grid.h"
#include "controls/saved_layouts.h"
#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "foundation/cursor_stack.h"
#include "foundation/forms/base_form.h"
#include "foundation/message_boxes.h"
#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/bar_manager.h"
#include "platform/grid/grid.h"
#include "platform/grid/record_view.h"
#include "platform/grid/table_view.h"
#include "platform/os/text_case.h"
#include "platform/ui/image_list.h"

namespace vesora::UtilDevExpress {

namespace {

// Gathers the operations that forms apply to grids, record views, bar managers and spreadsheet
// books. The hook functions attach closures to a view or column, through which its extra settings
// are read and written as text by name. The layout wrappers pass saving and restoring on to Config
// under a busy cursor and drop failures, so a bad layout does not stop the form. A restored active
// level travels through the level's Tag: the stored-property setter writes it and
// RestoreGridLayoutOnOpen reads it afterwards. InstallFormHooks connects the toolbar wrappers and
// the skin to the forms' shared hooks.
std::string Bool(bool value) { return value ? "True" : "False"; }

// Text that is neither a true nor a false form, the empty text included, gives the fallback. Most
// setters below pass the current value there, so an unreadable entry leaves the option as it was.
bool ReadBool(const std::string& text, bool fallback) {
    if (SameText(text, "True") || text == "1") return true;
    if (SameText(text, "False") || text == "0") return false;
    return fallback;
}

// A value outside the limits is refused, not clamped. With limits 0 to 3 and fallback 1, "2" gives
// 2, while "7", "2x" and the empty text all give 1.
int ReadInt(const std::string& text, int fallback, int minimum, int maximum) {
    try {
        std::size_t used = 0;
        const long value = std::stol(text, &used);
        // std::stol stops at the first character it cannot use, so "12px" would pass as 12 with
        // used at 2; comparing with the text's size of 4 refuses it. The limits are checked on the
        // long, before the narrowing to int could change the value.
        if (used != text.size() || value < minimum || value > maximum) return fallback;
        return int(value);
    } catch (...) {
        // std::stol throws both for text without a number and for a number too large for long;
        // both end as the fallback.
        return fallback;
    }
}

// Upper limit of both stored line counts. A larger stored number is ignored, not reduced to this.
constexpr int kMaxLineCount = 1000;

// Runs an operation under the busy cursor; whatever it raises is dropped.
template <typename F>
void Quietly(F&& operation) {
    // Declared outside the try block, so it lives until the function ends, whether the operation
    // succeeds or throws.
    UtilSistema::THourglass busy;
    try {
        operation();
    } catch (...) {
    }
}

// SqlHandlersEnabled off for a restore, back on after it, also on failure.
class TSqlHandlersOff {
public:
    // The former setting is not remembered: the destructor turns the handlers on whatever they
    // were before. Guards must therefore not be nested, since the end of the inner one would
    // switch the handlers on while the outer one still runs.
    TSqlHandlersOff() { SetSqlHandlersEnabled(false); }
    ~TSqlHandlersOff() { SetSqlHandlersEnabled(true); }
    // A copy would have a destructor of its own and would turn the handlers back on too early.
    TSqlHandlersOff(const TSqlHandlersOff&) = delete;
    TSqlHandlersOff& operator=(const TSqlHandlersOff&) = delete;
};

// The items of an image combo box from a ";"-separated list: part i gives
// image i and value i; an empty part takes its number but adds no item.
std::shared_ptr<grid::TImageComboProperties> ListCombo(const ui::ImageList* images, const std::string& list) {
    auto combo = std::make_shared<grid::TImageComboProperties>();
    combo->Images = images;
    combo->ShowDescriptions = true;
    combo->VertAlignment = grid::TVerticalAlignment::Center;
    combo->Alignment = taLeftJustify;
    int number = 0;
    std::size_t at = 0;
    // With "A;;C" the parts start at 0, 2 and 3, giving item 0 "A", nothing for 1, and item 2 "C";
    // the position then becomes 5, past the size of 4, and the loop ends. An empty list goes round
    // once and adds nothing.
    while (at <= list.size()) {
        // For the last part find returns npos, which is cut back to the list's size. Without that,
        // end + 1 would wrap to 0 and the loop would start over for ever.
        const std::size_t end = std::min(list.find(';', at), list.size());
        const std::string part = list.substr(at, end - at);
        if (!part.empty()) combo->Items.push_back({number, part, Variant(std::int32_t(number))});
        ++number;
        at = end + 1;
    }
    return combo;
}

// Makes one item per record by walking the table from first to last. The picture number is the
// record's image field plus imageOffset: offset 10 and field 3 give image 13. The items are a
// snapshot, so records added later do not appear in the combo.
std::shared_ptr<grid::TImageComboProperties> LookupCombo(const ui::ImageList* images, TDataSet& table,
                                                          const std::string& valueField, const std::string& imageField,
                                                          const std::string& descriptionField, int imageOffset) {
    auto combo = std::make_shared<grid::TImageComboProperties>();
    combo->Images = images;
    combo->ShowDescriptions = true;
    combo->VertAlignment = grid::TVerticalAlignment::Center;
    UtilVdb::trParamBd state;
    // Taken before Open and the walk, which change whether the table is open and where it stands.
    UtilVdb::SaveDataSetState(table, state);
    // Puts the table back on every way out, also when a field is missing and the walk throws. Its
    // own failure is swallowed because an exception leaving a destructor would end the program.
    // The object is declared after the state it refers to, so it is destroyed first.
    struct TBack {
        TDataSet& Table;
        UtilVdb::trParamBd& State;
        ~TBack() {
            try {
                UtilVdb::RestoreDataSetState(Table, State);
            } catch (...) {
            }
        }
    } back{table, state};
    table.Open();
    for (table.First(); !table.Eof(); table.Next())
        combo->Items.push_back({imageOffset + table.FieldByName(imageField)->AsInteger(),
                                table.FieldByName(descriptionField)->AsString(),
                                Variant(table.FieldByName(valueField)->AsInteger())});
    return combo;
}

// Whether a value counts as filled in a record view.
bool Filled(const Variant& value, const grid::TEditorProperties* properties) {
    // Tested first, so that the type and text tests below only see a value that is set.
    if (value.IsClear()) return false;
    if (value.VarType() == TVarType::varString && value.AsString().empty()) return false;
    // Checking Kind first is what permits the cast. A false value counts as empty when
    // descriptions are shown and the first item's description is blank: with texts "" and "Yes"
    // false is unfilled, with "No" and "Yes" it is filled.
    if (properties != nullptr && properties->Kind() == grid::TEditorKind::ImageCombo) {
        const auto* combo = static_cast<const grid::TImageComboProperties*>(properties);
        const bool falseValue = value.VarType() == TVarType::varBoolean && !value.AsBoolean();
        if (combo->ShowDescriptions && falseValue && !combo->Items.empty() && combo->Items.front().Description.empty())
            return false;
    }
    // What is left counts as filled, including a numeric zero.
    return true;
}

}  // namespace

// --- Stored properties ----------------------------------------------------------------------------------

const std::vector<std::string>& ViewStoredPropertyNames() {
    // The names table views answer, in the order of the full list (card,
    // banded and child-level properties are not theirs).
    static const std::vector<std::string> names = {
        "LevelActive", "Indicator", "ColumnAutoWidth", "CellEndEllipsis", "CellAutoHeight", "CellTextMaxLineCount",
        "GridLines", "CellHints", "PreviewField", "PreviewMaxLineCount", "ColumnFiltering", "GroupsAlwaysExpanded",
        "CellSelect", "InvertSelect", "ColumnHidingOnGrouping", "SumariosNoVacios", "Navigator", "HeaderAutoHeight"};
    return names;
}

// The names in the list and in the two chains of comparisons must agree. A listed name that the
// getter lacks is answered with empty text, and one that the setter lacks is ignored without an
// error.
void HookViewStoredProperties(grid::TGridTableView& view) {
    // The closures keep this plain pointer and are held by the view's own Stored member, so they
    // refer to the object that owns them.
    grid::TGridTableView* v = &view;
    view.Stored.GetNames = [](std::vector<std::string>& names) {
        names.insert(names.end(), ViewStoredPropertyNames().begin(), ViewStoredPropertyNames().end());
    };
    view.Stored.GetValue = [v](const std::string& name) -> std::string {
        const grid::TTableViewOptions& o = v->Options;
        if (name == "LevelActive")
            return Bool(v->Grid() != nullptr && v->Level() != nullptr && v->Grid()->ActiveLevel() == v->Level());
        if (name == "Indicator") return Bool(o.Indicator);
        if (name == "ColumnAutoWidth") return Bool(o.ColumnAutoWidth);
        if (name == "CellEndEllipsis") return Bool(o.CellEndEllipsis);
        if (name == "CellAutoHeight") return Bool(o.CellAutoHeight);
        if (name == "CellTextMaxLineCount") return std::to_string(o.CellTextMaxLineCount);
        // Stored as the enumerator's number. Reordering TGridLines would change the meaning of
        // layouts already saved.
        if (name == "GridLines") return std::to_string(int(o.GridLines));
        if (name == "CellHints") return Bool(o.CellHints);
        // A hidden preview is stored as an empty field name here and as -1 lines below. The setter
        // takes both to mean "leave it", so reading them back does not hide a preview that is
        // showing.
        if (name == "PreviewField")
            return v->Preview.Visible && v->Preview.Column != nullptr ? v->Preview.Column->FieldName : "";
        if (name == "PreviewMaxLineCount")
            return std::to_string(v->Preview.Visible && v->Preview.Column != nullptr ? v->Preview.MaxLineCount : -1);
        if (name == "ColumnFiltering") return Bool(o.ColumnFiltering);
        if (name == "GroupsAlwaysExpanded") return Bool(v->DataOptions.GroupsAlwaysExpanded);
        if (name == "CellSelect") return Bool(o.CellSelect);
        if (name == "InvertSelect") return Bool(o.InvertSelect);
        if (name == "ColumnHidingOnGrouping") return Bool(o.ColumnHidingOnGrouping);
        if (name == "SumariosNoVacios") return Bool(v->Summary.NullIgnore);
        if (name == "Navigator") return Bool(o.Navigator);
        if (name == "HeaderAutoHeight") return Bool(o.HeaderAutoHeight);
        return "";
    };
    view.Stored.SetValue = [v](const std::string& name, const std::string& value) {
        grid::TTableViewOptions& o = v->Options;
        // The level is not activated here. The wish is parked in its Tag as 1 or 0, and
        // RestoreGridLayoutOnOpen picks the level once the layout has been read. Unreadable text
        // counts as not active.
        if (name == "LevelActive") {
            if (v->Level() != nullptr) v->Level()->Tag = ReadBool(value, false) ? 1 : 0;
        } else if (name == "Indicator") {
            o.Indicator = ReadBool(value, o.Indicator);
            // Quick customization has no stored name of its own and follows the indicator, also
            // when the text was unreadable and the indicator kept its value.
            o.QuickCustomization = o.Indicator;
            o.QuickCustomizationMaxDropDownCount = 30;
        } else if (name == "ColumnAutoWidth") {
            o.ColumnAutoWidth = ReadBool(value, o.ColumnAutoWidth);
        } else if (name == "CellEndEllipsis") {
            o.CellEndEllipsis = ReadBool(value, o.CellEndEllipsis);
        } else if (name == "CellAutoHeight") {
            o.CellAutoHeight = ReadBool(value, o.CellAutoHeight);
        } else if (name == "CellTextMaxLineCount") {
            o.CellTextMaxLineCount = ReadInt(value, o.CellTextMaxLineCount, 0, kMaxLineCount);
        } else if (name == "GridLines") {
            o.GridLines = grid::TGridLines(ReadInt(value, int(o.GridLines), 0, 3));
        } else if (name == "CellHints") {
            // One stored value drives both kinds of hint, but the getter reads only CellHints. A
            // different setting for the column headers is therefore lost in a save and restore.
            o.CellHints = o.ColumnHeaderHints = ReadBool(value, o.CellHints);
        } else if (name == "PreviewField") {
            if (!value.empty()) SetPreviewColumn(*v, value, true);
        } else if (name == "PreviewMaxLineCount") {
            // Here -1 serves both as the stored mark for no preview and as the fallback for bad
            // text; either way the present line count stays. Zero is accepted.
            const int lines = ReadInt(value, -1, -1, kMaxLineCount);
            if (lines >= 0) v->Preview.MaxLineCount = lines;
        } else if (name == "ColumnFiltering") {
            o.ColumnFiltering = ReadBool(value, o.ColumnFiltering);
        } else if (name == "GroupsAlwaysExpanded") {
            v->DataOptions.GroupsAlwaysExpanded = ReadBool(value, v->DataOptions.GroupsAlwaysExpanded);
        } else if (name == "CellSelect") {
            o.CellSelect = ReadBool(value, o.CellSelect);
        } else if (name == "InvertSelect") {
            o.InvertSelect = ReadBool(value, o.InvertSelect);
        } else if (name == "ColumnHidingOnGrouping") {
            o.ColumnHidingOnGrouping = ReadBool(value, o.ColumnHidingOnGrouping);
        } else if (name == "SumariosNoVacios") {
            v->Summary.NullIgnore = ReadBool(value, v->Summary.NullIgnore);
        } else if (name == "Navigator") {
            o.Navigator = ReadBool(value, o.Navigator);
        } else if (name == "HeaderAutoHeight") {
            o.HeaderAutoHeight = ReadBool(value, o.HeaderAutoHeight);
        }
    };
}

void HookColumnStoredProperties(grid::TGridColumn& column) {
    grid::TGridColumn* c = &column;
    column.Stored.GetNames = [](std::vector<std::string>& names) {
        names.push_back("NombreColumna");
        names.push_back("FooterAlignmentHorz");
    };
    column.Stored.GetValue = [c](const std::string& name) -> std::string {
        if (name == "NombreColumna") return c->FieldName;
        if (name == "FooterAlignmentHorz") return std::to_string(int(c->FooterAlignment));
        return "";
    };
    column.Stored.SetValue = [c](const std::string& name, const std::string& value) {
        // An empty name is skipped, so a damaged entry cannot cut the column off from its field.
        if (name == "NombreColumna" && !value.empty()) c->FieldName = value;
        // The alignment is stored as its number, 0 to 2; anything else keeps the present one.
        if (name == "FooterAlignmentHorz") c->FooterAlignment = TAlignment(ReadInt(value, int(c->FooterAlignment), 0, 2));
    };
}

void HookGridStoredProperties(grid::TGrid& grid) {
    for (int v = 0; v < grid.ViewCount(); ++v) {
        grid::TGridTableView& view = *grid.View(v);
        HookViewStoredProperties(view);
        for (int c = 0; c < view.ColumnCount(); ++c) HookColumnStoredProperties(*view.Column(c));
        // The loop above reaches only the columns that exist now. This handler gives the same
        // hooks to a column that the view passes to it later.
        view.OnInitStoredColumn = [](grid::TGridColumn& column) { HookColumnStoredProperties(column); };
    }
}

// --- Layout wrappers ----------------------------------------------------------------------------------------

void SaveGridLayoutOnClose(grid::TGrid& grid, int userId) {
    // A failed save is dropped without a message, so the caller carries on closing.
    Quietly([&] { Config::SaveLastLayout(grid, userId); });
}

void SaveLayoutOnClose(QObject& component, int userId) {
    Quietly([&] { Config::SaveLastLayout(component, userId); });
}

// With restoreLast the stored layout is read and the level marked active is shown; otherwise the
// present layout is saved as the default and the first level is shown. In both cases the level
// changes with the tab handler taken out. The common end then calls the tab and grouping handlers
// once each, when they are set, and sends every view to its first record.
void RestoreGridLayoutOnOpen(grid::TGrid& grid, bool restoreLast, bool refresh, int userId) {
    UtilSistema::THourglass busy;
    if (restoreLast) {
        {
            // The inner braces end this guard before the tab and grouping handlers run below, so
            // those run with the SQL handlers switched on again.
            TSqlHandlersOff off;
            try {
                Config::RestoreLastLayout(grid, refresh, userId);
            } catch (...) {
            }
        }
        // The level stored as active comes back, without its tab handler for the moment.
        auto handler = std::move(grid.OnActiveTabChanged);
        // A moved-from std::function is left in an unspecified state, so it has to be emptied
        // explicitly to be sure that nothing is called during the level change.
        grid.OnActiveTabChanged = nullptr;
        // The first level with Tag 1 wins and the search stops. When none is marked, the active
        // level stays as it is.
        for (int i = 0; i < grid.LevelCount(); ++i)
            if (grid.Level(i)->Tag == 1) {
                if (grid.ActiveLevel() != grid.Level(i)) grid.SetActiveLevel(grid.Level(i));
                break;
            }
        grid.OnActiveTabChanged = std::move(handler);
    } else {
        // A failure to save the default is dropped here and not around the whole branch, so the
        // first level is still selected.
        try {
            Config::SaveDefaultLayout(grid, refresh, userId);
        } catch (...) {
        }
        auto handler = std::move(grid.OnActiveTabChanged);
        grid.OnActiveTabChanged = nullptr;
        if (grid.LevelCount() > 0) grid.SetActiveLevel(grid.Level(0));
        grid.OnActiveTabChanged = std::move(handler);
    }
    // Called by hand because it was out of the way during the change. It runs even if the active
    // level stayed the same, so whatever depends on the tab is set up on every opening.
    if (grid.OnActiveTabChanged) grid.OnActiveTabChanged(grid, grid.ActiveLevel());
    if (grid::TGridTableView* active = grid.ActiveView(); active != nullptr && active->OnGroupingChanged)
        active->OnGroupingChanged(*active);
    for (int v = 0; v < grid.ViewCount(); ++v) grid.View(v)->GotoFirst();
}

void RestoreLayoutOnOpen(QObject& component, bool restoreLast, bool refresh, int userId) {
    // Unlike the grid's version, this leaves the SQL handlers on and has no levels or record
    // positions to settle.
    Quietly([&] {
        if (restoreLast)
            Config::RestoreLastLayout(component, refresh, userId);
        else
            Config::SaveDefaultLayout(component, refresh, userId);
    });
}

void SaveNamedLayout(grid::TGrid& grid, int userId) {
    Quietly([&] { Config::SaveNamedLayout(grid, userId); });
}

void RestoreDefaultLayout(QObject& control, int userId) {
    Quietly([&] {
        // Created inside the operation, so if the restore throws, the handlers are on again before
        // Quietly swallows the exception.
        TSqlHandlersOff off;
        Config::RestoreDefaultLayout(control, userId);
    });
}

void ChooseSavedLayout(QObject& control, int userId) {
    Quietly([&] {
        // The handlers stay off for the whole call, so a layout applied within it does not set
        // them off.
        TSqlHandlersOff off;
        Config::ShowSavedLayouts(control, userId);
    });
}

void SaveToolbarLayoutOnClose(grid::TBarManager& manager, int userId) {
    Quietly([&] { Config::SaveLastBarLayout(manager, userId); });
}

// When the last layout is not wanted, the toolbars are left as they stand and that state is
// recorded as the default one.
void RestoreToolbarLayoutOnOpen(grid::TBarManager& manager, bool restoreLast, bool refresh, int userId) {
    Quietly([&] {
        if (restoreLast)
            Config::RestoreLastBarLayout(manager, refresh, userId);
        else
            Config::SaveDefaultBarLayout(manager, refresh, userId);
    });
}

// --- Row and column editors -----------------------------------------------------------------------------------

void SetupImageRow(grid::TRecordViewRow& row) {
    // An editor already present is kept, a rule shared by most of the setup functions here.
    // Calling one again with other pictures or texts therefore changes nothing.
    if (row.Editor.Properties) return;
    auto image = std::make_shared<grid::TImageProperties>();
    image->Stretch = true;
    image->GraphicClassName = "TJPEGImage";
    row.Editor.Properties = image;
}

void SetupLookupImageColumn(grid::TGridColumn& column, const ui::ImageList* images, TDataSet& table,
                            const std::string& valueField, const std::string& imageField,
                            const std::string& descriptionField, int imageOffset) {
    // Tested before the lookup is built, which spares a walk through the whole table. If that walk
    // throws, the column is still without an editor and can be set up again.
    if (column.Properties) return;
    column.Properties = LookupCombo(images, table, valueField, imageField, descriptionField, imageOffset);
    column.View().Changed();
}

void SetupLookupImageRow(grid::TRecordViewRow& row, const ui::ImageList* images, TDataSet& table,
                         const std::string& valueField, const std::string& imageField,
                         const std::string& descriptionField, int imageOffset) {
    if (row.Editor.Properties) return;
    row.Editor.Properties = LookupCombo(images, table, valueField, imageField, descriptionField, imageOffset);
    row.View().Changed();
}

void SetupBooleanImageRow(grid::TRecordViewRow& row, const ui::ImageList* images, bool showDescriptions,
                          const std::string& falseText, const std::string& trueText) {
    if (row.Editor.Properties) return;
    auto combo = std::make_shared<grid::TImageComboProperties>();
    combo->Images = images;
    combo->ShowDescriptions = showDescriptions;
    combo->VertAlignment = grid::TVerticalAlignment::Center;
    // False must stay the first item: Filled looks at the first description to decide whether a
    // false value hides its row. An empty falseText therefore makes ShowFilledRowsOnly hide the
    // row when the field is false.
    combo->Items = {{0, falseText, Variant(false)}, {1, trueText, Variant(true)}};
    row.Editor.Properties = combo;
    row.View().Changed();
}

void SetupListImageColumn(grid::TGridColumn& column, const ui::ImageList* images, const std::string& list) {
    if (column.Properties) return;
    column.Properties = ListCombo(images, list);
    column.View().Changed();
}

void SetupListImageMultiEditor(grid::TRecordViewRow& row, int editorIndex, const ui::ImageList* images,
                               const std::string& list) {
    try {
        // The checked access throws for an index outside the list, and a negative one becomes a
        // huge unsigned number and throws too. The catch below turns both into no change.
        grid::TRowEditor& editor = row.Editors.at(std::size_t(editorIndex));
        if (editor.Properties) return;
        editor.Properties = ListCombo(images, list);
        row.View().Changed();
    } catch (...) {
    }
}

void SetupAlignedTextColumn(grid::TGridColumn& column, TAlignment alignment) {
    if (column.Properties) return;
    auto mask = std::make_shared<grid::TMaskProperties>();
    mask->Alignment = alignment;
    column.Properties = mask;
    // The footer follows the cells only when the editor is set here; a column that already had one
    // keeps its footer alignment too.
    column.FooterAlignment = alignment;
    column.View().Changed();
}

void SetupAlignedTextRow(grid::TRecordViewRow& row, TAlignment alignment) {
    if (row.Editor.Properties) return;
    auto mask = std::make_shared<grid::TMaskProperties>();
    mask->Alignment = alignment;
    row.Editor.Properties = mask;
    row.View().Changed();
}

// Unlike the other setups, this one does not stop at an existing editor. One that already has
// buttons gets another at each call; one without is replaced by a memo editor that keeps only its
// alignment.
void SetupMemoButtonRow(grid::TRecordViewRow& row, const ui::ImageList* images, int imageIndex,
                        std::function<void(int buttonIndex)> onButtonClick) {
    // Read before the handler is moved away further down, after which its state could no longer be
    // relied on.
    const bool editable = bool(onButtonClick);
    row.ShowEditButtons = editable ? grid::TShowEditButtons::Always : grid::TShowEditButtons::Never;
    row.Editor.ReadOnly = !editable;
    grid::TButtonEditProperties* buttons = nullptr;
    // The cast depends on this test. The row goes on owning the editor in both branches, so the
    // plain pointer stays usable to the end of the function.
    if (grid::HasButtons(row.Editor.Properties.get())) {
        buttons = static_cast<grid::TButtonEditProperties*>(row.Editor.Properties.get());
        buttons->Buttons.push_back({});
    } else {
        auto memo = std::make_shared<grid::TMemoButtonProperties>();
        if (row.Editor.Properties) memo->Alignment = row.Editor.Properties->Alignment;
        buttons = memo.get();
        row.Editor.Properties = memo;
    }
    // The editor has a single handler, told the button's index. Adding a button to an existing
    // editor therefore replaces the handler of its earlier buttons as well, and passing none
    // clears it.
    buttons->OnButtonClick = std::move(onButtonClick);
    // Without a list, or with an index outside it, the button keeps its default look. When one was
    // added to an existing editor, back() is that new button.
    if (images != nullptr && imageIndex >= 0 && imageIndex < images->Count()) {
        grid::TEditButton& last = buttons->Buttons.back();
        last.Kind = grid::TEditButtonKind::Glyph;
        last.Glyph = images->Image(imageIndex);
    }
    row.View().Changed();
}

// --- Other operations ------------------------------------------------------------------------------------------

void SetPreviewColumn(grid::TGridTableView& view, const std::string& fieldName, bool show) {
    // Hiding the preview and naming a field without a column take the same path: the column is
    // null and the view's preview is switched off.
    grid::TGridColumn* column = show ? view.GetColumnByFieldName(fieldName) : nullptr;
    view.SetPreviewColumn(column, column != nullptr);
}

void ShowFilledRowsOnly(QObject& component) {
    try {
        auto* view = qobject_cast<grid::TRecordView*>(&component);
        if (view == nullptr) return;
        TDataSet* data = view->DataSet();
        // Without an open dataset there are no values to judge, so every row is hidden, the
        // categories included.
        if (data == nullptr || !data->Active()) {
            view->BeginUpdate();
            for (grid::TRecordViewRow* row : view->Rows()) row->Visible = false;
            view->EndUpdate();
            return;
        }
        // While the dataset's controls are disabled the rows stay as they are. A caller walking
        // the records has to call again afterwards to see the effect.
        if (data->ControlsDisabled()) return;
        const bool records = !data->IsEmpty();
        view->BeginUpdate();
        // Ends the update on every way out. A value that fails to read would otherwise leave the
        // view in its updating state, because the outer catch drops the exception.
        struct TEnd {
            grid::TRecordView& View;
            ~TEnd() { View.EndUpdate(); }
        } end{*view};
        for (grid::TRecordViewRow* row : view->Rows()) {
            if (row->Kind() == grid::TRecordRowKind::Editor) {
                // With no records the test stops at the first half and the field's value is not
                // read.
                row->Visible = records && Filled(view->FieldValue(row->Editor), row->Editor.Properties.get());
            } else if (row->Kind() == grid::TRecordRowKind::MultiEditor) {
                bool any = false;
                for (grid::TRowEditor& editor : row->Editors) {
                    // Worked out for each editor before it is combined, without leaving the loop
                    // at the first filled one, because each editor's button has to be set as well.
                    const bool filled = Filled(view->FieldValue(editor), editor.Properties.get());
                    any = any || filled;
                    if (grid::HasButtons(editor.Properties.get())) {
                        auto& buttons = static_cast<grid::TButtonEditProperties&>(*editor.Properties).Buttons;
                        // Only a leading picture button is concerned: it is disabled when its own
                        // field is empty, even if the row stays visible thanks to another editor.
                        if (!buttons.empty() && buttons.front().Kind == grid::TEditButtonKind::Glyph)
                            buttons.front().Enabled = filled;
                    }
                }
                row->Visible = any && records;
            }
        }
        // Categories need a second pass, since they depend on the visibility just given to their
        // children. Going backwards settles an inner category before its parent, provided that
        // Rows lists parents first. The list is kept in a variable so that both iterators belong
        // to the same one.
        const auto rows = view->Rows();
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            grid::TRecordViewRow* row = *it;
            if (row->Kind() != grid::TRecordRowKind::Category) continue;
            // A category without children comes out as hidden.
            row->Visible = std::any_of(row->Children().begin(), row->Children().end(),
                                       [](const grid::TRecordViewRow* child) { return child->Visible; });
        }
    } catch (...) {
    }
}

grid::TGridStylePtr GetContentStyle(const QObject& component) {
    // The view's own style goes before the one of its style sheet; with neither, the result is
    // null and callers have to allow for that.
    if (const auto* view = qobject_cast<const grid::TGridTableView*>(&component))
        return view->Styles.Content ? view->Styles.Content : (view->StyleSheet ? view->StyleSheet->Table.Content : nullptr);
    if (const auto* record = qobject_cast<const grid::TRecordView*>(&component))
        return record->Styles.Content ? record->Styles.Content
                                      : (record->StyleSheet ? record->StyleSheet->Record.Content : nullptr);
    return nullptr;
}

grid::TGridStylePtr BuildCellStyle(grid::TGridStylePtr style, const QObject& component,
                                   std::optional<QColor> textColor, bool bold, std::optional<QColor> backColor) {
    // A style passed in is changed in place, so whoever shares the pointer sees the result.
    // Passing the same one again reuses it without a new allocation.
    if (!style) style = std::make_shared<grid::TGridStyle>();
    // Overwrites the whole style, so it must come before the colours and the bold face, which
    // would otherwise be lost.
    if (const grid::TGridStylePtr content = GetContentStyle(component)) *style = *content;
    if (textColor) style->TextColor = textColor;
    // Passing false does not take bold away: a bold content style stays bold.
    if (bold) style->Bold = true;
    if (backColor) style->Color = backColor;
    return style;
}

void ApplySkinToComponent(QObject& component) {
    try {
        // The component's type decides the branch, and a component of another type is left
        // untouched.
        if (auto* manager = qobject_cast<grid::TBarManager*>(&component)) {
            manager->Settings.Style = "Office11";
        } else if (auto* gridComponent = qobject_cast<grid::TGrid*>(&component)) {
            gridComponent->LookAndFeel.NativeStyle = true;
        } else if (auto* record = qobject_cast<grid::TRecordView*>(&component)) {
            record->LookAndFeel.NativeStyle = true;
        }
    } catch (...) {
    }
}

void SetupBarManager(grid::TBarManager& manager) {
    grid::TBarManagerSettings& s = manager.Settings;
    s.StoreInIniFile = false;
    s.AllowReset = true;
    s.AllowCustomizing = false;
    s.LargeIcons = true;
    s.ShowRecentItemsFirst = false;
    s.BarsCanFloat = false;
    s.Style = "Office11";
    // Reaches only the bars that exist at the time of the call. The main menu is also fixed in
    // place, while the others may still be moved.
    for (QToolBar* bar : manager.Bars()) {
        bar->setFloatable(false);
        if (bar == manager.MainMenuBar) {
            bar->setWindowTitle("Menu principal");
            bar->setMovable(false);
        }
    }
}

void InstallFormHooks(TFormHookSettings settings) {
    InitializeUnit();
    // The search goes through all levels of the form's children. A manager with a Tag other than 0
    // is left out of both saving and restoring.
    auto managers = [](tFormBase& form) {
        std::vector<grid::TBarManager*> found;
        for (grid::TBarManager* manager : form.findChildren<grid::TBarManager*>())
            if (manager->Tag == 0) found.push_back(manager);
        return found;
    };
    // The settings are captured by value, so they outlast this call. Their functions are asked
    // again for each manager, and the answer at that moment counts; a missing one stands for
    // false, or for user 0.
    BarLayoutHooks().Restore = [settings, managers](tFormBase& form) {
        for (grid::TBarManager* manager : managers(form))
            RestoreToolbarLayoutOnOpen(*manager, settings.RestoreLast && settings.RestoreLast(),
                                       settings.Refresh && settings.Refresh(), settings.UserId ? settings.UserId() : 0);
    };
    BarLayoutHooks().Save = [settings, managers](tFormBase& form) {
        for (grid::TBarManager* manager : managers(form))
            SaveToolbarLayoutOnClose(*manager, settings.UserId ? settings.UserId() : 0);
    };
    // No Tag test here: a manager left out of saving and restoring still gets the skin and the
    // standard bar settings.
    BarLayoutHooks().ApplySkinToComponent = [](tFormBase&, QObject& component) {
        ApplySkinToComponent(component);
        if (auto* manager = qobject_cast<grid::TBarManager*>(&component)) SetupBarManager(*manager);
    };
}

// --- Spreadsheets ----------------------------------------------------------------------------------------------

void ClearSpreadsheet(TSpreadsheetBook& book) {
    // Remembered so that both ways out give it back, the failing one before the exception goes on
    // to the caller.
    const bool readOnly = book.ReadOnly();
    try {
        book.SetReadOnly(false);
        book.Clear(1);
    } catch (...) {
        book.SetReadOnly(readOnly);
        book.Repaint();
        throw;
    }
    book.SetReadOnly(readOnly);
    book.Repaint();
}

void SetSpreadsheetReadOnly(TSpreadsheetBook& book, bool readOnly) {
    book.SetReadOnly(readOnly);
    // The sheets carry a flag of their own, set one by one for those present now; a sheet added
    // later is not covered.
    for (int sheet = 0; sheet < book.SheetCount(); ++sheet) book.SetSheetReadOnly(sheet, readOnly);
}

bool LoadSpreadsheetFromBlobs(TSpreadsheetBook& book, TDataSet* blobs, int moduleId, int recordId,
                              const std::string& name) {
    // Turns true only after the stream has been read in full. A record that is not found gives an
    // empty book without a message, whereas one that cannot be read also shows the warning.
    bool loaded = false;
    // The null test comes first and spares the Locate. The four values must stand in the order of
    // the field names.
    if (blobs != nullptr &&
        blobs->Locate("TipoBlob;pFuncion;pRegistro;sNombre",
                      VarArrayOf({Variant(std::int32_t(2)), Variant(std::int32_t(moduleId)),
                                  Variant(std::int32_t(recordId)), Variant(name)}),
                      {loCaseInsensitive})) {
        TSqlWaitCursor wait;
        const bool readOnly = book.ReadOnly();
        try {
            book.SetReadOnly(false);
            std::unique_ptr<TStream> stream = blobs->CreateBlobStream(blobs->FieldByName("Blob"), bmRead);
            // Raised so that a missing stream takes the same path as bad contents: the read-only
            // state is put back and the warning shown.
            if (!stream) throw std::runtime_error("no stream");
            book.LoadFromStream(*stream);
            book.SetReadOnly(readOnly);
            loaded = true;
        } catch (...) {
            book.SetReadOnly(readOnly);
            Avisos::ShowMessageBox("",
                                   "Des données invalides ou incompatibles ont été trouvées dans la feuille de calcul "
                                   "de la base de données.",
                                   Avisos::mkWarning);
        }
    }
    // Also removes whatever a failed load may have left half done, so the book holds either the
    // stored sheet or nothing.
    if (!loaded) ClearSpreadsheet(book);
    return loaded;
}

}  // namespace vesora::UtilDevExpress

// What a grid, record view, spreadsheet book or tree view gets when its form
// is made: its companion and the program's settings.
#include <QPointer>
#include <QWidget>
#include <algorithm>

#include "controls/grid_texts_fra.h"
#include "controls/info_cx_grid.h"
#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "foundation/error_log.h"
#include "platform/grid/grid_errors.h"
#include "foundation/cursor_stack.h"
#include "foundation/message_boxes.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/editor_properties.h"
#include "platform/grid/grid.h"
#include "platform/grid/record_view.h"
#include "platform/grid/table_view.h"
#include "platform/os/text_case.h"
#include "foundation/util_vdb.h"
#include "foundation/vdb_components.h"

namespace vesora::UtilDevExpress {

namespace {

// The state shared by the free functions here: the resources, the hooks and whether the
// registrations were made.
struct TUnit {
    TSharedResources Resources;
    bool SqlHandlersEnabled = true;
    THooks Hooks;
    bool Initialized = false;
};

// The object is built at the first call, so it can be used whatever the order in which static
// objects are initialised.
TUnit& Unit() {
    static TUnit unit;
    return unit;
}

// "Agenda (table)": a title and a kind word in lower case.
std::string LevelCaption(const std::string& title, const std::string& kind) {
    return title + " (" + AnsiLowerCase(kind) + ")";
}

// The parts of a ";"-separated list, trimmed, empty ones left out.
std::vector<std::string> ListParts(const std::string& list) {
    // The end is cut to the list's size, so the last part needs no closing separator, and at = end
    // + 1 then passes the size and stops the loop. "A; b;;" gives "A" and "b".
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t end = std::min(list.find(';', at), list.size());
        std::string part = Trim(list.substr(at, end - at));
        if (!part.empty()) parts.push_back(std::move(part));
        at = end + 1;
    }
    return parts;
}

// Whether a name is in a list, compared as ";name;" inside ";list;" without case.
bool InList(const std::string& name, const std::string& list) {
    // The separators put around both sides make only whole names match: "ID" is not found in
    // "IDCLIENT;NAME", since ";id;" does not occur there.
    return (";" + AnsiLowerCase(list) + ";").find(";" + AnsiLowerCase(name) + ";") != std::string::npos;
}

// An upper-case first letter ("A" to "Z" or "Ñ") sorts ascending.
bool Ascending(const std::string& part) {
    if (part.empty()) return false;
    if (part[0] >= 'A' && part[0] <= 'Z') return true;
    // "Ñ" takes more than one byte in UTF-8, so it is compared as a prefix and not as a character.
    // Any other start, such as a digit or a lower-case letter, means descending.
    return part.rfind("Ñ", 0) == 0;
}

// The user, the report providers and the printer a companion keeps; the
// printer's preview handler and the shared print styles for its links.
void StoreProviders(tInfocxGrid& companion, int userId, std::function<std::string()> header,
                    std::function<std::string()> footer, QObject* printer, const char* linkKind) {
    // The user and the two text functions are kept even without a printer; only the printer's own
    // hooks are left out then.
    companion.UserId = userId;
    companion.HeaderTextFn = std::move(header);
    companion.FooterTextFn = std::move(footer);
    companion.Printer = printer;
    if (printer == nullptr) return;
    if (Hooks().InstallBeforePreview) Hooks().InstallBeforePreview(printer);
    if (SharedResources().PrintStyleManager != nullptr && Hooks().LinkPrintStyles)
        Hooks().LinkPrintStyles(printer, SharedResources().PrintStyleManager, linkKind);
}

// AttachToGrid takes these by index for navigator buttons 0 to 5, so their order and number must
// follow those buttons.
const char* const kNavigatorHints[] = {
    "Aller au premier enregistrement",        // first
    "Aller à la page précédente",             // prior page
    "Aller à l'enregistrement précédent",     // prior
    "Aller à l'enregistrement suivant",       // next
    "Aller à la page suivante",               // next page
    "Aller au dernier enregistrement",        // last
};

}  // namespace

// --- Unit --------------------------------------------------------------------------------------------------

void SetSharedResources(const TSharedResources& resources) {
    // The registrations come first, so they are in place before the program's resources can be
    // used by a grid.
    InitializeUnit();
    // The whole set is replaced. It holds pointers, such as the threshold and the group option, so
    // what they point to must outlive their use here.
    Unit().Resources = resources;
}

const TSharedResources& SharedResources() { return Unit().Resources; }

int GetGridModeThreshold() {
    // Read through the pointer at each call, so a changed setting counts at once; without a
    // pointer the threshold is 0.
    const int* threshold = Unit().Resources.GridModeThreshold;
    return threshold != nullptr ? *threshold : 0;
}

bool SqlHandlersEnabled() { return Unit().SqlHandlersEnabled; }
void SetSqlHandlersEnabled(bool on) { Unit().SqlHandlersEnabled = on; }

// The reference can be written to, so the program sets its hooks directly. A hook may stay empty:
// the code here tests each one before calling it.
THooks& Hooks() { return Unit().Hooks; }

// Each setup routine and SetSharedResources call this, so any of them may come first; the flag
// limits the registrations to one run.
void InitializeUnit() {
    if (Unit().Initialized) return;
    // Set before the registrations, so a call made from within them returns at once.
    Unit().Initialized = true;
    // What fails in a grid's own event handling reaches the program's report.
    grid::SetErrorHandler([](std::exception_ptr error) { Excepciones::ExcepcionGlobal().HandleException(error); });
    // The factory makes a new properties object for each request, so the editors that ask for one
    // do not share it.
    grid::RegisterEditorProperties(grid::TMemoButtonProperties::ClassNameOf(),
                                   [] { return std::make_shared<grid::TMemoButtonProperties>(); });
    ConstantesDevExpress_Fra::Register();
}

// --- Companions ----------------------------------------------------------------------------------------

std::string GetGridTitle(const QObject& component) {
    // The lookups go from the default kind to the record view and the spreadsheet, whose words are
    // the name prefixes their setup routines give. Without a companion, the component's own object
    // name serves as title.
    const tInfocxGrid* companion = FindCompanion(&component);
    if (companion == nullptr) companion = FindCompanion(&component, "InfoVerticalGrid");
    if (companion == nullptr) companion = FindCompanion(&component, "InfoSpreadSheet");
    return companion != nullptr ? companion->Title : component.objectName().toStdString();
}

void SetGridTitle(const QObject& grid, const std::string& title) {
    // Only the default kind of companion is looked up here, unlike in GetGridTitle; when there is
    // none, the title is dropped silently.
    if (tInfocxGrid* companion = FindCompanion(&grid)) companion->Title = title;
}

void DetachGridViews(grid::TGrid& grid) {
    for (int i = 0; i < grid.ViewCount(); ++i) grid.View(i)->SetDataSource(nullptr);
}

// Gives a table view or a record view the first style sheet of its kind that has Tag 1. Sheets of
// the other kind are passed over, and a component of any other class, or a null repository,
// changes nothing.
void ApplyStyleSheet(QObject& component, grid::TGridStyleRepository* repository) {
    if (repository == nullptr) return;
    auto* view = qobject_cast<grid::TGridTableView*>(&component);
    auto* record = qobject_cast<grid::TRecordView*>(&component);
    for (const grid::TGridStyleSheetPtr& sheet : repository->StyleSheets) {
        if (!sheet || sheet->Tag != 1) continue;
        if (view != nullptr && sheet->Kind == grid::TStyleSheetKind::TableView) {
            view->StyleSheet = sheet;
            grid::TGridLevel* level = view->Level();
            // The view's own header style goes before the sheet's, and it reaches the tab only if
            // the level has no tab style yet.
            const grid::TGridStylePtr header = view->Styles.Header ? view->Styles.Header : sheet->Table.Header;
            if (header && level != nullptr && !level->TabStyle) level->TabStyle = header;
            view->Changed();
            return;
        }
        if (record != nullptr && sheet->Kind == grid::TStyleSheetKind::RecordView) {
            record->StyleSheet = sheet;
            record->Changed();
            return;
        }
    }
}

// Makes the companion of a grid and fits the grid to the form's wishes. AttachToGrid comes first
// because it finds the dataset and sets the general options; search, filtering and sorting then
// adjust single columns, the companion's handlers are put in, and the grid modes and the menu come
// last.
tInfocxGrid* SetupGrid(grid::TGrid& grid, QWidget& form, const TGridSetup& setup) {
    InitializeUnit();
    auto* companion = new tInfocxGrid(&form);
    companion->setObjectName("InfocxGrid" + grid.objectName());
    // This fills companion->DataSet, which is read below to look up the fields; it stays null when
    // no level's view has a data source.
    tInfocxGrid::AttachToGrid(*companion, grid, form, setup.Title, setup.StyleRepository);
    companion->OnRecordCount = setup.OnRecordCount;
    companion->NoAutoGridMode = setup.NoAutoGridMode;
    StoreProviders(*companion, setup.UserId, setup.HeaderTextFn, setup.FooterTextFn, setup.Printer, "grid");

    TDataSet* data = companion->DataSet;
    // True only when there is a dataset and it has an SQL text.
    const bool query = data != nullptr && bool(UtilVdb::SqlOf(*data));
    for (int v = 0; v < grid.ViewCount(); ++v) {
        grid::TGridTableView& view = *grid.View(v);
        // Incremental search: the columns named get Tag 1, the first of them searches.
        // The first field of the list that has a column searches.
        if (!setup.IncSearchFields.empty()) {
            for (int c = 0; c < view.ColumnCount(); ++c)
                if (InList(view.Column(c)->FieldName, setup.IncSearchFields)) view.Column(c)->Tag = 1;
            for (const std::string& part : ListParts(setup.IncSearchFields))
                if (grid::TGridColumn* column = view.GetColumnByFieldName(part)) {
                    view.SetIncSearchColumn(column);
                    break;
                }
        }
        // Calculated fields are not filtered; on a query, memos, BLOBs and
        // calculated fields are not sorted.
        for (int c = 0; c < view.ColumnCount(); ++c) {
            grid::TGridColumn* column = view.Column(c);
            const TField* field = data != nullptr ? data->FindField(column->FieldName) : nullptr;
            // A column with no matching field, or a grid with no dataset, keeps its own filtering
            // and sorting settings.
            if (field == nullptr) continue;
            if (field->Calculated()) column->Filtering = false;
            if (query && (field->Calculated() || IsBlobType(field->DataType()))) column->Sorting = false;
        }
        // The initial sort.
        const std::string& list = !setup.SortFields.empty() ? setup.SortFields : setup.IncSearchFields;
        // The search fields stand in when no sort fields are given; with both lists empty the view
        // keeps the sort it already has.
        if (!list.empty()) {
            view.BeginUpdate();
            // Clearing every column first lets SortOrder None mean "not ranked yet" in the loop
            // below.
            for (int c = 0; c < view.ColumnCount(); ++c) {
                view.Column(c)->SortOrder = grid::TGridSortOrder::None;
                view.Column(c)->SortIndex = -1;
            }
            int rank = 0;
            for (const std::string& part : ListParts(list)) {
                grid::TGridColumn* column = view.GetColumnByFieldName(part);
                // A field without a column uses up no rank, and a field named twice keeps its
                // first place. If both columns exist, "NAME;age;NAME" sorts by NAME ascending with
                // index 0, then by age descending with index 1.
                if (column == nullptr || column->SortOrder != grid::TGridSortOrder::None) continue;
                column->SortOrder = Ascending(part) ? grid::TGridSortOrder::Ascending : grid::TGridSortOrder::Descending;
                column->SortIndex = rank++;
            }
            view.EndUpdate();
            // Called once, after the update block has closed and every column has its final order
            // and index.
            view.SortingChanged();
        }
    }
    // Chaining: the dataset's handlers, the tab handler, the filter handlers.
    companion->JoinDataSetChain();
    // The grid's handlers stay installed: a companion gone before its grid is skipped.
    const QPointer<tInfocxGrid> alive(companion);
    // The earlier handler must be saved before the next statement replaces it; the other way
    // round, the companion would save its own handler.
    companion->SavedActiveTabChanged = grid.OnActiveTabChanged;
    grid.OnActiveTabChanged = [alive](grid::TGrid& sender, grid::TGridLevel* level) {
        if (alive) alive->Evento_ActiveTabChanged(sender, level);
    };
    if (grid.ViewCount() > 0) companion->SavedFilterChanged = grid.View(0)->Filter.OnChanged;
    for (int v = 0; v < grid.ViewCount(); ++v)
        grid.View(v)->Filter.OnChanged = [alive](grid::TGridTableView& sender) {
            if (alive) alive->Evento_FilterChanged(sender);
        };
    // Double-click.
    for (int v = 0; v < grid.ViewCount(); ++v) {
        grid::TGridTableView& view = *grid.View(v);
        // A handler the form has already assigned in code is kept. The one in the setup is then
        // not installed, and the warning shows only if the setup brought one too.
        if (!view.OnCellDblClick) {
            view.OnCellDblClick = setup.OnCellDblClick;
        } else if (setup.OnCellDblClick) {
            Avisos::ShowMessageBox("Error", "cxGrid.Views[Ind].OnCellDblClick asignada por código", Avisos::mkWarning);
        }
    }
    UpdateGridModes(grid);
    if (Hooks().AttachGridMenu)
        Hooks().AttachGridMenu({&form, &grid, setup.MenuButton, setup.NotesField, setup.UserId, setup.PopupMenu,
                                setup.MenuImageIndex});
    return companion;
}

}  // namespace vesora::UtilDevExpress

namespace vesora {

// Links the companion to its grid, form and data, then gives every view the program's standard
// look and behaviour. SetupGrid calls it before its own column settings, so those adjust what is
// set here.
void tInfocxGrid::AttachToGrid(tInfocxGrid& companion, grid::TGrid& grid, QWidget& form, const std::string& title,
                               grid::TGridStyleRepository* styleRepository) {
    UtilSistema::THourglass busy;
    companion.Form = &form;
    companion.Grid = &grid;
    companion.Component = &grid;
    companion.Title = title;
    for (int i = 0; i < grid.LevelCount(); ++i) {
        grid::TGridTableView* view = grid.Level(i)->GridView();
        // The first level whose view has a data source decides the companion's source and dataset,
        // and later levels are not looked at. With no such level, both are left as they were.
        if (view != nullptr && view->DataSource() != nullptr) {
            companion.DataSource = view->DataSource();
            companion.DataSet = companion.DataSource->DataSet();
            break;
        }
    }
    grid.LookAndFeel = {true, "Office11", "UserSkin"};
    // A single level needs no tab, so the tabs show from two levels up.
    grid.TabsPosition = grid.LevelCount() >= 2 ? grid::TTabsPosition::Top : grid::TTabsPosition::None;
    for (int v = 0; v < grid.ViewCount(); ++v) {
        grid::TGridTableView& view = *grid.View(v);
        // The options up to EndUpdate are set as one change, not one by one.
        view.BeginUpdate();
        grid::TTableViewOptions& o = view.Options;
        o.CellAutoHeight = true;
        o.CellTextMaxLineCount = 10;
        o.CellEndEllipsis = false;
        o.CellSelect = false;
        o.Editing = false;
        o.Deleting = false;
        o.DeletingConfirmation = false;
        o.Inserting = false;
        o.ImmediateEditor = false;
        o.IncSearch = true;
        o.CellHints = true;
        o.ColumnHeaderHints = true;
        o.NavigatorHints = true;
        o.Navigator = true;
        view.Navigator.Offset = 0;
        view.DataOptions.AnsiSort = true;
        view.DataOptions.CaseInsensitive = true;
        view.DataOptions.SaveExpanding = true;
        view.DataOptions.SortByDisplayText = true;
        view.Filter.CaseInsensitive = true;
        view.Filter.IgnoreNull = true;
        o.ColumnFiltering = true;
        o.FilterBoxPosition = grid::TFilterBoxPosition::Top;
        view.Filter.AutoDataSetFilter = false;
        view.Summary.NullIgnore = false;
        // These buttons belong to the inserting, deleting and editing that the options above turn
        // off, so they are hidden as well.
        for (int hidden : {grid::nbInsert, grid::nbDelete, grid::nbEdit, grid::nbPost, grid::nbCancel})
            view.Navigator.Buttons[std::size_t(hidden)].Visible = false;
        for (int i = 0; i < 6; ++i) view.Navigator.Buttons[std::size_t(i)].Hint = UtilDevExpress::kNavigatorHints[i];
        view.Navigator.Buttons[grid::nbRefresh].Hint = "Rafraîchir l'information de la table";
        view.Navigator.Buttons[grid::nbSaveBookmark].Hint = "Marquer l'enregistrement actuel";
        view.Navigator.Buttons[grid::nbGotoBookmark].Hint = "Aller au dernier enregistrement marqué";
        view.Navigator.Buttons[grid::nbFilter].Hint = "Créer des filtres";
        view.Filter.DateTimeFormat = "yyyy-mm-dd hh:mm:ss";
        // Table views.
        view.Preview.MaxLineCount = 10;
        o.GroupFooters = true;
        o.GroupByBox = false;
        // The record counts hang on the first column: one in the footer, one in each group's
        // footer and one in the group row. A view without columns keeps its summary items as they
        // are.
        if (view.ColumnCount() > 0) {
            const grid::TGridColumn* first = view.Column(0);
            view.Summary.FooterItems = {{grid::TSummaryKind::Count, first->FieldName, first->Name,
                                         grid::TSummaryPosition::Footer, Variant::Null()}};
            view.Summary.DefaultGroupItems = {
                {grid::TSummaryKind::Count, first->FieldName, first->Name, grid::TSummaryPosition::GroupFooter,
                 Variant::Null()},
                {grid::TSummaryKind::Count, first->FieldName, first->Name, grid::TSummaryPosition::GroupRow,
                 Variant::Null()}};
        }
        o.Footer = true;
        o.GridLines = grid::TGridLines::Both;
        o.ColumnAutoWidth = true;
        o.Indicator = true;
        o.QuickCustomization = true;
        o.QuickCustomizationMaxDropDownCount = 30;
        o.HeaderAutoHeight = false;
        // A caption the level already has is kept; only an empty one is made from the title.
        if (grid::TGridLevel* level = view.Level(); level != nullptr && level->Caption.empty())
            level->Caption = UtilDevExpress::LevelCaption(title, "Table");
        view.EndUpdate();
        // It comes after EndUpdate because ApplyStyleSheet announces its own change to the view.
        UtilDevExpress::ApplyStyleSheet(view, styleRepository);
        UtilDevExpress::HookViewStoredProperties(view);
        // The columns present now are hooked at once; the handler set next hooks those the view
        // reports later through OnInitStoredColumn.
        for (int c = 0; c < view.ColumnCount(); ++c) UtilDevExpress::HookColumnStoredProperties(*view.Column(c));
        view.OnInitStoredColumn = [](grid::TGridColumn& column) { UtilDevExpress::HookColumnStoredProperties(column); };
        // Grouping expands every group.
        view.OnGroupingChanged = [](grid::TGridTableView& changed) {
            // Looked up at each grouping, so a changed option works on grids already set up. Only
            // a value of 0 turns the expansion off; a missing pointer leaves it on.
            const std::uint8_t* option = UtilDevExpress::SharedResources().GroupExpandOption;
            if (option != nullptr && *option == 0) return;
            // An error while expanding is swallowed, so the change of grouping itself still goes
            // through.
            try {
                changed.FullExpand();
            } catch (...) {
            }
        };
    }
    // Told once, after every level has its caption and tab style.
    grid.LevelsChanged();
}

}  // namespace vesora

namespace vesora::UtilDevExpress {

// The counterpart of SetupGrid for a record view. The data source and dataset come straight from
// the view, and there is no initial sort, no chaining of handlers and no use of AttachToGrid.
tInfocxGrid* SetupVerticalGrid(grid::TRecordView& view, QWidget& form, const TVerticalGridSetup& setup) {
    InitializeUnit();
    auto* companion = new tInfocxGrid(&form);
    companion->setObjectName("InfoVerticalGrid" + view.objectName());
    {
        // The inner block ends the hourglass before StoreProviders runs the printer hooks.
        UtilSistema::THourglass busy;
        companion->Form = &form;
        companion->Component = &view;
        companion->Title = setup.Title;
        companion->DataSource = view.DataSource();
        companion->DataSet = view.DataSet();
        ApplyStyleSheet(view, setup.StyleRepository);
    }
    StoreProviders(*companion, setup.UserId, setup.HeaderTextFn, setup.FooterTextFn, setup.Printer, "record view");
    view.BeginUpdate();
    view.LookAndFeel = {true, "Office11", "UserSkin"};
    grid::TRecordViewOptions& o = view.Options;
    o.ValueWidth = 250;
    o.RowHeaderWidth = 150;
    o.CellAutoHeight = true;
    o.CellEndEllipsis = true;
    o.CellTextMaxLineCount = 5;
    o.GridLineColor = QColor(192, 192, 192);
    if (setup.ReadOnlyBrowse) {
        o.ShowEditButtons = grid::TShowEditButtons::Never;
        o.Deleting = false;
        o.Inserting = false;
        // Editing stays on so that the editors with buttons can be used; the ReadOnly flag set for
        // each editor below is what keeps the other values from being changed.
        o.Editing = true;
        // Rows are read only, except those whose editor has buttons: they
        // show them always and hide the text cursor.
        for (grid::TRecordViewRow* row : view.Rows()) {
            bool buttons = false;
            // Used for a row's single editor and for each editor of a row with several. It reports
            // through the captured flag, so one editor with buttons is enough to make the whole
            // row show them always.
            auto browse = [&buttons](grid::TRowEditor& editor) {
                if (grid::HasButtons(editor.Properties.get())) {
                    editor.ReadOnly = false;
                    // The cast relies on HasButtons having accepted these properties just before;
                    // for properties of another class it would not be valid.
                    static_cast<grid::TButtonEditProperties&>(*editor.Properties).HideCursor = true;
                    buttons = true;
                } else {
                    editor.ReadOnly = true;
                }
            };
            if (row->Kind() == grid::TRecordRowKind::Editor) browse(row->Editor);
            for (grid::TRowEditor& editor : row->Editors) browse(editor);
            if (buttons) row->ShowEditButtons = grid::TShowEditButtons::Always;
        }
        o.AlwaysShowEditor = false;
        o.CanChangeRecord = false;
        o.RowTracking = false;
    } else {
        o.ShowEditButtons = grid::TShowEditButtons::Focused;
    }
    if (!setup.IncSearchFields.empty())
        for (grid::TRecordViewRow* row : view.Rows())
            if (row->Kind() == grid::TRecordRowKind::Editor && InList(row->Editor.FieldName, setup.IncSearchFields))
                row->Tag = 1;
    o.GridMode = true;
    o.GridModeBufferCount = 5;
    view.EndUpdate();
    if (Hooks().AttachVerticalGridMenu)
        Hooks().AttachVerticalGridMenu({&form, &view, setup.Printer, setup.ReportTitleFn});
    return companion;
}

// Makes the companion of a spreadsheet book. It keeps both the book and its widget, since the
// widget is the component and the sheets are reached through the book.
tInfocxGrid* SetupSpreadsheet(TSpreadsheetBook& book, QWidget& form, const TCompanionSetup& setup) {
    InitializeUnit();
    auto* companion = new tInfocxGrid(&form);
    // GetGridTitle looks for a companion of this kind, so the prefix here and the word there must
    // stay the same.
    companion->setObjectName(QString::fromStdString("InfoSpreadSheet" + book.Name()));
    {
        UtilSistema::THourglass busy;
        companion->Form = &form;
        companion->Component = book.Widget();
        companion->Book = &book;
        companion->Title = setup.Title;
        // A cell may be edited only on a sheet that is not read-only.
        book.OnEditing = [&book](int sheet) { return !book.SheetReadOnly(sheet); };
        book.SetRowAutoHeight(false);
    }
    StoreProviders(*companion, setup.UserId, setup.HeaderTextFn, setup.FooterTextFn, setup.Printer, "spreadsheet");
    return companion;
}

// Makes the companion of a tree view. The caller passes the data source because a plain widget
// offers none; it may be null, and the dataset is then null too. The widget is kept in TreeView,
// not in Component.
tInfocxGrid* SetupTreeView(QWidget& treeView, TDataSource* source, QWidget& form, const TCompanionSetup& setup) {
    InitializeUnit();
    auto* companion = new tInfocxGrid(&form);
    companion->setObjectName("InfocxGrid" + treeView.objectName());
    {
        UtilSistema::THourglass busy;
        companion->Form = &form;
        companion->TreeView = &treeView;
        companion->Title = setup.Title;
        companion->DataSource = source;
        companion->DataSet = source != nullptr ? source->DataSet() : nullptr;
    }
    StoreProviders(*companion, setup.UserId, setup.HeaderTextFn, setup.FooterTextFn, setup.Printer, "tree view");
    return companion;
}

}  // namespace vesora::UtilDevExpress

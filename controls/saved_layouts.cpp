// The layout store on BdConfig.
#include "controls/saved_layouts.h"

#include <QToolBar>
#include <QWidget>
#include <stdexcept>
#include <vector>

#include "controls/util_dev_express.h"
#include "engine/components/table_component.h"
#include "foundation/error_log.h"
#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/bar_manager.h"
#include "platform/grid/grid.h"
#include "platform/grid/layout_storage.h"
#include "platform/grid/record_view.h"
#include "platform/grid/table_view.h"

namespace vesora::Config {

namespace {

// The order here must match the values LocateRow passes, since they are paired by position.
constexpr const char* kKeyFields = "pUsuario;sForm;fUsuario;sComponente;sNombre";
// The names of the two automatic rows. They are looked up with fUsuario false, so a layout the
// user himself calls "Ultima" is a different row.
constexpr const char* kDefault = "Defecto";
constexpr const char* kLast = "Ultima";

// The state all the functions of the store share. Current is borrowed: ShowSavedLayouts owns the
// dialog it creates and clears the pointer when it ends.
struct TUnit {
    std::string SessionName;
    std::string DatabaseName;
    TLayoutDialogs Dialogs;
    TSavedLayoutsDialog* Current = nullptr;
    std::function<std::unique_ptr<TDataSet>()> Factory;
};

TUnit& Unit() {
    static TUnit unit;
    return unit;
}

// Replaces the first "%s" only; a pattern without one comes back unchanged, and a "%s" inside the
// value is not expanded.
std::string Format1(const std::string& pattern, const std::string& value) {
    std::string text = pattern;
    const auto at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// A text between single quotes of an engine filter.
std::string Quoted(const std::string& text) {
    // Quotes inside the text are doubled so that they do not end the literal: L'an becomes
    // 'L''an'.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// What the store keeps of one stored object: a view of a grid, a record view.
struct TStoredObject {
    std::string Name;
    int Count = 0;
    // The name used in messages (the view's level caption, the component's title).
    std::string Title;
    // Exactly one of these two pointers is set. Store and Apply test View and otherwise
    // dereference RecordView without a check.
    grid::TGridTableView* View = nullptr;
    grid::TRecordView* RecordView = nullptr;

    std::string Store() const {
        return View != nullptr ? grid::StoreViewLayout(*View) : grid::StoreRecordViewLayout(*RecordView);
    }
    void Apply(const std::string& text) const {
        if (View != nullptr) {
            View->SetPreviewColumn(nullptr, false);
            grid::RestoreViewLayout(*View, text);
        } else {
            grid::RestoreRecordViewLayout(*RecordView, text);
        }
    }
};

// The row is keyed by the view's name, while the level's caption serves only for messages; a view
// without a level shows its name instead.
TStoredObject ObjectOfView(grid::TGridTableView& view) {
    TStoredObject object;
    object.Name = view.Name();
    object.Count = view.ColumnCount();
    object.Title = view.Level() != nullptr ? view.Level()->Caption : view.Name();
    object.View = &view;
    return object;
}

// One entry per view for a grid and one for a record view. For another kind of component the list
// is empty, so the loops over it do nothing.
std::vector<TStoredObject> ObjectsOf(QObject& component) {
    std::vector<TStoredObject> objects;
    if (auto* grid = qobject_cast<grid::TGrid*>(&component)) {
        for (int i = 0; i < grid->ViewCount(); ++i) objects.push_back(ObjectOfView(*grid->View(i)));
    } else if (auto* view = qobject_cast<grid::TRecordView*>(&component)) {
        TStoredObject object;
        object.Name = view->Name();
        object.Count = view->RowCount();
        object.Title = UtilDevExpress::GetGridTitle(*view);
        object.RecordView = view;
        objects.push_back(object);
    }
    return objects;
}

// The grid's active view, or the record view itself.
std::vector<TStoredObject> ActiveObjectOf(QObject& control) {
    if (auto* grid = qobject_cast<grid::TGrid*>(&control)) {
        if (grid->ActiveView() == nullptr) return {};
        return {ObjectOfView(*grid->ActiveView())};
    }
    return ObjectsOf(control);
}

// A widget is filed under the object name of its top-level window, so renaming that window, or
// moving the widget to another one, makes its stored rows unreachable.
std::string FormNameOf(const QObject& component) {
    if (const auto* manager = qobject_cast<const grid::TBarManager*>(&component)) return manager->FormName();
    if (const auto* widget = qobject_cast<const QWidget*>(&component)) return widget->window()->objectName().toStdString();
    return {};
}

// The table an operation works on: the dialog's (state saved, filter off)
// or one of its own, open for the operation.
class TWorkingTable {
public:
    // Picks the table once, at construction. While a dialog is current its table is shared, so
    // operations move its cursor and drop its filter; the saved state lets the destructor undo
    // that.
    TWorkingTable() {
        if (TSavedLayoutsDialog* dialog = Unit().Current) {
            table_ = &dialog->Table();
            UtilVdb::SaveDataSetState(*table_, state_);
            saved_ = true;
            // The filter ShowSavedLayouts sets lets through only one component's named rows, so
            // with it on LocateRow would not find "Defecto" or "Ultima".
            table_->SetFiltered(false);
            if (!table_->Active()) table_->Open();
        } else {
            own_ = CreateConfigTable();
            table_ = own_.get();
            table_->Open();
        }
    }
    ~TWorkingTable() {
        // Runs also while another exception unwinds, when a second one leaving the destructor
        // would end the program; hence the catch that drops it. The dialog's table gets its state
        // back, an own table is closed.
        try {
            if (saved_)
                UtilVdb::RestoreDataSetState(*table_, state_);
            else
                table_->Close();
        } catch (...) {
        }
    }
    TWorkingTable(const TWorkingTable&) = delete;
    TWorkingTable& operator=(const TWorkingTable&) = delete;

    TDataSet& operator*() const { return *table_; }
    TDataSet* operator->() const { return table_; }
    bool ReadOnly() const { return !table_->CanModify(); }

private:
    std::unique_ptr<TDataSet> own_;
    TDataSet* table_ = nullptr;
    UtilVdb::trParamBd state_;
    bool saved_ = false;
};

// On success the cursor stays on the row found, and callers rely on this: they call Edit or read
// the layout right after. The form, component and layout names match without regard to case.
bool LocateRow(TDataSet& table, int userId, const std::string& form, bool named, const std::string& object,
               const std::string& name) {
    return table.Locate(kKeyFields,
                        VarArrayOf({Variant(std::int32_t(userId)), Variant(form), Variant(named), Variant(object), Variant(name)}),
                        {loCaseInsensitive});
}

// Fills the key of a row just appended. It marks the row as automatic (fUsuario false), so it does
// not suit named layouts.
void SetKeyFields(TDataSet& table, int userId, const std::string& form, const std::string& object,
                  const std::string& name) {
    table.FieldByName("pUsuario")->SetAsInteger(userId);
    table.FieldByName("sForm")->SetAsString(form);
    table.FieldByName("fUsuario")->SetAsBoolean(false);
    table.FieldByName("sComponente")->SetAsString(object);
    table.FieldByName("sNombre")->SetAsString(name);
}

// A null count gives -1, which no real item count equals, so such a row is treated as one whose
// count has changed.
int StoredCount(TDataSet& table) {
    const TField* count = table.FieldByName("NumCampos");
    return count->IsNull() ? -1 : count->AsInteger();
}

std::string ReadLayout(TDataSet& table) { return table.FieldByName("bConfig")->AsString(); }

// Posts the layout text; a component that gave no text leaves the row as it was.
void WriteLayout(TDataSet& table, const std::string& text) {
    // The caller has already called Append or Edit; Cancel drops that pending change, so an
    // appended row does not remain without a layout.
    if (text.empty()) {
        table.Cancel();
        return;
    }
    table.FieldByName("bConfig")->SetAsString(text);
    table.Post();
}

// Applies the object's "Defecto" row; a failure is shown and goes no further.
void ApplyDefault(TDataSet& table, const TStoredObject& object, const std::string& form, int userId) {
    // Looks up the row itself, so the cursor may be on another row when this is called, and is
    // moved to "Defecto" afterwards. Without such a row the object keeps its present layout.
    try {
        if (!LocateRow(table, userId, form, false, object.Name, kDefault)) return;
        object.Apply(ReadLayout(table));
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(), Format1(kRestoreDefaultFailed, object.Title));
    }
}

// A view's data source is detached while its layout changes, so that it
// does not read its records again at each step.
class TDetached {
public:
    // Takes a null view, as given for a record view, and then does nothing at either end.
    explicit TDetached(grid::TGridTableView* view) : view_(view) {
        if (view_ == nullptr) return;
        source_ = view_->DataSource();
        view_->SetDataSource(nullptr);
    }
    ~TDetached() {
        // Being in the destructor, this reattaches the source on each way out of the loop body,
        // including continue and an exception.
        if (view_ != nullptr) view_->SetDataSource(source_);
    }
    TDetached(const TDetached&) = delete;
    TDetached& operator=(const TDetached&) = delete;

private:
    grid::TGridTableView* view_;
    TDataSource* source_ = nullptr;
};

}  // namespace

void SetDatabase(const std::string& sessionName, const std::string& databaseName) {
    Unit().SessionName = sessionName;
    Unit().DatabaseName = databaseName;
}
const std::string& SessionName() { return Unit().SessionName; }
const std::string& DatabaseName() { return Unit().DatabaseName; }

void SetLayoutDialogs(TLayoutDialogs dialogs) { Unit().Dialogs = std::move(dialogs); }
TSavedLayoutsDialog* CurrentDialog() { return Unit().Current; }
void SetCurrentDialog(TSavedLayoutsDialog* dialog) { Unit().Current = dialog; }

std::unique_ptr<TDataSet> CreateConfigTable() {
    // An installed factory replaces the table entirely: the session, database and table names
    // below are then not applied.
    if (Unit().Factory) return Unit().Factory();
    auto table = std::make_unique<TVdbTable>(nullptr);
    table->SetSessionName(Unit().SessionName);
    table->SetDatabaseName(Unit().DatabaseName);
    table->SetTableName("BdConfig");
    return table;
}

void SetConfigTableFactory(std::function<std::unique_ptr<TDataSet>()> factory) { Unit().Factory = std::move(factory); }

void SaveDefaultLayout(QObject& component, bool force, int userId) {
    TWorkingTable table;
    if (table.ReadOnly()) return;
    const std::string form = FormNameOf(component);
    for (const TStoredObject& object : ObjectsOf(component)) {
        // Three cases: no row yet, so one is added; forced or a different count, so it is
        // rewritten; otherwise it is kept. With 12 stored and 13 columns now the row is captured
        // again, with 12 and 12 it is left alone.
        if (!LocateRow(*table, userId, form, false, object.Name, kDefault)) {
            table->Append();
            SetKeyFields(*table, userId, form, object.Name, kDefault);
        } else if (force || StoredCount(*table) != object.Count) {
            table->Edit();
        } else {
            continue;
        }
        table->FieldByName("NumCampos")->SetAsInteger(object.Count);
        WriteLayout(*table, object.Store());
    }
}

void SaveLastLayout(QObject& component, int userId) {
    TWorkingTable table;
    if (table.ReadOnly()) return;
    const std::string form = FormNameOf(component);
    for (const TStoredObject& object : ObjectsOf(component)) {
        // The text is taken before the table is touched, so a component that gives none keeps its
        // previous "Ultima" row.
        const std::string text = object.Store();
        if (text.empty()) continue;
        if (LocateRow(*table, userId, form, false, object.Name, kLast)) {
            table->Edit();
        } else {
            table->Append();
            SetKeyFields(*table, userId, form, object.Name, kLast);
        }
        // The count of this save, lower or higher: the next open compares with it.
        table->FieldByName("NumCampos")->SetAsInteger(object.Count);
        WriteLayout(*table, text);
    }
}

void RestoreLastLayout(QObject& component, bool forceDefault, int userId) {
    {
        // The default must be captured before the last layout is applied below; later it would
        // record the user's arrangement instead of the designed one. The block ends the probe
        // before the second working table is made.
        TWorkingTable probe;
        if (!probe.ReadOnly()) SaveDefaultLayout(component, forceDefault, userId);
    }
    TWorkingTable table;
    const std::string form = FormNameOf(component);
    for (const TStoredObject& object : ObjectsOf(component)) {
        // Lives for one turn of the loop, so each view gets its data source back before the next
        // one is handled.
        TDetached detached(object.View);
        if (!LocateRow(*table, userId, form, false, object.Name, kLast)) continue;
        // A last layout saved with 12 columns is not applied to a view that now has 13. The
        // "Defecto" row used instead was captured again for 13 by the save above, unless the table
        // is read-only.
        if (StoredCount(*table) != object.Count) {
            ApplyDefault(*table, object, form, userId);
            continue;
        }
        try {
            object.Apply(ReadLayout(*table));
        } catch (...) {
            Excepciones::ExcepcionGlobal().HandleException(std::current_exception(), Format1(kRestoreLastFailed, object.Title));
            // The failed attempt may have changed part of the layout already, so the default is
            // applied over it.
            ApplyDefault(*table, object, form, userId);
        }
    }
}

void RestoreDefaultLayout(QObject& control, int userId) {
    TWorkingTable table;
    if (table.ReadOnly()) return;
    const std::string form = FormNameOf(control);
    for (const TStoredObject& object : ActiveObjectOf(control)) {
        // ApplyDefault repeats this search; it is done here first so that a view without a default
        // row is not sent to its first record.
        if (!LocateRow(*table, userId, form, false, object.Name, kDefault)) continue;
        ApplyDefault(*table, object, form, userId);
        if (object.View != nullptr) object.View->GotoFirst();
    }
}

void SaveNamedLayout(QObject& control, int userId) {
    TWorkingTable table;
    if (table.ReadOnly()) return;
    const auto objects = ActiveObjectOf(control);
    if (objects.empty()) return;
    if (!Unit().Dialogs.EditNewLayout) throw std::runtime_error("L'éditeur de présentations n'est pas disponible");
    const TStoredObject& object = objects.front();
    // The editor works on this same table and leaves it on the row to fill, so nothing may move
    // the cursor between its return and the Edit below. A refusal ends here with nothing written
    // by this function.
    if (!Unit().Dialogs.EditNewLayout(*table, FormNameOf(control), userId, object.Name)) return;
    const std::string text = object.Store();
    table->Edit();
    // NumCampos is not set here, since named layouts are applied without comparing it.
    table->FieldByName("pUsuario")->SetAsInteger(userId);
    WriteLayout(*table, text);
}

void ShowSavedLayouts(QObject& control, int userId) {
    const auto objects = ActiveObjectOf(control);
    if (objects.empty()) return;
    const TStoredObject& object = objects.front();
    const std::string form = FormNameOf(control);
    TSavedLayoutsDialog* dialog = Unit().Current;
    // Decides who cleans up: a dialog that was already there gets its table state back and stays
    // current, one made here is closed and forgotten.
    const bool existed = dialog != nullptr;
    std::unique_ptr<TSavedLayoutsDialog> made;
    UtilVdb::trParamBd state;
    if (existed) {
        UtilVdb::SaveDataSetState(dialog->Table(), state);
        dialog->Table().SetFiltered(false);
    } else {
        if (!Unit().Dialogs.CreateDialog) throw std::runtime_error("La fenêtre des présentations enregistrées n'est pas disponible");
        made = Unit().Dialogs.CreateDialog(userId);
        dialog = made.get();
        // From now until the end, store operations that run while the dialog is shown work on its
        // table instead of opening their own.
        Unit().Current = dialog;
    }
    TDataSet& table = dialog->Table();
    // Declared after made and state, so it is destroyed before them: the table reference is still
    // valid when it runs, on each return and on an exception.
    struct TEnd {
        bool Existed;
        TDataSet& Table;
        UtilVdb::trParamBd& State;
        ~TEnd() {
            try {
                if (Existed) {
                    UtilVdb::RestoreDataSetState(Table, State);
                } else {
                    Table.Close();
                    Table.SetFiltered(false);
                    Unit().Current = nullptr;
                }
            } catch (...) {
                // Even when closing fails, the pointer must be cleared, because the dialog made
                // here is destroyed right after.
                if (!Existed) Unit().Current = nullptr;
            }
        }
    } end{existed, table, state};
    if (!table.Active()) table.Open();
    if (!table.CanModify()) return;
    // For user 7, form Main and component View1 this gives: pUsuario = 7 and sForm = 'Main' and
    // sComponente = 'View1' and fUsuario. The last term keeps the automatic rows out of the list.
    table.SetFilter("pUsuario = " + std::to_string(userId) + " and sForm = " + Quoted(form) +
                    " and sComponente = " + Quoted(object.Name) + " and fUsuario");
    table.SetFiltered(true);
    const std::string caption = "Configurations de table : " + object.Title;
    dialog->SetCaption(caption);
    if (grid::TGrid* own = dialog->LayoutsGrid()) UtilDevExpress::SetGridTitle(*own, caption);
    // After a cancel the component is left untouched and only the clean-up in end runs.
    if (!dialog->ShowModal()) return;
    try {
        // Reads the row the dialog left the cursor on, so nothing may move the table after
        // ShowModal.
        object.Apply(ReadLayout(table));
        if (object.View != nullptr) object.View->GotoFirst();
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(), Format1(kRestoreLastFailed, caption));
        // The dialog lists only named rows: the default one is found without its filter.
        table.SetFiltered(false);
        ApplyDefault(table, object, form, userId);
        if (object.View != nullptr) object.View->GotoFirst();
    }
}

void DeleteAutomaticLayouts(int userId) {
    try {
        std::unique_ptr<TDataSet> table = CreateConfigTable();
        // Declared after the table, so it closes it before the pointer deletes it, and drops an
        // error from Close.
        struct TClose {
            TDataSet& Table;
            ~TClose() {
                try {
                    Table.Close();
                } catch (...) {
                }
            }
        } close{*table};
        // User 0 stands for all users. Both forms of the filter exclude fUsuario rows, so named
        // layouts survive.
        table->SetFilter(userId != 0 ? "(pUsuario = " + std::to_string(userId) + ") and not fUsuario" : "not fUsuario");
        table->SetFiltered(true);
        table->Open();
        // Each deletion shrinks the filtered set, so going back to the first row until none is
        // left visits them all. A failing Delete leaves the loop through the outer catch, which
        // ends the clean-up silently with the remaining rows kept.
        while (!table->IsEmpty()) {
            table->First();
            table->Delete();
        }
    } catch (...) {
    }
}

// --- Toolbars -------------------------------------------------------------------------------------------

void SaveDefaultBarLayout(grid::TBarManager& manager, bool force, int userId) {
    TWorkingTable table;
    if (table.ReadOnly()) return;
    const std::string form = manager.FormName();
    if (!LocateRow(*table, userId, form, false, manager.Name(), kDefault)) {
        table->Append();
        SetKeyFields(*table, userId, form, manager.Name(), kDefault);
    } else if (force) {
        table->Edit();
    } else {
        return;
    }
    table->FieldByName("NumCampos")->SetAsInteger(manager.ItemCount());
    WriteLayout(*table, manager.Store());
}

void SaveLastBarLayout(grid::TBarManager& manager, int userId) {
    TWorkingTable table;
    if (table.ReadOnly()) return;
    // Taken first, as for grids: an empty text leaves the stored row as it is.
    const std::string text = manager.Store();
    if (text.empty()) return;
    const std::string form = manager.FormName();
    if (LocateRow(*table, userId, form, false, manager.Name(), kLast)) {
        table->Edit();
    } else {
        table->Append();
        SetKeyFields(*table, userId, form, manager.Name(), kLast);
    }
    table->FieldByName("NumCampos")->SetAsInteger(manager.ItemCount());
    WriteLayout(*table, text);
}

void RestoreLastBarLayout(grid::TBarManager& manager, bool forceDefault, int userId) {
    {
        // Same order as for grids: the default is captured while the bars still have their
        // designed layout, and the probe ends before the next table opens.
        TWorkingTable probe;
        if (!probe.ReadOnly()) SaveDefaultBarLayout(manager, forceDefault, userId);
    }
    TWorkingTable table;
    const std::string form = manager.FormName();
    if (!LocateRow(*table, userId, form, false, manager.Name(), kLast)) {
        // With nothing to restore, the captions recorded are those the bars have now.
        StoreBarCaptions(manager);
        return;
    }
    try {
        manager.Restore(ReadLayout(*table));
        StoreBarCaptions(manager);
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(), kRestoreToolbarsFailed);
        // A second failure is reported too but does not leave the function, so the bars may stay
        // as the failed restore left them.
        try {
            if (LocateRow(*table, userId, form, false, manager.Name(), kDefault)) {
                manager.Restore(ReadLayout(*table));
                StoreBarCaptions(manager);
            }
        } catch (...) {
            Excepciones::ExcepcionGlobal().HandleException(std::current_exception(), kRestoreToolbarsFailed);
        }
    }
}

// Copies each bar's present window title into its section of the manager's saved state. It is
// called after a restore has succeeded, so that the titles written are the ones in effect then.
void StoreBarCaptions(grid::TBarManager& manager) {
    const auto bars = manager.Bars();
    for (std::size_t i = 0; i < bars.size(); ++i)
        manager.SavedState().Write(manager.BarSection(int(i)), "Caption", bars[i]->windowTitle().toStdString());
}

}  // namespace vesora::Config

// The layout store on BdConfig, over the engine: one script of opens and
// closes across program versions that add and drop columns (the default
// captured and applied when the counts differ, the last layout taking the
// current count at every close), the option off, the first start, keys
// without case, the deletion of automatic rows; damaged layouts reported
// and replaced by the default; named layouts; a read-only table; toolbars.
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QToolBar>
#include <QWidget>

#include "controls/saved_layouts.h"
#include "controls/util_dev_express.h"
#include "platform/grid/bar_manager.h"
#include "platform/grid/grid.h"
#include "platform/grid/layout_storage.h"
#include "platform/grid/table_view.h"
#include "tests/controls/grid_engine_fixture.h"

namespace vesora {
namespace {

using grid::TGrid;
using grid::TGridTableView;

// Each run of the program is played by MakeForm, which builds a fresh form, followed by Open and
// perhaps Close. The stored rows outlive the form, so one run finds what the previous one left.
class SavedLayoutsTest : public testing::TGridEngineTest {
protected:
    // The form of a program version: view A with the columns given, view B
    // with two; every column 80 wide and shown, as designed.
    void MakeForm(const std::vector<std::string>& columnsOfA, int designedWidth = 80) {
        // The grid is held by a pointer here and is also a Qt child of the form. It must go before
        // the form is replaced, or the form would delete it first and the pointer would delete it
        // again.
        Grid.reset();
        Form = std::make_unique<QWidget>();
        Form->setObjectName(QString::fromStdString(FormName));
        Grid = std::make_unique<TGrid>(Form.get());
        Grid->setObjectName("cxGrid");
        // Column names carry the view's name in front, so NOMBRE in view A and in view B become
        // VueANOMBRE and VueBNOMBRE. Levels are added in the same order as the views: level 0
        // shows A, level 1 shows B.
        auto add = [this, designedWidth](const std::string& view, const std::vector<std::string>& fields) {
            TGridTableView* made = Grid->CreateView(view);
            for (const std::string& field : fields) {
                grid::TGridColumn* column = made->CreateColumn(view + field);
                column->FieldName = field;
                column->Width = designedWidth;
            }
            Grid->AddLevel(made, view);
        };
        add("VueA", columnsOfA);
        add("VueB", {"NOMBRE", "PGRUPO"});
        UtilDevExpress::HookGridStoredProperties(*Grid);
    }
    TGridTableView& A() { return *Grid->View(0); }
    // Lists the shown fields in column order, so a comparison checks the order as well as the
    // visibility.
    std::vector<std::string> VisibleOfA() {
        std::vector<std::string> fields;
        for (int i = 0; i < A().ColumnCount(); ++i)
            if (A().Column(i)->Visible) fields.push_back(A().Column(i)->FieldName);
        return fields;
    }
    // The field must be one of A's columns, as the pointer found is used without a check. Changed
    // tells the view that its column was altered directly.
    void Hide(const std::string& field) {
        A().GetColumnByFieldName(field)->Visible = false;
        A().Changed();
    }
    // With restoreLast off, the last layout is not applied. With refresh on, the default is
    // captured again even when one of the right count is stored.
    void Open(bool restoreLast = true, bool refresh = false) {
        UtilDevExpress::RestoreGridLayoutOnOpen(*Grid, restoreLast, refresh, 0);
    }
    void Close() { UtilDevExpress::SaveGridLayoutOnClose(*Grid, 0); }

    std::string FormName = "FormLayouts";
    // The form is declared before the grid so that at the end of a test the grid is destroyed
    // first, for the same reason as in MakeForm.
    std::unique_ptr<QWidget> Form;
    std::unique_ptr<TGrid> Grid;
};

TEST_F(SavedLayoutsTest, OpensAndClosesAcrossVersionsKeepTheUsersLayoutWhenTheyCan) {
    using TRows = std::map<std::string, int>;
    using TFields = std::vector<std::string>;
    const TFields three{"NOMBRE", "POBLACION", "TELEFONO"};
    const TFields four{"NOMBRE", "POBLACION", "TELEFONO", "Empresa"};
    const TFields dropped{"NOMBRE", "POBLACION", "Empresa"};
    // One step of the script. Every step starts from the rows left by the one before, so steps
    // cannot be moved or dropped alone. Rows maps view and layout name to the stored column count.
    struct TStep {
        const char* What;
        std::function<void()> Do;
        TRows Rows;        // the automatic rows afterwards
        TFields Visible;   // view A's shown columns afterwards (empty: not checked)
    } script[] = {
        {"the first open captures the designed layouts", [&] { MakeForm(three), Open(); },
         {{"VueA/Defecto", 3}, {"VueB/Defecto", 2}}, three},
        {"the user hides a column and closes", [&] { Hide("POBLACION"), Close(); },
         {{"VueA/Defecto", 3}, {"VueB/Defecto", 2}, {"VueA/Ultima", 3}, {"VueB/Ultima", 2}}, {}},
        {"the next open applies the last layout", [&] { MakeForm(three), Open(); },
         {{"VueA/Defecto", 3}, {"VueB/Defecto", 2}, {"VueA/Ultima", 3}, {"VueB/Ultima", 2}}, {"NOMBRE", "TELEFONO"}},
        {"a version adds a column: its default is captured and applied", [&] { MakeForm(four), Open(); },
         {{"VueA/Defecto", 4}, {"VueB/Defecto", 2}, {"VueA/Ultima", 3}, {"VueB/Ultima", 2}}, four},
        {"its first close raises the last count", [&] { Hide("TELEFONO"), Close(); },
         {{"VueA/Defecto", 4}, {"VueB/Defecto", 2}, {"VueA/Ultima", 4}, {"VueB/Ultima", 2}}, {}},
        {"the user's layout comes back", [&] { MakeForm(four), Open(); },
         {{"VueA/Defecto", 4}, {"VueB/Defecto", 2}, {"VueA/Ultima", 4}, {"VueB/Ultima", 2}},
         {"NOMBRE", "POBLACION", "Empresa"}},
        {"a version drops a column: the default is applied", [&] { MakeForm(dropped), Open(); },
         {{"VueA/Defecto", 3}, {"VueB/Defecto", 2}, {"VueA/Ultima", 4}, {"VueB/Ultima", 2}}, dropped},
        {"the close takes the lower count", [&] { Hide("POBLACION"), Close(); },
         {{"VueA/Defecto", 3}, {"VueB/Defecto", 2}, {"VueA/Ultima", 3}, {"VueB/Ultima", 2}}, {}},
        {"so the user's layout comes back after all", [&] { MakeForm(dropped), Open(); },
         {{"VueA/Defecto", 3}, {"VueB/Defecto", 2}, {"VueA/Ultima", 3}, {"VueB/Ultima", 2}}, {"NOMBRE", "Empresa"}},
        {"with the option off only the default is captured", [&] { MakeForm(dropped), Open(false); },
         {{"VueA/Defecto", 3}, {"VueB/Defecto", 2}, {"VueA/Ultima", 3}, {"VueB/Ultima", 2}}, dropped},
        {"a form named in other letters finds its rows", [&] { FormName = "FORMLAYOUTS", MakeForm(dropped), Open(); },
         {{"VueA/Defecto", 3}, {"VueB/Defecto", 2}, {"VueA/Ultima", 3}, {"VueB/Ultima", 2}}, {"NOMBRE", "Empresa"}},
    };
    // The last layout is applied only when its count equals the default's. When a fourth column
    // arrives, the default is recaptured at 4 while the last still says 3, so the default is
    // shown. The next close stores 4, and from then on the user's layout is applied again.
    for (const TStep& step : script) {
        SCOPED_TRACE(step.What);
        step.Do();
        EXPECT_EQ(ConfigRows(), step.Rows);
        if (!step.Visible.empty()) {
            EXPECT_EQ(VisibleOfA(), step.Visible);
        }
    }
    // A difference in column count is an ordinary event and must not raise a message.
    EXPECT_TRUE(Boxes.Shown.empty());

    // The tab active at the close comes back with the last layout, not without it.
    Grid->SetActiveLevel(Grid->Level(1));
    // Stores the second tab as the active one. A grid just built starts on the first, so the next
    // two opens show whether the last layout was applied.
    Close();
    MakeForm(dropped);
    Open();
    EXPECT_EQ(Grid->ActiveLevel(), Grid->Level(1));
    MakeForm(dropped);
    Open(false);
    EXPECT_EQ(Grid->ActiveLevel(), Grid->Level(0));

    // The first start writes the default again although one exists.
    MakeForm(dropped, 90);
    // The columns are now designed 90 wide, but their number is unchanged, so without refresh the
    // stored default keeps its 80.
    Open(true, false);
    EXPECT_NE(ConfigText("VueA", "Defecto").find("Width=80"), std::string::npos);
    MakeForm(dropped, 90);
    Open(true, true);
    EXPECT_NE(ConfigText("VueA", "Defecto").find("Width=90"), std::string::npos);

    // Deleting the automatic rows keeps the named ones.
    Config::SetLayoutDialogs({.EditNewLayout = [](TDataSet& table, const std::string& form, int user, const std::string& object) {
        // Stands in for the window where the user names a layout: it fills in the key columns,
        // marks the row as the user's, posts it and returns true to accept.
        table.Append();
        table.FieldByName("pUsuario")->SetAsInteger(user);
        table.FieldByName("sForm")->SetAsString(form);
        table.FieldByName("sComponente")->SetAsString(object);
        table.FieldByName("fUsuario")->SetAsBoolean(true);
        table.FieldByName("sNombre")->SetAsString("Mon affichage");
        table.Post();
        return true;
    }});
    // The open just before brought back the second tab along with the last layout, so the active
    // view is B and the named row belongs to VueB.
    UtilDevExpress::SaveNamedLayout(*Grid, 0);
    Config::DeleteAutomaticLayouts(0);
    EXPECT_EQ(ConfigRows(), (TRows{{"VueB/Mon affichage*", 0}})) << "the named layout is the active view's";
}

TEST_F(SavedLayoutsTest, ADamagedLastLayoutIsReportedAndTheDefaultApplied) {
    MakeForm({"NOMBRE", "POBLACION", "TELEFONO"});
    Open();
    Hide("TELEFONO");
    Close();
    // A sound layout with TELEFONO hidden. Each case below is derived from it or replaces it, and
    // whether TELEFONO is visible afterwards tells which layout was applied.
    const std::string good = ConfigText("VueA", "Ultima");
    struct TCase {
        const char* Name;
        std::string Text;
        bool Reported;
        std::vector<std::string> Visible;
    } cases[] = {
        {"cut short", good.substr(0, good.size() / 2), true, {"NOMBRE", "POBLACION", "TELEFONO"}},
        {"not a layout", std::string("\x89PNG\r\n\x1a\n", 8), true, {"NOMBRE", "POBLACION", "TELEFONO"}},
        {"oversized width", [&] {
             // The 8 is the length of "Width=80". The first stored width becomes the largest
             // 32-bit integer: the layout still counts as readable, so nothing is reported, but
             // the width must be cut to the limit checked below.
             std::string wide = good;
             wide.replace(wide.find("Width=80"), 8, "Width=2147483647");
             return wide;
         }(), false, {"NOMBRE", "POBLACION"}},
        {"unknown fields and keys", good + "[VueA.Fantome]\n[VueA]\nExtra.Inconnu=1\nBizarre=2\n", false,
         {"NOMBRE", "POBLACION"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only view A's last layout is overwritten. Its default stays sound to fall back on, and
        // nothing in the loop closes the form, so no case changes what the next one starts from.
        SetConfigText("VueA", "Ultima", c.Text);
        Boxes.Shown.clear();
        MakeForm({"NOMBRE", "POBLACION", "TELEFONO"});
        Open();
        if (c.Reported) {
            // One message, because view B's layout is still good. Damage in one view must not be
            // reported for the other.
            ASSERT_EQ(Boxes.Shown.size(), 1u);
            EXPECT_NE(Boxes.Shown[0].message.find("Une erreur s'est produite en restituant une configuration pour la "
                                                  "table suivante (sa configuration par défaut sera restituée):\r\rVueA"),
                      std::string::npos)
                << Boxes.Shown[0].message;
        } else {
            EXPECT_TRUE(Boxes.Shown.empty());
        }
        EXPECT_EQ(VisibleOfA(), c.Visible);
        // Checked in every case, whether the layout was applied or replaced by the default.
        for (int i = 0; i < A().ColumnCount(); ++i) EXPECT_LE(A().Column(i)->Width, grid::kMaxStoredWidth);
    }
}

// The saved-layouts dialog as the store drives it: the row chosen by the test.
class TFakeLayoutsDialog : public Config::TSavedLayoutsDialog {
public:
    // The dialog takes over the table, and with it the row the test chooses. That row can be read
    // only while the dialog exists.
    TFakeLayoutsDialog(std::unique_ptr<TModuleVdbTable> table, std::function<bool(TDataSet&)> choose)
        : table_(std::move(table)), choose_(std::move(choose)) {}
    TDataSet& Table() override { return *table_; }
    void SetCaption(const std::string& caption) override { Caption = caption; }
    grid::TGrid* LayoutsGrid() override { return nullptr; }
    // No window opens. It notes whether the table is already filtered at this point, then lets the
    // test's function move to a row; the function's result stands for accepting or cancelling.
    bool ShowModal() override {
        Shown = table_->Filtered();
        return choose_(*table_);
    }
    std::string Caption;
    bool Shown = false;

private:
    std::unique_ptr<TModuleVdbTable> table_;
    std::function<bool(TDataSet&)> choose_;
};

TEST_F(SavedLayoutsTest, NamedLayoutsApplyWhateverTheirCountAndFallBackToTheDefault) {
    MakeForm({"NOMBRE", "POBLACION"});
    Open();
    Hide("POBLACION");
    // Saves a layout of two columns with POBLACION hidden, under a name of the user's own.
    Config::SetLayoutDialogs({.EditNewLayout = [](TDataSet& table, const std::string& form, int, const std::string& object) {
        table.Append();
        table.FieldByName("sForm")->SetAsString(form);
        table.FieldByName("sComponente")->SetAsString(object);
        table.FieldByName("fUsuario")->SetAsBoolean(true);
        table.FieldByName("sNombre")->SetAsString("Étroit");
        table.Post();
        return true;
    }});
    UtilDevExpress::SaveNamedLayout(*Grid, 0);

    // A later version with one more column still applies it as stored.
    MakeForm({"NOMBRE", "POBLACION", "TELEFONO"});
    Open();
    TFakeLayoutsDialog* shown = nullptr;
    Config::SetLayoutDialogs({.CreateDialog = [&](int) {
        // Accepts the first row, or cancels when there is none. The table also holds automatic
        // rows, so this relies on the store having narrowed it to the named layouts before the
        // dialog is shown.
        auto dialog = std::make_unique<TFakeLayoutsDialog>(Table("BdConfig"), [](TDataSet& table) {
            table.First();
            return !table.IsEmpty();
        });
        shown = dialog.get();
        return std::unique_ptr<Config::TSavedLayoutsDialog>(std::move(dialog));
    }});
    UtilDevExpress::ChooseSavedLayout(*Grid, 0);
    // The layout knows NOMBRE as shown and POBLACION as hidden. TELEFONO is not in it and so is
    // hidden too. The count of 2 against 3 does not stop it, as it would for the last layout.
    EXPECT_EQ(VisibleOfA(), std::vector<std::string>{"NOMBRE"}) << "the named layout drops the column it did not hold";
    // The current dialog is registered only while a choice is being made.
    EXPECT_EQ(Config::CurrentDialog(), nullptr);

    // A damaged named layout: reported with the dialog's caption, then the default.
    auto table = Table("BdConfig");
    // Damages the row directly in the table: the new text announces nine columns and describes
    // none of them.
    table->Open();
    ASSERT_TRUE(table->Locate("sNombre", Variant("Étroit"), {}));
    table->Edit();
    table->FieldByName("bConfig")->SetAsString("[VueA]\nColumnCount=9\n");
    table->Post();
    table->Close();
    UtilDevExpress::ChooseSavedLayout(*Grid, 0);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_NE(Boxes.Shown[0].message.find("Configurations de table : VueA"), std::string::npos);
    // All three columns show because the open above captured a default for this version before any
    // named layout was applied.
    EXPECT_EQ(VisibleOfA(), (std::vector<std::string>{"NOMBRE", "POBLACION", "TELEFONO"}));
}

TEST_F(SavedLayoutsTest, AReadOnlyTableIsNeverWrittenButItsRowsStillApply) {
    MakeForm({"NOMBRE", "POBLACION"});
    Open();
    Hide("POBLACION");
    Close();
    // Taken while the table can still be written: each view has a default and a last layout, and
    // view A's last one hides POBLACION.
    const auto before = ConfigRows();
    // From here every table the store asks for refuses writing, though its rows can be read.
    Config::SetConfigTableFactory([this]() -> std::unique_ptr<TDataSet> {
        auto table = Table("BdConfig");
        table->SetReadOnly(true);
        return table;
    });
    MakeForm({"NOMBRE", "POBLACION", "TELEFONO"});
    // The form has three columns, but the stored default stays at 2 because it cannot be
    // recaptured. The last layout also holds 2, which does not match the form, so the default
    // applies and hides TELEFONO, a column it does not hold.
    Open();
    EXPECT_EQ(VisibleOfA(), (std::vector<std::string>{"NOMBRE", "POBLACION"}))
        << "no default captured for the new count: the stored default applies as it stands";
    // With two columns again the counts agree, and the last layout is applied.
    MakeForm({"NOMBRE", "POBLACION"});
    Open();
    EXPECT_EQ(VisibleOfA(), std::vector<std::string>{"NOMBRE"});
    Hide("NOMBRE");
    // This close has a change to save and must neither write it nor throw.
    Close();
    // The usual table is put back before the rows are read for the comparison.
    Config::SetConfigTableFactory(nullptr);
    EXPECT_EQ(ConfigRows(), before);
}

TEST_F(SavedLayoutsTest, ToolbarsKeepTheirOrderFromOneRunToTheNext) {
    // Builds the same form for each run. The object names must be the same every time, because
    // they are what links a stored layout to the form, the manager, the toolbar and its actions.
    auto make = [](QMainWindow& form) {
        form.setObjectName("FormDirecciones");
        auto* bar = form.addToolBar("Fichier");
        bar->setObjectName("BarraArchivo");
        for (const char* name : {"AccNuevo", "AccEditar"}) bar->addAction(name)->setObjectName(name);
        auto* manager = new grid::TBarManager(&form);
        manager->setObjectName("BarManager");
        manager->AddBar(bar);
        return manager;
    };
    {
        // The inner block is the first run. Its form is destroyed at the end of the block, so the
        // second run can get the order only from the stored rows.
        QMainWindow form;
        grid::TBarManager* manager = make(form);
        UtilDevExpress::RestoreToolbarLayoutOnOpen(*manager, true, false, 0);
        QToolBar* bar = manager->Bars()[0];
        // Taking out the first action and adding it again moves it to the end: AccNuevo, AccEditar
        // becomes AccEditar, AccNuevo.
        QAction* first = bar->actions()[0];
        bar->removeAction(first);
        bar->addAction(first);
        UtilDevExpress::SaveToolbarLayoutOnClose(*manager, 0);
    }
    QMainWindow form;
    grid::TBarManager* manager = make(form);
    UtilDevExpress::RestoreToolbarLayoutOnOpen(*manager, true, false, 0);
    // The new form was built with AccNuevo first, so this order can only come from the last
    // layout.
    EXPECT_EQ(manager->Bars()[0]->actions()[0]->objectName(), "AccEditar");
    EXPECT_EQ(manager->SavedState().Read(manager->BarSection(0), "Caption"), "Fichier");
    const auto rows = ConfigRows();
    // There is one toolbar with two actions, so the count stored for a toolbar layout is that of
    // the actions.
    EXPECT_EQ(rows.at("BarManager/Defecto"), 2);
    EXPECT_EQ(rows.at("BarManager/Ultima"), 2);
}

}  // namespace
}  // namespace vesora

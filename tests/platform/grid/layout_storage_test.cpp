// Layout texts: a table view comes back as stored (places, widths,
// visibility, sort, grouping, alignments, filter, summaries and the extra
// properties its handlers name), columns the text names are made and those
// it does not are deleted; damaged, cut and oversized texts change nothing
// or stay within bounds; the ini text keeps any value whole. Record views
// and toolbars likewise.
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QToolBar>

#include "platform/grid/bar_manager.h"
#include "platform/grid/ini_text.h"
#include "platform/grid/layout_storage.h"
#include "platform/grid/record_view.h"
#include "platform/grid/table_view.h"
#include "platform/ui/testing/ui_test.h"

namespace vesora::grid {
namespace {

// A view of three columns with an extra property of its own and one per column.
struct TViewFixture {
    // The three columns are made before OnInitStoredColumn is set, so made lists only columns that
    // come later, such as those a restore creates. The handlers capture this, so a fixture must
    // stay where it was built.
    TViewFixture() {
        view.setObjectName("Vue");
        for (const char* field : {"Nombre", "Ciudad", "Telefono"}) Make(field);
        view.Stored.GetNames = [](std::vector<std::string>& names) { names.push_back("Marca"); };
        // The name is ignored because GetNames gives just one, "Marca"; a second property would
        // have to be told apart here and in SetValue.
        view.Stored.GetValue = [this](const std::string&) { return mark; };
        view.Stored.SetValue = [this](const std::string&, const std::string& value) { mark = value; };
        // A column that a restore creates has no handlers yet. Hooking it here lets the stored
        // NombreColumna value reach its FieldName.
        view.OnInitStoredColumn = [this](TGridColumn& column) {
            made.push_back(column.Name);
            Hook(column);
        };
    }
    // Column names carry the view's name as a prefix, as in "VueCiudad". The tests look columns up
    // by that name, and it also heads the column's section in the text, as in [Vue.VueTelefono].
    TGridColumn* Make(const std::string& field) {
        TGridColumn* column = view.CreateColumn("Vue" + field);
        column->FieldName = field;
        Hook(*column);
        return column;
    }
    // The handlers live in the column they serve, so they capture a plain pointer to it and last
    // no longer than it does.
    static void Hook(TGridColumn& column) {
        TGridColumn* c = &column;
        column.Stored.GetNames = [](std::vector<std::string>& names) { names.push_back("NombreColumna"); };
        column.Stored.GetValue = [c](const std::string&) { return c->FieldName; };
        column.Stored.SetValue = [c](const std::string&, const std::string& value) { c->FieldName = value; };
    }
    // Gives the names in the view's current column order, so a moved column shows up at its new
    // place.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 0; i < view.ColumnCount(); ++i) names.push_back(view.Column(i)->Name);
        return names;
    }

    TGridTableView view;
    std::string mark = "designed";
    std::vector<std::string> made;
};

class LayoutStorageTest : public ui::testing::UiTest {};

TEST_F(LayoutStorageTest, AViewComesBackAsStored) {
    TViewFixture stored;
    TGridTableView& v = stored.view;
    // Gives the order Telefono, Nombre, Ciudad, which differs from the one the second fixture
    // starts with.
    v.MoveColumn(v.FindColumn("VueTelefono"), 0);
    v.FindColumn("VueCiudad")->Width = 222;
    v.FindColumn("VueCiudad")->Visible = false;
    v.SortBy(v.FindColumn("VueNombre"), TGridSortOrder::Descending);
    v.FindColumn("VueNombre")->HeaderAlignment = taCenter;
    v.Options.Footer = true;
    v.Summary.NullIgnore = true;
    v.Summary.FooterItems = {{TSummaryKind::Count, "Nombre", "VueNombre", TSummaryPosition::Footer, Variant::Null()}};
    TFilterCriteria criteria;
    // The line break would split the entry in a text made of lines unless it is escaped on the way
    // out and restored on the way in.
    criteria.Items.push_back({false, {"VueCiudad", TFilterOperator::Equal, {Variant("Lyon\r\nnord")}, "Lyon"}});
    // The false leaves the filter switched off, so the test can tell the stored criteria from the
    // stored Active flag: the first must come back while the second stays false.
    v.ApplyFilter(criteria, false);
    stored.mark = "changed";
    const std::string text = StoreViewLayout(v);

    TViewFixture restored;
    RestoreViewLayout(restored.view, text);
    TGridTableView& r = restored.view;
    EXPECT_EQ(restored.Names(), (std::vector<std::string>{"VueTelefono", "VueNombre", "VueCiudad"}));
    EXPECT_EQ(r.FindColumn("VueCiudad")->Width, 222);
    EXPECT_FALSE(r.FindColumn("VueCiudad")->Visible);
    EXPECT_EQ(r.FindColumn("VueNombre")->SortOrder, TGridSortOrder::Descending);
    EXPECT_EQ(r.FindColumn("VueNombre")->HeaderAlignment, taCenter);
    EXPECT_TRUE(r.Options.Footer);
    EXPECT_TRUE(r.Summary.NullIgnore);
    ASSERT_EQ(r.Summary.FooterItems.size(), 1u);
    EXPECT_EQ(r.Summary.FooterItems[0].Kind, TSummaryKind::Count);
    EXPECT_FALSE(r.Filter.Active);
    ASSERT_EQ(r.Filter.Criteria.Items.size(), 1u);
    EXPECT_EQ(r.Filter.Criteria.Items[0].Condition.Values[0].AsString(), "Lyon\r\nnord") << "a value with a line break comes back whole";
    EXPECT_EQ(restored.mark, "changed");
    // All three columns were already there, so the restore must reuse them and create none.
    EXPECT_TRUE(restored.made.empty());
}

TEST_F(LayoutStorageTest, ColumnsTheTextNamesAreMadeAndTheOthersGo) {
    TViewFixture stored;
    stored.Make("Email");
    // The stored view now has Nombre, Telefono and Email, while the target starts with Nombre,
    // Ciudad and Telefono: one column to delete and one to make.
    stored.view.DeleteColumn(stored.view.FindColumn("VueCiudad"));
    const std::string text = StoreViewLayout(stored.view);

    TViewFixture restored;
    RestoreViewLayout(restored.view, text);
    EXPECT_EQ(restored.Names(), (std::vector<std::string>{"VueNombre", "VueTelefono", "VueEmail"}));
    EXPECT_EQ(restored.made, std::vector<std::string>{"VueEmail"});
    EXPECT_EQ(restored.view.FindColumn("VueEmail")->FieldName, "Email") << "the stored field name binds the new column";
}

TEST_F(LayoutStorageTest, DamagedTextsChangeNothingOrStayWithinBounds) {
    TViewFixture stored;
    const std::string good = StoreViewLayout(stored.view);
    // Ends just before the section of VueTelefono. A text that lost a column this way must raise,
    // unlike one stored without the column, which deletes it from the target.
    const std::string cut = good.substr(0, good.find("[Vue.VueTelefono]"));
    std::string wide = good;
    // Relies on a column stored with the width 80. If that default changes, find returns npos and
    // replace throws std::out_of_range before any case runs. The 8 is the length of "Width=80".
    wide.replace(wide.find("Width=80"), 8, "Width=99999999");
    // Raises separates texts refused as a whole from those accepted with their bad parts bounded
    // or ignored. The noise is built with an explicit length because it begins with a NUL, which
    // would otherwise end the string at once.
    struct TCase {
        const char* Name;
        std::string Text;
        bool Raises;
    } cases[] = {
        {"empty", "", true},
        {"another view's", "[Autre]\nColumnCount=0\n", true},
        {"cut short", cut, true},
        {"binary noise", std::string("\0\xff\xfe[Vue\n==\n", 12), true},
        {"width out of bounds", wide, false},
        {"unknown keys and sections", good + "\n[Vue]\nUnknown=1\n[Inconnue]\nX=Y\nnot a line\n", false},
    };
    for (const TCase& c : cases) {
        TViewFixture target;
        // A width that no stored text holds: if a refused restore had applied anything to this
        // column before throwing, the 123 would be gone.
        target.view.FindColumn("VueNombre")->Width = 123;
        if (c.Raises) {
            EXPECT_THROW(RestoreViewLayout(target.view, c.Text), ELayoutError) << c.Name;
            EXPECT_EQ(target.Names(), (std::vector<std::string>{"VueNombre", "VueCiudad", "VueTelefono"})) << c.Name;
            EXPECT_EQ(target.view.FindColumn("VueNombre")->Width, 123) << c.Name;
        } else {
            RestoreViewLayout(target.view, c.Text);
            EXPECT_EQ(target.view.ColumnCount(), 3) << c.Name;
            // The oversized width is not refused but kept within kMaxStoredWidth, and the column
            // survives.
            for (int i = 0; i < 3; ++i) EXPECT_LE(target.view.Column(i)->Width, kMaxStoredWidth) << c.Name;
        }
    }
}

TEST_F(LayoutStorageTest, IniValuesComeBackWholeAndCountsAreBounded) {
    TIniText ini;
    // Each value holds something a line-based format can lose: spaces at the ends, the backslash,
    // a line break, a tab, equals signs and letters outside ASCII.
    const std::string values[] = {" lead", "trail ", "a\\b", "line\r\nbreak", "tab\tin", "=equals=", "é ü ß"};
    for (std::size_t i = 0; i < std::size(values); ++i) ini.Write("S", "K" + std::to_string(i), values[i]);
    const TIniText back = TIniText::Parse(ini.Text());
    // Written as "S" and "K0" but read as "s" and "k0": section and key names ignore case, while
    // values come back exactly.
    for (std::size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(back.Read("s", "k" + std::to_string(i)), values[i]);
    EXPECT_EQ(back.ReadInteger("S", "K0", 7, 0, 10), 7) << "not a number";
    // B is too large for 64 bits, C is a number below the minimum of 0, and D has a letter after
    // its digit. Each gives the default of -1, so a value out of range is not clamped to the
    // nearest bound.
    const TIniText numbers = TIniText::Parse("[N]\nA=12\nB=99999999999999999999\nC=-3\nD=4x\n");
    EXPECT_EQ(numbers.ReadInteger("N", "A", -1, 0, 100), 12);
    EXPECT_EQ(numbers.ReadInteger("N", "B", -1, 0, 100), -1);
    EXPECT_EQ(numbers.ReadInteger("N", "C", -1, 0, 100), -1);
    EXPECT_EQ(numbers.ReadInteger("N", "D", -1, 0, 100), -1);
    std::string many;
    // Every section has its own name, so none can merge with another. The 50 beyond the limit are
    // dropped without an error.
    for (std::size_t i = 0; i < TIniText::kMaxSections + 50; ++i) many += "[S" + std::to_string(i) + "]\nK=1\n";
    EXPECT_EQ(TIniText::Parse(many).Sections().size(), TIniText::kMaxSections);
}

TEST_F(LayoutStorageTest, RecordViewRowsComeBackAndMissingOnesAreMade) {
    TRecordView stored;
    stored.setObjectName("Ficha");
    TRecordViewRow* general = stored.CreateRow(TRecordRowKind::Category, "Ficha_General");
    general->Caption = "Général";
    TRecordViewRow* name = stored.CreateRow(TRecordRowKind::Editor, "Ficha_Nombre", general);
    name->Editor.FieldName = "NOMBRE";
    TRecordViewRow* phones = stored.CreateRow(TRecordRowKind::MultiEditor, "Ficha_Telefonos", general);
    phones->Editors = {{"TELEFONO", "Téléphone"}, {"FAX", "Fax"}};
    phones->Visible = false;
    general->Expanded = false;
    // Puts phones before name under general, so that the stored order differs from the order of
    // creation and Index() must come back as 0.
    stored.MoveRow(phones, general, 0);
    const std::string text = StoreRecordViewLayout(stored);

    TRecordView restored;
    restored.setObjectName("Ficha");
    // One row exists beforehand under a stored name. The restore must fill this very object and
    // hang the new rows under it, which the comparison of Parent() with own proves.
    TRecordViewRow* own = restored.CreateRow(TRecordRowKind::Category, "Ficha_General");
    RestoreRecordViewLayout(restored, text);
    ASSERT_EQ(restored.RowCount(), 3);
    EXPECT_FALSE(own->Expanded);
    TRecordViewRow* made = restored.FindRow("Ficha_Telefonos");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Parent(), own);
    EXPECT_EQ(made->Index(), 0);
    EXPECT_FALSE(made->Visible);
    ASSERT_EQ(made->Editors.size(), 2u);
    EXPECT_EQ(made->Editors[1].FieldName, "FAX");

    // Removes the section of Ficha_Nombre. The view it is restored into starts empty, so a single
    // row left behind after the throw would show in RowCount.
    const std::string cut = text.substr(0, text.find("[Ficha.Ficha_Nombre]"));
    TRecordView untouched;
    untouched.setObjectName("Ficha");
    EXPECT_THROW(RestoreRecordViewLayout(untouched, cut), ELayoutError);
    EXPECT_EQ(untouched.RowCount(), 0);
}

TEST_F(LayoutStorageTest, ToolbarsComeBackInTheirStoredOrder) {
    QMainWindow form;
    form.setObjectName("FormDirecciones");
    auto* bar = form.addToolBar("Fichier");
    bar->setObjectName("BarraArchivo");
    // The object names identify the actions, both for the order compared at the end and apart from
    // the visible texts.
    for (const char* name : {"AccNuevo", "AccEditar", "AccBorrar"}) bar->addAction(name)->setObjectName(name);
    TBarManager manager(&form);
    manager.setObjectName("BarManager");
    manager.AddBar(bar);
    const QList<QAction*> made = bar->actions();
    // Keeps the actions by their first positions. Taking an action off a toolbar does not delete
    // it, so these pointers stay usable through the removals below.
    std::vector<QAction*> actions(made.begin(), made.end());
    // Removing and adding again moves AccNuevo to the end, which makes the stored order AccEditar,
    // AccBorrar, AccNuevo.
    bar->removeAction(actions[0]);
    bar->addAction(actions[0]);
    actions[1]->setVisible(false);
    const std::string text = manager.Store();

    // actions() returns a copy of the list, so the bar can be emptied while the loop runs. The
    // lines that follow put back the first order and visibility, and only Restore can then bring
    // the stored state back.
    for (QAction* action : bar->actions()) bar->removeAction(action);
    bar->addActions({actions[0], actions[1], actions[2]});
    actions[1]->setVisible(true);
    manager.Restore(text);
    QStringList order;
    for (QAction* action : bar->actions()) order << action->objectName();
    EXPECT_EQ(order, (QStringList{"AccEditar", "AccBorrar", "AccNuevo"}));
    EXPECT_FALSE(actions[1]->isVisible());
    // The section heading names another form, so the text is refused, not applied to this one.
    EXPECT_THROW(manager.Restore("[Otro.BarManager]\nBarCount=1\n"), ELayoutError);
}

}  // namespace
}  // namespace vesora::grid

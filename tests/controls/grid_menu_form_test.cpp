// The grid context menu on a real grid, offscreen: which menu a right-click
// on each part of the view shows, what each command does to the view, and
// the exports run from it through the save dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>
#include <QWidget>
#include <fstream>
#include <functional>
#include <sstream>

#include "controls/form_menucx_grid.h"
#include "platform/db/data_source.h"
#include "platform/grid/grid.h"
#include "platform/grid/table_view.h"
#include "platform/ui/testing/ui_test.h"
#include "python_oracle.h"
#include "temp_folder.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

using I = MenucxGrid::TMenuItem;
using ui::testing::Answer;
using ui::testing::Fakes;

// Each test calls Build first; until then the pointers are null. It joins a dataset, a form with
// one grid and view, the grid menu under test and a second menu that plays the form's own popup.
class GridMenuForm : public ui::testing::UiTest {
protected:
    void Build(int rows) {
        // mNotas is the memo handed to the grid menu as its notes field, the one the preview
        // commands use.
        Data.Structure = {{"sNombre", ftString, 40}, {"sCiudad", ftString, 30}, {"nTipo", ftInteger}, {"mNotas", ftMemo}};
        Data.Open();
        // Row i is "Nom " plus 1000 + i, with Paris and type 0 when i is even, Lyon and type 1
        // when it is odd. Row 7 is thus "Nom 1007", Lyon, 1, "note 7"; the expected values in the
        // tests follow from this.
        for (int i = 0; i < rows; ++i)
            Data.AppendRecordValues({Variant("Nom " + std::to_string(1000 + i)), Variant(i % 2 ? "Lyon" : "Paris"),
                                     Variant(std::int64_t(i % 2)), Variant("note " + std::to_string(i))});
        Data.First();
        Source.SetDataSet(&Data);
        Form.setObjectName("FormContactos");
        Form.resize(640, 480);
        Grid = new grid::TGrid(&Form);
        Grid->setObjectName("cxGrid");
        Grid->resize(640, 480);
        View = Grid->CreateView("gvContactos");
        for (const char* field : {"sNombre", "sCiudad", "nTipo", "mNotas"}) {
            grid::TGridColumn* column = View->CreateColumn(std::string("col") + field);
            column->FieldName = field;
        }
        // Qt reads a single & in a menu text as a shortcut mark, so the menu has to double it when
        // it shows this caption.
        View->Column(0)->Caption = "Nom & prénom";
        View->Column(1)->Caption = "Ville";
        View->Column(2)->Caption = "Type";
        // The display text differs from the stored number (0 is Particulier, 1 is Société), so an
        // export that wrote raw values would be noticed.
        auto combo = std::make_shared<grid::TImageComboProperties>();
        combo->Items = {{-1, "Particulier", Variant(std::int64_t(0))}, {-1, "Société", Variant(std::int64_t(1))}};
        View->Column(2)->Properties = combo;
        // Hidden on purpose: the preview must still find this column, while the exports must leave
        // it out.
        View->Column(3)->Visible = false;
        Grid->AddLevel(View);
        View->SetDataSource(&Source);
        Host = new QMenu(&Form);
        Host->addAction("Modifier");
        Menu = MenucxGrid::CreateGridMenu(Form, *Grid, nullptr, "mNotas", 0, Host, -1);
        Form.show();
        // Lets the layout take place, since the clicks below are computed from real section
        // positions and cell rectangles.
        QApplication::processEvents();
    }
    // Qt takes a deleted child out of its parent, so Form does not delete the grid a second time.
    // If Build never ran, Grid is null and delete does nothing.
    ~GridMenuForm() override { delete Grid; }

    // Both menus are hidden, because a menu left open by one click would be counted as shown by
    // the next.
    void CloseMenus() {
        Menu->MenucxGrid->hide();
        Host->hide();
    }
    // A right-click on a column's header, as the header reports it.
    void RightClickHeader(int column) {
        // The point lies 5 pixels inside the column's section at half the header's height. The
        // signal is emitted directly, so no mouse event is needed.
        QHeaderView* header = View->Site()->header();
        const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
        emit header->customContextMenuRequested(at);
    }
    void Run(I item) {
        // The item states are tested after this call because they depend on the view as the
        // previous command left it: ungrouping, for one, is only enabled once a column is grouped.
        Menu->MenucxGridPopup();
        // A failed assert leaves Run but not the test that called it, so the command is skipped
        // and the later checks still run.
        ASSERT_TRUE(Menu->Item(item)->isEnabled()) << Menu->Item(item)->objectName().toStdString();
        Menu->Item(item)->trigger();
    }
    std::string ReadFile(const std::string& path) {
        // Binary mode keeps CR LF as written, so two reads can be compared byte for byte.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Registers the answer in advance, so it must be called before the command that opens the
    // dialog. The path is captured by value because the function runs after this one has returned.
    void ExpectSaveDialog(const std::string& path) {
        Fakes().Dialogs.ExpectDialog("SaveDlg", [path](QDialog& d) {
            auto& dialog = static_cast<QFileDialog&>(d);
            dialog.selectFile(QString::fromStdString(path));
            // QFileDialog declares accept as protected, while it is public in QDialog; the cast
            // reaches the same virtual method.
            static_cast<QDialog&>(dialog).accept();
        });
    }

    // Members are destroyed in reverse order: the form goes first, then the data source, and the
    // dataset it reads goes last.
    testing::TMemoryDataSet Data;
    TDataSource Source{nullptr};
    QWidget Form;
    grid::TGrid* Grid = nullptr;
    grid::TGridTableView* View = nullptr;
    QMenu* Host = nullptr;
    TFormMenucxGrid* Menu = nullptr;
};

TEST_F(GridMenuForm, EachPartOfTheViewShowsItsMenu) {
    Build(5);
    // The indicator and footer must be on before they can be clicked. The change is applied and
    // laid out before the cell rectangle is taken, as the extra column and panel can move the
    // cells.
    View->Options.Indicator = true;
    View->Options.Footer = true;
    View->Changed();
    QApplication::processEvents();
    QTreeView* site = View->Site();
    const QRect cell = site->visualRect(site->model()->index(1, 1));

    struct Case {
        const char* Part;
        // The click is stored as a function so that it runs inside the loop, after the menus of
        // the case before have been closed.
        std::function<void()> Click;
        bool GridMenu, HostMenu;
        const char* ColumnCaption;  // the column submenu's caption; nullptr: hidden
    };
    // The header comes first, so the later cases that open the grid menu also prove that its
    // column submenu is hidden again. The footer expects neither of the two menus.
    const Case cases[] = {
        {"header", [&] { RightClickHeader(0); }, true, false, "Colonne: Nom && prénom"},
        {"cell", [&] { emit site->customContextMenuRequested(cell.center()); }, false, true, nullptr},
        {"empty area", [&] { emit site->customContextMenuRequested(QPoint(5, site->viewport()->height() - 3)); },
         false, true, nullptr},
        {"indicator", [&] { emit site->customContextMenuRequested(QPoint(site->visualRect(site->model()->index(1, 0)).left() + 2, cell.center().y())); },
         true, false, nullptr},
        {"footer", [&] { emit View->FooterPanel()->customContextMenuRequested(QPoint(3, 3)); }, false, false, nullptr},
        {"group-by box", [&] { View->ContextPopup({grid::TViewHitKind::GroupByBox, nullptr}, QPoint(3, 3)); },
         true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Part);
        c.Click();
        EXPECT_EQ(Menu->MenucxGrid->isVisible(), c.GridMenu);
        EXPECT_EQ(Host->isVisible(), c.HostMenu);
        if (c.GridMenu) {
            // The submenu is looked at only when the grid menu was opened, since otherwise its
            // state says nothing about this click.
            QAction* column = Menu->Item(I::OpcColumnaSeleccionada);
            EXPECT_EQ(column->isVisible(), c.ColumnCaption != nullptr);
            if (c.ColumnCaption) {
                EXPECT_EQ(column->text().toStdString(), c.ColumnCaption);
            }
        }
        CloseMenus();
    }
}

TEST_F(GridMenuForm, TheItemsAreInFrench) {
    Build(1);
    EXPECT_EQ(Menu->Item(I::OpcAgruparColumna)->text().toStdString(), "Grouper par cette colonne");
    EXPECT_EQ(Menu->Item(I::OpcExportarExcel)->text().toStdString(), "Exporter données en format Excel");
    EXPECT_EQ(Menu->findChild<QAction*>("OpcAlinearDerecha")->text().toStdString(), "Aligner à droite");
}

TEST_F(GridMenuForm, CommandsChangeTheViewAtOnce) {
    Build(6);
    grid::TGridColumn* town = View->Column(1);
    // The right-click makes the town column the one the commands act on. Closing the menus does
    // not undo that choice, so the runs below need no new click.
    RightClickHeader(1);
    CloseMenus();

    // Grouping by the column hides it; grouping again ungroups and shows it.
    Run(I::OpcAgruparColumna);
    EXPECT_EQ(town->GroupIndex, 0);
    EXPECT_TRUE(View->Options.GroupByBox);
    EXPECT_FALSE(town->Visible);
    Run(I::OpcContraer);
    // With the rows grouped by town, the first top-level row of the model is a group, not a
    // record.
    EXPECT_FALSE(View->Site()->isExpanded(View->Site()->model()->index(0, 0)));
    Run(I::OpcEliminarAgrupacionColumna);
    EXPECT_EQ(town->GroupIndex, -1);
    EXPECT_TRUE(town->Visible);

    Run(I::OpcOrdenDescendente);
    EXPECT_EQ(town->SortOrder, grid::TGridSortOrder::Descending);
    // Paris sorts after Lyon, so descending order puts it in the first row.
    EXPECT_EQ(View->DisplayText(0, 1), "Paris");
    Run(I::OpcEliminarOrden);
    EXPECT_EQ(town->SortOrder, grid::TGridSortOrder::None);

    Menu->findChild<QAction*>("OpcAlinearDerecha")->trigger();
    // Build gives this column no Properties, so the command has to supply them; the assert guards
    // the access that follows. The footer cell is aligned along with the column.
    ASSERT_TRUE(town->Properties);
    EXPECT_EQ(town->Properties->Alignment, taRightJustify);
    EXPECT_EQ(town->FooterAlignment, taRightJustify);

    struct Toggle {
        I Item;
        std::function<bool()> Done;
    };
    // The entries run in turn on the same view, so their order counts: each "off" command follows
    // the "on" command it must undo, such as no grid lines after vertical ones. The preview must
    // pick column 3, the hidden mNotas. Hiding the town column comes last because the restore
    // check below relies on it.
    const Toggle toggles[] = {
        {I::OpcGridsVert, [&] { return View->Options.GridLines == grid::TGridLines::Vertical; }},
        {I::OpcGridsNinguna, [&] { return View->Options.GridLines == grid::TGridLines::None; }},
        {I::OpcFiltrosSiempre, [&] { return View->FilterBox()->isVisible(); }},
        {I::OpcFiltrosNunca, [&] { return !View->FilterBox()->isVisible(); }},
        {I::OpcPreviewVisible5, [&] { return View->Preview.Visible && View->Preview.Column == View->Column(3) && View->Preview.MaxLineCount == 5; }},
        {I::OpcPreviewNoVisible, [&] { return !View->Preview.Visible; }},
        {I::OpcAutoHeight10, [&] { return View->Options.CellAutoHeight && View->Options.CellTextMaxLineCount == 10; }},
        {I::OpcAutoheightNoActiva, [&] { return !View->Options.CellAutoHeight; }},
        {I::OpcIndicador, [&] { return View->Options.Indicator && View->Options.QuickCustomization && View->Options.QuickCustomizationMaxDropDownCount == 30; }},
        {I::OpcSelecColumna, [&] { return !View->Options.CellSelect; }},
        {I::OpcCellHints, [&] { return View->Options.CellHints && View->Options.ColumnHeaderHints; }},
        {I::OpcPie, [&] { return View->Options.Footer; }},
        {I::OpcNavegador, [&] { return View->Options.Navigator && View->NavigatorPanel()->isVisible(); }},
        {I::OpcPieGruposSiempre, [&] { return View->Options.GroupFooters; }},
        {I::OpcOcultarColumna, [&] { return !town->Visible; }},
    };
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(Menu->Item(t.Item)->objectName().toStdString());
        Run(t.Item);
        EXPECT_TRUE(t.Done());
    }

    // The default layout comes back only when the user says so.
    Fakes().Dialogs.Expect("restituer la configuration par défaut", Answer::Second);
    Run(I::OpcRestaurarConfigDefecto);
    // The second answer declines. The column hidden by the last toggle is still hidden, which
    // shows that the layout was left alone.
    EXPECT_FALSE(town->Visible);
}

// The text export of a grid-mode view holds every record of the dataset,
// not the window the view loaded, with the image combo's descriptions; the
// dataset comes back to its record, and an existing file is replaced only
// after the question.
TEST_F(GridMenuForm, ExportWritesEveryRecordOfAGridModeView) {
    Build(300);
    View->SetGridMode(true);
    Data.First();
    // Seven steps from "Nom 1000" lead to "Nom 1007". The export walks the dataset, so finding
    // this record again afterwards shows that the position was put back.
    Data.MoveBy(7);
    testing::TTempFolder folder;
    const std::string path = folder / "contacts.txt";

    // The two answers are given in the order the command asks for them: first the file name, then
    // the closing message.
    ExpectSaveDialog(path);
    // The user learns where the file went: no shell opens it here.
    Fakes().Dialogs.Expect("Le fichier a été enregistré :\r" + path);
    Run(I::OpcExportarTexto);
    EXPECT_EQ(Data.FieldByName("sNombre")->AsString(), "Nom 1007");
    // 301 rows are the captions and 300 records. Row 300 is i = 299, an odd one: "Nom 1299", Lyon,
    // Société. There are three columns because the notes are hidden.
    EXPECT_EQ(testing::RunPython(R"(
import csv, sys
rows = list(csv.reader(open(sys.stdin.read().strip(), encoding='utf-8', newline=''), delimiter=';'))
print(len(rows), rows[0], rows[1], rows[300])
)", path),
              "301 ['Nom & prénom', 'Ville', 'Type'] ['Nom 1000', 'Paris', 'Particulier'] "
              "['Nom 1299', 'Lyon', 'Société']\n");

    const std::string before = ReadFile(path);
    // The current record is still "Nom 1007". Changing its town makes a new export differ from the
    // file, so a kept file and a replaced one can be told apart.
    Data.Edit();
    Data.FieldByName("sCiudad")->SetAsString("Nantes");
    Data.Post();
    ExpectSaveDialog(path);
    // The second answer refuses to overwrite, so no closing message is expected and the bytes must
    // be the same as before.
    Fakes().Dialogs.Expect("existe déjà", Answer::Second);
    Run(I::OpcExportarTexto);
    EXPECT_EQ(ReadFile(path), before);
    ExpectSaveDialog(path);
    Fakes().Dialogs.Expect("existe déjà", Answer::First);
    Fakes().Dialogs.Expect("Le fichier a été enregistré");
    Run(I::OpcExportarTexto);
    EXPECT_NE(ReadFile(path).find("Nantes"), std::string::npos);
}

// Outside grid mode the export follows the view: its order, its filter, and
// the records of collapsed groups too.
TEST_F(GridMenuForm, ExportFollowsTheViewsOrderAndGroups) {
    // Records 0 and 2 are in Paris, 1 and 3 in Lyon. With all groups collapsed no record row is on
    // screen, yet both names looked up below must be in the file.
    Build(4);
    View->Column(1)->SortOrder = grid::TGridSortOrder::Descending;
    View->GroupBy(View->Column(1), 0);
    View->FullCollapse();
    testing::TTempFolder folder;
    const std::string path = folder / "groupes.xml";
    ExpectSaveDialog(path);
    Fakes().Dialogs.Expect("Le fichier a été enregistré");
    Run(I::OpcExportarXml);
    const std::string xml = ReadFile(path);
    const auto paris = xml.find("<sNombre>Nom 1000</sNombre>");
    const auto lyon = xml.find("<sNombre>Nom 1001</sNombre>");
    ASSERT_NE(paris, std::string::npos);
    ASSERT_NE(lyon, std::string::npos);
    EXPECT_LT(paris, lyon);  // Paris before Lyon: the descending group order
    // "Nom 1001" has type 1, so the element holds the description and not the number.
    EXPECT_NE(xml.find("<nTipo>Société</nTipo>"), std::string::npos);
    EXPECT_EQ(xml.find("mNotas"), std::string::npos);  // hidden columns stay out
}

}  // namespace
}  // namespace vesora

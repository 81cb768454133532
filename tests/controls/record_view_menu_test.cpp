// The record view's menu, offscreen: what "Copier" takes from the value
// under the mouse, when the report item shows, and opening and folding the
// categories.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTreeView>
#include <QWidget>

#include "controls/form_menucx_vertical_grid.h"
#include "controls/grid_printing.h"
#include "platform/db/data_source.h"
#include "platform/grid/record_view.h"
#include "platform/report/quick_report.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

// A form with one record shown in a record view: a category holding a text row and an image combo
// row. The tests call the menu's popup handler with a point and then look at the state of its
// items.
class RecordViewMenu : public ui::testing::UiTest {
protected:
    RecordViewMenu() {
        Data.Structure = {{"sNombre", ftString, 40}, {"nTipo", ftInteger}};
        Data.Open();
        Data.AppendRecordValues({Variant("Dupont & fils"), Variant(std::int64_t(1))});
        Data.First();
        Source.SetDataSet(&Data);
        Form.resize(500, 300);
        // The form is the view's Qt parent and deletes it, so the pointer kept here owns nothing.
        View = new grid::TRecordView(&Form);
        View->resize(500, 300);
        Category = View->CreateRow(grid::TRecordRowKind::Category, "catGeneral");
        Category->Caption = "Général";
        // Within the category this row is child 0 and the next one child 1. The tests address them
        // by those positions, so the order of creation counts.
        grid::TRecordViewRow* name = View->CreateRow(grid::TRecordRowKind::Editor, "rowNombre", Category);
        name->Editor.FieldName = "sNombre";
        name->Editor.Caption = "Nom";
        grid::TRecordViewRow* kind = View->CreateRow(grid::TRecordRowKind::Editor, "rowTipo", Category);
        kind->Editor.FieldName = "nTipo";
        kind->Editor.Caption = "Type";
        auto combo = std::make_shared<grid::TImageComboProperties>();
        // The record stores 1, which this list shows as "Société". Text shown and value stored
        // thus differ, and a test can tell which of them was copied.
        combo->Items = {{-1, "Particulier", Variant(std::int64_t(0))}, {-1, "Société", Variant(std::int64_t(1))}};
        kind->Editor.Properties = combo;
        View->SetDataSource(&Source);
        Form.show();
        // Lets Qt handle the show and layout events before a test asks for the positions of cells.
        QApplication::processEvents();
    }
    // The print settings are shared between tests, and one test stores a lambda there that refers
    // to its own local variable. Clearing them keeps that lambda from being called later.
    ~RecordViewMenu() override { UtilDevExpress::PrintSettings() = {}; }

    // The middle of a row's value cell, or of its caption.
    QPoint At(int categoryChild, int column) {
        QTreeView* site = View->Site();
        const QModelIndex parent = site->model()->index(0, 0);
        // A negative child stands for the category row itself, and the column is then ignored.
        const QModelIndex index = categoryChild < 0 ? parent : site->model()->index(categoryChild, column, parent);
        return site->visualRect(index).center();
    }

    // Members are destroyed from last to first: the form and its view go before the data source,
    // and the data source before the table it reads.
    testing::TMemoryDataSet Data;
    TDataSource Source{nullptr};
    QWidget Form;
    grid::TRecordView* View = nullptr;
    grid::TRecordViewRow* Category = nullptr;
    UtilDevExpress::TComponentPrinter Printer;
};

TEST_F(RecordViewMenu, CopierTakesTheTextShownUnderTheMouse) {
    TFormMenucxVerticalGrid* menu = UtilDevExpress::AttachVerticalGridMenu(Form, *View, &Printer, {});
    struct Case {
        const char* Where;
        int Row, Column;
        const char* Copied;  // nullptr: "Copier" disabled
    };
    const Case cases[] = {
        {"text value", 0, 1, "Dupont & fils"},
        {"image combo", 1, 1, "Société"},
        {"caption", 0, 0, nullptr},
        {"category row", -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Where);
        menu->MenucxVerticalGridPopup(At(c.Row, c.Column));
        EXPECT_EQ(menu->OpcCopiar->isEnabled(), c.Copied != nullptr);
        if (!c.Copied) continue;
        // Emptied so that text left by an earlier case cannot make this one pass.
        QGuiApplication::clipboard()->clear();
        menu->OpcCopiar->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.Copied);
    }
}

TEST_F(RecordViewMenu, TheReportItemNeedsAPrinterAndARecord) {
    // Without a printer the item is hidden altogether, even with the mouse over a value.
    TFormMenucxVerticalGrid* without = UtilDevExpress::AttachVerticalGridMenu(Form, *View, nullptr, {});
    without->MenucxVerticalGridPopup(At(0, 1));
    EXPECT_FALSE(without->OpcInforme->isVisible());

    std::string title;
    TFormMenucxVerticalGrid* with =
        UtilDevExpress::AttachVerticalGridMenu(Form, *View, &Printer, [] { return std::string("Fiche Dupont"); });
    with->MenucxVerticalGridPopup(At(0, 1));
    EXPECT_TRUE(with->OpcInforme->isVisible());
    EXPECT_TRUE(with->OpcInforme->isEnabled());
    // Takes the place of the preview window and keeps the report's title, which shows that the
    // function given to the menu is what names the report.
    UtilDevExpress::PrintSettings().ShowPreview = [&](std::shared_ptr<report::TQuickRep> rep) { title = rep->ReportTitle; };
    with->OpcInforme->trigger();
    EXPECT_EQ(title, "Fiche Dupont");

    Data.First();
    // Deleting the only record empties the table. The item then stays visible, because there is a
    // printer, but is disabled.
    Data.Delete();
    with->MenucxVerticalGridPopup(QPoint(1, 1));
    EXPECT_TRUE(with->OpcInforme->isVisible());
    EXPECT_FALSE(with->OpcInforme->isEnabled());
}

TEST_F(RecordViewMenu, ExpandAndCollapseEveryCategory) {
    TFormMenucxVerticalGrid* menu = UtilDevExpress::AttachVerticalGridMenu(Form, *View, &Printer, {});
    QTreeView* site = View->Site();
    // Folding is checked twice, in the tree on screen and in the category's own Expanded, because
    // the two must change together.
    menu->OpcContraer->trigger();
    EXPECT_FALSE(site->isExpanded(site->model()->index(0, 0)));
    EXPECT_FALSE(Category->Expanded);
    menu->OpcExpandir->trigger();
    EXPECT_TRUE(site->isExpanded(site->model()->index(0, 0)));
    EXPECT_TRUE(Category->Expanded);
}

}  // namespace
}  // namespace vesora

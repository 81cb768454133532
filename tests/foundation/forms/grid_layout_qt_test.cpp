// Layouts of plain grids on table views, the "Configuration de table" menu
// with its column chooser and restore entry, and menu copies.
#include <QDialog>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include "forms_test.h"
#include "foundation/forms/control_events.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/forms/grid_layout_qt.h"

namespace vesora {
namespace {

using namespace UtilSistema;
using testing::FormsTest;
using ui::testing::Answer;

// Runs the layout functions and the configuration menu on real Qt widgets. The fixture prepares a
// four-column grid whose popup menu is registered in its control events, and a layout record that
// is passed to the code under test. Tests change the grid through its header, trigger menu entries
// found by Entry, and compare order, widths and visibility. A box or dialog opens inside the
// trigger, so its answer must be scripted before the entry is triggered.
class GridLayoutQt : public FormsTest {
protected:
    void SetUp() override {
        FormsTest::SetUp();
        model.setColumnCount(4);
        model.setHorizontalHeaderLabels({"Nom", "Ville", "T\u00E9l\u00E9phone", "Courriel"});
        grid.setModel(&model);
        // The widths 60, 70, 80 and 90 all differ, so an expected width tells which column it came
        // from.
        for (int i = 0; i < 4; ++i) grid.horizontalHeader()->resizeSection(i, 60 + 10 * i);
        // AddGridConfigMenu is given the grid and not the menu; its entries are then looked for in
        // this popup.
        TControlEvents::Of(&grid).PopupMenu = &popup;
    }
    std::vector<int> Order() {
        std::vector<int> order;
        // Lists the logical column at each visual position: moving the last of four columns to the
        // front gives 3, 0, 1, 2.
        for (int p = 0; p < grid.horizontalHeader()->count(); ++p) order.push_back(grid.horizontalHeader()->logicalIndex(p));
        return order;
    }
    // Searches one level down, in the submenus only; a top-level entry such as "Copier" is not
    // found, and the result is then null.
    QAction* Entry(const char* caption) {
        for (QAction* a : popup.actions())
            if (a->menu())
                for (QAction* sub : a->menu()->actions())
                    if (sub->text() == QString::fromUtf8(caption)) return sub;
        return nullptr;
    }

    // Declared before the grid so that it is destroyed after the view that uses it.
    QStandardItemModel model;
    QTableView grid;
    QMenu popup;
    TGridColumnsLayout layout{};
};

TEST_F(GridLayoutQt, ALayoutSavedFromAGridComesBackToIt) {
    // moveSection takes visual positions, while hideSection and resizeSection take logical
    // columns, which stay the same after the move.
    grid.horizontalHeader()->moveSection(3, 0);
    grid.horizontalHeader()->hideSection(1);
    grid.horizontalHeader()->resizeSection(2, 111);
    SaveGridLayout(&grid, LayoutOf(layout));
    EXPECT_TRUE(layout.Valid);
    EXPECT_EQ(int(layout.ColumnCount), 4);
    // Widths are stored by position. The order is now 3, 0, 1, 2, so position 2 holds column 1,
    // whose width was 60 + 10 = 70. Qt reports a size of 0 for a hidden section, so that value
    // would be wrong here.
    EXPECT_EQ(int(layout.Widths[2]), 70) << "a hidden column's own width is stored";

    QTableView other;
    QStandardItemModel otherModel(0, 4);
    other.setModel(&otherModel);
    RestoreGridLayout(LayoutOf(layout), &other);
    EXPECT_EQ(other.horizontalHeader()->logicalIndex(0), 3);
    EXPECT_TRUE(other.horizontalHeader()->isSectionHidden(1));
    EXPECT_EQ(other.horizontalHeader()->sectionSize(2), 111);

    LockGridColumnOrder(&other);
    QTableView locked;
    QStandardItemModel lockedModel(0, 4);
    locked.setModel(&lockedModel);
    LockGridColumnOrder(&locked);
    RestoreGridLayout(LayoutOf(layout), &locked);
    EXPECT_EQ(locked.horizontalHeader()->logicalIndex(0), 0) << "a grid that locks its order keeps it";
    // Widths and visibility still go by position.
    EXPECT_TRUE(locked.horizontalHeader()->isSectionHidden(2));
    // In the saved order, position 2 held the hidden column 1 and position 3 held column 2 with
    // its 111. The locked grid still has its own columns 2 and 3 there, and these take the values.
    EXPECT_EQ(locked.horizontalHeader()->sectionSize(3), 111);
}

TEST_F(GridLayoutQt, TheConfigurationMenuIsAddedOnceAndRestoresTheDesign) {
    popup.addAction(QStringLiteral("Copier"));
    AddGridConfigMenu(&grid, nullptr, 0, 1, layout);
    AddGridConfigMenu(&grid, nullptr, 0, 1, layout);
    // "Copier" and the two entries of the first call make three; the second call must add nothing.
    ASSERT_EQ(popup.actions().size(), 3);
    EXPECT_EQ(popup.actions().last()->text(), QStringLiteral("Configuration de table"));
    // The grid remembers the address of the caller's record, not of a copy.
    EXPECT_EQ(GridLayoutRecordOf(&grid), reinterpret_cast<std::uint8_t*>(&layout));
    EXPECT_TRUE(LayoutOf(layout).DefaultValid());

    LockGridColumnOrder(&grid);
    // Gives the order 2, 0, 1, 3 although the order is locked; the restore below has to undo it on
    // a locked grid too.
    TTableViewColumns(&grid).MoveColumn(2, 0);
    grid.horizontalHeader()->hideSection(0);
    grid.horizontalHeader()->resizeSection(1, 5);

    Dialogs().Expect("Voulez-vous restaurer la position", Answer::Second);
    Entry("Restaurer les champs de table")->trigger();
    EXPECT_EQ(Order(), (std::vector<int>{2, 0, 1, 3})) << "answered no, nothing changes";

    Dialogs().Expect("Voulez-vous restaurer la position", Answer::First);
    Entry("Restaurer les champs de table")->trigger();
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(grid.horizontalHeader()->isSectionHidden(0));
    // 70 is the design width from SetUp, captured when the menu was added and before these
    // changes.
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(1), 70);
}

TEST_F(GridLayoutQt, TheColumnChooserNeverLeavesEveryColumnHidden) {
    AddGridConfigMenu(&grid, nullptr, 0, 1, layout);
    grid.horizontalHeader()->hideSection(3);
    Dialogs().ExpectDialog("FormConfigDbGrid", [](QDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>("CheckListBox");
        auto* ok = dialog.findChild<QPushButton*>("BtnAceptar");
        // A failed ASSERT leaves only this callback, not the whole test.
        ASSERT_EQ(list->count(), 4);
        EXPECT_EQ(list->item(2)->text(), QStringLiteral("T\u00E9l\u00E9phone"));
        EXPECT_EQ(list->item(3)->checkState(), Qt::Unchecked);
        EXPECT_FALSE(ok->isEnabled()) << "nothing changed yet";
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Visibilit\u00E9 du champs"));
        // Unticking every column is a change, yet the button stays disabled: it needs both a
        // change and at least one ticked column.
        for (int i = 0; i < 3; ++i) list->item(i)->setCheckState(Qt::Unchecked);
        EXPECT_FALSE(ok->isEnabled()) << "no column ticked";
        list->item(3)->setCheckState(Qt::Checked);
        list->item(1)->setCheckState(Qt::Checked);
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
    });
    Entry("Champs visibles")->trigger();
    EXPECT_TRUE(grid.horizontalHeader()->isSectionHidden(0));
    EXPECT_FALSE(grid.horizontalHeader()->isSectionHidden(1));
    EXPECT_FALSE(grid.horizontalHeader()->isSectionHidden(3));
    // Shown again, the column has the width it had before it was hidden: 60 + 30 = 90.
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(3), 90);
}

TEST_F(GridLayoutQt, MenuCopiesShareActionsAndCopyPlainItems) {
    QWidget form;
    // This action belongs to the form, while "Copier" below is created and owned by the menu
    // itself. The first is expected to be shared, the second copied.
    QAction shared(QStringLiteral("Imprimer"), &form);
    QMenu source;
    source.addAction(&shared);
    QAction* plain = source.addAction(QStringLiteral("Copier"));
    plain->setCheckable(true);
    plain->setChecked(true);
    int copies = 0;
    QObject::connect(plain, &QAction::triggered, [&] { ++copies; });
    QMenu* sub = source.addMenu(QStringLiteral("Plus"));
    sub->addAction(QStringLiteral("Coller"));

    QMenu target;
    // Must be gone after the copy: three entries are expected, not four.
    target.addAction(QStringLiteral("ancien"));
    CopyMenuItems(&source, &target);
    ASSERT_EQ(target.actions().size(), 3);
    EXPECT_EQ(target.actions()[0], &shared) << "the action provides caption and state";
    QAction* copy = target.actions()[1];
    EXPECT_NE(copy, plain);
    EXPECT_EQ(copy->text(), QStringLiteral("Copier"));
    EXPECT_TRUE(copy->isChecked());
    copy->trigger();
    EXPECT_EQ(copies, 1) << "the copy runs the item's click";
    ASSERT_TRUE(target.actions()[2]->menu());
    EXPECT_EQ(target.actions()[2]->menu()->actions()[0]->text(), QStringLiteral("Coller"));
    // Changed after the copy; the new caption shows in the target because both menus hold the same
    // action.
    shared.setText(QStringLiteral("Imprimer la fiche"));
    EXPECT_EQ(target.actions()[0]->text(), QStringLiteral("Imprimer la fiche"));
}

}  // namespace
}  // namespace vesora

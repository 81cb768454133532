// The Qt widgets and report items the data module's rules work on: category
// check boxes in a scroll box, the user-field labels and memos of a form and
// of a report, a group tree and a progress bar, each driven by the rules
// over a data directory made by the installer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/forms/form_control_adapters.h"
#include "platform/report/quick_report.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

using namespace report;

// Adds nothing to the engine fixture; it gives these tests a suite name of their own.
class TFormAdaptersTest : public TEngineModuleTest {};

TEST_F(TFormAdaptersTest, CategoryBoxesShowTheCategoriesAndGiveBackTheirFlags) {
    // The high key 200 makes the position of its flag easy to tell from the row's place in the
    // list. The "&" is there for the caption check.
    Insert("BdCategorias", {{{"IdRegistro", 200}, {"Categoria", "AT&T"}}});
    QWidget scrollBox;
    auto* layout = new QVBoxLayout(&scrollBox);
    for (int i = 0; i < 40; ++i)
        layout->addWidget(new QCheckBox(&scrollBox));
    TQtCategoryChecks checks(scrollBox);
    ASSERT_EQ(checks.Count(), 40);
    Module->ShowCategoryControls(checks);
    const auto boxes = scrollBox.findChildren<QCheckBox*>();
    TDataSet& categories = Data("TblCategorias");
    categories.Open();
    const int rows = categories.RecordCount();
    categories.Close();
    // Both bounds matter: with more than one row the first and last boxes are different ones, and
    // with fewer than 40 there are spare boxes that must be hidden.
    ASSERT_GT(rows, 1);
    ASSERT_LT(rows, 40);
    // The scroll box itself is not shown, so isVisible() would be false for every box;
    // isVisibleTo() asks whether a box would appear along with its parent.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(boxes[i]->isVisibleTo(&scrollBox), i < rows) << i;
    // The user's "&" shows as itself, not as a shortcut.
    EXPECT_EQ(boxes[rows - 1]->text(), QStringLiteral("AT&&T"));
    EXPECT_EQ(boxes[rows - 1]->property("Tag").toInt(), 200);
    boxes[0]->setChecked(true);
    boxes[rows - 1]->setChecked(true);
    const std::string flags = Module->BuildCategoryString(checks);
    // A flag sits at the category's key minus one, not at the box's index: key 200, held in the
    // box's "Tag", gives position 199.
    EXPECT_EQ(flags[static_cast<std::size_t>(boxes[0]->property("Tag").toInt() - 1)], '1');
    EXPECT_EQ(flags[199], '1');
    // Exactly two marks, so neither the unticked nor the hidden boxes add one.
    EXPECT_EQ(std::count(flags.begin(), flags.end(), '1'), 2);
}

// A field that has a name moves to the front. Field 4, "Banque", takes the first place, and field
// 1 slides to the second, where it gets the default caption numbered by its place, "Champ
// utilisateur &2". The memos must be bound in the same shifted order, or a caption would stand
// over another field's data.
TEST_F(TFormAdaptersTest, UserFieldLabelsAndMemosOfAFormAndOfAReport) {
    Insert("BdDireccCampos", {{{"IdRegistro", 4}, {"NombreCampo", "Banque"}}});
    // The form has the first five fields only.
    QWidget form;
    // The controls are found by these object names, so the numbering from 1 is part of the
    // contract.
    for (int n = 1; n <= 5; ++n) {
        (new QLabel(&form))->setObjectName(QStringLiteral("LblCampoUsr%1").arg(n));
        (new QPlainTextEdit(&form))->setObjectName(QStringLiteral("mCampoUsuario%1").arg(n));
    }
    TQtUserFieldControls controls(form);
    Module->ApplyUserFieldNames(controls, true);
    EXPECT_EQ(form.findChild<QLabel*>("LblCampoUsr1")->text(), QStringLiteral("Banque &1"));
    EXPECT_EQ(form.findChild<QLabel*>("LblCampoUsr2")->text(), QStringLiteral("Champ utilisateur &2"));
    EXPECT_EQ(form.findChild<QWidget*>("mCampoUsuario1")->property("DataField").toString(),
              QStringLiteral("mCampoUsuario4"));
    EXPECT_EQ(form.findChild<QWidget*>("mCampoUsuario2")->property("DataField").toString(),
              QStringLiteral("mCampoUsuario1"));

    TQuickRep report;
    TQRBand& detail = report.AddBand(TQRBandType::rbDetail, 20);
    detail.Add<TQRLabel>().Name = "LblCampoUsr1";
    detail.Add<TQRMemo>().Name = "mCampoUsuario1";
    detail.Add<TQRLabel>().Name = "LblCampoUsr10";
    TReportUserFieldControls printed(report);
    // With false the captions end in a colon and carry no "&" shortcut, as suits paper.
    Module->ApplyUserFieldNames(printed, false);
    // Items come in the order they were added: 0 and 2 are the labels, 1 is the memo. The cast to
    // a reference throws if the type is not the one expected.
    EXPECT_EQ(dynamic_cast<TQRLabel&>(*detail.Items()[0]).Caption, "Banque:");
    EXPECT_EQ(dynamic_cast<TQRLabel&>(*detail.Items()[2]).Caption, "Champ utilisateur 10:");
    EXPECT_EQ(printed.BoundField("mCampoUsuario1"), "mCampoUsuario4");
    EXPECT_EQ(printed.BoundField("mCampoUsuario2"), "") << "the report has no such memo";
}

TEST_F(TFormAdaptersTest, AGroupTreeGivesItsSubtreeCondition) {
    QTreeWidget tree;
    // The key goes in the user role of column 0. An item is hung under its parent when there is
    // one, otherwise at the top of the tree.
    auto item = [](int key, QTreeWidgetItem* parent, QTreeWidget* top) {
        auto* made = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(top);
        made->setData(0, Qt::UserRole, key);
        return made;
    };
    QTreeWidgetItem* family = item(3, nullptr, &tree);
    QTreeWidgetItem* cousins = item(12, family, nullptr);
    item(7, cousins, nullptr);
    item(5, nullptr, &tree);
    TQtGroupTree view(tree);
    // Group 3 holds 12, which holds 7, while 5 stands apart and must be absent. The keys come out
    // in text order, so 12 precedes 3.
    EXPECT_EQ(Module->BuildGroupSubtreeFilter(view, 2, 3), "pGrupo in (12,3,7)");
    EXPECT_EQ(Module->BuildGroupSubtreeFilter(view, 2, 7), "pGrupo in (7)");
}

TEST_F(TFormAdaptersTest, AProgressBarFollowsARenumbering) {
    // The group key 0 is what makes this kind count as out of order; without it there would be
    // nothing to renumber and the bar would stay untouched.
    Insert("BdFavoritosGrupos", {{{"Tipo", 2}, {"IdGrupo", 0}, {"Grupo", "Dossiers"}}});
    Insert("BdFavoritos", {{{"Tipo", 2}, {"pGrupo", 0}, {"sDescripcion", "Vacances"}},
                           {{"Tipo", 2}, {"pGrupo", 0}, {"sDescripcion", "Photos"}}});
    for (const char* name : {"TblFavoritos", "TblFavGrupos"})
        Data(name).Open();
    QProgressBar bar;
    TQtProgress progress(bar);
    Module->RenumberFavouriteGroups(&progress);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Host.Handled.empty()) << Host.Handled.front();
    // The bar counts favourites, not groups: two records under a single group give a maximum of 2.
    EXPECT_EQ(bar.maximum(), 2);
    EXPECT_EQ(bar.value(), 2);
}

}  // namespace
}  // namespace vesora::testing

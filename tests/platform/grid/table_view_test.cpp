// A table view that holds its rows, over a small diary: grouping by day with
// group summaries and footers, sorting by one column and by several, column
// filters from the drop-down and from the custom filter dialog, footer
// counts with and without blanks, incremental search as the user types, the
// focused row following the dataset and moving it, and the rows read again
// after a post, a deletion or an append. One view in grid mode shows that
// best fit measures the rows in view only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeView>

#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/grid/grid.h"
#include "platform/grid/grid_roles.h"
#include "platform/grid/table_view.h"
#include "platform/os/formatting.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::grid {
namespace {

using testing::TMemoryDataSet;

// Runs a grid's table view over five diary records and compares the rows it shows with the
// position and contents of the dataset. The constructor fills the dataset, creates three columns,
// binds the view and shows the grid. Tests change options, sorting, filters or data, then read the
// view through Shown(), DisplayText() or its model, and the dataset through Current(). Changes
// travel both ways: moving the dataset moves the focused row, and moving the focus or typing moves
// the dataset. The expected lists depend on the order and values of the five records, so a change
// to them touches most tests.
class TableViewTest : public ui::testing::UiTest {
protected:
    TableViewTest() : Source(nullptr) {
        Data.Structure = {{"Fecha", ftDate}, {"Hora", ftString, 5}, {"Descripcion", ftString, 60}, {"Notas", ftMemo}};
        Data.Open();
        // The days are interleaved, so grouping has to gather records that are not neighbours. The
        // small "b" of "boulangerie" tells sorting with case from sorting without, and two records
        // out of five carry notes.
        Add(Day1, "09:00", "Dentiste", "Rappeler la veille");
        Add(Day2, "14:30", "Banque", "");
        Add(Day1, "18:00", "Anniversaire de Léa", "");
        Add(Day2, "08:15", "boulangerie", "Commander le gâteau");
        Add(Day3, "11:00", "Médecin", "");
        Data.First();
        // Set after First(), so that move is not counted; a test that counts scrolls still sets
        // the counter to zero itself.
        Data.AfterScroll = [this](TDataSet*) { ++Scrolls; };
        Source.SetDataSet(&Data);
        View = Grid.CreateView("cxGridDBTableView1");
        Grid.AddLevel(View, "Aujourd'hui");
        // The order of creation gives the column numbers used in the tests: 0 for the day, 1 for
        // the hour, 2 for the description. "Notas" gets no column here, though summaries can still
        // count it.
        for (const char* field : {"Fecha", "Hora", "Descripcion"}) {
            TGridColumn* column = View->CreateColumn(std::string("cxGridDBTableView1") + field);
            column->FieldName = field;
            column->Caption = field;
        }
        View->SetDataSource(&Source);
        Grid.resize(600, 400);
        Grid.show();
        QApplication::processEvents();
    }
    // Unbinds the view before the members are destroyed, while the source and the dataset are
    // still there to be let go of.
    ~TableViewTest() override { View->SetDataSource(nullptr); }

    // Empty notes are stored as null rather than as an empty text, which is what the count without
    // blanks relies on.
    void Add(TDateTime day, const char* hour, const char* text, const char* notes) {
        Data.AppendRecordValues({Variant::FromDateTime(day), Variant(hour), Variant(text),
                                 *notes ? Variant(notes) : Variant::Null()});
    }
    // The descriptions of the record rows, top to bottom, groups expanded.
    std::vector<std::string> Shown() {
        std::vector<std::string> shown;
        QTreeView* site = View->Site();
        // indexBelow() steps over the children of a folded group, so the groups are opened first.
        // They stay open after the call.
        site->expandAll();
        for (QModelIndex row = site->model()->index(0, 0); row.isValid(); row = site->indexBelow(row))
            if (TRowKind(row.data(kRowKindRole).toInt()) == TRowKind::Record)
                shown.push_back(row.siblingAtColumn(2).data().toString().toStdString());
        return shown;
    }
    // Reads the dataset, not the view, so a comparison with it proves that the dataset itself has
    // moved.
    std::string Current() { return Data.FieldByName("Descripcion")->AsString(); }
    // Sends key presses that carry a text but no key code, straight to the tree. Each is handled
    // before the next is sent, so the search text grows one character at a time.
    void Type(const QString& text) {
        for (QChar c : text) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(View->Site(), &key);
        }
    }

    const TDateTime Day1 = EncodeDate(2026, 12, 15);
    const TDateTime Day2 = EncodeDate(2026, 12, 16);
    const TDateTime Day3 = EncodeDate(2026, 12, 17);
    // Dataset, source and grid are declared in this order so that they are destroyed in reverse,
    // the grid first and the dataset last.
    TMemoryDataSet Data;
    TDataSource Source;
    TGrid Grid;
    TGridTableView* View = nullptr;
    int Scrolls = 0;
};

TEST_F(TableViewTest, GroupsByDayWithTheirCountsAndFooters) {
    // The first count goes into the caption of the group row, the second into a footer row under
    // the column "Hora".
    View->Summary.DefaultGroupItems = {
        {TSummaryKind::Count, "Fecha", "", TSummaryPosition::GroupRow, Variant::Null()},
        {TSummaryKind::Count, "Hora", "", TSummaryPosition::GroupFooter, Variant::Null()}};
    View->Options.GroupFooters = true;
    View->Changed();
    View->GroupBy(View->GetColumnByFieldName("Fecha"), 0);
    View->SortBy(View->GetColumnByFieldName("Hora"), TGridSortOrder::Ascending);
    QAbstractItemModel* model = View->Site()->model();
    // Three days make three top rows; the records are now their children.
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(0, 0).data().toString().toStdString(), "Fecha : " + DateToStr(Day1) + " (Count = 2)");
    EXPECT_EQ(View->DisplayText(1, 0), "Fecha : " + DateToStr(Day2) + " (Count = 2)");
    // Day two: 08:15 before 14:30, then the footer with its count under "Hora".
    EXPECT_EQ(View->DisplayText(0, 2, 1), "boulangerie");
    EXPECT_EQ(View->DisplayText(1, 2, 1), "Banque");
    // Day two holds two records at rows 0 and 1, so its footer is row 2.
    EXPECT_EQ(TRowKind(model->index(2, 0, model->index(1, 0)).data(kRowKindRole).toInt()), TRowKind::GroupFooter);
    EXPECT_EQ(View->DisplayText(2, 1, 1), "Count = 2");
    EXPECT_FALSE(View->GetColumnByFieldName("Fecha")->Visible) << "a grouped column hides while grouped";
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Dentiste", "Anniversaire de Léa", "boulangerie", "Banque", "Médecin"}));
    // The group indent does not eat the first shown column: a record's cells
    // keep the proportions of their columns' widths.
    View->MoveColumn(View->GetColumnByFieldName("Fecha"), 2);
    View->Options.Indicator = false;
    View->Options.ColumnAutoWidth = true;
    View->GetColumnByFieldName("Hora")->Width = View->GetColumnByFieldName("Descripcion")->Width;
    View->Changed();
    const QModelIndex record = model->index(0, 0, model->index(0, 0));
    // The column numbers are asked for again because the move has changed the order.
    const int hora = View->GetColumnByFieldName("Hora")->Index(), text = View->GetColumnByFieldName("Descripcion")->Index();
    EXPECT_NEAR(View->Site()->visualRect(record.siblingAtColumn(hora)).width(),
                View->Site()->visualRect(record.siblingAtColumn(text)).width(), 2);

    // Level -1 takes the column out of the grouping: it shows again, and the five records return
    // to the top level.
    View->GroupBy(View->GetColumnByFieldName("Fecha"), -1);
    EXPECT_TRUE(View->GetColumnByFieldName("Fecha")->Visible);
    EXPECT_EQ(model->rowCount(), 5);
}

// A column may say which of its values fall in one group and how a group
// row reads: here day one alone, then days two and three together, each
// group keeping the dataset's order inside it.
TEST_F(TableViewTest, AColumnsOwnGroupCompareAndCaptionMakeTheGroups) {
    TGridColumn* date = View->GetColumnByFieldName("Fecha");
    // Day one maps to 0, later days to 1. Comparing day two with day three gives 1 - 1 = 0, the
    // same group; day one with day two gives 0 - 1 = -1, so day one's group comes first.
    const auto group = [this](const Variant& value) { return value.AsDateTime() > Day1 ? 1 : 0; };
    date->OnGroupCompare = [group](const Variant& a, const Variant& b) { return group(a) - group(b); };
    date->OnGetGroupText = [group](const Variant& value) {
        return std::string(group(value) == 0 ? "Aujourd'hui" : "Plus tard");
    };
    View->GroupBy(date, 0);
    QAbstractItemModel* model = View->Site()->model();
    ASSERT_EQ(model->rowCount(), 2);
    // The hook's text is the whole caption; the "Fecha : " prefix seen with default captions is
    // not added.
    EXPECT_EQ(View->DisplayText(0, 0), "Aujourd'hui");
    EXPECT_EQ(View->DisplayText(1, 0), "Plus tard");
    EXPECT_EQ(model->rowCount(model->index(1, 0)), 3);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Dentiste", "Anniversaire de Léa", "Banque", "boulangerie", "Médecin"}));
    // Without the hooks the same column groups by each value again.
    date->OnGroupCompare = nullptr;
    date->OnGetGroupText = nullptr;
    // Clearing the hooks is followed by Changed() to have the groups built again, back to three.
    View->Changed();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(View->DisplayText(0, 0), "Fecha : " + DateToStr(Day1));
}

TEST_F(TableViewTest, SortsByOneColumnOrSeveralWithoutCase) {
    View->DataOptions.CaseInsensitive = true;
    View->SortBy(View->GetColumnByFieldName("Descripcion"), TGridSortOrder::Ascending);
    // With case respected, "boulangerie" would come after "Médecin", since small letters follow
    // capitals.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Anniversaire de Léa", "Banque", "boulangerie", "Dentiste", "Médecin"}));
    View->SortBy(View->GetColumnByFieldName("Fecha"), TGridSortOrder::Descending);
    EXPECT_EQ(Shown().front(), "Médecin") << "a sort without keepOthers replaces the others";
    // The third argument keeps the day as first key. Day three gives "Médecin", day two 08:15 then
    // 14:30, day one 09:00 then 18:00.
    View->SortBy(View->GetColumnByFieldName("Hora"), TGridSortOrder::Ascending, true);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Médecin", "boulangerie", "Banque", "Dentiste", "Anniversaire de Léa"}));
    // SortIndex counts from zero, so 1 marks the second key.
    EXPECT_EQ(View->GetColumnByFieldName("Hora")->SortIndex, 1);
    View->ClearSorting();
    EXPECT_EQ(Shown().front(), "Dentiste") << "without a sort the records keep the dataset's order";
}

TEST_F(TableViewTest, ColumnFiltersFromTheDropDownAndTheCustomDialog) {
    TGridColumn* description = View->GetColumnByFieldName("Descripcion");
    const auto values = View->FilterValues(description->Index());
    // Four special items come before the five distinct descriptions, which makes nine. "Banque" is
    // therefore item 5, whether or not the values are ordered by case.
    ASSERT_GE(values.size(), 9u);
    EXPECT_EQ(values[0].Kind, TFilterValueItem::All);
    EXPECT_EQ(values[4].Display, "Anniversaire de Léa") << "values listed in order after the special items";
    View->ChooseFilterValue(description, values[5]);
    EXPECT_EQ(Shown(), std::vector<std::string>{"Banque"});
    EXPECT_TRUE(View->FilterBox()->isVisible());
    EXPECT_EQ(View->FilterText(), "Descripcion = 'Banque'");

    // The answer to the dialog is registered before the custom item is chosen, because that choice
    // opens the dialog. The operator is looked up by its value, not by its place in the list.
    ui::testing::Fakes().Dialogs.ExpectDialog("CustomFilterDialog", [](QDialog& dialog) {
        auto* op = dialog.findChild<QComboBox*>("FirstOperator");
        op->setCurrentIndex(op->findData(int(TFilterOperator::Contains)));
        dialog.findChild<QLineEdit*>("FirstValue")->setText("an");
        dialog.accept();
    });
    View->ChooseFilterValue(description, {TFilterValueItem::Custom, Variant(), ""});
    // "Anniversaire de Léa" has "An" with a capital but no "an", so it is left out.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Banque", "boulangerie"})) << "texts compare with their case";

    View->ChooseFilterValue(description, {TFilterValueItem::All, Variant(), ""});
    EXPECT_EQ(Shown().size(), 5u);
    EXPECT_FALSE(View->FilterBox()->isVisible());

    View->ChooseFilterValue(View->GetColumnByFieldName("Hora"), {TFilterValueItem::Blanks, Variant(), ""});
    // Each record has an hour, so asking for blanks leaves no row at all.
    EXPECT_TRUE(Shown().empty());
}

TEST_F(TableViewTest, FooterCountsLeaveBlanksOutOnlyWhenAsked) {
    TGridColumn* hour = View->GetColumnByFieldName("Hora");
    // The field counted and the column that shows the result differ: notes are counted, and the
    // number stands under "Hora".
    View->Summary.FooterItems = {{TSummaryKind::Count, "Notas", hour->Name, TSummaryPosition::Footer, Variant::Null()}};
    View->Options.Footer = true;
    View->Changed();
    View->CalculateSummaries();
    EXPECT_EQ(View->FooterText(hour), "5");
    View->Summary.NullIgnore = true;
    View->CalculateSummaries();
    // Three of the five notes are null, so the count falls from 5 to 2.
    EXPECT_EQ(View->FooterText(hour), "2");
    // The footer follows the view's filter.
    View->ChooseFilterValue(View->GetColumnByFieldName("Descripcion"), {TFilterValueItem::Value, Variant("Banque"), "Banque"});
    // The one record left, "Banque", has null notes, and blanks are still ignored: the count is 0.
    // The filter brings the footer up to date without a call to CalculateSummaries().
    EXPECT_EQ(View->FooterText(hour), "0");
}

TEST_F(TableViewTest, TheFocusedRowIsTheDatasetsRecordBothWays) {
    View->DataOptions.CaseInsensitive = true;
    View->SortBy(View->GetColumnByFieldName("Descripcion"), TGridSortOrder::Ascending);
    Data.Locate("Descripcion", Variant("Médecin"), {});
    EXPECT_EQ(View->Site()->currentIndex().siblingAtColumn(2).data().toString().toStdString(), "Médecin");

    // Locate() above may have raised scroll events, so counting starts afresh for the one move
    // under test.
    Scrolls = 0;
    // Sorted without case, row 0 is "Anniversaire de Léa" and row 1 is "Banque".
    QModelIndex banque = View->Site()->model()->index(1, 2);
    View->Site()->setCurrentIndex(banque);
    EXPECT_EQ(Current(), "Banque");
    EXPECT_EQ(Scrolls, 1) << "one move, one scroll event";

    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(View->Site(), &down);
    // The key follows the order of the view: in the dataset, the record after "Banque" is
    // "Anniversaire de Léa".
    EXPECT_EQ(Current(), "boulangerie");
}

TEST_F(TableViewTest, PostsDeletionsAndAppendsShowAtOnce) {
    Data.Locate("Descripcion", Variant("Banque"), {});
    Data.Edit();
    Data.FieldByName("Descripcion")->SetAsString("Banque postale");
    Data.Post();
    // The view is unsorted, so the edited record keeps its place as the second row.
    EXPECT_EQ(Shown()[1], "Banque postale");
    // The dataset is still on the record just posted, so that is the one deleted.
    Data.Delete();
    EXPECT_EQ(Shown().size(), 4u);
    Data.Append();
    Data.FieldByName("Descripcion")->SetAsString("Pharmacie");
    Data.Post();
    // The new record has a description and nothing else; with no sort it stands last, and both the
    // dataset and the focused row are on it.
    EXPECT_EQ(Shown().back(), "Pharmacie");
    EXPECT_EQ(Current(), "Pharmacie");
    EXPECT_EQ(View->Site()->currentIndex().siblingAtColumn(2).data().toString().toStdString(), "Pharmacie");
}

TEST_F(TableViewTest, IncrementalSearchFollowsWhatTheUserTypes) {
    View->Options.IncSearch = true;
    View->SetIncSearchColumn(View->GetColumnByFieldName("Descripcion"));
    View->DataOptions.CaseInsensitive = true;
    // The sort decides which match comes first: "b" finds "Banque" before "boulangerie", and "bo"
    // rules "Banque" out.
    View->SortBy(View->GetColumnByFieldName("Descripcion"), TGridSortOrder::Ascending);
    View->Site()->setFocus();
    Type("b");
    EXPECT_EQ(Current(), "Banque");
    Type("o");
    EXPECT_EQ(Current(), "boulangerie");
    EXPECT_EQ(View->IncSearchText(), "bo");
    Type("x");
    EXPECT_EQ(Current(), "boulangerie") << "a text that matches nothing moves nothing";
    // The "x" is dropped from the search text, so Backspace next removes the "o" and leaves "b".
    EXPECT_EQ(View->IncSearchText(), "bo");
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(View->Site(), &back);
    EXPECT_EQ(View->IncSearchText(), "b");
}

TEST_F(TableViewTest, ThePreviewShowsTheNotesUnderTheirRecord) {
    View->SetPreviewColumn(nullptr, false);
    TGridColumn* notes = View->CreateColumn("cxGridDBTableView1Notas");
    notes->FieldName = "Notas";
    // The notes column is hidden as a column; its text reaches the row through the preview role
    // instead.
    notes->Visible = false;
    View->SetPreviewColumn(notes, true);
    QAbstractItemModel* model = View->Site()->model();
    EXPECT_EQ(model->index(0, 0).data(kPreviewRole).toString().toStdString(), "Rappeler la veille");
    // Row 0 has notes and row 1, "Banque", has none, so the two heights differ by the preview.
    EXPECT_GT(View->Site()->visualRect(model->index(0, 0)).height(), View->Site()->visualRect(model->index(1, 0)).height())
        << "a record with notes is taller by its preview";
}

TEST_F(TableViewTest, GridModeShowsTheWindowAndBestFitMeasuresTheRowsInViewOnly) {
    View->SetDataSource(nullptr);
    TMemoryDataSet big;
    big.Structure = {{"Descripcion", ftString, 200}};
    big.Open();
    for (int i = 0; i < 3000; ++i)
        big.AppendRecordValues({Variant(i == 2500 ? std::string(150, 'W') : "r" + std::to_string(i))});
    big.First();
    TDataSource bigSource(nullptr);
    bigSource.SetDataSet(&big);
    TGridTableView view;
    view.setObjectName("Big");
    TGridColumn* column = view.CreateColumn("BigDescripcion");
    column->FieldName = "Descripcion";
    // Grid mode is chosen before the source is set, so the view is already in it when it first
    // meets the data.
    view.SetGridMode(true);
    view.resize(400, 300);
    view.show();
    view.SetDataSource(&bigSource);
    QApplication::processEvents();
    EXPECT_EQ(view.Site()->model()->rowCount(), 3000);
    view.BestFit(column);
    const int narrow = column->Width;
    // The scroll bar counts in rows here: with row 2495 at the top, record 2500 is the sixth row
    // in view.
    view.Site()->verticalScrollBar()->setValue(2495);
    view.BestFit(column);
    EXPECT_GT(column->Width, narrow + 200) << "the long text in view now counts";
    // View, source and dataset are local to this test, so the view is unbound here and not by the
    // fixture's destructor.
    view.SetDataSource(nullptr);
}

}  // namespace
}  // namespace vesora::grid

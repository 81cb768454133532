// The locate dialog over a query whose filter the engine's evaluator runs:
// typing narrows the list after the pause, typed text stays data, the chosen
// record's key comes back, Escape gives -1. Also the data-aware grid that
// shows the list, over a table larger than its window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controls/db_grid.h"
#include "evaluation_rig.h"
#include "controls/locate_record.h"
#include "platform/db/field.h"
#include "windows_fixture.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

// A query over rows (i, s) whose filter texts are evaluated by the engine's
// expression evaluator, as the engine's query component does.
// What the dialog asked of its query (which it frees when it closes).
struct TQueryLog {
    // Sql is overwritten by each SetSql, while Filters grows by one entry for each filter text;
    // the tests read the latest with back().
    std::vector<std::string> Sql, Filters;
};

// Feeds fixed rows to the locate dialog and has the rig compile and run each filter text, so a
// filter is judged by the records it lets through and not only by its wording. The SQL is merely
// logged: whatever it says, the rows keep the order in which they were given.
class TRigQuery : public TLocateQuery {
public:
    TRigQuery(std::vector<std::pair<int, std::string>> rows, TQueryLog& log) : log_(log), rows_(std::move(rows)) {
        data_.Structure = {{"i", ftInteger}, {"s", ftString, 60}};
    }
    TDataSet& DataSet() override { return data_; }
    void SetSql(const std::vector<std::string>& lines) override {
        log_.Sql = lines;
        data_.Close();
        data_.Open();
        // Rows are added once; a reopened query keeps them.
        if (data_.StoredRowCount() == 0)
            for (const auto& [i, s] : rows_) data_.AppendRecordValues({Variant(i), Variant(s)});
        data_.First();
    }
    void SetFilterText(const std::string& filter) override {
        log_.Filters.push_back(filter);
        // The old tree is dropped first, so an empty text leaves none and every record passes.
        tree_.reset();
        if (!filter.empty()) tree_ = rig_.Compile(filter);
        // Runs for each record: its two fields are copied into the rig under the names the filter
        // text uses, then the tree is evaluated on them.
        data_.SetOnFilterRecord([this](TDataSet* ds, bool& accept) {
            rig_.Set<int32_t>("i", ds->FieldByName("i")->AsInteger());
            rig_.SetText("s", ds->FieldByName("s")->AsString());
            accept = !tree_ || rig_.Holds(*tree_);
        });
        // With filtering on, the cursor may stand on a record that the new text excludes, so it
        // goes back to the first one accepted.
        if (data_.Filtered()) Refilter();
    }
    void SetFiltered(bool filtered) override {
        data_.SetFiltered(filtered);
        Refilter();
    }
private:
    void Refilter() {
        // The filter may be set before the query is open, and then there is no record to go to.
        if (data_.Active()) data_.First();
    }
    TQueryLog& log_;
    std::vector<std::pair<int, std::string>> rows_;
    testing::TMemoryDataSet data_;
    testing::TRig rig_;
    // Declared after the rig, so it is destroyed before the rig that compiled it.
    TExpTree tree_;
};

class LocateRecord : public testing::WindowsTest {
protected:
    // The factory captures this fixture, so it must not stay installed once the fixture is gone.
    ~LocateRecord() override { LocalizarRegistro::SetLocateQueryFactory(nullptr); }

    // Installs a query over the rows; the dialog is run with the script.
    int Run(std::vector<std::pair<int, std::string>> rows, bool searchIsText, std::function<void(TFormLocalizarRegistro&)> use,
            const std::string& filter = "") {
        // The rows are copied into the factory, while the log is passed by reference, so it can
        // still be read after the dialog has freed its query.
        LocalizarRegistro::SetLocateQueryFactory(
            [this, rows](TVdbDatabase*) { return std::make_unique<TRigQuery>(rows, log); });
        // Queued before LocateRecord, which shows the dialog; the script runs inside that call and
        // has to close the dialog.
        Fakes().Dialogs.ExpectDialog("FormLocalizarRegistro", [use](QDialog& d) { use(static_cast<TFormLocalizarRegistro&>(d)); });
        return LocalizarRegistro::LocateRecord(nullptr, "Contacts", "BdDirecc", "i", searchIsText ? "s" : "i", "Nom",
                                               "", !filter.empty(), filter, searchIsText);
    }
    static void Type(TFormLocalizarRegistro& f, const std::string& text, int pause) {
        f.edTexto->setText(QString::fromStdString(text));
        // Only the fake clock moves, so the typing pause costs no real time.
        Fakes().Clock.Advance(pause);
    }
    TQueryLog log;
};

// The rows come in pairs that a careless filter would mix up: "500" would match "50%" if % were a
// wildcard, and "axb" would match "a_b". The first two differ in case, accented letters included,
// and must both be found.
const std::vector<std::pair<int, std::string>> kTexts = {
    {1, "l'été"}, {2, "L'ÉTÉ indien"}, {3, "lete"}, {4, "50%"}, {5, "500"}, {6, "a_b"}, {7, "axb"}, {8, "x' or 1=1 --"}, {9, "x"}};

TEST_F(LocateRecord, TypedTextNarrowsTheListAfterThePauseAndStaysData) {
    const int chosen = Run(kTexts, true, [](TFormLocalizarRegistro& f) {
        EXPECT_EQ(f.windowTitle().toStdString(), "Localiser un enregistrement de contacts");
        EXPECT_EQ(f.PanelNumReg->text().toStdString(), "9");
        EXPECT_TRUE(f.BtnAceptar->isEnabled());
        struct {
            const char* typed;
            const char* count;
        } steps[] = {{"l'été", "2"}, {"50%", "1"}, {"a_b", "1"}, {"x' or 1=1 --", "1"}, {"zzz", "0"}, {"", "9"}};
        for (const auto& step : steps) {
            f.edTexto->setText(QString::fromUtf8(step.typed));
            // 199 + 1 ms is exactly the pause without a caller's filter, so the count is read the
            // moment the pause ends.
            Fakes().Clock.Advance(199);
            Fakes().Clock.Advance(1);
            EXPECT_EQ(f.PanelNumReg->text().toStdString(), step.count) << step.typed;
            EXPECT_EQ(f.BtnAceptar->isEnabled(), std::string(step.count) != "0") << step.typed;
        }
        // Only row 8 contains this text, quote included, so accepting returns its key 8.
        Type(f, "x' or", 200);
        f.BtnAceptar->click();
    });
    EXPECT_EQ(chosen, 8);
    EXPECT_EQ(log.Sql, (std::vector<std::string>{"select i, s from \"BdDirecc\"", "order by s NOCASE"}));
}

TEST_F(LocateRecord, ANumberIsFoundThroughItsTextAndTheTypingPauseRestarts) {
    // "12" occurs in 1200 and 312 but not in 21 or 7, so two rows stay, in the order given here.
    const int chosen = Run({{1200, ""}, {312, ""}, {21, ""}, {7, ""}}, false, [](TFormLocalizarRegistro& f) {
        f.edTexto->setText("1");
        Fakes().Clock.Advance(150);
        f.edTexto->setText("12");  // restarts the pause
        // 300 ms have passed since "1" but only 150 since "12"; had the pause not restarted, the
        // count would already have changed.
        Fakes().Clock.Advance(150);
        EXPECT_EQ(f.PanelNumReg->text().toStdString(), "4") << "not yet";
        Fakes().Clock.Advance(50);
        EXPECT_EQ(f.PanelNumReg->text().toStdString(), "2");
        // Down goes to the list and its next record.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        // The key is sent to the edit box, yet it moves the list from 1200 to 312, which is then
        // accepted.
        QApplication::sendEvent(f.edTexto, &down);
        f.BtnAceptar->click();
    });
    EXPECT_EQ(chosen, 312);
    EXPECT_EQ(log.Filters.back(), "Upper(cast (i as char(15))) like '%12%' escape '\\'");
}

TEST_F(LocateRecord, NothingFoundKeepsAcceptOffAndEscapeGivesMinusOne) {
    const int chosen = Run(kTexts, true, [](TFormLocalizarRegistro& f) {
        Type(f, "absent", 500);
        EXPECT_FALSE(f.BtnAceptar->isEnabled());
        // A QDialog calls reject() on Escape, so this takes the same way out.
        f.reject();
    });
    EXPECT_EQ(chosen, -1);
}

TEST_F(LocateRecord, TheCallersFilterStaysAndSlowsThePause) {
    const int chosen = Run(kTexts, true, [](TFormLocalizarRegistro& f) {
        // Rows 6 to 9 pass the caller's filter before anything is typed.
        EXPECT_EQ(f.PanelNumReg->text().toStdString(), "4") << "only i > 5";
        Type(f, "x", 200);
        EXPECT_EQ(f.PanelNumReg->text().toStdString(), "4") << "the pause is 500 ms with a filter";
        // 200 + 300 ms reaches the longer pause. Of rows 6 to 9, "a_b" has no x, so three remain
        // and the first is 7.
        Fakes().Clock.Advance(300);
        EXPECT_EQ(f.PanelNumReg->text().toStdString(), "3");
        f.BtnAceptar->click();
    }, "i > 5");
    EXPECT_EQ(chosen, 7);
    EXPECT_EQ(log.Sql.front(), "select * from \"BdDirecc\"");
    // Both conditions stand in parentheses, so a caller's filter containing "or" could not loosen
    // the typed one.
    EXPECT_EQ(log.Filters.back(), "(Upper(s) like '%X%' escape '\\') and (i > 5)");
}

TEST_F(LocateRecord, WithoutADatabaseItRefuses) {
    // No factory is installed in this test and the database is null, so there is nothing to query.
    EXPECT_THROW(LocalizarRegistro::LocateRecord(nullptr, "t", "T", "i", "s", "l", "", false, "", true),
                 std::invalid_argument);
}

TEST_F(LocateRecord, TheGridShowsAWindowOfALargeTableAndMovesTheDataset) {
    testing::TMemoryDataSet data;
    data.Structure = {{"n", ftInteger}};
    data.Open();
    // Each value equals the record's position, so n tells directly where the cursor stands.
    for (int i = 1; i <= 1000; ++i) data.AppendRecordValues({Variant(i)});
    data.First();
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    TDBGrid grid;
    grid.resize(200, 200);
    grid.SetColumns({{"n", "N"}});
    grid.SetDataSource(&source);
    grid.show();
    const int window = grid.WindowRecordCount();
    ASSERT_GT(window, 1);
    ASSERT_LT(window, 50) << "only what the view shows is read";
    EXPECT_EQ(grid.model()->rowCount(), 1000) << "the scroll bar spans every record";
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, 0)).toString(), "1");
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(&grid, &pageDown);
    // From record 1, a page moves the cursor to the end of the first window; the range leaves room
    // for a difference of one row.
    EXPECT_GE(data.FieldByName("n")->AsInteger(), window - 1);
    EXPECT_LE(data.FieldByName("n")->AsInteger(), window);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(&grid, &end);
    EXPECT_EQ(data.FieldByName("n")->AsInteger(), 1000);
    // Model rows count from 0, so record 1000 is row 999. Its text can be read only if the window
    // has moved along with the cursor.
    EXPECT_EQ(grid.currentIndex().row(), 999);
    EXPECT_EQ(grid.model()->data(grid.currentIndex()).toString(), "1000");
    grid.SetDataSource(nullptr);
}

}  // namespace
}  // namespace vesora

// The find-text dialog: the matching rule as a table, and searches over a
// dataset and over a grid's own rows, with their messages and their return
// to the starting row.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "foundation/windows/find_text.h"
#include "foundation/text_utils.h"
#include "platform/db/field.h"
#include "tests/platform/db/capture_handler.h"
#include "windows_fixture.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

// Five people in an in-memory dataset, and one dialog kept for the whole test. Successive searches
// share its last text, chosen field and list of earlier texts, which is what the repeated searches
// rely on.
class FindText : public testing::WindowsTest {
protected:
    FindText() {
        People.Structure = {{"Nom", ftString, 40}, {"Ville", ftString, 20}, {"Actif", ftBoolean}, {"Notes", ftMemo}};
        People.Open();
        // The order matters: "dupont" occurs in rows 1 and 4 and Lyon in rows 2 and 3, so a test
        // can tell a search from the start from one that goes on.
        const std::vector<std::tuple<std::string, std::string, bool>> rows = {
            {"DUPONT Jean", "Paris", true}, {"Émile Zola", "Lyon", false}, {"Martin", "Lyon", true},
            {"dupont", "Nice", false},      {"Chloé", "Lille", true}};
        for (const auto& [name, city, active] : rows)
            People.AppendRecordValues({Variant(name), Variant(city), Variant(active), Variant(std::string("lyon"))});
        People.First();
        // The label now differs from the field name, so a test can see which of the two the dialog
        // shows.
        People.FieldByName("Ville")->SetDisplayLabel("Ville de résidence");
    }

    // Runs one search as a user would: text, field, options, Accept.
    void Search(const std::string& text, int field = 0, bool repeat = false, bool fromStart = true,
                bool exact = false, bool cased = false) {
        Fakes().Dialogs.ExpectDialog("FormBuscarTexto", [=](QDialog& d) {
            auto& f = static_cast<TFormBuscarTexto&>(d);
            // A repeat uses what the dialog remembers, so the text, field and option arguments are
            // ignored on this path.
            if (repeat) {
                QCoreApplication::processEvents();  // the search starts by itself
                return;
            }
            f.cbTextoBuscado->setEditText(QString::fromStdString(text));
            f.cbCampoBusqueda->setCurrentIndex(field);
            f.chbBuscarDesdeInicio->setChecked(fromStart);
            f.chbTextoExacto->setChecked(exact);
            f.chbCaseSensitive->setChecked(cased);
            f.BtnAceptar->click();
        });
        dialog.ShowSearch(&People, repeat, nullptr, "Mes Adresses");
    }
    std::string Name() { return People.FieldByName("Nom")->AsString(); }

    testing::TMemoryDataSet People;
    TFormBuscarTexto dialog;
};

TEST_F(FindText, MatchingRule) {
    // Each case is checked against the first record: DUPONT Jean, active, with "lyon" in the memo.
    struct {
        const char* field;
        const char* text;
        bool exact, cased, match;
    } cases[] = {
        {"Nom", "DUPONT", false, false, true},       // a lower-case search upper-cased finds capitals
        {"Nom", "dupont", false, true, false},       // case sensitive: only the same spelling
        {"Nom", "DUPONT Jean", false, true, true},
        {"Nom", "DUPONT", true, false, false},       // exact: the name is followed by a first name
        {"Nom", "DUPONT JEAN", true, false, true},
        {"Nom", "JEAN", false, false, true},         // inside a longer value
        {"Actif", "OUI", false, false, true},        // booleans by their value, any case of the text
        {"Actif", "true", false, false, true},
        {"Actif", "Non", false, false, false},
        {"Actif", "VRAI", false, false, false},      // any other text never matches
        {"Notes", "LYON", false, false, false},      // a memo is a BLOB: never
    };
    People.First();
    for (const auto& c : cases) {
        // FieldMatches expects the text already in capitals when case is ignored; the caller does
        // that conversion. A case-sensitive text is passed as typed, which is why "dupont" then
        // misses "DUPONT".
        std::string text = c.cased ? c.text : UtilSistema::UpperCaseAccented(c.text);
        EXPECT_EQ(FieldMatches(*People.FieldByName(c.field), text, c.exact, c.cased), c.match) << c.field << " " << c.text;
    }
    People.Next();  // Émile Zola, inactive
    // The accent has to be raised with its letter: "émile" becomes "ÉMILE" and must match the
    // stored "Émile".
    EXPECT_TRUE(FieldMatches(*People.FieldByName("Nom"), UtilSistema::UpperCaseAccented("émile"), false, false));
    EXPECT_TRUE(FieldMatches(*People.FieldByName("Actif"), "FALSE", false, false));
}

TEST_F(FindText, SearchesOnwardsAndComesBackWhenNothingIsLeft) {
    Search("lyon");
    // The four fields plus the entry for all fields.
    EXPECT_EQ(dialog.cbCampoBusqueda->count(), 5);
    // The caption passed in was "Mes Adresses"; the dialog puts it in lower case within its title.
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Rechercher sur mes adresses");
    EXPECT_EQ(Name(), "Émile Zola");
    Search("", 0, /*repeat=*/true);
    EXPECT_EQ(Name(), "Martin");
    // The wording differs by case: "plus" when a repeated search runs out, "pas" when a search
    // from the first record finds nothing.
    Fakes().Dialogs.Expect("Le texte \"lyon\"\rne se trouve plus sur d'autres champs");
    Search("", 0, /*repeat=*/true);
    EXPECT_EQ(Name(), "Martin") << "a failed repeat returns to its row";

    // A chosen field names itself; a search from the first record says "pas".
    Fakes().Dialogs.Expect("Le texte \"Paris\"\rne se trouve pas sur le champ \"Nom\"");
    Search("Paris", 1);
    // The search ran from the first record, yet the cursor is back on Martin, where it stood
    // before the dialog opened.
    EXPECT_EQ(Name(), "Martin");
    // Without "from the first record" the search starts after the current one.
    Search("dupont", 1, false, /*fromStart=*/false);
    EXPECT_EQ(Name(), "dupont");
    // The three are "lyon", "Paris" and "dupont"; the repeats of "lyon" added nothing.
    EXPECT_EQ(dialog.cbTextoBuscado->count(), 3) << "each text once in the list";
}

// A record set whose reads onwards fail while Broken is set, as an engine
// read error would.
class TBrokenDataSet : public testing::TMemoryDataSet {
public:
    bool Broken = false;

protected:
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool check) override {
        // Only reads in the forward direction fail; other modes still reach the base class, so the
        // cursor can be put back after the error.
        if (Broken && mode == gmNext) throw std::runtime_error("Erreur de lecture");
        return TMemoryDataSet::GetRecord(buffer, mode, check);
    }
};

TEST_F(FindText, AReadErrorEndsTheSearchAndGivesTheDataSetBack) {
    TBrokenDataSet data;
    data.Structure = {{"Nom", ftString, 40}};
    data.Open();
    for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"})
        data.AppendRecordValues({Variant(std::string(name))});
    data.First();
    int scrolls = 0;
    // Attached after First, so positioning the dataset for the test is not counted.
    data.AfterScroll = [&](TDataSet*) { ++scrolls; };
    testing::TCaptureHandler reported;
    auto search = [&](const char* text) {
        Fakes().Dialogs.ExpectDialog("FormBuscarTexto", [text](QDialog& d) {
            auto& f = static_cast<TFormBuscarTexto&>(d);
            f.cbTextoBuscado->setEditText(text);
            f.BtnAceptar->click();
        });
        dialog.ShowSearch(&data, false, nullptr, "essai");
    };
    // Set only once the records are in place, so the first read to fail belongs to the search.
    data.Broken = true;
    search("ECHO");
    // Capturing ends before the messages are compared and before the second search, which is
    // expected to report nothing.
    reported.Stop();
    EXPECT_EQ(reported.Messages, (std::vector<std::string>{"Erreur de lecture"}));
    // The search disables the controls while it runs, and an error must not leave them disabled.
    EXPECT_FALSE(data.ControlsDisabled());
    ASSERT_TRUE(data.AfterScroll) << "the handler is given back";
    // The same dialog searches again once the reads work.
    data.Broken = false;
    search("ECHO");
    EXPECT_EQ(data.FieldByName("Nom")->AsString(), "Echo");
    // The count covers both searches: the failed one fired nothing, the successful one fired once.
    EXPECT_EQ(scrolls, 1) << "fired once after the search that found";
}

TEST_F(FindText, FieldsLeftOutByTheDataModuleAreNotListed) {
    DataModule.DataSet = &People;
    DataModule.ModuleId = 2;
    DataModule.Excluded = {"Notes", "Actif"};
    // A separate dialog, created after the exclusions are set and used only here.
    TFormBuscarTexto fresh;
    Fakes().Dialogs.ExpectDialog("FormBuscarTexto", [](QDialog& d) {
        auto& f = static_cast<TFormBuscarTexto&>(d);
        // FieldNames gives the real field names, after the entry for all fields and in the
        // dataset's order, while the combo box shows the display label, as checked below for
        // Ville.
        EXPECT_EQ(f.FieldNames(), (std::vector<std::string>{"Sur tous les champs", "Nom", "Ville"}));
        f.cbCampoBusqueda->setCurrentIndex(2);
        EXPECT_EQ(f.cbCampoBusqueda->currentText().toStdString(), "Ville de résidence");
        EXPECT_EQ(f.PanelTipoCampo->text().toStdString(), "Chaîne de texte");
        EXPECT_FALSE(f.BtnAceptar->isEnabled()) << "no text yet";
        f.BtnCancelar->click();
    });
    fresh.ShowSearch(&People, false, nullptr, "");
    // With an empty caption the title falls back to "adresses".
    EXPECT_EQ(fresh.windowTitle().toStdString(), "Rechercher sur adresses");
}

// A grid that shows the records in reverse order.
class TReverseGrid : public TGridController {
public:
    explicit TReverseGrid(TDataSet& data) : data_(data) {}
    bool IsGridMode() const override { return false; }
    void ExpandAll() override { ++expanded; }
    void BeginUpdate() override { ++updates; }
    void EndUpdate() override { --updates; }
    // Fixed to the five people of the fixture; FocusRow relies on the same number.
    int RowCount() const override { return 5; }
    int FocusedRow() const override { return focused_; }
    // Moves the dataset along with the row, so focused row and current record agree. Row r shows
    // record 4 - r, counted from 0: row 1 is "dupont" and row 4 "DUPONT Jean".
    void FocusRow(int row) override {
        focused_ = row;
        data_.First();
        data_.MoveBy(4 - row);
    }
    // updates goes up and down with BeginUpdate and EndUpdate, so 0 after a search means that the
    // calls were paired.
    int expanded = 0, updates = 0;

private:
    TDataSet& data_;
    int focused_ = -1;
};

TEST_F(FindText, WalksTheGridsRowsInTheOrderShown) {
    TReverseGrid grid(People);
    // Row 0 is Chloé, the last record, so the search has the whole grid ahead of it.
    grid.FocusRow(0);
    Fakes().Dialogs.ExpectDialog("FormBuscarTexto", [](QDialog& d) {
        auto& f = static_cast<TFormBuscarTexto&>(d);
        f.cbTextoBuscado->setEditText("DUPONT");
        f.BtnAceptar->click();
    });
    dialog.ShowSearch(&People, false, &grid, "grille");
    // In dataset order the first match would be "DUPONT Jean"; in the order shown, "dupont" in row
    // 1 comes first.
    EXPECT_EQ(Name(), "dupont") << "the last record is the first row";
    EXPECT_EQ(grid.FocusedRow(), 1);
    EXPECT_EQ(grid.expanded, 1);
    EXPECT_EQ(grid.updates, 0);
    Fakes().Dialogs.ExpectDialog("FormBuscarTexto", [](QDialog&) { QCoreApplication::processEvents(); });
    dialog.ShowSearch(&People, true, &grid, "grille");
    // Going on from row 1, the walk passes Martin and Émile Zola and reaches the last row, so the
    // next repeat has no rows left.
    EXPECT_EQ(Name(), "DUPONT Jean");
    EXPECT_EQ(grid.FocusedRow(), 4);
    Fakes().Dialogs.Expect("ne se trouve plus");
    Fakes().Dialogs.ExpectDialog("FormBuscarTexto", [](QDialog&) { QCoreApplication::processEvents(); });
    dialog.ShowSearch(&People, true, &grid, "grille");
    EXPECT_EQ(grid.FocusedRow(), 4);
}

// A grid that reads every record of its dataset while it expands its rows
// or shows them again after an update, as a grid that keeps its own rows does.
class TReadingGrid : public TGridController {
public:
    // Chooses which call reads the whole dataset, and so where a broken dataset throws.
    enum TStage { Expanding, EndingUpdate };
    TReadingGrid(TDataSet& data, TStage stage) : data_(data), stage_(stage) {}
    bool IsGridMode() const override { return false; }
    void ExpandAll() override {
        if (stage_ == Expanding) ReadAll();
    }
    void BeginUpdate() override { ++updates; }
    void EndUpdate() override {
        // Lowered before the read that may throw, so the count shows that EndUpdate was called
        // even when it fails.
        --updates;
        if (stage_ == EndingUpdate) ReadAll();
    }
    int RowCount() const override { return data_.RecordCount(); }
    int FocusedRow() const override { return focused_; }
    void FocusRow(int row) override {
        focused_ = row;
        data_.First();
        data_.MoveBy(row);
    }
    int updates = 0;

private:
    void ReadAll() {
        // The bookmark brings the cursor back after a full pass. When a read throws, GotoBookmark
        // is not reached and the cursor stays where the pass stopped.
        const TBookmark current = data_.GetBookmark();
        for (data_.First(); !data_.Eof(); data_.Next()) {
        }
        data_.GotoBookmark(current);
    }
    TDataSet& data_;
    TStage stage_;
    int focused_ = -1;
};

TEST_F(FindText, AReadErrorOfTheGridAlsoGivesTheDataSetBack) {
    const struct {
        const char* Name;
        TReadingGrid::TStage Stage;
    } cases[] = {{"while the grid expands", TReadingGrid::Expanding},
                 {"while the grid shows its rows again", TReadingGrid::EndingUpdate}};
    // Each case builds its own dataset, grid and dialog, so nothing left by one failure reaches
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBrokenDataSet data;
        data.Structure = {{"Nom", ftString, 40}};
        data.Open();
        for (const char* name : {"Alpha", "Bravo", "Charlie"}) data.AppendRecordValues({Variant(std::string(name))});
        data.First();
        int scrolls = 0;
        data.AfterScroll = [&](TDataSet*) { ++scrolls; };
        TReadingGrid grid(data, c.Stage);
        testing::TCaptureHandler reported;
        TFormBuscarTexto search;
        // Called once with the reads broken and once with them working; each call registers its
        // own expected dialog.
        auto run = [&] {
            Fakes().Dialogs.ExpectDialog("FormBuscarTexto", [](QDialog& d) {
                auto& f = static_cast<TFormBuscarTexto&>(d);
                f.cbTextoBuscado->setEditText("BRAVO");
                f.BtnAceptar->click();
            });
            search.ShowSearch(&data, false, &grid, "essai");
        };
        data.Broken = true;
        run();
        reported.Stop();
        EXPECT_EQ(reported.Messages, (std::vector<std::string>{"Erreur de lecture"}));
        // Even when the error comes from the grid's own calls, BeginUpdate must be matched by one
        // EndUpdate.
        EXPECT_EQ(grid.updates, 0) << "the grid's update is over";
        ASSERT_TRUE(data.AfterScroll) << "the handler is given back";
        // The dialog must no longer count itself as searching after the error; the second run then
        // uses the same dialog and finds Bravo.
        EXPECT_FALSE(search.Searching());
        data.Broken = false;
        run();
        EXPECT_EQ(data.FieldByName("Nom")->AsString(), "Bravo");
        EXPECT_EQ(scrolls, 1) << "fired once after the search that worked";
    }
}

}  // namespace
}  // namespace vesora

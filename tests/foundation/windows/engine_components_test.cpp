// The record windows on the engine's own components over a real table.
// Locate: typed text stays data in the filter the dialog sets and in
// the query's WHERE line, a number is found through its text, and the chosen
// record's key comes back. Find: a table component is searched as any
// dataset, booleans by their value, memos never. Memo grid: a memo stored
// by the engine comes back unchanged through the grid.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controls/db_grid.h"
#include "engine/components/component_layer.h"
#include "engine/components/database_component.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"
#include "foundation/windows/find_text.h"
#include "controls/locate_record.h"
#include "foundation/windows/memo_grid.h"
#include "platform/db/field.h"
#include "platform/grid/dataset_model.h"
#include "tests/engine/core/temp_dir.h"
#include "windows_fixture.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

// One record to store. The key is not held here, because the table numbers IdRegistro itself as
// the rows are appended.
struct TRow {
    const char* Name;
    int Number;
};

// The tests expect each row's key to be its place in this list, counted from 1, so "L'ÉTÉ indien"
// has key 2 and "x' or 1=1 --" key 8. Several rows come in near pairs, such as "50%" with "500" or
// "a_b" with "axb": if a typed % or _ acted as a wildcard, the second of the pair would be listed
// too. Reordering or inserting rows changes the keys expected below.
const TRow kRows[] = {{"l'été", 1200}, {"L'ÉTÉ indien", 312}, {"lete", 21}, {"50%", 7},
                      {"500", 120},    {"a_b", 5},            {"axb", 8},    {"x' or 1=1 --", 9},
                      {"x", 10},       {"back\\slash", 11},   {"backslash", 13}};

class LocateEngine : public testing::WindowsTest {
protected:
    LocateEngine() {
        // The tables and queries of these tests reach the directory through this name, so it must
        // be the same string they pass to SetDatabaseName.
        database.SetDatabaseName("Datos");
        database.SetDirectory(dir.Path);
        TVdbTable table(nullptr);
        table.SetDatabaseName("Datos");
        table.SetTableName("BdDirecc");
        table.FieldDefs()->Add("IdRegistro", ftAutoInc, 0, false);
        table.FieldDefs()->Add("sNombre", ftString, 60, false);
        table.FieldDefs()->Add("Num", ftInteger, 0, false);
        table.CreateTable(TVdbTable::TTableAttributes{});
        table.Open();
        for (const TRow& row : kRows) {
            table.Append();
            table.FieldByName("sNombre")->SetAsString(row.Name);
            table.FieldByName("Num")->SetAsInteger(row.Number);
            table.Post();
        }
        table.Close();
    }

    // The values of one field over the dialog's list, in its order.
    static std::vector<std::string> Listed(TFormLocalizarRegistro& f, const std::string& field) {
        std::vector<std::string> values;
        TDataSet& data = f.Query().DataSet();
        // This walks the dialog's own cursor and leaves it at the end, so a test that then accepts
        // a particular record has to position the dataset again.
        for (data.First(); !data.Eof(); data.Next()) values.push_back(data.FieldByName(field)->AsString());
        return values;
    }

    // Runs one complete locate and returns the chosen key, or -1. The callback must be registered
    // before LocateRecord is called, since it plays the user while the dialog is open, and it has
    // to end by accepting or rejecting.
    int Run(const std::string& searchField, bool searchIsText, std::function<void(TFormLocalizarRegistro&)> use,
            const std::string& extraWhere = "") {
        Fakes().Dialogs.ExpectDialog("FormLocalizarRegistro",
                                     [use](QDialog& d) { use(static_cast<TFormLocalizarRegistro&>(d)); });
        return LocalizarRegistro::LocateRecord(&database, "Contacts", "BdDirecc", "IdRegistro", searchField, "Nom",
                                               extraWhere, false, "", searchIsText);
    }

    // Members are destroyed in reverse order, so the database goes first, then its directory, and
    // the component layer last.
    TComponentLayerScope layer;
    testing::TTempDir dir;
    TVdbDatabase database{nullptr};
};

// Shared by the filter test and the SQL test, so both paths must give the same rows in the same
// order. The typed "\\" is a single backslash in C++ and matches "back\slash" but not "backslash";
// "zzz" covers the empty list.
const struct {
    const char* Typed;
    std::vector<std::string> Found;  // in the list's order (by name, case ignored)
} kTyped[] = {
    {"l'été", {"l'été", "L'ÉTÉ indien"}},
    {"50%", {"50%"}},
    {"a_b", {"a_b"}},
    {"x' or 1=1 --", {"x' or 1=1 --"}},
    {"\\", {"back\\slash"}},
    {"%", {"50%"}},
    {"zzz", {}},
};

TEST_F(LocateEngine, TypedTextFindsExactlyItsRowsThroughTheEnginesFilter) {
    const int chosen = Run("sNombre", true, [](TFormLocalizarRegistro& f) {
        // Before anything is typed the list holds all eleven rows of kRows.
        EXPECT_EQ(f.PanelNumReg->text().toStdString(), "11");
        for (const auto& c : kTyped) {
            f.edTexto->setText(QString::fromUtf8(c.Typed));
            // The list follows the typed text only after a delay, so the fake clock has to move on
            // before the result is read.
            Fakes().Clock.Advance(200);
            EXPECT_EQ(Listed(f, "sNombre"), c.Found) << c.Typed;
            EXPECT_EQ(f.PanelNumReg->text().toStdString(), std::to_string(c.Found.size())) << c.Typed;
            // Accept depends on there being a record to choose, so "zzz" must disable it and a
            // later text with matches must enable it again.
            EXPECT_EQ(f.BtnAceptar->isEnabled(), !c.Found.empty()) << c.Typed;
        }
        // Only the eighth row contains this text; the plain "x" does not. The single match is
        // therefore the record that Accept returns, with key 8.
        f.edTexto->setText("x' or");
        Fakes().Clock.Advance(200);
        f.BtnAceptar->click();
    });
    EXPECT_EQ(chosen, 8);
}

TEST_F(LocateEngine, ANumberIsFoundThroughItsTextAndItsKeyComesBack) {
    // With searchIsText false the number is compared through its digits: "12" lies inside 1200,
    // 312 and 120, but not inside 21.
    const int chosen = Run("Num", false, [](TFormLocalizarRegistro& f) {
        f.edTexto->setText("12");
        Fakes().Clock.Advance(200);
        // The order is numeric. Sorted as text, "1200" would come before "312".
        EXPECT_EQ(Listed(f, "Num"), (std::vector<std::string>{"120", "312", "1200"}));
        TDataSet& data = f.Query().DataSet();
        // Listed left the cursor at the end, so the record to accept is chosen here. 312 belongs
        // to the second row of kRows, hence the key 2 below.
        ASSERT_TRUE(data.Locate("Num", Variant(312), {}));
        f.BtnAceptar->click();
    });
    EXPECT_EQ(chosen, 2);
}

TEST_F(LocateEngine, TheExtraConditionNarrowsTheListAndNothingFoundGivesMinusOne) {
    const int chosen = Run("sNombre", true, [](TFormLocalizarRegistro& f) {
        // The extra condition applies before any text is typed: 7 is the number of "50%" and 120
        // that of "500".
        EXPECT_EQ(Listed(f, "sNombre"), (std::vector<std::string>{"50%", "500"}));
        f.edTexto->setText("abc");
        Fakes().Clock.Advance(500);
        EXPECT_FALSE(f.BtnAceptar->isEnabled());
        // Leaving through reject is what gives -1; the empty list by itself only disables Accept.
        f.reject();
    }, "Num in (7, 120)");
    EXPECT_EQ(chosen, -1);
}

// The query text with a search text: the typed text stays data in the WHERE
// line the engine's SQL reads.
TEST_F(LocateEngine, TheQueryWithASearchTextFindsExactlyItsRows) {
    TVdbQuery query(nullptr);
    query.SetDatabaseName("Datos");
    // The fourth value is the extra condition, empty here and "Num > 100" in the second request;
    // the last one says whether the search field is text.
    const LocalizarRegistro::TLocateRequest request{"BdDirecc", "IdRegistro", "sNombre", "", "", true};
    for (const auto& c : kTyped) {
        // The query is reused for each text, so it is closed before its SQL is replaced and opened
        // again to run the new lines.
        query.Close();
        TStringList sql;
        for (const std::string& line : LocalizarRegistro::QueryLines(request, c.Typed)) sql.Add(line);
        query.SetSQL(&sql);
        query.Open();
        std::vector<std::string> found;
        for (query.First(); !query.Eof(); query.Next()) found.push_back(query.FieldByName("sNombre")->AsString());
        // Vectors are compared in order, so the lines must also sort by name, not just select the
        // right rows.
        EXPECT_EQ(found, c.Found) << c.Typed;
    }
    // The numbers containing "12" are 120, 312 and 1200, and all exceed 100. The condition thus
    // has to combine with the search text without removing a row.
    const LocalizarRegistro::TLocateRequest number{"BdDirecc", "IdRegistro", "Num", "Num > 100", "", false};
    query.Close();
    TStringList sql;
    for (const std::string& line : LocalizarRegistro::QueryLines(number, "12")) sql.Add(line);
    query.SetSQL(&sql);
    query.Open();
    std::vector<int> numbers;
    for (query.First(); !query.Eof(); query.Next()) numbers.push_back(query.FieldByName("Num")->AsInteger());
    EXPECT_EQ(numbers, (std::vector<int>{120, 312, 1200}));
}

// The engine's query component counting the records its dataset fetches.
class TCountingLocateQuery : public TLocateQuery {
public:
    // Session and database name are copied from the database handed to the factory, so this query
    // reads the same tables as the dialog expects.
    explicit TCountingLocateQuery(TVdbDatabase& database) {
        query_.SetSessionName(database.SessionName());
        query_.SetDatabaseName(database.DatabaseName());
        query_.SetRequestLive(true);
    }
    // The reference points into this object and is valid only as long as the object lives.
    TDataSet& DataSet() override { return query_; }
    void SetSql(const std::vector<std::string>& lines) override {
        query_.Close();
        TStringList sql;
        for (const std::string& line : lines) sql.Add(line);
        query_.SetSQL(&sql);
    }
    void SetFilterText(const std::string& filter) override { query_.SetFilter(filter); }
    void SetFiltered(bool filtered) override { query_.SetFiltered(filtered); }
    int Fetches() const { return query_.Fetches; }

private:
    // GetRecord is a protected virtual of the query component, so counting it takes a subclass.
    class TQuery : public TVdbQuery {
    public:
        using TVdbQuery::TVdbQuery;
        int Fetches = 0;

    protected:
        TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool check) override {
            // Counted before the base call and whatever the mode or result, so a fetch that finds
            // no record adds to the total as well.
            ++Fetches;
            return TVdbQuery::GetRecord(buffer, mode, check);
        }
    } query_{nullptr};
};

// Thousands of matches: the list counts them and reads the rows the grid
// shows, never every match; at the end of the list it shows the last ones.
TEST_F(LocateEngine, AListOfThousandsOfMatchesReadsOnlyTheRowsItShows) {
    constexpr int Added = 3000;
    {
        // The inner block destroys this table before the dialog opens its own query on the same
        // data.
        TVdbTable table(nullptr);
        table.SetDatabaseName("Datos");
        table.SetTableName("BdDirecc");
        table.Open();
        for (int i = 0; i < Added; ++i) {
            table.Append();
            // Starting at 10000 keeps every number at five digits. "nom 1" therefore matches all
            // 3000 names, and "nom 120" exactly those from 12000 to 12099, which is 100.
            table.FieldByName("sNombre")->SetAsString("nom " + std::to_string(10000 + i));
            table.FieldByName("Num")->SetAsInteger(i);
            table.Post();
        }
    }
    TCountingLocateQuery* counting = nullptr;
    // The factory gives ownership away and keeps a plain pointer for reading the counter. That
    // pointer is used only inside the callback, while the dialog still works with the query.
    LocalizarRegistro::SetLocateQueryFactory([&](TVdbDatabase* database) {
        auto query = std::make_unique<TCountingLocateQuery>(*database);
        counting = query.get();
        return query;
    });
    Run("sNombre", true, [&](TFormLocalizarRegistro& f) {
        for (const auto& [typed, count] : std::vector<std::pair<const char*, int>>{{"nom", Added}, {"nom 1", Added}, {"nom 120", 100}}) {
            SCOPED_TRACE(typed);
            // Taken before the text is set, so the difference covers this search alone and not the
            // opening of the dialog or earlier texts.
            const int before = counting->Fetches();
            f.edTexto->setText(typed);
            Fakes().Clock.Advance(200);
            EXPECT_EQ(f.PanelNumReg->text().toStdString(), std::to_string(count));
            // The grid's model must know the full number of rows, although only a few have been
            // fetched.
            EXPECT_EQ(f.GridDatos->DataModel()->rowCount(), count);
            // Reading each of 3000 matches once would already go far past this limit.
            EXPECT_LT(counting->Fetches() - before, 200) << "the rows shown, not every match";
        }
        f.reject();
    });
    // The factory captures a local variable by reference, so it must be removed before the test
    // ends or a later dialog would call it with a dangling reference.
    LocalizarRegistro::SetLocateQueryFactory(nullptr);
}

class FindEngine : public testing::WindowsTest {
protected:
    FindEngine() {
        // Here the directory itself serves as the database name, so no database component is
        // needed.
        people.SetDatabaseName(dir.Path);
        people.SetTableName("BdGens");
        people.FieldDefs()->Add("Nom", ftString, 40, false);
        people.FieldDefs()->Add("Ville", ftString, 20, false);
        people.FieldDefs()->Add("Actif", ftBoolean, 0, false);
        people.FieldDefs()->Add("Notes", ftMemo, 0, false);
        people.CreateTable(TVdbTable::TTableAttributes{});
        people.Open();
        const std::vector<std::tuple<std::string, std::string, bool>> rows = {
            {"DUPONT Jean", "Paris", false}, {"Émile Zola", "Lyon", false}, {"Martin", "Lyon", true}, {"Chloé", "Nice", true}};
        for (const auto& [name, city, active] : rows) {
            people.Append();
            people.FieldByName("Nom")->SetAsString(name);
            people.FieldByName("Ville")->SetAsString(city);
            people.FieldByName("Actif")->SetAsBoolean(active);
            // Every row's memo holds "lyon". If memos were searched, the first row would match at
            // once and the tests below would stop there.
            people.FieldByName("Notes")->SetAsString("lyon");
            people.Post();
        }
        // Appending leaves the cursor on the last row added; the searches are meant to start from
        // the first.
        people.First();
    }
    ~FindEngine() override { people.Close(); }

    // Runs one search in the shared dialog. With repeat set, text and field are ignored, because
    // the dialog goes on with those of its previous search.
    void Search(const std::string& text, int field, bool repeat = false) {
        Fakes().Dialogs.ExpectDialog("FormBuscarTexto", [=](QDialog& d) {
            auto& f = static_cast<TFormBuscarTexto&>(d);
            if (repeat) {
                QCoreApplication::processEvents();  // the search starts by itself
                return;
            }
            f.cbTextoBuscado->setEditText(QString::fromStdString(text));
            f.cbCampoBusqueda->setCurrentIndex(field);
            f.BtnAceptar->click();
        });
        dialog.ShowSearch(&people, repeat, nullptr, "Gens");
    }
    std::string Name() { return people.FieldByName("Nom")->AsString(); }

    TComponentLayerScope layer;
    testing::TTempDir dir;
    TVdbTable people{nullptr};
    TFormBuscarTexto dialog;
};

TEST_F(FindEngine, ATableComponentIsSearchedLikeAnyDataset) {
    int scrolls = 0;
    people.AfterScroll = [&](TDataSet*) { ++scrolls; };
    // Index 0 searches all fields; the others follow the table's order, from 1 for Nom to 4 for
    // Notes.
    Search("lyon", 0);
    EXPECT_EQ(Name(), "Émile Zola") << "the city, not the memo of the first row";
    EXPECT_EQ(scrolls, 1) << "held back during the search, fired once after";
    EXPECT_TRUE(people.AfterScroll);
    // The repeat goes on after Émile Zola and stops at Martin, the next row with Lyon as its city.
    // After Martin only Chloé in Nice is left, so the following repeat fails.
    Search("", 0, /*repeat=*/true);
    EXPECT_EQ(Name(), "Martin");
    Fakes().Dialogs.Expect("Le texte \"lyon\"\rne se trouve plus sur d'autres champs");
    Search("", 0, /*repeat=*/true);
    EXPECT_EQ(Name(), "Martin") << "a failed repeat returns to its row";

    // "oui" stands for a true boolean, and Martin is the first active row.
    Search("oui", 3);  // Actif
    EXPECT_EQ(Name(), "Martin");
    // The cursor is on Martin, below the row sought, so this passes only if a new search begins
    // again from the first record.
    Search("émile", 1);  // Nom, accented capital stored
    EXPECT_EQ(Name(), "Émile Zola");
    Fakes().Dialogs.Expect("Le texte \"lyon\"\rne se trouve pas sur le champ \"Notes\"");
    Search("lyon", 4);  // a memo never matches
    EXPECT_EQ(Name(), "Émile Zola");
}

class MemoGridEngine : public testing::WindowsTest {
protected:
    TComponentLayerScope layer;
    testing::TTempDir dir;
};

TEST_F(MemoGridEngine, AMemoStoredByTheEngineComesBackUnchangedThroughTheGrid) {
    TVdbTable notes(nullptr);
    notes.SetDatabaseName(dir.Path);
    notes.SetTableName("BdNotes");
    notes.FieldDefs()->Add("Nom", ftString, 40, false);
    notes.FieldDefs()->Add("Notes", ftMemo, 0, false);
    notes.CreateTable(TVdbTable::TTableAttributes{});
    std::string accented, imported;
    for (int i = 0; i < 250; ++i) accented += "é";
    for (int i = 0; i < 1000; ++i) imported += char('a' + i % 26);
    // Cells are separated by \r and fill rows of three: "01 23 45", "Fixe" and an empty cell, then
    // the accented row, then the imported text with two empty cells. The closing \r\r\r must
    // survive too, so empty cells at the end may not be trimmed.
    const std::string memo = "01 23 45\rFixe\r\r" + accented + "\rPortable\rla nuit\r" + imported + "\r\r\r";
    notes.Open();
    notes.Append();
    notes.FieldByName("Nom")->SetAsString("Dupont");
    notes.FieldByName("Notes")->SetAsString(memo);
    notes.Post();
    notes.Close();
    // Reopening makes the grid load the memo from the stored table and not from the buffer just
    // posted.
    notes.Open();

    QWidget form;
    form.resize(640, 300);
    auto* panel = new QWidget(&form);
    panel->setObjectName("PanelTelefonos");
    form.show();
    tGridMemo::TOptions options;
    // Three titles and three widths, adding up to 100, go with the column count of 3 passed to the
    // grid.
    options.Titles = {"Numéro", "Type", "Note"};
    options.WidthPercents = {40, 30, 30};
    {
        tGridMemo grid(panel, notes, "Notes", 3, options);
        TMemoRowModel& rows = *grid.Form().Tabla;
        ASSERT_EQ(rows.RowCount(), 3);
        // Rows count from 0 while the first memo column is number 1, so this is the first cell of
        // the second row.
        EXPECT_EQ(rows.Cell(1, 1), accented);
        EXPECT_EQ(rows.Cell(2, 1), imported);
        // SaveToMemo writes into the field, so the record must be in edit state before it and
        // posted after it.
        notes.Edit();
        grid.SaveToMemo();
        notes.Post();
    }
    notes.Close();
    // A second reopening compares what was really stored; the table has one record, so the cursor
    // is already on it.
    notes.Open();
    EXPECT_EQ(notes.FieldByName("Notes")->AsString(), memo);
    notes.Close();
}

}  // namespace
}  // namespace vesora

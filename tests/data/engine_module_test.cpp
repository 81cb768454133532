// The data module over the engine's own table and query components, on a
// fresh data directory made by the installer: every dataset opens its table,
// lookup fields read their tables, every order of the module windows opens
// live and sorted, and the datasets kept open for the whole run open and
// close in order, also when another process holds one of their tables.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <variant>

#include "data/engine_datasets.h"
#include "data/table_structure.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "foundation/cursor_stack.h"
#include "foundation/date_formats.h"
#include "foundation/program_constants.h"
#include "platform/db/field.h"
#include "platform/os/text_case.h"
#include "shell/install/installer.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

// The names in the order the module is expected to open them. TblMsgUsrDlg belongs between
// TblMsgUsr and TblEventosImg, so it is added before the tail is inserted. One test compares this
// list with the logged openings entry by entry, so moving a name here changes what that test
// demands.
std::vector<std::string> PermanentDatasets(bool usersWindow) {
    std::vector<std::string> names{"TblFavoritos", "TblFavGrupos", "TblBlobs", "TblMsgUsr"};
    if (usersWindow) names.emplace_back("TblMsgUsrDlg");
    names.insert(names.end(), {"TblEventosImg", "QryAlarmas"});
    return names;
}

// --- Every dataset and its table ---------------------------------------------------------------------

TEST_F(TEngineModuleTest, EveryDatasetOpensItsTableAsSpelled) {
    // Walks the module's own declarations, so a dataset added there is covered without a change
    // here. Each one is opened, compared with its declaration and closed before the next.
    for (const TModuleDataSet& declaration : ModuleDataSets()) {
        if (declaration.Source.empty()) continue;  // set by their users
        SCOPED_TRACE(std::string(declaration.Name));
        TDataSet& dataSet = Data(std::string(declaration.Name));
        // A throw ends the whole test at this dataset, and the trace above names it. The checks
        // that follow would mean nothing on a dataset that did not open.
        ASSERT_NO_THROW(dataSet.Open());
        EXPECT_TRUE(dataSet.Active());
        // The cast to a table decides what is compared: a table must carry the name, index,
        // exclusive mode and header values of its declaration. Any other dataset is examined
        // further only when it was declared with RequestLive, and then its result must be live.
        if (auto* table = dynamic_cast<TModuleVdbTable*>(&dataSet)) {
            EXPECT_EQ(table->TableName(), declaration.Source);
            EXPECT_EQ(table->Exclusive(), declaration.Exclusive);
            EXPECT_EQ(table->IndexName(), declaration.IndexName);
            // The structure the table component reads of the header.
            EXPECT_EQ(table->GetUserMajorVersion(), Schema::ExpectedVersion(declaration.SchemaTable));
            EXPECT_EQ(table->GetUserMinorVersion(), 0);
            EXPECT_TRUE(table->IsEncrypted());
            EXPECT_EQ(table->GetBlobBlockSize(), 256);
            EXPECT_EQ(table->GetLocaleID(), SystemLocaleId());
        } else if (declaration.RequestLive) {
            // The cast is to a reference, so a dataset declared live that is no TModuleQuery
            // raises std::bad_cast and fails the test instead of being passed over.
            EXPECT_TRUE(dynamic_cast<TModuleQuery&>(dataSet).IsResultLive());
        }
        // The persistent fields are the dataset's fields.
        if (const Schema::TTable* table = Schema::FindTable(declaration.SchemaTable)) {
            // A declaration whose SchemaTable is not in the schema yields a null table and skips
            // this part. An obsolete field is not asked for, but a dataset that still has one
            // passes too.
            for (const Schema::TField& field : table->Fields) {
                if (!field.Obsolete) {
                    EXPECT_NE(dataSet.FindField(std::string(field.Name)), nullptr) << field.Name;
                }
            }
        }
        // Closed before the next declaration is tried, so a table opened exclusively is not still
        // held when another dataset names the same table.
        dataSet.Close();
    }
    // The message after << is evaluated only when the expectation fails, so front() is not called
    // on an empty list. The same form is used further down.
    EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().message;

    // The starting rows are there, whole.
    TDataSet& countries = Data("TblPaises");
    countries.Open();
    EXPECT_GT(countries.RecordCount(), 0);
    // The empty option set asks for the full text in its exact case, not a prefix. One of the two
    // countries is enough.
    EXPECT_TRUE(countries.Locate("Pais", Variant(std::string("Côte d'Ivoire")), {}) ||
                countries.Locate("Pais", Variant(std::string("France")), {}));
    countries.Close();
}

// Three rows go into BdDirecc through a separate table component. The query on the same table is
// then filtered down to one of them. A count of 3 for module 2 therefore comes from the table and
// not from the rows the query shows, which would give 1.
TEST_F(TEngineModuleTest, TheRecordCountOfAModuleIsThatOfItsTableFile) {
    auto contacts = Table("BdDirecc");
    contacts->Open();
    for (const char* name : {"Martin", "Dubois", "Durand"}) {
        contacts->Append();
        contacts->FieldByName("NOMBRE")->SetAsString(name);
        contacts->Post();
    }
    contacts->Close();
    // The filter is set and switched on before the query opens, so only Martin is visible at the
    // moment the module is asked for its count.
    Data("QryDireccion").SetFilter("NOMBRE = 'Martin'");
    Data("QryDireccion").SetFiltered(true);
    Data("QryDireccion").Open();
    EXPECT_EQ(Module->GetModuleRecordCount(2), 3);
    // No row was added for module 6 in this test, so its count is 0.
    EXPECT_EQ(Module->GetModuleRecordCount(6), 0);
}

TEST_F(TEngineModuleTest, LookupFieldsShowTheTextOfTheirKey) {
    {
        // The tables used to write the rows live in this inner block. They are closed and gone
        // before the module's own datasets open the same files.
        auto groups = Table("BdGrupos");
        groups->Open();
        for (auto [id, name] : {std::pair{3, "Famille"}, std::pair{7, "Travail"}}) {
            groups->Append();
            groups->FieldByName("IdGrupo")->SetAsInteger(id);
            groups->FieldByName("Grupo")->SetAsString(name);
            groups->Post();
        }
        groups->Close();
        auto contacts = Table("BdDirecc");
        contacts->Open();
        // Martin points at group 7 and Dubois at group 3, both written above. Durand points at 9,
        // which no group has, to show what a lookup without a match gives.
        for (auto [name, group] : {std::pair{"Martin", 7}, std::pair{"Dubois", 3}, std::pair{"Durand", 9}}) {
            contacts->Append();
            contacts->FieldByName("NOMBRE")->SetAsString(name);
            contacts->FieldByName("PGRUPO")->SetAsInteger(group);
            contacts->FieldByName("PPAIS")->SetAsInteger(1);
            contacts->Post();
        }
        contacts->Close();
    }
    // The lookup fields sGrupo and sPais search these two datasets, so both are open before the
    // contacts are read.
    for (const char* name : {"TblGrupos", "TblPaises"}) Data(name).Open();
    TDataSet& contacts = Data("QryDireccion");
    // The order fixes the sequence of the rows, which the comparison below depends on: Dubois,
    // Durand, Martin.
    dynamic_cast<TModuleQuery&>(contacts).SetSqlLines({"select * from BdDirecc", "order by Nombre NOCASE"});
    contacts.Open();
    std::vector<std::pair<std::string, std::string>> shown;
    for (contacts.First(); !contacts.Eof(); contacts.Next())
        shown.emplace_back(contacts.FieldByName("NOMBRE")->AsString(), contacts.FieldByName("sGrupo")->AsString());
    // Group 3 gives Famille and group 7 gives Travail. Group 9 has no row, so Durand's lookup text
    // is empty and reading it raises no error.
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                         {"Dubois", "Famille"}, {"Durand", ""}, {"Martin", "Travail"}}));
    // Every contact was stored with PPAIS 1, so it does not matter on which row the loop left the
    // contacts. The expected name is read from the first country instead of being written here,
    // which keeps the test independent of the installed list.
    Data("TblPaises").First();
    EXPECT_EQ(contacts.FieldByName("sPais")->AsString(), Data("TblPaises").FieldByName("Pais")->AsString());
}

// --- New rows and keys --------------------------------------------------------------------------------

TEST_F(TEngineModuleTest, NewRowsTakeTheDefaultsOfTheirTables) {
    TDataSet& contacts = Data("QryDireccion");
    dynamic_cast<TModuleQuery&>(contacts).SetSqlLines({"select * from BdDirecc", "order by Nombre NOCASE"});
    contacts.Open();
    contacts.Append();
    contacts.FieldByName("NOMBRE")->SetAsString("Martin");
    contacts.Post();
    // Closing and opening again makes the checks read the stored row and not what the edit buffer
    // still held after Post.
    contacts.Close();
    contacts.Open();
    ASSERT_FALSE(contacts.IsEmpty());
    // A contact whose kind was never set is undetermined; its flags are off.
    EXPECT_EQ(contacts.FieldByName("pTipoContacto")->AsInteger(), 3);
    for (const char* flag : {"fNombreCompuesto", "FEMERGENCIA", "FAVISONACIM", "fAniversario", "fHojaCalc", "fPDA"}) {
        // Null is tested on its own because a null flag also reads as false. The default has to be
        // a stored false.
        EXPECT_FALSE(contacts.FieldByName(flag)->IsNull()) << flag;
        EXPECT_FALSE(contacts.FieldByName(flag)->AsBoolean()) << flag;
    }

    TDataSet& alarms = Data("QryAvisos");
    // The module builds the SQL lines of this query, here with no extra condition. The test does
    // not write them itself as it does for the contacts.
    Module->RebuildAlarmsQuery(alarms, "", false);
    alarms.Open();
    alarms.Append();
    alarms.FieldByName("Descripcion")->SetAsString("Anniversaire");
    alarms.Post();
    EXPECT_EQ(alarms.FieldByName("TipoAviso")->AsInteger(), 0);
    // A null integer reads as 0 as well, so the line above alone would not prove that the default
    // was written.
    EXPECT_FALSE(alarms.FieldByName("TipoAviso")->IsNull());
}

// The key of the table is the pair of Tipo and IdGrupo. The rows (2, 1) and (6, 1) are both
// accepted, while a second (2, 1) is refused although its name is new.
TEST_F(TEngineModuleTest, FavouriteGroupsOfTwoKindsMayShareAnId) {
    TDataSet& groups = Data("TblFavGrupos");
    groups.Open();
    // Appends and posts one group. A duplicate key surfaces as an exception that leaves this
    // function before it can tidy up, so the caller has to discard the pending row.
    auto add = [&](int kind, int id, const char* name) {
        groups.Append();
        groups.FieldByName("Tipo")->SetAsInteger(kind);
        groups.FieldByName("IdGrupo")->SetAsInteger(id);
        groups.FieldByName("Grupo")->SetAsString(name);
        groups.Post();
    };
    add(2, 1, "Dossiers");
    add(6, 1, "Sites");
    EXPECT_EQ(groups.RecordCount(), 2);
    // Within one kind the id is the key.
    EXPECT_ANY_THROW(add(2, 1, "Autres dossiers"));
    // The refused row is still being inserted at this point. Cancel drops it, so the count that
    // follows covers stored rows only.
    groups.Cancel();
    EXPECT_EQ(groups.RecordCount(), 2);
}

TEST_F(TEngineModuleTest, LookupsOnTwoKeyFieldsFindTheirRow) {
    // A history note names its parent record by module and key; a favourite
    // its group by kind and id.
    Insert("BdDirecc", {{{"NOMBRE", "Martin"}, {"NumHistoriales", 1}}, {{"NOMBRE", "Dubois"}, {"NumHistoriales", 0}}});
    Insert("BdFichas", {{{"Descripcion", "Carte de Martin"}, {"NumHistoriales", 2}}});
    // The first two notes both point at record 1 and differ only in pFuncion, so a search on the
    // record number alone could not tell Martin from Carte de Martin. The third, with the pair (2,
    // 2), points at Dubois.
    Insert("BdHistorial", {{{"pFuncion", 2}, {"pRegistro", 1}, {"sDescripcion", "Appel"}},
                           {{"pFuncion", 5}, {"pRegistro", 1}, {"sDescripcion", "Visite"}},
                           {{"pFuncion", 2}, {"pRegistro", 2}, {"sDescripcion", "Sans parent connu"}}});
    // Both groups have the id 1, and the favourites below are written in the opposite order of
    // kind to their titles' alphabetical order. Only a search on Tipo and IdGrupo together gives
    // each favourite its own group.
    Insert("BdFavoritosGrupos", {{{"Tipo", 2}, {"IdGrupo", 1}, {"Grupo", "Dossiers"}},
                                 {{"Tipo", 6}, {"IdGrupo", 1}, {"Grupo", "Sites"}}});
    Insert("BdFavoritos", {{{"Tipo", 6}, {"pGrupo", 1}, {"sDescripcion", "Journal"}},
                           {{"Tipo", 2}, {"pGrupo", 1}, {"sDescripcion", "Documents"}}});
    // Each row's title and the text its lookup field shows.
    auto shown = [](TDataSet& dataSet, const char* title, const char* lookup) {
        std::map<std::string, std::string> texts;
        dataSet.Open();
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
            texts[dataSet.FieldByName(title)->AsString()] = dataSet.FieldByName(lookup)->AsString();
        return texts;
    };
    // This is the dataset the field sRegPadre searches, so it is opened before the history is
    // read. TblFavGrupos plays the same part for the favourites below.
    Data("QryPadresHistorial").Open();
    EXPECT_EQ(shown(Data("TblHistorial"), "sDescripcion", "sRegPadre"),
              (std::map<std::string, std::string>{
                  {"Appel", "Martin"}, {"Visite", "Carte de Martin"}, {"Sans parent connu", ""}}));
    Data("TblFavGrupos").Open();
    EXPECT_EQ(shown(Data("TblFavoritos"), "sDescripcion", "sGrupo"),
              (std::map<std::string, std::string>{{"Journal", "Sites"}, {"Documents", "Dossiers"}}));
}

// --- Every order of the module windows ---------------------------------------------------------------

using TValue = std::variant<std::int64_t, double, std::string>;

// A generated row: its values by field name.
using TRow = std::map<std::string, TValue>;

// One order to check. The test rebuilds the query from Lines, opens it and compares the sequence
// of its rows with a plain sort on Keys.
struct TOrderCase {
    const char* Query;            // the module query that shows it
    // For most queries these are the SQL lines themselves. For QryTareas the single entry is the
    // order number handed to the module's builder, and for QryAvisos the list is empty because its
    // builder takes no order.
    std::vector<std::string> Lines;
    std::vector<std::string> Keys;  // the fields of the order line
};

// The field's value as the oracle compares it: texts without case.
TValue Read(TField& field) {
    // A variant compares the index of its alternative first and the value second. One field always
    // yields the same alternative here, so the values of a column are compared as numbers or as
    // texts and never across kinds.
    switch (field.DataType()) {
        // Upper case makes martin and Martin equal. This applies to each text key, also to Empresa
        // in "order by Empresa, Nombre NOCASE", where the word stands once at the end of the line.
        case ftString: case ftWideString: case ftMemo: return AnsiUpperCase(field.AsString());
        case ftDate: case ftTime: case ftDateTime: case ftFloat: return field.AsFloat();
        default: return static_cast<std::int64_t>(field.AsInteger());
    }
}

// Rows for a module table: texts from small pools that differ in case, so
// that many rows tie on a first key and the case-blind order shows.
void Generate(TModuleVdbTable& table, std::mt19937& random, int count) {
    // Eight words, two of which differ only in case. With 60 rows at least eight must share a
    // word, so the second key and the record number really decide the order of some rows.
    const std::vector<std::string> words{"martin", "Martin", "Bernard", "dubois", "Durand", "arnaud", "Zoe", "eve"};
    auto word = [&] { return words[random() % words.size()]; };
    // A word followed by a letter and the row number, for example "Martin a0" for row 0 or "eve
    // b27" for row 27. The number keeps the texts distinct, while the words in front still repeat
    // and mix upper and lower case.
    auto unique = [&](int i) { return word() + " " + std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i); };
    const TDateTime day = EncodeDate(2026, 3, 1);
    table.Open();
    for (int i = 0; i < count; ++i) {
        table.Append();
        // Goes through the fields the table really has and fills those it recognises by name, so
        // one function serves all five tables. A field that no branch names keeps what the table
        // gives a new row.
        for (int f = 0; f < table.FieldCount(); ++f) {
            TField& field = *(*table.Fields())[f];
            // The tables spell their fields in differing case, as NOMBRE and sNombrePropio show,
            // so names are compared in upper case.
            const std::string name = AnsiUpperCase(field.FieldName());
            // NOMBRE and DESCRIPCION get distinct texts. The other sort fields draw from few
            // values so that they tie: pool words, three group or priority numbers, four days, and
            // the times 0:00, 3:00 and 6:00, which are 0, 1/8 and 2/8 of a day. FECHAINIACTUAL
            // falls at noon on one of the four days.
            if (name == "NOMBRE" || name == "DESCRIPCION") field.SetAsString(unique(i));
            else if (name == "SNOMBREPROPIO" || name == "SAPELLIDO1" || name == "SAPELLIDO2" || name == "EMPRESA" ||
                     name == "SCODIGO")
                field.SetAsString(word());
            else if (name == "PGRUPO" || name == "PRIORIDAD") field.SetAsInteger(static_cast<int>(random() % 3));
            else if (name == "FECHA") field.SetAsDateTime(day + static_cast<int>(random() % 4));
            else if (name == "HORA") field.SetAsDateTime((random() % 3) / 8.0);
            else if (name == "FECHAINIACTUAL") field.SetAsDateTime(day + static_cast<int>(random() % 4) + 0.5);
        }
        table.Post();
    }
    table.Close();
}

// Fills five tables, then runs each order through its module query. The rows must come out live,
// modifiable and in the sequence a plain sort gives. The last part takes an order for which the
// result is not live and checks the box that reports it.
TEST_F(TEngineModuleTest, EveryOrderOfTheModuleWindowsOpensLiveAndSorted) {
    const char* contacts = "select * from BdDirecc";
    const char* cards = "select * from BdFichas";
    // Each entry holds the query, its lines and the fields to sort by. Keys must follow the order
    // line field by field, since the expected sequence is built from Keys alone.
    const std::vector<TOrderCase> cases = {
        {"QryDireccion", {contacts, "order by pGrupo, Nombre NOCASE"}, {"pGrupo", "Nombre"}},
        {"QryDireccion", {contacts, "order by Nombre NOCASE"}, {"Nombre"}},
        {"QryDireccion", {contacts, "order by Empresa, Nombre NOCASE"}, {"Empresa", "Nombre"}},
        {"QryDireccion", {contacts, "order by sNombrePropio, sApellido1, sApellido2 NOCASE"},
         {"sNombrePropio", "sApellido1", "sApellido2"}},
        {"QryDireccion", {contacts, "order by sApellido1, sNombrePropio NOCASE"}, {"sApellido1", "sNombrePropio"}},
        {"QryDireccion", {contacts, "order by sApellido2, sNombrePropio NOCASE"}, {"sApellido2", "sNombrePropio"}},
        {"QryDireccion", {contacts, "order by sCodigo NOCASE"}, {"sCodigo"}},
        {"QryDiario", {"select * from BdDiario", "order by Fecha, Descripcion NOCASE"}, {"Fecha", "Descripcion"}},
        {"QryFichas", {cards, "order by PGrupo, Descripcion NOCASE"}, {"PGrupo", "Descripcion"}},
        {"QryFichas", {cards, "order by Descripcion NOCASE"}, {"Descripcion"}},
        {"QryFichas", {cards, "order by Fecha, PGrupo, Descripcion NOCASE"}, {"Fecha", "PGrupo", "Descripcion"}},
        // The tasks and alarms through their builders.
        {"QryTareas", {"0"}, {"IdRegistro"}},
        {"QryTareas", {"1"}, {"FechaIniActual", "Descripcion"}},
        {"QryTareas", {"2"}, {"Descripcion"}},
        {"QryAvisos", {}, {"Fecha", "Hora", "Prioridad", "Descripcion"}},
    };
    // The seed is fixed and the numbers are reduced with % instead of a library distribution, so
    // each run gets the same rows. The tables share one generator: another row count or table
    // order changes the rows of the tables that follow.
    std::mt19937 random(33);
    for (const char* table : {"BdDirecc", "BdDiario", "BdFichas", "BdTareas", "BdAvisos"})
        Generate(*Table(table), random, 60);

    for (const TOrderCase& c : cases) {
        const std::string trace = c.Query + (c.Lines.empty() ? std::string() : " " + c.Lines.back());
        SCOPED_TRACE(trace);
        TDataSet& query = Data(c.Query);
        // The tasks and alarms do not take their lines from the case. The module builds them, for
        // the tasks from the order number in Lines[0], so these cases test the builders together
        // with the engine.
        if (std::string(c.Query) == "QryTareas")
            Module->RebuildTasksQuery(query, std::stoi(c.Lines[0]), "", false);
        else if (std::string(c.Query) == "QryAvisos")
            Module->RebuildAlarmsQuery(query, "", false);
        else
            dynamic_cast<TModuleQuery&>(query).SetSqlLines(c.Lines);
        query.Open();
        EXPECT_TRUE(dynamic_cast<TModuleQuery&>(query).IsResultLive());
        EXPECT_TRUE(query.CanModify());
        // The oracle: the rows in the order of their keys, ties by key, as a plain sort puts them.
        std::vector<std::pair<std::vector<TValue>, std::int64_t>> rows;
        std::vector<std::int64_t> shown;
        // One pass collects both sides: the record numbers as the query shows them and the keys
        // needed to sort them independently.
        for (query.First(); !query.Eof(); query.Next()) {
            std::vector<TValue> key;
            for (const std::string& field : c.Keys) key.push_back(Read(*query.FieldByName(field)));
            const std::int64_t id = query.FieldByName("IdRegistro")->AsInteger();
            rows.emplace_back(key, id);
            shown.push_back(id);
        }
        // Generate wrote 60 rows to each table. Without this check a query that returned nothing
        // would pass, because two empty sequences are equal.
        ASSERT_EQ(rows.size(), 60u);
        // Pairs compare by the key list first, field after field, and by the record number last.
        // Two contacts with the code MARTIN and the records 5 and 12 must therefore appear as 5,
        // 12. The query has to give ties in ascending IdRegistro, not in an arbitrary order.
        std::sort(rows.begin(), rows.end());
        std::vector<std::int64_t> expected;
        for (const auto& row : rows) expected.push_back(row.second);
        EXPECT_EQ(shown, expected);
        // Several cases use the same query, so it is closed before the next one gives it other
        // lines.
        query.Close();
    }
    // A query that lost its live result would have raised a box, as the case below shows. An empty
    // list therefore confirms the liveness checks from the user's side.
    EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().message;

    // An order that no index serves gives a read-only copy, and its box.
    TDataSet& query = Data("QryDireccion");
    dynamic_cast<TModuleQuery&>(query).SetSqlLines({contacts, "order by POBLACION"});
    // Opening succeeds in spite of the order. The user gets the rows, only without the means to
    // change them.
    query.Open();
    EXPECT_FALSE(dynamic_cast<TModuleQuery&>(query).IsResultLive());
    // Stops the test if the number of boxes is wrong, since the next lines index the first one.
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].kind, Avisos::mkError);
    EXPECT_EQ(Boxes.Shown[0].message,
              "La base de données avec la commande SQL suivante devrait permettre la lecture/écriture et est "
              "seulement de lecture :\r\rNom du query : QryDireccion\rCommande SQL[0]: select * from BdDirecc");
}

// Follows one task through rebuilds that succeed and then through two that fail. The loop leaves
// order 0 with the condition "Prioridad >= 0" as the current state, and the later checks measure
// against exactly that.
TEST_F(TEngineModuleTest, ARebuiltTasksQueryKeepsItsRecordOrPassesTheEnginesError) {
    std::mt19937 random(7);
    Generate(*Table("BdTareas"), random, 30);
    TDataSet& tasks = Data("QryTareas");
    Module->RebuildTasksQuery(tasks, 1, "", false);
    tasks.Open();
    tasks.First();
    // Moves to the twelfth of the 30 rows. On the first row, a rebuild that merely went back to
    // the start could look as if it had kept the record.
    tasks.MoveBy(11);
    const int id = tasks.FieldByName("IdRegistro")->AsInteger();
    // The depth of the cursor stack is noted before any rebuild. After the error it must be the
    // same, which shows that each cursor pushed on the way was also taken off.
    const int depth = UtilSistema::ScreenCursor().Depth();
    for (int order : {2, 0}) {
        // The priorities were generated as 0, 1 or 2, so the condition keeps all 30 rows and the
        // chosen task stays in the result. Its place changes with the order, so finding the same
        // id means the record was sought again and not just the same position.
        Module->RebuildTasksQuery(tasks, order, order == 0 ? "Prioridad >= 0" : "", true);
        EXPECT_TRUE(tasks.Active()) << order;
        EXPECT_TRUE(dynamic_cast<TModuleQuery&>(tasks).IsResultLive()) << order;
        EXPECT_EQ(tasks.FieldByName("IdRegistro")->AsInteger(), id) << order;
    }
    // A condition the engine cannot read: its error reaches the caller with
    // controls and cursor as before. Kept as current, it would fail every
    // later rebuild: the previous order and condition come back, open on the
    // same record.
    EXPECT_THROW(Module->RebuildTasksQuery(tasks, 2, "Prioridad = (", true), EVdbEngineError);
    EXPECT_TRUE(tasks.Active());
    // The failed call asked for order 2. These lines are again those of order 0 with its
    // condition, the state the last successful rebuild left.
    EXPECT_EQ(dynamic_cast<TModuleQuery&>(tasks).SqlLines(),
              (std::vector<std::string>{"select * from BdTareas", "where Prioridad >= 0", "order by IdRegistro"}));
    EXPECT_EQ(tasks.FieldByName("IdRegistro")->AsInteger(), id);
    EXPECT_FALSE(tasks.ControlsDisabled());
    EXPECT_EQ(UtilSistema::ScreenCursor().Depth(), depth);
    EXPECT_EQ(Module->CurrentTaskFilter, "Prioridad >= 0");
    EXPECT_EQ(Module->CurrentTaskOrder, 0);
    // Not kept: the query stays closed with the lines it was given.
    EXPECT_THROW(Module->RebuildTasksQuery(tasks, 2, "Prioridad = (", false), EVdbEngineError);
    EXPECT_FALSE(tasks.Active());
    // The condition is the second of the three lines, between the select and the order, hence
    // index 1.
    EXPECT_EQ(dynamic_cast<TModuleQuery&>(tasks).SqlLines()[1], "where Prioridad = (");
    // The remembered condition is still the last one that worked, although the query itself now
    // carries the failed one.
    EXPECT_EQ(Module->CurrentTaskFilter, "Prioridad >= 0");
}

// --- Alarms and refreshes ---------------------------------------------------------------------------------

TEST_F(TEngineModuleTest, AnAlarmPostedInTheCalendarReachesTheActiveAlarms) {
    // Both alarms are due later: a single alarm whose moment has passed is switched off.
    Host.Clock = EncodeDate(2012, 3, 1) + EncodeTime(10, 0, 0, 0);
    // QryAlarmas is one of the permanent datasets. It has to be open before the calendar posts,
    // because the test is about an already open query picking up the change.
    ASSERT_TRUE(Module->OpenPermanentDatasets());
    TDataSet& calendar = Data("QryAvisosCal");
    calendar.Open();
    // Reads the whole dataset in its own order and leaves it at the end, so a caller that wants to
    // edit a row afterwards has to find it again.
    auto descriptions = [](TDataSet& alarms) {
        std::vector<std::string> names;
        for (alarms.First(); !alarms.Eof(); alarms.Next()) names.push_back(alarms.FieldByName("Descripcion")->AsString());
        return names;
    };
    for (auto [name, active] : {std::pair{"Dentiste", true}, std::pair{"Réunion", false}}) {
        calendar.Append();
        calendar.FieldByName("FActivo")->SetAsBoolean(active);
        calendar.FieldByName("Fecha")->SetAsDateTime(EncodeDate(2012, 3, 15));
        calendar.FieldByName("Hora")->SetAsDateTime(EncodeTime(8, 30, 0, 0));
        calendar.FieldByName("Descripcion")->SetAsString(name);
        // Cleared just before Post, so the single expected entry belongs to this one alarm and not
        // to the assignments or the earlier row. The inactive alarm must trigger the rescheduling
        // as well.
        Log.clear();
        calendar.Post();
        EXPECT_EQ(Log, (TLog{"reschedule alarms"})) << name;
    }
    TDataSet& alarms = Data("QryAlarmas");
    EXPECT_TRUE(Module->ArePermanentDatasetsOpen());
    // Réunion was posted with FActivo false, so only Dentiste is listed.
    EXPECT_EQ(descriptions(alarms), (std::vector<std::string>{"Dentiste"}));
    // The flag must be down again once the posts are over.
    EXPECT_FALSE(Module->AlarmUpdateInProgress);

    // Switched off in the calendar: gone from the active alarms.
    ASSERT_TRUE(calendar.Locate("Descripcion", Variant(std::string("Dentiste")), {}));
    calendar.Edit();
    calendar.FieldByName("FActivo")->SetAsBoolean(false);
    calendar.Post();
    EXPECT_TRUE(descriptions(alarms).empty());
    // Both rows are still in the calendar: the alarm was switched off, not deleted.
    EXPECT_EQ(descriptions(calendar).size(), 2u);
}

TEST_F(TEngineModuleTest, RefreshingShowsRowsWrittenElsewhere) {
    TDataSet& contacts = Data("QryDireccion");
    dynamic_cast<TModuleQuery&>(contacts).SetSqlLines({"select * from BdDirecc", "order by Nombre NOCASE"});
    // Both datasets open while their tables are empty. The rows seen at the end can therefore come
    // only from the refresh.
    contacts.Open();
    TDataSet& groups = Data("TblGrupos");
    groups.Open();
    EXPECT_TRUE(contacts.IsEmpty());
    // Written through other table components, past the datasets that are already open.
    Insert("BdDirecc", {{{"NOMBRE", "Martin"}}});
    Insert("BdGrupos", {{{"IdGrupo", 1}, {"Grupo", "Famille"}}});
    Module->RefreshOpenDatasets();
    // The contacts must come through the refresh as a live result, not only with the new row.
    EXPECT_TRUE(dynamic_cast<TModuleQuery&>(contacts).IsResultLive());
    EXPECT_EQ(contacts.FieldByName("NOMBRE")->AsString(), "Martin");
    EXPECT_EQ(groups.FieldByName("Grupo")->AsString(), "Famille");
}

// --- The clock window's hint --------------------------------------------------------------------------

TEST_F(TEngineModuleTest, TheHintListsTheDaysHolidaysAlarmsAndTasks) {
    // A moment in 2012, the year of all dated alarms and tasks here.
    auto at = [](int month, int day, int hour, int minute) {
        return Variant(EncodeDate(2012, month, day) + EncodeTime(hour, minute, 0, 0));
    };
    // A null year stands for a holiday that is not tied to one year: Fête locale has none and
    // appears in the hint for 2012.
    const Variant none = Variant::Null();
    // The first row must stay out of the 2012 hint because of its year, and the last because of
    // its day. The second and third both fit, and the hint is expected to name only Fête locale.
    Insert("BdFiestas", {{{"Anio", 2011}, {"Mes", 3}, {"Dia", 15}, {"Fiesta", "Fête de 2011"}},
                         {{"Anio", none}, {"Mes", 3}, {"Dia", 15}, {"Fiesta", "Fête locale"}},
                         {{"Anio", none}, {"Mes", 3}, {"Dia", 15}, {"Fiesta", "Seconde fête"}},
                         {{"Anio", none}, {"Mes", 3}, {"Dia", 16}, {"Fiesta", "Lendemain"}}});
    // Dentiste and Réunion fall on the day asked for, one active and one not, and both are listed
    // with different labels. Demain is a day late and is left out.
    Insert("BdAvisos", {{{"FActivo", true}, {"Fecha", Variant(EncodeDate(2012, 3, 15))},
                         {"Hora", Variant(EncodeTime(8, 30, 0, 0))}, {"Descripcion", "Dentiste"}},
                        {{"FActivo", false}, {"Fecha", Variant(EncodeDate(2012, 3, 15))},
                         {"Hora", Variant(EncodeTime(14, 0, 0, 0))}, {"Descripcion", "Réunion"}},
                        {{"FActivo", true}, {"Fecha", Variant(EncodeDate(2012, 3, 16))},
                         {"Hora", Variant(EncodeTime(9, 0, 0, 0))}, {"Descripcion", "Demain"}}});
    // The four tasks test the edges of the day. The first ends on the 14th and the last begins on
    // the 16th at 0:00, so neither counts. Rapport runs from the 14th to the 16th and spans the
    // day, and Courses lies within it. Estado 1 shows the 40 of PorcHecho as a percentage, and
    // Estado 0 reads as waiting.
    Insert("BdTareas", {{{"Estado", 2}, {"FechaIniActual", at(3, 12, 9, 0)}, {"FechaFinActual", at(3, 14, 18, 0)},
                         {"Descripcion", "Finie avant"}},
                        {{"Estado", 1}, {"PorcHecho", 40}, {"FechaIniActual", at(3, 14, 9, 0)},
                         {"FechaFinActual", at(3, 16, 18, 0)}, {"Descripcion", "Rapport"}},
                        {{"Estado", 0}, {"FechaIniActual", at(3, 15, 10, 0)}, {"FechaFinActual", at(3, 15, 11, 0)},
                         {"Descripcion", "Courses"}},
                        {{"Estado", 0}, {"FechaIniActual", at(3, 16, 0, 0)}, {"FechaFinActual", at(3, 16, 8, 0)},
                         {"Descripcion", "Après"}}});
    // The holidays table as the calendar left it: open on a filter of its own.
    TDataSet& holidays = Data("TblFiestas");
    // No holiday in this test is in April, so this filter hides all of them. The hint can find
    // Fête locale only by putting its own condition in place of this one.
    holidays.SetFilter("Mes = 4");
    holidays.SetFiltered(true);
    holidays.Open();
    EXPECT_EQ(Module->Hint_Eventos_Fecha(EncodeDate(2012, 3, 15)),
              "Fête : Fête locale\r"
              "Alarme: 08:30 Dentiste\r"
              "Alarme (inactif): 14:00 Réunion\r"
              "Tâche (avancée 40%): Rapport\r"
              "Tâche (en attente): Courses");
    EXPECT_EQ(holidays.Filter(), "Mes = 4");
    EXPECT_TRUE(holidays.Filtered());
    EXPECT_TRUE(holidays.Active());
    EXPECT_TRUE(holidays.IsEmpty()) << "the holidays filter is back";
    holidays.Close();
    // With the filter off and the table closed, the second call starts from the other state in
    // which the hint can find the table.
    holidays.SetFiltered(false);
    const std::string other = Module->Hint_Eventos_Fecha(EncodeDate(2011, 3, 15));
    // Only the first line is compared. In 2011 the dated row wins over the two without a year,
    // although those match the day as well. If the hint had a single line, find would return npos
    // and substr the whole text.
    EXPECT_EQ(other.substr(0, other.find('\r')), "Fête : Fête de 2011");
    // A table that was closed before the hint is closed again after it.
    EXPECT_FALSE(holidays.Active());
    EXPECT_TRUE(Host.ErrorLog.empty()) << Host.ErrorLog.front();
}

// --- The datasets kept open for the whole run -----------------------------------------------------

TEST_F(TEngineModuleTest, OpensThePermanentDatasetsInOrder) {
    // TblMsgUsrDlg is followed in both passes. In the first it must not be opened, and a stray
    // opening would show up as an extra log entry.
    Follow({"TblFavoritos", "TblFavGrupos", "TblBlobs", "TblMsgUsr", "TblMsgUsrDlg", "TblEventosImg", "QryAlarmas"});
    // The order of the passes matters: the first is the one in which the display settings are
    // copied, and the second shows that they are then left alone.
    for (bool usersWindow : {false, true}) {
        SCOPED_TRACE(usersWindow);
        Host.UsersWindowVisible = usersWindow;
        // QryAvisos is the source of the copy. The label is the same in both passes, so a second
        // copy would overwrite the text set at the end of the first.
        Data("QryAvisos").FieldByName("Descripcion")->SetDisplayLabel("Titre de l'alarme");
        Log.clear();
        ASSERT_TRUE(Module->OpenPermanentDatasets());
        TLog expected;
        for (const std::string& name : PermanentDatasets(usersWindow)) expected.push_back("open " + name);
        TLog opened;
        // The log also records events other than openings. The prefix test keeps only those, in
        // the order they happened.
        for (const std::string& entry : Log)
            if (entry.rfind("open ", 0) == 0) opened.push_back(entry);
        EXPECT_EQ(opened, expected);
        EXPECT_TRUE(Module->ArePermanentDatasetsOpen());
        // Shared access would be enough to read the favourites, but the module must hold this
        // table exclusively.
        EXPECT_TRUE(dynamic_cast<TVdbTable&>(Data("TblFavoritos")).Exclusive());
        EXPECT_TRUE(dynamic_cast<TModuleQuery&>(Data("QryAlarmas")).IsResultLive());
        // The display settings are copied the first time only.
        EXPECT_EQ(Data("QryAlarmas").FieldByName("Descripcion")->DisplayLabel(),
                  usersWindow ? "Changé depuis" : "Titre de l'alarme");
        Module->Cerrar_Bases_Datos_Permanentes();
        for (const std::string& name : PermanentDatasets(usersWindow)) EXPECT_FALSE(Data(name).Active()) << name;
        // Marks the target after the first pass. In the second pass this text must still be there,
        // which it would not be if the settings were copied again.
        Data("QryAlarmas").FieldByName("Descripcion")->SetDisplayLabel("Changé depuis");
    }
    EXPECT_TRUE(Boxes.Shown.empty());
}

// One dataset refuses to close the first time. The others must close all the same, the error must
// be reported, and the dataset that failed must be closed in the end.
TEST_F(TEngineModuleTest, ClosesEachPermanentDatasetInItsOwnGuard) {
    Host.UsersWindowVisible = true;
    ASSERT_TRUE(Module->OpenPermanentDatasets());
    // These two are not in the permanent list. They are opened here because the same method is
    // expected to close them too, and the log can show that only if they are open.
    for (const char* name : {"TblLuDirecciones", "TblHistorialGrupos"}) Data(name).Open();
    Follow({"TblLuDirecciones", "TblFavoritos", "TblFavGrupos", "TblHistorialGrupos", "TblMsgUsrDlg", "TblMsgUsr",
            "QryAlarmas", "TblEventosImg", "TblBlobs"});
    bool failed = false;
    // Refuses once and then lets the close pass. This makes the second attempt visible in the log
    // and leaves the query closed at the end.
    Data("QryAlarmas").BeforeClose = [&failed](TDataSet*) {
        if (!failed) {
            failed = true;
            throw Exception("fermeture refusée");
        }
    };
    Log.clear();
    Module->Cerrar_Bases_Datos_Permanentes();
    // QryAlarmas is missing at its first turn because its close was refused. It appears after
    // TblBlobs, when the others are done. The sign-off comes before the message tables close, and
    // the protected pages close before TblBlobs.
    EXPECT_EQ(Log, (TLog{"close TblLuDirecciones", "close TblFavoritos", "close TblFavGrupos",
                         "close TblHistorialGrupos", "sign off", "close TblMsgUsrDlg", "close TblMsgUsr",
                         "close TblEventosImg", "close protected pages", "close TblBlobs", "close QryAlarmas",
                         "process messages"}));
    // One entry only: the refusal was handled once, under the name of the method, and did not
    // reach the caller.
    EXPECT_EQ(Host.Handled, (std::vector<std::string>{"Cerrar_Bases_Datos_Permanentes: fermeture refusée"}));
    // Closing the datasets leaves the database connection open.
    EXPECT_TRUE(Module->DbVesoraBds->Connected());
    EXPECT_FALSE(Module->ArePermanentDatasetsOpen());
}

// Another process holds BdFavoritos, the table of the first permanent dataset, which the module
// opens exclusively. The cases differ in whether a repair is on offer and in how the user answers
// it.
TEST_F(TEngineModuleTest, ATableHeldByAnotherProcessOffersTheRepairOrEnds) {
    struct TCase {
        const char* Name;
        bool RepairEnabled;
        bool Answer;
        bool Result;
        TLog Expected;  // what the module asked of the program
    };
    // Only the first case can succeed, because only there does the repair run and free the table.
    // The other two must end in a request to terminate, with no repair logged.
    const TCase cases[] = {
        {"Oui repairs and retries", true, true, true, {"repair, start-up finished yes"}},
        {"Non terminates", true, false, false, {"terminate"}},
        {"no repair action: a warning, then the end", false, false, false, {"terminate"}},
    };
    // One lock retry is enough to show the conflict.
    Module->SesionBds->SetLockRetryCount(1);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new holder for each case, in place before the module tries to open. It takes the table
        // in the data directory the module uses.
        THolder holder(Host.Directory, "BdFavoritos");
        Host.RepairEnabled = c.RepairEnabled;
        // Stands in for the repair by releasing the table, so the retry that follows finds it
        // free. Without this the first case would meet the same conflict again.
        Host.OnRepair = [&holder] { holder.Release(); };
        Boxes.Shown.clear();
        // An answer is queued only where a question is asked. Without a repair action the box is a
        // plain warning and would leave the answer unused.
        if (c.RepairEnabled) Boxes.Answers = {c.Answer};
        Log.clear();
        EXPECT_EQ(Module->OpenPermanentDatasets(), c.Result);
        TLog asked;
        // Keeps just the repair and the request to terminate. Openings and other entries in the
        // log do not matter for this comparison.
        for (const std::string& entry : Log)
            if (entry.rfind("repair", 0) == 0 || entry == "terminate") asked.push_back(entry);
        EXPECT_EQ(asked, c.Expected);
        EXPECT_FALSE(Host.Finished) << "the start-up flag is put back";
        EXPECT_EQ(Module->ArePermanentDatasetsOpen(), c.Result);
        EXPECT_EQ(Data("TblFavoritos").Active(), c.Result);
        // TblBlobs comes later in the order than the held table. Checking it too shows that a
        // failed start does not leave a later dataset open.
        EXPECT_EQ(Data("TblBlobs").Active(), c.Result);
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].kind, Avisos::mkWarning);
        // The two boxes share the kind but not the text: one offers to run the repair now, the
        // other says that one must be logged in for it.
        EXPECT_NE(Boxes.Shown[0].message.find(c.RepairEnabled ? "Désirez-vous exécuter maintenant"
                                                              : "Pour les  réparer il faut être connecté"),
                  std::string::npos);
        // In the first case the repair has already released the table, so this is the second
        // release there. In the others it frees the table before the next case takes it.
        holder.Release();
        // After the successful case the module itself holds the table exclusively. It must let go
        // before the next holder can take it.
        Module->Cerrar_Bases_Datos_Permanentes();
    }
}

}  // namespace
}  // namespace vesora::testing

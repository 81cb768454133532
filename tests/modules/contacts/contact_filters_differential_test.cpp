// The contacts list under every filter the window composes, against SQLite:
// a few thousand contacts (groups three levels deep, two groups of one name,
// a group whose parent was deleted, categories, types, emergency flags) in
// the engine through the data module's contacts query, and the same rows in
// SQLite. Each order's IdRegistro sequence must equal SQLite's ORDER BY,
// rows of equal keys compared as sets. Keys compare as the engine's NOCASE
// does (ICU, primary strength): keys that differ only in case or accents
// form one set. The conditions keep to unaccented patterns, since the
// engine's LIKE ignores accents and SQLite's does not. The hierarchical group
// filter is checked against a recursive query.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <map>
#include <random>
#include <regex>

#include "modules/contacts/contact_filters.h"
#include "platform/db/field.h"
#include "shell/filter_rules.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

// One generated contact, held in memory so that the engine and SQLite are filled from the same
// values. Id stays 0 until the engine's insert has returned its key.
struct TContactRow {
    int Id = 0;
    std::string Nombre, Empresa, NombrePropio, Apellido1, Apellido2, Codigo;
    // Empty means the contact has no group and the column stays NULL. A value of 0 is different:
    // it is stored, but matches no group.
    std::optional<int> Grupo;
    int Tipo = 0;
    bool Emergencia = false;
    std::string Atributos;
};

// SQLite passes byte lengths and text that need not end in a zero, so both lengths go on to ICU.
// Returning 0 makes two keys equal for ORDER BY and dense_rank alike: "Zoe" and "zoé" compare as 0
// here.
int Collate(void*, int na, const void* a, int nb, const void* b) {
    // Opened on the first call and reused by the later ones, since a sort calls this function once
    // for each pair it compares.
    static UCollator* collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* opened = ucol_open("fr", &status);
        ucol_setStrength(opened, UCOL_PRIMARY);
        return opened;
    }();
    // Must start from U_ZERO_ERROR on each call, because ICU functions do nothing when handed a
    // status that already holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(collator, static_cast<const char*>(a), na,
                                                     static_cast<const char*>(b), nb, &status);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

class TContactFiltersDifferential : public TEngineModuleTest {
protected:
    static constexpr int kContacts = 2500;

    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
            // The collation belongs to this connection and has to be registered before a statement
            // that names FRNOCASE is prepared. SQLITE_UTF8 makes SQLite hand Collate UTF-8 bytes,
            // which ucol_strcollUTF8 expects.
            sqlite3_create_collation(db_, "FRNOCASE", SQLITE_UTF8, nullptr, Collate);
        // pPadre carries no foreign key, so the group whose parent is missing can be inserted.
        Exec("create table grupos (IdGrupo integer, Grupo text, pPadre integer)");
        Exec("create table direcc (IdRegistro integer primary key, NOMBRE text, Empresa text, sNombrePropio text,"
             " sApellido1 text, sApellido2 text, sCodigo text, pGrupo integer, pTipoContacto integer,"
             " FEMERGENCIA integer, ATRIBUTOS text)");
        MakeGroups();
        MakeContacts();
    }
    void TearDown() override { sqlite3_close(db_); }

    // A failed assertion returns from Exec only. The caller goes on with its next statement, so
    // one bad insert can be followed by further failures.
    void Exec(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
    }
    static std::string Quote(const std::string& text) {
        if (text.empty()) return "NULL";  // the engine stores the empty text as NULL
        std::string quoted = "'";
        // A quote inside the text is doubled, as SQL literals require: l'eau becomes 'l''eau'.
        for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        return quoted + "'";
    }

    void MakeGroups() {
        // id, name, parent: three levels, "Amis" twice, 14 under a deleted 99.
        groups_ = {{1, "Travail", {}},  {2, "Famille", {}},   {3, "Amis", 1},      {4, "Amis", 2},
                   {5, "Clients", 1},   {6, "Grands comptes", 5}, {7, "Cousins", 2}, {8, "Lointains", 7},
                   {9, "Sport", {}},    {10, "Tennis", 9},   {11, "Club", 10},    {12, "Voisins", {}},
                   {13, "Écoles", 12},  {14, "Orphelin", 99}};
        std::vector<std::map<std::string, Variant>> rows;
        for (const auto& [id, name, parent] : groups_) {
            std::map<std::string, Variant> row{{"IdGrupo", id}, {"Grupo", name}};
            // A top-level group leaves pPadre out of its engine row, to match the NULL written to
            // SQLite below.
            if (parent) row["pPadre"] = *parent;
            rows.push_back(row);
            Exec("insert into grupos values (" + std::to_string(id) + ", " + Quote(name) + ", " +
                 (parent ? std::to_string(*parent) : "NULL") + ")");
        }
        Insert("BdGrupos", rows);
    }

    void MakeContacts() {
        const std::vector<std::string> first = {"Jean", "Élodie", "Émile", "Eric", "zoé", "Zoe", "Ange", "Marc",
                                                "Anne", "Cédric", "Ève", "Paul", ""};
        const std::vector<std::string> last = {"Dupont", "dupont", "Durand", "Éluard", "Martin", "Lefèvre",
                                               "Lefevre", "Moreau", "Roux", "Ângelo", ""};
        const std::vector<std::string> companies = {"", "", "ACME", "Acme", "Bâtiments Réunis", "Zèbre & Cie",
                                                    "Orange"};
        // The fixed seed and plain modulo draws give the same contacts on every run. The draws
        // depend on their order, so adding or moving one changes all the values after it.
        std::mt19937 random(52);
        const auto pick = [&](const std::vector<std::string>& list) { return list[random() % list.size()]; };
        std::vector<std::map<std::string, Variant>> rows;
        for (int i = 0; i < kContacts; ++i) {
            TContactRow row;
            row.NombrePropio = pick(first);
            row.Apellido1 = pick(last);
            // One contact in three draws a second surname, and that draw can still be the empty
            // entry of the list.
            row.Apellido2 = random() % 3 == 0 ? pick(last) : "";
            row.Nombre = row.NombrePropio + (row.NombrePropio.empty() ? "" : " ") + row.Apellido1;
            // Reached only when first name and surname are both empty, so NOMBRE is never NULL.
            if (row.Nombre.empty()) row.Nombre = "Sans nom";
            row.Empresa = pick(companies);
            // A quarter have no code and the rest share C0 to C399, so 2500 contacts give many
            // equal keys. Codes sort as text: C10 comes before C2.
            row.Codigo = random() % 4 == 0 ? "" : "C" + std::to_string(random() % 400);
            const int group = static_cast<int>(random() % 16);
            if (group < 15) row.Grupo = group;  // 0: no such group; 15: none
            row.Tipo = static_cast<int>(random() % 4);
            row.Emergencia = random() % 5 == 0;
            row.Atributos.assign(256, '0');
            // Each of the three rounds has an even chance of setting one of the first 20
            // positions. Two rounds may hit the same one, so a contact ends with zero to three
            // ones.
            for (int k = 0; k < 3; ++k)
                if (random() % 2 == 0) row.Atributos[random() % 20] = '1';
            contacts_.push_back(row);
            std::map<std::string, Variant> values{{"NOMBRE", row.Nombre},
                                                  {"pTipoContacto", row.Tipo},
                                                  {"FEMERGENCIA", row.Emergencia},
                                                  {"ATRIBUTOS", row.Atributos}};
            // Empty texts are left out of the engine's row, as Quote turns them into NULL for
            // SQLite. Both sides must agree here, because NULL and text sort and match
            // differently.
            for (const auto& [field, text] : {std::pair{"Empresa", row.Empresa}, {"sNombrePropio", row.NombrePropio},
                                              {"sApellido1", row.Apellido1}, {"sApellido2", row.Apellido2},
                                              {"sCodigo", row.Codigo}})
                if (!text.empty()) values[field] = text;
            if (row.Grupo) values["PGRUPO"] = *row.Grupo;
            rows.push_back(values);
        }
        // keys[i] is taken as the key of contacts_[i], so this relies on Insert returning one key
        // per row in the order of rows.
        const std::vector<int> keys = Insert("BdDirecc", rows);
        Exec("begin");
        for (std::size_t i = 0; i < contacts_.size(); ++i) {
            TContactRow& row = contacts_[i];
            // SQLite receives the engine's own key, which lets Compare match rows by IdRegistro
            // alone.
            row.Id = keys[i];
            Exec("insert into direcc values (" + std::to_string(row.Id) + ", " + Quote(row.Nombre) + ", " +
                 Quote(row.Empresa) + ", " + Quote(row.NombrePropio) + ", " + Quote(row.Apellido1) + ", " +
                 Quote(row.Apellido2) + ", " + Quote(row.Codigo) + ", " +
                 (row.Grupo ? std::to_string(*row.Grupo) : "NULL") + ", " + std::to_string(row.Tipo) + ", " +
                 (row.Emergencia ? "1" : "0") + ", " + Quote(row.Atributos) + ")");
        }
        Exec("commit");
    }

    // The engine's where-clause in SQLite's words.
    static std::string ForSqlite(std::string where) {
        where = std::regex_replace(where, std::regex(R"(SUBSTRING\((\w+) FROM (\d+) FOR (\d+)\))"), "substr($1, $2, $3)");
        where = std::regex_replace(where, std::regex(R"(= True)"), "= 1");
        return where;
    }

    // The index is the engine's order number, so the list needs an entry for each value below
    // Direcciones::kOrderCount, in the same sequence. The first order sorts by the group's number,
    // not its name.
    static std::string SqliteOrder(int order) {
        static const char* orders[] = {
            "pGrupo, NOMBRE collate FRNOCASE",
            "NOMBRE collate FRNOCASE",
            "Empresa collate FRNOCASE, NOMBRE collate FRNOCASE",
            "sNombrePropio collate FRNOCASE, sApellido1 collate FRNOCASE, sApellido2 collate FRNOCASE",
            "sApellido1 collate FRNOCASE, sNombrePropio collate FRNOCASE",
            "sApellido2 collate FRNOCASE, sNombrePropio collate FRNOCASE",
            "sCodigo collate FRNOCASE",
        };
        return orders[order];
    }

    // SQLite's rows: each id with the rank of its order keys.
    std::vector<std::pair<int, int>> SqliteRows(const std::string& where, const std::string& groupIds, int order) {
        // Rows with equal keys share a rank and the ranks have no gaps: Eric, zoé, Zoe get 1, 2,
        // 2. The constant condition lets either filter below be appended with "and".
        std::string sql = "select IdRegistro, dense_rank() over (order by " + SqliteOrder(order) +
                          ") from direcc where 1";
        // The parentheses keep an "or" inside the where-clause from taking in the group condition
        // that follows.
        if (!where.empty()) sql += " and (" + ForSqlite(where) + ")";
        if (!groupIds.empty()) sql += " and pGrupo in (" + groupIds + ")";
        sql += " order by " + SqliteOrder(order);
        sqlite3_stmt* statement = nullptr;
        // A non-fatal check, since fatal ones need a void function. If preparing fails, the
        // statement stays null, the loop ends at once and an empty list is returned.
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        std::vector<std::pair<int, int>> rows;
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows.emplace_back(sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1));
        sqlite3_finalize(statement);
        return rows;
    }

    // The ids of the group and every group below it, by a recursive query.
    std::string SqliteSubtree(int group) {
        // The walk starts from the number itself, so the group is part of its own subtree: 1 gives
        // 1, 3, 5 and 6, while 14 gives only 14. "union" drops ids already found, which would also
        // end a cycle of parents.
        const std::string sql = "with recursive sub(id) as (select " + std::to_string(group) +
                                " union select g.IdGrupo from grupos g join sub on g.pPadre = sub.id)"
                                " select group_concat(id) from sub";
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
        std::string ids;
        if (sqlite3_step(statement) == SQLITE_ROW)
            ids = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return ids;
    }

    std::vector<int> EngineIds(const std::string& where, int order, const std::string& groupFilter) {
        TDataSet& query = Data("QryDireccion");
        // The query object is reused from case to case, so the previous group filter is switched
        // off before the rebuild and the new one set only once the query is open.
        query.SetFiltered(false);
        Module->RebuildContactsQuery(query, order, where, true);
        if (!query.Active()) query.Open();
        query.SetFilter(groupFilter);
        query.SetFiltered(!groupFilter.empty());
        std::vector<int> ids;
        for (query.First(); !query.Eof(); query.Next()) ids.push_back(query.FieldByName("IdRegistro")->AsInteger());
        return ids;
    }

    // A linear search, affordable because it runs only while a failure message is being written.
    std::string Describe(int id) const {
        for (const TContactRow& row : contacts_)
            if (row.Id == id)
                return row.Empresa + "/" + row.NombrePropio + "/" + row.Apellido1 + "/" + row.Apellido2 + "/" +
                       row.Nombre;
        return "?";
    }

    // Same ids, and in the engine's sequence the ranks never go down.
    void Compare(const std::string& name, const std::vector<int>& engine,
                 const std::vector<std::pair<int, int>>& sqlite) {
        // The loop below looks only at the engine's ids, so a row that SQLite has and the engine
        // lacks shows up here, in the count.
        ASSERT_EQ(engine.size(), sqlite.size()) << name;
        std::map<int, int> rank;
        for (const auto& [id, r] : sqlite) rank[id] = r;
        // dense_rank starts at 1, so the first row always passes and the message below never reads
        // engine[i - 1] at i = 0.
        int last = 0;
        for (std::size_t i = 0; i < engine.size(); ++i) {
            auto found = rank.find(engine[i]);
            ASSERT_NE(found, rank.end()) << name << ": the engine lists " << engine[i];
            // Equal ranks may come in any sequence: 1, 2, 2, 3 passes, while 1, 3, 2 fails at row
            // 2.
            ASSERT_GE(found->second, last) << name << ": row " << i << " (IdRegistro " << engine[i]
                                           << ") comes out of order after " << Describe(engine[i - 1]) << " | "
                                           << Describe(engine[i]);
            last = found->second;
        }
    }

    sqlite3* db_ = nullptr;
    // Filled by MakeGroups and read again by the test to build the group tree, so the tree and
    // SQLite's table describe the same groups.
    std::vector<std::tuple<int, std::string, std::optional<int>>> groups_;
    std::vector<TContactRow> contacts_;
};

// Both sides get the same where-clause, but the group condition takes two routes: a filter on the
// engine's open dataset, and a list of ids inside SQLite's query.
TEST_F(TContactFiltersDifferential, EveryOrderUnderEveryFilterCombination) {
    using Direcciones::TContactFilters;
    const std::string someCategories = PedirFiltro::BuildCategoryCondition({2, 7}, false, false);
    const std::string allCategories = PedirFiltro::BuildCategoryCondition({2, 7}, true, false);
    const std::string noCategory = PedirFiltro::BuildCategoryCondition({5}, false, true);
    // Members not named keep their defaults. The combined filter has to stay last, since the
    // closing check compares against filters.back().
    const std::vector<std::pair<std::string, TContactFilters>> filters = {
        {"none", {}},
        {"type 0", {.TypeIndex = 0}},
        {"type 2", {.TypeIndex = 2}},
        {"condition", {.Condition = "Upper(Nombre) like '%MAR%'"}},
        {"categories or", {.Categories = someCategories}},
        {"categories and", {.Categories = allCategories}},
        {"categories not", {.Categories = noCategory}},
        {"emergency", {.Emergency = true}},
        {"all four",
         {.TypeIndex = 1, .Condition = "Upper(Nombre) like '%O%'", .Categories = someCategories, .Emergency = true}},
    };
    struct TGroupCase {
        const char* Name;
        int Group;
        bool Hierarchical;
    };
    // A Group of -1 means no group condition. Group 4 shares its name with group 3, so a filter
    // that went by name would bring in the wrong contacts.
    const TGroupCase groupCases[] = {{"no group", -1, false},   {"Travail alone", 1, false},
                                     {"Travail and below", 1, true}, {"Famille's Amis and below", 4, true},
                                     {"Sport and below", 9, true},   {"orphan", 14, true}};

    const Direcciones::TGroupTree tree(
        [&] {
            std::vector<Direcciones::TGroupRow> rows;
            for (const auto& [id, name, parent] : groups_) rows.push_back({.IdGrupo = id, .Grupo = name, .Parent = parent});
            return rows;
        }(),
        false);
    for (const auto& [filterName, filter] : filters) {
        const std::string where = filter.BuildWhereClause();
        for (const TGroupCase& groupCase : groupCases) {
            const std::string engineGroup = Direcciones::GroupFilterText(
                groupCase.Group, groupCase.Hierarchical,
                [&](int id) { return Module->BuildGroupSubtreeFilter(tree, 2, id); });
            std::string sqliteGroup;
            // For -1 the text stays empty and SqliteRows adds no group condition.
            if (groupCase.Group >= 0)
                sqliteGroup = groupCase.Hierarchical ? SqliteSubtree(groupCase.Group) : std::to_string(groupCase.Group);
            for (int order = 0; order < Direcciones::kOrderCount; ++order) {
                // The group filter is applied to every order only without a where-clause, to keep the run short.
                if (groupCase.Group >= 0 && !where.empty() && order != 1) continue;
                const std::string name = filterName + ", " + groupCase.Name + ", order " + std::to_string(order);
                // A fatal failure inside Compare leaves only Compare, so the remaining
                // combinations still run and each reports under its own name.
                Compare(name, EngineIds(where, order, engineGroup), SqliteRows(where, sqliteGroup, order));
            }
        }
    }
    // The last round ran the last filter together with a group, so this also shows that the group
    // filter is kept apart from the stored where-clause.
    EXPECT_EQ(Module->CurrentContactFilter, filters.back().second.BuildWhereClause())
        << "the where-clause stays the query's current one";
}

}  // namespace
}  // namespace vesora::testing

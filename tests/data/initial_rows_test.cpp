// The starting rows built into the program: their text form, their checks
// against the schema, and what the shipped rows must hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "data/initial_rows.h"
#include "platform/os/exceptions.h"

namespace vesora {
namespace {

// Gives a reference into all, so the caller must keep that vector alive while using the result.
// When the table is missing the test is marked as failed but goes on: the static empty entry gives
// callers something valid to read, with no columns and no rows.
const TInitialRows& RowsOf(const std::vector<TInitialRows>& all, const std::string& table) {
    for (const TInitialRows& rows : all)
        if (rows.Table == table) return rows;
    static const TInitialRows none;
    ADD_FAILURE() << "no starting rows for " << table;
    return none;
}

// Turns one column into plain strings, in row order, so that lists can be compared whole. A null
// value becomes "<NULL>", which tells it from an empty text. The name must be one of the entry's
// columns; with the empty entry RowsOf falls back to, there is no row to index and the result is
// empty.
std::vector<std::string> Column(const TInitialRows& rows, const std::string& name) {
    const auto at = std::find(rows.Columns.begin(), rows.Columns.end(), name) - rows.Columns.begin();
    std::vector<std::string> values;
    for (const auto& row : rows.Rows) values.push_back(row[static_cast<std::size_t>(at)].value_or("<NULL>"));
    return values;
}

TEST(InitialRowsTest, ReadsTheTextForm) {
    const TInitialRows rows = InitialRows::Parse("BdComodines",
                                                 "# a comment\r\n"
                                                 "\n"
                                                 "sComodin\tmValor\tfPredefinido\r\n"
                                                 "A\tline one\\nline two\\ttab \\\\ slash\tTrue\n"
                                                 "B\t\\N\tFalse");
    // The comment and the blank line are passed over before the header is read, and the \r of the
    // header line is no part of the last column's name.
    ASSERT_EQ(rows.Columns, (std::vector<std::string>{"sComodin", "mValor", "fPredefinido"}));
    ASSERT_EQ(rows.Rows.size(), 2u);
    EXPECT_EQ(rows.Rows[0][1], "line one\nline two\ttab \\ slash");
    // \N alone in a field is null, not a text of two characters.
    EXPECT_EQ(rows.Rows[1][1], std::nullopt);
    EXPECT_EQ(rows.Rows[1][2], "False");
    EXPECT_NO_THROW(InitialRows::Check(rows));
}

TEST(InitialRowsTest, RefusesRowsThatDoNotFitTheirTable) {
    struct TCase {
        const char* Table;
        const char* Text;
        const char* Fault;  // a part of the message
    } cases[] = {
        {"BdPaises", "Pais\nFrance\tItalie\n", "ligne 2"},
        {"BdPaises", "Pais\nFr\\xance\n", "\\x"},
        {"BdPaises", "Pays\nFrance\n", "Pays"},
        {"BdInconnue", "Pais\nFrance\n", "BdInconnue"},
        // 25 bytes fit, 26 do not (the "é" takes two).
        {"BdPaises", "Pais\nRépublique centrafricaine\n", "dépasse 25"},
        {"BdComodines", "sComodin\tfPredefinido\nX\tOui\n", "fPredefinido"},
        {"BdCategorias", "IdRegistro\tCategoria\ndeux\tAmis\n", "IdRegistro"},
        {"BdPaises", "IdRegistro\tPais\n7\tFrance\n", "IdRegistro"},
        {"BdDirecc", "NOMBRE\n\\N\n", "obligatoire"},
        {"BdPaises", "Pais\nFran\xC3\n", "Pais"},
    };
    for (const TCase& c : cases) {
        // Parse and Check share one try, so a refusal by either counts. An accepted text is
        // recorded as a failure without ending the loop, and the remaining cases still run.
        try {
            InitialRows::Check(InitialRows::Parse(c.Table, c.Text));
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const Exception& error) {
            // Only a part of the message is compared: enough to see that it names the line,
            // column, table or limit at fault, while the rest of its wording stays free.
            EXPECT_NE(std::string(error.what()).find(c.Fault), std::string::npos) << error.what();
        }
    }
    // The other side of the limit: 11 bytes for "République", 1 for the space and 13 for
    // "centrafricain" make exactly 25.
    EXPECT_NO_THROW(InitialRows::Check(InitialRows::Parse("BdPaises", "Pais\nRépublique centrafricain\n")));
}

TEST(InitialRowsTest, ShipsTheFrenchListsAUserExpects) {
    const std::vector<TInitialRows> all = InitialRows::All();  // every row checked against its field
    // The comparison is exact both ways: a table added to the shipped rows fails here just as a
    // missing one does, so this list has to follow the program's.
    std::set<std::string> tables;
    for (const TInitialRows& rows : all) tables.insert(rows.Table);
    EXPECT_EQ(tables, (std::set<std::string>{"BdCategorias", "BdComodines", "BdDireccSaludos", "BdDireccSufijos",
                                             "BdEventosImg", "BdFichasGrupos", "BdHistorialGrupos", "BdPaises"}));
    // A history note and a card need a group: a fresh directory has one of each.
    for (const char* groups : {"BdFichasGrupos", "BdHistorialGrupos"}) {
        EXPECT_EQ(Column(RowsOf(all, groups), "Grupo"), std::vector<std::string>{"G\u00E9n\u00E9ral"}) << groups;
        // Values are held as text, hence "1" and not a number. Comparing with a vector of one
        // element also proves that the table ships a single row.
        EXPECT_EQ(Column(RowsOf(all, groups), "IdGrupo"), std::vector<std::string>{"1"}) << groups;
    }

    const std::vector<std::string> countries = Column(RowsOf(all, "BdPaises"), "Pais");
    EXPECT_GT(countries.size(), 190u);
    for (const char* country : {"France", "Belgique", "Suisse", "Canada", "Côte d'Ivoire", "États-Unis"})
        EXPECT_NE(std::find(countries.begin(), countries.end(), country), countries.end()) << country;
    // A set drops repeats, so equal sizes mean that no country is listed twice.
    EXPECT_EQ(std::set<std::string>(countries.begin(), countries.end()).size(), countries.size());

    const TInitialRows& categories = RowsOf(all, "BdCategorias");
    std::set<int> ids;
    // std::stoi throws on a text that does not begin with a number, the "<NULL>" of a missing id
    // included, and that fails the test.
    for (const std::string& id : Column(categories, "IdRegistro")) ids.insert(std::stoi(id));
    EXPECT_EQ(ids.size(), categories.Rows.size());
    EXPECT_GE(*ids.begin(), 1);
    // The set is sorted, so its first and last elements bound all the ids: they must lie from 1 to
    // 256.
    EXPECT_LE(*ids.rbegin(), 256);

    EXPECT_FALSE(RowsOf(all, "BdDireccSaludos").Rows.empty());
    EXPECT_FALSE(RowsOf(all, "BdDireccSufijos").Rows.empty());
    EXPECT_FALSE(RowsOf(all, "BdEventosImg").Rows.empty());
}

TEST(InitialRowsTest, ShipsTheWildcardsThatMessagesUse) {
    const std::vector<TInitialRows> all = InitialRows::All();
    const TInitialRows& wildcards = RowsOf(all, "BdComodines");
    const std::vector<std::string> names = Column(wildcards, "sComodin");
    const std::vector<std::string> values = Column(wildcards, "mValor");
    const std::vector<std::string> predefined = Column(wildcards, "fPredefinido");
    // Gives the row of a wildcard, or names.size() when it is absent. The three columns come from
    // the same rows in the same order, so one index serves them all.
    auto find = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    // The names the composition gives a meaning of its own, and those bound to a contact field.
    for (const char* name : {"DAY", "WEEKDAY", "MONTH", "MONTHNAME", "YEAR", "DATE", "LONGDATE", "TIME", "FIRSTNAME",
                             "NAME", "PHONE", "EMAIL"}) {
        const std::size_t at = find(name);
        // ASSERT and not EXPECT: an absent name gives an index past the end, which the next lines
        // must not use.
        ASSERT_LT(at, names.size()) << name;
        EXPECT_EQ(predefined[at], "True") << name;
        EXPECT_FALSE(values[at].empty()) << name;
    }
    // These four were among the names checked above, so find gives a valid row here. Their values
    // open with a bracket, unlike a plain text.
    for (const char* name : {"FIRSTNAME", "NAME", "PHONE", "EMAIL"})
        EXPECT_EQ(values[find(name)].front(), '[') << name;
    // The user's own details: rows the user may change.
    for (const char* name : {"MYCOMPANY", "MYEMAIL", "MYWEB"}) {
        ASSERT_LT(find(name), names.size()) << name;
        EXPECT_EQ(predefined[find(name)], "False") << name;
    }
    // find stops at the first match, so a repeated name would hide its second row from the checks
    // above.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

}  // namespace
}  // namespace vesora

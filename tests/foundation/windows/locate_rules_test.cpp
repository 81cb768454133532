// The locate dialog's texts: the query as the clauses go, and typed text
// that stays data, proven by the engine's own filter evaluation over a few
// rows: each typed text finds exactly the rows that contain it.
#include <gtest/gtest.h>

#include "evaluation_rig.h"
#include "foundation/windows/locate_rules.h"

namespace vesora {
namespace {

using namespace LocalizarRegistro;

// Checks the SQL lines and the filter text built from a request and the typed text, first as exact
// strings and then by what they match. In the matching tests the rig compiles FilterText's result,
// and the compiled tree is evaluated again after each row's value is set in the rig's field. A
// change to quoting or escaping must therefore hold both as text and in evaluation.
TEST(LocateRules, QueryLines) {
    TLocateRequest request{"BdDirecc", "IdRegistro", "sNombre", "", "", true};
    EXPECT_EQ(QueryLines(request), (std::vector<std::string>{"select IdRegistro, sNombre from \"BdDirecc\"",
                                                            "order by sNombre NOCASE"}));
    // The delay is 200 for the plain request and 500 once ExtraWhere is set, as the later check
    // shows.
    EXPECT_EQ(TypingDelay(request), 200);
    request.ExtraWhere = "fActivo = True";
    // ExtraWhere stands in parentheses so that an "or" inside it cannot undo the typed condition.
    // It also turns the field list into *. Both sides of the like are in upper case, so "dup"
    // would find "Dupont".
    EXPECT_EQ(QueryLines(request, "dup"),
              (std::vector<std::string>{"select * from \"BdDirecc\"",
                                        "where (fActivo = True) and upper(sNombre) like '%DUP%' escape '\\'",
                                        "order by sNombre NOCASE"}));
    EXPECT_EQ(TypingDelay(request), 500);
    // A table name that already carries its quotes gets no second pair; the final false goes with
    // a field that is not text, hence the cast.
    TLocateRequest number{"\"\\memory\\Bd1\"", "IdRegistro", "Num", "", "", false};
    EXPECT_EQ(QueryLines(number, "12"),
              (std::vector<std::string>{"select IdRegistro, Num from \"\\memory\\Bd1\"",
                                        "where upper(cast (Num as char(15))) like '%12%' escape '\\'",
                                        "order by Num NOCASE"}));
    EXPECT_EQ(FilterText(number, ""), "");
    number.Filter = "Num > 0";
    // Both conditions get parentheses when joined; with nothing typed, the filter is passed on as
    // given.
    EXPECT_EQ(FilterText(number, "1"), "(Upper(cast (Num as char(15))) like '%1%' escape '\\') and (Num > 0)");
    EXPECT_EQ(FilterText(number, ""), "Num > 0");
}

TEST(LocateRules, TypedTextFindsExactlyTheRowsHoldingIt) {
    // Near twins expose a wrong match: "500" would turn up for "50%" if the percent sign acted as
    // a wildcard, and "axb" for "a_b". "lete" and "garcon" show that accents count.
    const std::vector<std::string> rows = {"l'été",  "L'ÉTÉ indien", "lete",   "50%",    "500",
                                           "a_b",    "axb",          "x' or 1=1 --", "x",   "back\\slash",
                                           "backslash", "Le Garçon", "garcon"};
    using namespace std::string_literals;
    // The s suffix keeps the text after a NUL in the string. In these cases control characters act
    // like blanks trimmed at the ends: the tab matches the space in "L'ÉTÉ indien", a lone NUL
    // finds every row as empty text would, and a NUL inside the word does not vanish to give
    // "garçon".
    struct {
        std::string typed;
        std::vector<std::string> found;
    } cases[] = {
        {"l'été", {"l'été", "L'ÉTÉ indien"}},
        {"50%", {"50%"}},
        {"a_b", {"a_b"}},
        {"x' or 1=1 --", {"x' or 1=1 --"}},
        {"\\", {"back\\slash"}},
        {"%", {"50%"}},
        {"_", {"a_b"}},
        {"garçon", {"Le Garçon"}},
        // Pasted text: a line break, a tab or a NUL never reaches the
        // statement (where a quoted value cannot hold it).
        {"garçon\r\n", {"Le Garçon"}},
        {"\nl'été\tindien", {"L'ÉTÉ indien"}},
        {"gar\0çon"s, {}},
        {"\0"s, {"l'été", "L'ÉTÉ indien", "lete", "50%", "500", "a_b", "axb", "x' or 1=1 --", "x", "back\\slash",
                  "backslash", "Le Garçon", "garcon"}},
    };
    TLocateRequest request{"T", "i", "s", "", "", true};
    testing::TRig rig;
    for (const auto& c : cases) {
        const std::string filter = FilterText(request, c.typed);
        TExpTree tree = rig.Compile(filter);
        // Whole vectors are compared, so the expected texts must stand in the order of rows.
        std::vector<std::string> found;
        for (const auto& row : rows) {
            rig.SetText("s", row);
            if (rig.Holds(*tree)) found.push_back(row);
        }
        EXPECT_EQ(found, c.found) << c.typed << " -> " << filter;
    }
}

TEST(LocateRules, ANumberIsSearchedThroughItsText) {
    TLocateRequest request{"T", "ai", "i", "", "", false};
    testing::TRig rig;
    TExpTree tree = rig.Compile(FilterText(request, "12"));
    std::vector<int> found;
    // 21 and 1 do not hold the digits 12 in sequence, while -12 does once it is text.
    for (int value : {1200, 312, 21, 1, 120, -12}) {
        rig.Set<int32_t>("i", value);
        if (rig.Holds(*tree)) found.push_back(value);
    }
    EXPECT_EQ(found, (std::vector<int>{1200, 312, 120, -12}));
}

}  // namespace
}  // namespace vesora

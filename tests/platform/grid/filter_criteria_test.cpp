// Filter criteria: the texts they give (field names from the view's columns
// only, every value a literal, the user's wildcards escaped), their test in
// memory beside those texts, and "like" patterns.
#include <gtest/gtest.h>

#include "platform/grid/filter_criteria.h"
#include "platform/os/date_time.h"

namespace vesora::grid {
namespace {

// Leaves the fourth member, the display text, empty. Operators that take no operand, such as Blank
// or Today, rely on the default empty list of values.
TFilterCondition Condition(const std::string& column, TFilterOperator op, std::vector<Variant> values = {}) {
    return {column, op, std::move(values), {}};
}

// Wraps a single condition as the only root item. The leading false marks the item as a plain
// condition, not a group, and Root keeps its default, which joins several items with "and".
TFilterCriteria One(TFilterCondition condition) {
    TFilterCriteria criteria;
    criteria.Items.push_back({false, std::move(condition)});
    return criteria;
}

// Columns "Ville" (text), "Age" (integer), "Fecha" (date); "Secret" is not a column of the view.
TFilterTextContext Context(bool caseless = false) {
    TFilterTextContext context;
    // The only source of field names for the text: a column name is looked up here and is never
    // copied into the condition. The empty string means "no such column", and a condition on it is
    // then left out of the text altogether.
    context.FieldName = [](const std::string& column) -> std::string {
        if (column == "Ville") return "POBLACION";
        if (column == "Age") return "EDAD";
        if (column == "Fecha") return "Fecha";
        return "";
    };
    // The type decides how a value is written: ftInteger gives a bare 18, ftString a quoted
    // 'Paris', ftDate a quoted '2026-12-15'. Names not listed fall to ftDate, "Secret" among them,
    // but its condition is dropped for want of a field name.
    context.FieldType = [](const std::string& column) {
        if (column == "Ville") return ftString;
        if (column == "Age") return ftInteger;
        return ftDate;
    };
    context.CaseInsensitive = caseless;
    // A fixed day keeps the texts expected for Today and Past independent of the clock.
    context.Today = EncodeDate(2026, 12, 15);
    return context;
}

TEST(FilterCriteria, TextsTakeFieldNamesFromColumnsAndEveryValueAsALiteral) {
    const TDateTime day = EncodeDate(2026, 12, 15);
    // Expected is compared character by character, parentheses included. A quote inside a value is
    // doubled, so x' or 1=1 -- stays within one literal. Contains puts % on both sides and escapes
    // the user's own: 50% becomes %50\%%. The escape clause appears only when something was
    // escaped, so 'Par%' has none. Today is a half-open range, from the 15th up to but not
    // including the 16th, which takes in any time of that day.
    struct TCase {
        TFilterCriteria Criteria;
        bool Caseless;
        const char* Expected;
    } cases[] = {
        {One(Condition("Ville", TFilterOperator::Equal, {Variant("Paris")})), false, "POBLACION = 'Paris'"},
        {One(Condition("Ville", TFilterOperator::Equal, {Variant("l'Haÿ")})), false, "POBLACION = 'l''Haÿ'"},
        {One(Condition("Ville", TFilterOperator::Equal, {Variant("x' or 1=1 --")})), false,
         "POBLACION = 'x'' or 1=1 --'"},
        {One(Condition("Ville", TFilterOperator::Equal, {Variant("Paris")})), true, "Upper(POBLACION) = Upper('Paris')"},
        {One(Condition("Age", TFilterOperator::Between, {Variant(18), Variant(65)})), false, "(EDAD >= 18) and (EDAD <= 65)"},
        {One(Condition("Age", TFilterOperator::Greater, {Variant(3.5)})), false, "EDAD > 3.5"},
        {One(Condition("Ville", TFilterOperator::Contains, {Variant("50%")})), false,
         "POBLACION like '%50\\%%' escape '\\'"},
        {One(Condition("Ville", TFilterOperator::BeginsWith, {Variant("Par")})), false, "POBLACION like 'Par%'"},
        {One(Condition("Ville", TFilterOperator::NotContains, {Variant("a_b")})), false,
         "not (POBLACION like '%a\\_b%' escape '\\')"},
        {One(Condition("Ville", TFilterOperator::Blank)), false, "POBLACION = NULL"},
        {One(Condition("Ville", TFilterOperator::InList, {Variant("Lyon"), Variant("Nantes")})), false,
         "(POBLACION = 'Lyon') or (POBLACION = 'Nantes')"},
        {One(Condition("Fecha", TFilterOperator::Equal, {Variant::FromDateTime(day)})), false, "Fecha = '2026-12-15'"},
        {One(Condition("Fecha", TFilterOperator::Today)), false, "(Fecha >= '2026-12-15') and (Fecha < '2026-12-16')"},
        {One(Condition("Fecha", TFilterOperator::Past)), false, "Fecha < '2026-12-15'"},
        // A column the view does not have gives no condition at all.
        {One(Condition("Secret", TFilterOperator::Equal, {Variant("x")})), false, ""},
        // An operator without its value gives nothing either.
        {One(Condition("Age", TFilterOperator::Between, {Variant(1)})), false, ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(BuildFilterText(c.Criteria, Context(c.Caseless)), c.Expected);

    TFilterCriteria two;
    // Mixes a plain condition with a negated group under an "or" root, to show how nesting is
    // bracketed.
    two.Root = TFilterBoolOperator::Or;
    two.Items.push_back({false, Condition("Ville", TFilterOperator::Equal, {Variant("Lyon")})});
    TFilterItem group;
    group.IsGroup = true;
    group.Group = TFilterBoolOperator::And;
    group.Not = true;
    // The second condition names a column the view lacks, so it falls out of the group. The one
    // left is written without a dangling "and", yet keeps its own brackets inside those of the
    // group: not ((EDAD < 10)).
    group.Conditions = {Condition("Age", TFilterOperator::Less, {Variant(10)}),
                        Condition("Secret", TFilterOperator::Equal, {Variant(1)})};
    two.Items.push_back(group);
    EXPECT_EQ(BuildFilterText(two, Context()), "(POBLACION = 'Lyon') or (not ((EDAD < 10)))");
}

TEST(FilterCriteria, MemoryTestAgreesWithTheOperators) {
    const TDateTime today = EncodeDate(2026, 12, 15);
    // Dates count in days, so today + 0.5 is noon. That must pass as Today and must not pass as
    // Future, although it is greater than the bare date. "Vide" holds a null for the blank cases.
    std::map<std::string, Variant> record = {{"Ville", Variant("Paris")}, {"Age", Variant(40)},
                                             {"Fecha", Variant::FromDateTime(today + 0.5)}, {"Vide", Variant::Null()}};
    TFilterMatchContext context;
    // The subscript would add an empty entry for a name not in the map, so the cases keep to the
    // four columns above.
    context.Value = [&](const std::string& column) { return record[column]; };
    context.CaseInsensitive = true;
    context.Today = today;
    // A null passes Blank alone: it equals not even an empty string, and NotEqual fails for it
    // too. Between includes its bounds, so 40 lies in 40 to 65, while 41 to 65 leaves it out. A %
    // typed by the user is an ordinary character here as well, and "Paris" contains none.
    struct TCase {
        TFilterCondition Condition;
        bool Passes;
    } cases[] = {
        {Condition("Ville", TFilterOperator::Equal, {Variant("PARIS")}), true},
        {Condition("Ville", TFilterOperator::NotEqual, {Variant("Paris")}), false},
        {Condition("Ville", TFilterOperator::Contains, {Variant("ari")}), true},
        {Condition("Ville", TFilterOperator::Contains, {Variant("%")}), false},
        {Condition("Ville", TFilterOperator::EndsWith, {Variant("is")}), true},
        {Condition("Age", TFilterOperator::Between, {Variant(40), Variant(65)}), true},
        {Condition("Age", TFilterOperator::NotBetween, {Variant(41), Variant(65)}), true},
        {Condition("Age", TFilterOperator::InList, {Variant(1), Variant(40)}), true},
        {Condition("Fecha", TFilterOperator::Today), true},
        {Condition("Fecha", TFilterOperator::Yesterday), false},
        {Condition("Fecha", TFilterOperator::Future), false},
        {Condition("Vide", TFilterOperator::Blank), true},
        {Condition("Vide", TFilterOperator::Equal, {Variant("")}), false},
        {Condition("Vide", TFilterOperator::NotEqual, {Variant("x")}), false},
        {Condition("Vide", TFilterOperator::NonBlank), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FilterMatches(One(c.Condition), context), c.Passes) << OperatorCaption(c.Condition.Operator);
}

TEST(FilterCriteria, LikePatternsMatchWholeCharactersAndEscapes) {
    // % stands for any run of characters, even an empty one, and _ for exactly one. É takes two
    // bytes in UTF-8, so "_lodie" matches only if whole characters are counted, and "é%" matches
    // only if case folding reaches beyond ASCII. A backslash makes the next wildcard literal: a\%c
    // matches "a%c" but not "abc".
    struct TCase {
        const char* Text;
        const char* Pattern;
        bool Caseless;
        bool Matches;
    } cases[] = {
        {"Élodie", "é%", true, true},   {"Élodie", "é%", false, false}, {"Élodie", "_lodie", false, true},
        {"abc", "a%c", false, true},   {"abc", "a%b", false, false},   {"a%c", "a\\%c", false, true},
        {"abc", "a\\%c", false, false}, {"", "%", false, true},          {"aaab", "%a%b", false, true},
    };
    for (const TCase& c : cases) EXPECT_EQ(LikeMatches(c.Text, c.Pattern, c.Caseless), c.Matches) << c.Text << " " << c.Pattern;
}

TEST(FilterCriteria, AColumnFilterReplacesOnlyThatColumnsItems) {
    TFilterCriteria criteria = One(Condition("Ville", TFilterOperator::Equal, {Variant("Paris")}));
    criteria.Items.push_back({false, Condition("Age", TFilterOperator::Less, {Variant(3)})});
    TFilterItem lyon{false, Condition("Ville", TFilterOperator::Equal, {Variant("Lyon")})};
    // The Paris item goes and the Lyon one is added at the end, which is why the text now begins
    // with the untouched condition on Age.
    criteria.SetColumnFilter("Ville", &lyon);
    EXPECT_EQ(BuildFilterText(criteria, Context()), "(EDAD < 3) and (POBLACION = 'Lyon')");
    // A null item clears the column's filter. The lower-case name shows that columns are matched
    // without regard to case.
    criteria.SetColumnFilter("ville", nullptr);
    EXPECT_EQ(BuildFilterText(criteria, Context()), "EDAD < 3");
}

}  // namespace
}  // namespace vesora::grid

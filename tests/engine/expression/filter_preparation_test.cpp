// Filter preparation: prefix and case-insensitive comparisons, LIKE with and
// without escapes, constant folding and conversion, constants that do not
// fit the column's type, and the rearranging routines. The unprepared tree is
// the oracle: a prepared filter selects the same records, except where the
// language says otherwise (a pattern of wildcards alone selects NULLs too).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/filter_preparation.h"
#include "evaluation_rig.h"

namespace vesora::testing {
namespace {

// The spread is deliberate: three letter cases of one word tell exact from case-blind matching,
// "Sm" is shorter than the prefix "Smi", and "Smi*", "ab%cd", "a_b" and "%" hold wildcard
// characters as plain data. The expected lists below follow this order, so a name added or moved
// here changes them too.
const std::vector<const char*> Names = {"Smith", "SMITH", "smith", "Smi*", "Sm", nullptr, "ab%cd",
                                        "abc",   "a_b",   "axbz",  "%",    "b"};

// The names a prepared filter on s selects, joined by commas (NULL as "-").
std::string Selected(TRig& rig, TExpToken& filter) {
    std::string selected;
    for (const char* name : Names) {
        if (name == nullptr)
            rig.SetNull("s");
        else
            rig.SetText("s", name);
        // Evaluation leaves its answer in the root token itself, which is why the filter is taken
        // by non-const reference and read back on the next line.
        rig.Evaluate(filter);
        // A condition's value is a 16-bit integer, zero for false.
        if (ValueOf<int16_t>(filter) == 0) continue;
        if (!selected.empty()) selected += ",";
        selected += name == nullptr ? "-" : name;
    }
    return selected;
}

// Each row fixes both the form of the prepared root (kind, prefix, constant) and the names it
// selects, so a change that keeps the answers but loses the cheaper comparison still fails.
TEST(FilterPreparation, PrefixAndEscapeCases) {
    struct TCase {
        const char* Filter;
        // These are the two switches handed to Prepare. With NoPartialCompare set, the star in
        // 'Smi*' is an ordinary character: the prefix is 0, the constant stays "Smi*" and one name
        // matches instead of two.
        bool CaseInsensitive, NoPartialCompare;
        uint8_t Kind;
        // Counted in characters, not bytes: 'à%' expects 1 although "à" takes several bytes. 0
        // means that whole texts are compared.
        int Prefix;
        const char* Constant;  // the prepared right operand's text; "" when not a text
        const char* Selected;
    };
    // In "s LIKE 'ab\%%' ESCAPE '\'", as the parser sees it, the first percent sign is escaped and
    // literal and the second is the wildcard, so the constant shrinks to "ab%" with prefix 3 and
    // selects "ab%cd" but not "abc". A pattern such as '\%' has no wildcard left and stays a
    // predicate with its text untouched. The negated forms expect NULL ("-") among the selected
    // names.
    const TCase cases[] = {
        {"s = 'Smi*'", false, false, ekTextCompare, 3, "Smi", "Smith,Smi*"},
        {"s = 'Smi*'", false, true, ekTextCompare, 0, "Smi*", "Smi*"},
        {"s <> 'Smi*'", false, false, ekTextCompare, 3, "Smi", "SMITH,smith,Sm,-,ab%cd,abc,a_b,axbz,%,b"},
        {"s = '*'", false, false, ekBinaryOperator, 0, "", "Smith,SMITH,smith,Smi*,Sm,-,ab%cd,abc,a_b,axbz,%,b"},
        {"s = '***'", false, false, ekBinaryOperator, 0, "", "Smith,SMITH,smith,Smi*,Sm,-,ab%cd,abc,a_b,axbz,%,b"},
        {"s <> '*'", false, false, ekBinaryOperator, 0, "", ""},
        {"s = 'smith'", true, false, ekTextCompare, 0, "smith", "Smith,SMITH,smith"},
        {"s = 'SMI*'", true, false, ekTextCompare, 3, "SMI", "Smith,SMITH,smith,Smi*"},
        {"s = 'a*b*'", false, false, ekBinaryOperator, 0, "a*b*", ""},
        {"s LIKE 'ab%'", false, false, ekTextCompare, 2, "ab", "ab%cd,abc"},
        {"s NOT LIKE 'ab%'", false, false, ekTextCompare, 2, "ab", "Smith,SMITH,smith,Smi*,Sm,-,a_b,axbz,%,b"},
        {"s LIKE 'a_b%'", false, false, ekPredicate, 0, "a_b%", "a_b,axbz"},
        {"s LIKE '%b'", false, false, ekPredicate, 0, "%b", "a_b,b"},
        {"s LIKE 'ab\\%%' ESCAPE '\\'", false, false, ekTextCompare, 3, "ab%", "ab%cd"},
        {"s LIKE '\\%' ESCAPE '\\'", false, false, ekPredicate, 0, "\\%", "%"},
        {"s LIKE 'a!_%' ESCAPE '!'", false, false, ekPredicate, 0, "a!_%", "a_b"},
        {"s LIKE 'ab§%%' ESCAPE '§'", false, false, ekTextCompare, 3, "ab%", "ab%cd"},
        {"s LIKE 'à%' ESCAPE 'é'", false, false, ekTextCompare, 1, "à", ""},
        {"s LIKE '%'", false, false, ekBinaryOperator, 0, "", "Smith,SMITH,smith,Smi*,Sm,-,ab%cd,abc,a_b,axbz,%,b"},
        {"s NOT LIKE '%%'", false, false, ekBinaryOperator, 0, "", ""},
        {"s LIKE 'Smi' + '%'", false, false, ekTextCompare, 3, "Smi", "Smith,Smi*"},
        {"UPPER(s) = UPPER('smi*')", false, false, ekTextCompare, 3, "SMI", "Smith,SMITH,smith,Smi*"},
    };
    TRig rig;
    for (const TCase& c : cases) {
        TExpTree tree = rig.Compile(c.Filter);
        TExpTree prepared = rig.Prepare(*tree, c.CaseInsensitive, c.NoPartialCompare);
        // Prepare can give back no tree at all, so this has to stop the test before the root is
        // read.
        ASSERT_TRUE(prepared) << c.Filter;
        EXPECT_EQ(prepared->Kind, c.Kind) << c.Filter;
        // A predicate keeps the tested value in argument 0 and the pattern in argument 1, while
        // the comparison kinds keep their constant on the right.
        const TExpToken* constant = prepared->Kind == ekPredicate ? prepared->Arguments[1].get() : prepared->Right.get();
        if (prepared->Kind == ekTextCompare) {
            EXPECT_EQ(prepared->PrefixLength, c.Prefix) << c.Filter;
            // A text comparison is expected to carry the caller's switch unchanged. The last row
            // passes false and expects false, even with UPPER on both sides.
            EXPECT_EQ(prepared->CaseInsensitive, c.CaseInsensitive) << c.Filter;
            // LIKE and = both end as opEqual and NOT LIKE and <> as opNotEqual, so the negation
            // moves into the operator code. The expected code is derived from the filter's text: a
            // row with another operator would need this expression extended.
            EXPECT_EQ(prepared->Code, std::string(c.Filter).find("NOT LIKE") != std::string::npos ||
                                              std::string(c.Filter).find("<>") != std::string::npos
                                          ? opNotEqual
                                          : opEqual)
                << c.Filter;
        }
        if (*c.Constant != 0) {
            EXPECT_EQ(constant->Kind, ekConstant) << c.Filter;
            EXPECT_EQ(StringOf(*constant), c.Constant) << c.Filter;
            // The size includes the terminating zero and must shrink with the text: 'Smi*' cut to
            // "Smi" expects 4.
            EXPECT_EQ(constant->DataSize, static_cast<int32_t>(std::strlen(c.Constant)) + 1) << c.Filter;
        } else {  // TRUE compared with TRUE
            // A pattern of wildcards alone drops the column from the condition. TRUE = TRUE then
            // holds for every name, NULL included, and the negated form TRUE <> TRUE holds for
            // none.
            for (const TExpToken* operand : {prepared->Left.get(), prepared->Right.get()}) {
                ASSERT_NE(operand, nullptr) << c.Filter;
                EXPECT_EQ(TRig::Format(*operand), "TRUE") << c.Filter;
            }
        }
        EXPECT_EQ(Selected(rig, *prepared), c.Selected) << c.Filter;
    }
}

// The mark is expected when both sides go through the same case function over a plain column or
// constant. UPPER against LOWER, a bare text on one side, or a concatenation inside UPPER leaves
// it clear, and so does a single list item or range bound without the function.
TEST(FilterPreparation, CaseInsensitiveMarking) {
    struct TCase {
        const char* Filter;
        bool Marked;
    };
    const TCase cases[] = {
        {"UPPER(s) = UPPER(s2)", true},
        {"UPPER(s) = UPPER('x')", true},
        {"UPPER(s) <> LOWER('x')", false},
        {"UPPER(s || 'a') = UPPER('x')", false},
        {"s = UPPER('x')", false},
        {"UPPER(s) LIKE UPPER('a_%')", true},
        {"LOWER(s) IN (LOWER('a'), LOWER('b'))", true},
        {"LOWER(s) IN (LOWER('a'), 'b')", false},
        {"UPPER(s) BETWEEN UPPER('a') AND UPPER('b')", true},
        {"UPPER(s) NOT BETWEEN UPPER('a') AND 'b'", false},
    };
    TRig rig;
    for (const TCase& c : cases) {
        TExpTree tree = rig.Compile(c.Filter);
        // The caller's case switch is false here, so a mark can come only from the UPPER and LOWER
        // calls in the filter.
        TExpTree prepared = rig.Prepare(*tree, false, true);
        EXPECT_EQ(prepared->CaseInsensitive, c.Marked) << c.Filter;
        EXPECT_NE(prepared->Kind, ekTextCompare) << c.Filter;
    }
}

TEST(FilterPreparation, RecordIndependentPartsBecomeTypedConstants) {
    TRig rig;
    struct TCase {
        const char* Filter;
        // The type expected of the prepared right side, which is the column's and not the one the
        // constant was written in: "si > 1 + 2" folds to 3 and stores it as a small integer.
        uint8_t Type;
        // The constant as Format prints it; a BCD value is followed by a slash and its decimal
        // places, so 1 against bcd2 prints "1/2". An empty text marks a right side that must not
        // become a constant.
        const char* Value;
    };
    const TCase cases[] = {
        {"i > 1 + 2", TYPE_INTEGER, "3"},
        {"si > 1 + 2", TYPE_SMALLINT, "3"},
        {"li = 7", TYPE_LARGEINT, "7"},
        {"f = 1", TYPE_FLOAT, "1"},
        {"bcd2 > 1", TYPE_BCD, "1/2"},
        {"i < 2.0", TYPE_INTEGER, "2"},
        {"bo = 5", TYPE_BOOLEAN, "TRUE"},
        {"d < '2004-01-01'", TYPE_DATE, "2004-01-01"},
        {"ts > d2 - 1 + 1", TYPE_TIMESTAMP, ""},
        {"ts >= CAST('2004-01-02' AS DATE)", TYPE_TIMESTAMP, "2004-01-02 00:00"},
        {"d = CAST('2004-01-02 00:00' AS TIMESTAMP)", TYPE_DATE, "2004-01-02"},
        {"s = 'ab' + 'cd'", TYPE_STRING, "abcd"},
    };
    for (const TCase& c : cases) {
        TExpTree tree = rig.Compile(c.Filter);
        TExpTree prepared = rig.Prepare(*tree, false, true);
        const TExpToken& right = *prepared->Right;
        // "d2 - 1 + 1" reads a column, so it stays an expression, and the type and size checks
        // below do not apply to it.
        if (*c.Value == 0) {
            EXPECT_NE(right.Kind, ekConstant) << c.Filter << ": depends on the record";
            continue;
        }
        EXPECT_EQ(right.Kind, ekConstant) << c.Filter;
        EXPECT_EQ(right.DataType, c.Type) << c.Filter;
        // Other types must fill exactly the column's width. A text is left out because its size
        // follows its own length.
        if (c.Type != TYPE_STRING) {
            EXPECT_EQ(right.DataSize, prepared->Left->DataSize) << c.Filter;
        }
        EXPECT_FALSE(right.ConvertFailed) << c.Filter;
        EXPECT_EQ(TRig::Format(right), c.Value) << c.Filter;
    }
    // A condition of no column at all is one constant.
    TExpTree tree = rig.Compile("NOT (1 = 2)");
    TExpTree prepared = rig.Prepare(*tree);
    // Folding climbs to the root: 1 = 2 is false, NOT makes it true, and a single constant token
    // remains.
    EXPECT_EQ(prepared->Kind, ekConstant);
    EXPECT_EQ(TRig::Format(*prepared), "TRUE");
    // The tree it came from keeps its shape.
    tree = rig.Compile("i > 1 + 2 AND s LIKE 'a%'");
    // The copy is taken before Prepare runs, since the tree compared with itself afterwards could
    // not show a change made in place.
    TExpTree before(vdblb::CopyExpressionTree(tree.get()));
    prepared = rig.Prepare(*tree);
    EXPECT_TRUE(vdblb::SameExpressionTree(tree.get(), before.get()));
    // Parent links must stay inside the prepared tree. A node still pointing into the source tree
    // would be left with a dangling pointer once that tree is freed.
    EXPECT_EQ(prepared->Left->Parent, prepared.get());
    EXPECT_EQ(prepared->Right->Left->Parent, prepared->Right.get());
}

// Filters over one column and the values it takes: the prepared filter must
// select exactly the rows the unprepared one does.
struct TAgreementCase {
    const char* Column;
    std::vector<std::string> Values;  // texts of the column's values; "-" is NULL
    // These are bare pointers, so a filter text built at run time has to outlive the case that
    // refers to it.
    std::vector<const char*> Filters;
};

// Parses the value's text according to the column's type and stores it in the rig, so one table
// can hold the values of every type. A malformed number makes the std::sto functions throw.
void SetValue(TRig& rig, const std::string& column, const std::string& value) {
    const TRigColumn& c = rig.Columns[static_cast<std::size_t>(rig.Index(column))];
    // This must come before the switch, because std::stoi("-") would throw. It also means that a
    // text column cannot be given the value "-"; an empty text is stored as a text, not as NULL.
    if (value == "-") return rig.SetNull(column);
    switch (c.Type) {
        case TYPE_SMALLINT: return rig.Set<int16_t>(column, static_cast<int16_t>(std::stoi(value)));
        case TYPE_WORD: return rig.Set<uint16_t>(column, static_cast<uint16_t>(std::stoi(value)));
        case TYPE_INTEGER: return rig.Set<int32_t>(column, std::stoi(value));
        case TYPE_LARGEINT: return rig.Set<int64_t>(column, std::stoll(value));
        case TYPE_FLOAT: return rig.Set<double>(column, std::stod(value));
        // The value is passed as a whole number of ten-thousandths: "12.5" becomes 125000 and
        // "0.01" becomes 100. Rounding is needed because a decimal such as 0.01 has no exact
        // double, and cutting the product could lose one unit.
        case TYPE_BCD: return rig.SetBcd(column, std::llround(std::stod(value) * 10000), c.Scale);
        case TYPE_DATE: return rig.SetDate(column, value);
        case TYPE_TIMESTAMP: return rig.SetTimestamp(column, value);
        default: return rig.SetText(column, value);
    }
}

// Shows why a constant must not simply be forced into the column's type. 100000 clamped to a small
// integer is 32767, which would make "si = 100000" select the row holding 32767; 2.5 cut to 2
// would make "i < 2.5" miss the row holding 2.
TEST(FilterPreparation, ConstantsThatDoNotFitTheColumnAnswerEveryRowRightly) {
    // The values sit next to the limit being tested, where a clamped or cut constant would change
    // the answer: the ends of each integer range, the days around a noon timestamp, and 0 against
    // 0.00001, which two decimal places cannot hold.
    const TAgreementCase cases[] = {
        {"si",
         {"32767", "-32768", "0", "100", "-"},
         {"si = 100000", "si < 100000", "si > 100000", "si <> 100000", "si >= -40000", "si <= -40000",
          "si IN (100000, 100)", "si BETWEEN -40000 AND 40000"}},
        {"i",
         {"1", "2", "3", "-"},
         {"i < 2.5", "i = 2.5", "i > 2.5", "i <= 2.5", "i >= 2.5", "i <> 2.5", "i IN (2.5, 3)",
          "i BETWEEN 1.5 AND 2.5", "i = 2.0", "i > 5000000000"}},
        {"w", {"0", "1", "65535", "-"}, {"w > -1", "w = -1", "w < 70000", "w >= 65535.5"}},
        {"li", {"1", "-9223372036854775807", "-"}, {"li < 1e30", "li > -1e30", "li = 1.5"}},
        {"d",
         {"2004-01-01", "2004-01-02", "-"},
         {"d = CAST('2004-01-01 12:00' AS TIMESTAMP)", "d < CAST('2004-01-01 12:00' AS TIMESTAMP)",
          "d > CAST('2004-01-01 12:00' AS TIMESTAMP)", "d = CAST('2004-01-01 00:00' AS TIMESTAMP)"}},
        {"bcd2", {"0", "0.01", "-"}, {"bcd2 > 0.00001", "bcd2 = 0.00001", "bcd2 = 0.01", "bcd2 < 1e20"}},
    };
    TRig rig;
    for (const TAgreementCase& c : cases) {
        for (const char* filter : c.Filters) {
            TExpTree tree = rig.Compile(filter);
            // Prepared once and then evaluated for every value, so this also fails if an
            // evaluation changes the prepared tree.
            TExpTree prepared = rig.Prepare(*tree, false, true);
            for (const std::string& value : c.Values) {
                SetValue(rig, c.Column, value);
                EXPECT_EQ(rig.Holds(*prepared), rig.Holds(*tree)) << filter << " with " << c.Column << " = " << value;
            }
        }
    }
    // The constant that could not be converted says so and keeps its value.
    TExpTree tree = rig.Compile("si = 100000");
    TExpTree prepared = rig.Prepare(*tree);
    // The mark goes with the original value: the constant still reads 100000, not the nearest
    // small integer.
    EXPECT_TRUE(prepared->Right->ConvertFailed);
    EXPECT_EQ(TRig::Format(*prepared->Right), "100000");
    rig.Evaluate(*prepared);
    EXPECT_TRUE(prepared->Right->ConvertFailed) << "evaluation leaves constants alone";
    tree = rig.Compile("i < 2.5");
    prepared = rig.Prepare(*tree);
    // A lost fraction counts as a failure just as a value out of range does, and the constant
    // keeps its floating-point type.
    EXPECT_TRUE(prepared->Right->ConvertFailed);
    EXPECT_EQ(prepared->Right->DataType, TYPE_FLOAT);
}

// IN lists of constants are held packed once prepared; a list that holds a
// record-dependent item, or byte strings, keeps a node per item. Either way
// the prepared list selects what its tree selects.
TEST(FilterPreparation, InListsSelectWhatTheirTreesSelect) {
    const std::string longText(1500, 'x');
    // Declared outside the table because the case below keeps only its c_str() pointer; the string
    // must stay alive and unchanged until the loops end.
    const std::string longList = "s IN ('a', '" + longText + "')";
    // No expected answers are written down, because the unprepared tree supplies them. The lists
    // mix duplicates, NULL items, items outside the column's range and items with a fraction,
    // which are the places where a packed list could drift from a walk over nodes.
    const TAgreementCase cases[] = {
        {"si",
         {"0", "7", "-3", "32767", "-"},
         {"si IN (7, 7, -3)", "si NOT IN (7, 0)", "si IN (NULL, 7)", "si NOT IN (7, NULL)", "si IN (NULL)",
          "si IN (100000, 7)", "si IN (7.0, 2.5, -3)", "si NOT IN (2.5, 32767)"}},
        {"i", {"1", "2", "3", "-"}, {"i IN (1, 2.5, 3.0)", "i NOT IN (2, 2, 2)", "i IN (1, 1 + 2, -i)", "i IN (i, 2)"}},
        {"w", {"0", "65535", "-"}, {"w IN (-1, 65535)", "w NOT IN (70000, 0)"}},
        {"li", {"1", "-9223372036854775807", "-"}, {"li IN (1e30, 1, -9223372036854775807)", "li NOT IN (1.5, 1)"}},
        {"f", {"1.5", "2", "-"}, {"f IN (1.5, 2)", "f IN (2, NULL)", "f NOT IN (1, 3)"}},
        {"bcd2", {"0", "0.01", "12.5", "-"}, {"bcd2 IN (0.01, 12.50)", "bcd2 NOT IN (0.00001, 0)", "bcd2 IN (0.001)"}},
        {"d",
         {"2004-01-01", "2004-01-02", "-"},
         {"d IN (CAST('2004-01-02' AS DATE), CAST('2004-01-01 12:00' AS TIMESTAMP))",
          "d NOT IN (CAST('2004-01-01' AS DATE))"}},
        {"ts",
         {"2004-01-01 10:00:00", "2004-01-02 00:00:00", "-"},
         {"ts IN (CAST('2004-01-02' AS DATE), CAST('2004-01-01 10:00' AS TIMESTAMP))"}},
        {"s",
         {"Smith", "SMITH", "", "abc", longText, "-"},
         {"s IN ('Smith', '', 'abc')", "s NOT IN ('', NULL)", "s NOT IN ('abc', 'Smith', 'Smith')",
          "s IN ('smith', 'ABC')", "UPPER(s) IN (UPPER('smith'), UPPER('abc'))",
          longList.c_str(), "s IN ('Smith', s2)"}},
    };
    TRig rig;
    for (const bool caseInsensitive : {false, true}) {
        for (const TAgreementCase& c : cases) {
            for (const char* filter : c.Filters) {
                TExpTree tree = rig.Compile(filter);
                TExpTree prepared = rig.Prepare(*tree, caseInsensitive, true);
                // An IN list remains a predicate even when packed, and the next check relies on
                // its argument 1.
                ASSERT_EQ(prepared->Kind, ekPredicate) << filter;
                // Tells from the filter's text whether an item reads a column: ", s2", "i)" as in
                // "-i)", and "(i,". A new filter with a record-dependent item written in another
                // way needs its own pattern here, or the packing check below expects the wrong
                // form.
                const bool allConstant = std::string(filter).find(", s2") == std::string::npos &&
                                         std::string(filter).find("i)") == std::string::npos &&
                                         std::string(filter).find("(i,") == std::string::npos;
                EXPECT_EQ(vdblb::IsPackedListItems(prepared->GetArgument(1)), allConstant) << filter;
                for (const std::string& value : c.Values) {
                    SetValue(rig, c.Column, value);
                    // Set for every row so that "s IN ('Smith', s2)" has a known second item; the
                    // row "abc" matches through it.
                    rig.SetText("s2", "abc");
                    EXPECT_EQ(rig.Holds(*prepared), rig.Holds(*tree))
                        << filter << " with " << c.Column << " = " << value.substr(0, 20)
                        << (caseInsensitive ? " (case-blind)" : "");
                }
            }
        }
    }
    // Items met before a record-dependent one are nodes again, in order.
    TExpTree tree = rig.Compile("i IN (1, 2.5, i, 4)");
    TExpTree prepared = rig.Prepare(*tree);
    // The tested value takes slot 0 and the four items follow it in the order written.
    ASSERT_EQ(prepared->Arguments.size(), 5u);
    EXPECT_EQ(TRig::Format(*prepared->Arguments[1]), "1");
    // Unpacking must bring back the mark too: 2.5 has no integer form, so its node still says that
    // the conversion failed.
    EXPECT_TRUE(prepared->Arguments[2]->ConvertFailed);
    EXPECT_EQ(prepared->Arguments[3]->Kind, ekColumn);
    EXPECT_EQ(prepared->Arguments[4]->Parent, prepared.get());
    // Byte strings keep their nodes.
    tree = rig.Compile("by IN (CAST('ab' AS BYTES(4)), CAST('cd' AS BYTES(4)))");
    prepared = rig.Prepare(*tree);
    EXPECT_FALSE(vdblb::IsPackedListItems(prepared->GetArgument(1)));
}

TEST(FilterPreparation, PreparedFiltersSelectWhatTheirTreesSelect) {
    const std::vector<const char*> filters = {
        "i * 2 + 1 > 5 AND s2 IS NULL",
        "CASE WHEN i > 2 THEN 'big' WHEN i > 0 THEN 'small' ELSE 'none' END = 'small'",
        "CASE i WHEN 1 THEN 'one' ELSE 'other' END <> 'one' OR s LIKE 'S%'",
        "IF(i > 1, s, 'x') = 'Smith'",
        "COALESCE(s2, s, 'z') LIKE 'a%'",
        "NULLIF(i, 2) IS NULL",
        "UPPER(s) = 'SMITH' OR LOWER(s) LIKE 'a_%'",
        "LENGTH(s) BETWEEN 1 + 1 AND 2 * 2",
        "i IN (1, 1 + 2, -i)",
        "NOT (s = 'abc') AND NOT i = 2",
        "SUBSTRING(s FROM 2 FOR 2) = 'mi' OR POS('b' IN s) = 2",
        "-i < -1 AND +i > 0",
    };
    TRig rig;
    for (const char* filter : filters) {
        TExpTree tree = rig.Compile(filter);
        TExpTree prepared = rig.Prepare(*tree, false, true);
        // Four integers times twelve names give 48 rows for each filter. The range crosses the
        // limits used above: "i * 2 + 1 > 5" is false at 2, where the sum is exactly 5, and true
        // at 3.
        for (int i = 0; i < 4; ++i) {
            for (const char* name : Names) {
                rig.Set<int32_t>("i", i);
                if (name == nullptr)
                    rig.SetNull("s");
                else
                    rig.SetText("s", name);
                // A null name is replaced in the message because a null character pointer must not
                // be streamed.
                EXPECT_EQ(rig.Holds(*prepared), rig.Holds(*tree)) << filter << " i=" << i << " s=" << (name ? name : "-");
            }
        }
    }
}

TEST(FilterPreparation, ErrorsOfConstantsPassAndKindsWithoutPreparation) {
    TRig rig;
    TExpTree tree = rig.Compile("i > SQRT(-1)");
    // The argument does not depend on a record, so the square root is computed during preparation
    // and its error comes out of Prepare, before any row is evaluated.
    EXPECT_EQ(Failure([&] { rig.Prepare(*tree); }).Code, VDB_SQLPARSE);
    tree = rig.Compile("s = 'ab*'");
    TExpTree prepared = rig.Prepare(*tree);
    ASSERT_EQ(prepared->Kind, ekTextCompare);
    // The empty result means that there is nothing to prepare, so a caller has to test for it
    // before using the tree.
    EXPECT_FALSE(rig.Prepare(*prepared)) << "an already prepared comparison gives no tree";
}

TEST(FilterPreparation, TrailingWildcardPatterns) {
    struct TCase {
        const char* Text;
        const char* Escape;
        bool Trailing;
    };
    // The answer is true when the wildcards form one unbroken run at the end. "ab\%" ends in an
    // escaped sign and fails, "ab\%%" has a real one after it and passes, and "a%b%" fails on its
    // inner wildcard. "a_b%" passes because only the wildcard character handed in is looked for;
    // the underscore is a separate matter.
    const TCase cases[] = {
        {"", "", false},         {"%", "", true},           {"%%%", "", true},      {"ab%", "", true},
        {"ab%%", "", true},      {"a%b%", "", false},       {"%b", "", false},      {"ab", "", false},
        {"ab\\%", "\\", false}, {"ab\\%%", "\\", true},   {"a\\%b%", "\\", true}, {"\\%", "\\", false},
        {"a_b%", "", true},
        // An escape of several bytes counts whole: "à" and "é" share their first.
        {"50§%", "§", false},    {"50§%%", "§", true},      {"à%", "é", true},      {"é%", "é", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(vdblb::IsTrailingWildcardPattern(c.Text, '%', c.Escape), c.Trailing) << c.Text;
    // The wildcard is a parameter because = uses a star where LIKE uses a percent sign.
    EXPECT_TRUE(vdblb::IsTrailingWildcardPattern("Smi*", '*', ""));
}

TEST(FilterPreparation, ConvertConstantValue) {
    struct TCase {
        uint8_t From;
        double Value;  // the source as a double, stored in its type
        uint8_t To;
        uint8_t Places;
        const char* Expected;
        // True when the value lay outside the target's range and the nearest limit was stored. A
        // dropped fraction does not set it: 2.5 gives 2 and -2.5 gives -2, both unclamped, so the
        // cut is towards zero.
        bool Clamped;
    };
    const TCase cases[] = {
        {TYPE_INTEGER, 100000, TYPE_SMALLINT, 0, "32767", true},
        {TYPE_INTEGER, -100000, TYPE_SMALLINT, 0, "-32768", true},
        {TYPE_INTEGER, -1, TYPE_WORD, 0, "0", true},
        {TYPE_FLOAT, 2.5, TYPE_INTEGER, 0, "2", false},
        {TYPE_FLOAT, -2.5, TYPE_INTEGER, 0, "-2", false},
        {TYPE_FLOAT, 1e30, TYPE_LARGEINT, 0, "9223372036854775807", true},
        {TYPE_FLOAT, 5e9, TYPE_INTEGER, 0, "2147483647", true},
        {TYPE_LARGEINT, 5e9, TYPE_FLOAT, 0, "5000000000", false},
        {TYPE_FLOAT, 1.25, TYPE_BCD, 4, "1.25/4", false},
        {TYPE_INTEGER, 7, TYPE_BCD, 2, "7/2", false},
        {TYPE_INTEGER, 5, TYPE_BOOLEAN, 0, "TRUE", false},
        {TYPE_BOOLEAN, 1, TYPE_INTEGER, 0, "1", false},
    };
    for (const TCase& c : cases) {
        TExpToken source, target;
        source.DataType = c.From;
        target.DataType = c.To;
        expression_values::Store<int64_t>(source, 0);
        // The value must be stored in the width and form its type is read back with; the default
        // branch serves the floating-point rows.
        switch (c.From) {
            case TYPE_INTEGER: expression_values::Store(source, static_cast<int32_t>(c.Value)); break;
            case TYPE_LARGEINT: expression_values::Store(source, static_cast<int64_t>(c.Value)); break;
            case TYPE_BOOLEAN: expression_values::Store(source, static_cast<int16_t>(c.Value)); break;
            default: expression_values::Store(source, c.Value); break;
        }
        bool clamped = false;
        ASSERT_TRUE(vdblb::ConvertConstantValue(c.From, source.Value.get(), c.To, c.Places, target.Value.get(), clamped));
        EXPECT_EQ(TRig::Format(target), c.Expected) << int(c.From) << " " << c.Value;
        EXPECT_EQ(clamped, c.Clamped) << int(c.From) << " " << c.Value;
    }
    TExpToken source, target;
    bool clamped = false;
    // A timestamp is a count of milliseconds in a double, and a date is a count of days. The time
    // part is just over half a day, 43200000.4 of 86400000, so rounding the quotient would give
    // day 731947; the expected 731946 shows that the time is dropped.
    const double ms = 731946.0 * 86400000.0 + 43200000.4;  // noon, a fraction of a millisecond after
    expression_values::Store(source, ms);
    ASSERT_TRUE(vdblb::ConvertConstantValue(TYPE_TIMESTAMP, source.Value.get(), TYPE_DATE, 0, target.Value.get(), clamped));
    EXPECT_EQ(ValueOf<int32_t>(target), 731946);
    // Pairs with no conversion are refused through the result, not by an exception.
    EXPECT_FALSE(vdblb::ConvertConstantValue(TYPE_STRING, source.Value.get(), TYPE_INTEGER, 0, target.Value.get(), clamped));
    EXPECT_FALSE(vdblb::ConvertConstantValue(TYPE_DATE, source.Value.get(), TYPE_TIME, 0, target.Value.get(), clamped));
}

TEST(FilterPreparation, MirroringSwappingAndExchanging) {
    TRig rig;
    rig.Set<int32_t>("i", 7);
    TExpTree tree = rig.Compile("5 < i");
    // Mirroring swaps the operands and turns the operator together, so the meaning stays: with i
    // at 7, 5 < i and i > 5 both hold.
    vdblb::MirrorComparison(*tree);
    EXPECT_EQ(Shape(tree.get()), ">(i,5)") << "the sign follows the operator";
    EXPECT_EQ(tree->Code, opGreater);
    EXPECT_TRUE(rig.Holds(*tree));
    // Equality and inequality read the same from both sides, so their codes must come through
    // unchanged.
    for (const uint8_t code : {opEqual, opNotEqual}) {
        TExpToken token;
        token.Code = code;
        vdblb::MirrorOperatorCode(token);
        EXPECT_EQ(token.Code, code);
    }
    TExpToken token;
    token.Code = opLessOrEqual;
    vdblb::MirrorOperatorCode(token);
    EXPECT_EQ(token.Code, opGreaterOrEqual);

    // Two operands of one token change slots; two sub-trees of different
    // parents change parents.
    tree = rig.Compile("(i - 1 > 2) AND (i2 + 3 < 4)");
    TExpToken& left = *tree->Left;
    TExpToken& right = *tree->Right;
    // Only the operands trade places and the operator stays, so i - 1 > 2 becomes 2 > i - 1, a
    // different condition. Keeping the meaning is up to the caller, as MirrorComparison does.
    vdblb::ExchangeSubtrees(*left.Left, *left.Right);
    EXPECT_EQ(Shape(&left), ">(2,-(i,1))");
    // Taken after the first exchange, which is why the difference is now found on the right. The
    // reference stays good through the next exchange, because nodes move between slots and are not
    // copied.
    TExpToken& difference = *left.Right;
    TExpToken& sum = *right.Left;
    vdblb::ExchangeSubtrees(difference, sum);
    EXPECT_EQ(Shape(tree.get()), "AND(>(2,+(i2,3)),<(-(i,1),4))");
    // The owning slot and the parent link have to change together; a stale link would lead upward
    // into the wrong branch.
    EXPECT_EQ(difference.Parent, &right);
    EXPECT_EQ(sum.Parent, &left);
}

}  // namespace
}  // namespace vesora::testing

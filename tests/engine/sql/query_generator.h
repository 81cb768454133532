// Random SELECT statements over the tables of differential_rig.h, written
// twice: in our dialect and in SQLite's, where the two differ:
//   - TOP n after ORDER BY is LIMIT n;
//   - our "/" divides as floats, SQLite's divides integers: CAST(x AS REAL) / y;
//   - our AVG of integers divides the sum by the count as integers (truncated);
//   - x MOD y is x % y; LEFT, RIGHT, SUBSTRING, POS are substr and instr; a
//     text function whose result is empty gives NULL here (nullif);
//   - LOCALE CODE 0 (texts compare by bytes), NOJOINOPTIMIZE and
//     JOINOPTIMIZECOSTS are ours alone.
// Our comparisons are two-valued (NULL = NULL is true; a NULL text orders as
// the empty text), SQLite's are not; so, unless the generator is told that
// the data holds NULLs and the statement only meets our own engine, no
// condition, expression or ordering ever touches a column that an outer join
// may leave NULL. Texts are never empty.
//
// A statement is reproducible from its seed; its rows compare as a list when
// its ORDER BY is total (a unique key, or every column of a DISTINCT or set
// result), as a multiset otherwise.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "differential_rig.h"

namespace vesora::testing {

// A text in both dialects.
struct TSql {
    std::string Ours;
    std::string Theirs;
};

inline TSql Same(const std::string& text) { return {text, text}; }
inline TSql operator+(const TSql& a, const TSql& b) { return {a.Ours + b.Ours, a.Theirs + b.Theirs}; }
inline TSql operator+(const TSql& a, const std::string& b) { return {a.Ours + b, a.Theirs + b}; }
inline TSql operator+(const std::string& a, const TSql& b) { return {a + b.Ours, a + b.Theirs}; }

// The shapes of statements, switched on one by one as execution lands.
enum class TTier { Single, Join, Group, SetOperation, SubQuery };

inline const char* TierName(TTier tier) {
    static const char* const Names[] = {"single table", "joins", "grouping", "set operations", "IN sub-queries"};
    return Names[static_cast<int>(tier)];
}

// Whether SELECT statements execute at all; the hand-worked tables run
// when they do.
inline constexpr bool SelectExecutes = true;

// The shapes the random statements take. A shape is compared with SQLite
// and with itself when its execution gives the right rows; a shape with a
// known fault stays off, with the fault named, until it is mended, and its
// tests say so and skip.
struct TTierSwitch {
    TTier Tier;
    bool On;
};
inline constexpr TTierSwitch Tiers[] = {
    {TTier::Single, true}, {TTier::Join, true}, {TTier::Group, true}, {TTier::SetOperation, true},
    {TTier::SubQuery, true},
};

inline bool TierOn(TTier tier) {
    for (const TTierSwitch& entry : Tiers)
        if (entry.Tier == tier) return entry.On;
    return false;
}

struct TGeneratorOptions {
    bool Nulls = false;         // the data holds NULLs: only for comparing our engine with itself
    bool AllSetForms = false;   // INTERSECT ALL and EXCEPT ALL too (SQLite has neither)
    int Tables = 3;
};

struct TGeneratedQuery {
    TTier Tier = TTier::Single;
    TSql Sql;          // the whole statement, with the tail below
    bool Ordered = false;
    bool HasJoins = false;
    // For the metamorphic variants: the statement with a tail of ours
    // (NOJOINOPTIMIZE, JOINOPTIMIZECOSTS) after LOCALE CODE 0.
    std::string OursWithTail(const std::string& tail) const {
        if (tail.empty() || Tier == TTier::SetOperation) return Sql.Ours;
        return Sql.Ours + " " + tail;
    }
};

class TQueryGenerator {
public:
    TQueryGenerator(uint32_t seed, const TGeneratorOptions& options) : Random(seed), Options(options) {}

    TGeneratedQuery Make(TTier tier) {
        Nullable.assign(static_cast<std::size_t>(Options.Tables), false);
        switch (tier) {
            case TTier::Single: return MakeSingle();
            case TTier::Join: return MakeJoin();
            case TTier::Group: return MakeGroup();
            case TTier::SetOperation: return MakeSetOperation();
            case TTier::SubQuery: return MakeSubQuery();
        }
        return {};
    }

private:
    // --- Choices -------------------------------------------------------------------------------------------
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Random); }
    bool Chance(int percent) { return Pick(100) < percent; }

    std::string TableName(int t) const { return std::string(1, static_cast<char>('A' + t)); }
    bool Usable(int t) const { return Options.Nulls || !Nullable[static_cast<std::size_t>(t)]; }

    const TTestColumn& ColumnOf(TKind kind) {
        std::vector<const TTestColumn*> found;
        for (const TTestColumn& column : TestColumns())
            if (column.Kind == kind) found.push_back(&column);
        return *found[static_cast<std::size_t>(Pick(static_cast<int>(found.size())))];
    }
    const TTestColumn& AnyColumn() { return TestColumns()[static_cast<std::size_t>(Pick(7))]; }
    const TTestColumn& DataColumn() { return TestColumns()[static_cast<std::size_t>(1 + Pick(6))]; }

    static TSql Col(const std::string& table, const TTestColumn& column) { return Same(table + "." + column.Name); }

    TSql IntegerConstant() { return Same(std::to_string(Pick(7) - 2)); }
    TSql FloatConstant() { return Same(NumberLiteral((Pick(21) - 8) / 4.0)); }
    TSql TextConstant() {
        static const char* const Texts[] = {"a", "ab", "Ab", "B", "b", "abc", "x", "a%b"};
        return Same(std::string("'") + Texts[Pick(static_cast<int>(std::size(Texts)))] + "'");
    }
    static std::string NumberLiteral(double value) {
        std::string text = NumberText(value);
        if (text.find('.') == std::string::npos) text += ".0";
        return text;
    }
    std::string Operator() {
        static const char* const Operators[] = {"=", "=", "<>", "<", ">", "<=", ">="};
        return Operators[Pick(7)];
    }
    std::string OrderOperator() {
        static const char* const Operators[] = {"<", ">", "<=", ">="};
        return Operators[Pick(4)];
    }

    // --- Conditions on the rows of one table -------------------------------------------------------------
    TSql Condition(const std::string& t, int depth = 0) {
        if (depth < 2 && Chance(30)) {
            switch (Pick(3)) {
                case 0: return "(" + Condition(t, depth + 1) + " AND " + Condition(t, depth + 1) + ")";
                case 1: return "(" + Condition(t, depth + 1) + " OR " + Condition(t, depth + 1) + ")";
                default: return "NOT (" + Condition(t, depth + 1) + ")";
            }
        }
        const TTestColumn& column = DataColumn();
        const TSql c = Col(t, column);
        switch (column.Kind) {
            case TKind::Integer:
            case TKind::SmallInt:
            case TKind::LargeInt:
                switch (Pick(6)) {
                    case 0: return c + " BETWEEN " + IntegerConstant() + " AND " + IntegerConstant();
                    case 1: return c + " NOT BETWEEN " + IntegerConstant() + " AND " + IntegerConstant();
                    case 2: return c + (Chance(50) ? " IN (" : " NOT IN (") + IntegerConstant() + ", " +
                                   IntegerConstant() + ", " + IntegerConstant() + ")";
                    case 3: return c + " + " + Col(t, ColumnOf(TKind::SmallInt)) + " " + Operator() + " " +
                                   IntegerConstant();
                    case 4: return c + " " + Operator() + " " + Col(t, ColumnOf(TKind::Integer));
                    default: return c + " " + Operator() + " " + IntegerConstant();
                }
            case TKind::Float:
                if (Chance(30)) return c + " BETWEEN " + FloatConstant() + " AND " + FloatConstant();
                return c + " " + Operator() + " " + (Chance(70) ? FloatConstant() : IntegerConstant());
            case TKind::Text:
                switch (Pick(6)) {
                    case 0: return Like(c);
                    case 1: return c + (Chance(50) ? " IN (" : " NOT IN (") + TextConstant() + ", " + TextConstant() + ")";
                    case 2: return TSql{"UPPER(" + c.Ours + ")", "upper(" + c.Theirs + ")"} + " " + Operator() +
                                   " " + TextConstant();
                    case 3: return TSql{"LEFT(" + c.Ours + ", 1)", "substr(" + c.Theirs + ", 1, 1)"} + " = " +
                                   TextConstant();
                    default: return c + " " + Operator() + " " + TextConstant();
                }
            case TKind::Date:
                if (Chance(50))
                    return c + " - " + Col(t, ColumnOf(TKind::Integer)) + " " + OrderOperator() + " " +
                           Col(t, ColumnOf(TKind::Date));
                return c + " " + Operator() + " " + Col(t, ColumnOf(TKind::Date)) + " + " + IntegerConstant();
        }
        return Same("1 = 1");
    }

    // No pattern of "%" alone: as a filter it holds for NULL texts too,
    // where the evaluator's LIKE of NULL is false.
    TSql Like(const TSql& c) {
        struct TPattern {
            const char* Text;
            bool Escape;
        };
        static const TPattern Patterns[] = {{"a%", false},   {"%b", false},    {"_b", false},  {"A%", false},
                                            {"%a_b%", false}, {"a\\%%", true}, {"%\\_%", true}, {"a\\_b", true},
                                            {"__", false}};
        const TPattern& pattern = Patterns[Pick(static_cast<int>(std::size(Patterns)))];
        const std::string negation = Chance(30) ? " NOT LIKE '" : " LIKE '";
        return c + negation + pattern.Text + "'" + (pattern.Escape ? " ESCAPE '\\'" : "");
    }

    // A comparison between columns of two tables of the same kind of value.
    TSql CrossCondition(const std::string& a, const std::string& b) {
        switch (Pick(5)) {
            case 0: return Col(a, ColumnOf(TKind::Text)) + " " + Operator() + " " + Col(b, ColumnOf(TKind::Text));
            case 1: return Col(a, ColumnOf(TKind::Date)) + " " + Operator() + " " + Col(b, ColumnOf(TKind::Date));
            case 2: return Col(a, ColumnOf(TKind::Float)) + " " + Operator() + " " + Col(b, IntegralColumn());
            default: return Col(a, IntegralColumn()) + " " + Operator() + " " + Col(b, IntegralColumn());
        }
    }
    // A condition over two tables that is no comparison of their columns:
    // tested on every combined row rather than joining them (a second join
    // condition on a table already joined is refused).
    TSql ScanCondition(const std::string& a, const std::string& b) {
        switch (Pick(3)) {
            case 0: return Col(a, ColumnOf(TKind::Float)) + " - " + Col(b, ColumnOf(TKind::Float)) + " " +
                           OrderOperator() + " " + FloatConstant();
            case 1: return Col(a, ColumnOf(TKind::Text)) + " || " + Col(b, ColumnOf(TKind::Text)) + " " +
                           OrderOperator() + " " + TextConstant();
            default: return Col(a, IntegralColumn()) + " + " + Col(b, IntegralColumn()) + " " + Operator() + " " +
                            IntegerConstant();
        }
    }

    const TTestColumn& IntegralColumn() {
        static const TKind Kinds[] = {TKind::Integer, TKind::Integer, TKind::SmallInt, TKind::LargeInt};
        return ColumnOf(Kinds[Pick(4)]);
    }

    // --- Select-list items ---------------------------------------------------------------------------------
    // A column or an expression over table t; expressions only where t's
    // rows are never NULL-extended.
    TSql Item(int t, bool& plain) {
        const std::string table = TableName(t);
        plain = true;
        if (!Usable(t) || Chance(65)) return Col(table, AnyColumn());
        plain = false;
        const TSql i = Col(table, ColumnOf(TKind::Integer));
        const TSql s = Col(table, ColumnOf(TKind::SmallInt));
        const TSql l = Col(table, ColumnOf(TKind::LargeInt));
        const TSql f = Col(table, ColumnOf(TKind::Float));
        const TSql v = Col(table, ColumnOf(TKind::Text));
        const TSql d = Col(table, ColumnOf(TKind::Date));
        switch (Pick(12)) {
            case 0: return i + " + " + s;
            case 1: return l + " - " + i;
            case 2: return s + " * " + s;
            case 3: return f + " * 2 + " + i;
            case 4: return TSql{i.Ours + " / " + s.Ours, "CAST(" + i.Theirs + " AS REAL) / " + s.Theirs};
            case 5: return TSql{i.Ours + " MOD " + s.Ours, "(" + i.Theirs + " % " + s.Theirs + ")"};
            case 6: return v + " || 'x'";
            case 7: return TSql{"UPPER(" + v.Ours + ")", "upper(" + v.Theirs + ")"};
            case 8: return TSql{"LENGTH(" + v.Ours + ")", "length(" + v.Theirs + ")"};
            case 9: return TSql{"SUBSTRING(" + v.Ours + ", 2, 2)", "nullif(substr(" + v.Theirs + ", 2, 2), '')"};
            case 10: return TSql{"POS('b', " + v.Ours + ")", "instr(" + v.Theirs + ", 'b')"};
            default: return d + " + 1";
        }
    }

    // --- Statement tails -----------------------------------------------------------------------------------
    static TSql Tail(int top) {
        if (top <= 0) return {" LOCALE CODE 0", ""};
        return {" TOP " + std::to_string(top) + " LOCALE CODE 0", " LIMIT " + std::to_string(top)};
    }

    // ORDER BY the result columns in a random order with random directions.
    TSql OrderBy(std::vector<int> columns) {
        std::shuffle(columns.begin(), columns.end(), Random);
        std::string text = " ORDER BY ";
        for (std::size_t n = 0; n < columns.size(); ++n)
            text += (n == 0 ? "" : ", ") + std::to_string(columns[n]) + (Chance(40) ? " DESC" : "");
        return Same(text);
    }

    // --- Single table ------------------------------------------------------------------------------------------
    TGeneratedQuery MakeSingle() {
        TGeneratedQuery query{TTier::Single};
        const std::string t = TableName(Pick(Options.Tables));
        const bool distinct = Chance(20);
        TSql list;
        std::vector<int> plainColumns;
        int count = 0;
        if (!distinct && Chance(10)) {
            list = Same("*");
            count = 7;
            for (int c = 1; c <= 7; ++c) plainColumns.push_back(c);
        } else {
            if (!distinct) {
                list = Col(t, TestColumns()[0]);
                plainColumns.push_back(++count);
            }
            for (int n = 1 + Pick(3); n > 0; --n) {
                bool plain = true;
                const TSql item = Item(t[0] - 'A', plain);
                list = count == 0 ? item : list + ", " + item;
                ++count;
                if (plain) plainColumns.push_back(count);
            }
        }
        TSql sql = Same(distinct ? "SELECT DISTINCT " : "SELECT ") + list + " FROM " + t;
        if (Chance(80)) sql = sql + " WHERE " + Condition(t);
        int top = 0;
        // A total order: the unique id is among the columns, or every column
        // of a DISTINCT result; only plain columns, never NULL.
        const bool orderable = distinct ? static_cast<int>(plainColumns.size()) == count : !plainColumns.empty();
        if (orderable && Chance(50)) {
            std::vector<int> keys = plainColumns;
            if (!distinct) {
                keys = {1};
                for (int c : plainColumns)
                    if (c != 1 && Chance(50)) keys.insert(keys.begin(), c);
            }
            sql = sql + OrderBy(keys);
            query.Ordered = true;
            if (Chance(60)) top = 1 + Pick(5);
        }
        query.Sql = sql + Tail(top);
        return query;
    }

    // --- Joins -----------------------------------------------------------------------------------------------
    // Joins nest along their conditions (a table is positioned for the rows
    // of the table its condition names): a join to a table an outer join
    // may leave without row is a left join, and a right join follows inner
    // joins only, so that the nesting and SQL's left-to-right reading agree.
    TSql From(int tables) {
        TSql text = Same("A");
        for (int t = 1; t < tables; ++t) {
            const int partner = Pick(t);
            const bool anyNullable = std::find(Nullable.begin(), Nullable.begin() + t, true) != Nullable.begin() + t;
            int kind = Pick(3);
            if (kind == 2 && anyNullable) kind = 1;
            if (Nullable[static_cast<std::size_t>(partner)]) kind = 1;
            static const char* const Kinds[] = {" JOIN ", " LEFT OUTER JOIN ", " RIGHT OUTER JOIN "};
            const std::string p = TableName(partner);
            const std::string j = TableName(t);
            TSql on = CrossCondition(p, j);
            if (Chance(30)) on = on + " AND " + Condition(j, 2);
            if (Chance(15)) on = on + " AND " + Condition(p, 2);
            text = text + Kinds[kind] + j + " ON " + on;
            if (kind == 1) Nullable[static_cast<std::size_t>(t)] = true;
            if (kind == 2)
                for (int earlier = 0; earlier < t; ++earlier) Nullable[static_cast<std::size_t>(earlier)] = true;
        }
        return text;
    }

    // Terms of WHERE over the tables that are never NULL-extended.
    TSql JoinWhere(int tables) {
        std::vector<int> usable;
        for (int t = 0; t < tables; ++t)
            if (Usable(t)) usable.push_back(t);
        if (usable.empty()) return {};
        const int first = usable[static_cast<std::size_t>(Pick(static_cast<int>(usable.size())))];
        TSql where = Condition(TableName(first));
        if (usable.size() > 1 && Chance(40)) {
            const int second = usable[static_cast<std::size_t>(Pick(static_cast<int>(usable.size())))];
            if (second != first) where = where + " AND " + ScanCondition(TableName(first), TableName(second));
        }
        return " WHERE " + where;
    }

    TGeneratedQuery MakeJoin() {
        TGeneratedQuery query{TTier::Join};
        query.HasJoins = true;
        const int tables = Options.Tables < 3 ? 2 : 2 + Pick(2);
        TSql from;
        if (Chance(20)) {
            from = Same("A");
            for (int t = 1; t < tables; ++t) from = from + ", " + TableName(t);
            TSql where = CrossCondition("A", "B");
            if (tables == 3) where = where + " AND " + CrossCondition(Chance(50) ? "A" : "B", "C");
            if (Chance(50)) where = where + " AND " + Condition(TableName(Pick(tables)));
            from = from + " WHERE " + where;
        } else {
            from = From(tables);
            if (Chance(60)) from = from + JoinWhere(tables);
        }
        const bool outer = std::find(Nullable.begin(), Nullable.begin() + tables, true) != Nullable.begin() + tables;
        TSql list;
        int count = 0;
        std::vector<int> ids;
        const bool ordered = !outer && Chance(40);
        for (int t = 0; t < tables; ++t) {
            if (ordered) {
                list = count == 0 ? Col(TableName(t), TestColumns()[0]) : list + ", " + Col(TableName(t), TestColumns()[0]);
                ids.push_back(++count);
            }
            for (int n = Pick(3); n > 0; --n) {
                bool plain = true;
                const TSql item = Item(t, plain);
                list = count == 0 ? item : list + ", " + item;
                ++count;
            }
        }
        if (count == 0) list = Same("*");
        TSql sql = "SELECT " + list + " FROM " + from;
        int top = 0;
        if (ordered) {
            sql = sql + OrderBy(ids);
            query.Ordered = true;
            if (Chance(50)) top = 1 + Pick(6);
        }
        query.Sql = sql + Tail(top);
        return query;
    }

    // --- Grouping --------------------------------------------------------------------------------------------
    TSql Aggregate(int t, bool& integral) {
        const std::string table = TableName(t);
        integral = true;
        switch (Pick(9)) {
            case 0: return Same("COUNT(*)");
            case 1: return "COUNT(" + Col(table, AnyColumn()) + ")";
            case 2: return "SUM(" + Col(table, IntegralColumn()) + ")";
            case 3: integral = false; return "SUM(" + Col(table, ColumnOf(TKind::Float)) + ")";
            case 4: integral = false; return "MIN(" + Col(table, AnyColumn()) + ")";
            case 5: integral = false; return "MAX(" + Col(table, AnyColumn()) + ")";
            case 6: {
                integral = false;
                const TSql c = Col(table, IntegralColumn());
                return TSql{"AVG(" + c.Ours + ")", "(SUM(" + c.Theirs + ") / COUNT(" + c.Theirs + "))"};
            }
            case 7: integral = false; return "AVG(" + Col(table, ColumnOf(TKind::Float)) + ")";
            default: {
                integral = false;
                if (!Usable(t)) return "MAX(" + Col(table, ColumnOf(TKind::Integer)) + ")";
                const TSql i = Col(table, ColumnOf(TKind::Integer));
                const TSql s = Col(table, ColumnOf(TKind::SmallInt));
                if (Chance(50)) return "SUM(" + i + " + " + s + ")";
                return TSql{"SUM(" + i.Ours + ") / COUNT(*)", "CAST(SUM(" + i.Theirs + ") AS REAL) / COUNT(*)"};
            }
        }
    }

    TGeneratedQuery MakeGroup() {
        TGeneratedQuery query{TTier::Group};
        const int tables = Chance(60) ? 1 : 2;
        TSql from;
        if (tables == 1) {
            from = Same("A");
            if (Chance(70)) from = from + " WHERE " + Condition("A");
        } else {
            query.HasJoins = true;
            from = From(2);
            if (Chance(50)) from = from + JoinWhere(2);
        }
        // One aggregate over a whole table, the shape the engine may answer
        // from an index or the record count.
        if (tables == 1 && Chance(15)) {
            static const char* const Shortcuts[] = {"COUNT(*)", "MIN(A.i)", "MAX(A.v)", "MIN(A.f)", "MAX(A.d)"};
            TSql sql = Same(std::string("SELECT ") + Shortcuts[Pick(5)] + " FROM A");
            if (Chance(50)) sql = sql + " WHERE " + Condition("A");
            query.Sql = sql + Tail(0);
            return query;
        }
        TSql list;
        int keys = Chance(25) ? 0 : 1 + Pick(2);
        bool keysUsable = true;
        for (int k = 0; k < keys; ++k) {
            const int t = Pick(tables);
            keysUsable = keysUsable && Usable(t);
            list = k == 0 ? Col(TableName(t), AnyColumn()) : list + ", " + Col(TableName(t), AnyColumn());
        }
        std::vector<TSql> aggregates;
        std::vector<bool> integral;
        for (int n = 1 + Pick(3); n > 0; --n) {
            bool isIntegral = false;
            aggregates.push_back(Aggregate(Pick(tables), isIntegral));
            integral.push_back(isIntegral);
            list = list.Ours.empty() ? aggregates.back() : list + ", " + aggregates.back();
        }
        TSql sql = "SELECT " + list + " FROM " + from;
        if (keys > 0) {
            std::string by = " GROUP BY 1";
            if (keys == 2) by += ", 2";
            sql = sql + by;
        }
        // HAVING (which needs GROUP BY here) over an aggregate of the list
        // whose value is an integer: only > and <, false for NULL in both
        // dialects.
        for (std::size_t a = 0; a < aggregates.size(); ++a)
            if (keys > 0 && integral[a] && Chance(40)) {
                sql = sql + " HAVING " + aggregates[a] + (Chance(50) ? " > " : " < ") + IntegerConstant();
                break;
            }
        int top = 0;
        if (keys > 0 && keysUsable && Chance(50)) {
            std::vector<int> columns;
            for (int k = 1; k <= keys; ++k) columns.push_back(k);
            sql = sql + OrderBy(columns);
            query.Ordered = true;
            if (Chance(50)) top = 1 + Pick(4);
        }
        query.Sql = sql + Tail(top);
        return query;
    }

    // --- Set operations --------------------------------------------------------------------------------------
    TGeneratedQuery MakeSetOperation() {
        TGeneratedQuery query{TTier::SetOperation};
        // Column classes by position; each member picks a column of the class.
        enum TClass { Small, Large, Real, Text, Day };
        std::vector<TClass> classes;
        for (int n = 1 + Pick(2); n > 0; --n) classes.push_back(static_cast<TClass>(Pick(5)));
        auto member = [&] {
            const std::string t = TableName(Pick(Options.Tables));
            TSql list;
            for (std::size_t c = 0; c < classes.size(); ++c) {
                const TTestColumn* column = nullptr;
                switch (classes[c]) {
                    case Small: {
                        static const TKind Kinds[] = {TKind::Integer, TKind::SmallInt};
                        column = &ColumnOf(Kinds[Pick(2)]);
                        break;
                    }
                    case Large: column = &ColumnOf(TKind::LargeInt); break;
                    case Real: column = &ColumnOf(TKind::Float); break;
                    case Text: column = &ColumnOf(TKind::Text); break;
                    case Day: column = &ColumnOf(TKind::Date); break;
                }
                list = c == 0 ? Col(t, *column) : list + ", " + Col(t, *column);
            }
            TSql sql = "SELECT " + list + " FROM " + t;
            if (Chance(60)) sql = sql + " WHERE " + Condition(t, 1);
            return sql + TSql{" LOCALE CODE 0", ""};
        };
        TSql sql = member();
        for (int n = 1 + Pick(2); n > 0; --n) {
            static const char* const Forms[] = {" UNION ", " UNION ALL ", " INTERSECT ", " EXCEPT ",
                                                " INTERSECT ALL ", " EXCEPT ALL "};
            sql = sql + Forms[Pick(Options.AllSetForms ? 6 : 4)] + member();
        }
        int top = 0;
        if (Chance(40)) {
            std::vector<int> columns;
            for (std::size_t c = 1; c <= classes.size(); ++c) columns.push_back(static_cast<int>(c));
            sql = sql + OrderBy(columns);
            query.Ordered = true;
            if (Chance(60)) top = 1 + Pick(5);
            if (top > 0) sql = sql + TSql{" TOP " + std::to_string(top), " LIMIT " + std::to_string(top)};
        }
        query.Sql = sql;
        return query;
    }

    // --- IN sub-queries -------------------------------------------------------------------------------------
    TGeneratedQuery MakeSubQuery() {
        TGeneratedQuery query{TTier::SubQuery};
        const std::string outer = "A";
        const std::string inner = Chance(70) ? "B" : "C";
        static const TKind Kinds[] = {TKind::Integer, TKind::SmallInt, TKind::Text, TKind::Float, TKind::Date};
        const TKind kind = Kinds[Pick(5)];
        TSql tested = Col(outer, ColumnOf(kind));
        const TKind innerKind = kind == TKind::SmallInt ? TKind::Integer : kind == TKind::Integer ? TKind::SmallInt : kind;
        TSql sub = "SELECT " + Col(inner, ColumnOf(innerKind)) + " FROM " + inner;
        switch (Pick(3)) {
            case 0: sub = sub + " WHERE " + Condition(inner, 1); break;
            case 1: sub = sub + " WHERE " + CrossCondition(inner, outer); break;  // correlated
            default: break;
        }
        TSql where = tested + (Chance(60) ? " IN (" : " NOT IN (") + sub + ")";
        if (Chance(30)) where = where + (Chance(50) ? " AND " : " OR ") + Condition(outer, 1);
        TSql sql = "SELECT A.id, " + Col(outer, DataColumn()) + " FROM A WHERE " + where;
        int top = 0;
        if (Chance(40)) {
            sql = sql + " ORDER BY 1" + (Chance(50) ? " DESC" : "");
            query.Ordered = true;
            if (Chance(50)) top = 1 + Pick(4);
        }
        query.Sql = sql + Tail(top);
        return query;
    }

    std::mt19937 Random;
    TGeneratorOptions Options;
    std::vector<bool> Nullable;  // per table: an outer join may leave it without row
};

}  // namespace vesora::testing

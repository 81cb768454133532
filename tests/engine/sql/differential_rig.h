// The two sides of the SQL differential and metamorphic tests: the same
// small tables in a database folder of ours (once without and once with an
// index on every column) and in an SQLite database in memory, and the rows a
// statement gives on each side, as texts that compare across engines.
//
// Every table has the columns id INTEGER (a unique key), i INTEGER,
// s SMALLINT, l LARGEINT, f FLOAT (quarters only, so that sums and averages
// are exact in both), v VARCHAR(6) (ASCII, never empty: our tables store the
// empty text as NULL) and d DATE (a day number; an integer in SQLite).
// Values are drawn from small ranges so that joins and IN lists find
// partners. NULLs only when the data set is asked for them (the metamorphic
// tests, which compare our engine with itself).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/engine_error.h"
#include "sql_rig.h"

namespace vesora::testing {

// A column's kind as the tests treat it: a number of some integer type, a
// float, a text or a date.
enum class TKind { Integer, SmallInt, LargeInt, Float, Text, Date };

struct TTestColumn {
    const char* Name;
    TKind Kind;
};

inline const std::vector<TTestColumn>& TestColumns() {
    static const std::vector<TTestColumn> columns = {
        {"id", TKind::Integer}, {"i", TKind::Integer}, {"s", TKind::SmallInt}, {"l", TKind::LargeInt},
        {"f", TKind::Float},    {"v", TKind::Text},    {"d", TKind::Date}};
    return columns;
}

inline bool IsIntegral(TKind kind) {
    return kind == TKind::Integer || kind == TKind::SmallInt || kind == TKind::LargeInt;
}

// One value of a table: NULL, an integer (every integer type and dates), a
// float or a text.
using TValue = std::variant<std::monostate, int64_t, double, std::string>;

// A value as both engines' result rows are compared: numbers whose value is
// a whole number print as integers (an integer in one engine may be a float
// in the other), other floats with 17 digits, texts quoted.
inline std::string NumberText(double value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.0e15)
        return std::to_string(static_cast<int64_t>(value));
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

inline std::string ValueText(const TValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return "NULL";
    if (const auto* number = std::get_if<int64_t>(&value)) return std::to_string(*number);
    if (const auto* number = std::get_if<double>(&value)) return NumberText(*number);
    return "'" + std::get<std::string>(value) + "'";
}

// A value as a literal of both dialects (the fixtures' form too).
inline std::string LiteralText(const TValue& value) { return ValueText(value); }

inline int64_t AsInteger(const TValue& value) {
    if (const auto* number = std::get_if<double>(&value)) return static_cast<int64_t>(*number);
    return std::get<int64_t>(value);
}

inline double AsFloat(const TValue& value) {
    if (const auto* number = std::get_if<int64_t>(&value)) return static_cast<double>(*number);
    return std::get<double>(value);
}

using TResultRow = std::vector<std::string>;
using TResultRows = std::vector<TResultRow>;

inline std::string RowsText(const TResultRows& rows) {
    std::string text;
    for (const TResultRow& row : rows) {
        text += "  (";
        for (std::size_t i = 0; i < row.size(); ++i) text += (i == 0 ? "" : ", ") + row[i];
        text += ")\n";
    }
    return text.empty() ? "  (no row)\n" : text;
}

inline TResultRows SortedRows(TResultRows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows of every table of a data set.
struct TTableRows {
    std::string Name;
    std::vector<std::vector<TValue>> Rows;  // one value per column of TestColumns()
};

// How a data set is drawn.
struct TDataShape {
    int Tables = 3;       // A, B, C
    int MaxRows = 10;     // each table 0..MaxRows rows
    bool Nulls = false;   // some values NULL (never id)
};

inline std::vector<TTableRows> DrawTables(uint32_t seed, const TDataShape& shape) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    static const char* const Texts[] = {"a", "b", "ab", "Ab", "B", "a%b", "a_b", "ba", "abc", "x", "aB"};
    std::vector<TTableRows> tables;
    for (int t = 0; t < shape.Tables; ++t) {
        TTableRows table{std::string(1, static_cast<char>('A' + t)), {}};
        const int count = pick(shape.MaxRows + 1);
        for (int n = 1; n <= count; ++n) {
            std::vector<TValue> row;
            row.emplace_back(int64_t{n});
            row.emplace_back(int64_t{pick(7) - 2});
            row.emplace_back(int64_t{pick(6) - 2});
            row.emplace_back(pick(8) == 0 ? int64_t{8589934592LL + pick(3)} : int64_t{pick(7) - 2});
            row.emplace_back((pick(21) - 8) / 4.0);
            row.emplace_back(std::string(Texts[pick(static_cast<int>(std::size(Texts)))]));
            row.emplace_back(int64_t{738000 + pick(6)});
            if (shape.Nulls)
                for (std::size_t c = 1; c < row.size(); ++c)
                    if (pick(6) == 0) row[c] = std::monostate{};
            table.Rows.push_back(std::move(row));
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

// SQLite in memory with the same tables; text LIKE is case-sensitive, as ours.
class TSqliteSide {
public:
    TSqliteSide() {
        sqlite3_open(":memory:", &Db);
        Exec("PRAGMA case_sensitive_like=ON");
    }
    ~TSqliteSide() { sqlite3_close(Db); }
    TSqliteSide(const TSqliteSide&) = delete;
    TSqliteSide& operator=(const TSqliteSide&) = delete;

    void Load(const TTableRows& table) {
        Exec("CREATE TABLE " + table.Name + " (id INTEGER, i INTEGER, s INTEGER, l INTEGER, f REAL, v TEXT, d INTEGER)");
        for (const auto& row : table.Rows) {
            std::string values;
            for (const TValue& value : row) values += (values.empty() ? "" : ", ") + LiteralText(value);
            Exec("INSERT INTO " + table.Name + " VALUES (" + values + ")");
        }
    }

    // The rows of a statement; an error is the text of SQLite's message.
    std::optional<TResultRows> Rows(const std::string& sql, std::string& error) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(Db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(Db);
            return std::nullopt;
        }
        TResultRows rows;
        int code = 0;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            TResultRow row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                switch (sqlite3_column_type(statement, i)) {
                    case SQLITE_NULL: row.push_back("NULL"); break;
                    case SQLITE_INTEGER: row.push_back(std::to_string(sqlite3_column_int64(statement, i))); break;
                    case SQLITE_FLOAT: row.push_back(NumberText(sqlite3_column_double(statement, i))); break;
                    default:
                        row.push_back("'" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, i))) +
                                      "'");
                }
            }
            rows.push_back(std::move(row));
        }
        if (code != SQLITE_DONE) error = sqlite3_errmsg(Db);
        sqlite3_finalize(statement);
        if (!error.empty()) return std::nullopt;
        return rows;
    }

    // Runs a statement that changes rows: how many it changed, or nothing
    // and SQLite's message.
    std::optional<int> Changes(const std::string& sql, std::string& error) {
        char* message = nullptr;
        if (sqlite3_exec(Db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            error = message != nullptr ? message : "refused";
            sqlite3_free(message);
            return std::nullopt;
        }
        return sqlite3_changes(Db);
    }

private:
    void Exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(Db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            ADD_FAILURE() << "SQLite refused " << sql << ": " << (message != nullptr ? message : "");
            sqlite3_free(message);
        }
    }

    sqlite3* Db = nullptr;
};

// How one statement is run on our side.
struct TRunOptions {
    bool Live = false;          // ask for a live result
    int32_t MaxRowCount = -1;   // -1: no limit
};

// The same tables in a database folder of ours; indexed: a secondary index
// on every column but id, which is the primary key.
class TEngineSide {
public:
    explicit TEngineSide(bool indexed) : Indexed(indexed) {}

    void Load(const TTableRows& table) {
        std::vector<TColumnDef> columns;
        for (const TTestColumn& column : TestColumns()) columns.push_back(ColumnDef(column));
        std::vector<TIndexDesc> indexes;
        std::vector<uint16_t> primary;
        if (Indexed) {
            primary = {1};
            for (uint16_t field = 2; field <= columns.size(); ++field)
                indexes.push_back(IndexDef(std::string("By") + TestColumns()[field - 1].Name, {field}));
        }
        Rig.Table(table.Name, columns, primary, indexes);
        TDataCursor cursor(*Rig.Directory);
        cursor.SetTableName(table.Name);
        cursor.OpenCursor();
        for (const auto& row : table.Rows) {
            std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()), 0);
            for (std::size_t c = 0; c < row.size(); ++c) Store(cursor, static_cast<int32_t>(c) + 1, record, row[c]);
            cursor.AppendRecord(record.data());
        }
    }

    // The rows of a statement (hidden result fields left out), or the
    // engine error it raised as text.
    std::optional<TResultRows> Rows(const std::string& sql, std::string& error, const TRunOptions& options = {}) {
        try {
            auto statement = std::make_unique<TQueryStatement>(*Rig.Directory);
            statement->SetRequestLive(options.Live);
            statement->SetMaxRowCount(options.MaxRowCount);
            statement->PrepareStmt(sql, 1, 1);
            const TExecuteResult result = statement->ExecuteStmt({}, {});
            if (result.ResultCursor == nullptr) {
                error = "no result cursor";
                return std::nullopt;
            }
            return ReadRows(*result.ResultCursor);
        } catch (const EVdbEngineError& failure) {
            error = "engine error " + std::to_string(failure.ErrorCode) + ": " + failure.ErrorMessage;
            return std::nullopt;
        }
    }

    // Runs a statement that changes rows: its rows affected, or nothing and
    // the engine error as text.
    std::optional<int> Changes(const std::string& sql, std::string& error) {
        try {
            auto statement = std::make_unique<TQueryStatement>(*Rig.Directory);
            statement->PrepareStmt(sql, 1, 1);
            statement->ExecuteStmt({}, {});
            return statement->RowsAffected();
        } catch (const EVdbEngineError& failure) {
            error = "engine error " + std::to_string(failure.ErrorCode) + ": " + failure.ErrorMessage;
            return std::nullopt;
        }
    }

    static TResultRows ReadRows(TDataCursor& cursor) {
        TResultRows rows;
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == 0) {
            TResultRow row;
            for (const TFieldDesc& field : cursor.FieldDescs())
                if (!field.IsHidden()) row.push_back(FieldText(cursor, field, record.data()));
            rows.push_back(std::move(row));
        }
        return rows;
    }

    static std::string FieldText(const TDataCursor& cursor, const TFieldDesc& field, const uint8_t* record) {
        std::vector<uint8_t> value(MaxValueBufferSize + 8, 0);
        if (!cursor.GetFieldValue(field.FieldNo, record, value.data())) return "NULL";
        switch (field.DataType) {
            case TYPE_STRING: return "'" + std::string(reinterpret_cast<const char*>(value.data())) + "'";
            case TYPE_SMALLINT: return std::to_string(Load<int16_t>(value));
            case TYPE_WORD: return std::to_string(Load<uint16_t>(value));
            case TYPE_BOOLEAN: return std::to_string(Load<int16_t>(value) != 0 ? 1 : 0);
            case TYPE_INTEGER:
            case TYPE_DATE: return std::to_string(Load<int32_t>(value));
            case TYPE_LARGEINT: return std::to_string(Load<int64_t>(value));
            case TYPE_FLOAT: return NumberText(Load<double>(value));
            default: return "<type " + std::to_string(field.DataType) + ">";
        }
    }

    TSqlRig Rig;
    bool Indexed;

private:
    template <typename T>
    static T Load(const std::vector<uint8_t>& bytes) {
        T value;
        std::memcpy(&value, bytes.data(), sizeof value);
        return value;
    }

    static TColumnDef ColumnDef(const TTestColumn& column) {
        switch (column.Kind) {
            case TKind::Integer: return {column.Name, TYPE_INTEGER};
            case TKind::SmallInt: return {column.Name, TYPE_SMALLINT};
            case TKind::LargeInt: return {column.Name, TYPE_LARGEINT};
            case TKind::Float: return {column.Name, TYPE_FLOAT};
            case TKind::Text: return {column.Name, TYPE_STRING, 6};
            case TKind::Date: return {column.Name, TYPE_DATE};
        }
        return {column.Name};
    }

    static void Store(TDataCursor& cursor, int32_t fieldNo, std::vector<uint8_t>& record, const TValue& value) {
        if (std::holds_alternative<std::monostate>(value)) {
            cursor.SetFieldValue(fieldNo, record.data(), nullptr);
            return;
        }
        const TFieldDesc& field = cursor.GetFieldDesc(fieldNo);
        uint8_t bytes[MaxValueBufferSize + 1] = {};
        switch (field.DataType) {
            case TYPE_SMALLINT: {
                const auto number = static_cast<int16_t>(AsInteger(value));
                std::memcpy(bytes, &number, sizeof number);
                break;
            }
            case TYPE_INTEGER:
            case TYPE_DATE: {
                const auto number = static_cast<int32_t>(AsInteger(value));
                std::memcpy(bytes, &number, sizeof number);
                break;
            }
            case TYPE_LARGEINT: {
                const int64_t number = AsInteger(value);
                std::memcpy(bytes, &number, sizeof number);
                break;
            }
            case TYPE_FLOAT: {
                const double number = AsFloat(value);
                std::memcpy(bytes, &number, sizeof number);
                break;
            }
            default: {
                const std::string& text = std::get<std::string>(value);
                std::memcpy(bytes, text.data(), std::min<std::size_t>(text.size(), MaxValueBufferSize));
            }
        }
        cursor.SetFieldValue(fieldNo, record.data(), bytes);
    }
};

// One data set on the three sides: SQLite, ours without indexes, ours with.
struct TDataSet {
    explicit TDataSet(const std::vector<TTableRows>& tables) : Tables(tables) {
        for (const TTableRows& table : tables) {
            Sqlite.Load(table);
            Plain.Load(table);
            Indexed.Load(table);
        }
    }

    std::vector<TTableRows> Tables;
    TSqliteSide Sqlite;
    TEngineSide Plain{false};
    TEngineSide Indexed{true};
};

// The tables with every row taken out that stillFails does not need.
template <typename TPredicate>
std::vector<TTableRows> ReduceTables(std::vector<TTableRows> tables, TPredicate stillFails) {
    for (bool shrunk = true; shrunk;) {
        shrunk = false;
        for (TTableRows& table : tables)
            for (std::size_t row = table.Rows.size(); row-- > 0;) {
                const auto kept = table.Rows[row];
                table.Rows.erase(table.Rows.begin() + static_cast<std::ptrdiff_t>(row));
                if (stillFails(tables))
                    shrunk = true;
                else
                    table.Rows.insert(table.Rows.begin() + static_cast<std::ptrdiff_t>(row), kept);
            }
    }
    return tables;
}

// --- Fixtures: a data set and statements in a text file ------------------------------------------------------------
//
//   # comment
//   table A
//   1 2 -1 3 0.25 'ab' 738001      (one row: id i s l f v d; NULL for NULL)
//   query SELECT ...               (our text)
//   sqlite SELECT ...              (SQLite's text of the same statement)
//   ordered                        (optional: the rows compare as a list)
//   open <fault>                   (optional: a reported fault not mended yet;
//                                   the case is listed, not checked)
//
// A blank line ends a case; the tables hold for the cases after them until
// the next "table" line that follows a query.

struct TFixtureCase {
    std::string Source;  // file and line
    std::vector<TTableRows> Tables;
    std::string Ours;
    std::string Theirs;
    bool Ordered = false;
    std::string Open;
};

inline TValue ParseValue(const std::string& word) {
    if (word == "NULL") return std::monostate{};
    if (word.size() >= 2 && word.front() == '\'' && word.back() == '\'') return word.substr(1, word.size() - 2);
    if (word.find_first_of(".eE") != std::string::npos) return std::stod(word);
    return static_cast<int64_t>(std::stoll(word));
}

inline std::vector<TFixtureCase> ParseFixtures(const std::string& text, const std::string& file) {
    std::vector<TFixtureCase> cases;
    std::vector<TTableRows> tables;
    bool tablesClosed = false;
    TFixtureCase current;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto finish = [&] {
        if (!current.Ours.empty()) {
            current.Tables = tables;
            cases.push_back(current);
        }
        current = {};
    };
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            finish();
            continue;
        }
        if (line[0] == '#') continue;
        if (line.rfind("table ", 0) == 0) {
            if (tablesClosed) tables.clear();
            tablesClosed = false;
            tables.push_back({line.substr(6), {}});
        } else if (line.rfind("query ", 0) == 0) {
            tablesClosed = true;
            current.Ours = line.substr(6);
            current.Source = file + ":" + std::to_string(number);
        } else if (line.rfind("sqlite ", 0) == 0) {
            current.Theirs = line.substr(7);
        } else if (line == "ordered") {
            current.Ordered = true;
        } else if (line.rfind("open ", 0) == 0) {
            current.Open = line.substr(5);
        } else if (!tables.empty()) {
            std::istringstream words(line);
            std::vector<TValue> row;
            for (std::string word; words >> word;) row.push_back(ParseValue(word));
            tables.back().Rows.push_back(std::move(row));
        }
    }
    finish();
    return cases;
}

inline std::string FixtureText(const std::vector<TTableRows>& tables, const std::string& ours,
                               const std::string& theirs, bool ordered) {
    std::string text;
    for (const TTableRows& table : tables) {
        text += "table " + table.Name + "\n";
        for (const auto& row : table.Rows) {
            std::string line;
            for (const TValue& value : row) line += (line.empty() ? "" : " ") + LiteralText(value);
            text += line + "\n";
        }
    }
    text += "query " + ours + "\nsqlite " + theirs + "\n";
    if (ordered) text += "ordered\n";
    return text;
}

}  // namespace vesora::testing

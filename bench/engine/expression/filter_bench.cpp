// Evaluating a filter over 1,000,000 synthetic records, beside SQLite running
// the same WHERE over the same rows in an in-memory table: a LIKE prefix with
// a numeric range, date arithmetic, and a CASE. Ours parses, verifies and
// prepares the filter once, then evaluates it per record through a column
// access routine that reads the record; SQLite counts the matching rows with
// one prepared statement. Both report nanoseconds per record and the number
// of records selected (the two counts must agree).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/expression/expression_evaluator.h"
#include "engine/expression/expression_parser.h"
#include "engine/expression/expression_verifier.h"
#include "engine/expression/filter_preparation.h"

namespace vesora {
namespace {

// Both benchmarks draw on the one list that Records() generates, and take their condition from the
// same entry of Filters, picked by the benchmark argument. PreparedFilter turns our text into a
// tree, with Resolve binding column names to field numbers and ReadField later fetching those
// fields from a raw record. SQLiteTable copies the same list into its table on first use.
// Generating, loading and preparing all happen before the timed loops.
constexpr int RecordCount = 1000000;
// Day 731581 is 1 January 2004; SQLite compares day numbers where ours reads a date literal.
constexpr int32_t FirstDay = 731581;

struct TRecord {
    // Holds a terminated string; the longest generated name, such as "Smithson999", takes 11
    // characters and the terminator.
    char Name[24];
    int32_t Amount;
    int32_t Created;  // day numbers
    int32_t Due;
};

const std::vector<TRecord>& Records() {
    // Built on the first call and constant afterwards, so references and pointers into it stay
    // valid while the benchmarks run.
    static const std::vector<TRecord> records = [] {
        static const char* const Names[] = {"Smith", "Smithson", "Martin", "Bernard", "Dubois", "Thomas", "Robert",
                                            "Richard", "Petit", "Durand", "Leroy", "Moreau", "Simon", "Laurent"};
        std::vector<TRecord> list(RecordCount);
        uint32_t state = 12345;
        // Dropping the low 8 bits matters because they repeat after short cycles, which would show
        // in the small remainders taken below.
        auto next = [&state] { return state = state * 1103515245u + 12345u, state >> 8; };
        for (TRecord& record : list) {
            std::snprintf(record.Name, sizeof record.Name, "%s%u", Names[next() % 14], next() % 1000);
            record.Amount = static_cast<int32_t>(next() % 1000);
            // Offsets 0 to 364 keep each creation date between 1 January and 30 December 2004; the
            // due date follows 0 to 89 days later.
            record.Created = FirstDay + static_cast<int32_t>(next() % 365);
            record.Due = record.Created + static_cast<int32_t>(next() % 90);
        }
        return list;
    }();
    return records;
}

// One condition in the two dialects; both texts of an entry must select the same records.
struct TFilter {
    const char* Ours;
    const char* SQLite;
};

// 1 June is 152 days after 1 January in the leap year 2004, so the date literal becomes 731581 +
// 152 = 731733 for SQLite. The CASE entry yields 'mid' for amounts 101 to 400.
const TFilter Filters[] = {
    {"Name LIKE 'Smi%' AND Amount BETWEEN 100 AND 500", "Name LIKE 'Smi%' AND Amount BETWEEN 100 AND 500"},
    {"Due - Created > 30 AND Due + 7 < '2004-06-01'", "Due - Created > 30 AND Due + 7 < 731733"},
    {"CASE WHEN Amount > 400 THEN 'high' WHEN Amount > 100 THEN 'mid' ELSE 'low' END = 'mid'",
     "CASE WHEN Amount > 400 THEN 'high' WHEN Amount > 100 THEN 'mid' ELSE 'low' END = 'mid'"},
};

// --- Ours ---------------------------------------------------------------------------------

struct TField {
    const char* Name;
    uint8_t Type;
    int32_t Size;
};
// The order matters: a column's field number is its position here plus one, and ReadField switches
// on that number.
constexpr TField Fields[] = {{"Name", TYPE_STRING, 24}, {"Amount", TYPE_INTEGER, 4}, {"Created", TYPE_DATE, 4},
                             {"Due", TYPE_DATE, 4}};

// Gives a column its number, type and size by name, and returns false for a name not in Fields.
// "Amount" gets field number 2, TYPE_INTEGER and 4 bytes.
bool Resolve(void*, TExpToken& column) {
    for (int i = 0; i < 4; ++i) {
        if (column.Name != Fields[i].Name) continue;
        column.FieldNumber = static_cast<int16_t>(i + 1);
        column.DataType = Fields[i].Type;
        column.SetDataSize(Fields[i].Size);
        return true;
    }
    return false;
}

// Copies one field of the record into the column's own value buffer. The record pointer must come
// from a TRecord, since it is cast straight back to one.
bool ReadField(void*, const uint8_t* record, TExpToken& column) {
    const auto& r = *reinterpret_cast<const TRecord*>(record);
    switch (column.FieldNumber) {
        case 1: {
            const std::size_t length = std::strlen(r.Name);
            // The size follows each name and includes the terminator: "Smith7" gives 7. An empty
            // name would be treated as null.
            column.DataSize = static_cast<int32_t>(length + 1);
            std::memcpy(column.Value.get(), r.Name, length + 1);
            column.IsNull = length == 0;
            return true;
        }
        case 2: std::memcpy(column.Value.get(), &r.Amount, 4); break;
        case 3: std::memcpy(column.Value.get(), &r.Created, 4); break;
        // Takes field 4, the due date; a fifth field would need its own case, or it would read
        // this one.
        default: std::memcpy(column.Value.get(), &r.Due, 4); break;
    }
    // Set on each read because the same column node serves record after record; the name case sets
    // its own flag and returns early.
    column.IsNull = false;
    return true;
}

TExpTree PreparedFilter(const char* text) {
    TExpressionParser parser(GetDataEngine());
    parser.ErrorCode = VDB_INVALIDFILTER;
    parser.Context = "filter expression";
    parser.SetText(text, 1, 1);
    parser.NextToken();
    TExpTree tree = parser.ParseExpression(pfPredicates);
    TExpressionVerifier verifier(GetDataEngine());
    verifier.ErrorCode = VDB_INVALIDFILTER;
    verifier.Context = "filter expression";
    // The resolver has to be in place before Verify, which needs it to bind the column names.
    verifier.SetColumnResolver(nullptr, &Resolve);
    verifier.Verify(*tree, true, true);
    // The parsed tree is local and goes away on return; the caller keeps and evaluates the tree
    // returned here.
    return vdblb::PrepareFilterTree(GetDataEngine(), *tree, nullptr, &ReadField, 0, false, false);
}

void BM_OurFilter(benchmark::State& state) {
    const auto& records = Records();
    TExpTree filter = PreparedFilter(Filters[state.range(0)].Ours);
    int64_t selected = 0;
    for (auto _ : state) {
        // Restarted on each pass, so the counter is the number selected in one pass and not a sum
        // over iterations.
        selected = 0;
        for (const TRecord& record : records) {
            vdblb::EvaluateExpression(GetDataEngine(), *filter, reinterpret_cast<const uint8_t*>(&record), nullptr, &ReadField, 0);
            int16_t holds;
            // The result is left in the root node's value buffer as a 16-bit integer; any nonzero
            // value counts as selected.
            std::memcpy(&holds, filter->Value.get(), 2);
            selected += holds != 0;
        }
    }
    state.counters["selected"] = static_cast<double>(selected);
    // The inverted rate is time per record: a pass of 50 ms over 1,000,000 records gives 50 ns.
    state.counters["per_record"] = benchmark::Counter(static_cast<double>(RecordCount) * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(Filters[state.range(0)].Ours);
}
// The arguments 0 to 2 index Filters, so a new entry needs this range and the SQLite one extended.
BENCHMARK(BM_OurFilter)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// --- SQLite ---------------------------------------------------------------------------------

sqlite3* SQLiteTable() {
    static sqlite3* db = [] {
        sqlite3* handle = nullptr;
        sqlite3_open(":memory:", &handle);
        sqlite3_exec(handle, "CREATE TABLE t(Name TEXT, Amount INTEGER, Created INTEGER, Due INTEGER)", nullptr,
                     nullptr, nullptr);
        // One transaction around the load avoids a commit for each of the million inserts.
        sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(handle, "INSERT INTO t VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
        for (const TRecord& record : Records()) {
            // SQLITE_STATIC makes SQLite use the name where it lies without copying it, which
            // holds because the record list outlives the load.
            sqlite3_bind_text(insert, 1, record.Name, -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 2, record.Amount);
            sqlite3_bind_int(insert, 3, record.Created);
            sqlite3_bind_int(insert, 4, record.Due);
            sqlite3_step(insert);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        // LIKE compares case-sensitively, as ours does.
        sqlite3_exec(handle, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
        return handle;
    }();
    return db;
}

void BM_SQLiteFilter(benchmark::State& state) {
    sqlite3* db = SQLiteTable();
    const std::string sql = std::string("SELECT count(*) FROM t WHERE ") + Filters[state.range(0)].SQLite;
    sqlite3_stmt* statement = nullptr;
    // An error in the condition is reported with SQLite's message, and the benchmark ends before
    // its loop.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
    }
    int64_t selected = 0;
    for (auto _ : state) {
        // count(*) without grouping yields exactly one row, so one step does the whole scan; the
        // reset makes the next step scan again.
        sqlite3_step(statement);
        selected = sqlite3_column_int64(statement, 0);
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    state.counters["selected"] = static_cast<double>(selected);
    state.counters["per_record"] = benchmark::Counter(static_cast<double>(RecordCount) * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(Filters[state.range(0)].SQLite);
}
BENCHMARK(BM_SQLiteFilter)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora

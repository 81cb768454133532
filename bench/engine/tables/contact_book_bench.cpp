// The main road of the engine on a contact book of 100,000 rows, beside
// SQLite holding the same schema and rows twice: once with the journal and
// the syncs switched off (the durability of this engine: no journal, no
// fsync) and once at its defaults, for context.
//
// The book: 20 fields (names, company, address, phones, e-mail, dates, a
// flag, an integer and a memo of 200 bytes), the primary key on an
// auto-increment id, three secondary indexes (the name without case, the
// company, the modification time), a French collation for this engine.
//
// Each operation runs once per engine, in the order registered; one that
// finds no book builds it first, untimed, so that any filter works. Every
// benchmark reports the process's peak resident memory; run one engine per
// process (contact_book.py does) to read it per engine.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/engine/tables/contact_book_rows.h"
#include "bench/sqlite_calls.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/field_types.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/core/table_file_fixture.h"
#include "tests/engine/core/temp_dir.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

// Times eight operations on three books through one set of templates: a Kind names a Book type and
// how to make it, and both Book types offer the members the benchmark bodies call. BookOf keeps
// one book per Kind for the whole process, so the steps share it: BM_BulkAppend replaces it,
// ReadyBook fills it when absent, and appends, modifications and deletes stay visible to the steps
// after them. Inputs come from fixed seeds and are drawn before the timed loop, except the rows of
// the append steps. Most steps then compare a count with the expected one and report an error if
// it differs.
constexpr int32_t SingleOps = 10000;
constexpr int32_t Lookups = 100000;

// Ids 1 .. n in a random order, drawn once for every engine.
std::vector<int32_t> Shuffled(int32_t count, int32_t n, uint32_t seed) {
    std::vector<int32_t> ids(static_cast<std::size_t>(n));
    std::iota(ids.begin(), ids.end(), 1);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(seed));
    // Keeping the head of a full permutation makes the ids distinct, so BM_Deletes never meets the
    // same id twice. The count must not exceed n, or resize would pad the list with zeros.
    ids.resize(static_cast<std::size_t>(count));
    return ids;
}

// Ids in 1 .. n that may repeat, which suits lookups because they change nothing. With n = 100000,
// a draw of 250000 leaves 50000 and gives id 50001.
std::vector<int32_t> RandomIds(int32_t count, int32_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<int32_t> ids(static_cast<std::size_t>(count));
    for (int32_t& id : ids) id = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(n));
    return ids;
}

void ReportMemory(benchmark::State& state, int64_t items) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so 204800 becomes 200 MB. It is a high-water mark that
    // never falls, so a step also shows the peak of the steps before it in the process.
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetItemsProcessed(items);
}

// --- This engine ---------------------------------------------------------------------------------------------

class TVesoraBook {
public:
    TVesoraBook() : Engine(std::make_unique<TDataEngine>()) {
        Engine->StartEngine("vdb.lck");
        Session = Engine->CreateSession();
        Directory = Session->OpenDataDirectory("", Dir.Path);
        TTableDefinition definition = ContactBookDefinition();
        TDataCursor creator(*Directory);
        creator.SetTableName("BdDirecc");
        creator.Exclusive = true;
        creator.CreateTable(definition);
        Cursor = std::make_unique<TDataCursor>(*Directory);
        Cursor->SetTableName("BdDirecc");
        Cursor->OpenCursor();
        Row.assign(static_cast<std::size_t>(Cursor->GetRecordSize()), 0);
        // Row carries the values going in, a new record or a search key, while Found receives the
        // records read. Both have the size of one record, and every method reuses them.
        Found.assign(Row.size(), 0);
    }
    // The cursor works on a directory opened through the engine, so it goes first.
    ~TVesoraBook() {
        Cursor.reset();
        Engine.reset();
    }

    void Append(const TContact& c) {
        FillContactRecord(*Cursor, Row, c);
        Cursor->AppendRecord(Row.data());
        // Releases the blob held through field 20 of the buffer before the next append fills the
        // same buffer again.
        Cursor->FreeBlob(20, Row.data());
    }
    // Between BeginBulk and EndBulk all the appends belong to one transaction.
    // BM_AppendsEachOnItsOwn calls neither, which is the difference it measures.
    void BeginBulk() { Directory->StartTrans(false); }
    void EndBulk() { Directory->CommitTrans(false, true, false); }

    // Selects its index on each call and leaves the cursor on it, so a search or walk by name
    // afterwards needs UseNameIndex again. On success Found holds the record and the cursor stands
    // on it, which ModifyCompany and Delete build on.
    bool FindId(int32_t id) {
        Cursor->SetIndexName("");
        // The buffer still holds the last record or key, so it is cleared before the one key field
        // is set.
        std::fill(Row.begin(), Row.end(), 0);
        Cursor->SetFieldValue(1, Row.data(), reinterpret_cast<const uint8_t*>(&id));
        return Cursor->FindKey(false, Row.data(), Found.data(), 0, false, 1);
    }
    // Searches whichever index is active. The caller selects the name index once beforehand, which
    // keeps that switch out of each timed lookup.
    bool FindName(const std::string& name) {
        std::fill(Row.begin(), Row.end(), 0);
        Text(2, name);
        return Cursor->FindKey(false, Row.data(), Found.data(), 0, false, 1);
    }
    void UseNameIndex() { Cursor->SetIndexName("IndNombre"); }
    // Follows the active index and any range set on the cursor. The first nonzero result of
    // GetNextRecord ends the walk.
    int64_t WalkAll() {
        int64_t count = 0;
        Cursor->SetToBegin();
        while (Cursor->GetNextRecord(Found.data()) == 0) ++count;
        return count;
    }
    int64_t WalkPrefix(const std::string& prefix) {
        UseNameIndex();
        std::fill(Row.begin(), Row.end(), 0);
        Text(2, prefix);
        std::array<uint8_t, MaxKeySize> low{};
        std::array<uint8_t, MaxKeySize> high{};
        Cursor->BuildKey(Row.data(), low.data());
        // The null byte and the prefix's bytes, then the lowest or highest fill.
        const auto length = static_cast<int32_t>(1 + prefix.size());
        // Both bounds start from the same built key and differ only after the prefix. For "M" the
        // length is 2: bytes 0 and 1 are shared, and the fills start at byte 2.
        high = low;
        Cursor->FillMinKeyFrom(low.data(), length);
        Cursor->FillMaxKeyFrom(high.data(), length);
        Cursor->SetRange(true, low.data(), 0, high.data(), 0);
        const int64_t count = WalkAll();
        // Without this, later walks on the same cursor would stay confined to the prefix.
        Cursor->ResetRange();
        return count;
    }
    // An id that is not found changes nothing. The current record is read into Found again before
    // field 3 is replaced, so the other fields go back as they were.
    void ModifyCompany(int32_t id, const std::string& company) {
        if (!FindId(id)) return;
        Cursor->GetCurRecord(Found.data(), true);
        const std::string text = company + '\0';
        Cursor->SetFieldValue(3, Found.data(), reinterpret_cast<const uint8_t*>(text.data()));
        Cursor->ModifyRecord(Found.data());
    }
    void Delete(int32_t id) {
        if (FindId(id)) Cursor->DeleteRecord(Found.data());
    }
    int32_t Count() const { return Cursor->GetTableRecordCount(); }

private:
    void Text(int32_t field, const std::string& text) {
        const std::string value = text + '\0';
        Cursor->SetFieldValue(field, Row.data(), reinterpret_cast<const uint8_t*>(value.data()));
    }
    template <typename T>
    void Value(int32_t field, T value) {
        Cursor->SetFieldValue(field, Row.data(), reinterpret_cast<const uint8_t*>(&value));
    }
    // Members are destroyed in reverse order, so being first keeps the temporary folder until the
    // engine and cursor are gone.
    testing::TTempDir Dir;
    std::unique_ptr<TDataEngine> Engine;
    TDataSession* Session = nullptr;
    TDataDirectory* Directory = nullptr;
    std::unique_ptr<TDataCursor> Cursor;
    std::vector<uint8_t> Row;
    std::vector<uint8_t> Found;
};

// --- SQLite ------------------------------------------------------------------------------------------------

class TSqliteBook {
public:
    // With durable true, SQLite's own journal and sync settings stay in force. The schema must
    // exist before the statements are prepared, since preparing resolves table names; preparing
    // them once here keeps SQL parsing out of the timed operations.
    explicit TSqliteBook(bool durable) {
        sqlite3_open((Dir.Path + "/contactos.db").c_str(), &Db);
        if (!durable) SqliteExec(Db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
        SqliteExec(Db, SqliteContactSchema);
        Insert = SqlitePrepare(Db, SqliteContactInsert);
        ById = SqlitePrepare(Db, "SELECT * FROM contactos WHERE id = ?1");
        ByName = SqlitePrepare(Db, "SELECT * FROM contactos WHERE nombre = ?1 LIMIT 1");
        Walk = SqlitePrepare(Db, "SELECT * FROM contactos ORDER BY nombre");
        // LIKE ignores the case of ASCII letters by default, so the pattern "M%" also matches a
        // name starting with "m".
        Prefix = SqlitePrepare(Db, "SELECT * FROM contactos WHERE nombre LIKE ?1 ORDER BY nombre");
        Update = SqlitePrepare(Db, "UPDATE contactos SET empresa = ?1 WHERE id = ?2");
        Remove = SqlitePrepare(Db, "DELETE FROM contactos WHERE id = ?1");
    }
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so they
    // all go first.
    ~TSqliteBook() {
        for (sqlite3_stmt* statement : {Insert, ById, ByName, Walk, Prefix, Update, Remove}) sqlite3_finalize(statement);
        sqlite3_close(Db);
    }

    void Append(const TContact& c) {
        BindContact(Insert, c);
        Done(Insert);
    }
    void BeginBulk() { SqliteExec(Db, "BEGIN"); }
    void EndBulk() { SqliteExec(Db, "COMMIT"); }
    bool FindId(int32_t id) {
        sqlite3_bind_int(ById, 1, id);
        return Row(ById);
    }
    bool FindName(const std::string& name) {
        // SQLITE_STATIC makes no copy, so the text must live until the statement has run. Row
        // steps and resets before returning, and the next call binds a new name before stepping.
        sqlite3_bind_text(ByName, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_STATIC);
        return Row(ByName);
    }
    // SQLite chooses the index for each statement itself; the method exists so that the shared
    // templates compile for both books.
    void UseNameIndex() {}
    int64_t WalkAll() { return Rows(Walk); }
    int64_t WalkPrefix(const std::string& prefix) {
        const std::string pattern = prefix + "%";
        // The pattern is a local string, so SQLite is told to take its own copy.
        sqlite3_bind_text(Prefix, 1, pattern.c_str(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
        return Rows(Prefix);
    }
    void ModifyCompany(int32_t id, const std::string& company) {
        sqlite3_bind_text(Update, 1, company.c_str(), static_cast<int>(company.size()), SQLITE_STATIC);
        sqlite3_bind_int(Update, 2, id);
        Done(Update);
    }
    void Delete(int32_t id) {
        sqlite3_bind_int(Remove, 1, id);
        Done(Remove);
    }
    int32_t Count() {
        sqlite3_stmt* statement = SqlitePrepare(Db, "SELECT COUNT(*) FROM contactos");
        sqlite3_step(statement);
        const int32_t count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        return count;
    }

private:
    // The reset makes the statement ready for new bindings; binding to one that is still running
    // fails.
    static void Done(sqlite3_stmt* statement) {
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }
    // One row read whole, as the cursor copies a record.
    static bool Row(sqlite3_stmt* statement) {
        const bool found = sqlite3_step(statement) == SQLITE_ROW;
        // Fetching every column makes SQLite produce the whole row, and DoNotOptimize keeps the
        // compiler from discarding the reads.
        if (found)
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                benchmark::DoNotOptimize(sqlite3_column_blob(statement, i));
        // A row found leaves the statement active with its read open, so it is reset whether or
        // not there was a match.
        sqlite3_reset(statement);
        return found;
    }
    static int64_t Rows(sqlite3_stmt* statement) {
        int64_t count = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                benchmark::DoNotOptimize(sqlite3_column_blob(statement, i));
            ++count;
        }
        sqlite3_reset(statement);
        return count;
    }

    testing::TTempDir Dir;
    sqlite3* Db = nullptr;
    sqlite3_stmt* Insert = nullptr;
    sqlite3_stmt* ById = nullptr;
    sqlite3_stmt* ByName = nullptr;
    sqlite3_stmt* Walk = nullptr;
    sqlite3_stmt* Prefix = nullptr;
    sqlite3_stmt* Update = nullptr;
    sqlite3_stmt* Remove = nullptr;
};

// --- The operations, written once for the three -------------------------------------------------------------

struct TVesora {
    using Book = TVesoraBook;
    static std::unique_ptr<Book> Make() { return std::make_unique<Book>(); }
};
// Shares its Book type with TSqliteDefault, but as a separate Kind it gets its own static book in
// BookOf.
struct TSqliteOff {
    using Book = TSqliteBook;
    static std::unique_ptr<Book> Make() { return std::make_unique<Book>(false); }
};
struct TSqliteDefault {
    using Book = TSqliteBook;
    static std::unique_ptr<Book> Make() { return std::make_unique<Book>(true); }
};

template <typename Kind>
std::unique_ptr<typename Kind::Book>& BookOf() {
    static std::unique_ptr<typename Kind::Book> book;
    return book;
}

// The fixed seed gives each Kind the same rows, and BM_LookupByName repeats it to recover their
// names.
template <typename Kind>
void FillBook(typename Kind::Book& book) {
    TRowMaker maker(7);
    book.BeginBulk();
    for (int32_t n = 1; n <= BookRows; ++n) book.Append(maker.Make(n));
    book.EndBulk();
}

// The book of 100,000 rows, built untimed when an earlier step did not.
template <typename Kind>
typename Kind::Book& ReadyBook() {
    auto& book = BookOf<Kind>();
    if (!book) {
        book = Kind::Make();
        FillBook<Kind>(*book);
    }
    return *book;
}

template <typename Kind>
void BM_BulkAppend(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // The old book is released before the new one is made, so two full books never add up in
        // the peak memory. Only the fill, its commit included, is timed.
        BookOf<Kind>().reset();
        BookOf<Kind>() = Kind::Make();
        state.ResumeTiming();
        FillBook<Kind>(*BookOf<Kind>());
    }
    if (BookOf<Kind>()->Count() != BookRows) state.SkipWithError("the book does not hold every row");
    ReportMemory(state, BookRows);
}

template <typename Kind>
void BM_LookupById(benchmark::State& state) {
    auto& book = ReadyBook<Kind>();
    const std::vector<int32_t> ids = RandomIds(Lookups, BookRows, 11);
    int32_t found = 0;
    for (auto _ : state)
        for (const int32_t id : ids) found += book.FindId(id) ? 1 : 0;
    // The count runs across iterations, so this holds for the single iteration registered. It also
    // needs a book from which no row has been deleted.
    if (found != Lookups) state.SkipWithError("an id was not found");
    ReportMemory(state, Lookups);
}

template <typename Kind>
void BM_LookupByName(benchmark::State& state) {
    auto& book = ReadyBook<Kind>();
    // The names of random rows, as the maker made them.
    TRowMaker maker(7);
    std::vector<std::string> all(static_cast<std::size_t>(BookRows));
    // Makes the rows again in the order FillBook used, keeping only the names; id 1 lands at index
    // 0.
    for (int32_t n = 1; n <= BookRows; ++n) all[static_cast<std::size_t>(n - 1)] = maker.Make(n).Nombre;
    std::vector<std::string> names;
    for (const int32_t id : RandomIds(Lookups, BookRows, 13)) names.push_back(all[static_cast<std::size_t>(id - 1)]);
    book.UseNameIndex();
    int32_t found = 0;
    for (auto _ : state)
        for (const std::string& name : names) found += book.FindName(name) ? 1 : 0;
    if (found != Lookups) state.SkipWithError("a name was not found");
    ReportMemory(state, Lookups);
}

template <typename Kind>
void BM_WalkInNameOrder(benchmark::State& state) {
    auto& book = ReadyBook<Kind>();
    book.UseNameIndex();
    int64_t rows = 0;
    for (auto _ : state) rows = book.WalkAll();
    // Expects exactly BookRows, so this step has to come before the appends and deletes.
    if (rows != BookRows) state.SkipWithError("the walk missed rows");
    ReportMemory(state, rows);
}

template <typename Kind>
void BM_RangeOfNamesFromM(benchmark::State& state) {
    auto& book = ReadyBook<Kind>();
    int64_t rows = 0;
    for (auto _ : state) rows = book.WalkPrefix("M");
    // No total is known in advance here, so the count is reported for comparing the engines.
    state.counters["rows"] = static_cast<double>(rows);
    ReportMemory(state, rows);
}

template <typename Kind>
void BM_AppendsEachOnItsOwn(benchmark::State& state) {
    auto& book = ReadyBook<Kind>();
    TRowMaker maker(17);
    for (auto _ : state)
        for (int32_t n = 0; n < SingleOps; ++n) book.Append(maker.Make(BookRows + 1 + n));
    if (book.Count() != BookRows + SingleOps) state.SkipWithError("an append was lost");
    ReportMemory(state, SingleOps);
}

template <typename Kind>
void BM_ModifyIndexedField(benchmark::State& state) {
    auto& book = ReadyBook<Kind>();
    // The ids are distinct and lie within the original rows, and each gets a different company,
    // from "Société 0" to "Société 9999", so the company index has new keys to take in.
    const std::vector<int32_t> ids = Shuffled(SingleOps, BookRows, 19);
    for (auto _ : state)
        for (std::size_t i = 0; i < ids.size(); ++i) book.ModifyCompany(ids[i], "Société " + std::to_string(i));
    ReportMemory(state, SingleOps);
}

template <typename Kind>
void BM_Deletes(benchmark::State& state) {
    auto& book = ReadyBook<Kind>();
    // Counted rather than assumed, because the book holds 110000 rows after the append step but
    // 100000 when a filter skips it.
    const int32_t before = book.Count();
    const std::vector<int32_t> ids = Shuffled(SingleOps, BookRows, 23);
    for (auto _ : state)
        for (const int32_t id : ids) book.Delete(id);
    if (book.Count() != before - SingleOps) state.SkipWithError("a delete was lost");
    ReportMemory(state, SingleOps);
}

// One iteration each, because several steps change the book and their checks count a single pass.
// The last line has no semicolon; the one at each use supplies it.
#define CONTACT_BOOK_STEP(step)                                                                     \
    BENCHMARK_TEMPLATE(step, TVesora)->Name(#step "/Vesora")->Iterations(1)->Unit(benchmark::kMillisecond);             \
    BENCHMARK_TEMPLATE(step, TSqliteOff)->Name(#step "/SqliteOff")->Iterations(1)->Unit(benchmark::kMillisecond);       \
    BENCHMARK_TEMPLATE(step, TSqliteDefault)->Name(#step "/SqliteDefault")->Iterations(1)->Unit(benchmark::kMillisecond)

CONTACT_BOOK_STEP(BM_BulkAppend);
CONTACT_BOOK_STEP(BM_LookupById);
CONTACT_BOOK_STEP(BM_LookupByName);
CONTACT_BOOK_STEP(BM_WalkInNameOrder);
CONTACT_BOOK_STEP(BM_RangeOfNamesFromM);
CONTACT_BOOK_STEP(BM_AppendsEachOnItsOwn);
CONTACT_BOOK_STEP(BM_ModifyIndexedField);
CONTACT_BOOK_STEP(BM_Deletes);

}  // namespace
}  // namespace vesora

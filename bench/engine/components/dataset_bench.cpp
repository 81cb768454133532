// The table component's main road on a contact book of 100,000 rows, beside
// the same work on the bare table cursor and on SQLite (journal and syncs
// off: the durability of this engine). Operations: opening the table and
// scrolling through it with a window of 50 records (as a grid does), Locate
// by an indexed and by an unindexed field, 10,000 appends and 10,000 edits.
//
// Each operation runs once per engine; one that finds no book builds it
// first, untimed. The ratios are read from the printed times (dataset or
// cursor time over SQLite's).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/sqlite_calls.h"
#include "engine/components/component_layer.h"
#include "engine/components/table_component.h"
#include "engine/tables/data_cursor.h"
#include "platform/db/data_source.h"
#include "tests/engine/core/temp_dir.h"

namespace vesora {
namespace {

// Rows are numbered 0 to BookRows - 1 when a book is built. The append benchmarks number theirs
// from BookRows or 2 * BookRows up, so the number inside a name or code never repeats within one
// book.
constexpr int BookRows = 100000;
constexpr int SingleOps = 10000;
constexpr int IndexedLocates = 2000;
// A search without an index reads on average half the book if it starts at the top: about 50,000
// rows each, so twenty of them already pass over a million rows.
constexpr int ScanLocates = 20;

struct TContact {
    std::string Nom, Ville, Code;
    int Visites = 0;
    std::string Note;
};

// Builds row n from four draws, in the order name, city, visits, note letter. Adding or reordering
// a draw changes all later contacts of the same generator. Only the digits depend on n: 42 gives
// "000042", so the code is "C000042" and the name might be "Dubois 000042".
TContact MakeContact(int n, std::mt19937& random) {
    static const char* const Names[] = {"Martin", "Bernard", "Dubois", "Thomas", "Robert", "Petit", "Durand",
                                        "Leroy",  "Moreau",  "Simon",  "Lefèbvre", "Émond", "Garcia", "Roux"};
    static const char* const Cities[] = {"Paris", "Lyon", "Marseille", "Toulouse", "Nantes", "Lille", "Brest"};
    TContact c;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06d", n);
    c.Nom = std::string(Names[random() % std::size(Names)]) + " " + digits;
    c.Ville = Cities[random() % std::size(Cities)];
    c.Code = std::string("C") + digits;
    c.Visites = static_cast<int>(random() % 500);
    c.Note.assign(100, static_cast<char>('a' + random() % 26));
    return c;
}

// A data link that shows 50 records, as a grid does.
class TGridLink : public TDataLink {
public:
    // Set in the constructor, so the window size is already in place when the link is attached to
    // a source.
    TGridLink() { SetBufferCount(50); }
};

// --- The table component and the bare cursor share one book ---------------------------------------------

class TComponentBook {
public:
    // Creates the empty table on disk; ComponentBook() fills it later. Dir is a member, so it
    // exists before this body runs and Table() can use its path.
    TComponentBook() {
        auto table = Table();
        table->FieldDefs()->Add("Id", ftAutoInc);
        table->FieldDefs()->Add("Nom", ftString, 40);
        table->FieldDefs()->Add("Ville", ftString, 30);
        table->FieldDefs()->Add("Code", ftString, 10);
        table->FieldDefs()->Add("Visites", ftInteger);
        table->FieldDefs()->Add("Note", ftMemo);
        // Id and Nom get an index and Code gets none, which is what separates the indexed searches
        // from the scanning ones. ParNom ignores case, so the name searches ask for a
        // case-insensitive match.
        table->IndexDefs()->Add("Cle", "Id", {ixPrimary, ixUnique});
        table->IndexDefs()->Add("ParNom", "Nom", {ixCaseInsensitive});
        table->CreateTable({.LocaleID = 0x040C});
    }

    // Each call gives a new, closed component on the same table file. The caller owns it and opens
    // it, after setting an index or exclusive use if it wants them.
    std::unique_ptr<TVdbTable> Table() {
        auto table = std::make_unique<TVdbTable>(nullptr);
        table->SetDatabaseName(Dir.Path);
        table->SetTableName("Contactos");
        return table;
    }

    // The cursor works on the database handle of a table that is already open. Callers declare
    // that table before the cursor, so it is destroyed after it and the handle outlasts its user.
    std::unique_ptr<TDataCursor> Cursor(TVdbTable& open) {
        auto cursor = std::make_unique<TDataCursor>(*open.Database()->Handle());
        cursor->SetTableName("Contactos");
        cursor->OpenCursor();
        return cursor;
    }

    testing::TTempDir Dir;
};

// --- SQLite -------------------------------------------------------------------------------------------------

class TSqliteBook {
public:
    TSqliteBook() {
        sqlite3_open((Dir.Path + "/contactos.db").c_str(), &Db);
        // The column's NOCASE collation passes to ind_nom, so both "WHERE nom = ?" and "ORDER BY
        // nom" can use the index. The id is an alias of the rowid: inserts leave it out and SQLite
        // numbers the rows from 1.
        SqliteExec(Db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
             "CREATE TABLE contactos (id INTEGER PRIMARY KEY, nom TEXT COLLATE NOCASE, ville TEXT, code TEXT,"
             " visites INTEGER, note TEXT); CREATE INDEX ind_nom ON contactos(nom);");
    }
    // sqlite3_close refuses to close while statements are still prepared, so every user of the
    // book finalizes its own first. Dir is destroyed after this body, when the file is already
    // closed.
    ~TSqliteBook() { sqlite3_close(Db); }

    // Parameter numbers start at 1. The length is given in bytes, and SQLITE_TRANSIENT makes
    // SQLite copy the text, so the string may go away before the statement is stepped.
    static void BindText(sqlite3_stmt* s, int n, const std::string& text) {
        sqlite3_bind_text(s, n, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }

    testing::TTempDir Dir;
    sqlite3* Db = nullptr;
};

// --- The book, built once per engine -------------------------------------------------------------------------

std::vector<TContact>& Contacts() {
    // Made on first use and kept. The fixed seed gives the same contacts in each run and to both
    // books, and the searches take their wanted values from this same list.
    static std::vector<TContact> contacts = [] {
        std::mt19937 random(42);
        std::vector<TContact> rows;
        for (int n = 0; n < BookRows; ++n) rows.push_back(MakeContact(n, random));
        return rows;
    }();
    return contacts;
}

// Append opens a new record, the setters fill it and Post writes it. Id is left to the
// auto-increment field.
void AppendContact(TVdbTable& table, const TContact& c) {
    table.Append();
    table.FieldByName("Nom")->SetAsString(c.Nom);
    table.FieldByName("Ville")->SetAsString(c.Ville);
    table.FieldByName("Code")->SetAsString(c.Code);
    table.FieldByName("Visites")->SetAsInteger(c.Visites);
    table.FieldByName("Note")->SetAsString(c.Note);
    table.Post();
}

void InsertContact(TSqliteBook& book, sqlite3_stmt* insert, const TContact& c) {
    TSqliteBook::BindText(insert, 1, c.Nom);
    TSqliteBook::BindText(insert, 2, c.Ville);
    TSqliteBook::BindText(insert, 3, c.Code);
    sqlite3_bind_int(insert, 4, c.Visites);
    TSqliteBook::BindText(insert, 5, c.Note);
    sqlite3_step(insert);
    // A stepped statement must be reset before its parameters can be bound again. The reset keeps
    // the old bindings, but all five are replaced on the next call.
    sqlite3_reset(insert);
    (void)book;
}

struct TLayer {
    TComponentLayerScope Scope;
};

TComponentBook& ComponentBook() {
    // The order of these statics matters: the layer is constructed before the book, whose
    // constructor already creates a table, and it is destroyed after it.
    static TLayer layer;
    static TComponentBook book;
    // The initializer runs on the first call only, so the filling happens once. The exclusive
    // table is destroyed when the lambda returns, before a benchmark opens the book for shared
    // use.
    static bool filled = [] {
        auto table = book.Table();
        table->SetExclusive(true);
        table->Open();
        for (const TContact& c : Contacts()) AppendContact(*table, c);
        return true;
    }();
    (void)filled;
    return book;
}

TSqliteBook& SqliteBook() {
    static TSqliteBook book;
    static bool filled = [] {
        // One transaction around the whole filling; without it each insert would commit on its
        // own.
        SqliteExec(book.Db, "BEGIN");
        sqlite3_stmt* insert = SqlitePrepare(book.Db, "INSERT INTO contactos (nom, ville, code, visites, note) VALUES (?1, ?2, ?3, ?4, ?5)");
        for (const TContact& c : Contacts()) InsertContact(book, insert, c);
        sqlite3_finalize(insert);
        SqliteExec(book.Db, "COMMIT");
        return true;
    }();
    (void)filled;
    return book;
}

// Picks row positions from 0 to BookRows - 1, with repeats possible. The same count and seed give
// the same picks, so the three engines search for or edit the same rows in the same order.
std::vector<int> RandomIndexes(int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<int> picks;
    for (int i = 0; i < count; ++i) picks.push_back(static_cast<int>(random() % BookRows));
    return picks;
}

// --- Open and scroll ------------------------------------------------------------------------------------------

void BM_OpenAndScroll_Dataset(benchmark::State& state) {
    TComponentBook& book = ComponentBook();
    for (auto _ : state) {
        // Construction, opening and the destructors at the end of the body all fall inside the
        // timed loop. The link, the source and then the table go away in that order, so nothing is
        // left attached to a destroyed table.
        auto table = book.Table();
        table->SetIndexName("ParNom");
        TDataSource source(nullptr);
        TGridLink grid;
        source.SetDataSet(table.get());
        // Linked before Open, so the table already has its 50-record window when it reads its
        // first rows.
        grid.SetDataSource(&source);
        table->Open();
        int64_t sum = 0;
        while (!table->Eof()) {
            sum += table->FieldByName("Visites")->AsInteger() + static_cast<int64_t>(table->FieldByName("Nom")->AsString().size());
            table->Next();
        }
        // The sum exists to make the reads count: without a use of it the compiler could drop work
        // whose result nobody needs.
        benchmark::DoNotOptimize(sum);
    }
}

void BM_OpenAndScroll_Cursor(benchmark::State& state) {
    TComponentBook& book = ComponentBook();
    auto holder = book.Table();
    // Opened outside the timed loop, just to provide the database handle; each pass opens a cursor
    // of its own.
    holder->Open();
    for (auto _ : state) {
        auto cursor = book.Cursor(*holder);
        cursor->SetIndexName("ParNom");
        // Field numbers are looked up once per pass, so the loop over the records does no search
        // by name.
        const int32_t visites = cursor->GetFieldDescByName("Visites").FieldNo;
        const int32_t nom = cursor->GetFieldDescByName("Nom").FieldNo;
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor->GetRecordSize()));
        // Receives the raw text of a 40-character field, so it must stay larger than that field if
        // Nom is widened.
        char text[64];
        int32_t value = 0;
        int64_t sum = 0;
        cursor->SetToBegin();
        // Zero means a record was delivered; any other result ends the walk.
        while (cursor->GetNextRecord(record.data()) == 0) {
            cursor->GetFieldValue(visites, record.data(), reinterpret_cast<uint8_t*>(&value));
            cursor->GetFieldValue(nom, record.data(), reinterpret_cast<uint8_t*>(text));
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_OpenAndScroll_SQLite(benchmark::State& state) {
    TSqliteBook& book = SqliteBook();
    for (auto _ : state) {
        sqlite3_stmt* walk = SqlitePrepare(book.Db, "SELECT id, nom, ville, code, visites, note FROM contactos ORDER BY nom");
        int64_t sum = 0;
        while (sqlite3_step(walk) == SQLITE_ROW) sum += sqlite3_column_int(walk, 4) + sqlite3_column_bytes(walk, 1);
        sqlite3_finalize(walk);
        benchmark::DoNotOptimize(sum);
    }
}

// --- Locate (the name without case: the index serves) ---------------------------------------------------------------------------------------------------

void LocateDataset(benchmark::State& state, const char* field, int count, bool byName) {
    // Fetching the book first also builds the contact list, so neither is timed. The flag byName
    // has to agree with field: true takes the wanted value from Nom and ignores case, false takes
    // it from Code and compares exactly.
    TComponentBook& book = ComponentBook();
    auto table = book.Table();
    table->Open();
    const std::vector<int> picks = RandomIndexes(count, 7);
    for (auto _ : state) {
        int found = 0;
        for (int pick : picks) {
            const TContact& c = Contacts()[static_cast<std::size_t>(pick)];
            found += table->Locate(field, Variant(byName ? c.Nom : c.Code), byName ? TLocateOptions{loCaseInsensitive} : TLocateOptions{}) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}

void LocateCursor(benchmark::State& state, const char* field, int count, bool byName) {
    TComponentBook& book = ComponentBook();
    auto holder = book.Table();
    holder->Open();
    auto cursor = book.Cursor(*holder);
    const std::vector<int> picks = RandomIndexes(count, 7);
    // Locate takes a pointer to 16-bit field numbers, here an array of one, so this variable has
    // to keep that type.
    const uint16_t number = cursor->GetFieldDescByName(field).FieldNo;
    std::vector<uint8_t> values(static_cast<std::size_t>(cursor->GetRecordSize()));
    std::vector<uint8_t> output(values.size());
    for (auto _ : state) {
        int found = 0;
        for (int pick : picks) {
            const TContact& c = Contacts()[static_cast<std::size_t>(pick)];
            const std::string& text = byName ? c.Nom : c.Code;
            // The wanted value travels in a record buffer. It is cleared before each search so
            // that nothing from the previous pick stays in it; the record found goes to the
            // separate output buffer.
            cursor->ClearRecord(values.data());
            cursor->SetFieldValue(number, values.data(), reinterpret_cast<const uint8_t*>(text.c_str()));
            found += cursor->Locate(1, &number, output.data(), 0, byName, values.data()) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}

void LocateSqlite(benchmark::State& state, const char* sql, int count, bool byName) {
    TSqliteBook& book = SqliteBook();
    // Prepared once outside the timing, so the loop measures binding, stepping and resetting, not
    // parsing. The queries end in LIMIT 1, so one step tells whether there is a match.
    sqlite3_stmt* find = SqlitePrepare(book.Db, sql);
    const std::vector<int> picks = RandomIndexes(count, 7);
    for (auto _ : state) {
        int found = 0;
        for (int pick : picks) {
            const TContact& c = Contacts()[static_cast<std::size_t>(pick)];
            TSqliteBook::BindText(find, 1, byName ? c.Nom : c.Code);
            found += sqlite3_step(find) == SQLITE_ROW ? 1 : 0;
            sqlite3_reset(find);
        }
        benchmark::DoNotOptimize(found);
    }
    sqlite3_finalize(find);
}

void BM_LocateIndexed_Dataset(benchmark::State& state) { LocateDataset(state, "Nom", IndexedLocates, true); }
void BM_LocateIndexed_Cursor(benchmark::State& state) { LocateCursor(state, "Nom", IndexedLocates, true); }
void BM_LocateIndexed_SQLite(benchmark::State& state) {
    LocateSqlite(state, "SELECT id FROM contactos WHERE nom = ?1 LIMIT 1", IndexedLocates, true);
}
void BM_LocateUnindexed_Dataset(benchmark::State& state) { LocateDataset(state, "Code", ScanLocates, false); }
void BM_LocateUnindexed_Cursor(benchmark::State& state) { LocateCursor(state, "Code", ScanLocates, false); }
void BM_LocateUnindexed_SQLite(benchmark::State& state) {
    LocateSqlite(state, "SELECT id FROM contactos WHERE code = ?1 LIMIT 1", ScanLocates, false);
}

// --- Appends and edits ------------------------------------------------------------------------------------------

void BM_Appends_Dataset(benchmark::State& state) {
    // The new rows stay in the shared book for the benchmarks that follow. MakeContact runs inside
    // the timed loop here and in the other two append benchmarks, so its cost is part of all three
    // times.
    TComponentBook& book = ComponentBook();
    auto table = book.Table();
    table->Open();
    std::mt19937 random(9);
    for (auto _ : state)
        for (int i = 0; i < SingleOps; ++i) AppendContact(*table, MakeContact(BookRows + i, random));
}

void BM_Appends_Cursor(benchmark::State& state) {
    TComponentBook& book = ComponentBook();
    auto holder = book.Table();
    holder->Open();
    auto cursor = book.Cursor(*holder);
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor->GetRecordSize()));
    const int32_t nom = cursor->GetFieldDescByName("Nom").FieldNo;
    const int32_t visites = cursor->GetFieldDescByName("Visites").FieldNo;
    std::mt19937 random(10);
    for (auto _ : state)
        for (int i = 0; i < SingleOps; ++i) {
            // Numbered from 200,000, clear of the rows the dataset benchmark adds to the same book
            // from 100,000. Nom and Visites are set; the other fields stay as InitNewRecord leaves
            // them.
            const TContact c = MakeContact(2 * BookRows + i, random);
            cursor->InitNewRecord(record.data());
            cursor->SetFieldValue(nom, record.data(), reinterpret_cast<const uint8_t*>(c.Nom.c_str()));
            cursor->SetFieldValue(visites, record.data(), reinterpret_cast<const uint8_t*>(&c.Visites));
            cursor->AppendRecord(record.data());
        }
}

void BM_Appends_SQLite(benchmark::State& state) {
    TSqliteBook& book = SqliteBook();
    sqlite3_stmt* insert = SqlitePrepare(book.Db, "INSERT INTO contactos (nom, ville, code, visites, note) VALUES (?1, ?2, ?3, ?4, ?5)");
    // The same seed and numbers as in the dataset benchmark, so both append identical contacts. No
    // transaction is opened here, so each insert commits by itself, as each Post stands alone
    // there.
    std::mt19937 random(9);
    for (auto _ : state)
        for (int i = 0; i < SingleOps; ++i) InsertContact(book, insert, MakeContact(BookRows + i, random));
    sqlite3_finalize(insert);
}

void BM_Edits_Dataset(benchmark::State& state) {
    TComponentBook& book = ComponentBook();
    auto table = book.Table();
    table->Open();
    const std::vector<int> picks = RandomIndexes(SingleOps, 11);
    for (auto _ : state)
        for (int pick : picks) {
            // Position n in the contact list has Id n + 1, since the numbering starts at 1: pick
            // 41 finds Id 42 and sets its visits to 41. A repeated pick writes the same value
            // again.
            table->Locate("Id", Variant(pick + 1), {});
            table->Edit();
            table->FieldByName("Visites")->SetAsInteger(pick);
            table->Post();
        }
}

void BM_Edits_Cursor(benchmark::State& state) {
    TComponentBook& book = ComponentBook();
    auto holder = book.Table();
    holder->Open();
    auto cursor = book.Cursor(*holder);
    const uint16_t id = cursor->GetFieldDescByName("Id").FieldNo;
    const int32_t visites = cursor->GetFieldDescByName("Visites").FieldNo;
    std::vector<uint8_t> values(static_cast<std::size_t>(cursor->GetRecordSize()));
    std::vector<uint8_t> record(values.size());
    const std::vector<int> picks = RandomIndexes(SingleOps, 11);
    for (auto _ : state)
        for (int pick : picks) {
            // A variable of its own, because SetFieldValue reads the value through a pointer to
            // its bytes.
            const int32_t key = pick + 1;
            cursor->ClearRecord(values.data());
            cursor->SetFieldValue(id, values.data(), reinterpret_cast<const uint8_t*>(&key));
            if (!cursor->Locate(1, &id, record.data(), 0, false, values.data())) continue;
            // The row is read whole before one field is changed, because ModifyRecord takes a
            // complete record buffer and the other fields have to go back as they were.
            cursor->GetCurRecord(record.data(), true);
            cursor->SetFieldValue(visites, record.data(), reinterpret_cast<const uint8_t*>(&pick));
            cursor->ModifyRecord(record.data());
        }
}

void BM_Edits_SQLite(benchmark::State& state) {
    TSqliteBook& book = SqliteBook();
    sqlite3_stmt* update = SqlitePrepare(book.Db, "UPDATE contactos SET visites = ?1 WHERE id = ?2");
    const std::vector<int> picks = RandomIndexes(SingleOps, 11);
    for (auto _ : state)
        for (int pick : picks) {
            sqlite3_bind_int(update, 1, pick);
            sqlite3_bind_int(update, 2, pick + 1);
            sqlite3_step(update);
            sqlite3_reset(update);
        }
    sqlite3_finalize(update);
}

// Registers the three engines of one operation side by side. The single iteration keeps the
// library from repeating a body until its time settles, which would append the 10,000 rows many
// times over. The last line has no semicolon; the use supplies it.
#define DATASET_BENCH(name)                                                                       \
    BENCHMARK(BM_##name##_Dataset)->Iterations(1)->Unit(benchmark::kMillisecond);                \
    BENCHMARK(BM_##name##_Cursor)->Iterations(1)->Unit(benchmark::kMillisecond);                 \
    BENCHMARK(BM_##name##_SQLite)->Iterations(1)->Unit(benchmark::kMillisecond)

// Benchmarks run in the order of registration. The reading ones come before Appends and so see
// exactly 100,000 rows; Edits comes after it, but its picks stay within the original rows.
DATASET_BENCH(OpenAndScroll);
DATASET_BENCH(LocateIndexed);
DATASET_BENCH(LocateUnindexed);
DATASET_BENCH(Appends);
DATASET_BENCH(Edits);

}  // namespace
}  // namespace vesora

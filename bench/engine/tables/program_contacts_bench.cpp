// The program's own contacts table (BdDirecc as the installer creates it:
// every field and index of the schema, enciphered with the table password)
// holding 100,000 contacts, beside SQLite holding the same columns, indexes
// and rows with its journal and syncs off. Four operations that no index
// serves or that touch every record: a full scan, a query sorted on
// columns no index covers, a count under a condition, and 100,000
// modifications in one transaction (the group pointer of every contact
// renumbered). Beside them, the cipher's throughput on this machine: a scan
// cannot take less than deciphering the table's bytes once.
//
// contact_book.py runs these in processes of their own ("ProgramVesora",
// "ProgramSqlite"), so that the contact book's peak memory stays its own.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/sql/sql_books.h"
#include "bench/engine/tables/contact_book_rows.h"
#include "bench/schema_sqlite.h"
#include "bench/sqlite_calls.h"
#include "data/schema.h"
#include "data/table_structure.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/sql/query_statement.h"
#include "foundation/program_constants.h"
#include "tests/engine/core/temp_dir.h"

namespace vesora {
namespace {

// Both engines are filled with this many rows, and the scan, sort and renumber benchmarks compare
// their result with it, so a short fill or an interrupted walk shows up as an error.
constexpr int32_t ProgramRows = 100000;
constexpr const char* SortedQuery = "SELECT * FROM BdDirecc ORDER BY POBLACION, CODIGO";
// The city has to be one that the row maker produces: a count of 0 is reported as a failure, not
// as a result.
constexpr const char* CountQuery = "SELECT COUNT(*) FROM BdDirecc WHERE POBLACION = 'Lyon'";

const Schema::TTable& Contacts() { return *Schema::FindTable("BdDirecc"); }

// The values a generated contact gives the program's fields, by name.
struct TProgramRow {
    // Pairs of field name and value. The SQLite side takes its column list from the first row and
    // binds later rows by position, so every row must list the same names in the same order.
    std::vector<std::pair<std::string, std::string>> Texts;
    int32_t Group = 0;
    std::string Address;  // the mDireccion memo
};

// Splits the full name at its first and last space: "A BC D" gives "A" as sApellido1 and "BC" as
// sNombrePropio. With a single space the length computes to -1, which wraps to the largest
// size_type, so substr takes everything after the space: "A BC" still gives "BC".
TProgramRow MakeProgramRow(TRowMaker& maker, int32_t n) {
    const TContact c = maker.Make(n);
    TProgramRow row;
    const std::string::size_type space = c.Nombre.find(' ');
    row.Texts = {{"NOMBRE", c.Nombre},
                 {"sNombrePropio", c.Nombre.substr(space + 1, c.Nombre.rfind(' ') - space - 1)},
                 {"sApellido1", c.Nombre.substr(0, space)},
                 {"TELEFONO", c.Telefono},
                 {"MOVIL", c.Movil},
                 {"FAX", c.Fax},
                 {"sEmailPpal", c.Email},
                 {"sWebPpal", c.Web},
                 {"POBLACION", c.Ciudad},
                 {"PROVINCIA", c.Provincia},
                 {"CODIGO", c.CodigoPostal},
                 {"Empresa", c.Empresa},
                 {"Cargo", c.Cargo}};
    // Spreads the contacts over groups 0 to 11 for a non-negative Visitas; 25 visits give group 1.
    row.Group = c.Visitas % 12;
    row.Address = c.Direccion;
    return row;
}

// --- This engine ---------------------------------------------------------------------------------------------

class TProgramVesora {
public:
    // The table must exist before Fill opens a cursor on it.
    TProgramVesora() {
        CreateDataTable(*Directory, Contacts(), DataTableSettings());
        Fill();
    }

    // Counts records until GetNextRecord returns anything but 0. An error ends the loop just as
    // the end of the table does, and is noticed only because the caller compares the count with
    // ProgramRows.
    int64_t Scan() {
        TDataCursor cursor(*Directory);
        cursor.SetTableName("BdDirecc");
        cursor.OpenCursor();
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
        int64_t count = 0;
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == 0) ++count;
        return count;
    }

    int64_t Rows(const char* sql) { return StatementRows(*Directory, sql); }

    // Runs a statement expected to give one row with one number, and returns that number. No row,
    // or a field without a value, gives -1, which the benchmark treats like an empty count.
    int64_t Count(const char* sql) {
        TQueryStatement statement(*Directory);
        statement.PrepareStmt(sql, 1, 1);
        TDataCursor* result = statement.ExecuteStmt({}, {}).ResultCursor;
        std::vector<uint8_t> record(static_cast<std::size_t>(result->GetRecordSize()));
        result->SetToBegin();
        if (result->GetNextRecord(record.data()) != 0) return -1;
        // Must start at zero: a 32-bit result fills only the low four bytes, and the upper four
        // would otherwise hold garbage.
        int64_t count = 0;  // a 32-bit or 64-bit integer, little-endian
        return result->GetFieldValue(1, record.data(), reinterpret_cast<uint8_t*>(&count)) ? count : -1;
    }

    // Every contact's group pointer moved by one, in one transaction.
    int64_t Renumber() {
        TDataCursor cursor(*Directory);
        cursor.SetTableName("BdDirecc");
        cursor.OpenCursor();
        // The field number is looked up once, so that the loop measures reading and modifying, not
        // 100,000 searches by name.
        const int32_t group = cursor.GetFieldDescByName("PGRUPO").FieldNo;
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
        int64_t count = 0;
        Directory->StartTrans(false);
        // The walk keeps the cursor's default order. Under an index on PGRUPO, raising the value
        // could move a record ahead of the cursor and have it visited again.
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == 0) {
            // Fetches the current record again into the same buffer before the edit. ModifyRecord
            // takes that whole buffer, so the other fields have to be in it as well as the new
            // group.
            cursor.GetCurRecord(record.data(), true);
            int32_t value = 0;
            cursor.GetFieldValue(group, record.data(), reinterpret_cast<uint8_t*>(&value));
            ++value;
            cursor.SetFieldValue(group, record.data(), reinterpret_cast<const uint8_t*>(&value));
            cursor.ModifyRecord(record.data());
            ++count;
        }
        // The new values stay in the shared table, so each further call raises the groups by one
        // more. The sort and count queries do not use PGRUPO in their conditions or order.
        Directory->CommitTrans(false, true, false);
        return count;
    }

    // Size of the data file on disk, or 0 when it cannot be examined, in which case the
    // deciphering loop has nothing to do.
    int64_t DataFileBytes() const {
        struct stat info {};
        return ::stat(Folder.Dir.File("BdDirecc.dat").c_str(), &info) == 0 ? info.st_size : 0;
    }

    TDataEngine& DataEngine() { return *Folder.Engine; }

private:
    void Fill() {
        TDataCursor cursor(*Directory);
        cursor.SetTableName("BdDirecc");
        cursor.OpenCursor();
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
        std::vector<std::pair<int32_t, std::string>> fields;
        const int32_t group = cursor.GetFieldDescByName("PGRUPO").FieldNo;
        const int32_t address = cursor.GetFieldDescByName("mDireccion").FieldNo;
        // The seed must equal the one in TProgramSqlite::Fill, and rows must be made in the same
        // order from 1, for the two engines to hold the same contacts.
        TRowMaker maker(7);
        Directory->StartTrans(false);
        for (int32_t n = 1; n <= ProgramRows; ++n) {
            const TProgramRow row = MakeProgramRow(maker, n);
            // One buffer serves all rows, so it is initialised before each one; otherwise values
            // of the previous contact could remain in fields not set here.
            cursor.InitNewRecord(record.data());
            for (const auto& [name, text] : row.Texts) {
                // SetFieldValue gets a pointer without a length, so the text carries its own
                // terminator.
                const std::string value = text + '\0';
                cursor.SetFieldValue(cursor.GetFieldDescByName(name).FieldNo, record.data(),
                                     reinterpret_cast<const uint8_t*>(value.data()));
            }
            cursor.SetFieldValue(group, record.data(), reinterpret_cast<const uint8_t*>(&row.Group));
            // The memo is opened and written before the record is appended, and its blob is freed
            // only after that. WriteBlob takes an explicit length, so the address needs no
            // terminator.
            cursor.OpenBlob(address, record.data(), BlobWrite);
            cursor.WriteBlob(address, record.data(), false, 0, static_cast<int32_t>(row.Address.size()),
                             reinterpret_cast<const uint8_t*>(row.Address.data()));
            cursor.AppendRecord(record.data());
            cursor.FreeBlob(address, record.data());
        }
        Directory->CommitTrans(false, true, false);
    }

    // Must stay declared before Directory, whose initialiser reads it: members are initialised in
    // order of declaration.
    TBenchFolder Folder{Constantes::GetTablePassword()};
    TDataDirectory* Directory = Folder.Directory;
};

// --- SQLite ------------------------------------------------------------------------------------------------

class TProgramSqlite {
public:
    // Builds the table from the same schema entry that the other engine uses, so a change of
    // schema reaches both. The indexes are created before the rows, so the inserts have to
    // maintain them.
    TProgramSqlite() {
        sqlite3_open((Dir.Path + "/contactos.db").c_str(), &Db);
        SqliteExec(Db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
        std::string create = "CREATE TABLE BdDirecc (";
        for (const Schema::TField& field : Contacts().Fields) {
            // Comparing addresses recognises the first field, so that a comma precedes every field
            // but that one.
            if (&field != Contacts().Fields.data()) create += ", ";
            create += std::string(field.Name) + " " + SqliteType(field.Kind);
            if (field.Name == Contacts().PrimaryKey) create += " PRIMARY KEY";
        }
        SqliteExec(Db, (create + ")").c_str());
        for (const Schema::TIndex& index : Contacts().Indexes) {
            // The schema separates an index's fields with semicolons and SQL wants commas: "A;B"
            // becomes "A,B".
            std::string columns(index.Fields);
            for (char& c : columns)
                if (c == ';') c = ',';
            SqliteExec(Db, ("CREATE INDEX " + std::string(index.Name) + " ON BdDirecc (" + columns + ")").c_str());
        }
        Fill();
    }
    // sqlite3_close refuses to close while a prepared statement is open, so every method here
    // finalizes its own statement before returning.
    ~TProgramSqlite() { sqlite3_close(Db); }

    int64_t Scan() { return Rows("SELECT * FROM BdDirecc"); }
    // Steps through the whole result and fetches each column of each row, so that the values are
    // really handed over and the compiler cannot drop the reads.
    int64_t Rows(const char* sql) {
        sqlite3_stmt* statement = SqlitePrepare(Db, sql);
        int64_t count = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                benchmark::DoNotOptimize(sqlite3_column_blob(statement, i));
            ++count;
        }
        sqlite3_finalize(statement);
        return count;
    }
    // COUNT(*) yields exactly one row, so -1 means that the step failed.
    int64_t Count(const char* sql) {
        sqlite3_stmt* statement = SqlitePrepare(Db, sql);
        const int64_t count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        return count;
    }
    int64_t Renumber() {
        SqliteExec(Db, "BEGIN");
        SqliteExec(Db, "UPDATE BdDirecc SET PGRUPO = PGRUPO + 1");
        // Holds the rows touched by the latest INSERT, UPDATE or DELETE, so no other such
        // statement may come between the UPDATE and this call.
        const int64_t count = sqlite3_changes(Db);
        SqliteExec(Db, "COMMIT");
        return count;
    }

private:
    void Fill() {
        TRowMaker maker(7);
        // This row only supplies the column names. Its maker has then already produced contact 1,
        // which is why the rows themselves come from a second maker started afresh with the same
        // seed.
        TProgramRow first = MakeProgramRow(maker, 1);
        std::string columns = "PGRUPO, mDireccion";
        std::string places = "?1, ?2";
        // Places 1 and 2 belong to the group and the address, so the thirteen texts take ?3 to
        // ?15. The binding loop below counts in the same way.
        int n = 2;
        for (const auto& [name, text] : first.Texts) {
            columns += ", " + name;
            places += ", ?" + std::to_string(++n);
        }
        sqlite3_stmt* insert =
            SqlitePrepare(Db, ("INSERT INTO BdDirecc (" + columns + ") VALUES (" + places + ")").c_str());
        TRowMaker again(7);
        SqliteExec(Db, "BEGIN");
        for (int32_t row = 1; row <= ProgramRows; ++row) {
            const TProgramRow values = MakeProgramRow(again, row);
            sqlite3_bind_int(insert, 1, values.Group);
            // SQLITE_TRANSIENT makes SQLite copy the text at once. The statement keeps its
            // bindings through a reset, while the row's strings die at the end of each pass.
            sqlite3_bind_text(insert, 2, values.Address.c_str(), -1, SQLITE_TRANSIENT);
            int column = 2;
            for (const auto& [name, text] : values.Texts)
                sqlite3_bind_text(insert, ++column, text.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            // A statement that has been stepped must be reset before it accepts new bindings for
            // the next row.
            sqlite3_reset(insert);
        }
        SqliteExec(Db, "COMMIT");
        sqlite3_finalize(insert);
    }

    testing::TTempDir Dir;
    sqlite3* Db = nullptr;
};

// Keeps one filled book per engine, built on the first call and shared by the benchmarks after it.
// The call stands before the timed loop, so filling is not measured, and an engine that is
// filtered out is never built.
template <typename Book>
Book& ReadyProgramBook() {
    static std::unique_ptr<Book> book = std::make_unique<Book>();
    return *book;
}

template <typename Book>
void BM_ProgramScan(benchmark::State& state) {
    auto& book = ReadyProgramBook<Book>();
    int64_t rows = 0;
    for (auto _ : state) rows = book.Scan();
    if (rows != ProgramRows) state.SkipWithError("the scan missed rows");
    ReportMemory(state, rows);
}

template <typename Book>
void BM_ProgramUnindexedSort(benchmark::State& state) {
    auto& book = ReadyProgramBook<Book>();
    int64_t rows = 0;
    for (auto _ : state) rows = book.Rows(SortedQuery);
    if (rows != ProgramRows) state.SkipWithError("the sorted query missed rows");
    ReportMemory(state, rows);
}

template <typename Book>
void BM_ProgramFilteredCount(benchmark::State& state) {
    auto& book = ReadyProgramBook<Book>();
    int64_t count = 0;
    for (auto _ : state) count = book.Count(CountQuery);
    // Covers both the -1 of a failed statement and a condition that matched no contact.
    if (count <= 0) state.SkipWithError("the count found nothing");
    ReportMemory(state, count);
}

// The only benchmark here that changes the shared book. It is registered after the other three
// steps, so in registration order they work on the table as it was filled.
template <typename Book>
void BM_ProgramRenumber(benchmark::State& state) {
    auto& book = ReadyProgramBook<Book>();
    int64_t rows = 0;
    for (auto _ : state) rows = book.Renumber();
    if (rows != ProgramRows) state.SkipWithError("the renumbering missed rows");
    ReportMemory(state, rows);
}

// Deciphering the table's data file once, with the engine's cipher as a
// table's slots are deciphered (a slot of the table's record size at a time).
void BM_DecipherTableOnce(benchmark::State& state) {
    // Only the file's size is taken from the book. The bytes deciphered are a buffer in memory,
    // used again and again, so no disk reading enters the time.
    auto& book = ReadyProgramBook<TProgramVesora>();
    const int64_t bytes = book.DataFileBytes();
    const std::string password = Constantes::GetTablePassword();
    const TCipherContext context =
        book.DataEngine().CryptoInit(reinterpret_cast<const uint8_t*>(password.data()), static_cast<int32_t>(password.size()));
    // For a table of 150,005 bytes the loop deciphers 65,536, 65,536 and 18,928 bytes: the last
    // 18,933 are rounded down to a multiple of 8. The reported throughput still counts the whole
    // size, at most 7 bytes more.
    constexpr int64_t Run = 64 * 1024;
    std::vector<uint8_t> area(static_cast<std::size_t>(Run), 0x5A);
    for (auto _ : state)
        for (int64_t done = 0; done < bytes; done += Run) {
            book.DataEngine().DecryptBuffer(context.Get(), area.data(), std::min(Run, bytes - done) & ~int64_t{7});
            benchmark::DoNotOptimize(area.data());
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.counters["table_MB"] = static_cast<double>(bytes) / 1e6;
    ReportMemory(state, 0);
}

// Registers a step once per engine under names differing only in the suffix, such as
// BM_ProgramScan/ProgramVesora, so that a filter can pick one engine. The last line has no
// semicolon because each use supplies it.
#define PROGRAM_STEP(step)                                                                                     \
    BENCHMARK_TEMPLATE(step, TProgramVesora)->Name(#step "/ProgramVesora")->Iterations(1)->Unit(benchmark::kMillisecond); \
    BENCHMARK_TEMPLATE(step, TProgramSqlite)->Name(#step "/ProgramSqlite")->Iterations(1)->Unit(benchmark::kMillisecond)

PROGRAM_STEP(BM_ProgramScan);
PROGRAM_STEP(BM_ProgramUnindexedSort);
PROGRAM_STEP(BM_ProgramFilteredCount);
PROGRAM_STEP(BM_ProgramRenumber);
BENCHMARK(BM_DecipherTableOnce)->Name("BM_DecipherTableOnce/ProgramVesora")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora

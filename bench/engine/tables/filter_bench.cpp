// Filters over a contact book of 20,000 records, beside SQLite running the
// same WHERE over the same rows: a condition an index answers (a name
// prefix), one no index answers (a town), both joined by AND, and a search of
// a word of the memo (the text index here, an FTS5 table there). Each
// iteration activates the filter and walks every visible record, as a list
// window does; SQLite steps through the rows of one prepared statement. Both
// report the records seen, which must agree.
//
// Both read the same rows: every visible record's stored fields (the memo is
// a note, read only when asked for). Selecting the name alone would let
// SQLite answer the prefix from its index without reading a row.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/data_directory.h"
#include "engine/core/data_file.h"
#include "engine/core/index_file.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/field_types.h"
#include "engine/tables/data_cursor.h"

namespace vesora {
namespace {

// Times each filter of Cases on two stores loaded from one list. Contacts builds the list on first
// use; TBook writes it into a table of the engine and TSQLite into a database in memory. Book and
// Lite create these once and are first called ahead of the timing loops, so loading is not
// measured. BM_Ours and BM_SQLite take a case number, run that case's filter or query and report
// the records seen. All runs of BM_Ours share one cursor, so each iteration has to remove the
// filter it added.
constexpr int ContactCount = 20000;

struct TContact {
    std::string Name;
    std::string Town;
    int32_t Age;
    std::string Memo;
};

// Built once and kept until the program ends, which the SQLite load relies on: it binds pointers
// into these strings without copying them.
const std::vector<TContact>& Contacts() {
    static const std::vector<TContact> contacts = [] {
        // Three of the 14 names, Martin, Marchand and Marin, begin with "Mar", so even draws would
        // let the prefix filter keep about 4,300 of the 20,000 records. The moduli below are
        // written as plain numbers and must follow the lengths of these arrays.
        static const char* const Names[] = {"Martin", "Marchand", "Bernard", "Dubois", "Thomas",  "Robert", "Richard",
                                            "Petit",  "Durand",   "Leroy",   "Moreau", "Simon",   "Laurent", "Marin"};
        static const char* const Towns[] = {"Paris", "Lyon", "Nantes", "Lille", "Nice", "Rennes", "Brest", "Metz"};
        static const char* const Words[] = {"appeler", "lundi",  "dossier", "facture", "rendez-vous", "devis",
                                            "souris",  "clavier", "client", "livraison", "relance", "contrat"};
        std::vector<TContact> list(ContactCount);
        uint32_t state = 4242;
        // A linear congruential generator modulo 2^32, whose wraparound is intended. The comma
        // steps the state and then returns it without its low 8 bits, which repeat after short
        // cycles. From 4242 the state becomes 3892296291 and the call returns 15204282.
        auto next = [&state] { return state = state * 1103515245u + 12345u, state >> 8; };
        for (TContact& contact : list) {
            contact.Name = std::string(Names[next() % 14]) + " " + std::to_string(next() % 10000);
            contact.Town = Towns[next() % 8];
            contact.Age = static_cast<int32_t>(18 + next() % 70);
            // Gives 3 to 22 words, drawn with repetition, so a memo can hold the searched word
            // more than once and still counts as one record.
            const unsigned words = 3 + next() % 20;
            for (unsigned i = 0; i < words; ++i) contact.Memo += std::string(i == 0 ? "" : " ") + Words[next() % 12];
        }
        return list;
    }();
    return contacts;
}

TFieldDesc Field(uint16_t number, const std::string& name, uint8_t type, uint16_t size = 0, uint8_t subType = 0) {
    TFieldDesc desc = EmptyFieldDesc();
    desc.FieldNo = number;
    desc.SetName(name);
    desc.DataType = type;
    desc.SubType = subType;
    desc.Size = size;
    // Comes last because it has only the description to work from, so type, subtype and size must
    // already be set.
    vdben::SetFieldDataSize(desc);
    return desc;
}

// The contact book in a temporary folder, made once: an index on Nom, none
// on Ville, the words of Memo in the text index.
class TBook {
public:
    TBook() {
        // A writable array, not a pointer to a literal, since mkdtemp replaces the X characters in
        // place.
        char folder[] = "/tmp/vesora-filter-bench-XXXXXX";
        Folder = mkdtemp(folder);
        Engine = std::make_unique<TDataEngine>();
        Engine->StartEngine("vdb.lck");
        Directory = Engine->CreateSession()->OpenDataDirectory("", Folder);
        TTableDefinition definition;
        definition.Fields = {Field(1, "Nom", TYPE_STRING, 30), Field(2, "Ville", TYPE_STRING, 20),
                             Field(3, "Age", TYPE_INTEGER), Field(4, "Memo", TYPE_BLOB, 0, SUBTYPE_MEMO)};
        TIndexDesc byName = EmptyIndexDesc();
        byName.SetName("IndNom");
        byName.FieldCount = 1;
        byName.FieldNumbers[0] = 1;
        // The index on the name goes in slot 1, the number SetIndexNumber is given after the load.
        // The count of one covers this slot and not the text index, which is set through a slot of
        // its own.
        definition.Indexes[1] = byName;
        definition.SecondaryIndexCount = 1;
        definition.Indexes[TextIndex].FieldNumbers[0] = 4;
        {
            // The block ends the life of the exclusive cursor before the working cursor opens the
            // same table.
            TDataCursor maker(*Directory);
            maker.SetTableName("Contacts");
            maker.Exclusive = true;
            maker.CreateTable(definition);
        }
        Cursor = std::make_unique<TDataCursor>(*Directory);
        Cursor->SetTableName("Contacts");
        Cursor->OpenCursor();
        std::vector<uint8_t> record(static_cast<std::size_t>(Cursor->GetRecordSize()));
        for (const TContact& contact : Contacts()) {
            // Clears the previous contact, including what its BLOB left in the buffer.
            std::fill(record.begin(), record.end(), 0);
            Cursor->SetFieldValue(1, record.data(), reinterpret_cast<const uint8_t*>(contact.Name.c_str()));
            Cursor->SetFieldValue(2, record.data(), reinterpret_cast<const uint8_t*>(contact.Town.c_str()));
            Cursor->SetFieldValue(3, record.data(), reinterpret_cast<const uint8_t*>(&contact.Age));
            Cursor->OpenBlob(4, record.data(), BlobWrite);
            Cursor->WriteBlob(4, record.data(), false, 0, static_cast<int32_t>(contact.Memo.size()),
                              reinterpret_cast<const uint8_t*>(contact.Memo.data()));
            Cursor->AppendRecord(record.data());
            // Follows the append, which needs the memo still open, and comes before the next
            // contact reuses the buffer.
            Cursor->FreeAllBlobs(true, true);
        }
        // Walks then follow the order of the name, the counterpart of ORDER BY Nom in the SQLite
        // queries.
        Cursor->SetIndexNumber(1);
    }
    // The order matters: the cursor works on a directory obtained from the engine, so it goes
    // first, and the folder is removed only once both are gone.
    ~TBook() {
        Cursor.reset();
        Engine.reset();
        std::filesystem::remove_all(Folder);
    }

    std::string Folder;
    std::unique_ptr<TDataEngine> Engine;
    // Obtained from the engine's session and not owned here, so the destructor leaves it alone.
    TDataDirectory* Directory = nullptr;
    std::unique_ptr<TDataCursor> Cursor;
};

TBook& Book() {
    static TBook book;
    return book;
}

// The two texts of a case must select the same records, or the times compare different work. The
// first also labels the results of both benchmarks, which lets them be paired.
struct TCase {
    const char* Ours;
    const char* SQLite;
};

const TCase Cases[] = {
    {"Nom LIKE 'Mar%'", "SELECT Nom, Ville, Age FROM Contacts WHERE Nom LIKE 'Mar%' ORDER BY Nom"},
    {"Ville = 'Lyon'", "SELECT Nom, Ville, Age FROM Contacts WHERE Ville = 'Lyon' ORDER BY Nom"},
    {"Nom LIKE 'Mar%' AND Ville = 'Lyon'",
     "SELECT Nom, Ville, Age FROM Contacts WHERE Nom LIKE 'Mar%' AND Ville = 'Lyon' ORDER BY Nom"},
    {"TEXTSEARCH('souris' IN Memo)",
     "SELECT c.Nom, c.Ville, c.Age FROM Contacts c JOIN Memos m ON m.rowid = c.rowid WHERE Memos MATCH 'souris' "
     "ORDER BY c.Nom"},
};

void BM_Ours(benchmark::State& state) {
    const TCase& c = Cases[state.range(0)];
    TDataCursor& cursor = *Book().Cursor;
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
    int64_t seen = 0;
    for (auto _ : state) {
        // Adding, activating and dropping the filter all fall inside the timed loop, so their cost
        // is part of the result.
        TFilter* filter = cursor.AddFilter(c.Ours);
        cursor.ActivateFilter(filter);
        // Starts again in each iteration, so the counter reports one walk and not the sum of them
        // all.
        seen = 0;
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == 0) ++seen;
        // Without this the next iteration would add its filter to a cursor that still holds this
        // one.
        cursor.DropFilter(filter);
    }
    state.counters["records"] = static_cast<double>(seen);
    state.SetLabel(c.Ours);
}

struct TSQLite {
    TSQLite() {
        sqlite3_open(":memory:", &Db);
        // LIKE ignores the case of ASCII letters by default. With this on, 'Mar%' no longer
        // matches "mar", and SQLite can turn the prefix into a range of IndNom, whose collation is
        // the default binary one.
        Run("PRAGMA case_sensitive_like = ON");
        Run("CREATE TABLE Contacts (Nom TEXT, Ville TEXT, Age INTEGER, Memo TEXT)");
        Run("CREATE INDEX IndNom ON Contacts (Nom)");
        // FTS5 is an optional part of SQLite. If it is absent, the flag stays false, the memo
        // inserts are skipped, and the text search case fails when BM_SQLite prepares it.
        Fts = sqlite3_exec(Db, "CREATE VIRTUAL TABLE Memos USING fts5 (Memo)", nullptr, nullptr, nullptr) == SQLITE_OK;
        // One transaction around the whole load spares a commit for each insert.
        Run("BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(Db, "INSERT INTO Contacts VALUES (?, ?, ?, ?)", -1, &insert, nullptr);
        sqlite3_stmt* words = nullptr;
        if (Fts) sqlite3_prepare_v2(Db, "INSERT INTO Memos (rowid, Memo) VALUES (?, ?)", -1, &words, nullptr);
        for (const TContact& contact : Contacts()) {
            sqlite3_bind_text(insert, 1, contact.Name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, contact.Town.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 3, contact.Age);
            sqlite3_bind_text(insert, 4, contact.Memo.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            if (words != nullptr) {
                // Gives the memo the rowid of its contact, which the text search query joins on.
                // It has to be read after the insert into Contacts and before the one into Memos.
                sqlite3_bind_int64(words, 1, sqlite3_last_insert_rowid(Db));
                sqlite3_bind_text(words, 2, contact.Memo.c_str(), -1, SQLITE_STATIC);
                sqlite3_step(words);
                sqlite3_reset(words);
            }
        }
        sqlite3_finalize(insert);
        // Without FTS5 this pointer is null, which sqlite3_finalize accepts and ignores.
        sqlite3_finalize(words);
        Run("COMMIT");
    }
    // sqlite3_close refuses while a statement is still open, so whoever prepares one on this
    // connection must finalize it first.
    ~TSQLite() { sqlite3_close(Db); }
    void Run(const char* sql) { sqlite3_exec(Db, sql, nullptr, nullptr, nullptr); }

    sqlite3* Db = nullptr;
    bool Fts = false;
};

TSQLite& Lite() {
    static TSQLite lite;
    return lite;
}

void BM_SQLite(benchmark::State& state) {
    const TCase& c = Cases[state.range(0)];
    sqlite3_stmt* statement = nullptr;
    // A query that cannot be compiled marks this case as failed and returns before the loop; the
    // other cases still run.
    if (sqlite3_prepare_v2(Lite().Db, c.SQLite, -1, &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(Lite().Db));
        return;
    }
    int64_t seen = 0;
    for (auto _ : state) {
        seen = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            // The columns are read and handed to DoNotOptimize so the compiler cannot drop the
            // reads as unused.
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 1));
            benchmark::DoNotOptimize(sqlite3_column_int(statement, 2));
            ++seen;
        }
        // Rewinds the statement, so the next iteration starts again at the first row.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    state.counters["records"] = static_cast<double>(seen);
    state.SetLabel(c.Ours);
}

// Both ends of DenseRange are included, so 0 to 3 covers the four cases; a fifth needs a wider
// range on both lines.
BENCHMARK(BM_Ours)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora

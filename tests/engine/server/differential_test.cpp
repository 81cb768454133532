// One random script of record work (single records, blocks of records, SQL
// and index changes) played twice: on a local session over a
// folder of its own, and through the server with the project's client. Each
// step ends alike on both (the same engine error or none, the same rows
// affected), every read gives the same records in the same order, and the
// tables end equal record for record. The scripts come from fixed seeds,
// printed on failure; VESORA_DIFFERENTIAL_SEED plays another one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sql/query_statement.h"
#include "engine/tables/record_block.h"
#include "tests/engine/server/main_port_fixture.h"

namespace vesora::testing {
namespace {

// One side of the comparison: a database, the cursor the script works
// through, and the index it walks by.
struct TSide {
    TDataDirectory* Directory = nullptr;
    std::unique_ptr<TDataCursor> Cursor;
    // Kept apart from the cursor because the cursor is thrown away and rebuilt by the index step;
    // Open applies this name to the new one.
    std::string Index;

    // Needs Directory to be set. It replaces any earlier cursor and returns to the remembered
    // index, but not to the earlier position.
    void Open() {
        Cursor = std::make_unique<TDataCursor>(*Directory);
        Cursor->SetTableName("Clientes");
        Cursor->OpenCursor();
        Cursor->SetIndexName(Index);
    }
};

// What a step did, in words both sides must share.
using TOutcome = std::string;

// Gives "<null>" for a NULL note, which keeps it distinct from a note of no bytes. Opening the
// BLOB works on the record buffer itself, so the buffer is taken as non-const and the BLOB is
// freed again before the return.
std::string NoteOf(TDataCursor& cursor, std::vector<uint8_t>& record) {
    if (!cursor.GetFieldValue(NotaNo, record.data(), nullptr)) return "<null>";
    const int32_t size = cursor.OpenBlob(NotaNo, record.data(), BlobRead);
    std::string note(static_cast<std::size_t>(size), '\0');
    int32_t read = 0;
    if (size > 0)
        cursor.ReadBlob(NotaNo, record.data(), false, 0, size, reinterpret_cast<uint8_t*>(note.data()), read);
    cursor.FreeBlob(NotaNo, record.data());
    return note;
}

// Name and age are read from a copy in the row, the note through the caller's own buffer. A record
// without a note reads, for example, "Rosa/30/<null>".
std::string Describe(TDataCursor& cursor, std::vector<uint8_t>& record) {
    TRow row(cursor);
    row.Bytes = record;
    return row.GetText("Nombre") + "/" + std::to_string(row.GetInt("Edad")) + "/" + NoteOf(cursor, record);
}

// Runs the step; its outcome, or the engine error it raised.
template <typename Step>
TOutcome Outcome(Step step) {
    // Only engine errors become an outcome, and only by their code, so message texts may differ
    // between the sides. Any other exception passes through and fails the test.
    try {
        return step();
    } catch (const EVdbEngineError& error) {
        return "error " + std::to_string(error.ErrorCode);
    }
}

// Every choice draws from one generator, so the order of the calls is part of the script: adding,
// dropping or moving a draw changes what each seed plays from there on.
class TScript {
public:
    explicit TScript(uint32_t seed) : Random(seed) {}

    // A plain remainder is used because the standard fixes the output of mt19937 but not that of
    // its distributions; a seed thus plays the same script with any standard library. For n = 0
    // nothing is drawn.
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Random() % n); }

    std::string Name() {
        // Eight names over hundreds of steps repeat often, which gives index entries with equal
        // keys. The accented ones put letters outside ASCII through both sides.
        static const char* const Names[] = {"Ana", "Luis", "Rosa", "Élise", "Zoé", "Jérôme", "Marc", "Eva"};
        return Names[Below(std::size(Names))];
    }
    // Empty: NULL. Some notes span several BLOB blocks.
    std::string Note() {
        // A quarter of the notes are NULL, half have 1 to 80 bytes and a quarter have 600 to 2099:
        // with kind 3 and a draw of 1499 the size is 600 + 1499 = 2099.
        const uint32_t kind = Below(4);
        if (kind == 0) return {};
        const std::size_t size = kind == 3 ? 600 + Below(1500) : 1 + Below(80);
        std::string note(size, ' ');
        for (char& c : note) c = static_cast<char>('a' + Below(26));
        return note;
    }

    std::mt19937 Random;
};

// Holds the two sides of the comparison. Remote works through the client on the server's database,
// Local through an engine of its own on a separate folder, so neither can see the other's records.
class Differential : public TMainPort {
protected:
    Differential() : Client(Harness, "ana"), LocalEngine(TableEngine()) {
        LocalFolder = Harness.Folder("local");
        MakeServedTable(LocalFolder, "Clientes");
        Remote.Directory = &Client.Open("Datos");
        Local.Directory = LocalEngine->CreateSession()->OpenDataDirectory("", LocalFolder);
        // Index is still empty on both sides here; the test names the starting index afterwards.
        Remote.Open();
        Local.Open();
    }

    // The step on both sides; the outcomes must agree.
    template <typename Step>
    void Both(const std::string& what, Step step) {
        // The step runs twice, first on the server and then locally, so it must not draw from the
        // script or depend on what its first run left behind. An error on one side doesn't keep
        // the other from running. The assertion returns from this method only, so callers have to
        // look at HasFatalFailure themselves.
        SCOPED_TRACE(what);
        const TOutcome there = Outcome([&] { return step(Remote); });
        const TOutcome here = Outcome([&] { return step(Local); });
        ASSERT_EQ(there, here);
    }

    // Every record of the view in its order, then backward, and the counts.
    static TOutcome Read(TSide& side) {
        TDataCursor& cursor = *side.Cursor;
        // The whole walk becomes one text, so a difference in order, content, end code or count
        // shows up in a single comparison. One record gives "Rosa/30/<null>; end", the code, the
        // same record again for the way back, its code, and "count 1/1".
        std::ostringstream seen;
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
        cursor.SetToBegin();
        int32_t code = 0;
        while ((code = cursor.GetNextRecord(record.data())) == 0) seen << Describe(cursor, record) << ";";
        // The code that ended the loop is part of the outcome: a walk that one side breaks off
        // with a different code doesn't pass as a normal end.
        seen << " end " << code << " |";
        cursor.SetToEnd();
        while ((code = cursor.GetPriorRecord(record.data())) == 0) seen << Describe(cursor, record) << ";";
        seen << " begin " << code << " | count " << cursor.GetRecordCount() << "/" << cursor.GetTableRecordCount();
        return seen.str();
    }

    // Stands on the view's record n (from 0); the read's code.
    static int32_t StandOn(TSide& side, uint32_t n, std::vector<uint8_t>& record) {
        TDataCursor& cursor = *side.Cursor;
        record.assign(static_cast<std::size_t>(cursor.GetRecordSize()), 0);
        cursor.SetToBegin();
        int32_t code = 0;
        // Record n takes n + 1 reads from the beginning: n = 0 reads once, n = 2 three times. With
        // fewer records the loop stops at the first nonzero code, which the caller gets instead of
        // a position.
        for (uint32_t i = 0; i <= n && code == 0; ++i) code = cursor.GetNextRecord(record.data());
        return code;
    }

    // The value list of a block write: name, age, note (empty: NULL).
    static TRecordBlockValues BlockValues(TDataCursor& cursor, const std::string& name, int32_t age,
                                          const std::string& note) {
        TRecordBlockValues values(3);
        // The name fills the field's full size: shorter names are followed by zero bytes, longer
        // ones are cut at DataSize.
        std::vector<uint8_t> text(cursor.GetFieldDescByName("Nombre").DataSize, 0);
        std::memcpy(text.data(), name.data(), std::min(name.size(), text.size()));
        values[0] = {true, text};
        // The age goes in as its 4 bytes in memory order, the same form in which SetFieldValue
        // gets it in the modify step.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&age);
        values[1] = {true, {bytes, bytes + 4}};
        // The first member is false for an empty note, which marks the value as NULL rather than
        // as a text of no bytes.
        values[2] = {!note.empty(), {note.begin(), note.end()}};
        return values;
    }

    // What a block write left in a record's buffer, and the record its
    // bookmark now finds.
    static TOutcome BlockOutcome(TDataCursor& cursor, int32_t done, uint8_t* record, const uint8_t* bookmark) {
        std::string outcome = "done " + std::to_string(done) + " status " +
                              std::to_string(GetRecordBlockStatus(record));
        // A record that was not done has a code to report; its bookmark is left alone, since there
        // may be no stored record behind it.
        if (GetRecordBlockStatus(record) != RecordBlockDone)
            return outcome + " code " + std::to_string(GetRecordBlockCode(record));
        // The record is fetched into a fresh buffer, so the outcome describes what the table holds
        // and not what the block write was given.
        std::vector<uint8_t> found(static_cast<std::size_t>(cursor.GetRecordSize()));
        if (!cursor.SetToBookmark(bookmark, false, false)) return outcome + " not found";
        cursor.GetCurRecord(found.data(), false);
        return outcome + " " + Describe(cursor, found);
    }

    static void WriteNote(TDataCursor& cursor, uint8_t* record, const std::string& note) {
        cursor.OpenBlob(NotaNo, record, BlobWrite);
        // Cutting the BLOB to nothing first keeps the tail of a longer old note from surviving
        // behind a shorter new one. The BLOB stays open on return: the caller posts the record and
        // then frees it.
        cursor.TruncateBlob(NotaNo, record, false, 0);
        cursor.WriteBlob(NotaNo, record, false, 0, static_cast<int32_t>(note.size()),
                         reinterpret_cast<const uint8_t*>(note.data()));
    }

    void Play(uint32_t seed, int steps) {
        TScript script(seed);
        int32_t count = 0;  // about how many records the table holds
        for (int step = 0; step < steps; ++step) {
            // Below five records only 0 to 2 can come up, so the table is filled by appends before
            // anything is changed or deleted. After that 3 draws in 13 append, and 9, which has no
            // branch of its own, falls to the plain read at the end.
            const uint32_t kind = script.Below(count < 5 ? 3 : 13);
            std::ostringstream what;
            what << "step " << step << ": ";
            if (kind <= 2) {
                const std::string name = script.Name();
                // The values are drawn before Both and captured by the step, so that both sides
                // work with the same ones.
                const auto age = static_cast<int32_t>(script.Below(60));
                const std::string note = script.Note();
                what << "append " << name << "/" << age << "/" << note.size();
                Both(what.str(), [&](TSide& side) {
                    TRow row(*side.Cursor);
                    row.Text("Nombre", name).Int("Edad", age);
                    if (!note.empty()) WriteNote(*side.Cursor, row.Data(), note);
                    side.Cursor->AppendRecord(row.Data());
                    if (!note.empty()) side.Cursor->FreeBlob(NotaNo, row.Data());
                    // It stands on the new record.
                    side.Cursor->GetCurRecord(row.Data(), false);
                    return Describe(*side.Cursor, row.Bytes);
                });
                // Counts the attempt even if both sides ended in the same error. The number only
                // sets the range of later draws and never enters an outcome.
                ++count;
            } else if (kind <= 4) {
                // The range goes past the estimated end on purpose: with count = 5 it gives 0 to
                // 6, and 5 and 6 lie beyond a table of five. Both sides must then stand nowhere
                // with the same code.
                const uint32_t n = script.Below(static_cast<uint32_t>(count) + 2);
                const auto age = static_cast<int32_t>(script.Below(60));
                const bool withNote = script.Below(2) == 0;
                // A note is drawn only if it is to be written. It may still come out empty, and
                // WriteNote then truncates the old one and writes no bytes.
                const std::string note = withNote ? script.Note() : std::string();
                what << "modify " << n << " to " << age << (withNote ? " and a note of " : "")
                     << (withNote ? std::to_string(note.size()) : "");
                Both(what.str(), [&](TSide& side) {
                    std::vector<uint8_t> record;
                    const int32_t code = StandOn(side, n, record);
                    if (code != 0) return "stands nowhere: " + std::to_string(code);
                    TDataCursor& cursor = *side.Cursor;
                    cursor.GetCurRecord(record.data(), true);
                    cursor.SetFieldValue(EdadNo, record.data(), reinterpret_cast<const uint8_t*>(&age));
                    if (withNote) WriteNote(cursor, record.data(), note);
                    cursor.ModifyRecord(record.data());
                    if (withNote) cursor.FreeBlob(NotaNo, record.data());
                    // Reads the record back after the change, so the outcome compares what was
                    // stored rather than the buffer that was sent.
                    cursor.GetCurRecord(record.data(), false);
                    return Describe(cursor, record);
                });
            } else if (kind == 5) {
                const uint32_t n = script.Below(static_cast<uint32_t>(count) + 2);
                what << "delete " << n;
                Both(what.str(), [&](TSide& side) {
                    std::vector<uint8_t> record;
                    const int32_t code = StandOn(side, n, record);
                    if (code != 0) return "stands nowhere: " + std::to_string(code);
                    // Taken before the delete, while the note can still be read through the
                    // record.
                    const std::string gone = Describe(*side.Cursor, record);
                    side.Cursor->DeleteRecord(record.data());
                    return gone;
                });
                // The estimate can be lower than the number of steps that delete, so it is held at
                // 0; a negative value would turn into a huge range when cast to unsigned.
                count = std::max(0, count - 1);
            } else if (kind == 6) {
                static const char* const Statements[] = {
                    "UPDATE Clientes SET Edad = Edad + 1 WHERE Edad < 20",
                    "DELETE FROM Clientes WHERE Edad = 33",
                    "INSERT INTO Clientes (Nombre, Edad) VALUES ('Noël', 41)",
                    "UPDATE Clientes SET Nota = 'réécrite' WHERE Nombre = 'Ana'",
                    "SELECT Nombre, Edad FROM Clientes WHERE Edad > 30 ORDER BY Edad, Nombre",
                    "DELETE FROM Clientes WHERE Nombre = 'Personne'",
                };
                // The statements cover changes, an insert, a sorted query and a delete for a name
                // the script never writes, which should affect no rows on either side.
                const std::string sql = Statements[script.Below(std::size(Statements))];
                what << sql;
                Both(what.str(), [&](TSide& side) {
                    // The working cursor lets go of the table meanwhile.
                    TQueryStatement statement(*side.Directory);
                    statement.PrepareStmt(sql, 1, 1);
                    const TExecuteResult result = statement.ExecuteStmt({}, {});
                    std::string outcome = "rows " + std::to_string(statement.RowsAffected());
                    // Rows are added only when the statement produced a cursor. They are compared
                    // in the order they arrive, which the query fixes by age and then name.
                    if (result.ResultCursor != nullptr)
                        for (const std::string& name : TMainPort::Names(*result.ResultCursor)) outcome += " " + name;
                    return outcome;
                });
                // Rows removed by the DELETE statements are not subtracted, one more reason why
                // count is only an estimate.
                if (sql.starts_with("INSERT")) ++count;
            } else if (kind == 7) {
                const bool add = script.Below(2) == 0;
                // Drawn for a delete too, where it shows only in the step's description, so both
                // choices use up the same number of draws.
                const bool unique = script.Below(4) == 0;
                what << (add ? "add" : "delete") << " the index IndEdad" << (unique ? " (unique)" : "");
                Both(what.str(), [&](TSide& side) {
                    // The side's own cursor has to go first, because the owner below opens the
                    // same table exclusively.
                    side.Cursor.reset();
                    // This inner Outcome catches a refused change, such as an index that already
                    // exists or isn't there, and turns it into text. Without it the error would
                    // leave the step before Open, and the next step would find no cursor. The
                    // owner is closed when the lambda ends, before the side opens the table again.
                    TOutcome outcome = Outcome([&] {
                        TDataCursor owner(*side.Directory);
                        owner.SetTableName("Clientes");
                        owner.Exclusive = true;
                        owner.OpenCursor();
                        if (add)
                            owner.AddSecondaryIndex(IndexDef("IndEdad", {EdadNo, NombreNo}, unique));
                        else
                            owner.DeleteIndex("IndEdad");
                        return TOutcome("done");
                    });
                    // A side that walked by the deleted index goes back to "IndNombre"; otherwise
                    // Open would ask for an index that is gone.
                    if (side.Index == "IndEdad" && !add) side.Index = "IndNombre";
                    side.Open();
                    return outcome;
                });
            } else if (kind == 8) {
                static const char* const Indexes[] = {"", "IndNombre", "IndEdad"};
                const std::string index = Indexes[script.Below(3)];
                what << "walk by '" << index << "'";
                Both(what.str(), [&](TSide& side) {
                    // Set on the cursor before it is remembered: if IndEdad doesn't exist and this
                    // raises an error, Index keeps the old name and a later Open doesn't ask for
                    // the missing one.
                    side.Cursor->SetIndexName(index);
                    side.Index = index;
                    return Read(side);
                });
            } else if (kind == 10) {
                const std::string name = script.Name();
                const auto age = static_cast<int32_t>(script.Below(60));
                const std::string note = script.Note();
                what << "add block " << name << "/" << age << "/" << note.size();
                Both(what.str(), [&](TSide& side) {
                    TDataCursor& cursor = *side.Cursor;
                    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
                    std::vector<uint8_t> bookmark(static_cast<std::size_t>(cursor.GetKeySize()));
                    // Starts at -1, so a call that never sets the count differs visibly from one
                    // that wrote nothing.
                    int32_t done = -1;
                    cursor.AddRecordBlock(done, BlockValues(cursor, name, age, note), bookmark.data(), record.data());
                    return BlockOutcome(cursor, done, record.data(), bookmark.data());
                });
                ++count;
            } else if (kind == 11) {
                const uint32_t n = script.Below(static_cast<uint32_t>(count) + 2);
                const auto age = static_cast<int32_t>(script.Below(60));
                const std::string note = script.Note();
                what << "update block " << n << " to " << age << "/" << note.size();
                Both(what.str(), [&](TSide& side) {
                    std::vector<uint8_t> record;
                    const int32_t code = StandOn(side, n, record);
                    if (code != 0) return "stands nowhere: " + std::to_string(code);
                    TDataCursor& cursor = *side.Cursor;
                    std::vector<uint8_t> bookmark(static_cast<std::size_t>(cursor.GetKeySize()));
                    // Taken while the cursor still stands on record n; the bookmark and the buffer
                    // must describe the same record when the block is written.
                    cursor.GetBookmark(bookmark.data());
                    TRow row(cursor);
                    row.Bytes = record;
                    // The value list carries all three fields, so the present name is passed along
                    // to keep it; only the age and the note change.
                    const TRecordBlockValues values = BlockValues(cursor, row.GetText("Nombre"), age, note);
                    int32_t done = -1;
                    cursor.UpdateRecordBlock(done, values, bookmark.data(), record.data());
                    return BlockOutcome(cursor, done, record.data(), bookmark.data());
                });
            } else if (kind == 12) {
                const uint32_t n = script.Below(static_cast<uint32_t>(count) + 2);
                what << "delete block from " << n;
                // Lives outside the step because count needs it afterwards. Both runs set it and
                // the local one comes last; equal outcomes mean equal numbers. It stays 0 if the
                // step stands nowhere.
                int32_t gone = 0;
                Both(what.str(), [&](TSide& side) {
                    std::vector<uint8_t> record;
                    const int32_t code = StandOn(side, n, record);
                    if (code != 0) return "stands nowhere: " + std::to_string(code);
                    // This record and the next one, when there is one.
                    TDataCursor& cursor = *side.Cursor;
                    const auto recordSize = static_cast<std::size_t>(cursor.GetRecordSize());
                    const auto keySize = static_cast<std::size_t>(cursor.GetKeySize());
                    // Records and bookmarks are two parallel blocks: record i starts at i *
                    // recordSize and its bookmark at i * keySize. The first record is copied here
                    // because the read of the next one reuses the buffer.
                    std::vector<uint8_t> records = record;
                    std::vector<uint8_t> bookmarks(keySize);
                    cursor.GetBookmark(bookmarks.data());
                    TOutcome outcome = "delete " + Describe(cursor, record);
                    if (cursor.GetNextRecord(record.data()) == 0) {
                        outcome += " and " + Describe(cursor, record);
                        records.insert(records.end(), record.begin(), record.end());
                        bookmarks.resize(2 * keySize);
                        cursor.GetBookmark(bookmarks.data() + keySize);
                    }
                    // Either 1 or 2: when the record was the last of the view, the next read fails
                    // and the block keeps its single entry.
                    const auto blockCount = static_cast<int32_t>(records.size() / recordSize);
                    int32_t deleted = -1;
                    cursor.DeleteRecordBlock(blockCount, deleted, bookmarks.data(), records.data());
                    outcome += ": deleted " + std::to_string(deleted) + ", statuses";
                    // Each record carries its own status in the buffer, so the comparison covers
                    // them one by one as well as the total.
                    for (int32_t i = 0; i < blockCount; ++i)
                        outcome += " " + std::to_string(GetRecordBlockStatus(records.data() + i * recordSize));
                    gone = deleted;
                    return outcome;
                });
                count = std::max(0, count - gone);
            } else {
                what << "read";
                Both(what.str(), [&](TSide& side) { return Read(side); });
            }
            // Stops at the first difference. Once the tables have parted, later steps would only
            // report consequences of it.
            if (HasFatalFailure()) return;
        }
        // The tables end equal, by every index.
        for (const std::string index : {"", "IndNombre"}) {
            // IndEdad is left out because it exists only if the script happened to add it and
            // didn't delete it again.
            Both("the end by '" + index + "'", [&](TSide& side) {
                side.Cursor->SetIndexName(index);
                return Read(side);
            });
            if (HasFatalFailure()) return;
        }
    }

    // The order of these members matters: they are destroyed from the last up, so the cursors in
    // Local and Remote are released before the engine and the client they work through.
    TServedClient Client;
    std::unique_ptr<TDataEngine> LocalEngine;
    std::string LocalFolder;
    TSide Remote;
    TSide Local;
};

std::vector<uint32_t> SeedsOfRun() {
    // A given seed replaces the fixed ones, so a failure can be replayed alone. The text must
    // start with a number, or stoul throws.
    if (const char* given = std::getenv("VESORA_DIFFERENTIAL_SEED"))
        return {static_cast<uint32_t>(std::stoul(given))};
    return {1, 2, 3};
}

// The fixture is already a test class, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class DifferentialScripts : public Differential, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(DifferentialScripts, LocalAndServedSessionsAgreeStepByStep) {
    SCOPED_TRACE("VESORA_DIFFERENTIAL_SEED=" + std::to_string(GetParam()));
    // The fixture has already opened both cursors, so the index is set in two places: Index for
    // later reopenings, and the cursors for the steps before the first one.
    Remote.Index = Local.Index = "IndNombre";
    Remote.Cursor->SetIndexName("IndNombre");
    Local.Cursor->SetIndexName("IndNombre");
    Play(GetParam(), 250);
}

// Each seed becomes a test of its own with a fresh fixture, so one script's records never reach
// the next.
INSTANTIATE_TEST_SUITE_P(Seeds, DifferentialScripts, ::testing::ValuesIn(SeedsOfRun()));

}  // namespace
}  // namespace vesora::testing

// Writes interrupted at every step: a child process runs one append, modify
// or delete on a shared table with BLOBs, secondary indexes and a text
// index, plain and again enciphered, under a tracer that kills it (SIGKILL)
// as it is about to make its k-th change to a file, for every k from the
// first to the last; a single write that crosses pages of the data file is
// also cut at each page boundary inside it, as the system leaves a write
// whose process is killed while it copies the pages. After each kill the
// next user opens the table as on any day, without a repair: it finds every
// other record as it was and the record the write was about either as it
// was before or as the write made it, whole, BLOBs and all; the table
// verifies as sound, a second reading of the files finds a plain table
// sound too, and it takes new records.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <linux/aio_abi.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/core/data_engine.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"
#include "tests/engine/tables/table_file_reader.h"

namespace vesora {
namespace {

using testing::Field;
using testing::IndexDef;
using testing::TRecordRig;
using testing::TRow;

constexpr int32_t NameNo = 1;
constexpr int32_t AgeNo = 2;
constexpr int32_t FillerNo = 3;
constexpr int32_t NoteNo = 4;
constexpr int32_t PhotoNo = 5;
constexpr const char* TableName = "Fichas";
constexpr const char* Password = "secreto";

// Slots of 552 bytes (546 rounded up to 8): slot 7 crosses the page
// boundary at 8192 528 bytes in, past its checksum, its name and the
// filler (left NULL), inside its first BLOB reference. Enciphered, the
// slot's cipher block after the boundary holds BLOB references only, which
// the checksum leaves out.
TTableDefinition Cards(bool enciphered) {
    TTableDefinition definition;
    definition.Fields = {Field(NameNo, "Nombre", TYPE_STRING, 20), Field(AgeNo, "Edad", TYPE_INTEGER),
                         Field(FillerNo, "Relleno", TYPE_STRING, 474),
                         Field(NoteNo, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO),
                         Field(PhotoNo, "Foto", TYPE_BLOB, 0, SUBTYPE_GRAPHIC)};
    definition.Indexes[1] = IndexDef("PorNombre", {NameNo}, true);
    definition.Indexes[2] = IndexDef("PorEdad", {AgeNo});
    definition.SecondaryIndexCount = 2;
    definition.Indexes[TextIndex].FieldNumbers[0] = NoteNo;
    definition.BlobBlockSize = 128;
    definition.IndexPageSize = 1024;
    if (enciphered) {
        definition.Encrypted = true;
        definition.Password = Password;
    }
    return definition;
}

// A record as a reader sees it.
struct TCard {
    std::string Name;
    std::vector<uint8_t> Note, Photo;
    bool operator==(const TCard&) const = default;
};

std::string Words(int32_t age, int32_t version, std::size_t length) {
    std::string text;
    while (text.size() < length) text += "palabra" + std::to_string(age) + "v" + std::to_string(version) + " ";
    text.resize(length);
    return text;
}

// Version 0 of each record, and the versions the writes give: other lengths,
// so that chains grow and shrink.
TCard CardOf(int32_t age, int32_t version = 0) {
    TCard card;
    card.Name = "Persona" + std::to_string(age) + (version == 0 ? "" : "bis");
    const std::string note = Words(age, version, static_cast<std::size_t>(version == 0 ? 150 + age * 40 : 90 + age * 75));
    card.Note.assign(note.begin(), note.end());
    card.Photo.resize(static_cast<std::size_t>(version == 0 ? 300 : 40 + age * 9));
    for (std::size_t i = 0; i < card.Photo.size(); ++i) card.Photo[i] = static_cast<uint8_t>(age * 31 + version * 7 + i);
    return card;
}

std::vector<uint8_t> ReadBlobOf(TDataCursor& cursor, int32_t field, TRow& row) {
    const int32_t size = cursor.OpenBlob(field, row.Data(), BlobRead);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    int32_t read = 0;
    if (size > 0) cursor.ReadBlob(field, row.Data(), false, 0, size, bytes.data(), read);
    cursor.FreeBlob(field, row.Data());
    return bytes;
}

void PutCard(TDataCursor& cursor, TRow& row, int32_t age, const TCard& card) {
    row.Text("Nombre", card.Name).Int("Edad", age);
    for (const auto& [field, bytes] : {std::pair{NoteNo, &card.Note}, std::pair{PhotoNo, &card.Photo}}) {
        cursor.OpenBlob(field, row.Data(), BlobWrite);
        cursor.TruncateBlob(field, row.Data(), false, 0);
        cursor.WriteBlob(field, row.Data(), false, 0, static_cast<int32_t>(bytes->size()), bytes->data());
    }
}

void Append(TDataCursor& cursor, int32_t age, const TCard& card) {
    TRow row(cursor);
    PutCard(cursor, row, age, card);
    cursor.AppendRecord(row.Data());
    cursor.FreeAllBlobs(true, true);
}

// Stands the cursor on the record of that age; false when there is none.
bool Find(TDataCursor& cursor, int32_t age, TRow& row) {
    cursor.SetToBegin();
    while (cursor.GetNextRecord(row.Data()) == 0)
        if (row.GetInt("Edad") == age) return true;
    return false;
}

void Modify(TDataCursor& cursor, int32_t age, const TCard& card) {
    TRow row(cursor);
    if (!Find(cursor, age, row)) throw std::runtime_error("no record to modify");
    if (cursor.GetCurRecord(row.Data(), true) != 0) throw std::runtime_error("the record cannot be edited");
    PutCard(cursor, row, age, card);
    cursor.ModifyRecord(row.Data());
    cursor.FreeAllBlobs(true, true);
}

void Delete(TDataCursor& cursor, int32_t age) {
    TRow row(cursor);
    if (!Find(cursor, age, row)) throw std::runtime_error("no record to delete");
    cursor.DeleteRecord(row.Data());
}

// The records by age as a shared cursor reads them through an index.
std::map<int32_t, TCard> Cards(TRecordRig& rig, int32_t index, int32_t& count) {
    auto cursor = rig.Open(TableName);
    cursor->SetIndexNumber(index);
    std::map<int32_t, TCard> cards;
    TRow row(*cursor);
    cursor->SetToBegin();
    int32_t met = 0;
    while (cursor->GetNextRecord(row.Data()) == 0) {
        ++met;
        cards[row.GetInt("Edad")] = {row.GetText("Nombre"), ReadBlobOf(*cursor, NoteNo, row),
                                     ReadBlobOf(*cursor, PhotoNo, row)};
    }
    EXPECT_EQ(met, static_cast<int32_t>(cards.size())) << "a record met twice";
    count = cursor->GetTableRecordCount();
    return cards;
}

// --- The tracer -----------------------------------------------------------------------------------------

bool ChangesAFile(uint64_t call) {
    switch (call) {
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_pwritev2:
    case SYS_ftruncate:
    case SYS_fallocate:
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_unlink:
    case SYS_unlinkat:
        return true;
    default:
        return false;
    }
}

// A killed process's write stops, at worst, at a page boundary of the file.
constexpr uint64_t PageBytes = 4096;

// Whether the child's descriptor is a table's data file.
bool IsDataFile(pid_t child, uint64_t descriptor) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink(
        "/proc/" + std::to_string(child) + "/fd/" + std::to_string(descriptor), error);
    return !error && path.extension() == ".dat";
}

// The page boundaries inside a single write to the data file the child is
// entering (at each of which the tracer also cuts it); none for other
// calls. The record slots are what a cut write can leave half old, half
// new: in the other files a write only fills blocks and pages that no
// record names yet, or index pages that repair rebuilds.
int32_t CutsOfCall(pid_t child, const __ptrace_syscall_info& info) {
    if (info.entry.nr != SYS_pwrite64 || info.entry.args[2] == 0 || !IsDataFile(child, info.entry.args[0])) return 0;
    const uint64_t offset = info.entry.args[3];
    const uint64_t end = offset + info.entry.args[2];
    return static_cast<int32_t>((end - 1) / PageBytes - offset / PageBytes);
}

// The changes a call the child is entering makes: 1 for a call above (and
// one more for each place a single write may be cut), one per write of a
// batch handed over in one call (a batch of reads: none).
int32_t ChangesOfCall(pid_t child, const __ptrace_syscall_info& info) {
    if (ChangesAFile(info.entry.nr)) return 1 + CutsOfCall(child, info);
    if (info.entry.nr != SYS_io_submit || info.entry.args[1] == 0) return 0;
    errno = 0;
    const long first = ::ptrace(PTRACE_PEEKDATA, child, reinterpret_cast<void*>(info.entry.args[2]), nullptr);
    if (errno != 0) return 0;
    const long word = ::ptrace(PTRACE_PEEKDATA, child,
                               reinterpret_cast<void*>(first + static_cast<long>(offsetof(iocb, aio_lio_opcode))), nullptr);
    if (errno != 0) return 0;
    const auto opcode = static_cast<uint16_t>(word & 0xFFFF);
    return opcode == IOCB_CMD_PWRITE || opcode == IOCB_CMD_PWRITEV ? static_cast<int32_t>(info.entry.args[1]) : 0;
}

// Lets the system call the child is entering go ahead with its argument
// number `argument` (0 the first) set to `value`, and stops the child once
// the call is done.
bool RunCallWithArgument(pid_t child, int argument, uint64_t value) {
#if defined(__x86_64__)
    user_regs_struct registers{};
    if (::ptrace(PTRACE_GETREGS, child, nullptr, &registers) != 0) return false;
    switch (argument) {
    case 1: registers.rsi = value; break;
    case 2: registers.rdx = value; break;
    default: return false;
    }
    if (::ptrace(PTRACE_SETREGS, child, nullptr, &registers) != 0) return false;
    int status = 0;
    return ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr) == 0 && ::waitpid(child, &status, 0) == child &&
           WIFSTOPPED(status);
#else
    (void)child;
    (void)argument;
    (void)value;
    return false;
#endif
}

// Lets the batch the child is entering go ahead with its first `count`
// writes only, and stops the child once they are done: the writes of a batch
// are carried out in their order, so the file is then as a kill between the
// count-th and the next of single writes leaves it. False when the call
// cannot be changed here.
bool LetThroughFirstWrites(pid_t child, uint64_t count) {
    return RunCallWithArgument(child, 1, count);  // io_submit's number of requests
}

// Lets the single write the child is entering go ahead up to its cut-th
// page boundary only, and stops the child once it is done: the file is
// then as a kill while the system copied that write's pages leaves it.
bool LetThroughUpToBoundary(pid_t child, const __ptrace_syscall_info& info, int32_t cut) {
#if defined(__x86_64__)
    const uint64_t offset = info.entry.args[3];
    const uint64_t boundary = (offset / PageBytes + static_cast<uint64_t>(cut)) * PageBytes;
    return RunCallWithArgument(child, 2, boundary - offset);  // pwrite64's byte count
#else
    (void)child;
    (void)info;
    (void)cut;
    return false;
#endif
}

// Runs the work in a child process under the tracer. The child first does
// its preparation, then the work; with killAt k > 0 it is killed as it
// enters its k-th change to a file during the work (a batch of writes counts
// each of them, and is cut after the first k - 1; a single write crossing
// pages counts once more for each boundary, and is cut there). Gives the
// number of such changes the work made (all of them when it was not
// killed), or -1 when the child could not be traced. `cut` tells whether
// the kill cut a write inside.
int32_t RunTraced(const std::function<void()>& prepare, const std::function<void()>& work, int32_t killAt,
                  bool& killed, bool& cut) {
    killed = false;
    cut = false;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(5);
        try {
            prepare();
            ::raise(SIGSTOP);  // the tracer starts counting here
            work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "traced writer: %s\n", error.what());
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status)) return -1;  // not traced
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGSTOP) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int32_t changes = 0;
    for (int signal = 0;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal))) != 0)
            break;
        signal = 0;
        if (::waitpid(child, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (!WIFSTOPPED(status)) continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);  // a signal of the child's own goes on to it
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0) continue;
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
        const int32_t calls = ChangesOfCall(child, info);
        if (calls == 0) continue;
        const int32_t before = changes;
        changes += calls;
        if (killAt > before && killAt <= changes) {
            if (killAt > before + 1 && CutsOfCall(child, info) > 0) {
                cut = true;
                if (!LetThroughUpToBoundary(child, info, killAt - before - 1)) ADD_FAILURE() << "a write could not be cut";
            } else if (killAt > before + 1 &&
                       !LetThroughFirstWrites(child, static_cast<uint64_t>(killAt - before - 1))) {
                ADD_FAILURE() << "a batch of writes could not be cut";
            }
            changes = killAt;
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            killed = true;
            return changes;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) ADD_FAILURE() << "the traced writer failed";
    return changes;
}

// --- The writes -----------------------------------------------------------------------------------------

constexpr int32_t Ages = 6;  // records 1 .. 6; 3 is deleted beforehand, leaving a free slot and free blocks

struct TWrite {
    const char* Name;
    int32_t Age;                  // the record the write is about
    std::optional<TCard> Before;  // none: the record is not there before
    std::optional<TCard> After;   // none: the record is not there after
    std::function<void(TDataCursor&)> Run;
    std::function<void(TDataCursor&)> Setup = {};  // before the table's files are taken as they were
    bool Spills = false;  // run with a small cache that a transaction's changed slots outgrow
};

// In one transaction, the record of that age gets the new version, and
// records appended and deleted again fill the small cache with changed
// slots: the oldest, the record's, moves to the spill file and the commit
// writes it from there, after the BLOB file.
void ModifyInSpillingTransaction(TDataCursor& cursor, int32_t age, const TCard& card) {
    cursor.Directory.StartTrans(false);
    Modify(cursor, age, card);
    constexpr int32_t Passing = 12;
    for (int32_t other = 100; other < 100 + Passing; ++other) {
        TRow row(cursor);
        row.Text("Nombre", "Pasajero" + std::to_string(other)).Int("Edad", other);
        cursor.AppendRecord(row.Data());
    }
    if (cursor.Table()->GetDataFile().SpilledCount() == 0) throw std::runtime_error("no slot was spilled");
    // Found first in name order, where they and their slots read ahead
    // come before all others ("Pasajero" before "Persona").
    cursor.SetIndexNumber(1);
    TRow row(cursor);
    for (int32_t n = 0; n < Passing; ++n) {
        cursor.SetToBegin();
        if (cursor.GetNextRecord(row.Data()) != 0 || row.GetInt("Edad") < 100)
            throw std::runtime_error("a passing record is missing");
        cursor.DeleteRecord(row.Data());
    }
    cursor.Directory.CommitTrans(false, true, false);
}

std::vector<TWrite> Writes() {
    return {
        {"append into the free slot and free blocks", 7, std::nullopt, CardOf(7),
         [](TDataCursor& c) { Append(c, 7, CardOf(7)); }},
        // The free slot is taken first, so that this append adds a slot.
        {"append at the end", 8, std::nullopt, CardOf(8), [](TDataCursor& c) { Append(c, 8, CardOf(8)); },
         [](TDataCursor& c) { Append(c, 7, CardOf(7)); }},
        {"modify growing both BLOBs and changing the keys", 2, CardOf(2), CardOf(2, 1),
         [](TDataCursor& c) { Modify(c, 2, CardOf(2, 1)); }},
        {"modify shrinking the memo", 6, CardOf(6), CardOf(6, 1), [](TDataCursor& c) { Modify(c, 6, CardOf(6, 1)); }},
        {"delete", 4, CardOf(4), std::nullopt, [](TDataCursor& c) { Delete(c, 4); }},
        // Record 8 lands in slot 7, which crosses a page: name, checksum and
        // BLOB references on either side of the boundary.
        {"modify a record whose slot crosses a page", 8, CardOf(8), CardOf(8, 1),
         [](TDataCursor& c) { Modify(c, 8, CardOf(8, 1)); },
         [](TDataCursor& c) {
             Append(c, 7, CardOf(7));
             Append(c, 8, CardOf(8));
         }},
        {"append into a free slot that crosses a page", 9, std::nullopt, CardOf(9),
         [](TDataCursor& c) { Append(c, 9, CardOf(9)); },
         [](TDataCursor& c) {
             Append(c, 7, CardOf(7));
             Append(c, 8, CardOf(8));
             Delete(c, 8);
         }},
        {"modify a record whose slot crosses a page, written from the spill file at the commit", 8, CardOf(8),
         CardOf(8, 1), [](TDataCursor& c) { ModifyInSpillingTransaction(c, 8, CardOf(8, 1)); },
         [](TDataCursor& c) {
             Append(c, 7, CardOf(7));
             Append(c, 8, CardOf(8));
         },
         true},
    };
}

class TTracedTable {
public:
    TTracedTable(const TWrite& write, bool enciphered) : Enciphered(enciphered) {
        if (enciphered) Rig.Session.AddPassword(Password);
        Rig.Create(TableName, Cards(enciphered));
        {
            auto cursor = Rig.Open(TableName);
            for (int32_t age = 1; age <= Ages; ++age) Append(*cursor, age, CardOf(age));
            Delete(*cursor, 3);
            if (write.Setup) write.Setup(*cursor);
        }
        int32_t count = 0;
        Originals = Cards(Rig, PrimaryIndex, count);
        Originals.erase(write.Age);
    }
    // The same table again, from a copy of the model's files.
    explicit TTracedTable(const TTracedTable& model) : Enciphered(model.Enciphered), Originals(model.Originals) {
        if (Enciphered) Rig.Session.AddPassword(Password);
        for (const char* extension : {".dat", ".idx", ".blb"}) {
            const std::string name = std::string(TableName) + extension;
            std::filesystem::copy_file(model.Rig.File(name), Rig.File(name));
        }
    }
    bool Enciphered;
    TRecordRig Rig;
    std::map<int32_t, TCard> Originals;  // the records the write leaves alone
};

// A verification or repair run; a verification that says sound is checked
// by a second reading of the files, which reads plain tables only.
bool Verify(TTracedTable& table, TRepairOptions options, std::string& log) {
    TRecordRig& rig = table.Rig;
    bool sound = false;
    {
        TDataCursor cursor(*rig.Directory);
        cursor.SetTableName(TableName);
        cursor.Exclusive = true;
        cursor.SetLogHandler(&log, [](void* context, const std::string& text) {
            *static_cast<std::string*>(context) += "  " + text + "\n";
        });
        sound = cursor.RepairTable(options);
    }
    if (sound && options.VerifyOnly && !table.Enciphered) {
        const std::string name = TableName;
        for (const std::string& found :
             testing::TTableFileReader(rig.File(name + ".dat"), rig.File(name + ".idx"), rig.File(name + ".blb")).Damage())
            ADD_FAILURE() << "verification said sound, the files show: " << found;
    }
    return sound;
}

// One run of the write in a child that opens the table in its own engine;
// killed at change k (0: never).
int32_t KillAt(const TTracedTable& table, const TWrite& write, int32_t k, bool& killed, bool& cut) {
    std::unique_ptr<TDataEngine> engine;
    std::unique_ptr<TDataCursor> cursor;
    const auto prepare = [&] {
        engine = testing::TableEngine();
        if (write.Spills) {
            engine->StopEngine();
            engine->SetMaxTableDataBufferSize(MinTableDataBufferSize);
            engine->SetMaxTableDataBufferCount(MinTableDataBufferCount);
            engine->StartEngine("vdb.lck");
            engine->SetHeldBlockBytes(16 * 1024);
        }
        TDataSession& session = testing::QuickSession(*engine);
        if (table.Enciphered) session.AddPassword(Password);
        cursor = std::make_unique<TDataCursor>(*session.OpenDataDirectory("", table.Rig.Dir.Path));
        cursor->SetTableName(TableName);
        cursor->OpenCursor();
    };
    return RunTraced(prepare, [&] { write.Run(*cursor); }, k, killed, cut);
}

void CheckAfterKill(TTracedTable& table, const TWrite& write) {
    // The next user opens the table as it would on any day: what a flush
    // of the killed writer had written goes back, with no repair by hand.
    {
        auto cursor = table.Rig.Open(TableName);
        EXPECT_GE(cursor->GetTableRecordCount(), 0);
    }
    std::string log;
    ASSERT_TRUE(Verify(table, {.VerifyOnly = true}, log)) << "the kill left a table to repair:\n" << log;
    for (int32_t index : {NoIndex, PrimaryIndex, 1, 2}) {
        SCOPED_TRACE("in the order of index " + std::to_string(index));
        int32_t count = 0;
        const auto cards = Cards(table.Rig, index, count);
        EXPECT_EQ(count, static_cast<int32_t>(cards.size())) << "the count is the records the table holds";
        for (const auto& [age, card] : table.Originals) {
            ASSERT_EQ(cards.count(age), 1u) << "record " << age << " lost\n" << log;
            EXPECT_TRUE(cards.at(age) == card) << "record " << age << " changed\n" << log;
        }
        for (const auto& [age, card] : cards)
            EXPECT_TRUE(table.Originals.count(age) != 0 || age == write.Age) << "a record never written: age " << age;
        const auto found = cards.find(write.Age);
        if (found == cards.end()) {
            EXPECT_FALSE(write.Before && write.After) << "the record is neither as it was nor as written\n" << log;
        } else {
            const bool before = write.Before && found->second == *write.Before;
            const bool after = write.After && found->second == *write.After;
            EXPECT_TRUE(before || after) << "the record is torn: " << found->second.Name << ", a note of "
                                         << found->second.Note.size() << " bytes, a photo of "
                                         << found->second.Photo.size() << "\n" << log;
        }
    }
    // The table takes a new record beside them: keys, words and BLOBs.
    {
        auto cursor = table.Rig.Open(TableName);
        Append(*cursor, 50, CardOf(50));
    }
    int32_t count = 0;
    const auto cards = Cards(table.Rig, 1, count);
    ASSERT_EQ(cards.count(50), 1u);
    EXPECT_TRUE(cards.at(50) == CardOf(50));
    for (const auto& [age, card] : table.Originals)
        EXPECT_TRUE(cards.count(age) == 1 && cards.at(age) == card) << "record " << age << " after a new append";
    std::string last;
    EXPECT_TRUE(Verify(table, {.VerifyOnly = true}, last)) << last;
}

// The same writes on a plain and on an enciphered table: an enciphered slot
// chains its cipher blocks, so that a cut one deciphers to garbage where it
// was cut and, after it, to what the slot held before.
class InterruptedWrites : public ::testing::TestWithParam<bool> {};

TEST_P(InterruptedWrites, EveryStepOfAppendModifyAndDeleteLeavesTheRecordWholeOldOrNew) {
    for (const TWrite& write : Writes()) {
        SCOPED_TRACE(write.Name);
        const TTracedTable model(write, GetParam());
        int32_t steps = 0;
        {
            TTracedTable table(model);
            bool killed = false;
            bool cut = false;
            steps = KillAt(table, write, 0, killed, cut);
            if (steps < 0) GTEST_SKIP() << "processes cannot be traced here";
            ASSERT_GT(steps, 2) << "the write changed hardly any file";
        }
        for (int32_t k = 1; k <= steps; ++k) {
            SCOPED_TRACE("killed at change " + std::to_string(k) + " of " + std::to_string(steps));
            TTracedTable table(model);
            bool killed = false;
            bool cut = false;
            KillAt(table, write, k, killed, cut);
            ASSERT_TRUE(killed);
            CheckAfterKill(table, write);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, InterruptedWrites, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Enciphered" : "Plain");
                         });

}  // namespace
}  // namespace vesora

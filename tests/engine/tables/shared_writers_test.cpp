// Writers that share one data folder, one of them killed over and over.
//
// Two or three processes, each with its own engine, append, change and
// delete records with BLOBs in one shared table. One of them is a series of
// short-lived writers, each killed (SIGKILL) as it is about to make its k-th
// write of a file (k drawn at random, under a tracer) or after a random
// delay, so that the kills fall on every step of its writes: waiting for the
// lock, BLOB blocks, index pages, the record slot, the data header. The others carry
// on all along: after every kill they write again, and any error stops them
// and fails the test. Every writer notes each write before it starts it and
// once it returned (a plain append-only file, which a kill leaves whole).
//
// At the end the table verifies as sound, without a repair, by the engine
// and by a second reading of its files; it holds every record whose write
// returned as that write left it, and the one write each killed writer had
// under way either whole or not at all.
//
// VESORA_SHARED_WRITER_KILLS sets the kills of each case (by hand: 500 and more).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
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

constexpr const char* TableName = "Contactos";
constexpr int32_t IdNo = 1;
constexpr int32_t NameNo = 2;
constexpr int32_t NoteNo = 3;
constexpr int32_t PhotoNo = 4;

TTableDefinition Contacts() {
    TTableDefinition definition;
    definition.Fields = {Field(IdNo, "Id", TYPE_INTEGER), Field(NameNo, "Nombre", TYPE_STRING, 40),
                         Field(NoteNo, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO),
                         Field(PhotoNo, "Foto", TYPE_BLOB, 0, SUBTYPE_GRAPHIC)};
    definition.Indexes[1] = IndexDef("PorId", {IdNo}, true);
    definition.Indexes[2] = IndexDef("PorNombre", {NameNo});
    definition.SecondaryIndexCount = 2;
    definition.BlobBlockSize = 256;
    definition.IndexPageSize = 1024;
    return definition;
}

// A record as a reader sees it; version 0 when appended, 1 once changed.
struct TContact {
    std::string Name;
    std::string Note;
    std::vector<uint8_t> Photo;
    bool operator==(const TContact&) const = default;
};

TContact ContactOf(int32_t id, int32_t version) {
    TContact contact;
    contact.Name = "Contacto " + std::to_string(id) + (version == 0 ? "" : " bis");
    const std::size_t length = static_cast<std::size_t>(version == 0 ? 40 + id % 700 : 600 + id % 300);
    while (contact.Note.size() < length) contact.Note += "nota" + std::to_string(id) + "v" + std::to_string(version) + " ";
    contact.Note.resize(length);
    contact.Photo.resize(static_cast<std::size_t>(version == 0 ? 200 + id % 500 : 30 + id % 90));
    for (std::size_t i = 0; i < contact.Photo.size(); ++i)
        contact.Photo[i] = static_cast<uint8_t>(id * 13 + version * 5 + static_cast<int32_t>(i));
    return contact;
}

// --- One writer process ----------------------------------------------------------------------------------

// Its own engine with the engine's usual lock waits, as a user's program has.
class TWriter {
public:
    explicit TWriter(const std::string& folder) : Engine(std::make_unique<TDataEngine>()) {
        Engine->StartEngine("vdb.lck");
        TDataSession& session = *Engine->CreateSession();
        Cursor = std::make_unique<TDataCursor>(*session.OpenDataDirectory("", folder));
        Cursor->SetTableName(TableName);
        Cursor->OpenCursor();
        Cursor->SetIndexName("PorId");
    }

    void Append(int32_t id) {
        TRow row(*Cursor);
        Put(row, id, ContactOf(id, 0));
        Cursor->AppendRecord(row.Data());
        Cursor->FreeAllBlobs(true, true);
    }
    void Change(int32_t id) {
        TRow row(*Cursor);
        Seek(row, id);
        if (Cursor->GetCurRecord(row.Data(), true) != 0) throw std::runtime_error("the record cannot be edited");
        Put(row, id, ContactOf(id, 1));
        Cursor->ModifyRecord(row.Data());
        Cursor->FreeAllBlobs(true, true);
    }
    void Delete(int32_t id) {
        TRow row(*Cursor);
        Seek(row, id);
        Cursor->DeleteRecord(row.Data());
    }

private:
    void Seek(TRow& row, int32_t id) {
        row.Int("Id", id);
        if (!Cursor->FindKey(false, row.Data(), row.Data(), 0, false, 1))
            throw std::runtime_error("record " + std::to_string(id) + " is missing");
    }
    void Put(TRow& row, int32_t id, const TContact& contact) {
        row.Int("Id", id).Text("Nombre", contact.Name);
        const std::pair<int32_t, std::vector<uint8_t>> blobs[] = {
            {NoteNo, {contact.Note.begin(), contact.Note.end()}}, {PhotoNo, contact.Photo}};
        for (const auto& [field, bytes] : blobs) {
            Cursor->OpenBlob(field, row.Data(), BlobWrite);
            Cursor->TruncateBlob(field, row.Data(), false, 0);
            Cursor->WriteBlob(field, row.Data(), false, 0, static_cast<int32_t>(bytes.size()), bytes.data());
        }
    }

    std::unique_ptr<TDataEngine> Engine;
    std::unique_ptr<TDataCursor> Cursor;
};

// Writer w's ids are w x 100000 + step. Step s appends s, changes s - 1 and,
// on even steps, deletes s - 2: the table keeps changed records of every
// writer and frees slots and BLOB blocks that later appends take again.
// Each write is noted "? op id" before it starts and "= op id" once it
// returned. Runs until the stop file exists, or for ever.
[[noreturn]] void RunWriter(const std::string& folder, int32_t writer, const std::string& notes,
                            const std::string& stopFile, bool traced) {
    if (traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(5);
    const int out = ::open(notes.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const auto note = [&](const std::string& line) {
        if (::write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(4);
    };
    try {
        TWriter table(folder);
        if (traced) ::raise(SIGSTOP);  // the tracer counts its writes from here
        const auto write = [&](char op, int32_t id) {
            note(std::string("? ") + op + " " + std::to_string(id) + "\n");
            if (op == 'a') table.Append(id);
            if (op == 'c') table.Change(id);
            if (op == 'd') table.Delete(id);
            note(std::string("= ") + op + " " + std::to_string(id) + "\n");
        };
        for (int32_t step = 0;; ++step) {
            if (!stopFile.empty() && ::access(stopFile.c_str(), F_OK) == 0) ::_exit(0);
            const int32_t id = writer * 100000 + step;
            write('a', id);
            if (step >= 1) write('c', id - 1);
            if (step >= 2 && step % 2 == 0) write('d', id - 2);
        }
    } catch (const std::exception& error) {
        note(std::string("! ") + error.what() + "\n");
        ::_exit(3);
    }
}

pid_t StartWriter(const std::string& folder, int32_t writer, const std::string& notes, const std::string& stopFile,
                  bool traced = false) {
    const pid_t child = ::fork();
    if (child == 0) RunWriter(folder, writer, notes, stopFile, traced);
    return child;
}

bool WritesToAFile(uint64_t call) {
    switch (call) {
        case SYS_write:
        case SYS_pwrite64:
        case SYS_writev:
        case SYS_pwritev:
        case SYS_pwritev2:
        case SYS_ftruncate:
        case SYS_fallocate:
        case SYS_io_submit:
            return true;
        default:
            return false;
    }
}

// Lets a traced writer run until it is about to make its k-th write of a
// file, and kills it there. False when it cannot be traced (or it ended).
bool KillAtWrite(pid_t child, int32_t k) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGSTOP) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return false;
    }
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int32_t writes = 0;
    for (int signal = 0;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signal))) != 0)
            break;
        signal = 0;
        if (::waitpid(child, &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) return false;
        if (!WIFSTOPPED(status)) continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0) continue;
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || !WritesToAFile(info.entry.nr)) continue;
        if (++writes < k) continue;
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return true;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What a writer's notes say of its records: the version each has (none:
// deleted), and the one write under way when it died.
struct TNoted {
    std::map<int32_t, std::optional<int32_t>> Records;
    std::optional<std::pair<char, int32_t>> UnderWay;
    std::string Error;
    int32_t Returned = 0;
};

TNoted ReadNotes(const std::string& path) {
    TNoted noted;
    for (const std::string& line : Lines(path)) {
        if (line.size() < 5) continue;  // a note cut by the kill
        if (line[0] == '!') {
            noted.Error = line.substr(2);
            continue;
        }
        const char op = line[2];
        const int32_t id = std::atoi(line.c_str() + 4);
        if (line[0] == '?') {
            noted.UnderWay = std::pair{op, id};
            continue;
        }
        noted.UnderWay.reset();
        ++noted.Returned;
        if (op == 'a') noted.Records[id] = 0;
        if (op == 'c') noted.Records[id] = 1;
        if (op == 'd') noted.Records[id] = std::nullopt;
    }
    return noted;
}

std::map<int32_t, TContact> ReadTable(TRecordRig& rig, int32_t& count) {
    auto cursor = rig.Open(TableName);
    std::map<int32_t, TContact> contacts;
    TRow row(*cursor);
    cursor->SetToBegin();
    const auto blob = [&](int32_t field) {
        const int32_t size = cursor->OpenBlob(field, row.Data(), BlobRead);
        std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
        int32_t read = 0;
        if (size > 0) cursor->ReadBlob(field, row.Data(), false, 0, size, bytes.data(), read);
        cursor->FreeBlob(field, row.Data());
        return bytes;
    };
    while (cursor->GetNextRecord(row.Data()) == 0) {
        const auto note = blob(NoteNo);
        const int32_t id = row.GetInt("Id");
        EXPECT_EQ(contacts.count(id), 0u) << "record " << id << " twice";
        contacts[id] = {row.GetText("Nombre"), std::string(note.begin(), note.end()), blob(PhotoNo)};
    }
    count = cursor->GetTableRecordCount();
    return contacts;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr int32_t DefaultKills = 30;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int32_t DefaultKills = 30;
#else
constexpr int32_t DefaultKills = 150;
#endif
#else
constexpr int32_t DefaultKills = 150;
#endif

int32_t KillsPerCase() {
    const char* set = std::getenv("VESORA_SHARED_WRITER_KILLS");
    return set != nullptr && std::atoi(set) > 0 ? std::atoi(set) : DefaultKills;
}

// A process that keeps one processor busy until it is killed.
pid_t StartSpinner() {
    const pid_t child = ::fork();
    if (child == 0) {
        volatile uint64_t turns = 0;
        for (;;) turns = turns + 1;
    }
    return child;
}

void Stop(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

struct TCase {
    const char* Name;
    int32_t Survivors;
};

class SharedWriters : public ::testing::TestWithParam<TCase> {};

TEST_P(SharedWriters, AWriterKilledAtAnyStepLeavesTheOthersWritingAndEveryReturnedWriteKept) {
    TRecordRig rig;
    rig.Create(TableName, Contacts());
    const std::string folder = rig.Dir.Path;
    const std::string stopFile = rig.File("stop");
    const auto notesOf = [&](int32_t writer) { return rig.File("writer" + std::to_string(writer) + ".txt"); };

    std::vector<int32_t> survivors;
    std::vector<pid_t> survivorPids;
    for (int32_t n = 1; n <= GetParam().Survivors; ++n) {
        survivors.push_back(n);
        survivorPids.push_back(StartWriter(folder, n, notesOf(n), stopFile));
    }
    // Whether the writer's notes, past that length of them, show a write
    // that started there and returned.
    const auto noteLength = [&](int32_t writer) {
        std::error_code ignored;
        return static_cast<int64_t>(std::filesystem::file_size(notesOf(writer), ignored));
    };
    const auto wroteSince = [&](int32_t writer, int64_t length) {
        std::ifstream in(notesOf(writer));
        in.seekg(length);
        bool started = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("? ", 0) == 0) started = true;
            if (started && line.rfind("= ", 0) == 0) return true;
        }
        return false;
    };
    const auto survivorsFailed = [&] {
        for (std::size_t i = 0; i < survivorPids.size(); ++i) {
            int status = 0;
            if (::waitpid(survivorPids[i], &status, WNOHANG) == survivorPids[i]) {
                survivorPids[i] = -1;
                return "writer " + std::to_string(survivors[i]) + " stopped: " + ReadNotes(notesOf(survivors[i])).Error;
            }
        }
        return std::string();
    };

    const int32_t kills = KillsPerCase();
    std::mt19937 draw(static_cast<uint32_t>(std::random_device{}()));
    std::vector<pid_t> spinners;
    int32_t cutFlushes = 0;
    int32_t tracedKills = 0;
    bool traceable = true;
    std::vector<int32_t> victims;
    for (int32_t k = 0; k < kills; ++k) {
        // A third of the kills with two more processors' worth of work.
        if (k == kills / 3)
            for (int n = 0; n < 2; ++n) spinners.push_back(StartSpinner());
        if (k == 2 * kills / 3) {
            for (pid_t spinner : spinners) Stop(spinner);
            spinners.clear();
        }
        const int32_t victim = 1000 + k;
        victims.push_back(victim);
        // Every other writer dies as it is about to write a file (the k-th
        // time after it opened the table), so that the kills fall on every
        // step of its writes; the others after a random time, which also
        // finds them waiting for a lock or between two steps.
        const bool traced = k % 2 == 0 && traceable;
        const pid_t child = StartWriter(folder, victim, notesOf(victim), "", traced);
        if (traced) {
            traceable = KillAtWrite(child, std::uniform_int_distribution<int>(1, 150)(draw));
            if (traceable) ++tracedKills;
        } else {
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(2000, 40000)(draw)));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            if (WIFEXITED(status))
                ADD_FAILURE() << "killed writer " << victim << ": " << ReadNotes(notesOf(victim)).Error;
        }
        {
            std::ifstream data(rig.File(std::string(TableName) + ".dat"), std::ios::binary);
            char header[200] = {};
            data.read(header, sizeof header);
            if (header[198] != 0) ++cutFlushes;
        }
        // Every survivor starts a write after the kill and sees it return.
        std::vector<int64_t> before;
        for (int32_t writer : survivors) before.push_back(noteLength(writer));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (std::size_t i = 0; i < survivors.size(); ++i) {
            const auto wrote = [&] { return wroteSince(survivors[i], before[i]); };
            while (!wrote() && std::chrono::steady_clock::now() < deadline) {
                const std::string failed = survivorsFailed();
                ASSERT_TRUE(failed.empty()) << "after kill " << k + 1 << ": " << failed;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_TRUE(wrote()) << "writer " << survivors[i] << " wrote nothing after kill " << k + 1;
        }
    }
    for (pid_t spinner : spinners) Stop(spinner);
    std::ofstream(stopFile).put('x');
    for (std::size_t i = 0; i < survivorPids.size(); ++i) {
        int status = 0;
        ASSERT_EQ(::waitpid(survivorPids[i], &status, 0), survivorPids[i]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "writer " << survivors[i] << ": " << ReadNotes(notesOf(survivors[i])).Error;
    }
    std::cout << kills << " kills, " << tracedKills << " of them at a write, " << cutFlushes
              << " in the middle of a flush\n";

    // Sound without a repair, to the engine and to a second reading.
    {
        TDataCursor cursor(*rig.Directory);
        cursor.SetTableName(TableName);
        cursor.Exclusive = true;
        std::string log;
        cursor.SetLogHandler(&log, [](void* context, const std::string& text) {
            *static_cast<std::string*>(context) += "  " + text + "\n";
        });
        EXPECT_TRUE(cursor.RepairTable({.VerifyOnly = true})) << log;
    }
    const std::string name = TableName;
    for (const std::string& found :
         testing::TTableFileReader(rig.File(name + ".dat"), rig.File(name + ".idx"), rig.File(name + ".blb")).Damage())
        ADD_FAILURE() << "the files show: " << found;

    int32_t count = 0;
    std::map<int32_t, TContact> table = ReadTable(rig, count);
    EXPECT_EQ(count, static_cast<int32_t>(table.size()));
    std::vector<int32_t> writers = survivors;
    writers.insert(writers.end(), victims.begin(), victims.end());
    int32_t returned = 0;
    for (int32_t writer : writers) {
        const TNoted noted = ReadNotes(notesOf(writer));
        returned += noted.Returned;
        for (const auto& [id, version] : noted.Records) {
            const auto found = table.find(id);
            const bool underWay = noted.UnderWay && noted.UnderWay->second == id;
            if (underWay) {
                // The write under way: whole or not at all.
                const std::optional<int32_t> after =
                    noted.UnderWay->first == 'c' ? std::optional<int32_t>(1) : std::nullopt;
                const bool asBefore = found == table.end() ? !version : version && found->second == ContactOf(id, *version);
                const bool asAfter = found == table.end() ? !after : after && found->second == ContactOf(id, *after);
                EXPECT_TRUE(asBefore || asAfter) << "record " << id << " torn by the kill of writer " << writer;
            } else if (!version) {
                EXPECT_EQ(found, table.end()) << "record " << id << " deleted, and there";
            } else {
                ASSERT_NE(found, table.end()) << "record " << id << " of writer " << writer << " lost";
                EXPECT_TRUE(found->second == ContactOf(id, *version)) << "record " << id << " not as written";
            }
            if (found != table.end()) table.erase(found);
        }
        // An append under way that nothing noted yet.
        if (noted.UnderWay && noted.UnderWay->first == 'a' && noted.Records.count(noted.UnderWay->second) == 0) {
            const auto found = table.find(noted.UnderWay->second);
            if (found != table.end()) {
                EXPECT_TRUE(found->second == ContactOf(found->first, 0)) << "record " << found->first << " torn";
                table.erase(found);
            }
        }
    }
    EXPECT_TRUE(table.empty()) << table.size() << " records no writer wrote, the first " << table.begin()->first;
    EXPECT_GT(returned, kills) << "the writers wrote";

    // And the table takes new records from a fresh writer.
    auto cursor = rig.Open(TableName);
    TRow row(*cursor);
    row.Int("Id", 1).Text("Nombre", "Nuevo");
    cursor->AppendRecord(row.Data());
}

INSTANTIATE_TEST_SUITE_P(Tables, SharedWriters,
                         ::testing::Values(TCase{"TwoProcesses", 1}, TCase{"ThreeProcesses", 2}),
                         [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace vesora

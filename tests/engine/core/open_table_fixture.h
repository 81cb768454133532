// Helpers of the open-table, directory and cursor tests: an engine with
// short lock waits, a small table made through the directory, records
// written straight through an open table (no cursor is needed for that), and
// a child process that holds a table open until it is told to let go.
#pragma once

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/core/directory_locks.h"
#include "engine/core/field_types.h"
#include "table_file_fixture.h"

namespace vesora::testing {

// An engine whose table locks give up after a few milliseconds.
inline std::unique_ptr<TDataEngine> TableEngine() {
    auto engine = std::make_unique<TDataEngine>();
    engine->SetTableReadLockRetryCount(3);
    engine->SetTableReadLockWaitTime(1);
    engine->SetTableWriteLockRetryCount(3);
    engine->SetTableWriteLockWaitTime(1);
    engine->SetTableTransLockRetryCount(3);
    engine->SetTableTransLockWaitTime(1);
    engine->StartEngine("vdb.lck");
    return engine;
}

// A session whose record locks give up after two retries 1 ms apart.
inline TDataSession& QuickSession(TDataEngine& engine) {
    TDataSession& session = *engine.CreateSession();
    session.SetLockRetryCount(2);
    session.SetLockWaitTime(1);
    return session;
}

// Two fields: a name and an age.
inline std::vector<TFieldDesc> SmallFields() {
    return WithOffsets({Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Edad", TYPE_INTEGER)});
}

// A table of the small fields with the default primary index and the empty
// text index, made and closed as table creation leaves it.
inline void MakeTable(TDataDirectory& directory, const std::string& name, bool temporary = false) {
    const std::vector<TFieldDesc> fields = SmallFields();
    std::array<TIndexDesc, IndexSlotCount> indexes{};
    indexes.fill(EmptyIndexDesc());
    indexes[PrimaryIndex] = DefaultPrimaryIndexDesc();
    indexes[TextIndex] = DefaultTextIndexDesc();
    TTableFileDefinition definition;
    definition.Fields = fields.data();
    definition.FieldCount = static_cast<int32_t>(fields.size());
    definition.Indexes = indexes.data();
    definition.IndexPageSize = 1024;
    TDataTable* table = directory.CreateTable(name, temporary, definition);
    directory.CloseTable(*table);
}

// Writes a record with the age into a new slot, as an append does at file
// level: under the write lock, flushed afterwards (inside a transaction the
// flush only marks the headers).
inline void AppendRaw(TDataTable& table, int32_t age) {
    table.WriteLock();
    TRecord* record = nullptr;
    while (!table.GetDataFile().AllocateRecordSlot(nullptr, record)) {
    }
    record->SetStatus(RecordLive);
    record->SetRecordID(table.NextRecordID());
    const TFieldDesc* field = table.FindFieldDescByName("Edad");
    record->Data()[field->Offset] = 1;
    std::memcpy(record->Data() + field->Offset + 1, &age, 4);
    record->SetRecordHash(table.GetDataFile().ComputeRecordHash(record->Data()));
    record->Dirty = true;
    table.GetDataFile().ReleaseBlock(record);
    table.GetDataFile().IncRecordCount();
    table.FlushBuffers();
    table.WriteUnlock();
}

// Runs the action in a child process and hands back the number it
// returns; -1 when it raised, -2 when the child did not answer.
template <typename Action>
int32_t NumberFromChild(Action action) {
    int channel[2];
    if (::pipe(channel) != 0) return -2;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        int32_t value = -1;
        try {
            value = action();
        } catch (...) {
        }
        [[maybe_unused]] auto written = ::write(channel[1], &value, sizeof value);
        ::_exit(0);
    }
    ::close(channel[1]);
    int32_t value = -2;
    if (::read(channel[0], &value, sizeof value) != sizeof value) value = -2;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return value;
}

// The record count another process reads under the table read lock now;
// the engine error code (negated) when it cannot.
inline int32_t CountSeenElsewhere(const std::string& path, const std::string& table) {
    return NumberFromChild([&]() -> int32_t {
        auto engine = TableEngine();
        TDataSession& session = QuickSession(*engine);
        TDataDirectory* directory = session.OpenDataDirectory("", path);
        try {
            TDataTable* open = directory->OpenTable(table, "");
            open->ReadLock();
            const int32_t count = open->GetRecordCount();
            open->ReadUnlock();
            return count;
        } catch (const EVdbEngineError& error) {
            return -static_cast<int32_t>(error.ErrorCode);
        }
    });
}

// Another process appends a record to the table; false when it could not.
inline bool AppendElsewhere(const std::string& path, const std::string& table, int32_t age) {
    return NumberFromChild([&]() -> int32_t {
               auto engine = TableEngine();
               TDataDirectory* directory = QuickSession(*engine).OpenDataDirectory("", path);
               AppendRaw(*directory->OpenTable(table, ""), age);
               return 0;
           }) == 0;
}

// A child process that runs an action (opening a table, say), reports
// whether it succeeded, and holds everything it opened until Release.
class THoldingChild {
public:
    template <typename Action>
    explicit THoldingChild(Action action) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        Pid = ::fork();
        if (Pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            char result = 'x';
            try {
                result = action() ? 'y' : 'n';
            } catch (const EVdbEngineError& error) {
                result = error.ErrorCode == VDB_OSEACCES ? 'a' : 'e';
            } catch (...) {
            }
            [[maybe_unused]] auto written = ::write(ready[1], &result, 1);
            char go = 0;
            [[maybe_unused]] auto got = ::read(release[0], &go, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        Ready = ready[0];
        Release_ = release[1];
        [[maybe_unused]] auto got = ::read(Ready, &Result, 1);
    }
    ~THoldingChild() { Release(); }
    // 'y' done, 'n' refused, 'a' 11013, 'e' another engine error, 'x' anything else.
    char Outcome() const { return Result; }
    void Release() {
        if (Pid <= 0) return;
        const char go = 1;
        [[maybe_unused]] auto written = ::write(Release_, &go, 1);
        int status = 0;
        ::waitpid(Pid, &status, 0);
        ::close(Ready);
        ::close(Release_);
        Pid = 0;
    }

private:
    pid_t Pid = 0;
    int Ready = -1;
    int Release_ = -1;
    char Result = 0;
};

}  // namespace vesora::testing

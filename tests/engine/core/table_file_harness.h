// What the fuzzers of the core table files do with one input, shared with the
// tests that replay the inputs they kept. Everything runs on files of the
// in-memory database; an input may make any engine error, never a crash, a
// read out of bounds or an endless walk.
//
// Table files: the first byte chooses the file the rest of the input becomes
// (0 a data file: open, verify, check and repair, slot allocation and record
// hashes; 1 a BLOB file: open, verify, check and repair; 2 a lock file:
// reading its list and registering a table).
// BLOB chains: a data file with the block size the first two bytes give, a
// BLOB file made of the rest, then one read of the chain the next bytes name
// and one rewrite of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/blob_file.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_file.h"
#include "engine/core/directory_locks.h"
#include "table_file_fixture.h"

namespace vesora::testing {

// The engine the inputs run in, started once per process.
inline TDataEngine& HarnessEngine() {
    static TDataEngine* engine = [] {
        auto* made = new TDataEngine();
        made->StartEngine("vdb.lck");
        return made;
    }();
    return *engine;
}

// Makes the in-memory file hold the bytes (also while others have it open).
inline void PutMemoryFile(const std::string& name, const uint8_t* data, std::size_t size) {
    TEngineFile file(HarnessEngine());
    file.Name = name;
    file.InMemory = true;
    if (file.Exists())
        file.Open();
    else
        file.CreateFile();
    TFileAccessGuard access(file);
    file.Seek(SeekOriginStart, 0);
    if (size > 0) file.Write(data, static_cast<int32_t>(std::min<std::size_t>(size, INT32_MAX)));
    file.Write(nullptr, 0);
}

template <typename Action>
void IgnoringEngineErrors(Action action) {
    try {
        action();
    } catch (const EVdbEngineError&) {
    }
}

// A sound data file with one string, one integer and one memo field.
inline void PutSoundDataFile(const std::string& name, int32_t blobBlockSize) {
    TStandInTable table(HarnessEngine());
    TDataFile file(&table, HarnessEngine());
    file.InMemory = true;
    MakeDataFile(file, name,
                 WithOffsets({Field(1, "Nombre", TYPE_STRING, 10), Field(2, "Edad", TYPE_INTEGER),
                              Field(3, "Notas", TYPE_BLOB, 0, SUBTYPE_MEMO)}),
                 blobBlockSize, 1024);
}

// A table of the in-memory database: its stand-in, and its data file made
// sound and opened.
struct TMemoryTable {
    TMemoryTable(const std::string& dataName, int32_t blobBlockSize) {
        PutSoundDataFile(dataName, blobBlockSize);
        Data.Name = dataName;
        Data.InMemory = true;
        Data.Open();
    }
    TStandInTable Table{HarnessEngine()};
    TDataFile Data{&Table, HarnessEngine()};
};

inline void RunDataFileInput(const uint8_t* data, std::size_t size) {
    const std::string name = "\\Memory\\Fuzz\\Datos.dat";
    PutMemoryFile(name, data, size);
    TStandInTable table(HarnessEngine());
    table.UsePassword("clave");
    TDataFile file(&table, HarnessEngine());
    file.Name = name;
    file.InMemory = true;
    IgnoringEngineErrors([&] { file.Open(); });
    if (!file.IsOpen()) return;
    IgnoringEngineErrors([&] { file.VerifyHeader(); });
    IgnoringEngineErrors([&] { file.RepairHeader(nullptr, true); });
    IgnoringEngineErrors([&] {
        for (int32_t n = 1; n <= std::min(file.GetBlockCount(), 4); ++n) {
            TBuffer* buffer = nullptr;
            if (!file.GetBlock(nullptr, 0, n, true, DirectionForward, buffer)) break;
            const TDigest digest = file.ComputeRecordHash(buffer->Data());
            (void)digest;
            file.ReleaseBlock(buffer);
        }
    });
    IgnoringEngineErrors([&] {
        TRecord* record = nullptr;
        if (file.AllocateRecordSlot(nullptr, record)) {
            file.ReleaseRecordSlot(*record, false);
            file.ReleaseBlock(record);
        }
    });
    IgnoringEngineErrors([&] { file.RepairHeader(nullptr, false); });
    file.DiscardBuffers();
}

inline void RunBlobFileInput(const uint8_t* data, std::size_t size) {
    const std::string blobName = "\\Memory\\Fuzz\\Notas.blb";
    TMemoryTable table("\\Memory\\Fuzz\\Notas.dat", 64);
    PutMemoryFile(blobName, data, size);
    TBlobFile blob(&table.Table, table.Data, HarnessEngine());
    blob.Name = blobName;
    blob.InMemory = true;
    IgnoringEngineErrors([&] { blob.Open(); });
    if (!blob.IsOpen()) return;
    IgnoringEngineErrors([&] { blob.VerifyHeader(); });
    IgnoringEngineErrors([&] { blob.RepairHeader(nullptr, true); });
    IgnoringEngineErrors([&] { blob.RepairHeader(nullptr, false); });
}

inline void RunLockFileInput(const uint8_t* data, std::size_t size) {
    struct TDirectory : TLockingDirectory {
        std::string GetPath() const override { return "\\Memory\\FuzzLocks\\"; }
        bool IsInMemory() const override { return true; }
        void GetTableNames(std::vector<std::string>& list) override { list = {"BdUno"}; }
        std::string GetDatabaseName() const override { return "Memory"; }
    } directory;
    const std::string name = directory.GetPath() + HarnessEngine().LockFileName();
    IgnoringEngineErrors([&] { HarnessEngine().DeleteFile(name, true); });
    TDataDirectoryLocks locks(directory, HarnessEngine());
    locks.Open();
    PutMemoryFile(name, data, size);
    IgnoringEngineErrors([&] { locks.ReadLockFile(); });
    IgnoringEngineErrors([&] { locks.RegisterTable("BdNueva"); });
}

inline void RunTableFileInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return;
    switch (data[0] % 3) {
    case 0: RunDataFileInput(data + 1, size - 1); break;
    case 1: RunBlobFileInput(data + 1, size - 1); break;
    default: RunLockFileInput(data + 1, size - 1); break;
    }
}

inline void RunBlobChainInput(const uint8_t* data, std::size_t size) {
    if (size < 10) return;
    uint16_t blockSize;
    int32_t first, revision;
    std::memcpy(&blockSize, data, 2);
    std::memcpy(&first, data + 2, 4);
    std::memcpy(&revision, data + 6, 4);
    data += 10;
    size -= 10;
    const std::string blobName = "\\Memory\\Fuzz\\Cadena.blb";
    TMemoryTable table("\\Memory\\Fuzz\\Cadena.dat", MinBlobBlockSize + blockSize % 512);
    PutMemoryFile(blobName, data, size);
    TBlobFile blob(&table.Table, table.Data, HarnessEngine());
    blob.Name = blobName;
    blob.InMemory = true;
    IgnoringEngineErrors([&] { blob.Open(); });
    if (!blob.IsOpen()) return;
    std::vector<uint8_t> value;
    IgnoringEngineErrors([&] { blob.ReadValue(nullptr, first, revision, value); });
    IgnoringEngineErrors([&] {
        const std::vector<uint8_t> rewrite(std::min<std::size_t>(size, 4096), 0x5A);
        int32_t chain = first;
        const int32_t next = revision == INT32_MAX ? 1 : revision + 1;
        if (blob.WriteValue(nullptr, chain, next, rewrite.data(), static_cast<int32_t>(rewrite.size()))) {
            // What was written reads back.
            std::vector<uint8_t> back;
            if (blob.ReadValue(nullptr, chain, next, back) != TBlobReadResult::Read || back != rewrite)
                __builtin_trap();
        }
    });
    blob.DiscardBuffers();
}

}  // namespace vesora::testing

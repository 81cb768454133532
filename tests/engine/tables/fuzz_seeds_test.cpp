// Writes the seed inputs of the table-file fuzzers: the data, BLOB and index
// files of real tables made through the engine (records of every kind of
// value, memo BLOBs over several blocks, secondary indexes, a deleted record,
// one table enciphered with the harness's password), each behind the byte
// that makes the harness read it as that kind of file. The fuzzers start
// from these instead of nothing; the core's replay test runs them in every
// build. Made again by hand with VESORA_FUZZ_SEED_DIR=tests/engine/core/data/fuzz
// and --gtest_filter=FuzzSeeds.* on the table layer's test program.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::Field;
using testing::IndexDef;
using testing::ReadBytes;
using testing::TRecordRig;
using testing::TRow;

// The harness's memory tables use these BLOB block sizes.
constexpr int32_t TableFilesBlobBlockSize = 64;

void WriteSeed(const std::filesystem::path& folder, const std::string& name, uint8_t kind,
               const std::vector<uint8_t>& file) {
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(kind));
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

TEST(FuzzSeeds, RealTablesAsFuzzerInputs) {
    const char* target = std::getenv("VESORA_FUZZ_SEED_DIR");
    if (target == nullptr) GTEST_SKIP() << "writes the fuzzers' seeds when VESORA_FUZZ_SEED_DIR is set";
    const std::filesystem::path root(target);
    TRecordRig rig;
    for (const bool encrypted : {false, true}) {
        const std::string name = encrypted ? "Cifrada" : "Contactos";
        TTableDefinition definition;
        definition.Fields = {Field(1, "Nombre", TYPE_STRING, 10), Field(2, "Edad", TYPE_INTEGER),
                             Field(3, "Notas", TYPE_BLOB, 0, SUBTYPE_MEMO)};
        definition.Indexes[1] = IndexDef("IndNombre", {1}, false, true);
        definition.Indexes[2] = IndexDef("IndEdad", {2}, true);
        definition.SecondaryIndexCount = 2;
        definition.IndexPageSize = 1024;
        definition.BlobBlockSize = TableFilesBlobBlockSize;
        if (encrypted) {
            definition.Encrypted = true;
            definition.Password = "clave";
        }
        rig.Create(name, definition);
        if (encrypted) rig.Session.AddPassword("clave");
        auto cursor = rig.Open(name);
        for (int32_t i = 0; i < 40; ++i) {
            TRow row(*cursor);
            row.Text("Nombre", "Nombre" + std::to_string(i)).Int("Edad", 20 + i);
            if (i % 3 != 0) {
                const std::string note(static_cast<std::size_t>(10 + i * 9), static_cast<char>('a' + i % 26));
                cursor->OpenBlob(3, row.Data(), BlobWrite);
                cursor->WriteBlob(3, row.Data(), false, 0, static_cast<int32_t>(note.size()),
                                  reinterpret_cast<const uint8_t*>(note.data()));
            }
            cursor->AppendRecord(row.Data());
            if (i % 3 != 0) cursor->FreeBlob(3, row.Data());
        }
        // A free slot in the chain and a freed BLOB chain.
        cursor->SetToBegin();
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor->GetRecordSize()));
        cursor->GetNextRecord(record.data());
        cursor->GetNextRecord(record.data());
        cursor->DeleteRecord(record.data());
        cursor->CloseCursor(false);

        const std::string lower = encrypted ? "cifrada" : "contactos";
        WriteSeed(root / "table_files", "seed_" + lower + "_data", 0, ReadBytes(rig.File(name + ".dat")));
        WriteSeed(root / "table_files", "seed_" + lower + "_blobs", 1, ReadBytes(rig.File(name + ".blb")));
        WriteSeed(root / "index_files", "seed_" + lower + "_index", 1, ReadBytes(rig.File(name + ".idx")));
    }
}

}  // namespace
}  // namespace vesora

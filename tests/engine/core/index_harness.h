// What the fuzzer of index files does with one input, shared with the test
// that replays the inputs it kept. The first byte chooses:
//   0  a page image: the next three bytes give the key size and the index's
//      flags, the rest is the image (padded with zeros to the page size). A
//      page that is accepted must survive being written and read again
//      unchanged;
//   1  a whole index file: open, the open-time check, verification and repair.
// Any engine error is fine; a crash, a read out of bounds or a page that
// changes on its way through the file is not.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/index_file.h"
#include "tests/engine/core/table_file_harness.h"

namespace vesora::testing {

inline void RunIndexPageInput(const uint8_t* data, std::size_t size) {
    if (size < 3) return;
    TMemoryTable table("\\Memory\\Fuzz\\Indice.dat", 512);
    TIndexFile index(&table.Table, table.Data, HarnessEngine());
    index.Name = "\\Memory\\Fuzz\\Indice.idx";
    index.InMemory = true;
    index.CreateFile();
    // Eight pages exist, so that page links up to 8 are valid.
    for (int i = 0; i < 8; ++i) {
        TPage* page = nullptr;
        index.AllocatePage(nullptr, 0, page);
        index.ReleaseBlock(page);
    }
    const int32_t usable = index.GetUsableSize();
    uint16_t keySize;
    std::memcpy(&keySize, data, 2);
    TIndexDesc desc = EmptyIndexDesc();
    desc.SetName("Fuzz");
    desc.KeySize = static_cast<uint16_t>(1 + keySize % (usable - 8));
    desc.Unique = data[2] & 1;
    desc.Uncounted = (data[2] >> 1) & 1;
    desc.Compression = (data[2] >> 2) & 3;
    index.SetSecondaryIndexCount(1);
    index.ReplaceIndexDescriptor(1, desc);
    std::vector<uint8_t> image(static_cast<std::size_t>(index.GetPageSize()), 0);
    std::memcpy(image.data(), data + 3, std::min(image.size(), size - 3));

    TPage page(index);
    page.Clear(1);
    try {
        page.LoadImage(image.data());
    } catch (const EVdbEngineError&) {
        index.DiscardBuffers();
        return;
    }
    std::vector<uint8_t> stored(image.size(), 0);
    try {
        page.StoreImage(stored.data());
    } catch (const EVdbEngineError&) {
        index.DiscardBuffers();  // repacked, the entries no longer fit the page
        return;
    }
    TPage again(index);
    again.Clear(1);
    again.LoadImage(stored.data());  // what was written must read
    if (again.GetKind() != page.GetKind() || again.GetCount() != page.GetCount() ||
        again.GetPriorPage() != page.GetPriorPage() || again.GetNextPage() != page.GetNextPage())
        __builtin_trap();
    if (page.GetKind() == PageData) {
        if (std::memcmp(again.Data(), page.Data(), static_cast<std::size_t>(index.GetUsableSize())) != 0)
            __builtin_trap();
        index.DiscardBuffers();
        return;
    }
    for (int32_t i = 1; i <= page.GetCount(); ++i) {
        if (std::memcmp(again.GetEntryKey(i), page.GetEntryKey(i), static_cast<std::size_t>(page.GetKeySize())) != 0 ||
            again.GetEntryLink(i) != page.GetEntryLink(i) || again.GetSubtreeCount(i) != page.GetSubtreeCount(i))
            __builtin_trap();
    }
    index.DiscardBuffers();
}

inline void RunIndexFileInput(const uint8_t* data, std::size_t size) {
    const std::string indexName = "\\Memory\\Fuzz\\Archivo.idx";
    TMemoryTable table("\\Memory\\Fuzz\\Archivo.dat", 512);
    PutMemoryFile(indexName, data, size);
    TIndexFile index(&table.Table, table.Data, HarnessEngine());
    index.Name = indexName;
    index.InMemory = true;
    IgnoringEngineErrors([&] { index.Open(); });
    if (!index.IsOpen()) return;
    IgnoringEngineErrors([&] { index.CheckHeader(); });
    IgnoringEngineErrors([&] { index.VerifyHeader(nullptr, true); });
    IgnoringEngineErrors([&] { index.VerifyHeader(nullptr, false); });
    IgnoringEngineErrors([&] {
        for (int32_t n = 0; n <= index.GetSecondaryIndexCount(); ++n) {
            const int32_t root = index.GetRootPage(n);
            if (root < 1 || root > index.GetBlockCount()) continue;
            TBuffer* buffer = nullptr;
            if (index.GetBlock(nullptr, n, root, false, DirectionNone, buffer)) index.ReleaseBlock(buffer);
        }
    });
    index.DiscardBuffers();
}

inline void RunIndexInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return;
    if (data[0] % 2 == 0)
        RunIndexPageInput(data + 1, size - 1);
    else
        RunIndexFileInput(data + 1, size - 1);
}

}  // namespace vesora::testing

// A second reading of a table's three files, from their bytes and the
// layouts alone, beside the engine's verification: it lists every place
// where the files disagree with themselves or with each other. It knows
// nothing of the engine's code: the header, descriptor, slot, block and page
// layouts are written out here again, the checksums are computed with
// nettle's MD5, and the trees are walked by their stored links.
//
// What it reads: the data file's header against its length, every slot's
// checksum, the free slot chain and the record count; every BLOB chain a
// live record names (revision, links both ways, lengths, sizes) and the free
// block chain; the index file's length and header, the reserved bytes of
// the descriptors, the shape of every tree (links, first keys of uncompressed
// children, subtree and leaf counts) and the free page chain against the
// pages the trees and the data chains hold. Tables without encryption only.
#pragma once

#include <nettle/md5.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/core/engine_test_support.h"

namespace vesora::testing {

// Loads the files whole and compares them in a fixed order. ReadData goes first: it takes the
// record, block and page sizes from the data header and gathers the live record count and the BLOB
// references, which ReadBlobs and ReadIndexes then hold against their own files. ReadTree marks
// the pages it meets in InUse, and the free page chain is judged against that set after the trees
// and data chains. Findings are added to Found as texts, and reading goes on after one where the
// remaining values can still be followed.
class TTableFileReader {
public:
    TTableFileReader(const std::string& dataPath, const std::string& indexPath, const std::string& blobPath)
        : Data(ReadBytes(dataPath)), Index(ReadBytes(indexPath)) {
        if (!blobPath.empty()) Blob = ReadBytes(blobPath);
    }

    // Every disagreement found; empty for sound files.
    std::vector<std::string> Damage() {
        Found.clear();
        // False means the header gives no usable sizes, so the other files cannot be read by it.
        // Other disagreements in the data file still return true and let the two passes run.
        if (ReadData()) {
            ReadBlobs();
            ReadIndexes();
        }
        return Found;
    }

private:
    // Copies a value from any offset, aligned or not. An offset outside the bytes gives zero, as
    // does a value cut by the end: four bytes read at size - 3 are 0. Damaged numbers can thus be
    // followed without reading past the vector.
    template <typename T>
    static T At(const std::vector<uint8_t>& bytes, int64_t at) {
        T value{};
        if (at >= 0 && at + static_cast<int64_t>(sizeof value) <= static_cast<int64_t>(bytes.size()))
            std::memcpy(&value, bytes.data() + at, sizeof value);
        return value;
    }
    void Report(const std::string& text) { Found.push_back(text); }

    struct TField {
        uint8_t Type = 0;
        int32_t Offset = 0;
        int32_t Size = 0;
        bool Computed = false;
    };
    static constexpr uint8_t BlobType = 3;

    // --- The data file --------------------------------------------------------------------
    bool ReadData() {
        if (Data.size() < 512) {
            Report("data file shorter than its header");
            return false;
        }
        RecordSize = At<uint16_t>(Data, 45);
        const int32_t fieldCount = At<uint16_t>(Data, 47);
        BlockSize = At<int32_t>(Data, 51);
        PageSize = At<int32_t>(Data, 59);
        // Slots follow the descriptors of 768 bytes; with two fields they start at 512 + 1536 =
        // 2048.
        const int64_t slotsAt = 512 + 768 * static_cast<int64_t>(fieldCount);
        // Both tests are needed further on: the slot count divides by RecordSize, and the checksum
        // covers what follows the 25 bytes at the head of a slot.
        if (RecordSize < 25 || static_cast<int64_t>(Data.size()) < slotsAt) {
            Report("data header and descriptors do not fit the file");
            return false;
        }
        for (int32_t i = 0; i < fieldCount; ++i) {
            const int64_t d = 512 + 768 * static_cast<int64_t>(i);
            Fields.push_back({At<uint8_t>(Data, d + 164), At<uint16_t>(Data, d + 172), At<uint16_t>(Data, d + 169),
                              At<uint8_t>(Data, d + 480) != 0});
        }
        int32_t blobFields = 0;
        for (const TField& f : Fields)
            if (f.Type == BlobType && !f.Computed) ++blobFields;
        if (blobFields != At<uint16_t>(Data, 49)) Report("BLOB field count in the data header");
        const int64_t area = static_cast<int64_t>(Data.size()) - slotsAt;
        if (area % RecordSize != 0) Report("data file not a whole number of slots");
        const auto slots = static_cast<int32_t>(area / RecordSize);
        // NextRecord is one past the last slot: 1 for a table without slots.
        if (At<int32_t>(Data, 29) != slots + 1) Report("NextRecord against the data file's slots");
        std::set<int32_t> free;
        int32_t live = 0;
        for (int32_t n = 1; n <= slots; ++n) {
            const int64_t s = slotsAt + static_cast<int64_t>(n - 1) * RecordSize;
            if (At<uint8_t>(Data, s) == 1) {
                free.insert(n);
                continue;
            }
            ++live;
            if (!ChecksumHolds(s, blobFields > 0)) Report("checksum of slot " + std::to_string(n));
            for (const TField& f : Fields) {
                if (f.Type != BlobType || f.Computed) continue;
                // The first block's number follows the byte ahead of the value, and the revision
                // follows that number. Zero means the record has no BLOB here.
                const int32_t first = At<int32_t>(Data, s + f.Offset + 1);
                if (first != 0) References.push_back({n, first, At<int32_t>(Data, s + f.Offset + 5)});
            }
        }
        LiveRecords = live;
        if (At<int32_t>(Data, 41) != live) Report("record count against the live slots");
        std::set<int32_t> chained;
        for (int32_t next = At<int32_t>(Data, 25); next != 0;) {
            // The range is tested first, so a wild number goes no further. A slot already in the
            // chain means a loop, and one missing from free is not marked as free; both end the
            // walk.
            if (next < 1 || next > slots || !chained.insert(next).second || free.count(next) == 0) {
                Report("free slot chain");
                return true;
            }
            next = At<int32_t>(Data, slotsAt + static_cast<int64_t>(next - 1) * RecordSize + 1);
        }
        if (chained != free) Report("free slot chain misses free slots");
        return true;
    }

    bool ChecksumHolds(int64_t slot, bool withBlobs) const {
        // Starts behind the 25 bytes at the head of the slot, which hold the digest itself at
        // bytes 9 to 24 and so cannot be part of it.
        std::vector<uint8_t> hashed(Data.begin() + slot + 25, Data.begin() + slot + RecordSize);
        if (withBlobs) {
            // In a table with BLOB fields the references are left out of the digest: the buffer
            // keeps its length, is cleared, and gets back just the other stored fields. Bytes
            // between fields count as zero too.
            std::fill(hashed.begin(), hashed.end(), uint8_t{0});
            for (const TField& f : Fields) {
                if (f.Type == BlobType || f.Computed || f.Offset < 25 || f.Offset + f.Size + 1 > RecordSize) continue;
                std::memcpy(hashed.data() + f.Offset - 25, Data.data() + slot + f.Offset,
                            static_cast<std::size_t>(f.Size) + 1);
            }
        }
        md5_ctx context;
        md5_init(&context);
        md5_update(&context, hashed.size(), hashed.data());
        uint8_t digest[MD5_DIGEST_SIZE];
        md5_digest(&context, MD5_DIGEST_SIZE, digest);
        return std::memcmp(digest, Data.data() + slot + 9, MD5_DIGEST_SIZE) == 0;
    }

    // --- The BLOB file --------------------------------------------------------------------
    void ReadBlobs() {
        if (Blob.empty()) {
            if (!References.empty()) Report("BLOB references without a BLOB file");
            return;
        }
        // The block size comes from the data file's header. Stopping below 64 also rules out the
        // zero that the division further down cannot take.
        if (BlockSize < 64 || Blob.size() < 512) {
            Report("BLOB block size or header");
            return;
        }
        const int64_t area = static_cast<int64_t>(Blob.size()) - 512;
        if (area % BlockSize != 0) Report("BLOB file not a whole number of blocks");
        const auto blocks = static_cast<int32_t>(area / BlockSize);
        if (At<int32_t>(Blob, 29) != blocks + 1) Report("NextBlock against the BLOB file's blocks");
        // A block opens with 18 bytes: prior and next number, a data length of two bytes, revision
        // and total size.
        const int32_t room = BlockSize - 18;
        auto block = [&](int32_t b) { return 512 + static_cast<int64_t>(b - 1) * BlockSize; };
        // Shared by the references of the whole table, so a block claimed by two BLOBs is caught
        // as well as a loop within one.
        std::set<int32_t> used;
        for (const TReference& r : References) {
            const std::string where = " of the BLOB of slot " + std::to_string(r.Slot);
            int32_t number = r.First;
            int32_t prior = 0;
            int64_t sum = 0;
            int64_t size = -1;
            while (number != 0) {
                if (number < 1 || number > blocks || !used.insert(number).second) {
                    Report("chain link" + where);
                    break;
                }
                const int64_t b = block(number);
                if (At<int32_t>(Blob, b) != prior) Report("prior link" + where);
                if (At<int32_t>(Blob, b + 10) != r.Revision) Report("revision" + where);
                const int32_t stored = At<int32_t>(Blob, b + 14);
                if (prior == 0)
                    size = stored;
                else if (stored != 0)
                    Report("stray size in a later block" + where);
                const int32_t length = At<uint16_t>(Blob, b + 8);
                const int32_t next = At<int32_t>(Blob, b + 4);
                // Blocks before the last must be full. With blocks of 64 the room is 46, so a BLOB
                // of 100 bytes lies as 46, 46 and 8.
                if (length > room || (next != 0 && length != room)) Report("block data length" + where);
                sum += length;
                prior = number;
                number = next;
            }
            if (size <= 0 || sum != size) Report("stored size" + where);
        }
        std::set<int32_t> free;
        for (int32_t next = At<int32_t>(Blob, 25); next != 0;) {
            // Free blocks carry -1 as their prior number. The chain is read after the BLOBs,
            // because a block in use must not be in it.
            if (next < 1 || next > blocks || used.count(next) != 0 || !free.insert(next).second ||
                At<int32_t>(Blob, block(next)) != -1) {
                Report("free BLOB block chain");
                break;
            }
            next = At<int32_t>(Blob, block(next) + 4);
        }
    }

    // --- The index file -------------------------------------------------------------------
    void ReadIndexes() {
        // 512 bytes of header and 32 index definitions of 768 bytes: 512 + 24576 = 25088.
        constexpr int64_t PagesAt = 0x6200;
        if (PageSize < 1024 || static_cast<int64_t>(Index.size()) < PagesAt) {
            Report("index page size or fixed area");
            return;
        }
        const int64_t area = static_cast<int64_t>(Index.size()) - PagesAt;
        if (area % PageSize != 0) Report("index file not a whole number of pages");
        Pages = static_cast<int32_t>(area / PageSize);
        if (At<int32_t>(Index, 29) != Pages + 1) Report("NextPage against the index file's pages");
        const int32_t secondary = At<uint8_t>(Index, 33);
        std::vector<int32_t> slots;
        // Slot 0 is the primary index. The loop stops before 31, which is added once below
        // whatever the count says: a count of 2 gives 0, 1, 2 and 31.
        for (int32_t n = 0; n <= secondary && n < 31; ++n) slots.push_back(n);
        slots.push_back(31);
        for (int32_t n : slots) {
            const int64_t d = 512 + 768 * static_cast<int64_t>(n);
            bool reserved = At<uint8_t>(Index, d + 516) != 0;
            for (int64_t i = 518; i < 768; ++i) reserved = reserved || At<uint8_t>(Index, d + i) != 0;
            if (reserved) Report("reserved bytes of index definition " + std::to_string(n));
            // Root numbers lie from 34 on, four bytes for each of 32 slots. They end at 162, where
            // the heads of the data page chains begin.
            const int32_t root = At<int32_t>(Index, 34 + 4 * n);
            if (root == 0) {
                if (n != 31 && LiveRecords > 0) Report("index " + std::to_string(n) + " without a tree");
                continue;
            }
            const int32_t keys = ReadTree(n, root, At<uint16_t>(Index, d + 61), At<uint8_t>(Index, d + 129),
                                          At<uint8_t>(Index, d + 515) != 0);
            if (n != 31 && keys >= 0 && keys != LiveRecords) Report("keys of index " + std::to_string(n));
        }
        for (int32_t n = 0; n < 32; ++n) {
            int32_t steps = 0;
            for (int32_t next = At<int32_t>(Index, 162 + 4 * n); next != 0; next = At<int32_t>(Index, PageAt(next) + 7)) {
                // InUse already holds the tree pages, so one insertion catches a page shared with
                // a tree, shared with another chain or met twice. Data pages are of kind 4.
                if (next < 1 || next > Pages || !InUse.insert(next).second || ++steps > Pages ||
                    At<uint8_t>(Index, PageAt(next)) != 4) {
                    Report("data page chain of index " + std::to_string(n));
                    break;
                }
            }
        }
        std::set<int32_t> free;
        for (int32_t next = At<int32_t>(Index, 25); next != 0; next = At<int32_t>(Index, PageAt(next) + 7)) {
            // Comes last because InUse must be complete by now. A free page is known by an entry
            // count of zero.
            if (next < 1 || next > Pages || InUse.count(next) != 0 || !free.insert(next).second ||
                At<uint16_t>(Index, PageAt(next) + 1) != 0) {
                Report("free index page chain");
                break;
            }
        }
    }

    int64_t PageAt(int32_t page) const { return 0x6200 + static_cast<int64_t>(page - 1) * PageSize; }

    // The leaf entries of the tree, level by level; -1 when its shape is broken.
    int32_t ReadTree(int32_t n, int32_t root, int32_t keySize, uint8_t compression, bool uncounted) {
        const std::string name = "tree of index " + std::to_string(n);
        struct TChild {
            int32_t Page;
            int64_t Count;  // -1: not counted
            std::vector<uint8_t> Key;
        };
        // The walk goes down one level at a time; the list holds the pages of a level from left to
        // right with what their parents say of them. The root has no parent, hence no count and no
        // key.
        std::vector<TChild> level{{root, -1, {}}};
        const int32_t entrySize = keySize + (uncounted ? 4 : 8);
        for (int32_t depth = 0; !level.empty(); ++depth) {
            std::vector<TChild> below;
            int64_t entries = 0;
            for (std::size_t i = 0; i < level.size(); ++i) {
                const int32_t page = level[i].Page;
                if (page < 1 || page > Pages || !InUse.insert(page).second || depth > 32) {
                    Report(name + ": a page out of the file or met twice");
                    return -1;
                }
                const int64_t p = PageAt(page);
                const uint8_t kind = At<uint8_t>(Index, p);
                const int32_t count = At<uint16_t>(Index, p + 1);
                const bool rootPage = depth == 0;
                // The kinds as used here: 0 is a root with children, 1 an inner page, 2 a leaf, 3
                // a root that is itself a leaf. So 0 and 3 belong at depth 0 and the others below
                // it. A page without entries breaks the tree too.
                if (kind > 3 || (kind == 0 || kind == 3) != rootPage || count == 0) {
                    Report(name + ": kind or entry count of page " + std::to_string(page));
                    return -1;
                }
                // The neighbours come from the order of the parents' entries, so the links stored
                // in the page are checked against another source; 0 stands at both ends.
                const int32_t prior = i == 0 ? 0 : level[i - 1].Page;
                const int32_t next = i + 1 == level.size() ? 0 : level[i + 1].Page;
                if (At<int32_t>(Index, p + 3) != prior || At<int32_t>(Index, p + 7) != next)
                    Report(name + ": level links of page " + std::to_string(page));
                const bool leaf = kind == 2 || kind == 3;
                // Inner pages are compared in any case, leaves just without compression, since the
                // comparison reads the key as plain bytes right after the 13 bytes of the page
                // head.
                if (!level[i].Key.empty() && (!leaf || compression == 0) &&
                    std::memcmp(Index.data() + p + 13, level[i].Key.data(), level[i].Key.size()) != 0)
                    Report(name + ": first key of page " + std::to_string(page) + " is not its parent's");
                if (leaf) {
                    if (level[i].Count >= 0 && level[i].Count != count)
                        Report(name + ": subtree count of page " + std::to_string(page));
                    entries += count;
                    continue;
                }
                // Needed before the entries are copied, which goes by iterators and not through
                // At. With keys of 5 bytes a counted entry takes 13, so a page of 1024 holds 77
                // (1014 bytes) and 78 would end at 1027.
                if (13 + static_cast<int64_t>(count) * entrySize > PageSize) {
                    Report(name + ": entries past the page's end");
                    return -1;
                }
                int64_t counted = 0;
                for (int32_t e = 0; e < count; ++e) {
                    const int64_t at = p + 13 + static_cast<int64_t>(e) * entrySize;
                    const int64_t subtree = uncounted ? -1 : At<int32_t>(Index, at + keySize + 4);
                    counted += subtree;
                    below.push_back({At<int32_t>(Index, at + keySize), subtree,
                                     std::vector<uint8_t>(Index.begin() + at, Index.begin() + at + keySize)});
                }
                if (!uncounted && level[i].Count >= 0 && level[i].Count != counted)
                    Report(name + ": subtree count of page " + std::to_string(page));
            }
            // No children means this level holds the leaves, and entries, which starts from zero
            // at each level, is their total.
            if (below.empty()) return static_cast<int32_t>(entries);
            level = std::move(below);
        }
        return -1;
    }

    struct TReference {
        int32_t Slot, First, Revision;
    };

    std::vector<uint8_t> Data, Index, Blob;
    std::vector<std::string> Found;
    std::vector<TField> Fields;
    std::vector<TReference> References;
    std::set<int32_t> InUse;  // index pages the trees and data chains hold
    int32_t RecordSize = 0, BlockSize = 0, PageSize = 0, Pages = 0, LiveRecords = 0;
};

}  // namespace vesora::testing

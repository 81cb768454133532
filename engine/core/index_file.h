// The index file of a table: a 512-byte header, 32 index descriptors of 768
// bytes (slot n at 512 + 768 x n; 0 the primary index, 1 .. 30 secondary
// indexes, 31 the text index "Sys Text"), then the B-tree pages of every
// index, all of the table's index page size (page n at 0x6200 + (n - 1) x
// page size). Page 0 means no page.
//
// A page has a 13-byte header (kind, entry count, prior and next page on its
// level, compressed size) and its entries. A branch entry is a key, a child
// page and (counted indexes) the number of leaf entries below the child; a
// leaf entry is a key and a physical record number. Leaves of a compressed
// index drop the prefix a key shares with the entry before it and/or its
// trailing zero bytes (the RecordID tie-break of a non-unique key is never
// dropped); they are unpacked when a page enters the cache, so that searches
// index fixed entries of K + 10 bytes (key, link, subtree count, P, T), and
// packed again when the page is written. Every page is checked as it is
// read: kind, entry count, compressed lengths and page links.
//
// Pages freed by deletions and dropped indexes form one free chain through
// their next links, headed in the header; allocation takes the head or
// appends a page.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/data_file.h"
#include "engine/core/reply_reader.h"
#include "engine/core/table_file.h"

namespace vesora {

class TIndexFile;

inline constexpr int32_t IndexSlotCount = 32;
inline constexpr int32_t IndexDescSize = 768;
inline constexpr int32_t IndexDescAreaSize = IndexSlotCount * IndexDescSize;  // 0x6000
inline constexpr int64_t IndexPagesOffset = TableHeaderSize + IndexDescAreaSize;  // 0x6200
inline constexpr int32_t PageHeaderSize = 13;
inline constexpr int32_t EntryExtraSize = 10;  // link, subtree count, P, T beside the key in memory
inline constexpr int32_t MinIndexPageSize = 1024;
inline constexpr int32_t MaxIndexPageSize = 16384;
inline constexpr int32_t MaxKeySize = 4106;
inline constexpr int32_t MaxKeyFields = 128;
inline constexpr int32_t MaxSecondaryIndexes = 30;
inline constexpr uint8_t MaxPackCount = 254;  // the most P or T can say

// Index numbers.
inline constexpr int32_t PrimaryIndex = 0;
inline constexpr int32_t TextIndex = 31;
inline constexpr int32_t IndexNotChosen = 128;
inline constexpr int32_t NoIndex = 255;
inline constexpr const char* TextIndexName = "Sys Text";
inline constexpr uint16_t TextIndexKeySize = 68;
inline constexpr uint16_t RecordIDKeyField = 0xFFFF;
inline constexpr uint16_t RecordHashKeyField = 0xFFFE;

// The bytes of branch pages an index file's cache keeps beside its size:
// with 4 KB pages, the branch pages of four trees over 100,000 records.
inline constexpr int32_t UpperPageBytes = 1024 * 1024;

// Page kinds.
inline constexpr uint8_t PageRootBranch = 0;
inline constexpr uint8_t PageBranch = 1;
inline constexpr uint8_t PageLeaf = 2;
inline constexpr uint8_t PageRootLeaf = 3;
inline constexpr uint8_t PageData = 4;

// Leaf compression.
enum TIndexCompression : uint8_t { icNone = 0, icDuplicateByte = 1, icTrailingByte = 2, icFull = 3 };

#pragma pack(push, 1)

struct TIndexHeader {
    int32_t ChangeCount;
    uint8_t Unused1[4];
    uint8_t Version;
    uint8_t Signature[16];
    int32_t FreePage;
    int32_t NextPage;
    uint8_t SecondaryCount;
    TUnaligned<int32_t> RootPages[IndexSlotCount];
    TUnaligned<int32_t> DataRootPages[IndexSlotCount];
    uint8_t HeaderModified;
    uint8_t Unused2[221];
};

// An index descriptor; also the index definition handed to the descriptor operations.
struct TIndexDesc {
    uint8_t Name[61];
    uint16_t KeySize;
    uint8_t Unused1[63];
    uint8_t Descending;
    uint8_t CaseInsensitive;
    uint8_t Unique;
    uint8_t Compression;
    uint8_t FieldCount;
    uint8_t FieldDescending[MaxKeyFields];
    TUnaligned<uint16_t> FieldNumbers[MaxKeyFields];  // 0xFFFF RecordID, 0xFFFE RecordHash, 0 unused
    uint8_t Uncounted;
    uint8_t Reserved1;
    uint8_t RepairMark;
    uint8_t Reserved2[250];

    std::string GetName() const { return ShortText(Name, sizeof Name); }
    void SetName(std::string_view text) { SetShortText(Name, sizeof Name, text); }
};

struct TPageHeader {
    uint8_t Kind;
    uint16_t Count;
    int32_t PriorPage;
    int32_t NextPage;
    uint16_t CompressedSize;
};

#pragma pack(pop)

static_assert(sizeof(TIndexHeader) == TableHeaderSize && offsetof(TIndexHeader, SecondaryCount) == 33 &&
              offsetof(TIndexHeader, RootPages) == 34 && offsetof(TIndexHeader, DataRootPages) == 162 &&
              offsetof(TIndexHeader, HeaderModified) == 290);
static_assert(sizeof(TIndexDesc) == IndexDescSize && offsetof(TIndexDesc, KeySize) == 61 &&
              offsetof(TIndexDesc, Descending) == 126 && offsetof(TIndexDesc, FieldCount) == 130 &&
              offsetof(TIndexDesc, FieldNumbers) == 259 && offsetof(TIndexDesc, Uncounted) == 515 &&
              offsetof(TIndexDesc, RepairMark) == 517);
static_assert(sizeof(TPageHeader) == PageHeaderSize);

TIndexDesc EmptyIndexDesc();
// Unique, one key field RecordID, key size 5.
TIndexDesc DefaultPrimaryIndexDesc();
// "Sys Text", key size 68, full compression, uncounted, no key fields.
TIndexDesc DefaultTextIndexDesc();

// One page in the cache, entries unpacked.
class TPage : public TBuffer {
public:
    explicit TPage(TIndexFile& file);

    uint8_t GetKind() const { return Kind; }
    void SetKind(uint8_t kind);
    int32_t GetCount() const { return Count; }
    // Resizes the entry area; new entries are zero.
    void SetCount(int32_t count);
    int32_t GetPriorPage() const { return PriorPage; }
    void SetPriorPage(int32_t page);
    int32_t GetNextPage() const { return NextPage; }
    void SetNextPage(int32_t page);
    int32_t GetCompressedSize() const { return CompressedSize; }
    int32_t GetKeySize() const { return KeySize; }
    bool IsLeaf() const { return Kind == PageLeaf || Kind == PageRootLeaf; }
    bool IsCompressedLeaf() const { return IsLeaf() && Compression != icNone; }
    uint8_t GetCompression() const { return Compression; }
    bool IsUnique() const { return Unique != 0; }
    bool IsUncounted() const { return Uncounted != 0; }

    // Entries are numbered from 1; numbers outside 1 .. count, and any entry
    // of a data page, give nullptr or 0.
    const uint8_t* GetEntryKey(int32_t entry) const;
    void SetEntryKey(int32_t entry, const uint8_t* key);
    int32_t GetEntryLink(int32_t entry) const;
    void SetEntryLink(int32_t entry, int32_t value);
    uint8_t GetEntryPrefix(int32_t entry) const;
    uint8_t GetEntryTrailing(int32_t entry) const;
    int32_t GetSubtreeCount(int32_t entry) const;
    void SetSubtreeCount(int32_t entry, int32_t count);
    void IncSubtreeCount(int32_t entry);
    void DecSubtreeCount(int32_t entry);
    int32_t GetTotalCount() const;
    int32_t GetCountBefore(int32_t entry) const;
    // Inserts the key after entry `position` (0: in front); position becomes the new entry's number.
    void InsertEntry(const uint8_t* key, int32_t& position);
    // Removes the entry; position stays within the new count.
    void DeleteEntry(int32_t& position);
    // Entries a page can hold; for a compressed leaf, the bytes its entries may take.
    int32_t GetCapacity() const;
    bool IsOverfull() const;
    // Keeps P, T and the compressed size right after the entry was inserted
    // (inserted) or before it is removed.
    void UpdateCompression(int32_t entry, bool inserted);
    void RecomputeCompressedSize();
    // P and T of every entry from the entries themselves, and the compressed
    // size from them (after entries were moved in without their packing).
    void RecomputePacking();
    // The stored size of an entry of a compressed leaf.
    int32_t StoredSize(int32_t entry) const;
    // Sizes the area to the whole usable page (data pages).
    void SetDataPageSize();

    // Zeroes header and entries and takes key size and flags from that
    // index's descriptor (128 and 255: all zero).
    void Clear(int32_t indexNumber) override;
    void Assign(const TBuffer& other) override;
    // Unpacks a page image; a page that does not fit its index raises 8965.
    void LoadImage(const uint8_t* image) override;
    void StoreImage(uint8_t* area) override;
    // The image StoreImage writes, before an encrypted file enciphers it.
    void StorePlainImage(uint8_t* area);

private:
    bool HasEntry(int32_t entry) const { return Kind != PageData && entry >= 1 && entry <= Count; }
    uint8_t* Entry(int32_t entry);
    const uint8_t* Entry(int32_t entry) const;
    int32_t EntrySize() const { return KeySize + EntryExtraSize; }
    void ComputePacking(int32_t entry);
    void PackEntry(const uint8_t* before, uint8_t* at);
    [[noreturn]] void Corrupt() const;

    TIndexFile& File;
    uint8_t Kind = 0;
    int16_t Count = 0;
    int32_t PriorPage = 0;
    int32_t NextPage = 0;
    uint16_t CompressedSize = 0;
    uint16_t KeySize = 0;
    uint8_t Unique = 0;
    uint8_t Uncounted = 0;
    uint8_t Compression = 0;
};

class TIndexFile : public TTableFile {
public:
    // The index file of the open table, whose data file gives the page size,
    // the fields and whether the table is encrypted.
    TIndexFile(TBufferedTable* table, TDataFile& dataFile);
    TIndexFile(TBufferedTable* table, TDataFile& dataFile, TDataEngine& engine);
    ~TIndexFile() override;

    // --- Life cycle and header --------------------------------------------------------
    // Opens the file and reads header and descriptors: VDB_OLDVERSION for an older
    // version, VDB_BADSIGNATURE for an unknown version or signature, VDB_HEADERCORRUPT for more than
    // 30 secondary indexes, a page size outside 1024 .. 16384, a key size
    // beyond the page, or a file too short for its header and descriptors.
    // A missing file raises 11010.
    void Open() override;
    void Close() override;
    void CreateFile() override;
    void ReadHeader() override;
    bool WriteHeader(bool force) override;
    bool RefreshHeader() override;
    bool RereadHeader() { return RefreshHeader(); }
    void MarkChanged() override;
    void Empty() override;
    // The open-time consistency check; VDB_HEADERCORRUPT at the first inconsistency.
    void CheckHeader();
    void VerifyHeader() override { CheckHeader(); }
    // The primary or a secondary index has no tree (root page 0).
    bool AnyTreeMissing() const;
    // Verification (verifyOnly) or repair of header and descriptors; each
    // finding goes to the cursor's log; true when nothing was wrong.
    bool VerifyHeader(TCursorServices* cursor, bool verifyOnly);
    bool RepairHeader(TCursorServices* cursor, bool checkOnly) override {
        return VerifyHeader(cursor, checkOnly);
    }

    // --- Descriptors ---------------------------------------------------------------------
    void ReadIndexDescriptors();
    // The descriptors from the image of their area as the file holds it
    // (deciphered in place).
    void TakeIndexDescriptors(uint8_t* area);
    void WriteIndexDescriptors(bool force);
    // Header, the count + 1 descriptors and slot 31 from a remote open reply.
    void ReadFromReply(TReplyReader& reply);
    const TIndexDesc& GetIndexDescriptor(int32_t n) const { return Descs[static_cast<std::size_t>(n & 31)]; }
    void GetHeader(uint8_t* dest) const;
    const TIndexHeader& HeaderImage() const { return Header; }
    int32_t GetRootPage(int32_t n) const { return Header.RootPages[n & 31]; }
    void SetRootPage(int32_t n, int32_t page);
    int32_t GetDataRootPage(int32_t n) const { return Header.DataRootPages[n & 31]; }
    void SetDataRootPage(int32_t n, int32_t page);
    int32_t GetFreePage() const { return Header.FreePage != 0 ? Header.FreePage : Header.NextPage; }
    void SetFreePage(int32_t page);
    int32_t GetNextPage() const { return Header.NextPage; }
    int32_t GetSecondaryIndexCount() const { return Header.SecondaryCount; }
    void SetSecondaryIndexCount(int32_t count);
    bool IsDefaultPrimaryIndex() const { return Descs[0].FieldNumbers[0] == RecordIDKeyField; }
    bool IsValidPageNumber(int32_t page) const;
    bool IndexNameExists(std::string_view name) const;
    void ReplaceIndexDescriptor(int32_t n, const TIndexDesc& definition);
    void CopyIndexFields(int32_t n, const TIndexDesc& definition);
    // VDB_PRIMARYKEYREDEFINE when a primary key is defined already, VDB_INDEXLIMIT for more than 128 key
    // fields, VDB_SEARCHCOLREQD for a BLOB key field.
    void SetPrimaryIndexDescriptor(const TIndexDesc& definition);
    // VDB_INDEXLIMIT (30 indexes, 128 key fields), VDB_INDEXNAMEREQUIRED (no name), VDB_INVALIDINDEXNAME (bad
    // first character), VDB_INDEXEXISTS (name taken), VDB_SEARCHCOLREQD (BLOB key field).
    void AddIndexDescriptor(const TIndexDesc& definition);
    void RemoveIndexDescriptor(int32_t n, bool removeSlot);
    // A new table's indexes: descriptors[0] the primary index, 1 ..
    // secondaryCount the secondary indexes, 31 the text index.
    void InstallDefinitions(const TIndexDesc* descriptors, int32_t secondaryCount);
    bool DescriptorsModified() const { return DescsModified; }
    int32_t GetPageSize() const { return PageSize; }
    int32_t GetUsableSize() const { return PageSize - PageHeaderSize; }
    bool IsEncrypted() const { return DataFile.IsEncrypted(); }

    // --- Pages ---------------------------------------------------------------------------------
    // The page the next allocation takes (the free chain's head or a new
    // page), pinned and cleared for the index. False when the cache's read
    // lock found the table changed.
    bool AllocatePage(TCursorServices* cursor, int32_t indexNumber, TPage*& page);
    // Puts the page at the head of the free chain with count 0; its kind stays.
    void FreePage(TPage& page);
    // Whether a page the free chain names is free: no entries, and for a
    // data page, on no index's data chain.
    bool IsFreePage(const TPage& page);
    // Whether a data chain reaches the page (read past the cache, each chain
    // bounded by the page count); true too for a chain that leaves the file.
    bool IsDataChainPage(int32_t number);
    // Whether the free chain, read past the cache, runs through free pages
    // only, each met once, and ends.
    bool FreeChainSound();
    // The keys index n holds as its root page on disk counts them: 0 for
    // no tree, -1 when the root does not tell (an uncounted index's branch,
    // a root past the file's end or not a root).
    int32_t RootKeyCount(int32_t n);

    // --- The cache -----------------------------------------------------------------------------
    std::unique_ptr<TBuffer> CreateBuffer() override;
    [[noreturn]] void RaiseBufferError() override;
    void CheckSpace() override;
    void AddBlock() override;
    int32_t GetMaxBufferCount() override;
    // The pages of the trees above their leaves, which every search passes
    // through, stay apart from the cache's size, up to UpperPageBytes: with
    // them cached, a search reads only its leaf.
    bool IsUpperBlock(const TBuffer& buffer) const override;
    int32_t GetUpperBlockBound() override;
    // The engine's whole bound for a plain file, four times it for an
    // enciphered one (see index_file.cpp).
    std::size_t GetHeldBytesBound() override;
    // Each batch of a statement's interval commits meets its keys' pages at
    // random: the pages earlier batches wrote stay, up to the held bound.
    std::size_t GetHeldCleanBytesBound() override { return GetHeldBytesBound(); }
    int32_t GetReadAheadCount() override { return 1; }
    // An encrypted file's pages are enciphered several at once.
    void StoreImages(TBuffer* const* buffers, std::size_t count, uint8_t* area) override;
    int32_t GetBlockSize() override { return PageSize; }
    int32_t GetBufferSize() override { return PageSize - PageHeaderSize; }
    int64_t GetBlocksOffset() override { return IndexPagesOffset; }
    int32_t GetBlockCount() override { return BlockCountOf(Header.NextPage); }
    int32_t GetChangeCount() override { return Header.ChangeCount; }
    int32_t GetRecentProbeCount() override { return 2; }
    int32_t GetCapacityStep() override { return 4; }

    // --- Pages deciphered before ----------------------------------------------------------------
    // A walk of an index larger than the cache (a filtered view's order)
    // reads its leaves from the file again at each pass, and in an
    // enciphered table deciphered them all again. The file keeps the plain
    // image of each page it deciphered beside the image it came from, up to
    // the engine's KeptScanBlockBytes (both counted): a page read again
    // whose image is byte for byte the one kept takes the plain image
    // instead of the cipher. What another process or this one wrote since
    // is another image, deciphered again. Kept from the first pages met
    // until the bound; they go when the file empties, and a close hands
    // them to the next open (see TKeptPages).
    //
    // The page's plain image (PageSize bytes) from its image in the file.
    void DecipherPage(int32_t number, const uint8_t* image, uint8_t* plain);
    std::size_t PlainPageBytes() const { return PlainPages.Bytes; }
    uint64_t PlainPageFinds() const { return PlainPages.Finds; }
    struct TPlainPages {
        // By page number: the image as the file held it, then its plain image.
        std::unordered_map<int32_t, std::vector<uint8_t>> Pages;
        std::size_t Bytes = 0;
        uint64_t Finds = 0;
    };
    // The plain pages of a closed file and the key they were deciphered
    // with. A table closed and opened again within its directory finds them
    // (see TDataDirectory::CloseTable); the open keeps them only under the
    // same password and page size, and each still stands only for the very
    // image it came from.
    struct TKeptPages {
        TDigest PasswordCheck{};
        int32_t PageSize = 0;
        TPlainPages Plain;
    };
    TKeptPages TakeKeptPages();
    // Before Open: the pages the next open may keep.
    void OfferKeptPages(TKeptPages pages);

private:
    // Takes the table's page size; VDB_HEADERCORRUPT outside 1024 .. 16384.
    void TakePageSize();
    // The key size a descriptor's key fields give (0 when a field is not found).
    int32_t ComputedKeySize(const TIndexDesc& desc) const;
    void CheckDefinitionFields(const TIndexDesc& definition, const std::string& indexName) const;
    void SetHeaderModified() { Header.HeaderModified = 1; }
    // A page's image or header as the file holds it (deciphered), past the
    // cache; false for a page past the file's end.
    bool ReadPageImage(int32_t number, std::vector<uint8_t>& image);
    bool ReadPageHeader(int32_t number, TPageHeader& header);

    void ForgetPlainPages();

    TDataFile& DataFile;
    TPlainPages PlainPages;
    // What the last close of an encrypted file kept, or what was offered
    // for the next open.
    TKeptPages Closed;
    // Keeps the plain pages of the last close when the file opened has its key.
    void ReclaimKeptPages();
    TIndexHeader Header{};
    std::array<TIndexDesc, IndexSlotCount> Descs{};
    bool DescsModified = false;
    int32_t PageSize = MinIndexPageSize;
};

}  // namespace vesora

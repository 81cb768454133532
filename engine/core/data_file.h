// The data file of a table: a 512-byte header, one 768-byte field descriptor
// per field, then the record slots, all RecordSize bytes (slot N at 512 +
// 768 x FieldCount + (N - 1) x RecordSize). TDataFile is the block cache of
// this file, its blocks the slots, held in TRecord buffers.
//
// A slot starts with a status byte (1 = free, any other value a live
// record), a link (a free slot's next free slot; a live record's own number),
// the record's RecordID and its RecordHash (MD5 of the slot from offset 25,
// BLOB references left out), then each field's NULL byte and value at the
// field's offset. Free slots form a chain headed by FreeRecord; slots are
// never given back to the file system.
//
// Record, whole-table and semaphore locks are byte-range locks on the data
// file far above its contents (record N at MaxRecordLockOffset - N); they
// never wait, the retries belong to the shared open table.
//
// Open checks what the file itself relies on (version, signature, field
// count, a record size that holds the slot prefix); VerifyHeader checks the
// descriptors against each other and the file length. Field offsets are safe
// to use for reading records only once VerifyHeader has passed (or
// RepairHeader has fixed the header).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/digest.h"
#include "engine/core/reply_reader.h"
#include "engine/core/table_file.h"
#include "platform/os/date_time.h"
#include "platform/os/huge_page_allocator.h"

struct umac128_ctx;

namespace vesora {

class TDataFile;

inline constexpr int32_t FieldDescSize = 768;
inline constexpr uint16_t MaxFieldCount = 1024;
inline constexpr uint16_t MaxBlobFieldCount = 128;
inline constexpr int32_t MaxRecordSize = 65535;  // record sizes stay below it
inline constexpr int32_t RecordPrefixSize = 25;  // status, link, RecordID, RecordHash
inline constexpr std::size_t MaxFieldNameLength = 60;
inline constexpr std::size_t MaxDescriptionLength = 100;
inline constexpr std::size_t MaxValueTextLength = 100;

// Record slot status bytes.
inline constexpr uint8_t RecordLive = 0;
inline constexpr uint8_t RecordFree = 1;
inline constexpr uint8_t RecordLiveChainKept = 3;

// System field numbers (also as the 16-bit numbers index keys store).
inline constexpr int32_t RecordIDFieldNo = -1;
inline constexpr int32_t RecordHashFieldNo = -2;

#pragma pack(push, 1)

// The data file header as it lies at offset 0; never enciphered.
struct TDataHeader {
    int32_t ChangeCount;
    uint8_t Unused1[4];
    uint8_t Version;
    uint8_t Signature[16];
    int32_t FreeRecord;
    int32_t NextRecord;
    int32_t LastRecordID;
    int32_t LastAutoInc;
    int32_t RecordCount;
    uint16_t RecordSize;
    uint16_t FieldCount;
    uint16_t BlobFieldCount;
    int32_t BlobBlockSize;
    int32_t LastBlobRevision;
    int32_t IndexPageSize;
    double LastUpdated;  // local date-time of the last header write, minus 693594
    uint8_t Description[101];
    uint8_t Encrypted;
    uint8_t PasswordCheck[16];
    int32_t LocaleID;
    uint16_t UserMajorVersion;
    uint16_t UserMinorVersion;
    uint8_t HeaderModified;
    // 1 while a flush of a shared table is under way, and the run number
    // the undo file records that flush under (see write_undo.h); every
    // header written whole puts 0 in both.
    uint8_t WriterAtWork;
    uint64_t WriterRun;
    uint8_t Unused2[305];
};

// A field descriptor: 768 bytes in the file, in field order after the
// header; also the field definition that cursors and structural operations
// pass around. Texts are a length byte and the characters.
struct TFieldDesc {
    uint16_t FieldNo;  // 1-based position; 0xFFFF RecordID, 0xFFFE RecordHash
    uint8_t Name[61];
    uint8_t Description[101];
    uint8_t DataType;
    uint8_t SubType;
    uint16_t Size;      // declared length of strings, bytes and varbytes
    uint8_t Scale;      // declared decimals of packed decimals
    uint16_t DataSize;  // bytes of the value in the record
    uint8_t DataScale;
    uint16_t Offset;  // the NULL byte's offset (system fields: the value's)
    uint8_t Required;
    uint8_t CharCase;
    uint8_t Minimum[101];
    uint8_t Maximum[101];
    uint8_t Default[101];
    uint8_t Compression;  // BLOB compression level 0..9
    uint8_t Computed;
    uint8_t Work[287];  // the cursor's working area; written as zeros

    std::string GetName() const { return ShortText(Name, sizeof Name); }
    void SetName(std::string_view text) { SetShortText(Name, sizeof Name, text); }
    std::string GetDescription() const { return ShortText(Description, sizeof Description); }
    void SetDescription(std::string_view text) { SetShortText(Description, sizeof Description, text); }
    std::string GetMinimum() const { return ShortText(Minimum, sizeof Minimum); }
    void SetMinimum(std::string_view text) { SetShortText(Minimum, sizeof Minimum, text); }
    std::string GetMaximum() const { return ShortText(Maximum, sizeof Maximum); }
    void SetMaximum(std::string_view text) { SetShortText(Maximum, sizeof Maximum, text); }
    std::string GetDefault() const { return ShortText(Default, sizeof Default); }
    void SetDefault(std::string_view text) { SetShortText(Default, sizeof Default, text); }
    // A column an SQL result keeps for its own use (descriptor byte 485, in
    // the working area: the files never keep it).
    bool IsHidden() const { return Work[HiddenFlagAt] != 0; }
    void SetHidden(bool value) { Work[HiddenFlagAt] = value ? 1 : 0; }
    static constexpr std::size_t HiddenFlagAt = 4;
};

#pragma pack(pop)

static_assert(sizeof(TDataHeader) == TableHeaderSize);
static_assert(offsetof(TDataHeader, FreeRecord) == 25 && offsetof(TDataHeader, RecordSize) == 45 &&
              offsetof(TDataHeader, BlobBlockSize) == 51 && offsetof(TDataHeader, LastUpdated) == 63 &&
              offsetof(TDataHeader, Encrypted) == 172 && offsetof(TDataHeader, LocaleID) == 189 &&
              offsetof(TDataHeader, HeaderModified) == 197 && offsetof(TDataHeader, WriterAtWork) == 198 &&
              offsetof(TDataHeader, WriterRun) == 199);
static_assert(sizeof(TFieldDesc) == FieldDescSize);
static_assert(offsetof(TFieldDesc, DataType) == 164 && offsetof(TFieldDesc, DataSize) == 169 &&
              offsetof(TFieldDesc, Offset) == 172 && offsetof(TFieldDesc, Minimum) == 176 &&
              offsetof(TFieldDesc, Default) == 378 && offsetof(TFieldDesc, Compression) == 479 &&
              offsetof(TFieldDesc, Work) == 481);

// A zero-filled descriptor.
TFieldDesc EmptyFieldDesc();

// One record slot in the cache.
class TRecord : public TBuffer {
public:
    explicit TRecord(TDataFile& file);

    uint8_t GetStatus() const { return Data()[0]; }
    void SetStatus(uint8_t status);
    // The link of a free slot; 0 for a live record.
    int32_t GetNextFree() const;
    void SetNextFree(int32_t recordNumber);
    // A live record's self-reference, restored whenever the slot is read; not a change.
    void SetLink(int32_t recordNumber);
    int32_t GetLink() const;
    int32_t GetRecordID() const;
    void SetRecordID(int32_t id);
    TDigest GetRecordHash() const;
    void SetRecordHash(const TDigest& digest);

    // Deciphers a copy of the slot image when the table is encrypted and keeps it; clean.
    // While its file loads in part, an enciphered image not kept plain is
    // only taken: its blocks are deciphered when they are read.
    void LoadImage(const uint8_t* image) override;
    // Copies the slot into the write area and enciphers it there when the table is encrypted; clean.
    void StoreImage(uint8_t* area) override;
    // The slot itself, when the table is not encrypted.
    int32_t ImagePieces(TImagePieces& pieces) override;
    // The slot's image, of which bytes [from, to) are plain: a slot taken
    // in part deciphers only the blocks that hold them.
    const uint8_t* PlainPart(int32_t from, int32_t to);

    // The slot as read from the file was found to agree with its checksum
    // (see TDataFile::IsRecordSound); cleared whenever an image is loaded.
    bool HashChecked = false;

private:
    void CompleteImage() override;

    TDataFile& File;
    std::vector<uint8_t> Enciphered;  // the image as read, while taken in part
    std::vector<bool> Deciphered;     // its 8-byte blocks already deciphered
};

class TDataFile : public TTableFile {
public:
    // The data file of the open table (nullptr: a file of its own, with no
    // password, log or remote side).
    explicit TDataFile(TBufferedTable* table);
    TDataFile(TBufferedTable* table, TDataEngine& engine);
    ~TDataFile() override;

    // --- Life cycle and header ------------------------------------------------------
    // Creates the file empty with a fresh header: version 6, the engine
    // signature digest, NextRecord 1, no descriptors; HeaderModified.
    void CreateFile() override;
    // Opens the file and reads and checks its header (VDB_OLDVERSION older version,
    // VDB_BADSIGNATURE unknown version or signature, VDB_HEADERCORRUPT more than 1024 fields or a
    // record size below the slot prefix), resolves the password of an
    // encrypted table, then reads the descriptors (VDB_READERR when they are
    // short). A failed open leaves the file closed and unchanged.
    void Open() override;
    void Close() override;
    void ReadHeader() override;
    // When forced or HeaderModified: ChangeCount + 1, LastUpdated := now,
    // the 512 bytes written, the table marked written; true.
    bool WriteHeader(bool force) override;
    // Rereads the header; true when ChangeCount moved.
    bool RefreshHeader() override;
    void MarkChanged() override;
    // Cuts the file after the descriptors and resets the counters.
    void Empty() override;
    void CopyHeader(uint8_t* dest) const;
    // The plain image of an encrypted slot read from the file. The cache
    // keeps few slots, so a slot read again is deciphered again; the file
    // keeps the plain image of each slot it deciphered beside the tag of the
    // enciphered bytes it came from, and gives it back without deciphering
    // while the file still holds bytes of that tag. Whatever changed the
    // slot, in this process or another, the bytes differ and the slot is
    // deciphered anew: the tag is a 128-bit MAC (UMAC) of the whole image
    // under a key drawn once per process and never written anywhere, so no
    // other process can make a changed image take the tag of the kept one,
    // and two images share a tag by chance with a probability of about
    // 2^-120. Half the memory of keeping the enciphered copy itself.
    //
    // Images are kept only while every slot of the file fits the engine's
    // KeptSlotBytes: a larger file would keep a fixed part of its slots,
    // the first ones read, which a walk in any order meets in proportion
    // to that part alone. A file grown past the bound forgets its images at
    // the next slot it deciphers or writes.
    void DecipherSlot(int32_t number, const uint8_t* image, uint8_t* plain);
    // The kept plain image of a slot whose file holds these enciphered bytes,
    // copied into `plain`; false when none is kept.
    bool FindKeptSlot(int32_t number, const uint8_t* image, uint8_t* plain) const;
    // Deciphers only the blocks holding bytes [from, to) of an enciphered
    // slot image; false when the cipher cannot.
    bool DecipherPart(const uint8_t* image, int64_t from, int64_t to, uint8_t* plain) const;
    // Of slot images one after the other, deciphers only the blocks at the
    // byte offsets given into the same places of `plain`; false when the
    // cipher cannot.
    bool DecipherBlocks(const uint8_t* images, const uint32_t* offsets, std::size_t count, uint8_t* plain) const;
    // While set (it nests), slots read from the file are deciphered only in
    // the blocks that are read: a walk that reads a few fields of every
    // record sets it.
    void LoadInPart(bool on) { PartLoads += on ? 1 : -1; }
    bool LoadsInPart() const { return PartLoads > 0; }
    // Every slot of the file, with its tag, fits the bound of kept images
    // (a slot read again is then taken plain from memory).
    bool AllSlotsFitKept() const;
    // Notes the enciphered image written for a slot beside its plain image;
    // unless mayGrow, only for a slot whose image is kept already.
    void KeepWrittenSlot(int32_t number, const uint8_t* image, const uint8_t* plain, bool mayGrow = true);
    // Whether a slot stored now starts being kept: not inside a
    // transaction, whose stores before the commit go to the spill file to
    // leave memory (a slot kept already is noted still).
    bool KeepsNewWrittenSlots() const;
    // --- Blocks deciphered by scans ------------------------------------------------
    // A scan that reads a few fields of every record deciphers the same
    // blocks of each slot at each pass. The file keeps the plain blocks of
    // the last few sets of block offsets its scans asked for (a window's
    // condition and type filter one after the other), slot by slot from the
    // first, up to the engine's KeptScanBlockBytes for all sets: a file
    // larger than that keeps its first slots' blocks, and a new set drops
    // the oldest sets until the others hold at most half the bound. They
    // stand for the slot images the file holds while its change count stays
    // where it was when the sets were taken: another process's change that
    // the header shows, or a write here, drops them, as the cached blocks
    // go; a slot image stored here drops its own at once.
    //
    // Whether scans of these offsets (within a slot) may find and keep
    // blocks; a change count that moved drops every kept set.
    bool UseScanBlocks(const std::vector<uint32_t>& offsets);
    // Copies the kept blocks of the slot to their places in `plain`, the
    // slot's image; false when the slot has none.
    bool FindScanBlocks(int32_t number, uint8_t* plain);
    bool HasScanBlocks(int32_t number) const {
        return number >= 1 && static_cast<std::size_t>(number) <= ScanBlocks.Kept.size() && ScanBlocks.Kept[number - 1] != 0;
    }
    // Keeps the blocks of the slot's plain image, while the bound allows.
    void KeepScanBlocks(int32_t number, const uint8_t* plain);
    // A slot image stored: its kept blocks go.
    void DropScanBlocks(int32_t number);
    // What the kept blocks cost in memory; the slots found and kept so far.
    std::size_t ScanBlockBytes() const;
    uint64_t ScanBlockFinds() const { return ScanBlockFinds_; }
    uint64_t ScanBlockKeeps() const { return ScanBlockKeeps_; }
    // Bytes of an enciphered image's tag.
    static constexpr std::size_t SlotTagSize = 16;
    // The plain blocks that scans of one set of offsets kept.
    struct TScanBlocks {
        std::vector<uint32_t> Offsets;
        int32_t ChangeCount = 0;
        // Slot n's blocks side by side at (n - 1) x the offsets' bytes; a
        // first scan fills megabytes of it at once.
        std::vector<uint8_t, THugePageAllocator<uint8_t>> Plain;
        std::vector<uint8_t> Kept;   // 1 at n - 1 when slot n's blocks are kept
        std::size_t Bytes() const { return Plain.capacity() + Kept.capacity(); }
    };
    // The kept images of a closed file and the key they were deciphered
    // with. A table closed and opened again within its directory finds them
    // (see TDataDirectory::CloseTable); the open keeps them only under the
    // same password and record size, and each is still checked against the
    // bytes the file holds when it is read.
    //
    // Beside them, the scans' kept blocks with the header the file had at
    // the close: they are never checked against the slots' bytes, so the
    // open keeps them only when the file's header is that one byte for byte
    // (the change count, the counters, the time of the last write); a change
    // made since, here or by another process, or a file put in its place,
    // shows there. From then on they go as an open file's do.
    struct TKeptSlots {
        TDigest PasswordCheck{};
        int32_t RecordSize = 0;
        std::unordered_map<int32_t, std::vector<uint8_t>> Slots;
        std::size_t Bytes = 0;
        TDataHeader Header{};
        std::vector<TScanBlocks> Scans;  // the last scan's set last
        std::size_t ScanBytes() const;
        bool Empty() const { return Slots.empty() && Scans.empty(); }
    };
    TKeptSlots TakeKeptSlots();
    // Before Open: the images the next open may keep.
    void OfferKeptSlots(TKeptSlots slots);
    void SetHeaderInfo(int32_t localeID, uint16_t userMajorVersion, uint16_t userMinorVersion, bool encrypted,
                       const TDigest& passwordCheck, std::string_view description, int32_t indexPageSize,
                       int32_t blobBlockSize, int32_t lastAutoInc);
    // Raises 8961 at the first inconsistency of header and descriptors (15878
    // for a locale that is not installed).
    void VerifyHeader() override;
    // The same walk, every finding written to the cursor's log and, unless
    // checkOnly, fixed; true when nothing was found.
    bool RepairHeader(TCursorServices* cursor, bool checkOnly) override;

    // --- Field descriptors ----------------------------------------------------------
    // Installs a new descriptor table (offsets as given) and computes
    // RecordSize and BlobFieldCount; VDB_BLOBLIMIT for a 129th BLOB field, VDB_RECTOOBIG for a
    // record size of 65535 or more, leaving the descriptors as they were.
    void SetFieldDescs(int32_t count, const TFieldDesc* descs);
    void ReadFieldDescs();
    // Writes the descriptors when they changed.
    void WriteFieldDescs();
    // The descriptor at a 1-based position, -1 and -2 the system fields; nullptr out of range.
    TFieldDesc* GetFieldDesc(int32_t position);
    const TFieldDesc* GetFieldDesc(int32_t position) const;
    // The descriptor whose FieldNo is the number (-1, -2 system); nullptr when none.
    const TFieldDesc* FindFieldDesc(int32_t number) const;
    // "RecordID" and "RecordHash" (any case) name the system fields; else the
    // first field of that name, letter case ignored; nullptr when none.
    const TFieldDesc* FindFieldDescByName(std::string_view name) const;
    // -1, -2, the 1-based position of the field, or 0 when none.
    int32_t GetFieldNumber(std::string_view name) const;
    // Copies number, name, subtype, description, required flag and the value
    // texts into the descriptor at the position; type, sizes and offset stay.
    void UpdateFieldDesc(int32_t position, const TFieldDesc& desc);
    int32_t GetFieldCount() const { return Header.FieldCount; }
    int32_t GetBlobFieldCount() const { return Header.BlobFieldCount; }
    bool DescriptorsChanged() const { return DescsChanged; }

    // --- Header values ------------------------------------------------------------------
    // The slot the next record goes to: the free chain's head, or NextRecord.
    int32_t GetFreeRecord() const { return Header.FreeRecord != 0 ? Header.FreeRecord : Header.NextRecord; }
    void SetFreeRecord(int32_t recordNumber);
    int32_t GetRecordCount() const { return Header.RecordCount; }
    void SetRecordCount(int32_t count);
    void IncRecordCount();
    void DecRecordCount();
    int32_t GetLastRecordID() const { return Header.LastRecordID; }
    void SetLastRecordID(int32_t id);
    // LastRecordID advanced (2147483647 is followed by 1); the new value.
    int32_t NextRecordID();
    int32_t GetLastAutoInc() const { return Header.LastAutoInc; }
    void SetLastAutoInc(int32_t value);
    int32_t NextBlobRevision();
    int32_t GetRecordSize() const { return Header.RecordSize; }
    int32_t GetNextRecord() const { return Header.NextRecord; }
    // The whole slots the file's length holds (one look at the file's size).
    int32_t GetFileSlotCount();
    int32_t GetBlobBlockSize() const { return Header.BlobBlockSize; }
    // Repair's: the BLOB block size the BLOB file shows (written with the header when fixing).
    void SetBlobBlockSize(int32_t size, bool fixing);
    int32_t GetIndexPageSize() const { return Header.IndexPageSize; }
    int32_t GetLocaleID() const { return Header.LocaleID; }
    uint16_t GetUserMajorVersion() const { return Header.UserMajorVersion; }
    uint16_t GetUserMinorVersion() const { return Header.UserMinorVersion; }
    uint8_t GetVersion() const { return Header.Version; }
    std::string GetDescription() const;
    bool IsEncrypted() const { return Header.Encrypted != 0; }
    TDigest GetPasswordCheck() const;
    TDateTime GetLastUpdated() const { return Header.LastUpdated + DateDelta; }
    bool HeaderModified() const { return Header.HeaderModified != 0; }
    const TDataHeader& HeaderImage() const { return Header; }

    // --- Record slots ------------------------------------------------------------------
    // Fetches the slot a new record goes to, pinned, and takes it off the free
    // chain (a slot at NextRecord is appended). False when the read lock taken
    // for a cache miss found the table changed: start again. A chain that
    // names a slot beyond the file, or a live record, raises 8962.
    bool AllocateRecordSlot(TCursorServices* cursor, TRecord*& record);
    // Marks the slot free and, unless the chain is left alone, puts it at the head of the free chain.
    void ReleaseRecordSlot(TRecord& record, bool leaveChain);
    // The digest of the slot from offset 25, only non-BLOB fields counted when the table has BLOB fields.
    TDigest ComputeRecordHash(const uint8_t* slot) const;
    // The digest a live slot of a table with BLOB fields carries between
    // the two writes that replace it across a page boundary (see
    // PrepareWrite): the slot from offset 25 whole, BLOB references
    // included, behind a tag of its own, so that it never passes for the
    // record's checksum.
    TDigest ComputeWholeSlotHash(const uint8_t* slot) const;
    // True when the slot's checksum, wrong for its fields, proves the slot
    // whole all the same, the slot then made the record it proves, checksum
    // and all. In a plain table the checksum is the whole-slot digest of the
    // first of those two writes, or the second write cut at the page
    // boundary inside the checksum (its first bytes the record's, the rest
    // the whole-slot one). In an enciphered table it is the first write's
    // mark (see MarkDigest), which gives back the record's checksum and
    // with it the first cipher blocks the second write puts.
    bool ProvesWholeSlot(int32_t number, uint8_t* slot);
    // False for a live slot read from the file whose checksum disagrees with
    // its fields: such a record is never handed out as good. A free slot,
    // and one this process wrote, are sound; a slot is checked once per
    // load from the file.
    bool IsRecordSound(TRecord& record) const;

    // --- Locks (no waiting) ------------------------------------------------------------
    // Record numbers from 1 to the engine's record lock range, semaphores
    // from 1 to 1024; others fail without locking.
    TLockResult LockRecord(int32_t recordNumber);
    bool UnlockRecord(int32_t recordNumber);
    // Unlocks the records first .. last, each locked by this file's users,
    // as one range; false, with none unlocked, when that cannot be done.
    bool UnlockRecordRun(int32_t first, int32_t last);
    // Locks the records first .. last with one call, each as LockRecord
    // would; Busy, none locked, when any of them is held.
    TLockResult TryLockRecordRun(int32_t first, int32_t last);
    TLockResult LockAllRecords();
    bool UnlockAllRecords();
    TLockResult LockSemaphore(int32_t semaphore);
    bool UnlockSemaphore(int32_t semaphore);

    // --- Remote tables ---------------------------------------------------------------
    // Takes the header, (servers of version 4.16 and later) the table
    // password text, and the descriptors from the open reply; the password
    // text is returned for the table's password. A value of the wrong length
    // or more than 1024 fields raises 8961.
    std::string LoadRemoteHeader(TReplyReader& reply, int32_t remoteEngineVersion);
    // Slot count, LastAutoInc, LastUpdated (as a date-time) and RecordCount from a reply.
    void LoadRemoteCounters(TReplyReader& reply);

    // --- The cache -----------------------------------------------------------------------
    std::unique_ptr<TBuffer> CreateBuffer() override;
    [[noreturn]] void RaiseBufferError() override;
    void CheckSpace() override;
    void AddBlock() override;
    int32_t GetMaxBufferCount() override;
    int32_t GetReadAheadCount() override;
    // An eighth of the engine's, as for BLOB blocks: a transaction writes
    // most record slots once, and a long one appends them in order. Each
    // slot is a buffer of its own, whose object and heap chunk add about
    // half again to the bytes counted.
    std::size_t GetHeldBytesBound() override { return TTableFile::GetHeldBytesBound() / 8; }
    int32_t GetBlockSize() override { return Header.RecordSize; }
    int32_t GetBufferSize() override { return Header.RecordSize; }
    int64_t GetBlocksOffset() override { return TableHeaderSize + static_cast<int64_t>(FieldDescSize) * Header.FieldCount; }
    int32_t GetBlockCount() override { return BlockCountOf(Header.NextRecord); }
    int32_t GetChangeCount() override { return Header.ChangeCount; }
    int32_t GetRecentProbeCount() override { return 4; }
    int32_t GetCapacityStep() override { return 64; }
    int32_t GetCursorReadAhead(TCursorServices* cursor, int32_t direction) override;
    // Slots of an eighth of a page or less keep the pages their reads
    // brought: a walk in an index's order finds its next slots there.
    std::size_t GetKeptPagesBound() override;
    // An encrypted table's slots are enciphered several at once.
    void StoreImages(TBuffer* const* buffers, std::size_t count, uint8_t* area) override;
    // A slot written in one call may still be cut where it crosses a page
    // of the file (the system copies a write page by page, and a process
    // killed in between leaves the first pages only). The checksum leaves
    // the BLOB references out, so a live slot cut so would pass for whole
    // with the new fields and the old references. In a table with BLOB
    // fields, each such slot the flush is about to write first goes out
    // alone (see the definition for the image), so that whatever a cut
    // leaves is the record as it was, the record as written, or a slot that
    // shows as damaged.
    void PrepareWrite(const std::vector<TBuffer*>& buffers) override;
    // An enciphered live slot's first write puts in place of the checksum
    // the record's checksum mixed (xor) with this digest: of the record's
    // status, link and RecordID, of its field bytes that share cipher blocks
    // with the checksum, and of the slot's cipher bytes after those blocks,
    // which the second write leaves as they are. `plain` is the record,
    // `enciphered` the slot's image in the file.
    TDigest MarkDigest(const uint8_t* plain, const uint8_t* enciphered) const;

private:
    enum class TWalk { Verify, CheckOnly, Repair };
    bool WalkHeader(TCursorServices* cursor, TWalk walk);
    // Descriptors read past the header's field count (or short of it) whose
    // layout ends at the record size and cuts the rest of the file into
    // whole slots: true when such a count exists and differs from the
    // header's. `plausible` is the count of descriptors that stand one after
    // the other, numbered and laid out as a table's fields, whatever their end.
    bool ProbeFieldDescs(std::vector<TFieldDesc>& found, int32_t& plausible);
    void SetHeaderModified() { Header.HeaderModified = 1; }
    // Forgets the kept plain images of the slots (and the scans' blocks).
    void ForgetPlainSlots();
    void ForgetScanBlocks();
    // The slot as the file holds it is free, or a live record whose checksum matches.
    bool IsWholeSlot(int32_t number);
    void InitSystemDescs();
    int32_t ReadValue(TReplyReader& reply, void* dest, int32_t size);

    TDataHeader Header{};
    std::vector<TFieldDesc> Descs;
    bool DescsChanged = false;
    TFieldDesc RecordIDDesc{};
    TFieldDesc RecordHashDesc{};
    // Slots of an encrypted table as they were read: the tag of the
    // enciphered image followed by the plain image, up to PlainSlotBudget
    // bytes in all.
    std::unordered_map<int32_t, std::vector<uint8_t>> PlainSlots;
    // The tag of an enciphered slot image.
    std::array<uint8_t, SlotTagSize> SlotTag(const uint8_t* image) const;
    mutable std::unique_ptr<umac128_ctx> SlotTagger;  // keyed on first use
    std::size_t PlainSlotBytes = 0;
    int32_t PartLoads = 0;
    TScanBlocks ScanBlocks;                      // the set of the last scan
    std::vector<TScanBlocks> EarlierScanBlocks;  // the sets before it, oldest first
    static constexpr std::size_t EarlierScanBlockSets = 3;
    uint64_t ScanBlockFinds_ = 0;
    uint64_t ScanBlockKeeps_ = 0;
    // What the last close of an encrypted file kept, or what was offered for
    // the next open.
    TKeptSlots Closed;
    // Keeps the plain images of the last close when the file opened has its key.
    void ReclaimKeptSlots();
};

}  // namespace vesora

// Verification and repair of a table: one walk from the three file headers
// down to every record slot, BLOB chain and index key, which either only
// reports what it finds (verification, which never writes) or also fixes it.
//
// Every chain read from disk is walked with a bound: a block, slot or page
// met twice, or more steps than the file has blocks, is a finding, never a
// loop. What the walk keeps grows linearly with the file: the RecordIDs
// seen, and one bit per record slot and per BLOB block. Repair never gives
// up on one damaged record: its error is logged and the walk goes on.
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <unordered_set>
#include <vector>

#include "engine/core/byte_values.h"
#include "engine/core/data_engine.h"
#include "engine/core/engine_error.h"
#include "engine/core/field_types.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/local_cursor.h"
#include "engine/tables/remote_cursor.h"
#include "platform/os/date_time.h"
#include "platform/os/formatting.h"

namespace vesora {

namespace {

constexpr int32_t MaxCounterValue = 2147483647;
constexpr int32_t RecoverReadAhead = 8;


std::string Stamp() { return DateTimeToStr(Now()); }

std::string Slot(int32_t n, int32_t id) {
    return std::to_string(n) + " (logical record ID of " + std::to_string(id) + ")";
}

// A step of the walk reported by the session's progress step: 0 when asked,
// then whenever the rounded percentage reaches the last report plus the step,
// and 100 at the end unless just reported.
class TStepReport {
public:
    TStepReport(TDataCursor& cursor, std::string text)
        : Cursor(cursor), Text(std::move(text)), Step(std::max(1, cursor.GetProgressStepPercent())) {}
    void Start() { Send(0); }
    void Report(int64_t done, int64_t total) {
        if (total <= 0) return;
        const auto percent = static_cast<int32_t>(std::min<int64_t>(100, done * 100 / total));
        if (percent >= Last + Step) Send(percent);
    }
    void Finish() {
        if (Last != 100) Send(100);
    }

private:
    void Send(int32_t percent) {
        Last = percent;
        Cursor.ReportStepProgress(Text, percent);
    }
    TDataCursor& Cursor;
    std::string Text;
    int32_t Step;
    int32_t Last = -1;
};

}  // namespace

// One run of verify or repair on a cursor opened in repair mode.
class TTableRepair {
public:
    TTableRepair(TDataCursor& cursor, const TRepairOptions& options)
        : C(cursor), Options(options), VerifyOnly(options.VerifyOnly) {}

    bool Run();

private:
    // A record slot pinned in the cache for the time of one step.
    class TPinnedSlot {
    public:
        TPinnedSlot(TDataCursor& cursor, int32_t number, int32_t direction = DirectionForward)
            : Cursor(cursor) {
            if (!Cursor.GetRecordBlock(number, direction, Record) &&
                !Cursor.GetRecordBlock(number, direction, Record))
                Cursor.Table()->RaiseTableError(VDB_FILECORRUPT);
        }
        ~TPinnedSlot() { Cursor.ReleaseRecordBlock(Record); }
        TPinnedSlot(const TPinnedSlot&) = delete;
        TPinnedSlot& operator=(const TPinnedSlot&) = delete;
        TRecord* operator->() const { return Record; }
        TRecord& operator*() const { return *Record; }

    private:
        TDataCursor& Cursor;
        TRecord* Record = nullptr;
    };

    void Log(const std::string& text) { C.Log(text); }
    // A finding: the verification text, or the repair text with its ending.
    void Finding(const std::string& text, const std::string& ending = ", error fixed") {
        Sound = false;
        Log(VerifyOnly ? text : text + ending);
    }
    const std::string& Verb() const { return VerifyOnly ? VerifyingText : RepairingText; }
    // The index checks give way only to a rebuild that will run: verification
    // writes nothing, so with the rebuild flag it still checks every index.
    bool SkipsIndexChecks() const { return Options.ForceIndexRebuild && !VerifyOnly; }

    void CheckFreeRecordChain(int32_t head);
    void CheckFreeBlockChain();
    void CheckFreeBlocksUnused();
    void LoadTextParams();
    void WalkRecords();
    void HandleSlot(int32_t n);
    void TakeIdentifier(uint8_t* record, int32_t n);
    void HandleFreeSlot(uint8_t* record, int32_t n);
    // False when the record cannot be kept and its slot is to be released.
    bool HandleLiveSlot(uint8_t* record, int32_t n);
    void CheckIndexKeys(uint8_t* record, int32_t n);
    void CheckBlobFields(uint8_t* record, int32_t n);
    void CheckIndexTrees();
    void RebuildIndexes();
    void RebuildRecordKeys(int32_t n);
    // The live slot's image with its self-link; false for a free slot.
    bool ReadLiveSlot(int32_t n, std::vector<uint8_t>& record);
    // A record the rebuild indexed already: its keys and words go, then the record.
    void DropIndexedRecord(int32_t n);
    // A record the rebuild cannot keep: logged, its BLOBs freed, its slot released.
    void DropRecord(int32_t n, std::vector<uint8_t>& record);
    bool ChecksumWasWrong(int32_t n) const {
        return n >= 1 && static_cast<std::size_t>(n) < WrongChecksums.size() &&
               WrongChecksums[static_cast<std::size_t>(n)];
    }
    void RebuildFreeBlockChain();
    void FreeBlobChain(int32_t reference);
    void CheckCounters();
    bool IsNewIdentifier(int32_t id) const { return Ids.count(id) == 0; }

    TDataCursor& C;
    TRepairOptions Options;
    bool VerifyOnly;
    std::string VerifyingText = "Verifying";
    std::string RepairingText = "Repairing";

    bool Sound = true;
    bool IndexesValid = true;
    std::unordered_set<int32_t> Ids;
    int32_t HighestId = 0;
    int32_t HighestAutoInc = 0;
    int32_t NextVerifyId = 0;
    int32_t StartLastRecordId = 0;
    int32_t LiveRecords = 0;
    int32_t Slots = 0;
    // Slots are read ahead unless the header counts slots past the file's end.
    int32_t WalkDirection = DirectionForward;
    std::vector<const TFieldDesc*> BlobFields;
    std::vector<const TFieldDesc*> AutoIncFields;
    // One bit per BLOB block held by the chains of the live records met so
    // far; the free block chain is rebuilt from the others when it was found
    // damaged or when repair let go of blocks.
    std::vector<bool> UsedBlocks;
    bool FreeBlockChainBad = false;
    // The live slots whose stored checksum disagreed with their bytes.
    std::vector<bool> WrongChecksums;
    // The free slots the stored free chain reaches, against those the walk meets.
    std::vector<bool> ChainedFreeSlots;
    bool CheckFreeSlots = false;
    int32_t FreeSlotsFound = 0;
    int32_t FreeSlotsChained = 0;
};

// --- The run ----------------------------------------------------------------------------------------

bool TTableRepair::Run() {
    const std::string name = C.GetMessageTableName();
    TDataTable& table = *C.Table();
    Log((VerifyOnly ? "Verification of table " : "Repair of table ") + name + " " + "started at " + Stamp());
    const std::string headerStep = VerifyOnly ? "Verifying headers" : "Repairing headers";
    TStepReport headers(C, headerStep);
    headers.Start();
    // The free chain head before the header repair empties it.
    const int32_t freeHead = table.GetDataFile().HeaderImage().FreeRecord;
    StartLastRecordId = table.GetLastRecordID();
    bool dataOk = true, indexOk = true, blobOk = true;
    C.VerifyFileHeaders(VerifyOnly, dataOk, indexOk, blobOk);
    Sound = dataOk && indexOk && blobOk;
    IndexesValid = indexOk;
    LoadTextParams();
    headers.Finish();
    C.SetActiveIndex(NoIndex);

    // The walk never reaches, nor sizes anything by, slots the file does not
    // hold (verification leaves a header's larger count as it found it).
    const int32_t fileSlots = table.GetDataFile().GetFileSlotCount();
    Slots = std::min(table.GetDataBlockCount(), fileSlots);
    if (table.GetDataBlockCount() > fileSlots) WalkDirection = DirectionNone;
    NextVerifyId = table.GetLastRecordID();
    for (int32_t position = 1; position <= table.GetFieldCount(); ++position) {
        const TFieldDesc* field = table.GetFieldDesc(position);
        if (field == nullptr || field->Computed != 0) continue;
        if (field->DataType == TYPE_BLOB) BlobFields.push_back(field);
        if (field->DataType == TYPE_INTEGER && field->SubType == SUBTYPE_AUTOINC) AutoIncFields.push_back(field);
    }
    if (Options.RecoverDeleted) Options.ForceIndexRebuild = true;
    Ids.reserve(static_cast<std::size_t>(Slots));
    WrongChecksums.assign(static_cast<std::size_t>(Slots) + 1, false);
    CheckFreeRecordChain(freeHead);
    CheckFreeBlockChain();

    WalkRecords();
    if (IndexesValid && !SkipsIndexChecks()) CheckIndexTrees();
    if (Options.ForceIndexRebuild || !IndexesValid) RebuildIndexes();
    if (!VerifyOnly && FreeBlockChainBad) RebuildFreeBlockChain();
    CheckCounters();
    Log((VerifyOnly ? "Verification of table " : "Repair of table ") + name + " " + "completed at " + Stamp());
    return Sound;
}

void TTableRepair::LoadTextParams() {
    try {
        C.GetTextIndexParams();
    } catch (const std::exception&) {
        const std::string text = "Invalid or corrupt text indexing parameters in index";
        Sound = false;
        if (VerifyOnly) {
            Log(text);
            return;
        }
        Log(text + ", error fixed");
        TLocaleStringList words;
        TCharSet space{}, include{};
        GetDefaultTextIndexParams(words, space, include);
        std::vector<std::string> list;
        for (int32_t i = 0; i < words.Count(); ++i) list.push_back(words.Get(i));
        C.SetTextIndexParams(&list, space, include);
        IndexesValid = false;
    }
}

// --- Free chains --------------------------------------------------------------------------------------

void TTableRepair::CheckFreeRecordChain(int32_t head) {
    // Verification follows the chain as stored; repair rebuilds it from the
    // free slots in the walk, whatever it held.
    ChainedFreeSlots.assign(static_cast<std::size_t>(Slots) + 1, false);
    CheckFreeSlots = true;
    bool bad = head < 0 || head > Slots;
    int32_t next = bad ? 0 : head;
    int32_t steps = 0;
    while (next != 0 && !bad) {
        if (next < 1 || next > Slots || ChainedFreeSlots[static_cast<std::size_t>(next)] || ++steps > Slots) {
            bad = true;
            break;
        }
        ChainedFreeSlots[static_cast<std::size_t>(next)] = true;
        ++FreeSlotsChained;
        TPinnedSlot slot(C, next, WalkDirection);
        if (slot->GetStatus() != RecordFree) {
            bad = true;
            break;
        }
        next = slot->GetNextFree();
    }
    if (bad) {
        CheckFreeSlots = false;
        Finding("Invalid free record chain");
    }
}

void TTableRepair::CheckFreeBlockChain() {
    if (BlobFields.empty() || !C.Table()->HasBlobFields()) return;
    TBlobFile& file = C.Table()->GetBlobFile();
    const int32_t blocks = C.Table()->GetBlobBlockCount();
    UsedBlocks.assign(static_cast<std::size_t>(blocks) + 1, false);
    std::vector<bool> met(static_cast<std::size_t>(blocks) + 1, false);
    int32_t next = file.HeaderImage().FreeBlock;
    while (next != 0) {
        if (next < 1 || next > blocks || met[static_cast<std::size_t>(next)]) {
            FreeBlockChainBad = true;
            break;
        }
        met[static_cast<std::size_t>(next)] = true;
        TBlock* block = nullptr;
        try {
            if (!C.GetBlobBlock(next, DirectionNone, block) && !C.GetBlobBlock(next, DirectionNone, block))
                C.Table()->RaiseTableError(VDB_MEMOCORRUPT);
        } catch (const EVdbEngineError&) {
            FreeBlockChainBad = true;
            break;
        }
        // A block that was never given back has no free mark.
        if (block->GetPriorBlock() != FreeBlockMark) FreeBlockChainBad = true;
        next = block->GetNextBlock();
        C.ReleaseBlobBlock(block);
        if (FreeBlockChainBad) break;
    }
    if (FreeBlockChainBad) Finding("Invalid free BLOB block chain");
}

void TTableRepair::RebuildFreeBlockChain() {
    // Every block no live chain holds goes back onto the chain, the highest first.
    TBlobFile& file = C.Table()->GetBlobFile();
    file.SetFreeBlock(0);
    const auto blocks = static_cast<int32_t>(UsedBlocks.size()) - 1;
    for (int32_t number = blocks; number >= 1; --number) {
        if (UsedBlocks[static_cast<std::size_t>(number)]) continue;
        TBlock* block = nullptr;
        if (!C.GetBlobBlock(number, DirectionNone, block) && !C.GetBlobBlock(number, DirectionNone, block))
            C.Table()->RaiseTableError(VDB_MEMOCORRUPT);
        block->SetNextBlock(0);
        C.FreeBlobBlock(*block);
        block->Dirty = true;
        C.ReleaseBlobBlock(block);
    }
}

// --- The record walk ----------------------------------------------------------------------------------

void TTableRepair::WalkRecords() {
    TStepReport step(C, Verb() + " record, index, and BLOB data");
    for (int32_t n = 1; n <= Slots; ++n) {
        int32_t id = 0;
        try {
            HandleSlot(n);
        } catch (const std::exception& error) {
            try {
                TPinnedSlot slot(C, n, WalkDirection);
                id = slot->GetRecordID();
            } catch (const std::exception&) {
            }
            Sound = false;
            Log("Unexpected error '" + std::string(error.what()) + "'" +
                (VerifyOnly ? " during verification for physical record # " : " during repair for physical record # ") +
                std::to_string(n) + " (logical record ID of " + std::to_string(id) + "), " +
                (VerifyOnly ? "continuing with verification" : "continuing with repair"));
        }
        C.SetActiveIndex(NoIndex);
        step.Report(n, Slots);
    }
    step.Finish();
    if (CheckFreeSlots && !Options.RecoverDeleted && FreeSlotsFound != FreeSlotsChained)
        Finding("Invalid free record chain");
    CheckFreeBlocksUnused();
}

void TTableRepair::CheckFreeBlocksUnused() {
    // A block both on the free chain and in a live chain would be handed out twice.
    if (FreeBlockChainBad || UsedBlocks.empty()) return;
    const int32_t blocks = static_cast<int32_t>(UsedBlocks.size()) - 1;
    std::vector<bool> met(UsedBlocks.size(), false);
    int32_t next = C.Table()->GetBlobFile().HeaderImage().FreeBlock;
    while (next != 0) {
        if (next < 1 || next > blocks || met[static_cast<std::size_t>(next)] || UsedBlocks[static_cast<std::size_t>(next)]) {
            FreeBlockChainBad = true;
            Finding("Invalid free BLOB block chain");
            return;
        }
        met[static_cast<std::size_t>(next)] = true;
        TBlock* block = nullptr;
        if (!C.GetBlobBlock(next, DirectionNone, block) && !C.GetBlobBlock(next, DirectionNone, block))
            C.Table()->RaiseTableError(VDB_MEMOCORRUPT);
        next = block->GetNextBlock();
        C.ReleaseBlobBlock(block);
    }
}

void TTableRepair::HandleSlot(int32_t n) {
    const auto size = static_cast<std::size_t>(C.Table()->GetRecordSize());
    std::vector<uint8_t> record(size);
    uint8_t status;
    {
        TPinnedSlot slot(C, n, WalkDirection);
        std::memcpy(record.data(), slot->Data(), size);
        status = slot->GetStatus();
    }
    if (status != RecordFree) TDataCursor::SetRecordLink(record.data(), n);
    const std::vector<uint8_t> before = record;
    TakeIdentifier(record.data(), n);
    bool kept = true;
    if (status == RecordFree)
        HandleFreeSlot(record.data(), n);
    else
        kept = HandleLiveSlot(record.data(), n);
    if (VerifyOnly) return;
    TPinnedSlot slot(C, n, WalkDirection);
    const bool released = (status == RecordFree && !Options.RecoverDeleted) || !kept;
    if (record != before || released) {
        std::memcpy(slot->Data(), record.data(), size);
        slot->Dirty = true;
    }
    // The header repair emptied the chain: it is linked again in slot order.
    if (released) C.Table()->GetDataFile().ReleaseRecordSlot(*slot, false);
}

void TTableRepair::TakeIdentifier(uint8_t* record, int32_t n) {
    int32_t id = TDataCursor::GetRecordID(record);
    if (id != 0 && IsNewIdentifier(id)) {
        Ids.insert(id);
        HighestId = std::max(HighestId, id);
        return;
    }
    const std::string text = "Record ID " + std::to_string(id) + " for physical record # " + std::to_string(n) +
                             " is invalid";
    Finding(text);
    // A new identifier never repeats one already seen; the walk meets each at most once.
    if (VerifyOnly) {
        do NextVerifyId = vdblb::NextCounter(NextVerifyId);
        while (!IsNewIdentifier(NextVerifyId) || NextVerifyId == 0);
        id = NextVerifyId;
    } else {
        do id = C.NextRecordID();
        while (!IsNewIdentifier(id) || id == 0);
        TDataCursor::SetRecordID(record, id);
    }
    Ids.insert(id);
    HighestId = std::max(HighestId, id);
}

void TTableRepair::HandleFreeSlot(uint8_t* record, int32_t n) {
    const int32_t id = TDataCursor::GetRecordID(record);
    ++FreeSlotsFound;
    if (Options.RecoverDeleted) {
        TDataCursor::SetRecordStatus(record, RecordLive);
        TDataCursor::SetRecordLink(record, n);
        ++LiveRecords;
        for (const TFieldDesc* field : BlobFields) {
            const int32_t revision = TDataCursor::GetBlobRevision(record, *field);
            if (revision == 0) continue;
            int32_t reference = 0;
            if (C.RecoverBlobChain(reference, revision)) {
                TDataCursor::PutBlobReference(*field, record, reference);
                TDataCursor::SetBlobRevision(record, *field, revision);
            } else {
                Log("Could not recover BLOB data for field " + field->GetName() + " in physical record # " + Slot(n, id));
            }
        }
        // The revived chains are checked as those of any live record.
        CheckBlobFields(record, n);
        for (const TFieldDesc* field : AutoIncFields) {
            if (record[field->Offset] == 0) continue;
            const int32_t value = LoadAt<int32_t>(record + field->Offset + 1);
            if (value != 0) HighestAutoInc = std::max(HighestAutoInc, value);
        }
        TDataCursor::SetRecordHash(record, C.Table()->GetDataFile().ComputeRecordHash(record));
        return;
    }
    for (const TFieldDesc* field : BlobFields) {
        if (TDataCursor::BlobReference(*field, record) == 0) continue;
        Finding("Invalid BLOB offset into BLOB file for physical record # " + Slot(n, id));
        if (!VerifyOnly) TDataCursor::PutBlobReference(*field, record, 0);
    }
}

bool TTableRepair::HandleLiveSlot(uint8_t* record, int32_t n) {
    const int32_t id = TDataCursor::GetRecordID(record);
    const TDigest hash = C.Table()->GetDataFile().ComputeRecordHash(record);
    if (hash != TDataCursor::GetRecordHash(record)) {
        const std::string text = "Checksum for physical record # " + Slot(n, id) + " is invalid and " +
                                 "the data is most likely corrupted";
        const bool proven = C.Table()->GetDataFile().ProvesWholeSlot(n, record);
        if (!proven) WrongChecksums[static_cast<std::size_t>(n)] = true;
        if (proven || Options.UpgradeMode) {
            // The record gets its checksum back: proven whole, it is the new
            // record of a write killed between the two writes of a slot that
            // crosses a page, BLOB references included (the proof made the
            // slot that record); a converted table's checksums are its own,
            // made by the upgrade.
            Finding(text);
            if (!VerifyOnly && !proven) TDataCursor::SetRecordHash(record, hash);
        } else if (!VerifyOnly) {
            // Nothing proves which of its bytes are the record's: a new
            // checksum would make a torn or damaged record pass for a whole
            // one. The slot goes, its BLOB blocks back to the free chain
            // and its keys with the index rebuild.
            Finding(text, ", error fixed but physical record deleted");
            for (const TFieldDesc* field : BlobFields) TDataCursor::PutBlobReference(*field, record, 0);
            FreeBlockChainBad = FreeBlockChainBad || !BlobFields.empty();
            IndexesValid = false;
            return false;
        } else {
            Finding(text);
        }
    }
    ++LiveRecords;
    if (!SkipsIndexChecks() && IndexesValid) CheckIndexKeys(record, n);
    for (const TFieldDesc* field : AutoIncFields) {
        if (record[field->Offset] == 0) continue;
        const int32_t value = LoadAt<int32_t>(record + field->Offset + 1);
        if (value != 0) HighestAutoInc = std::max(HighestAutoInc, value);
    }
    CheckBlobFields(record, n);
    if (!SkipsIndexChecks() && IndexesValid) {
        try {
            if (!C.VerifyRecordWords(record)) IndexesValid = false;
        } catch (const std::exception&) {
            IndexesValid = false;
        }
    }
    return true;
}

void TTableRepair::CheckIndexKeys(uint8_t* record, int32_t n) {
    std::array<uint8_t, MaxKeySize> key{};
    try {
        const TIndexFile& index = C.Table()->GetIndexFile();
        for (int32_t i = 0; i <= index.GetSecondaryIndexCount() && IndexesValid; ++i) {
            C.SetActiveIndex(i);
            C.BuildKey(record, key.data());
            if (!C.KeyExistsForRecord(key.data(), n)) IndexesValid = false;
        }
    } catch (const std::exception&) {
        IndexesValid = false;
    }
}

void TTableRepair::CheckBlobFields(uint8_t* record, int32_t n) {
    if (BlobFields.empty()) return;
    const int32_t id = TDataCursor::GetRecordID(record);
    const int32_t blocks = C.Table()->GetBlobBlockCount();
    const std::string text = "Invalid BLOB offset into BLOB file for physical record # " + Slot(n, id);
    for (const TFieldDesc* field : BlobFields) {
        int32_t reference = TDataCursor::BlobReference(*field, record);
        if (reference == 0) continue;
        const bool isNull = record[field->Offset] == 0;
        if (isNull || reference < 0 || reference > blocks) {
            Finding(text);
            if (!VerifyOnly) TDataCursor::PutBlobReference(*field, record, 0);
            continue;
        }
        const int32_t revision = TDataCursor::GetBlobRevision(record, *field);
        if (!C.VerifyBlobChain(VerifyOnly, reference, Options.UpgradeMode, id, n, revision, &UsedBlocks)) {
            Sound = false;
            // Blocks a cut or dropped chain let go of go back to the free chain.
            if (!VerifyOnly) FreeBlockChainBad = true;
        }
        if (!VerifyOnly) {
            TDataCursor::PutBlobReference(*field, record, reference);
            TDataCursor::SetBlobRevision(record, *field, revision);
        }
    }
}

// --- Index trees and their rebuild -------------------------------------------------------------------

void TTableRepair::CheckIndexTrees() {
    const TIndexFile& index = C.Table()->GetIndexFile();
    const int32_t secondary = index.GetSecondaryIndexCount();
    TStepReport step(C, Verb() + " index data");
    // Every tree is checked, also when no record is live: an index that
    // keeps entries of records that are gone is damage too.
    for (int32_t i = 0; i <= secondary && IndexesValid; ++i) {
        try {
            C.SetActiveIndex(i);
            const int32_t root = index.GetRootPage(i);
            if (root == 0 ? LiveRecords != 0 : !C.VerifySubtree(root, nullptr, LiveRecords))
                IndexesValid = false;
        } catch (const std::exception&) {
            IndexesValid = false;
        }
        if (secondary > 0) step.Report(i, secondary);
    }
    // The text index's tree: its shape, its first keys and its key order
    // (its words are checked record by record in the walk).
    const int32_t textRoot = index.GetRootPage(TextIndex);
    if (IndexesValid && textRoot != 0) {
        try {
            C.SetActiveIndex(TextIndex);
            if (!C.VerifySubtree(textRoot, nullptr, -1)) IndexesValid = false;
        } catch (const std::exception&) {
            IndexesValid = false;
        }
    }
    C.SetActiveIndex(NoIndex);
    step.Finish();
}

void TTableRepair::RebuildIndexes() {
    const bool forced = Options.ForceIndexRebuild;
    if (VerifyOnly) {
        // Verification writes nothing: a forced rebuild has nothing to report.
        if (IndexesValid) return;
        Sound = false;
        Log("Indexes do not match record data and are invalid");
        return;
    }
    if (!forced) Sound = false;
    if (!forced) Log("Indexes do not match record data and are invalid, starting to fix indexes");
    // The parameters live in the index file: they are written again after it was emptied.
    C.GetTextIndexParams();
    C.TextParamsModified_ = true;
    C.EmptyIndexFile();
    C.SetActiveIndex(NoIndex);
    TStepReport step(C, forced ? "Rebuilding indexes" : "Repairing indexes");
    for (int32_t n = 1; n <= Slots; ++n) {
        RebuildRecordKeys(n);
        C.SetActiveIndex(NoIndex);
        step.Report(n, Slots);
    }
    step.Finish();
    if (!forced) Log("Invalid indexes fixed");
}

void TTableRepair::RebuildRecordKeys(int32_t n) {
    std::vector<uint8_t> record;
    if (!ReadLiveSlot(n, record)) return;
    const int32_t id = TDataCursor::GetRecordID(record.data());
    const TIndexFile& index = C.Table()->GetIndexFile();
    std::array<uint8_t, MaxKeySize> key{};
    try {
        for (int32_t i = 0; i <= index.GetSecondaryIndexCount(); ++i) {
            if (!C.IsUniqueIndex(i)) continue;
            C.SetActiveIndex(i);
            C.BuildKey(record.data(), key.data());
            int32_t holder = 0;
            if (!C.KeyExists(key.data(), &holder)) continue;
            // Of two records under one unique key, one whose checksum the
            // walk found wrong gives way to a sound one, whichever came first.
            if (ChecksumWasWrong(n) || !ChecksumWasWrong(holder)) C.RaiseKeyViolation();
            DropIndexedRecord(holder);
            C.SetActiveIndex(i);
        }
        for (int32_t i = 0; i <= index.GetSecondaryIndexCount(); ++i) {
            C.SetActiveIndex(i);
            C.BuildKey(record.data(), key.data());
            C.InsertKey(key.data(), n);
        }
        C.ReindexRecordWords(record.data());
    } catch (const EVdbEngineError& error) {
        Sound = false;
        if (error.ErrorCode != VDB_KEYVIOL) {
            Log("Unexpected error '" + std::string(error.what()) + "'" +
                " during rebuild of index keys for physical record # " + Slot(n, id) + ", " + "continuing with repair");
            return;
        }
        DropRecord(n, record);
    } catch (const std::exception& error) {
        Sound = false;
        Log("Unexpected error '" + std::string(error.what()) + "'" +
            " during rebuild of index keys for physical record # " + Slot(n, id) + ", " + "continuing with repair");
    }
}

bool TTableRepair::ReadLiveSlot(int32_t n, std::vector<uint8_t>& record) {
    const auto size = static_cast<std::size_t>(C.Table()->GetRecordSize());
    record.resize(size);
    {
        TPinnedSlot slot(C, n, WalkDirection);
        if (slot->GetStatus() == RecordFree) return false;
        std::memcpy(record.data(), slot->Data(), size);
    }
    TDataCursor::SetRecordLink(record.data(), n);
    return true;
}

void TTableRepair::DropIndexedRecord(int32_t n) {
    std::vector<uint8_t> record;
    if (!ReadLiveSlot(n, record)) C.Table()->RaiseTableError(VDB_FILECORRUPT);
    const TIndexFile& index = C.Table()->GetIndexFile();
    std::array<uint8_t, MaxKeySize> key{};
    for (int32_t i = 0; i <= index.GetSecondaryIndexCount(); ++i) {
        C.SetActiveIndex(i);
        C.BuildKey(record.data(), key.data());
        C.DeleteKey(key.data(), n);
    }
    C.ReindexRecordWords(record.data(), true);
    DropRecord(n, record);
}

void TTableRepair::DropRecord(int32_t n, std::vector<uint8_t>& record) {
    Sound = false;
    Log("Error rebuilding index keys for physical record # " +
        Slot(n, TDataCursor::GetRecordID(record.data())) + ", " + "error fixed but physical record deleted");
    for (const TFieldDesc* field : BlobFields) {
        FreeBlobChain(TDataCursor::BlobReference(*field, record.data()));
        TDataCursor::PutBlobReference(*field, record.data(), 0);
    }
    TPinnedSlot slot(C, n, WalkDirection);
    std::memcpy(slot->Data(), record.data(), record.size());
    C.Table()->GetDataFile().ReleaseRecordSlot(*slot, false);
    slot->Dirty = true;
    --LiveRecords;
}

void TTableRepair::FreeBlobChain(int32_t reference) {
    // The chain was checked by the walk; the bound guards it all the same.
    const int32_t blocks = C.Table()->GetBlobBlockCount();
    std::unordered_set<int32_t> met;
    while (reference > 0 && reference <= blocks && met.insert(reference).second) {
        TBlock* block = nullptr;
        if (!C.GetBlobBlock(reference, DirectionNone, block) && !C.GetBlobBlock(reference, DirectionNone, block))
            C.Table()->RaiseTableError(VDB_MEMOCORRUPT);
        const int32_t next = block->GetNextBlock();
        C.FreeBlobBlock(*block);
        block->Dirty = true;
        C.ReleaseBlobBlock(block);
        if (static_cast<std::size_t>(reference) < UsedBlocks.size())
            UsedBlocks[static_cast<std::size_t>(reference)] = false;
        reference = next;
    }
}

// --- Counters -------------------------------------------------------------------------------------------

void TTableRepair::CheckCounters() {
    TDataTable& table = *C.Table();
    if (VerifyOnly) {
        if (NextVerifyId < HighestId || NextVerifyId == MaxCounterValue) {
            Sound = false;
            Log("Invalid next available record ID of " + std::to_string(NextVerifyId));
        }
    } else if (table.GetLastRecordID() < HighestId || StartLastRecordId == MaxCounterValue) {
        Sound = false;
        Log("Invalid next available record ID of " + std::to_string(table.GetLastRecordID()) + ", error fixed");
        table.SetLastRecordID(HighestId);
    }
    const int32_t lastAutoInc = table.GetLastAutoInc();
    if (lastAutoInc < HighestAutoInc || lastAutoInc == MaxCounterValue) {
        Finding("Invalid next available auto-increment value of " + std::to_string(lastAutoInc));
        if (!VerifyOnly) table.SetLastAutoInc(HighestAutoInc);
    }
    const int32_t count = table.GetRecordCount();
    if (count != LiveRecords) {
        Sound = false;
        if (Options.RecoverDeleted)
            Log("Record count adjusted to reflect undeleted records");
        else
            Log(VerifyOnly ? "Invalid total record count of " + std::to_string(count)
                           : "Invalid total record count of " + std::to_string(count) + ", error fixed");
        if (!VerifyOnly) table.SetRecordCount(LiveRecords);
    }
}

// --- BLOB chains ------------------------------------------------------------------------------------------

namespace {

// A BLOB block pinned while it is looked at; an unreadable block is none.
class TBlobBlockRef {
public:
    explicit TBlobBlockRef(TDataCursor& cursor) : Cursor(cursor) {}
    ~TBlobBlockRef() { Reset(); }
    TBlobBlockRef(const TBlobBlockRef&) = delete;
    TBlobBlockRef& operator=(const TBlobBlockRef&) = delete;
    bool Fetch(int32_t number) {
        Reset();
        try {
            if (!Cursor.GetBlobBlock(number, DirectionNone, Block)) Cursor.GetBlobBlock(number, DirectionNone, Block);
        } catch (const EVdbEngineError&) {
            Block = nullptr;
        }
        return Block != nullptr;
    }
    void Reset() {
        if (Block != nullptr) Cursor.ReleaseBlobBlock(Block);
        Block = nullptr;
    }
    TBlock* operator->() const { return Block; }
    void Swap(TBlobBlockRef& other) { std::swap(Block, other.Block); }

private:
    TDataCursor& Cursor;
    TBlock* Block = nullptr;
};

}  // namespace

bool TDataCursor::VerifyBlobChain(bool verifyOnly, int32_t& reference, bool upgradeMode, int32_t id, int32_t n,
                                  int32_t revision, std::vector<bool>* usedBlocks) {
    if (reference == 0) return true;
    bool sound = true;
    auto finding = [&](const std::string& prefix) {
        sound = false;
        Log(prefix + Slot(n, id) + (verifyOnly ? "" : ", error fixed"));
    };
    const std::string badOffset = "Invalid BLOB offset in BLOB file for physical record # ";
    const std::string sizeMismatch = "BLOB size mismatch in BLOB file for physical record # ";
    const std::string badBlockSize = "Invalid block size in BLOB file for physical record # ";
    const std::string badPointer = "Invalid intra-block pointer in BLOB file for physical record # ";
    const std::string recursive = "Recursive intra-block pointer in BLOB file for physical record # ";
    const int32_t blocks = GetBlobBlockCount();
    const int32_t capacity = GetBlobBlockSize() - BlockHeaderSize;
    auto used = [&](int32_t number) {
        return usedBlocks != nullptr && static_cast<std::size_t>(number) < usedBlocks->size() &&
               (*usedBlocks)[static_cast<std::size_t>(number)];
    };
    auto markUsed = [&](int32_t number) {
        if (usedBlocks != nullptr && static_cast<std::size_t>(number) < usedBlocks->size())
            (*usedBlocks)[static_cast<std::size_t>(number)] = true;
    };
    auto dirty = [&](TBlobBlockRef& block) {
        if (!verifyOnly) block->Dirty = true;
    };

    const int32_t first = reference;
    TBlobBlockRef current(*this);
    // A first block another chain holds already is not this record's.
    if (first < 1 || first > blocks || used(first) || !current.Fetch(first)) {
        finding(badOffset);
        if (!verifyOnly) reference = 0;
        return false;
    }
    if (current->GetRevision() != revision) {
        if (upgradeMode) {
            if (!verifyOnly) current->SetRevision(revision), dirty(current);
        } else {
            finding(badOffset);
            if (!verifyOnly) reference = 0;
            return false;
        }
    }
    const int32_t total = current->GetBlobSize();
    // Prior links are not read back, but a wrong one is damage all the same
    // (an upgrade links the chains it converts here).
    if (current->GetPriorBlock() != 0) {
        if (!upgradeMode) finding(badPointer);
        if (!verifyOnly) current->SetPriorBlock(0), dirty(current);
    }
    if (total <= 0) {
        finding(sizeMismatch);
        if (!verifyOnly) reference = 0;
        return false;
    }
    markUsed(first);
    std::unordered_set<int32_t> chain{first};
    int64_t done = 0;
    auto cut = [&] {
        if (!verifyOnly) current->SetNextBlock(0), dirty(current);
    };
    while (current->GetNextBlock() != 0) {
        const int64_t expected = std::min<int64_t>(capacity, total - done);
        if (current->GetDataLength() != expected) {
            finding(badBlockSize);
            cut();
            break;
        }
        const int32_t next = current->GetNextBlock();
        if (next < 1 || next > blocks) {
            finding(badPointer);
            cut();
            break;
        }
        if (next == current->BlockNumber() || chain.count(next) != 0) {
            finding(recursive);
            cut();
            break;
        }
        TBlobBlockRef following(*this);
        if (used(next) || !following.Fetch(next)) {
            finding(badPointer);
            cut();
            break;
        }
        if (following->GetRevision() != revision) {
            if (upgradeMode) {
                if (!verifyOnly) following->SetRevision(revision), dirty(following);
            } else {
                finding(badPointer);
                cut();
                break;
            }
        }
        // Only a chain's first block carries the value's length.
        if (following->GetBlobSize() != 0) {
            finding(badBlockSize);
            if (!verifyOnly) following->SetBlobSize(0), dirty(following);
        }
        done += current->GetDataLength();
        if (following->GetPriorBlock() != current->BlockNumber()) {
            if (!upgradeMode) finding(badPointer);
            if (!verifyOnly) following->SetPriorBlock(current->BlockNumber()), dirty(following);
        }
        chain.insert(next);
        markUsed(next);
        current.Swap(following);
    }
    done += current->GetDataLength();
    if (done != total) {
        finding(sizeMismatch);
        if (!verifyOnly) {
            TBlobBlockRef head(*this);
            current.Reset();
            if (head.Fetch(first)) head->SetBlobSize(static_cast<int32_t>(std::min<int64_t>(done, INT32_MAX))), dirty(head);
        }
    }
    return sound;
}

bool TDataCursor::RecoverBlobChain(int32_t& reference, int32_t revision) {
    // A freed BLOB's blocks lie on the free chain one after the other, last
    // block first and the first block (the one with a size) last. The run is
    // found before anything is written: a run that does not add up to its
    // size stays on the free chain as it was.
    reference = 0;
    TBlobFile& file = Table_->GetBlobFile();
    const int32_t blocks = GetBlobBlockCount();
    SetBlobReadAhead(RecoverReadAhead);
    std::unordered_set<int32_t> met;
    auto step = [&](int32_t number, TBlobBlockRef& block) {
        return number >= 1 && number <= blocks && met.insert(number).second && block.Fetch(number);
    };
    int32_t before = 0;
    int32_t number = file.HeaderImage().FreeBlock;
    TBlobBlockRef block(*this);
    bool onBlock = number != 0 && step(number, block);
    while (onBlock && block->GetRevision() != revision) {
        before = number;
        number = block->GetNextBlock();
        onBlock = number != 0 && step(number, block);
    }
    if (!onBlock) return false;
    std::vector<int32_t> run;
    int64_t sum = 0;
    while (onBlock && block->GetRevision() == revision && block->GetBlobSize() == 0) {
        run.push_back(number);
        sum += block->GetDataLength();
        number = block->GetNextBlock();
        onBlock = number != 0 && step(number, block);
    }
    if (!onBlock || block->GetRevision() != revision || block->GetBlobSize() <= 0) return false;
    sum += block->GetDataLength();
    if (sum != block->GetBlobSize()) return false;
    const int32_t firstBlock = number;
    const int32_t after = block->GetNextBlock();
    // The run leaves the free chain; its links turn round, first block to last.
    if (before == 0) {
        file.SetFreeBlock(after);
    } else {
        TBlobBlockRef prior(*this);
        if (!prior.Fetch(before)) return false;
        prior->SetNextBlock(after);
        prior->Dirty = true;
    }
    int32_t following = run.empty() ? 0 : run.back();
    block->SetNextBlock(following);
    block->SetPriorBlock(0);
    block->Dirty = true;
    int32_t prior = firstBlock;
    for (auto it = run.rbegin(); it != run.rend(); ++it) {
        TBlobBlockRef member(*this);
        if (!member.Fetch(*it)) return false;
        const auto next = it + 1;
        member->SetNextBlock(next == run.rend() ? 0 : *next);
        member->SetPriorBlock(prior);
        member->Dirty = true;
        prior = *it;
    }
    reference = firstBlock;
    return true;
}

// --- The cursor's operations -------------------------------------------------------------------------

bool TDataCursor::RepairTable(const TRepairOptions& options) {
    CommitPendingTransaction();
    CheckClosed();
    CheckExclusive();
    if (!options.VerifyOnly) CheckNotReadOnly();
    return Backend_->RepairTable(options);
}

bool TLocalCursor::RepairTable(const TRepairOptions& options) {
    TDataCursor& c = Cursor;
    // The run opens and closes the cursor: the caller's handlers are put
    // back as they were, whatever the end (an upgrade still logs after its
    // closing repair).
    const TDataCursor::THandlersKept keep(c);
    c.RepairMode = true;
    c.OpenCursor();
    bool sound = false;
    try {
        sound = TTableRepair(c, options).Run();
    } catch (...) {
        try {
            c.CloseCursor(true);
        } catch (...) {
        }
        throw;
    }
    c.CloseCursor(false);
    return sound;
}

void TDataCursor::VerifyFileHeaders(bool verifyOnly, bool& dataOk, bool& indexOk, bool& blobOk) {
    Table_->VerifyFiles(this, verifyOnly, dataOk, indexOk, blobOk);
}

void TDataCursor::EmptyIndexFile() {
    Table_->EmptyIndexFile();
    PageCopy_ = std::make_unique<TPage>(Table_->GetIndexFile());
    ScratchPage_ = std::make_unique<TPage>(Table_->GetIndexFile());
}

}  // namespace vesora

// The data file: header and descriptors, record slots and their free chain,
// header verification and repair, record locks and the remote header.
#include "engine/core/byte_values.h"
#include "engine/core/data_file.h"

#include <nettle/umac.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

#include "engine/core/blowfish.h"
#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/core/locale_table.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

constexpr int32_t RecordLinkOffset = 1;
constexpr int32_t RecordIDOffset = 5;
constexpr int32_t RecordHashOffset = 9;
constexpr int32_t RemoteVersionWithPassword = 41600;
constexpr int32_t MaxPasswordReply = 255;
// The highest compression level of a BLOB field.
constexpr uint8_t MaxBlobCompressionLevel = 9;



int32_t RoundUpTo8(int32_t value) { return (value + 7) / 8 * 8; }

bool IsSizedType(uint8_t dataType) {
    return dataType == TYPE_STRING || dataType == TYPE_BYTES || dataType == TYPE_VARBYTES;
}

// The end of the record layout the descriptors' stored offsets and data
// sizes describe; -1 when an offset does not follow from those before it.
int32_t StoredLayoutEnd(const std::vector<TFieldDesc>& descs) {
    int64_t running = RecordPrefixSize;
    for (const TFieldDesc& desc : descs) {
        if (desc.Computed != 0) continue;
        if (desc.Offset != running || desc.DataSize == 0) return -1;
        running += desc.DataSize + 1;
        if (running >= MaxRecordSize) return -1;
    }
    return static_cast<int32_t>(running);
}

// The end of the layout the declared types and sizes give.
int64_t SizeLayoutEnd(const std::vector<TFieldDesc>& descs) {
    int64_t running = RecordPrefixSize;
    for (const TFieldDesc& desc : descs)
        if (desc.Computed == 0) running += vdben::FieldDataSize(desc.DataType, desc.SubType, desc.Size) + 1;
    return running;
}

// The declared size whose data size is the stored one; false when none is.
bool DeclaredSizeFor(const TFieldDesc& desc, uint16_t dataSize, uint16_t& size) {
    if (!IsSizedType(desc.DataType)) {
        size = 0;
        return vdben::FieldDataSize(desc.DataType, desc.SubType, 0) == dataSize;
    }
    const uint16_t limit = desc.SubType == SUBTYPE_WIDE ? MaxWideStringFieldSize : MaxStringFieldSize;
    for (uint16_t candidate = 1; candidate <= limit; ++candidate) {
        if (vdben::FieldDataSize(desc.DataType, desc.SubType, candidate) != dataSize) continue;
        size = candidate;
        return true;
    }
    return false;
}

bool PlausibleDesc(const TFieldDesc& desc, int32_t position, int64_t running) {
    const bool knownType = desc.DataType != TYPE_UNKNOWN && vdben::GetValueBufferSize(desc.DataType, desc.SubType) != 0;
    return desc.FieldNo == position && knownType && desc.Name[0] > 0 && desc.Name[0] <= MaxFieldNameLength &&
           (desc.Computed != 0 || (desc.Offset == running && desc.DataSize > 0));
}

}  // namespace

TFieldDesc EmptyFieldDesc() {
    TFieldDesc desc;
    std::memset(&desc, 0, sizeof desc);
    return desc;
}

// --- TRecord ------------------------------------------------------------------------

TRecord::TRecord(TDataFile& file) : TBuffer(file), File(file) {}

void TRecord::SetStatus(uint8_t status) {
    Data()[0] = status;
    Dirty = true;
}

int32_t TRecord::GetNextFree() const { return GetStatus() == RecordFree ? LoadAt<int32_t>(Data() + RecordLinkOffset) : 0; }

void TRecord::SetNextFree(int32_t recordNumber) {
    StoreAt<int32_t>(Data() + RecordLinkOffset, recordNumber);
    Dirty = true;
}

void TRecord::SetLink(int32_t recordNumber) { StoreAt<int32_t>(Data() + RecordLinkOffset, recordNumber); }

int32_t TRecord::GetLink() const { return LoadAt<int32_t>(Data() + RecordLinkOffset); }

int32_t TRecord::GetRecordID() const { return LoadAt<int32_t>(Data() + RecordIDOffset); }

void TRecord::SetRecordID(int32_t id) {
    StoreAt<int32_t>(Data() + RecordIDOffset, id);
    Dirty = true;
}

TDigest TRecord::GetRecordHash() const {
    TDigest digest;
    std::memcpy(digest.data(), Data() + RecordHashOffset, digest.size());
    return digest;
}

void TRecord::SetRecordHash(const TDigest& digest) {
    std::memcpy(Data() + RecordHashOffset, digest.data(), digest.size());
    Dirty = true;
}

void TRecord::LoadImage(const uint8_t* image) {
    const auto size = static_cast<std::size_t>(std::min(File.GetRecordSize(), Capacity()));
    Partial_ = false;
    Dirty = false;
    HashChecked = false;
    if (!File.IsEncrypted()) {
        std::memcpy(RawData(), image, size);
    } else if (File.LoadsInPart() && size % BlowfishBlockSize == 0 && size == static_cast<std::size_t>(File.GetRecordSize())) {
        // A few blocks cost less to decipher than looking for a kept image.
        Enciphered.assign(image, image + size);
        Deciphered.assign(size / BlowfishBlockSize, false);
        Partial_ = true;
    } else {
        File.DecipherSlot(BlockNumber(), image, RawData());
    }
}

const uint8_t* TRecord::PlainPart(int32_t from, int32_t to) {
    if (!Partial_) return Data();
    const auto end = static_cast<std::size_t>(std::clamp<int32_t>(to, 0, static_cast<int32_t>(Enciphered.size())));
    for (auto block = static_cast<std::size_t>(std::max(from, 0)) / BlowfishBlockSize;
         block * BlowfishBlockSize < end; ++block) {
        if (Deciphered[block]) continue;
        const auto at = static_cast<int64_t>(block * BlowfishBlockSize);
        if (!File.DecipherPart(Enciphered.data(), at, at + BlowfishBlockSize, RawData())) return Data();
        Deciphered[block] = true;
    }
    return RawData();
}

void TRecord::CompleteImage() {
    std::fill(Deciphered.begin(), Deciphered.end(), false);
    if (Enciphered.size() == static_cast<std::size_t>(File.GetRecordSize())) {
        File.DecipherSlot(BlockNumber(), Enciphered.data(), RawData());
    } else {
        std::memcpy(RawData(), Enciphered.data(), std::min(Enciphered.size(), static_cast<std::size_t>(Capacity())));
        File.DecipherArea(RawData(), static_cast<int64_t>(std::min(Enciphered.size(), static_cast<std::size_t>(Capacity()))));
    }
    Partial_ = false;
    std::vector<uint8_t>().swap(Enciphered);
}

void TRecord::StoreImage(uint8_t* area) {
    const int32_t size = File.GetRecordSize();
    std::memcpy(area, Data(), static_cast<std::size_t>(size));
    if (File.IsEncrypted()) {
        File.EncipherArea(area, size);
        File.DropScanBlocks(BlockNumber());
        File.KeepWrittenSlot(BlockNumber(), area, Data(), File.KeepsNewWrittenSlots());
    }
    Dirty = false;
}

int32_t TRecord::ImagePieces(TImagePieces& pieces) {
    const int32_t size = File.GetRecordSize();
    if (File.IsEncrypted() || size <= 0 || Size() != size) return 0;
    pieces[0] = {Data(), static_cast<std::size_t>(size)};
    return 1;
}

// --- TDataFile: life cycle -------------------------------------------------------------

TDataFile::TDataFile(TBufferedTable* table) : TTableFile(table) { InitSystemDescs(); }

TDataFile::TDataFile(TBufferedTable* table, TDataEngine& engine) : TTableFile(table, engine) { InitSystemDescs(); }

TDataFile::~TDataFile() = default;

void TDataFile::InitSystemDescs() {
    RecordIDDesc = EmptyFieldDesc();
    RecordIDDesc.FieldNo = 0xFFFF;
    RecordIDDesc.SetName("RecordID");
    RecordIDDesc.DataType = TYPE_INTEGER;
    RecordIDDesc.DataSize = 4;
    RecordIDDesc.Offset = RecordIDOffset;
    RecordHashDesc = EmptyFieldDesc();
    RecordHashDesc.FieldNo = 0xFFFE;
    RecordHashDesc.SetName("RecordHash");
    RecordHashDesc.DataType = TYPE_BYTES;
    RecordHashDesc.SubType = SUBTYPE_RECORDHASH;
    RecordHashDesc.Size = 16;
    RecordHashDesc.DataSize = 16;
    RecordHashDesc.Offset = RecordHashOffset;
}

void TDataFile::CreateFile() {
    ForgetPlainSlots();
    Closed = TKeptSlots{};
    TBufferedFile::CreateFile();
    Header = TDataHeader{};
    Descs.clear();
    DescsChanged = false;
    Header.Version = TableFormatVersion;
    std::memcpy(Header.Signature, Engine().EngineSignatureDigest().data(), SignatureSize);
    Header.NextRecord = 1;
    SetHeaderModified();
}

void TDataFile::Open() {
    ForgetPlainSlots();
    TBufferedFile::Open();
    try {
        Header = TDataHeader{};
        Descs.clear();
        DescsChanged = false;
        ReadHeader();
        if (const uint16_t error = TableFormatError(Engine(), Header.Version, Header.Signature)) RaiseTableError(error);
        // The slot prefix must fit a slot before any slot is touched.
        if (Header.FieldCount > MaxFieldCount || Header.RecordSize < RecordPrefixSize)
            RaiseTableError(VDB_HEADERCORRUPT);
        if (IsEncrypted()) {
            if (Table() == nullptr) RaiseTableError(VDB_NOTSUFFTABLERIGHTS);
            Table()->ResolvePassword(GetPasswordCheck());
        }
        ReadFieldDescs();
        InitCache();
        ReclaimKeptSlots();
    } catch (...) {
        Closed = TKeptSlots{};
        Descs.clear();
        TBufferedFile::Close();
        throw;
    }
}

void TDataFile::Close() {
    Closed = TKeptSlots{};
    if (IsOpen() && IsEncrypted()) {
        Closed.PasswordCheck = GetPasswordCheck();
        Closed.RecordSize = GetRecordSize();
        Closed.Slots = std::move(PlainSlots);
        Closed.Bytes = PlainSlotBytes;
        // A header not written yet is not what the file holds.
        if (Header.HeaderModified == 0) {
            Closed.Header = Header;
            Closed.Scans = std::move(EarlierScanBlocks);
            if (!ScanBlocks.Offsets.empty()) Closed.Scans.push_back(std::move(ScanBlocks));
        }
    }
    ForgetPlainSlots();
    Descs.clear();
    DescsChanged = false;
    TBufferedFile::Close();
}

void TDataFile::ReadHeader() {
    ReadHeaderImage(&Header, false);
    Header.HeaderModified = 0;
}

bool TDataFile::WriteHeader(bool force) {
    if (!force && Header.HeaderModified == 0) return false;
    Header.ChangeCount = NextChangeCount(Header.ChangeCount);
    Header.LastUpdated = Now() - DateDelta;
    Header.WriterAtWork = 0;
    Header.WriterRun = 0;
    WriteHeaderImage(&Header, false);
    Header.HeaderModified = 0;
    return true;
}

bool TDataFile::RefreshHeader() {
    const int32_t before = Header.ChangeCount;
    ReadHeader();
    return Header.ChangeCount != before;
}

void TDataFile::MarkChanged() {
    Header.ChangeCount = NextChangeCount(Header.ChangeCount);
    SetHeaderModified();
    if (Table() != nullptr) Table()->MarkWritten();
}

void TDataFile::Empty() {
    ForgetPlainSlots();
    TBufferedFile::Empty();
    Header.ChangeCount = 0;
    Header.FreeRecord = 0;
    Header.LastRecordID = 0;
    Header.LastAutoInc = 0;
    Header.RecordCount = 0;
    Header.NextRecord = 1;
    SetHeaderModified();
}

namespace {

// The key of the kept slots' tags: drawn from the system's entropy source
// once per process, and never stored or sent, so kept images move between
// the files of this process alone.
const std::array<uint8_t, UMAC_KEY_SIZE>& SlotTagKey() {
    static const std::array<uint8_t, UMAC_KEY_SIZE> key = [] {
        std::random_device source;
        std::array<uint8_t, UMAC_KEY_SIZE> bytes{};
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            const uint32_t word = source();
            std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(4, bytes.size() - i));
        }
        return bytes;
    }();
    return key;
}

}  // namespace

std::array<uint8_t, TDataFile::SlotTagSize> TDataFile::SlotTag(const uint8_t* image) const {
    static_assert(UMAC128_DIGEST_SIZE == SlotTagSize);
    // One nonce for every image: a tag is only ever compared with the tag
    // of another image under the same key, never shown.
    static constexpr uint8_t Nonce[UMAC_MIN_NONCE_SIZE] = {};
    if (SlotTagger == nullptr) {
        SlotTagger = std::make_unique<umac128_ctx>();
        umac128_set_key(SlotTagger.get(), SlotTagKey().data());
    }
    umac128_set_nonce(SlotTagger.get(), sizeof Nonce, Nonce);
    umac128_update(SlotTagger.get(), static_cast<std::size_t>(GetRecordSize()), image);
    std::array<uint8_t, SlotTagSize> tag{};
    umac128_digest(SlotTagger.get(), tag.size(), tag.data());
    return tag;
}

bool TDataFile::FindKeptSlot(int32_t number, const uint8_t* image, uint8_t* plain) const {
    const auto size = static_cast<std::size_t>(GetRecordSize());
    const auto kept = PlainSlots.find(number);
    if (kept == PlainSlots.end() || kept->second.size() != SlotTagSize + size) return false;
    const auto tag = SlotTag(image);
    if (std::memcmp(kept->second.data(), tag.data(), SlotTagSize) != 0) return false;
    std::memcpy(plain, kept->second.data() + SlotTagSize, size);
    return true;
}

bool TDataFile::DecipherPart(const uint8_t* image, int64_t from, int64_t to, uint8_t* plain) const {
    return Table() != nullptr && Table()->DecryptBufferPart(image, from, to, plain);
}

bool TDataFile::DecipherBlocks(const uint8_t* images, const uint32_t* offsets, std::size_t count,
                               uint8_t* plain) const {
    return Table() != nullptr && Table()->DecryptBufferBlocks(images, Header.RecordSize, offsets, count, plain);
}

void TDataFile::DecipherSlot(int32_t number, const uint8_t* image, uint8_t* plain) {
    const auto size = static_cast<std::size_t>(GetRecordSize());
    if (FindKeptSlot(number, image, plain)) return;
    std::memcpy(plain, image, size);
    DecipherArea(plain, static_cast<int64_t>(size));
    KeepWrittenSlot(number, image, plain);
}

void TDataFile::KeepWrittenSlot(int32_t number, const uint8_t* image, const uint8_t* plain, bool mayGrow) {
    const auto size = static_cast<std::size_t>(GetRecordSize());
    if (!AllSlotsFitKept()) {
        if (!PlainSlots.empty()) ForgetPlainSlots();
        return;
    }
    auto kept = PlainSlots.find(number);
    if (kept == PlainSlots.end()) {
        if (!mayGrow || PlainSlotBytes + SlotTagSize + size > Engine().KeptSlotBytes()) return;
        kept = PlainSlots.emplace(number, std::vector<uint8_t>()).first;
    }
    PlainSlotBytes -= kept->second.size();
    kept->second.resize(SlotTagSize + size);
    PlainSlotBytes += kept->second.size();
    const auto tag = SlotTag(image);
    std::memcpy(kept->second.data(), tag.data(), SlotTagSize);
    std::memcpy(kept->second.data() + SlotTagSize, plain, size);
}

bool TDataFile::AllSlotsFitKept() const {
    const auto slots = static_cast<std::size_t>(std::max(BlockCountOf(Header.NextRecord), 0));
    return slots * (SlotTagSize + static_cast<std::size_t>(GetRecordSize())) <= Engine().KeptSlotBytes();
}

bool TDataFile::KeepsNewWrittenSlots() const { return Table() == nullptr || !Table()->IsInTransaction(); }

void TDataFile::StoreImages(TBuffer* const* buffers, std::size_t count, uint8_t* area) {
    const auto size = static_cast<std::size_t>(GetRecordSize());
    if (!IsEncrypted() || count < 2 || Table() == nullptr) return TBufferedFile::StoreImages(buffers, count, area);
    for (std::size_t i = 0; i < count; ++i) std::memcpy(area + i * size, buffers[i]->Data(), size);
    if (!Table()->EncryptBuffers(area, static_cast<int64_t>(size), static_cast<int32_t>(count)))
        for (std::size_t i = 0; i < count; ++i) EncipherArea(area + i * size, static_cast<int64_t>(size));
    const bool mayGrow = KeepsNewWrittenSlots();
    for (std::size_t i = 0; i < count; ++i) {
        DropScanBlocks(buffers[i]->BlockNumber());
        KeepWrittenSlot(buffers[i]->BlockNumber(), area + i * size, buffers[i]->Data(), mayGrow);
        buffers[i]->Dirty = false;
    }
}

TDataFile::TKeptSlots TDataFile::TakeKeptSlots() {
    TKeptSlots slots = std::move(Closed);
    Closed = TKeptSlots{};
    return slots;
}

void TDataFile::OfferKeptSlots(TKeptSlots slots) { Closed = std::move(slots); }

std::size_t TDataFile::TKeptSlots::ScanBytes() const {
    std::size_t bytes = 0;
    for (const TScanBlocks& set : Scans) bytes += set.Bytes();
    return bytes;
}

void TDataFile::ReclaimKeptSlots() {
    TKeptSlots slots = TakeKeptSlots();
    if (!IsEncrypted() || slots.RecordSize != GetRecordSize() || slots.PasswordCheck != GetPasswordCheck()) return;
    if (!slots.Slots.empty() && slots.Bytes <= Engine().KeptSlotBytes() && AllSlotsFitKept()) {
        PlainSlots = std::move(slots.Slots);
        PlainSlotBytes = slots.Bytes;
    }
    if (slots.Scans.empty() || slots.ScanBytes() > Engine().KeptScanBlockBytes() ||
        std::memcmp(&slots.Header, &Header, sizeof Header) != 0)
        return;
    ScanBlocks = std::move(slots.Scans.back());
    slots.Scans.pop_back();
    EarlierScanBlocks = std::move(slots.Scans);
}

void TDataFile::ForgetPlainSlots() {
    std::unordered_map<int32_t, std::vector<uint8_t>>().swap(PlainSlots);
    PlainSlotBytes = 0;
    ForgetScanBlocks();
}

// --- TDataFile: blocks deciphered by scans ----------------------------------------------

void TDataFile::ForgetScanBlocks() {
    ScanBlocks = TScanBlocks{};
    std::vector<TScanBlocks>().swap(EarlierScanBlocks);
}

std::size_t TDataFile::ScanBlockBytes() const {
    std::size_t bytes = ScanBlocks.Bytes();
    for (const TScanBlocks& set : EarlierScanBlocks) bytes += set.Bytes();
    return bytes;
}

void TDataFile::DropScanBlocks(int32_t number) {
    const auto drop = [number](TScanBlocks& set) {
        if (number >= 1 && static_cast<std::size_t>(number) <= set.Kept.size()) set.Kept[number - 1] = 0;
    };
    drop(ScanBlocks);
    for (TScanBlocks& set : EarlierScanBlocks) drop(set);
}

bool TDataFile::UseScanBlocks(const std::vector<uint32_t>& offsets) {
    const std::size_t stride = offsets.size() * BlowfishBlockSize;
    if (!IsEncrypted() || stride == 0 || Engine().KeptScanBlockBytes() <= stride) return false;
    if (ScanBlocks.ChangeCount != Header.ChangeCount) ForgetScanBlocks();
    if (ScanBlocks.Offsets == offsets) {
        ScanBlocks.ChangeCount = Header.ChangeCount;
        return true;
    }
    const auto earlier = std::find_if(EarlierScanBlocks.begin(), EarlierScanBlocks.end(),
                                      [&](const TScanBlocks& set) { return set.Offsets == offsets; });
    TScanBlocks taken;
    if (earlier != EarlierScanBlocks.end()) {
        taken = std::move(*earlier);
        EarlierScanBlocks.erase(earlier);
    } else {
        taken.Offsets = offsets;
    }
    if (!ScanBlocks.Offsets.empty()) EarlierScanBlocks.push_back(std::move(ScanBlocks));
    ScanBlocks = std::move(taken);
    ScanBlocks.ChangeCount = Header.ChangeCount;
    // The oldest sets go first: at most a few, holding half the bound.
    const std::size_t half = Engine().KeptScanBlockBytes() / 2;
    std::size_t others = 0;
    for (const TScanBlocks& set : EarlierScanBlocks) others += set.Bytes();
    while (!EarlierScanBlocks.empty() && (EarlierScanBlocks.size() > EarlierScanBlockSets || others > half)) {
        others -= EarlierScanBlocks.front().Bytes();
        EarlierScanBlocks.erase(EarlierScanBlocks.begin());
    }
    for (TScanBlocks& set : EarlierScanBlocks) set.ChangeCount = Header.ChangeCount;
    return true;
}

bool TDataFile::FindScanBlocks(int32_t number, uint8_t* plain) {
    if (number < 1 || static_cast<std::size_t>(number) > ScanBlocks.Kept.size() || ScanBlocks.Kept[number - 1] == 0)
        return false;
    const std::vector<uint32_t>& offsets = ScanBlocks.Offsets;
    const uint8_t* from = ScanBlocks.Plain.data() + static_cast<std::size_t>(number - 1) * offsets.size() * BlowfishBlockSize;
    for (std::size_t i = 0; i < offsets.size(); ++i)
        std::memcpy(plain + offsets[i], from + i * BlowfishBlockSize, BlowfishBlockSize);
    ++ScanBlockFinds_;
    return true;
}

void TDataFile::KeepScanBlocks(int32_t number, const uint8_t* plain) {
    const std::vector<uint32_t>& offsets = ScanBlocks.Offsets;
    const std::size_t stride = offsets.size() * BlowfishBlockSize;
    // The earlier sets' share of the bound is theirs.
    std::size_t bound = Engine().KeptScanBlockBytes();
    for (const TScanBlocks& set : EarlierScanBlocks) bound -= std::min(bound, set.Bytes());
    // A slot costs its blocks and its flag.
    if (number < 1 || stride == 0 || static_cast<std::size_t>(number) * (stride + 1) > bound) return;
    const auto index = static_cast<std::size_t>(number - 1);
    if (ScanBlocks.Kept.size() <= index) {
        // Room for every slot of the file within the bound at once: the
        // first scan meets them all.
        const std::size_t slots = std::max<std::size_t>(index + 1, static_cast<std::size_t>(std::max(GetBlockCount(), 0)));
        const std::size_t fitting = std::min(slots, bound / (stride + 1));
        ScanBlocks.Kept.reserve(fitting);
        ScanBlocks.Plain.reserve(fitting * stride);
        ScanBlocks.Kept.resize(index + 1, 0);
        ScanBlocks.Plain.resize((index + 1) * stride);
    }
    uint8_t* to = ScanBlocks.Plain.data() + index * stride;
    for (std::size_t i = 0; i < offsets.size(); ++i)
        std::memcpy(to + i * BlowfishBlockSize, plain + offsets[i], BlowfishBlockSize);
    ScanBlocks.Kept[index] = 1;
    ++ScanBlockKeeps_;
}

void TDataFile::CopyHeader(uint8_t* dest) const { std::memcpy(dest, &Header, TableHeaderSize); }

void TDataFile::SetHeaderInfo(int32_t localeID, uint16_t userMajorVersion, uint16_t userMinorVersion, bool encrypted,
                              const TDigest& passwordCheck, std::string_view description, int32_t indexPageSize,
                              int32_t blobBlockSize, int32_t lastAutoInc) {
    ForgetPlainSlots();
    Header.LocaleID = localeID;
    Header.UserMajorVersion = userMajorVersion;
    Header.UserMinorVersion = userMinorVersion;
    Header.Encrypted = encrypted ? 1 : 0;
    std::memcpy(Header.PasswordCheck, passwordCheck.data(), passwordCheck.size());
    SetShortText(Header.Description, sizeof Header.Description, description);
    Header.IndexPageSize = indexPageSize;
    Header.BlobBlockSize = blobBlockSize;
    Header.LastAutoInc = lastAutoInc;
    SetHeaderModified();
}

std::string TDataFile::GetDescription() const { return ShortText(Header.Description, sizeof Header.Description); }

TDigest TDataFile::GetPasswordCheck() const {
    TDigest check;
    std::memcpy(check.data(), Header.PasswordCheck, check.size());
    return check;
}

// --- Field descriptors ---------------------------------------------------------------

void TDataFile::SetFieldDescs(int32_t count, const TFieldDesc* descs) {
    if (count < 0) count = 0;
    std::vector<TFieldDesc> installed(descs, descs + count);
    int32_t blobFields = 0;
    int32_t size = RecordPrefixSize;
    for (const TFieldDesc& desc : installed) {
        if (desc.DataType == TYPE_BLOB) {
            if (blobFields == MaxBlobFieldCount) RaiseTableError(VDB_BLOBLIMIT);
            ++blobFields;
        }
        if (desc.Computed == 0) size += desc.DataSize + 1;
    }
    size = RoundUpTo8(size);
    if (size >= MaxRecordSize) RaiseTableError(VDB_RECTOOBIG);
    Descs = std::move(installed);
    Header.FieldCount = static_cast<uint16_t>(count);
    Header.BlobFieldCount = static_cast<uint16_t>(blobFields);
    Header.RecordSize = static_cast<uint16_t>(size);
    SetHeaderModified();
    DescsChanged = true;
}

void TDataFile::ReadFieldDescs() {
    const int32_t count = Header.FieldCount;
    std::vector<uint8_t> area(static_cast<std::size_t>(count) * FieldDescSize);
    if (count > 0) {
        TFileAccessGuard access(*this);
        if (Seek(SeekOriginStart, TableHeaderSize) < 0) RaiseFileError(VDB_READERR);
        Read(area.data(), static_cast<int32_t>(area.size()), false);
    }
    if (IsEncrypted() && count > 0) DecipherArea(area.data(), static_cast<int64_t>(area.size()));
    Descs.assign(static_cast<std::size_t>(count), EmptyFieldDesc());
    if (count > 0) std::memcpy(Descs.data(), area.data(), area.size());
    DescsChanged = false;
}

void TDataFile::WriteFieldDescs() {
    if (!DescsChanged) return;
    std::vector<uint8_t> area(Descs.size() * FieldDescSize);
    for (std::size_t i = 0; i < Descs.size(); ++i) {
        TFieldDesc stored = Descs[i];
        std::memset(stored.Work, 0, sizeof stored.Work);
        std::memcpy(area.data() + i * FieldDescSize, &stored, FieldDescSize);
    }
    if (IsEncrypted() && !area.empty()) EncipherArea(area.data(), static_cast<int64_t>(area.size()));
    if (!area.empty()) {
        TFileAccessGuard access(*this);
        if (Seek(SeekOriginStart, TableHeaderSize) < 0) RaiseFileError(VDB_WRITEERR);
        Write(area.data(), static_cast<int32_t>(area.size()));
    }
    FlushIfForced();
    DescsChanged = false;
}

TFieldDesc* TDataFile::GetFieldDesc(int32_t position) {
    return const_cast<TFieldDesc*>(std::as_const(*this).GetFieldDesc(position));
}

const TFieldDesc* TDataFile::GetFieldDesc(int32_t position) const {
    if (position == RecordIDFieldNo) return &RecordIDDesc;
    if (position == RecordHashFieldNo) return &RecordHashDesc;
    if (position < 1 || position > static_cast<int32_t>(Descs.size())) return nullptr;
    return &Descs[static_cast<std::size_t>(position - 1)];
}

const TFieldDesc* TDataFile::FindFieldDesc(int32_t number) const {
    if (number == RecordIDFieldNo) return &RecordIDDesc;
    if (number == RecordHashFieldNo) return &RecordHashDesc;
    // A field's number is its position in a sound header: look there first,
    // and walk the large descriptors only when it is not.
    if (number >= 1 && number <= static_cast<int32_t>(Descs.size()) &&
        Descs[static_cast<std::size_t>(number - 1)].FieldNo == number)
        return &Descs[static_cast<std::size_t>(number - 1)];
    for (const TFieldDesc& desc : Descs)
        if (desc.FieldNo == number) return &desc;
    return nullptr;
}

const TFieldDesc* TDataFile::FindFieldDescByName(std::string_view name) const {
    const int32_t number = GetFieldNumber(name);
    return number == 0 ? nullptr : GetFieldDesc(number);
}

int32_t TDataFile::GetFieldNumber(std::string_view name) const {
    if (SameText(name, "RecordID")) return RecordIDFieldNo;
    if (SameText(name, "RecordHash")) return RecordHashFieldNo;
    for (std::size_t i = 0; i < Descs.size(); ++i)
        if (SameText(Descs[i].GetName(), name)) return static_cast<int32_t>(i + 1);
    return 0;
}

void TDataFile::UpdateFieldDesc(int32_t position, const TFieldDesc& desc) {
    TFieldDesc* target = GetFieldDesc(position);
    if (target == nullptr || position < 1) return;
    target->FieldNo = desc.FieldNo;
    target->SetName(desc.GetName());
    target->SubType = desc.SubType;
    target->SetDescription(desc.GetDescription());
    target->Required = desc.Required;
    target->SetMinimum(desc.GetMinimum());
    target->SetMaximum(desc.GetMaximum());
    target->SetDefault(desc.GetDefault());
    DescsChanged = true;
}

// --- Header values ------------------------------------------------------------------

void TDataFile::SetFreeRecord(int32_t recordNumber) {
    if (Header.FreeRecord == recordNumber) return;
    Header.FreeRecord = recordNumber;
    SetHeaderModified();
}

void TDataFile::SetRecordCount(int32_t count) {
    if (Header.RecordCount == count) return;
    Header.RecordCount = count;
    SetHeaderModified();
}

void TDataFile::IncRecordCount() {
    Header.RecordCount = NextChangeCount(Header.RecordCount);
    SetHeaderModified();
}

void TDataFile::DecRecordCount() {
    Header.RecordCount = static_cast<int32_t>(static_cast<uint32_t>(Header.RecordCount) - 1u);
    SetHeaderModified();
}

void TDataFile::SetLastRecordID(int32_t id) {
    if (Header.LastRecordID == id) return;
    Header.LastRecordID = id;
    SetHeaderModified();
}

int32_t TDataFile::NextRecordID() {
    Header.LastRecordID = vdblb::NextCounter(Header.LastRecordID);
    SetHeaderModified();
    return Header.LastRecordID;
}

void TDataFile::SetLastAutoInc(int32_t value) {
    if (Header.LastAutoInc == value) return;
    Header.LastAutoInc = value;
    SetHeaderModified();
}

void TDataFile::SetBlobBlockSize(int32_t size, bool fixing) {
    Header.BlobBlockSize = size;
    if (fixing) SetHeaderModified();
}

int32_t TDataFile::NextBlobRevision() {
    Header.LastBlobRevision = vdblb::NextCounter(Header.LastBlobRevision);
    SetHeaderModified();
    return Header.LastBlobRevision;
}

// --- Record slots ------------------------------------------------------------------

int32_t TDataFile::GetFileSlotCount() {
    if (Header.RecordSize == 0) return 0;
    const int64_t area = std::max<int64_t>(0, GetSize() - GetBlocksOffset());
    return static_cast<int32_t>(std::min<int64_t>(area / Header.RecordSize, INT32_MAX - 1));
}

bool TDataFile::AllocateRecordSlot(TCursorServices* cursor, TRecord*& record) {
    record = nullptr;
    const int32_t number = GetFreeRecord();
    const bool fromChain = number != Header.NextRecord;
    // A chain head outside the file would read or overwrite foreign bytes.
    if (number < 1 || number > Header.NextRecord) RaiseBufferError();
    TBuffer* buffer = nullptr;
    if (!GetBlock(cursor, 0, number, false, DirectionNone, buffer)) return false;
    auto* slot = static_cast<TRecord*>(buffer);
    if (fromChain && slot->GetStatus() != RecordFree) {
        // The chain names a live record: reusing it would lose that record.
        ReleaseBlock(buffer);
        RaiseBufferError();
    }
    SetFreeRecord(slot->GetNextFree());
    slot->SetLink(number);
    record = slot;
    return true;
}

void TDataFile::ReleaseRecordSlot(TRecord& record, bool leaveChain) {
    record.SetStatus(RecordFree);
    if (leaveChain) return;
    record.SetNextFree(GetFreeRecord() == Header.NextRecord ? 0 : Header.FreeRecord);
    SetFreeRecord(record.BlockNumber());
}

TDigest TDataFile::ComputeRecordHash(const uint8_t* slot) const {
    const int32_t size = Header.RecordSize;
    if (Header.BlobFieldCount == 0) return MD5OfBuffer(slot + RecordPrefixSize, static_cast<std::size_t>(size - RecordPrefixSize));
    // One area per thread, reused record after record.
    thread_local std::vector<uint8_t> copy;
    copy.assign(static_cast<std::size_t>(size), 0);
    for (const TFieldDesc& desc : Descs) {
        if (desc.DataType == TYPE_BLOB || desc.Computed != 0) continue;
        const int32_t end = desc.Offset + desc.DataSize + 1;
        if (desc.Offset < RecordPrefixSize || end > size) RaiseTableError(VDB_HEADERCORRUPT);
        std::memcpy(copy.data() + desc.Offset, slot + desc.Offset, static_cast<std::size_t>(desc.DataSize) + 1);
    }
    return MD5OfBuffer(copy.data() + RecordPrefixSize, static_cast<std::size_t>(size - RecordPrefixSize));
}

namespace {

// Writes are cut, at worst, at multiples of this (the system's page; a
// larger page is a multiple of it).
constexpr int64_t CutWriteGrain = 4096;
// Put before the slot's bytes in the whole-slot digest.
constexpr std::string_view WholeSlotTag = "vesora whole slot";
// Put before the bytes of an enciphered slot's mark digest.
constexpr std::string_view MarkTag = "vesora marked slot";
// An enciphered slot's cipher blocks that hold its checksum end here: the
// ones a changed checksum changes, past which the first write of a live
// slot already puts the bytes of the second.
constexpr int32_t MarkedBlocksEnd = 32;
static_assert(MarkedBlocksEnd % BlowfishBlockSize == 0 && MarkedBlocksEnd >= RecordPrefixSize);

// Where a write of the slot starting at `start` may be cut: the first page
// boundary inside it, as an offset into the slot; 0 when it crosses none.
int32_t CutInsideSlot(int64_t start, int32_t size) {
    const int64_t boundary = (start / CutWriteGrain + 1) * CutWriteGrain;
    return boundary < start + size ? static_cast<int32_t>(boundary - start) : 0;
}

// Whether writing `written` over `stored` (a slot's bytes in the file),
// cut at any page boundary inside, leaves either of them whole: each cut
// has the bytes before it or those after it the same in both.
bool CutsLeaveEitherWhole(int32_t firstCut, const std::vector<uint8_t>& stored, const std::vector<uint8_t>& written) {
    const auto size = static_cast<int32_t>(stored.size());
    for (int32_t cut = firstCut; cut > 0 && cut < size; cut += static_cast<int32_t>(CutWriteGrain)) {
        const auto before = static_cast<std::size_t>(cut);
        if (std::memcmp(stored.data(), written.data(), before) != 0 &&
            std::memcmp(stored.data() + before, written.data() + before, stored.size() - before) != 0)
            return false;
    }
    return true;
}

void XorInto(TDigest& digest, const TDigest& other) {
    for (std::size_t i = 0; i < digest.size(); ++i) digest[i] ^= other[i];
}

}  // namespace

TDigest TDataFile::ComputeWholeSlotHash(const uint8_t* slot) const {
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, WholeSlotTag.data(), WholeSlotTag.size());
    MD5Update(context, slot + RecordPrefixSize, static_cast<std::size_t>(Header.RecordSize - RecordPrefixSize));
    TDigest digest;
    MD5Final(context, digest);
    return digest;
}

TDigest TDataFile::MarkDigest(const uint8_t* plain, const uint8_t* enciphered) const {
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, MarkTag.data(), MarkTag.size());
    MD5Update(context, plain, static_cast<std::size_t>(RecordHashOffset));
    MD5Update(context, plain + RecordPrefixSize, static_cast<std::size_t>(MarkedBlocksEnd - RecordPrefixSize));
    MD5Update(context, enciphered + MarkedBlocksEnd, static_cast<std::size_t>(Header.RecordSize - MarkedBlocksEnd));
    TDigest digest;
    MD5Final(context, digest);
    return digest;
}

bool TDataFile::ProvesWholeSlot(int32_t number, uint8_t* slot) {
    const int32_t size = Header.RecordSize;
    if (Header.BlobFieldCount == 0 || size <= RecordPrefixSize) return false;
    TDigest stored;
    std::memcpy(stored.data(), slot + RecordHashOffset, stored.size());
    if (IsEncrypted()) {
        // The first write whole: its mark and the bytes the mark digest
        // covers give back the checksum, the checksum the cipher blocks the
        // second write puts before the rest, and those blocks the record,
        // which the checksum must then prove. A torn slot disagrees with the
        // mark digest, so that the checksum it gives proves nothing.
        if (size < MarkedBlocksEnd) return false;
        std::vector<uint8_t> image(slot, slot + size);
        EncipherArea(image.data(), size);
        TDigest checksum = stored;
        XorInto(checksum, MarkDigest(slot, image.data()));
        std::vector<uint8_t> record(slot, slot + size);
        std::memcpy(record.data() + RecordHashOffset, checksum.data(), checksum.size());
        EncipherArea(record.data(), MarkedBlocksEnd);
        std::memcpy(record.data() + MarkedBlocksEnd, image.data() + MarkedBlocksEnd,
                    static_cast<std::size_t>(size - MarkedBlocksEnd));
        DecipherArea(record.data(), size);
        if (ComputeRecordHash(record.data()) != checksum) return false;
        std::memcpy(slot, record.data(), record.size());
        return true;
    }
    const TDigest whole = ComputeWholeSlotHash(slot);
    TDigest checksum = ComputeRecordHash(slot);
    bool proven = stored == whole;
    const int32_t cut = CutInsideSlot(BlockOffset(number), size);
    if (!proven && cut > RecordHashOffset && cut < RecordPrefixSize) {
        TDigest joined = checksum;
        const auto kept = static_cast<std::size_t>(cut - RecordHashOffset);
        std::copy(whole.begin() + static_cast<std::ptrdiff_t>(kept), whole.end(),
                  joined.begin() + static_cast<std::ptrdiff_t>(kept));
        proven = stored == joined;
    }
    if (proven) std::memcpy(slot + RecordHashOffset, checksum.data(), checksum.size());
    return proven;
}

// The slot's first write, whatever the file holds there now:
// - beyond the file's end, none: a cut write leaves a short file, whose
//   part of a slot repair cuts off;
// - a free slot (an append reusing it): the new record still marked free
//   and linked as before, checksum and all, so that a cut leaves a free
//   slot and the second write, cut anywhere, the new record whole;
//   enciphered, the slot's first cipher block (status, link) stays as the
//   file holds it and the others are already the second write's;
// - a live record (a modification), plain: the new record with the
//   whole-slot digest in place of its checksum. Cut past the checksum, the
//   slot's fields disagree with both digests (or the slot is the new
//   record whole, which the whole-slot digest proves); cut before it, the
//   slot is the record as it was (status, link and RecordID stay). The
//   second write cut anywhere leaves the new record, which repair proves
//   from the whole-slot digest and gives its checksum back;
// - a live record, enciphered: a slot's cipher blocks are chained, so that
//   one cut deciphers to garbage in the block after the cut, and a second
//   write whose bytes differ from the first's all along would leave the new
//   checksum with garbage where the cut falls (in BLOB references that it
//   does not cover, a record read as good with a wrong BLOB). The first
//   write puts the new record with its checksum marked (see MarkDigest)
//   in the blocks that hold the checksum, and after them the cipher bytes
//   of the second write as they are (the block after the marked ones then
//   deciphers to garbage until the second write). Cut anywhere, it leaves
//   the record as it was (the first block is the same), or a mark that the
//   slot disagrees with; whole, a mark that gives the new record back. The
//   second write only changes the marked blocks: where a page boundary
//   falls among them, their part past it is written at once, so that the
//   second write cut there leaves the first whole.
// A slot whose every cut leaves its bytes as the file holds them or as
// they are written, or a plain one cut before its checksum by a
// modification, needs no first write. A slot that becomes free, or a table
// without BLOB fields (whose checksum covers the whole slot), needs none at
// all.
void TDataFile::PrepareWrite(const std::vector<TBuffer*>& buffers) {
    const int32_t size = Header.RecordSize;
    if (Header.BlobFieldCount == 0 || size <= RecordPrefixSize || File() == nullptr) return;
    const bool enciphered = IsEncrypted();
    if (enciphered && size < MarkedBlocksEnd) return;
    std::vector<uint8_t> image(static_cast<std::size_t>(size));
    std::vector<uint8_t> stored(static_cast<std::size_t>(size));
    std::vector<uint8_t> written(static_cast<std::size_t>(size));
    bool wrote = false;
    int64_t length = -1;  // the file's, looked at once
    const auto put = [&](int64_t at, const uint8_t* bytes, int32_t count) {
        TFileAccessGuard access(*this);
        if (Seek(SeekOriginStart, at) < 0) RaiseFileError(VDB_WRITEERR);
        Write(bytes, count);
        wrote = true;
    };
    // The first write of the slot that is to hold the live record `data`.
    const auto prepare = [&](int32_t number, const uint8_t* data) {
        const int64_t start = BlockOffset(number);
        const int32_t cut = CutInsideSlot(start, size);
        if (cut == 0) return;
        if (length < 0) length = GetSize();
        if (start + size > length) return;
        {
            TFileAccessGuard access(*this);
            if (Seek(SeekOriginStart, start) < 0) RaiseFileError(VDB_READERR);
            if (Read(stored.data(), size, true) != size) return;
        }
        std::memcpy(written.data(), data, written.size());
        if (enciphered) EncipherArea(written.data(), size);
        if (CutsLeaveEitherWhole(cut, stored, written)) return;
        std::memcpy(image.data(), stored.data(), image.size());
        if (enciphered) DecipherArea(image.data(), size);
        const bool wasFree = image[0] == RecordFree;
        if (enciphered) {
            if (wasFree) {
                std::memcpy(image.data(), stored.data(), BlowfishBlockSize);
                std::memcpy(image.data() + BlowfishBlockSize, written.data() + BlowfishBlockSize,
                            static_cast<std::size_t>(size - BlowfishBlockSize));
                put(start, image.data(), size);
                return;
            }
            TDigest mark;
            std::memcpy(mark.data(), data + RecordHashOffset, mark.size());
            XorInto(mark, MarkDigest(data, written.data()));
            std::memcpy(image.data(), data, MarkedBlocksEnd);
            std::memcpy(image.data() + RecordHashOffset, mark.data(), mark.size());
            EncipherArea(image.data(), MarkedBlocksEnd);
            std::memcpy(image.data() + MarkedBlocksEnd, written.data() + MarkedBlocksEnd,
                        static_cast<std::size_t>(size - MarkedBlocksEnd));
            put(start, image.data(), size);
            if (cut > BlowfishBlockSize && cut < MarkedBlocksEnd)
                put(start + cut, written.data() + cut, MarkedBlocksEnd - cut);
            return;
        }
        if (!wasFree && cut <= RecordHashOffset && size - cut <= CutWriteGrain) return;
        std::memcpy(image.data() + RecordIDOffset, data + RecordIDOffset, image.size() - RecordIDOffset);
        if (!wasFree) {
            // Status and link too are the new record's.
            std::memcpy(image.data(), data, RecordIDOffset);
            const TDigest whole = ComputeWholeSlotHash(image.data());
            std::memcpy(image.data() + RecordHashOffset, whole.data(), whole.size());
        }
        put(start, image.data(), size);
    };
    for (TBuffer* buffer : buffers) {
        auto& record = static_cast<TRecord&>(*buffer);
        if (record.Size() != size || record.GetStatus() == RecordFree) continue;
        prepare(record.BlockNumber(), record.Data());
    }
    // A large transaction's records that wait in the spill file get theirs too.
    std::vector<uint8_t> plain(static_cast<std::size_t>(size));
    VisitSpilledImages([&](int32_t number) { return CutInsideSlot(BlockOffset(number), size) != 0; },
                       [&](int32_t number, const uint8_t* spilled) {
                           std::memcpy(plain.data(), spilled, plain.size());
                           if (enciphered) DecipherArea(plain.data(), size);
                           if (plain[0] != RecordFree) prepare(number, plain.data());
                       });
    // Where writes go through to the disk, the first writes reach it before the second.
    if (wrote) FlushIfForced();
}

bool TDataFile::IsRecordSound(TRecord& record) const {
    if (record.HashChecked || record.Dirty || record.GetStatus() == RecordFree) return true;
    record.HashChecked = ComputeRecordHash(record.Data()) == record.GetRecordHash();
    return record.HashChecked;
}

// --- Locks ----------------------------------------------------------------------------------

TLockResult TDataFile::LockRecord(int32_t recordNumber) {
    const TEngineLimits& limits = Engine().Limits();
    if (recordNumber < 1 || recordNumber > limits.RecordLockRange) return TLockResult::Failed;
    return TryLockRange(1, limits.MaxRecordLockOffset - recordNumber);
}

bool TDataFile::UnlockRecord(int32_t recordNumber) {
    const TEngineLimits& limits = Engine().Limits();
    if (recordNumber < 1 || recordNumber > limits.RecordLockRange) return false;
    return LockRange(false, 1, limits.MaxRecordLockOffset - recordNumber);
}

bool TDataFile::UnlockRecordRun(int32_t first, int32_t last) {
    const TEngineLimits& limits = Engine().Limits();
    if (File() == nullptr || first < 1 || last < first || last > limits.RecordLockRange) return false;
    // Higher records lock lower bytes.
    return File()->UnlockByteRun(static_cast<int64_t>(last) - first + 1, limits.MaxRecordLockOffset - last);
}

TLockResult TDataFile::TryLockRecordRun(int32_t first, int32_t last) {
    const TEngineLimits& limits = Engine().Limits();
    if (File() == nullptr || first < 1 || last < first || last > limits.RecordLockRange) return TLockResult::Failed;
    return File()->TryLockByteRun(static_cast<int64_t>(last) - first + 1, limits.MaxRecordLockOffset - last);
}

TLockResult TDataFile::LockAllRecords() {
    const TEngineLimits& limits = Engine().Limits();
    return TryLockRange(limits.RecordLockRange, limits.MaxRecordLockOffset - limits.RecordLockRange);
}

bool TDataFile::UnlockAllRecords() {
    const TEngineLimits& limits = Engine().Limits();
    return LockRange(false, limits.RecordLockRange, limits.MaxRecordLockOffset - limits.RecordLockRange);
}

TLockResult TDataFile::LockSemaphore(int32_t semaphore) {
    const TEngineLimits& limits = Engine().Limits();
    if (semaphore < 1 || semaphore > limits.MaxSemaphoreCount) return TLockResult::Failed;
    return TryLockRange(1, limits.SemaphoreLockOffset - semaphore);
}

bool TDataFile::UnlockSemaphore(int32_t semaphore) {
    const TEngineLimits& limits = Engine().Limits();
    if (semaphore < 1 || semaphore > limits.MaxSemaphoreCount) return false;
    return LockRange(false, 1, limits.SemaphoreLockOffset - semaphore);
}

// --- Remote tables -------------------------------------------------------------------

int32_t TDataFile::ReadValue(TReplyReader& reply, void* dest, int32_t size) {
    const int32_t length = reply.ReadReplyValue(dest, size);
    if (length != size) RaiseTableError(VDB_HEADERCORRUPT);
    return length;
}

std::string TDataFile::LoadRemoteHeader(TReplyReader& reply, int32_t remoteEngineVersion) {
    TDataHeader header{};
    ReadValue(reply, &header, TableHeaderSize);
    if (header.FieldCount > MaxFieldCount || header.RecordSize < RecordPrefixSize) RaiseTableError(VDB_HEADERCORRUPT);
    std::string password;
    if (remoteEngineVersion >= RemoteVersionWithPassword) {
        char text[MaxPasswordReply] = {};
        const int32_t length = reply.ReadReplyValue(text, MaxPasswordReply);
        if (length < 0 || length > MaxPasswordReply) RaiseTableError(VDB_HEADERCORRUPT);
        password.assign(text, static_cast<std::size_t>(length));
    }
    std::vector<TFieldDesc> descs(header.FieldCount, EmptyFieldDesc());
    for (TFieldDesc& desc : descs) ReadValue(reply, &desc, FieldDescSize);
    Header = header;
    Header.HeaderModified = 0;
    Descs = std::move(descs);
    DescsChanged = false;
    return password;
}

void TDataFile::LoadRemoteCounters(TReplyReader& reply) {
    int32_t slots = 0, lastAutoInc = 0, recordCount = 0;
    double lastUpdated = 0;
    ReadValue(reply, &slots, sizeof slots);
    ReadValue(reply, &lastAutoInc, sizeof lastAutoInc);
    ReadValue(reply, &lastUpdated, sizeof lastUpdated);
    ReadValue(reply, &recordCount, sizeof recordCount);
    if (slots < 0 || slots == INT32_MAX) RaiseTableError(VDB_HEADERCORRUPT);
    Header.NextRecord = slots + 1;
    Header.LastAutoInc = lastAutoInc;
    Header.LastUpdated = lastUpdated - DateDelta;
    Header.RecordCount = recordCount;
}

// --- The cache ------------------------------------------------------------------------

std::unique_ptr<TBuffer> TDataFile::CreateBuffer() { return std::make_unique<TRecord>(*this); }

void TDataFile::RaiseBufferError() { RaiseTableError(VDB_FILECORRUPT); }

void TDataFile::CheckSpace() {
    const TEngineLimits& limits = Engine().Limits();
    if (GetBlockCount() >= limits.MaxRecordCount || GetEndOffset() > limits.MaxFileSize) RaiseTableError(VDB_TABLEFULL);
}

void TDataFile::AddBlock() {
    ++Header.NextRecord;
    SetHeaderModified();
}

int32_t TDataFile::GetMaxBufferCount() {
    const TEngineSettings& settings = Engine().Settings();
    return MaxBufferCountFor(settings.MaxTableDataBufferSize, settings.MaxTableDataBufferCount, Header.RecordSize,
                             sizeof(TRecord));
}

int32_t TDataFile::GetReadAheadCount() { return std::max<int32_t>(1, static_cast<int32_t>(BufferLimit() / 2)); }

std::size_t TDataFile::GetKeptPagesBound() {
    if (Header.RecordSize <= 0 || Header.RecordSize * 8 > KeptPageSize) return 0;
    return TableKeptPagesBound();
}

int32_t TDataFile::GetCursorReadAhead(TCursorServices* cursor, int32_t direction) {
    return Table() != nullptr ? Table()->GetCursorReadAhead(cursor, direction) : 1;
}

// --- Verification and repair ------------------------------------------------------------

void TDataFile::VerifyHeader() { WalkHeader(nullptr, TWalk::Verify); }

bool TDataFile::RepairHeader(TCursorServices* cursor, bool checkOnly) {
    return WalkHeader(cursor, checkOnly ? TWalk::CheckOnly : TWalk::Repair);
}

bool TDataFile::ProbeFieldDescs(std::vector<TFieldDesc>& found, int32_t& plausible) {
    // The descriptors stand one after the other after the header; those that
    // number themselves 1, 2, ... with offsets that follow each other, and
    // whose layout ends at the record size, are the table's fields.
    found.clear();
    plausible = 0;
    const int64_t size = GetSize();
    const int64_t available = std::max<int64_t>(0, size - TableHeaderSize) / FieldDescSize;
    const auto count = static_cast<int32_t>(std::min<int64_t>(available, MaxFieldCount));
    if (count == 0) return false;
    std::vector<uint8_t> area(static_cast<std::size_t>(count) * FieldDescSize);
    {
        TFileAccessGuard access(*this);
        if (Seek(SeekOriginStart, TableHeaderSize) < 0) RaiseFileError(VDB_READERR);
        Read(area.data(), static_cast<int32_t>(area.size()), false);
    }
    if (IsEncrypted()) DecipherArea(area.data(), static_cast<int64_t>(area.size()));
    int64_t running = RecordPrefixSize;
    int32_t agreeing = 0;
    for (int32_t i = 0; i < count; ++i) {
        TFieldDesc desc;
        std::memcpy(&desc, area.data() + static_cast<std::size_t>(i) * FieldDescSize, FieldDescSize);
        if (!PlausibleDesc(desc, i + 1, running)) break;
        plausible = i + 1;
        if (desc.Computed == 0) running += desc.DataSize + 1;
        const int64_t slots = size - TableHeaderSize - static_cast<int64_t>(FieldDescSize) * (i + 1);
        if (RoundUpTo8(static_cast<int32_t>(std::min<int64_t>(running, MaxRecordSize))) ==
                Header.RecordSize &&
            Header.RecordSize > 0 && slots >= 0 && slots % Header.RecordSize == 0)
            agreeing = i + 1;
    }
    if (agreeing == 0 || agreeing == Header.FieldCount) return false;
    found.resize(static_cast<std::size_t>(agreeing));
    std::memcpy(found.data(), area.data(), static_cast<std::size_t>(agreeing) * FieldDescSize);
    return true;
}

bool TDataFile::IsWholeSlot(int32_t number) {
    const int32_t size = Header.RecordSize;
    std::vector<uint8_t> slot(static_cast<std::size_t>(size));
    {
        TFileAccessGuard access(*this);
        if (Seek(SeekOriginStart, BlockOffset(number)) < 0) RaiseFileError(VDB_READERR);
        Read(slot.data(), size, false);
    }
    if (IsEncrypted()) DecipherArea(slot.data(), size);
    if (slot[0] == RecordFree) return true;
    TDigest stored;
    std::memcpy(stored.data(), slot.data() + RecordHashOffset, stored.size());
    return LoadAt<int32_t>(slot.data() + RecordIDOffset) != 0 && stored == ComputeRecordHash(slot.data());
}

bool TDataFile::WalkHeader(TCursorServices* cursor, TWalk walk) {
    const bool fixing = walk == TWalk::Repair;
    bool sound = true;
    // One finding: verification raises at the first, the others log the
    // check text or the repair text. Fixes are applied by the caller when
    // `fixing` is set.
    auto finding = [&](const std::string& checkText, const std::string& repairText) {
        if (walk == TWalk::Verify) RaiseTableError(VDB_HEADERCORRUPT);
        sound = false;
        if (Table() != nullptr) Table()->LogMessage(cursor, fixing ? repairText : checkText);
    };
    auto simple = [&](const std::string& text) { finding(text, text + ", error fixed"); };

    if (walk == TWalk::Verify && Header.LocaleID != 0 && !vdblb::IsLocaleInstalled(static_cast<uint32_t>(Header.LocaleID)))
        RaiseTableError(VDB_CANNOTLOADLDDRV);

    // The layout is never rewritten on one damaged value. The record size,
    // the stored offsets and data sizes, the declared sizes, the field count
    // and the file's length are the witnesses: the descriptors are judged
    // against those that agree, and when none do, repair refuses.
    bool trustStored = false;
    if (walk != TWalk::Verify) {
        const int32_t storedEnd = StoredLayoutEnd(Descs);
        const int64_t sizeEnd = SizeLayoutEnd(Descs);
        const int64_t slotArea = std::max<int64_t>(0, GetSize() - GetBlocksOffset());
        // The header's descriptors agree with themselves and cut the file
        // into whole slots: only the record size disagrees.
        const bool descriptorsAgree =
            !Descs.empty() && storedEnd >= 0 && storedEnd == sizeEnd && slotArea % RoundUpTo8(storedEnd) == 0;
        std::vector<TFieldDesc> found;
        int32_t plausible = 0;
        if (storedEnd >= 0 && RoundUpTo8(storedEnd) == Header.RecordSize) {
            trustStored = true;
        } else if (sizeEnd < MaxRecordSize && RoundUpTo8(static_cast<int32_t>(sizeEnd)) == Header.RecordSize) {
            trustStored = false;
        } else if (const bool moreFields = ProbeFieldDescs(found, plausible);
                   descriptorsAgree && plausible <= Header.FieldCount) {
            // No field stands past the header's count: the record size is the damaged value.
            trustStored = true;
        } else if (moreFields) {
            // Verification reads the records through the found layout too;
            // only repair marks the header for writing.
            simple("Invalid field count in table header");
            Descs = std::move(found);
            Header.FieldCount = static_cast<uint16_t>(Descs.size());
            trustStored = true;
        } else if (descriptorsAgree) {
            trustStored = true;
        } else {
            const std::string text = "Invalid physical record length in table header";
            finding(text, text + ", error cannot be fixed");
            RaiseTableError(VDB_HEADERCORRUPT);
        }
    }

    int32_t offset = RecordPrefixSize;
    int32_t blobFields = 0;
    // Each field's name as the duplicate check compares it, kept up to date
    // with the repairs made so far: made once per field, not once per pair.
    std::vector<std::string> trimmedNames;
    trimmedNames.reserve(Descs.size());
    for (const TFieldDesc& desc : Descs) trimmedNames.push_back(Trim(desc.GetName()));
    for (std::size_t i = 0; i < Descs.size(); ++i) {
        TFieldDesc& desc = Descs[i];
        const int32_t position = static_cast<int32_t>(i + 1);
        const uint16_t storedDataSize = desc.DataSize;
        vdben::SetFieldDataSize(desc);
        vdben::SetFieldDataScale(desc);
        const std::string number = std::to_string(desc.FieldNo);
        auto inHeader = [&](const std::string& text) { simple(text + desc.GetName() + " in table header"); };
        // Where the format leaves no sound choice the repair refuses after
        // saying so, before anything is written: a sized type of length 0
        // (a type byte that changed reads as one as well as a size that did),
        // and a name whose length runs into bytes no name holds.
        auto refuse = [&](const std::string& text) {
            finding(text, text + ", error cannot be fixed");
            if (fixing) RaiseTableError(VDB_HEADERCORRUPT);
        };
        bool sizeJudged = false;
        if (IsSizedType(desc.DataType) && desc.Size == 0) {
            refuse("Invalid field length for field " + desc.GetName() + " in table header (0)");
            // Verification goes on through the stored layout.
            desc.DataSize = storedDataSize;
            sizeJudged = true;
        }
        bool nameJudged = false;
        if (desc.Name[0] > MaxFieldNameLength) {
            const std::string name = desc.GetName();
            nameJudged = std::any_of(name.begin(), name.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < ' '; });
            if (nameJudged)
                refuse("Invalid field name (too long) for field " + name.substr(0, name.find('\0')) +
                       " in table header");
        }
        if (sizeJudged) {
        } else if (trustStored && desc.Computed == 0 && desc.DataSize != storedDataSize &&
                   desc.DataType == TYPE_UNKNOWN) {
            // An unknown type is reported below; its bytes in the record stay where they are.
            desc.DataSize = storedDataSize;
        } else if (trustStored && desc.Computed == 0 && desc.DataSize != storedDataSize) {
            // The layout holds together: the declared size is the damaged value.
            const std::string text = "Invalid field length for field " + desc.GetName() + " in table header (" +
                                     std::to_string(desc.Size) + ")";
            uint16_t size = 0;
            if (!DeclaredSizeFor(desc, storedDataSize, size)) {
                finding(text, text + ", error cannot be fixed");
                RaiseTableError(VDB_HEADERCORRUPT);
            }
            finding(text, text + ", error fixed");
            if (fixing) desc.Size = size;
            desc.DataSize = storedDataSize;
            sizeJudged = true;
        }

        if (desc.Name[0] == 0) {
            const std::string text = "Invalid field name (blank) for field # " + number + " in table header";
            finding(text, text + ", error fixed");
            if (fixing) desc.SetName("Repaired_Fld" + number);
        } else if (!vdblb::IsIdentStartChar(static_cast<char>(desc.Name[1]))) {
            inHeader("Invalid field name (first character) for field ");
            if (fixing) desc.SetName("_" + desc.GetName());
        }
        if (desc.Name[0] > MaxFieldNameLength && !nameJudged) {
            inHeader("Invalid field name (too long) for field ");
            if (fixing) desc.SetName(desc.GetName());
        }
        trimmedNames[i] = Trim(desc.GetName());
        for (std::size_t j = 0; j < Descs.size(); ++j) {
            if (j == i || !SameText(trimmedNames[j], trimmedNames[i])) continue;
            inHeader("Invalid field name (duplicate) for field ");
            if (fixing) {
                desc.SetName(number + desc.GetName());
                trimmedNames[i] = Trim(desc.GetName());
            }
            break;
        }
        if (desc.DataType == TYPE_UNKNOWN) {
            const std::string text = "Invalid field data type (Unknown) for field " + desc.GetName();
            finding(text + " in table header", text + " in table header, error cannot be fixed");
        }
        if (sizeJudged) {
        } else if (IsSizedType(desc.DataType)) {
            const uint16_t limit = desc.SubType == SUBTYPE_WIDE ? MaxWideStringFieldSize : MaxStringFieldSize;
            const std::string text = "Invalid field length for field " + desc.GetName() + " in table header (" +
                                     std::to_string(desc.Size) + ")";
            if (desc.Size > limit) {
                finding(text, text + ", error fixed");
                if (fixing) {
                    desc.Size = limit;
                    vdben::SetFieldDataSize(desc);
                }
            } else if (desc.Size == 0) {
                finding(text, text + ", error cannot be fixed");
            }
        } else if (desc.Size != 0) {
            inHeader("Invalid field length for field ");
            if (fixing) {
                desc.Size = 0;
                vdben::SetFieldDataSize(desc);
            }
        }
        if (!vdben::IsValidValueText(desc.GetDefault(), desc.DataType)) {
            inHeader("Invalid default value for field ");
            if (fixing) desc.SetDefault("");
        }
        if (!vdben::IsValidValueText(desc.GetMinimum(), desc.DataType)) {
            inHeader("Invalid minimum value for field ");
            if (fixing) desc.SetMinimum("");
        }
        if (!vdben::IsValidValueText(desc.GetMaximum(), desc.DataType)) {
            inHeader("Invalid maximum value for field ");
            if (fixing) desc.SetMaximum("");
        }
        if (desc.Scale != 0 && desc.DataType != TYPE_BCD) {
            inHeader("Invalid field decimals for field ");
            if (fixing) desc.Scale = desc.DataScale = 0;
        }
        // Only a BLOB is compressed, at a level of 1 to 9. A level past 9
        // reads the values as compressed, whatever they were written as; the
        // tables the program makes never compress, so repair takes none.
        if (desc.Compression > MaxBlobCompressionLevel || (desc.Compression != 0 && desc.DataType != TYPE_BLOB)) {
            inHeader("Invalid compression level for field ");
            if (fixing) desc.Compression = 0;
        }
        // Computed fields occupy no record bytes and have no stored offset.
        if (desc.Computed == 0) {
            if (desc.Offset != offset) {
                inHeader("Invalid field offset for field ");
                if (fixing) desc.Offset = static_cast<uint16_t>(offset);
            }
            offset += desc.DataSize + 1;
        }
        if (desc.FieldNo != position) {
            inHeader("Invalid field number for field ");
            if (fixing) desc.FieldNo = static_cast<uint16_t>(position);
        }
        if (desc.DataType == TYPE_BLOB) ++blobFields;
    }

    const int32_t recordSize = RoundUpTo8(offset);
    if (Header.RecordSize != recordSize) {
        simple("Invalid physical record length in table header");
        if (fixing) Header.RecordSize = static_cast<uint16_t>(std::min(recordSize, MaxRecordSize - 1));
    }
    // Before the slots are looked at: their checksums leave the BLOB fields out.
    if (Header.BlobFieldCount != blobFields) {
        simple("Invalid BLOB field count in table header");
        // Verification reads the BLOBs of the fields it counted too; only repair writes the count.
        Header.BlobFieldCount = static_cast<uint16_t>(blobFields);
    }
    // The slot count as the file's length gives it, with the record size now in force.
    const int64_t length = GetSize();
    const int64_t slotArea = std::max<int64_t>(0, length - GetBlocksOffset());
    const int64_t remainder = Header.RecordSize > 0 ? slotArea % Header.RecordSize : 0;
    const int64_t slots = Header.RecordSize > 0 ? slotArea / Header.RecordSize : 0;
    // A kill in the middle of an append can leave slots past the header's
    // last: the table opens, the next append writes over them, and repair
    // takes in those whose bytes prove them whole. A file shorter than the
    // header is damage.
    if (walk == TWalk::Verify) {
        if (remainder != 0 || Header.NextRecord < 1 || Header.NextRecord - 1 > slots) RaiseTableError(VDB_HEADERCORRUPT);
    } else if (remainder != 0) {
        simple("Physical records not aligned on even record size boundaries");
        if (fixing) CutFile(length - remainder);
    }
    int64_t kept = slots;
    if (walk != TWalk::Verify && Header.NextRecord != slots + 1) {
        simple("Physical record count not correct");
        if (fixing && Header.NextRecord >= 1 && Header.NextRecord - 1 < slots) {
            // Slots past the header's count were written by a write whose
            // header never followed, in one run (a reservation leaves zeros
            // after what the run wrote): free slots and those whose own bytes
            // prove them whole records are taken in, from the first other
            // one on they go, so that no record is ever made up from them.
            kept = Header.NextRecord - 1;
            while (kept < slots && IsWholeSlot(static_cast<int32_t>(kept + 1)))
                ++kept;
            if (kept < slots) CutFile(GetBlocksOffset() + kept * Header.RecordSize);
        }
        if (fixing) Header.NextRecord = static_cast<int32_t>(std::min<int64_t>(kept + 1, INT32_MAX));
    }
    if (Header.FreeRecord < 0 || Header.FreeRecord > kept) {
        simple("Invalid next free record pointer");
        if (fixing) Header.FreeRecord = 0;
    }
    if (fixing) {
        Header.Version = TableFormatVersion;
        Header.FreeRecord = 0;
        SetHeaderModified();
        DescsChanged = true;
    }
    return sound;
}

}  // namespace vesora

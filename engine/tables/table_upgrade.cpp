// The upgrade of a table written by an older version of the engine (version
// byte 0 to 5 in its data file) to the current format. Each of the three
// files is read once, front to back, and written anew under a temporary
// name; only when all three are written whole do they take the table's
// names (through the engine's replacement of a table's files), the older
// files moving to the upgrade extensions, so that a failure at any point
// leaves the older table whole under its name. The header takes the record
// count, a new free record chain and the highest identifiers as the records
// are converted. A closing repair in upgrade mode then rebuilds every index
// and the text index's words from the records and gives each BLOB block its
// record's revision; when it fails, the older table is put back.
//
// Older files are outside input. Every count, size, offset and link read from
// them is checked before it is used: against the file's own length, the
// limits of the current format and the other values of the same file. The one
// chain followed (the text-index parameter pages) is walked with every page
// met at most once. A file that does not hold together is refused with the
// engine's error for that file (VDB_HEADERCORRUPT for the data header and
// descriptors, VDB_FILECORRUPT for records, VDB_INDEXCORRUPT for the index
// file, VDB_MEMOCORRUPT for the BLOB file) before anything is replaced.
//
// Older layouts (integers little-endian):
//   data file:  a 127-byte header, FieldCount descriptors (768 bytes from
//               version 1.08, 265 before), then the record slots of the
//               older record size; a slot is status (1), link (4), RecordID
//               (4), then each field's NULL byte and value at its offset (an
//               auto-increment field: the 4-byte value alone);
//   index file: a 4096-byte header (2560 before 1.08) holding the index
//               descriptors, then pages of 4096 bytes, page n at n x 4096;
//   BLOB file:  a 512-byte header, then blocks of the older block size, each
//               with today's 18-byte block header. Before 3.00 the links of
//               blocks and the references in records are byte offsets.
// Encrypted older tables are scrambled (vdblb::ScrambleBuffer) with the two
// fixed seeds of built_in_settings.h; the upgraded table is enciphered with
// its password as every current table is.
#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/byte_values.h"
#include "engine/core/blob_file.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_file.h"
#include "engine/core/data_locale.h"
#include "engine/core/data_password.h"
#include "engine/core/data_session.h"
#include "engine/core/digest.h"
#include "engine/core/engine_file.h"
#include "engine/core/field_types.h"
#include "engine/core/index_file.h"
#include "engine/core/locale_table.h"
#include "engine/core/numeric.h"
#include "engine/core/os_services.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/local_cursor.h"
#include "platform/os/built_in_settings.h"
#include "platform/os/date_time.h"
#include "platform/os/formatting.h"
#include "platform/os/object.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {
namespace {

// --- Older layouts ----------------------------------------------------------------------------------------

enum TOlderVersion : uint8_t { Version100 = 0, Version102 = 1, Version104 = 2, Version108 = 3, Version200 = 4, Version300 = 5 };

constexpr int32_t OlderHeaderSize = 127;
constexpr int32_t OlderPrefixSize = 9;  // status, link, RecordID
constexpr int32_t OlderBlobHeaderSize = 512;
constexpr int32_t OlderIndexPageSize = 4096;
constexpr int32_t OlderMaxKeyFields = 16;
constexpr int32_t OlderTextIndexNextLinkAt = 7;
constexpr int32_t UpgradeIndexPageSize = 4096;

// Data header members.
constexpr int32_t OhChangeCount = 0;
constexpr int32_t OhBlobBlockSize = 4;
constexpr int32_t OhVersion = 8;
constexpr int32_t OhFreeRecord = 9;
constexpr int32_t OhNextRecord = 13;
constexpr int32_t OhLastAutoInc = 17;
constexpr int32_t OhRecordSize = 21;
constexpr int32_t OhFieldCount = 23;
constexpr int32_t OhBlobFieldCount = 25;
constexpr int32_t OhLastUpdated = 27;
constexpr int32_t OhDescription = 35;
constexpr std::size_t OhDescriptionSlot = 51;
constexpr int32_t OhEncrypted = 86;
constexpr int32_t OhPassword = 87;
constexpr std::size_t OhPasswordSlot = 16;
constexpr int32_t OhLanguage = 103;
constexpr int32_t OhSortId = 105;
constexpr int32_t OhUserMajor = 107;
constexpr int32_t OhUserMinor = 109;
constexpr int32_t OhLastBlobRevision = 112;

// Field descriptor members of the two descriptor sizes.
struct TOlderDescLayout {
    int32_t Size;
    int32_t Number, Name, Description, DataType, SubType, FieldSize, Scale, Offset, Required, CharCase;
    int32_t Minimum, Maximum, Default;
};
constexpr TOlderDescLayout WideDesc{768, 0, 2, 33, 84, 85, 86, 87, 90, 92, 93, 94, 145, 196};
constexpr TOlderDescLayout NarrowDesc{265, 0, 2, 33, 84, 85, 86, 87, 88, 90, -1, 92, 143, 194};
constexpr std::size_t OlderNameSlot = 31;
constexpr std::size_t OlderTextSlot = 51;

// Index header and descriptor members of the two header sizes.
struct TOlderIndexLayout {
    int32_t HeaderSize;
    int32_t DescSize;
    int32_t DescArea;  // where the descriptors must end
    int32_t Descending, CaseInsensitive, Unique, Compression, FieldCount, FieldNumbers;
};
constexpr TOlderIndexLayout WideIndex{4096, 120, 3891, 33, 34, 35, 36, 37, 54};
constexpr TOlderIndexLayout NarrowIndex{2560, 76, 2560, 32, 33, 34, -1, 35, 36};
constexpr int32_t OiChangeCount = 0;
constexpr int32_t OiSecondaryCount = 13;
constexpr int32_t OiDescriptors = 14;
constexpr int32_t OiTextFieldCount = 3891;
constexpr int32_t OiTextFieldNumbers = 3908;
constexpr int32_t OiTextParamChain = 3950;
constexpr int32_t OiNoPrimaryIndex = 3978;

// BLOB header members.
constexpr int32_t ObChangeCount = 0;
constexpr int32_t ObFreeBlock = 9;
constexpr int32_t ObNextBlock = 13;

const std::string CurrentVersionText = "4.00";


void Unscramble(uint8_t* bytes, std::size_t length) {
    vdblb::ScrambleBuffer(bytes, static_cast<uint32_t>(length), settings::kOlderTableDataScrambleSeed[0],
                          settings::kOlderTableDataScrambleSeed[1]);
}
void UnscrambleText(uint8_t* bytes, std::size_t length) {
    vdblb::ScrambleBuffer(bytes, static_cast<uint32_t>(length), settings::kOlderTableTextScrambleSeed[0],
                          settings::kOlderTableTextScrambleSeed[1]);
}

bool IsKnownDataType(uint8_t type) {
    switch (type) {
        case TYPE_STRING:
        case TYPE_DATE:
        case TYPE_BLOB:
        case TYPE_BOOLEAN:
        case TYPE_SMALLINT:
        case TYPE_INTEGER:
        case TYPE_FLOAT:
        case TYPE_BCD:
        case TYPE_BYTES:
        case TYPE_TIME:
        case TYPE_TIMESTAMP:
        case TYPE_WORD:
        case TYPE_VARBYTES:
        case TYPE_LARGEINT: return true;
        default: return false;
    }
}

// How a field's value moves from the older record to the new one.
enum class TFieldMove { Copy, AutoInc, Blob, OlderBcd };

struct TOlderField {
    TFieldDesc Desc{};          // the new descriptor
    int32_t OlderOffset = 0;    // the NULL byte's offset in the older record (auto-increment: the value's)
    TFieldMove Move = TFieldMove::Copy;
};

// Reports a step's percentage at the session's progress step, and 100 once.
class TStepPercent {
public:
    TStepPercent(TDataCursor& cursor, std::string text)
        : Cursor(cursor), Text(std::move(text)), Step(std::max(1, cursor.GetProgressStepPercent())) {}
    void Report(int64_t done, int64_t total) {
        if (total <= 0) return;
        const auto percent = static_cast<int32_t>(std::min<int64_t>(100, done * 100 / total));
        if (percent < Last + Step || percent >= 100) return;
        Last = percent;
        Cursor.ReportStepProgress(Text, percent);
    }
    void Finish() { Cursor.ReportStepProgress(Text, 100); }

private:
    TDataCursor& Cursor;
    std::string Text;
    int32_t Step;
    int32_t Last = 0;
};

// One file of the upgrade: an older file read at checked offsets, or a new
// file written at offsets.
class TUpgradeFile {
public:
    TUpgradeFile(TDataEngine& engine, std::string name, bool inMemory) : File(engine) {
        File.Name = std::move(name);
        File.InMemory = inMemory;
    }
    ~TUpgradeFile() {
        try {
            if (File.IsOpen()) File.Close();
        } catch (...) {
        }
    }

    void OpenOlder() {
        File.Exclusive = true;
        File.ReadOnly = true;
        File.Open();
        Size = File.GetSize();
    }
    void CreateNew() {
        File.CreateFile();
        Created = true;
    }
    // Reads count bytes at the offset; a range beyond the file raises the error given.
    void ReadAt(int64_t offset, void* buffer, int64_t count, const std::function<void()>& corrupt) {
        if (offset < 0 || count < 0 || offset + count > Size) corrupt();
        TFileAccessGuard access(File);
        if (File.Seek(SeekOriginStart, offset) < 0) corrupt();
        File.Read(buffer, static_cast<int32_t>(count), false);
    }
    void WriteAt(int64_t offset, const void* buffer, int64_t count) {
        TFileAccessGuard access(File);
        if (File.Seek(SeekOriginStart, offset) < 0) File.Engine().RaiseError(VDB_WRITEERR, {.TableName = File.Name});
        File.Write(buffer, static_cast<int32_t>(count));
    }
    void Close() {
        if (File.IsOpen()) File.Close();
    }
    // Removes a new file that did not get the table's name.
    void Discard() noexcept {
        if (!Created) return;
        try {
            Close();
            if (File.Exists()) File.DeleteFile();
        } catch (...) {
        }
    }

    TEngineFile File;
    int64_t Size = 0;
    bool Created = false;
};

class TTableUpgrade {
public:
    explicit TTableUpgrade(TDataCursor& cursor)
        : Cursor(cursor),
          Session(cursor.GetSession()),
          Engine(Session.Engine()),
          Settings(Engine.Settings()),
          InMemory(cursor.Directory.IsInMemory()),
          TableName(cursor.GetMessageTableName()) {}

    // Converts the files and puts the new ones under the table's name;
    // false when the table is of the current format (nothing done).
    bool Convert();
    // After the closing repair: the older files to the upgrade names, the closing line.
    void Finish();
    // After a replacement whose closing step failed: the older files take
    // the table's name again, as they were.
    void PutOlderFilesBack() noexcept;

private:
    // --- Reading the older table ---
    [[noreturn]] void Raise(uint16_t code) const { Cursor.RaiseCursorError(code); }
    void ReadOlderHeader();
    void FindPassword();
    void ReadOlderDescriptors();
    void ReadOlderIndexHeader();
    void ReadOlderBlobHeader();
    int32_t BlockOfOffset(int32_t offset, bool& valid) const;

    // --- Writing the new files ---
    std::string TempName(const std::string& extension);
    void WriteDataFile();
    void ConvertRecord(int32_t slot, const uint8_t* older, uint8_t* stored, uint8_t* hash);
    void WriteIndexFile();
    void WriteBlobFile();
    // A block of the new (rounded) size has room for a few bytes more than
    // one of the older size: each value's chain is laid out again so that
    // every block but its last is full, as chains are read and verified.
    void RelayBlobChains(const std::vector<int32_t>& next, const std::vector<uint16_t>& lengths,
                         TBlobHeader& header);
    void ReadOlderBlock(int32_t block, std::vector<uint8_t>& image);
    void Encipher(uint8_t* area, int64_t length) const {
        if (Password != nullptr) Engine.EncryptBuffer(Password->CipherContext(), area, length);
    }

    // --- Replacing the table's files ---
    // The new files take the table's name through the engine's replacement
    // of a table's files (all or nothing); the older ones end under the
    // upgrade extensions.
    void ReplaceFiles();
    void KeepOlderFiles();

    TDataCursor& Cursor;
    TDataSession& Session;
    TDataEngine& Engine;
    const TEngineSettings& Settings;
    const bool InMemory;
    const std::string TableName;

    std::string DataName, IndexName, BlobName;
    std::string TempTable;  // the name the new files are made under, in the table's directory
    std::unique_ptr<TUpgradeFile> OlderData, OlderIndex, OlderBlob;
    std::unique_ptr<TUpgradeFile> NewData, NewIndex, NewBlob;

    // The older data header, checked.
    uint8_t Version = 0;
    std::vector<uint8_t> OlderHeader;
    int32_t OlderRecordSize = 0;
    int32_t FieldCount = 0;
    int32_t BlobFieldCount = 0;
    int32_t OlderBlockSize = 0;
    int32_t Slots = 0;
    bool Encrypted = false;
    std::string PasswordText;
    TDataPassword* Password = nullptr;
    const TOlderDescLayout* DescLayout = &WideDesc;
    std::vector<TOlderField> Fields;
    TDataHeader Header{};

    // The older index header, checked (empty without an index file).
    std::vector<uint8_t> OlderIndexHeader;
    const TOlderIndexLayout* IndexLayout = &WideIndex;
    int32_t SecondaryCount = 0;

    // What the records tell, gathered as they are converted.
    int32_t LiveRecords = 0;
    int32_t LastFree = 0;  // the free chain is made anew: each free slot links to the one before it
    int32_t HighestRecordID = 0;
    int32_t HighestAutoInc = 0;
    std::vector<int32_t> BlobChains;  // the first block of each value of the live records, in slot order

    // The older BLOB header, checked.
    int32_t OlderBlocks = 0;
    int32_t OlderFreeBlock = 0;
    int32_t OlderBlobChangeCount = 0;
};

// --- The data header -------------------------------------------------------------------------------------

void TTableUpgrade::ReadOlderHeader() {
    const auto corrupt = [this] { Raise(VDB_HEADERCORRUPT); };
    OlderHeader.assign(OlderHeaderSize, 0);
    OlderData->ReadAt(0, OlderHeader.data(), OlderHeaderSize, corrupt);
    const uint8_t* h = OlderHeader.data();
    Version = h[OhVersion];
    DescLayout = Version >= Version108 ? &WideDesc : &NarrowDesc;
    OlderRecordSize = LoadAt<uint16_t>(h + OhRecordSize);
    FieldCount = LoadAt<uint16_t>(h + OhFieldCount);
    BlobFieldCount = LoadAt<uint16_t>(h + OhBlobFieldCount);
    const int32_t nextRecord = LoadAt<int32_t>(h + OhNextRecord);
    const int32_t freeRecord = LoadAt<int32_t>(h + OhFreeRecord);
    if (FieldCount < 1 || FieldCount > MaxFieldCount || BlobFieldCount > MaxBlobFieldCount ||
        OlderRecordSize < OlderPrefixSize || nextRecord < 1)
        corrupt();
    Slots = nextRecord - 1;
    if (freeRecord < 0 || freeRecord > Slots) corrupt();
    // The descriptors and every slot the header counts lie inside the file.
    const int64_t needed = OlderHeaderSize + static_cast<int64_t>(FieldCount) * DescLayout->Size +
                           static_cast<int64_t>(Slots) * OlderRecordSize;
    if (needed > OlderData->Size) corrupt();
    OlderBlockSize = LoadAt<int32_t>(h + OhBlobBlockSize);
    if (BlobFieldCount > 0 && (OlderBlockSize < MinBlobBlockSize || OlderBlockSize > MaxBlobBlockSize)) corrupt();
    // Before 2.00 records carry no BLOB revisions: they are numbered here,
    // one per BLOB field of each slot.
    if (static_cast<int64_t>(BlobFieldCount) * Slots > INT32_MAX) corrupt();
    Encrypted = h[OhEncrypted] != 0;
}


void TTableUpgrade::FindPassword() {
    uint8_t slot[OhPasswordSlot];
    std::memcpy(slot, OlderHeader.data() + OhPassword, OhPasswordSlot);
    UnscrambleText(slot, OhPasswordSlot);
    PasswordText = ShortText(slot, OhPasswordSlot);
    if (PasswordText.empty()) Raise(VDB_HEADERCORRUPT);
    for (;;) {
        if (TDataPassword* found = Session.FindPassword(PasswordText)) {
            if (found->CipherContext() == nullptr) Raise(VDB_NOTSUFFTABLERIGHTS);
            Password = found;
            return;
        }
        if (!Session.RequestPassword()) Raise(VDB_NOTSUFFTABLERIGHTS);
    }
}

// --- Field descriptors ---------------------------------------------------------------------------------

void TTableUpgrade::ReadOlderDescriptors() {
    const auto corrupt = [this] { Raise(VDB_HEADERCORRUPT); };
    const TOlderDescLayout& layout = *DescLayout;
    std::vector<uint8_t> area(static_cast<std::size_t>(FieldCount) * static_cast<std::size_t>(layout.Size));
    OlderData->ReadAt(OlderHeaderSize, area.data(), static_cast<int64_t>(area.size()), corrupt);
    if (Encrypted) Unscramble(area.data(), area.size());

    // Older constraint texts were written in the table locale's formats,
    // switched in for them alone (under the engine lock, which no handler
    // of the cursor is called with).
    const auto locale = static_cast<uint32_t>(Header.LocaleID);
    const bool localeFormats = locale != 0 && vdblb::IsLocaleInstalled(locale);

    const std::string step = "Upgrading field definitions for " + Cursor.TableName();
    Fields.assign(static_cast<std::size_t>(FieldCount), TOlderField{});
    int32_t blobFields = 0;
    int32_t offset = RecordPrefixSize;
    for (int32_t k = 0; k < FieldCount; ++k) {
        const uint8_t* d = area.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(layout.Size);
        TOlderField& field = Fields[static_cast<std::size_t>(k)];
        TFieldDesc& desc = field.Desc;
        desc = EmptyFieldDesc();
        desc.FieldNo = LoadAt<uint16_t>(d + layout.Number);
        if (desc.FieldNo != k + 1) corrupt();
        std::string name = ShortText(d + layout.Name, OlderNameSlot);
        if (SameText(name, "RecordID") || SameText(name, "RecordHash")) {
            const std::string renamed = CutUtf8("_" + name, MaxFieldNameLength);
            Cursor.Log("Field name '" + name + "'" + " is a reserved field name and has been changed to " + "'" +
                       renamed + "'");
            name = renamed;
        }
        desc.SetName(name);
        desc.SetDescription(ShortText(d + layout.Description, OlderTextSlot));
        desc.DataType = d[layout.DataType];
        desc.SubType = d[layout.SubType];
        // Only texts and bytes keep a declared size, and only packed
        // decimals a scale: the current header allows nothing else there.
        const bool sized = d[layout.DataType] == TYPE_STRING || d[layout.DataType] == TYPE_BYTES ||
                           d[layout.DataType] == TYPE_VARBYTES;
        desc.Size = sized ? d[layout.FieldSize] : 0;
        desc.Scale = d[layout.DataType] == TYPE_BCD ? d[layout.Scale] : 0;
        desc.Required = d[layout.Required];
        desc.CharCase = Version >= Version200 && layout.CharCase >= 0 ? d[layout.CharCase] : 0;
        desc.Compression = 0;
        if (!IsKnownDataType(desc.DataType)) corrupt();
        if (desc.DataType == TYPE_BLOB) {
            ++blobFields;
            if (desc.SubType != SUBTYPE_MEMO && desc.SubType != SUBTYPE_GRAPHIC) desc.SubType = SUBTYPE_NONE;
        }
        std::string minimum = ShortText(d + layout.Minimum, OlderTextSlot);
        std::string maximum = ShortText(d + layout.Maximum, OlderTextSlot);
        std::string defaultText = ShortText(d + layout.Default, OlderTextSlot);
        if (Version < Version300) {
            std::optional<TLocaleFormatScope> formats;
            if (localeFormats) formats.emplace(Engine, locale);
            TDataCursor::UpgradeConstraintText(minimum, desc.DataType, minimum);
            TDataCursor::UpgradeConstraintText(maximum, desc.DataType, maximum);
            TDataCursor::UpgradeConstraintText(defaultText, desc.DataType, defaultText);
        }
        desc.SetMinimum(minimum);
        desc.SetMaximum(maximum);
        desc.SetDefault(defaultText);
        vdben::SetFieldDataSize(desc);
        vdben::SetFieldDataScale(desc);
        if (desc.DataSize == 0) corrupt();

        // Where the value lies in the older record and how many bytes it takes there.
        int32_t olderWidth = desc.DataSize + 1;
        if (desc.DataType == TYPE_INTEGER && desc.SubType == SUBTYPE_AUTOINC) {
            field.Move = TFieldMove::AutoInc;
            olderWidth = 4;
        } else if (desc.DataType == TYPE_BLOB) {
            field.Move = TFieldMove::Blob;
            olderWidth = Version <= Version108 ? 5 : 9;
        } else if (desc.DataType == TYPE_BCD && Version < Version300) {
            field.Move = TFieldMove::OlderBcd;
            olderWidth = 9;
        }
        field.OlderOffset = LoadAt<uint16_t>(d + layout.Offset);
        if (field.OlderOffset < OlderPrefixSize || field.OlderOffset + olderWidth > OlderRecordSize) corrupt();

        desc.Offset = static_cast<uint16_t>(std::min<int32_t>(offset, UINT16_MAX));
        offset += desc.DataSize + 1;
        if (offset >= MaxRecordSize) Raise(VDB_RECTOOBIG);
        Cursor.ReportStepProgress(step, k * 100 / FieldCount);
    }
    if (blobFields != BlobFieldCount) corrupt();
    const auto recordSize = static_cast<int32_t>(vdblb::RoundUpToMultiple(offset, 8));
    if (recordSize >= MaxRecordSize) Raise(VDB_RECTOOBIG);
    Header.RecordSize = static_cast<uint16_t>(recordSize);
}

// --- Index and BLOB headers ------------------------------------------------------------------------------

void TTableUpgrade::ReadOlderIndexHeader() {
    const auto corrupt = [this] { Raise(VDB_INDEXCORRUPT); };
    IndexLayout = Version >= Version108 ? &WideIndex : &NarrowIndex;
    const TOlderIndexLayout& layout = *IndexLayout;
    OlderIndexHeader.assign(static_cast<std::size_t>(layout.HeaderSize), 0);
    OlderIndex->ReadAt(0, OlderIndexHeader.data(), layout.HeaderSize, corrupt);
    if (Encrypted) Unscramble(OlderIndexHeader.data(), OlderIndexHeader.size());
    const uint8_t* h = OlderIndexHeader.data();
    SecondaryCount = h[OiSecondaryCount];
    if (SecondaryCount > MaxSecondaryIndexes ||
        OiDescriptors + (SecondaryCount + 1) * layout.DescSize > layout.DescArea)
        corrupt();
    const auto validField = [this](uint16_t number) {
        return (number >= 1 && number <= FieldCount) || number == RecordIDKeyField || number == RecordHashKeyField;
    };
    const bool ownPrimary = Version < Version108 || h[OiNoPrimaryIndex] != 1;
    for (int32_t k = ownPrimary ? 0 : 1; k <= SecondaryCount; ++k) {
        const uint8_t* d = h + OiDescriptors + k * layout.DescSize;
        // The older key size is not used: the current one is computed from the fields.
        const int32_t count = d[layout.FieldCount];
        if (count < 1 || count > OlderMaxKeyFields) corrupt();
        for (int32_t f = 0; f < count; ++f)
            if (!validField(LoadAt<uint16_t>(d + layout.FieldNumbers + 2 * f))) corrupt();
    }
    if (Version == Version300) {
        const int32_t count = h[OiTextFieldCount];
        if (count > OlderMaxKeyFields) corrupt();
        for (int32_t f = 0; f < count; ++f)
            if (!validField(LoadAt<uint16_t>(h + OiTextFieldNumbers + 2 * f))) corrupt();
    }
}

void TTableUpgrade::ReadOlderBlobHeader() {
    const auto corrupt = [this] { Raise(VDB_MEMOCORRUPT); };
    uint8_t header[OlderBlobHeaderSize];
    OlderBlob->ReadAt(0, header, OlderBlobHeaderSize, corrupt);
    if (Encrypted) Unscramble(header, sizeof header);
    OlderBlobChangeCount = LoadAt<int32_t>(header + ObChangeCount);
    int32_t next = LoadAt<int32_t>(header + ObNextBlock);
    int32_t free = LoadAt<int32_t>(header + ObFreeBlock);
    if (Version < Version300) {
        // Before 3.00 both are byte offsets; the next block's offset is one past the last block.
        if (next < OlderBlobHeaderSize || (next - OlderBlobHeaderSize) % OlderBlockSize != 0) corrupt();
        next = (next - OlderBlobHeaderSize) / OlderBlockSize + 1;
    }
    if (next < 1) corrupt();
    OlderBlocks = next - 1;
    if (OlderBlobHeaderSize + static_cast<int64_t>(OlderBlocks) * OlderBlockSize > OlderBlob->Size) corrupt();
    if (Version < Version300) {
        bool valid = true;
        free = BlockOfOffset(free, valid);
        if (!valid) corrupt();
    } else if (free < 0 || free > OlderBlocks) {
        corrupt();
    }
    OlderFreeBlock = free;
}

// The block number of an older byte offset (0 stays 0); valid false for an
// offset that is not the start of a block of the file.
int32_t TTableUpgrade::BlockOfOffset(int32_t offset, bool& valid) const {
    if (offset == 0) return 0;
    const int64_t relative = static_cast<int64_t>(offset) - OlderBlobHeaderSize;
    if (relative < 0 || relative % OlderBlockSize != 0 || relative / OlderBlockSize >= OlderBlocks) {
        valid = false;
        return 0;
    }
    return static_cast<int32_t>(relative / OlderBlockSize + 1);
}

// --- The new data file -----------------------------------------------------------------------------------

// The new files are made in the table's own directory, so that they take
// the table's name by renames that never cross file systems.
std::string TTableUpgrade::TempName(const std::string& extension) {
    if (TempTable.empty()) TempTable = Cursor.Directory.GetTempTableName();
    return Cursor.Directory.TableFileName(TempTable, extension);
}

void TTableUpgrade::ConvertRecord(int32_t slot, const uint8_t* older, uint8_t* stored, uint8_t* hash) {
    const int32_t size = Header.RecordSize;
    std::memset(stored, 0, static_cast<std::size_t>(size));
    std::memset(hash, 0, static_cast<std::size_t>(size));
    std::memcpy(stored, older, OlderPrefixSize);
    std::memcpy(hash, older, OlderPrefixSize);
    // A free slot keeps whatever its fields held; a value of it that cannot
    // be converted is dropped rather than refusing the table.
    const bool live = older[0] != RecordFree;
    if (live) {
        ++LiveRecords;
        HighestRecordID = std::max(HighestRecordID, LoadAt<int32_t>(older + 5));
    } else {
        // The older free chain is not trusted: the free slots are linked anew.
        StoreAt<int32_t>(stored + 1, LastFree);
        StoreAt<int32_t>(hash + 1, LastFree);
        LastFree = slot;
    }
    int32_t blobOrdinal = 0;
    for (const TOlderField& field : Fields) {
        const TFieldDesc& desc = field.Desc;
        const uint8_t* from = older + field.OlderOffset;
        uint8_t* to = stored + desc.Offset;
        uint8_t* hashed = hash + desc.Offset;
        switch (field.Move) {
            case TFieldMove::AutoInc:
                if (live) HighestAutoInc = std::max(HighestAutoInc, LoadAt<int32_t>(from));
                to[0] = hashed[0] = 1;
                std::memcpy(to + 1, from, desc.DataSize);
                std::memcpy(hashed + 1, from, desc.DataSize);
                break;
            case TFieldMove::Blob: {
                ++blobOrdinal;
                if (Version == Version300) {
                    std::memcpy(to, from, 9);
                    if (live && from[0] != 0 && LoadAt<int32_t>(from + 1) != 0) BlobChains.push_back(LoadAt<int32_t>(from + 1));
                    break;
                }
                bool valid = true;
                int32_t block = BlockOfOffset(LoadAt<int32_t>(from + 1), valid);
                if (!valid) {
                    if (live) Raise(VDB_FILECORRUPT);
                    block = 0;
                }
                const int32_t revision = Version == Version200
                                             ? LoadAt<int32_t>(from + 5)
                                             : (slot - 1) * BlobFieldCount + blobOrdinal;
                to[0] = block != 0 ? from[0] : 0;
                StoreAt<int32_t>(to + 1, block);
                StoreAt<int32_t>(to + 5, revision);
                if (live && block != 0 && to[0] != 0) BlobChains.push_back(block);
                break;
            }
            case TFieldMove::OlderBcd: {
                if (from[0] == 0) break;
                vdblb::TBcd bcd;
                bool converted = false;
                try {
                    converted = vdblb::CurrencyToBcd(desc.Scale, bcd, vdblb::OldBcdToCurrency(LoadAt<int64_t>(from + 1)));
                } catch (const EConvertError&) {
                }
                if (!converted) {
                    if (live) Raise(VDB_FILECORRUPT);
                    break;
                }
                to[0] = hashed[0] = from[0];
                std::memcpy(to + 1, &bcd, sizeof bcd);
                std::memcpy(hashed + 1, &bcd, sizeof bcd);
                break;
            }
            case TFieldMove::Copy:
                std::memcpy(to, from, static_cast<std::size_t>(desc.DataSize) + 1);
                std::memcpy(hashed, from, static_cast<std::size_t>(desc.DataSize) + 1);
                break;
        }
    }
    const TDigest digest = MD5OfBuffer(hash + RecordPrefixSize, static_cast<std::size_t>(size - RecordPrefixSize));
    std::memcpy(stored + OlderPrefixSize, digest.data(), digest.size());
    Encipher(stored, size);
}

void TTableUpgrade::WriteDataFile() {
    NewData = std::make_unique<TUpgradeFile>(Engine, TempName(Settings.TableDataExtension), InMemory);
    NewData->CreateNew();
    TUpgradeFile& file = *NewData;

    file.WriteAt(0, &Header, TableHeaderSize);
    std::vector<TFieldDesc> descs;
    descs.reserve(Fields.size());
    for (const TOlderField& field : Fields) descs.push_back(field.Desc);
    Encipher(reinterpret_cast<uint8_t*>(descs.data()), static_cast<int64_t>(descs.size()) * FieldDescSize);
    file.WriteAt(TableHeaderSize, descs.data(), static_cast<int64_t>(descs.size()) * FieldDescSize);
    Cursor.ReportStepProgress("Upgrading field definitions for " + Cursor.TableName(), 100);
    Cursor.Log("Field definitions of " + Cursor.TableName() + " upgraded to " + "latest table version " +
               CurrentVersionText);

    // Records in runs of slots, so that a large table is read and written in large pieces.
    const int32_t newSize = Header.RecordSize;
    const int32_t run = std::max<int32_t>(1, (1 << 20) / std::max(OlderRecordSize, newSize));
    const int64_t olderStart = OlderHeaderSize + static_cast<int64_t>(FieldCount) * DescLayout->Size;
    const int64_t newStart = TableHeaderSize + static_cast<int64_t>(FieldCount) * FieldDescSize;
    std::vector<uint8_t> olderRun, newRun, hash(static_cast<std::size_t>(newSize));
    TStepPercent progress(Cursor, "Upgrading records for " + Cursor.TableName());
    const auto corrupt = [this] { Raise(VDB_FILECORRUPT); };
    for (int32_t first = 1; first <= Slots; first += run) {
        const int32_t count = std::min(run, Slots - first + 1);
        olderRun.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(OlderRecordSize));
        newRun.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(newSize));
        OlderData->ReadAt(olderStart + static_cast<int64_t>(first - 1) * OlderRecordSize, olderRun.data(),
                          static_cast<int64_t>(olderRun.size()), corrupt);
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* older = olderRun.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(OlderRecordSize);
            if (Encrypted) Unscramble(older, static_cast<std::size_t>(OlderRecordSize));
            ConvertRecord(first + i, older, newRun.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(newSize),
                          hash.data());
            progress.Report(first + i, Slots);
        }
        file.WriteAt(newStart + static_cast<int64_t>(first - 1) * newSize, newRun.data(),
                     static_cast<int64_t>(newRun.size()));
    }
    progress.Finish();
    // The counters as the records have them.
    Header.RecordCount = LiveRecords;
    Header.FreeRecord = LastFree;
    // (Copies: the header's members are packed, not aligned for a reference.)
    const int32_t lastRecordID = Header.LastRecordID;
    const int32_t lastAutoInc = Header.LastAutoInc;
    Header.LastRecordID = std::max(lastRecordID, HighestRecordID);
    Header.LastAutoInc = std::max(lastAutoInc, HighestAutoInc);
    file.WriteAt(0, &Header, TableHeaderSize);
    Cursor.Log(std::to_string(Slots) + " records of " + Cursor.TableName() + " upgraded to " +
               "latest table version " + CurrentVersionText);
    file.Close();
}

// --- The new index file ----------------------------------------------------------------------------------

void TTableUpgrade::WriteIndexFile() {
    const TOlderIndexLayout& layout = *IndexLayout;
    const uint8_t* h = OlderIndexHeader.data();
    TIndexHeader header{};
    header.ChangeCount = LoadAt<int32_t>(h + OiChangeCount);
    header.Version = TableFormatVersion;
    std::memcpy(header.Signature, Engine.EngineSignatureDigest().data(), SignatureSize);
    header.FreePage = 0;
    header.NextPage = 1;
    header.SecondaryCount = static_cast<uint8_t>(SecondaryCount);

    std::vector<TIndexDesc> area(IndexSlotCount, EmptyIndexDesc());
    const std::string step = "Upgrading index definitions for " + Cursor.TableName();
    const bool ownPrimary = Version < Version108 || h[OiNoPrimaryIndex] != 1;
    for (int32_t k = 0; k <= SecondaryCount; ++k) {
        TIndexDesc& desc = area[static_cast<std::size_t>(k)];
        if (k == PrimaryIndex && !ownPrimary) {
            desc = DefaultPrimaryIndexDesc();
        } else {
            const uint8_t* d = h + OiDescriptors + k * layout.DescSize;
            desc.SetName(ShortText(d, OlderNameSlot));
            desc.Descending = d[layout.Descending];
            desc.CaseInsensitive = d[layout.CaseInsensitive];
            desc.Unique = d[layout.Unique];
            desc.Compression = layout.Compression >= 0 ? d[layout.Compression] : uint8_t{icNone};
            if (desc.Compression > icFull) desc.Compression = icNone;
            desc.FieldCount = d[layout.FieldCount];
            for (int32_t f = 0; f < desc.FieldCount; ++f) {
                desc.FieldNumbers[f] = LoadAt<uint16_t>(d + layout.FieldNumbers + 2 * f);
                desc.FieldDescending[f] = desc.Descending;
            }
        }
        Cursor.ReportStepProgress(step, (k + 1) * 100 / (SecondaryCount + 1));
    }
    TIndexDesc& text = area[TextIndex];
    text = DefaultTextIndexDesc();
    if (Version == Version300) {
        text.FieldCount = h[OiTextFieldCount];
        for (int32_t f = 0; f < text.FieldCount; ++f)
            text.FieldNumbers[f] = LoadAt<uint16_t>(h + OiTextFieldNumbers + 2 * f);
    }
    // Key sizes as the current format computes them from the new field
    // descriptors (the older ones are not trusted); a definition the
    // current format cannot hold refuses the table.
    std::vector<TFieldDesc> fields;
    for (const TOlderField& field : Fields) fields.push_back(field.Desc);
    Cursor.ValidateIndexDescs(UpgradeIndexPageSize, area.data(), SecondaryCount, fields.data(), FieldCount);

    NewIndex = std::make_unique<TUpgradeFile>(Engine, TempName(Settings.TableIndexExtension), InMemory);
    NewIndex->CreateNew();
    TUpgradeFile& file = *NewIndex;
    const auto writeHeader = [&] {
        TIndexHeader copy = header;
        Encipher(reinterpret_cast<uint8_t*>(&copy), TableHeaderSize);
        file.WriteAt(0, &copy, TableHeaderSize);
    };
    writeHeader();
    Encipher(reinterpret_cast<uint8_t*>(area.data()), IndexDescAreaSize);
    file.WriteAt(TableHeaderSize, area.data(), IndexDescAreaSize);
    Cursor.Log("Index definitions of " + Cursor.TableName() + " upgraded to " + "latest table version " +
               CurrentVersionText);

    // The text-index parameters: the older chain's pages in chain order
    // become pages 1, 2, 3, ..., their next links rewritten to those numbers
    // (an older chain need not run in file order). Each page is met at most
    // once; a chain that leaves the file or comes back on itself is a
    // damaged file.
    int32_t page = Version == Version300 ? LoadAt<int32_t>(h + OiTextParamChain) : 0;
    const int64_t olderPages = OlderIndex->Size / OlderIndexPageSize - 1;
    std::unordered_set<int32_t> seen;
    std::vector<uint8_t> image(OlderIndexPageSize);
    int32_t written = 0;
    const auto corrupt = [this] { Raise(VDB_INDEXCORRUPT); };
    while (page != 0) {
        if (page < 1 || page > olderPages || !seen.insert(page).second) corrupt();
        OlderIndex->ReadAt(static_cast<int64_t>(page) * OlderIndexPageSize, image.data(), OlderIndexPageSize,
                           corrupt);
        if (Encrypted) Unscramble(image.data(), image.size());
        page = LoadAt<int32_t>(image.data() + OlderTextIndexNextLinkAt);
        StoreAt<int32_t>(image.data() + OlderTextIndexNextLinkAt, page != 0 ? written + 2 : 0);
        Encipher(image.data(), OlderIndexPageSize);
        file.WriteAt(IndexPagesOffset + static_cast<int64_t>(written) * UpgradeIndexPageSize, image.data(),
                     OlderIndexPageSize);
        ++written;
    }
    if (written > 0) {
        header.DataRootPages[TextIndex] = 1;
        header.NextPage = written + 1;
        writeHeader();
    }
    file.Close();
}

// --- The new BLOB file -----------------------------------------------------------------------------------

void TTableUpgrade::ReadOlderBlock(int32_t block, std::vector<uint8_t>& image) {
    image.resize(static_cast<std::size_t>(OlderBlockSize));
    OlderBlob->ReadAt(OlderBlobHeaderSize + static_cast<int64_t>(block - 1) * OlderBlockSize, image.data(),
                      OlderBlockSize, [this] { Raise(VDB_MEMOCORRUPT); });
    if (Encrypted) {
        Unscramble(image.data(), BlockHeaderSize);
        Unscramble(image.data() + BlockHeaderSize, static_cast<std::size_t>(OlderBlockSize - BlockHeaderSize));
    }
}

void TTableUpgrade::WriteBlobFile() {
    TBlobHeader header{};
    header.ChangeCount = OlderBlobChangeCount;
    header.Version = TableFormatVersion;
    std::memcpy(header.Signature, Engine.EngineSignatureDigest().data(), SignatureSize);
    header.FreeBlock = OlderFreeBlock;
    header.NextBlock = OlderBlocks + 1;
    Cursor.Log("BLOB header of " + Cursor.TableName() + " upgraded to " + "latest table version " +
               CurrentVersionText);

    NewBlob = std::make_unique<TUpgradeFile>(Engine, TempName(Settings.TableBlobExtension), InMemory);
    NewBlob->CreateNew();
    TUpgradeFile& file = *NewBlob;
    const auto writeHeader = [&] {
        TBlobHeader copy = header;
        Encipher(reinterpret_cast<uint8_t*>(&copy), TableHeaderSize);
        file.WriteAt(0, &copy, TableHeaderSize);
    };
    writeHeader();

    const int32_t newSize = Header.BlobBlockSize;
    const int32_t olderRoom = OlderBlockSize - BlockHeaderSize;
    const auto corrupt = [this] { Raise(VDB_MEMOCORRUPT); };
    // The links and lengths of the converted blocks, for laying the chains out again.
    std::vector<int32_t> next(static_cast<std::size_t>(OlderBlocks) + 1, 0);
    std::vector<uint16_t> lengths(static_cast<std::size_t>(OlderBlocks) + 1, 0);
    std::vector<uint8_t> older;
    std::vector<uint8_t> block(static_cast<std::size_t>(newSize));
    TStepPercent progress(Cursor, "Upgrading BLOB blocks for " + Cursor.TableName());
    // One block converted and written; a block of the free chain takes the free mark.
    const auto convert = [&](int32_t b, bool free) {
        ReadOlderBlock(b, older);
        TBlockHeader blockHeader;
        std::memcpy(&blockHeader, older.data(), BlockHeaderSize);
        if (blockHeader.DataLength > olderRoom) corrupt();
        if (Version < Version300) {
            bool valid = true;
            blockHeader.PriorBlock = BlockOfOffset(blockHeader.PriorBlock, valid);
            blockHeader.NextBlock = BlockOfOffset(blockHeader.NextBlock, valid);
            if (!valid) corrupt();
        } else if (blockHeader.PriorBlock < 0 || blockHeader.PriorBlock > OlderBlocks || blockHeader.NextBlock < 0 ||
                   blockHeader.NextBlock > OlderBlocks) {
            corrupt();
        }
        next[static_cast<std::size_t>(b)] = blockHeader.NextBlock;
        lengths[static_cast<std::size_t>(b)] = blockHeader.DataLength;
        if (free) blockHeader.PriorBlock = FreeBlockMark;
        std::fill(block.begin(), block.end(), uint8_t{0});
        std::memcpy(block.data(), &blockHeader, BlockHeaderSize);
        std::memcpy(block.data() + BlockHeaderSize, older.data() + BlockHeaderSize, static_cast<std::size_t>(olderRoom));
        Encipher(block.data(), newSize);
        file.WriteAt(TableHeaderSize + static_cast<int64_t>(b - 1) * newSize, block.data(), newSize);
    };
    for (int32_t b = 1; b <= OlderBlocks; ++b) {
        convert(b, false);
        progress.Report(b, OlderBlocks);
    }
    std::vector<bool> freed(next.size(), false);
    for (int32_t b = header.FreeBlock; b >= 1 && b <= OlderBlocks && !freed[static_cast<std::size_t>(b)];
         b = next[static_cast<std::size_t>(b)]) {
        freed[static_cast<std::size_t>(b)] = true;
        convert(b, true);
    }
    if (newSize != OlderBlockSize) {
        RelayBlobChains(next, lengths, header);
        writeHeader();
    }
    progress.Finish();
    Cursor.Log(std::to_string(OlderBlocks) + " BLOB blocks of " + Cursor.TableName() + " upgraded to " +
               "latest table version " + CurrentVersionText);
    file.Close();
}

void TTableUpgrade::RelayBlobChains(const std::vector<int32_t>& next, const std::vector<uint16_t>& lengths,
                                    TBlobHeader& header) {
    const int32_t newSize = Header.BlobBlockSize;
    const auto newRoom = static_cast<std::size_t>(newSize - BlockHeaderSize);
    TUpgradeFile& file = *NewBlob;
    // A block belongs to the first value that reaches it. A chain that leaves
    // the file, comes back on itself or runs into another value's blocks is
    // left as it was written, for the closing repair to report and cut.
    std::vector<bool> held(next.size(), false);
    // The blocks of the free chain are no value's, whatever a record says.
    for (int32_t b = header.FreeBlock; b >= 1 && b <= OlderBlocks && !held[static_cast<std::size_t>(b)];
         b = next[static_cast<std::size_t>(b)])
        held[static_cast<std::size_t>(b)] = true;
    std::vector<int32_t> chain;
    std::vector<TBlockHeader> headers;
    std::vector<uint8_t> value, older, block(static_cast<std::size_t>(newSize));
    int32_t freeHead = header.FreeBlock;
    for (const int32_t first : BlobChains) {
        chain.clear();
        bool whole = true;
        for (int32_t b = first; b != 0; b = next[static_cast<std::size_t>(b)]) {
            if (b < 1 || b > OlderBlocks || held[static_cast<std::size_t>(b)]) {
                whole = false;
                break;
            }
            held[static_cast<std::size_t>(b)] = true;
            chain.push_back(b);
        }
        if (!whole || chain.size() < 2) continue;
        value.clear();
        headers.clear();
        for (const int32_t b : chain) {
            ReadOlderBlock(b, older);
            TBlockHeader blockHeader;
            std::memcpy(&blockHeader, older.data(), BlockHeaderSize);
            headers.push_back(blockHeader);
            const auto length = static_cast<std::ptrdiff_t>(lengths[static_cast<std::size_t>(b)]);
            value.insert(value.end(), older.begin() + BlockHeaderSize, older.begin() + BlockHeaderSize + length);
        }
        // Fewer blocks may now hold the value: the ones left over go onto the free chain.
        const std::size_t needed = std::max<std::size_t>(1, (value.size() + newRoom - 1) / newRoom);
        for (std::size_t j = 0; j < chain.size(); ++j) {
            TBlockHeader blockHeader = headers[j];
            std::fill(block.begin(), block.end(), uint8_t{0});
            if (j < needed) {
                const std::size_t from = j * newRoom;
                const std::size_t length = std::min(newRoom, value.size() - from);
                blockHeader.PriorBlock = j > 0 ? chain[j - 1] : 0;
                blockHeader.NextBlock = j + 1 < needed ? chain[j + 1] : 0;
                blockHeader.DataLength = static_cast<uint16_t>(length);
                std::memcpy(block.data() + BlockHeaderSize, value.data() + from, length);
            } else {
                blockHeader.PriorBlock = FreeBlockMark;
                blockHeader.NextBlock = freeHead;
                blockHeader.DataLength = 0;
                blockHeader.BlobSize = 0;
                freeHead = chain[j];
            }
            std::memcpy(block.data(), &blockHeader, BlockHeaderSize);
            Encipher(block.data(), newSize);
            file.WriteAt(TableHeaderSize + static_cast<int64_t>(chain[j] - 1) * newSize, block.data(), newSize);
        }
    }
    header.FreeBlock = freeHead;
}

// --- Replacing the files ---------------------------------------------------------------------------------

void TTableUpgrade::ReplaceFiles() {
    for (TUpgradeFile* older : {OlderData.get(), OlderIndex.get(), OlderBlob.get()})
        if (older != nullptr) older->Close();
    Cursor.Directory.ReplaceTable(Cursor.TableName(), Cursor.Directory, TempTable, true);
    for (TUpgradeFile* made : {NewData.get(), NewIndex.get(), NewBlob.get()})
        if (made != nullptr) made->Created = false;
}

// The older files, now under the backup names, move to the upgrade names
// (an older upgrade's copies give way).
void TTableUpgrade::KeepOlderFiles() {
    const std::string& name = Cursor.TableName();
    const std::pair<const std::string*, const std::string*> parts[] = {
        {&Settings.TableDataBackupExtension, &Settings.TableDataUpgradeExtension},
        {&Settings.TableIndexBackupExtension, &Settings.TableIndexUpgradeExtension},
        {&Settings.TableBlobBackupExtension, &Settings.TableBlobUpgradeExtension}};
    const auto check = [&](int32_t result, const std::string& file) {
        if (result < 0) Engine.RaiseError(static_cast<uint32_t>(-result), {.TableName = file});
    };
    for (const auto& [backupExtension, upgradeExtension] : parts) {
        const std::string backup = Cursor.Directory.TableFileName(name, *backupExtension);
        const std::string kept = Cursor.Directory.TableFileName(name, *upgradeExtension);
        if (!Engine.FileExists(backup, InMemory)) continue;
        if (Engine.FileExists(kept, InMemory)) check(Engine.DeleteFile(kept, InMemory), kept);
        check(Engine.RenameFile(backup, InMemory, kept), kept);
    }
}

void TTableUpgrade::PutOlderFilesBack() noexcept {
    try {
        TDataDirectory& directory = Cursor.Directory;
        const std::string older = directory.GetTempTableName();
        const std::pair<const std::string*, const std::string*> parts[] = {
            {&Settings.TableDataBackupExtension, &Settings.TableDataExtension},
            {&Settings.TableIndexBackupExtension, &Settings.TableIndexExtension},
            {&Settings.TableBlobBackupExtension, &Settings.TableBlobExtension}};
        for (const auto& [backupExtension, extension] : parts) {
            const std::string backup = directory.TableFileName(Cursor.TableName(), *backupExtension);
            if (Engine.FileExists(backup, InMemory))
                Engine.RenameFile(backup, InMemory, directory.TableFileName(older, *extension));
        }
        directory.ReplaceTable(Cursor.TableName(), directory, older, false);
    } catch (...) {
        // The older files stay where they are, under names of their own.
    }
}

// --- The whole upgrade -----------------------------------------------------------------------------------

bool TTableUpgrade::Convert() {
    TDataDirectory& directory = Cursor.Directory;
    const std::string& name = Cursor.TableName();
    const bool temporary = Cursor.TemporaryTable;
    DataName = directory.TableFileName(name, temporary ? Settings.TableDataTempExtension : Settings.TableDataExtension);
    IndexName =
        directory.TableFileName(name, temporary ? Settings.TableIndexTempExtension : Settings.TableIndexExtension);
    BlobName = directory.TableFileName(name, temporary ? Settings.TableBlobTempExtension : Settings.TableBlobExtension);

    // The version byte first, read without taking the file from anyone: a
    // current table is left as it is, in use or not.
    {
        TUpgradeFile probe(Engine, DataName, InMemory);
        probe.File.ReadOnly = true;
        probe.File.Open();
        probe.Size = probe.File.GetSize();
        uint8_t start[OhVersion + 1];
        probe.ReadAt(0, start, sizeof start, [this] { Raise(VDB_HEADERCORRUPT); });
        Version = start[OhVersion];
    }
    if (Version == TableFormatVersion) {
        Cursor.Log(name + " is already at the highest " + "table version of " + CurrentVersionText +
                   ", upgrade aborted");
        return false;
    }
    if (Version > TableFormatVersion) {
        Cursor.Log(name + " is already at a higher " + "table version then the current engine version" +
                   ", upgrade aborted");
        return false;
    }
    Cursor.Log("Upgrade of table " + name + " to version " + CurrentVersionText + " started at " +
               DateTimeToStr(Now()));

    OlderData = std::make_unique<TUpgradeFile>(Engine, DataName, InMemory);
    OlderData->OpenOlder();
    ReadOlderHeader();
    if (Encrypted) FindPassword();

    // The new header from the older one.
    const uint8_t* h = OlderHeader.data();
    Header.ChangeCount = LoadAt<int32_t>(h + OhChangeCount);
    Header.Version = TableFormatVersion;
    std::memcpy(Header.Signature, Engine.EngineSignatureDigest().data(), SignatureSize);
    Header.FreeRecord = LoadAt<int32_t>(h + OhFreeRecord);
    Header.NextRecord = Slots + 1;
    Header.LastRecordID = Header.LastAutoInc = LoadAt<int32_t>(h + OhLastAutoInc);
    Header.RecordCount = 0;
    Header.FieldCount = static_cast<uint16_t>(FieldCount);
    Header.BlobFieldCount = static_cast<uint16_t>(BlobFieldCount);
    Header.BlobBlockSize = BlobFieldCount > 0 ? static_cast<int32_t>(vdblb::RoundUpToMultiple(OlderBlockSize, 8))
                                              : TTableDefinition{}.BlobBlockSize;
    Header.LastBlobRevision = Version >= Version200 ? LoadAt<int32_t>(h + OhLastBlobRevision) : BlobFieldCount * Slots;
    Header.IndexPageSize = UpgradeIndexPageSize;
    std::memcpy(&Header.LastUpdated, h + OhLastUpdated, sizeof Header.LastUpdated);
    uint8_t description[OhDescriptionSlot];
    std::memcpy(description, h + OhDescription, OhDescriptionSlot);
    if (Encrypted) UnscrambleText(description, OhDescriptionSlot);
    SetShortText(Header.Description, sizeof Header.Description, ShortText(description, OhDescriptionSlot));
    Header.Encrypted = Encrypted ? 1 : 0;
    if (Password != nullptr) {
        TDigest check = Password->PasswordDigest();
        Encipher(check.data(), static_cast<int64_t>(check.size()));
        std::memcpy(Header.PasswordCheck, check.data(), check.size());
    }
    Header.LocaleID = static_cast<int32_t>(static_cast<uint32_t>(LoadAt<uint16_t>(h + OhLanguage)) |
                                           static_cast<uint32_t>(LoadAt<uint16_t>(h + OhSortId)) << 16);
    Header.UserMajorVersion = LoadAt<uint16_t>(h + OhUserMajor);
    Header.UserMinorVersion = LoadAt<uint16_t>(h + OhUserMinor);

    ReadOlderDescriptors();
    if (Engine.FileExists(IndexName, InMemory)) {
        OlderIndex = std::make_unique<TUpgradeFile>(Engine, IndexName, InMemory);
        OlderIndex->OpenOlder();
        ReadOlderIndexHeader();
    }
    if (BlobFieldCount > 0) {
        OlderBlob = std::make_unique<TUpgradeFile>(Engine, BlobName, InMemory);
        OlderBlob->OpenOlder();
        ReadOlderBlobHeader();
    }

    // The new files, all three whole before any takes the table's name.
    try {
        WriteDataFile();
        if (OlderIndex) WriteIndexFile();
        if (OlderBlob) WriteBlobFile();
        ReplaceFiles();
    } catch (...) {
        for (auto* made : {NewData.get(), NewIndex.get(), NewBlob.get()})
            if (made != nullptr) made->Discard();
        throw;
    }
    return true;
}

void TTableUpgrade::Finish() {
    KeepOlderFiles();
    Cursor.Log("Upgrade of table " + Cursor.TableName() + " to version " + CurrentVersionText + " completed at " +
               DateTimeToStr(Now()));
}

}  // namespace

// --- The cursor's operations -----------------------------------------------------------------------------

void TDataCursor::UpgradeTable() {
    CommitPendingTransaction();
    CheckClosed();
    CheckExclusive();
    CheckNotReadOnly();
    // The handlers serve this one operation, whatever its end.
    struct TClearHandlers {
        TDataCursor& Cursor;
        ~TClearHandlers() {
            Cursor.SetLogHandler(nullptr, nullptr);
            Cursor.SetStepProgressHandler(nullptr, nullptr);
        }
    } clear{*this};
    Backend_->UpgradeTable();
}

// The converted table ends with a repair in upgrade mode, every index rebuilt
// from the records: a record that breaks a unique index is removed there
// (the older files keep it), and a failure puts the older table back.
void TLocalCursor::UpgradeTable() {
    TTableUpgrade upgrade(Cursor);
    if (!upgrade.Convert()) return;
    try {
        RepairTable({.UpgradeMode = true, .ForceIndexRebuild = true});
    } catch (...) {
        upgrade.PutOlderFilesBack();
        throw;
    }
    upgrade.Finish();
}

void TDataCursor::UpgradeConstraintText(const std::string& text, uint8_t dataType, std::string& result) {
    result = text;
    if (text.empty()) return;
    TDateTime value = 0;
    switch (dataType) {
        case TYPE_DATE:
            if (SameText(text, "DATE"))
                result = "CURRENT_DATE";
            else if (TryStrToDate(text, value))
                result = vdblb::FormatAnsiDate(value);
            break;
        case TYPE_TIME:
            if (SameText(text, "TIME"))
                result = "CURRENT_TIME";
            else if (TryStrToTime(text, value))
                result = vdblb::FormatAnsiTime(1, value);
            break;
        case TYPE_TIMESTAMP:
            if (SameText(text, "NOW"))
                result = "CURRENT_TIMESTAMP";
            else if (SameText(text, "DATE"))
                result = "CURRENT_DATE";
            else if (SameText(text, "TIME"))
                result = "CURRENT_TIME";
            else if (TryStrToDateTime(text, value))
                result = vdblb::FormatAnsiDateTime(1, value);
            else if (TryStrToDate(text, value))
                result = vdblb::FormatAnsiDate(value);
            else if (TryStrToTime(text, value))
                result = vdblb::FormatAnsiTime(1, value);
            break;
        case TYPE_FLOAT: {
            double number = 0;
            if (TryStrToFloat(text, number)) result = vdblb::FormatAnsiFloat(number);
            break;
        }
        case TYPE_BCD: {
            TCurrency currency;
            if (TryStrToCurr(text, currency)) result = vdblb::FormatAnsiCurrency(currency.Value);
            break;
        }
        default: break;  // strings, booleans, integers and bytes keep their text
    }
}

}  // namespace vesora

// Index keys: building, comparing and filling them.
#include "engine/tables/key_layout.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/core/data_table.h"
#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// Encodes records into index keys whose order can be tested without decoding them, and completes
// partial keys into range bounds. Assign derives the field positions and the ordering flags from
// an index descriptor; Build, the comparisons, the length methods and the fills then work from
// those positions, so a layout must be assigned before keys are handled. Lengths inside a text
// field count characters, and ByteOffset turns them into bytes where the fills need a real
// position. The text index holds no field entries and takes a branch of its own.
constexpr int32_t TieBreakSize = 4;
// The text index: null byte and field number, the word, the RecordID.
constexpr int32_t TextWordStart = 3;
// The word fills bytes 3 to 63, which puts the RecordID at offset 3 + 61 = 64.
constexpr int32_t TextWordSize = 61;
constexpr int32_t TextRecordIDStart = TextWordStart + TextWordSize;

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int CompareRaw(const uint8_t* a, const uint8_t* b, int32_t count, bool descending) {
    // Callers pass remainders such as n - FieldsSize_, which are zero or negative when the length
    // ends before the tie-break; those compare as equal.
    if (count <= 0) return 0;
    const int result = Sign(std::memcmp(a, b, static_cast<std::size_t>(count)));
    return descending ? -result : result;
}

// A text of a key field: up to its first zero byte within the field.
std::string_view FieldText(const uint8_t* value, int32_t size) {
    const auto* text = reinterpret_cast<const char*>(value);
    // A text that fills its field has no zero byte, so the search for the end must stop at the
    // field size.
    return {text, strnlen(text, static_cast<std::size_t>(size))};
}

// The first `characters` characters of a text (all of it when shorter).
std::string_view LeadingCharacters(std::string_view text, int32_t characters) {
    return text.substr(0, Utf8Offset(text, static_cast<std::size_t>(characters)));
}

}  // namespace

void TKeyLayout::Clear() {
    Number = NoIndex;
    KeySize_ = FieldsSize_ = 0;
    Unique_ = CaseInsensitive_ = Uncounted_ = ByteOrdered_ = false;
    Locale = 0;
    Fields.clear();
}

void TKeyLayout::Assign(int32_t number, const TIndexDesc& desc, const TDataTable& table, uint32_t localeId) {
    // Fields is appended to below, so a layout assigned a second time has to start empty.
    Clear();
    Number = number;
    Locale = localeId;
    KeySize_ = desc.KeySize;
    Unique_ = desc.Unique != 0;
    CaseInsensitive_ = desc.CaseInsensitive != 0;
    Uncounted_ = desc.Uncounted != 0;
    // The checks below count on this call not returning: right after one of them, stored is
    // dereferenced.
    auto corrupt = [&] { table.RaiseTableError(VDB_INDEXCORRUPT); };
    if (number == TextIndex) {
        if (KeySize_ != TextIndexKeySize) corrupt();
        // Fields stays empty and ByteOrdered_ false for the text index, so FieldCount() is 0 and
        // the methods must test IsTextIndex() before they walk the fields.
        FieldsSize_ = TextRecordIDStart;
        return;
    }
    int32_t start = 0;
    for (int32_t i = 0; i < desc.FieldCount && i < MaxKeyFields; ++i) {
        const uint16_t fieldNo = desc.FieldNumbers[i];
        // A zero field number ends the list before FieldCount is reached.
        if (fieldNo == 0) break;
        TKeyField field;
        field.FieldNo = fieldNo;
        field.Start = start;
        field.Descending = desc.FieldDescending[i] != 0;
        // The system fields lie in the record's head: the RecordID in bytes 5 to 8, the 16-byte
        // hash from byte 9. They have no null byte there, so RecordOffset points at the value
        // itself.
        if (fieldNo == RecordIDKeyField || fieldNo == RecordHashKeyField) {
            const bool id = fieldNo == RecordIDKeyField;
            field.System = true;
            field.DataType = id ? TYPE_INTEGER : TYPE_BYTES;
            field.DataSize = id ? 4 : 16;
            field.RecordOffset = id ? 5 : 9;
        } else {
            const TFieldDesc* stored = table.FindFieldDesc(fieldNo);
            if (stored == nullptr || stored->DataType == TYPE_BLOB) corrupt();
            field.DataType = stored->DataType;
            field.DataSize = stored->DataSize;
            field.RecordOffset = stored->Offset;
            // The null byte and the value must both lie inside the record, or Build would read
            // past its end. With offset 25 and size 10 the field ends at 25 + 1 + 10 = 36, so a
            // record of 35 bytes is refused.
            if (field.RecordOffset + 1 + field.DataSize > table.GetRecordSize()) corrupt();
        }
        field.Text = field.DataType == TYPE_STRING;
        field.Size = vdben::FieldKeySize(field.DataType, field.DataSize);
        // The extra byte is the null byte. Two fields with 4 and 21 value bytes start at 0 and 5
        // and give a FieldsSize_ of 27; a non-unique index must then declare a key size of 31.
        start += field.Size + 1;
        Fields.push_back(field);
    }
    FieldsSize_ = start;
    if (Fields.empty() || start + (Unique_ ? 0 : TieBreakSize) != KeySize_ || KeySize_ > MaxKeySize) corrupt();
    // Each field's null byte, its value and the tie-break then compare
    // byte by byte, one after the other: as one run of bytes.
    ByteOrdered_ = std::none_of(Fields.begin(), Fields.end(),
                                [](const TKeyField& field) { return field.Text || field.Descending; });
}

const TKeyField* TKeyLayout::FindField(uint16_t fieldNo) const {
    for (const TKeyField& field : Fields)
        if (field.FieldNo == fieldNo) return &field;
    return nullptr;
}

// --- Building -----------------------------------------------------------------------------------------

void TKeyLayout::Build(const uint8_t* record, uint8_t* key) const {
    // A NULL field is skipped in the loop and relies on this zeroing for both its null byte and
    // its value. It also gives two NULLs identical bytes, so they compare as equal.
    std::memset(key, 0, static_cast<std::size_t>(KeySize_));
    uint8_t value[MaxValueBufferSize + 8];
    for (const TKeyField& field : Fields) {
        uint8_t* at = key + field.Start;
        if (field.System) {
            // The record has no null byte for a system field but the key does, and it has to be 1
            // like that of any field with a value.
            at[0] = 1;
            std::memcpy(value, record + field.RecordOffset, field.DataSize);
        } else {
            if (record[field.RecordOffset] == 0) continue;  // NULL: zero bytes
            at[0] = 1;
            std::memcpy(value, record + field.RecordOffset + 1, field.DataSize);
        }
        // The encoder upper-cases a text in place: it works on the copy.
        vdben::EncodeFieldKey(field.DataType, field.DataSize, value, at, Locale, CaseInsensitive_);
    }
    // Records with equal field values are told apart by their RecordID, encoded behind the last
    // field. The copy into id is needed because offset 5 is not aligned for an integer.
    if (!Unique_) {
        int32_t id = 0;
        std::memcpy(&id, record + 5, 4);
        vdblb::EncodeIntegerKey(id, key + FieldsSize_);
    }
}

bool TKeyLayout::SameKeyBytes(const uint8_t* a, const uint8_t* b) const {
    // False does not prove that the keys differ. Under a case-insensitive index "abc" and "ABC"
    // differ as record bytes and still give the same key, so a caller has to build the keys to
    // know.
    if (IsTextIndex() || Fields.empty()) return false;
    for (const TKeyField& field : Fields) {
        // A field's null flag, then its value.
        const int32_t size = field.System ? field.DataSize : field.DataSize + 1;
        if (std::memcmp(a + field.RecordOffset, b + field.RecordOffset, static_cast<std::size_t>(size)) != 0)
            return false;
    }
    // The tie-break: the RecordID.
    return Unique_ || std::memcmp(a + 5, b + 5, 4) == 0;
}

// --- Comparing ----------------------------------------------------------------------------------------

int TKeyLayout::CompareText(const uint8_t* a, const uint8_t* b, int32_t size, int32_t characters) const {
    std::string_view first = FieldText(a, size);
    std::string_view second = FieldText(b, size);
    // Both texts are cut to the same number of characters, not bytes; a negative count leaves them
    // whole.
    if (characters >= 0) {
        first = LeadingCharacters(first, characters);
        second = LeadingCharacters(second, characters);
    }
    return CompareTexts(first, second);
}

// Two texts cut at their zero byte.
int TKeyLayout::CompareTexts(std::string_view a, std::string_view b) const {
    // Locale 0: byte order, a text's end reading as a zero byte.
    if (Locale == 0) return Sign(a.compare(b));
    return vdblb::CompareTextsByLocale(Locale, a, b, CaseInsensitive_);
}

// units: the field's value bytes (or characters of a text) to compare; -1 for all.
int TKeyLayout::CompareField(const TKeyField& field, const uint8_t* a, const uint8_t* b, int32_t units) const {
    // The null byte decides before the value: NULL (0) sorts below a value (1), and above it in a
    // descending field.
    if (a[0] != b[0]) return field.Descending ? (a[0] < b[0] ? 1 : -1) : (a[0] < b[0] ? -1 : 1);
    // The length ended right after the null byte, so two fields that both hold a value count as
    // equal here.
    if (units == 0) return 0;
    if (!field.Text) return CompareRaw(a + 1, b + 1, units < 0 ? field.Size : std::min(units, field.Size),
                                       field.Descending);
    const int result = CompareText(a + 1, b + 1, field.Size, units);
    return field.Descending ? -result : result;
}

int TKeyLayout::CompareTextIndex(const uint8_t* a, const uint8_t* b) const {
    // The null byte and field number come first, which keeps the words of one table field
    // together; equal words are then ordered by RecordID.
    if (const int head = CompareRaw(a, b, TextWordStart, false)) return head;
    if (const int word = CompareText(a + TextWordStart, b + TextWordStart, TextWordSize, -1)) return word;
    return CompareRaw(a + TextRecordIDStart, b + TextRecordIDStart, KeySize_ - TextRecordIDStart, false);
}

int TKeyLayout::Compare(const uint8_t* a, const uint8_t* b, int32_t n) const {
    // The length n is not used for the text index: its keys compare over the whole key size.
    if (IsTextIndex()) return CompareTextIndex(a, b);
    n = std::min(n, KeySize_);
    // Without text fields a length is a plain byte count, so one comparison over n bytes gives the
    // same result as the walk below.
    if (ByteOrdered_) return CompareRaw(a, b, n, false);
    for (const TKeyField& field : Fields) {
        if (n <= field.Start) return 0;
        const int32_t end = field.Start + 1 + field.Size;
        // With fields at 0 (4 value bytes) and 5 (a text of 21), n = 9 takes the first field
        // whole, as it ends at 5, and 9 - 5 - 1 = 3 characters of the second.
        const int32_t units = n >= end ? -1 : n - field.Start - 1;
        if (const int result = CompareField(field, a + field.Start, b + field.Start, units)) return result;
        if (n < end) return 0;
    }
    // The tie-break, or whatever lies beyond the fields, in plain byte order.
    return CompareRaw(a + FieldsSize_, b + FieldsSize_, n - FieldsSize_, false);
}

void TKeyLayout::Prepare(const uint8_t* key, int32_t n, TSought& sought) const {
    // Just the pointer is kept, so the key must outlive the sought entry and stay unchanged while
    // it is in use.
    sought.Key = key;
    sought.Length = std::min(n, KeySize_);
    // Byte-ordered keys measure nothing; the text index keeps its own layout.
    sought.Measured = !IsTextIndex() && !ByteOrdered_ && Fields.size() <= MeasuredFields;
    // TextSizes is left as it was here; CompareSought goes to Compare before it would read it.
    if (!sought.Measured) return;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const TKeyField& field = Fields[i];
        // A text cut by the key length compares by its leading characters.
        const bool whole = field.Text && sought.Length >= field.Start + 1 + field.Size;
        sought.TextSizes[i] =
            whole ? static_cast<int16_t>(FieldText(key + field.Start + 1, field.Size).size()) : int16_t{-1};
    }
}

int TKeyLayout::CompareSought(const uint8_t* a, const TSought& sought) const {
    const uint8_t* b = sought.Key;
    const int32_t n = sought.Length;
    if (!sought.Measured) return Compare(a, b, n);
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const TKeyField& field = Fields[i];
        if (n <= field.Start) return 0;
        const int32_t end = field.Start + 1 + field.Size;
        const uint8_t* x = a + field.Start;
        const uint8_t* y = b + field.Start;
        // A size of zero or more implies that the length covers the whole field, so the texts
        // compare uncut. The entry's text is still measured on each call; the saving is on the
        // sought key.
        if (const int32_t size = sought.TextSizes[i]; size >= 0) {
            if (x[0] != y[0]) return field.Descending ? (x[0] < y[0] ? 1 : -1) : (x[0] < y[0] ? -1 : 1);
            const std::string_view text(reinterpret_cast<const char*>(y + 1), static_cast<std::size_t>(size));
            const int result = CompareTexts(FieldText(x + 1, field.Size), text);
            if (result != 0) return field.Descending ? -result : result;
        } else {
            const int32_t units = n >= end ? -1 : n - field.Start - 1;
            if (const int result = CompareField(field, x, y, units)) return result;
        }
        if (n < end) return 0;
    }
    return CompareRaw(a + FieldsSize_, b + FieldsSize_, n - FieldsSize_, false);
}

// --- Lengths ------------------------------------------------------------------------------------------

int32_t TKeyLayout::FieldsLength(int32_t count) const {
    // The text index has one searchable part, so a positive count gives the 64 bytes before the
    // RecordID.
    if (IsTextIndex()) return count > 0 ? TextRecordIDStart : 0;
    count = std::clamp(count, 0, FieldCount());
    // A field's Start equals the size of the fields before it: with starts 0 and 5, a count of 1
    // gives 5.
    return count == FieldCount() ? FieldsSize_ : Fields[static_cast<std::size_t>(count)].Start;
}

int32_t TKeyLayout::PartialLength(int32_t fields, int32_t partialLength) const {
    // The added one matches ByteOffset, which reads a text index length as the word's characters
    // plus one.
    if (IsTextIndex()) return partialLength > 0 ? partialLength + 1 : KeySize_;
    if (fields < 0 || fields > FieldCount() || (fields == 0 && partialLength <= 0)) fields = FieldCount();
    int32_t length = FieldsLength(fields);
    // The added one is the next field's null byte. One whole field ending at 5 and 3 characters of
    // the next give 5 + 3 + 1 = 9. After the last field there is nothing to cut, so the partial
    // length is ignored.
    if (partialLength > 0 && fields < FieldCount()) length += partialLength + 1;
    return length;
}

int32_t TKeyLayout::ByteOffset(const uint8_t* key, int32_t n) const {
    if (IsTextIndex()) {
        // n counts the word's characters plus one.
        if (n <= 1) return TextWordStart;
        const std::string_view word = FieldText(key + TextWordStart, TextWordSize);
        const auto characters = static_cast<std::size_t>(n - 1);
        // A word shorter than asked is taken with its terminator, capped at the word area. For
        // "cat", n = 3 asks for 2 characters and gives 3 + 2 = 5; n = 6 asks for 5 and gives 3 + 4
        // = 7.
        const std::size_t offset = Utf8Length(word) < characters ? std::min<std::size_t>(word.size() + 1, TextWordSize)
                                                                  : Utf8Offset(word, characters);
        return TextWordStart + static_cast<int32_t>(offset);
    }
    for (const TKeyField& field : Fields) {
        const int32_t end = field.Start + 1 + field.Size;
        if (n >= end) continue;
        // Up to the null byte, or inside a field that is no text, the length already is a byte
        // offset.
        if (n <= field.Start + 1 || !field.Text) return std::max(n, 0);
        // Within a text: after that many characters; a text that has fewer
        // is whole, its terminator included.
        const std::string_view text = FieldText(key + field.Start + 1, field.Size);
        const auto characters = static_cast<std::size_t>(n - field.Start - 1);
        const std::size_t offset =
            Utf8Length(text) < characters ? std::min<std::size_t>(text.size() + 1, field.Size) : Utf8Offset(text, characters);
        return field.Start + 1 + static_cast<int32_t>(offset);
    }
    return std::min(n, KeySize_);
}

// --- Fills --------------------------------------------------------------------------------------------

uint8_t TKeyLayout::MinFill(const TKeyField& field) const {
    // Comparison is reversed in a descending field, so the highest byte gives its lowest position;
    // MaxFill mirrors this.
    const bool lowest = !field.Descending;
    return lowest ? vdblb::LowestKeyChar : vdblb::HighestKeyChar;
}

uint8_t TKeyLayout::MaxFill(const TKeyField& field) const {
    const bool highest = !field.Descending;
    return highest ? vdblb::HighestKeyChar : vdblb::LowestKeyChar;
}

void TKeyLayout::Fill(uint8_t* key, int32_t n, bool highest) const {
    const uint8_t after = highest ? 0xFF : 0x00;
    if (IsTextIndex()) {
        const int32_t from = n >= TextWordStart + TextWordSize ? TextRecordIDStart : ByteOffset(key, n);
        if (from < TextRecordIDStart) {
            const uint8_t word = highest ? vdblb::HighestKeyChar : vdblb::LowestKeyChar;
            std::memset(key + from, word, static_cast<std::size_t>(TextRecordIDStart - from));
        }
        std::memset(key + TextRecordIDStart, after, static_cast<std::size_t>(KeySize_ - TextRecordIDStart));
        return;
    }
    for (const TKeyField& field : Fields) {
        const int32_t end = field.Start + 1 + field.Size;
        if (end <= n) continue;
        // A field that starts at or after n is filled from its null byte on. For the field n ends
        // in, "abc" at Start 5 with n = 9 is filled from byte 9 and so becomes a prefix, while the
        // shorter "ab" keeps its terminator and stays an exact value.
        const int32_t from = field.Start >= n ? field.Start : ByteOffset(key, n);
        const uint8_t fill = highest ? MaxFill(field) : MinFill(field);
        std::memset(key + from, fill, static_cast<std::size_t>(end - from));
    }
    // Tie-break bytes that n already covers are kept. Their fill ignores field direction, since
    // the tie-break compares ascending.
    const int32_t from = std::max(FieldsSize_, n);
    if (from < KeySize_) std::memset(key + from, after, static_cast<std::size_t>(KeySize_ - from));
}

void TKeyLayout::FillMin(uint8_t* key, int32_t n) const { Fill(key, n, false); }

void TKeyLayout::FillMax(uint8_t* key, int32_t n) const { Fill(key, n, true); }

void TKeyLayout::MakeMin(uint8_t* key) const {
    if (IsTextIndex()) {
        Fill(key, 0, false);
        // Fill with length 0 starts at the word, so the null byte and field number have to be set
        // separately; MakeMax does the same.
        std::memset(key, 0x00, TextWordStart);
        return;
    }
    std::memset(key, 0, static_cast<std::size_t>(KeySize_));
    for (const TKeyField& field : Fields) {
        // A real flag is written here, unlike in Fill, which spreads the fill byte over it. In a
        // descending field values come before NULL, so the smallest key carries 1.
        key[field.Start] = field.Descending ? 1 : 0;
        std::memset(key + field.Start + 1, MinFill(field), static_cast<std::size_t>(field.Size));
    }
}

void TKeyLayout::MakeMax(uint8_t* key) const {
    if (IsTextIndex()) {
        Fill(key, 0, true);
        std::memset(key, 0xFF, TextWordStart);
        return;
    }
    // This leaves 0xFF in the tie-break, which the loop does not touch.
    std::memset(key, 0xFF, static_cast<std::size_t>(KeySize_));
    for (const TKeyField& field : Fields) {
        key[field.Start] = field.Descending ? 0 : 1;
        std::memset(key + field.Start + 1, MaxFill(field), static_cast<std::size_t>(field.Size));
    }
}

}  // namespace vesora

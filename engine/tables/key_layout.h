// The keys of one index of a table: where each key field lies in a key, how
// a record's key is built, how two keys compare, and the lowest and highest
// keys a range can be completed with. A key is, per key field, a null byte
// (1 with a value, 0 for NULL) and the field's sortable bytes, then for a
// non-unique index the record's RecordID as a 4-byte tie-break; the text
// index (31) has a fixed layout of its own: a null byte, the field number,
// the upper-cased word in 61 bytes and the RecordID.
//
// Key lengths. Searches and ranges compare keys over a length n: every key
// field that ends within n counts whole. When n ends inside a field, its null
// byte counts and then, for a text field, the first n - (field start + 1)
// characters of the text, for any other field that many bytes. A partial
// text is therefore never cut inside a character; FieldsLength and
// PartialLength give such lengths.
//
// Comparison. Non-text bytes compare unsigned, in reverse for a descending
// field. A text compares as a whole under the table's locale (accents never
// count; case counts unless the index is case-insensitive, whose keys hold
// upper-cased texts), or byte by byte under locale 0. The fill bytes 0x00 and
// 0xFF sort below and above every text, so a text field filled with them is
// the lowest or highest value that begins with what stands before the fill.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/data_file.h"
#include "engine/core/index_file.h"

namespace vesora {

class TDataTable;

// One key field: where it lies in the key and how it compares.
struct TKeyField {
    uint16_t FieldNo = 0;  // RecordIDKeyField and RecordHashKeyField for the system fields
    int32_t Start = 0;     // offset of the null byte
    int32_t Size = 0;      // value bytes after the null byte
    bool Descending = false;
    bool Text = false;
    // Where the value lies in a record.
    uint8_t DataType = 0;
    uint16_t DataSize = 0;
    int32_t RecordOffset = 0;  // the field's null byte in the record; the value follows
    bool System = false;       // RecordID or RecordHash: no null byte, never NULL
};

class TKeyLayout {
public:
    // No index (natural order): key size 0, no fields.
    void Clear();
    // The layout of index `number` of the table. A key field the table does
    // not have, a BLOB key field, or a descriptor whose key size is not the
    // one its fields give raises VDB_INDEXCORRUPT.
    void Assign(int32_t number, const TIndexDesc& desc, const TDataTable& table, uint32_t localeId);

    int32_t IndexNumber() const { return Number; }
    int32_t KeySize() const { return KeySize_; }
    bool Unique() const { return Unique_; }
    bool CaseInsensitive() const { return CaseInsensitive_; }
    bool Uncounted() const { return Uncounted_; }
    bool IsTextIndex() const { return Number == TextIndex; }
    uint32_t LocaleId() const { return Locale; }
    int32_t FieldCount() const { return static_cast<int32_t>(Fields.size()); }
    const TKeyField& Field(int32_t i) const { return Fields[static_cast<std::size_t>(i)]; }
    // The key field of a table field number; nullptr when it is none.
    const TKeyField* FindField(uint16_t fieldNo) const;
    // The bytes of the key fields without the tie-break.
    int32_t FieldsSize() const { return FieldsSize_; }

    // Zeroes the key over the key size, then writes the record's key.
    void Build(const uint8_t* record, uint8_t* key) const;
    // True when the two records hold the same bytes everywhere Build reads
    // (so their keys are equal without building them); false otherwise and
    // for the text index.
    bool SameKeyBytes(const uint8_t* a, const uint8_t* b) const;
    // -1, 0 or 1 over the key length n (see above).
    int Compare(const uint8_t* a, const uint8_t* b, int32_t n) const;

    // A key sought among many (an in-page search compares it with several
    // entries): the texts of the key fields it holds whole, measured once.
    static constexpr std::size_t MeasuredFields = 8;
    struct TSought {
        const uint8_t* Key = nullptr;
        int32_t Length = 0;
        bool Measured = false;  // false: each comparison is Compare's own
        // Per key field, the bytes of its text before the zero byte; -1 for
        // a field that is no text or ends past the key length.
        std::array<int16_t, MeasuredFields> TextSizes{};
    };
    void Prepare(const uint8_t* key, int32_t n, TSought& sought) const;
    // Compare(a, sought.Key, n) for the n the key was prepared with.
    int CompareSought(const uint8_t* a, const TSought& sought) const;

    // The length of the first `count` key fields.
    int32_t FieldsLength(int32_t count) const;
    // The length of a search over `fields` whole fields (0 without a partial
    // length: every key field) and, when partialLength is above 0, the first
    // partialLength characters (or bytes) of the next field.
    int32_t PartialLength(int32_t fields, int32_t partialLength) const;
    // The byte offset in this key where a key length ends: for a length
    // inside a text field, after that many whole characters of the key's own
    // text (its end when it is shorter).
    int32_t ByteOffset(const uint8_t* key, int32_t n) const;

    // Bytes from length n on get the lowest (highest) value of their field;
    // bytes after the last field 0x00 (0xFF).
    void FillMin(uint8_t* key, int32_t n) const;
    void FillMax(uint8_t* key, int32_t n) const;
    // The smallest and the largest possible key.
    void MakeMin(uint8_t* key) const;
    void MakeMax(uint8_t* key) const;

private:
    // The fill of a whole field, its null byte included.
    uint8_t MinFill(const TKeyField& field) const;
    uint8_t MaxFill(const TKeyField& field) const;
    void Fill(uint8_t* key, int32_t n, bool highest) const;
    int CompareField(const TKeyField& field, const uint8_t* a, const uint8_t* b, int32_t units) const;
    int CompareText(const uint8_t* a, const uint8_t* b, int32_t size, int32_t characters) const;
    int CompareTexts(std::string_view a, std::string_view b) const;
    int CompareTextIndex(const uint8_t* a, const uint8_t* b) const;

    int32_t Number = NoIndex;
    int32_t KeySize_ = 0;
    int32_t FieldsSize_ = 0;
    bool Unique_ = false;
    bool CaseInsensitive_ = false;
    bool Uncounted_ = false;
    // No text and no descending field: keys compare as their bytes do.
    bool ByteOrdered_ = false;
    uint32_t Locale = 0;
    std::vector<TKeyField> Fields;
};

}  // namespace vesora

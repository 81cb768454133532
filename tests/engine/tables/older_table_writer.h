// Writes small tables in the file formats of the engine's older versions
// (version bytes 0 to 5), byte by byte from those formats' layouts, so that
// the upgrade is tested on tables no current code path made: a data file
// with its 127-byte header, descriptors of 265 or 768 bytes and records of
// the older record size; an index file with its 2560- or 4096-byte header;
// a BLOB file whose links are byte offsets before version 3.00. Encrypted
// tables are scrambled as those versions scrambled them.
//
// The writer knows nothing of the upgrade's code: it lays the bytes out from
// the layouts alone, and the tests read the upgraded table back through a
// cursor and compare with the values given here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "platform/os/built_in_settings.h"
#include "tests/engine/core/engine_test_support.h"

namespace vesora::testing {

inline constexpr uint8_t Older100 = 0;
inline constexpr uint8_t Older102 = 1;
inline constexpr uint8_t Older104 = 2;
inline constexpr uint8_t Older108 = 3;
inline constexpr uint8_t Older200 = 4;
inline constexpr uint8_t Older300 = 5;

struct TOlderFieldDef {
    std::string Name;
    uint8_t DataType = TYPE_STRING;
    uint8_t SubType = 0;
    uint8_t Size = 0;
    uint8_t Scale = 0;
    uint8_t CharCase = 0;
    uint8_t Required = 0;
    std::string Minimum, Maximum, Default, Description;
};

struct TOlderIndexDef {
    std::string Name;
    std::vector<uint16_t> Fields;
    uint16_t KeySize = 0;
    bool Unique = false;
    bool Descending = false;
    bool CaseInsensitive = false;
    uint8_t Compression = 0;
};

// A field's value: NULL, or the bytes of the value as a record holds them
// after the NULL byte (a BCD value of the versions before 3.00: its 8-byte
// older form); a BLOB field's value is its contents.
struct TOlderValue {
    bool Null = true;
    std::vector<uint8_t> Bytes;
};

struct TOlderRecord {
    int32_t RecordID = 0;
    bool Free = false;  // a deleted slot on the free chain
    std::vector<TOlderValue> Values;
};

struct TOlderTable {
    uint8_t Version = Older300;
    std::vector<TOlderFieldDef> Fields;
    // Index 0 is the primary index unless NoPrimaryIndex (1.08 and later), then
    // every entry is a secondary index.
    std::vector<TOlderIndexDef> Indexes;
    bool NoPrimaryIndex = false;
    bool WithIndexFile = true;
    std::vector<TOlderRecord> Records;
    int32_t BlobBlockSize = 100;  // not a multiple of 8: the upgrade rounds it
    bool Encrypted = false;
    std::string Password;
    std::string Description;
    uint16_t Language = 0;
    uint16_t SortId = 0;
    uint16_t UserMajor = 0;
    uint16_t UserMinor = 0;
    int32_t ChangeCount = 17;
    int32_t LastAutoInc = 0;
    double LastUpdated = 46000.5;
    // Version 3.00: the text index's fields and its parameter pages (4096
    // bytes each, in chain order; the writer sets their next links). The
    // pages lie in the file in chain order, 1, 2, 3, ..., or the other way round.
    std::vector<uint16_t> TextIndexFields;
    std::vector<std::vector<uint8_t>> TextParamPages;
    bool TextParamPagesReversed = false;
    // One unused block on the free block chain after the values' blocks.
    bool FreeBlock = true;
};

// What the writer laid out, for tests that damage a file at a known place.
struct TOlderLayoutInfo {
    int32_t DescSize = 0;
    int32_t RecordSize = 0;
    int64_t RecordsAt = 0;
    std::vector<int32_t> FieldOffsets;
    int32_t IndexHeaderSize = 0;
    int32_t BlockCount = 0;
    std::vector<std::vector<int32_t>> BlobRevisions;  // per record, per BLOB field (0 when NULL)
    int32_t LastBlobRevision = 0;
};

namespace older {

inline void Put8(std::vector<uint8_t>& b, std::size_t at, uint8_t v) { b[at] = v; }
inline void Put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
inline void Put32(std::vector<uint8_t>& b, std::size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
inline void PutText(std::vector<uint8_t>& b, std::size_t at, std::size_t slot, const std::string& text) {
    const std::size_t n = std::min(text.size(), slot - 1);
    b[at] = static_cast<uint8_t>(n);
    std::memcpy(&b[at + 1], text.data(), n);
}
inline void Scramble(uint8_t* bytes, std::size_t n) {
    vdblb::ScrambleBuffer(bytes, static_cast<uint32_t>(n), settings::kOlderTableDataScrambleSeed[0],
                          settings::kOlderTableDataScrambleSeed[1]);
}
inline void ScrambleText(uint8_t* bytes, std::size_t n) {
    vdblb::ScrambleBuffer(bytes, static_cast<uint32_t>(n), settings::kOlderTableTextScrambleSeed[0],
                          settings::kOlderTableTextScrambleSeed[1]);
}

// Bytes a field takes in the older record, its NULL byte included (an
// auto-increment field has none).
inline int32_t OlderWidth(uint8_t version, const TOlderFieldDef& f) {
    if (f.DataType == TYPE_INTEGER && f.SubType == SUBTYPE_AUTOINC) return 4;
    if (f.DataType == TYPE_BLOB) return version <= Older108 ? 5 : 9;
    if (f.DataType == TYPE_BCD) return version < Older300 ? 9 : 35;
    return vdben::FieldDataSize(f.DataType, f.SubType, f.Size) + 1;
}

}  // namespace older

// Writes <base>.dat, <base>.idx (unless WithIndexFile is false) and, with
// BLOB fields, <base>.blb.
inline TOlderLayoutInfo WriteOlderTable(const std::string& base, const TOlderTable& t) {
    using namespace older;
    TOlderLayoutInfo info;
    const bool wide = t.Version >= Older108;
    info.DescSize = wide ? 768 : 265;
    const int32_t blobCount = static_cast<int32_t>(
        std::count_if(t.Fields.begin(), t.Fields.end(), [](const TOlderFieldDef& f) { return f.DataType == TYPE_BLOB; }));

    // Record layout.
    int32_t offset = 9;
    for (const TOlderFieldDef& f : t.Fields) {
        info.FieldOffsets.push_back(offset);
        offset += OlderWidth(t.Version, f);
    }
    info.RecordSize = offset + 3;  // a few unused bytes at the end, as older records had

    // BLOB file: each value a chain of blocks, then one free block.
    const int32_t bs = t.BlobBlockSize;
    const int32_t room = bs - 18;
    std::vector<uint8_t> blob(512, 0);
    const auto linkOf = [&](int32_t block) { return block == 0 ? 0 : (t.Version < Older300 ? 512 + (block - 1) * bs : block); };
    int32_t nextBlock = 1;
    int32_t revision = 0;
    std::vector<std::vector<int32_t>> firstBlocks;
    for (const TOlderRecord& r : t.Records) {
        std::vector<int32_t> firsts, revisions;
        int32_t j = 0;
        for (std::size_t fi = 0; fi < t.Fields.size(); ++fi) {
            if (t.Fields[fi].DataType != TYPE_BLOB) continue;
            ++j;
            const TOlderValue& v = r.Values[fi];
            if (v.Null || v.Bytes.empty()) {
                firsts.push_back(0);
                revisions.push_back(0);
                continue;
            }
            const int32_t rev = t.Version >= Older200 ? ++revision : 0;
            const auto size = static_cast<int32_t>(v.Bytes.size());
            const int32_t blocks = (size + room - 1) / room;
            const int32_t first = nextBlock;
            for (int32_t k = 0; k < blocks; ++k) {
                std::vector<uint8_t> block(static_cast<std::size_t>(bs), 0);
                const int32_t number = first + k;
                Put32(block, 0, linkOf(k == 0 ? 0 : number - 1));
                Put32(block, 4, linkOf(k + 1 < blocks ? number + 1 : 0));
                const int32_t length = std::min(room, size - k * room);
                Put16(block, 8, static_cast<uint16_t>(length));
                Put32(block, 10, rev);
                Put32(block, 14, k == 0 ? size : 0);
                std::memcpy(&block[18], &v.Bytes[static_cast<std::size_t>(k * room)], static_cast<std::size_t>(length));
                if (t.Encrypted) {
                    Scramble(block.data(), 18);
                    Scramble(block.data() + 18, static_cast<std::size_t>(room));
                }
                blob.insert(blob.end(), block.begin(), block.end());
            }
            nextBlock += blocks;
            firsts.push_back(first);
            revisions.push_back(t.Version >= Older200 ? rev : (static_cast<int32_t>(firstBlocks.size()) * blobCount + j));
        }
        firstBlocks.push_back(firsts);
        info.BlobRevisions.push_back(revisions);
    }
    int32_t freeHead = 0;
    if (blobCount > 0 && t.FreeBlock) {
        std::vector<uint8_t> block(static_cast<std::size_t>(bs), 0);
        if (t.Encrypted) {
            Scramble(block.data(), 18);
            Scramble(block.data() + 18, static_cast<std::size_t>(room));
        }
        blob.insert(blob.end(), block.begin(), block.end());
        freeHead = nextBlock++;
    }
    info.BlockCount = nextBlock - 1;
    info.LastBlobRevision = t.Version >= Older200 ? revision : blobCount * static_cast<int32_t>(t.Records.size());
    Put32(blob, 0, t.ChangeCount + 2);
    Put32(blob, 9, linkOf(freeHead));
    Put32(blob, 13, t.Version < Older300 ? 512 + (nextBlock - 1) * bs : nextBlock);
    if (t.Encrypted) Scramble(blob.data(), 512);

    // Data file.
    std::vector<uint8_t> data(127, 0);
    Put32(data, 0, t.ChangeCount);
    Put32(data, 4, bs);
    Put8(data, 8, t.Version);
    int32_t freeRecord = 0;
    for (std::size_t i = t.Records.size(); i-- > 0;) {
        if (t.Records[i].Free) {
            freeRecord = static_cast<int32_t>(i) + 1;
            break;
        }
    }
    Put32(data, 9, freeRecord);
    Put32(data, 13, static_cast<int32_t>(t.Records.size()) + 1);
    Put32(data, 17, t.LastAutoInc);
    Put16(data, 21, static_cast<uint16_t>(info.RecordSize));
    Put16(data, 23, static_cast<uint16_t>(t.Fields.size()));
    Put16(data, 25, static_cast<uint16_t>(blobCount));
    std::memcpy(&data[27], &t.LastUpdated, 8);
    PutText(data, 35, 51, t.Description);
    if (t.Encrypted) ScrambleText(&data[35], 51);
    Put8(data, 86, t.Encrypted ? 1 : 0);
    if (t.Encrypted) {
        PutText(data, 87, 16, t.Password);
        ScrambleText(&data[87], 16);
    }
    Put16(data, 103, t.Language);
    Put16(data, 105, t.SortId);
    Put16(data, 107, t.UserMajor);
    Put16(data, 109, t.UserMinor);
    if (t.Version >= Older200) Put32(data, 112, info.LastBlobRevision);

    std::vector<uint8_t> descs(t.Fields.size() * static_cast<std::size_t>(info.DescSize), 0);
    for (std::size_t i = 0; i < t.Fields.size(); ++i) {
        const TOlderFieldDef& f = t.Fields[i];
        const std::size_t d = i * static_cast<std::size_t>(info.DescSize);
        Put16(descs, d + 0, static_cast<uint16_t>(i + 1));
        PutText(descs, d + 2, 31, f.Name);
        PutText(descs, d + 33, 51, f.Description);
        Put8(descs, d + 84, f.DataType);
        Put8(descs, d + 85, f.SubType);
        Put8(descs, d + 86, f.Size);
        Put8(descs, d + 87, f.Scale);
        if (wide) {
            Put8(descs, d + 89, f.Scale);
            Put16(descs, d + 90, static_cast<uint16_t>(info.FieldOffsets[i]));
            Put8(descs, d + 92, f.Required);
            if (t.Version >= Older200) Put8(descs, d + 93, f.CharCase);
            PutText(descs, d + 94, 51, f.Minimum);
            PutText(descs, d + 145, 51, f.Maximum);
            PutText(descs, d + 196, 51, f.Default);
        } else {
            Put16(descs, d + 88, static_cast<uint16_t>(info.FieldOffsets[i]));
            Put8(descs, d + 90, f.Required);
            PutText(descs, d + 92, 51, f.Minimum);
            PutText(descs, d + 143, 51, f.Maximum);
            PutText(descs, d + 194, 51, f.Default);
        }
    }
    if (t.Encrypted) Scramble(descs.data(), descs.size());
    data.insert(data.end(), descs.begin(), descs.end());
    info.RecordsAt = static_cast<int64_t>(data.size());

    int32_t nextFree = 0;
    for (std::size_t ri = 0; ri < t.Records.size(); ++ri) {
        const TOlderRecord& r = t.Records[ri];
        std::vector<uint8_t> slot(static_cast<std::size_t>(info.RecordSize), 0);
        Put8(slot, 0, r.Free ? 1 : 0);
        // The free chain runs from the last free slot back to the first.
        Put32(slot, 1, r.Free ? nextFree : static_cast<int32_t>(ri) + 1);
        if (r.Free) nextFree = static_cast<int32_t>(ri) + 1;
        Put32(slot, 5, r.RecordID);
        std::size_t blobIndex = 0;
        for (std::size_t fi = 0; fi < t.Fields.size(); ++fi) {
            const TOlderFieldDef& f = t.Fields[fi];
            const TOlderValue& v = r.Values[fi];
            const auto at = static_cast<std::size_t>(info.FieldOffsets[fi]);
            if (f.DataType == TYPE_INTEGER && f.SubType == SUBTYPE_AUTOINC) {
                if (!v.Null) std::memcpy(&slot[at], v.Bytes.data(), 4);
                continue;
            }
            if (f.DataType == TYPE_BLOB) {
                const int32_t first = firstBlocks[ri][blobIndex];
                const int32_t rev = info.BlobRevisions[ri][blobIndex];
                ++blobIndex;
                Put8(slot, at, first != 0 ? 1 : 0);
                Put32(slot, at + 1, linkOf(first));
                if (t.Version >= Older200) Put32(slot, at + 5, rev);
                continue;
            }
            if (v.Null) continue;
            slot[at] = 1;
            std::memcpy(&slot[at + 1], v.Bytes.data(),
                        std::min(v.Bytes.size(), static_cast<std::size_t>(OlderWidth(t.Version, f) - 1)));
        }
        if (t.Encrypted) Scramble(slot.data(), slot.size());
        data.insert(data.end(), slot.begin(), slot.end());
    }
    WriteBytes(base + ".dat", data);

    // Index file: descriptors in the header, then (3.00) the parameter pages.
    if (t.WithIndexFile) {
        info.IndexHeaderSize = wide ? 4096 : 2560;
        const int32_t descSize = wide ? 120 : 76;
        std::vector<uint8_t> index(static_cast<std::size_t>(info.IndexHeaderSize), 0);
        Put32(index, 0, t.ChangeCount + 1);
        const std::size_t first = t.NoPrimaryIndex ? 1 : 0;
        const std::size_t count = t.Indexes.size() + first;
        Put8(index, 13, static_cast<uint8_t>(count - 1));
        for (std::size_t k = 0; k < t.Indexes.size(); ++k) {
            const TOlderIndexDef& x = t.Indexes[k];
            const std::size_t d = 14 + (k + first) * static_cast<std::size_t>(descSize);
            PutText(index, d, 31, x.Name);
            if (wide) {
                Put16(index, d + 31, x.KeySize);
                Put8(index, d + 33, x.Descending);
                Put8(index, d + 34, x.CaseInsensitive);
                Put8(index, d + 35, x.Unique);
                Put8(index, d + 36, x.Compression);
                Put8(index, d + 37, static_cast<uint8_t>(x.Fields.size()));
                for (std::size_t f = 0; f < x.Fields.size(); ++f) Put16(index, d + 54 + 2 * f, x.Fields[f]);
            } else {
                Put8(index, d + 31, static_cast<uint8_t>(x.KeySize));
                Put8(index, d + 32, x.Descending);
                Put8(index, d + 33, x.CaseInsensitive);
                Put8(index, d + 34, x.Unique);
                Put8(index, d + 35, static_cast<uint8_t>(x.Fields.size()));
                for (std::size_t f = 0; f < x.Fields.size(); ++f) Put16(index, d + 36 + 2 * f, x.Fields[f]);
            }
        }
        if (wide && t.NoPrimaryIndex) Put8(index, 3978, 1);
        if (t.Version == Older300) {
            Put8(index, 3891, static_cast<uint8_t>(t.TextIndexFields.size()));
            for (std::size_t f = 0; f < t.TextIndexFields.size(); ++f)
                Put16(index, 3908 + 2 * f, t.TextIndexFields[f]);
            Put32(index, 3950, t.TextParamPages.empty() ? 0 : t.TextParamPagesReversed ? static_cast<int32_t>(t.TextParamPages.size()) : 1);
        }
        if (t.Encrypted) Scramble(index.data(), index.size());
        index.resize(4096, 0);
        const std::size_t pages = t.TextParamPages.size();
        // The file page of the chain's page p.
        const auto filePage = [&](std::size_t p) { return static_cast<int32_t>(t.TextParamPagesReversed ? pages - p : p + 1); };
        index.resize(4096 * (pages + 1), 0);
        for (std::size_t p = 0; p < pages; ++p) {
            std::vector<uint8_t> page = t.TextParamPages[p];
            page.resize(4096, 0);
            Put32(page, 7, p + 1 < pages ? filePage(p + 1) : 0);
            if (t.Encrypted) Scramble(page.data(), page.size());
            std::copy(page.begin(), page.end(), index.begin() + 4096 * filePage(p));
        }
        WriteBytes(base + ".idx", index);
    }
    if (blobCount > 0) WriteBytes(base + ".blb", blob);
    return info;
}

// Value bytes as older records hold them.
template <typename T>
TOlderValue OlderOf(T value) {
    TOlderValue v;
    v.Null = false;
    v.Bytes.resize(sizeof(T));
    std::memcpy(v.Bytes.data(), &value, sizeof(T));
    return v;
}
inline TOlderValue OlderText(const std::string& text) {
    TOlderValue v;
    v.Null = false;
    v.Bytes.assign(text.begin(), text.end());
    v.Bytes.push_back(0);
    return v;
}
inline TOlderValue OlderBytes(std::vector<uint8_t> bytes) {
    TOlderValue v;
    v.Null = false;
    v.Bytes = std::move(bytes);
    return v;
}
inline TOlderValue OlderNull() { return {}; }

}  // namespace vesora::testing

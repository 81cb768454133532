// A parameter block built value by value, as the statement tests hand one
// to an execution.
#pragma once

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/core/data_file.h"
#include "engine/core/field_types.h"
#include "engine/sql/query_statement.h"

namespace vesora::testing {

// A parameter block built value by value.
class TParamBuilder {
public:
    // Appends one descriptor and one record entry, which is a flag byte (0 for null) followed by
    // size value bytes. Offset is taken before the flag is pushed, so it points at the flag: two
    // integers get offsets 0 and 5. The value bytes are copied even when null is true, so value
    // must point at size readable bytes either way.
    TParamBuilder& Add(uint8_t type, uint8_t subType, const void* value, uint16_t size, bool null = false,
                       uint8_t scale = 0) {
        TFieldDesc descriptor{};
        descriptor.FieldNo = static_cast<uint16_t>(Count + 1);
        descriptor.DataType = type;
        descriptor.SubType = subType;
        descriptor.DataSize = size;
        descriptor.Scale = scale;
        descriptor.Offset = static_cast<uint16_t>(Record.size());
        const auto* bytes = reinterpret_cast<const uint8_t*>(&descriptor);
        Descriptors.insert(Descriptors.end(), bytes, bytes + sizeof descriptor);
        Record.push_back(null ? 0 : 1);
        const auto* v = static_cast<const uint8_t*>(value);
        Record.insert(Record.end(), v, v + size);
        ++Count;
        return *this;
    }
    TParamBuilder& Integer(int32_t value, bool null = false) { return Add(TYPE_INTEGER, 0, &value, 4, null); }
    // The terminating zero counts in the size, so "abc" takes 4 bytes after its flag.
    TParamBuilder& Text(const std::string& text) {
        return Add(TYPE_STRING, 0, text.c_str(), static_cast<uint16_t>(text.size() + 1));
    }
    // The record holds only an 8-byte slot, the length and then the index in Blobs: a first blob
    // of 3 bytes gives 3 and 0.
    TParamBuilder& Blob(uint8_t subType, const std::string& bytes) {
        Blobs.push_back(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        uint8_t slot[8];
        const int32_t length = static_cast<int32_t>(bytes.size());
        const uint32_t entry = static_cast<uint32_t>(Blobs.size() - 1);
        std::memcpy(slot, &length, 4);
        std::memcpy(slot + 4, &entry, 4);
        return Add(TYPE_BLOB, subType, slot, 8);
    }
    // Spans is rebuilt on each call to match the indexes in the slots. It views bytes owned by
    // Blobs, so the builder must outlive their use.
    TParamBlock Block() {
        Spans.assign(Blobs.begin(), Blobs.end());
        return {Count, Descriptors, Record, Spans};
    }

    int32_t Count = 0;
    std::vector<uint8_t> Descriptors;
    std::vector<uint8_t> Record;
    std::vector<std::vector<uint8_t>> Blobs;
    std::vector<std::span<const uint8_t>> Spans;
};

}  // namespace vesora::testing

// Binding parameter values to the "?" tokens of a parsed statement. The block
// may come from another process (a server hands its clients' blocks here), so
// every offset, size and length in it is checked before any token changes.
#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/byte_values.h"
#include "engine/core/data_file.h"
#include "engine/core/field_types.h"
#include "engine/sql/query_statement.h"

namespace vesora {

namespace {

// A BLOB value in the record: its length, then the number of its Blobs entry.
constexpr uint16_t BlobSlotSize = 8;

// The descriptors lie packed in a byte buffer, so one is copied out rather than read in place. The
// index is not checked here: callers keep it below the Count that CheckParamBlock has accepted.
TFieldDesc DescriptorAt(const TParamBlock& params, int32_t index) {
    TFieldDesc descriptor;
    std::memcpy(&descriptor, params.Descriptors.data() + static_cast<std::size_t>(index) * FieldDescSize,
                sizeof descriptor);
    return descriptor;
}


// What is wrong with the parameter, or nullptr.
const char* ParameterFault(const TParamBlock& params, const TFieldDesc& descriptor) {
    // A parameter takes one flag byte at Offset and then DataSize value bytes. With Offset 10 and
    // DataSize 4 the flag is byte 10 and the value bytes 11 to 14, so the record must hold at
    // least 15 bytes.
    const std::size_t nullOffset = descriptor.Offset;
    const std::size_t size = descriptor.DataSize;
    if (nullOffset + 1 + size > params.Record.size()) return "its value lies outside the parameter record";
    const uint8_t* value = params.Record.data() + nullOffset + 1;
    switch (descriptor.DataType) {
        case TYPE_STRING:
            // The terminating zero counts towards the size: "abc" needs a DataSize of at least 4.
            if (size == 0 || std::memchr(value, 0, size) == nullptr)
                return "its text does not end within its size";
            return nullptr;
        case TYPE_BYTES:
        case TYPE_VARBYTES:
            return nullptr;
        case TYPE_BLOB: {
            if (size != BlobSlotSize) return "its BLOB value has the wrong size";
            const int32_t length = LoadAt<int32_t>(value);
            // The largest int32_t is refused because BindParameters adds one to a memo's length
            // for its terminating zero, which would overflow. Ruling out negative lengths here
            // also keeps the cast to size_t below exact.
            if (length < 0 || length == std::numeric_limits<int32_t>::max())
                return "its BLOB length is invalid";
            // An empty BLOB needs no buffer, so its entry number is neither checked here nor read
            // when binding.
            if (length == 0) return nullptr;
            const uint32_t entry = LoadAt<uint32_t>(value + 4);
            if (entry >= params.Blobs.size() || static_cast<std::size_t>(length) > params.Blobs[entry].size())
                return "its BLOB bytes lie outside their buffer";
            return nullptr;
        }
        case TYPE_DATE:
        case TYPE_BOOLEAN:
        case TYPE_SMALLINT:
        case TYPE_INTEGER:
        case TYPE_FLOAT:
        case TYPE_BCD:
        case TYPE_TIME:
        case TYPE_TIMESTAMP:
        case TYPE_WORD:
        case TYPE_LARGEINT:
            if (size != vdben::FieldDataSize(descriptor.DataType, descriptor.SubType, 0))
                return "its value has the wrong size for its type";
            return nullptr;
        default:
            return "its data type is unknown";
    }
}

}  // namespace

void TQueryStatement::CheckParamBlock(const TParamBlock& params) const {
    if (params.Count < 0) RaiseExecutionError("The parameter count is negative");
    // Dividing the buffer size, instead of multiplying the count, cannot overflow. A partial
    // descriptor at the end does not count.
    if (params.Descriptors.size() / FieldDescSize < static_cast<std::size_t>(params.Count))
        RaiseExecutionError("The parameter descriptors are cut short");
    for (int32_t i = 0; i < params.Count; ++i)
        if (const char* fault = ParameterFault(params, DescriptorAt(params, i)))
            RaiseExecutionError("Parameter " + std::to_string(i + 1) + " is invalid: " + fault);
}

void TQueryStatement::BindParameters(const TParamBlock& params) {
    CheckParamBlock(params);
    // Surplus parameters are checked but not bound, and tokens beyond the block's count keep what
    // they held: three parameters for two tokens bind the first two.
    const std::size_t count = std::min(static_cast<std::size_t>(params.Count), ParamTokens_.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TFieldDesc descriptor = DescriptorAt(params, static_cast<int32_t>(i));
        const uint8_t* slot = params.Record.data() + descriptor.Offset;
        const uint8_t* value = slot + 1;
        TExpToken& token = *ParamTokens_[i];
        token.DataType = descriptor.DataType;
        token.SubType = descriptor.SubType;
        // A zero flag byte means NULL. The value bytes are still copied below, which is why the
        // check covers NULL parameters too.
        token.IsNull = slot[0] == 0;
        if (descriptor.DataType == TYPE_BLOB) {
            const int32_t length = LoadAt<int32_t>(value);
            const uint8_t* bytes = length > 0 ? params.Blobs[LoadAt<uint32_t>(value + 4)].data() : nullptr;
            // A memo is a text: its bytes and a terminating zero.
            const bool memo = descriptor.SubType == SUBTYPE_MEMO;
            // Five bytes of text give a memo a data size of 6, while any other BLOB of five bytes
            // gets 5. The size is set first because the capacity test below reads it.
            token.SetDataSize(memo ? length + 1 : length);
            if (token.ValueCapacity < std::max(token.DataSize, MinValueCapacity))
                token.SetValueCapacity(std::max(token.DataSize, MinValueCapacity));
            // With length zero there is no source buffer to copy from; an empty memo still gets
            // its terminating zero.
            if (length > 0) std::memcpy(token.Value.get(), bytes, static_cast<std::size_t>(length));
            if (memo) token.Value[static_cast<std::size_t>(length)] = 0;
            token.Scale = 0;
        } else {
            token.SetDataSize(descriptor.DataSize);
            if (token.ValueCapacity < MinValueCapacity) token.SetValueCapacity(MinValueCapacity);
            if (descriptor.DataSize > 0) std::memcpy(token.Value.get(), value, descriptor.DataSize);
            token.Scale = descriptor.Scale;
        }
    }
}

}  // namespace vesora

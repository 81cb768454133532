/*
 * Converts procedure parameters between the wire and a TServerProcedureData, whose descriptors,
 * values and BLOB bytes sit in three byte buffers. Both directions check sizes and places before
 * using them and refuse through RaiseError, which must not return, since the code after a refusal
 * relies on the check. Reading gives each BLOB an offset into the local BLOB buffer; writing
 * follows that offset and sends the bytes right after the BLOB's value.
 */
#include "engine/server/parameter_block.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/data_file.h"
#include "engine/core/field_types.h"
#include "engine/server/wire_fields.h"

namespace vesora {

namespace {

// A BLOB's value: NULL byte, size, place of its bytes.
constexpr int32_t BlobValueSize = 9;

// Works on a copy, made with memcpy so that raw bytes are not read through a TFieldDesc pointer;
// changing the result does not change the buffer.
TFieldDesc DescriptorAt(const TServerProcedureData& data, int32_t i) {
    TFieldDesc desc;
    std::memcpy(&desc, data.Descriptors.data() + static_cast<std::size_t>(i) * FieldDescSize, FieldDescSize);
    return desc;
}

// A slot may start at any offset, so the number need not be aligned for a direct int32_t read. The
// bytes are taken in host order.
int32_t LoadInt32(const uint8_t* at) {
    int32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

void StoreInt32(uint8_t* at, int32_t value) {
    std::memcpy(at, &value, 4);
}

}  // namespace

void ReadParameterBlock(TDataEngine& engine, TFieldReader& request, TServerProcedureData& data) {
    auto refuse = [&engine] { engine.RaiseError(VDB_REMOTEINVREQUEST); };
    data = TServerProcedureData{};
    const int32_t count = request.ReadInt16();
    if (count < 0 || count > MaxBlockParameters) refuse();
    // Each descriptor is one value of its own: they must all be there.
    const auto left = static_cast<int64_t>(request.Limit() - request.Offset());
    // With FieldDescSize 768 each descriptor needs 772 bytes, so a count of 3 is refused when
    // fewer than 2316 remain. Testing before the resize keeps a large count alone from claiming
    // memory.
    if (int64_t{count} * (4 + FieldDescSize) > left) refuse();
    data.Descriptors.resize(static_cast<std::size_t>(count) * FieldDescSize);
    std::vector<std::pair<int64_t, int64_t>> slots;  // [begin, end) of each value
    slots.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        request.ReadBlock(data.Descriptors.data() + static_cast<std::size_t>(i) * FieldDescSize,
                          FieldDescSize);
        const TFieldDesc desc = DescriptorAt(data, i);
        if (desc.DataType == TYPE_BLOB && desc.DataSize + 1 < BlobValueSize) refuse();
        // The range covers the NULL byte and the data: DataSize 4 at offset 10 gives [10, 15), so
        // the next value may start at 15 but not at 14. Gaps are allowed and stay zero.
        slots.emplace_back(int64_t{desc.Offset}, int64_t{desc.Offset} + 1 + desc.DataSize);
    }
    // Values lie side by side as in a record: one written over another
    // would leave a BLOB's size and place naming bytes it does not have.
    std::sort(slots.begin(), slots.end());
    for (std::size_t i = 1; i < slots.size(); ++i)
        if (slots[i].first < slots[i - 1].second) refuse();
    // Sorted ranges without overlap also have rising ends, so the last end is the size the buffer
    // needs.
    const int64_t valuesSize = slots.empty() ? 0 : slots.back().second;
    data.Values.assign(static_cast<std::size_t>(valuesSize), 0);
    for (int32_t i = 0; i < count; ++i) {
        const TFieldDesc desc = DescriptorAt(data, i);
        uint8_t* slot = data.Values.data() + desc.Offset;
        const int32_t length = request.ReadField(slot, int32_t{desc.DataSize} + 1);
        if (desc.DataType != TYPE_BLOB) continue;
        if (length != BlobValueSize) refuse();
        const int32_t size = LoadInt32(slot + 1);
        const std::string_view bytes = request.ReadFieldView();
        if (size < 0 || bytes.size() != static_cast<std::size_t>(size)) refuse();
        if (data.BlobData.size() + bytes.size() > static_cast<std::size_t>(INT32_MAX)) refuse();
        // The offset is the size before the append: BLOBs of 10 and 5 bytes get offsets 0 and 10.
        StoreInt32(slot + 5, static_cast<int32_t>(data.BlobData.size()));
        data.BlobData.insert(data.BlobData.end(), bytes.begin(), bytes.end());
    }
}

void WriteParameterBlock(TDataEngine& engine, TFieldWriter& reply, const TServerProcedureData& data) {
    const auto count = static_cast<int32_t>(data.Descriptors.size() / FieldDescSize);
    if (data.Values.empty() || count == 0) {
        reply.WriteInt16(0);
        return;
    }
    auto refuse = [&engine] { engine.RaiseError(VDB_REMOTEINVREQUEST); };
    if (count > MaxBlockParameters) refuse();
    // What the procedure gave back is checked whole before the first value goes out.
    for (int32_t i = 0; i < count; ++i) {
        const TFieldDesc desc = DescriptorAt(data, i);
        if (std::size_t{desc.Offset} + 1 + desc.DataSize > data.Values.size()) refuse();
        if (desc.DataType != TYPE_BLOB) continue;
        if (desc.DataSize + 1 < BlobValueSize) refuse();
        const uint8_t* slot = data.Values.data() + desc.Offset;
        // Held in 64 bits so that at + size cannot overflow when both are near INT32_MAX.
        const int64_t size = LoadInt32(slot + 1);
        const int64_t at = LoadInt32(slot + 5);
        if (size < 0 || at < 0 || at + size > static_cast<int64_t>(data.BlobData.size())) refuse();
    }
    reply.WriteInt16(static_cast<int16_t>(count));
    for (int32_t i = 0; i < count; ++i)
        reply.WriteField(data.Descriptors.data() + static_cast<std::size_t>(i) * FieldDescSize,
                         FieldDescSize);
    for (int32_t i = 0; i < count; ++i) {
        const TFieldDesc desc = DescriptorAt(data, i);
        const uint8_t* slot = data.Values.data() + desc.Offset;
        if (desc.DataType != TYPE_BLOB) {
            reply.WriteField(slot, int32_t{desc.DataSize} + 1);
            continue;
        }
        // Nine bytes go out even when the descriptor's slot is longer, because ReadParameterBlock
        // demands exactly that length.
        reply.WriteField(slot, BlobValueSize);
        const int32_t size = LoadInt32(slot + 1);
        reply.WriteField(data.BlobData.data() + LoadInt32(slot + 5), size);
    }
}

}  // namespace vesora

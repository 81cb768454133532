/*
 * Decodes and encodes the length-prefixed values of message bodies. Every read goes through
 * ReadFieldView, which checks the length against the body's end and moves Position on; the typed
 * reads add their own size rule on top. Every write goes through WriteField, which appends at
 * Used. A reader needs Reset before its first value.
 */
#include "engine/server/wire_fields.h"

#include <cstring>

#include "engine/core/data_engine.h"
#include "platform/os/utf8_text.h"

namespace vesora {

void GrowWireBuffer(std::vector<uint8_t>& buffer, std::size_t size) {
    if (size <= buffer.capacity()) return;
    // Rounds up to a whole step: 65537 bytes reserve 131072.
    buffer.reserve((size + WireBufferStep - 1) / WireBufferStep * WireBufferStep);
}

void ShrinkWireBuffer(std::vector<uint8_t>& buffer) {
    if (buffer.capacity() <= WireBufferStep) return;
    std::vector<uint8_t> smaller;
    smaller.reserve(WireBufferStep);
    // The large storage passes to the local vector and is freed on return; the buffer comes back
    // empty, its contents dropped.
    buffer.swap(smaller);
}

// --- Reading -----------------------------------------------------------------------------------

void TFieldReader::Reset(const std::vector<uint8_t>* frame, std::size_t begin, std::size_t end) {
    Frame = frame;
    Position = begin;
    End = end;
}

std::string_view TFieldReader::ReadFieldView() {
    // Position > End is tested first because the unsigned subtraction after it would otherwise
    // wrap to a huge number.
    if (Frame == nullptr || Position > End || End - Position < 4) Engine.RaiseError(VDB_UNCOMPRESS);
    int32_t length = 0;
    std::memcpy(&length, Frame->data() + Position, 4);
    // With Position 27 and End 40, 9 bytes are left after the length: a length of 9 passes, 10 is
    // refused.
    const int64_t left = static_cast<int64_t>(End) - static_cast<int64_t>(Position) - 4;
    if (length < 0 || int64_t{length} > left) Engine.RaiseError(VDB_UNCOMPRESS);
    const auto* at = reinterpret_cast<const char*>(Frame->data() + Position + 4);
    Position += 4 + static_cast<std::size_t>(length);
    return {at, static_cast<std::size_t>(length)};
}

int32_t TFieldReader::ReadField(void* destination, int32_t capacity) {
    const std::string_view value = ReadFieldView();
    // A negative capacity counts as zero, so only an empty value fits. Position has already moved
    // past a value refused here.
    if (value.size() > static_cast<std::size_t>(capacity < 0 ? 0 : capacity))
        Engine.RaiseError(VDB_REMOTEINVREQUEST);
    if (!value.empty()) std::memcpy(destination, value.data(), value.size());
    return static_cast<int32_t>(value.size());
}

void TFieldReader::ReadBlock(void* destination, int32_t size) {
    const std::string_view value = ReadFieldView();
    if (size < 0 || value.size() != static_cast<std::size_t>(size)) Engine.RaiseError(VDB_REMOTEINVREQUEST);
    if (!value.empty()) std::memcpy(destination, value.data(), value.size());
}

template <typename T>
T TFieldReader::ReadNumber() {
    // Zeroed first because a shorter value fills only the low bytes: an int32 sent as the single
    // byte 0xFF reads as 255, not -1, and an empty value reads as 0.
    T value{};
    ReadField(&value, sizeof value);
    return value;
}

uint8_t TFieldReader::ReadByte() { return ReadNumber<uint8_t>(); }
bool TFieldReader::ReadFlag() { return ReadByte() != 0; }
int16_t TFieldReader::ReadInt16() { return ReadNumber<int16_t>(); }
int32_t TFieldReader::ReadInt32() { return ReadNumber<int32_t>(); }
int64_t TFieldReader::ReadInt64() { return ReadNumber<int64_t>(); }
double TFieldReader::ReadDateTime() { return ReadNumber<double>(); }

std::string TFieldReader::ReadText() {
    const std::string_view value = ReadFieldView();
    if (value.size() > static_cast<std::size_t>(MaxWireText)) Engine.RaiseError(VDB_REMOTEINVREQUEST);
    return std::string(value);
}

// --- Writing -----------------------------------------------------------------------------------

TFieldWriter::TFieldWriter() {
    Buffer.reserve(WireBufferStep);
    Buffer.resize(FrameHeaderSize);
}

void TFieldWriter::Clear() {
    Buffer.resize(FrameHeaderSize);
    Used = FrameHeaderSize;
}

void TFieldWriter::WriteField(const void* bytes, int32_t length) {
    // A zero or negative length writes an empty value, just its four length bytes, and bytes is
    // not touched.
    const std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
    // Reserving first keeps the growth in whole steps instead of leaving it to the vector's
    // resize. The first int32 of a reply puts its length at 27 and its value at 31, and leaves
    // Used at 35.
    GrowWireBuffer(Buffer, Used + 4 + size);
    Buffer.resize(Used + 4 + size);
    const auto stored = static_cast<int32_t>(size);
    std::memcpy(Buffer.data() + Used, &stored, 4);
    if (size != 0) std::memcpy(Buffer.data() + Used + 4, bytes, size);
    Used += 4 + size;
}

void TFieldWriter::WriteText(std::string_view text) {
    // The same limit as in ReadText, so a text written here is never too long to be read there.
    const std::string cut = CutUtf8(text, MaxWireText);
    WriteField(cut.data(), static_cast<int32_t>(cut.size()));
}

}  // namespace vesora

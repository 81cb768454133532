// The values of a request body and of a reply body, as the server reads and
// writes them: each value is an int32 length L and L bytes. Integers are
// little-endian; a text is its bytes, at most 255 of them; a version is the
// version times 10,000 as an int64; a date-time is a double of days since
// 30 December 1899.
//
// A request body comes from a client and is not trusted: every length is
// checked in 64-bit arithmetic against the bytes that are left before
// anything is copied. A value that runs past the end of the body is
// VDB_UNCOMPRESS (the request was cut or damaged on the way); a value longer
// than what the request allows for it is VDB_REMOTEINVREQUEST, and nothing of
// it is copied.
//
// A reply body is built after 27 bytes kept for the frame header; its buffer
// grows in 64 KB steps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/wire_frame.h"

namespace vesora {

class TDataEngine;

// The longest text a value may carry.
inline constexpr int32_t MaxWireText = 255;
// Buffers grow by, and shrink back to, this many bytes.
inline constexpr std::size_t WireBufferStep = 65536;

// Rounds the buffer's room up to whole 64 KB steps for `size` bytes.
void GrowWireBuffer(std::vector<uint8_t>& buffer, std::size_t size);
// Gives back what one large request or reply took beyond one step.
void ShrinkWireBuffer(std::vector<uint8_t>& buffer);

// Reads the values of one request body, which the reader does not own: the
// bytes from `begin` to `end` of a frame.
class TFieldReader {
public:
    explicit TFieldReader(TDataEngine& engine) : Engine(engine) {}

    // The body now read: the bytes [begin, end) of the frame.
    void Reset(const std::vector<uint8_t>* frame, std::size_t begin, std::size_t end);

    // The next value copied into destination, which holds capacity bytes;
    // its length. Longer than capacity: VDB_REMOTEINVREQUEST.
    int32_t ReadField(void* destination, int32_t capacity);
    // The next value where it lies in the body, valid until the next frame.
    std::string_view ReadFieldView();
    // A value of exactly `size` bytes (a record buffer, a key, a descriptor).
    void ReadBlock(void* destination, int32_t size);

    // Numbers may come shorter than their type (the rest is zero), never longer.
    uint8_t ReadByte();
    bool ReadFlag();
    int16_t ReadInt16();
    int32_t ReadInt32();
    int64_t ReadInt64();
    int64_t ReadVersion() { return ReadInt64(); }
    double ReadDateTime();
    // At most 255 bytes.
    std::string ReadText();

    // Whether every value has been read.
    bool AtEnd() const { return Position >= End; }
    // Where reading stands and where the body ends (to put a reader back).
    std::size_t Offset() const { return Position; }
    std::size_t Limit() const { return End; }

private:
    template <typename T>
    T ReadNumber();

    TDataEngine& Engine;
    const std::vector<uint8_t>* Frame = nullptr;
    std::size_t Position = 0;
    std::size_t End = 0;
};

// Builds one reply body after room for the frame header.
class TFieldWriter {
public:
    TFieldWriter();

    // An empty body; the buffer keeps its room.
    void Clear();
    void WriteField(const void* bytes, int32_t length);
    void WriteByte(uint8_t value) { WriteField(&value, 1); }
    void WriteFlag(bool value) { WriteByte(value ? 1 : 0); }
    void WriteInt16(int16_t value) { WriteField(&value, 2); }
    void WriteInt32(int32_t value) { WriteField(&value, 4); }
    void WriteInt64(int64_t value) { WriteField(&value, 8); }
    void WriteVersion(int64_t value) { WriteInt64(value); }
    void WriteDateTime(double value) { WriteField(&value, 8); }
    // Cut to 255 bytes on a character boundary.
    void WriteText(std::string_view text);

    // The frame: header room, then the body.
    std::vector<uint8_t>& Frame() { return Buffer; }
    int32_t BodyLength() const { return static_cast<int32_t>(Used - FrameHeaderSize); }

private:
    std::vector<uint8_t> Buffer;
    std::size_t Used = FrameHeaderSize;
};

}  // namespace vesora

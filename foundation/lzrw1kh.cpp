// LZRW1-KH decompression. Every item is checked against the input length, the
// output written so far and the destination's room before it is carried out.
#include "foundation/lzrw1kh.h"

#include <cstring>

namespace vesora::LZRW1KH {

namespace {

constexpr unsigned kMinCopy = 3;
// Added to a 12-bit count, this gives runs of 16 to 4111 bytes.
constexpr unsigned kMinRun = 16;

[[noreturn]] void Damaged() { throw ELzrw1KHCompressor("Bloc compressé endommagé"); }

}  // namespace

std::size_t Decompress(const std::uint8_t* source, std::uint8_t* destination, std::size_t n, std::size_t capacity) {
    if (n == 0) return 0;
    // A stored block is the flag byte followed by the plain bytes.
    if (source[0] == kFlagStored) {
        if (n - 1 > capacity) Damaged();
        if (n > 1) std::memcpy(destination, source + 1, n - 1);
        return n - 1;
    }
    // A compressed block needs at least the flag and the first control word.
    if (n < 3) Damaged();

    std::size_t in = 3, out = 0;
    unsigned control = (unsigned(source[1]) << 8) | source[2];
    unsigned bits = 16;
    while (in < n) {
        // A new control word is read only while input remains, so none is needed after the last
        // item.
        if (bits == 0) {
            if (n - in < 2) Damaged();
            control = (unsigned(source[in]) << 8) | source[in + 1];
            in += 2;
            bits = 16;
            continue;
        }
        // Control bits are used from the highest down: 0 is a literal byte, 1 a copy or a run.
        if ((control & 0x8000) == 0) {
            if (out >= capacity) Damaged();
            destination[out++] = source[in++];
        } else {
            if (n - in < 2) Damaged();
            const unsigned b0 = source[in], b1 = source[in + 1];
            const std::size_t offset = (b0 << 4) | (b1 >> 4);
            // Distance 0 cannot be a copy, so it marks a run.
            if (offset == 0) {
                if (n - in < 4) Damaged();
                const std::size_t count = (b1 & 0x0F) * 256u + source[in + 2] + kMinRun;
                if (count > capacity - out) Damaged();
                std::memset(destination + out, source[in + 3], count);
                out += count;
                in += 4;
            } else {
                // Bytes 0x01 and 0x25 give distance 18 and length 5 + 3 = 8.
                const std::size_t length = (b1 & 0x0F) + kMinCopy;
                // A distance beyond out would read before the destination's start; out never
                // exceeds capacity, so the subtraction cannot wrap.
                if (offset > out || length > capacity - out) Damaged();
                // One byte at a time: an overlapping copy repeats the recent bytes.
                for (std::size_t k = 0; k < length; ++k, ++out) destination[out] = destination[out - offset];
                in += 2;
            }
        }
        control = (control << 1) & 0xFFFF;
        --bits;
    }
    return out;
}

}  // namespace vesora::LZRW1KH

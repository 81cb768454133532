// LZW coding and decoding. The coder keeps, for every code, the head of its
// list of child codes and, for every entry, its last byte and next sibling;
// the decoder keeps (prefix, last byte) per code and expands a code by
// following prefixes onto a stack. Both follow the same rule for the width:
// the coder announces a wider code as soon as the entry it just added makes
// the next code 2^W, and empties the dictionary instead when that is 4096.
#include "foundation/lzw_codec.h"

#include <array>
#include <memory>

namespace vesora::Compresion {

namespace {

constexpr unsigned kEscape = 256;
constexpr unsigned kFirstCode = 257;
constexpr unsigned kDictionarySize = 4096;
constexpr unsigned kMinWidth = 9;
constexpr unsigned kMaxWidth = 12;
constexpr unsigned kOpWiden = 1;
constexpr unsigned kOpReset = 2;
constexpr unsigned kOpEnd = 3;
constexpr std::int16_t kNone = -1;

class TBitWriter {
public:
    explicit TBitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void Put(unsigned code, unsigned width) {
        pending_ |= std::uint32_t(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            out_.push_back(std::uint8_t(pending_));
            pending_ >>= 8;
            count_ -= 8;
        }
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint32_t pending_ = 0;
    unsigned count_ = 0;
};

class TBitReader {
public:
    TBitReader(const std::uint8_t* data, std::size_t length) : data_(data), length_(length) {}

    unsigned Get(unsigned width) {
        while (count_ < width) {
            if (at_ == length_) throw ECompresion("Données compressées tronquées");
            pending_ |= std::uint32_t(data_[at_++]) << count_;
            count_ += 8;
        }
        const unsigned code = pending_ & ((1u << width) - 1);
        pending_ >>= width;
        count_ -= width;
        return code;
    }

private:
    const std::uint8_t* data_;
    std::size_t length_;
    std::size_t at_ = 0;
    std::uint32_t pending_ = 0;
    unsigned count_ = 0;
};

struct TCoderDictionary {
    std::array<std::int16_t, kDictionarySize> firstChild;
    std::array<std::int16_t, kDictionarySize> nextSibling;
    std::array<std::uint8_t, kDictionarySize> lastByte;

    void Reset() { firstChild.fill(kNone); }
};

[[noreturn]] void Damaged() { throw ECompresion("Données compressées endommagées"); }

}  // namespace

void Compress(const void* data, std::size_t length, std::vector<std::uint8_t>& output) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    auto dict = std::make_unique<TCoderDictionary>();
    dict->Reset();
    TBitWriter writer(output);
    unsigned width = kMinWidth;
    unsigned next = kFirstCode;
    int pending = kNone;

    writer.Put(kEscape, width);
    writer.Put(kOpReset, width);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t c = bytes[i];
        if (pending == kNone) {
            pending = c;
            continue;
        }
        int child = dict->firstChild[pending];
        while (child != kNone && dict->lastByte[child] != c) child = dict->nextSibling[child];
        if (child != kNone) {
            pending = child;
            continue;
        }
        writer.Put(unsigned(pending), width);
        dict->lastByte[next] = c;
        dict->nextSibling[next] = dict->firstChild[pending];
        dict->firstChild[next] = kNone;
        dict->firstChild[pending] = std::int16_t(next);
        ++next;
        if (next == (1u << width)) {
            writer.Put(kEscape, width);
            if (width == kMaxWidth) {
                writer.Put(kOpReset, width);
                dict->Reset();
                width = kMinWidth;
                next = kFirstCode;
            } else {
                writer.Put(kOpWiden, width);
                ++width;
            }
        }
        pending = c;
    }
    if (pending != kNone) writer.Put(unsigned(pending), width);
    writer.Put(kEscape, width);
    writer.Put(kOpEnd, width);
    writer.Put(0, width);
    writer.Put(0, width);
}

void Decompress(const void* data, std::size_t length, std::vector<std::uint8_t>& output, std::size_t maxOutput) {
    output.clear();
    TBitReader reader(static_cast<const std::uint8_t*>(data), length);
    auto prefix = std::make_unique<std::array<std::uint16_t, kDictionarySize>>();
    auto lastByte = std::make_unique<std::array<std::uint8_t, kDictionarySize>>();
    auto stack = std::make_unique<std::array<std::uint8_t, kDictionarySize>>();
    unsigned width = kMinWidth;
    unsigned next = kFirstCode;
    int previous = kNone;
    std::uint8_t previousFirst = 0;

    for (;;) {
        unsigned code = reader.Get(width);
        if (code == kEscape) {
            switch (reader.Get(width)) {
                case kOpWiden:
                    if (width == kMaxWidth) Damaged();
                    ++width;
                    continue;
                case kOpReset:
                    width = kMinWidth;
                    next = kFirstCode;
                    previous = kNone;
                    continue;
                case kOpEnd:
                    return;
                default:
                    Damaged();
            }
        }
        const bool known = code < next;
        if (!known) {
            // The string just being defined: the previous one plus its own first byte.
            if (code != next || previous == kNone || next == kDictionarySize) Damaged();
            (*prefix)[next] = std::uint16_t(previous);
            (*lastByte)[next] = previousFirst;
            ++next;
        }
        // Expand onto the stack, last byte first; a prefix is always a smaller
        // code, so the walk ends within the dictionary's size.
        std::size_t depth = 0;
        unsigned walk = code;
        while (walk > kEscape) {
            (*stack)[depth++] = (*lastByte)[walk];
            walk = (*prefix)[walk];
        }
        (*stack)[depth++] = std::uint8_t(walk);
        const std::uint8_t first = std::uint8_t(walk);
        if (known && previous != kNone) {
            if (next == kDictionarySize) Damaged();
            (*prefix)[next] = std::uint16_t(previous);
            (*lastByte)[next] = first;
            ++next;
        }
        if (depth > maxOutput - output.size()) Damaged();
        for (std::size_t k = depth; k > 0; --k) output.push_back((*stack)[k - 1]);
        previousFirst = first;
        previous = int(code);
    }
}

}  // namespace vesora::Compresion

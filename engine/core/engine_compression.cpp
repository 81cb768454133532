// The engine object's compression of whole buffers: the installed hook, or
// one zlib stream (RFC 1950) and nothing around it. Every failure inside,
// whatever its cause, becomes VDB_COMPRESS or VDB_UNCOMPRESS with no output.
#include <algorithm>
#include <climits>
#include <zlib.h>

#include "engine/core/data_engine.h"

namespace vesora {

namespace {

constexpr std::size_t OutputStep = 256;

struct TZlibFailure {};
// Output that would pass the caller's bound.
struct TZlibOverflow {};

std::size_t RoundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

// Hands zlib the next part of the input when it has used up the last one
// (zlib counts in 32 bits).
void Feed(z_stream& stream, const uint8_t* input, std::size_t length, std::size_t& fed) {
    if (stream.avail_in != 0 || fed == length) return;
    const std::size_t part = std::min<std::size_t>(length - fed, UINT_MAX);
    stream.next_in = const_cast<Bytef*>(input + fed);
    stream.avail_in = static_cast<uInt>(part);
    fed += part;
}

void Aim(z_stream& stream, std::vector<uint8_t>& output, std::size_t produced) {
    stream.next_out = output.data() + produced;
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(output.size() - produced, UINT_MAX));
}

std::vector<uint8_t> ZlibCompress(const uint8_t* input, std::size_t length, uint8_t level) {
    z_stream stream{};
    if (deflateInit(&stream, level) != Z_OK) throw TZlibFailure{};
    struct TEnd {
        z_stream& Stream;
        ~TEnd() { deflateEnd(&Stream); }
    } end{stream};

    std::vector<uint8_t> output(RoundUp(length + length / 10 + 12, OutputStep));
    std::size_t fed = 0;
    std::size_t produced = 0;
    for (;;) {
        Feed(stream, input, length, fed);
        if (produced == output.size()) output.resize(output.size() + OutputStep);
        Aim(stream, output, produced);
        const int result = deflate(&stream, fed == length ? Z_FINISH : Z_NO_FLUSH);
        produced = static_cast<std::size_t>(stream.next_out - output.data());
        if (result == Z_STREAM_END) break;
        if (result != Z_OK && result != Z_BUF_ERROR) throw TZlibFailure{};
    }
    output.resize(produced);
    output.shrink_to_fit();
    return output;
}

// Inflates one stream, refusing one that would expand past maxOutput bytes
// and one that ends before its end mark.
std::vector<uint8_t> ZlibDecompress(const uint8_t* input, std::size_t length, std::size_t maxOutput) {
    if (length == 0) throw TZlibFailure{};
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw TZlibFailure{};
    struct TEnd {
        z_stream& Stream;
        ~TEnd() { inflateEnd(&Stream); }
    } end{stream};

    // One byte of room beyond the limit tells a stream that fits from one
    // that goes on.
    const std::size_t room = maxOutput == SIZE_MAX ? SIZE_MAX : maxOutput + 1;
    const std::size_t step = RoundUp(length, OutputStep);
    std::vector<uint8_t> output(std::min(step, room));
    std::size_t fed = 0;
    std::size_t produced = 0;
    for (;;) {
        Feed(stream, input, length, fed);
        if (produced == output.size()) {
            if (output.size() >= room) throw TZlibOverflow{};
            output.resize(output.size() + std::min(step, room - output.size()));
        }
        Aim(stream, output, produced);
        const int result = inflate(&stream, Z_NO_FLUSH);
        produced = static_cast<std::size_t>(stream.next_out - output.data());
        if (result == Z_STREAM_END) break;
        if (result == Z_OK) continue;
        if (result == Z_BUF_ERROR && stream.avail_out == 0) continue;
        throw TZlibFailure{};
    }
    if (produced > maxOutput) throw TZlibOverflow{};
    output.resize(produced);
    output.shrink_to_fit();
    return output;
}

}  // namespace

std::vector<uint8_t> TDataEngine::CompressBuffer(const uint8_t* input, std::size_t length, uint8_t level) {
    try {
        if (Hooks_.Compress.Installed()) return Hooks_.Compress.Proc(Hooks_.Compress.Context, input, length, level);
        return ZlibCompress(input, length, level);
    } catch (...) {
    }
    RaiseError(VDB_COMPRESS);
}

std::vector<uint8_t> TDataEngine::DecompressBuffer(const uint8_t* input, std::size_t length, std::size_t maxOutput,
                                                   bool* overLimit) {
    if (overLimit != nullptr) *overLimit = false;
    try {
        if (Hooks_.Decompress.Installed()) {
            std::vector<uint8_t> output = Hooks_.Decompress.Proc(Hooks_.Decompress.Context, input, length, maxOutput);
            if (output.size() <= maxOutput) return output;
            if (overLimit != nullptr) *overLimit = true;
        } else {
            return ZlibDecompress(input, length, maxOutput);
        }
    } catch (const TZlibOverflow&) {
        if (overLimit != nullptr) *overLimit = true;
    } catch (...) {
    }
    RaiseError(VDB_UNCOMPRESS);
}

}  // namespace vesora

// Packing and unpacking one frame of the wire protocol.
#include "engine/core/wire_frame.h"

#include <algorithm>
#include <cstring>

#include "engine/core/data_engine.h"
#include "platform/os/built_in_settings.h"

namespace vesora {

namespace {

// Shifts put the lowest byte first whatever the host's byte order: 0x00000120 is stored as 20 01
// 00 00.
void PutUint32(uint8_t* at, uint32_t value) {
    for (int n = 0; n < 4; ++n) at[n] = static_cast<uint8_t>(value >> (8 * n));
}

// Each byte is widened to unsigned 32 bits before its shift; a plain byte would promote to signed
// int, and a top byte of 0x80 or more would reach the sign bit.
uint32_t GetUint32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

// With level 6 configured and a peer at 41100, 16 bytes give 0, 17 to 1,024 give 1, and 1,025 give
// 6. A configured 0 returns first, so a medium body is not raised to level 1.
uint8_t UsedCompressionLevel(uint8_t configured, int32_t bodyLength, int32_t peerVersion) {
    if (configured == 0 || peerVersion < PeerVersionSmallBodies) return configured;
    if (bodyLength <= SmallBodyLimit) return 0;
    if (bodyLength <= MediumBodyLimit) return 1;
    return configured;
}

uint8_t CompressionByte(uint8_t used, uint8_t configured) {
    // Used 1 with configured 6 gives 61, used 0 gives 60. The last digit stays the level used only
    // while both are at most 9.
    return used == configured ? used : static_cast<uint8_t>(used + 10 * configured);
}

uint8_t CompressionLevelOf(uint8_t compressionByte) {
    return compressionByte < 10 ? compressionByte : static_cast<uint8_t>(compressionByte % 10);
}

int64_t FrameLengthFor(int64_t bodyLength) {
    // A body of 5 bytes gives 39 / 8 * 8 = 32, one of 6 gives 40. An empty body still gives 32,
    // the minimum length.
    return (FrameHeaderSize + bodyLength + FrameAlignment - 1) / FrameAlignment * FrameAlignment;
}

const TDigest& DefaultSignatureDigest() {
    static const TDigest digest = MD5OfString(settings::EngineSignature);
    return digest;
}

TFrameHeader PackFrame(TDataEngine& engine, std::vector<uint8_t>& frame, int32_t bodyLength, uint16_t code,
                       const TFrameOptions& options) {
    // The cap at 9 keeps the level to one decimal digit, which the compression byte relies on.
    const uint8_t configured = std::min<uint8_t>(options.Compression, 9);
    const uint8_t used = UsedCompressionLevel(configured, bodyLength, options.PeerVersion);
    if (frame.size() < static_cast<std::size_t>(FrameHeaderSize + bodyLength))
        frame.resize(static_cast<std::size_t>(FrameHeaderSize + bodyLength));
    if (used != 0) {
        const std::vector<uint8_t> packed =
            engine.CompressBuffer(frame.data() + FrameHeaderSize, static_cast<std::size_t>(bodyLength), used);
        // From here on the length is the packed one; the total, the padding and the header field
        // all follow from it.
        bodyLength = static_cast<int32_t>(packed.size());
        frame.resize(FrameHeaderSize + packed.size());
        std::copy(packed.begin(), packed.end(), frame.begin() + FrameHeaderSize);
    }
    const auto total = static_cast<uint32_t>(FrameLengthFor(bodyLength));
    // Whatever stood beyond the body goes: the padding is zeros.
    frame.resize(static_cast<std::size_t>(FrameHeaderSize + bodyLength));
    frame.resize(total, 0);

    TFrameHeader header{};
    const TDigest& signature = engine.EngineSignatureDigest();
    std::memcpy(header.data(), signature.data(), signature.size());
    PutUint32(header.data() + FrameLengthOffset, total);
    header[FrameCompressionOffset] = CompressionByte(used, configured);
    header[FrameCodeOffset] = static_cast<uint8_t>(code);
    header[FrameCodeOffset + 1] = static_cast<uint8_t>(code >> 8);
    PutUint32(header.data() + FrameBodyLengthOffset, static_cast<uint32_t>(bodyLength));
    std::copy(header.begin(), header.end(), frame.begin());

    // This comes last because it covers header bytes 20 to 26 as well as body and padding. The
    // separate header array stays plain for the caller.
    if (options.CipherContext != nullptr)
        engine.EncryptBuffer(options.CipherContext, frame.data() + FrameEncipheredFrom, total - FrameEncipheredFrom);
    return header;
}

// Needs no decipherment, as the enciphered run starts right after these 20 bytes. On failure
// totalLength is left as it was.
TFrameCheck CheckFramePrefix(const TDataEngine& engine, const uint8_t* prefix, const TFrameOptions& options,
                             uint32_t& totalLength) {
    const TDigest& own = engine.EngineSignatureDigest();
    const TDigest& built = DefaultSignatureDigest();
    if (std::memcmp(prefix, own.data(), own.size()) != 0 && std::memcmp(prefix, built.data(), built.size()) != 0)
        return TFrameCheck::BadSignature;
    const uint32_t total = GetUint32(prefix + FrameLengthOffset);
    if (total < MinFrameLength || total % FrameAlignment != 0 || total > options.MaxFrameLength)
        return TFrameCheck::BadLength;
    totalLength = total;
    return TFrameCheck::Ok;
}

// Works in place and checks neither the signature nor the total length field, which is
// CheckFramePrefix's job. A failed frame may already be deciphered, so it must not be passed in
// again.
TFrameCheck UnpackFrame(TDataEngine& engine, std::vector<uint8_t>& frame, const TFrameOptions& options,
                        TFrameFields& fields) {
    const std::size_t total = frame.size();
    // Keeps the header reads inside the vector and the unsigned subtraction below from wrapping.
    if (total < static_cast<std::size_t>(MinFrameLength)) return TFrameCheck::BadLength;
    if (options.CipherContext != nullptr)
        engine.DecryptBuffer(options.CipherContext, frame.data() + FrameEncipheredFrom,
                             static_cast<int64_t>(total) - FrameEncipheredFrom);
    const uint32_t bodyLength = GetUint32(frame.data() + FrameBodyLengthOffset);
    if (bodyLength > total - FrameHeaderSize) return TFrameCheck::BadLength;
    fields.CompressionByte = frame[FrameCompressionOffset];
    fields.Code = static_cast<uint16_t>(frame[FrameCodeOffset] | frame[FrameCodeOffset + 1] << 8);

    if (CompressionLevelOf(fields.CompressionByte) == 0) {
        frame.resize(FrameHeaderSize + bodyLength);
        fields.BodyLength = static_cast<int32_t>(bodyLength);
        return TFrameCheck::Ok;
    }
    // A largest frame below 27 gives a limit of 0; a negative value would turn into a huge size_t.
    const auto maxBody = static_cast<std::size_t>(std::max<int64_t>(options.MaxFrameLength - FrameHeaderSize, 0));
    std::vector<uint8_t> body;
    bool overLimit = false;
    try {
        body = engine.DecompressBuffer(frame.data() + FrameHeaderSize, bodyLength, maxBody, &overLimit);
    } catch (const EVdbEngineError&) {
        return overLimit ? TFrameCheck::BadLength : TFrameCheck::BadBody;
    }
    frame.resize(FrameHeaderSize);
    frame.insert(frame.end(), body.begin(), body.end());
    fields.BodyLength = static_cast<int32_t>(body.size());
    // Only the body length is brought up to date; the total length and compression byte in the
    // header keep their values from the wire.
    PutUint32(frame.data() + FrameBodyLengthOffset, static_cast<uint32_t>(body.size()));
    return TFrameCheck::Ok;
}

}  // namespace vesora

// The frame of the database wire protocol, the same in both directions: a
// remote session's requests and the server's replies and callbacks.
//
//   offset  size  field
//   0       16    the MD5 digest of the engine signature
//   16      4     total length: 27 + body length, rounded up to a multiple of 8
//   20      1     compression byte: the level used, or used + 10 x configured
//                 when the two differ (a small body is compressed less)
//   21      2     request code, or reply status
//   23      4     body length after compression
//   27      ...   body: values, each an int32 length and that many bytes
//   ...     0..7  padding up to the total length, zeros, ignored on reading
//
// Integers are little-endian. When the connection is enciphered, bytes 20 to
// the end are enciphered in whole 8-byte blocks with the chain restarted for
// every frame; since that run is the total length minus 20, the last 4 bytes
// of every frame travel plain. Peers depend on every byte of this layout.
//
// A frame read from a peer is not trusted: its total length is checked
// before anything is allocated for it, its body length against the total,
// and its body may inflate only up to the reader's largest frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/digest.h"

namespace vesora {

class TDataEngine;

inline constexpr int32_t FrameHeaderSize = 27;
inline constexpr int32_t FrameLengthOffset = 16;
inline constexpr int32_t FrameCompressionOffset = 20;
inline constexpr int32_t FrameCodeOffset = 21;
inline constexpr int32_t FrameBodyLengthOffset = 23;
// The digest and the total length: what is read before the rest of a frame.
inline constexpr int32_t FramePrefixSize = 20;
inline constexpr int32_t FrameEncipheredFrom = 20;
inline constexpr int32_t FrameAlignment = 8;
inline constexpr int32_t MinFrameLength = 32;
// The largest frame a session reads or writes unless told otherwise, and the
// most a body may inflate to.
inline constexpr int64_t DefaultMaxFrameLength = int64_t{256} << 20;
// From this peer version on, bodies of at most 16 bytes go uncompressed and
// bodies of at most 1,024 bytes at level 1.
inline constexpr int32_t PeerVersionSmallBodies = 41100;
inline constexpr int32_t SmallBodyLimit = 16;
inline constexpr int32_t MediumBodyLimit = 1024;

using TFrameHeader = std::array<uint8_t, FrameHeaderSize>;

// How one side packs and reads the frames of its connection.
struct TFrameOptions {
    uint8_t Compression = 0;          // the configured level, 0 to 9
    int32_t PeerVersion = 0;          // the other side's engine version x 10000
    void* CipherContext = nullptr;    // none: the frames travel plain
    int64_t MaxFrameLength = DefaultMaxFrameLength;
};

// What a frame's header says, once the frame is unpacked.
struct TFrameFields {
    uint16_t Code = 0;  // request code or reply status
    uint8_t CompressionByte = 0;
    int32_t BodyLength = 0;  // of the plain body
};

enum class TFrameCheck : uint8_t {
    Ok,
    BadSignature,  // neither the engine's digest nor the default one
    BadLength,     // a total or body length that the frame cannot have, or past the largest frame
    BadBody,       // a body that does not inflate
};

// The level a body is compressed with, and the byte that says so.
uint8_t UsedCompressionLevel(uint8_t configured, int32_t bodyLength, int32_t peerVersion);
uint8_t CompressionByte(uint8_t used, uint8_t configured);
// The level a compression byte names: the byte below 10, else its last digit.
uint8_t CompressionLevelOf(uint8_t compressionByte);
// 27 + body length, rounded up to a multiple of 8.
int64_t FrameLengthFor(int64_t bodyLength);

// Finishes a frame whose body (bodyLength bytes) follows 27 bytes of room:
// compression, header, zero padding, encipherment. The frame is resized to
// its total length; the header as written (before encipherment) is
// returned. A failing compression raises VDB_COMPRESS.
TFrameHeader PackFrame(TDataEngine& engine, std::vector<uint8_t>& frame, int32_t bodyLength, uint16_t code,
                       const TFrameOptions& options);

// The first 20 bytes of a frame: the signature digest must be the engine's
// or the default signature's, and the total length at least 32, a multiple
// of 8 and at most the largest frame. On Ok, totalLength is set.
TFrameCheck CheckFramePrefix(const TDataEngine& engine, const uint8_t* prefix, const TFrameOptions& options,
                             uint32_t& totalLength);

// A whole frame (its total length of bytes): deciphers it, checks the body
// length against the total, inflates the body. On Ok the frame holds the
// plain header and the plain body, and nothing more.
TFrameCheck UnpackFrame(TDataEngine& engine, std::vector<uint8_t>& frame, const TFrameOptions& options,
                        TFrameFields& fields);

// The digest of the built-in signature, accepted from any peer.
const TDigest& DefaultSignatureDigest();

}  // namespace vesora

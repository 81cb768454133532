// MD5 digests (RFC 1321). They mark files as the engine's own, derive and
// check table password keys, tag compressed copies and give every record its
// hash. All state lives in the caller's storage, so digests may be computed
// in several threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nettle/md5.h>
#include <string_view>

namespace vesora {

using TDigest = std::array<uint8_t, 16>;

// The computation state: chaining words, bit count and block buffer. It is
// cleared to zeros once the digest has been produced.
struct TMD5Context {
    md5_ctx State;
};

void MD5Init(TMD5Context& context);
void MD5Update(TMD5Context& context, const void* bytes, std::size_t count);
void MD5Final(TMD5Context& context, TDigest& digest);

// The digest of the text's characters (no length, no terminating zero).
TDigest MD5OfString(std::string_view text);
TDigest MD5OfBuffer(const void* bytes, std::size_t count);
bool SameDigest(const TDigest& a, const TDigest& b);

}  // namespace vesora

// MD5 over nettle.
#include "engine/core/digest.h"

#include <cstring>

namespace vesora {

// Digests are computed in the order MD5Init, any number of MD5Update calls, MD5Final; MD5OfBuffer
// runs that sequence on a local context, and MD5OfString passes through it.
void MD5Init(TMD5Context& context) { md5_init(&context.State); }

void MD5Update(TMD5Context& context, const void* bytes, std::size_t count) {
    if (count > 0) md5_update(&context.State, count, static_cast<const uint8_t*>(bytes));
}

void MD5Final(TMD5Context& context, TDigest& digest) {
    md5_digest(&context.State, digest.size(), digest.data());
    // The zeros also replace nettle's starting values, so a context needs MD5Init before it is
    // used again.
    std::memset(&context.State, 0, sizeof context.State);
}

TDigest MD5OfString(std::string_view text) { return MD5OfBuffer(text.data(), text.size()); }

TDigest MD5OfBuffer(const void* bytes, std::size_t count) {
    TMD5Context context;
    TDigest digest{};
    MD5Init(context);
    MD5Update(context, bytes, count);
    MD5Final(context, digest);
    return digest;
}

bool SameDigest(const TDigest& a, const TDigest& b) { return a == b; }

}  // namespace vesora

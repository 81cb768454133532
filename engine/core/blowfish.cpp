// Blowfish over nettle's block function; the chaining is the engine's own.
#include "engine/core/blowfish.h"

#include <cstring>
#include <stdexcept>

namespace vesora {

void BlowfishInit(TBlowfishContext& context, const uint8_t* key, int32_t keyLength, const uint8_t* iv) {
    if (keyLength < 1 || key == nullptr) throw std::invalid_argument("Blowfish needs a key of one byte or more");
    // The schedule is complete also when nettle reports a weak key; such keys
    // are accepted as they are.
    (void)blowfish_set_key(&context.Key, static_cast<std::size_t>(keyLength), key);
    if (iv != nullptr)
        std::memcpy(context.IV, iv, BlowfishBlockSize);
    else
        std::memset(context.IV, 0, BlowfishBlockSize);
    std::memcpy(context.Chain, context.IV, BlowfishBlockSize);
}

void BlowfishEncipher(const TBlowfishContext& context, uint8_t* block) {
    blowfish_encrypt(&context.Key, BlowfishBlockSize, block, block);
}

void BlowfishDecipher(const TBlowfishContext& context, uint8_t* block) {
    blowfish_decrypt(&context.Key, BlowfishBlockSize, block, block);
}

void BlowfishEncryptCBC(TBlowfishContext& context, uint8_t* block) {
    for (int i = 0; i < BlowfishBlockSize; ++i) block[i] ^= context.Chain[i];
    BlowfishEncipher(context, block);
    std::memcpy(context.Chain, block, BlowfishBlockSize);
}

void BlowfishDecryptCBC(TBlowfishContext& context, uint8_t* block) {
    uint8_t saved[BlowfishBlockSize];
    std::memcpy(saved, block, BlowfishBlockSize);
    BlowfishDecipher(context, block);
    for (int i = 0; i < BlowfishBlockSize; ++i) block[i] ^= context.Chain[i];
    std::memcpy(context.Chain, saved, BlowfishBlockSize);
}

namespace {

inline uint32_t LoadBig(const uint8_t* bytes) {
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return __builtin_bswap32(word);
}

inline void StoreBig(uint8_t* bytes, uint32_t word) {
    word = __builtin_bswap32(word);
    std::memcpy(bytes, &word, sizeof word);
}

inline uint32_t Round(const blowfish_ctx& key, uint32_t x) {
    return ((key.s[0][x >> 24] + key.s[1][(x >> 16) & 0xff]) ^ key.s[2][(x >> 8) & 0xff]) + key.s[3][x & 0xff];
}

// Enciphers or deciphers Lanes blocks side by side (deciphering takes the
// P-array backwards): each round's table look-ups of one block wait on the
// round before, so a single block leaves the processor idle most of the
// time; independent blocks fill those waits.
template <int Lanes, bool Deciphering>
[[gnu::always_inline]] inline void CipherLanes(const blowfish_ctx& key, uint32_t (&left)[Lanes], uint32_t (&right)[Lanes]) {
    auto p = [&](int round) { return key.p[Deciphering ? 17 - round : round]; };
#pragma GCC unroll 8
    for (int round = 0; round < 16; round += 2) {
#pragma GCC unroll 8
        for (int n = 0; n < Lanes; ++n) {
            left[n] ^= p(round);
            right[n] ^= Round(key, left[n]);
        }
#pragma GCC unroll 8
        for (int n = 0; n < Lanes; ++n) {
            right[n] ^= p(round + 1);
            left[n] ^= Round(key, right[n]);
        }
    }
    for (int n = 0; n < Lanes; ++n) {
        const uint32_t l = left[n];
        left[n] = right[n] ^ p(17);
        right[n] = l ^ p(16);
    }
}

// Enciphers Lanes runs of `length` bytes, `stride` bytes apart, each chained
// from the IV on its own: a run's blocks wait on each other, runs do not.
template <int Lanes>
inline void EncipherRuns(const TBlowfishContext& context, uint8_t* first, std::size_t length, std::size_t stride) {
    uint32_t left[Lanes];
    uint32_t right[Lanes];
    for (int n = 0; n < Lanes; ++n) {
        left[n] = LoadBig(context.IV);
        right[n] = LoadBig(context.IV + 4);
    }
    for (std::size_t at = 0; at + BlowfishBlockSize <= length; at += BlowfishBlockSize) {
        for (int n = 0; n < Lanes; ++n) {
            const uint8_t* block = first + n * stride + at;
            left[n] ^= LoadBig(block);
            right[n] ^= LoadBig(block + 4);
        }
        CipherLanes<Lanes, false>(context.Key, left, right);
        for (int n = 0; n < Lanes; ++n) {
            uint8_t* block = first + n * stride + at;
            StoreBig(block, left[n]);
            StoreBig(block + 4, right[n]);
        }
    }
}

// Deciphers Lanes blocks at `at` in place, each chained to the enciphered
// block before it (`previous` for the first); `previous` becomes the last
// enciphered block of the run.
template <int Lanes>
inline void DecipherRun(const blowfish_ctx& key, uint8_t* at, uint64_t& previous) {
    uint32_t left[Lanes];
    uint32_t right[Lanes];
    uint64_t enciphered[Lanes];
    for (int n = 0; n < Lanes; ++n) {
        std::memcpy(&enciphered[n], at + n * BlowfishBlockSize, sizeof(uint64_t));
        left[n] = LoadBig(at + n * BlowfishBlockSize);
        right[n] = LoadBig(at + n * BlowfishBlockSize + 4);
    }
    CipherLanes<Lanes, true>(key, left, right);
    for (int n = 0; n < Lanes; ++n) {
        uint8_t* block = at + n * BlowfishBlockSize;
        StoreBig(block, left[n]);
        StoreBig(block + 4, right[n]);
        uint64_t plain;
        std::memcpy(&plain, block, sizeof plain);
        plain ^= n == 0 ? previous : enciphered[n - 1];
        std::memcpy(block, &plain, sizeof plain);
    }
    previous = enciphered[Lanes - 1];
}

// Deciphers the whole blocks of `length` bytes in place, chained from
// `previous`: eight side by side (the table look-ups of eight blocks keep
// the processor's load units busier than four do), then four, then the last
// one to three together.
inline void DecipherBlocks(const blowfish_ctx& key, uint8_t* blocks, std::size_t length, uint64_t& previous) {
    constexpr std::size_t Wide = 8 * BlowfishBlockSize;
    constexpr std::size_t Half = 4 * BlowfishBlockSize;
    std::size_t at = 0;
    for (; at + Wide <= length; at += Wide) DecipherRun<8>(key, blocks + at, previous);
    if (at + Half <= length) {
        DecipherRun<4>(key, blocks + at, previous);
        at += Half;
    }
    switch ((length - at) / BlowfishBlockSize) {
    case 3: DecipherRun<3>(key, blocks + at, previous); break;
    case 2: DecipherRun<2>(key, blocks + at, previous); break;
    case 1: DecipherRun<1>(key, blocks + at, previous); break;
    default: break;
    }
}

// Deciphers Lanes blocks of `enciphered` at the given byte offsets into the
// same places of `plain`, each chained to the enciphered block before it,
// or to the IV where its buffer (`length` bytes) starts.
template <int Lanes>
inline void DecipherScattered(const TBlowfishContext& context, const uint8_t* enciphered, uint32_t length,
                              const uint32_t* offsets, uint8_t* plain) {
    uint32_t left[Lanes];
    uint32_t right[Lanes];
    for (int n = 0; n < Lanes; ++n) {
        left[n] = LoadBig(enciphered + offsets[n]);
        right[n] = LoadBig(enciphered + offsets[n] + 4);
    }
    CipherLanes<Lanes, true>(context.Key, left, right);
    for (int n = 0; n < Lanes; ++n) {
        uint8_t* block = plain + offsets[n];
        StoreBig(block, left[n]);
        StoreBig(block + 4, right[n]);
        uint64_t value;
        uint64_t before;
        std::memcpy(&value, block, sizeof value);
        std::memcpy(&before, offsets[n] % length == 0 ? context.IV : enciphered + offsets[n] - BlowfishBlockSize,
                    sizeof before);
        value ^= before;
        std::memcpy(block, &value, sizeof value);
    }
}

}  // namespace

void BlowfishDecryptCBC(TBlowfishContext& context, uint8_t* blocks, std::size_t length) {
    uint64_t previous;
    std::memcpy(&previous, context.Chain, sizeof previous);
    DecipherBlocks(context.Key, blocks, length - length % BlowfishBlockSize, previous);
    std::memcpy(context.Chain, &previous, sizeof previous);
}

void BlowfishDecryptCBCPart(const TBlowfishContext& context, const uint8_t* enciphered, std::size_t from,
                            std::size_t to, uint8_t* plain) {
    from -= from % BlowfishBlockSize;
    if (from >= to) return;
    // The blocks from `from` on chain to the enciphered block before them
    // like any run: copied, they are deciphered in place as one.
    const std::size_t end = to + (BlowfishBlockSize - to % BlowfishBlockSize) % BlowfishBlockSize;
    std::memcpy(plain + from, enciphered + from, end - from);
    uint64_t previous;
    std::memcpy(&previous, from == 0 ? context.IV : enciphered + from - BlowfishBlockSize, sizeof previous);
    DecipherBlocks(context.Key, plain + from, end - from, previous);
}

void BlowfishDecryptCBCBlocks(const TBlowfishContext& context, const uint8_t* enciphered, std::size_t length,
                              const uint32_t* offsets, std::size_t count, uint8_t* plain) {
    if (length < BlowfishBlockSize || length > UINT32_MAX) return;
    // Blocks of any buffers go side by side: each needs only the enciphered
    // block before it. (Offsets are 32-bit: so is the division finding a
    // buffer's first block.)
    const auto buffer = static_cast<uint32_t>(length);
    std::size_t n = 0;
    for (; n + 8 <= count; n += 8) DecipherScattered<8>(context, enciphered, buffer, offsets + n, plain);
    if (n + 4 <= count) {
        DecipherScattered<4>(context, enciphered, buffer, offsets + n, plain);
        n += 4;
    }
    for (; n < count; ++n) DecipherScattered<1>(context, enciphered, buffer, offsets + n, plain);
}

void BlowfishEncryptCBC(TBlowfishContext& context, uint8_t* blocks, std::size_t length) {
    length -= length % BlowfishBlockSize;
    uint32_t left[1] = {LoadBig(context.Chain)};
    uint32_t right[1] = {LoadBig(context.Chain + 4)};
    for (std::size_t at = 0; at < length; at += BlowfishBlockSize) {
        left[0] ^= LoadBig(blocks + at);
        right[0] ^= LoadBig(blocks + at + 4);
        CipherLanes<1, false>(context.Key, left, right);
        StoreBig(blocks + at, left[0]);
        StoreBig(blocks + at + 4, right[0]);
    }
    StoreBig(context.Chain, left[0]);
    StoreBig(context.Chain + 4, right[0]);
}

void BlowfishEncryptCBCRuns(const TBlowfishContext& context, uint8_t* area, std::size_t length, std::size_t count) {
    constexpr int Lanes = 4;
    std::size_t run = 0;
    for (; run + Lanes <= count; run += Lanes) EncipherRuns<Lanes>(context, area + run * length, length, length);
    for (; run < count; ++run) EncipherRuns<1>(context, area + run * length, length, length);
}

void BlowfishReset(TBlowfishContext& context) { std::memcpy(context.Chain, context.IV, BlowfishBlockSize); }

}  // namespace vesora

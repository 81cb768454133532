// The engine's default block cipher: Blowfish (16 rounds, 64-bit blocks,
// big-endian halves) in CBC mode. A context holds the initial chain value, the
// running chain and the expanded key; its layout is fixed at 4184 bytes.
//
// A context carries chain state: two buffer operations on one context must
// not interleave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nettle/blowfish.h>

namespace vesora {

inline constexpr int32_t BlowfishBlockSize = 8;

struct TBlowfishContext {
    uint8_t IV[BlowfishBlockSize];
    uint8_t Chain[BlowfishBlockSize];
    blowfish_ctx Key;  // the four S-boxes, then the P-array
};
static_assert(sizeof(TBlowfishContext) == 4184);

// Expands a key of one byte or more (its bytes repeat as the schedule needs
// them) and sets the IV and the chain to the given 8 bytes, or to zeros when
// iv is null. A key of no bytes throws std::invalid_argument.
void BlowfishInit(TBlowfishContext& context, const uint8_t* key, int32_t keyLength, const uint8_t* iv = nullptr);

// One raw block operation in place.
void BlowfishEncipher(const TBlowfishContext& context, uint8_t* block);
void BlowfishDecipher(const TBlowfishContext& context, uint8_t* block);

// block := encipher(block XOR chain); chain := block.
void BlowfishEncryptCBC(TBlowfishContext& context, uint8_t* block);
// saved := block; block := decipher(block) XOR chain; chain := saved.
void BlowfishDecryptCBC(TBlowfishContext& context, uint8_t* block);
// The same over the whole blocks of length bytes in one run (a tail short of
// a block is left alone), byte for byte what the one-block calls give.
void BlowfishEncryptCBC(TBlowfishContext& context, uint8_t* blocks, std::size_t length);
void BlowfishDecryptCBC(TBlowfishContext& context, uint8_t* blocks, std::size_t length);
// `count` runs of `length` bytes one after the other, each enciphered on its
// own from the IV as BlowfishEncryptCBC from a reset chain would (a tail
// short of a block left alone); the chain is not used.
void BlowfishEncryptCBCRuns(const TBlowfishContext& context, uint8_t* area, std::size_t length, std::size_t count);
// The blocks holding bytes [from, to) of a run enciphered as one buffer from
// the IV, deciphered from `enciphered` into the same places of `plain`:
// each block needs only the enciphered block before it.
void BlowfishDecryptCBCPart(const TBlowfishContext& context, const uint8_t* enciphered, std::size_t from,
                            std::size_t to, uint8_t* plain);
// Buffers of `length` bytes one after the other, each enciphered on its own
// from the IV: the blocks at the `count` byte offsets given (whole blocks,
// each inside a buffer) deciphered from `enciphered` into the same places
// of `plain`, byte for byte what deciphering their buffers whole gives there
// (nothing done for a length short of a block or past 32 bits).
void BlowfishDecryptCBCBlocks(const TBlowfishContext& context, const uint8_t* enciphered, std::size_t length,
                              const uint32_t* offsets, std::size_t count, uint8_t* plain);
// chain := IV.
void BlowfishReset(TBlowfishContext& context);

}  // namespace vesora

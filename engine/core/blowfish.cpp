// Blowfish over nettle's block function; the chaining is the engine's own.
#include "engine/core/blowfish.h"

#include <cstring>
#include <stdexcept>
#include <vector>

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

void BlowfishDecryptCBC(TBlowfishContext& context, uint8_t* blocks, std::size_t length) {
    if (length == 0) return;
    thread_local std::vector<uint8_t> enciphered;
    enciphered.assign(blocks, blocks + length);
    blowfish_decrypt(&context.Key, length, blocks, enciphered.data());
    // Each block is chained to the enciphered block before it, a word at a time.
    auto chain = [](uint8_t* block, const uint8_t* previous) {
        uint64_t plain;
        uint64_t link;
        std::memcpy(&plain, block, sizeof plain);
        std::memcpy(&link, previous, sizeof link);
        plain ^= link;
        std::memcpy(block, &plain, sizeof plain);
    };
    chain(blocks, context.Chain);
    for (std::size_t at = BlowfishBlockSize; at < length; at += BlowfishBlockSize)
        chain(blocks + at, enciphered.data() + at - BlowfishBlockSize);
    std::memcpy(context.Chain, enciphered.data() + length - BlowfishBlockSize, BlowfishBlockSize);
}

void BlowfishReset(TBlowfishContext& context) { std::memcpy(context.Chain, context.IV, BlowfishBlockSize); }

}  // namespace vesora

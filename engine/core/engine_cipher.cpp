// The engine object's cipher operations: the four hooks with Blowfish behind
// them, and buffer ciphering, which is the engine's own whatever the hooks:
// whole 8-byte blocks from the start of the buffer, the tail left plain, and
// the chain reset after every buffer, so that each block image is enciphered
// on its own and one image always gives the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "engine/core/blowfish.h"
#include "engine/core/data_engine.h"

namespace vesora {

// The context made here is the cipherContext the other operations take. Its layout belongs to
// whoever made it, the hook or Blowfish, so a change of hooks while a context is in use would make
// the casts further down read the wrong type.
TCipherContext TDataEngine::CryptoInit(const uint8_t* key, int32_t keyLength) {
    if (Hooks_.CryptoInit.Installed()) {
        int32_t size = 0;
        void* context = Hooks_.CryptoInit.Proc(Hooks_.CryptoInit.Context, key, keyLength, size);
        return TCipherContext(context, size);
    }
    constexpr auto size = static_cast<int32_t>(sizeof(TBlowfishContext));
    // std::malloc reports failure by a null pointer, so the test after it must come before
    // BlowfishInit writes the key state there.
    TCipherContext context(std::malloc(sizeof(TBlowfishContext)), size);
    if (!context) throw std::bad_alloc();
    BlowfishInit(*static_cast<TBlowfishContext*>(context.Get()), key, keyLength);
    return context;
}

// Enciphers one 8-byte block in place. The context carries the chain from call to call, so the
// blocks of a buffer must come in order, the first one after a reset.
void TDataEngine::EncryptBlock(void* cipherContext, uint8_t* block) {
    if (Hooks_.EncryptBlock.Installed())
        Hooks_.EncryptBlock.Proc(Hooks_.EncryptBlock.Context, cipherContext, block);
    else
        BlowfishEncryptCBC(*static_cast<TBlowfishContext*>(cipherContext), block);
}

void TDataEngine::DecryptBlock(void* cipherContext, uint8_t* block) {
    if (Hooks_.DecryptBlock.Installed())
        Hooks_.DecryptBlock.Proc(Hooks_.DecryptBlock.Context, cipherContext, block);
    else
        BlowfishDecryptCBC(*static_cast<TBlowfishContext*>(cipherContext), block);
}

void TDataEngine::CryptoReset(void* cipherContext) {
    if (Hooks_.CryptoReset.Installed())
        Hooks_.CryptoReset.Proc(Hooks_.CryptoReset.Context, cipherContext);
    else
        BlowfishReset(*static_cast<TBlowfishContext*>(cipherContext));
}

void TDataEngine::EncryptBuffer(void* cipherContext, uint8_t* buffer, int64_t length) {
    CipherBuffer(cipherContext, buffer, length, &TDataEngine::EncryptBlock);
}

void TDataEngine::DecryptBuffer(void* cipherContext, uint8_t* buffer, int64_t length) {
    CipherBuffer(cipherContext, buffer, length, &TDataEngine::DecryptBlock);
}

// Enciphers count buffers of length bytes each in one call. False means nothing was touched and
// the caller must cipher the buffers singly through EncryptBuffer.
bool TDataEngine::EncryptBuffers(void* cipherContext, uint8_t* area, int64_t length, int32_t count) {
    // With a CryptoInit hook the context need not be a TBlowfishContext, and the other two hooks
    // would be bypassed by the direct Blowfish call.
    if (Hooks_.CryptoInit.Installed() || Hooks_.EncryptBlock.Installed() || Hooks_.CryptoReset.Installed()) return false;
    // Negative sizes become 0 first, as a cast of -1 to size_t would give a huge run.
    BlowfishEncryptCBCRuns(*static_cast<const TBlowfishContext*>(cipherContext), area,
                           static_cast<std::size_t>(std::max<int64_t>(length, 0)),
                           static_cast<std::size_t>(std::max(count, 0)));
    return true;
}

// In CBC a block's plain bytes depend only on its own and the preceding enciphered block, so a
// part can be read without deciphering all that comes before it. The enciphered bytes stay as they
// are.
bool TDataEngine::DecryptBufferPart(void* cipherContext, const uint8_t* enciphered, int64_t from, int64_t to,
                                    uint8_t* plain) {
    if (Hooks_.CryptoInit.Installed() || Hooks_.DecryptBlock.Installed() || Hooks_.CryptoReset.Installed()) return false;
    BlowfishDecryptCBCPart(*static_cast<const TBlowfishContext*>(cipherContext), enciphered,
                           static_cast<std::size_t>(std::max<int64_t>(from, 0)),
                           static_cast<std::size_t>(std::max<int64_t>(to, 0)), plain);
    return true;
}

bool TDataEngine::DecryptBufferBlocks(void* cipherContext, const uint8_t* enciphered, int64_t length,
                                      const uint32_t* offsets, std::size_t count, uint8_t* plain) {
    if (Hooks_.CryptoInit.Installed() || Hooks_.DecryptBlock.Installed() || Hooks_.CryptoReset.Installed()) return false;
    // Offsets are 32-bit, so a longer buffer could not be fully addressed, and one of 7 bytes
    // holds no whole block. Negative lengths fail here too.
    if (length < BlowfishBlockSize || length > UINT32_MAX) return false;
    BlowfishDecryptCBCBlocks(*static_cast<const TBlowfishContext*>(cipherContext), enciphered,
                             static_cast<std::size_t>(length), offsets, count, plain);
    return true;
}

// Relies on the chain being at its start on entry and leaves it there on every way out.
void TDataEngine::CipherBuffer(void* cipherContext, uint8_t* buffer, int64_t length,
                               void (TDataEngine::*blockOperation)(void*, uint8_t*)) {
    // Without hooks, Blowfish's own CBC over the whole run of blocks, without a call per block.
    const bool deciphering = blockOperation == &TDataEngine::DecryptBlock;
    if (!(deciphering ? Hooks_.DecryptBlock : Hooks_.EncryptBlock).Installed()) {
        auto& blowfish = *static_cast<TBlowfishContext*>(cipherContext);
        const auto whole = static_cast<std::size_t>(std::max<int64_t>(length, 0));
        if (deciphering)
            BlowfishDecryptCBC(blowfish, buffer, whole);
        else
            BlowfishEncryptCBC(blowfish, buffer, whole);
        CryptoReset(cipherContext);
        return;
    }
    try {
        // With length 20 the blocks at 0 and 8 are ciphered; at 16 the test 24 <= 20 fails, so
        // bytes 16 to 19 stay plain.
        for (int64_t offset = 0; offset + BlowfishBlockSize <= length; offset += BlowfishBlockSize)
            (this->*blockOperation)(cipherContext, buffer + offset);
    } catch (...) {
        // A hook may throw midway. The blocks before it stay changed, but the next buffer must not
        // inherit their chain.
        CryptoReset(cipherContext);
        throw;
    }
    CryptoReset(cipherContext);
}

}  // namespace vesora

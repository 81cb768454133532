// Twofish in 8-bit cipher feedback over nettle's block function. The key
// schedule, the register handling and the burning of the context follow the
// stored format: see twofish_cipher.h.
#include "foundation/twofish_cipher.h"

#include <nettle/cfb.h>
#include <nettle/twofish.h>

#include <array>
#include <cstring>

#include "platform/os/exceptions.h"

namespace vesora::CryptoTwofish {
namespace {

// Overwrites memory the optimiser may not drop: the context is dead afterwards.
void Burn(void* data, std::size_t size) {
    volatile std::uint8_t* p = static_cast<volatile std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) p[i] = 0xFF;
}

// nettle's feedback modes call the block function through this signature.
void TwofishBlock(const void* context, std::size_t length, std::uint8_t* dst, const std::uint8_t* src) {
    twofish_encrypt(static_cast<const twofish_ctx*>(context), length, dst, src);
}

// The state of one call: the key schedule, the IV and the feedback register.
class TCipherContext {
public:
    explicit TCipherContext(std::string_view key) {
        if (key.empty() || key.size() > kMaxKeyBytes)
            throw Exception("Twofish: key size must be 1 to 32 bytes");
        // The key lies in a zeroed 32-byte area; its size is rounded up to the
        // next Twofish key size, so the missing bytes are zero.
        std::array<std::uint8_t, kMaxKeyBytes> area{};
        std::memcpy(area.data(), key.data(), key.size());
        const std::size_t size = key.size() <= 16 ? 16 : key.size() <= 24 ? 24 : 32;
        twofish_set_key(&schedule_, size, area.data());
        Burn(area.data(), area.size());

        // No IV is ever given: it is sixteen 0xFF bytes enciphered once.
        iv_.fill(0xFF);
        twofish_encrypt(&schedule_, kBlockSize, iv_.data(), iv_.data());
        register_ = iv_;
    }

    ~TCipherContext() {
        register_ = iv_;
        Burn(&schedule_, sizeof schedule_);
        Burn(iv_.data(), iv_.size());
        Burn(register_.data(), register_.size());
    }

    TCipherContext(const TCipherContext&) = delete;
    TCipherContext& operator=(const TCipherContext&) = delete;

    void Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
        if (size == 0) return;
        cfb8_encrypt(&schedule_, &TwofishBlock, kBlockSize,
                     register_.data(), size, out, in);
    }

    void Decrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
        if (size == 0) return;
        cfb8_decrypt(&schedule_, &TwofishBlock, kBlockSize,
                     register_.data(), size, out, in);
    }

private:
    twofish_ctx schedule_;
    std::array<std::uint8_t, kBlockSize> iv_;
    std::array<std::uint8_t, kBlockSize> register_;
};

template <typename Out>
Out Run(const void* data, std::size_t size, std::string_view key, bool encrypt) {
    TCipherContext context(key);
    Out out(size, 0);
    const auto* in = static_cast<const std::uint8_t*>(data);
    auto* dst = reinterpret_cast<std::uint8_t*>(out.data());
    if (encrypt)
        context.Encrypt(in, dst, size);
    else
        context.Decrypt(in, dst, size);
    return out;
}

}  // namespace

std::string EncryptString(std::string_view text, std::string_view key) {
    return Run<std::string>(text.data(), text.size(), key, true);
}

std::string DecryptString(std::string_view data, std::string_view key) {
    return Run<std::string>(data.data(), data.size(), key, false);
}

std::vector<std::uint8_t> EncryptBuffer(const void* buffer, std::size_t size, std::string_view key) {
    return Run<std::vector<std::uint8_t>>(buffer, size, key, true);
}

std::vector<std::uint8_t> DecryptBuffer(const void* buffer, std::size_t size, std::string_view key) {
    return Run<std::vector<std::uint8_t>>(buffer, size, key, false);
}

void EncryptBlock(std::string_view key, const std::uint8_t in[kBlockSize], std::uint8_t out[kBlockSize]) {
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        throw Exception("Twofish: a block key holds 16, 24 or 32 bytes");
    twofish_ctx schedule;
    twofish_set_key(&schedule, key.size(), reinterpret_cast<const std::uint8_t*>(key.data()));
    twofish_encrypt(&schedule, kBlockSize, out, in);
    Burn(&schedule, sizeof schedule);
}

}  // namespace vesora::CryptoTwofish

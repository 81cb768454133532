// The system's own cipher: Twofish run as a byte stream in 8-bit cipher
// feedback. The key is the bytes of a text, padded with zero bytes to the next
// Twofish key size (128, 192 or 256 bits). The register starts from sixteen
// 0xFF bytes enciphered once under the key, so the output depends only on the
// key and the input: equal inputs under equal keys give equal bytes, and every
// stored enciphered value in the system relies on that. The output always has
// the input's length. Each call keys its own context and burns it afterwards;
// nothing survives a call, so the entry points may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesora::CryptoTwofish {

constexpr std::size_t kBlockSize = 16;
constexpr std::size_t kMaxKeyBytes = 32;

// Keys must hold 1 to 32 bytes; the cipher wrapper only ever passes 2 to 16.
// A key outside that range raises vesora::Exception.
std::string EncryptString(std::string_view text, std::string_view key);
std::string DecryptString(std::string_view data, std::string_view key);
std::vector<std::uint8_t> EncryptBuffer(const void* buffer, std::size_t size, std::string_view key);
std::vector<std::uint8_t> DecryptBuffer(const void* buffer, std::size_t size, std::string_view key);

// One Twofish block enciphered under a key of exactly 16, 24 or 32 bytes, with
// no padding and no feedback: the published block function.
void EncryptBlock(std::string_view key, const std::uint8_t in[kBlockSize], std::uint8_t out[kBlockSize]);

}  // namespace vesora::CryptoTwofish

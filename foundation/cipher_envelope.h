// The door through which the whole system enciphers: passwords and access
// codes, the table password's key, the data pack, backup blocks and protected
// memo values. Keys are texts of 2 to 16 bytes; any other key is refused with
// ECipherKey, so a wrong key can never store an empty value as if it were the
// enciphered one. Enciphered bytes travel in text memos as UU lines (the
// classic uuencode line, "`" for zero) and as a text envelope: the enciphered
// text cut into pieces of 40 bytes, one UU line each, joined by a separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/exceptions.h"

namespace vesora::Seguridad {

// A key whose length is not 2 to 16 bytes. Message is the text the user sees.
class ECipherKey : public Exception {
public:
    ECipherKey() : Exception(kMessage) {}
    static constexpr const char* kMessage = "El tamaño de la clave encriptadora no es correcto";
};

// A malformed UU line or data too long for one line.
class EUUFormat : public Exception {
public:
    using Exception::Exception;
};

constexpr std::size_t kMinKeyLength = 2;
constexpr std::size_t kMaxKeyLength = 16;
constexpr std::size_t kUULineBytes = 45;
constexpr std::size_t kEnvelopePieceBytes = 40;
// The separator between the lines of an envelope inside a multi-value memo.
inline constexpr std::string_view kMemoSeparator{"\x01\x02\x03", 3};

// All four raise ECipherKey for a key that is not 2 to 16 bytes long.
std::string Encripta(std::string_view text, std::string_view key);
std::string Desencripta(std::string_view text, std::string_view key);
std::vector<std::uint8_t> EncriptaBuffer(const void* buffer, std::size_t size, std::string_view key);
std::vector<std::uint8_t> DesencriptaBuffer(const void* buffer, std::size_t size, std::string_view key);

// One UU line of at most 45 bytes ("`" for none); more raises EUUFormat
// "UUEncode: String too long".
std::string UUEncode(std::string_view data);
// The bytes of one UU line. A first character outside "!" .. "a" raises
// EUUFormat "UUDecode: Incorrect string format".
std::string UUDecode(std::string_view line);
// The group coders under the two line routines: 3 bytes <-> 4 characters,
// with no length character. A short last group is completed with zero bytes.
std::string UUEncodeGroups(std::string_view data);
std::string UUDecodeGroups(std::string_view chars);

// The text envelope of text under key, its lines joined by separator.
std::string EncriptaUU(std::string_view text, std::string_view key, std::string_view separator);
// Opens an envelope; the lines may also be joined by line breaks.
std::string DesencriptaUU(std::string_view envelope, std::string_view key, std::string_view separator);

}  // namespace vesora::Seguridad

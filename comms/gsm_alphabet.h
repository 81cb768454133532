// The GSM 7-bit default alphabet and its extension table: how a UTF-8 text
// becomes the septets a phone sends, and back. An extension character takes
// two septets (the escape 0x1B, then its code), so it counts twice against a
// message's length. A character that is in neither table cannot be sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesora::comms {

inline constexpr std::uint8_t GsmEscape = 0x1B;

struct TGsmSeptets {
    std::vector<std::uint8_t> Septets;
    // The first character of the text that has no septet ("" when all have);
    // when set, Septets holds the characters before it.
    std::string Refused;
};

TGsmSeptets ToGsmSeptets(std::string_view utf8);
// UTF-8 text of septets; an escape before a code of no extension character
// reads as the base character of that code, a final lone escape as a blank.
std::string FromGsmSeptets(const std::vector<std::uint8_t>& septets);

// The French message for a text that holds a character the alphabet lacks.
std::string GsmRefusedMessage(std::string_view character);

}  // namespace vesora::comms

// The hexadecimal protocol data units of the phone's PDU mode: an SMS-SUBMIT
// built from a number and a text, the octet count AT+CMGS expects, and an
// SMS-DELIVER read back into sender, time stamp and text. A PDU is a text of
// upper-case hexadecimal digits, two per octet.
//
// Texts are UTF-8. Seven-bit coding goes through the GSM default alphabet and
// its extension table (comms/gsm_alphabet.h); eight-bit coding takes each
// character's Latin-1 code. A received unit is outside input: every length is
// checked against what is there, and a unit that does not hold together raises
// EPduError instead of reading past its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/exceptions.h"

namespace vesora::comms {

class EPduError : public Exception {
public:
    using Exception::Exception;
};

namespace PDU {

inline constexpr std::uint8_t DcsDefaultClass1 = 0xF1;
inline constexpr std::uint8_t DcsEightBitClass1 = 0xF5;
inline constexpr std::uint8_t ValidityOneDay = 0xA7;
inline constexpr std::uint8_t TypeInternational = 0x91;
inline constexpr std::uint8_t TypeUnknown = 0x81;
inline constexpr std::uint8_t UserDataHeaderIndicator = 0x40;

// The SMS-SUBMIT unit. Numbers: a leading "+" or "00" gives the international
// type, anything else the unknown type; what remains must be digits. Raises
// EPduError for a number that is not, a character the coding cannot carry, or
// a text longer than one message (160 septets, 140 octets in 8-bit).
std::string EncodeSubmit(std::string_view smsc, std::string_view destination, std::string_view text,
                         bool eightBit, std::uint8_t firstOctet, std::uint8_t reference);

// Octets after the service-centre part; 0 for a text too short to hold one.
int SubmitLength(std::string_view pdu);

// Numbers as their type of number gives them: "+" before an international
// one, "0" before one of unknown type, a national one as it stands, an
// alphanumeric sender ("Orange") as its text.
struct TDeliver {
    std::string SMSC;
    std::string Sender;
    std::string Text;
    std::string Timestamp;  // 14 digits: yymmddhhmmsszz
};
TDeliver DecodeDeliver(std::string_view pdu);

// yy/mm/dd,hh:mm:ss+zz from 14 digits.
std::string FormatTimestamp(std::string_view digits);
// Swaps the characters of each pair; a last unpaired one stays.
std::string SwapSemiOctets(std::string_view text);
// The octet two hexadecimal digits stand for; -1 when they are not two
// hexadecimal digits.
int HexPairToByte(std::string_view pair);

// The user data and its length (septets for 7-bit, octets for 8-bit);
// raises EPduError past one message's length.
std::string EncodeUserData(std::string_view text, bool eightBit, int& length);

}  // namespace PDU
}  // namespace vesora::comms

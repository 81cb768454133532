/*
 * Converts between text and the hexadecimal units in which a modem exchanges SMS messages.
 * EncodeSubmit appends the fields of an outgoing message in their fixed order, and SubmitLength
 * works out from the result how many octets follow the service centre part. DecodeDeliver turns a
 * received unit into octets and walks them with TOctetReader; every read moves the position, so
 * the order of the reads is the layout of the message. Numbers, texts or units that cannot be
 * converted raise EPduError, while HexPairToByte reports -1 and SubmitLength 0.
 */
#include "comms/sms_pdu.h"

#include <vector>

#include "comms/gsm_alphabet.h"
#include "platform/os/utf8_text.h"

namespace vesora::comms::PDU {
namespace {

// Must stay upper case: ReadNumber looks for the filler as 'F' in digits written with this table.
constexpr char kHex[] = "0123456789ABCDEF";
// Seven octets give the 14 digits that FormatTimestamp lays out.
constexpr std::size_t kTimestampOctets = 7;
// The longest user data of one message: septets in 7-bit coding, octets in 8-bit.
constexpr int kMaxSeptets = 160;
// The same space as 160 septets: 160 * 7 / 8 = 140.
constexpr int kMaxOctets = 140;
// Type of number (bits 6 to 4 of an address's type octet).
constexpr std::uint8_t kTypeOfNumberMask = 0x70;
constexpr std::uint8_t kUnknownNumber = 0x00;
constexpr std::uint8_t kInternationalNumber = 0x10;
constexpr std::uint8_t kAlphanumeric = 0x50;

// Writes only the low eight bits, so 300 (0x12C) would come out as "2C"; callers have to check
// larger values first.
void AppendOctet(std::string& out, unsigned octet) {
    out += kHex[(octet >> 4) & 0xF];
    out += kHex[octet & 0xF];
}

[[noreturn]] void Corrupt() { throw EPduError("Le message SMS reçu est illisible."); }

// The user-data length is one octet: more than one message holds would be
// written as a wrong length (and wrapped past 255).
[[noreturn]] void TooLong(int length, int most) {
    throw EPduError("Le message est trop long pour un SMS : " + std::to_string(length) + " caractères pour " +
                    std::to_string(most) + " au plus.");
}

// Address part of a submit: type and semi-octets, after the length the caller
// writes (digits for a destination, octets for the service centre).
struct TAddress {
    std::uint8_t Type = TypeUnknown;
    std::string Digits;
};

// "+34600" and "0034600" both become the international digits "34600"; without a prefix the type
// stays unknown. Spaces and hyphens are refused, not skipped.
TAddress ParseNumber(std::string_view number) {
    TAddress a;
    if (number.starts_with("+")) {
        number.remove_prefix(1);
        a.Type = TypeInternational;
    } else if (number.starts_with("00")) {
        number.remove_prefix(2);
        a.Type = TypeInternational;
    }
    for (char c : number)
        if (c < '0' || c > '9') throw EPduError("Le numéro \"" + std::string(number) + "\" n'est pas valide.");
    a.Digits = std::string(number);
    return a;
}

std::string SemiOctets(const std::string& digits) {
    std::string padded = digits;
    // An odd count needs a filler to complete the last octet: "123" becomes "123F" and, swapped,
    // "21F3".
    if (padded.size() % 2) padded += 'F';
    return SwapSemiOctets(padded);
}

// Reads octets of a received unit, refusing to go past its end.
class TOctetReader {
public:
    explicit TOctetReader(std::vector<std::uint8_t> octets) : FOctets(std::move(octets)) {}
    std::uint8_t Next() {
        if (FPos >= FOctets.size()) Corrupt();
        return FOctets[FPos++];
    }
    std::vector<std::uint8_t> Take(std::size_t count) {
        // Compares with what is left instead of adding to the position; FPos never passes the
        // size, so the subtraction cannot wrap.
        if (count > FOctets.size() - FPos) Corrupt();
        std::vector<std::uint8_t> part(FOctets.begin() + FPos, FOctets.begin() + FPos + count);
        FPos += count;
        return part;
    }

private:
    std::vector<std::uint8_t> FOctets;
    std::size_t FPos = 0;
};

// Reverses SemiOctets except for the filler: octets 21 F3 give "123F", and ReadNumber removes the
// F.
std::string Digits(const std::vector<std::uint8_t>& octets) {
    std::string hex;
    for (std::uint8_t o : octets) AppendOctet(hex, o);
    return SwapSemiOctets(hex);
}

enum class TAlphabet { Default, EightBit, Ucs2 };

// The alphabet by the coding scheme's groups: general coding (00xx, 01xx) and
// the data coding/message class group (1111) give it in their bits; the
// message-waiting groups 1100 and 1101 are default, 1110 is UCS-2; reserved
// groups are read as default.
TAlphabet AlphabetOf(std::uint8_t dcs) {
    std::uint8_t group = dcs >> 4;
    if ((group & 0x8) == 0) {
        // Bits 3 and 2 choose the alphabet: 0x04 gives 1, eight-bit, and 0x08 gives 2, UCS-2. The
        // remaining value 3 is read as default.
        switch ((dcs >> 2) & 0x3) {
            case 1: return TAlphabet::EightBit;
            case 2: return TAlphabet::Ucs2;
            default: return TAlphabet::Default;
        }
    }
    if (group == 0xE) return TAlphabet::Ucs2;
    if (group == 0xF) return (dcs & 0x04) ? TAlphabet::EightBit : TAlphabet::Default;
    return TAlphabet::Default;
}

// Septets are packed from the low bits up, septet i starting at bit i * 7. The caller must supply
// at least count * 7 bits, rounded up to octets.
std::vector<std::uint8_t> Unpack(const std::vector<std::uint8_t>& octets, std::size_t count) {
    std::vector<std::uint8_t> septets;
    septets.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t bit = i * 7;
        unsigned value = octets[bit / 8] >> (bit % 8);
        // A septet starting at bit 0 or 1 lies within one octet. Reading the next one anyway would
        // run past the end for 8 septets, whose last starts at bit 49 in the last of 7 octets.
        if (bit % 8 > 1) value |= unsigned(octets[bit / 8 + 1]) << (8 - bit % 8);
        septets.push_back(static_cast<std::uint8_t>(value & 0x7F));
    }
    return septets;
}

// An address by its type of number (bits 6 to 4 of the type octet): an
// international number gets "+", one of unknown type "0"; a national or any
// other numbering stays as its digits; an alphanumeric address is text in
// the default alphabet, semiOctets / 2 * 7 bits of it. The filler goes.
std::string ReadNumber(std::uint8_t type, const std::vector<std::uint8_t>& octets, std::size_t semiOctets) {
    const std::uint8_t numbering = type & kTypeOfNumberMask;
    // Each semi-octet holds 4 bits, so 10 of them are 40 bits and yield 5 whole septets; the rest
    // is fill.
    if (numbering == kAlphanumeric) return FromGsmSeptets(Unpack(octets, semiOctets * 4 / 7));
    std::string digits = Digits(octets);
    if (auto f = digits.find('F'); f != std::string::npos) digits.erase(f, 1);
    if (numbering == kInternationalNumber) return "+" + digits;
    if (numbering == kUnknownNumber) return "0" + digits;
    return digits;
}

std::string Ucs2Text(const std::vector<std::uint8_t>& octets) {
    if (octets.size() % 2) Corrupt();
    std::string text;
    for (std::size_t i = 0; i < octets.size(); i += 2) {
        char32_t unit = (char32_t(octets[i]) << 8) | octets[i + 1];
        // Joins a surrogate pair into one character: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. The extra step of 2 skips the low half.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < octets.size()) {
            char32_t low = (char32_t(octets[i + 2]) << 8) | octets[i + 3];
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(text, unit);
    }
    return text;
}

}  // namespace

// Applying it twice restores the text, so encoding and decoding share it. With an odd length the
// last character stays in place.
std::string SwapSemiOctets(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    return out;
}

// Accepts both letter cases, "1a" giving 1 * 16 + 10 = 26. Callers must test for -1 before using
// the value as an octet.
int HexPairToByte(std::string_view pair) {
    if (pair.size() != 2) return -1;
    int value = 0;
    for (char c : pair) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

std::string FormatTimestamp(std::string_view d) {
    std::string s(d);
    // Pads or cuts to 14 digits, so the substr calls below stay in range; "01020304050607" becomes
    // "01/02/03,04:05:06+07".
    s.resize(14, '0');
    return s.substr(0, 2) + "/" + s.substr(2, 2) + "/" + s.substr(4, 2) + "," + s.substr(6, 2) + ":" +
           s.substr(8, 2) + ":" + s.substr(10, 2) + "+" + s.substr(12, 2);
}

// Sets length to the value for the length octet: octets in eight-bit coding, septets in 7-bit
// coding, where it differs from the number of octets written.
std::string EncodeUserData(std::string_view text, bool eightBit, int& length) {
    std::string out;
    if (eightBit) {
        length = 0;
        for (std::size_t pos = 0; pos < text.size();) {
            TUtf8Char ch = DecodeUtf8(text, pos);
            // One octet holds code points up to 0xFF, so "é", two bytes in UTF-8, is written as
            // the single octet E9 and counts once.
            if (ch.CodePoint > 0xFF) throw EPduError(GsmRefusedMessage(text.substr(pos, ch.Length)));
            AppendOctet(out, static_cast<unsigned>(ch.CodePoint));
            ++length;
            pos += ch.Length;
        }
        if (length > kMaxOctets) TooLong(length, kMaxOctets);
        return out;
    }
    TGsmSeptets gsm = ToGsmSeptets(text);
    if (!gsm.Refused.empty()) throw EPduError(GsmRefusedMessage(gsm.Refused));
    length = static_cast<int>(gsm.Septets.size());
    if (length > kMaxSeptets) TooLong(length, kMaxSeptets);
    // Rounds up to whole octets: 10 septets are 70 bits and take 9. The octets start at zero
    // because the loop merges bits into them.
    std::vector<std::uint8_t> octets((gsm.Septets.size() * 7 + 7) / 8, 0);
    for (std::size_t i = 0; i < gsm.Septets.size(); ++i) {
        std::size_t bit = i * 7;
        // The septets 0x68 and 0x65 show the packing: the second is shifted by 7 to 0x3280, its
        // low part turns the first octet into E8 and its high part 32 goes into the next.
        unsigned value = unsigned(gsm.Septets[i]) << (bit % 8);
        octets[bit / 8] |= static_cast<std::uint8_t>(value & 0xFF);
        // Same condition as in Unpack: a septet that ends inside its octet has no high part, and
        // the next octet may not exist.
        if (bit % 8 > 1) octets[bit / 8 + 1] |= static_cast<std::uint8_t>(value >> 8);
    }
    for (std::uint8_t o : octets) AppendOctet(out, o);
    return out;
}

std::string EncodeSubmit(std::string_view smsc, std::string_view destination, std::string_view text,
                         bool eightBit, std::uint8_t firstOctet, std::uint8_t reference) {
    std::string pdu;
    if (smsc.empty()) {
        // A zero length means no centre is given, and the phone uses the one it has stored.
        pdu = "00";
    } else {
        TAddress centre = ParseNumber(smsc);
        // The centre's length counts octets including the type, so 11 digits give 1 + 6 = 7. The
        // destination's length further down counts digits without the filler, so 11 stays 11.
        AppendOctet(pdu, 1 + (centre.Digits.size() + 1) / 2);
        AppendOctet(pdu, centre.Type);
        pdu += SemiOctets(centre.Digits);
    }
    AppendOctet(pdu, firstOctet);
    AppendOctet(pdu, reference);
    TAddress dest = ParseNumber(destination);
    AppendOctet(pdu, static_cast<unsigned>(dest.Digits.size()));
    AppendOctet(pdu, dest.Type);
    pdu += SemiOctets(dest.Digits);
    AppendOctet(pdu, 0x00);
    AppendOctet(pdu, eightBit ? DcsEightBitClass1 : DcsDefaultClass1);
    // This octet is written whatever firstOctet says, so firstOctet must announce a one-octet
    // validity period or the receiver misreads the fields after it.
    AppendOctet(pdu, ValidityOneDay);
    int length = 0;
    // Encoded before the length octet is written, since only the encoding yields the length.
    std::string data = EncodeUserData(text, eightBit, length);
    AppendOctet(pdu, static_cast<unsigned>(length));
    return pdu + data;
}

int SubmitLength(std::string_view pdu) {
    int smsc = HexPairToByte(pdu.substr(0, 2));
    if (smsc < 0) return 0;
    // Leaves out the centre's length octet and the octets it counts: with a centre length of 7, a
    // unit of 30 octets gives 22.
    int length = static_cast<int>(pdu.size() / 2) - 1 - smsc;
    return length < 0 ? 0 : length;
}

TDeliver DecodeDeliver(std::string_view pdu) {
    if (pdu.size() % 2) Corrupt();
    std::vector<std::uint8_t> octets;
    octets.reserve(pdu.size() / 2);
    for (std::size_t i = 0; i < pdu.size(); i += 2) {
        int octet = HexPairToByte(pdu.substr(i, 2));
        if (octet < 0) Corrupt();
        octets.push_back(static_cast<std::uint8_t>(octet));
    }
    TOctetReader in(std::move(octets));
    TDeliver d;
    std::uint8_t smscLength = in.Next();
    if (smscLength > 0) {
        std::uint8_t type = in.Next();
        // The length includes the type octet just read, hence the minus one; the test above keeps
        // it from wrapping at zero.
        d.SMSC = ReadNumber(type, in.Take(smscLength - 1u), 2u * (smscLength - 1u));
    }
    std::uint8_t first = in.Next();
    std::uint8_t senderDigits = in.Next();
    std::uint8_t senderType = in.Next();
    // Here the length counts semi-octets, so 11 digits occupy 6 octets.
    d.Sender = ReadNumber(senderType, in.Take((senderDigits + 1u) / 2), senderDigits);
    in.Next();  // protocol identifier
    TAlphabet alphabet = AlphabetOf(in.Next());
    d.Timestamp = Digits(in.Take(kTimestampOctets));
    std::size_t length = in.Next();
    // The length counts septets in the default alphabet and octets otherwise; 10 septets occupy 9
    // octets.
    std::size_t octetCount = alphabet == TAlphabet::Default ? (length * 7 + 7) / 8 : length;
    std::vector<std::uint8_t> data = in.Take(octetCount);
    std::size_t headerOctets = 0;
    if (first & UserDataHeaderIndicator) {
        if (data.empty()) Corrupt();
        // The header's first octet does not count itself, so a value of 5 means 6 octets in all.
        headerOctets = 1u + data[0];
        if (headerOctets > data.size()) Corrupt();
    }
    if (alphabet == TAlphabet::Default) {
        // The header fills whole septets: its octets and the fill bits up to
        // the next septet boundary.
        std::size_t headerSeptets = (headerOctets * 8 + 6) / 7;
        // A 6-octet header is 48 bits and takes (48 + 6) / 7 = 7 septets, one bit being fill.
        // Without a header the result is 0.
        if (headerSeptets > length) Corrupt();
        // Unpacks from the start of the data, header included, because the text's septets are
        // aligned to that start and not to the header's end.
        std::vector<std::uint8_t> septets = Unpack(data, length);
        septets.erase(septets.begin(), septets.begin() + static_cast<std::ptrdiff_t>(headerSeptets));
        d.Text = FromGsmSeptets(septets);
    } else {
        data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(headerOctets));
        if (alphabet == TAlphabet::Ucs2) {
            d.Text = Ucs2Text(data);
        } else {
            // Each octet is a code point from 0 to 0xFF, the reverse of the eight-bit branch of
            // EncodeUserData.
            for (std::uint8_t o : data) AppendUtf8(d.Text, o);
        }
    }
    return d;
}

}  // namespace vesora::comms::PDU

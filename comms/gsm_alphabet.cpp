/*
 * Converts text between UTF-8 and GSM septets by searching two tables, one indexed by septet and
 * one of pairs for the characters that need an escape. Encoding goes character by character, tries
 * the base table first, and stops at the first character that neither table holds. Decoding masks
 * each value to seven bits and reads an escape together with the value after it. No state is kept
 * between calls.
 */
#include "comms/gsm_alphabet.h"

#include <array>

#include "platform/os/utf8_text.h"

namespace vesora::comms {
namespace {

// Code point of each septet of the default alphabet (0x1B is the escape).
constexpr std::array<char32_t, 128> kBase = {
    U'@',    U'£',    U'$',    U'¥',    U'è',    U'é',    U'ù',    U'ì',    U'ò',    U'Ç',    U'\n', U'Ø',
    U'ø',    U'\r',   U'Å',    U'å',    U'Δ',    U'_',    U'Φ',    U'Γ',    U'Λ',    U'Ω',    U'Π',  U'Ψ',
    U'Σ',    U'Θ',    U'Ξ',    0xFFFF,  U'Æ',    U'æ',    U'ß',    U'É',    U' ',    U'!',    U'"',  U'#',
    U'¤',    U'%',    U'&',    U'\'',   U'(',    U')',    U'*',    U'+',    U',',    U'-',    U'.',  U'/',
    U'0',    U'1',    U'2',    U'3',    U'4',    U'5',    U'6',    U'7',    U'8',    U'9',    U':',  U';',
    U'<',    U'=',    U'>',    U'?',    U'¡',    U'A',    U'B',    U'C',    U'D',    U'E',    U'F',  U'G',
    U'H',    U'I',    U'J',    U'K',    U'L',    U'M',    U'N',    U'O',    U'P',    U'Q',    U'R',  U'S',
    U'T',    U'U',    U'V',    U'W',    U'X',    U'Y',    U'Z',    U'Ä',    U'Ö',    U'Ñ',    U'Ü',  U'§',
    U'¿',    U'a',    U'b',    U'c',    U'd',    U'e',    U'f',    U'g',    U'h',    U'i',    U'j',  U'k',
    U'l',    U'm',    U'n',    U'o',    U'p',    U'q',    U'r',    U's',    U't',    U'u',    U'v',  U'w',
    U'x',    U'y',    U'z',    U'ä',    U'ö',    U'ñ',    U'ü',    U'à'};

// Code is the septet that follows the escape, so '€' is sent as 0x1B 0x65.
struct TExtension {
    std::uint8_t Code;
    char32_t CodePoint;
};
constexpr TExtension kExtension[] = {{0x0A, U'\f'}, {0x14, U'^'}, {0x28, U'{'}, {0x29, U'}'}, {0x2F, U'\\'},
                                     {0x3C, U'['},  {0x3D, U'~'}, {0x3E, U']'}, {0x40, U'|'}, {0x65, U'€'}};

}  // namespace

TGsmSeptets ToGsmSeptets(std::string_view utf8) {
    TGsmSeptets result;
    for (std::size_t pos = 0; pos < utf8.size();) {
        TUtf8Char ch = DecodeUtf8(utf8, pos);
        bool found = false;
        // The position in the table is the septet itself: 'A' stands at index 65 and gives 0x41.
        for (std::size_t i = 0; i < kBase.size() && !found; ++i)
            if (kBase[i] == ch.CodePoint) {
                result.Septets.push_back(static_cast<std::uint8_t>(i));
                found = true;
            }
        for (const TExtension& e : kExtension)
            if (!found && e.CodePoint == ch.CodePoint) {
                result.Septets.push_back(GsmEscape);
                result.Septets.push_back(e.Code);
                found = true;
            }
        // Refused gets all the UTF-8 bytes of the character, so it can be shown in a message.
        // Callers must test it before they use Septets, which is then cut short.
        if (!found) {
            result.Refused = std::string(utf8.substr(pos, ch.Length));
            return result;
        }
        pos += ch.Length;
    }
    return result;
}

std::string FromGsmSeptets(const std::vector<std::uint8_t>& septets) {
    std::string text;
    for (std::size_t i = 0; i < septets.size(); ++i) {
        // The mask keeps the index within the 128 entries whatever the byte: 0xC1 reads as 0x41,
        // 'A'.
        std::uint8_t s = septets[i] & 0x7F;
        if (s != GsmEscape) {
            AppendUtf8(text, kBase[s]);
            continue;
        }
        if (i + 1 == septets.size()) {
            text += ' ';
            break;
        }
        // Takes the second septet of the pair, so the loop does not read it again as a character.
        // 0x1B 0x65 gives '€', 0x1B 0x41 gives 'A', and a doubled escape gives a blank because the
        // base table has no character at 0x1B.
        std::uint8_t code = septets[++i] & 0x7F;
        char32_t cp = code == GsmEscape ? U' ' : kBase[code];
        for (const TExtension& e : kExtension)
            if (e.Code == code) cp = e.CodePoint;
        AppendUtf8(text, cp);
    }
    return text;
}

// The character is quoted as it comes; it is meant to be the Refused text of ToGsmSeptets or one
// whole UTF-8 character.
std::string GsmRefusedMessage(std::string_view character) {
    return "Le caractère \"" + std::string(character) +
           "\" ne peut pas être envoyé dans un message SMS. Remplacez-le par un autre.";
}

}  // namespace vesora::comms

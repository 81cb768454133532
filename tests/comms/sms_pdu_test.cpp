// SMS-SUBMIT and SMS-DELIVER units, checked against hand-worked vectors and
// against an independent codec (python3-gammu).
#include "comms/sms_pdu.h"

#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "comms/gsm_alphabet.h"
#include "python_oracle.h"

namespace vesora::comms {
namespace {

using testing::FromHex;
using testing::RunPython;
using testing::ToHex;

TEST(SmsPduEncode, HandWorkedVectors) {
    struct Case {
        const char *Smsc, *Destination, *Text, *Expected;
    } cases[] = {
        // No service centre: the SMSC part is the single octet 00.
        {"", "+12345678901", "ab", "001100" "0B912143658709F1" "00F1A7" "02" "6131"},
        // "00" is the international prefix; a national number keeps the unknown type.
        {"0033609001390", "0612345678", "@$", "07913306091093F0" "1100" "0A816021436587" "00F1A7" "02" "0001"},
        {"+3360900139", "123", "hello", "06913306091093" "1100" "038121F3" "00F1A7" "05" "E8329BFD06"},
        // An extension character takes the escape and its code.
        {"", "+33", "€", "001100" "02913 3" "00F1A7" "02" "9B32"},
    };
    for (const Case& c : cases) {
        std::string expected = c.Expected;
        std::erase(expected, ' ');
        EXPECT_EQ(PDU::EncodeSubmit(c.Smsc, c.Destination, c.Text, false, 0x11, 0), expected) << c.Text;
    }
    // Eight-bit coding: one octet per character, DCS F5.
    EXPECT_EQ(PDU::EncodeSubmit("", "+33", "é@", true, 0x11, 0), "001100" "029133" "00F5A7" "02" "E940");
}

TEST(SmsPduEncode, RefusesWhatCannotBeSent) {
    for (auto [destination, text] : std::initializer_list<std::pair<const char*, const char*>>{
             {"123\";ATD1", "ab"}, {"+33 6", "ab"}, {"+33", "Noël"}, {"+33", "日本"}}) {
        EXPECT_THROW(PDU::EncodeSubmit("", destination, text, false, 0x11, 0), EPduError) << destination << text;
    }
    EXPECT_THROW(PDU::EncodeSubmit("+33A", "+33", "a", false, 0x11, 0), EPduError);
    EXPECT_THROW(PDU::EncodeSubmit("", "+33", "€", true, 0x11, 0), EPduError);
}

// The length octet holds one message: the longest text fits exactly, one
// more character (or septet of an extension character) is refused.
TEST(SmsPduEncode, TextsUpToOneMessage) {
    struct Case {
        std::string Text;
        bool EightBit;
        const char* Length;  // the UDL octet, or nullptr when refused
    } cases[] = {
        {std::string(160, 'a'), false, "A0"},
        {std::string(161, 'a'), false, nullptr},
        {std::string(300, 'a'), false, nullptr},
        {std::string(159, 'a') + "€", false, nullptr},  // 161 septets
        {std::string(140, 'a'), true, "8C"},
        {std::string(141, 'a'), true, nullptr},
    };
    for (const Case& c : cases) {
        const std::string header = c.EightBit ? "001100029133" "00F5A7" : "001100029133" "00F1A7";
        if (!c.Length) {
            EXPECT_THROW(PDU::EncodeSubmit("", "+33", c.Text, c.EightBit, 0x11, 0), EPduError) << c.Text.size();
            continue;
        }
        const std::string pdu = PDU::EncodeSubmit("", "+33", c.Text, c.EightBit, 0x11, 0);
        EXPECT_EQ(pdu.substr(0, header.size() + 2), header + c.Length) << c.Text.size();
    }
}

TEST(SmsPduEncode, LengthsAndHelpers) {
    // 8-octet SMSC part (length octet 07 + 7) and 20 octets after it.
    EXPECT_EQ(PDU::SubmitLength("07" + std::string(14, '1') + std::string(40, '2')), 20);
    EXPECT_EQ(PDU::SubmitLength("00" + std::string(40, '2')), 20);
    EXPECT_EQ(PDU::SubmitLength(""), 0);
    EXPECT_EQ(PDU::SubmitLength("ZZ"), 0);
    EXPECT_EQ(PDU::FormatTimestamp("12053114300004"), "12/05/31,14:30:00+04");
    EXPECT_EQ(PDU::SwapSemiOctets("12345"), "21435");
    EXPECT_EQ(PDU::HexPairToByte("A7"), 0xA7);
    EXPECT_EQ(PDU::HexPairToByte("a7"), 0xA7);
    EXPECT_EQ(PDU::HexPairToByte("G0"), -1);
    int length = 0;
    // Septets, not characters: the euro sign counts two.
    PDU::EncodeUserData("été à Noel €", false, length);
    EXPECT_EQ(length, 13);
}

// Random texts of the whole alphabet: gammu reads our units back to the same
// number and text, and its own units for the same message agree with ours on
// address, coding, length and user data.
TEST(SmsPduEncode, AgreesWithAnIndependentCodec) {
    std::vector<std::string> alphabet;
    for (std::uint8_t s = 0; s < 128; ++s)
        if (s != GsmEscape) alphabet.push_back(FromGsmSeptets({s}));
    for (const char* e : {"^", "{", "}", "\\", "[", "~", "]", "|", "€"}) alphabet.push_back(e);
    std::mt19937 random(65);
    std::ostringstream input;
    for (int i = 0; i < 60; ++i) {
        std::string text;
        int size = 1 + static_cast<int>(random() % 150);
        for (int k = 0; k < size; ++k) {
            std::string c = alphabet[random() % alphabet.size()];
            if (c == "\r") c = "x";  // gammu turns a lone CR into a line break
            int septets = 0;
            PDU::EncodeUserData(text + c, false, septets);
            if (septets > 159) break;
            text += c;
        }
        std::string number = i % 3 ? "+336" + std::to_string(10000000 + i) : "0612345" + std::to_string(100 + i);
        input << ToHex(text) << ' ' << number << ' ' << PDU::EncodeSubmit("", number, text, false, 0x11, 0) << '\n';
    }
    std::string script = R"(
import sys, gammu
def fields(pdu):
    b = bytes.fromhex(pdu)
    p = 1 + b[0]
    first = b[p]; p += 2
    digits = b[p]; addr = b[p:p + 2 + (digits + 1) // 2]; p += 2 + (digits + 1) // 2
    dcs = b[p + 1]; p += 2
    if first & 0x18 == 0x10: p += 1
    return (addr.hex(), dcs, b[p], b[p + 1:].hex())
for line in sys.stdin:
    text_hex, number, ours = line.split()
    text = bytes.fromhex(text_hex).decode()
    back = gammu.DecodePDU(bytes.fromhex(ours), SMSC=True)
    # gammu's reader takes the length as characters, so past each extension
    # character it reads one more: only the text's own length is compared.
    if back['Text'][:len(text)] != text or back['Number'] != number:
        print('decode', number, repr(text), repr(back['Text']), back['Number'])
    sms = {'Number': number, 'Text': text, 'SMSC': {'Location': 0, 'Number': ''}, 'Class': 1,
           'Coding': 'Default_No_Compression', 'Folder': 0, 'Location': 0, 'InboxFolder': 0,
           'Memory': '', 'State': 'UnSent', 'Type': 'Submit'}
    theirs = gammu.EncodePDU(sms).hex().upper()
    if fields(theirs) != fields(ours):
        print('encode', repr(text), fields(theirs), fields(ours))
print('done')
)";
    EXPECT_EQ(RunPython(script, input.str()), "done\n");
}

TEST(SmsPduDecode, ReadsDeliveredMessagesOfEachCoding) {
    struct Case {
        const char *Pdu, *Smsc, *Sender, *Timestamp, *Text;
    } cases[] = {
        {"07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD07", "+31624000000",
         "+31641600986", "02082619374180", "How are you?"},
        // UCS-2 (general coding group, alphabet bits 10).
        {"07913306091093F0040B913316325476F80008622151010203000A0056006F0069006C00E0", "+33609001390",
         "+33612345678", "26121510203000", "Voilà"},
        // Eight-bit data: each octet one character.
        {"07913306091093F0040B913316325476F800046221510102030004" "41FF6162", "+33609001390", "+33612345678",
         "26121510203000", "Aÿab"},
        // A concatenation header before 7-bit text: its septets and fill bits are skipped.
        {"07913306091093F0440B913316325476F8000062215101020300120500032A0201A661769D0EDAF0F01B1F",
         "+33609001390", "+33612345678", "26121510203000", "Salut [x]"},
        // No service centre; a sender of unknown type.
        {"00040A8160214365870000622151010203000361F118", "", "00612345678", "26121510203000", "abc"},
    };
    for (const Case& c : cases) {
        PDU::TDeliver d = PDU::DecodeDeliver(c.Pdu);
        EXPECT_EQ(d.SMSC, c.Smsc) << c.Pdu;
        EXPECT_EQ(d.Sender, c.Sender) << c.Pdu;
        EXPECT_EQ(d.Timestamp, c.Timestamp) << c.Pdu;
        EXPECT_EQ(d.Text, c.Text) << c.Pdu;
    }
    EXPECT_EQ(PDU::FormatTimestamp(PDU::DecodeDeliver(cases[0].Pdu).Timestamp).substr(0, 17), "02/08/26,19:37:41");
    // The same units through gammu (all but the one with a header, whose
    // text gammu pads with two zero characters).
    std::ostringstream input;
    for (const Case& c : cases) input << c.Pdu << '\n';
    std::string script = R"(
import sys, gammu
for line in sys.stdin:
    pdu = line.strip()
    d = gammu.DecodePDU(bytes.fromhex(pdu))
    t = d['Text']
    print(t.hex() if isinstance(t, bytes) else t.encode().hex())
)";
    std::istringstream theirs(RunPython(script, input.str()));
    for (const Case& c : cases) {
        std::string hex;
        theirs >> hex;
        if (std::string(c.Text) == "Salut [x]") continue;
        std::string expected = c.Text;
        if (std::string(c.Text) == "Aÿab") expected = "\x41\xFF" "ab";  // gammu hands 8-bit data as bytes
        EXPECT_EQ(FromHex(hex), expected) << c.Pdu;
    }
}

// The sender as its type of number says, read beside gammu: a national
// number stays as it is, an alphanumeric sender is text, and only a number
// of unknown type gets the "0" in front.
TEST(SmsPduDecode, SendersByTheirTypeOfNumber) {
    struct Case {
        const char* Address;  // length, type and number of the originating address
        const char* Sender;
        bool GammuAgrees;
    } cases[] = {
        {"0AA16021436587", "0612345678", true},               // national
        {"0B911356214365F7", "+31651234567", true},           // international
        {"0BD04F79D87D2E03", "Orange", true},                 // alphanumeric
        {"14D04679B90C6ABEC5697619", "Free Mobile", true},    // alphanumeric, 20 semi-octets
        {"0A816021436587", "00612345678", false},             // unknown: "0" in front
        {"04C12143", "1234", true},                           // network specific
    };
    std::ostringstream input;
    for (const Case& c : cases) {
        const std::string pdu = std::string("0004") + c.Address + "0000" "62215101020300" "0361F118";
        EXPECT_EQ(PDU::DecodeDeliver(pdu).Sender, c.Sender) << c.Address;
        EXPECT_EQ(PDU::DecodeDeliver(pdu).Text, "abc") << c.Address;
        if (c.GammuAgrees) input << pdu << ' ' << ToHex(c.Sender) << '\n';
    }
    std::string script = R"(
import sys, gammu
for line in sys.stdin:
    pdu, sender = line.split()
    number = gammu.DecodePDU(bytes.fromhex(pdu))['Number']
    if number != bytes.fromhex(sender).decode():
        print(pdu, repr(number))
print('done')
)";
    EXPECT_EQ(RunPython(script, input.str()), "done\n");
}

TEST(SmsPduDecode, RefusesUnitsThatDoNotHoldTogether) {
    const char* cases[] = {
        "",                                                                            // nothing at all
        "0",                                                                           // odd length
        "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FD0",  // odd length
        "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977FDZZ",  // not hex
        "07911326040000F0040B911346610089F60000208062917314080CC8F71D14969741F977",     // user data cut short
        "FF11",                                                                        // SMSC past the end
        "00040A8160214365870000622151010203",                                          // no length octet
        "00440A8160214365870000622151010203000209FF",                                  // header past the data
        "00440A8160214365870000622151010203000302000000",                             // header longer than the text
        "00040A81602143658700086221510102030003004100",                                // UCS-2 of an odd length
    };
    for (const char* pdu : cases) EXPECT_THROW(PDU::DecodeDeliver(pdu), EPduError) << pdu;
}

}  // namespace
}  // namespace vesora::comms

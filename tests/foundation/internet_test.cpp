// HTML and e-mail recognition and IPv4 address texts.
#include <gtest/gtest.h>

#include "foundation/internet.h"

namespace vesora::UtilInternet {
namespace {

// Runs tables of short texts through the recognisers and the IPv4 helpers, then asks the machine
// for its own address. The address helpers are separate in strictness: padding and unpadding
// repair odd fields, while validation refuses them.
TEST(Internet, HtmlAndEmailTexts) {
    struct Case {
        const char* text;
        bool html, email;
    } cases[] = {
        {"<HTML><body>", true, false}, {"x <html>", true, false}, {"<Html>", false, false},
        {"ana@vesora.test", false, true}, {"@vesora.test", false, false}, {"ana@", false, false},
        {"ana@@", false, true}, {"@", false, false}, {"", false, false}, {"a@b", false, true},
    };
    // Only the all-capital and all-small tags count as HTML, so "<Html>" fails. An address needs a
    // character on each side of an "@", which "ana@@" satisfies with its second "@".
    for (const Case& c : cases) {
        EXPECT_EQ(IsHtmlText(c.text), c.html) << c.text;
        EXPECT_EQ(IsEmailAddress(c.text), c.email) << c.text;
    }
}

TEST(Internet, AddressTexts) {
    struct Pad {
        const char* text;
        const char* padded;
    } pads[] = {
        {"192.168.1.5", "192.168.001.005"}, {"0.0.0.0", ""}, {"5", "000.000.000.005"},
        {" 10 . 0 .x.1", "010.000.000.001"}, {"1.2", "001.000.000.002"}, {"", ""},
        {"255.255.255.255", "255.255.255.255"},
    };
    // Missing fields are filled in the middle: "1.2" keeps 1 first and 2 last. An unreadable field
    // becomes 000, and an all-zero address gives an empty text.
    for (const Pad& p : pads) EXPECT_EQ(PadIpAddress(p.text), p.padded) << p.text;

    struct Unpad {
        const char* text;
        const char* unpadded;
    } unpads[] = {{"192.168.001.005", "192.168.1.5"}, {"010. 000.x.1", "10.0.0.1"}, {"007", "7"}};
    // Fields are not completed to four here, so "007" gives just "7".
    for (const Unpad& u : unpads) EXPECT_EQ(UnpadIpAddress(u.text), u.unpadded) << u.text;

    struct Valid {
        const char* text;
        bool valid;
    } valids[] = {
        {"192.168.1.5", true}, {"192.168.001.005", true}, {" 1 . 2 . 3 . 4 ", true}, {"256.1.1.1", false},
        {"1.2.3", false},      {"1.2.3.4.5", false},      {"a.b.c.d", false},         {"1..3.4", false},
        {"-1.2.3.4", false},   {"0.0.0.0", true},         {"", false},
    };
    // Exactly four numbers from 0 to 255 are needed; leading zeros and surrounding spaces are
    // allowed.
    for (const Valid& v : valids) EXPECT_EQ(IsValidIpAddress(v.text), v.valid) << v.text;

    std::string host, address, error;
    // The outcome depends on the machine, so both are accepted, but a failure must explain itself.
    if (GetLocalHostAddress(host, address, error)) {
        EXPECT_FALSE(host.empty());
        EXPECT_TRUE(address.empty() || IsValidIpAddress(address)) << address;
    } else {
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace vesora::UtilInternet

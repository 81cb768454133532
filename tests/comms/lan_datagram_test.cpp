// The datagram codec: the wire's code page, line breaks and numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comms/lan_datagram.h"

namespace vesora::lan {
namespace {

// The wire uses one Windows-1252 byte per character: € becomes 0x80 and ’ becomes 0x92, which
// Latin-1 has no place for. Each case is converted both ways and must come back unchanged.
TEST(LanDatagram, TheCodePageRoundTripsWhatItCarries) {
    struct Case {
        const char* utf8;
        std::string wire;
    } cases[] = {
        {"Accueil", "Accueil"},
        {"Hélène à l’été", "H\xE9l\xE8ne \xE0 l\x92\xE9t\xE9"},
        {"€ œ Ÿ …", "\x80 \x9C \x9F \x85"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToWire(c.utf8), c.wire) << c.utf8;
        EXPECT_EQ(FromWire(c.wire), c.utf8) << c.utf8;
        EXPECT_FALSE(FirstCharacterOutsideWire(c.utf8)) << c.utf8;
    }
    // Ω takes two bytes in UTF-8 and 漢 three, yet each turns into a single question mark.
    EXPECT_EQ(ToWire("Ω 漢"), "? ?");
    EXPECT_EQ(FirstCharacterOutsideWire("Salut Ω et 漢"), "Ω");
    EXPECT_EQ(WireLength("Hélène"), 6u);
}

// A CR followed by LF is one break, while LF followed by CR is two, hence the empty line between a
// and b. A break at the end leaves an empty last line, but an empty body has no line at all.
TEST(LanDatagram, ReadersSplitAtEveryKindOfBreak) {
    struct Case {
        std::string body;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"01", {"01"}},
        {"01\r\rON", {"01", "", "ON"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r", {"a", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitLines(c.body), c.lines) << c.body;
    EXPECT_EQ(JoinLines({"01", "", "LU"}), "01\r\rLU");
}

TEST(LanDatagram, TheOnExampleByteForByte) {
    const TDatagram on = Online({"Accueil", "accueil", "POSTE-01"}, "192.168.1.20");
    EXPECT_EQ(on.Wire(), "01\r\rON\rAccueil\raccueil\rPOSTE-01\r192.168.1.20");
    const TDatagram parsed = TDatagram::Parse(on.Wire());
    EXPECT_TRUE(parsed.IsCurrentVersion());
    EXPECT_EQ(parsed.Command(), "ON");
    EXPECT_EQ(parsed.Line(7), "192.168.1.20");
    // Reading past the last line gives an empty string, so Line alone cannot tell a missing line
    // from an empty one.
    EXPECT_EQ(parsed.Line(8), "");
}

TEST(LanDatagram, NumbersPortsAndDestinations) {
    EXPECT_EQ(ParseInteger("42"), 42);
    EXPECT_EQ(ParseInteger("-1"), -1);
    for (const char* bad : {"", "x", "4 2", "99999999999", "+", "1.5"}) EXPECT_FALSE(ParseInteger(bad)) << bad;
    struct Port {
        int option, used;
    } ports[] = {{8090, 8090}, {1, 1}, {65535, 65535}, {0, 8090}, {65536, 8090}, {99999, 8090}, {-5, 8090}};
    // Outside 1 to 65535 the port falls back to 8090: 65535 is kept, 65536 is not.
    for (const Port& p : ports) EXPECT_EQ(UsablePort(p.option), p.used) << p.option;
    // Only a body marked * is a list; after # the same kind of text gives no entries.
    EXPECT_EQ(DestinationEntries("*ANAPOSTE1;LUISPOSTE7;"), (std::vector<std::string>{"ANAPOSTE1", "LUISPOSTE7"}));
    EXPECT_TRUE(DestinationEntries("*").empty());
    EXPECT_TRUE(DestinationEntries("#ANAPOSTE1").empty());
}

}  // namespace
}  // namespace vesora::lan

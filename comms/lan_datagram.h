// The datagrams that stations of the local network exchange. A datagram is
// text, one byte per character in Windows-1252, lines joined by single
// carriage returns with none after the last; a reader splits at CR, LF and CR
// LF. Lines 1 to 3 are the format version "01", a reserved line (written
// empty, never read) and the command. Inside the program texts are UTF-8:
// they are converted here, at the edge, and nowhere else.
//
// The layout is what older stations speak and must never change.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesora::lan {

inline constexpr const char* kFormatVersion = "01";
// The largest payload one UDP datagram over IPv4 can carry.
inline constexpr std::size_t kMaxDatagramBytes = 65507;
// The most recipients one collective datagram lists.
inline constexpr std::size_t kMaxEntriesPerDatagram = 100;
// The longest message text, in characters of the wire's code page.
inline constexpr std::size_t kMaxMessageCharacters = 64000;
// The port taken when the option holds none that can be used.
inline constexpr int kDefaultPort = 8090;

// --- The wire's code page -------------------------------------------------------------------
// UTF-8 text as Windows-1252 bytes; a character the code page cannot carry
// becomes "?".
std::string ToWire(std::string_view utf8);
// Windows-1252 bytes as UTF-8 (the five bytes the code page leaves
// unassigned keep their Latin-1 meaning).
std::string FromWire(std::string_view bytes);
// Whether every character of the UTF-8 text has a Windows-1252 byte; the
// first one that has none otherwise.
std::optional<std::string> FirstCharacterOutsideWire(std::string_view utf8);
// The number of wire bytes the text takes (its characters).
std::size_t WireLength(std::string_view utf8);

// --- Lines ------------------------------------------------------------------------------------
// The lines of a body, split at CR, LF and CR LF; no line for an empty body.
std::vector<std::string> SplitLines(std::string_view body);
// Lines joined by single carriage returns.
std::string JoinLines(const std::vector<std::string>& lines);

// A datagram's lines as UTF-8 text; Command() is line 3, Line(n) line n
// (1-based), empty when missing.
struct TDatagram {
    std::vector<std::string> Lines;

    static TDatagram Parse(std::string_view wireBytes);
    std::string Wire() const;
    const std::string& Line(std::size_t number) const;
    const std::string& Command() const { return Line(3); }
    bool IsCurrentVersion() const { return !Lines.empty() && Lines[0] == kFormatVersion; }
};

// --- Commands --------------------------------------------------------------------------------
struct TStation {
    std::string DisplayName;
    std::string User;
    std::string Computer;
};

// "LU": the station asks every other one to announce itself.
TDatagram ListUsers(const TStation& station);
// "ON" and "OF": active or inactive, with the station's address.
TDatagram Online(const TStation& station, const std::string& address);
TDatagram Offline(const TStation& station, const std::string& address);
// "CN": the station's display name changed.
TDatagram ChangeName(const TStation& station);

// "MS": one message. Destination: "#" + user + computer, "*", or "*" and
// entries "user+computer;".
struct TMessageDatagram {
    std::string Destination;
    std::string SenderUser;
    std::string SenderComputer;
    int MessageId = 0;
    bool Urgent = false;
    std::optional<int> OriginId;  // IdRegOrigen; empty line when none
    int Recipients = 0;
    std::vector<std::string> TextLines;
};
TDatagram Message(const TMessageDatagram& message);
// The size in bytes of the message's datagram.
std::size_t MessageWireSize(const TMessageDatagram& message);

// "OK": the recipient stored the sender's message.
TDatagram Acknowledge(const std::string& senderUserComputer, int messageId);

// The lines of a memo text (lines separated by CR LF, CR or LF); an empty
// text is one empty line.
std::vector<std::string> TextLines(std::string_view text);

// A decimal integer as the whole line holds it (an optional sign, then
// digits); empty when it is none or does not fit.
std::optional<int> ParseInteger(std::string_view text);

// The port to use for an option value: 1..65535 as it is, anything else 8090.
int UsablePort(int option);

// The entries of a "*" destination ("*A;B;" gives "A" and "B"); an entry
// without its ";" ends the list.
std::vector<std::string> DestinationEntries(std::string_view destination);

}  // namespace vesora::lan

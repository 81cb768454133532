// The datagram codec: code page, lines and the six commands.
#include "comms/lan_datagram.h"

#include <charconv>
#include <limits>

#include "platform/os/utf8_text.h"
#include "platform/richtext/code_page_1252.h"

namespace vesora::lan {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

// The Windows-1252 byte of a code point; none when the page has no such character.
std::optional<unsigned char> WireByte(char32_t c) {
    // ASCII and the range 0xA0 to 0xFF have the same numbers in Windows-1252 as in Unicode, so
    // U+00E9 is byte 0xE9 without a lookup.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    // The table is indexed by byte minus 0x80, so a match at position 5 means byte 0x85.
    for (unsigned i = 0; i < 32; ++i)
        if (richtext::kCp1252High[i] == c) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

// Hands the callback the code point and its UTF-8 bytes, in text order, until it returns false.
template <typename Each>
void ForEachCharacter(std::string_view utf8, Each each) {
    for (std::size_t at = 0; at < utf8.size();) {
        const TUtf8Char c = DecodeUtf8(utf8, at);
        // A length of 0 would leave the position where it is and loop for ever, so the walk ends
        // there and the rest of the text is not visited.
        if (c.Length == 0) break;
        if (!each(c.CodePoint, utf8.substr(at, c.Length))) return;
        at += c.Length;
    }
}

TDatagram Announcement(const char* command, const TStation& station) {
    return {{kFormatVersion, "", command, station.DisplayName, station.User, station.Computer}};
}

// Line() returns a reference, so a missing line needs an empty string that outlives the call.
const std::string kNoLine;

}  // namespace

std::string ToWire(std::string_view utf8) {
    std::string bytes;
    // Enough for the whole result: a character takes at least one byte in UTF-8 and exactly one on
    // the wire.
    bytes.reserve(utf8.size());
    ForEachCharacter(utf8, [&](char32_t c, std::string_view) {
        const auto byte = WireByte(c);
        bytes.push_back(byte ? static_cast<char>(*byte) : '?');
        return true;
    });
    return bytes;
}

std::string FromWire(std::string_view bytes) {
    std::string utf8;
    utf8.reserve(bytes.size());
    for (const char raw : bytes) {
        const auto byte = static_cast<unsigned char>(raw);
        AppendUtf8(utf8, byte >= 0x80 && byte < 0xA0 ? richtext::kCp1252High[byte - 0x80] : char32_t(byte));
    }
    return utf8;
}

std::optional<std::string> FirstCharacterOutsideWire(std::string_view utf8) {
    std::optional<std::string> found;
    ForEachCharacter(utf8, [&](char32_t c, std::string_view character) {
        if (WireByte(c)) return true;
        // Copied out as a string because the box shows the character itself; returning false then
        // ends the walk.
        found = std::string(character);
        return false;
    });
    return found;
}

// Characters can be counted without converting, since ToWire writes one byte for each, "?"
// included.
std::size_t WireLength(std::string_view utf8) { return Utf8Length(utf8); }

std::vector<std::string> SplitLines(std::string_view body) {
    std::vector<std::string> lines;
    if (body.empty()) return lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at < body.size(); ++at) {
        if (body[at] != kCarriageReturn && body[at] != kLineFeed) continue;
        lines.emplace_back(body.substr(start, at - start));
        // Steps over the LF of a CR LF pair, so "a", CR, LF, "b" gives two lines and not an empty
        // third one between them.
        if (body[at] == kCarriageReturn && at + 1 < body.size() && body[at + 1] == kLineFeed) ++at;
        start = at + 1;
    }
    // What follows the last break is a line even when empty: "a" and a CR give "a" and "".
    lines.emplace_back(body.substr(start));
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string body;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) body.push_back(kCarriageReturn);
        body += lines[i];
    }
    return body;
}

TDatagram TDatagram::Parse(std::string_view wireBytes) {
    TDatagram datagram;
    // The bytes are split before they are converted, so the breaks are looked for in the wire's
    // own single-byte form.
    for (const std::string& line : SplitLines(wireBytes)) datagram.Lines.push_back(FromWire(line));
    return datagram;
}

std::string TDatagram::Wire() const {
    std::vector<std::string> wire;
    wire.reserve(Lines.size());
    for (const std::string& line : Lines) wire.push_back(ToWire(line));
    return JoinLines(wire);
}

const std::string& TDatagram::Line(std::size_t number) const {
    return number >= 1 && number <= Lines.size() ? Lines[number - 1] : kNoLine;
}

TDatagram ListUsers(const TStation& station) { return Announcement("LU", station); }

TDatagram Online(const TStation& station, const std::string& address) {
    TDatagram datagram = Announcement("ON", station);
    datagram.Lines.push_back(address);
    return datagram;
}

TDatagram Offline(const TStation& station, const std::string& address) {
    TDatagram datagram = Announcement("OF", station);
    datagram.Lines.push_back(address);
    return datagram;
}

TDatagram ChangeName(const TStation& station) { return Announcement("CN", station); }

TDatagram Message(const TMessageDatagram& message) {
    TDatagram datagram{{kFormatVersion, "", "MS", message.Destination, message.SenderUser, message.SenderComputer,
                        std::to_string(message.MessageId), message.Urgent ? "1" : "0",
                        message.OriginId ? std::to_string(*message.OriginId) : "",
                        std::to_string(message.Recipients)}};
    datagram.Lines.insert(datagram.Lines.end(), message.TextLines.begin(), message.TextLines.end());
    return datagram;
}

std::size_t MessageWireSize(const TMessageDatagram& message) {
    const TDatagram datagram = Message(message);
    // One carriage return stands between two lines, so 11 lines add 10 bytes to their characters.
    std::size_t size = datagram.Lines.empty() ? 0 : datagram.Lines.size() - 1;
    for (const std::string& line : datagram.Lines) size += WireLength(line);
    return size;
}

TDatagram Acknowledge(const std::string& senderUserComputer, int messageId) {
    return {{kFormatVersion, "", "OK", senderUserComputer, std::to_string(messageId)}};
}

std::vector<std::string> TextLines(std::string_view text) {
    std::vector<std::string> lines = SplitLines(text);
    if (lines.empty()) lines.emplace_back();
    return lines;
}

std::optional<int> ParseInteger(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // from_chars accepts a leading minus but no plus, so the plus is passed over by hand.
    std::size_t skip = text[0] == '+' ? 1 : 0;
    int value = 0;
    const char* first = text.data() + skip;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // Refuses "12a" (digits end early), a lone "+" (nothing left to read) and a number too large
    // for int (from_chars reports the error).
    if (error != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

int UsablePort(int option) { return option >= 1 && option <= std::numeric_limits<std::uint16_t>::max() ? option : kDefaultPort; }

std::vector<std::string> DestinationEntries(std::string_view destination) {
    std::vector<std::string> entries;
    // A "#" destination names one station and has no entries.
    if (destination.empty() || destination[0] != '*') return entries;
    std::string_view rest = destination.substr(1);
    for (auto end = rest.find(';'); end != std::string_view::npos; end = rest.find(';')) {
        entries.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    return entries;
}

}  // namespace vesora::lan

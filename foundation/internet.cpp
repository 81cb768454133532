/*
 * Handles IPv4 addresses as text, makes simple checks for HTML and e-mail texts, and finds the
 * local computer's address. Padding, unpadding and validation all read their parts through ToInt
 * but treat a bad part differently: the first two count it as 0, validation refuses the text. The
 * local lookup asks the resolver for IPv4 only and passes the result through the same padding. No
 * state is kept between calls.
 */
#include "foundation/internet.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/text_utils.h"
#include "platform/os/text_case.h"

namespace vesora::UtilInternet {
namespace {

// A whole decimal integer (with an optional sign), or false.
bool ToInt(std::string_view raw, long& value) {
    const std::string text = Trim(raw);
    if (text.empty()) return false;
    std::size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    // A sign alone is not a number.
    if (i == text.size()) return false;
    long v = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        v = v * 10 + (text[i] - '0');
        // Stops at the first digit that takes the value past 2147483647, so -2147483648 is refused
        // too. The caller's value is written only on success.
        if (v > 2147483647L) return false;
    }
    value = negative ? -v : v;
    return true;
}

long NumberOr0(std::string_view text) {
    long v;
    return ToInt(text, v) ? v : 0;
}

std::string Padded(long v) {
    char buffer[24];
    // The precision sets a minimum of three digits: 5 gives "005", while 1000 stays "1000".
    std::snprintf(buffer, sizeof buffer, "%.3ld", v);
    return buffer;
}

// The text before the first "." (nothing when there is none), moving rest
// past that ".".
std::string_view TakePart(std::string_view& rest) {
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos) return {};
    const std::string_view part = rest.substr(0, dot);
    rest.remove_prefix(dot + 1);
    return part;
}

}  // namespace

bool IsHtmlText(std::string_view text) {
    return text.find("<HTML") != std::string_view::npos || text.find("<html") != std::string_view::npos;
}

bool IsEmailAddress(std::string_view text) {
    const std::size_t at = text.find('@');
    // An empty text has no "@", so the subtraction is not reached with size 0.
    return at != std::string_view::npos && at != 0 && at != text.size() - 1;
}

std::string PadIpAddress(std::string_view text) {
    std::string_view rest = text;
    std::string out;
    for (int i = 0; i < 3; ++i) out += Padded(NumberOr0(TakePart(rest))) + ".";
    out += Padded(NumberOr0(rest));
    return out == "000.000.000.000" ? std::string() : out;
}

std::string UnpadIpAddress(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Parts are not counted, and an empty one becomes 0: "10..5" gives "10.0.5".
        out += std::to_string(NumberOr0(part));
        if (dot == std::string_view::npos) break;
        out += '.';
        start = dot + 1;
    }
    return out;
}

bool IsValidIpAddress(std::string_view text) {
    std::string_view rest = text;
    for (int i = 0; i < 4; ++i) {
        // The fourth part keeps any further dots, so "1.2.3.4.5" fails on "4.5".
        const std::string_view part = i < 3 ? TakePart(rest) : rest;
        long v;
        if (!ToInt(part, v) || v < 0 || v > 255) return false;
    }
    return true;
}

bool GetLocalHostAddress(std::string& hostName, std::string& address, std::string& errorText) {
    char name[256] = {};
    // The last byte stays zero, so the name is terminated even when cut short.
    if (gethostname(name, sizeof name - 1) != 0) {
        errorText = std::strerror(errno);
        return false;
    }
    hostName = name;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(name, nullptr, &hints, &found);
    if (rc != 0 || !found) {
        errorText = gai_strerror(rc != 0 ? rc : EAI_NONAME);
        return false;
    }
    const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // The address is in network byte order, so its bytes already stand in dotted order.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&in->sin_addr);
    const std::string dotted = std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
                               std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
    freeaddrinfo(found);
    address = PadIpAddress(dotted);
    return true;
}

}  // namespace vesora::UtilInternet

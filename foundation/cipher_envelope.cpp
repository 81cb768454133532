// Key checks, UU lines and the text envelope around the Twofish stream.
#include "foundation/cipher_envelope.h"

#include "foundation/twofish_cipher.h"

namespace vesora::Seguridad {
namespace {

void CheckKey(std::string_view key) {
    if (key.size() < kMinKeyLength || key.size() > kMaxKeyLength) throw ECipherKey();
}

// A 6-bit value as a UU character: zero is "`", never a blank.
char UUChar(unsigned value) { return value == 0 ? '`' : static_cast<char>(32 + value); }

// A UU character as a 6-bit value ("`" is zero); other characters keep their
// offset from the blank and are cut to 8 bits when the bytes are joined.
int UUValue(unsigned char c) { return c == '`' ? 0 : static_cast<int>(c) - 32; }

// Splits at carriage returns and line feeds; a CR LF pair ends one line and a
// break at the very end adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

}  // namespace

std::string Encripta(std::string_view text, std::string_view key) {
    CheckKey(key);
    return CryptoTwofish::EncryptString(text, key);
}

std::string Desencripta(std::string_view text, std::string_view key) {
    CheckKey(key);
    return CryptoTwofish::DecryptString(text, key);
}

std::vector<std::uint8_t> EncriptaBuffer(const void* buffer, std::size_t size, std::string_view key) {
    CheckKey(key);
    return CryptoTwofish::EncryptBuffer(buffer, size, key);
}

std::vector<std::uint8_t> DesencriptaBuffer(const void* buffer, std::size_t size, std::string_view key) {
    CheckKey(key);
    return CryptoTwofish::DecryptBuffer(buffer, size, key);
}

std::string UUEncodeGroups(std::string_view data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const unsigned b0 = static_cast<unsigned char>(data[i]);
        const unsigned b1 = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0;
        const unsigned b2 = i + 2 < data.size() ? static_cast<unsigned char>(data[i + 2]) : 0;
        out += UUChar(b0 >> 2);
        out += UUChar(((b0 & 3) << 4) | (b1 >> 4));
        out += UUChar(((b1 & 15) << 2) | (b2 >> 6));
        out += UUChar(b2 & 63);
    }
    return out;
}

std::string UUDecodeGroups(std::string_view chars) {
    std::string out;
    const std::size_t groups = (chars.size() + 2) / 4;
    out.reserve(groups * 3);
    for (std::size_t g = 0; g < groups; ++g) {
        int s[4];
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t i = g * 4 + k;
            // A group cut short at the end of the line counts its missing characters as zero.
            s[k] = i < chars.size() ? UUValue(static_cast<unsigned char>(chars[i])) : 0;
        }
        out += static_cast<char>(((s[0] << 2) | ((s[1] >> 4) & 3)) & 0xFF);
        out += static_cast<char>(((s[1] << 4) | ((s[2] >> 2) & 15)) & 0xFF);
        out += static_cast<char>(((s[2] << 6) | (s[3] & 63)) & 0xFF);
    }
    return out;
}

std::string UUEncode(std::string_view data) {
    if (data.size() > kUULineBytes) throw EUUFormat("UUEncode: String too long");
    if (data.empty()) return "`";
    return static_cast<char>(32 + data.size()) + UUEncodeGroups(data);
}

std::string UUDecode(std::string_view line) {
    if (line.empty() || line[0] < '!' || line[0] > 'a') throw EUUFormat("UUDecode: Incorrect string format");
    std::string out = UUDecodeGroups(line.substr(1));
    if (line[0] != '`') {
        const std::size_t count = static_cast<std::size_t>(line[0] - 32);
        if (out.size() > count) out.resize(count);
    }
    return out;
}

std::string EncriptaUU(std::string_view text, std::string_view key, std::string_view separator) {
    const std::string cipher = Encripta(text, key);
    if (cipher.size() <= kEnvelopePieceBytes) return UUEncode(cipher);
    std::string out;
    for (std::size_t i = 0; i < cipher.size(); i += kEnvelopePieceBytes) {
        if (i > 0) out += separator;
        out += UUEncode(std::string_view(cipher).substr(i, kEnvelopePieceBytes));
    }
    return out;
}

std::string DesencriptaUU(std::string_view envelope, std::string_view key, std::string_view separator) {
    std::string work(envelope);
    if (envelope.size() > kEnvelopePieceBytes && !separator.empty()) {
        std::string replaced;
        std::size_t start = 0;
        for (std::size_t at; (at = work.find(separator, start)) != std::string::npos; start = at + separator.size())
            replaced.append(work, start, at - start) += '\r';
        replaced.append(work, start);
        work = std::move(replaced);
    }
    const std::vector<std::string_view> lines = SplitLines(work);
    std::string plain;
    if (lines.size() == 1) {
        plain = UUDecode(envelope);
    } else {
        for (std::string_view line : lines)
            if (!line.empty()) plain += UUDecode(line);
    }
    return Desencripta(plain, key);
}

}  // namespace vesora::Seguridad

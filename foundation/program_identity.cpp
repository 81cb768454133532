// The identity texts, derived from the built-in settings as stored, and the
// INI file that stands for the registry.
#include "foundation/program_identity.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "foundation/cipher_envelope.h"
#include "foundation/file_utils.h"
#include "foundation/folders.h"
#include "foundation/text_utils.h"
#include "platform/os/built_in_settings.h"
#include "platform/os/exceptions.h"
#include "platform/os/text_case.h"

namespace vesora {
namespace {

using UtilSistema::AsciiLower;

// The array is taken by reference, so its length N comes from the type and goes to the string
// explicitly: a zero byte inside the data is kept instead of ending the text.
template <std::size_t N>
std::string Bytes(const std::uint8_t (&data)[N]) {
    return std::string(reinterpret_cast<const char*>(data), N);
}

// Each call derives the maker key anew and deciphers the array with it; nothing is cached, so the
// plain text exists only in the returned string.
template <std::size_t N>
std::string MakerText(const std::uint8_t (&cipher)[N]) {
    return Seguridad::Desencripta(Bytes(cipher), QelSoft::GetMakerKey());
}

// The message for a configuration value that cannot be read.
constexpr char kRegistryReadError[] = "Impossible de lire la clé de Registre de configuration.";

std::string SectionName(QelSoft::TRegistryRoot root, const std::string& keyPath) {
    std::string path = keyPath;
    while (!path.empty() && path.front() == '\\') path.erase(0, 1);
    while (!path.empty() && path.back() == '\\') path.pop_back();
    const char* rootName = root == QelSoft::TRegistryRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
    return AsciiLower(std::string(rootName) + "\\" + path);
}

// Prefixes are recognised on a lower-case copy, while the content is cut from the raw text so that
// its case survives. A quoted "dword:1" begins with the quote and therefore stays a text.
QelSoft::TRegistryValue ParseValue(const std::string& raw) {
    const std::string lower = AsciiLower(raw);
    if (lower.rfind("dword:", 0) == 0) {
        const std::string digits = raw.substr(6);
        // Eight hexadecimal digits are the most that fit in 32 bits. Length and digits are both
        // checked first, because std::stoul would stop silently at a bad character or raise an
        // exception of another type.
        if (digits.empty() || digits.size() > 8) throw Exception(kRegistryReadError);
        for (char c : digits)
            if (!std::isxdigit(static_cast<unsigned char>(c))) throw Exception(kRegistryReadError);
        // The 32 bits are taken as a signed number: "dword:0000001f" gives 31 and "dword:ffffffff"
        // gives -1.
        return static_cast<std::int32_t>(std::stoul(digits, nullptr, 16));
    }
    if (lower.rfind("hex:", 0) == 0) {
        std::string bytes;
        std::string digits;
        // The added comma closes the last byte, so "de,ad" needs no special step after the loop.
        // Empty items are skipped, and "hex:" alone gives an empty text.
        for (char c : raw.substr(4) + ",") {
            if (c == ',') {
                if (digits.empty()) continue;
                if (digits.size() > 2) throw Exception(kRegistryReadError);
                bytes += static_cast<char>(std::stoul(digits, nullptr, 16));
                digits.clear();
            } else if (std::isxdigit(static_cast<unsigned char>(c))) {
                digits += c;
            } else if (!std::isspace(static_cast<unsigned char>(c))) {
                throw Exception(kRegistryReadError);
            }
        }
        return bytes;
    }
    // Typed forms such as "hex(2):" are refused here; without this test they would fall through
    // and be returned as plain text.
    if (lower.rfind("hex(", 0) == 0) throw Exception(kRegistryReadError);
    // The size test keeps a single quote character from counting as both the opening and the
    // closing one. Quotes and backslashes inside the text are left as they are.
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') return raw.substr(1, raw.size() - 2);
    return raw;
}

}  // namespace

namespace Versiones {

std::string GetYearText() { return "2012"; }

// Only the characters before the final "10" are deciphered; that ending is a literal here.
std::string GetVersionText() {
    return GetYearText() + " (v" + MakerText(settings::kVersionDigitsCipher) + "10)";
}

std::string GetProgramTitle() { return MakerText(settings::kProgramTitleCipher); }
std::string GetCaptionTitle() { return GetProgramTitle(); }
std::string GetDataSubfolder() { return "Ulx/VesoraFra"; }

}  // namespace Versiones

namespace QelSoft {

// The two settings are used as stored and not through MakerText, which calls this method for its
// key and would recurse without end.
std::string GetMakerKey() {
    return Seguridad::Encripta(settings::kMakerKeySource.substr(0, 12), Bytes(settings::kMakerBinaryKey));
}

std::string GetMakerName() { return MakerText(settings::kMakerNameCipher); }
std::string GetMakerFolderName() { return MakerText(settings::kMakerFolderCipher); }
std::string GetWebSiteBase() { return MakerText(settings::kWebSiteBaseCipher); }
std::string GetWebSite() { return GetWebSiteBase() + MakerText(settings::kWebSiteEndCipher); }
// The slash is added here for the contact page only; the news and downloads texts are appended to
// the site exactly as deciphered.
std::string GetContactPage() { return GetWebSite() + "/" + MakerText(settings::kContactPageCipher); }
std::string GetNewsPage() { return GetWebSite() + MakerText(settings::kNewsPageCipher); }
std::string GetDownloadsPage() { return GetWebSite() + MakerText(settings::kDownloadsPageCipher); }

std::string GetProgramFilesDir() { return {}; }

// With belowProgramFiles the path is returned without checking that it exists. As the
// program-files folder is empty, that form starts at the file system's root.
std::string Carpeta_Compartida(bool belowProgramFiles) {
    const std::string programFilesForm =
        UtilSistema::ExpandFileName(GetProgramFilesDir() + "/" + GetMakerFolderName() + "/Shared");
    if (belowProgramFiles) return programFilesForm;
    const std::string sibling = UtilSistema::ExpandFileName(UtilSistema::GetProgramFolder() + "/../Shared");
    if (UtilSistema::DirectoryExists(sibling)) return sibling;
    if (UtilSistema::DirectoryExists(programFilesForm)) return programFilesForm;
    return UtilSistema::ExpandFileName(".");
}

std::string RegistryFilePath() {
    return UtilSistema::JoinPath(UtilSistema::GetUserFolder("Ulx", UtilSistema::TSpecialFolder::Config, ""),
                                 "Vesora.ini");
}

// Reads the file from the top on each call and returns at the first match, so a later line with
// the same name has no effect and edits to the file are seen at once.
TRegistryValue ReadRegistryValue(TRegistryRoot root, const std::string& keyPath, const std::string& valueName) {
    std::ifstream in(RegistryFilePath());
    // A stream need not set errno when opening fails; ENOENT then supplies the message.
    if (!in) throw Exception(std::strerror(errno ? errno : ENOENT));
    const std::string wanted = SectionName(root, keyPath);
    const std::string name = AsciiLower(valueName);
    bool inSection = false, found = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') continue;
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            // Evaluated at each header, so a section may be split over several places in the file;
            // found remembers that it was met at least once.
            inSection = AsciiLower(Trim(trimmed.substr(1, trimmed.size() - 2))) == wanted;
            found = found || inSection;
            continue;
        }
        if (!inSection) continue;
        // Only the first equals sign separates name and value, so the value may contain others.
        const std::size_t eq = trimmed.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Trim(trimmed.substr(0, eq));
        if (key.size() >= 2 && key.front() == '"' && key.back() == '"') key = key.substr(1, key.size() - 2);
        if (AsciiLower(key) == name) return ParseValue(Trim(trimmed.substr(eq + 1)));
    }
    // A section never met counts as a key that cannot be opened; a section met without the value
    // gets the read error below.
    if (!found) throw Exception(std::strerror(ENOENT));
    throw Exception(kRegistryReadError);
}

}  // namespace QelSoft
}  // namespace vesora

// Values Vesora chose once for what stored files and peers depend on: the
// engine signature, the program's identity texts, built-in passwords and key
// sources. Each is a named setting with its default here; a value never
// changes once files have been written with it.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesora::settings {

// The engine's built-in signature. The MD5 digest of its bytes heads every
// table file, backup, copy stream and table stream and every remote frame, so
// only an engine with the same signature reads them. The same ten characters
// mark live engine handle objects.
inline constexpr std::string_view EngineSignature = "VesoraData";

// ---- Program identity and maker texts -------------------------------------
// The maker key is derived at run time: the first 12 characters of
// kMakerKeySource enciphered under kMakerBinaryKey. The program title, the
// version's two leading characters and the maker texts are stored enciphered
// under that key. Plain values: "Vesora", "1.", "Ulx Logiciel", "Ulx",
// "https://vesora" + ".test", "contact.html", "/news.html", "/download.html".
inline constexpr std::string_view kMakerKeySource = "wcHDUQkC4v6YJHx0A0FReeXPyFxzvAP4H";
inline constexpr std::uint8_t kMakerBinaryKey[] = {0xdd, 0xbc, 0xae, 0xf2, 0x06, 0x41, 0x80, 0xf8, 0x66, 0x4b, 0xbf, 0xfb};
inline constexpr std::uint8_t kProgramTitleCipher[] = {0x8e, 0x9c, 0x54, 0x9e, 0xe4, 0x53};
inline constexpr std::uint8_t kVersionDigitsCipher[] = {0xe9, 0x16};
inline constexpr std::uint8_t kMakerNameCipher[] = {0x8d, 0xd9, 0xfa, 0x7a, 0x91, 0x19, 0x59, 0xbb, 0xf3, 0xd0, 0xb2, 0xd8};
inline constexpr std::uint8_t kMakerFolderCipher[] = {0x8d, 0xd9, 0xfa};
inline constexpr std::uint8_t kWebSiteBaseCipher[] = {0xb0, 0x11, 0xd8, 0x8d, 0xc7, 0x1c, 0x17,
                                                      0x39, 0xab, 0x5d, 0xfe, 0x7b, 0x86, 0xbe};
inline constexpr std::uint8_t kWebSiteEndCipher[] = {0xf6, 0x00, 0xa7, 0x6b, 0xbd};
inline constexpr std::uint8_t kContactPageCipher[] = {0xbb, 0x3f, 0x8b, 0x58, 0xd5, 0x07, 0x2a, 0x96, 0x40, 0x1b, 0x95, 0xa3};
inline constexpr std::uint8_t kNewsPageCipher[] = {0xf7, 0xed, 0x7a, 0xaf, 0xc0, 0x60, 0xbc, 0x43, 0x88, 0x62};
inline constexpr std::uint8_t kDownloadsPageCipher[] = {0xf7, 0xe7, 0xa4, 0xf1, 0x5c, 0xa0, 0x6f,
                                                        0x96, 0x68, 0x8c, 0x6f, 0xcb, 0x1d, 0x2e};

// ---- Table password --------------------------------------------------------
// The table key: the 14 characters of kTableKeySource from its second one,
// enciphered under kTableKeyCipherKey. The table password (9 characters, the
// one the enciphered tables are created with) is kTablePasswordCipher
// deciphered under the table key. kTableKeyCipherKey also keys the common
// commands' own key providers.
inline constexpr std::string_view kTableKeySource = "fY6OuVHj1qpSXHrVhu3RCajVeolJK";
inline constexpr std::string_view kTableKeyCipherKey = "jpQdPAn-MVJP";
inline constexpr std::uint8_t kTablePasswordCipher[] = {0x40, 0x56, 0x2a, 0x57, 0xa2, 0x95, 0xa1, 0xff, 0x4e};


// ---- Access password -------------------------------------------------------
// The key of the access-password token kept in the option record: the 12
// characters of kPasswordKeySource from its fourth one, enciphered under
// kTableKeyCipherKey. The key of the in-memory copy of that token: the 10
// characters of kCacheKeySource from its sixth one, enciphered the same way.
// Stored tokens and backup titles depend on the first.
inline constexpr std::string_view kPasswordKeySource = "rtgGER2dpSKW1PXzbYDqHi8v";
inline constexpr std::string_view kCacheKeySource = "Z0EjYdMPkJVEMDtE5WAWa";

// ---- Remote sessions -------------------------------------------------------
// The password that keys the wire cipher of an encrypted connection to a
// database server until the session's owner sets another one.
inline constexpr std::string_view kRemoteEncryptionPassword = "vivadoravoz";

// ---- Database server ---------------------------------------------------------
// The password that keys the wire cipher of a server engine's encrypted
// connections, and the one that enciphers its configuration file, until the
// engine's owner sets others.
inline constexpr std::string_view kServerEncryptionPassword = "vivadoravoz";
inline constexpr std::string_view kServerConfigPassword = "vivadoravoz";
// The seed of the byte scrambler that hides the texts of the oldest
// configuration files (the ones written before the file was enciphered):
// the low byte, then the high byte.
inline constexpr std::uint8_t kServerConfigScrambleSeed[2] = {0x5A, 0xC3};

// ---- Tables of the older formats ---------------------------------------------
// Encrypted tables of the older formats were scrambled, not enciphered: the
// byte scrambler with one seed for the header's password and description,
// and another for descriptors, records, index headers and pages and BLOB
// blocks (each one buffer; a BLOB block's header and its data apart). The
// low byte, then the high byte.
inline constexpr std::uint8_t kOlderTableTextScrambleSeed[2] = {0x3B, 0xA7};
inline constexpr std::uint8_t kOlderTableDataScrambleSeed[2] = {0x91, 0x5E};

}  // namespace vesora::settings

namespace vesora::settings {

// ---- Memo key --------------------------------------------------------------
// Protected memo columns of tables written by older versions are enciphered
// under a key built at run time: the 10 characters of kMemoKeySource from its
// second one, enciphered under the 7 characters from its fifteenth. The source
// is 33 characters long.
inline constexpr std::string_view kMemoKeySource = "Rm4Tq8ZkW2v\u00e9 \u00fcHx7NbPs\u00e73\u00f1.Lr9YdKfA";

}  // namespace vesora::settings

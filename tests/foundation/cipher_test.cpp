// The Twofish stream and its wrapper: the published block vectors, the whole
// stream against a second library, the properties stored values rely on, the
// key rule, UU lines against Python's uuencode and the text envelope.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "foundation/cipher_envelope.h"
#include "foundation/twofish_cipher.h"
#include "python_oracle.h"

namespace vesora {
namespace {

using testing::FromHex;
using testing::ToHex;

// Takes the generator by reference, so each call goes on where the last one stopped and a fixed
// seed yields the same samples on every run. Zero bytes can occur, so the functions under test
// must go by length and not stop at a zero.
std::string RandomBytes(std::mt19937& rng, std::size_t size) {
    std::string s(size, 0);
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// The first three cases are chained: the first result is the second text, and the third case takes
// the first result as key and the second result as text. The last two have keys of 24 and 32
// bytes, which EncryptBlock accepts although the functions in Seguridad stop at 16.
TEST(TwofishBlock, PublishedKnownAnswers) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"00000000000000000000000000000000", "00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a"},
        {"00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a", "d491db16e7b1c39e86cb086b789f5419"},
        {"9f589f5cf6122c32b6bfec2f2ae8c35a", "d491db16e7b1c39e86cb086b789f5419", "019f9809de1711858faac3a3ba20fbc3"},
        {"0123456789abcdeffedcba98765432100011223344556677", "00000000000000000000000000000000",
         "cfd1d2e5a9be9cdf501f13b892bd2248"},
        {"0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff", "00000000000000000000000000000000",
         "37527be0052334b89f0cfccae87cfa20"},
    };
    for (const Case& c : cases) {
        const std::string plain = FromHex(c.plain);
        std::uint8_t out[16];
        CryptoTwofish::EncryptBlock(FromHex(c.key), reinterpret_cast<const std::uint8_t*>(plain.data()), out);
        EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(out), 16)), c.cipher) << "key " << c.key;
    }
}

// The stream computed with libgcrypt: the key padded with zero bytes to 128
// bits, the IV as sixteen 0xFF bytes enciphered once, then CFB-8.
std::string GcryptStream(const std::string& key, const std::string& text, bool encrypt) {
    std::string padded = key;
    padded.resize(16, '\0');
    gcry_cipher_hd_t ecb, cfb;
    EXPECT_EQ(gcry_cipher_open(&ecb, GCRY_CIPHER_TWOFISH128, GCRY_CIPHER_MODE_ECB, 0), 0u);
    EXPECT_EQ(gcry_cipher_setkey(ecb, padded.data(), 16), 0u);
    unsigned char iv[16];
    std::fill(iv, iv + 16, 0xFF);
    // A null input of length 0 tells libgcrypt to work in place, so iv is overwritten by its own
    // enciphered value and then starts the CFB stream. The same form is used on out below.
    EXPECT_EQ(gcry_cipher_encrypt(ecb, iv, 16, nullptr, 0), 0u);
    gcry_cipher_close(ecb);

    EXPECT_EQ(gcry_cipher_open(&cfb, GCRY_CIPHER_TWOFISH128, GCRY_CIPHER_MODE_CFB8, 0), 0u);
    EXPECT_EQ(gcry_cipher_setkey(cfb, padded.data(), 16), 0u);
    EXPECT_EQ(gcry_cipher_setiv(cfb, iv, 16), 0u);
    std::string out = text;
    if (!out.empty()) {
        auto* p = reinterpret_cast<unsigned char*>(out.data());
        EXPECT_EQ(encrypt ? gcry_cipher_encrypt(cfb, p, out.size(), nullptr, 0)
                          : gcry_cipher_decrypt(cfb, p, out.size(), nullptr, 0),
                  0u);
    }
    gcry_cipher_close(cfb);
    return out;
}

TEST(Cipher, MatchesASecondLibraryOnRandomKeysAndTexts) {
    // libgcrypt has to be initialised by this call before its other functions are used, so it must
    // stay ahead of GcryptStream.
    ASSERT_NE(gcry_check_version(nullptr), nullptr);
    std::mt19937 rng(20120815);
    for (int i = 0; i < 300; ++i) {
        // Key lengths run from 2 to 16, the whole permitted range, and texts from 0 to 199 bytes,
        // so lengths that do not fill a 16-byte block occur too.
        const std::string key = RandomBytes(rng, 2 + rng() % 15);
        const std::string text = RandomBytes(rng, rng() % 200);
        const std::string cipher = Seguridad::Encripta(text, key);
        ASSERT_EQ(ToHex(cipher), ToHex(GcryptStream(key, text, true))) << "key " << ToHex(key);
        EXPECT_EQ(Seguridad::Desencripta(cipher, key), text);
        // A foreign ciphertext opens the same way.
        const std::string foreign = RandomBytes(rng, text.size());
        EXPECT_EQ(ToHex(Seguridad::Desencripta(foreign, key)), ToHex(GcryptStream(key, foreign, false)));
        // The buffer forms are the same stream.
        const auto buffer = Seguridad::EncriptaBuffer(text.data(), text.size(), key);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), cipher);
        const auto back = Seguridad::DesencriptaBuffer(buffer.data(), buffer.size(), key);
        EXPECT_EQ(std::string(back.begin(), back.end()), text);
    }
}

TEST(Cipher, PropertiesStoredValuesRelyOn) {
    const std::string key = "clave";
    const std::string text = "Une phrase de quarante octets environ, ou plus.";
    const std::string cipher = Seguridad::Encripta(text, key);
    EXPECT_EQ(cipher.size(), text.size());
    EXPECT_EQ(Seguridad::Encripta(text, key), cipher) << "not deterministic";
    EXPECT_NE(Seguridad::Encripta(text, "clavf"), cipher);
    EXPECT_EQ(Seguridad::Encripta("", key), "");

    // A changed last byte changes only the last byte of the output.
    std::string changed = text;
    // In CFB-8 a plain byte affects its own cipher byte and those after it. The last one has
    // nothing after it, so the rest of the output must be equal.
    changed.back() ^= 0x20;
    const std::string cipher2 = Seguridad::Encripta(changed, key);
    EXPECT_EQ(cipher2.substr(0, cipher.size() - 1), cipher.substr(0, cipher.size() - 1));
    EXPECT_NE(cipher2.back(), cipher.back());

    // A changed first byte changes every later output byte (with the odd
    // chance of an equal byte), and a damaged cipher byte spoils that byte and
    // the next sixteen only.
    std::string first = text;
    first[0] ^= 1;
    const std::string cipher3 = Seguridad::Encripta(first, key);
    // Each later byte has about one chance in 256 of matching, so over 47 bytes hardly one is
    // expected; two are allowed. Key and text are fixed, which makes the count the same on every
    // run.
    int same = 0;
    for (std::size_t i = 0; i < text.size(); ++i) same += cipher3[i] == cipher[i];
    EXPECT_LE(same, 2);
    std::string damaged = cipher;
    damaged[5] ^= 0x55;
    const std::string opened = Seguridad::Desencripta(damaged, key);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Deciphering keeps the last 16 cipher bytes as its state. Byte 5 is wrong itself and
        // stays in that state for bytes 6 to 21; from 22 on it has moved out and the text is right
        // again. Bytes 6 to 21 are not checked, as one may match by chance.
        if (i < 5 || i > 21) {
            EXPECT_EQ(opened[i], text[i]) << i;
        }
    }
    EXPECT_NE(opened[5], text[5]);

    // Deciphering with another key gives other bytes of the same length.
    const std::string wrong = Seguridad::Desencripta(cipher, "autre");
    EXPECT_EQ(wrong.size(), text.size());
    EXPECT_NE(wrong, text);
}

TEST(Cipher, KeyLengthOutsideTwoToSixteenIsAnErrorTheCallerSees) {
    const std::string good = "abcdefghijklmnop";
    for (std::size_t length : {0u, 1u, 17u, 32u}) {
        const std::string key(length, 'k');
        SCOPED_TRACE(length);
        try {
            Seguridad::Encripta("secret", key);
            FAIL() << "accepted";
        } catch (const Seguridad::ECipherKey& e) {
            EXPECT_STREQ(e.what(), "El tamaño de la clave encriptadora no es correcto");
        }
        EXPECT_THROW(Seguridad::Desencripta("x", key), Seguridad::ECipherKey);
        EXPECT_THROW(Seguridad::EncriptaBuffer("x", 1, key), Seguridad::ECipherKey);
        EXPECT_THROW(Seguridad::DesencriptaBuffer("x", 1, key), Seguridad::ECipherKey);
        EXPECT_THROW(Seguridad::EncriptaUU("x", key, "|"), Seguridad::ECipherKey);
        // A lone backtick is a well-formed envelope, so the exception can only be due to the key.
        EXPECT_THROW(Seguridad::DesencriptaUU("`", key, "|"), Seguridad::ECipherKey);
    }
    for (std::size_t length : {2u, 16u}) {
        const std::string key = good.substr(0, length);
        EXPECT_EQ(Seguridad::Desencripta(Seguridad::Encripta("secret", key), key), "secret");
    }
}

TEST(UULines, MatchPythonUuencodeWithBackticks) {
    std::mt19937 rng(45);
    std::vector<std::string> samples = {"abc", "", std::string("\0\0\0", 3), std::string(45, 'z')};
    for (std::size_t n = 1; n <= 45; ++n) samples.push_back(RandomBytes(rng, n));
    std::string input;
    // split in the script drops blank lines, so an empty sample travels as a dash to keep one
    // output line per sample.
    for (const std::string& s : samples) input += (s.empty() ? "-" : ToHex(s)) + "\n";
    const std::string out = testing::RunPython(
        "import sys, binascii\n"
        "for line in sys.stdin.read().split():\n"
        "    data = b'' if line == '-' else bytes.fromhex(line)\n"
        "    sys.stdout.write(binascii.b2a_uu(data, backtick=True).decode('ascii'))\n",
        input);
    std::istringstream expected(out);
    for (const std::string& s : samples) {
        std::string line;
        ASSERT_TRUE(std::getline(expected, line));
        EXPECT_EQ(Seguridad::UUEncode(s), line) << ToHex(s);
        EXPECT_EQ(Seguridad::UUDecode(line), s);
    }
    // The count 3 becomes code 35, the # in front. The bits of abc, cut in sixes, are 24, 22, 9
    // and 35; adding 32 to each gives 8, 6, ) and C.
    EXPECT_EQ(Seguridad::UUEncode("abc"), "#86)C");
    EXPECT_EQ(Seguridad::UUEncode(""), "`");
    EXPECT_EQ(Seguridad::UUDecode("`"), "");
    const std::string line45 = Seguridad::UUEncode(std::string(45, '\x7f'));
    // A full line has 45 bytes: 15 groups of three give 60 characters, and the count in front
    // makes 61. 45 + 32 is 77, the letter M.
    EXPECT_EQ(line45.size(), 61u);
    EXPECT_EQ(line45[0], 'M');
    EXPECT_EQ(Seguridad::UUEncode(std::string("\0ab", 3)).substr(1, 1), "`");
}

TEST(UULines, MalformedInputIsRefused) {
    struct Case {
        std::string line;
        bool encode;
        const char* message;
    } cases[] = {
        {std::string(46, 'a'), true, "UUEncode: String too long"},
        {" 86)C", false, "UUDecode: Incorrect string format"},
        {"b86)C", false, "UUDecode: Incorrect string format"},
        {"", false, "UUDecode: Incorrect string format"},
        {"\xc3\xa9", false, "UUDecode: Incorrect string format"},
    };
    for (const Case& c : cases) {
        try {
            c.encode ? Seguridad::UUEncode(c.line) : Seguridad::UUDecode(c.line);
            ADD_FAILURE() << "accepted " << c.line;
        } catch (const Seguridad::EUUFormat& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // A line shorter than its count gives what its groups hold, never more.
    EXPECT_EQ(Seguridad::UUDecode("M86)C"), "abc");
}

TEST(Envelope, PiecesOfFortyBytesJoinedBySeparator) {
    const std::string key = "memo-key";
    const std::string sep(Seguridad::kMemoSeparator);
    const std::string forty = Seguridad::EncriptaUU(std::string(40, 'x'), key, sep);
    // 40 bytes need 14 groups of three, the last one padded: 56 characters and the count. The
    // separator stands between pieces only, so one piece has none.
    EXPECT_EQ(forty.size(), 57u);
    EXPECT_EQ(forty.find(sep), std::string::npos);

    const std::string fortyOne = Seguridad::EncriptaUU(std::string(41, 'x'), key, sep);
    const std::size_t at = fortyOne.find(sep);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(at, 57u);
    // The text is enciphered as a whole and cut afterwards. The second piece is therefore byte 40
    // of the one stream, not a stream started afresh. The 3 is the length of the separator.
    EXPECT_EQ(fortyOne.substr(at + 3), Seguridad::UUEncode(Seguridad::Encripta(std::string(41, 'x'), key).substr(40)));
    EXPECT_EQ(fortyOne.find(sep, at + 3), std::string::npos);

    EXPECT_EQ(Seguridad::EncriptaUU("", key, sep), "`");
    EXPECT_EQ(Seguridad::DesencriptaUU("`", key, sep), "");

    std::mt19937 rng(7);
    // Sizes on both sides of one and two full pieces: 40 still makes one, 41 two, 80 two and 81
    // three.
    for (std::size_t n : {1u, 39u, 40u, 41u, 80u, 81u, 200u}) {
        const std::string text = RandomBytes(rng, n);
        const std::string envelope = Seguridad::EncriptaUU(text, key, sep);
        EXPECT_EQ(Seguridad::DesencriptaUU(envelope, key, sep), text) << n;
        // Lines joined by line breaks open the same way.
        std::string crlf = envelope;
        for (std::size_t p; (p = crlf.find(sep)) != std::string::npos;) crlf.replace(p, 3, "\r\n");
        EXPECT_EQ(Seguridad::DesencriptaUU(crlf, key, sep), text) << n;
    }
}

}  // namespace
}  // namespace vesora

// Digests, the table cipher and table passwords: MD5 against the RFC 1321
// suite, Blowfish against the published reference vectors, the buffer rules
// (whole blocks chained from the IV, plain tail, reset after each buffer),
// the cipher hooks and password check blocks.
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/blowfish.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_password.h"
#include "engine/core/data_session.h"
#include "engine/core/digest.h"
#include "engine_test_support.h"

namespace vesora {
namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const uint8_t* bytes, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

TEST(MD5, RFC1321Suite) {
    const struct {
        std::string Text;
        std::string Digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const TDigest digest = MD5OfString(c.Text);
        EXPECT_EQ(ToHex(digest.data(), digest.size()), c.Digest);
        EXPECT_TRUE(SameDigest(digest, MD5OfBuffer(c.Text.data(), c.Text.size())));

        // The three steps over uneven pieces give the same digest, and the
        // state is cleared once it is produced.
        TMD5Context context;
        MD5Init(context);
        for (std::size_t i = 0; i < c.Text.size(); i += 7) MD5Update(context, c.Text.data() + i, std::min<std::size_t>(7, c.Text.size() - i));
        TDigest stepwise{};
        MD5Final(context, stepwise);
        EXPECT_EQ(stepwise, digest);
        const std::vector<uint8_t> zeros(sizeof context.State, 0);
        EXPECT_EQ(std::memcmp(&context.State, zeros.data(), zeros.size()), 0);
    }
    TDigest other = MD5OfString("abc");
    other[15] ^= 1;
    EXPECT_FALSE(SameDigest(other, MD5OfString("abc")));
}

TEST(Blowfish, PublishedReferenceVectors) {
    const struct {
        std::string Key, Plain, Cipher;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
        {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
        {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
        // Keys of 1, 7, 16 and 24 bytes: the key bytes repeat through the schedule.
        {"f0", "fedcba9876543210", "f9ad597c49db005e"},
        {"f0e1d2c3b4a596", "fedcba9876543210", "8bb77032f960629d"},
        {"f0e1d2c3b4a5968778695a4b3c2d1e0f", "fedcba9876543210", "93142887ee3be15c"},
        {"f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677", "fedcba9876543210", "05044b62fa52d080"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        const std::vector<uint8_t> key = FromHex(c.Key);
        std::vector<uint8_t> block = FromHex(c.Plain);
        TBlowfishContext context;
        BlowfishInit(context, key.data(), static_cast<int32_t>(key.size()));
        BlowfishEncipher(context, block.data());
        EXPECT_EQ(ToHex(block.data(), 8), c.Cipher);
        BlowfishDecipher(context, block.data());
        EXPECT_EQ(ToHex(block.data(), 8), c.Plain);
    }
    TBlowfishContext context;
    EXPECT_THROW(BlowfishInit(context, nullptr, 0), std::invalid_argument);
}

TEST(Blowfish, CBCReferenceVectorAndReset) {
    const std::vector<uint8_t> key = FromHex("0123456789abcdeff0e1d2c3b4a59687");
    const std::vector<uint8_t> iv = FromHex("fedcba9876543210");
    std::vector<uint8_t> data(32, 0);
    const char text[] = "7654321 Now is the time for ";
    std::memcpy(data.data(), text, sizeof text);
    const std::vector<uint8_t> plain = data;
    TBlowfishContext context;
    BlowfishInit(context, key.data(), static_cast<int32_t>(key.size()), iv.data());
    for (std::size_t i = 0; i < data.size(); i += 8) BlowfishEncryptCBC(context, data.data() + i);
    EXPECT_EQ(ToHex(data.data(), data.size()), "6b77b4d63006dee605b156e27403979358deb9e7154616d959f1652bd5ff92cc");
    BlowfishReset(context);
    EXPECT_EQ(std::memcmp(context.Chain, iv.data(), 8), 0);
    for (std::size_t i = 0; i < data.size(); i += 8) BlowfishDecryptCBC(context, data.data() + i);
    EXPECT_EQ(data, plain);
}

// The run forms (several blocks side by side) give byte for byte what one
// block at a time through the reference block function gives: random keys,
// IVs, lengths with and without a tail, buffers at odd addresses, and a
// chain carried from one run into the next.
TEST(Blowfish, RunsAgreeWithOneBlockAtATime) {
    std::mt19937 random(2026);
    auto bytes = [&](std::size_t count) {
        std::vector<uint8_t> out(count);
        for (uint8_t& b : out) b = static_cast<uint8_t>(random());
        return out;
    };
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const std::vector<uint8_t> key = bytes(1 + random() % 56);
        const std::vector<uint8_t> iv = bytes(8);
        const std::size_t length = random() % 300;
        const std::size_t split = length == 0 ? 0 : random() % length / 8 * 8;
        const std::size_t shift = random() % 8;
        std::vector<uint8_t> storage = bytes(length + shift);
        uint8_t* data = storage.data() + shift;
        const std::vector<uint8_t> plain(data, data + length);

        TBlowfishContext oneByOne;
        TBlowfishContext run;
        BlowfishInit(oneByOne, key.data(), static_cast<int32_t>(key.size()), iv.data());
        BlowfishInit(run, key.data(), static_cast<int32_t>(key.size()), iv.data());
        std::vector<uint8_t> expected = plain;
        for (std::size_t at = 0; at + 8 <= length; at += 8) BlowfishEncryptCBC(oneByOne, expected.data() + at);
        BlowfishEncryptCBC(run, data, split);
        BlowfishEncryptCBC(run, data + split, length - split);
        ASSERT_EQ(std::vector<uint8_t>(data, data + length), expected);
        EXPECT_EQ(std::memcmp(run.Chain, oneByOne.Chain, 8), 0);

        BlowfishReset(oneByOne);
        BlowfishReset(run);
        for (std::size_t at = 0; at + 8 <= length; at += 8) BlowfishDecryptCBC(oneByOne, expected.data() + at);
        BlowfishDecryptCBC(run, data, split);
        BlowfishDecryptCBC(run, data + split, length - split);
        ASSERT_EQ(std::vector<uint8_t>(data, data + length), expected);
        EXPECT_EQ(std::vector<uint8_t>(data, data + length), plain);
        EXPECT_EQ(std::memcmp(run.Chain, oneByOne.Chain, 8), 0);
    }
}

// The buffer rules, for lengths with and without a tail: every whole block
// changes as CBC from a zero IV would change it, the tail stays plain, the
// chain is back at the IV afterwards, the same image gives the same bytes
// again, and deciphering restores it.
TEST(EncryptBuffer, WholeBlocksChainedFromTheIVTailPlainChainReset) {
    TDataEngine engine;
    const TDigest key = MD5OfString("Secreto");
    const TCipherContext cipher = engine.CryptoInit(key.data(), 16);
    ASSERT_EQ(cipher.Size(), 4184);
    void* context = cipher.Get();
    auto* blowfish = static_cast<TBlowfishContext*>(context);
    const uint8_t zeros[8] = {};
    EXPECT_EQ(std::memcmp(blowfish->IV, zeros, 8), 0);

    const struct {
        int64_t Length;
        int64_t Changed;  // bytes that must change
    } cases[] = {{0, 0}, {7, 0}, {8, 8}, {20, 16}, {512, 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Length);
        const std::vector<uint8_t> plain = testing::SampleBytes(static_cast<std::size_t>(c.Length), 7);
        std::vector<uint8_t> expected = plain;
        uint8_t chain[8] = {};
        for (int64_t i = 0; i + 8 <= c.Length; i += 8) {
            for (int k = 0; k < 8; ++k) expected[static_cast<std::size_t>(i + k)] ^= chain[k];
            BlowfishEncipher(*blowfish, expected.data() + i);
            std::memcpy(chain, expected.data() + i, 8);
        }
        std::vector<uint8_t> buffer = plain;
        engine.EncryptBuffer(context, buffer.data(), c.Length);
        EXPECT_EQ(buffer, expected);
        for (int64_t i = 0; i + 8 <= c.Changed; i += 8)
            EXPECT_NE(std::memcmp(buffer.data() + i, plain.data() + i, 8), 0) << "block at " << i;
        EXPECT_TRUE(std::equal(buffer.begin() + c.Changed, buffer.end(), plain.begin() + c.Changed));
        EXPECT_EQ(std::memcmp(blowfish->Chain, blowfish->IV, 8), 0);

        std::vector<uint8_t> again = plain;
        engine.EncryptBuffer(context, again.data(), c.Length);
        EXPECT_EQ(again, buffer);
        engine.DecryptBuffer(context, buffer.data(), c.Length);
        EXPECT_EQ(buffer, plain);
        EXPECT_EQ(std::memcmp(blowfish->Chain, blowfish->IV, 8), 0);
    }

    // Each buffer restarts from the IV: equal first blocks encipher alike.
    std::vector<uint8_t> a = testing::SampleBytes(16, 3);
    std::vector<uint8_t> b = a;
    b[12] ^= 0xFF;
    engine.EncryptBuffer(context, a.data(), 16);
    engine.EncryptBuffer(context, b.data(), 16);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), 8), 0);
    EXPECT_NE(std::memcmp(a.data() + 8, b.data() + 8, 8), 0);
}

// A cipher of the application: XOR with the first key byte, counting resets;
// its block routine fails on a block that starts with 0xEE.
struct TXorCipher {
    int Resets = 0;
    int Inits = 0;

    static void* Init(void* self, const uint8_t* key, int32_t, int32_t& size) {
        ++static_cast<TXorCipher*>(self)->Inits;
        auto* context = static_cast<uint8_t*>(std::malloc(1));
        *context = key[0];
        size = 1;
        return context;
    }
    static void Block(void*, void* context, uint8_t* block) {
        if (block[0] == 0xEE) throw std::runtime_error("bad block");
        for (int i = 0; i < 8; ++i) block[i] ^= *static_cast<uint8_t*>(context);
    }
    static void Reset(void* self, void*) { ++static_cast<TXorCipher*>(self)->Resets; }
};

TEST(CipherHooks, ReplaceBlowfishButNotTheBufferRules) {
    TDataEngine engine;
    TXorCipher cipher;
    engine.SetCryptoInitHandler(&cipher, &TXorCipher::Init);
    engine.SetEncryptBlockHandler(&cipher, &TXorCipher::Block);
    engine.SetDecryptBlockHandler(&cipher, &TXorCipher::Block);
    engine.SetCryptoResetHandler(&cipher, &TXorCipher::Reset);
    const uint8_t key[1] = {0x5A};
    const TCipherContext made = engine.CryptoInit(key, 1);
    void* context = made.Get();
    EXPECT_EQ(made.Size(), 1);
    EXPECT_EQ(cipher.Inits, 1);

    std::vector<uint8_t> buffer(11, 0x01);
    engine.EncryptBuffer(context, buffer.data(), 11);
    EXPECT_EQ(buffer, std::vector<uint8_t>({0x5B, 0x5B, 0x5B, 0x5B, 0x5B, 0x5B, 0x5B, 0x5B, 1, 1, 1}));
    EXPECT_EQ(cipher.Resets, 1);
    engine.EncryptBuffer(context, buffer.data(), 3);  // no whole block: still a reset
    EXPECT_EQ(cipher.Resets, 2);

    // A failing block routine propagates, and the chain is reset all the same.
    std::vector<uint8_t> bad(16, 0x01);
    bad[8] = 0xEE;
    EXPECT_THROW(engine.DecryptBuffer(context, bad.data(), 16), std::runtime_error);
    EXPECT_EQ(cipher.Resets, 3);

    // A hook's blocks are never deciphered one without the others.
    const std::vector<uint8_t> enciphered(16, 0x5B);
    std::vector<uint8_t> plain(16, 0);
    EXPECT_FALSE(engine.DecryptBufferPart(context, enciphered.data(), 8, 16, plain.data()));
    const uint32_t offsets[] = {8};
    EXPECT_FALSE(engine.DecryptBufferBlocks(context, enciphered.data(), 16, offsets, 1, plain.data()));
    EXPECT_EQ(plain, std::vector<uint8_t>(16, 0));
}

// Buffers enciphered several at once (side by side in groups, the rest one
// by one) are byte for byte what EncryptBuffer gives each, tails included;
// a hook's cipher is left to go one buffer at a time.
TEST(EncryptBuffer, SeveralBuffersAtOnceAgreeWithOneAtATime) {
    TDataEngine engine;
    const TDigest key = MD5OfString("Secreto");
    const TCipherContext cipher = engine.CryptoInit(key.data(), 16);
    const struct {
        int64_t Length;
        int32_t Count;
    } cases[] = {{8, 1}, {16, 4}, {2312, 9}, {20, 6}, {7, 5}, {64, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Length) + " x " + std::to_string(c.Count));
        const auto total = static_cast<std::size_t>(c.Length * c.Count);
        const std::vector<uint8_t> plain = testing::SampleBytes(total, static_cast<uint32_t>(c.Length));
        std::vector<uint8_t> expected = plain;
        for (int32_t i = 0; i < c.Count; ++i) engine.EncryptBuffer(cipher.Get(), expected.data() + i * c.Length, c.Length);
        std::vector<uint8_t> together = plain;
        ASSERT_TRUE(engine.EncryptBuffers(cipher.Get(), together.data(), c.Length, c.Count));
        EXPECT_EQ(together, expected);
    }
    TXorCipher xorCipher;
    engine.SetEncryptBlockHandler(&xorCipher, &TXorCipher::Block);
    std::vector<uint8_t> area(32, 1);
    EXPECT_FALSE(engine.EncryptBuffers(cipher.Get(), area.data(), 16, 2));
    EXPECT_EQ(area, std::vector<uint8_t>(32, 1));
    engine.SetEncryptBlockHandler(nullptr, nullptr);
}

// Any run of blocks of an enciphered buffer, deciphered alone, reads as the
// same blocks of the buffer deciphered whole, the first block included
// (chained to the IV); bytes outside the blocks asked for are not written.
TEST(EncryptBuffer, APartDecipheredAloneAgreesWithTheWholeBuffer) {
    TDataEngine engine;
    const TDigest key = MD5OfString("Secreto");
    const TCipherContext cipher = engine.CryptoInit(key.data(), 16);
    std::mt19937 random(70);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        const std::size_t length = 8 * (1 + random() % 40);
        const std::vector<uint8_t> plain = testing::SampleBytes(length, static_cast<uint32_t>(trial));
        std::vector<uint8_t> enciphered = plain;
        engine.EncryptBuffer(cipher.Get(), enciphered.data(), static_cast<int64_t>(length));
        const auto from = static_cast<int64_t>(random() % length);
        // Short parts of a block or a few, and long ones of many blocks.
        const std::size_t span = trial % 2 == 0 ? 24 : length;
        const auto to = std::min<int64_t>(static_cast<int64_t>(length), from + 1 + static_cast<int64_t>(random() % span));
        std::vector<uint8_t> part(length, 0xCC);
        ASSERT_TRUE(engine.DecryptBufferPart(cipher.Get(), enciphered.data(), from, to, part.data()));
        const std::size_t first = static_cast<std::size_t>(from) / 8 * 8;
        const std::size_t last = (static_cast<std::size_t>(to) + 7) / 8 * 8;
        for (std::size_t at = 0; at < length; ++at)
            ASSERT_EQ(part[at], at >= first && at < last ? plain[at] : 0xCC) << "byte " << at;
    }
}

// Blocks picked anywhere in buffers enciphered one after the other,
// deciphered together, read as the same blocks of each buffer deciphered
// whole: a buffer's first block chains to the IV, not to the buffer before
// it. Counts that fill the side-by-side groups and leave every kind of rest;
// bytes outside the blocks asked for are not written.
TEST(EncryptBuffer, BlocksPickedAcrossBuffersAgreeWithEachBufferWhole) {
    TDataEngine engine;
    const TDigest key = MD5OfString("Secreto");
    const TCipherContext cipher = engine.CryptoInit(key.data(), 16);
    std::mt19937 random(71);
    for (int trial = 0; trial < 120; ++trial) {
        SCOPED_TRACE(trial);
        const std::size_t length = 8 * (1 + random() % 12);
        const std::size_t count = 1 + random() % 6;
        const std::vector<uint8_t> plain = testing::SampleBytes(length * count, static_cast<uint32_t>(trial));
        std::vector<uint8_t> enciphered = plain;
        for (std::size_t i = 0; i < count; ++i)
            engine.EncryptBuffer(cipher.Get(), enciphered.data() + i * length, static_cast<int64_t>(length));
        // Every first block now and then, any others at random.
        std::vector<uint32_t> offsets;
        for (uint32_t at = 0; at < length * count; at += 8)
            if ((at % length == 0 && trial % 3 == 0) || random() % 3 == 0) offsets.push_back(at);
        std::vector<uint8_t> picked(length * count, 0xCC);
        ASSERT_TRUE(engine.DecryptBufferBlocks(cipher.Get(), enciphered.data(), static_cast<int64_t>(length),
                                               offsets.data(), offsets.size(), picked.data()));
        for (std::size_t at = 0; at < picked.size(); ++at) {
            const bool asked = std::binary_search(offsets.begin(), offsets.end(), static_cast<uint32_t>(at / 8 * 8));
            ASSERT_EQ(picked[at], asked ? plain[at] : 0xCC) << "byte " << at << " of " << offsets.size() << " blocks";
        }
    }
}

TEST(DataPassword, CheckBlocksAcrossSessions) {
    TDataEngine engine;
    TDataSession* first = engine.CreateSession();
    TDataSession* second = engine.CreateSession();

    // The check block a table stores: the digest enciphered with the password.
    auto checkBlockOf = [&](const std::string& text) {
        TDataPassword password(*first);
        password.SetText(text);
        TDigest block = password.PasswordDigest();
        engine.EncryptBuffer(password.CipherContext(), block.data(), 16);
        return block;
    };
    const TDigest stored = checkBlockOf("Mot de passe");

    TDataPassword same(*second);
    same.SetText("Mot de passe");
    EXPECT_EQ(same.PasswordDigest(), MD5OfString("Mot de passe"));
    EXPECT_EQ(same.ContextSize(), 4184);
    EXPECT_TRUE(same.CheckBlock(stored));
    EXPECT_NE(stored, same.PasswordDigest());  // the stored block is not the key itself

    TDataPassword other(*second);
    other.SetText("mot de passe");
    EXPECT_FALSE(other.CheckBlock(stored));
    EXPECT_TRUE(same.MatchesText("Mot de passe"));
    EXPECT_FALSE(same.MatchesText("MOT DE PASSE"));

    TDataPassword empty(*second);
    EXPECT_FALSE(empty.CheckBlock(stored));
}

TEST(DataPassword, AnAssignedCopySharesTheContextWithWhicheverOutlives) {
    TDataEngine engine;
    TDataSession* session = engine.CreateSession();
    auto source = std::make_unique<TDataPassword>(*session);
    source->SetText("clave");
    TDataPassword copy(*session);
    copy.SetText("otra");  // its own context goes when it takes the source's
    copy.Assign(*source);
    EXPECT_EQ(copy.CipherContext(), source->CipherContext());
    EXPECT_EQ(copy.ContextSize(), source->ContextSize());
    EXPECT_EQ(copy.Text(), "clave");
    EXPECT_EQ(copy.PasswordDigest(), source->PasswordDigest());
    TDigest block = source->PasswordDigest();
    engine.EncryptBuffer(source->CipherContext(), block.data(), 16);
    source.reset();
    // The context outlived the password that made it (freed early or twice
    // would show here under the sanitizer) and still works.
    EXPECT_TRUE(copy.CheckBlock(block));
}

TEST(DataPassword, AFailingCipherInitKeepsThePreviousPassword) {
    TDataEngine engine;
    TDataSession* session = engine.CreateSession();
    TDataPassword password(*session);
    password.SetText("premier");
    void* context = password.CipherContext();
    engine.SetCryptoInitHandler(nullptr, [](void*, const uint8_t*, int32_t, int32_t&) -> void* {
        throw std::runtime_error("no cipher");
    });
    EXPECT_THROW(password.SetText("second"), std::runtime_error);
    EXPECT_EQ(password.Text(), "premier");
    EXPECT_EQ(password.CipherContext(), context);
}

}  // namespace
}  // namespace vesora

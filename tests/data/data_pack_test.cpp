// The data pack: round trips of a small data directory, the byte layout
// around the enciphered chunk head, hostile packs refused without writing,
// the start and exit rules, and a packing process killed at random points.
#include "data/data_pack.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>

#include "engine/core/file_primitives.h"
#include "foundation/cipher_envelope.h"
#include "foundation/lzw_codec.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_store.h"
#include "tests/data/comun_scope.h"
#include "tests/foundation/scripted_boxes.h"
#include "tests/foundation/temp_folder.h"

namespace vesora::PackDatos {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

// The seed fixes the whole stream, so a run can be repeated, and with one seed a shorter result is
// a prefix of a longer one. Each 32-bit draw gives one byte, its low eight bits.
std::string RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

// Snapshot of one folder level, name to content. A subfolder is recorded as "<dir>", so a
// comparison notices it appearing or vanishing but not a change inside it.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = fs::is_regular_file(entry) ? ReadFile(entry.path().string()) : "<dir>";
    return files;
}

// Reads a little-endian 32-bit value from the highest byte down: 00 E8 03 00 goes 0, 3, 0x3E8,
// 0x3E800 = 256000. The cast to an unsigned byte stops a byte above 127 from spreading its sign
// over the other bits. The caller must make sure that four bytes exist at the offset.
std::int32_t IntAt(const std::string& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[offset + i]);
    return static_cast<std::int32_t>(v);
}

// Overwrites four bytes in place and never grows the string. Shifting the unsigned form gives
// negative values their two's complement bytes, so -5 becomes FB FF FF FF.
void PutInt(std::string& bytes, std::size_t offset, std::int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
}

std::string Int(std::int32_t value) {
    std::string bytes(4, '\0');
    PutInt(bytes, 0, value);
    return bytes;
}

class DataPackTest : public ::testing::Test {
protected:
    // The order matters: the password is stored and the general password option switched on before
    // the token is read, because the tests pass this token to WritePack and ExtractPack as the one
    // that belongs to "Secret".
    void SetUp() override {
        Data = Root.Path() + "/Datos";
        fs::create_directories(Data);
        Comun::Options().DataFolder = Data;
        Comun::OptionStore().StorePassword("Secret");
        Comun::Options().chbPasswordGeneral = true;
        Token = Comun::GetPasswordToken();
        Environment.Boxes = &Boxes;
        // A constant in place of a random draw makes packs written through PackOnExit repeatable.
        // Tests that call WritePack directly choose their own offset.
        Environment.RandomOffset = [] { return 77; };
        // Plain log lines and handled exceptions end up in the same list, so a test can count
        // failures by its size and search the text for their cause.
        Environment.WriteErrorLog = [this](const std::string& text) { Log.push_back(text); };
        Environment.HandleException = [this](const std::exception& error, const std::string& text) {
            Log.push_back(text + ": " + error.what());
        };
    }
    // The pack lies in the data folder itself, among the tables, so Contents(Data) counts it too.
    std::string PackPath() const { return Data + "/" + Comun::MakePackFileName(); }
    // Four tables and two files that must be left alone. The table names mix Bd, bd and BD, so the
    // prefix has to match in any case; "BD" has the prefix but nothing after it, and the .txt file
    // lacks it.
    void WriteTables() {
        // 900000 bytes, more than one 256000-byte chunk: a random part that hardly compresses,
        // followed by a long run that compresses very well.
        Root.Write("Datos/BdDirecc.dat", RandomBytes(600000, 1) + std::string(300000, 'a'));
        Root.Write("Datos/BdDirecc.idx", std::string(256000, 'x'));
        Root.Write("Datos/bdvacia.dat", "");
        Root.Write("Datos/BDAVISOS.blb", "court");
        Root.Write("Datos/Lisez-moi.txt", "pas une table");
        Root.Write("Datos/BD", "nom trop court");
    }

    // Must be declared before Unit, which is constructed from it; members are built in declaration
    // order.
    testing::TScriptedBoxes Boxes;
    testing::TComunScope Unit{Boxes};
    testing::TTempFolder Root;
    std::string Data, Token;
    TPackEnvironment Environment;
    std::vector<std::string> Log;
};

TEST_F(DataPackTest, OnlyTableFilesArePackedAndTheyComeBackByteForByte) {
    WriteTables();
    // A folder whose name starts like a table's must be neither packed nor erased. It is made
    // before the snapshot, so the final comparison covers it.
    fs::create_directories(Data + "/BdDossier");
    const auto before = Contents(Data);
    Comun::Options().chbEmpaquetarDatos = true;
    ASSERT_TRUE(PackOnExit(Environment));
    EXPECT_EQ(Contents(Data).size(), 4u) << "the pack, the folder and the two files that are not tables";
    EXPECT_TRUE(fs::exists(Data + "/Lisez-moi.txt"));
    EXPECT_TRUE(fs::exists(Data + "/BD"));
    // The entry count comes right after the header. The empty bdvacia.dat counts as an entry like
    // the other three.
    EXPECT_EQ(IntAt(ReadFile(PackPath()), kHeaderSize), 4);

    ASSERT_TRUE(UnpackAtStart(Environment, false));
    // The snapshot was taken before packing, so equality also proves that the pack was removed
    // after unpacking.
    EXPECT_EQ(Contents(Data), before);
    // Log.front() is evaluated only when the check fails, which means the list has an element by
    // then.
    EXPECT_TRUE(Log.empty()) << Log.front();
}

TEST_F(DataPackTest, EveryOffsetReadsBackAndEmptyAndWholeChunkFilesKeepTheirLayout) {
    Root.Write("Datos/BdVide.dat", "");
    Root.Write("Datos/BdPlein.dat", std::string(256000, 'z'));
    // A sibling of the data folder, so extraction cannot be mistaken for the original tables still
    // lying in Datos.
    const std::string other = Root.Path() + "/Sortie";
    for (int offset = kMinOffset; offset <= kMaxOffset; ++offset) {
        // WritePack leaves the plain files in place, so each round packs the same two tables again
        // over the previous pack.
        WritePack(Data, PackPath(), Token, GetCacheKey(), offset, nullptr);
        const std::string pack = ReadFile(PackPath());
        // The offset is stored as a single byte; without the cast a value above 127 would compare
        // as negative where char is signed.
        ASSERT_EQ(static_cast<std::uint8_t>(pack[kOffsetPlace]), offset);
        // ReadPackToken is given only the path, so it has to find the token through the offset
        // stored in the pack.
        ASSERT_EQ(ReadPackToken(PackPath()), Token) << offset;
        fs::remove_all(other);
        fs::create_directories(other);
        ExtractPack(PackPath(), other, Token, nullptr);
        auto tables = Contents(Data);
        // The pack sits beside the tables but is not one of its own entries, so it is taken out of
        // the expected set.
        tables.erase(Comun::MakePackFileName());
        ASSERT_EQ(Contents(other), tables) << offset;
    }
    // Entries in name order: BdPlein (one chunk, then 0), BdVide (size 0, no chunks).
    const std::string pack = ReadFile(PackPath());
    // Walks the entries by hand: ciphered name length, ciphered name, plain size, then the chunks,
    // each behind its coded length, with a 0 to close the list. The name length counts ciphered
    // bytes, not the characters of the plain name.
    std::size_t at = kFirstEntry;
    const auto k1 = IntAt(pack, at);
    EXPECT_EQ(Seguridad::Desencripta(pack.substr(at + 4, k1), Token), "BdPlein.dat");
    at += 4 + k1;
    EXPECT_EQ(IntAt(pack, at), 256000);
    const auto c = IntAt(pack, at + 4);
    // Skips the 4-byte size, the 4-byte chunk length and the c coded bytes, which lands on the
    // next chunk length.
    at += 8 + c;
    EXPECT_EQ(IntAt(pack, at), 0) << "one chunk, then the closing 0";
    at += 4;
    const auto k2 = IntAt(pack, at);
    EXPECT_EQ(Seguridad::Desencripta(pack.substr(at + 4, k2), Token), "BdVide.dat");
    at += 4 + k2;
    EXPECT_EQ(IntAt(pack, at), 0);
    // The file ends directly after the size 0, with no closing 0. A reader must therefore go on to
    // the next entry at once when the size is zero, or it would take the next name length for a
    // chunk length.
    EXPECT_EQ(at + 4, pack.size()) << "an empty file has no chunk list";
}

TEST_F(DataPackTest, OnlyTheFirst777BytesOfAChunkAreEnciphered) {
    // Prefixes of one random stream whose coded size is 777 and 778 bytes.
    const std::string stream = RandomBytes(2000, 7);
    // Maps a coded size to the shortest prefix that yields it, since try_emplace keeps the first
    // one found. Not every size has to occur, hence the count check before a size is used.
    std::map<std::size_t, std::string> bySize;
    std::vector<std::uint8_t> coded;
    for (std::size_t n = 1; n < stream.size(); ++n) {
        coded.clear();
        Compresion::Compress(stream.data(), n, coded);
        bySize.try_emplace(coded.size(), stream.substr(0, n));
    }
    for (const std::size_t size : {std::size_t{777}, std::size_t{778}}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(bySize.count(size));
        // Drops the table and the pack of the previous round, so BdA.dat is the only entry and its
        // chunk can be found by arithmetic.
        fs::remove_all(Data);
        Root.Write("Datos/BdA.dat", bySize[size]);
        WritePack(Data, PackPath(), Token, GetCacheKey(), 2, nullptr);
        const std::string pack = ReadFile(PackPath());
        // Position of the chunk length: past the name length (4), the ciphered name and the plain
        // size (4).
        const std::size_t chunk = kFirstEntry + 4 + IntAt(pack, kFirstEntry) + 4;
        // The stored length equals the coded length, so enciphering the head does not change its
        // size.
        ASSERT_EQ(IntAt(pack, chunk), static_cast<std::int32_t>(size));
        coded.clear();
        Compresion::Compress(bySize[size].data(), bySize[size].size(), coded);
        const std::string plain(coded.begin(), coded.end());
        const std::string stored = pack.substr(chunk + 4, size);
        // The boundary is strict: a chunk of exactly 777 coded bytes is stored wholly plain, and
        // only a longer one gets an enciphered head.
        if (size == 777) {
            EXPECT_EQ(stored, plain);
        } else {
            EXPECT_NE(stored.substr(0, 777), plain.substr(0, 777));
            // Index 777 is the 778th and last byte, the first one beyond the enciphered head.
            EXPECT_EQ(stored[777], plain[777]);
            const auto head = Seguridad::DesencriptaBuffer(stored.data(), 777, Token);
            EXPECT_EQ(std::string(head.begin(), head.end()), plain.substr(0, 777));
        }
    }
}

TEST_F(DataPackTest, HostilePacksAreRefusedKeptAndWriteNothing) {
    Root.Write("Datos/BdA.dat", RandomBytes(1000, 3));
    Root.Write("Datos/BdB.dat", "bonjour");
    WritePack(Data, PackPath(), Token, GetCacheKey(), 20, nullptr);
    const std::string good = ReadFile(PackPath());
    fs::remove(Data + "/BdA.dat");
    fs::remove(Data + "/BdB.dat");
    // Offsets into the good pack where BdA.dat's plain size and its first chunk length stand; the
    // variants below alter single fields there.
    const std::size_t firstSize = kFirstEntry + 4 + IntAt(good, kFirstEntry);
    const std::size_t firstChunk = firstSize + 4;

    // Builds an entry whose name is properly enciphered with the right token, so a refusal comes
    // from the name or size itself and not from a failed decipherment.
    auto entry = [&](const std::string& name, const std::string& rest) {
        const std::string ciphered = Seguridad::Encripta(name, Token);
        return Int(static_cast<std::int32_t>(ciphered.size())) + ciphered + rest;
    };
    std::string otherToken = good;
    // The pack was written with offset 20, so this flips one bit of the token kept that far past
    // the offset byte.
    otherToken[20 + kOffsetPlace] ^= 1;
    std::string longToken = good;
    longToken[kTokenLengthPlace] = static_cast<char>(255);
    std::string hugeChunk = good;
    // Stored as 00 00 00 80, which is 2^31 read as unsigned and negative read as signed; both
    // readings must be refused.
    PutInt(hugeChunk, firstChunk, INT32_MIN);
    std::string hugeChunk2 = good;
    // The largest positive length: adding it to a read position in 32 bits would overflow, so the
    // bound has to be checked without such a sum.
    PutInt(hugeChunk2, firstChunk, 0x7FFFFFFF);
    std::string longer = good;
    // Claims 1001 bytes where the chunks give 1000, so the total has to be checked against the
    // size once the chunk list ends.
    PutInt(longer, firstSize, IntAt(good, firstSize) + 1);
    std::string extra = good;
    // Two entries follow but one is announced, so bytes left over after the last counted entry
    // must be an error.
    PutInt(extra, kHeaderSize, 1);
    std::string bigName = good;
    PutInt(bigName, kFirstEntry, 100000);

    // The made-up entries have size 0 and so need no chunk list. "BD/../../x" begins like a table
    // name yet leads out of the folder, so testing the prefix is not enough. BdX.dat and BDX.DAT
    // differ only in case and must count as one name.
    const struct {
        const char* what;
        std::string pack;
    } cases[] = {
        {"truncated header", good.substr(0, 300)},
        {"no count", good.substr(0, kHeaderSize + 2)},
        {"token length 255", longToken},
        {"another token", otherToken},
        {"chunk length 2^31", hugeChunk},
        {"chunk length 2^31 - 1", hugeChunk2},
        {"chunks short of the size", longer},
        {"more entries than counted", extra},
        {"name length 100000", bigName},
        {"name ../x", good.substr(0, kHeaderSize) + Int(1) + entry("../x", Int(0))},
        {"name BD/../../x", good.substr(0, kHeaderSize) + Int(1) + entry("BD/../../x", Int(0))},
        {"not a table name", good.substr(0, kHeaderSize) + Int(1) + entry("x.dat", Int(0))},
        {"the same name twice",
         good.substr(0, kHeaderSize) + Int(2) + entry("BdX.dat", Int(0)) + entry("BDX.DAT", Int(0))},
        {"negative size", good.substr(0, kHeaderSize) + Int(1) + entry("BdX.dat", Int(-5))},
        {"cut inside a chunk", good.substr(0, firstChunk + 10)},
    };
    // Taken one level up, where both "../x" and "BD/../../x" would land if they were followed.
    const auto before = Contents(Root.Path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Root.Write("Datos/" + Comun::MakePackFileName(), c.pack);
        // Taken after the altered pack is written, so the comparison shows that the pack is kept
        // unchanged and that no table or temporary file was added.
        const auto inside = Contents(Data);
        // Only EDataPack will do: another exception, such as a failed allocation for a huge
        // length, fails the test.
        EXPECT_THROW(ExtractPack(PackPath(), Data, Token, nullptr), EDataPack);
        EXPECT_EQ(Contents(Data), inside);
        EXPECT_EQ(Contents(Root.Path()), before);
        EXPECT_FALSE(fs::exists(Root.Path() + "/x"));
    }
}

TEST_F(DataPackTest, StartCases) {
    // One row per combination of option, pack and plain files. The field older is passed to
    // UnpackAtStart: with the option on it suppresses the question, but with the option off and
    // plain files beside the pack the question is still asked.
    const struct {
        const char* what;
        bool packOnExit, packed, plain, older;
        std::vector<bool> answers;
        bool result, unpacked;
        const char* box;  // the first box's message start
    } cases[] = {
        {"on, pack and plain files", true, true, true, false, {true}, true, true, "Les données se trouvent chiffrées mais"},
        {"on, pack and plain files, Non", true, true, true, false, {false}, false, false, "Les données se trouvent chiffrées mais"},
        {"on, pack and plain files, converted options", true, true, true, true, {}, true, true, nullptr},
        {"on, pack only", true, true, false, false, {}, true, true, nullptr},
        {"on, no pack", true, false, true, false, {}, true, false, "Le fichier de données chiffrées n'existe pas"},
        {"off, pack and plain files, converted options", false, true, true, true, {false}, false, false,
         "Les données se trouvent chiffrées mais"},
        {"off, pack only", false, true, false, false, {true}, true, true, "Les données se trouvent chiffrées, pourtant"},
        {"off, pack only, Non", false, true, false, false, {false}, false, false, "Les données se trouvent chiffrées, pourtant"},
        {"off, pack only, converted options", false, true, false, true, {}, true, true, nullptr},
        {"off, no pack", false, false, true, false, {}, true, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Data);
        Root.Write("Datos/BdA.dat", "contenu emballé");
        if (c.packed) WritePack(Data, PackPath(), Token, GetCacheKey(), 9, nullptr);
        // The pack is made from the first content, then the plain file is removed and, where the
        // row wants one, written anew with other content. What BdA.dat holds at the end shows
        // which source won.
        fs::remove(Data + "/BdA.dat");
        if (c.plain) Root.Write("Datos/BdA.dat", "ancien contenu");
        Comun::Options().chbEmpaquetarDatos = c.packOnExit;
        Boxes.Shown.clear();
        Boxes.Answers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(UnpackAtStart(Environment, c.older), c.result);
        // Each scripted answer must have been used up, so a question that was expected but not
        // asked fails the row. "on, no pack" shows a box yet takes no answer.
        EXPECT_TRUE(Boxes.Answers.empty());
        if (c.box) {
            ASSERT_FALSE(Boxes.Shown.empty());
            // rfind with position 0 can match only at the beginning, so this is a starts-with
            // test.
            EXPECT_EQ(Boxes.Shown.front().message.rfind(c.box, 0), 0u) << Boxes.Shown.front().message;
        } else {
            EXPECT_TRUE(Boxes.Shown.empty());
        }
        // The pack goes only when it was unpacked; after a Non it must still be there.
        EXPECT_EQ(fs::exists(PackPath()), c.packed && !c.unpacked);
        if (c.unpacked) {
            EXPECT_EQ(ReadFile(Data + "/BdA.dat"), "contenu emballé");
        }
    }
}

TEST_F(DataPackTest, AskedPasswordOpensAPackOfAnEarlierPasswordAndOtherTokensAreRefused) {
    Root.Write("Datos/BdA.dat", "données");
    WritePack(Data, PackPath(), Token, GetCacheKey(), 9, nullptr);
    fs::remove(Data + "/BdA.dat");
    // From here the stored password no longer matches the pack, which was made with the token of
    // "Secret".
    Comun::OptionStore().StorePassword("Autre");
    Comun::ClearPasswordCache();

    // Asked at start already under another password: refused, nothing written.
    EXPECT_FALSE(UnpackDataFolder(Data, Environment));
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_NE(Log[0].find("autre mot de passe"), std::string::npos) << Log[0];
    EXPECT_TRUE(fs::exists(PackPath()));
    EXPECT_FALSE(fs::exists(Data + "/BdA.dat"));

    // Asked now against the pack's own token: the earlier password opens it.
    Comun::Options().chbPasswordGeneral = false;
    std::string expected;
    // Accepts the typed password when enciphering it with the key gives the token it was handed.
    // That token is recorded to show that the pack's own is used and not the one for "Autre".
    Environment.Prompt = [&](const std::string&, const std::string& token, const std::string& key, int,
                             std::string& typed) {
        expected = token;
        typed = "Secret";
        return Seguridad::Encripta(typed, key) == token;
    };
    EXPECT_TRUE(UnpackDataFolder(Data, Environment));
    EXPECT_EQ(expected, Token);
    EXPECT_EQ(ReadFile(Data + "/BdA.dat"), "données");
    // A successful unpack through the prompt removes the pack, just as it does at start.
    EXPECT_FALSE(fs::exists(PackPath()));
}

TEST_F(DataPackTest, PackOnExitRetriesOnceThenAsksAndKeepsThePlainFilesWhenItFails) {
    Root.Write("Datos/BdA.dat", "données");
    Comun::Options().chbEmpaquetarDatos = true;
    Comun::OptionStore().StorePassword("");  // no token: every pack fails
    Comun::ClearPasswordCache();
    // Oui buys one more attempt with its retry, Non ends it: two rounds of two failures give the
    // four log entries and the two boxes.
    Boxes.Answers = {true, false};
    EXPECT_FALSE(PackOnExit(Environment));
    EXPECT_EQ(Log.size(), 4u) << "fail, retry, fail, ask Oui, fail, retry, fail, ask Non";
    EXPECT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_TRUE(Boxes.LastDefaultSecond);
    EXPECT_EQ(ReadFile(Data + "/BdA.dat"), "données");
    EXPECT_EQ(Contents(Data).size(), 1u) << "no pack and no temporary file left";

    // With the option off, leaving succeeds without packing, even though no token can be had.
    Comun::Options().chbEmpaquetarDatos = false;
    EXPECT_TRUE(PackOnExit(Environment));
    EXPECT_FALSE(fs::exists(PackPath()));
}

// Plain tables may be erased only while a pack stands in for them; otherwise the only copy would
// be lost.
TEST_F(DataPackTest, ErasingWithoutAPackIsRefused) {
    Root.Write("Datos/BdA.dat", "données");
    EXPECT_FALSE(ErasePlainFiles(Data, Environment));
    EXPECT_TRUE(fs::exists(Data + "/BdA.dat"));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].title, "Effacer les données");
}

TEST_F(DataPackTest, AKilledPackLeavesTheTablesWhole) {
    // Six tables of hardly compressible data, 2.4 MB in all, each with its own seed so that
    // contents swapped between files would show.
    for (int i = 0; i < 6; ++i) Root.Write("Datos/Bd" + std::to_string(i) + ".dat", RandomBytes(400000, i));
    const auto before = Contents(Data);
    Comun::Options().chbEmpaquetarDatos = true;
    // The seed repeats the delays, but how far the child gets in each one still depends on the
    // machine.
    std::mt19937 generator(42);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child works on copies of the options and boxes, so only its file changes reach the
        // parent. It has to leave by _exit: a normal return would run the remaining tests and the
        // fixture's cleanup in the child too.
        if (child == 0) {
            PackOnExit(Environment);
            ::_exit(0);
        }
        ::usleep(std::uniform_int_distribution<int>(0, 150000)(generator));
        ::kill(child, SIGKILL);
        // Waiting reaps the child, and only after that is it certain that nothing writes to the
        // folder any more. A child that finished early stays a zombie until here, so the kill
        // cannot hit a reused process id.
        int status = 0;
        ::waitpid(child, &status, 0);
        // The next start: with a pack it unpacks (asking when plain files are
        // there too), without one the plain files are used as they are.
        Boxes.Answers.assign({true});
        // Follows what the kill left behind, so that a missing pack does not count as an error at
        // start.
        Comun::Options().chbEmpaquetarDatos = fs::exists(PackPath());
        EXPECT_TRUE(UnpackAtStart(Environment, false));
        // Drops the answer if no question came up, so it cannot leak into the next round.
        Boxes.Answers.clear();
        auto after = Contents(Data);
        // A killed run may leave a partly written temporary file; such names are set aside and
        // only the tables are compared.
        std::erase_if(after, [](const auto& file) { return file.first[0] == '.' || file.first.ends_with(".tmp"); });
        EXPECT_EQ(after, before);
        Comun::Options().chbEmpaquetarDatos = true;
    }
}

}  // namespace
}  // namespace vesora::PackDatos

namespace vesora::PackDatos {
namespace {

// The minimum is 4 characters, the maximum 15 bytes. "éàç" is too short despite its 6 bytes, and
// "éléphantséàç" is too long with only 12 characters because it takes 17 bytes. The confirmation
// must match in case as well.
TEST(NewPasswordTest, LengthInCharactersAndBytesAndCaseKept) {
    const struct {
        const char* password;
        const char* confirmation;
        TPasswordCheck expected;
    } cases[] = {
        {"abc", "abc", pcTooShort},
        {"abcd", "abcd", pcOk},
        {"éàç", "éàç", pcTooShort},                        // 3 characters, 6 bytes
        {"éàçè", "éàçè", pcOk},                            // 4 characters, 8 bytes
        {"abcdefghijklmno", "abcdefghijklmno", pcOk},    // 15 bytes
        {"abcdefghijklmnop", "abcdefghijklmnop", pcTooLong},
        {"éléphantsé", "éléphantsé", pcOk},              // 10 characters, 13 bytes
        {"éléphantséàç", "éléphantséàç", pcTooLong},      // 12 characters, 17 bytes
        {"Secret", "secret", pcMismatch},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckNewPassword(c.password, c.confirmation), c.expected) << c.password;
}

}  // namespace
}  // namespace vesora::PackDatos

namespace vesora::PackDatos {
namespace {

// A table held open elsewhere, by another process or by a second handle of
// this one (the engine's shared open), fails the pack: the retry rule runs,
// the plain files stay whole and no pack is left. Once it is let go the pack
// goes through.
TEST_F(DataPackTest, ATableHeldOpenElsewhereFailsThePackAndLeavesTheDataPlain) {
    WriteTables();
    const auto before = Contents(Data);
    Comun::Options().chbEmpaquetarDatos = true;
    const std::string held = Data + "/BdDirecc.idx";
    struct Case {
        const char* what;
        bool otherProcess;
    } cases[] = {{"another process", true}, {"a second handle", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pid_t child = -1;
        // Declared inside the loop so that the handle of the second case lasts only for that round
        // and is gone before the final pack.
        TFileHandle handle;
        if (c.otherProcess) {
            // The child reports through this pipe once it has tried to open the table; without
            // that signal the parent could start packing before the file is held.
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                TFileHandle shared = vdblb::FileOpen(held, true, false);
                const char byte = shared.IsValid() ? 'y' : 'n';
                (void)!::write(ready[1], &byte, 1);
                ::pause();
                ::_exit(0);
            }
            // The read blocks until the child has reported. It then sits in pause, keeping the
            // table open until it is killed.
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            ::close(ready[0]);
            ::close(ready[1]);
            ASSERT_EQ(byte, 'y');
        } else {
            handle = vdblb::FileOpen(held, true, false);
            ASSERT_TRUE(handle.IsValid());
        }
        Log.clear();
        Boxes.Shown.clear();
        // A single Non: the first attempt and its automatic retry fail, the question is asked
        // once, and PackOnExit gives up.
        Boxes.Answers = {false};
        EXPECT_FALSE(PackOnExit(Environment));
        EXPECT_EQ(Boxes.Shown.size(), 1u) << "the retry question after two failures";
        ASSERT_FALSE(Log.empty());
        // The log has to name the table that was held, so that a user can tell which file blocks
        // the pack.
        EXPECT_NE(Log[0].find("BdDirecc.idx"), std::string::npos) << Log[0];
        EXPECT_EQ(Contents(Data), before) << "no pack, no temporary file, every table whole";
        // child stays -1 in the second case, and kill with -1 would signal every process the user
        // may reach, so this test must stay.
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    // Let go: the pack goes through and the plain files go.
    EXPECT_TRUE(PackOnExit(Environment));
    EXPECT_TRUE(fs::exists(PackPath()));
    // The table that was held is now erased like the others, which shows that both holders have
    // let it go.
    EXPECT_FALSE(fs::exists(held));
}

}  // namespace
}  // namespace vesora::PackDatos

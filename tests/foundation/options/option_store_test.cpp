// The option file: every way a start finds it (none, whole, older, shorter,
// longer, damaged, unreadable), saves that never leave a half-written file,
// the defaults that depend on the machine, the currency defaults by language
// and the access-password token.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "foundation/cipher_envelope.h"
#include "option_fixture.h"
#include "platform/os/streams.h"
#include "python_oracle.h"

namespace vesora {
namespace {

using testing::OptionStoreTest;
using testing::ReadFile;

// The messages are compared in full, so a change of wording in the store has to be made here as
// well.
constexpr char kReadError[] = "Démarrage du fichier de configuration sur une erreur lors de la lecture.";
constexpr char kUpgradeNotice[] =
    "Démarrage du fichier de configuration pour la mise à niveau de cette version.";

// The date of the fixture's clock without its 10:30. The two must stay on the same day, since the
// loads below are expected to store this date.
const TDateTime kToday = EncodeDate(2012, 3, 5);

// A record as an earlier start left it: defaults, then a few changes inside
// and outside the head block, a password, and a form colour that the load
// must not take.
class LoadTest : public OptionStoreTest {
protected:
    // Builds the bytes of a file through a second store over the same record, without saving
    // anything. The defaults come first, because they would overwrite the version and the changes
    // that follow.
    std::string EarlierFile(const char* version, std::int32_t starts) {
        TOptionStore earlier(*Record, Path, Environment, Boxes);
        earlier.SetOptionDefaults();
        Record->VersionText.Set(version);
        Record->StartCount = starts;
        Record->DaysOfUse = 40;
        Record->LastStartDate = EncodeDate(2012, 3, 1);
        Record->chbPasswordGeneral = true;  // head block
        earlier.StorePassword("secret");    // head block
        Record->chbBotonera = false;        // outside it
        Record->edDirBackup.Set("/media/sauvegardes");
        Record->FormColors[3] = 0x123456;
        Record->chbBarraNavegacion = false;  // at the record's very end
        const std::string bytes = BytesOf(*Record);
        // The record is shared with the store under test. Clearing it makes sure that whatever is
        // found after the load came from the file or from StartFresh, not from the values set
        // above.
        std::ranges::fill(Record->Bytes(), std::uint8_t{0});
        return bytes;
    }

    // Writes the bytes directly, past the store, so a test can supply contents of any length. The
    // stream is a temporary, closed at the end of the statement, so the file is complete before
    // the load.
    void WriteOptionFile(const std::string& bytes) { std::ofstream(Path, std::ios::binary) << bytes; }

    // A fresh record with its defaults, as the unit's start leaves it.
    void StartFresh() {
        // A separate store fills the shared record, so the fixture's own Store has done nothing
        // yet when the test calls LoadOptions on it.
        TOptionStore fresh(*Record, Path, Environment, Boxes);
        fresh.SetOptionDefaults();
    }

    // Comparing the whole list checks the number of boxes as well as their texts.
    std::vector<std::string> BoxMessages() const {
        std::vector<std::string> messages;
        for (const auto& box : Boxes.Shown)
            messages.push_back(box.message);
        return messages;
    }
};

// The record and the file differ after this load: the record is counted up and marked 2012, while
// the file keeps the defaults with version "0.00".
TEST_F(LoadTest, FirstStartCreatesTheFileWithTheDefaults) {
    StartFresh();
    EXPECT_TRUE(Store.LoadOptions());  // upgraded: the record was older than this version
    EXPECT_EQ(Record->StartCount, 1);
    EXPECT_EQ(Record->DaysOfUse, 1);
    EXPECT_EQ(Record->VersionText.Get(), "2012");
    EXPECT_EQ(Record->LastStartDate, kToday);
    // Times are fractions of a day: 10:30 is 10.5 / 24, or 0.4375.
    EXPECT_NEAR(Record->LastStartTime, 10.5 / 24, 1e-9);
    EXPECT_TRUE(Boxes.Shown.empty());
    // The file holds the defaults as they were before the load's own changes.
    const std::string file = ReadFile(Path);
    ASSERT_EQ(file.size(), TOptionRecord::Size);
    // A text field starts with its length byte, here 4. The literal is in two pieces because the
    // digits of "0.00" would otherwise be read as part of the hexadecimal escape.
    EXPECT_EQ(file.substr(0, 5), std::string("\x04"
                                             "0.00",
                                             5));
    EXPECT_EQ(static_cast<std::uint8_t>(file[1395]), 1);  // chbBotonera
    struct stat st;
    ASSERT_EQ(stat(Path.c_str(), &st), 0);
    // The mask leaves the permission bits: the owner may read and write, nobody else has access.
    EXPECT_EQ(st.st_mode & 0777, 0600);
}

// Versions compare as bytes, not as numbers, so "2011" and "1.10" come before "2012" but "5.00"
// comes after it. That is why the 5.00 rows are not upgraded and keep their version text, while an
// upgrade starts the days of use again at 1.
TEST_F(LoadTest, EachKindOfFileLoadsAsItsVersionAsks) {
    struct Case {
        const char* name;
        const char* version;
        std::int32_t starts;
        std::ptrdiff_t size;  // bytes of the file: < 0 cuts from the record's end, > 0 adds bytes
        bool upgraded;
        const char* versionAfter;
        std::int32_t startsAfter;
        std::int32_t daysOfUse;
        bool headKept;  // the password and chbPasswordGeneral survive
        bool restKept;  // chbBotonera and the backup folder survive
        bool notice;
        bool rewritten;  // the load saved the file
    } cases[] = {
        {"this version, whole", "2012", 5, 0, false, "2012", 6, 41, true, true, false, false},
        {"the year before, whole", "2011", 5, 0, true, "2012", 6, 1, true, true, false, false},
        {"shorter, 5.00", "5.00", 7, -5000, false, "5.00", 8, 41, true, false, true, true},
        {"shorter, 1.10", "1.10", 7, -5000, true, "2012", 1, 1, false, false, true, true},
        {"shorter, never started", "5.00", 0, -5000, false, "5.00", 1, 41, true, true, false, true},
        {"longer, 2012", "2012", 5, 100, false, "2012", 6, 41, true, false, true, true},
    };
    // Order matters in each round: EarlierFile clears the record, the bytes are cut or extended
    // and written, and only then does StartFresh put the defaults in place for the load to work
    // on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The boxes pile up over the rounds, so the list is emptied before each one.
        Boxes.Shown.clear();
        // A cut file has 76412 - 5000 = 71412 bytes, which still includes chbBotonera at 1395 and
        // the folder at 1399. The row that was never started keeps both. The 5.00 row with 7
        // starts keeps only its head block, and the 1.10 row not even that.
        std::string bytes = EarlierFile(c.version, c.starts);
        // A shorter record ends before chbBotonera and the backup folder; a
        // longer one carries bytes that belong to no field.
        if (c.size < 0) bytes.resize(TOptionRecord::Size - static_cast<std::size_t>(-c.size));
        if (c.size > 0) bytes.append(static_cast<std::size_t>(c.size), '\x5A');
        WriteOptionFile(bytes);
        StartFresh();

        EXPECT_EQ(Store.LoadOptions(), c.upgraded);
        EXPECT_EQ(Record->VersionText.Get(), c.versionAfter);
        EXPECT_EQ(Record->StartCount, c.startsAfter);
        EXPECT_EQ(Record->DaysOfUse, c.daysOfUse);
        EXPECT_EQ(Record->LastStartDate, kToday);
        // A stored token has to go together with chbPasswordGeneral: both survive with the head
        // block or both are gone.
        EXPECT_EQ(Store.ReadStoredPasswordToken().empty(), !c.headKept);
        EXPECT_EQ(bool(Record->chbPasswordGeneral), c.headKept);
        EXPECT_EQ(!Record->chbBotonera, c.restKept);
        EXPECT_EQ(Record->edDirBackup.Get() == "/media/sauvegardes", c.restKept);
        // Only a file of exactly the record's size delivers this last field. A longer one falls
        // back to its default too, as its rest is not taken.
        EXPECT_EQ(!Record->chbBarraNavegacion, c.size == 0);  // past a shorter file: the defaults
        EXPECT_EQ(Record->FormColors[3], 0xF4F4F4u);          // never taken from the file
        EXPECT_EQ(BoxMessages(),
                  c.notice ? std::vector<std::string>{kUpgradeNotice} : std::vector<std::string>{});
        if (c.notice) {
            EXPECT_EQ(Boxes.Shown[0].kind, Avisos::mkWarning);
        }
        const std::string file = ReadFile(Path);
        // A cut or extended file is back at exactly one record's size after the load, so the next
        // start finds a whole one.
        EXPECT_EQ(file.size(), c.rewritten ? TOptionRecord::Size : bytes.size());
        std::filesystem::remove(Path);
    }
}

TEST_F(LoadTest, AnUnreadableFileIsReportedAndReset) {
    // A name that exists but cannot be opened: a link to itself.
    ASSERT_EQ(symlink("Vesora.opc", Path.c_str()), 0);
    // A link that leads to itself fails to open for every user, root included, which removing the
    // read permission would not achieve.
    StartFresh();
    EXPECT_TRUE(Store.LoadOptions());
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].message, kReadError);
    EXPECT_EQ(Boxes.Shown[0].title, "Vesora");
    EXPECT_EQ(Boxes.Shown[0].kind, Avisos::mkError);
    EXPECT_EQ(Record->StartCount, 1);
    EXPECT_EQ(Record->VersionText.Get(), "2012");
    EXPECT_EQ(ReadFile(Path).size(), TOptionRecord::Size);  // the reset's save replaced the link
}

// The 255 is more than cbNombreMoneda can hold, so the text is read as 20 bytes: "Euros" and
// whatever follows it in the field. For edDirBackup 255 is a legal length, so the whole field is
// read and the path is only its beginning.
TEST_F(LoadTest, DamagedTextLengthsAreReadWithinTheirFields) {
    std::string bytes = EarlierFile("2012", 5);
    bytes[1661] = static_cast<char>(255);  // cbNombreMoneda, a str[20]
    bytes[1399] = static_cast<char>(255);  // edDirBackup, a str[255]: its full capacity
    WriteOptionFile(bytes);
    StartFresh();
    EXPECT_FALSE(Store.LoadOptions());
    EXPECT_EQ(Record->cbNombreMoneda.Get().size(), 20u);
    EXPECT_EQ(Record->cbNombreMoneda.Get().substr(0, 5), "Euros");
    EXPECT_EQ(Record->edDirBackup.Get().substr(0, 18), "/media/sauvegardes");
    EXPECT_LE(Record->edDirBackup.Get().size(), 255u);
}

// The file says 40 days, last used on 1 March, so the first load on 5 March gives 41. The starts
// rise with each load regardless of the day: 5, 6, 7.
TEST_F(LoadTest, DaysOfUseCountOnlyANewDay) {
    WriteOptionFile(EarlierFile("2012", 5));
    StartFresh();
    Store.LoadOptions();
    EXPECT_EQ(Record->DaysOfUse, 41);
    // The second load reads the file again, so the new date and counts must be saved first.
    // Without this the file would still say 1 March.
    Store.SaveOptions();
    Environment.Clock = kToday + 0.9;  // later the same day
    Store.LoadOptions();
    EXPECT_EQ(Record->DaysOfUse, 41);
    EXPECT_EQ(Record->StartCount, 7);
}

// ---- Saving
// --------------------------------------------------------------------------------------------------

TEST_F(OptionStoreTest, NothingIsSavedBeforeTheRecordWasLoaded) {
    // Defaults alone do not make the record count as loaded, so the save that follows writes
    // nothing. This keeps a program that stops early from replacing the user's options with
    // defaults. ResetOptions marks the record as loaded and writes it.
    Store.SetOptionDefaults();
    Store.SaveOptions();
    EXPECT_FALSE(std::filesystem::exists(Path));
    Store.ResetOptions();
    EXPECT_TRUE(Store.Loaded());
    EXPECT_EQ(ReadFile(Path), BytesOf(*Record));
}

TEST_F(OptionStoreTest, AFailedSaveLeavesTheOldFileAndTheRecord) {
    Store.ResetOptions();
    const std::string before = ReadFile(Path);
    // Without write permission on the folder no new file can be created there and none can be
    // renamed into place.
    ASSERT_EQ(chmod(Folder.Path().c_str(), 0555), 0);

    // Root writes into read-only folders: the save runs in a child that gives
    // up root first.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Status 77 is kept for a child that cannot change its user, which the parent turns into a
        // skipped test instead of a failure.
        if (geteuid() == 0 && setuid(65534) != 0) _exit(77);
        Record->chbBotonera = false;
        const std::string changed = BytesOf(*Record);
        int result = 1;
        try {
            Store.SaveOptions();
        } catch (const EStreamError&) {
            // The exception alone is not enough: the change made just before the save must still
            // be in memory, so the user can try again.
            result = BytesOf(*Record) == changed ? 0 : 2;
        }
        // _exit ends the child without running the fixture's destructors or the exit handlers,
        // which belong to the parent.
        _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The permission comes back before the remaining checks, because a failing ASSERT would leave
    // the test with the folder still read-only.
    chmod(Folder.Path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save did not raise; 2: it changed the record";
    EXPECT_EQ(ReadFile(Path), before);
}

TEST_F(OptionStoreTest, ASaveThatCannotReplaceTheFileLeavesNoTemporaryFile) {
    // The temporary file is written, then cannot be renamed over a folder.
    std::filesystem::create_directories(Path + "/occupied");
    Store.SetOptionDefaults();
    // ResetOptions is used because it writes even when nothing was loaded; a plain SaveOptions
    // would return without trying.
    EXPECT_THROW(Store.ResetOptions(), EWriteError);
    // The dot at the end of the prefix matters: the folder standing at Path is itself named
    // Vesora.opc and must not match.
    for (const auto& entry : std::filesystem::directory_iterator(Folder.Path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("Vesora.opc."))
            << "a temporary file is left";
    EXPECT_TRUE(std::filesystem::is_directory(Path + "/occupied"));
}

// An independent reader written from the record's published layout reads
// back what a save wrote.
TEST_F(OptionStoreTest, AnIndependentReaderFindsEveryFieldAtItsOffset) {
    Store.SetOptionDefaults();
    // There is no file yet, so this load counts the first start and sets the version. That gives
    // the "2012 1 1" in the output, and the save further down needs a loaded record.
    Store.LoadOptions();
    Record->WindowPlacements[0].State = 2;
    Record->WindowPlacements[0].Left = -8;
    Record->WindowPlacements[0].Top = 12;
    Record->WindowPlacements[0].Width = 1300;
    Record->WindowPlacements[0].Height = 900;
    Record->WindowPlacements[0].Valid = true;
    Record->ClockPlacement.Face = 3;
    Record->ClockPlacement.Monitor = 1;
    Record->edFontInfo.Size = 11;
    Environment.Draws = {16};  // the token's place: r = 18
    Store.StorePassword("motdepasse15car");
    Store.SaveOptions();

    // The offsets are written out as numbers and not taken from the C++ types, so a moved field
    // shows up. "<" makes struct read little-endian values without padding. In the last line byte
    // 92 holds the place r, byte 93 the token's length, and the token starts at 92 + r.
    const std::string script = R"(
import struct, sys
d = sys.stdin.buffer.read()
def s(o): return d[o+1:o+1+d[o]].decode('utf-8')
def font(o): return '%s/%d/%d/%06x/%d' % (s(o), struct.unpack_from('<i', d, o+52)[0], d[o+56], struct.unpack_from('<I', d, o+60)[0], d[o+64])
print(len(d))
print(s(0), *struct.unpack_from('<ii', d, 60))
print(d[1825], *struct.unpack_from('<iiii', d, 1826), d[1825+17])
print(d[5246+17], d[5246+18])
print(font(38289)); print(font(38521)); print(font(38637))
print(' '.join('%06x' % c for c in struct.unpack_from('<6I', d, 39305)))
print(d[1660], s(1661), s(1682), s(1703), d[1710], struct.unpack_from('<d', d, 1711)[0])
r = d[92]; print(d[84], r, d[93], d[92+r:92+r+d[93]].hex())
)";
    // The expected token comes from the same cipher the store uses, so the comparison covers where
    // the token lies and how long it is, not the cipher itself.
    const std::string expectedToken =
        testing::ToHex(Seguridad::Encripta("motdepasse15car", GetPasswordKey()));
    EXPECT_EQ(testing::RunPython(script, ReadFile(Path)),
              "76412\n"
              "2012 1 1\n"
              "2 -8 12 1300 900 1\n"
              "3 1\n"
              "Microsoft Sans Serif/8/0/000000/1\n"
              "Microsoft Sans Serif/8/1/000000/1\n"
              "Microsoft Sans Serif/11/1/800000/1\n"
              "800000 ffffff f7f0f4 ffffff ffffff ffffe0\n"
              "1 Euros Francs Fr 2 6.55957\n"
              "1 18 15 " +
                  expectedToken + "\n");
}

// ---- Defaults
// --------------------------------------------------------------------------------------------------

TEST_F(OptionStoreTest, DefaultsFollowTheMonitorWidth) {
    const struct {
        int width;
        bool wrapToolbars, bold;
    } cases[] = {{640, false, false}, {641, true, false}, {800, true, false}, {801, true, true}};
    for (const auto& c : cases) {
        Environment.Monitor = c.width;
        Store.SetOptionDefaults();
        SCOPED_TRACE(c.width);
        EXPECT_EQ(bool(Record->chbWrapToolBars), c.wrapToolbars);
        EXPECT_EQ(bool(Record->chbGridsBold), c.bold);
        EXPECT_EQ(bool(Record->chbTabsInfoMultilinea), c.bold);
        EXPECT_EQ(Record->edFontInfo.Style == fsBold, c.bold);
        EXPECT_EQ(Record->edFontListaGrupos.Style == fsBold, c.bold);
    }
}

TEST_F(OptionStoreTest, DefaultFoldersAreThoseOfThisSystem) {
    Store.SetOptionDefaults();
    // HOME and XDG_DATA_HOME were set by the fixture before the store was built, so these paths
    // lie in the temporary folder.
    EXPECT_EQ(Record->edDirBackup.Get(), Folder.Path() + "/home");
    EXPECT_EQ(Record->DataFolder.Get(), Folder.Path() + "/data/Ulx/VesoraFra/Datos");
    EXPECT_EQ(Record->edDirFotos.Get().back(), '/');
    EXPECT_EQ(Record->edDirSonido.Get().substr(Record->edDirSonido.Get().size() - 7), "/sounds");
    EXPECT_FALSE(Record->edUsrRed.Get().empty());
    EXPECT_LE(Record->edUsrRed.Get().size(), 30u);
    EXPECT_EQ(Record->VersionText.Get(), "0.00");
    EXPECT_TRUE(Record->clbPasswordFunciones[5]);  // the diary asks the password
    EXPECT_FALSE(Record->clbPasswordFunciones[1]);
    EXPECT_EQ(Record->ClockPlacement.Face, 2);
    EXPECT_EQ(Record->Reserved22433[50], 1);
    EXPECT_EQ(Record->Reserved75569, 4);
    EXPECT_EQ(Record->clbParamInfDirecc, 0x10003u);
    // Hours are stored as fractions of a day, so 8:00 is 8 / 24.
    EXPECT_DOUBLE_EQ(Record->edHoraIniTrabajo * 24, 8);
}

// The path has 301 bytes and the field takes 255. The field refuses such a path instead of cutting
// it, and setting the defaults must still finish, with the folder left empty.
TEST_F(OptionStoreTest, ADefaultFolderTooLongForItsFieldStaysEmpty) {
    testing::TScopedEnv deepHome("HOME", "/" + std::string(300, 'h'));
    Store.SetOptionDefaults();
    EXPECT_EQ(Record->edDirBackup.Get(), "");
}

TEST_F(OptionStoreTest, EachAppearanceKindResetsOnlyItsPart) {
    Store.SetOptionDefaults();
    // Puts a value other than the default in one field of each group. It has to run before every
    // case, because the case before has reset some of them.
    const auto spoil = [&] {
        Record->edFontForms.Size = 20;
        Record->edColorGrids = 0x123456;
        Record->WallpaperZigzag = false;
    };
    const struct {
        std::uint8_t kind;
        bool fonts, colours, wallpaper;
    } cases[] = {
        {0, true, true, true}, {1, true, false, false}, {2, false, true, false}, {3, false, false, true}};
    for (const auto& c : cases) {
        spoil();
        Store.SetAppearanceDefaults(c.kind);
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(Record->edFontForms.Size == 8, c.fonts);
        EXPECT_EQ(Record->edColorGrids == 0xFFFFFFu, c.colours);
        EXPECT_EQ(bool(Record->WallpaperZigzag), c.wallpaper);
    }
}

TEST_F(OptionStoreTest, CurrencyDefaultsFollowTheLanguageAndTheSymbol) {
    const struct {
        std::uint32_t language;
        const char* symbol;
        bool foreign;
        const char* own;
        const char* other;
        const char* otherSymbol;
        int decimals;
        double factor;
    } cases[] = {
        {1036, "€", true, "Euros", "Francs", "Fr", 2, 6.55957},
        {1036, "F", true, "Francs", "Euros", "€", 2, 1 / 6.55957},
        {3082, "€", true, "Euros", "Pesetas", "Pts", 0, 166.386},
        {1034, "€", true, "Euros", "Pesetas", "Pts", 0, 166.386},
        {1032, "€", true, "Euros", "Drachmes Grecs", "Δρχ", 0, 340.75},
        {2067, "€", true, "Euros", "Francs Belges", "Frb", 2, 40.3399},
        {1033, "$", false, "Euros", "", "", 0, 1.0},
        {0, "€", false, "Euros", "", "", 0, 1.0},
        {0, "", false, "Euros", "", "", 0, 1.0},
    };
    // The rounds share one record, so the last rows also prove that the name, symbol and factor
    // left by the Belgian row are cleared.
    for (const auto& c : cases) {
        Environment.Language = c.language;
        Environment.Symbol = c.symbol;
        Store.SetCurrencyDefaults();
        SCOPED_TRACE(std::to_string(c.language) + " " + c.symbol);
        EXPECT_EQ(bool(Record->chbDivisa), c.foreign);
        EXPECT_EQ(Record->cbNombreMoneda.Get(), c.own);
        EXPECT_EQ(Record->cbNombreDivisa.Get(), c.other);
        EXPECT_EQ(Record->edIdentDivisa.Get(), c.otherSymbol);
        EXPECT_EQ(Record->cbNumDecimales, c.decimals);
        EXPECT_DOUBLE_EQ(Record->edFactorDivisa, c.factor);
    }
}

// ---- The access password ----------------------------------------------------------------------------------

TEST_F(OptionStoreTest, TheTokenReadsBackAtEveryPlace) {
    Store.SetOptionDefaults();
    const std::string key = GetPasswordKey();
    // The filler is 50 enciphered bytes at offsets 86 to 135. The token is laid over part of it,
    // and the comparison below looks up filler[at - 86] for a byte of the record.
    const std::string filler = Seguridad::Encripta(std::string(50, '*'), key);
    for (std::uint32_t draw = 0; draw <= 16; ++draw) {
        for (std::size_t length = 4; length <= 15; ++length) {
            const std::string password = std::string("Mot de passe 15").substr(0, length);
            Environment.Draws = {draw};
            Store.StorePassword(password);
            const std::string token = Store.ReadStoredPasswordToken();
            ASSERT_EQ(token, Seguridad::Encripta(password, key)) << "r " << draw + 2 << ", " << length;
            const auto bytes = Record->Bytes();
            // The place is the draw plus 2, so the lowest one puts the token at 94, just behind
            // the place and length bytes. The highest, 18, with 15 bytes ends at 92 + 18 + 15 =
            // 125, well before 136.
            EXPECT_EQ(bytes[92], draw + 2);
            EXPECT_LE(92 + bytes[92] + token.size(), 136u);
            // The filler stays as enciphered asterisks around the token.
            for (std::size_t at = 94; at < 136; ++at) {
                if (at < 92u + bytes[92] || at >= 92u + bytes[92] + token.size()) {
                    ASSERT_EQ(bytes[at], static_cast<std::uint8_t>(filler[at - 86])) << at;
                }
            }
        }
    }
    // The flag alone decides: the token's bytes are still in the record, yet the store reads back
    // nothing.
    Record->PasswordStored = false;
    EXPECT_EQ(Store.ReadStoredPasswordToken(), "");
}

TEST_F(OptionStoreTest, LongUtf8PasswordsStayInsideTheFiller) {
    Store.SetOptionDefaults();
    const std::string key = GetPasswordKey();
    // 15 accented characters: 30 bytes, too long for the highest places.
    std::string accented;
    for (int i = 0; i < 15; ++i)
        accented += "é";
    // The range of the draw shrinks with the password's length in bytes. For 30 bytes the highest
    // place is 12 + 2 = 14, and 92 + 14 + 30 = 136 is the end of the filler. The fake environment
    // reports a draw outside the range asked for.
    Environment.Draws = {12};  // the highest draw left: 0..12
    Store.StorePassword(accented);
    EXPECT_EQ(Store.ReadStoredPasswordToken(), Seguridad::Encripta(accented, key));
    EXPECT_EQ(Record->Bytes()[92], 14);  // the token ends on the filler's last byte

    // More than the filler can hold is refused and nothing changes.
    const std::string before = BytesOf(*Record);
    // Even at the lowest place only 136 - 94 = 42 bytes are left, so these 43 are one too many.
    // The length must be checked before the first byte is written, or the old record would be
    // partly overwritten.
    std::string tooLong;
    for (int i = 0; i < 11; ++i)
        tooLong += "€";       // 33 bytes ...
    tooLong += "0123456789";  // ... and 10 more
    EXPECT_THROW(Store.StorePassword(tooLong), Exception);
    EXPECT_EQ(BytesOf(*Record), before);
}

TEST_F(OptionStoreTest, TheHeadDefaultsForgetThePassword) {
    Store.SetOptionDefaults();
    Store.StorePassword("secret");
    Record->chbPasswordGeneral = true;
    Record->LastBackup = kToday;
    Record->StartCount = 9;
    // Queued only now, because the StorePassword above takes a draw as well and would have used it
    // up. The drawn value becomes the character that fills the 50 bytes before they are
    // enciphered.
    Environment.Draws = {0x2A};
    Store.SetHeadDefaults();
    EXPECT_EQ(Store.ReadStoredPasswordToken(), "");
    EXPECT_FALSE(Record->chbPasswordGeneral);
    EXPECT_EQ(Record->LastBackup, 0.0);
    EXPECT_EQ(Record->StartCount, 0);
    EXPECT_EQ(Record->edMinutosClaveCampos, 10);
    EXPECT_EQ(Record->PasswordFiller.GetBytes(),
              Seguridad::Encripta(std::string(50, '\x2A'), GetPasswordKey()));
}

// StorePassword changes only the record; the cache follows with the next save, so in between it
// still shows the earlier state. The cache holds the token, itself already enciphered, under a
// second key, and one decipherment with that key gives back the token and not the password.
TEST_F(OptionStoreTest, EverySaveRefreshesThePasswordCache) {
    Store.ResetOptions();
    EXPECT_EQ(Store.PasswordCache(), "");
    Store.StorePassword("secret");
    EXPECT_EQ(Store.PasswordCache(), "");
    Store.SaveOptions();
    EXPECT_EQ(Seguridad::Desencripta(Store.PasswordCache(), GetCacheKey()), Store.ReadStoredPasswordToken());
}

// A stored token can be compared or deciphered later only with the same key, so repeated calls
// must agree. A changed key would make the passwords in existing option files unreadable.
TEST(OptionKeys, AreFixedTextsOfTheRightLength) {
    EXPECT_EQ(GetPasswordKey(), GetPasswordKey());
    EXPECT_EQ(GetPasswordKey().size(), 12u);
    EXPECT_EQ(GetCacheKey().size(), 10u);
    EXPECT_NE(GetPasswordKey(), GetCacheKey());
}

}  // namespace
}  // namespace vesora

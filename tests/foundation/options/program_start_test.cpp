// The common unit's start-up helpers: the data directory asked for while the
// chosen folder holds no data (a cancel saves nothing; a valid folder is
// stored and saved; a folder too long for the record falls back to the
// default), the access password at start and the in-memory copy of its
// token, the titles of the editions, and the edition's switch in the
// settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/cipher_envelope.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/program_start.h"
#include "option_fixture.h"

namespace vesora {
namespace {

using testing::ReadFile;
using testing::TScopedEnv;
using testing::TTempFolder;

// Gives each test a data home and a configuration home inside one temporary folder, then starts
// the common unit on a fake environment and scripted boxes. The unit keeps its state outside the
// fixture, so whatever a test switches on has to be undone in the destructor.
class ProgramStart : public ::testing::Test {
protected:
    // The two variables are set by the member initialisers, before this body runs, so Initialize
    // and GetDataRoot already see the temporary folder.
    ProgramStart() : dataHome_("XDG_DATA_HOME", Folder.Path()), config_("XDG_CONFIG_HOME", Folder.Path() + "/config") {
        Avisos::InstallBoxes(&Boxes);
        Comun::Initialize(Environment, Boxes);
        std::filesystem::create_directories(Comun::GetDataRoot());
        Comun::OptionStore().ResetOptions();
    }
    // The body runs while the members still exist: Finalize comes before Environment and Boxes are
    // destroyed, and the box pointer is cleared before it would dangle. The password copy, the
    // edition and the user name would otherwise carry over into the next test.
    ~ProgramStart() override {
        Comun::ClearPasswordCache();
        Comun::SetServerEdition(false);
        Comun::SetServerUserName("");
        Comun::Finalize();
        Avisos::InstallBoxes(nullptr);
    }

    // Must stay declared above the scoped variables: members are built in declaration order, and
    // both initialisers call Folder.Path(). It is also destroyed last.
    TTempFolder Folder;

private:
    TScopedEnv dataHome_, config_;

protected:
    testing::TFakeEnvironment Environment;
    testing::TScriptedBoxes Boxes;
};

TEST_F(ProgramStart, TheDataDirectoryIsAskedForUntilOneHoldsData) {
    const std::string empty = Folder / "vide";
    std::filesystem::create_directories(empty);
    Comun::Options().DataFolder.Set(empty);
    Comun::SaveOptions();
    // Baseline for both outcomes: the file must equal it after a cancel and differ from it after a
    // folder is accepted.
    const std::string saved = ReadFile(Comun::OptionFilePath());

    // Cancelled: false, nothing saved, the box named the folder.
    int browsed = 0;
    std::string initial;
    // Leaves the chosen folder untouched and answers false, as a closed dialog would; it keeps the
    // folder the dialog was opened on.
    auto cancel = [&](const std::string& title, const std::string& folder, std::string&) {
        ++browsed;
        initial = folder;
        EXPECT_EQ(title, "Sélectionnez le répertoire de données du programme");
        return false;
    };
    int reconnected = 0;
    EXPECT_FALSE(Comun::CheckDataDirectory(cancel, [&] { ++reconnected; }));
    EXPECT_EQ(browsed, 1);
    // The dialog opens on the default directory, not on the configured folder that was found
    // empty.
    EXPECT_EQ(initial, Comun::GetDefaultDataDirectory());
    EXPECT_EQ(reconnected, 0);
    EXPECT_EQ(ReadFile(Comun::OptionFilePath()), saved);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].kind, Avisos::mkError);
    // The error names the configured folder, which is not the one the dialog opens on.
    EXPECT_NE(Boxes.Shown[0].message.find(empty), std::string::npos);

    // An empty folder first, then one holding only the pack: asked twice, stored, saved.
    const std::string packed = Folder / "paquet";
    // The pack file alone makes a folder valid; no table is written beside it.
    Folder.Write("paquet/" + Comun::MakePackFileName(), "x");
    // Consumed from the front, one per question. The first folder is empty, so the question must
    // come again; an empty list afterwards shows that both answers were used.
    std::vector<std::string> answers = {Folder / "vide", packed};
    auto choose = [&](const std::string&, const std::string&, std::string& chosen) {
        chosen = answers.front();
        answers.erase(answers.begin());
        return true;
    };
    EXPECT_TRUE(Comun::CheckDataDirectory(choose, [&] { ++reconnected; }));
    EXPECT_TRUE(answers.empty());
    // Still counted from the cancelled call, which added nothing: two answers were given, but the
    // reconnection ran once.
    EXPECT_EQ(reconnected, 1);
    EXPECT_EQ(Comun::GetDataDirectory(), packed);
    EXPECT_NE(ReadFile(Comun::OptionFilePath()), saved);

    // A valid directory asks nothing.
    Boxes.Shown.clear();
    // The cancelling chooser would make the result false, so true shows that the stored folder was
    // enough.
    EXPECT_TRUE(Comun::CheckDataDirectory(cancel, [&] { ++reconnected; }));
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(ProgramStart, AFolderThatCannotBeStoredFallsBackToTheDefaultWithoutAsking) {
    Comun::Options().DataFolder.Set(Folder / "vide");
    auto tooLong = [&](const std::string&, const std::string&, std::string& chosen) {
        // 301 characters with the slash, more than the option record can hold.
        chosen = "/" + std::string(300, 'x');
        return true;
    };
    // The default holds no table: the answer is false.
    EXPECT_FALSE(Comun::CheckDataDirectory(tooLong, [] {}));
    // The default is in force even though the call answered false.
    EXPECT_EQ(Comun::GetDataDirectory(), Comun::GetDefaultDataDirectory());
    // Once it holds one, the fall-back succeeds.
    Folder.Write("Ulx/VesoraFra/Datos/BdDirecc.dat", "");
    // The previous call left the default in the option, and the default now holds a table, so
    // without this line the check would pass at once and never reach the fall-back.
    Comun::Options().DataFolder.Set(Folder / "vide");
    EXPECT_TRUE(Comun::CheckDataDirectory(tooLong, [] {}));
}

TEST_F(ProgramStart, ThePasswordAtStartLeavesItsTokenInMemoryOnly) {
    Comun::OptionStore().StorePassword("secret");
    const std::string stored = Comun::OptionStore().ReadStoredPasswordToken();
    int prompts = 0;
    // Builds a prompt with a fixed entry and verdict. Both are captured by value because the
    // returned function outlives this call; only the counter is shared. The fake never compares
    // passwords: its return value alone decides acceptance.
    auto typed = [&](std::string entry, bool accept) {
        return [&prompts, entry, accept](const std::string& caption, const std::string& expected,
                                         const std::string& key, int tries, std::string& out) {
            ++prompts;
            EXPECT_EQ(caption, "Vesora");
            EXPECT_EQ(tries, 2);
            EXPECT_EQ(key, GetPasswordKey());
            EXPECT_FALSE(expected.empty());
            out = entry;
            return accept;
        };
    };
    // Not asked: no prompt, no copy.
    EXPECT_TRUE(Comun::AskPasswordAtStart("Vesora", stored, false, typed("secret", true)));
    EXPECT_EQ(prompts, 0);
    EXPECT_FALSE(Comun::PasswordEnteredAtStart());
    // Without a copy in memory the token comes from the option store.
    EXPECT_EQ(Comun::GetPasswordToken(), stored);
    // Refused: false, no copy.
    EXPECT_FALSE(Comun::AskPasswordAtStart("Vesora", stored, true, typed("faux", false)));
    EXPECT_FALSE(Comun::PasswordEnteredAtStart());
    // Accepted: the copy gives the token back; the option record holds no copy of it.
    const auto before = ReadFile(Comun::OptionFilePath());
    EXPECT_TRUE(Comun::AskPasswordAtStart("Vesora", stored, true, typed("secret", true)));
    EXPECT_TRUE(Comun::PasswordEnteredAtStart());
    // The copy is the typed text encrypted with the password key, not the text itself.
    EXPECT_EQ(Comun::GetPasswordToken(), Seguridad::Encripta("secret", GetPasswordKey()));
    EXPECT_EQ(ReadFile(Comun::OptionFilePath()), before);
    EXPECT_EQ(before.find("secret"), std::string::npos);
}

TEST_F(ProgramStart, TheServerEditionShowsItsUserAndIsSwitchedOnByTheSettingsFile) {
    EXPECT_FALSE(Comun::IsServerEdition());
    EXPECT_EQ(Comun::GetDisplayTitle(false), "Vesora");
    Comun::SetServerEdition(true);
    Comun::SetServerUserName("marie");
    EXPECT_EQ(Comun::GetDisplayTitle(false), "Vesora [marie]");
    EXPECT_EQ(Comun::GetDisplayTitle(true), "Vesora");

    // A null text stands for no file at all. Only a non-zero dword under the program's own key
    // switches the edition on; a word such as "oui" or the same value under another key leaves it
    // off.
    struct Case {
        const char* contents;
        bool on;
    } cases[] = {
        {nullptr, false},
        {"[HKEY_CURRENT_USER\\Software\\Ulx\\Vesora]\nServerEdition=dword:00000001\n", true},
        {"[HKEY_CURRENT_USER\\Software\\Ulx\\Vesora]\nServerEdition=dword:00000000\n", false},
        {"[HKEY_CURRENT_USER\\Software\\Ulx\\Vesora]\nServerEdition=oui\n", false},
        {"[HKEY_CURRENT_USER\\Software\\Ulx\\Autre]\nServerEdition=dword:00000001\n", false},
    };
    for (const Case& c : cases) {
        // Clears the previous row's file, so that the null row really runs without one. The
        // setting has to be read anew at each call for the rows to differ.
        std::filesystem::remove(Folder / "config/Ulx/Vesora.ini");
        if (c.contents != nullptr) Folder.Write("config/Ulx/Vesora.ini", c.contents);
        EXPECT_EQ(Comun::ServerEditionSetting(), c.on) << (c.contents ? c.contents : "(no file)");
    }
}

TEST_F(ProgramStart, TheScanCacheIsSizedFromTheSettingsFile) {
    // Typed as size_t so the products are too: 4096 megabytes is 2^32, which a 32-bit int cannot
    // hold.
    constexpr std::size_t megabyte = std::size_t{1} << 20;
    // Plain numbers are decimal and dwords hexadecimal, so dword:00000100 gives 256 MB. Zero is
    // kept as zero, values above 4096 are capped there, and a negative, unreadable or absent value
    // gives the default of 64.
    struct Case {
        const char* contents;
        std::size_t bytes;
    } cases[] = {
        {nullptr, 64 * megabyte},
        {"[HKEY_CURRENT_USER\\Software\\Ulx\\Vesora]\nScanCacheMB=16\n", 16 * megabyte},
        {"[HKEY_CURRENT_USER\\Software\\Ulx\\Vesora]\nScanCacheMB=dword:00000100\n", 256 * megabyte},
        {"[HKEY_CURRENT_USER\\Software\\Ulx\\Vesora]\nScanCacheMB=0\n", 0},
        {"[HKEY_CURRENT_USER\\Software\\Ulx\\Vesora]\nScanCacheMB=999999\n", 4096 * megabyte},
        {"[HKEY_CURRENT_USER\\Software\\Ulx\\Vesora]\nScanCacheMB=dword:ffffffff\n", 4096 * megabyte},
        {"[HKEY_CURRENT_USER\\Software\\Ulx\\Vesora]\nScanCacheMB=-5\n", 64 * megabyte},
        {"[HKEY_CURRENT_USER\\Software\\Ulx\\Vesora]\nScanCacheMB=beaucoup\n", 64 * megabyte},
        {"[HKEY_CURRENT_USER\\Software\\Ulx\\Autre]\nScanCacheMB=16\n", 64 * megabyte},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(Folder / "config/Ulx/Vesora.ini");
        if (c.contents != nullptr) Folder.Write("config/Ulx/Vesora.ini", c.contents);
        EXPECT_EQ(Comun::ScanCacheBytesSetting(), c.bytes) << (c.contents ? c.contents : "(no file)");
    }
}

}  // namespace
}  // namespace vesora

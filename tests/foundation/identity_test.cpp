// The program's identity texts and table password (fixed for good: stored
// files depend on them), table names, folders and path helpers, the temporary
// folder and the INI file that stands for the registry.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "foundation/folders.h"
#include "foundation/program_constants.h"
#include "foundation/program_identity.h"
#include "platform/os/exceptions.h"
#include "python_oracle.h"
#include "temp_folder.h"
#include "tests/support/unprivileged_run.h"

namespace vesora {
namespace {

using testing::TScopedEnv;
using testing::TTempFolder;
namespace fs = std::filesystem;

// Compares fixed texts, table names, joined paths, folders and stored settings with literal
// expectations, many of them through tables of cases walked by one loop. Tests that look up user
// folders or settings first point XDG_DATA_HOME or XDG_CONFIG_HOME into a temporary folder, so the
// lookups that follow resolve there and the expected paths can be built from it. Command-line
// arguments are state shared by the whole process, so the test that sets them clears them again.
// The temporary-folder and settings checks depend on their order, because later steps work on
// files that earlier ones left.
TEST(Identity, TextsAndTablePasswordNeverChange) {
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {Versiones::GetProgramTitle(), "Vesora"},
        {Versiones::GetCaptionTitle(), "Vesora"},
        {Versiones::GetYearText(), "2012"},
        {Versiones::GetVersionText(), "2012 (v1.10)"},
        {Versiones::GetDataSubfolder(), "Ulx/VesoraFra"},
        {QelSoft::GetMakerName(), "Ulx Logiciel"},
        {QelSoft::GetMakerFolderName(), "Ulx"},
        {QelSoft::GetWebSiteBase(), "https://vesora"},
        {QelSoft::GetWebSite(), "https://vesora.test"},
        {QelSoft::GetContactPage(), "https://vesora.test/contact.html"},
        {QelSoft::GetNewsPage(), "https://vesora.test/news.html"},
        {QelSoft::GetDownloadsPage(), "https://vesora.test/download.html"},
        {QelSoft::GetProgramFilesDir(), ""},
        {Constantes::GetTablePassword(), "jdb#MSN%e"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
    // Pins the length only, while the password above and the table key below are compared by
    // content.
    EXPECT_EQ(QelSoft::GetMakerKey().size(), 12u);
    // The key is binary, so it is compared as hex: 28 digits for 14 bytes.
    EXPECT_EQ(testing::ToHex(Constantes::BuildTableKey()), "5256f1895bbbe54139c9e98e5e54");
}

TEST(Identity, TableNamesByModuleAndIndex) {
    const char* byIndex[] = {"BdDirecc", "BdAvisos", "BdTareas",       "BdFichas",     "BdDiario",
                             "BdHistorial", "BdFavoritos", "",         "BdMsgUsr",     "BdGrupos",
                             "BdFichasGrupos", "BdEventosImg", "BdNoticias", "BdCategorias", ""};
    // Indexes 7 and 14 have no table and give an empty text; the gap at 7 must stay, or BdMsgUsr
    // would no longer be found at 8.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(Constantes::GetTableName(i), byIndex[i]) << i;
    // An index below the range gives an empty text too, not an exception.
    EXPECT_EQ(Constantes::GetTableName(-1), "");
    // Module numbers run two ahead of table indexes: module 2 is BdDirecc, index 0, and module 6
    // is BdDiario, index 4. Modules 0, 1 and 7 have no table.
    const char* byModule[] = {"", "", "BdDirecc", "BdAvisos", "BdTareas", "BdFichas", "BdDiario", ""};
    for (int m = 0; m < 8; ++m) EXPECT_EQ(Constantes::GetModuleTableName(m), byModule[m]) << m;
}

TEST(Folders, JoinPathAndExpansion) {
    // Relative folders are expanded against the working directory, which differs from run to run,
    // so the expected texts are built from it.
    const std::string cwd = fs::current_path().string();
    // Backslashes count as separators and repeated ones collapse, except a leading pair, which is
    // kept as in "//server/share/x". A drive letter does not make a path absolute here, so
    // "C:\Data\" lands under the working directory. Only the outer spaces of the joined text go: "
    // /data " and " Temp  " give "/data / Temp". An empty name leaves the folder with a closing
    // slash.
    struct Case {
        const char* folder;
        const char* name;
        std::string expected;
    } cases[] = {
        {"/data/", "Temp", "/data/Temp"},
        {"/data", "Temp", "/data/Temp"},
        {"", "file.txt", cwd + "/file.txt"},
        {"//data//", "x", "//data/x"},
        {"/data//x////", "y", "/data/x/y"},
        {"\\\\server\\share\\\\", "x", "//server/share/x"},
        {"C:\\Data\\", "Temp", cwd + "/C:/Data/Temp"},
        {"/a/b/../c", "./d", "/a/c/d"},
        {"  /data ", " Temp  ", "/data / Temp"},
        {"/data", "", "/data/"},
        {"rel", "x", cwd + "/rel/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(UtilSistema::JoinPath(c.folder, c.name), c.expected) << c.folder;
    // Going above the root stays at the root.
    EXPECT_EQ(UtilSistema::ExpandFileName("/.."), "/");
}

TEST(Folders, ProgramUserAndDataFolders) {
    TTempFolder tmp;
    // The "share" folder is not made here on purpose for the check below, which expects the folder
    // lookup to create it.
    TScopedEnv data("XDG_DATA_HOME", tmp / "share");
    const std::string program = UtilSistema::GetProgramFolder();
    EXPECT_EQ(UtilSistema::GetProgramFileName(true), "foundation_tests");
    EXPECT_TRUE(fs::exists(program + "/foundation_tests"));
    // The word "local" is matched without regard to case and selects the program's own folder,
    // whatever the subfolder asked for.
    for (const char* local : {"local", "LOCAL", "Local"})
        EXPECT_EQ(UtilSistema::GetUserFolder("Ulx/VesoraFra", UtilSistema::TSpecialFolder::LocalAppData, local),
                  program);

    const std::string root = UtilSistema::GetUserFolder("Ulx/VesoraFra", UtilSistema::TSpecialFolder::LocalAppData, "");
    EXPECT_EQ(root, tmp / "share/Ulx/VesoraFra");
    EXPECT_TRUE(fs::is_directory(tmp / "share")) << "the special folder is made";
    EXPECT_FALSE(fs::exists(root)) << "the data root is the installer's to make";
    // Two rules at once: a blank subfolder gives the special folder itself, and "localx" does not
    // count as "local", so the whole word must match.
    EXPECT_EQ(UtilSistema::GetUserFolder(" ", UtilSistema::TSpecialFolder::LocalAppData, "localx"), tmp / "share");
    // Nothing is written beside the program unless it was started with "local".
    EXPECT_EQ(UtilSistema::GetDataFolder(), root);
    // GetDataFolder takes no parameter; it finds the word "local" in these stored arguments.
    UtilSistema::SetCommandLineArguments({"local"});
    EXPECT_EQ(UtilSistema::GetDataFolder(), program) << "the build folder is writable";
    // Cleared so that later tests in the same process get the data root again.
    UtilSistema::SetCommandLineArguments({});

    const passwd* pw = getpwuid(geteuid());
    // getpwuid returns null for a user without a passwd entry, so the test must stop before
    // pw_name is read.
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(UtilSistema::QueryUserName(), pw->pw_name);
    const std::string computer = UtilSistema::QueryComputerName();
    EXPECT_FALSE(computer.empty());
    EXPECT_LE(computer.size(), 15u);

    EXPECT_EQ(QelSoft::Carpeta_Compartida(true), "/Ulx/Shared");
}

// An installed program's folder cannot be written: the error log, the
// position memory and the spell folder go to the data root instead.
TEST(Folders, AProgramFolderThatCannotBeWrittenSendsItsFilesToTheDataRoot) {
    // Root may write whatever the permission bits say, so the 0555 below would have no effect in a
    // privileged run.
    VESORA_RUN_UNPRIVILEGED();
    TTempFolder tmp;
    TScopedEnv data("XDG_DATA_HOME", tmp / "share");
    const std::string program = tmp / "programme";
    fs::create_directory(program);
    // While the folder is writable it is its own data folder; this is the baseline for the change
    // of permissions.
    EXPECT_EQ(UtilSistema::DataFolderOf(program), program);
    // Leaves read and search rights but no write right for anyone.
    fs::permissions(program, fs::perms(0555));
    EXPECT_EQ(UtilSistema::DataFolderOf(program), tmp / "share/Ulx/VesoraFra");
    // Gives the owner the write right back, which emptying the folder needs. A failed EXPECT_EQ
    // does not leave the test, so this line still runs after a mismatch.
    fs::permissions(program, fs::perms(0755));
}

TEST(Folders, TemporaryFolderIsEmptiedOfFilesOnly) {
    TTempFolder tmp;
    TScopedEnv data("XDG_DATA_HOME", tmp.Path());
    // Looking up the data root does not create it, so the test makes it, as an installer would.
    fs::create_directories(tmp / "Ulx/VesoraFra");
    const std::string temp = Constantes::GetTempFolder();
    EXPECT_EQ(temp, tmp / "Ulx/VesoraFra/Temp");

    // The first call creates the folder; the second, below, finds it filled and empties it.
    Constantes::PrepareTempFolder();
    ASSERT_TRUE(fs::is_directory(temp));
    tmp.Write("Ulx/VesoraFra/Temp/a.dat", "a");
    tmp.Write("Ulx/VesoraFra/Temp/.hidden", "h");
    // A file one level down shows that emptying does not descend into subfolders.
    tmp.Write("Ulx/VesoraFra/Temp/sub/kept", "k");
    Constantes::PrepareTempFolder();
    EXPECT_FALSE(fs::exists(temp + "/a.dat"));
    EXPECT_FALSE(fs::exists(temp + "/.hidden"));
    EXPECT_TRUE(fs::exists(temp + "/sub/kept"));

    Constantes::RemoveTempFolder();
    EXPECT_TRUE(fs::exists(temp)) << "a folder with something left stays";
    fs::remove_all(temp + "/sub");
    // A direct file does not keep the folder alive: RemoveTempFolder deletes it and then the
    // folder, now that "sub" is gone.
    tmp.Write("Ulx/VesoraFra/Temp/b.dat", "b");
    Constantes::RemoveTempFolder();
    EXPECT_FALSE(fs::exists(temp));
}

TEST(Registry, ValuesFromTheIniFile) {
    TTempFolder tmp;
    TScopedEnv config("XDG_CONFIG_HOME", tmp.Path());
    EXPECT_EQ(QelSoft::RegistryFilePath(), tmp / "Ulx/Vesora.ini");
    // Read before the file is written: a missing file raises an exception instead of giving an
    // empty value.
    EXPECT_THROW(QelSoft::ReadRegistryValue(QelSoft::TRegistryRoot::CurrentUser, "\\Software\\Ulx", "x"), Exception);

    // The sample mixes a comment, CRLF line ends, spaces around "=" and the same value name under
    // two roots, so a reader that ignored the section would return the wrong "Titre".
    tmp.Write("Ulx/Vesora.ini",
              "; settings\r\n"
              "[HKEY_CURRENT_USER\\Software\\Ulx\\Vesora]\r\n"
              "Titre=Vesora Fra\r\n"
              "Quoted = \"  spaced  \"\r\n"
              "Count=dword:0000002a\r\n"
              "Negative=dword:ffffffff\r\n"
              "Blob=hex:de,ad,00,be\r\n"
              "Multi=hex(7):41,00\r\n"
              "BadNumber=dword:xyz\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Ulx\\Vesora]\r\n"
              "Titre=machine\r\n");
    using QelSoft::TRegistryRoot;
    using QelSoft::TRegistryValue;
    // Keys match without regard to case or to outer backslashes, and value names without regard to
    // case. Quotes protect the spaces inside them. A dword is read as a signed 32-bit number, so
    // 0000002a gives 42 and ffffffff gives -1. The blob's expected text carries its length, 4,
    // because it contains a zero byte that would otherwise end it.
    struct Case {
        TRegistryRoot root;
        const char* key;
        const char* name;
        TRegistryValue expected;
    } cases[] = {
        {TRegistryRoot::CurrentUser, "\\Software\\Ulx\\Vesora", "Titre", std::string("Vesora Fra")},
        {TRegistryRoot::CurrentUser, "SOFTWARE\\ulx\\vesora\\", "TITRE", std::string("Vesora Fra")},
        {TRegistryRoot::LocalMachine, "\\Software\\Ulx\\Vesora", "Titre", std::string("machine")},
        {TRegistryRoot::CurrentUser, "\\Software\\Ulx\\Vesora", "Quoted", std::string("  spaced  ")},
        {TRegistryRoot::CurrentUser, "\\Software\\Ulx\\Vesora", "Count", std::int32_t{42}},
        {TRegistryRoot::CurrentUser, "\\Software\\Ulx\\Vesora", "Negative", std::int32_t{-1}},
        {TRegistryRoot::CurrentUser, "\\Software\\Ulx\\Vesora", "Blob", std::string("\xde\xad\x00\xbe", 4)},
    };
    for (const Case& c : cases) EXPECT_EQ(QelSoft::ReadRegistryValue(c.root, c.key, c.name), c.expected) << c.name;

    // The first three entries lie in an existing section but have an unsupported type, an
    // unreadable number or no value at all; the last names a section that is absent.
    struct Bad {
        const char* key;
        const char* name;
        bool keyMissing;
    } bad[] = {
        {"\\Software\\Ulx\\Vesora", "Multi", false},
        {"\\Software\\Ulx\\Vesora", "BadNumber", false},
        {"\\Software\\Ulx\\Vesora", "Missing", false},
        {"\\Software\\Other", "Titre", true},
    };
    for (const Bad& b : bad) {
        // EXPECT_THROW would check the type alone, and the message matters here too.
        try {
            QelSoft::ReadRegistryValue(TRegistryRoot::CurrentUser, b.key, b.name);
            ADD_FAILURE() << b.name;
        } catch (const Exception& e) {
            // This message belongs to a value that cannot be read under a key that exists. With
            // keyMissing true the comparison must come out false, so a missing key has to report
            // something else.
            EXPECT_EQ(e.Message == "Impossible de lire la clé de Registre de configuration.", !b.keyMissing) << e.Message;
        }
    }
}

}  // namespace
}  // namespace vesora

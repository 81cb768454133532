// Native paths: delimiters, normal forms, and names resolved on disk without
// regard to letter case.
#include "platform/os/native_path.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vesora {
namespace {

class NativePaths : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vesora_path_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        Root = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(Root); }

    void Touch(const std::string& relative) {
        std::filesystem::create_directories(std::filesystem::path(Root + "/" + relative).parent_path());
        std::ofstream(Root + "/" + relative) << "x";
    }

    std::string Root;
};

TEST_F(NativePaths, DelimitersAndNormalForms) {
    const std::string cwd = std::filesystem::current_path().string();
    const struct {
        std::string Given, Expected;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"  /data\\Tables\\BdDirecc.dat  ", "/data/Tables/BdDirecc.dat"},
        {"/a//b/./c/", "/a/b/c"},
        {"/a/b/../c", "/a/c"},
        {"/", "/"},
        {"/a/b/", "/a/b"},
        {"/a/.notes/...", "/a/.notes/..."},
        {"/a/b/..", "/a"},
        {"/a/b/.", "/a/b"},
        {"//a", "/a"},
        {"sub\\t.dat", cwd + "/sub/t.dat"},
    };
    for (const auto& c : cases) EXPECT_EQ(NativePath(c.Given), c.Expected) << "'" << c.Given << "'";
}

TEST_F(NativePaths, ResolvedWithoutRegardToCase) {
    Touch("Données/BdDirecc.DAT");
    Touch("Données/Notes.dat");
    Touch("Données/notes.DAT");  // two spellings: the exact one wins, else the least
    const std::string dir = Root + "/Données";
    const struct {
        std::string Given, Expected;
    } cases[] = {
        {Root + "\\DONNÉES\\bddirecc.dat", dir + "/BdDirecc.DAT"},
        {Root + "/données/BDDIRECC.DAT", dir + "/BdDirecc.DAT"},
        {Root + "/Données/notes.DAT", dir + "/notes.DAT"},
        {Root + "/Données/Notes.dat", dir + "/Notes.dat"},
        {Root + "/Données/NOTES.dat", dir + "/Notes.dat"},
        // What exists in no spelling stays as given, from there on.
        {Root + "/DONNÉES/Nouvelle.dat", dir + "/Nouvelle.dat"},
        {Root + "/Autre/Sub/X.dat", Root + "/Autre/Sub/X.dat"},
        // The folder as spelled on disk: only the last name is looked for.
        {dir + "/BDDIRECC.dat", dir + "/BdDirecc.DAT"},
        {dir + "/Nouvelle.dat", dir + "/Nouvelle.dat"},
        {Root + "/DONNÉES", dir},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolvePathNoCase(c.Given), c.Expected) << c.Given;

    // The parent alone: the last name is the one about to be made.
    EXPECT_EQ(ResolveParentNoCase(Root + "/DONNÉES/BDDIRECC.DAT"), dir + "/BDDIRECC.DAT");
    EXPECT_EQ(ResolveParentNoCase(dir + "/bddirecc.dat"), dir + "/bddirecc.dat");
}

// A folder whose listing takes several reads: every name is found, in
// another spelling too, and where the folder is a file or a link to a
// folder the answer is the one a look at the folder gives.
TEST_F(NativePaths, EveryNameOfALongListingIsFound) {
    const std::string dir = Root + "/Grande";
    std::vector<std::string> names;
    for (int n = 0; n < 300; ++n) {
        names.push_back(std::string(200, 'a') + "_" + std::to_string(n) + ".dat");
        Touch("Grande/" + names.back());
    }
    for (const std::string& name : names) {
        std::string other = name;
        for (char& c : other) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_EQ(ResolvePathNoCase(dir + "/" + other), dir + "/" + name) << name;
    }
    Touch("Fichier.txt");
    ASSERT_EQ(::symlink(dir.c_str(), (Root + "/Enlace").c_str()), 0);
    const struct {
        std::string Given, Expected;
    } cases[] = {
        {Root + "/Fichier.txt/x.dat", Root + "/Fichier.txt/x.dat"},
        {Root + "/fichier.TXT/x.dat", Root + "/Fichier.txt/x.dat"},
        {Root + "/Enlace/" + std::string(200, 'A') + "_7.DAT", Root + "/Enlace/" + names[7]},
        {Root + "/ENLACE/" + std::string(200, 'A') + "_7.DAT", Root + "/Enlace/" + names[7]},
    };
    for (const auto& c : cases) {
        TPathLook look;
        EXPECT_EQ(ResolvePathNoCase(c.Given, look), c.Expected) << c.Given;
        EXPECT_EQ(look.Looked, c.Expected == Root + "/Fichier.txt/x.dat") << c.Given;
    }
}

TEST_F(NativePaths, TheLookTellsWhatIsUnderTheResolvedName) {
    Touch("Données/BdDirecc.DAT");
    const std::string dir = Root + "/Données";
    ASSERT_EQ(::symlink((dir + "/BdDirecc.DAT").c_str(), (dir + "/Enlace.dat").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/Nada.dat").c_str(), (dir + "/Roto.dat").c_str()), 0);
    const struct {
        std::string Given;
        bool Looked;
        uint32_t Type;  // what lstat tells of it; 0 for nothing in any spelling
    } cases[] = {
        {dir + "/BdDirecc.DAT", true, S_IFREG},
        {dir, true, S_IFDIR},
        {dir + "/Enlace.dat", true, S_IFLNK},
        {dir + "/Roto.dat", true, S_IFLNK},
        // Found by its spelling in a listing: nothing seen of the file itself.
        {dir + "/bddirecc.dat", false, 0},
        {Root + "/DONNÉES/BdDirecc.DAT", false, 0},
        // In no spelling, with or without its folder.
        {dir + "/Nouvelle.dat", true, 0},
        {Root + "/DONNÉES/Nouvelle.dat", true, 0},
        {Root + "/Autre/Sub/X.dat", true, 0},
    };
    for (const auto& c : cases) {
        TPathLook look;
        look.Mode = 0777;
        const std::string resolved = ResolvePathNoCase(c.Given, look);
        EXPECT_EQ(resolved, ResolvePathNoCase(c.Given)) << c.Given;
        EXPECT_EQ(look.Looked, c.Looked) << c.Given;
        if (c.Looked) EXPECT_EQ(look.Mode & S_IFMT, c.Type) << c.Given;
    }
}

TEST_F(NativePaths, CaseFolding) {
    EXPECT_TRUE(EqualNamesNoCase("BdDirecc.DAT", "bddirecc.dat"));
    EXPECT_TRUE(EqualNamesNoCase("ÉTÉ", "été"));
    EXPECT_FALSE(EqualNamesNoCase("ete", "été"));
    EXPECT_FALSE(EqualNamesNoCase("a.dat", "a.dat "));
    // Bytes that are not UTF-8 are kept and compared as they are.
    EXPECT_EQ(FoldNameCase("A\xFF" "B"), "a\xFF" "b");
}

}  // namespace
}  // namespace vesora

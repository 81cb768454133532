// The data directory's backup archive: the volume rule, recognition and
// access as one table, and backup then restore of a small data directory,
// with a failed restore leaving the directory as it was.
#include "data/backup_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "foundation/cipher_envelope.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_store.h"
#include "tests/data/comun_scope.h"
#include "tests/foundation/scripted_boxes.h"
#include "tests/foundation/temp_folder.h"

namespace vesora::HacerBackup {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

// Maps each file name to its bytes, so two states of a folder compare with ==. It does not go into
// subfolders and reads each entry as a file, so the folder must hold plain files.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadFile(entry.path().string());
    return files;
}

TEST(BackupVolumesTest, OnlyFloppyDrivesSplitTheArchive) {
    // A size of 0 means one undivided archive. Leading blanks and letter case do not matter, but
    // the drive must come first and have its colon: "/a:/x" and "a" both give 0.
    const struct {
        const char* folder;
        std::int64_t size;
    } cases[] = {
        {"A:\\", kFloppyVolumeSize}, {"  b:\\Sauvegardes", kFloppyVolumeSize}, {"a:", kFloppyVolumeSize},
        {"C:\\", 0},                 {"archives/2026", 0},                     {"/a:/x", 0},
        {"", 0},                     {"a", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(VolumeSize(c.folder), c.size) << c.folder;
}

// Boxes is declared before Unit because members are built in that order and Unit is constructed
// from it.
class BackupRulesTest : public ::testing::Test {
protected:
    testing::TScriptedBoxes Boxes;
    testing::TComunScope Unit{Boxes};
    testing::TTempFolder Root;
    std::string Key = GetPasswordKey();
    // The same password and key must give the same token each time, since access is decided by
    // comparing tokens, not by deciphering them.
    std::string TokenOf(const std::string& password) { return Seguridad::Encripta(password, Key); }
};

TEST_F(BackupRulesTest, RecognitionAndAccess) {
    const std::string name = "Backup Vesora 2026-12-15.bck";
    int asked = 0;
    std::string typedPassword;
    // Plays the password dialog: it counts the call, hands back the scripted password through the
    // last parameter and accepts it when its token equals the expected one.
    const Comun::TPasswordPrompt prompt = [&](const std::string& caption, const std::string& expected,
                                              const std::string& key, int tries, std::string& typed) {
        ++asked;
        EXPECT_EQ(caption, "Accès à la sauvegarde");
        // Two tries are offered to the prompt, but it is called once; repeating the question is
        // the prompt's own task. Hence asks is 1 even for the wrong password.
        EXPECT_EQ(tries, 2);
        typed = typedPassword;
        return Seguridad::Encripta(typed, key) == expected;
    };
    // Take "another token, right password": the archive carries the token of Ancien and the
    // current one is Actuel, so the prompt runs once. Ancien is typed, its token matches, and the
    // key handed back is the archive's token, not the current one.
    const struct {
        const char* what;
        std::string title, current, typed;
        TArchiveAccess access;
        int asks;
        std::string key;
    } cases[] = {
        {"no token", ArchiveTitle(name, "", Key), TokenOf("Actuel"), "", aaAllowed, 0, ""},
        {"the current token", ArchiveTitle(name, TokenOf("Actuel"), Key), TokenOf("Actuel"), "", aaAllowed, 0,
         TokenOf("Actuel")},
        {"another token, right password", ArchiveTitle(name, TokenOf("Ancien"), Key), TokenOf("Actuel"), "Ancien",
         aaAllowed, 1, TokenOf("Ancien")},
        {"another token, wrong password", ArchiveTitle(name, TokenOf("Ancien"), Key), TokenOf("Actuel"), "Faux",
         aaRefused, 1, ""},
        {"the French name", ArchiveTitle("Sauvegarde Vesora.bck", "", Key), TokenOf("Actuel"), "", aaAllowed, 0, ""},
        {"another program", ArchiveTitle("Backup Autre.bck", "", Key), "", "", aaNotRecognised, 0, ""},
        {"another program, French name", ArchiveTitle("Sauvegarde Autre.bck", "", Key), "", "", aaNotRecognised, 0,
         ""},
        {"not enciphered", name, "", "", aaNotRecognised, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The prompt captures both variables by reference, so they must be set anew for each case.
        asked = 0;
        typedPassword = c.typed;
        // A value no case expects, so an allowed archive without a token must really set the key
        // to an empty string.
        std::string cipherKey = "?";
        EXPECT_EQ(CheckArchiveAccess(c.title, c.current, Key, prompt, cipherKey), c.access);
        EXPECT_EQ(asked, c.asks);
        if (c.access == aaAllowed) {
            EXPECT_EQ(cipherKey, c.key);
        }
    }
}

TEST_F(BackupRulesTest, BackupThenRestoreGivesTheTablesBackAndAFailedRestoreChangesNothing) {
    const std::string data = Root.Path() + "/Datos";
    // One large table, one small and one empty. The different ending of the large one shows that
    // its last bytes survive the round trip.
    Root.Write("Datos/BdDirecc.dat", std::string(300000, 'd') + "fin");
    Root.Write("Datos/BDAVISOS.IDX", "index");
    Root.Write("Datos/bdvide.blb", "");
    const auto saved = Contents(data);
    // Both rounds start from the same tables, which is why the loop removes what it added before
    // it ends.
    for (const std::string password : {"", "Secret"}) {
        SCOPED_TRACE(password);
        const std::string archive = Root.Path() + "/Backup Vesora.bck";
        {
            TBackupFile file(Boxes);
            file.CompressionLevel = clMax;
            // No password means an empty token, not the token of an empty password.
            file.Password = password.empty() ? "" : TokenOf(password);
            file.BackupTitle = ArchiveTitle("Backup Vesora.bck", file.Password, Key);
            // The mask is written in capitals, yet BdDirecc.dat must be picked up too, or the
            // comparison after the restore fails.
            ASSERT_TRUE(file.Backup({data + "/BD*.*"}, archive));
        }
        // Changed since: one table rewritten, one added, one removed.
        Root.Write("Datos/BdDirecc.dat", "nouveau");
        Root.Write("Datos/BdNouvelle.dat", "ajoutée");
        fs::remove(data + "/BDAVISOS.IDX");
        const auto changed = Contents(data);

        // A damaged archive: the directory byte for byte as before.
        const std::string whole = ReadFile(archive);
        // The last 100 bytes are cut off. The copy lies outside Datos, so it does not show up in
        // the folder comparison.
        const std::string damaged = Root.Write("Backup abîmée.bck", whole.substr(0, whole.size() - 100));
        {
            TBackupFile file(Boxes);
            file.Password = password.empty() ? "" : TokenOf(password);
            EXPECT_FALSE(RestoreDataDirectory(file, damaged, data));
        }
        // Compared with the changed state, not the saved one: the failed restore may neither bring
        // BDAVISOS.IDX back nor drop BdNouvelle.dat.
        EXPECT_EQ(Contents(data), changed);
        Boxes.Shown.clear();

        TBackupFile file(Boxes);
        std::string cipherKey;
        // file.Password is still empty here, so an archive made with a password carries another
        // token, and with no prompt to ask it is refused. The archive without a password is
        // allowed.
        ASSERT_EQ(CheckArchiveAccess(file.ReadArchiveHeader(archive), file.Password, Key, {}, cipherKey),
                  password.empty() ? aaAllowed : aaRefused);
        file.Password = password.empty() ? "" : TokenOf(password);
        ASSERT_TRUE(RestoreDataDirectory(file, archive, data));
        auto expected = saved;
        expected["BdNouvelle.dat"] = "ajoutée";  // a table the archive does not hold stays
        EXPECT_EQ(Contents(data), expected);
        EXPECT_EQ(Contents(Root.Path() + "/Datos").size(), expected.size()) << "no kept or staged file left";
        fs::remove(data + "/BdNouvelle.dat");
        fs::remove(archive);
    }
}

}  // namespace
}  // namespace vesora::HacerBackup

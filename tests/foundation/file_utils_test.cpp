// Files by path and by mask: checks, listing, copying with the replace
// question, deleting plainly, to the trash or wiped, and the file operation
// behind them. Fixtures are small folders built by each test.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include "foundation/cursor_stack.h"
#include "foundation/file_utils.h"
#include "foundation/shell_file_op.h"
#include "scripted_boxes.h"
#include "temp_folder.h"

namespace vesora::UtilSistema {
namespace {

using testing::ReadFile;
using testing::TScopedEnv;
using testing::TScriptedBoxes;
using testing::TTempFolder;
namespace fs = std::filesystem;

TEST(FileChecks, PathsFilesAndUniqueNames) {
    TTempFolder tmp;
    tmp.Write("Data/BdDirecc.DAT", "0123456789");
    tmp.Write("Data/base", "");
    tmp.Write("Data/base1", "");
    // The last part of a path is matched ignoring case, but its folders must be spelled exactly:
    // Data/bddirecc.dat is found and data/BdDirecc.DAT is not. A mask exists when something
    // matches it, and a blank path never does.
    struct Case {
        std::string path;
        bool exists;
    } cases[] = {
        {tmp / "Data/BdDirecc.DAT", true}, {tmp / "data/BdDirecc.DAT", false}, {tmp / "Data/bddirecc.dat", true},
        {tmp / "Data", true},              {tmp / "Data/*.dat", true},          {tmp / "Data/*.idx", false},
        {tmp / "Missing/*.*", false},      {"", false},                         {"   ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(PathExists(c.path), c.exists) << c.path;

    // base and base1 are both taken, so the first free number is 2; a path that is free comes back
    // unchanged.
    EXPECT_EQ(MakeUniquePath(tmp / "Data/base"), tmp / "Data/base2");
    EXPECT_EQ(MakeUniquePath(tmp / "Data/fresh"), tmp / "Data/fresh");

    EXPECT_EQ(GetFileSizeOf(tmp / "Data/BdDirecc.DAT"), 10);
    // A missing file gives 0, the same as an empty one, so the size alone cannot tell them apart.
    EXPECT_EQ(GetFileSizeOf(tmp / "Data/none"), 0);
    // The check must leave nothing behind, hence the look at the disk afterwards. An existing file
    // also counts as creatable, while a missing folder or a blank name does not.
    EXPECT_TRUE(CanCreateFile(tmp / "Data/new.txt"));
    EXPECT_FALSE(fs::exists(tmp / "Data/new.txt"));
    EXPECT_TRUE(CanCreateFile(tmp / "Data/base"));
    EXPECT_FALSE(CanCreateFile(tmp / "Missing/new.txt"));
    EXPECT_FALSE(CanCreateFile(" "));

    EXPECT_FALSE(IsFileInUse(tmp / "Data/none"));
    EXPECT_FALSE(IsFileInUse(tmp / "Data/BdDirecc.DAT"));
    // An flock lock belongs to this particular opening of the file, so a separate opening
    // conflicts with it even within the same process. That is how one test can play both programs.
    const int fd = open((tmp / "Data/BdDirecc.DAT").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(IsFileInUse(tmp / "Data/BdDirecc.DAT"));
    // Closing the only descriptor also releases the lock.
    close(fd);
    EXPECT_FALSE(IsFileInUse(tmp / "Data/BdDirecc.DAT"));
}

TEST(FileLists, CountAndListByMask) {
    TTempFolder tmp;
    // Writing sub.dat/x turns sub.dat into a folder, one whose name fits the *.dat mask.
    for (const char* name : {"b.dat", "A.DAT", ".hidden.dat", "c.idx", "sub.dat/x"}) tmp.Write(std::string("d/") + name, "x");
    // Neither the hidden file nor the folder is counted, leaving b.dat and A.DAT; *.* adds c.idx.
    // ListFiles differs here, as it does return hidden files.
    EXPECT_EQ(CountFiles(tmp / "d", "*.dat"), 2);
    EXPECT_EQ(CountFiles(tmp / "d", "*.*"), 3);
    EXPECT_EQ(CountFiles(tmp / "missing", "*.*"), 0);

    // Without extensions just the last one is cut, so .hidden.dat becomes .hidden. The folder
    // sub.dat appears only when folders are asked for.
    struct Case {
        bool fullPaths, withExtensions, includeFolders;
        std::vector<std::string> expected;
    } cases[] = {
        {false, true, false, {".hidden.dat", "A.DAT", "b.dat"}},
        {false, false, false, {".hidden", "A", "b"}},
        {true, true, false, {tmp / "d/.hidden.dat", tmp / "d/A.DAT", tmp / "d/b.dat"}},
        {false, true, true, {".hidden.dat", "A.DAT", "b.dat", "sub.dat"}},
    };
    for (const Case& c : cases) {
        // The entry already present shows that ListFiles adds to the list and does not empty it
        // first.
        std::vector<std::string> list = {"kept"};
        ListFiles(tmp / "d/*.dat", list, c.fullPaths, c.withExtensions, c.includeFolders);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(list, expected);
    }
    std::vector<std::string> all;
    // With folders included, the mask * also yields "." and "..", so a caller walking the result
    // has to skip them.
    ListFiles(tmp / "d/*", all, false, true, true);
    EXPECT_EQ(all, (std::vector<std::string>{".", "..", ".hidden.dat", "A.DAT", "b.dat", "c.idx", "sub.dat"}));
}

TEST(FileCopies, TheReplaceQuestionAndTheSameFile) {
    TTempFolder tmp;
    TScriptedBoxes boxes;
    const std::string source = tmp.Write("source.txt", "new");
    const std::string target = tmp.Write("target.txt", "old");

    // Source and target are recognised as the same file through a ./ detour and through a spelling
    // that differs only in case. Both are refused before any question, since copying a file onto
    // itself could destroy it.
    EXPECT_FALSE(CopyFileAsking(boxes, source, tmp / "./source.txt", true));
    EXPECT_FALSE(CopyFileAsking(boxes, source, tmp / "SOURCE.TXT", true));
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(ReadFile(source), "new");

    // The refusal must leave the old contents whole, so the target may not be opened for writing
    // before the answer is known.
    boxes.Answers = {false};
    EXPECT_FALSE(CopyFileAsking(boxes, source, target, true));
    EXPECT_EQ(ReadFile(target), "old");
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].message, "Le fichier existe déjà :\r" + target + "\r\rVoulez-vous le modifier ?");
    EXPECT_EQ(boxes.Shown[0].kind, Avisos::mkConfirmation);
    // The default is the second button of the Yes/No pair, so accepting it does not replace the
    // file.
    EXPECT_TRUE(boxes.LastDefaultSecond);
    EXPECT_EQ(boxes.LastButtonSet, Avisos::bsYesNo);

    boxes.Answers = {true};
    EXPECT_TRUE(CopyFileAsking(boxes, source, target, true));
    EXPECT_EQ(ReadFile(target), "new");
    // With the last argument false the target is replaced without a question.
    EXPECT_TRUE(CopyFileAsking(boxes, tmp.Write("other", "3"), target, false));
    EXPECT_EQ(ReadFile(target), "3");
    EXPECT_FALSE(CopyFileAsking(boxes, tmp / "missing", tmp / "copy", false));
    // Refused, failed and successful copies must each put the cursor back; a depth above 0 would
    // mean one of them left its own on the stack.
    EXPECT_EQ(ScreenCursor().Depth(), 0);

    tmp.Write("from/a.BBK", "a");
    tmp.Write("from/b.bbk", "b");
    tmp.Write("from/c.dat", "c");
    tmp.Write("to/a.BBK", "old");
    // The mask ignores case, so a.BBK and b.bbk both go. This call takes no boxes and replaces the
    // existing to/a.BBK without asking.
    EXPECT_TRUE(CopyFilesByMask(tmp / "from", "*.bbk", tmp / "to"));
    EXPECT_EQ(ReadFile(tmp / "to/a.BBK"), "a");
    EXPECT_EQ(ReadFile(tmp / "to/b.bbk"), "b");
    EXPECT_FALSE(fs::exists(tmp / "to/c.dat"));
    // A mask that matches nothing is a success, unlike a single source that is missing.
    EXPECT_TRUE(CopyFilesByMask(tmp / "from", "*.none", tmp / "to"));
}

TEST(FileDeletion, PlainTrashAndWiped) {
    TTempFolder tmp;
    // The trash is found through XDG_DATA_HOME; pointing it into the temporary folder keeps the
    // test away from the user's own trash and lets it read what was put there.
    TScopedEnv data("XDG_DATA_HOME", tmp / "share");
    TScriptedBoxes boxes;
    // Restores the same four entries before each way of deleting. The folder sub.tmp fits the mask
    // on purpose.
    auto fill = [&] {
        tmp.Write("d/a.tmp", std::string(100, 'a'));
        tmp.Write("d/b.TMP", "b");
        tmp.Write("d/keep.dat", "k");
        tmp.Write("d/sub.tmp/inner", "i");
    };

    fill();
    // The two flags ask for the trash and for wiping. They contradict each other, so the call
    // warns and stops before touching a file.
    EXPECT_FALSE(DeleteFilesByMask(boxes, tmp / "d", "*.tmp", true, true));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].message,
              "Impossible d'effacer définitivement des fichiers tout en les envoyant à la corbeille");
    EXPECT_EQ(boxes.Shown[0].kind, Avisos::mkWarning);
    EXPECT_TRUE(fs::exists(tmp / "d/a.tmp"));

    EXPECT_TRUE(DeleteFilesByMask(boxes, tmp / "d", "*.tmp", false, true));
    EXPECT_FALSE(fs::exists(tmp / "d/a.tmp"));
    EXPECT_FALSE(fs::exists(tmp / "d/b.TMP"));
    EXPECT_TRUE(fs::exists(tmp / "d/keep.dat"));
    EXPECT_TRUE(fs::exists(tmp / "d/sub.tmp/inner")) << "folders are not files";

    fill();
    EXPECT_TRUE(DeleteFilesByMask(boxes, tmp / "d", "*.tmp", true, false));
    EXPECT_FALSE(fs::exists(tmp / "d/a.tmp"));
    // All 100 bytes are still in the trash, so this path moves the file without overwriting it.
    EXPECT_EQ(ReadFile(tmp / "share/Trash/files/a.tmp"), std::string(100, 'a'));

    fill();
    // The short form deletes plainly. The trash holds a b.TMP from the step before, so a second
    // one would have needed a new name; the absence of b.TMP.2 shows that nothing was sent there.
    EXPECT_TRUE(DeleteFilesByMask(tmp / "d", "*.TMP"));
    EXPECT_FALSE(fs::exists(tmp / "d/a.tmp"));
    EXPECT_FALSE(fs::exists(tmp / "share/Trash/files/b.TMP.2"));
    EXPECT_TRUE(DeleteFilesByMask(tmp / "d", "*.none"));

    // A link among the files is not followed by the wipe: the file it points
    // to stays whole, nothing is deleted and the user is told.
    const std::string outside = tmp.Write("outside.txt", "precious");
    fs::create_symlink(outside, tmp / "d/link.tmp");
    tmp.Write("d/z.tmp", "z");
    boxes.Shown.clear();
    EXPECT_FALSE(DeleteFilesByMask(boxes, tmp / "d", "*.tmp", false, true));
    EXPECT_EQ(ReadFile(outside), "precious");
    // Only the presence of z.tmp is checked, not its contents.
    EXPECT_TRUE(fs::exists(tmp / "d/z.tmp"));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].message, "Une erreur s'est produite en effaçant les fichiers suivants :\r\r" + tmp / "d/*.tmp");
    EXPECT_EQ(ScreenCursor().Depth(), 0);
}

TEST(ShellFileOp, SourcesCopiesAndDeletions) {
    TTempFolder tmp;
    TScopedEnv data("XDG_DATA_HOME", tmp / "share");
    TShellFileOp op;
    // The sources come out sorted and without duplicates, ignoring case: of b and B, the spelling
    // added first stays.
    op.AddFiles({tmp / "b", tmp / "a", tmp / "B", tmp / "a"});
    EXPECT_EQ(op.Sources(), (std::vector<std::string>{tmp / "a", tmp / "b"}));
    EXPECT_FALSE(op.DeleteFiles()) << "missing sources";
    // An operation empties its list even when it fails, so files have to be added again before
    // each call.
    EXPECT_TRUE(op.Sources().empty());
    EXPECT_FALSE(op.DeleteFiles()) << "no sources";
    op.AddFiles({tmp / "a"});
    EXPECT_FALSE(op.CopyFiles("")) << "no destination";

    const std::string a = tmp.Write("src/a.txt", "A");
    const std::string b = tmp.Write("src/b.txt", "B");
    tmp.Write("src/dir/inner", "I");
    tmp.Write("dst/a.txt", "old");

    // The cases share one disk and depend on their order. The second leaves "a - Copie.txt", which
    // is why the third, with the same settings, gets "(2)". The fifth fails because the folder is
    // missing, and the sixth creates it.
    struct Case {
        bool noConfirmation, autoMakeDir, renameOnCollision;
        std::string destination;
        bool ok;
        std::string checkFile, contents;
    } cases[] = {
        {false, false, false, tmp / "dst", false, tmp / "dst/a.txt", "old"},
        {false, false, true, tmp / "dst", true, tmp / "dst/a - Copie.txt", "A"},
        {false, false, true, tmp / "dst", true, tmp / "dst/a - Copie (2).txt", "A"},
        {true, false, false, tmp / "dst", true, tmp / "dst/a.txt", "A"},
        {false, false, false, tmp / "new/deep", false, tmp / "new/deep/a.txt", ""},
        {false, true, false, tmp / "new/deep", true, tmp / "new/deep/b.txt", "B"},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that no option carries over from the one before.
        TShellFileOp copy;
        copy.NoConfirmation = c.noConfirmation;
        copy.AutoMakeDir = c.autoMakeDir;
        copy.RenameOnCollision = c.renameOnCollision;
        copy.AddFiles({a, b});
        EXPECT_EQ(copy.CopyFiles(c.destination), c.ok) << c.checkFile;
        EXPECT_EQ(ReadFile(c.checkFile), c.contents) << c.checkFile;
    }

    // One file to a new name; a folder with its contents.
    TShellFileOp single;
    single.AddFiles({a});
    // A single source may name a destination that does not exist yet; it becomes the new file's
    // name.
    EXPECT_TRUE(single.CopyFiles(tmp / "dst/renamed.txt"));
    EXPECT_EQ(ReadFile(tmp / "dst/renamed.txt"), "A");
    // The object can be used again at once because the previous copy emptied its sources.
    single.AddFiles({tmp / "src/dir"});
    EXPECT_TRUE(single.CopyFiles(tmp / "dst"));
    EXPECT_EQ(ReadFile(tmp / "dst/dir/inner"), "I");

    TShellFileOp remove;
    // The folder in the list is passed over, and the call still succeeds.
    remove.FilesOnly = true;
    remove.AddFiles({a, tmp / "src/dir"});
    EXPECT_TRUE(remove.DeleteFiles());
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(tmp / "src/dir/inner"));
    // Options, unlike sources, stay set between calls, so this one must be switched off before a
    // folder can be recycled.
    remove.FilesOnly = false;
    remove.AddFiles({tmp / "src/dir", b});
    EXPECT_TRUE(remove.RecycleFiles());
    EXPECT_FALSE(fs::exists(tmp / "src/dir"));
    EXPECT_EQ(ReadFile(tmp / "share/Trash/files/dir/inner"), "I");
    EXPECT_EQ(ReadFile(tmp / "share/Trash/files/b.txt"), "B");
}

}  // namespace
}  // namespace vesora::UtilSistema

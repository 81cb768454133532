// The backup component: which files a list of masks takes, incremental
// backups through the archive attribute, the identity list, the restore
// modes, passwords, the prompts and reports, and what is left on disk when
// a backup or a restore fails half-way.
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "archive_test_support.h"
#include "foundation/archive_flag.h"
#include "foundation/cipher_envelope.h"
#include "foundation/dos_file_date.h"

namespace vesora {
namespace {

using namespace testing;

// Each test writes its own files below dir, runs rig.backup on them and then checks the parsed
// archive or the files restored. rig.backup keeps its settings and handlers from one call to the
// next, so a test that makes several backups must undo whatever the next one should not see.
class BackupFile : public TArchiveFixture {
protected:
    // Parses the file that the member archive names at the time of the call, so a test can point
    // archive elsewhere to read another one. The names keep their stored order, which makes the
    // comparisons below check the order as well as the set.
    std::vector<std::string> ArchivedNames() {
        std::vector<std::string> names;
        for (const auto& e : ParseArchive(archive).entries) names.push_back(e.name);
        return names;
    }
};

TEST_F(BackupFile, MasksTakeEachMatchingFileOnceInNameOrderAndNeverTheArchive) {
    const std::string data = dir / "data";
    for (const char* name : {"y.dat", "x.dat", "Z.DAT", "note.txt", "sub/w.dat", "sub/deeper/v.dat"})
        dir.Write(std::string("data/") + name, name);
    const std::string inside = dir.Write("data/self.dat", "old archive");

    // x.dat fits the first mask and is named again by the third, whose surrounding blanks are
    // dropped. Three entries for the three .dat files of the top folder show that it is stored
    // once and that self.dat, the target itself, is not taken.
    ASSERT_TRUE(rig.backup.Backup({data + "/*.dat", data + "/*.DAT", "  " + data + "/x.dat  "}, inside));
    EXPECT_EQ(ParseArchive(inside).entries.size(), 3u);
    archive = inside;
    EXPECT_EQ(ArchivedNames(), (std::vector<std::string>{data + "/Z.DAT", data + "/x.dat", data + "/y.dat"}));

    archive = dir / "out/archive.bck";
    // The archive is now outside data, so self.dat counts as an ordinary file. Only the lower-case
    // mask is given, yet Z.DAT is expected: matching ignores case, while the order follows the
    // bytes of the full path, capitals first, with sub/deeper/v.dat before sub/w.dat.
    ASSERT_TRUE(rig.backup.Backup({data + "/*.dat /s"}, archive));
    EXPECT_EQ(ArchivedNames(), (std::vector<std::string>{data + "/Z.DAT", data + "/self.dat", data + "/sub/deeper/v.dat",
                                                          data + "/sub/w.dat", data + "/x.dat", data + "/y.dat"}));
    ASSERT_TRUE(rig.backup.Backup({data + "/*.* /S"}, archive));
    EXPECT_EQ(ArchivedNames().size(), 7u);
}

TEST_F(BackupFile, IncrementalBackupsTakeOnlyFilesChangedSinceTheLastOne) {
    const std::string a = dir.Write("data/a.dat", "a"), b = dir.Write("data/b.dat", "b");
    // Tries out an attribute first: on a file system that takes no user extended attributes the
    // test cannot follow the archive attribute, and it is skipped rather than failed.
    if (setxattr(a.c_str(), "user.vesora.probe", "1", 1, 0) != 0) GTEST_SKIP() << "no extended attributes here";

    EXPECT_FALSE(rig.backup.SetArchiveFlag);
    rig.backup.SetBackupMode(bmIncremental);
    EXPECT_TRUE(rig.backup.SetArchiveFlag);
    ASSERT_TRUE(rig.backup.Backup({dir / "data/*.dat"}, archive));
    EXPECT_EQ(ArchivedNames().size(), 2u);
    EXPECT_FALSE(UtilSistema::HasArchiveFlag(a));

    ASSERT_TRUE(rig.backup.Backup({dir / "data/*.dat"}, archive));
    EXPECT_TRUE(ArchivedNames().empty());

    dir.Write("data/b.dat", "b changed");
    dir.Write("data/c.dat", "new");
    ASSERT_TRUE(rig.backup.Backup({dir / "data/*.dat"}, archive));
    EXPECT_EQ(ArchivedNames(), (std::vector<std::string>{b, dir / "data/c.dat"}));

    // A backup that does not complete leaves the attributes set.
    dir.Write("data/a.dat", "a changed");
    // Calls without a file name pass, so the cancellation comes once a file is being stored. The
    // attribute of a must survive it, otherwise the next incremental backup would leave out a
    // change that no archive holds.
    rig.backup.OnProgress = [](TBackupFile&, const std::string& file, TPercentage, bool& go) {
        if (!file.empty()) go = false;
    };
    EXPECT_FALSE(rig.backup.Backup({dir / "data/*.dat"}, archive));
    EXPECT_TRUE(UtilSistema::HasArchiveFlag(a));
}

TEST_F(BackupFile, TheIdentityListComesFirstAndReadsBackWithTheHeader) {
    const std::string a = dir.Write("data/a.dat", "alpha"), b = dir.Write("data/b.dat", std::string(70000, 'b'));
    rig.backup.SaveFileID = true;
    rig.backup.BackupTitle = "Sauvegarde";
    rig.backup.Password = "cle secrete";
    ASSERT_TRUE(rig.backup.Backup({dir / "data/*.dat"}, archive));

    TBackupFile reader(rig.boxes);
    reader.Password = "cle secrete";
    std::vector<std::string> ids{"stale"};
    EXPECT_EQ(reader.ReadArchiveHeader(archive, &ids), "Sauvegarde");
    EXPECT_EQ(reader.FileCount(), 2);
    const std::string expected[] = {a + "\t" + std::to_string(UtilSistema::FileAge(a)) + "=5",
                                    b + "\t" + std::to_string(UtilSistema::FileAge(b)) + "=70000"};
    EXPECT_EQ(ids, std::vector<std::string>(std::begin(expected), std::end(expected)));
    // FileCount leaves the identity list out, but TotalSize includes its text: 5 + 70000 bytes of
    // data, the two lines, and two more bytes for each line, which gives the 4.
    EXPECT_EQ(reader.TotalSize(), 70005 + long(expected[0].size() + expected[1].size() + 4));

    // The list is never restored as a file; no "FID" file stays behind.
    ASSERT_TRUE(reader.Restore(archive, dir / "restored"));
    EXPECT_EQ(FolderNames(dir / "restored"), (std::vector<std::string>{"a.dat", "b.dat"}));
}

TEST_F(BackupFile, RestoreModesDecideByTheTargetsDate) {
    const std::string source = dir.Write("data/a.dat", "archived");
    SetLocalTime(source, 2020, 6, 1);
    ASSERT_TRUE(rig.backup.Backup({source}, archive));

    enum TTarget { kNewer, kOlder, kSame, kMissing };
    // One row per mode, one column per state of the target. For rmNewer and rmExistingNewer the
    // archived file must be strictly later than the target: an equal date restores nothing. The
    // two differ only where the target is missing, which rmNewer fills in and rmExistingNewer
    // leaves alone.
    const struct {
        TRestoreMode mode;
        bool restores[4];  // newer, older, same date, missing
    } cases[] = {
        {rmAll, {true, true, true, true}},
        {rmNoOverwrite, {false, false, false, true}},
        {rmNewer, {false, true, false, true}},
        {rmExisting, {true, true, true, false}},
        {rmExistingNewer, {false, true, false, false}},
    };
    for (const auto& c : cases) {
        for (int target = kNewer; target <= kMissing; ++target) {
            SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << ", target " << target);
            TTempFolder dest;
            const std::string path = dest / "a.dat";
            if (target != kMissing) {
                dest.Write("a.dat", "present");
                if (target == kNewer) SetLocalTime(path, 2021, 1, 1);
                if (target == kOlder) SetLocalTime(path, 2019, 1, 1);
                if (target == kSame) SetLocalTime(path, 2020, 6, 1);
            }
            rig.backup.RestoreMode = c.mode;
            std::vector<bool> asked;
            // The event is raised whatever the mode decides, and doRestore arrives holding that
            // decision. The handler captures path and asked by reference, so it has to be set anew
            // in each round.
            rig.backup.OnRestoreFile = [&](TBackupFile&, std::string& name, std::int32_t fa, bool& doRestore) {
                EXPECT_EQ(name, path);
                EXPECT_EQ(fa, UtilSistema::FileAge(source));
                asked.push_back(doRestore);
            };
            ASSERT_TRUE(rig.backup.Restore(archive, dest.Path()));
            EXPECT_EQ(asked, std::vector<bool>{c.restores[target]});
            const std::string expected = c.restores[target] ? "archived" : target == kMissing ? "" : "present";
            EXPECT_EQ(ReadFile(path), expected);
            if (c.restores[target]) {
                EXPECT_EQ(UtilSistema::FileAge(path), UtilSistema::FileAge(source));
            }
        }
    }
}

TEST_F(BackupFile, TheRestoreEventCanRenameOrSkipAFile) {
    dir.Write("data/a.dat", "A");
    dir.Write("data/b.dat", "B");
    ASSERT_TRUE(rig.backup.Backup({dir / "data/*.dat"}, archive));
    rig.backup.OnRestoreFile = [&](TBackupFile&, std::string& name, std::int32_t, bool& doRestore) {
        // The handler may replace name by a path outside the destination, here in a folder the
        // test has not created, and the file is then written there.
        if (name.ends_with("a.dat")) name = dir / "elsewhere/renamed.dat";
        if (name.ends_with("b.dat")) doRestore = false;
    };
    ASSERT_TRUE(rig.backup.Restore(archive, dir / "restored"));
    EXPECT_EQ(ReadFile(dir / "elsewhere/renamed.dat"), "A");
    EXPECT_FALSE(std::filesystem::exists(dir / "restored/b.dat"));
}

TEST_F(BackupFile, RestoresToTheArchivedPathsOrUnderTheDestination) {
    const std::string a = dir.Write("data/a.dat", "A"), b = dir.Write("data/sub/b.dat", "B");
    ASSERT_TRUE(rig.backup.Backup({dir / "data/*.dat /s"}, archive));
    std::filesystem::remove_all(dir / "data");

    rig.backup.RestoreFullPath = true;
    ASSERT_TRUE(rig.backup.Restore(archive, dir / "full/"));
    // The / of dir binds before the +, and a starts with a slash, so the whole archived path hangs
    // below full: /t/data/a.dat is looked for at /t/full/t/data/a.dat. The slash at the end of the
    // destination makes no difference.
    EXPECT_EQ(ReadFile(dir / "full" + a), "A");
    EXPECT_EQ(ReadFile(dir / "full" + b), "B");

    ASSERT_TRUE(rig.backup.Restore(archive, ""));
    EXPECT_EQ(ReadFile(a), "A");
    EXPECT_EQ(ReadFile(b), "B");
}

TEST_F(BackupFile, AFolderLinkInsideTheDestinationIsNeverFollowed) {
    // The archived path data/x/evil.dat restored under dest, where dest's
    // copy of data/x is a link to a folder outside: the entry is refused.
    const std::string evil = dir.Write("data/x/evil.dat", "evil");
    dir.Write("data/a.dat", "A");
    ASSERT_TRUE(rig.backup.Backup({dir / "data/*.dat /s"}, archive));
    const std::string dest = dir / "dest";
    const std::string linkFolder = dest + std::filesystem::path(evil).parent_path().string();
    std::filesystem::create_directories(std::filesystem::path(linkFolder).parent_path());
    std::filesystem::create_directories(dir / "outside");
    std::filesystem::create_directory_symlink(dir / "outside", linkFolder);

    rig.backup.RestoreFullPath = true;
    EXPECT_FALSE(rig.backup.Restore(archive, dest));
    EXPECT_EQ(rig.errors, std::vector<int>{5});
    EXPECT_TRUE(std::filesystem::is_empty(dir / "outside"));

    // A link to a file is replaced by the restored file, never written through.
    rig.errors.clear();
    // remove deletes the link itself and not the folder it points to, so outside is still there
    // for the second half.
    std::filesystem::remove(linkFolder);
    const std::string target = dest + evil;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    const std::string victim = dir.Write("outside/victim.dat", "untouched");
    std::filesystem::create_symlink(victim, target);
    ASSERT_TRUE(rig.backup.Restore(archive, dest));
    EXPECT_EQ(ReadFile(victim), "untouched");
    EXPECT_FALSE(std::filesystem::is_symlink(target));
    EXPECT_EQ(ReadFile(target), "evil");
}

TEST_F(BackupFile, AWrongPasswordFailsWithoutTouchingTheTargets) {
    const std::string noise = RandomBytes(40000, 5);
    const std::string file = dir.Write("data/a.dat", noise);
    for (const auto level : {clMax, clNone}) {
        SCOPED_TRACE(int(level));
        rig.backup.CompressionLevel = level;
        rig.backup.Password = "bon mot";
        ASSERT_TRUE(rig.backup.Backup({file}, archive));

        TTempFolder dest;
        dest.Write("a.dat", "previous");
        // The list of errors grows over the whole test; without this the second level would still
        // see the errors of the first.
        rig.errors.clear();
        rig.backup.Password = "autre mot";
        EXPECT_FALSE(rig.backup.Restore(archive, dest.Path()));
        EXPECT_EQ(rig.errors, std::vector<int>{6}) << "a wrong password is said to be a possible cause";
        EXPECT_EQ(FolderNames(dest.Path()), std::vector<std::string>{"a.dat"});
        EXPECT_EQ(ReadFile(dest / "a.dat"), "previous");

        rig.backup.Password = "";
        EXPECT_FALSE(rig.backup.Restore(archive, dest.Path()));
        EXPECT_EQ(ReadFile(dest / "a.dat"), "previous");

        rig.backup.Password = "bon mot";
        ASSERT_TRUE(rig.backup.Restore(archive, dest.Path()));
        EXPECT_EQ(ReadFile(dest / "a.dat"), noise);
    }
    // A key of one character breaks the cipher's rule of 2 to 16. This is thrown to the caller,
    // unlike the wrong password above, which ends in false and a reported error.
    rig.backup.Password = "x";
    EXPECT_THROW(rig.backup.Backup({file}, archive), Seguridad::ECipherKey);
    EXPECT_THROW(rig.backup.Restore(archive, dir / "restored"), Seguridad::ECipherKey);
}

TEST_F(BackupFile, ARestoreThatFailsHalfWayKeepsThePreviousFile) {
    const std::string noise = RandomBytes(50000, 6);
    dir.Write("data/a.dat", "first");
    dir.Write("data/b.dat", noise);
    ASSERT_TRUE(rig.backup.Backup({dir / "data/*.dat"}, archive));
    std::string bytes = ReadFile(archive);
    bytes.resize(bytes.size() - 20000);  // cut inside b's blocks
    const std::string cut = dir.Write("cut.bck", bytes);

    TTempFolder dest;
    dest.Write("b.dat", "previous b");
    EXPECT_FALSE(rig.backup.Restore(cut, dest.Path()));
    EXPECT_EQ(rig.errors, std::vector<int>{5});
    // A restore is not all or nothing: a was complete before the damage was met and stays, while b
    // keeps its old content.
    EXPECT_EQ(ReadFile(dest / "a.dat"), "first");
    EXPECT_EQ(ReadFile(dest / "b.dat"), "previous b");
    EXPECT_EQ(FolderNames(dest.Path()), (std::vector<std::string>{"a.dat", "b.dat"}));
}

TEST_F(BackupFile, ABackupThatFailsOrIsCancelledKeepsThePreviousArchive) {
    dir.Write("data/a.dat", RandomBytes(60000, 7));
    rig.backup.BackupTitle = "previous";
    ASSERT_TRUE(rig.backup.Backup({dir / "data/*.dat"}, archive));
    const std::string previous = ReadFile(archive);
    // The saved bytes are compared once, after all the failures below. The new title makes an
    // archive written by mistake differ from them.
    rig.backup.BackupTitle = "next";

    // Cancelled from the progress event.
    int calls = 0;
    rig.backup.OnProgress = [&](TBackupFile&, const std::string&, TPercentage, bool& go) {
        if (++calls == 3) go = false;
    };
    EXPECT_FALSE(rig.backup.Backup({dir / "data/*.dat"}, archive));
    rig.backup.OnProgress = nullptr;

    // The next disk refused.
    rig.backup.MaxSize = 30000;
    rig.grantDisks = false;
    EXPECT_FALSE(rig.backup.Backup({dir / "data/*.dat"}, archive));
    EXPECT_EQ(rig.disks, std::vector<int>{2});

    // The archive's folder cannot take a new file.
    rig.grantDisks = true;
    rig.backup.MaxSize = 0;
    chmod((dir / "out").c_str(), 0500);
    const bool writable = access((dir / "out").c_str(), W_OK) == 0;  // root writes anyway
    // Root may write whatever the mode says, so the check is made only where access confirms that
    // the folder is closed. The list holding just 4 also tells that neither the cancellation nor
    // the refused disk was reported as an error.
    if (!writable) {
        EXPECT_FALSE(rig.backup.Backup({dir / "data/*.dat"}, archive));
        EXPECT_EQ(rig.errors, std::vector<int>{4});
    }
    // Write permission has to come back, or the folder's content could not be deleted afterwards.
    chmod((dir / "out").c_str(), 0700);

    EXPECT_EQ(ReadFile(archive), previous);
    EXPECT_EQ(FolderNames(dir / "out"), std::vector<std::string>{"archive.bck"});
}

TEST_F(BackupFile, WithoutHandlersTheBoxesAskForDisksAndTellErrors) {
    TScriptedBoxes boxes;
    TBackupFile plain(boxes);
    dir.Write("data/a.dat", RandomBytes(40000, 8));
    plain.MaxSize = 20000;
    // Disk 2 is accepted and disk 3 refused. The 40000 random bytes plus the archive's own data do
    // not fit in two parts of 20000, hence the second question; the refusal itself shows no
    // further box.
    boxes.Answers = {true, false};
    EXPECT_FALSE(plain.Backup({dir / "data/*.dat"}, archive));
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[0].message, "Veuillez insérer le disque 2 et appuyer sur OK pour continuer.");
    EXPECT_TRUE(boxes.Shown[0].question);
    EXPECT_EQ(boxes.Shown[1].message, "Veuillez insérer le disque 3 et appuyer sur OK pour continuer.");

    boxes.Shown.clear();
    dir.Write("bad.bck", TArchiveBytes().Header().Entry("/a").Raw("XYZ").bytes);
    EXPECT_FALSE(plain.Restore(dir / "bad.bck", dir / "restored"));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].message, "Type de fichier non valide");
    EXPECT_EQ(boxes.Shown[0].kind, Avisos::mkError);
}

TEST_F(BackupFile, ProgressRunsFromZeroToOneHundred) {
    dir.Write("data/a.dat", RandomBytes(50000, 9));
    dir.Write("data/b.dat", std::string(30000, 'b'));
    for (const bool restoring : {false, true}) {
        std::vector<std::pair<std::string, int>> seen;
        rig.backup.OnProgress = [&](TBackupFile& sender, const std::string& file, TPercentage percent, bool&) {
            EXPECT_TRUE(sender.Busy());
            seen.emplace_back(file, percent);
        };
        if (restoring)
            ASSERT_TRUE(rig.backup.Restore(archive, dir / "restored"));
        else
            ASSERT_TRUE(rig.backup.Backup({dir / "data/*.dat"}, archive));
        EXPECT_FALSE(rig.backup.Busy());
        ASSERT_GE(seen.size(), 4u);
        if (!restoring) {
            EXPECT_EQ(seen.front(), (std::pair<std::string, int>{"", 0}));
        }
        EXPECT_EQ(seen.back(), (std::pair<std::string, int>{"", 100}));
        // The comparison is strict, so equal neighbours pass and only a percentage that falls back
        // fails. The last call but one must already stand at 100, before the closing call.
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(), [](auto& x, auto& y) { return x.second < y.second; }));
        EXPECT_EQ(seen[seen.size() - 2].second, 100);
    }
}

TEST(PackedFileDate, LocalTimesPackAndUnpack) {
    // Locals are destroyed in reverse order, so this object, declared before tz, runs tzset once
    // TZ has its old value again. Declared after tz, it would run too early and the C library
    // would keep the Paris rules.
    struct TRereadZone {
        ~TRereadZone() { tzset(); }
    } rereadAfterwards;  // after the zone below is put back
    TScopedEnv tz("TZ", "Europe/Paris");
    tzset();
    // The upper half holds years since 1980 from bit 25, the month from bit 21 and the day from
    // bit 16; the lower half holds hours from bit 11, minutes from bit 5 and seconds halved. 2024
    // gives 44 and 42 seconds give 21, while 59 seconds give 29 and so lose one.
    const struct {
        int year, month, day, hour, minute, second;
        std::uint32_t packed;
    } cases[] = {
        {2024, 7, 14, 15, 30, 42, (44u << 25 | 7u << 21 | 14u << 16) | (15u << 11 | 30u << 5 | 21u)},
        {1980, 1, 1, 0, 0, 0, 1u << 21 | 1u << 16},
        {2024, 1, 31, 23, 59, 59, (44u << 25 | 1u << 21 | 31u << 16) | (23u << 11 | 59u << 5 | 29u)},
        {2050, 3, 1, 8, 0, 0, (70u << 25 | 3u << 21 | 1u << 16) | (8u << 11)},
    };
    for (const auto& c : cases) {
        std::tm t{};
        t.tm_year = c.year - 1900, t.tm_mon = c.month - 1, t.tm_mday = c.day;
        t.tm_hour = c.hour, t.tm_min = c.minute, t.tm_sec = c.second, t.tm_isdst = -1;
        const std::time_t when = mktime(&t);
        EXPECT_EQ(std::uint32_t(UtilSistema::UnixTimeToFileDate(when)), c.packed) << c.year;
        std::time_t back;
        ASSERT_TRUE(UtilSistema::FileDateToUnixTime(std::int32_t(c.packed), back));
        // An odd second cannot be packed: 59 comes back as 58, one less than when.
        EXPECT_EQ(back, when - c.second % 2);
    }
    // Time 0 falls in 1970, earlier than the format can express, and becomes its first day, 1
    // January 1980.
    EXPECT_EQ(UtilSistema::UnixTimeToFileDate(0), std::int32_t(1u << 21 | 1u << 16)) << "before 1980";
    // With 2050 the year field is 70, which sets the top bit and makes the signed value negative.
    // A plain comparison of the two integers would put 2050 before 2024.
    EXPECT_TRUE(UtilSistema::FileDateBefore(std::int32_t(cases[0].packed), std::int32_t(cases[3].packed)));
    std::time_t unused;
    EXPECT_FALSE(UtilSistema::FileDateToUnixTime(std::int32_t(44u << 25 | 13u << 21 | 1u << 16), unused));
    EXPECT_FALSE(UtilSistema::FileDateToUnixTime(0, unused));
    EXPECT_EQ(UtilSistema::FileAge("/no/such/file"), UtilSistema::kNoFileDate);
}

}  // namespace
}  // namespace vesora

// Restores of crafted archives: names that try to leave the destination or
// that no file name can hold, names as long as a folder entry can be, and
// archives whose blocks inflate far beyond the sizes their header declares.
// Each crafted archive is made here, plain and enciphered, and restored by
// name only and with full paths into a destination inside a scratch tree;
// every other file of the tree must be as it was afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <map>

#include "archive_test_support.h"
#include "foundation/backup_archive.h"
#include "foundation/cipher_envelope.h"

namespace vesora {
namespace {

using namespace testing;

// One block of each piece of content, enciphered when a password is given.
std::string Body(const std::string& content, const std::string& password) {
    TArchiveBytes body;
    body.Signature();
    std::vector<std::uint8_t> payload;
    for (std::size_t at = 0; at < content.size();) {
        std::size_t consumed;
        const std::size_t size = std::min(content.size() - at, BackupArchive::kBlockSize);
        const std::int32_t n = BackupArchive::EncodeBlock(reinterpret_cast<const std::uint8_t*>(content.data() + at),
                                                          size, 9, password, payload, consumed);
        body.Int(n).Raw(std::string(payload.begin(), payload.end()));
        at += consumed;
    }
    return body.Int(0).bytes;
}

// A body of count blocks, each 16384 zero bytes deflated (and enciphered
// when a password is given: every block restarts the cipher, so all are
// alike).
std::string ZeroBlocks(int count, const std::string& password = "") {
    const std::string block = Body(std::string(BackupArchive::kBlockSize, '\0'), password);
    const std::string one = block.substr(4, block.size() - 8);
    TArchiveBytes body;
    body.Signature();
    for (int i = 0; i < count; ++i) body.Raw(one);
    return body.Int(0).bytes;
}

// Every file and folder below root except those below skip, with what can
// change about it.
std::map<std::string, std::string> Snapshot(const std::string& root, const std::string& skip) {
    std::map<std::string, std::string> seen;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = e.path();
        if (path.rfind(skip, 0) == 0) continue;
        struct stat st {};
        lstat(path.c_str(), &st);
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                           std::to_string(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode)) what += " " + ReadFile(path);
        seen[path] = what;
    }
    return seen;
}

// The process's peak resident memory since ResetPeak, in bytes.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
long StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field))) * 1024;
    return -1;
}

using HostileArchive = TArchiveFixture;

// After a restore of a.dat and b.dat into dest: both as written, or b
// refused as invalid and a alone restored.
void ExpectBothOrARefusedB(bool restored, const TTempFolder& dest, const std::string& a, const std::string& b,
                           const std::vector<int>& errors) {
    EXPECT_EQ(ReadFile(dest / "a.dat"), a);
    if (restored) {
        EXPECT_EQ(ReadFile(dest / "b.dat"), b);
    } else {
        EXPECT_EQ(errors, std::vector<int>{5});
        EXPECT_EQ(FolderNames(dest.Path()), std::vector<std::string>{"a.dat"});
    }
}

TEST_F(HostileArchive, NamesThatCouldLeaveTheDestinationWriteNothing) {
    // The destination lies two folders below the scratch tree's root, so two
    // parent steps that slipped through would land in the tree itself.
    const std::string up(std::string("..\0", 3) + "/");
    // byName: what a restore by name only makes of the name, "" when it
    // refuses it.
    struct TCase {
        std::string what, name, byName;
    };
    std::vector<TCase> cases = {
        {"parent steps", "/x/../../escaped.dat", "escaped.dat"},
        {"parent steps on a drive", "c:\\..\\..\\escaped.dat", "escaped.dat"},
        {"parent steps with a zero byte", "/" + up + up + "escaped.dat", ""},
        // Forty steps reach the root from any destination; "{tree}" stands
        // for the scratch tree's path, so an escape stays where it is seen.
        {"forty parent steps with a zero byte", "/" + [&] {
             std::string steps;
             for (int i = 0; i < 40; ++i) steps += up;
             return steps;
         }() + "{tree}/escaped.dat", ""},
        {"a parent step with a zero byte as the file name", "/x/" + up.substr(0, 3), ""},
        {"a zero byte ending the name", std::string("/x/evil.dat\0", 12), ""},
        {"a zero byte inside a folder name", std::string("/x\0y/evil.dat", 13), ""},
    };

    for (const auto& c : cases) {
        for (const std::string password : {"", "mot de passe"}) {
            for (const bool fullPath : {false, true}) {
                SCOPED_TRACE(::testing::Message() << c.what << (password.empty() ? "" : ", enciphered")
                                                  << (fullPath ? ", full paths" : ", names only"));
                TTempFolder tree;
                tree.Write("outside.dat", "outside");
                tree.Write("victim/keep.dat", "keep");
                tree.Write("dest/sibling.dat", "sibling");
                const std::string dest = tree / "dest/inner";
                std::filesystem::create_directories(dest);
                std::string name = c.name;
                if (const auto at = name.find("{tree}"); at != std::string::npos)
                    name.replace(at, 6, tree.Path().substr(1));
                const std::string path = tree.Write(
                    "evil.bck", TArchiveBytes().Header().Entry(name).Raw(Body("evil", password)).Int(0).bytes);
                const auto before = Snapshot(tree.Path(), dest);

                rig.errors.clear();
                std::vector<std::string> asked;
                rig.backup.Password = password;
                rig.backup.RestoreFullPath = fullPath;
                rig.backup.OnRestoreFile = [&](TBackupFile&, std::string& name, std::int32_t, bool&) {
                    asked.push_back(name);
                };
                if (!fullPath && !c.byName.empty()) {
                    EXPECT_TRUE(rig.backup.Restore(path, dest));
                    EXPECT_EQ(asked, std::vector<std::string>{dest + "/" + c.byName});
                    EXPECT_EQ(FolderNames(dest), std::vector<std::string>{c.byName});
                } else {
                    EXPECT_FALSE(rig.backup.Restore(path, dest));
                    EXPECT_EQ(rig.errors, std::vector<int>{5});
                    EXPECT_TRUE(asked.empty()) << "the restore event got " << asked.front();
                    EXPECT_TRUE(FolderNames(dest).empty());
                }
                EXPECT_EQ(Snapshot(tree.Path(), dest), before);
            }
        }
    }
}

TEST_F(HostileArchive, NamesUpToTheLongestAFolderHoldsComeBack) {
    // 255 bytes is the longest name a folder entry holds; the restore's and
    // the backup's temporary names must fit beside it.
    std::string accented;
    while (accented.size() < 253) accented += "é";
    const std::vector<std::string> names = {"a", std::string(242, 'b'), std::string(243, 'c'), std::string(255, 'd'),
                                            accented + "e"};
    std::map<std::string, std::string> contents;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string content = RandomBytes(1000 + 20000 * i, unsigned(i));
        dir.Write("data/" + names[i], content);
        contents[names[i]] = content;
    }
    // The archive's own name is as long, and its volumes replace its
    // extension.
    const std::string longArchive = dir / "out/" + std::string(251, 'v') + ".bck";
    for (const bool volumes : {false, true}) {
        rig.backup.MaxSize = volumes ? 40000 : 0;
        ASSERT_TRUE(rig.backup.Backup({dir / "data/*"}, longArchive));
        for (const bool fullPath : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (volumes ? "volumes" : "one file") << (fullPath ? ", full paths" : ""));
            rig.backup.RestoreFullPath = fullPath;
            TTempFolder dest;
            ASSERT_TRUE(rig.backup.Restore(longArchive, dest.Path()));
            EXPECT_TRUE(rig.errors.empty());
            const std::string folder = fullPath ? dest.Path() + dir.Path() + "/data" : dest.Path();
            std::vector<std::string> sorted = names;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(FolderNames(folder), sorted) << "no temporary file stays";
            for (const auto& name : names) EXPECT_EQ(ReadFile(folder + "/" + name), contents[name]) << name.size();
        }
    }
    const auto written = FolderNames(dir / "out");
    EXPECT_GT(written.size(), 2u) << "continuation volumes";
    for (const auto& name : written) EXPECT_EQ(name.size(), 255u) << "no temporary file stays: " << name;
}

TEST_F(HostileArchive, EveryNameAFolderHoldsComesBackOrIsNamedAsLeftOut) {
    // Any byte but "/" and the zero byte may stand in a name; a line end
    // cannot stand in a line of the identity list.
    struct TName {
        std::string name;
        bool listable;
    };
    const TName names[] = {
        {"tab\tulation.dat", true}, {"ligne\nsuite.dat", false}, {"retour\rchariot.dat", false},
        {"oblique\\inverse.dat", true}, {"\\", true}, {"ctrl\x01\x1b\x1f.dat", true},
        {"suppr\x7f.dat", true}, {"ok.dat", true},
    };
    for (const auto& n : names) dir.Write("data/" + n.name, "contenu de " + n.name);
    for (const bool ids : {false, true}) {
        for (const bool fullPath : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (ids ? "identity list" : "no list") << (fullPath ? ", full paths" : ""));
            rig.errors.clear();
            rig.backup.SaveFileID = ids;
            rig.backup.RestoreFullPath = fullPath;
            ASSERT_TRUE(rig.backup.Backup({dir / "data/*"}, archive));
            std::vector<std::string> kept, leftOut;
            for (const auto& n : names) (ids && !n.listable ? leftOut : kept).push_back(n.name);
            std::sort(kept.begin(), kept.end());
            std::vector<std::string> named = rig.backup.LeftOut();
            for (auto& path : named) path = path.substr(path.find_last_of('/') + 1);
            std::sort(named.begin(), named.end());
            std::sort(leftOut.begin(), leftOut.end());
            EXPECT_EQ(named, leftOut);
            EXPECT_EQ(rig.backup.FileCount(), int(kept.size()));
            if (ids) {
                std::vector<std::string> lines;
                rig.backup.ReadArchiveHeader(archive, &lines);
                EXPECT_EQ(lines.size(), kept.size());
            }
            TTempFolder dest;
            ASSERT_TRUE(rig.backup.Restore(archive, dest.Path()));
            const std::string folder = fullPath ? dest.Path() + dir.Path() + "/data" : dest.Path();
            EXPECT_EQ(FolderNames(folder), kept);
            for (const auto& name : kept) EXPECT_EQ(ReadFile(folder + "/" + name), "contenu de " + name);
            EXPECT_TRUE(rig.errors.empty());
        }
    }
    // Names from systems that separate folders with a backslash still do.
    const std::string old = dir.Write(
        "old.bck", TArchiveBytes().Header().File("c:\\donnees\\bd\\bdagenda.dat", "ancien").Int(0).bytes);
    rig.backup.RestoreFullPath = true;
    TTempFolder dest;
    ASSERT_TRUE(rig.backup.Restore(old, dest.Path()));
    EXPECT_EQ(ReadFile(dest / "donnees/bd/bdagenda.dat"), "ancien");
}

TEST_F(HostileArchive, TheFileListInflatesNoFurtherThanItsDeclaredSize) {
    // 16384 blocks of zeros would inflate to 256 MB of list text.
    const std::string body = ZeroBlocks(16384);
    const struct {
        const char* what;
        std::int32_t total, count;
    } cases[] = {
        {"a total of 6 bytes", 6, 1},
        {"the largest total for one file", INT_MAX, 1},
        {"a negative total", -1, 1000},
        // The largest total is what any archive from 2 GiB up declares.
        {"the largest total for 30,000 files", INT_MAX, 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path =
            dir.Write("list.bck", TArchiveBytes().Header("Bombe", c.total, c.count).Entry("FILE:LIST").Raw(body).Int(0).bytes);
        rig.errors.clear();
        std::vector<std::string> ids{"stale"};
        const long before = StatusBytes("VmRSS:");
        ResetPeakMemory();
        EXPECT_EQ(rig.backup.ReadArchiveHeader(path, &ids), "Bombe");
        // The list stops at its 16 MiB ceiling; growing to it may hold a
        // buffer and its copy (and the sanitizer keeps freed ones a while),
        // far below the 256 MB the blocks would inflate to.
        EXPECT_LT(StatusBytes("VmHWM:") - before, 64L << 20);
        EXPECT_TRUE(ids.empty());
        EXPECT_EQ(rig.errors, std::vector<int>{5});
    }
}

TEST_F(HostileArchive, ARestoreStopsOnceItsOutputPassesTheDeclaredTotal) {
    // 6000 blocks of zeros under a header that declares 6 bytes: 98 MB.
    for (const bool fullPath : {false, true}) {
        SCOPED_TRACE(fullPath ? "full paths" : "names only");
        const std::string path =
            dir.Write("bomb.bck", TArchiveBytes().Header("T", 6, 1).Entry("/bomb.dat").Raw(ZeroBlocks(6000)).Int(0).bytes);
        int blocks = 0;
        rig.errors.clear();
        rig.backup.RestoreFullPath = fullPath;
        rig.backup.OnProgress = [&](TBackupFile&, const std::string& file, TPercentage, bool&) {
            if (!file.empty()) ++blocks;
        };
        TTempFolder dest;
        const long before = StatusBytes("VmRSS:");
        ResetPeakMemory();
        EXPECT_FALSE(rig.backup.Restore(path, dest.Path()));
        EXPECT_LT(StatusBytes("VmHWM:") - before, 32L << 20);
        EXPECT_EQ(rig.errors, std::vector<int>{5});
        EXPECT_EQ(blocks, 0) << "the first block already passes 6 bytes";
        EXPECT_TRUE(FolderNames(dest.Path()).empty());
    }

    // Totals around the true one: two files of 10,000 and 20,000 bytes.
    const std::string a = RandomBytes(10000, 1), b = RandomBytes(20000, 2);
    const struct {
        std::int32_t total;
        bool restores;
    } totals[] = {{30000, true}, {INT_MAX, true}, {29999, false}, {0, false}, {-1, false}};
    for (const auto& t : totals) {
        SCOPED_TRACE(t.total);
        const std::string path = dir.Write(
            "two.bck",
            TArchiveBytes().Header("T", t.total, 2).Entry("/a.dat").Raw(Body(a, "")).Entry("/b.dat").Raw(Body(b, "")).Int(0).bytes);
        rig.errors.clear();
        rig.backup.OnProgress = nullptr;
        TTempFolder dest;
        EXPECT_EQ(rig.backup.Restore(path, dest.Path()), t.restores);
        if (t.restores) {
            EXPECT_EQ(ReadFile(dest / "b.dat"), b);
        } else {
            EXPECT_EQ(rig.errors, std::vector<int>{5});
            EXPECT_FALSE(std::filesystem::exists(dest / "b.dat"));
        }
    }
}

TEST_F(HostileArchive, EachFileStopsAtTheSizeItsIdentityLineDeclares) {
    // Under the largest total the identity list bounds each file on its own.
    const std::string a = RandomBytes(10000, 1), b = RandomBytes(20000, 2);
    const struct {
        const char* what;
        std::string list;
        bool bomb, restores;
    } cases[] = {
        {"true sizes", "/a.dat\t0=10000\r\n/b.dat\t0=20000\r\n", false, true},
        {"sizes a little larger", "/a.dat\t0=10001\r\n/b.dat\t0=20001\r\n", false, true},
        {"b one byte short", "/a.dat\t0=10000\r\n/b.dat\t0=19999\r\n", false, false},
        // 6000 blocks of zeros: 98 MB from 0.2 MB of archive.
        {"b a bomb", "/a.dat\t0=10000\r\n/b.dat\t0=20000\r\n", true, false},
        {"b not listed", "/a.dat\t0=10000\r\n", false, true},
    };
    for (const auto& c : cases) {
        for (const std::string password : {"", "mot de passe"}) {
            SCOPED_TRACE(::testing::Message() << c.what << (password.empty() ? "" : ", enciphered"));
            const std::string second = c.bomb ? ZeroBlocks(6000, password) : Body(b, password);
            const std::string path = dir.Write("listed.bck", TArchiveBytes()
                                                                 .Header("T", INT_MAX, 2)
                                                                 .Entry("FILE:LIST")
                                                                 .Raw(Body(c.list, password))
                                                                 .Entry("/a.dat")
                                                                 .Raw(Body(a, password))
                                                                 .Entry("/b.dat")
                                                                 .Raw(second)
                                                                 .Int(0)
                                                                 .bytes);
            rig.errors.clear();
            rig.backup.Password = password;
            TTempFolder dest;
            const long before = StatusBytes("VmRSS:");
            ResetPeakMemory();
            EXPECT_EQ(rig.backup.Restore(path, dest.Path()), c.restores);
            EXPECT_LT(StatusBytes("VmHWM:") - before, 32L << 20);
            ExpectBothOrARefusedB(c.restores, dest, a, b, rig.errors);
        }
    }
}

// Under the largest total, or a total no archive of its size could hold,
// every entry is still bounded: by its size in an identity list (a later
// list never raises it), else by a hundred times the archive's bytes. The
// bombs here are 0.2 MB of archive that inflate to 98 MB; a restore writes
// no more than 20 MB of them.
TEST_F(HostileArchive, EveryEntryIsBoundedWhateverTheHeaderDeclares) {
    const std::string a = RandomBytes(10000, 1), b = RandomBytes(20000, 2);
    const struct {
        const char* what;
        std::int32_t total;
        std::vector<std::string> lists;  // identity lists, in archive order, before the files
        bool bomb, restores;
    } cases[] = {
        {"the largest total, no list", INT_MAX, {}, true, false},
        {"a total just below the largest, no list", INT_MAX - 1, {}, true, false},
        {"a later list raising b", INT_MAX, {"/b.dat\t0=20000\r\n", "/a.dat\t0=10000\r\n/b.dat\t0=999999999\r\n"},
         true, false},
        {"a later list naming only a", INT_MAX, {"/b.dat\t0=20000\r\n", "/a.dat\t0=10000\r\n"}, true, false},
        {"true files, no list", INT_MAX, {}, false, true},
        {"true files, two lists", INT_MAX, {"/b.dat\t0=20000\r\n", "/a.dat\t0=10000\r\n"}, false, true},
    };
    for (const auto& c : cases) {
        for (const std::string password : {"", "mot de passe"}) {
            SCOPED_TRACE(::testing::Message() << c.what << (password.empty() ? "" : ", enciphered"));
            TArchiveBytes bytes;
            bytes.Header("T", c.total, 2);
            for (const std::string& list : c.lists) bytes.Entry("FILE:LIST").Raw(Body(list, password));
            bytes.Entry("/a.dat").Raw(Body(a, password));
            bytes.Entry("/b.dat").Raw(c.bomb ? ZeroBlocks(6000, password) : Body(b, password)).Int(0);
            const std::string path = dir.Write("bounded.bck", bytes.bytes);
            std::int64_t written = 0;
            rig.backup.OnProgress = [&](TBackupFile&, const std::string& file, TPercentage, bool&) {
                if (!file.empty()) written += std::int64_t(BackupArchive::kBlockSize);
            };
            rig.errors.clear();
            rig.backup.Password = password;
            TTempFolder dest;
            EXPECT_EQ(rig.backup.Restore(path, dest.Path()), c.restores);
            EXPECT_LE(written, std::max<std::int64_t>(16 << 20, 100 * std::int64_t(bytes.bytes.size())) +
                                   std::int64_t(BackupArchive::kBlockSize));
            ExpectBothOrARefusedB(c.restores, dest, a, b, rig.errors);
        }
    }
    rig.backup.OnProgress = nullptr;
}

// A block that does not inflate is error 6 with or without a password; under
// a password the text says that the password may be the cause.
TEST_F(HostileArchive, ABlockThatDoesNotInflateIsReportedWithItsCause) {
    const std::string content = RandomBytes(5000, 4);
    // content deflated, then three bytes after the end of its stream.
    std::string trailing;
    {
        std::vector<std::uint8_t> payload;
        std::size_t consumed;
        BackupArchive::EncodeBlock(reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), 9, "",
                                   payload, consumed);
        trailing.assign(payload.begin(), payload.end());
        trailing += "xyz";
    }
    const struct {
        const char* what;
        std::string writtenWith, readWith;
        bool trailingBytes;
        const char* text;
    } cases[] = {
        {"a wrong key", "bon mot", "autre mot", false,
         "Erreur de compression : le mot de passe ne correspond pas à cette sauvegarde, ou elle est endommagée"},
        {"trailing bytes", "", "", true, "Erreur de compression"},
        {"trailing bytes, enciphered", "bon mot", "bon mot", true,
         "Erreur de compression : le mot de passe ne correspond pas à cette sauvegarde, ou elle est endommagée"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TArchiveBytes bytes;
        bytes.Header("T", 5000, 1).Entry("/a.dat");
        if (c.trailingBytes) {
            const std::vector<std::uint8_t> payload =
                c.writtenWith.empty() ? std::vector<std::uint8_t>(trailing.begin(), trailing.end())
                                      : Seguridad::EncriptaBuffer(trailing.data(), trailing.size(), c.writtenWith);
            bytes.Signature().Int(std::int32_t(trailing.size())).Raw(std::string(payload.begin(), payload.end())).Int(0);
        } else {
            bytes.Raw(Body(content, c.writtenWith));
        }
        const std::string path = dir.Write("bad.bck", bytes.Int(0).bytes);
        rig.errors.clear();
        rig.errorTexts.clear();
        rig.backup.Password = c.readWith;
        TTempFolder dest;
        EXPECT_FALSE(rig.backup.Restore(path, dest.Path()));
        EXPECT_EQ(rig.errors, std::vector<int>{6});
        EXPECT_EQ(rig.errorTexts, std::vector<std::string>{c.text});
        EXPECT_TRUE(FolderNames(dest.Path()).empty());
    }
}

TEST_F(HostileArchive, AFileThatGrowsWhileItIsBackedUpIsArchivedAtItsListedSize) {
    // The total the header declares bounds the restore, so the backup must
    // never write more than it declared.
    const std::string first = RandomBytes(40000, 3);
    const std::string file = dir.Write("data/growing.dat", first);
    bool grown = false;
    rig.backup.OnProgress = [&](TBackupFile&, const std::string& name, TPercentage, bool&) {
        if (name.empty() || grown) return;
        std::ofstream(file, std::ios::binary | std::ios::app) << RandomBytes(50000, 4);
        grown = true;
    };
    ASSERT_TRUE(rig.backup.Backup({file}, archive));
    ASSERT_TRUE(grown);
    rig.backup.OnProgress = nullptr;
    ASSERT_TRUE(rig.backup.Restore(archive, dir / "restored"));
    EXPECT_EQ(ReadFile(dir / "restored/growing.dat"), first);
    EXPECT_EQ(rig.backup.TotalSize(), 40000);
}

}  // namespace
}  // namespace vesora

// The archive layout as it lies on disk: small golden archives, every block
// inflated by Python's zlib, continuation volumes, old "ECS" bodies, and
// damaged or hostile archives refused with the archive errors.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "archive_test_support.h"
#include "foundation/backup_archive.h"
#include "foundation/cipher_envelope.h"
#include "foundation/dos_file_date.h"

namespace vesora {
namespace {

using namespace testing;

using ArchiveLayout = TArchiveFixture;

// A pattern that matches nothing still counts as a successful backup: the archive is written with
// total and count 0 and no entries.
TEST_F(ArchiveLayout, AnArchiveOfNoFilesIsItsHeaderAndTheEndMark) {
    rig.backup.BackupTitle = "Titre";
    ASSERT_TRUE(rig.backup.Backup({dir / "missing/*.*"}, archive));
    const std::string expected = TArchiveBytes().Header("Titre", 0, 0).Int(0).bytes;
    EXPECT_EQ(ReadFile(archive), expected);
    // Four 32-bit integers take 16 bytes (title length, total, count, end mark), and the five
    // letters of "Titre" make up the rest, 21 in all.
    EXPECT_EQ(expected.size(), 16u + 5u);
}

// An empty file gets no block, so two zeros follow each other at the end: the first closes the
// body, the second closes the archive.
TEST_F(ArchiveLayout, AnEmptyFileIsItsNameDateSignatureAndEndOfBody) {
    const std::string file = dir.Write("data/empty.dat", "");
    ASSERT_TRUE(rig.backup.Backup({file}, archive));
    const std::int32_t date = UtilSistema::FileAge(file);
    EXPECT_EQ(ReadFile(archive),
              TArchiveBytes().Header("", 0, 1).Entry(file, date).Signature().Int(0).Int(0).bytes);

    // The source is removed first, so its presence afterwards can only come from the restore. An
    // empty destination sends the file back to the full path stored as its name, and its date must
    // come from the archive as well.
    std::filesystem::remove(file);
    ASSERT_TRUE(rig.backup.Restore(archive, ""));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(ReadFile(file), "");
    EXPECT_EQ(UtilSistema::FileAge(file), date);
}

// The sizes sit around the block limit: 16384 gives one block, 16385 gives 16384 + 1, and 20000
// gives 16384 + 3616. The digits that start the names match the order in which the entries are
// read back below.
TEST_F(ArchiveLayout, FilesAreCutIntoBlocksOfAtMost16384Bytes) {
    const std::string exact(16384, 'a'), over = std::string(16384, 'b') + "c";
    const std::string noise = RandomBytes(20000, 1);
    dir.Write("data/1exact.dat", exact);
    dir.Write("data/2over.dat", over);
    dir.Write("data/3noise.dat", noise);
    // The same archive path serves each level, so a pass also relies on Backup replacing the
    // archive of the pass before.
    for (const auto level : {clFastest, clNone, clDefault, clMax}) {
        rig.backup.CompressionLevel = level;
        ASSERT_TRUE(rig.backup.Backup({dir / "data/*.dat"}, archive));
        const auto parsed = ParseArchive(archive);
        ASSERT_TRUE(parsed.ok);
        EXPECT_EQ(parsed.count, 3);
        EXPECT_EQ(parsed.total, long(exact.size() + over.size() + noise.size()));
        ASSERT_EQ(parsed.entries.size(), 3u);
        const auto& e1 = parsed.entries[0];
        const auto& e2 = parsed.entries[1];
        const auto& e3 = parsed.entries[2];
        EXPECT_EQ(e1.crc, Crc32(exact));
        EXPECT_EQ(e2.crc, Crc32(over));
        EXPECT_EQ(e3.crc, Crc32(noise));
        ASSERT_EQ(e1.blocks.size(), 1u);
        ASSERT_EQ(e2.blocks.size(), 2u);
        EXPECT_EQ(e2.blocks[1].second, 1);
        // A piece is stored when its deflate output does not fit in a block:
        // a full incompressible one, and every full one at level 0.
        ASSERT_EQ(e3.blocks.size(), 2u);
        // The sign of the length tells how the payload is held: negative for stored bytes,
        // positive for a zlib stream, zero for the end of the body.
        EXPECT_EQ(e3.blocks[0].first, -16384);
        // Random bytes do not shrink, so the zlib stream is longer than its 3616 bytes of content.
        // It still fits in 16384, which is why this piece is deflated, with a positive length,
        // while the full one before it is stored.
        EXPECT_GT(e3.blocks[1].first, 3616);
        EXPECT_EQ(e3.blocks[1].second, 3616);
        // At level 0 zlib only wraps the data, so 16384 bytes of 'a' come out longer than a block
        // and are stored. At the other levels they shrink and the length is positive.
        if (level == clNone)
            EXPECT_EQ(e1.blocks[0].first, -16384);
        else
            EXPECT_GT(e1.blocks[0].first, 0);
    }
}

TEST_F(ArchiveLayout, EncipheredBlocksAreTheCipherOfTheDeflatedOrStoredPayload) {
    const std::string text(30000, 'x');
    const std::string file = dir.Write("data/a.dat", text);
    rig.backup.Password = "motdepasse";
    ASSERT_TRUE(rig.backup.Backup({file}, archive));
    const std::string bytes = ReadFile(archive);
    // Header, then name, date and the signature stay in clear.
    const std::size_t body = 12 + 4 + file.size() + 4;
    // The offset adds 12 bytes of header with an empty title (three integers), 4 for the name
    // length, the name itself, and 4 for the date. The first block length follows the signature at
    // body + 4, and its payload starts at body + 8.
    ASSERT_EQ(bytes.substr(body, 4), std::string("EC2\0", 4));
    std::vector<std::uint8_t> payload, out;
    std::int32_t n;
    // The copy avoids a misaligned read, as the offset depends on the length of the path. It takes
    // the bytes in host order, so the test expects a little-endian machine.
    std::memcpy(&n, bytes.data() + body + 4, 4);
    ASSERT_GT(n, 0);
    payload.assign(bytes.begin() + std::ptrdiff_t(body + 8), bytes.begin() + std::ptrdiff_t(body + 8 + std::size_t(n)));
    EXPECT_NE(payload[0], 0x78) << "the zlib header is enciphered";
    // The length is passed with its sign, since DecodeBlock needs it to tell a deflated payload
    // from a stored one. The 30000 bytes span two blocks, so this first one yields only the first
    // 16384.
    vesora::BackupArchive::DecodeBlock(n, payload, "motdepasse", out);
    EXPECT_EQ(std::string(out.begin(), out.end()), text.substr(0, 16384));
}

TEST_F(ArchiveLayout, VolumesEndWithAContinuationRecordOnceTheirLimitIsReached) {
    const std::string noise = RandomBytes(3000000, 2);
    const std::string file = dir.Write("data/big.dat", noise);
    rig.backup.MaxSize = 1440000;
    rig.backup.CompressionLevel = clMax;
    ASSERT_TRUE(rig.backup.Backup({file}, archive));
    // The first volume is opened without a prompt, so the requests start at disk 2.
    EXPECT_EQ(rig.disks, (std::vector<int>{2, 3}));

    const auto parsed = ParseArchive(archive, 3);
    ASSERT_TRUE(parsed.ok);
    ASSERT_EQ(parsed.volumes.size(), 3u);
    const auto& v1 = parsed.volumes[0];
    EXPECT_EQ(v1.tail, "NEXT:DISK002");
    EXPECT_EQ(v1.endOffset, v1.length) << "the record ends the volume";
    // The check before each block: the last block began below the limit, and
    // the volume had reached it when the body ended.
    const long limit = 1440000 - 16484;
    EXPECT_EQ(limit, 1423516);
    // A block that starts at 1423515 at the latest ends by 1439903, counting its 4-byte length and
    // 16384 bytes of payload. The end of body and the continuation record add 20 bytes, giving
    // 1439923, still under the 1440000 asked for.
    EXPECT_LT(v1.blockStarts.back(), limit);
    // The 16 bytes are the continuation record, a 4-byte length and the 12 characters of
    // "NEXT:DISK002"; the 4 are the zero that ends the body. What remains is the position where
    // the check stopped the blocks.
    EXPECT_GE(v1.length - 16 - 4, limit);
    EXPECT_EQ(parsed.volumes[1].tail, "NEXT:DISK003");
    // A continuation volume has no header, name or date: it opens directly with the signature of a
    // new body, whose blocks carry on the same entry. Hence the single entry expected below.
    EXPECT_EQ(ReadFile(dir / "out/archive.002").substr(0, 4), std::string("EC2\0", 4));
    EXPECT_EQ(parsed.volumes[2].tail, "end");
    ASSERT_EQ(parsed.entries.size(), 1u);
    EXPECT_EQ(parsed.entries[0].crc, Crc32(noise));

    // The rig keeps adding to its list, so the prompts of the backup are dropped before those of
    // the restore are compared.
    rig.disks.clear();
    const std::string restored = dir / "restored";
    ASSERT_TRUE(rig.backup.Restore(archive, restored));
    EXPECT_EQ(rig.disks, (std::vector<int>{2, 3}));
    EXPECT_EQ(ReadFile(restored + "/big.dat"), noise);
}

// With a size of 100 the limit is negative, so a check made before the first block of each volume
// would ask for disks without end. Volumes after the first must take one block regardless: the
// 40000 bytes go as 16384, 16384 and 7232 into volumes 2, 3 and 4.
TEST_F(ArchiveLayout, ATinyVolumeSizeStillMovesOnOneBlockPerVolume) {
    const std::string noise = RandomBytes(40000, 3);
    dir.Write("data/a.dat", noise);
    rig.backup.MaxSize = 100;
    ASSERT_TRUE(rig.backup.Backup({dir / "data/a.dat"}, archive));
    ASSERT_EQ(rig.disks, (std::vector<int>{2, 3, 4}));
    const auto parsed = ParseArchive(archive, 4);
    ASSERT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.volumes[0].blockStarts.empty()) << "the first volume is past its limit at once";
    ASSERT_TRUE(rig.backup.Restore(archive, dir / "restored"));
    EXPECT_EQ(ReadFile(dir / "restored/a.dat"), noise);
}

// The decoded lengths add up to the 25 announced in the header: 3 for "abc", 1 + 5 for the 'x' and
// its copy, and 16 for the run.
TEST_F(ArchiveLayout, OldECSBodiesDecode) {
    // A stored chunk "abc", then a compressed chunk: 'x', a copy of offset 1
    // and length 5, then a run of sixteen 'z'.
    const std::string stored("\x80" "abc", 4);
    // The explicit length keeps the zero bytes, at which a plain literal would be cut. The copy
    // overlaps its own output: from one byte back, it repeats the 'x' just written until there are
    // six.
    const std::string packed("\x01\x60\x00" "x\x00\x12\x00\x00\x00z", 10);
    // The total after the signature counts the chunks with their 4-byte lengths, here 4 + 4 + 4 +
    // 10 = 22. That total ends the body, so no zero length follows it as in an "EC2" body.
    const std::string body = TArchiveBytes()
                                 .Raw(std::string("ECS\0", 4))
                                 .Int(std::int32_t(4 + stored.size() + 4 + packed.size()))
                                 .Text(stored)
                                 .Text(packed)
                                 .bytes;
    // The zero appended here is the end mark of the archive. The stored name has a drive and
    // backslashes, and the restore must split it there to keep only bddirecc.dat.
    dir.Write("old.bck", TArchiveBytes().Header("Ancien", 25, 1).Entry("c:\\donnees\\bddirecc.dat").Raw(body).Int(0).bytes);
    ASSERT_TRUE(rig.backup.Restore(dir / "old.bck", dir / "restored"));
    EXPECT_EQ(ReadFile(dir / "restored/bddirecc.dat"), "abcxxxxxx" + std::string(16, 'z'));
    EXPECT_TRUE(rig.errors.empty());
}

TEST_F(ArchiveLayout, DamagedArchivesAreRefusedWithTheirError) {
    const std::string ecsHead = std::string("ECS\0", 4);
    // Error 5 stands for a broken layout, error 6 for a block of acceptable length whose content
    // does not inflate properly. The 16385-byte cases supply all their bytes, so the length itself
    // is what gets refused. INT_MIN is included because negating it overflows a 32-bit integer. In
    // the case of chunks past their total, 4 + 4 bytes are present for a total of 6.
    const struct {
        const char* what;
        std::string bytes;
        int error;
    } cases[] = {
        {"block longer than 16384", TArchiveBytes().Header().Entry("/a").Signature().Int(16385).Raw(std::string(16385, 'x')).bytes, 5},
        {"stored block longer than 16384", TArchiveBytes().Header().Entry("/a").Signature().Int(-16385).Raw(std::string(16385, 'x')).bytes, 5},
        {"smallest length", TArchiveBytes().Header().Entry("/a").Signature().Int(INT_MIN).bytes, 5},
        {"block past the end", TArchiveBytes().Header().Entry("/a").Signature().Int(-100).Raw("short").bytes, 5},
        {"name past the end", TArchiveBytes().Header().Int(50).Raw("/a").bytes, 5},
        {"negative name length", TArchiveBytes().Header().Int(-4).Raw("/abc").bytes, 5},
        {"huge name length", TArchiveBytes().Header().Int(INT_MAX).bytes, 5},
        {"unknown signature", TArchiveBytes().Header().Entry("/a").Raw("EC9").Int(0).Int(0).bytes, 5},
        {"no end mark", TArchiveBytes().Header().File("/a", "x").bytes, 5},
        {"continuation without digits", TArchiveBytes().Header().Text("NEXT:DISKabc").bytes, 5},
        {"continuation to volume 1", TArchiveBytes().Header().Text("NEXT:DISK001").bytes, 5},
        {"ECS copy before the start",
         TArchiveBytes().Header().Entry("/a").Raw(ecsHead).Int(10).Text(std::string("\x01\x80\x00\x00\x31", 5)).Int(0).bytes, 5},
        {"ECS chunks past their total",
         TArchiveBytes().Header().Entry("/a").Raw(ecsHead).Int(6).Text(std::string("\x80" "abc", 4)).Int(0).bytes, 5},
        {"ECS negative total", TArchiveBytes().Header().Entry("/a").Raw(ecsHead).Int(-1).Int(0).bytes, 5},
        {"block that does not inflate", TArchiveBytes().Header().Entry("/a").Signature().Int(4).Raw("junk").Int(0).Int(0).bytes, 6},
        {"block inflating past 16384",
         TArchiveBytes().Header().Entry("/a").Signature().Deflated(std::string(16385, 'q')).Int(0).Int(0).bytes, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.Write("bad.bck", c.bytes);
        // The handler appends, so errors of the previous case would otherwise spoil the
        // comparison, which also requires that a failure be reported exactly once.
        rig.errors.clear();
        // A new folder for each case means that any name found in it was left by this restore.
        TTempFolder dest;
        EXPECT_FALSE(rig.backup.Restore(path, dest.Path()));
        EXPECT_EQ(rig.errors, std::vector<int>{c.error});
        EXPECT_TRUE(FolderNames(dest.Path()).empty()) << "nothing half-restored stays";
    }
}

TEST_F(ArchiveLayout, ABlockInflatingPastItsRoomIsReportedWithOrWithoutAPassword) {
    // A wrong password makes a block that does not inflate, which the caller
    // tells from the false result; a block that inflates beyond 16384 bytes
    // is a damaged archive whatever the password.
    auto block = [](const std::string& content, const std::string& password) {
        // compress takes the room available in size and puts the length really used there, hence
        // the worst-case bound before and the resize after.
        uLongf size = compressBound(uLong(content.size()));
        std::string deflated(size, '\0');
        compress(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(content.data()),
                 uLong(content.size()));
        deflated.resize(size);
        // Enciphering comes after deflating, the order the archive uses. The length written below
        // is therefore that of the enciphered bytes, positive to mark a deflated block.
        if (!password.empty()) {
            const auto sealed = Seguridad::EncriptaBuffer(deflated.data(), deflated.size(), password);
            deflated.assign(sealed.begin(), sealed.end());
        }
        return TArchiveBytes().Int(std::int32_t(deflated.size())).Raw(deflated).bytes;
    };
    // The first content is one byte over the limit. The second is 1048576 zeros, 64 times the
    // limit, yet it deflates to about a thousandth of that, so its length field looks ordinary and
    // only inflating reveals the excess.
    for (const std::string& content : {std::string(16385, 'q'), std::string(1 << 20, '\0')}) {
        for (const std::string password : {"", "mot de passe"}) {
            SCOPED_TRACE(::testing::Message() << content.size() << " bytes" << (password.empty() ? "" : ", enciphered"));
            const std::string path = dir.Write(
                "big.bck", TArchiveBytes().Header().Entry("/a").Signature().Raw(block(content, password)).Int(0).Int(0).bytes);
            rig.errors.clear();
            // The restore gets the password that sealed the block, so error 6 here comes from the
            // size of the content and not from a wrong key.
            rig.backup.Password = password;
            TTempFolder dest;
            EXPECT_FALSE(rig.backup.Restore(path, dest.Path()));
            EXPECT_EQ(rig.errors, std::vector<int>{6});
            EXPECT_TRUE(FolderNames(dest.Path()).empty());
        }
    }
    // A block that does not inflate under the given password is error 6,
    // its text naming the password as a possible cause.
    const std::string path = dir.Write(
        "other.bck", TArchiveBytes().Header().Entry("/a").Signature().Raw(block("abc", "autre clef")).Int(0).Int(0).bytes);
    rig.errors.clear();
    // The loop above clears only the codes, so its texts are still in the rig and would break the
    // count of one below.
    rig.errorTexts.clear();
    rig.backup.Password = "mot de passe";
    EXPECT_FALSE(rig.backup.Restore(path, dir / "dest"));
    EXPECT_EQ(rig.errors, std::vector<int>{6});
    ASSERT_EQ(rig.errorTexts.size(), 1u);
    EXPECT_NE(rig.errorTexts[0].find("le mot de passe ne correspond pas"), std::string::npos);
}

TEST_F(ArchiveLayout, AVolumeThatSendsBackToItselfIsRefused) {
    // Both volumes hold this same well-formed body, so the only thing wrong is the last record of
    // volume 2, which names volume 2 again.
    const std::string body = TArchiveBytes().Signature().Stored("abc").Int(0).bytes;
    dir.Write("loop.bck", TArchiveBytes().Header().Entry("/a.dat").Raw(body).Text("NEXT:DISK002").bytes);
    dir.Write("loop.002", TArchiveBytes().Raw(body).Text("NEXT:DISK002").bytes);
    EXPECT_FALSE(rig.backup.Restore(dir / "loop.bck", dir / "restored"));
    // Disk 2 is asked for once, by the first volume. The second record is refused before another
    // prompt, and the piece already restored from both volumes is removed.
    EXPECT_EQ(rig.disks, std::vector<int>{2});
    EXPECT_EQ(rig.errors, std::vector<int>{5});
    EXPECT_TRUE(FolderNames(dir / "restored").empty());
}

TEST_F(ArchiveLayout, NamesThatWouldLeaveTheDestinationAreRefused) {
    const struct {
        const char* what;
        std::string name;
        bool fullPath;
        bool withDest;
    } cases[] = {
        {"parent steps under the destination", "/x/../../escaped.dat", true, true},
        {"parent steps on a drive", "c:\\..\\escaped.dat", true, true},
        {"only a drive", "c:\\", true, true},
        {"file name that is a parent step", "/x/..", false, true},
        {"relative name without destination", "escaped.dat", false, false},
        {"parent steps without destination", "/tmp/../escaped.dat", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The archive is complete and well formed around the name, so error 5 can only come from
        // the name.
        const std::string path = dir.Write("evil.bck", TArchiveBytes().Header().File(c.name, "evil").Int(0).bytes);
        rig.errors.clear();
        rig.backup.RestoreFullPath = c.fullPath;
        TTempFolder outer;
        // The destination lies two levels down so that an escape would still land inside the
        // temporary folder: "/x/../../escaped.dat" under a/b would resolve to a/escaped.dat, which
        // is looked for below.
        const std::string dest = outer / "a/b";
        std::filesystem::create_directories(dest);
        EXPECT_FALSE(rig.backup.Restore(path, c.withDest ? dest : ""));
        EXPECT_EQ(rig.errors, std::vector<int>{5});
        EXPECT_FALSE(std::filesystem::exists(outer / "a/escaped.dat"));
        EXPECT_FALSE(std::filesystem::exists(outer / "escaped.dat"));
        EXPECT_TRUE(FolderNames(dest).empty());
    }
    // The relative name without a destination would have been written to the working directory, so
    // that place is checked too.
    EXPECT_FALSE(std::filesystem::exists("escaped.dat"));
}

TEST_F(ArchiveLayout, AnUnreadableHeaderRaisesItsMessageAndAMissingArchiveIsFalse) {
    // The three headers are an empty file, a title announcing 5 bytes with only 2 present, and a
    // title length of -1.
    for (const std::string& bytes : {std::string(), std::string("\x05\0\0\0ab", 6), std::string("\xff\xff\xff\xff", 4)}) {
        const std::string path = dir.Write("header.bck", bytes);
        try {
            // An unreadable header is thrown as an exception instead of going through OnError,
            // which is why the list of errors must still be empty after the loop.
            rig.backup.Restore(path, dir / "restored");
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, "On ne peut pas lire à partir du fichier");
        }
    }
    // A missing archive is quieter still: Restore returns false with no exception, no recorded
    // error and no message box, so the caller has only the result to go by.
    EXPECT_FALSE(rig.backup.Restore(dir / "none.bck", dir / "restored"));
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_TRUE(rig.boxes.Shown.empty());
    EXPECT_EQ(rig.backup.ReadArchiveHeader(dir / "none.bck"), "");
}

}  // namespace
}  // namespace vesora

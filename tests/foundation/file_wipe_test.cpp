// Wiping: what each pass leaves in the file, its size kept, the pass count
// limits, cancelling between passes, and links refused.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "foundation/cursor_stack.h"
#include "foundation/file_wipe.h"
#include "platform/os/exceptions.h"
#include "temp_folder.h"

namespace vesora::FileWipe {
namespace {

using testing::ReadFile;
using testing::TTempFolder;
namespace fs = std::filesystem;

std::string Pattern(const TBlock& block) { return std::string(block.begin(), block.end()); }

// Whether contents is the random block written from some offset below
// 65,436 and then from its start again, as a pass writes it.
bool IsRandomPass(const std::string& contents, const TBlock& block) {
    // For 150,000 bytes and offset 1,000, the first piece is 64,536 bytes, then comes a whole
    // block of 65,536, then the last 19,928. Empty contents match at offset 0 with nothing to
    // compare.
    const std::string pattern = Pattern(block);
    for (std::size_t offset = 0; offset < kBlockSize - 100; ++offset) {
        const std::size_t first = std::min(kBlockSize - offset, contents.size());
        // Most wrong offsets end here, so the remaining blocks are compared only when the first
        // piece fits.
        if (contents.compare(0, first, pattern, offset, first) != 0) continue;
        bool rest = true;
        for (std::size_t at = first; rest && at < contents.size(); at += kBlockSize)
            rest = contents.compare(at, std::min(kBlockSize, contents.size() - at), pattern, 0,
                                    std::min(kBlockSize, contents.size() - at)) == 0;
        if (rest) return true;
    }
    return false;
}

TEST(FileWipe, EachPassOverwritesTheWholeFileWithItsPattern) {
    TTempFolder tmp;
    TFileWipe wiper(42);
    TBlock random;
    wiper.FillRandomBlock(random);
    ASSERT_EQ(random.size(), kBlockSize);

    // The sizes cover a file shorter than a block, one that needs more than two blocks, and an
    // empty one, which must still report its three passes.
    for (std::size_t size : {std::size_t{100}, std::size_t{150000}, std::size_t{0}}) {
        const std::string path = tmp.Write("f" + std::to_string(size), std::string(size, 'x'));
        std::vector<std::string> seen;
        const int fd = open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        // The callback runs after each pass, with passes counted from 1. It reads the file by its
        // path while the descriptor is open, so a pass must have been written out by then.
        EXPECT_TRUE(wiper.WipeStream(fd, random, 3, [&](int done, int all, bool&) {
            EXPECT_EQ(all, 3);
            EXPECT_EQ(done, static_cast<int>(seen.size()) + 1);
            seen.push_back(ReadFile(path));
        }));
        // The descriptor belongs to the caller; WipeStream leaves it open.
        close(fd);
        ASSERT_EQ(seen.size(), 3u);
        for (const std::string& contents : seen) EXPECT_EQ(contents.size(), size);
        // The order is fixed: zeros, then 0xFF bytes, then the random block.
        EXPECT_EQ(seen[0], std::string(size, '\0'));
        EXPECT_EQ(seen[1], std::string(size, '\xff'));
        EXPECT_TRUE(IsRandomPass(seen[2], random)) << size;
        EXPECT_EQ(fs::file_size(path), size);
    }
    EXPECT_EQ(UtilSistema::ScreenCursor().Depth(), 0);
}

TEST(FileWipe, PassCountsAndCancelling) {
    TTempFolder tmp;
    TFileWipe wiper(7);
    const std::string path = tmp.Write("f", std::string(1000, 'x'));
    // The number asked for is brought into the range 1 to 10: 11 gives 10, while 0 and -5 give 1.
    struct Case {
        int asked, performed;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}, {10, 10}, {11, 10}, {-5, 1}};
    for (const Case& c : cases) {
        int passes = 0;
        EXPECT_TRUE(wiper.WipeFiles({path}, c.asked, [&](int, int all, bool&) {
            ++passes;
            EXPECT_EQ(all, c.performed);
        }));
        EXPECT_EQ(passes, c.performed) << c.asked;
    }
    // Filled again, since the zeros expected next could otherwise be left from earlier passes.
    tmp.Write("f", std::string(1000, 'x'));
    EXPECT_TRUE(wiper.WipeFiles({path}, 0));
    EXPECT_EQ(ReadFile(path), std::string(1000, '\0')) << "a single pass writes zeros";

    // A cancel after the first pass stops the wipe: the file holds zeros.
    tmp.Write("f", std::string(1000, 'x'));
    const std::string second = tmp.Write("g", "untouched");
    int passes = 0;
    // The cancel ends the whole call, not just this file, so the second one is never opened for
    // wiping.
    EXPECT_FALSE(wiper.WipeFiles({path, second}, 3, [&](int, int, bool& cancel) {
        ++passes;
        cancel = true;
    }));
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(ReadFile(path), std::string(1000, '\0'));
    EXPECT_EQ(ReadFile(second), "untouched");

    // File progress: missing files skipped, a cancel there stops too.
    std::vector<int> percents;
    // Three paths make 33, 67 and 100 percent. The missing one keeps its share but is not
    // reported, so 67 never appears. Cancelling at 100 still makes the result false, although no
    // file is left.
    EXPECT_FALSE(wiper.WipeFiles({path, tmp / "missing", second}, 1, {}, [&](const std::string&, int p, bool& cancel) {
        percents.push_back(p);
        cancel = p > 50;
    }));
    EXPECT_EQ(percents, (std::vector<int>{33, 100}));
    // An empty list counts as failure.
    EXPECT_FALSE(wiper.WipeFiles({}, 3));
    EXPECT_EQ(UtilSistema::ScreenCursor().Depth(), 0);
}

TEST(FileWipe, DeletionAndRefusedLinks) {
    TTempFolder tmp;
    TFileWipe wiper;
    const std::string a = tmp.Write("a", "a"), b = tmp.Write("b", "b");
    std::vector<int> percents;
    // Here a missing file is reported too, and does not fail the call. Percentages are rounded:
    // two of three is 66.7, shown as 67.
    EXPECT_TRUE(wiper.DeleteFileList({a, tmp / "missing", b}, [&](int p, bool&) { percents.push_back(p); }));
    EXPECT_EQ(percents, (std::vector<int>{33, 67, 100}));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_FALSE(wiper.DeleteFileList({}));
    const std::string c = tmp.Write("c", "c"), d = tmp.Write("d", "d");
    // The cancel comes with the first report, so the second file must remain.
    EXPECT_FALSE(wiper.DeleteFileList({c, d}, [](int, bool& cancel) { cancel = true; }));
    EXPECT_TRUE(fs::exists(d));

    const std::string target = tmp.Write("target", "precious");
    fs::create_symlink(target, tmp / "link");
    // A link raises an exception instead of returning false, so callers need to be ready for both.
    EXPECT_THROW(wiper.WipeFiles({tmp / "link"}, 3), Exception);
    EXPECT_EQ(ReadFile(target), "precious");
    EXPECT_EQ(UtilSistema::ScreenCursor().Depth(), 0) << "the cursor is restored on failure";
}

}  // namespace
}  // namespace vesora::FileWipe

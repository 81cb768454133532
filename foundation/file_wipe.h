// Overwriting files before they are deleted, so that their data cannot be
// read back from the disk. Each pass rewrites the whole file in 64 KB blocks:
// first zeros, then 0xFF bytes, then (third pass and later) a random block;
// each pass starts at a fresh random offset inside its pattern, so no two
// passes write the same byte sequence at the same place, and is forced to the
// disk before the next. The file keeps its size.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vesora::FileWipe {

constexpr std::size_t kBlockSize = 65536;
constexpr int kMaxPasses = 10;

using TBlock = std::vector<std::uint8_t>;
// Progress callbacks; setting cancel stops the work after the current step.
using TPassProgress = std::function<void(int passesDone, int passesInAll, bool& cancel)>;
using TFileProgress = std::function<void(const std::string& file, int percentDone, bool& cancel)>;
using TDeleteProgress = std::function<void(int percentDone, bool& cancel)>;

class TFileWipe {
public:
    // The random patterns and offsets come from a generator seeded with seed.
    explicit TFileWipe(std::uint32_t seed = std::random_device{}());

    // Called after a block write that took 3 seconds or more and after each
    // pass, so the user interface can repaint.
    std::function<void()> ProcessPaintMessages;

    // Fills a block of kBlockSize bytes with the random pattern.
    void FillRandomBlock(TBlock& block);
    // Overwrites the whole file open for writing on fd, passes times (0 counts
    // as 1, more than 10 as 10). false when the callback cancelled. Raises
    // vesora::Exception when a write fails.
    bool WipeStream(int fd, const TBlock& randomBlock, int passes, const TPassProgress& passProgress = {});
    // Wipes every listed file that exists. false for an empty list, a cancel,
    // or a failure; raises vesora::Exception when a file cannot be opened or
    // written (a symbolic link is refused, so nothing outside the list is
    // touched).
    bool WipeFiles(const std::vector<std::string>& files, int passes, const TPassProgress& passProgress = {},
                   const TFileProgress& fileProgress = {});
    // Deletes every listed file; failures are skipped. false for an empty list
    // or a cancel.
    bool DeleteFileList(const std::vector<std::string>& files, const TDeleteProgress& deleteProgress = {});

private:
    std::uint32_t Random(std::uint32_t below);

    std::mt19937 random_;
};

}  // namespace vesora::FileWipe

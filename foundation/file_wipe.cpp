/*
 * Overwrites files in place with changing patterns and, as a separate step, unlinks them.
 * WipeFiles makes one random block, opens the files one by one and hands each descriptor to
 * WipeStream, which does the passes and syncs after each. Wiping deletes nothing: a caller that
 * wants both runs DeleteFileList afterwards, once WipeFiles has returned true. A cancel returns
 * false, while a failed open or write raises.
 */
#include "foundation/file_wipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "foundation/cursor_stack.h"
#include "platform/os/exceptions.h"

namespace vesora::FileWipe {
namespace {

// Offsets run from 0 to 65435, so at least 101 bytes of the pattern are left for the first write
// of a pass.
constexpr std::uint32_t kOffsetRange = kBlockSize - 100;
constexpr auto kSlowWrite = std::chrono::seconds(3);

// Halves go to the even number in the default rounding mode: 1 of 8 is 12.5 and gives 12. whole
// must not be 0, which the callers ensure by returning early on an empty list.
int Percent(std::size_t part, std::size_t whole) {
    return static_cast<int>(std::nearbyint(static_cast<double>(part) / static_cast<double>(whole) * 100.0));
}

class TFile {
public:
    explicit TFile(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC)) {
        if (fd_ < 0) throw Exception(path + " : " + std::strerror(errno));
    }
    ~TFile() { close(fd_); }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

TFileWipe::TFileWipe(std::uint32_t seed) : random_(seed) {}

std::uint32_t TFileWipe::Random(std::uint32_t below) { return std::uniform_int_distribution<std::uint32_t>(0, below - 1)(random_); }

void TFileWipe::FillRandomBlock(TBlock& block) {
    block.resize(kBlockSize);
    // 1024 is a multiple of 256, so keeping the low byte leaves the byte values equally likely.
    for (std::uint8_t& b : block) b = static_cast<std::uint8_t>(Random(1024) & 0xFF);
}

bool TFileWipe::WipeStream(int fd, const TBlock& randomBlock, int passes, const TPassProgress& passProgress) {
    UtilSistema::THourglass hourglass;
    if (randomBlock.size() != kBlockSize) throw Exception("FileWipe: the random block must hold 64 KB");
    passes = passes < 1 ? 1 : passes > kMaxPasses ? kMaxPasses : passes;
    struct stat st;
    if (fstat(fd, &st) != 0) throw Exception(std::strerror(errno));
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);

    const TBlock zeros(kBlockSize, 0x00);
    const TBlock ones(kBlockSize, 0xFF);
    const TBlock* pattern = &zeros;
    std::uint32_t previousOffset = 0;
    bool cancel = false;
    for (int pass = 0; pass < passes && !cancel; ++pass) {
        std::uint32_t offset;
        do {
            offset = Random(kOffsetRange);
        } while (offset == previousOffset);
        previousOffset = offset;

        std::uint64_t position = 0;
        while (position < size) {
            // Only the first write of a pass starts inside the pattern: with offset 40000 a
            // 100000-byte file is written as 25536, 65536 and 8928 bytes. The limit size -
            // position keeps the file from growing.
            const std::size_t length =
                static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize - offset, size - position));
            const auto started = std::chrono::steady_clock::now();
            std::size_t written = 0;
            while (written < length) {
                const ssize_t n = pwrite(fd, pattern->data() + offset + written, length - written,
                                         static_cast<off_t>(position + written));
                if (n < 0 && errno == EINTR) continue;
                // A write of 0 bytes sets no errno and would repeat without end, so it is reported
                // as EIO.
                if (n <= 0) throw Exception(std::string("FileWipe: ") + std::strerror(n < 0 ? errno : EIO));
                written += static_cast<std::size_t>(n);
            }
            position += length;
            offset = 0;
            if (std::chrono::steady_clock::now() - started >= kSlowWrite && ProcessPaintMessages) ProcessPaintMessages();
        }
        pattern = pattern == &zeros ? &ones : &randomBlock;
        // EINVAL means the descriptor does not support syncing, which is accepted; other errors
        // stop the wipe.
        if (fsync(fd) != 0 && errno != EINVAL) throw Exception(std::string("FileWipe: ") + std::strerror(errno));
        if (ProcessPaintMessages) ProcessPaintMessages();
        if (passProgress) passProgress(pass + 1, passes, cancel);
    }
    return !cancel;
}

bool TFileWipe::WipeFiles(const std::vector<std::string>& files, int passes, const TPassProgress& passProgress,
                          const TFileProgress& fileProgress) {
    if (files.empty()) return false;
    UtilSistema::THourglass hourglass;
    TBlock randomBlock;
    FillRandomBlock(randomBlock);
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat st;
        // lstat looks at a symbolic link itself, so a link gets as far as the open, where
        // O_NOFOLLOW makes it fail. A missing file is passed over without a progress call.
        if (lstat(files[i].c_str(), &st) != 0) continue;
        {
            TFile file(files[i]);
            if (!WipeStream(file.Fd(), randomBlock, passes, passProgress)) return false;
        }
        bool cancel = false;
        if (fileProgress) fileProgress(files[i], Percent(i + 1, files.size()), cancel);
        if (cancel) return false;
    }
    return true;
}

bool TFileWipe::DeleteFileList(const std::vector<std::string>& files, const TDeleteProgress& deleteProgress) {
    if (files.empty()) return false;
    UtilSistema::THourglass hourglass;
    for (std::size_t i = 0; i < files.size(); ++i) {
        unlink(files[i].c_str());
        if (ProcessPaintMessages) ProcessPaintMessages();
        bool cancel = false;
        if (deleteProgress) deleteProgress(Percent(i + 1, files.size()), cancel);
        if (cancel) return false;
    }
    return true;
}

}  // namespace vesora::FileWipe

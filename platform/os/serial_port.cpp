// The port is configured through termios2 so that every speed of the snap
// table (14400, 56000, 128000 and 256000 included) is set exactly with BOTHER;
// <termios.h> cannot be included beside it, so flushing and the queue count
// go through their ioctls too.
#include "platform/os/serial_port.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace vesora::os {
namespace {

// Drives one serial line through raw system calls: it finds the device under /dev, locks it, sets
// the line up and moves bytes. Open resolves Port with DevicePath, takes the locks and calls
// Configure, which reads the public settings, so a changed setting takes effect at the next Open.
// FHandle holds the descriptor, and FOpen turns true only once Configure has succeeded; the
// transfer methods test FOpen first. Errors they meet pass through SetLastError into FLastError,
// where they stay until TakeLastError.
constexpr std::int32_t kStandardRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,
                                           14400, 19200, 38400, 56000, 57600, 115200, 128000};
constexpr std::int32_t kFastestRate = 256000;
constexpr cc_t kXon = 17;
constexpr cc_t kXoff = 19;

}  // namespace

// Serial devices by group, each group in numeric order of its suffix.
std::vector<std::string> TComPortDriver::SerialDevices() {
    std::vector<std::string> result;
    // The order of these prefixes fixes the COM numbering: with ttyUSB0, ttyACM0 and ttyS0
    // present, COM2 is ttyACM0.
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        std::vector<std::pair<long, std::string>> group;
        std::error_code ec;
        // If /dev cannot be opened, the error code overload yields an end iterator, so the group
        // stays empty and nothing is raised.
        for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
            std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            std::string suffix = name.substr(std::strlen(prefix));
            // Digits must follow the prefix directly: ttyS4 passes, while a bare ttyS or a name
            // like ttySAC0 is left out.
            if (suffix.empty() || !std::all_of(suffix.begin(), suffix.end(), ::isdigit)) continue;
            group.emplace_back(std::stol(suffix), entry.path().string());
        }
        // Sorting on the number puts ttyS2 before ttyS10, which plain text order would reverse.
        std::sort(group.begin(), group.end());
        for (auto& [n, path] : group) result.push_back(std::move(path));
    }
    return result;
}

std::string TrimPortText(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (c != '\0') result += c;
    // Without the unsigned cast, bytes from 128 up would be negative where char is signed and
    // would be trimmed as blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t first = 0;
    while (first < result.size() && blank(result[first])) ++first;
    std::size_t last = result.size();
    while (last > first && blank(result[last - 1])) --last;
    return result.substr(first, last - first);
}

// The qualified call names this class's own Close: a derived part is already destroyed here, so
// its override could not run.
TComPortDriver::~TComPortDriver() { TComPortDriver::Close(); }

std::int32_t TComPortDriver::SnapBaud(std::int32_t requested) {
    // The table ascends, so the first rate not below the request wins: 10000 gives 14400 and 0
    // gives 110. Negative requests and those above 128000 fall through to 256000.
    for (std::int32_t rate : kStandardRates)
        if (requested <= rate && requested >= 0) return rate;
    return kFastestRate;
}

std::string TComPortDriver::DevicePath(std::string_view port) {
    if (port.size() > 3 && (port[0] == 'C' || port[0] == 'c') && (port[1] == 'O' || port[1] == 'o') &&
        (port[2] == 'M' || port[2] == 'm')) {
        std::string_view digits = port.substr(3);
        // One to three digits are a position counted from 1; COM0 or a number past the last device
        // gives an empty path, which Open reports as ENOENT. With four or more digits the name is
        // returned unchanged as a path.
        if (std::all_of(digits.begin(), digits.end(), ::isdigit) && digits.size() <= 3) {
            int n = std::stoi(std::string(digits));
            std::vector<std::string> devices = SerialDevices();
            if (n >= 1 && static_cast<std::size_t>(n) <= devices.size()) return devices[n - 1];
            return "";
        }
    }
    return std::string(port);
}

void TComPortDriver::Open() {
    if (FOpen || FHandle >= 0) Close();
    std::string path = DevicePath(Port);
    if (path.empty()) {
        SetLastError(ENOENT);
        return;
    }
    // O_NOCTTY keeps the device from becoming the controlling terminal, O_NONBLOCK keeps the open
    // from waiting for a carrier, and O_CLOEXEC keeps the descriptor out of programs started
    // later.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno);
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        // A lock held elsewhere shows up as EWOULDBLOCK, kept here as EBUSY. The code is saved
        // before close, which may change errno.
        SetLastError(errno == EWOULDBLOCK ? EBUSY : errno);
        ::close(fd);
        return;
    }
    FHandle = fd;
    // The state is built afresh, so only failures from here on count.
    FLastError = 0;
    FOpen = Configure();
    if (!FOpen) {
        ::close(FHandle);
        // Close and DeviceBaud go by FHandle, so a closed number must not stay here: the system
        // may hand it out again for another file.
        FHandle = -1;
        return;
    }
    // Drops bytes queued before the new settings applied. It has to follow the setting of FOpen,
    // since Purge refuses a closed port; a failed flush keeps its code but leaves the port open.
    Purge(true, true);
}

bool TComPortDriver::Configure() {
    struct termios2 tio {};
    if (::ioctl(FHandle, TCGETS2, &tio) != 0) {
        SetLastError(errno);
        return false;
    }
    // The flags are replaced, not merged, so echo, line editing, signal characters and newline
    // translation left by an earlier user are switched off.
    tio.c_iflag = IGNBRK;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag = CREAD | CLOCAL | BOTHER;
    switch (ByteSize) {
        case 5: tio.c_cflag |= CS5; break;
        case 6: tio.c_cflag |= CS6; break;
        case 7: tio.c_cflag |= CS7; break;
        default: tio.c_cflag |= CS8; break;
    }
    // PARENB by itself means even parity; PARODD turns it into odd.
    if (Parity == 1) tio.c_cflag |= PARENB | PARODD;
    else if (Parity == 2) tio.c_cflag |= PARENB;
    if (StopBits != 0) tio.c_cflag |= CSTOPB;
    switch (FlowControl) {
        case FlowXonXoff: tio.c_iflag |= IXON | IXOFF; break;
        case FlowNone: break;
        // Any code other than FlowXonXoff and FlowNone selects RTS/CTS, not just FlowHardware.
        default: tio.c_cflag |= CRTSCTS; break;
    }
    std::int32_t rate = SnapBaud(Baud);
    tio.c_ispeed = static_cast<speed_t>(rate);
    tio.c_ospeed = static_cast<speed_t>(rate);
    // Clears the control characters first; the start and stop characters and the read limits are
    // then set one by one.
    std::fill(std::begin(tio.c_cc), std::end(tio.c_cc), cc_t{0});
    tio.c_cc[VSTART] = kXon;
    tio.c_cc[VSTOP] = kXoff;
    // With both limits at 0 a read returns at once, possibly with 0 bytes, which ReadChar and
    // ReadCount take as nothing arrived.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::ioctl(FHandle, TCSETS2, &tio) != 0) {
        SetLastError(errno);
        return false;
    }
    return true;
}

std::int32_t TComPortDriver::DeviceBaud() const {
    if (FHandle < 0) return 0;
    struct termios2 tio {};
    // A failed query also gives 0, and its error is not kept.
    if (::ioctl(FHandle, TCGETS2, &tio) != 0) return 0;
    return static_cast<std::int32_t>(tio.c_ospeed);
}

void TComPortDriver::Close() {
    if (FHandle >= 0) {
        ::close(FHandle);  // also releases the flock
        FHandle = -1;
    }
    FOpen = false;
}

bool TComPortDriver::Purge(bool input, bool output) {
    if (!FOpen) return false;
    int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : output ? TCOFLUSH : -1;
    if (which < 0) return true;
    if (::ioctl(FHandle, TCFLSH, which) != 0) {
        SetLastError(errno);
        return false;
    }
    return true;
}

void TComPortDriver::SetLastError(std::uint32_t code) {
    if (code != 0) FLastError = code;
}

std::uint32_t TComPortDriver::TakeLastError() {
    std::uint32_t code = FLastError;
    FLastError = 0;
    return code;
}

std::int32_t TComPortDriver::InQueueCount() {
    if (!FOpen) {
        SetLastError(EBADF);
        return -1;
    }
    int count = 0;
    if (::ioctl(FHandle, FIONREAD, &count) != 0) {
        SetLastError(errno);
        return -1;
    }
    return count;
}

bool TComPortDriver::WriteBytes(const char* data, std::size_t size) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole call however many partial writes it takes; the steady clock is
    // not moved by changes of the system time.
    const auto deadline = Clock::now() + std::chrono::milliseconds(WriteDeadlineMs);
    while (size > 0) {
        ssize_t written = ::write(FHandle, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
            continue;
        }
        // EAGAIN means the output queue is full and EINTR that a signal came in; both go on to the
        // wait below, while other errors end the write.
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            SetLastError(errno);
            return false;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            SetLastError(ETIMEDOUT);
            return false;
        }
        // Waits for room in the queue, at most for the time left. When poll times out, the loop
        // tries one more write before the test above gives ETIMEDOUT.
        pollfd p{FHandle, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
            SetLastError(errno);
            return false;
        }
    }
    return true;
}

void TComPortDriver::WriteChar(char c) {
    if (FOpen) WriteBytes(&c, 1);
}

char TComPortDriver::ReadChar() {
    if (!FOpen) {
        SetLastError(EBADF);
        return '\0';
    }
    char c = '\0';
    ssize_t got = ::read(FHandle, &c, 1);
    if (got < 0 && errno != EAGAIN && errno != EINTR) {
        SetLastError(errno);
        return '\0';
    }
    // A received byte of value 0 looks the same to the caller as no byte at all.
    return got == 1 ? c : '\0';
}

void TComPortDriver::WriteText(std::string_view text) {
    if (!FOpen) return;
    while (!text.empty()) {
        // A text of 20,000 bytes goes out as 8,192, 8,192 and 3,616. The deadline starts anew in
        // each WriteBytes call, and the first failing piece stops the rest.
        std::size_t piece = std::min<std::size_t>(text.size(), BufferSize);
        if (!WriteBytes(text.data(), piece)) return;
        text.remove_prefix(piece);
    }
}

void TComPortDriver::ReadCount(std::int32_t count, std::string& text) {
    if (!FOpen || count <= 0) return;
    char buffer[BufferSize];
    ssize_t got = ::read(FHandle, buffer, static_cast<std::size_t>(std::min(count, BufferSize)));
    if (got < 0) {
        if (errno != EAGAIN && errno != EINTR) SetLastError(errno);
        return;
    }
    text.append(buffer, static_cast<std::size_t>(got));
}

void TComPortDriver::ReadAvailable(std::string& text) {
    std::string raw;
    // On a closed port the count is -1, so ReadCount leaves raw empty and text is emptied too.
    ReadCount(InQueueCount(), raw);
    text = TrimPortText(raw);
}

}  // namespace vesora::os

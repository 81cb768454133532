// The serial port over a socat pseudo-terminal pair: the far end is a plain
// descriptor the test reads and writes.
#include "platform/os/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/pty_pair.h"

namespace vesora::os {
namespace {

using namespace std::chrono_literals;

// Drives TComPortDriver at the near end of a pseudo-terminal pair while the tests write and read
// the far end directly. SetUp connects both ends but leaves the port closed, so a test can change
// Port or Baud before it calls Open. Bytes cross the pair with a delay, which is why tests wait
// for the queue to fill before they read. The rule tests need no device and check speeds, text
// trimming and names alone.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Pair.Ready()) << "socat did not make the pseudo-terminals";
        // O_NOCTTY keeps this terminal from becoming the test's controlling one, and O_NONBLOCK
        // keeps a read with nothing waiting from hanging.
        FarFd = ::open(Pair.Far.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(FarFd, 0);
        Port.Port = Pair.Near;
    }
    void TearDown() override {
        Port.Close();
        // TearDown also runs after a failed SetUp, when the descriptor may still be -1.
        if (FarFd >= 0) ::close(FarFd);
    }
    void FarWrite(const std::string& text) { ASSERT_EQ(::write(FarFd, text.data(), text.size()), ssize_t(text.size())); }
    // Everything the far end receives until `size` bytes or ten seconds.
    std::string FarRead(std::size_t size) {
        std::string got;
        auto until = std::chrono::steady_clock::now() + 10s;
        while (got.size() < size && std::chrono::steady_clock::now() < until) {
            pollfd p{FarFd, POLLIN, 0};
            // The short wait returns often enough for the ten-second limit to be checked; a
            // timeout simply goes round again.
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[4096];
            ssize_t n = ::read(FarFd, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, n);
        }
        return got;
    }
    // Running out of time is not reported here, so callers check the count or the text afterwards.
    // On a closed port the count is -1 and the whole wait passes.
    void WaitQueued(TComPortDriver& port, int count) {
        // Up to ten seconds: a loaded machine may be slow to pass bytes through
        // the pseudo-terminal; the wait ends as soon as they are there.
        for (int i = 0; i < 2000 && port.InQueueCount() < count; ++i) std::this_thread::sleep_for(5ms);
    }

    // Declared before the port, so it is destroyed after it and the terminals outlast their user.
    testing::PtyPair Pair;
    TComPortDriver Port;
    int FarFd = -1;
};

TEST(SerialPortRules, SpeedsSnapUpToTheNextStandardRate) {
    // A rate between two steps takes the higher one, as 9601 gives 14400, and anything above the
    // last step stays at 256000. Zero gives the lowest rate, but a negative number gives the
    // highest.
    struct Case {
        std::int32_t Requested, Opened;
    } cases[] = {{0, 110},       {110, 110},       {111, 300},       {600, 600},     {9601, 14400},
                 {19200, 19200}, {20000, 38400},   {38401, 56000},   {56001, 57600}, {115201, 128000},
                 {128001, 256000}, {300000, 256000}, {-5, 256000}};
    for (const Case& c : cases) EXPECT_EQ(TComPortDriver::SnapBaud(c.Requested), c.Opened) << c.Requested;
}

TEST(SerialPortRules, PortTextsAreTrimmedOfControlsAndZeros) {
    EXPECT_EQ(TrimPortText("\r\n> "), ">");
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end. Zeros between letters go too, while the inner space of the last case stays.
    EXPECT_EQ(TrimPortText(std::string("\0O\0K\r\n", 6)), "OK");
    EXPECT_EQ(TrimPortText("\r\n"), "");
    EXPECT_EQ(TrimPortText(" a b "), "a b");
}

TEST(SerialPortRules, AComNameWithoutSuchADeviceOpensNothing) {
    EXPECT_EQ(TComPortDriver::DevicePath("COM999"), "");
    EXPECT_EQ(TComPortDriver::DevicePath("/dev/pts/7"), "/dev/pts/7");
    TComPortDriver port;
    port.Port = "COM999";
    port.Open();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_NE(port.TakeLastError(), 0u);
    // Taking the error also clears it.
    EXPECT_EQ(port.TakeLastError(), 0u);
}

TEST_F(SerialPortTest, AMissingDeviceKeepsItsErrorOnce) {
    Port.Port = Pair.Dir + "/nothing";
    Port.Open();
    EXPECT_FALSE(Port.IsOpen());
    EXPECT_EQ(Port.TakeLastError(), std::uint32_t(ENOENT));
    EXPECT_EQ(Port.TakeLastError(), 0u);
    // A closed port does nothing, and its reads keep an error.
    Port.WriteText("AT\r\n");
    // A zero character also comes back when nothing is waiting, so the kept error is what marks a
    // failure.
    EXPECT_EQ(Port.ReadChar(), '\0');
    EXPECT_EQ(Port.InQueueCount(), -1);
    EXPECT_FALSE(Port.Purge(true, true));
    EXPECT_NE(Port.TakeLastError(), 0u);
}

TEST_F(SerialPortTest, OpensAtEachSpeedOfTheTable) {
    for (std::int32_t baud : {600, 14400, 19200, 20000, 56000, 128000, 300000}) {
        Port.Baud = baud;
        Port.Open();
        ASSERT_TRUE(Port.IsOpen()) << baud << " " << Port.TakeLastError();
        EXPECT_EQ(Port.DeviceBaud(), TComPortDriver::SnapBaud(baud));
        Port.Close();
        EXPECT_FALSE(Port.IsOpen());
        EXPECT_EQ(Port.DeviceBaud(), 0);
    }
}

TEST_F(SerialPortTest, TheReadOfAPromptIsTheBarePrompt) {
    Port.Open();
    ASSERT_TRUE(Port.IsOpen());
    FarWrite("\r\n> ");
    WaitQueued(Port, 4);
    EXPECT_EQ(Port.InQueueCount(), 4);
    // The old content must vanish: ReadAvailable replaces the text, whereas ReadCount adds to it.
    std::string text = "old";
    Port.ReadAvailable(text);
    EXPECT_EQ(text, ">");
    // Nothing waiting: nothing read, no error.
    Port.ReadAvailable(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(Port.ReadChar(), '\0');
    EXPECT_EQ(Port.TakeLastError(), 0u);
}

TEST_F(SerialPortTest, ReadCountTakesNoMoreThanAskedAndNothingForZero) {
    Port.Open();
    FarWrite("abcdef");
    WaitQueued(Port, 6);
    std::string text = "x";
    Port.ReadCount(0, text);
    Port.ReadCount(-1, text);
    EXPECT_EQ(text, "x");
    Port.ReadCount(2, text);
    EXPECT_EQ(text, "xab");
    EXPECT_EQ(Port.ReadChar(), 'c');
    // Six bytes less the two counted and the one character leaves three.
    EXPECT_EQ(Port.InQueueCount(), 3);
}

TEST_F(SerialPortTest, LongTextsArriveWhole) {
    Port.Open();
    for (std::size_t size : {std::size_t(300), std::size_t(20000)}) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i) text += char('A' + i % 26);
        std::string got;
        // The far end is drained on its own thread, because 20000 bytes may exceed what the
        // terminals buffer and the write could then wait for a reader.
        std::thread reader([&] { got = FarRead(size); });
        Port.WriteText(text);
        // Joined before the comparison, as the thread writes to got.
        reader.join();
        EXPECT_EQ(got, text) << size;
        EXPECT_EQ(Port.TakeLastError(), 0u);
    }
}

TEST_F(SerialPortTest, ASecondOpenerIsRefusedUntilTheFirstCloses) {
    Port.Open();
    ASSERT_TRUE(Port.IsOpen());
    TComPortDriver second;
    second.Port = Pair.Near;
    second.Open();
    EXPECT_FALSE(second.IsOpen());
    EXPECT_NE(second.TakeLastError(), 0u);
    Port.Close();
    // The same object can try again after a refusal.
    second.Open();
    EXPECT_TRUE(second.IsOpen());
}

TEST_F(SerialPortTest, OpeningAndPurgingNeverWait) {
    FarWrite("stale");
    auto start = std::chrono::steady_clock::now();
    Port.Open();
    // An open that waited for the line would never return; the bound only
    // has to tell that apart from a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    ASSERT_TRUE(Port.IsOpen());
    FarWrite("more");
    WaitQueued(Port, 4);
    EXPECT_TRUE(Port.Purge(true, false));
    EXPECT_EQ(Port.InQueueCount(), 0);
}

}  // namespace
}  // namespace vesora::os

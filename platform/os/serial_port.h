// One serial port, read and written without ever waiting for data and without
// ever raising. Every failing system call keeps its errno as the port's last
// error, which the user of the port takes (and thereby clears) with
// TakeLastError; later successful calls leave a kept code alone.
//
// The device is opened non-blocking and with CLOCAL, so that a modem without
// carrier never holds the caller; it is held exclusively (TIOCEXCL plus an
// flock on the device) for as long as the port is open. Reads return what has
// arrived; writes loop until every byte is out or the 5,000 ms write deadline
// has passed (ETIMEDOUT kept), splitting texts over the 8,192-byte buffer.
//
// Port names: "COMn" (any case) is the n-th serial device found, in the order
// /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS*, each group in numeric order; any
// other name is a device path used as given (tests pass a pseudo-terminal).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesora::os {

class TComPortDriver {
public:
    // Flow-control codes as the port's settings store them.
    static constexpr std::uint8_t FlowXonXoff = 0;
    static constexpr std::uint8_t FlowHardware = 1;
    static constexpr std::uint8_t FlowNone = 2;

    static constexpr int BufferSize = 8192;
    static constexpr int WriteDeadlineMs = 5000;

    TComPortDriver() = default;
    virtual ~TComPortDriver();
    TComPortDriver(const TComPortDriver&) = delete;
    TComPortDriver& operator=(const TComPortDriver&) = delete;

    std::string Port = "COM2";
    std::int32_t Baud = 9600;
    std::uint8_t ByteSize = 8;
    std::uint8_t Parity = 0;    // 0 none, 1 odd, 2 even (others: none)
    std::uint8_t StopBits = 0;  // 0 one, 1 one and a half (taken as two), 2 two
    std::uint8_t FlowControl = FlowHardware;

    // Opens and configures the port; IsOpen and TakeLastError tell the outcome.
    virtual void Open();
    // Closes the device when open; does nothing otherwise.
    virtual void Close();
    bool IsOpen() const { return FOpen; }

    // Discards pending input and/or output; false when closed or on failure.
    bool Purge(bool input, bool output);

    // Keeps a non-zero code; 0 leaves the kept one.
    void SetLastError(std::uint32_t code);
    // The kept code, which is reset to 0.
    std::uint32_t TakeLastError();

    // Bytes waiting to be read; -1 (error kept) when closed or on failure.
    std::int32_t InQueueCount();

    virtual void WriteChar(char c);
    // One byte, or character 0 when nothing has arrived; when closed or on a
    // failing read, character 0 with the error kept.
    virtual char ReadChar();
    // Writes the whole text (in 8,192-byte pieces) within the write deadline.
    virtual void WriteText(std::string_view text);
    // Appends up to `count` bytes (at most 8,192) that have arrived; a count of
    // 0 or less reads nothing.
    virtual void ReadCount(std::int32_t count, std::string& text);
    // Replaces `text` with everything waiting, trimmed of blanks and control
    // characters at both ends, with every character 0 removed.
    virtual void ReadAvailable(std::string& text);

    // The standard speed a requested one opens at.
    static std::int32_t SnapBaud(std::int32_t requested);
    // The device a port name stands for ("" when a "COMn" has no device).
    static std::string DevicePath(std::string_view port);
    // The serial devices present, in the order "COMn" counts them: "COMn" is
    // the n-th of them.
    static std::vector<std::string> SerialDevices();
    // The speed the open device is set to as the system reads it back; 0 when
    // closed.
    std::int32_t DeviceBaud() const;

private:
    bool Configure();
    bool WriteBytes(const char* data, std::size_t size);

    int FHandle = -1;
    bool FOpen = false;
    std::uint32_t FLastError = 0;
};

// Trims blanks and control characters (codes up to 32) from both ends of a
// text and removes every character 0: how one read of the port is handed on.
std::string TrimPortText(std::string_view text);

}  // namespace vesora::os

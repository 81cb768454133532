// A database server played by the test: a thread on 127.0.0.1 (port 0) that
// accepts connections one after the other and runs one scripted handler for
// each. Frames are taken apart and put together here with the test's own few
// lines (zlib and nettle's Blowfish called directly), never with the engine's
// codec, so a fault of the codec cannot hide itself.
#pragma once

#include <arpa/inet.h>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <nettle/blowfish.h>
#include <nettle/md5.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace vesora::testing {

// MD5 of the built-in engine signature, as every frame starts.
inline const uint8_t SignatureDigest[16] = {0x07, 0x99, 0x9d, 0x2a, 0x2f, 0xb2, 0x4b, 0xe4,
                                            0x6b, 0x76, 0x6d, 0x74, 0x54, 0x87, 0x87, 0xf7};

template <typename T>
std::string Value(T value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

inline std::string Hex(const std::vector<uint8_t>& bytes, std::size_t from = 0, std::size_t count = std::string::npos) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = from; i < bytes.size() && i - from < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

inline std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (hex[i] == ' ') {
            --i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Blowfish in CBC mode from a zero chain, whole blocks only: the wire cipher
// keyed with the MD5 digest of a password.
class TTestCipher {
public:
    explicit TTestCipher(const std::string& password) {
        uint8_t digest[16];
        md5_ctx md5;
        md5_init(&md5);
        md5_update(&md5, password.size(), reinterpret_cast<const uint8_t*>(password.data()));
        md5_digest(&md5, sizeof digest, digest);
        blowfish_set_key(&Key, sizeof digest, digest);
    }
    void Encipher(uint8_t* data, std::size_t length) const {
        uint8_t chain[8] = {};
        for (std::size_t at = 0; at + 8 <= length; at += 8) {
            for (int i = 0; i < 8; ++i) data[at + i] ^= chain[i];
            blowfish_encrypt(&Key, 8, data + at, data + at);
            std::memcpy(chain, data + at, 8);
        }
    }
    void Decipher(uint8_t* data, std::size_t length) const {
        uint8_t chain[8] = {};
        for (std::size_t at = 0; at + 8 <= length; at += 8) {
            uint8_t saved[8];
            std::memcpy(saved, data + at, 8);
            blowfish_decrypt(&Key, 8, data + at, data + at);
            for (int i = 0; i < 8; ++i) data[at + i] ^= chain[i];
            std::memcpy(chain, saved, 8);
        }
    }

private:
    blowfish_ctx Key{};
};

// One frame as it came, and its parts.
struct TWireFrame {
    std::vector<uint8_t> Raw;  // the bytes received, enciphered when the connection is
    uint16_t Code = 0;
    uint8_t Compression = 0;
    std::vector<uint8_t> Body;  // plain
    std::vector<std::string> Values;
    int Connection = 0;  // which accepted connection brought it (0, 1, ...)
};

// Values as a body: each an int32 length and its bytes.
inline std::vector<uint8_t> BodyOf(const std::vector<std::string>& values) {
    std::vector<uint8_t> body;
    for (const std::string& value : values) {
        const auto size = static_cast<int32_t>(value.size());
        body.insert(body.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
        body.insert(body.end(), value.begin(), value.end());
    }
    return body;
}

// A frame as a server writes it: plain body, no compression.
inline std::vector<uint8_t> FrameOf(uint16_t status, const std::vector<uint8_t>& body, const TTestCipher* cipher = nullptr) {
    const uint32_t total = static_cast<uint32_t>((27 + body.size() + 7) / 8 * 8);
    std::vector<uint8_t> frame(SignatureDigest, SignatureDigest + 16);
    frame.insert(frame.end(), reinterpret_cast<const uint8_t*>(&total), reinterpret_cast<const uint8_t*>(&total) + 4);
    frame.push_back(0);
    frame.insert(frame.end(), reinterpret_cast<const uint8_t*>(&status), reinterpret_cast<const uint8_t*>(&status) + 2);
    const auto length = static_cast<uint32_t>(body.size());
    frame.insert(frame.end(), reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 4);
    frame.insert(frame.end(), body.begin(), body.end());
    frame.resize(total, 0);
    if (cipher != nullptr) cipher->Encipher(frame.data() + 20, total - 20);
    return frame;
}

// A zlib stream inflated whole. The buffer grows with the output: a fixed
// buffer as large as any frame would cost each frame more time than the
// client waits for a reply on a loaded machine.
inline std::vector<uint8_t> Inflated(const std::vector<uint8_t>& packed) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw std::runtime_error("zlib");
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    std::vector<uint8_t> plain;
    int result = Z_OK;
    while (result == Z_OK && plain.size() < (64u << 20)) {
        const std::size_t produced = plain.size();
        plain.resize(produced + 65536);
        stream.next_out = plain.data() + produced;
        stream.avail_out = 65536;
        result = inflate(&stream, Z_NO_FLUSH);
        plain.resize(plain.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("bad zlib body");
    return plain;
}

// One accepted connection, driven by its script.
class TFakePeer {
public:
    TFakePeer(int handle, int number, std::vector<TWireFrame>& received, std::mutex& lock)
        : Handle(handle), Number(number), Received(received), Lock(lock) {}

    // Frames are enciphered from here on (after the connect or reconnect,
    // which travel plain).
    const TTestCipher* Cipher = nullptr;

    TWireFrame ReadFrame() {
        TWireFrame frame;
        frame.Connection = Number;
        frame.Raw = ReadBytes(20);
        uint32_t total = 0;
        std::memcpy(&total, frame.Raw.data() + 16, 4);
        if (std::memcmp(frame.Raw.data(), SignatureDigest, 16) != 0) throw std::runtime_error("bad signature");
        if (total < 32 || total % 8 != 0 || total > (64u << 20)) throw std::runtime_error("bad total length");
        const std::vector<uint8_t> rest = ReadBytes(total - 20);
        frame.Raw.insert(frame.Raw.end(), rest.begin(), rest.end());
        std::vector<uint8_t> plain = frame.Raw;
        if (Cipher != nullptr) Cipher->Decipher(plain.data() + 20, total - 20);
        frame.Compression = plain[20];
        std::memcpy(&frame.Code, plain.data() + 21, 2);
        uint32_t length = 0;
        std::memcpy(&length, plain.data() + 23, 4);
        if (length > total - 27) throw std::runtime_error("bad body length");
        frame.Body.assign(plain.begin() + 27, plain.begin() + 27 + length);
        const int level = frame.Compression < 10 ? frame.Compression : frame.Compression % 10;
        if (level != 0) frame.Body = Inflated(frame.Body);
        for (std::size_t at = 0; at + 4 <= frame.Body.size();) {
            int32_t size = 0;
            std::memcpy(&size, frame.Body.data() + at, 4);
            if (size < 0 || at + 4 + static_cast<std::size_t>(size) > frame.Body.size())
                throw std::runtime_error("value past the body");
            frame.Values.emplace_back(reinterpret_cast<const char*>(frame.Body.data() + at + 4), static_cast<std::size_t>(size));
            at += 4 + static_cast<std::size_t>(size);
        }
        std::lock_guard guard(Lock);
        Received.push_back(frame);
        return frame;
    }

    // Reads a frame and checks its code.
    TWireFrame Expect(uint16_t code) {
        TWireFrame frame = ReadFrame();
        if (frame.Code != code)
            throw std::runtime_error("expected request " + std::to_string(code) + ", got " + std::to_string(frame.Code));
        return frame;
    }

    void Send(const std::vector<uint8_t>& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(Handle, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("send failed");
            sent += static_cast<std::size_t>(n);
        }
    }

    void Reply(uint16_t status, const std::vector<std::string>& values = {}) {
        Send(FrameOf(status, BodyOf(values), Cipher));
    }

    // True when the client closed the connection (nothing more arrives).
    bool ClientClosed(int timeoutMs = 5000) {
        pollfd waiting{Handle, POLLIN, 0};
        if (::poll(&waiting, 1, timeoutMs) <= 0) return false;
        uint8_t byte = 0;
        return ::recv(Handle, &byte, 1, 0) == 0;
    }

    void Close() {
        if (Handle >= 0) ::close(Handle);
        Handle = -1;
    }

    ~TFakePeer() { Close(); }

private:
    std::vector<uint8_t> ReadBytes(std::size_t count) {
        std::vector<uint8_t> bytes(count);
        std::size_t got = 0;
        while (got < count) {
            pollfd waiting{Handle, POLLIN, 0};
            if (::poll(&waiting, 1, 10000) <= 0) throw std::runtime_error("nothing came");
            const ssize_t n = ::recv(Handle, bytes.data() + got, count - got, 0);
            if (n <= 0) throw std::runtime_error("connection closed");
            got += static_cast<std::size_t>(n);
        }
        return bytes;
    }

    int Handle;
    int Number;
    std::vector<TWireFrame>& Received;
    std::mutex& Lock;
};

class TFakeServer {
public:
    using TScript = std::function<void(TFakePeer&)>;

    explicit TFakeServer(std::vector<TScript> scripts) : Scripts(std::move(scripts)) {
        Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(Listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(Listener, 4) != 0)
            throw std::runtime_error("cannot listen");
        socklen_t size = sizeof address;
        ::getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &size);
        Port_ = ntohs(address.sin_port);
        Thread = std::thread([this] { Serve(); });
    }

    ~TFakeServer() {
        Finish();
        ::close(Listener);
    }

    int Port() const { return Port_; }

    // Waits until every script has run; what went wrong on the server side.
    std::string Finish() {
        if (Thread.joinable()) Thread.join();
        return Failure;
    }

    std::vector<TWireFrame> Received() {
        std::lock_guard guard(Lock);
        return Frames;
    }
    // The codes of every frame received, in order.
    std::vector<uint16_t> Codes() {
        std::vector<uint16_t> codes;
        for (const TWireFrame& frame : Received()) codes.push_back(frame.Code);
        return codes;
    }

private:
    void Serve() {
        for (std::size_t number = 0; number < Scripts.size(); ++number) {
            pollfd waiting{Listener, POLLIN, 0};
            if (::poll(&waiting, 1, 15000) <= 0) {
                Failure = "no connection " + std::to_string(number);
                return;
            }
            const int handle = ::accept(Listener, nullptr, nullptr);
            TFakePeer peer(handle, static_cast<int>(number), Frames, Lock);
            try {
                Scripts[number](peer);
            } catch (const std::exception& error) {
                Failure = "connection " + std::to_string(number) + ": " + error.what();
                return;
            }
        }
    }

    std::vector<TScript> Scripts;
    int Listener = -1;
    int Port_ = 0;
    std::thread Thread;
    std::mutex Lock;
    std::vector<TWireFrame> Frames;
    std::string Failure;
};

}  // namespace vesora::testing

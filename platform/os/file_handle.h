// An owned operating-system file descriptor. Closing happens once, in Close or
// in the destructor; a moved-from handle owns nothing.
#pragma once

namespace vesora {

class TFileHandle {
public:
    static constexpr int Invalid = -1;

    TFileHandle() = default;
    explicit TFileHandle(int descriptor) : Descriptor(descriptor) {}
    ~TFileHandle();

    TFileHandle(TFileHandle&& other) noexcept : Descriptor(other.Release()) {}
    TFileHandle& operator=(TFileHandle&& other) noexcept;
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

    bool IsValid() const { return Descriptor != Invalid; }
    int Get() const { return Descriptor; }

    // Closes the descriptor; false (errno set) when the system reports a
    // failure or nothing was open. The handle owns nothing afterwards.
    bool Close();
    // Gives up ownership without closing.
    int Release();

private:
    int Descriptor = Invalid;
};

}  // namespace vesora

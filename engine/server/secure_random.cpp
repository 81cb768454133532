/*
 * Draws random bytes, non-zero numbers and passwords from the kernel; the latter two are built on
 * SecureRandomBytes and pass its exception on.
 */
#include "engine/server/secure_random.h"

#include <sys/random.h>
#include <cerrno>
#include <cstring>

#include "platform/os/exceptions.h"

namespace vesora {

void SecureRandomBytes(void* buffer, std::size_t count) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    // getrandom may deliver fewer bytes than asked, so the loop goes on from where it stopped.
    while (count > 0) {
        const ssize_t got = ::getrandom(bytes, count, 0);
        if (got < 0) {
            // A signal interrupted the call before it delivered anything, so it is simply
            // repeated.
            if (errno == EINTR) continue;
            throw EDatabaseError(std::string("No random numbers from the system: ") + std::strerror(errno));
        }
        bytes += got;
        count -= static_cast<std::size_t>(got);
    }
}

uint32_t SecureRandomNonZero32() {
    uint32_t value = 0;
    while (value == 0)
        SecureRandomBytes(&value, sizeof value);
    return value;
}

std::string SecureRandomPassword(std::size_t length) {
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Leaves out the terminating null, giving 62.
    constexpr unsigned AlphabetSize = sizeof Alphabet - 1;
    // Bytes at or above the largest multiple of the alphabet's size are
    // drawn again, so that every character is equally likely.
    constexpr unsigned Limit = 256 - 256 % AlphabetSize;
    std::string password;
    while (password.size() < length) {
        uint8_t byte = 0;
        SecureRandomBytes(&byte, 1);
        // Limit is 256 - 8 = 248: byte 247 gives index 61, the "9", while 248 is dropped.
        if (byte < Limit) password += Alphabet[byte % AlphabetSize];
    }
    return password;
}

}  // namespace vesora

// Random values that must not be guessed: the first administrator password of
// a new server and the session handles given to clients. They come from the
// kernel's cryptographic generator (getrandom), never from the process's
// pseudo-random generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesora {

// Fills the buffer; raises EDatabaseError when the system cannot deliver.
void SecureRandomBytes(void* buffer, std::size_t count);

// A random 32-bit value other than 0.
uint32_t SecureRandomNonZero32();

// A password of `length` letters and digits, each drawn uniformly.
std::string SecureRandomPassword(std::size_t length);

}  // namespace vesora

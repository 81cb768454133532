// Values read from and written into byte buffers of table files, records and
// wire blocks, at any address: the bytes are copied, never read in place, so
// an offset that is not a multiple of the value's size is as good as any.
// Every file of the engine is little-endian, as the machines it runs on.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vesora {

template <typename T>
T LoadAt(const uint8_t* at) {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void StoreAt(uint8_t* at, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(at, &value, sizeof value);
}

}  // namespace vesora

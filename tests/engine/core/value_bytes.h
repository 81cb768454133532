// Values as the bytes a record or value buffer holds them, for tests that
// build buffers and read them back.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/numeric.h"

namespace vesora::testing {

using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes Raw(T value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// The value of type T at the start of the bytes.
template <typename T>
T As(const Bytes& bytes) {
    T value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// A text with its terminating zero.
inline Bytes Text(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// The text up to the first zero byte.
inline std::string TextOf(const Bytes& bytes) {
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    return std::string(text, strnlen(text, bytes.size()));
}

// The packed decimal of a currency value with the given decimals.
inline Bytes Bcd(int64_t currency, uint8_t scale) {
    vdblb::TBcd bcd;
    if (!vdblb::CurrencyToBcd(scale, bcd, currency)) return {};
    return Raw(bcd);
}

}  // namespace vesora::testing

// The field types of packed records that are written to disk byte for byte:
// every type is an array of bytes (alignment 1, no padding), so a record made
// of them has exactly the layout its fields list, whatever the compiler. Values
// are little-endian and are read and written through accessors; a record is
// loaded and saved by copying its bytes.
//
// Texts are length-prefixed: one length byte, then N bytes of UTF-8. A length
// byte above N (a damaged file) reads as N, and a read never ends inside a
// character. Setting a text cuts it to N bytes on a character boundary; a
// path is never cut: a path that does not fit is refused with EPathTooLong.
//
// A record declares its fields once, in a list of (offset, type, name); the
// same list gives the members and a constexpr table that the build checks to
// tile the record exactly (see VESORA_PACKED_RECORD_CHECK): a field at the
// wrong offset, a gap or an overlap fails the build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/os/exceptions.h"

namespace vesora {

// A path longer than the record's field can hold.
class EPathTooLong : public Exception {
public:
    using Exception::Exception;
};

namespace packed {

// A little-endian integer of sizeof(T) bytes.
template <class T>
class Int {
    static_assert(std::is_integral_v<T>);

public:
    Int() = default;
    Int(T value) { Set(value); }  // NOLINT: a field is assigned like its value
    T Get() const {
        std::make_unsigned_t<T> v = 0;
        for (std::size_t i = sizeof(T); i-- > 0;)
            v = static_cast<decltype(v)>((v << 8) | bytes_[i]);
        return static_cast<T>(v);
    }
    void Set(T value) {
        auto v = static_cast<std::make_unsigned_t<T>>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes_[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    operator T() const { return Get(); }  // NOLINT
    Int& operator=(T value) {
        Set(value);
        return *this;
    }

private:
    std::uint8_t bytes_[sizeof(T)]{};
};

using U8 = Int<std::uint8_t>;
using I16 = Int<std::int16_t>;
using U16 = Int<std::uint16_t>;
using I32 = Int<std::int32_t>;
// A 32-bit set: bit i for item i.
using Set32 = Int<std::uint32_t>;
// A colour value 0x00BBGGRR.
using Color = Int<std::uint32_t>;

// One byte read as a truth value (any non-zero byte is true); written as 1 or
// 0. Raw gives the byte itself, for markers written as 255.
class Bool {
public:
    Bool() = default;
    Bool(bool value) : byte_(value ? 1 : 0) {}    // NOLINT
    operator bool() const { return byte_ != 0; }  // NOLINT
    Bool& operator=(bool value) {
        byte_ = value ? 1 : 0;
        return *this;
    }
    std::uint8_t Raw() const { return byte_; }
    void SetRaw(std::uint8_t value) { byte_ = value; }

private:
    std::uint8_t byte_ = 0;
};

// One character byte.
class Char {
public:
    Char() = default;
    operator char() const { return static_cast<char>(byte_); }  // NOLINT
    Char& operator=(char value) {
        byte_ = static_cast<std::uint8_t>(value);
        return *this;
    }

private:
    std::uint8_t byte_ = 0;
};

// A little-endian IEEE double; date-times count days since 30 December 1899.
class F64 {
public:
    F64() = default;
    F64(double value) { Set(value); }  // NOLINT
    double Get() const {
        std::uint64_t bits = 0;
        for (std::size_t i = 8; i-- > 0;)
            bits = (bits << 8) | bytes_[i];
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    void Set(double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (std::size_t i = 0; i < 8; ++i)
            bytes_[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    operator double() const { return Get(); }  // NOLINT
    F64& operator=(double value) {
        Set(value);
        return *this;
    }

private:
    std::uint8_t bytes_[8]{};
};

// The longest prefix of bytes that does not end inside a UTF-8 character.
std::size_t WholeCharacterPrefix(const char* bytes, std::size_t length);
// The longest prefix of text within limit bytes that ends on a character
// boundary.
std::size_t CutAtCharacter(std::string_view text, std::size_t limit);

// A length-prefixed text of at most N bytes.
template <std::size_t N>
class Str {
    static_assert(N >= 1 && N <= 255);

public:
    static constexpr std::size_t Capacity = N;

    // The stored text: the length byte clamped to N, a character cut at the
    // end dropped.
    std::string Get() const {
        const std::size_t length = StoredLength();
        return std::string(chars_, WholeCharacterPrefix(chars_, length));
    }
    // Stores text cut to N bytes on a character boundary. Bytes after the
    // text keep what they held.
    void Set(std::string_view text) { SetBytes(text.substr(0, CutAtCharacter(text, N))); }
    // The stored bytes as they are (length clamped to N), for fields that hold
    // enciphered bytes rather than text.
    std::string GetBytes() const { return std::string(chars_, StoredLength()); }
    // Stores bytes as they are; at most N of them.
    void SetBytes(std::string_view bytes) {
        const std::size_t length = bytes.size() < N ? bytes.size() : N;
        length_ = static_cast<std::uint8_t>(length);
        std::memcpy(chars_, bytes.data(), length);
    }
    bool Empty() const { return length_ == 0; }
    Str& operator=(std::string_view text) {
        Set(text);
        return *this;
    }

private:
    std::size_t StoredLength() const { return length_ < N ? length_ : N; }

    std::uint8_t length_ = 0;
    char chars_[N]{};
};

// The French message of EPathTooLong.
std::string TooLongMessage(std::string_view path, std::size_t capacity);

// A length-prefixed path of at most N bytes. Set refuses a longer path with
// EPathTooLong, leaving the stored one as it was: a cut path names another
// file.
template <std::size_t N>
class Path : public Str<N> {
public:
    void Set(std::string_view path) {
        if (path.size() > N) throw EPathTooLong(TooLongMessage(path, N));
        Str<N>::SetBytes(path);
    }
    Path& operator=(std::string_view path) {
        Set(path);
        return *this;
    }
};

template <std::size_t N>
using Bytes = std::array<std::uint8_t, N>;
template <std::size_t N>
using Bools = std::array<Bool, N>;
template <std::size_t N>
using I16s = std::array<I16, N>;

// One entry of a record's field table: where the list puts the field, how
// big its type is, and where the compiler put it.
struct TFieldExtent {
    const char* Name;
    std::size_t Offset;
    std::size_t Size;
    std::size_t ActualOffset;
};

// Called only when a check fails; not being constexpr, it stops the build at
// the field named in the error.
inline void FieldDoesNotTile(const char*) {}

// true when the fields lie at their listed offsets and follow each other
// without gap or overlap from 0 to total.
template <std::size_t Count>
consteval bool TilesExactly(const std::array<TFieldExtent, Count>& fields, std::size_t total) {
    std::size_t next = 0;
    for (const TFieldExtent& f : fields) {
        if (f.Offset != next || f.ActualOffset != f.Offset) {
            FieldDoesNotTile(f.Name);
            return false;
        }
        next = f.Offset + f.Size;
    }
    if (next != total) FieldDoesNotTile("(the record's end)");
    return next == total;
}

}  // namespace packed
}  // namespace vesora

// Members of a packed record from its field list.
#define VESORA_PACKED_MEMBER(Record, offset, type, name) type name;
// The field table of a packed record from its field list.
#define VESORA_PACKED_EXTENT(Record, offset, type, name) \
    ::vesora::packed::TFieldExtent{#name, offset, sizeof(type), offsetof(Record, name)},

// Checks at build time that Record, declared from FIELDS, is exactly Size
// bytes of byte-aligned fields at the offsets its list gives.
#define VESORA_PACKED_RECORD_CHECK(Record, Size, FIELDS)                                      \
    static_assert(sizeof(Record) == (Size));                                                  \
    static_assert(alignof(Record) == 1);                                                      \
    static_assert(std::is_trivially_copyable_v<Record> && std::is_standard_layout_v<Record>); \
    static_assert(::vesora::packed::TilesExactly(                                             \
        std::to_array<::vesora::packed::TFieldExtent>({FIELDS(VESORA_PACKED_EXTENT, Record)}), (Size)))

// A set of the values of a small enumeration, kept in one 64-bit word: the
// option sets, attribute sets and state sets of the data-access classes.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace vesora {

template <typename E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> values) {
        for (E v : values) Bits |= Bit(v);
    }

    constexpr bool Contains(E v) const { return (Bits & Bit(v)) != 0; }
    constexpr bool Empty() const { return Bits == 0; }
    constexpr TSet& Include(E v) { Bits |= Bit(v); return *this; }
    constexpr TSet& Exclude(E v) { Bits &= ~Bit(v); return *this; }

    constexpr TSet operator+(TSet o) const { TSet r; r.Bits = Bits | o.Bits; return r; }
    constexpr TSet operator-(TSet o) const { TSet r; r.Bits = Bits & ~o.Bits; return r; }
    constexpr TSet operator*(TSet o) const { TSet r; r.Bits = Bits & o.Bits; return r; }
    constexpr TSet& operator+=(TSet o) { Bits |= o.Bits; return *this; }
    constexpr TSet& operator-=(TSet o) { Bits &= ~o.Bits; return *this; }
    constexpr bool operator==(const TSet&) const = default;

    constexpr std::uint64_t Raw() const { return Bits; }

private:
    static constexpr std::uint64_t Bit(E v) { return std::uint64_t{1} << static_cast<unsigned>(v); }
    std::uint64_t Bits = 0;
};

}  // namespace vesora

// Record hashes held in memory, for the statements that keep one row of
// each: DISTINCT and UNION. A set past HashedRowLimit digests gives way to
// the result table's index on the record hash.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/digest.h"

namespace vesora {

// Rows whose record hashes a statement keeps in memory at most (up to 64
// bytes each, 32 MB).
inline constexpr int64_t HashedRowLimit = (int64_t{32} << 20) / 64;

// Record hashes in one array, found by linear probing: 16 bytes a slot and
// about one cache miss a lookup. The array has twice the slots of the
// digests it was made for, not the next power of two, which would take up
// to twice that again: a digest's first eight bytes, spread over the slots
// by a multiply, pick its first slot. The all-zero digest marks a free
// slot, so a row whose hash is zero is remembered apart.
class TDigestSet {
public:
    explicit TDigestSet(std::size_t expected) { Rehash(expected); }

    // True when the digest was not in the set yet.
    bool Insert(const TDigest& digest) {
        if (digest == TDigest{}) {
            if (HasZero) return false;
            HasZero = true;
            ++Count;
            return true;
        }
        if ((Count + 1) * 2 > Slots.size()) Rehash(Count + 1);
        if (!Place(digest)) return false;
        ++Count;
        return true;
    }

    // Digests held.
    std::size_t Size() const { return Count; }

    // Forgets every digest and gives the memory back.
    void Release() {
        std::vector<TDigest>().swap(Slots);
        Count = 0;
        HasZero = false;
    }

private:
    std::size_t Start(const TDigest& digest) const {
        uint64_t value = 0;
        std::memcpy(&value, digest.data(), sizeof value);  // an MD5 digest: any eight bytes spread well
        return static_cast<std::size_t>((static_cast<unsigned __int128>(value) * Slots.size()) >> 64);
    }

    // The digest put in its slot; false when it was there already.
    bool Place(const TDigest& digest) {
        for (std::size_t slot = Start(digest);; slot = slot + 1 == Slots.size() ? 0 : slot + 1) {
            if (Slots[slot] == digest) return false;
            if (Slots[slot] == TDigest{}) {
                Slots[slot] = digest;
                return true;
            }
        }
    }

    // Room for at least twice the digests given; a set that outgrows its
    // room at least doubles it, so that the digests are placed again only
    // a few times.
    void Rehash(std::size_t digests) {
        const std::size_t size = std::max({std::size_t{16}, digests * 2, 2 * Slots.size()});
        std::vector<TDigest> old(size);
        old.swap(Slots);
        for (const TDigest& digest : old)
            if (digest != TDigest{}) Place(digest);
    }

    std::vector<TDigest> Slots;
    std::size_t Count = 0;
    bool HasZero = false;
};

}  // namespace vesora

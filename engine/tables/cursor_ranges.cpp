// Ranges: the bounds of a cursor's view within its active index, their
// record numbers from the subtree counts, and the keys that turn a
// comparison on the index's first field into such bounds.
//
// A text has no computable successor under a collation (several texts
// collate alike, and between two texts there are always others), so the key
// after (before) a text value is the first (last) key of the index above
// (below) it, found by a search; bounds are completed with the fill bytes
// that sort below and above every text.
#include <algorithm>
#include <cstring>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/expression/expression_codes.h"
#include "engine/tables/cursor_backend.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

constexpr int32_t MaxRangeRestarts = 1000;

}  // namespace

// --- Setting and resetting ----------------------------------------------------------------------------

void TDataCursor::SetRange(bool givenAsKeys, const uint8_t* start, int32_t startFields, const uint8_t* end,
                           int32_t endFields) {
    Backend_->SetRange(givenAsKeys, start, startFields, end, endFields);
}

void TDataCursor::ResetRange() { Backend_->ResetRange(); }

// Bound keys of a local range: the key (or the record's key) completed after
// its fields with the lowest or highest fill; none gives the all-zero key.
void TDataCursor::MakeRangeBound(bool givenAsKey, const uint8_t* source, int32_t fields, bool upper,
                                 std::array<uint8_t, MaxKeySize>& bound) const {
    bound.fill(0);
    if (source == nullptr) return;
    const int32_t keySize = GetKeySize();
    std::array<uint8_t, MaxKeySize> key{};
    if (givenAsKey)
        std::memcpy(key.data(), source, static_cast<std::size_t>(keySize));
    else
        BuildKey(source, key.data());
    const int32_t keyFields = ActiveKeys.FieldCount();
    if ((fields > 0 && fields < keyFields) || !ActiveKeys.Unique()) {
        const int32_t length = ActiveKeys.FieldsLength(fields > 0 ? fields : keyFields);
        if (upper)
            FillMaxKeyFrom(key.data(), length);
        else
            FillMinKeyFrom(key.data(), length);
    }
    std::memcpy(bound.data(), key.data(), static_cast<std::size_t>(keySize));
}

void TDataCursor::ClearRange() {
    RangeActive = false;
    RangeStartKey.fill(0);
    RangeEndKey.fill(0);
    RangeFirst = 1;
    RangeLast = Table_ != nullptr && !Remote_ ? Table_->GetRecordCount() : 0;
}

// --- Bounds -------------------------------------------------------------------------------------------------

void TDataCursor::ComputeRangeBounds() {
    if (IndexNumber == NoIndex || !RangeActive || Filtered) {
        RangeFirst = 1;
        RangeLast = Table_->GetRecordCount();
        return;
    }
    const int32_t keySize = GetKeySize();
    if (CompareKeys(RangeStartKey.data(), RangeEndKey.data(), keySize) > 0) {
        RangeFirst = 0;
        return;
    }
    for (int32_t attempt = 0; attempt < MaxRangeRestarts; ++attempt) {
        int32_t first = 0;
        int32_t last = 0;
        if (!RangeBound(false, first) || !RangeBound(true, last)) continue;
        RangeFirst = first;
        RangeLast = last;
        return;
    }
    Table_->RaiseTableError(VDB_INDEXCORRUPT);
}

// The sequence number of the first (last) key inside the lower (upper)
// bound; 0 when there is none. False when the table changed under the search.
bool TDataCursor::RangeBound(bool upper, int32_t& sequence) {
    return BoundSequence(upper ? RangeEndKey.data() : RangeStartKey.data(), upper, sequence);
}

bool TDataCursor::BoundSequence(const uint8_t* bound, bool upper, int32_t& sequence) {
    sequence = 0;
    const int32_t keySize = GetKeySize();
    TLeafSpot spot;
    if (!SeekLeaf(upper ? TSeek::UpperBound : TSeek::LowerBound, bound, keySize, *ScratchPage_, spot)) return false;
    if (spot.Entry == 0) return true;
    TPage& leaf = *ScratchPage_;
    const int outside = CompareKeys(leaf.GetEntryKey(spot.Entry), bound, keySize);
    if (upper ? outside <= 0 : outside >= 0) {
        sequence = spot.Sequence;
        return true;
    }
    // Every key of this leaf lies outside: the neighbour's first (last) key.
    const int32_t neighbour = upper ? leaf.GetPriorPage() : leaf.GetNextPage();
    if (neighbour == 0) return true;
    TPage* page = nullptr;
    if (!GetIndexPage(IndexNumber, neighbour, page)) return false;
    const bool usable = page->IsLeaf() && page->GetCount() > 0;
    bool inside = false;
    if (usable) {
        const uint8_t* key = page->GetEntryKey(upper ? page->GetCount() : 1);
        inside = upper ? CompareKeys(key, bound, keySize) <= 0 : CompareKeys(key, bound, keySize) >= 0;
    }
    ReleaseIndexPage(page);
    if (!usable) return false;
    if (inside) sequence = spot.Sequence + (upper ? -1 : 1);
    return true;
}

// --- Fills and extreme keys ------------------------------------------------------------------------------

void TDataCursor::FillMinKeyFrom(uint8_t* key, int32_t length) const { ActiveKeys.FillMin(key, length); }

void TDataCursor::FillMaxKeyFrom(uint8_t* key, int32_t length) const { ActiveKeys.FillMax(key, length); }

void TDataCursor::MakeMinKey(uint8_t* key) const { ActiveKeys.MakeMin(key); }

void TDataCursor::MakeMaxKey(uint8_t* key) const { ActiveKeys.MakeMax(key); }

// --- Keys after and before a value -------------------------------------------------------------------------

void TDataCursor::KeyAfter(uint8_t* key, int32_t length, bool textField) {
    if (textField) {
        NeighbourKey(key, length, true);
        return;
    }
    StepKeyBytes(key, length, true);
}

void TDataCursor::KeyBefore(uint8_t* key, int32_t length, bool textField) {
    if (textField) {
        NeighbourKey(key, length, false);
        return;
    }
    StepKeyBytes(key, length, false);
}

// The null byte and `length` value bytes of the first key field, advanced
// (or moved back) by one step in index order; a carry out of the null byte
// gives the extreme value of the whole field.
void TDataCursor::StepKeyBytes(uint8_t* key, int32_t length, bool after) const {
    const bool descending = ActiveKeys.FieldCount() > 0 && ActiveKeys.Field(0).Descending;
    const bool up = after != descending;
    for (int32_t p = length; p >= 0; --p) {
        if (up ? key[p] != 0xFF : key[p] != 0x00) {
            key[p] = static_cast<uint8_t>(up ? key[p] + 1 : key[p] - 1);
            return;
        }
        key[p] = up ? 0x00 : 0xFF;
    }
    std::memset(key, up ? 0xFF : 0x00, static_cast<std::size_t>(length) + 1);
}

// The first key above (after) or the last key below the key over its
// length, from the index itself; the extreme key when there is none.
void TDataCursor::NeighbourKey(uint8_t* key, int32_t length, bool after) {
    const int32_t keySize = GetKeySize();
    // The bound past every key that equals this one over the length: then a
    // search over whole keys finds the neighbour.
    std::array<uint8_t, MaxKeySize> bound{};
    std::memcpy(bound.data(), key, static_cast<std::size_t>(keySize));
    if (after)
        FillMaxKeyFrom(bound.data(), length);
    else
        FillMinKeyFrom(bound.data(), length);
    for (int32_t attempt = 0; attempt < MaxRangeRestarts; ++attempt) {
        TLeafSpot spot;
        if (!SeekLeaf(after ? TSeek::UpperBound : TSeek::LowerBound, bound.data(), keySize, *ScratchPage_, spot))
            continue;
        TPage& leaf = *ScratchPage_;
        int32_t entry = spot.Entry;
        if (entry != 0) {
            const int result = CompareKeys(leaf.GetEntryKey(entry), bound.data(), keySize);
            const bool beyond = after ? result > 0 : result < 0;
            if (!beyond) entry += after ? 1 : -1;
            if (entry < 1 || entry > leaf.GetCount()) {
                const int32_t neighbour = after ? leaf.GetNextPage() : leaf.GetPriorPage();
                entry = 0;
                if (neighbour != 0) {
                    TPage* page = nullptr;
                    if (!GetIndexPage(IndexNumber, neighbour, page)) continue;
                    const bool usable = page->IsLeaf() && page->GetCount() > 0;
                    if (usable) {
                        leaf.Assign(*page);
                        entry = after ? 1 : leaf.GetCount();
                    }
                    ReleaseIndexPage(page);
                    if (!usable) continue;
                }
            }
        }
        if (entry == 0) {
            if (after)
                MakeMaxKey(key);
            else
                MakeMinKey(key);
        } else {
            std::memcpy(key, leaf.GetEntryKey(entry), static_cast<std::size_t>(keySize));
        }
        return;
    }
    Table_->RaiseTableError(VDB_INDEXCORRUPT);
}

// --- A comparison as a range -------------------------------------------------------------------------------

void TDataCursor::BuildRangeKeys(uint8_t op, uint8_t fieldType, bool keepNulls, bool valueIsNull, uint8_t* upperKey,
                                 uint8_t* lowerKey, int32_t partialLength, int32_t fieldKeySize) {
    const bool text = fieldType == TYPE_STRING;
    const bool descending = ActiveKeys.FieldCount() > 0 && ActiveKeys.Field(0).Descending;
    const int32_t n = partialLength > 0 ? partialLength + 1 : fieldKeySize;
    // The length KeyAfter and KeyBefore work over: a text's null byte and
    // characters, else the value bytes (their null byte comes along).
    const int32_t stepLength = text ? n : fieldKeySize;
    if (!text && valueIsNull && (op == opGreaterOrEqual || op == opLessOrEqual)) op = opEqual;
    if (descending) {
        switch (op) {
        case opGreater: op = opLess; break;
        case opLess: op = opGreater; break;
        case opGreaterOrEqual: op = opLessOrEqual; break;
        case opLessOrEqual: op = opGreaterOrEqual; break;
        default: break;
        }
    }
    switch (op) {
    case opGreater:
        if (valueIsNull && !descending)
            lowerKey[0] = 1;
        else
            KeyAfter(lowerKey, stepLength, text);
        MakeMaxKey(upperKey);
        break;
    case opLess:
        if (valueIsNull && descending)
            upperKey[0] = 1;
        else
            KeyBefore(upperKey, stepLength, text);
        MakeMinKey(lowerKey);
        break;
    case opGreaterOrEqual: MakeMaxKey(upperKey); break;
    case opLessOrEqual: MakeMinKey(lowerKey); break;
    case opNotEqual:
        if (valueIsNull) lowerKey[0] = upperKey[0] = 1;
        break;
    case opBetween:
    case opNotBetween:
        if (descending) {
            std::array<uint8_t, MaxKeySize> swap{};
            const auto size = static_cast<std::size_t>(GetKeySize());
            std::memcpy(swap.data(), lowerKey, size);
            std::memcpy(lowerKey, upperKey, size);
            std::memcpy(upperKey, swap.data(), size);
        }
        break;
    default: break;
    }
    // NULL keys stay outside a range of a non-text field.
    if (!text && !keepNulls) {
        const bool strict = op == opGreater || op == opLess;
        const bool inclusive = (op == opGreaterOrEqual || op == opLessOrEqual) && !valueIsNull;
        if (strict || inclusive) {
            if (lowerKey[0] == 0) lowerKey[0] = 1;
            if (upperKey[0] == 0) upperKey[0] = 1;
        }
    }
    const int32_t from = valueIsNull ? 1 : (partialLength > 0 ? partialLength + 1 : fieldKeySize + 1);
    const bool extremeLower = op == opLess || op == opLessOrEqual;
    const bool extremeUpper = op == opGreater || op == opGreaterOrEqual;
    if (!extremeLower) FillMinKeyFrom(lowerKey, from);
    if (!extremeUpper) FillMaxKeyFrom(upperKey, from);
}

}  // namespace vesora

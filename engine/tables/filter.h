// One filter of a table cursor: a condition of the expression language (a
// prepared tree) or a callback that judges one record buffer at a time. A
// filter owns the set of records that pass it, one bit per record slot; the
// cursor's visible set is the intersection of its range's records and the
// sets of its active filters.
//
// A filter belongs to one cursor, which makes, activates and drops it; the
// cursor hands it out as a handle, and every operation that takes a handle
// first finds it in the cursor's own list, so a stale or foreign handle is an
// error (VDB_NOSUCHFILTER), never a read through a dangling pointer.
//
// A record the cursor meets is judged again, unless the set was built whole
// from the table as it still is: the table's change counters are those the
// build ended with and began with, and the condition reads nothing but the
// record and constants (no clock, random number, custom function, outer
// value or sub-query). The set is then what judging would say, and its bit
// is taken as it stands.
//
// A condition whose top AND chain holds a comparison an index range
// answered keeps that range (in the index's own order): every record the
// filter passes, then or when judged again later, has its key inside it,
// so a walk of that index in a filtered view starts and stops at its ends.
//
// The tree: a filter made from a text owns its prepared tree; one made from
// a tree the caller prepared frees it only when told to own it. The rating
// of the tree's nodes (index optimisation level, estimated rows and cost) is
// written into the nodes themselves, where the SQL layer reads it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/records_bitmap.h"
#include "engine/expression/exp_token.h"
#include "engine/expression/expression_evaluator.h"

namespace vesora {

class TDataCursor;

// The judge of a callback filter: whether the record passes. An exception
// it raises reaches the caller of the operation that asked.
using TFilterCallback = bool(void* context, int32_t recordSize, const uint8_t* record, int32_t recordNumber);

// How AddFilter makes a filter.
struct TAddFilterOptions {
    bool NoPartialCompare = false;  // a text constant ending in * is compared whole
    bool CaseInsensitive = false;   // text comparisons with constants ignore case
    bool EstimateCosts = false;     // the rating also estimates rows and bytes
    bool ChainToEarlier = false;    // judged only over the records of the filters before it
    bool OwnsTree = true;           // a given prepared tree is freed with the filter
};

// What ReevaluateFilter evaluates the outer expressions of a correlated
// condition with: the outer statement's locale and column access.
struct TFilterEvaluationContext {
    uint32_t Locale = 0;
    TColumnAccess* ColumnAccess = nullptr;
    void* Context = nullptr;  // the outer query, handed to ColumnAccess
};

// Optimisation levels of a condition.
inline constexpr uint8_t OptimizeNone = 0;
inline constexpr uint8_t OptimizePartial = 1;
inline constexpr uint8_t OptimizeFull = 2;

// The parent operator of a bitmap builder: with AndParent the bitmap holds
// the candidates already and only those are judged; with any other value
// every record slot is a candidate.
inline constexpr uint8_t AndParent = 10;
inline constexpr uint8_t TopParent = 0;

inline constexpr int32_t MaxFilterCount = 64;

class TFilter {
public:
    // An expression filter when tree is given (rated and, in a local
    // session, its AND chain rearranged), else a callback filter. Inactive.
    TFilter(TDataCursor& cursor, TFilterCallback* callback, void* context, TExpToken* tree,
            const TAddFilterOptions& options);
    ~TFilter();
    TFilter(const TFilter&) = delete;
    TFilter& operator=(const TFilter&) = delete;

    TDataCursor& Cursor;
    bool OwnsTree = false;
    TExpToken* Tree = nullptr;  // nullptr for a callback filter
    void* CallbackContext = nullptr;
    TFilterCallback* Callback = nullptr;
    TRecordsBitmap Bitmap;  // used in local sessions only
    bool Active = false;
    bool IsCallback = false;
    uint8_t OptimizeLevel = OptimizeNone;
    bool ChainToEarlier = false;
    int32_t RemoteHandle = 0;
    bool Reordered = false;  // the optimiser rearranged the tree's AND chain
    // The table's change counters (data, index, BLOB) when the set was last
    // built, and whether nothing moved while it was built.
    std::array<int32_t, 3> BuiltCounters{};
    bool BuiltWhole = false;
    // Judging depends on the record and the constants' current values alone
    // (outer values included, until ReevaluateConstants): equal fields get
    // equal verdicts in between.
    bool JudgesRecordAndConstantsOnly = false;

    void Activate() { Active = true; }
    void Deactivate() { Active = false; }
    // Rebuilds the bitmap over the candidates the parent operator says.
    void BuildBitmap(uint8_t parentOperator);
    // Judges one record again: its bit set when it passes, cleared when not.
    bool RefreshRecord(int32_t recordNumber, const uint8_t* record);
    // Whether a record the cursor meets passes: its bit when the set stands
    // for the table at these counters, else judged again as RefreshRecord.
    bool MeetRecord(int32_t recordNumber, const uint8_t* record, const std::array<int32_t, 3>& counters);
    // Whether the set may stand for the table at these counters.
    bool StandsFor(const std::array<int32_t, 3>& counters) const;
    void RemoveRecord(int32_t recordNumber);
    // Evaluates again every constant bound to an outer expression.
    void ReevaluateConstants(const TFilterEvaluationContext& context);

    // --- Index optimisation (filter_optimisation.cpp) ---------------------------------
    // The records of the node's condition, from indexes where the rating
    // allows, by the record scan elsewhere.
    void BuildConditionBitmap(TRecordsBitmap& bitmap, TExpToken& node, uint8_t parentOperator);
    // With keepRange, a bitmap that is one key range of the search index
    // narrows the filter's key range.
    void BuildComparisonBitmap(TRecordsBitmap& bitmap, uint8_t op, int32_t compareLength, const TExpToken* constant,
                               const TExpToken& column, bool keepRange = false);
    void BuildBetweenBitmap(TRecordsBitmap& bitmap, uint8_t op, const TExpToken* high, const TExpToken* low,
                            const TExpToken& column, bool keepRange = false);

    // The index whose key range holds every record the filter passes (-1:
    // none), and the range's first and last key.
    int32_t KeyRangeIndex = -1;
    std::vector<uint8_t> KeyRangeLow;
    std::vector<uint8_t> KeyRangeHigh;
    void BuildTextSearchBitmap(TRecordsBitmap& bitmap, int32_t fieldNumber, std::string_view text,
                               const std::string& fieldName);

private:
    // Narrows the key range by one of the search index's ranges.
    void KeepKeyRange(const uint8_t* low, const uint8_t* high);
    // Whether a node is one of the conditions the top AND chain joins.
    bool IsTopCondition(const TExpToken& node) const;

    std::unique_ptr<TExpToken> OwnedTree;
    bool ReadsRecordOnly = false;  // judging depends on the record and constants alone
};

}  // namespace vesora

// Filters of a cursor: the filter objects and their list, the visible set
// they make with the range, the sorted key list of a small visible set, the
// upkeep of single records after writes, and the judging of records by
// reading them. Which records an index can answer instead is decided in
// filter_optimisation.cpp.
//
// Every filter keeps its own set of records, so activating, deactivating or
// dropping one filter only combines sets word by word. Sets are rebuilt whole
// when a filter is activated or re-evaluated and when the table or the range
// changed; between rebuilds single records are judged again as the cursor
// meets them and after this cursor writes them.
//
// Long scans hold the table's read lock and let it go every
// max(1, candidates div TableMaxReadLockCount) records, so writers of other
// processes are not kept out for the whole scan.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/core/blowfish.h"
#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_parser.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/expression_verifier.h"
#include "engine/expression/filter_preparation.h"
#include "engine/tables/cursor_backend.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/local_cursor.h"

namespace vesora {

namespace {

// Turns filter text, condition trees and callbacks into bitmaps with one bit per record slot, and
// keeps those bitmaps in step with the cursor. Text is parsed, verified and prepared before a
// filter object holds it; activation then starts from a full set, the range or earlier sets and
// clears the bits of records that fail. The steps of a view update depend on their order: range
// bounds, filter sets, visible set, sorted key list, then repositioning, since each reads what the
// one before left. Long scans go through WalkCandidates, which holds the lock in stretches and
// reads slots through a TSlotWindow where it can. Scans share ScanCandidates, ScanRecord,
// ScanEndedAt_ and OnDemand_ in the cursor, so these are reset or restored when a walk ends.
constexpr const char* FilterLabel = "filter expression";

// Relies on the comparison codes being one unbroken run from opEqual to opLessOrEqual; a code of
// another kind placed between them would be taken for a comparison.
bool IsComparisonCode(uint8_t code) { return code >= opEqual && code <= opLessOrEqual; }

// A condition's root: true when its boolean value is true.
bool RootHolds(const TExpToken& root) {
    // A NULL result counts as false, so a record whose condition cannot be decided is filtered
    // out.
    if (root.IsNull || root.Value == nullptr) return false;
    int16_t value = 0;
    // The boolean is held as two bytes in a raw byte area, so it is copied out rather than read
    // through a cast pointer, which need not be aligned.
    std::memcpy(&value, root.Value.get(), sizeof value);
    return value != 0;
}

// Whether judging a condition depends on nothing but the record it reads
// and its own constants: no clock, random number, counter of another
// statement, custom function, outer value or sub-query. With outerValues an
// outer value counts as a constant: it holds until the constants are
// evaluated again.
bool DependsOnRecordAlone(const TExpToken& tree, bool outerValues = false) {
    // Walks the tree with a stack of its own instead of recursion, so depth is no limit. One node
    // that fails the test settles the answer for the whole tree.
    std::vector<const TExpToken*> pending{&tree};
    while (!pending.empty()) {
        const TExpToken* node = pending.back();
        pending.pop_back();
        switch (node->Kind) {
            case ekConstant:
                // A constant with a link got its value from an outer expression and changes when
                // ReevaluateConstants runs. The strict test therefore refuses it, while the test
                // with outerValues accepts it.
                if (node->Link != nullptr && !outerValues) return false;
                break;
            case ekColumn:
                // A column must be resolved to a positive field number and be a plain leaf;
                // anything else cannot be read from the record by its field number alone.
                if (node->FieldNumber <= 0 || node->Left || node->Right || !node->Arguments.empty())
                    return false;
                break;
            case ekFunction:
                switch (node->Code) {
                    case fnRand:
                    case fnLastAutoInc:
                    case fnIdentCurrent:
                    case fnCustom:
                    case fnCurrentDate:
                    case fnCurrentTime:
                    case fnCurrentTimestamp:
                    case fnCurrentGuid:
                        return false;
                    default:
                        if (IsAggregateCode(node->Code)) return false;
                }
                break;
            case ekPredicate:
                if (node->Code == opInSubQuery || node->Code == opNotInSubQuery) return false;
                break;
            case ekUnaryOperator:
            case ekBinaryOperator:
            case ekTextCompare:
                break;
            // A node kind not listed above counts as dependent on something else. A new kind is
            // thus judged by reading until it is added here on purpose.
            default:
                return false;
        }
        if (node->Left) pending.push_back(node->Left.get());
        if (node->Right) pending.push_back(node->Right.get());
        for (const TExpTree& argument : node->Arguments)
            if (argument) pending.push_back(argument.get());
    }
    return true;
}

// Lets go of the cursor's read lock however the scope is left; an error on
// its way out is the one to report.
struct TReadUnlockOnExit {
    TDataCursor& Cursor;
    ~TReadUnlockOnExit() {
        try {
            Cursor.ReadUnlock();
        } catch (...) {
        }
    }
};

}  // namespace

// --- The filter object ---------------------------------------------------------------------------------

TFilter::TFilter(TDataCursor& cursor, TFilterCallback* callback, void* context, TExpToken* tree,
                 const TAddFilterOptions& options)
    : Cursor(cursor), ChainToEarlier(options.ChainToEarlier) {
    // A filter is either a callback or a condition, told apart by the tree being null. The
    // callback form leaves here, so none of the tree analysis below is done for it.
    if (tree == nullptr) {
        IsCallback = true;
        Callback = callback;
        CallbackContext = context;
        return;
    }
    Tree = tree;
    // Tree is the pointer used for judging and OwnedTree merely holds the ownership. When the tree
    // is not owned, the caller must keep it alive for as long as the filter.
    OwnsTree = options.OwnsTree;
    if (OwnsTree) OwnedTree.reset(tree);
    // On a remote cursor the analysis of dependence, cost and order is left out; the filter just
    // holds its tree.
    if (Cursor.IsRemote()) return;
    // The strict test lets StandsFor trust stored bits as long as the table does not change. The
    // second test is wider by outer values alone.
    ReadsRecordOnly = DependsOnRecordAlone(*Tree);
    JudgesRecordAndConstantsOnly = DependsOnRecordAlone(*Tree, true);
    OptimizeLevel = Cursor.EstimateFilterOptimization(*Tree, options.EstimateCosts);
    Reordered = Cursor.ReorderAndChain(*Tree, options.EstimateCosts);
    // The level was estimated for the order the tree had before, so it is estimated again once the
    // tree was reordered.
    if (Reordered) OptimizeLevel = Cursor.EstimateFilterOptimization(*Tree, options.EstimateCosts);
}

TFilter::~TFilter() = default;

// Fills Bitmap from the state ActivateOneFilter prepared: with AndParent the bits set on entry are
// the candidates, with TopParent every slot is. A callback is opaque, so it can only be judged by
// scanning and its level is set to OptimizeNone.
void TFilter::BuildBitmap(uint8_t parentOperator) {
    if (IsCallback) {
        OptimizeLevel = OptimizeNone;
        Cursor.ScanFilterBitmap(Bitmap, nullptr, Callback, CallbackContext, parentOperator);
        return;
    }
    BuildConditionBitmap(Bitmap, *Tree, parentOperator);
}

// Judges one record anew and leaves its bit matching the result. A number outside 1 to the slot
// count fails without being judged.
bool TFilter::RefreshRecord(int32_t recordNumber, const uint8_t* record) {
    const int32_t slots = Cursor.GetRecordSlotCount();
    if (Bitmap.BitCount() != slots) Bitmap.SetSize(slots);
    if (recordNumber < 1 || recordNumber > slots) return false;
    // The bit is set before judging because EvaluateFilterRecord clears the bit of a failing
    // record but does not set that of a passing one. Without this a record that passes after a
    // change would stay hidden.
    Bitmap.SetBit(recordNumber);
    return Cursor.EvaluateFilterRecord(record, recordNumber, Callback, CallbackContext, Tree, Bitmap);
}

// Tells whether the stored bits may be used in place of judging. That needs a condition that
// depends on the record alone, a set built in full, table counters equal to those at the build,
// and a set as long as the table has slots.
bool TFilter::StandsFor(const std::array<int32_t, 3>& counters) const {
    return ReadsRecordOnly && BuiltWhole && BuiltCounters == counters &&
           Bitmap.BitCount() == Cursor.GetRecordSlotCount();
}

// Answers from the stored bit while the set stands for the table, and judges the record afresh
// otherwise. The caller passes the counters in, so that one reading of them serves a whole list of
// filters.
bool TFilter::MeetRecord(int32_t recordNumber, const uint8_t* record, const std::array<int32_t, 3>& counters) {
    if (StandsFor(counters) && recordNumber >= 1 && recordNumber <= Bitmap.BitCount())
        return Bitmap.IsBitSet(recordNumber);
    return RefreshRecord(recordNumber, record);
}

// A record number beyond the set is passed over, since the table may have grown after the set was
// last sized.
void TFilter::RemoveRecord(int32_t recordNumber) {
    if (recordNumber >= 1 && recordNumber <= Bitmap.BitCount()) Bitmap.ClearBit(recordNumber);
}

// Gives linked constants new values in place, without parsing or preparing the condition again.
// The bitmap still reflects the old values afterwards, so the caller has to rebuild it, as
// ReevaluateFilter does. A callback filter has no tree and is left alone.
void TFilter::ReevaluateConstants(const TFilterEvaluationContext& context) {
    if (Tree == nullptr) return;
    TDataEngine& engine = Cursor.GetSession().Engine();
    // Every constant that keeps a link to an outer expression, in a walk
    // with its own stack (trees can be deep).
    std::vector<TExpToken*> pending{Tree};
    while (!pending.empty()) {
        TExpToken* node = pending.back();
        pending.pop_back();
        if (node->Kind == ekConstant && node->Link != nullptr) {
            // The new value takes the type of what it is compared with.
            const TExpToken* type = node;
            // When the constant is the right operand, its left neighbour gives the type: in
            // Quantity = constant the outer value is converted to the type of Quantity. In other
            // places the constant keeps its own type.
            if (node->Parent != nullptr && node->Parent->Right.get() == node && node->Parent->Left != nullptr)
                type = node->Parent->Left.get();
            const TExpTree value =
                vdblb::EvaluateToConstant(engine, *type, *node->Link, context.Context, context.ColumnAccess,
                                          context.Locale);
            node->AssignValue(*value);
            continue;
        }
        if (node->Left) pending.push_back(node->Left.get());
        if (node->Right) pending.push_back(node->Right.get());
        for (const TExpTree& argument : node->Arguments)
            if (argument) pending.push_back(argument.get());
    }
}

// --- Adding and dropping ---------------------------------------------------------------------------------

TFilter* TDataCursor::AddFilter(const std::string& text, const TAddFilterOptions& options) {
    return AddFilter(nullptr, &text, nullptr, nullptr, options);
}

TFilter* TDataCursor::AddFilter(TFilterCallback* callback, void* context, const TAddFilterOptions& options) {
    return AddFilter(context, nullptr, callback, nullptr, options);
}

// Called back by the verifier for a column name, with the cursor as context. It copies what the
// table knows of the field into the node, so later steps can go by FieldNumber; false means the
// table has no such field.
bool TDataCursor::ResolveFilterColumn(void* context, TExpToken& column) {
    auto& cursor = *static_cast<TDataCursor*>(context);
    const TFieldDesc* field = cursor.Table_->FindFieldDescByName(column.Name);
    if (field == nullptr) return false;
    column.FieldNumber = static_cast<int16_t>(field->FieldNo);
    column.DataType = field->DataType;
    column.SubType = field->SubType;
    // A blob has no fixed length, so its node starts at size 0 and gets its real size from
    // ReadFilterColumn for each record.
    column.SetDataSize(field->DataType == TYPE_BLOB ? 0 : field->DataSize);
    column.Scale = field->Scale;
    column.TableName = cursor.TableName_;
    column.Query = &cursor;
    return true;
}

// Turns text into a verified boolean tree. The cursor's parser and verifier are reused from call
// to call, so the error code, names and context are set anew before each use.
TExpTree TDataCursor::ParseFilterText(const std::string& text) {
    TDataEngine& engine = GetSession().Engine();
    TExpressionParser& parser = *Parser;
    parser.ErrorCode = VDB_INVALIDFILTER;
    parser.DatabaseName = GetDatabaseName();
    parser.TableName = GetMessageTableName();
    parser.Context = FilterLabel;
    parser.Query = this;
    parser.SetText(text, 1, 1);
    parser.NextToken();
    parser.MarkToken();
    TExpTree tree = parser.ParseExpression(pfPredicates);
    // The whole text is one condition.
    if (!parser.IsToken(tkEnd)) {
        parser.MarkToken();
        parser.RaiseInvalid(true);
    }
    parser.ClearText();
    TExpressionVerifier& verifier = *Verifier;
    verifier.ErrorCode = VDB_INVALIDFILTER;
    verifier.DatabaseName = parser.DatabaseName;
    verifier.TableName = parser.TableName;
    verifier.Context = FilterLabel;
    // The resolver has to be in place before Verify runs, since the data types the verifier works
    // with come from the columns it resolves.
    verifier.SetColumnResolver(this, &TDataCursor::ResolveFilterColumn);
    verifier.Verify(*tree, true, true);
    if (tree->DataType != TYPE_BOOLEAN)
        engine.RaiseError(VDB_INVALIDFILTER, {.DatabaseName = parser.DatabaseName,
                                              .TableName = parser.TableName,
                                              .Message = "filter expression must be a boolean expression"});
    return tree;
}

// Makes the tree that is judged later out of a verified one, reading columns through
// ReadFilterColumn. A null result is turned into an error here, so callers may use the returned
// tree without a test.
TExpTree TDataCursor::PrepareFilterTree(TExpToken& tree, const TAddFilterOptions& options) {
    TDataEngine& engine = GetSession().Engine();
    TExpTree prepared = vdblb::PrepareFilterTree(engine, tree, this, &TDataCursor::ReadFilterColumn, LocaleId,
                                                 options.CaseInsensitive, options.NoPartialCompare);
    if (prepared == nullptr)
        engine.RaiseError(VDB_INVALIDFILTER, {.DatabaseName = GetDatabaseName(),
                                              .TableName = GetMessageTableName(),
                                              .Message = "invalid filter specified"});
    return prepared;
}

TExpTree TDataCursor::PrepareFilterText(const std::string& text, const TAddFilterOptions& options) {
    TExpTree tree = ParseFilterText(text);
    // A comparison at the top (under unary operators at most) with the
    // column on the right is turned around; under AND and OR it stays.
    TExpToken* node = tree.get();
    while (node->Kind == ekUnaryOperator && node->Left != nullptr) node = node->Left.get();
    // Both sides are looked at: 10 < Price is turned around because only its right side holds a
    // column, while Price > 10 and Price = Cost stay as they are because their left side already
    // holds one.
    if (node->Kind == ekBinaryOperator && IsComparisonCode(node->Code) && node->Left && node->Right &&
        !vdblb::ContainsColumnReference(node->Left.get()) && vdblb::ContainsColumnReference(node->Right.get()))
        vdblb::MirrorComparison(*node);
    return PrepareFilterTree(*tree, options);
}

// The filter gets the prepared tree, not the one passed in. OwnsTree is forced on in a copy of the
// options, because nobody else holds the prepared tree once it is released.
TFilter* TDataCursor::AddFilterTree(TExpToken& tree, const TAddFilterOptions& options) {
    TAddFilterOptions owned = options;
    owned.OwnsTree = true;
    return AddFilter(nullptr, nullptr, nullptr, PrepareFilterTree(tree, options).release(), owned);
}

// The common end of the public ways to add a filter. Text comes before a tree and a tree before a
// callback; with none of the three the call is refused. The returned pointer belongs to the cursor
// and ends with DropFilter.
TFilter* TDataCursor::AddFilter(void* callbackContext, const std::string* text, TFilterCallback* callback,
                                TExpToken* tree, const TAddFilterOptions& options) {
    // A tree the filter is to own goes with it on every way out.
    TExpTree given;
    if (tree != nullptr && options.OwnsTree && text == nullptr) given.reset(tree);
    // Tested after an owned tree was taken into given, so that running into the limit frees that
    // tree too.
    if (static_cast<int32_t>(Filters.size()) >= MaxFilterCount) RaiseCursorError(VDB_INTERNALLIMIT);
    TAddFilterOptions made = options;
    TExpToken* condition = nullptr;
    if (text != nullptr) {
        given = PrepareFilterText(*text, options);
        made.OwnsTree = true;
        condition = given.get();
    } else if (tree != nullptr) {
        condition = tree;
    } else if (callback == nullptr) {
        GetSession().Engine().RaiseError(VDB_INVALIDFILTER, {.DatabaseName = GetDatabaseName(),
                                                             .TableName = GetMessageTableName(),
                                                             .Message = "invalid filter specified"});
    }
    // From here the filter owns an owned tree.
    if (condition != nullptr && made.OwnsTree) (void)given.release();
    auto filter = std::make_unique<TFilter>(*this, condition == nullptr ? callback : nullptr, callbackContext,
                                            condition, made);
    // Not chained: before the first chained filter; chained: last.
    auto place = Filters.end();
    // Keeps the unchained filters ahead of the chained ones: with A and B unchained and C chained,
    // an unchained D gives A, B, D, C. A chained filter narrows its work by the sets before it, so
    // it must come after them.
    if (!filter->ChainToEarlier)
        place = std::find_if(Filters.begin(), Filters.end(), [](const auto& f) { return f->ChainToEarlier; });
    TFilter* added = Filters.insert(place, std::move(filter))->get();
    try {
        Backend_->AddFilter(*added, made);
    } catch (...) {
        // If the backend refuses the filter, it is taken out of the list again, so a failed call
        // leaves the list as it was. The place is looked up by pointer.
        Filters.erase(Filters.begin() + static_cast<std::ptrdiff_t>(FilterPosition(added)));
        throw;
    }
    return added;
}

// Raises VDB_NOSUCHFILTER instead of returning a marker, so callers can index Filters with the
// result directly.
std::size_t TDataCursor::FilterPosition(const TFilter* filter) const {
    for (std::size_t i = 0; i < Filters.size(); ++i)
        if (Filters[i].get() == filter) return i;
    RaiseCursorError(VDB_NOSUCHFILTER);
}

bool TDataCursor::HasActiveFilters() const {
    return std::any_of(Filters.begin(), Filters.end(), [](const auto& f) { return f->Active; });
}

bool TDataCursor::HasActiveCallbackFilter() const {
    return std::any_of(Filters.begin(), Filters.end(), [](const auto& f) { return f->Active && f->IsCallback; });
}

// Null drops the whole list. The pointer is compared by address and not followed, so one that is
// no longer in the list gives an error and nothing worse.
void TDataCursor::DropFilter(TFilter* filter, bool localOnly) {
    int32_t handle = 0;
    bool found = true;
    if (filter == nullptr) {
        Filters.clear();
    } else {
        const auto at = std::find_if(Filters.begin(), Filters.end(), [&](const auto& f) { return f.get() == filter; });
        found = at != Filters.end();
        if (found) {
            // The handle is saved first because erasing the entry destroys the filter that holds
            // it. When all filters are dropped, the backend gets 0.
            handle = (*at)->RemoteHandle;
            Filters.erase(at);
        }
    }
    UpdateFilteredFlag();
    // Raised after the flag was brought up to date and before the backend is told, so an unknown
    // filter does not reach the backend.
    if (!found) RaiseCursorError(VDB_NOSUCHFILTER);
    if (Remote_ && localOnly) return;
    Backend_->DropFilter(handle);
}

// Null activates the whole list. The filters are marked and the Filtered flag is updated before
// the backend runs, since the rebuilding steps do nothing while Filtered is false.
void TDataCursor::ActivateFilter(TFilter* filter, bool readRecord) {
    if (filter == nullptr) {
        for (const auto& f : Filters) f->Activate();
    } else {
        const std::size_t at = FilterPosition(filter);
        Filters[at]->Activate();
    }
    UpdateFilteredFlag();
    struct TRestore {
        bool& Flag;
        // ReadOnSettle_ carries readRecord to the backend for this one call. The guard puts it
        // back to true on an error as well, so a later activation does not inherit the setting.
        ~TRestore() { Flag = true; }
    } restore{ReadOnSettle_};
    ReadOnSettle_ = readRecord;
    Backend_->ActivateFilter(filter);
}

void TDataCursor::DeactivateFilter(TFilter* filter) {
    if (filter == nullptr) {
        for (const auto& f : Filters) f->Deactivate();
    } else {
        const std::size_t at = FilterPosition(filter);
        Filters[at]->Deactivate();
    }
    UpdateFilteredFlag();
    Backend_->DeactivateFilter(filter);
}

// Constants come first, then the set judged with them, then what is derived from that set. An
// inactive filter gets its new constants but no new set, as ActivateOneFilter leaves at once for
// it.
void TDataCursor::ReevaluateFilter(TFilter* filter, const TFilterEvaluationContext& context, bool readRecord) {
    TFilter& target = *Filters[FilterPosition(filter)];
    TReadStep read(*this);
    target.ReevaluateConstants(context);
    ActivateOneFilter(target);
    ComputeVisibleSet();
    BuildFilterKeyList();
    Reposition(readRecord);
    read.Finish();
}

// The local steps after the list changed.
void TLocalCursor::AddFilter(TFilter& /*filter*/, const TAddFilterOptions& /*options*/) {}

// The filter is already gone from the list here, so the handle is not needed. The visible set is
// combined from the sets of the filters that stay, and no record is judged to build them.
void TLocalCursor::DropFilter(int32_t /*remoteHandle*/) {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    c.ComputeRangeBounds();
    c.ComputeVisibleSet();
    c.BuildFilterKeyList();
    c.Reposition(true);
    read.Finish();
}

void TLocalCursor::ActivateFilter(TFilter* filter) {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    // The range bounds must be current before the sets are built, because with an active range the
    // records within it are the starting candidates.
    c.ComputeRangeBounds();
    const auto start = std::chrono::steady_clock::now();
    if (filter != nullptr)
        c.ActivateOneFilter(*filter);
    else
        c.RebuildFilterBitmaps();
    // FilterTime is in seconds and covers the building of the filter sets alone, not the visible
    // set, the key list or the repositioning.
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    c.FilterTime = spent.count();
    c.ComputeVisibleSet();
    c.BuildFilterKeyList();
    // A locate whose scan may stop at its first match places the cursor
    // itself once the scan is done; settling here would step over the
    // records it judged for nothing.
    if (!c.ScanToFirstPass_) c.Reposition(c.ReadOnSettle_);
    read.Finish();
}

void TLocalCursor::DeactivateFilter(TFilter* /*filter*/) {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    c.ComputeRangeBounds();
    c.ComputeVisibleSet();
    c.BuildFilterKeyList();
    c.Reposition(true);
    read.Finish();
}

// --- Building the sets ---------------------------------------------------------------------------------------

void TDataCursor::ActivateOneFilter(TFilter& filter) {
    // Builds the set of one filter from its candidates. The key range of an earlier build is
    // forgotten first, even when the method then leaves at once, so that FilterKeyRange does not
    // narrow a view by a range that no longer belongs to the condition.
    filter.KeyRangeIndex = -1;
    const int32_t slots = GetRecordSlotCount();
    if (!filter.Active || slots == 0) return;
    VisibleRecords.SetSize(slots);
    // The parent operator tells the builders how to take the set they are given: TopParent means
    // all slots are open, AndParent means the bits already set are the candidates and no others
    // may be added.
    uint8_t parent = TopParent;
    if (RangeActive) {
        BuildRangeBitmap();
        filter.Bitmap.Assign(RangeRecords);
        parent = AndParent;
    } else {
        filter.Bitmap.SetSize(slots);
        filter.Bitmap.SetAll();
    }
    // The set stands for the table only when what it was built from did:
    // the counters did not move meanwhile and every earlier set it takes in
    // stood for the same table.
    const std::array<int32_t, 3> before = ChangeCounters();
    bool whole = true;
    // A filter that indexes cannot answer in full has to read records, so the sets of earlier
    // active filters are taken in first. If they leave 100 of 10,000 slots, 100 records are read
    // instead of 10,000.
    if (filter.OptimizeLevel != OptimizeFull && filter.ChainToEarlier) {
        // Without a range the starting set is all ones and the first earlier set simply replaces
        // it. With a range the start already excludes records, so that first set must be combined
        // with it too.
        bool first = !RangeActive;
        bool combined = false;
        for (const auto& earlier : Filters) {
            if (earlier.get() == &filter) break;
            if (!earlier->Active) continue;
            // A single earlier set that was not built whole, or was built at other counters, makes
            // this one unfit to stand for the table, because its gaps were taken over.
            if (!earlier->BuiltWhole || earlier->BuiltCounters != before) whole = false;
            if (earlier->Bitmap.BitCount() != slots) earlier->Bitmap.SetSize(slots);
            if (first)
                filter.Bitmap.Assign(earlier->Bitmap);
            else
                filter.Bitmap.AndWith(earlier->Bitmap);
            first = false;
            combined = true;
        }
        if (combined) parent = AndParent;
    }
    // Taken back before the build, so an error halfway does not leave a partial set marked as
    // whole. ScanEndedAt_ is cleared next to it, because ScanFilterBitmap writes it only when a
    // scan stops early.
    filter.BuiltWhole = false;
    ScanEndedAt_ = 0;
    filter.BuildBitmap(parent);
    filter.BuiltCounters = ChangeCounters();
    // A scan that ended at its first passing record left the records after
    // it in the set unjudged: they are judged when met.
    filter.BuiltWhole = whole && filter.BuiltCounters == before && ScanEndedAt_ == 0;
}

// Rebuilds in list order, which chained filters need: when their turn comes, the sets of the
// filters before them are already new.
void TDataCursor::RebuildFilterBitmaps() {
    const int32_t slots = GetRecordSlotCount();
    if (!Filtered || slots == 0) return;
    VisibleRecords.SetSize(slots);
    if (RangeActive) BuildRangeBitmap();
    for (const auto& filter : Filters)
        if (filter->Active) ActivateOneFilter(*filter);
}

// Sets are combined word by word, which calls for equal lengths. A table that grew since a set was
// built is met here before ComputeVisibleSet combines them.
void TDataCursor::SizeFilterBitmaps(int32_t slots) {
    for (const auto& filter : Filters)
        if (filter->Active && filter->Bitmap.BitCount() != slots) filter->Bitmap.SetSize(slots);
    if (RangeActive && RangeRecords.BitCount() != slots) RangeRecords.SetSize(slots);
}

// Computes VisibleRecords as the range and every active filter set taken together, and
// VisibleCount from it. It judges no records, so the sets must be up to date beforehand.
void TDataCursor::ComputeVisibleSet() {
    if (!Filtered) return;
    const int32_t slots = GetRecordSlotCount();
    if (slots == 0) {
        VisibleRecords.SetSize(0);
        VisibleCount = 0;
        return;
    }
    VisibleRecords.SetSize(slots);
    SizeFilterBitmaps(slots);
    if (RangeActive) {
        VisibleRecords.Assign(RangeRecords);
        for (const auto& filter : Filters)
            if (filter->Active) VisibleRecords.AndWith(filter->Bitmap);
        // Bits can stand for slots that are free by now, so the count is held to the number of
        // records the table has.
        VisibleCount = std::min(VisibleRecords.CountSetBits(), Table_->GetRecordCount());
        return;
    }
    VisibleRecords.SetAll();
    if (!HasActiveFilters()) {
        // Natural order alone: every slot, free ones passed over when met.
        VisibleCount = Table_->GetRecordCount();
        return;
    }
    bool first = true;
    for (const auto& filter : Filters) {
        if (!filter->Active) continue;
        if (first)
            VisibleRecords.Assign(filter->Bitmap);
        else
            VisibleRecords.AndWith(filter->Bitmap);
        first = false;
    }
    VisibleCount = VisibleRecords.CountSetBits();
}

// Cuts the key ranges of the active filters down to what they share on the current index: the
// greatest low and the least high. Ranges 10 to 50 and 30 to 90 give 30 to 50. Ranges that do not
// meet, such as 10 to 20 and 30 to 40, still return true with low 30 above high 20. The pointers
// lead into the filters, so they hold only until those are rebuilt or dropped.
bool TDataCursor::FilterKeyRange(const uint8_t*& low, const uint8_t*& high) const {
    low = high = nullptr;
    if (!Filtered || IndexNumber == NoIndex || IndexNumber == IndexNotChosen) return false;
    const int32_t keySize = GetKeySize();
    const auto size = static_cast<std::size_t>(keySize);
    for (const auto& filter : Filters) {
        // A range noted for another index, or with keys of another length than this index uses,
        // cannot be compared with the current keys and is passed over.
        if (!filter->Active || filter->KeyRangeIndex != IndexNumber || filter->KeyRangeLow.size() != size ||
            filter->KeyRangeHigh.size() != size)
            continue;
        if (low == nullptr || CompareKeys(filter->KeyRangeLow.data(), low, keySize) > 0)
            low = filter->KeyRangeLow.data();
        if (high == nullptr || CompareKeys(filter->KeyRangeHigh.data(), high, keySize) < 0)
            high = filter->KeyRangeHigh.data();
    }
    return low != nullptr;
}

// The full rebuild of the view, without moving the cursor; a caller that needs a valid position
// afterwards has to see to it.
void TDataCursor::RebuildViewBitmaps() {
    ComputeRangeBounds();
    if (!Filtered) return;
    RebuildFilterBitmaps();
    ComputeVisibleSet();
    BuildFilterKeyList();
}

// --- The sorted key list ----------------------------------------------------------------------------------------

void TDataCursor::BuildFilterKeyList() {
    // Lists the keys of the visible records in index order when they are few. The version goes up
    // before the early returns, so it moves even where no list results; an empty FilterKeys then
    // means that none was made.
    ++ViewVersion;
    FilterKeys.clear();
    FilterKeyPosition = 0;
    if (!Filtered) return;
    const int32_t slots = GetRecordSlotCount();
    if (slots == 0 || IndexNumber == NoIndex || IndexNumber == IndexNotChosen || RangeActive || VisibleCount <= 0)
        return;
    const int64_t threshold = GetSession().Engine().Settings().TableFilterIndexThreshhold;
    // The threshold is a percentage of all slots. With a threshold of 10 and 1,000 slots, 100
    // visible records still get a list (10,000 is not above 10,000) and 101 do not. The product is
    // taken in 64 bits, since a large count times 100 would overflow 32.
    if (static_cast<int64_t>(VisibleCount) * 100 > threshold * slots) return;
    FilterKeyIndex = IndexNumber;
    const int32_t keySize = GetKeySize();
    std::vector<uint8_t> record(static_cast<std::size_t>(RecordSize_));
    std::array<uint8_t, MaxKeySize> key{};
    const TReadUnlockOnExit unlock{*this};
    int32_t recordNumber = 0;
    while (VisibleRecords.FindNextSetBit(recordNumber, 1)) {
        // A set bit may belong to a slot that has become free, which ReadSlot reports as false; it
        // gets no key.
        if (!ReadSlot(recordNumber, DirectionForward, record)) continue;
        BuildKey(record.data(), key.data());
        FilterKeys.emplace_back(key.begin(), key.begin() + keySize);
    }
    // The keys were collected in slot order, while FindFilterKey and the insertions in
    // UpdateFilterKeyList count on index order.
    std::sort(FilterKeys.begin(), FilterKeys.end(), [&](const auto& a, const auto& b) {
        return CompareKeys(a.data(), b.data(), keySize) < 0;
    });
}

// Moves one record's key after a write. It tests VisibleRecords, so the visible set has to be
// computed first, as RefreshViewForRecord does.
void TDataCursor::UpdateFilterKeyList(int32_t recordNumber, const uint8_t* newRecord, const uint8_t* oldRecord) {
    if (!Filtered || !UsesFilterKeyList()) return;
    const int32_t keySize = GetKeySize();
    std::array<uint8_t, MaxKeySize> key{};
    // The old key is taken out using the contents before the write, since the new contents may
    // give another key. This happens even if the record is no longer visible; in that case nothing
    // is put back.
    BuildKey(oldRecord, key.data());
    int32_t position = 0;
    if (FindFilterKey(key.data(), position)) FilterKeys.erase(FilterKeys.begin() + position);
    const int32_t slots = GetRecordSlotCount();
    const bool visible = slots > 0 && VisibleCount > 0 && recordNumber >= 1 &&
                         recordNumber <= VisibleRecords.BitCount() && VisibleRecords.IsBitSet(recordNumber);
    if (!visible) return;
    BuildKey(newRecord, key.data());
    // When the key is missing, FindFilterKey leaves the place where it belongs in position, which
    // keeps the list sorted without sorting it again. A key already there is not entered twice.
    if (FindFilterKey(key.data(), position)) return;
    FilterKeys.emplace(FilterKeys.begin() + position, key.begin(), key.begin() + keySize);
}

// Takes the contents the record had when its key was listed. Keys made for another index than the
// current one are left alone, because the key built here would not compare with them.
void TDataCursor::RemoveFilterKey(const uint8_t* record) {
    if (FilterKeys.empty() || FilterKeyIndex != IndexNumber) return;
    std::array<uint8_t, MaxKeySize> key{};
    BuildKey(record, key.data());
    int32_t position = 0;
    if (FindFilterKey(key.data(), position)) FilterKeys.erase(FilterKeys.begin() + position);
}

// --- Single records ------------------------------------------------------------------------------------------------

bool TDataCursor::IsRecordVisible(int32_t recordNumber, const uint8_t* record) {
    // Judges a record the cursor has just met and corrects the stored sets along the way. The
    // tests go from cheap to dear: slot status, range, then filters.
    const int32_t slots = GetRecordSlotCount();
    if (slots == 0 || recordNumber < 1) return false;
    // A free slot loses its bit in the range and in the active filters' sets, so later
    // combinations no longer bring it up. In natural order its bit in the visible set goes too.
    if (TDataCursor::GetRecordStatus(record) == RecordFree) {
        if (IndexNumber == NoIndex && recordNumber <= VisibleRecords.BitCount()) VisibleRecords.ClearBit(recordNumber);
        if (Filtered) {
            if (RangeActive && recordNumber <= RangeRecords.BitCount()) RangeRecords.ClearBit(recordNumber);
            for (const auto& filter : Filters)
                if (filter->Active) filter->RemoveRecord(recordNumber);
        }
        return false;
    }
    // In natural order a live record is accepted here without asking the range or the filters.
    if (IndexNumber == NoIndex) return true;
    bool inRange = true;
    if (RangeActive) {
        std::array<uint8_t, MaxKeySize> key{};
        BuildKey(record, key.data());
        const int32_t keySize = GetKeySize();
        // Both ends belong to the range, and keys are compared over their full length. The result
        // is also written to RangeRecords, so the set follows changes made since it was built.
        inRange = CompareKeys(key.data(), RangeStartKey.data(), keySize) >= 0 &&
                  CompareKeys(key.data(), RangeEndKey.data(), keySize) <= 0;
        if (Filtered) {
            if (RangeRecords.BitCount() != slots) RangeRecords.SetSize(slots);
            if (recordNumber <= slots) {
                if (inRange)
                    RangeRecords.SetBit(recordNumber);
                else
                    RangeRecords.ClearBit(recordNumber);
            }
        }
        if (!inRange) return false;
    }
    if (!Filtered) return true;
    bool passes = true;
    // Read once for the whole list, so every filter decides against the same state of the table
    // whether its stored bit may be used.
    const std::array<int32_t, 3> counters = ChangeCounters();
    // The loop goes on after a filter has refused the record, because MeetRecord may also bring
    // that filter's set up to date. Stopping at the first refusal would leave stale bits in the
    // sets of later filters.
    for (const auto& filter : Filters)
        if (filter->Active && !filter->MeetRecord(recordNumber, record, counters)) passes = false;
    return passes;
}

// Judges a written record in the range and in each active filter. It calls RefreshRecord and not
// MeetRecord, because a stored bit tells of the contents before the write.
void TDataCursor::RefreshRecordInFilters(int32_t recordNumber, const uint8_t* record) {
    const int32_t slots = GetRecordSlotCount();
    if (!Filtered || slots == 0) return;
    VisibleRecords.SetSize(slots);
    if (RangeActive && IndexNumber != NoIndex) {
        std::array<uint8_t, MaxKeySize> key{};
        BuildKey(record, key.data());
        const int32_t keySize = GetKeySize();
        const bool inRange = CompareKeys(key.data(), RangeStartKey.data(), keySize) >= 0 &&
                             CompareKeys(key.data(), RangeEndKey.data(), keySize) <= 0;
        if (RangeRecords.BitCount() != slots) RangeRecords.SetSize(slots);
        if (recordNumber >= 1 && recordNumber <= slots) {
            if (inRange)
                RangeRecords.SetBit(recordNumber);
            else
                RangeRecords.ClearBit(recordNumber);
        }
    }
    for (const auto& filter : Filters)
        if (filter->Active) filter->RefreshRecord(recordNumber, record);
}

void TDataCursor::RemoveRecordFromFilters(int32_t recordNumber) {
    const int32_t slots = GetRecordSlotCount();
    if (!Filtered || slots == 0) return;
    if (RangeActive && recordNumber >= 1 && recordNumber <= RangeRecords.BitCount())
        RangeRecords.ClearBit(recordNumber);
    for (const auto& filter : Filters)
        if (filter->Active) filter->RemoveRecord(recordNumber);
    // A provisional count: RemoveRecordFromView computes the visible set right after this call and
    // sets VisibleCount from it.
    if (VisibleCount > 0) --VisibleCount;
}

// Order matters: the filter sets take in the new contents, the visible set is combined from them,
// and the key list then asks the visible set whether the new key belongs in it.
void TDataCursor::RefreshViewForRecord(int32_t recordNumber, const uint8_t* newRecord, const uint8_t* oldRecord) {
    ComputeRangeBounds();
    if (!Filtered) return;
    RefreshRecordInFilters(recordNumber, newRecord);
    ComputeVisibleSet();
    UpdateFilterKeyList(recordNumber, newRecord, oldRecord);
}

void TDataCursor::RemoveRecordFromView(int32_t recordNumber, const uint8_t* record) {
    ComputeRangeBounds();
    if (!Filtered) return;
    RemoveRecordFromFilters(recordNumber);
    ComputeVisibleSet();
    // Cleared once more after the set was computed, because without active filters and range
    // ComputeVisibleSet sets every bit, including that of the record just removed.
    if (recordNumber >= 1 && recordNumber <= VisibleRecords.BitCount()) VisibleRecords.ClearBit(recordNumber);
    RemoveFilterKey(record);
}

// --- Judging records by reading them ----------------------------------------------------------------------------

bool TDataCursor::ReadSlot(int32_t recordNumber, int32_t direction, std::vector<uint8_t>& buffer,
                           const TRecordParts* parts) {
    // Copies a slot into the buffer and returns false when the slot is free. With parts only the
    // prefix and the given byte ranges are copied; the other bytes keep what an earlier record
    // left there, so a caller must not read them.
    TRecord* slot = nullptr;
    // The block is asked for a second time before the failure is reported as a corrupt file.
    if (!GetRecordBlock(recordNumber, direction, slot) && !GetRecordBlock(recordNumber, direction, slot))
        Table_->RaiseTableError(VDB_FILECORRUPT);
    const auto size = static_cast<int32_t>(std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(slot->Size())));
    if (parts == nullptr) {
        std::memcpy(buffer.data(), slot->Data(), static_cast<std::size_t>(size));
    } else {
        auto copy = [&](int32_t from, int32_t to) {
            to = std::min(to, size);
            if (from < to)
                std::memcpy(buffer.data() + from, slot->PlainPart(from, to) + from, static_cast<std::size_t>(to - from));
        };
        // The prefix is copied whatever the parts are, because the status tested at the end is
        // read from it.
        copy(0, RecordPrefixSize);
        for (const auto& [from, to] : *parts) copy(from, to);
    }
    ReleaseRecordBlock(slot);
    return GetRecordStatus(buffer.data()) != RecordFree;
}

// Lists the byte ranges of a record a condition reads, each from its first byte up to but not
// including its last. An empty list means that the whole record is needed, which is also the
// answer for a condition without columns.
TDataCursor::TRecordParts TDataCursor::ConditionParts(const TExpToken* tree, bool onDemand) const {
    const TDataFile& file = Table_->GetDataFile();
    if (tree == nullptr || !DependsOnRecordAlone(*tree)) return {};
    for (int32_t position = 1; position <= file.GetFieldCount(); ++position)
        if (file.GetFieldDesc(position)->Computed != 0) return {};  // calculated from the whole record
    TRecordParts parts;
    std::vector<const TExpToken*> pending{tree};
    while (!pending.empty()) {
        const TExpToken* node = pending.back();
        pending.pop_back();
        if (node->Kind == ekColumn) {
            const TFieldDesc* field = file.GetFieldDesc(node->FieldNumber);
            // A blob's contents lie outside the record, so the condition cannot be judged from
            // record bytes alone. On demand the reference in the record is enough, as the memo is
            // opened later.
            if (field == nullptr || (field->DataType == TYPE_BLOB && !onDemand)) return {};
            // A field takes one flag byte and then its data: at offset 40 with 20 bytes it spans
            // 40 to 61. For text on demand just the flag, 40 to 41, is listed, as a NULL needs no
            // more and the rest is fetched when a value is there.
            parts.emplace_back(field->Offset, field->Offset + (onDemand && TakesTextOnDemand(*field)
                                                                   ? 1 : field->DataSize + 1));
        }
        if (node->Left) pending.push_back(node->Left.get());
        if (node->Right) pending.push_back(node->Right.get());
        for (const TExpTree& argument : node->Arguments)
            if (argument) pending.push_back(argument.get());
    }
    return parts;
}

// Says whether records may be completed field by field while they are judged. A computed field
// rules this out, because ComputeFields works from the whole record.
bool TDataCursor::JudgesFieldsOnDemand(const TExpToken* tree) const {
    if (tree == nullptr || Table_->IsRemote() || !DependsOnRecordAlone(*tree)) return false;
    const TDataFile& file = Table_->GetDataFile();
    // An enciphered file that keeps the plain image of every slot gives
    // whole records read again without deciphering them.
    if (file.IsEncrypted() && file.AllSlotsFitKept()) return false;
    for (int32_t position = 1; position <= file.GetFieldCount(); ++position)
        if (file.GetFieldDesc(position)->Computed != 0) return false;
    return true;
}

// Lists the blocks of a record that are complete once the window has delivered its prefix and
// parts. TakeFieldOnDemand skips these, so a block must not be listed when some of its bytes are
// missing.
std::vector<uint32_t> TDataCursor::BlocksTakenWith(const TRecordParts* parts) const {
    TDataFile& file = Table_->GetDataFile();
    // A plain file's slot need not end on a block.
    const int32_t blocks = (file.GetBlockSize() + BlowfishBlockSize - 1) / BlowfishBlockSize;
    std::vector<bool> taken(static_cast<std::size_t>(std::max(blocks, 0)), false);
    // Whole blocks of an enciphered file, the bytes alone of a plain one.
    const bool whole = file.IsEncrypted();
    const auto mark = [&](int32_t from, int32_t to) {
        to = std::min(to, file.GetBlockSize());
        // Take a part from 10 to 35 with blocks of 8 bytes. Enciphered, whole blocks were
        // delivered, so 1 to 4 are complete. In a plain file just bytes 10 to 34 were copied, so
        // only 2 and 3 are; 1 and 4 are filled in part.
        const int32_t first = whole ? from / BlowfishBlockSize : (from + BlowfishBlockSize - 1) / BlowfishBlockSize;
        const int32_t end = whole ? (to + BlowfishBlockSize - 1) / BlowfishBlockSize : to / BlowfishBlockSize;
        for (int32_t block = std::max(first, 0); block < std::min(end, blocks); ++block)
            taken[static_cast<std::size_t>(block)] = true;
    };
    // The prefix is rounded down to whole blocks. A block it shares with the first field is not
    // counted as taken, at the small price of fetching it again.
    mark(0, RecordPrefixSize - RecordPrefixSize % BlowfishBlockSize);
    if (parts != nullptr)
        for (const auto& [from, to] : *parts) mark(from, to);
    std::vector<uint32_t> list;
    for (std::size_t block = 0; block < taken.size(); ++block)
        if (taken[block]) list.push_back(static_cast<uint32_t>(block));
    return list;
}

// Starts a new record for fetching on demand. A null image switches it off, as the record is then
// read whole; Record is null in that case, and the Take methods return at once.
void TDataCursor::BeginFieldsOnDemand(int32_t recordNumber, const uint8_t* image, uint8_t* record,
                                      const std::vector<uint32_t>& taken) {
    OnDemand_.Image = image;
    OnDemand_.Record = image != nullptr ? record : nullptr;
    OnDemand_.Slot = recordNumber;
    if (image == nullptr) return;
    const auto blocks =
        static_cast<std::size_t>((Table_->GetDataFile().GetBlockSize() + BlowfishBlockSize - 1) / BlowfishBlockSize);
    if (OnDemand_.Ready.size() != blocks) {
        OnDemand_.Ready.assign(blocks, 0);
        OnDemand_.Stamp = 0;
    }
    // A block is ready when its mark equals the current stamp, so raising the stamp makes all
    // marks outdated without clearing them for each record. When the counter comes round to 0, old
    // marks could match again, so they are wiped and counting restarts at 1.
    if (++OnDemand_.Stamp == 0) {
        std::fill(OnDemand_.Ready.begin(), OnDemand_.Ready.end(), 0);
        OnDemand_.Stamp = 1;
    }
    for (const uint32_t block : taken) OnDemand_.Ready[block] = OnDemand_.Stamp;
}

// Completes bytes from up to but not including to in the record being judged. The buffer's address
// decides whether anything is done: for another record, or with fetching on demand switched off,
// the bytes are taken to be there already.
void TDataCursor::TakeFieldOnDemand(const uint8_t* record, int32_t from, int32_t to) {
    if (record == nullptr || record != OnDemand_.Record) return;
    TDataFile& file = Table_->GetDataFile();
    const int32_t slotSize = file.GetBlockSize();
    // The range is widened to whole blocks: bytes 20 to 41 with blocks of 8 need blocks 2 to 5,
    // which are bytes 16 to 48.
    const auto end = static_cast<std::size_t>((std::min(to, slotSize) + BlowfishBlockSize - 1) / BlowfishBlockSize);
    std::size_t block = static_cast<std::size_t>(std::max(from, 0) / BlowfishBlockSize);
    while (block < end) {
        if (OnDemand_.Ready[block] == OnDemand_.Stamp) {
            ++block;
            continue;
        }
        // A run of blocks not taken yet, deciphered as one.
        std::size_t last = block + 1;
        while (last < end && OnDemand_.Ready[last] != OnDemand_.Stamp) ++last;
        const auto runFrom = static_cast<int64_t>(block * BlowfishBlockSize);
        // The last block of a plain file's slot may be a short one, so the run is cut at the end
        // of the slot.
        const auto runTo = std::min(static_cast<int64_t>(last * BlowfishBlockSize), static_cast<int64_t>(slotSize));
        if (!file.IsEncrypted()) {
            std::memcpy(OnDemand_.Record + runFrom, OnDemand_.Image + runFrom, static_cast<std::size_t>(runTo - runFrom));
        } else if (!file.DecipherPart(OnDemand_.Image, runFrom, runTo, OnDemand_.Record)) {
            // The cipher cannot decipher a part here: the record is read whole.
            std::vector<uint8_t> whole(static_cast<std::size_t>(RecordSize_));
            ReadSlot(OnDemand_.Slot, DirectionForward, whole);
            std::memcpy(OnDemand_.Record, whole.data(), whole.size());
            // The record is now complete. Clearing Record makes further requests for it return at
            // once, so the deciphering that failed is not tried again for the next field.
            OnDemand_.Record = nullptr;
            return;
        }
        for (; block < last; ++block) OnDemand_.Ready[block] = OnDemand_.Stamp;
    }
}

// For callers that need a complete copy of the record, such as the opening of a memo. Blocks
// already fetched are skipped.
void TDataCursor::TakeRecordOnDemand(const uint8_t* record) {
    TakeFieldOnDemand(record, 0, RecordSize_);
}

// Visits the live records among the candidates in slot order and clears the bit of each free slot
// and of each record visit refuses. It returns the number of the record it stopped at, or 0 when
// it went through to the end. With stopAtKept the bits behind the stopping point remain set
// without having been judged.
template <typename Visit>
int32_t TDataCursor::WalkCandidates(TRecordsBitmap& bitmap, uint8_t parentOperator, const Visit& visit,
                                    const TRecordParts* parts, bool stopAtKept, bool fieldsOnDemand) {
    int32_t candidates = 0;
    if (parentOperator == AndParent) {
        candidates = bitmap.CountSetBits();
    } else {
        bitmap.SetAll();
        candidates = bitmap.BitCount();
    }
    const int32_t lockCount = std::max<int32_t>(1, GetSession().Engine().Settings().TableMaxReadLockCount);
    // With 100,000 candidates and a lock count of 100, the lock is renewed every 1,000 records.
    // With 50 candidates the division gives 0, so the step is held at 1, which also keeps the
    // remainders below from dividing by zero.
    const int32_t lockStep = std::max(1, candidates / lockCount);
    // The previous pointer is kept and put back, so a walk started from within another one leaves
    // the outer walk's candidates in place.
    const TRecordsBitmap* savedCandidates = ScanCandidates;
    ScanCandidates = &bitmap;
    struct TDone {
        TDataCursor& Cursor;
        const TRecordsBitmap* Saved;
        // Runs on a normal end, an early stop and an error alike. Record must be cleared here,
        // because it points into the local buffer that goes away with the walk.
        ~TDone() {
            Cursor.ScanCandidates = Saved;
            Cursor.ScanRecord = 0;
            Cursor.OnDemand_.Record = nullptr;
            Cursor.UpdateFilteredFlag();
            try {
                Cursor.ReadUnlock();
            } catch (...) {
            }
        }
    } done{*this, savedCandidates};
    // Slots read for the walk are deciphered only where it reads them.
    struct TInPart {
        // Declared after the guard above and so destroyed before it: loading in part is switched
        // off again before the read lock is let go.
        TDataFile* File;
        explicit TInPart(TDataFile* file) : File(file) {
            if (File != nullptr) File->LoadInPart(true);
        }
        ~TInPart() {
            if (File != nullptr) File->LoadInPart(false);
        }
    } inPart{parts != nullptr && Table_->GetDataFile().IsEncrypted() ? &Table_->GetDataFile() : nullptr};
    std::vector<uint8_t> record(static_cast<std::size_t>(RecordSize_));
    TSlotWindow window(*this, parts, fieldsOnDemand);
    // The blocks of a slot that come with it from the window (its prefix and parts).
    const std::vector<uint32_t> takenBlocks = fieldsOnDemand ? BlocksTakenWith(parts) : std::vector<uint32_t>();
    int32_t seen = 0;
    int32_t recordNumber = 0;
    while (bitmap.FindNextSetBit(recordNumber, 1)) {
        // Each stretch starts under the read lock, which looks for changes
        // by others: the slots it then finds cached are the table's own, and
        // the window's images are read under that lock alone.
        if (seen % lockStep == 0) {
            ReadLock();
            // The images in the window were read under an earlier lock, and others may have
            // written since. They are thrown away at the start of each stretch.
            window.Drop();
        }
        ScanRecord = recordNumber;
        bool live;
        // The third argument is the number of candidates left in this stretch: with a step of 100
        // and 30 seen, the window looks ahead for 70 at most, as images beyond that would be
        // dropped unread.
        const bool taken = window.Read(recordNumber, bitmap, lockStep - seen % lockStep, record, live);
        if (!fieldsOnDemand) {
            if (!taken) live = ReadSlot(recordNumber, DirectionForward, record, parts);
        } else if (taken && window.TakenImage() != nullptr) {
            // Starts fetching on demand from the image this record came from. It has to come
            // before visit, which asks for fields through the same record buffer.
            BeginFieldsOnDemand(recordNumber, window.TakenImage(), record.data(), takenBlocks);
        } else {
            // A slot not taken from its image (cached, spilled) is read whole.
            BeginFieldsOnDemand(recordNumber, nullptr, record.data(), takenBlocks);
            live = ReadSlot(recordNumber, DirectionForward, record);
        }
        // A free slot is dropped before visit is called, so visitors see live records only.
        if (!live || !visit(recordNumber, record.data()))
            bitmap.ClearBit(recordNumber);
        else if (stopAtKept)
            return recordNumber;
        if (++seen % lockStep == 0) ReadUnlock();
    }
    return 0;
}

// Decides once whether the window can serve this walk. It needs a list of parts, a local table and
// a slot that fits the record buffer; an enciphered slot must also consist of whole cipher blocks.
// An unusable window makes Read and Take return false, and the caller reads slot by slot.
TDataCursor::TSlotWindow::TSlotWindow(TDataCursor& cursor, const TRecordParts* parts, bool fieldsOnDemand)
    : File(cursor.Table_->GetDataFile()), Parts(parts), OnDemand(fieldsOnDemand) {
    const int32_t slotSize = File.GetBlockSize();
    const bool whole = slotSize > 0 && slotSize <= cursor.RecordSize_;
    Usable = parts != nullptr && whole && !cursor.Table_->IsRemote() &&
             (!File.IsEncrypted() || slotSize % BlowfishBlockSize == 0);
    // The number of slots that fit the byte limit, but at least one, so a slot larger than the
    // limit is still read by itself.
    if (Usable) Limit = std::max(1, MaxWindowBytes / slotSize);
    if (Usable && File.IsEncrypted()) {
        std::vector<bool> needed(static_cast<std::size_t>(slotSize / BlowfishBlockSize), false);
        auto mark = [&](int32_t from, int32_t to) {
            // Notes where the needed cipher blocks start within a slot: a part from 10 to 21
            // touches the blocks at 8 and 16. Parts that share a block name it once, since the
            // marks are collected before the offsets are listed.
            for (int32_t block = from / BlowfishBlockSize; block * BlowfishBlockSize < std::min(to, slotSize); ++block)
                needed[static_cast<std::size_t>(block)] = true;
        };
        mark(0, RecordPrefixSize);
        for (const auto& [from, to] : *Parts) mark(from, to);
        for (std::size_t block = 0; block < needed.size(); ++block)
            if (needed[block]) SlotBlocks.push_back(static_cast<uint32_t>(block) * BlowfishBlockSize);
    }
}

bool TDataCursor::TSlotWindow::Read(int32_t recordNumber, const TRecordsBitmap& candidates, int32_t stretch,
                                    std::vector<uint8_t>& record, bool& live) {
    // Serves a slot from the window and fills the window first when the slot lies outside it.
    // False means the caller must read the slot itself.
    if (!Usable) return false;
    if (recordNumber < First || recordNumber >= First + Span) {
        // The window from this slot to the last candidate it can reach
        // before the stretch ends.
        const int32_t end = std::min(File.GetBlockCount(), recordNumber + Limit - 1);
        int32_t last = recordNumber;
        // Looks ahead for the last candidate within reach and ends the window there, so slots
        // behind it are not read for nothing. The count stops at 1 because the record asked for is
        // itself the first of the stretch.
        for (int32_t next = recordNumber + 1; next <= end && stretch > 1; ++next) {
            if (next > candidates.BitCount() || !candidates.IsBitSet(next)) continue;
            last = next;
            --stretch;
        }
        Fill(recordNumber, last, &candidates);
    }
    return Take(recordNumber, record, live);
}

// Loads the slots first to last; without candidates all of them are wanted. The unwritten blocks
// are found first, because both ways of filling leave those slots out. Kept blocks are not enough
// when fields are fetched on demand, as that needs the image itself.
void TDataCursor::TSlotWindow::Fill(int32_t first, int32_t last, const TRecordsBitmap* candidates) {
    First = first;
    Span = last - First + 1;
    // Nothing is written while the window is used: the blocks cached or
    // spilled now are those whose file image does not count.
    File.UnwrittenBlocks(First, last, Unwritten);
    if (candidates != nullptr && !OnDemand && TakeKeptBlocks(*candidates)) return;
    // Count may come out below Span when the file ends before the table's last slot; Take treats
    // the slots beyond it as unwritten.
    Count = File.ReadImages(First, Span, Area);
    if (File.IsEncrypted()) Decipher(candidates);
}

// Fills the window from deciphered blocks the file kept, without reading it. This is all or
// nothing: one wanted slot without kept blocks makes it return false, and Fill then reads the
// images.
bool TDataCursor::TSlotWindow::TakeKeptBlocks(const TRecordsBitmap& candidates) {
    if (!File.IsEncrypted() || !File.UseScanBlocks(SlotBlocks)) return false;
    // The slots the walk takes from the window: its candidates whose image
    // in the file counts. A block kept stands for the file's image while
    // the change count stays, so the images need not be read at all.
    std::vector<int32_t> taken;
    // Both sequences go upwards, so one pass over Unwritten serves all slots. The list has to be
    // in ascending order for this, as it has for the binary search in Take.
    auto unwritten = Unwritten.begin();
    for (int32_t recordNumber = First; recordNumber < First + Span; ++recordNumber) {
        if (recordNumber > candidates.BitCount() || !candidates.IsBitSet(recordNumber)) continue;
        while (unwritten != Unwritten.end() && *unwritten < recordNumber) ++unwritten;
        if (unwritten != Unwritten.end() && *unwritten == recordNumber) continue;
        if (!File.HasScanBlocks(recordNumber)) return false;
        taken.push_back(recordNumber);
    }
    const auto slotSize = static_cast<std::size_t>(File.GetBlockSize());
    const std::size_t bytes = static_cast<std::size_t>(Span) * slotSize;
    // Area gets its size although no image is read into it, because Take forms the address of a
    // slot's image there. What counts are the bytes in Plain, which Deciphered marks as present.
    if (Area.size() < bytes) Area.resize(bytes);
    if (Plain.size() < bytes) Plain.resize(bytes);
    Count = Span;
    Deciphered.assign(static_cast<std::size_t>(Span), false);
    for (const int32_t recordNumber : taken) {
        const auto n = static_cast<std::size_t>(recordNumber - First);
        File.FindScanBlocks(recordNumber, Plain.data() + n * slotSize);
        Deciphered[n] = true;
    }
    return true;
}

// Collects the offsets of the wanted blocks over the whole window and deciphers them in one call.
// Slots that are unwritten or no candidates are left out and stay unmarked.
void TDataCursor::TSlotWindow::Decipher(const TRecordsBitmap* candidates) {
    // The blocks wanted of every slot taken from its image, side by side:
    // one slot's few blocks alone would leave the cipher's lanes idle. The
    // blocks the file kept from an earlier scan are copied instead.
    Deciphered.assign(static_cast<std::size_t>(Count), false);
    Offsets.clear();
    if (Plain.size() < Area.size()) Plain.resize(Area.size());
    const bool kept = File.UseScanBlocks(SlotBlocks);
    std::vector<int32_t> fresh;
    const auto slotSize = static_cast<uint32_t>(File.GetBlockSize());
    auto unwritten = Unwritten.begin();
    for (int32_t n = 0; n < Count; ++n) {
        const int32_t recordNumber = First + n;
        while (unwritten != Unwritten.end() && *unwritten < recordNumber) ++unwritten;
        if (unwritten != Unwritten.end() && *unwritten == recordNumber) continue;
        if (candidates != nullptr && (recordNumber > candidates->BitCount() || !candidates->IsBitSet(recordNumber)))
            continue;
        const uint32_t slot = static_cast<uint32_t>(n) * slotSize;
        Deciphered[static_cast<std::size_t>(n)] = true;
        if (kept && File.FindScanBlocks(recordNumber, Plain.data() + slot)) continue;
        for (const uint32_t offset : SlotBlocks) Offsets.push_back(slot + offset);
        // Remembers the slots deciphered here for the first time, so their blocks can be handed to
        // the file for a later scan once the call has succeeded.
        if (kept) fresh.push_back(n);
    }
    if (Offsets.empty()) return;
    if (!File.DecipherBlocks(Area.data(), Offsets.data(), Offsets.size(), Plain.data())) {
        // When the blocks cannot be deciphered together, no slot may count as deciphered, or Take
        // would copy stale bytes from Plain. It then deciphers each part from the image instead.
        Deciphered.assign(static_cast<std::size_t>(Count), false);
        return;
    }
    for (const int32_t n : fresh) File.KeepScanBlocks(First + n, Plain.data() + static_cast<std::size_t>(n) * slotSize);
}

// Copies one slot's parts into the record. Taken is set only when they came from the file image,
// which is how WalkCandidates knows whether more fields may be fetched from that image.
bool TDataCursor::TSlotWindow::Take(int32_t recordNumber, std::vector<uint8_t>& record, bool& live) {
    Taken = nullptr;
    if (!Usable || recordNumber < First || recordNumber >= First + Span) return false;
    // The file may end before the table's last slots, which then live in
    // the cache alone (a table written by this user alone).
    const bool unwritten = recordNumber >= First + Count ||
                           std::binary_search(Unwritten.begin(), Unwritten.end(), recordNumber);
    if (unwritten) {
        // For an unwritten slot the image in the file is out of date, so the cached copy is used.
        // If there is none, false sends the caller to ReadSlot.
        auto* cached = static_cast<TRecord*>(File.PeekBuffer(recordNumber));
        return cached != nullptr && Take(nullptr, nullptr, cached, record, live);
    }
    const int32_t slotSize = File.GetBlockSize();
    const auto n = static_cast<std::size_t>(recordNumber - First);
    const std::size_t at = n * static_cast<std::size_t>(slotSize);
    const bool deciphered = File.IsEncrypted() && n < Deciphered.size() && Deciphered[n];
    if (!Take(Area.data() + at, deciphered ? Plain.data() + at : nullptr, nullptr, record, live)) return false;
    Taken = Area.data() + at;
    return true;
}

bool TDataCursor::TSlotWindow::Take(const uint8_t* image, const uint8_t* plain, TRecord* cached,
                                    std::vector<uint8_t>& record, bool& live) const {
    const int32_t slotSize = File.GetBlockSize();
    // Each part comes from one of four sources: the cached slot, the blocks deciphered for the
    // window, the image deciphered on the spot, or the plain image. The part is cut at the end of
    // the slot first, and one that is empty after that succeeds.
    auto take = [&](int32_t from, int32_t to) {
        to = std::min(to, slotSize);
        if (from >= to) return true;
        if (cached != nullptr) {
            // A slot cached in part deciphers the blocks of each part as it is asked for them.
            std::memcpy(record.data() + from, cached->PlainPart(from, to) + from, static_cast<std::size_t>(to - from));
            return true;
        }
        if (plain != nullptr) {
            // Whole blocks, as deciphering the part alone gives them.
            const int32_t first = from - from % BlowfishBlockSize;
            const int32_t end = to + (BlowfishBlockSize - to % BlowfishBlockSize) % BlowfishBlockSize;
            std::memcpy(record.data() + first, plain + first, static_cast<std::size_t>(end - first));
            return true;
        }
        if (File.IsEncrypted()) return File.DecipherPart(image, from, to, record.data());
        std::memcpy(record.data() + from, image + from, static_cast<std::size_t>(to - from));
        return true;
    };
    if (!take(0, RecordPrefixSize)) return false;
    for (const auto& [from, to] : *Parts)
        if (!take(from, to)) return false;
    live = GetRecordStatus(record.data()) != RecordFree;
    return true;
}

// Judges the candidates by reading them and leaves the passing ones set. How much of a record is
// read depends on the condition: listed parts, parts with the rest on demand, or the whole record
// for callbacks and conditions whose parts cannot be told.
void TDataCursor::ScanFilterBitmap(TRecordsBitmap& bitmap, TExpToken* tree, TFilterCallback* callback, void* context,
                                   uint8_t parentOperator) {
    TRecordParts parts = ConditionParts(tree);
    // A condition that reads memos reads their references in the record and
    // each memo from its own file. The window deciphers the blocks of every
    // field the condition reads, of many slots at once; the rest of a record
    // is taken on demand, where a memo must be opened on a whole copy of it.
    const bool onDemand = parts.empty() && JudgesFieldsOnDemand(tree);
    if (onDemand) parts = ConditionParts(tree, true);
    // An empty list and a null list mean different things to the walk: empty reads the prefix
    // alone, null reads the whole record. On demand with no parts listed, the prefix is enough to
    // start with.
    const TRecordParts prefixOnly;
    // Only a whole condition judged over every slot may stop at its first
    // passing record: a part of one, or a set narrowed by others, may not.
    const bool stopAtKept = ScanToFirstPass_ && parentOperator == TopParent;
    const int32_t endedAt = WalkCandidates(bitmap, parentOperator, [&](int32_t recordNumber, uint8_t* record) {
        ComputeFields(record);
        try {
            return EvaluateFilterRecord(record, recordNumber, callback, context, tree, bitmap);
        } catch (const EVdbEngineError& error) {
            // A record that went while it was judged is not shown.
            if (error.ErrorCode == VDB_KEYORRECDELETED) return false;
            throw;
        }
    }, parts.empty() ? (onDemand ? &prefixOnly : nullptr) : &parts, stopAtKept, onDemand);
    if (endedAt > 0) ScanEndedAt_ = endedAt;
}

// The visitor accepts everything, so the walk clears the free slots and no others. For an
// enciphered file the empty list limits the deciphering to the prefix, where the status is.
void TDataCursor::DropFreeSlots(TRecordsBitmap& bitmap) {
    const TRecordParts statusOnly;
    WalkCandidates(bitmap, AndParent, [](int32_t, uint8_t*) { return true; },
                   Table_->GetDataFile().IsEncrypted() ? &statusOnly : nullptr);
}

// Hands the live records to visit in slot order. It returns false without visiting when an index,
// a range, an active filter or computed fields are in play, and the caller then has to go another
// way. In the record passed on, just the prefix and the given parts can be relied on.
bool TDataCursor::VisitLiveRecords(const TRecordParts& parts,
                                   const std::function<void(int32_t recordNumber, const uint8_t* record)>& visit) {
    if (Remote_ || Table_ == nullptr || IndexNumber != NoIndex || RangeActive || HasActiveFilters() ||
        HasComputedFields())
        return false;
    TReadStep read(*this);
    TRecordsBitmap slots;
    slots.SetSize(GetRecordSlotCount());
    WalkCandidates(slots, TopParent, [&](int32_t recordNumber, uint8_t* record) {
        visit(recordNumber, record);
        return true;
    }, &parts);
    read.Finish();
    return true;
}

// Tells whether ReadLiveRun may be used for this cursor. The last condition is found by making a
// window for whole records and asking whether it is usable; nothing is read for that.
bool TDataCursor::ReadsLiveRuns() const {
    if (Remote_ || Table_ == nullptr || IndexNumber != NoIndex || RangeActive || HasActiveFilters() ||
        HasComputedFields() || GetSession().StrictChangeDetection())
        return false;
    const TRecordParts whole{{RecordPrefixSize, Table_->GetDataFile().GetBlockSize()}};
    return TSlotWindow(const_cast<TDataCursor&>(*this), &whole).IsUsable();
}

// Reads the live records of the next stretch of slots after the given one and returns the last
// slot covered, to be passed in as after next time; 0 means the end. A stretch of free slots gives
// empty lists but a result above 0, so the end must not be judged by the lists.
int32_t TDataCursor::ReadLiveRun(int32_t after, std::vector<uint8_t>& records, std::vector<int32_t>& numbers) {
    records.clear();
    numbers.clear();
    TReadStep read(*this);
    // The run's own read lock, which looks for changes by others.
    ReadLock();
    const TReadUnlockOnExit unlock{*this};
    const int32_t slots = GetRecordSlotCount();
    if (after < 0 || after >= slots) {
        read.Finish();
        return 0;
    }
    const int32_t slotSize = Table_->GetDataFile().GetBlockSize();
    const TRecordParts whole{{RecordPrefixSize, slotSize}};
    TSlotWindow window(*this, &whole);
    // No longer than a long scan's lock step, which bounds how long a writer waits.
    const int32_t lockCount = std::max<int32_t>(1, GetSession().Engine().Settings().TableMaxReadLockCount);
    // The smallest of three limits: with 1,000 slots, after at 960, a window of 64 and a lock
    // count of 10, these are 40, 64 and 100. The run is then slots 961 to 1,000 and the result
    // 1,000; the next call returns 0.
    const int32_t count = std::min({slots - after, window.Capacity(), std::max(1, slots / lockCount)});
    window.Fill(after + 1, after + count);
    const auto size = static_cast<std::size_t>(RecordSize_);
    std::vector<uint8_t> record(size, 0);
    records.reserve(static_cast<std::size_t>(count) * size);
    for (int32_t recordNumber = after + 1; recordNumber <= after + count; ++recordNumber) {
        bool live = false;
        if (!window.Take(recordNumber, record, live)) live = ReadSlot(recordNumber, DirectionForward, record);
        if (!live) continue;
        // Records are laid end to end, RecordSize_ bytes each, so entry i of numbers belongs to
        // the bytes starting at i times RecordSize_.
        records.insert(records.end(), record.begin(), record.end());
        numbers.push_back(recordNumber);
    }
    read.Finish();
    return after + count;
}

// Places the cursor on a record that was already read, such as one of a run, without reading it
// again. The caller vouches that number and contents belong together.
void TDataCursor::StandOnRecord(int32_t recordNumber, const uint8_t* record) {
    PhysicalRecordNumber = recordNumber;
    SequenceNumber = 0;
    Bof = Eof = false;
    // A run's records are GetRecordSize bytes each.
    std::memcpy(CurrentRecord.data(), record, std::min(CurrentRecord.size(), static_cast<std::size_t>(RecordSize_)));
}

// Judges one record by its callback or tree. It clears the bit of a failing record but does not
// set the bit of a passing one; in a walk the bit is already set, and RefreshRecord sets it
// beforehand. With neither tree nor callback the record fails.
bool TDataCursor::EvaluateFilterRecord(const uint8_t* record, int32_t recordNumber, TFilterCallback* callback,
                                       void* context, TExpToken* tree, TRecordsBitmap& bitmap) {
    bool passes = false;
    if (tree == nullptr) {
        passes = callback != nullptr && callback(context, RecordSize_, record, recordNumber);
    } else {
        vdblb::EvaluateExpression(GetSession().Engine(), *tree, record, this, &TDataCursor::ReadFilterColumn,
                                  LocaleId);
        passes = RootHolds(*tree);
    }
    if (!passes && recordNumber >= 1 && recordNumber <= bitmap.BitCount()) bitmap.ClearBit(recordNumber);
    return passes;
}

// The two system fields are excluded because they have no flag byte in front of their value, so
// reading one byte could not tell whether they are NULL.
bool TDataCursor::TakesTextOnDemand(const TFieldDesc& field) {
    return field.DataType == TYPE_STRING && field.FieldNo != RecordIDKeyField && field.FieldNo != RecordHashKeyField;
}

// Called back while a condition is evaluated, to put one field of the record into its column node.
// The node's size is set before bytes are copied, as sizes of texts and memos change from record
// to record.
bool TDataCursor::ReadFilterColumn(void* context, const uint8_t* record, TExpToken& column) {
    auto& cursor = *static_cast<TDataCursor*>(context);
    const TFieldDesc& field = cursor.GetTableFieldDesc(column.FieldNumber);
    // The column now belongs to this cursor, whatever layer made the tree:
    // the full-text routines find the table through it.
    column.Query = &cursor;
    column.SourceTable = nullptr;
    if (TakesTextOnDemand(field) && record != nullptr && record == cursor.OnDemand_.Record) {
        // Taken on demand, a NULL text is known by its flag alone.
        cursor.TakeFieldOnDemand(record, field.Offset, field.Offset + 1);
        if (record[field.Offset] == 0) {
            column.IsNull = true;
            column.SetDataSize(1);
            column.Value[0] = 0;
            return true;
        }
    }
    cursor.TakeFieldOnDemand(record, field.Offset, field.Offset + field.DataSize + 1);
    if (field.DataType == TYPE_BLOB) {
        // One area per thread, reused from value to value.
        thread_local std::vector<uint8_t> content;
        // An area that grew beyond 1 MiB is given back before the next value. Swapping with an
        // empty vector frees the memory, which clear would keep.
        if (content.capacity() > (1u << 20)) std::vector<uint8_t>().swap(content);
        column.IsNull = !cursor.ReadWholeBlob(field, record, content);
        if (column.IsNull) {
            column.SetDataSize(field.SubType == SUBTYPE_MEMO ? 1 : 0);
            if (column.DataSize > 0) column.Value[0] = 0;
            return true;
        }
        // A memo is text and gets a closing zero that counts in its size: "abc" has a DataSize of
        // 4. Other blobs keep their exact length, which may be 0.
        if (field.SubType == SUBTYPE_MEMO) content.push_back(0);
        column.SetDataSize(static_cast<int32_t>(content.size()));
        if (!content.empty()) std::memcpy(column.Value.get(), content.data(), content.size());
        return true;
    }
    const bool system = field.FieldNo == RecordIDKeyField || field.FieldNo == RecordHashKeyField;
    // An ordinary field starts with its flag byte and the value follows; a system field starts
    // with the value itself. The same difference decides whether NULL is possible.
    const uint8_t* value = system ? record + field.Offset : record + field.Offset + 1;
    column.IsNull = !system && record[field.Offset] == 0;
    if (field.DataType == TYPE_STRING) {
        // The stored text may fill its field without a closing zero, so the search stops at
        // DataSize. "abc" in a field of 20 has length 3 and gets size 4, with the zero added here.
        const auto length = static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(value), field.DataSize));
        column.SetDataSize(length + 1);
        if (!column.IsNull) std::memcpy(column.Value.get(), value, static_cast<std::size_t>(length));
        column.Value[static_cast<std::size_t>(column.IsNull ? 0 : length)] = 0;
        return true;
    }
    column.SetDataSize(field.DataSize);
    std::memcpy(column.Value.get(), value, field.DataSize);
    return true;
}

// --- Table facts ------------------------------------------------------------------------------------------------

int32_t TDataCursor::GetRecordSlotCount() const { return Table_ != nullptr ? Table_->GetDataBlockCount() : 0; }

// Without a table the counts are 0, which the set-building steps above take, in the case of record
// slots, as nothing to do.
int32_t TDataCursor::GetIndexPageCount() const { return Table_ != nullptr ? Table_->GetIndexBlockCount() : 0; }

int32_t TDataCursor::GetBlobBlockCount() const { return Table_ != nullptr ? Table_->GetBlobBlockCount() : 0; }

std::string TDataCursor::GetDescription() {
    if (Open_) return Table_->GetDescription();
    // A closed table has no description at hand, so its header is read for this call. The field
    // has a fixed size, which is passed along with it.
    const TDataHeader header = ReadClosedHeader();
    return ShortText(header.Description, sizeof header.Description);
}

TDateTime TDataCursor::GetLastUpdated() {
    if (Open_) return Table_->GetLastUpdated();
    // The date in the header counts from another day than TDateTime does, and DateDelta shifts it;
    // the open table's value is returned as it comes.
    return ReadClosedHeader().LastUpdated + DateDelta;
}

bool TDataCursor::IsEncrypted() { return Open_ ? Table_->IsEncrypted() : ReadClosedHeader().Encrypted != 0; }

// Gives an empty string for a table that is not enciphered, whether it is open or closed. For a
// closed one, header and password come from the same call, and the header decides whether the
// password is passed on.
std::string TDataCursor::GetPassword() {
    if (Open_) return Table_->IsEncrypted() ? Table_->GetPassword() : std::string();
    TDataHeader header{};
    std::string password;
    GetDataHeader(reinterpret_cast<uint8_t*>(&header), password);
    return header.Encrypted != 0 ? password : std::string();
}

}  // namespace vesora

// Which parts of a filter's condition the indexes answer. Every node of the
// prepared tree is rated: full when an index range gives exactly its
// records, partial when an index gives them but records must be read too
// (NOT, a prefix inequality, an AND with an unrated side), none otherwise.
// With costs, each node also gets the records and the bytes it is expected
// to cost. The best rated condition of an AND chain is moved to its front,
// so that the bitmap builder computes it first and reads records only for
// what it lets through.
//
// The builder answers rated nodes by walking index key ranges into record
// bitmaps, combines them for AND, OR, NOT, IN and BETWEEN, and hands every
// unrated node to the record scan (filters.cpp) over the candidates it has.
//
// A node is answered from an index only when the index gives exactly the
// records the evaluator would pass. A constant that is no key of the
// column's field (converted inexactly, a text longer than the field, a
// type the key does not order) leaves its node unrated; so does LOWER with
// an ordering comparison (lower-case and upper-case texts can order apart),
// and a NULL text in anything but = and <>. Texts order a NULL as the empty
// text, which the keys put apart from every value: the builder settles the
// NULL records of text ordering comparisons itself.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/expression_verifier.h"
#include "engine/expression/filter_preparation.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

using TKey = std::array<uint8_t, MaxKeySize>;

// The tests on operator codes lean on their numeric order: opEqual to opLessOrEqual must stay one
// unbroken run in which the ordering operators start at opGreater. A code placed inside that run
// would be rated and answered as a comparison.
bool IsComparisonCode(uint8_t code) { return code >= opEqual && code <= opLessOrEqual; }
bool IsOrderingCode(uint8_t code) { return code >= opGreater && code <= opLessOrEqual; }

bool IsConstant(const TExpToken* token) { return token != nullptr && token->Kind == ekConstant; }

// Accepts UPPER or LOWER directly around a column and nothing deeper. A call around another
// expression is refused here, OperandColumn then gives nullptr, and the node is left to the record
// scan.
bool IsCaseCall(const TExpToken* token) {
    return token != nullptr && token->Kind == ekFunction && (token->Code == fnUpper || token->Code == fnLower) &&
           token->Arguments.size() == 1 && token->Arguments[0] != nullptr && token->Arguments[0]->Kind == ekColumn;
}

// The null checks on both arguments are what lets TextSearchServed and the builder dereference
// them without testing again.
bool IsTextSearchCall(const TExpToken* token) {
    return token != nullptr && token->Kind == ekFunction && token->Code == fnTextSearch &&
           token->Arguments.size() >= 2 && token->Arguments[0] != nullptr && token->Arguments[1] != nullptr;
}

// The column an operand stands for: a column, or under a case-insensitive
// node the column inside UPPER or LOWER.
const TExpToken* OperandColumn(const TExpToken* operand, bool caseInsensitive) {
    // A nullptr result is a normal answer, not an error: the rating keeps the node at
    // OptimizeNone, and the builder's pick refuses it and scans.
    if (operand == nullptr) return nullptr;
    if (operand->Kind == ekColumn) return operand;
    if (caseInsensitive && IsCaseCall(operand)) return operand->Arguments[0].get();
    return nullptr;
}

bool IsLowerCall(const TExpToken* operand) { return IsCaseCall(operand) && operand->Code == fnLower; }

// A NULL, a non-boolean or a missing value is not TRUE. The boolean takes 16 bits of a raw byte
// buffer, so it is copied out and not read through a cast pointer.
bool IsTrueConstant(const TExpToken* token) {
    if (!IsConstant(token) || token->IsNull || token->DataType != TYPE_BOOLEAN || token->Value == nullptr) return false;
    int16_t value = 0;
    std::memcpy(&value, token->Value.get(), sizeof value);
    return value != 0;
}

// The view points into the constant's own buffer and is good only as long as that value stays in
// place. strnlen stops at DataSize, so a text that fills its buffer with no terminator is not read
// past its end. A NULL and an empty text both give an empty view; callers that must tell them
// apart look at IsNull first.
std::string_view ConstantText(const TExpToken& constant) {
    if (constant.IsNull || constant.Value == nullptr) return {};
    const auto* text = reinterpret_cast<const char*>(constant.Value.get());
    return {text, strnlen(text, static_cast<std::size_t>(std::max(constant.DataSize, 0)))};
}

// Turns a three-way comparison result into the verdict of an operator. It settles whether a NULL
// text passes an ordering comparison: for name < 'B', comparing "" with "B" gives a negative
// order, and opLess holds.
bool Holds(uint8_t op, int order) {
    switch (op) {
        case opEqual: return order == 0;
        case opNotEqual: return order != 0;
        case opGreater: return order > 0;
        case opLess: return order < 0;
        case opGreaterOrEqual: return order >= 0;
        case opLessOrEqual: return order <= 0;
        default: return false;
    }
}

// A condition whose result is NULL does not hold, so a condition without columns that evaluates to
// NULL passes no record.
bool RootHolds(const TExpToken& root) {
    if (root.IsNull || root.Value == nullptr) return false;
    int16_t value = 0;
    std::memcpy(&value, root.Value.get(), sizeof value);
    return value != 0;
}

// Whether the key range of a prefix holds every text that begins with it:
// not under a locale whose collation joins the prefix's last character to
// the next one (a Czech "ch" orders after "h", outside the range of "C").
bool PrefixRangeHoldsItsTexts(uint32_t locale, const TExpToken& node) {
    // Without a prefix, a locale or a constant there is no joined character to fear, so the answer
    // is true. Both the rating and the builder ask this, and must agree on when a prefix goes to
    // the scan.
    if (node.PrefixLength <= 0 || locale == 0 || !IsConstant(node.Right.get())) return true;
    const std::string_view text = ConstantText(*node.Right);
    if (text.empty()) return true;
    // Steps back over UTF-8 continuation bytes to the lead byte of the last character. For "aé",
    // bytes 61 C3 A9, it starts at A9, sees the bits 10 at its top, and stops at C3, so the whole
    // é is decoded and not its tail.
    std::size_t last = text.size() - 1;
    while (last > 0 && (static_cast<uint8_t>(text[last]) & 0xC0) == 0x80) --last;
    const char32_t character = DecodeUtf8(text, last).CodePoint;
    return !vdblb::JoinsFollowingByLocale(locale, character);
}

// Row estimates are summed and multiplied in 64 bits but stored in 32. They saturate here, so
// 3,000,000,000 becomes 2,147,483,647 and does not wrap to a negative count that would look
// cheapest.
int32_t Clamp32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

// --- The active index for a search ----------------------------------------------------------------------

TDataCursor::TIndexKeeper::TIndexKeeper(TDataCursor& cursor)
    : Cursor(cursor), Number(cursor.IndexNumber), Desc(cursor.ActiveIndex), Keys(cursor.ActiveKeys) {}

// Puts back the number, descriptor and key layout the cursor had when the keeper was made, on
// every way out, exceptions included. Keepers nest with the recursion over the tree: each one
// restores what its own level found, so a child's choice of index does not leak into its parent.
TDataCursor::TIndexKeeper::~TIndexKeeper() {
    Cursor.IndexNumber = Number;
    Cursor.ActiveIndex = Desc;
    Cursor.ActiveKeys = Keys;
}

// The three members change together because key sizes, comparisons and encoding are taken from
// them; a key made under one layout means nothing in another index. The rating and the builder
// call this under a TIndexKeeper, which undoes it.
void TDataCursor::SelectSearchIndex(int32_t indexNumber) {
    IndexNumber = indexNumber;
    ActiveIndex = Table_->GetIndexFile().GetIndexDescriptor(indexNumber);
    ActiveKeys.Assign(indexNumber, ActiveIndex, *Table_, LocaleId);
}

// Makes the shortest-keyed index that starts with the field the active one. Any index whose first
// field matches can serve, since the searches bound just that first field. For a text field the
// index must also fold case as the condition does, unless anyCase is set; other types have no case
// to match. When nothing fits, the active index stays as it was.
bool TDataCursor::PickFilterIndex(int32_t fieldNumber, bool caseInsensitive, bool anyCase) {
    const TFieldDesc* field = Table_->FindFieldDesc(fieldNumber);
    if (field == nullptr) return false;
    const bool text = field->DataType == TYPE_STRING;
    const auto wanted = static_cast<uint16_t>(field->FieldNo);
    const TIndexFile& index = Table_->GetIndexFile();
    int32_t best = -1;
    // The bound is inclusive because the count covers the secondary indexes, while number 0 stands
    // before them.
    for (int32_t n = 0; n <= index.GetSecondaryIndexCount(); ++n) {
        const TIndexDesc& desc = index.GetIndexDescriptor(n);
        if (desc.FieldNumbers[0] != wanted || desc.KeySize == 0) continue;
        if (!(anyCase || (desc.CaseInsensitive != 0) == caseInsensitive || !text)) continue;
        // Of two candidates with keys of 24 and 12 bytes the 12-byte one is taken, wherever it
        // stands; on equal sizes the lower index number stays.
        if (best < 0 || desc.KeySize < index.GetIndexDescriptor(best).KeySize) best = n;
    }
    if (best < 0) return false;
    SelectSearchIndex(best);
    return true;
}

// Decides whether a constant can be turned into a key that finds exactly the right records. It is
// asked at rating time and again when the bitmap is built, and EncodeConstant depends on it having
// said yes.
bool TDataCursor::ConstantServesAsKey(const TFieldDesc& field, const TExpToken* constant, uint8_t op,
                                      bool caseInsensitive) const {
    if (!IsConstant(constant)) return false;
    const bool text = field.DataType == TYPE_STRING;
    if (constant->IsNull) return !text || op == opEqual || op == opNotEqual;
    if (constant->ConvertFailed) return false;
    if (text) {
        if (constant->DataType != TYPE_STRING) return false;
        const std::string_view value = ConstantText(*constant);
        // The length is measured after upper-casing when the index folds case, because a text can
        // change its byte length then. One byte is kept for the terminator: a field with DataSize
        // 11 takes a text of 10 bytes, and one of 11 bytes goes to the scan.
        const std::size_t bytes =
            caseInsensitive ? vdblb::UpperCaseByLocale(LocaleId, value).size() : value.size();
        return bytes + 1 <= field.DataSize;
    }
    // The size test guards a copy: EncodeConstant takes DataSize bytes from the value of a
    // non-text constant, so a shorter one would be read past its end.
    if (constant->DataType != field.DataType || constant->DataSize < static_cast<int32_t>(field.DataSize))
        return false;
    switch (field.DataType) {
        case TYPE_DATE:
        case TYPE_TIME:
        case TYPE_TIMESTAMP:
        case TYPE_BOOLEAN:
        case TYPE_SMALLINT:
        case TYPE_WORD:
        case TYPE_INTEGER:
        case TYPE_LARGEINT:
        case TYPE_FLOAT:
        case TYPE_BCD: return true;
        default: return false;
    }
}

namespace {

// The constant as the key bytes of the field (its null byte first).
void EncodeConstant(const TFieldDesc& field, const TExpToken& constant, bool caseInsensitive, uint32_t locale,
                    uint8_t* key) {
    // A NULL writes nothing, so the key keeps the zeroes it was made with and its null byte stays
    // 0; a value gets 1 there. The key passed in must therefore start zeroed.
    if (constant.IsNull) return;
    // The zero fill pads a text shorter than the field, and the spare bytes keep one that fills it
    // terminated.
    std::vector<uint8_t> value(static_cast<std::size_t>(field.DataSize) + 8, 0);
    if (field.DataType == TYPE_STRING) {
        const std::string_view text = ConstantText(constant);
        std::memcpy(value.data(), text.data(), std::min<std::size_t>(text.size(), field.DataSize));
    } else {
        std::memcpy(value.data(), constant.Value.get(), field.DataSize);
    }
    key[0] = 1;
    vdben::EncodeFieldKey(field.DataType, field.DataSize, value.data(), key, locale, caseInsensitive);
}

}  // namespace

// --- Counting keys ------------------------------------------------------------------------------------------

int32_t TDataCursor::CountKeysInRange(const uint8_t* lowerKey, const uint8_t* upperKey) {
    // Counts keys without walking them, as the distance between the positions of the two bounds in
    // the active index. With the first key at position 5 and the last at 9 the count is 5; when no
    // key lies between, the positions cross, as 6 and 5, and give 0.
    const int32_t keySize = GetKeySize();
    if (CompareKeys(lowerKey, upperKey, keySize) > 0) return 0;
    for (int32_t attempt = 0; attempt < 1000; ++attempt) {
        int32_t first = 0;
        int32_t last = 0;
        // A bound that could not be placed starts the attempt over with both positions, so the two
        // are not mixed from different attempts. After 1000 failed attempts the index is reported
        // as corrupt.
        if (!BoundSequence(lowerKey, false, first) || !BoundSequence(upperKey, true, last)) continue;
        ReadUnlock();
        if (first <= 0 || last <= 0) return 0;
        return std::max(0, last - first + 1);
    }
    Table_->RaiseTableError(VDB_INDEXCORRUPT);
}

// Estimates the records of one comparison by making the same kind of key ranges
// BuildComparisonBitmap makes and counting their keys. The index must have been picked already,
// since encoding and key order come from the active one.
int32_t TDataCursor::EstimateKeyCount(uint8_t op, const TExpToken& column, int32_t compareLength,
                                      const TExpToken* constant) {
    const TFieldDesc* field = Table_->FindFieldDesc(column.FieldNumber);
    if (field == nullptr) return 0;
    const bool text = field->DataType == TYPE_STRING;
    const bool null = constant == nullptr || constant->IsNull;
    // These comparisons with NULL pass no record, so no range is made. BuildComparisonBitmap opens
    // with the same test, and the two must stay alike for the estimate to fit the result.
    if (null && ((!text && (op == opGreater || op == opLess)) || (text && op == opLess))) return 0;
    TKey lower{};
    if (!null) EncodeConstant(*field, *constant, ActiveKeys.CaseInsensitive(), LocaleId, lower.data());
    const uint16_t keySize = vdben::FieldKeySize(field->DataType, field->DataSize);
    if (op == opNotEqual && !null) {
        if (compareLength > 0) {
            TKey upper = lower;
            BuildRangeKeys(opNotEqual, field->DataType, false, false, upper.data(), lower.data(), compareLength, keySize);
            // A prefix "<>" is counted as everything outside the prefix's range: 1000 slots less
            // 30 matching keys gives 970. Free slots are in the slot count, so the figure can run
            // high.
            return std::max(0, GetRecordSlotCount() - CountKeysInRange(lower.data(), upper.data()));
        }
        int32_t total = 0;
        // One key range cannot leave a hole, so "<>" is counted as the keys below the value plus
        // those above it. Both halves start from fresh copies of the encoded key because
        // BuildRangeKeys changes the two keys it is given.
        for (const uint8_t half : {opLess, opGreater}) {
            TKey low = lower;
            TKey high = lower;
            BuildRangeKeys(half, field->DataType, true, false, high.data(), low.data(), 0, keySize);
            total += CountKeysInRange(low.data(), high.data());
        }
        return total;
    }
    TKey upper = lower;
    BuildRangeKeys(op, field->DataType, false, null, upper.data(), lower.data(), compareLength, keySize);
    return CountKeysInRange(lower.data(), upper.data());
}

// --- Rating ---------------------------------------------------------------------------------------------------

uint8_t TDataCursor::CombineAndLevels(uint8_t left, uint8_t right) {
    // One rated side is enough to make an AND worth an index: it narrows the candidates, and
    // records are read just for those. So Full with None gives Partial.
    if (left == OptimizeFull && right == OptimizeFull) return OptimizeFull;
    if (left == OptimizeNone && right == OptimizeNone) return OptimizeNone;
    return OptimizePartial;
}

// An OR gains nothing from one rated side, because the unrated one may pass any record and all of
// them must be read for it. So Full with None gives None, unlike in an AND.
uint8_t TDataCursor::CombineOrLevels(uint8_t left, uint8_t right) {
    if (left == OptimizeNone || right == OptimizeNone) return OptimizeNone;
    if (left == OptimizeFull && right == OptimizeFull) return OptimizeFull;
    return OptimizePartial;
}

// Adds a surcharge to the key bytes, smaller for a compressed index: 1000 bytes of keys cost 1300
// when compressed and 1400 when not. The result is in the same unit as record bytes, so the two
// can be compared.
int64_t TDataCursor::IndexCost(int64_t keyBytes) const {
    const double share = ActiveIndex.Compression != 0 ? 0.3 : 0.4;
    return keyBytes + static_cast<int64_t>(static_cast<double>(keyBytes) * share);
}

uint8_t TDataCursor::EstimateFilterOptimization(TExpToken& node, bool estimateCosts) {
    return RateFilterNode(node, estimateCosts, 0);
}

bool TDataCursor::TextSearchServed(const TExpToken& call) {
    const TExpToken* search = call.Arguments[0].get();
    const TExpToken* column = call.Arguments[1].get();
    // The search text must be a constant, as its words are looked up once for the whole table and
    // not per record.
    if (!IsConstant(search) || search->IsNull || search->DataType != TYPE_STRING) return false;
    if (column->Kind != ekColumn || !IsTextIndexField(column->FieldNumber)) return false;
    const TFieldDesc* field = Table_->FindFieldDesc(column->FieldNumber);
    if (field == nullptr) return false;
    // A search of no word the index can hold is left to the records, where
    // it holds for every text. So is a prefix that a stop word begins: the
    // records' own words include stop words, the index does not.
    TTextWordList words(LocaleId);
    SplitFieldWords(field->GetName(), true, false, words, ConstantText(*search));
    bool indexed = false;
    // One word the index can hold is enough for a yes. In "the cat*", with "the" a stop word and
    // none beginning with "cat", the second word decides; "the" alone leaves indexed false and the
    // search goes to the records.
    for (int32_t i = 0; i < words.Count(); ++i) {
        const std::string word = words.Word(i);
        if (!word.empty() && word.back() == '*') {
            const std::string stem = word.substr(0, word.size() - 1);
            int at = 0;
            // A lone "*" has an empty stem, with which every stop word begins, so it is refused as
            // soon as the stop word list has an entry.
            if (StopWords.Count() > 0 && (stem.empty() || StopWords.FindPrefix(stem, at, Utf8Length(stem))))
                return false;
            indexed = true;
        } else if (!IsStopWord(word)) {
            indexed = true;
        }
    }
    return indexed;
}

// Rates the operands before the node itself, because a parent works from the counts and costs
// stored in its children. The starting values stand for reading every record; a branch that finds
// no usable index breaks out and leaves them.
uint8_t TDataCursor::RateFilterNode(TExpToken& n, bool e, int depth) {
    const int64_t slots = GetRecordSlotCount();
    const int64_t recordSize = Table_->GetRecordSize();
    // Without e just the level is written. The branches may still compute rows and cost from
    // children that hold no fresh estimate, and those figures are dropped here.
    auto store = [&](uint8_t level, int64_t rows, int64_t cost) {
        n.OptimizeLevel = level;
        if (e) {
            n.EstimatedCount = Clamp32(rows);
            n.EstimatedCost = cost;
        }
        return level;
    };
    if (depth > MaxExpressionDepth) return store(OptimizeNone, slots, slots * recordSize);
    // A condition without columns is evaluated once for the whole table, so no record has to be
    // read for it whatever its shape, and it counts as full. The builder settles such nodes before
    // it looks at the level.
    if (!vdblb::ContainsColumnReference(&n)) return store(OptimizeFull, slots, slots * recordSize);
    // Picking an index to rate a node changes the cursor's active index; the keeper gives it back
    // when this level returns.
    TIndexKeeper keep(*this);
    uint8_t level = OptimizeNone;
    int64_t rows = slots;
    int64_t cost = slots * recordSize;
    // A comparison of the node's column with a constant through the picked index.
    auto rateKeyed = [&](const TExpToken* column, bool caseInsensitive, uint8_t op, int32_t length,
                         const TExpToken* constant, uint8_t found) {
        const TFieldDesc* field = column != nullptr ? Table_->FindFieldDesc(column->FieldNumber) : nullptr;
        if (field == nullptr || !PickFilterIndex(column->FieldNumber, caseInsensitive, false)) return;
        // The case rule is read from ActiveKeys after PickFilterIndex has switched to the index
        // found. Asked earlier, it would describe the index that was active before.
        if (!ConstantServesAsKey(*field, constant, op, ActiveKeys.CaseInsensitive())) return;
        level = found;
        if (!e) return;
        rows = EstimateKeyCount(op, *column, length, constant);
        // A partial answer pays for the records too. With 50 rows, 20-byte keys in an uncompressed
        // index and 200-byte records, the keys cost 1400 and the records 10,000, together 11,400.
        cost = IndexCost(rows * GetKeySize()) + (found == OptimizePartial ? rows * recordSize : 0);
    };
    switch (n.Kind) {
        case ekUnaryOperator: {
            if (n.Left == nullptr) break;
            TExpToken& operand = *n.Left;
            // The operand is rated even when this node can make no use of it, as the builder may
            // still reach it on its own.
            const uint8_t inner = RateFilterNode(operand, e, depth + 1);
            if (n.Code == opNot) {
                if (inner != OptimizeNone) {
                    level = OptimizePartial;
                    rows = operand.EstimatedCount;
                    // NOT adds the reading of the operand's records to its cost: 100 rows at cost
                    // 5,000 with 200-byte records come to 25,000.
                    cost = operand.EstimatedCost + operand.EstimatedCount * recordSize;
                }
            } else if (n.Code == opNegate || n.Code == opUnaryPlus) {
                level = inner;
                rows = operand.EstimatedCount;
                cost = operand.EstimatedCost;
            }
            break;
        }
        case ekBinaryOperator: {
            if (n.Left == nullptr || n.Right == nullptr) break;
            TExpToken& left = *n.Left;
            TExpToken& right = *n.Right;
            if (IsComparisonCode(n.Code)) {
                if (IsTextSearchCall(&left)) {
                    // Only TEXTSEARCH(...) = TRUE is the index's answer.
                    if (n.Code == opEqual && IsTrueConstant(&right) && TextSearchServed(left)) {
                        // Zero rows and zero cost make a text search cheaper than any condition
                        // with a cost above zero. When costs are used it is moved ahead of such
                        // conditions in an AND chain, and the AND estimate below has the other
                        // side read instead of indexed.
                        level = OptimizeFull;
                        rows = 0;
                        cost = 0;
                    }
                    break;
                }
                if (n.CaseInsensitive && IsLowerCall(&left) && IsOrderingCode(n.Code)) break;
                // The column is looked for on the left and the constant on the right. With the
                // constant on the left OperandColumn gives nullptr, and the comparison stays
                // unrated.
                rateKeyed(OperandColumn(&left, n.CaseInsensitive), n.CaseInsensitive, n.Code, 0, &right, OptimizeFull);
                break;
            }
            if (n.Code != opAnd && n.Code != opOr) break;
            const uint8_t l = RateFilterNode(left, e, depth + 1);
            const uint8_t r = RateFilterNode(right, e, depth + 1);
            // Without estimates there is nothing to weigh the two sides with, so neither is
            // demoted and the levels alone are combined.
            if (!e) {
                level = n.Code == opAnd ? CombineAndLevels(l, r) : CombineOrLevels(l, r);
                break;
            }
            if (n.Code == opOr) {
                level = CombineOrLevels(l, r);
                if (level != OptimizeNone) {
                    // The sum is an upper bound, since a record passing both sides is counted
                    // twice: 100 and 250 rows give 350. It is taken in 64 bits because two large
                    // counts can exceed 32.
                    rows = static_cast<int64_t>(left.EstimatedCount) + right.EstimatedCount;
                    cost = left.EstimatedCost + right.EstimatedCost;
                }
                break;
            }
            // A side whose index costs more than reading the other side's
            // records is read instead.
            auto demote = [&](TExpToken& side, int64_t sideRows) {
                side.OptimizeLevel = OptimizeNone;
                side.EstimatedCount = Clamp32(sideRows);
                side.EstimatedCost = sideRows * recordSize;
            };
            if (left.EstimatedCost == right.EstimatedCost) {
                rows = std::min(left.EstimatedCount, right.EstimatedCount);
                cost = left.EstimatedCost;
                level = CombineAndLevels(l, r);
                break;
            }
            // Weighs the dearer side's index against reading the cheaper side's records. If the
            // left side leaves 10 rows of 200 bytes, reading them costs 2,000; a right side whose
            // index costs 28,000 is demoted to count 10, cost 2,000 and no level, and the builder
            // then judges it on the candidates the left side leaves.
            if (left.EstimatedCost < right.EstimatedCost) {
                if (static_cast<int64_t>(left.EstimatedCount) * recordSize < right.EstimatedCost)
                    demote(right, left.EstimatedCount);
            } else if (static_cast<int64_t>(right.EstimatedCount) * recordSize < left.EstimatedCost) {
                demote(left, right.EstimatedCount);
            }
            rows = std::min(left.EstimatedCount, right.EstimatedCount);
            cost = left.EstimatedCost + right.EstimatedCost;
            // The levels are read back from the nodes and not from l and r, because demote may
            // just have lowered one of them.
            level = CombineAndLevels(left.OptimizeLevel, right.OptimizeLevel);
            break;
        }
        case ekTextCompare: {
            const TExpToken* left = n.Left.get();
            const TExpToken* column = OperandColumn(left, n.CaseInsensitive);
            const bool caseInsensitive = n.CaseInsensitive;
            // Under a locale a prefix's key range also holds texts whose first
            // characters differ in case or expand (an "Œ" against "O"), so
            // its records are read too.
            const bool partial = n.PrefixLength > 0 && (n.Code == opNotEqual || LocaleId != 0);
            if (!PrefixRangeHoldsItsTexts(LocaleId, n)) break;
            rateKeyed(column, caseInsensitive, n.Code, n.PrefixLength, n.Right.get(),
                      partial ? OptimizePartial : OptimizeFull);
            break;
        }
        case ekPredicate: {
            const bool list = n.Code == opInList || n.Code == opNotInList;
            const bool between = n.Code == opBetween || n.Code == opNotBetween;
            if ((!list && !between) || n.Arguments.size() < 2) break;
            const TExpToken* tested = n.Arguments[0].get();
            const TExpToken* column = OperandColumn(tested, n.CaseInsensitive);
            // Arguments are the tested operand, then the low and the high bound. LOWER is refused
            // for BETWEEN because its bounds are ordering comparisons; the equality tests of a
            // list can take it.
            if (column == nullptr || (between && (n.Arguments.size() < 3 || IsLowerCall(tested)))) break;
            const TFieldDesc* field = Table_->FindFieldDesc(column->FieldNumber);
            if (field == nullptr || !PickFilterIndex(column->FieldNumber, n.CaseInsensitive, false)) break;
            const uint8_t op = between ? opBetween : (n.Code == opInList ? opEqual : opNotEqual);
            // A BETWEEN's bounds are read as the items of a list.
            const bool served = vdblb::ForEachListItem(n, [&](const TExpToken& item) {
                return ConstantServesAsKey(*field, &item, op, ActiveKeys.CaseInsensitive());
            });
            if (!served) break;
            level = OptimizeFull;
            if (!e) break;
            if (list) {
                rows = 0;
                vdblb::ForEachListItem(n, [&](const TExpToken& item) {
                    rows += EstimateKeyCount(op, *column, 0, &item);
                    return true;
                });
            } else {
                // Takes the smaller of the two one-sided counts, which is an upper bound of the
                // range. With 1000 keys, 700 up to the high bound and 500 from the low bound on,
                // it gives 500, though 200 keys lie between them.
                rows = std::min(EstimateKeyCount(opLessOrEqual, *column, 0, n.Arguments[2].get()),
                                EstimateKeyCount(opGreaterOrEqual, *column, 0, n.Arguments[1].get()));
            }
            cost = IndexCost(rows * GetKeySize());
            break;
        }
        default: break;
    }
    return store(level, rows, cost);
}

// --- Rearranging an AND chain --------------------------------------------------------------------------------

namespace {

// Brings the best rated condition of an AND chain to the left and as near to the top as either
// side allows, then does the same inside each half. Only AND nodes are taken apart; an OR or NOT
// is one leaf and moves whole. Since AND gives the same result in any order, a wrong rating costs
// time and not correctness.
class TChainReorder {
public:
    explicit TChainReorder(bool estimateCosts) : Costs(estimateCosts) {}

    bool Reorder(TExpToken& n, int depth) {
        Depth[&n] = 1;
        if (n.Kind != ekBinaryOperator || n.Code != opAnd || !n.Left || !n.Right || depth > MaxExpressionDepth)
            return false;
        // The depths are measured afresh on each call, because exchanges made one level up have
        // moved the nodes.
        TExpToken* bestLeft = BestLeaf(*n.Left, n, 2);
        TExpToken* bestRight = BestLeaf(*n.Right, n, 2);
        TExpToken* best = Better(bestLeft, bestRight);
        bool changed = false;
        if (best == bestLeft) {
            // The best leaf is on the left already, but a shallower place may be free on the
            // right. In (A AND B) AND C with A best, A is at depth 3 and C at 2: exchanging them
            // gives (C AND B) AND A, and swapping the sides gives A AND (C AND B).
            if (Depth[bestRight] < Depth[bestLeft]) {
                vdblb::ExchangeSubtrees(*bestLeft, *bestRight);
                std::swap(n.Left, n.Right);
                changed = true;
            }
        } else {
            // The best leaf is on the right. In C AND (A AND B) with A best, C lies shallower, so
            // exchanging the two gives A AND (C AND B) at once. If the left leaf is no shallower,
            // swapping the sides brings the best one over without making it deeper.
            if (Depth[bestLeft] < Depth[bestRight])
                vdblb::ExchangeSubtrees(*bestLeft, *bestRight);
            else
                std::swap(n.Left, n.Right);
            changed = true;
        }
        changed = Reorder(*n.Left, depth + 1) | changed;
        changed = Reorder(*n.Right, depth + 1) | changed;
        return changed;
    }

private:
    // Refreshes the parent links and depths of everything it passes before an exchange is made,
    // and returns the best leaf below the node.
    TExpToken* BestLeaf(TExpToken& node, TExpToken& parent, int32_t depth) {
        node.Parent = &parent;
        Depth[&node] = depth;
        if (node.Kind != ekBinaryOperator || node.Code != opAnd || !node.Left || !node.Right) return &node;
        TExpToken* a = BestLeaf(*node.Left, node, depth + 1);
        TExpToken* b = BestLeaf(*node.Right, node, depth + 1);
        return Better(a, b);
    }

    // Ties stay with a, the leaf further left, so a chain without a better candidate is not
    // rearranged. With costs the cheaper b wins, except that an unrated b does not displace a
    // rated a: a scan at cost 100 leaves an index at cost 500 in front. At equal costs the levels
    // decide.
    TExpToken* Better(TExpToken* a, TExpToken* b) const {
        if (Costs && a->EstimatedCost != b->EstimatedCost)
            return b->EstimatedCost < a->EstimatedCost && (b->OptimizeLevel != 0 || a->OptimizeLevel == 0) ? b : a;
        if ((a->OptimizeLevel == OptimizeNone && b->OptimizeLevel != OptimizeNone) ||
            (a->OptimizeLevel == OptimizePartial && b->OptimizeLevel == OptimizeFull))
            return b;
        return a;
    }

    bool Costs;
    std::unordered_map<const TExpToken*, int32_t> Depth;
};

}  // namespace

// Must run after the rating, whose levels and costs it reads from the nodes. estimateCosts has to
// match what the rating was given, or the order would rest on costs that were not computed.
bool TDataCursor::ReorderAndChain(TExpToken& node, bool estimateCosts) {
    return TChainReorder(estimateCosts).Reorder(node, 0);
}

// --- Bitmaps from key ranges -----------------------------------------------------------------------------------

void TDataCursor::BuildKeyRangeBitmap(const uint8_t* lowerKey, const uint8_t* upperKey, TRecordsBitmap& bitmap) {
    // Replaces what the bitmap held, so a caller that joins several ranges collects each in a
    // bitmap of its own and combines them afterwards. The bitmap must have its size and the index
    // must be selected. A lower key above the upper one means an empty set, as for BETWEEN 20 AND
    // 10.
    bitmap.ClearAll();
    if (CompareKeys(lowerKey, upperKey, GetKeySize()) > 0) return;
    CollectRangeRecords(lowerKey, upperKey, bitmap);
    ReadUnlock();
}

void TDataCursor::BuildRangeBitmap() {
    // Without an active range or index RangeRecords is left as it was.
    if (!RangeActive || IndexNumber == NoIndex) return;
    RangeRecords.SetSize(GetRecordSlotCount());
    BuildKeyRangeBitmap(RangeStartKey.data(), RangeEndKey.data(), RangeRecords);
}

void TDataCursor::MarkNullTextRecords(TRecordsBitmap& bitmap, const TFieldDesc& field, bool pass) {
    // Finds the records with a NULL in the field through the active index and adds them to the set
    // or takes them out, whatever the key range gave for them. It works on a finished set, so it
    // must follow the range walk, which clears the bitmap first.
    TKey lower{};
    TKey upper{};
    BuildRangeKeys(opEqual, TYPE_STRING, false, true, upper.data(), lower.data(), 0,
                   vdben::FieldKeySize(field.DataType, field.DataSize));
    TRecordsBitmap nulls;
    nulls.SetSize(bitmap.BitCount());
    BuildKeyRangeBitmap(lower.data(), upper.data(), nulls);
    if (pass) {
        bitmap.OrWith(nulls);
    } else {
        // The inverted set also has the bits of free slots, but the intersection cannot bring in a
        // bit the bitmap lacks, so they need no dropping here.
        nulls.InvertAll();
        bitmap.AndWith(nulls);
    }
}

// --- The filter's builders -------------------------------------------------------------------------------------

void TFilter::KeepKeyRange(const uint8_t* low, const uint8_t* high) {
    // Intersects the ranges of conditions joined by AND: the higher low key and the lower high key
    // win. x >= 10 keeps 10 as the low end, and x <= 50 then pulls the high end down to 50.
    TDataCursor& c = Cursor;
    const int32_t keySize = c.GetKeySize();
    const auto size = static_cast<std::size_t>(keySize);
    // One index's range is kept: the first one met.
    if (KeyRangeIndex >= 0 && KeyRangeIndex != c.IndexNumber) return;
    if (KeyRangeIndex < 0 || KeyRangeLow.size() != size || c.CompareKeys(low, KeyRangeLow.data(), keySize) > 0)
        KeyRangeLow.assign(low, low + size);
    if (KeyRangeIndex < 0 || KeyRangeHigh.size() != size || c.CompareKeys(high, KeyRangeHigh.data(), keySize) < 0)
        KeyRangeHigh.assign(high, high + size);
    // Set last, because the tests above read a negative number as "no range yet".
    KeyRangeIndex = c.IndexNumber;
}

// Goes down from the root through AND nodes alone and compares addresses. In a = 1 AND (b = 2 OR c
// = 3) it finds a = 1 and the OR as a whole, but not b = 2: a record passing through c = 3 can lie
// outside the key range of b = 2, so that range must not bound a walk.
bool TFilter::IsTopCondition(const TExpToken& node) const {
    std::vector<const TExpToken*> pending{Tree};
    while (!pending.empty()) {
        const TExpToken* at = pending.back();
        pending.pop_back();
        if (at == &node) return true;
        if (at->Kind != ekBinaryOperator || at->Code != opAnd) continue;
        if (at->Left) pending.push_back(at->Left.get());
        if (at->Right) pending.push_back(at->Right.get());
    }
    return false;
}

void TFilter::BuildComparisonBitmap(TRecordsBitmap& bitmap, uint8_t op, int32_t compareLength,
                                    const TExpToken* constant, const TExpToken& column, bool keepRange) {
    // Expects the column's index to be active, the bitmap to be sized and the constant to have
    // passed ConstantServesAsKey. The result covers the whole table, not the candidates the bitmap
    // came with; the AND branch of BuildConditionBitmap cuts it down.
    TDataCursor& c = Cursor;
    const TFieldDesc& field = c.GetTableFieldDesc(column.FieldNumber);
    const bool text = field.DataType == TYPE_STRING;
    const bool null = constant == nullptr || constant->IsNull;
    if (null && ((!text && (op == opGreater || op == opLess)) || (text && op == opLess))) {
        bitmap.ClearAll();
        return;
    }
    TKey lower{};
    if (!null) EncodeConstant(field, *constant, c.GetKeyLayout().CaseInsensitive(), c.LocaleId, lower.data());
    TKey upper = lower;
    const uint16_t keySize = vdben::FieldKeySize(field.DataType, field.DataSize);
    // A NULL text orders as the empty text: whether the NULL records pass too.
    const bool nullsPass = text && !null && IsOrderingCode(op) &&
                           Holds(op, vdblb::CompareByLocale(c.LocaleId, "", ConstantText(*constant), false));
    // "<> NULL" is one range like the other operators, while "<>" with a value leaves a hole and
    // needs one of the two branches below.
    if (op != opNotEqual || null) {
        c.BuildRangeKeys(op, field.DataType, false, null, upper.data(), lower.data(), compareLength, keySize);
        c.BuildKeyRangeBitmap(lower.data(), upper.data(), bitmap);
        // When NULL records pass, their keys lie outside this range and a walk bounded by it would
        // miss them, so the range is not kept.
        if (keepRange && !nullsPass) KeepKeyRange(lower.data(), upper.data());
    } else if (compareLength > 0) {
        c.BuildRangeKeys(opNotEqual, field.DataType, false, false, upper.data(), lower.data(), compareLength, keySize);
        c.BuildKeyRangeBitmap(lower.data(), upper.data(), bitmap);
        bitmap.InvertAll();
        // Inverting also sets the bits of slots that hold no record. With slots 1 to 6, a range of
        // 2 and 5 and slot 6 free, the inverse is 1, 3, 4 and 6, and 6 must go.
        c.DropFreeSlots(bitmap);
    } else {
        // The order of the copies matters: the first BuildRangeKeys call changes lower, while
        // upper still holds the encoded value and gives the second half its starting key.
        TKey lowHigh = lower;
        c.BuildRangeKeys(opLess, field.DataType, true, false, lowHigh.data(), lower.data(), 0, keySize);
        c.BuildKeyRangeBitmap(lower.data(), lowHigh.data(), bitmap);
        TKey highLow = upper;
        c.BuildRangeKeys(opGreater, field.DataType, true, false, upper.data(), highLow.data(), 0, keySize);
        TRecordsBitmap above;
        above.SetSize(bitmap.BitCount());
        c.BuildKeyRangeBitmap(highLow.data(), upper.data(), above);
        bitmap.OrWith(above);
    }
    // For name < 'B' the NULL records are added here; for name > 'B' they are taken out if the
    // range let them in.
    if (text && !null && IsOrderingCode(op)) c.MarkNullTextRecords(bitmap, field, nullsPass);
}

void TFilter::BuildBetweenBitmap(TRecordsBitmap& bitmap, uint8_t op, const TExpToken* high, const TExpToken* low,
                                 const TExpToken& column, bool keepRange) {
    // The high bound is passed before the low one, both here and to BuildRangeKeys. A swapped call
    // would compile and give a wrong range.
    TDataCursor& c = Cursor;
    const TFieldDesc& field = c.GetTableFieldDesc(column.FieldNumber);
    const bool text = field.DataType == TYPE_STRING;
    const bool highNull = high == nullptr || high->IsNull;
    const bool lowNull = low == nullptr || low->IsNull;
    const bool caseInsensitive = c.GetKeyLayout().CaseInsensitive();
    const uint16_t keySize = vdben::FieldKeySize(field.DataType, field.DataSize);
    TKey lowKey{};
    TKey highKey{};
    if (!lowNull) EncodeConstant(field, *low, caseInsensitive, c.LocaleId, lowKey.data());
    if (!highNull) EncodeConstant(field, *high, caseInsensitive, c.LocaleId, highKey.data());
    if (!text && lowNull != highNull) {
        // No value lies between a NULL and a value: NOT BETWEEN holds for every record.
        if (op == opBetween) {
            bitmap.ClearAll();
        } else {
            // Walking from the smallest to the largest key sets the bits of records that have a
            // key, so free slots need no dropping as they would after setting all bits.
            TKey first{};
            TKey last{};
            c.MakeMinKey(first.data());
            c.MakeMaxKey(last.data());
            c.BuildKeyRangeBitmap(first.data(), last.data(), bitmap);
        }
        return;
    }
    // A NULL text orders as the empty text: whether the NULL records pass too.
    const bool textNulls = text && !lowNull && !highNull;
    // Asks whether the empty text lies within the bounds and compares that with what the operator
    // wants. For 'A' to 'M' it lies outside: BETWEEN gives false, NOT BETWEEN gives true and lets
    // the NULL records pass.
    const bool nullsPass = textNulls && (vdblb::CompareByLocale(c.LocaleId, "", ConstantText(*low), false) >= 0 &&
                                         vdblb::CompareByLocale(c.LocaleId, "", ConstantText(*high), false) <= 0) ==
                                            (op == opBetween);
    // NOT BETWEEN joins the keys below the low bound and those above the high one: for 10 and 20,
    // below 10 or above 20. These are two ranges, so no key range is kept for the filter.
    if (op == opNotBetween) {
        TKey belowLow = lowKey;
        TKey lowerBound = lowKey;
        c.BuildRangeKeys(opLess, field.DataType, true, lowNull, belowLow.data(), lowerBound.data(), 0, keySize);
        c.BuildKeyRangeBitmap(lowerBound.data(), belowLow.data(), bitmap);
        TKey aboveHigh = highKey;
        TKey upperBound = highKey;
        c.BuildRangeKeys(opGreater, field.DataType, true, highNull, upperBound.data(), aboveHigh.data(), 0, keySize);
        TRecordsBitmap above;
        above.SetSize(bitmap.BitCount());
        c.BuildKeyRangeBitmap(aboveHigh.data(), upperBound.data(), above);
        bitmap.OrWith(above);
    } else {
        c.BuildRangeKeys(opBetween, field.DataType, false, lowNull && highNull, highKey.data(), lowKey.data(), 0,
                         keySize);
        c.BuildKeyRangeBitmap(lowKey.data(), highKey.data(), bitmap);
        if (keepRange && !nullsPass) KeepKeyRange(lowKey.data(), highKey.data());
    }
    if (textNulls) c.MarkNullTextRecords(bitmap, field, nullsPass);
}

void TFilter::BuildTextSearchBitmap(TRecordsBitmap& bitmap, int32_t fieldNumber, std::string_view text,
                                    const std::string& fieldName) {
    // Intersects the record sets of the search words, so a record must hold them all. The text
    // index must be selected before the call, since the word keys are laid out for it.
    TDataCursor& c = Cursor;
    TTextWordList words(c.LocaleId);
    c.SplitFieldWords(fieldName, true, false, words, text);
    bitmap.ClearAll();
    bool first = true;
    TRecordsBitmap found;
    for (int32_t i = 0; i < words.Count(); ++i) {
        const std::string word = words.Word(i);
        // The index does not hold stop words, so looking one up would empty the intersection.
        // TextSearchServed has refused a search made of nothing else, which would leave the set
        // empty here.
        if (c.IsStopWord(word)) continue;
        const bool prefix = word.back() == '*';
        const std::string stem = prefix ? word.substr(0, word.size() - 1) : word;
        TKey lower{};
        c.BuildWordKey(fieldNumber, stem, 0, lower.data());
        TKey upper = lower;
        // The characters are counted in the text as it stands in the finished key and not in the
        // stem, so the length compared fits what the index is searched with.
        const auto wordText = reinterpret_cast<const char*>(lower.data() + 3);
        const auto characters =
            static_cast<int32_t>(Utf8Length(std::string_view(wordText, strnlen(wordText, MaxTextWordBytes))));
        if (prefix && characters == 0) {
            // "*" alone: every word of the field.
            c.FillMinKeyFrom(lower.data(), 1);
            c.FillMaxKeyFrom(upper.data(), 1);
        } else {
            // A length of 0 compares the whole word, another length just that many leading
            // characters: "cat" finds that word alone, "cat*" compares 3 and finds "catalog" too.
            c.BuildRangeKeys(opEqual, TYPE_STRING, false, false, upper.data(), lower.data(), prefix ? characters : 0,
                             TextIndexKeySize - 5);
        }
        found.SetSize(bitmap.BitCount());
        c.BuildKeyRangeBitmap(lower.data(), upper.data(), found);
        // The bitmap was cleared above, so the first word must replace it; an intersection with
        // the empty set would stay empty.
        if (first)
            bitmap.Assign(found);
        else
            bitmap.AndWith(found);
        first = false;
    }
}

// Works down the tree and leaves the node's records in the bitmap. On entry the bitmap gives the
// size and, under AndParent, the candidates. Nodes answered from an index may return records that
// were not candidates, so the AND branch intersects again.
void TFilter::BuildConditionBitmap(TRecordsBitmap& bitmap, TExpToken& node, uint8_t parentOperator) {
    TDataCursor& c = Cursor;
    if (bitmap.BitCount() == 0) return;
    if (!vdblb::ContainsColumnReference(&node)) {
        vdblb::EvaluateExpression(c.GetSession().Engine(), node, nullptr, &c, &TDataCursor::ReadFilterColumn,
                                  c.LocaleId);
        // Under AndParent a true condition leaves the bitmap alone, since it already holds the
        // candidates. Elsewhere every record passes, and the free slots have to be taken out after
        // setting all bits.
        if (!RootHolds(node)) {
            bitmap.ClearAll();
        } else if (parentOperator != AndParent) {
            bitmap.SetAll();
            c.DropFreeSlots(bitmap);
        }
        return;
    }
    auto scan = [&] { c.ScanFilterBitmap(bitmap, &node, nullptr, nullptr, parentOperator); };
    if (node.OptimizeLevel == OptimizeNone) return scan();
    TDataCursor::TIndexKeeper keep(c);
    // The index of a column, chosen now: one dropped since the rating leaves the node to the scan.
    auto pick = [&](const TExpToken* column, bool caseInsensitive) {
        return column != nullptr && c.PickFilterIndex(column->FieldNumber, caseInsensitive, false);
    };
    switch (node.Kind) {
        case ekUnaryOperator: {
            TRecordsBitmap copy;
            copy.Assign(bitmap);
            // The child gets this node's operator as its parent, not AndParent, and so treats
            // every slot as a candidate. NOT needs the operand's full set: a record left unjudged
            // would turn into a passing one when the set is inverted.
            BuildConditionBitmap(copy, *node.Left, node.Code);
            bitmap.Assign(copy);
            if (node.Code == opNot) {
                bitmap.InvertAll();
                c.DropFreeSlots(bitmap);
            }
            return;
        }
        case ekBinaryOperator: {
            TExpToken& left = *node.Left;
            TExpToken& right = *node.Right;
            if (IsComparisonCode(node.Code)) {
                if (IsTextSearchCall(&left)) {
                    const TExpToken& column = *left.Arguments[1];
                    // Asked again although the rating did so, because the answer depends on the
                    // current search text, stop words and text index.
                    if (!c.TextSearchServed(left)) return scan();
                    c.SelectSearchIndex(TextIndex);
                    const TFieldDesc& field = c.GetTableFieldDesc(column.FieldNumber);
                    BuildTextSearchBitmap(bitmap, field.FieldNo, ConstantText(*left.Arguments[0]), field.GetName());
                    return;
                }
                const TExpToken* column = OperandColumn(&left, node.CaseInsensitive);
                if (!pick(column, node.CaseInsensitive)) return scan();
                // A constant evaluated again since the rating (a join's or a
                // sub-query's outer value) may no longer be a key of the column.
                if (!c.ConstantServesAsKey(c.GetTableFieldDesc(column->FieldNumber), &right, node.Code,
                                           node.CaseInsensitive))
                    return scan();
                BuildComparisonBitmap(bitmap, node.Code, 0, &right, *column, IsTopCondition(node));
                return;
            }
            if (node.Code == opAnd) {
                // The left side runs first and the right side starts from its result. With
                // candidates 1, 2, 3 and 4 and an index giving 2, 3 and 9, the intersection leaves
                // 2 and 3, and an unrated right side reads just those two. This is why the best
                // rated condition is moved to the front.
                TRecordsBitmap first;
                first.Assign(bitmap);
                BuildConditionBitmap(first, left, AndParent);
                first.AndWith(bitmap);
                TRecordsBitmap second;
                second.Assign(first);
                BuildConditionBitmap(second, right, AndParent);
                second.AndWith(first);
                bitmap.Assign(second);
                return;
            }
            // Both sides must be full to be built separately. With a weaker side records have to
            // be read anyway, and one scan judges the whole OR at once.
            if (node.Code == opOr && node.OptimizeLevel == OptimizeFull) {
                TRecordsBitmap first;
                first.Assign(bitmap);
                BuildConditionBitmap(first, left, opOr);
                TRecordsBitmap second;
                second.SetSize(first.BitCount());
                // The right side starts from all slots and not from the left side's result,
                // because it has to contribute the records the left side did not pass.
                second.SetAll();
                BuildConditionBitmap(second, right, opOr);
                second.OrWith(first);
                bitmap.Assign(second);
                return;
            }
            return scan();
        }
        case ekTextCompare: {
            const TExpToken* column = OperandColumn(node.Left.get(), node.CaseInsensitive);
            if (!PrefixRangeHoldsItsTexts(c.LocaleId, node) || !pick(column, node.CaseInsensitive)) return scan();
            if (node.PrefixLength == 0 || c.LocaleId == 0) {
                BuildComparisonBitmap(bitmap, node.Code, node.PrefixLength, node.Right.get(), *column,
                                      IsTopCondition(node));
                return;
            }
            // The prefix's key range holds every record that passes "=" and
            // maybe others: its records are judged one by one.
            TRecordsBitmap candidates;
            candidates.Assign(bitmap);
            TRecordsBitmap range;
            range.SetSize(bitmap.BitCount());
            // The range is kept for "=" only: the records that pass "<>" lie mostly outside the
            // prefix's keys, and a walk bounded by them would miss those.
            BuildComparisonBitmap(range, opEqual, node.PrefixLength, node.Right.get(), *column,
                                  node.Code == opEqual && IsTopCondition(node));
            TRecordsBitmap judged;
            judged.Assign(range);
            // Under an AND the range is first cut to the candidates, so no record is read that the
            // earlier conditions have ruled out. The scan gets AndParent in either case, which
            // confines it to the bits set in judged.
            if (parentOperator == AndParent) judged.AndWith(candidates);
            c.ScanFilterBitmap(judged, &node, nullptr, nullptr, AndParent);
            if (node.Code == opEqual) {
                bitmap.Assign(judged);
                return;
            }
            // "<>": every record outside the range passes, and those inside that the scan let through.
            range.InvertAll();
            // With slots 1 to 6 in use, a range of 2, 3 and 5 and a scan that passes 5, the
            // inverse is 1, 4 and 6, and the result is 1, 4, 5 and 6.
            c.DropFreeSlots(range);
            range.OrWith(judged);
            bitmap.Assign(range);
            return;
        }
        case ekPredicate: {
            const TExpToken* column = OperandColumn(node.GetArgument(0), node.CaseInsensitive);
            if (node.Code == opBetween || node.Code == opNotBetween) {
                if (!pick(column, node.CaseInsensitive)) return scan();
                const TFieldDesc& field = c.GetTableFieldDesc(column->FieldNumber);
                // Testing the bounds with ordering operators refuses a NULL text bound, just as
                // opBetween did in the rating.
                if (!c.ConstantServesAsKey(field, node.GetArgument(1), opGreaterOrEqual, node.CaseInsensitive) ||
                    !c.ConstantServesAsKey(field, node.GetArgument(2), opLessOrEqual, node.CaseInsensitive))
                    return scan();
                BuildBetweenBitmap(bitmap, node.Code, node.GetArgument(2), node.GetArgument(1), *column,
                                   IsTopCondition(node));
                return;
            }
            if (node.Code != opInList && node.Code != opNotInList) return scan();
            if (!pick(column, node.CaseInsensitive)) return scan();
            // All items are tested before a bitmap is built, so the fall back to the scan still
            // finds the candidates untouched. opEqual stands for NOT IN too, because
            // ConstantServesAsKey treats it and opNotEqual alike.
            if (!vdblb::ForEachListItem(node, [&](const TExpToken& item) {
                    return c.ConstantServesAsKey(c.GetTableFieldDesc(column->FieldNumber), &item, opEqual,
                                                 node.CaseInsensitive);
                }))
                return scan();
            // IN is a union of equalities and NOT IN an intersection of inequalities: x NOT IN (1,
            // 2) is x <> 1 AND x <> 2. The first item's set is taken as it is, because an
            // intersection with an empty start would stay empty.
            const bool in = node.Code == opInList;
            TRecordsBitmap result;
            TRecordsBitmap one;
            bool first = true;
            vdblb::ForEachListItem(node, [&](const TExpToken& item) {
                // Gives the working bitmap its size for each item; the comparison replaces its
                // bits. No key range is kept, since one item's range does not bound the whole
                // list.
                one.Assign(bitmap);
                BuildComparisonBitmap(one, in ? opEqual : opNotEqual, 0, &item, *column);
                if (first)
                    result.Assign(one);
                else if (in)
                    result.OrWith(one);
                else
                    result.AndWith(one);
                first = false;
                return true;
            });
            bitmap.Assign(result);
            return;
        }
        default: return scan();
    }
}

}  // namespace vesora

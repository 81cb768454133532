// Grouped SELECTs. Each accepted candidate row is built like a plain result
// row (an aggregate column holds that row's contribution: the value, 1 for
// COUNT, the square for STDDEV with the value in its sum field) and merged
// into its group's row: the one row of the statement, or the result record
// the GroupBy index finds for its GROUP BY values. AVG and STDDEV are
// finished, running sums accumulated and HAVING applied once every row is
// in.
//
// Integer sums wrap on overflow, as the operators of the expression
// language do. MaxRowCount counts groups: every row of a kept group is
// merged, so a group's totals are never those of a cut input.
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/core/data_session.h"
#include "engine/core/field_types.h"
#include "engine/core/numeric.h"
#include "engine/core/text_routines.h"
#include "engine/sql/data_query.h"
#include "engine/expression/expression_evaluator.h"
#include "engine/expression/expression_values.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

// Builds the result rows of aggregate queries, for one group in ProduceSingleGroup or for many in
// ProduceGroups. The first row of a group becomes its accumulator, and MergeAggregates folds the
// later ones in, column by column through Accumulate. Many groups stay in TGroupRows while they
// fit in memory, then continue in the result table. Until the input ends, AVG columns hold sums
// and STDDEV columns hold sums of squares, so FinishAverages must come after the last merge, and
// only once a row. Expressions over aggregates and HAVING follow it.
template <typename T>
T LoadValue(const std::vector<uint8_t>& buffer) {
    T value{};
    std::memcpy(&value, buffer.data(), sizeof value);
    return value;
}

template <typename T>
void StoreValue(std::vector<uint8_t>& buffer, T value) {
    // The buffer must already have room for the value; it is not resized, and bytes past the value
    // keep their content.
    std::memcpy(buffer.data(), &value, sizeof value);
}

int64_t CurrencyIn(const std::vector<uint8_t>& buffer) {
    // BCD columns are calculated as 64-bit currency integers and turned back for storing, so the
    // buffer must hold a whole TBcd.
    return vdblb::BcdToCurrency(*reinterpret_cast<const vdblb::TBcd*>(buffer.data()));
}

void StoreCurrencyIn(std::vector<uint8_t>& buffer, int64_t value, uint8_t scale) {
    vdblb::TBcd bcd{};
    vdblb::CurrencyToBcd(scale, bcd, value);
    std::memcpy(buffer.data(), &bcd, sizeof bcd);
}

// A COUNT column a row starts its group with: NULL counts as 0 rows.
void ZeroNullCounts(const TDataQuery& query, TDataCursor& result, uint8_t* row) {
    // A first row with NULL in the counted column would leave the COUNT itself NULL, and a group
    // of nothing but NULLs must show 0. The null destination in the test below asks only whether
    // the field has a value.
    const int32_t zero = 0;
    for (const auto& field : query.ResultFields)
        if (field->AggregateKind == akCount && !result.GetFieldValue(field->FieldNumber, row, nullptr))
            result.SetFieldValue(field->FieldNumber, row, reinterpret_cast<const uint8_t*>(&zero), true);
}

std::vector<uint8_t> FieldBuffer(const TFieldDesc& field) {
    // At least 32 zeroed bytes: a DataSize of 4 gives max(4, 16) + 16 = 32, one of 40 gives 56.
    // Small fields thus have room for any of the number types loaded here, and texts end in a
    // zero.
    return std::vector<uint8_t>(std::max<std::size_t>(field.DataSize, 16) + 16, 0);
}

// Adds value to accumulator by the column's type; wrapping integers.
void AddValues(uint8_t type, uint8_t scale, std::vector<uint8_t>& accumulator, bool accumulatorNull,
               const std::vector<uint8_t>& value) {
    switch (type) {
        case TYPE_DATE:
        case TYPE_INTEGER:
        case TYPE_TIME: {
            // The sum is made unsigned because signed overflow is undefined in C++. 2147483647 + 1
            // so becomes -2147483648. A NULL accumulator starts from 0.
            const uint32_t a = accumulatorNull ? 0 : LoadValue<uint32_t>(accumulator);
            StoreValue(accumulator, static_cast<int32_t>(a + LoadValue<uint32_t>(value)));
            return;
        }
        case TYPE_SMALLINT: {
            const uint16_t a = accumulatorNull ? 0 : LoadValue<uint16_t>(accumulator);
            // The 16-bit operands are added as int, and the casts cut the sum back to 16 bits:
            // 32767 + 1 gives -32768.
            StoreValue(accumulator, static_cast<int16_t>(static_cast<uint16_t>(a + LoadValue<uint16_t>(value))));
            return;
        }
        case TYPE_WORD: {
            const uint16_t a = accumulatorNull ? 0 : LoadValue<uint16_t>(accumulator);
            StoreValue(accumulator, static_cast<uint16_t>(a + LoadValue<uint16_t>(value)));
            return;
        }
        case TYPE_FLOAT:
        case TYPE_TIMESTAMP: {
            const double a = accumulatorNull ? 0.0 : LoadValue<double>(accumulator);
            StoreValue(accumulator, a + LoadValue<double>(value));
            return;
        }
        case TYPE_BCD: {
            const int64_t a = accumulatorNull ? 0 : CurrencyIn(accumulator);
            // The currency integers are also added unsigned, so this sum wraps like the integer
            // ones; the result is stored with the column's scale.
            StoreCurrencyIn(accumulator, static_cast<int64_t>(static_cast<uint64_t>(a) +
                                                              static_cast<uint64_t>(CurrencyIn(value))),
                            scale);
            return;
        }
        case TYPE_LARGEINT: {
            const uint64_t a = accumulatorNull ? 0 : LoadValue<uint64_t>(accumulator);
            StoreValue(accumulator, static_cast<int64_t>(a + LoadValue<uint64_t>(value)));
            return;
        }
        default:
            // A type that cannot be added leaves the accumulator unchanged.
            return;
    }
}

// Below zero when a sorts before b.
int CompareValues(uint8_t type, uint32_t locale, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Comparing instead of subtracting avoids overflow between far-apart values.
    const auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (type) {
        case TYPE_STRING:
            // A text ends at its first zero byte, or at the end of the buffer when it has none, so
            // leftover bytes behind the zero do not affect the order.
            return vdblb::CompareByLocale(
                locale, std::string_view(reinterpret_cast<const char*>(a.data()), strnlen(reinterpret_cast<const char*>(a.data()), a.size())),
                std::string_view(reinterpret_cast<const char*>(b.data()), strnlen(reinterpret_cast<const char*>(b.data()), b.size())),
                false);
        case TYPE_DATE:
        case TYPE_INTEGER:
        case TYPE_TIME:
            return order(LoadValue<int32_t>(a), LoadValue<int32_t>(b));
        case TYPE_SMALLINT:
        case TYPE_BOOLEAN:
            return order(LoadValue<int16_t>(a), LoadValue<int16_t>(b));
        case TYPE_WORD:
            return order(LoadValue<uint16_t>(a), LoadValue<uint16_t>(b));
        case TYPE_FLOAT:
        case TYPE_TIMESTAMP:
            return order(LoadValue<double>(a), LoadValue<double>(b));
        case TYPE_BCD:
            return order(CurrencyIn(a), CurrencyIn(b));
        case TYPE_LARGEINT:
            return order(LoadValue<int64_t>(a), LoadValue<int64_t>(b));
        default:
            // Types without an order count as equal, so MIN and MAX keep the first value they met.
            return 0;
    }
}

// The groups of a statement while its rows come in, held in memory and
// appended to the result table in the order they began once every row is in.
// A group is found as the result's GroupBy index would find it: by its key
// over the GROUP BY fields, compared as the index compares (texts under the
// locale). Keys seen before byte for byte are found through a hash first.
class TGroupRows {
public:
    // Bytes of group rows held in memory at most; past it the groups go to
    // the result table and the rest of the statement finds them there.
    static constexpr std::size_t MemoryLimit = 32u << 20;

    // The comparator points at this object's own Keys, so a copied or moved object would compare
    // through the old one; keep it in one place. Keys is declared before Ordered and therefore
    // exists when the pointer is used.
    TGroupRows(const TKeyLayout& keys, std::size_t rowSize)
        : Keys(keys), Length(keys.Unique() ? keys.KeySize() : keys.FieldsSize()), RowSize(rowSize),
          Ordered(TKeyLess{&Keys, Length}) {}

    // The group row of the row's key, nullptr when it has none yet.
    uint8_t* Find(const uint8_t* row) {
        // The key stays in Scratch for Add to use, so Add must follow a missed Find for the same
        // row, with no other Find between them.
        Keys.Build(row, Scratch.data());
        std::string exact(reinterpret_cast<const char*>(Scratch.data()), static_cast<std::size_t>(Length));
        if (const auto hit = Exact.find(exact); hit != Exact.end()) return Rows[hit->second].data();
        // Keys that differ in bytes can still be equal to the index, such as two spellings that
        // the locale treats alike. This slower search finds those.
        const auto equal = Ordered.find(std::vector<uint8_t>(Scratch.begin(), Scratch.begin() + Length));
        if (equal == Ordered.end()) return nullptr;
        // The new spelling is remembered under the same group number, so its next row is found by
        // the hash alone.
        Exact.emplace(std::move(exact), equal->second);
        return Rows[equal->second].data();
    }

    // A new group of the row Find last missed.
    void Add(const uint8_t* row) {
        // Both maps store positions in Rows, not pointers, and so stay valid as Rows grows. The
        // positions hold because groups are only appended until WriteTo clears all three.
        const std::size_t number = Rows.size();
        Rows.emplace_back(row, row + RowSize);
        Exact.emplace(std::string(reinterpret_cast<const char*>(Scratch.data()), static_cast<std::size_t>(Length)),
                      number);
        Ordered.emplace(std::vector<uint8_t>(Scratch.begin(), Scratch.begin() + Length), number);
    }

    // An estimate: the row, its key once for each map, and a flat 128 bytes. With 200-byte rows
    // and 20-byte keys that is 368 bytes a group, so the set is full at 91,181 groups.
    bool Full() const { return Rows.size() * (RowSize + 2 * static_cast<std::size_t>(Length) + 128) > MemoryLimit; }

    // Appends the groups in the order they began and forgets them.
    void WriteTo(TDataCursor& result) {
        for (auto& group : Rows) result.AppendRecord(group.data(), {.Reposition = false});
        Rows.clear();
        Exact.clear();
        Ordered.clear();
    }

private:
    struct TKeyLess {
        const TKeyLayout* Keys;
        int32_t Length;
        bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
            // Keys count as equal when neither sorts before the other, which makes the map agree
            // with the index on what one group is.
            return Keys->Compare(a.data(), b.data(), Length) < 0;
        }
    };

    const TKeyLayout Keys;
    const int32_t Length;
    const std::size_t RowSize;
    // The key that Find built last; only its first Length bytes count.
    std::array<uint8_t, MaxKeySize> Scratch{};
    std::vector<std::vector<uint8_t>> Rows;
    std::unordered_map<std::string, std::size_t> Exact;
    std::map<std::vector<uint8_t>, std::size_t, TKeyLess> Ordered;
};

}  // namespace

// --- Aggregate steps ---------------------------------------------------------------------------------------------

void TDataQuery::Accumulate(const TResultField& field, bool accumulatorNull, std::vector<uint8_t>& accumulator,
                            const std::vector<uint8_t>& value) {
    const TFieldDesc& desc = ResultCursor->GetFieldDesc(field.FieldNumber);
    switch (field.AggregateKind) {
        case akSum:
        case akRunSum:
        case akAvg:
            // RUNSUM and AVG are plain sums at this stage; accumulating over the groups and
            // dividing by the count come later.
            AddValues(desc.DataType, desc.Scale, accumulator, accumulatorNull, value);
            return;
        case akMin:
        case akMax: {
            // The first value is taken without a comparison, since a NULL accumulator holds
            // nothing to compare with.
            if (accumulatorNull) {
                accumulator = value;
                return;
            }
            const int order = CompareValues(desc.DataType, LocaleID.Value, value, accumulator);
            // Both tests are strict, so among values that compare equal, such as texts the locale
            // does not tell apart, the earliest stays.
            if ((field.AggregateKind == akMin && order < 0) || (field.AggregateKind == akMax && order > 0))
                accumulator = value;
            return;
        }
        case akStdDev: {
            // The value is already squared, so adding gives the sum of squares. The plain sum and
            // the count are kept in fields of their own.
            const double a = accumulatorNull ? 0.0 : LoadValue<double>(accumulator);
            StoreValue(accumulator, a + LoadValue<double>(value));
            return;
        }
        case akCount:
            // Adds one whatever the value is; MergeAggregates calls this only for rows whose value
            // is not NULL.
            StoreValue(accumulator,
                       static_cast<int32_t>((accumulatorNull ? 0u : LoadValue<uint32_t>(accumulator)) + 1u));
            return;
        default:
            return;
    }
}

void TDataQuery::MergeAggregates(const uint8_t* row, uint8_t* accumulator) {
    TDataCursor& result = *ResultCursor;
    const auto increment = [&](int32_t countField) {
        // A field number of 0 or less means that the column has no count field.
        if (countField <= 0) return;
        int32_t count = 0;
        if (!result.GetFieldValue(countField, accumulator, reinterpret_cast<uint8_t*>(&count))) count = 0;
        ++count;
        result.SetFieldValue(countField, accumulator, reinterpret_cast<const uint8_t*>(&count), true);
    };
    for (const auto& field : ResultFields) {
        // Columns without an aggregate keep what the group's first row gave them.
        if (field->AggregateKind == akNone) continue;
        const int32_t number = field->FieldNumber;
        const TFieldDesc& desc = result.GetFieldDesc(number);
        std::vector<uint8_t> value = FieldBuffer(desc);
        std::vector<uint8_t> total = FieldBuffer(desc);
        const bool rowNull = !result.GetFieldValue(number, row, value.data());
        const bool totalNull = !result.GetFieldValue(number, accumulator, total.data());
        // NULL adds nothing: 5, NULL, 7 sum to 12, and a sum over nothing but NULLs stays NULL.
        if (!rowNull) {
            Accumulate(*field, totalNull, total, value);
            result.SetFieldValue(number, accumulator, total.data(), true);
        } else if (field->AggregateKind == akCount) {
            // The row is not counted, but a COUNT that is still NULL becomes 0.
            if (totalNull) StoreValue(total, int32_t{0});
            result.SetFieldValue(number, accumulator, total.data(), true);
        }
        // The average divides by the number of values, not of rows, so 4, NULL, 8 average to 6.
        bool counted = field->AggregateKind == akAvg && !rowNull;
        if (field->AggregateKind == akStdDev && field->StdDevSumField > 0) {
            double sum = 0;
            // The row's sum field carries its unsquared value. Sum and count advance together
            // here, because the final formula needs both over the same rows.
            if (result.GetFieldValue(field->StdDevSumField, row, reinterpret_cast<uint8_t*>(&sum))) {
                double totalSum = 0;
                if (!result.GetFieldValue(field->StdDevSumField, accumulator, reinterpret_cast<uint8_t*>(&totalSum)))
                    totalSum = 0;
                totalSum += sum;
                result.SetFieldValue(field->StdDevSumField, accumulator, reinterpret_cast<const uint8_t*>(&totalSum),
                                     true);
                counted = true;
            }
        }
        if (counted) increment(field->AggregateKind == akAvg ? field->AvgCountField : field->StdDevCountField);
    }
}

void TDataQuery::FinishAverages(uint8_t* row) {
    TDataCursor& result = *ResultCursor;
    for (const auto& field : ResultFields) {
        if (field->AggregateKind != akAvg && field->AggregateKind != akStdDev) continue;
        const int32_t number = field->FieldNumber;
        const TFieldDesc& desc = result.GetFieldDesc(number);
        if (field->AggregateKind == akAvg) {
            std::vector<uint8_t> sum = FieldBuffer(desc);
            // A group without a value has no sum, and its average stays NULL.
            if (!result.GetFieldValue(number, row, sum.data())) continue;
            int32_t count = 0;
            if (field->AvgCountField <= 0 ||
                !result.GetFieldValue(field->AvgCountField, row, reinterpret_cast<uint8_t*>(&count)))
                count = 0;
            switch (desc.DataType) {
                case TYPE_DATE:
                case TYPE_INTEGER:
                case TYPE_TIME:
                    // Integer averages drop the fraction toward zero: 7 over 2 gives 3, and -7
                    // over 2 gives -3. A count of 0 gives 0 instead of a division by zero.
                    StoreValue(sum, count == 0 ? int32_t{0}
                                               : static_cast<int32_t>(static_cast<int64_t>(LoadValue<int32_t>(sum)) /
                                                                      count));
                    break;
                case TYPE_FLOAT:
                case TYPE_TIMESTAMP:
                    StoreValue(sum, count == 0 ? 0.0 : LoadValue<double>(sum) / count);
                    break;
                case TYPE_BCD:
                    // Currency averages are rounded instead of cut, halves away from zero: 5 units
                    // over 2 give 3.
                    StoreCurrencyIn(sum,
                                    count == 0 ? 0
                                               : static_cast<int64_t>(std::llround(
                                                     static_cast<long double>(CurrencyIn(sum)) / count)),
                                    desc.Scale);
                    break;
                case TYPE_LARGEINT:
                    StoreValue(sum, count == 0 ? int64_t{0} : LoadValue<int64_t>(sum) / count);
                    break;
                case TYPE_SMALLINT:
                    StoreValue(sum, count == 0 ? int16_t{0} : static_cast<int16_t>(LoadValue<int16_t>(sum) / count));
                    break;
                default:
                    break;
            }
            result.SetFieldValue(number, row, sum.data(), true);
            continue;
        }
        double sum = 0;
        // Without a sum there were no values to measure, and the column is left as it is.
        if (field->StdDevSumField <= 0 ||
            !result.GetFieldValue(field->StdDevSumField, row, reinterpret_cast<uint8_t*>(&sum)))
            continue;
        // Up to this point the column itself holds the sum of squares; the deviation replaces it
        // below.
        double squares = 0;
        if (!result.GetFieldValue(number, row, reinterpret_cast<uint8_t*>(&squares))) squares = 0;
        int32_t n = 0;
        if (field->StdDevCountField <= 0 ||
            !result.GetFieldValue(field->StdDevCountField, row, reinterpret_cast<uint8_t*>(&n)))
            n = 0;
        double deviation = 0;
        // A single value has no spread, and n - 1 would be 0, so the deviation stays 0.
        if (n > 1) {
            // Rounding can leave equal values a radicand just below zero.
            const double radicand = (squares - sum * sum / n) / (n - 1);
            deviation = radicand > 0 ? std::sqrt(radicand) : 0.0;
        }
        result.SetFieldValue(number, row, reinterpret_cast<const uint8_t*>(&deviation), true);
    }
}

bool TDataQuery::HavingHolds(const uint8_t* row) {
    if (!HavingExpression) return true;
    vdblb::EvaluateExpression(Owner.GetSession().Engine(), *HavingExpression, row, this, &ReadResultColumn,
                              LocaleID.Value);
    // The evaluator leaves its result in the root of the expression. A NULL condition rejects the
    // group just as a false one does.
    return !HavingExpression->IsNull && expression_values::Load<int16_t>(*HavingExpression) != 0;
}

// --- Producers ----------------------------------------------------------------------------------------------------

bool TDataQuery::ProduceSingleGroup() {
    TDataCursor& result = *ResultCursor;
    const auto size = static_cast<std::size_t>(result.GetRecordSize());
    std::vector<uint8_t> row(size, 0);
    std::vector<uint8_t> accumulator(size, 0);
    TSourceTable& driver = *DriverTable();
    // The progress fields are shared by all scans of the query, so each producer resets them
    // before its first row.
    ProgressTotal = driver.Cursor->GetRecordCount();
    ProgressRows = 0;
    LastPercent = 0;
    LastPhysical = -1;
    Aborted = false;
    const auto zeroCounts = [&] {
        for (const auto& field : ResultFields)
            if (field->AggregateKind == akCount) {
                const int32_t zero = 0;
                result.SetFieldValue(field->FieldNumber, accumulator.data(), reinterpret_cast<const uint8_t*>(&zero),
                                     true);
            }
    };

    // The accumulator starts as an empty record, which is what is appended when no row qualifies,
    // apart from the counts set to 0.
    result.InitNewRecord(accumulator.data());
    // The shortcut reads the answer from the table or an index without a scan, and it fills only
    // the first result column.
    if (AggregateShortcut) {
        const TResultField& field = *ResultFields.front();
        if (field.CountStar) {
            const int32_t count = driver.Cursor->GetRecordCount();
            result.SetFieldValue(field.FieldNumber, accumulator.data(), reinterpret_cast<const uint8_t*>(&count),
                                 true);
        } else {
            TDataCursor& cursor = *driver.Cursor;
            cursor.SetIndexNumber(ShortcutIndexNumber);
            const bool ascending = cursor.GetIndexDesc(ShortcutIndexNumber).FieldDescending[0] == 0;
            // MIN starts at the small end of the index and MAX at the large end, and a descending
            // index swaps the ends. MAX over a descending index gives false == false, so the walk
            // goes forward.
            const bool forward = (field.AggregateKind == akMin) == ascending;
            bool has = forward ? First() : Last();
            while (has) {
                // NULLs can lie at the end where the walk starts; they are passed over, and the
                // first real value is the answer.
                if (cursor.GetTableFieldValue(field.SourceFieldNumber, driver.RecordBuffer.data(), nullptr)) {
                    result.InitNewRecord(accumulator.data());
                    FillResultRow(accumulator.data());
                    if (ComputedColumns) FillExpressionColumns(accumulator.data());
                    break;
                }
                has = forward ? Next() : Prior();
            }
            cursor.SetIndexNumber(NoIndex);
        }
        ReleaseRowBlobs();
    } else {
        bool any = false;
        bool has = First();
        while (has) {
            CountProgress(Aborted);
            if (Aborted) break;
            if (ScanConditionHolds() && CandidateConditionHolds()) {
                result.InitNewRecord(row.data());
                FillResultRow(row.data());
                if (ComputedColumns) FillExpressionColumns(row.data());
                // The first row is taken over whole, which gives the plain columns their values
                // and starts each aggregate with that row's contribution.
                if (!any) {
                    accumulator = row;
                    ZeroNullCounts(*this, result, accumulator.data());
                } else
                    MergeAggregates(row.data(), accumulator.data());
                any = true;
            }
            ReleaseRowBlobs();
            has = Next();
        }
        // With no rows there is still one result row, in which each COUNT is 0.
        if (!any) zeroCounts();
    }
    // An aborted statement leaves before the append, so no half-made total reaches the result.
    if (Aborted) return false;
    // The averages are finished first, so the expressions filled next find averages in the AVG
    // columns, not sums.
    if (HasAvg || HasStdDev) FinishAverages(accumulator.data());
    if (AggregateExpressions) FillAggregateExpressions(accumulator.data());
    // The limit counts the one group, never the rows that feed it.
    if (MaxRowCount != 0) result.AppendRecord(accumulator.data(), {.Reposition = false});
    FreeResultBlobs(accumulator.data());
    ReportFinalProgress();
    return true;
}

bool TDataQuery::ProduceGroups() {
    TDataCursor& result = *ResultCursor;
    const auto size = static_cast<std::size_t>(result.GetRecordSize());
    std::vector<uint8_t> row(size, 0);
    std::vector<uint8_t> group(size, 0);
    TSourceTable& driver = *DriverTable();
    ProgressTotal = driver.Cursor->GetRecordCount();
    ProgressRows = 0;
    LastPercent = 0;
    LastPhysical = -1;
    Aborted = false;
    // The index must be chosen before the key layout is taken below; both the groups in memory and
    // the lookups in the table go by it.
    result.SetIndexName("GroupBy");
    // Groups of plain values are gathered in memory (see TGroupRows).
    std::unique_ptr<TGroupRows> held;
    // A result with BLOB fields goes straight to the table, because TGroupRows copies only the
    // bytes of the record.
    if (result.Table() != nullptr && !result.Table()->HasBlobFields())
        held = std::make_unique<TGroupRows>(result.GetKeyLayout(), size);
    const auto writeHeld = [&] {
        // Once the groups are written, held is null, and the later rows take the branch that
        // searches the table. A second call does nothing.
        if (!held) return;
        held->WriteTo(result);
        held.reset();
    };

    // Counts groups in memory and in the table alike, so the limit holds across the change from
    // one to the other.
    int32_t groups = 0;
    bool has = First();
    while (has) {
        CountProgress(Aborted);
        if (Aborted) break;
        if (ScanConditionHolds() && CandidateConditionHolds()) {
            result.InitNewRecord(row.data());
            FillResultRow(row.data());
            if (ComputedColumns) FillExpressionColumns(row.data());
            if (held) {
                if (uint8_t* found = held->Find(row.data())) {
                    // Find returned the group's own bytes, so the merge changes the group in place
                    // and needs no write back.
                    MergeAggregates(row.data(), found);
                } else if (!ReachedRowLimit(groups)) {
                    // This runs between Find and Add, which is harmless because Add takes the key
                    // from Scratch and does not build it again from the row.
                    ZeroNullCounts(*this, result, row.data());
                    held->Add(row.data());
                    ++groups;
                    // The test comes after each new group, as merging into an existing one adds no
                    // row.
                    if (held->Full()) writeHeld();
                }
            } else if (result.FindByRecordKey(row.data(), group.data())) {
                // Here the group is a table record: it is read into the buffer, merged there and
                // written back, so a repeated key costs a read and a write per row.
                result.GetCurRecord(group.data(), true);
                MergeAggregates(row.data(), group.data());
                result.ModifyRecord(group.data());
            } else if (!ReachedRowLimit(groups)) {
                ZeroNullCounts(*this, result, row.data());
                // A row that would start a group past the limit is dropped, but the scan goes on,
                // since later rows may still belong to a kept group.
                result.AppendRecord(row.data(), {.Reposition = false});
                ++groups;
            }
            FreeResultBlobs(row.data());
        }
        ReleaseRowBlobs();
        has = Next();
    }
    // Groups that stayed in memory to the end reach the table only here, so this must come before
    // the walks below.
    writeHeld();
    if (Aborted) return false;

    // No more candidate rows come, so their buffer serves again for the records of the result.
    std::vector<uint8_t>& record = row;
    // The appends left the view behind: it is rebuilt before each walk.
    result.Resynchronize();
    // Running sums come before HAVING, so a group that HAVING removes later has still added to the
    // totals of those after it.
    if (HasRunSum) {
        result.SetIndexNumber(0);
        result.SetToBegin();
        // One entry for every result column, though only RUNSUM columns use theirs, so that the
        // same index serves the fields and the totals.
        std::vector<std::vector<uint8_t>> totals;
        std::vector<bool> totalNull;
        for (const auto& field : ResultFields) {
            totals.push_back(FieldBuffer(result.GetFieldDesc(field->FieldNumber)));
            totalNull.push_back(true);
        }
        while (result.GetNextRecord(record.data()) == 0) {
            CheckCancelled();
            result.GetCurRecord(record.data(), true);
            bool changed = false;
            for (std::size_t i = 0; i < ResultFields.size(); ++i) {
                const TResultField& field = *ResultFields[i];
                if (field.AggregateKind != akRunSum) continue;
                const TFieldDesc& desc = result.GetFieldDesc(field.FieldNumber);
                std::vector<uint8_t> value = FieldBuffer(desc);
                const bool valueNull = !result.GetFieldValue(field.FieldNumber, record.data(), value.data());
                const bool wasNull = totalNull[i];
                if (!valueNull) {
                    AddValues(desc.DataType, desc.Scale, totals[i], wasNull, value);
                    totalNull[i] = false;
                }
                // A NULL sum shows the total so far: 10, NULL, 5 become 10, 10, 15. Groups before
                // the first value stay NULL.
                if (!totalNull[i]) {
                    result.SetFieldValue(field.FieldNumber, record.data(), totals[i].data(), true);
                    changed = true;
                }
            }
            // Records in which no total was set are not written again.
            if (changed) result.ModifyRecord(record.data());
        }
    }
    if (HasAvg || HasStdDev || AggregateExpressions) {
        result.SetIndexName("GroupBy");
        result.Resynchronize();
        result.SetToBegin();
        while (result.GetNextRecord(record.data()) == 0) {
            CheckCancelled();
            result.GetCurRecord(record.data(), true);
            // This also runs when there are only aggregate expressions; it then finds no AVG or
            // STDDEV column and changes nothing.
            FinishAverages(record.data());
            if (AggregateExpressions) FillAggregateExpressions(record.data());
            result.ModifyRecord(record.data());
            FreeResultBlobs(record.data());
        }
    }
    // HAVING is tested last because its condition reads the finished columns of the record.
    if (HasHaving && HavingExpression)
        DeleteRecordsWhere(result, [this](const uint8_t* candidate) { return !HavingHolds(candidate); });
    result.SetIndexNumber(0);
    // A query with set queries is not cut here, since these rows are not yet its whole result.
    if (SetQueries.empty()) TrimToTop();
    ReportFinalProgress();
    return true;
}

// Bookmarks first, deletions after: a deletion never moves the walk.
void TDataQuery::DeleteRecordsWhere(TDataCursor& cursor, const std::function<bool(const uint8_t*)>& doomed) {
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()), 0);
    cursor.Resynchronize();
    // The bookmark buffer grows with the key of the current index and has at least 8 bytes.
    const auto bookmarkSize = static_cast<std::size_t>(std::max<int32_t>(cursor.GetKeySize(), 8));
    std::vector<std::vector<uint8_t>> marks;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
        if (!doomed(record.data())) continue;
        std::vector<uint8_t> mark(bookmarkSize, 0);
        // The bookmark is taken while the cursor still stands on the doomed record; the next step
        // of the walk would lose the place.
        cursor.GetBookmark(mark.data());
        marks.push_back(std::move(mark));
    }
    for (const auto& mark : marks) {
        // A record that can no longer be found or read is passed over, and the remaining deletions
        // go on.
        if (!cursor.SetToBookmark(mark.data(), false, false)) continue;
        if (cursor.GetCurRecord(record.data(), false) != 0) continue;
        cursor.DeleteRecord(record.data());
    }
}

}  // namespace vesora

// A small table for the back-end tests: typed columns the resolver knows by
// name, one current row whose values the column-access routine hands to the
// evaluator, and helpers that parse, verify, prepare and evaluate a text and
// write the result as text ("NULL", numbers, "yyyy-mm-dd", texts as they are).
#pragma once

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/field_types.h"
#include "engine/core/numeric.h"
#include "engine/core/value_conversion.h"
#include "engine/expression/expression_evaluator.h"
#include "engine/expression/expression_values.h"
#include "engine/expression/expression_verifier.h"
#include "engine/expression/filter_preparation.h"
#include "parse_helpers.h"
#include "platform/os/date_time.h"
#include "platform/os/formatting.h"

namespace vesora::testing {

// The parser features Compile allows unless a test passes flags of its own.
inline constexpr uint8_t RigFlags = pfPredicates | pfParameters | pfQualifiedNames | pfAggregates;

// Describes a column as Resolve reports it to the verifier. Size is the declared size in bytes;
// for texts and blobs Read later replaces it with the length of the current value. Scale counts
// the decimal places of a BCD column.
struct TRigColumn {
    std::string Name;
    uint8_t Type = 0;
    uint8_t SubType = 0;
    int32_t Size = 0;
    uint8_t Scale = 0;
};

// Columns of every type, named after it; the row starts all NULL.
class TRig {
public:
    TRig() {
        Columns = {
            {"s", TYPE_STRING, 0, 41, 0},         {"s2", TYPE_STRING, 0, 41, 0},
            {"fx", TYPE_STRING, SUBTYPE_FIXED, 11, 0}, {"ws", TYPE_STRING, SUBTYPE_WIDE, 21, 0},
            {"m", TYPE_BLOB, SUBTYPE_MEMO, 8, 0},  {"b", TYPE_BLOB, 0, 8, 0},
            {"d", TYPE_DATE, 0, 4, 0},              {"d2", TYPE_DATE, 0, 4, 0},
            {"t", TYPE_TIME, 0, 4, 0},              {"ts", TYPE_TIMESTAMP, 0, 8, 0},
            {"ts2", TYPE_TIMESTAMP, 0, 8, 0},       {"bo", TYPE_BOOLEAN, 0, 2, 0},
            {"si", TYPE_SMALLINT, 0, 2, 0},         {"si2", TYPE_SMALLINT, 0, 2, 0},
            {"i", TYPE_INTEGER, 0, 4, 0},           {"i2", TYPE_INTEGER, 0, 4, 0},
            {"ai", TYPE_INTEGER, SUBTYPE_AUTOINC, 4, 0}, {"w", TYPE_WORD, 0, 2, 0},
            {"li", TYPE_LARGEINT, 0, 8, 0},         {"li2", TYPE_LARGEINT, 0, 8, 0},
            {"f", TYPE_FLOAT, 0, 8, 0},             {"f2", TYPE_FLOAT, 0, 8, 0},
            {"mo", TYPE_FLOAT, SUBTYPE_MONEY, 8, 0}, {"bcd1", TYPE_BCD, 0, 34, 1},
            {"bcd0", TYPE_BCD, 0, 34, 0},
            {"bcd2", TYPE_BCD, 0, 34, 2},           {"bcd4", TYPE_BCD, 0, 34, 4},
            {"bcd6", TYPE_BCD, 0, 34, 6},           {"bcd7", TYPE_BCD, 0, 34, 6},
            {"by", TYPE_BYTES, 0, 4, 0},            {"by2", TYPE_BYTES, 0, 4, 0},
        };
        Values.resize(Columns.size());
    }

    // Runs parallel to Values: entry i describes the value at i, and the verifier and evaluator
    // know it as field number i + 1. A column added after construction needs an entry in Values
    // too.
    std::vector<TRigColumn> Columns;
    // The raw bytes of each column in the current row, in the layout the evaluator expects for the
    // type; an empty optional is NULL.
    std::vector<std::optional<std::vector<uint8_t>>> Values;
    int Reads = 0;  // column reads since the last Clear

    // An unknown name fails the test but still returns a usable index, 0, so the caller carries on
    // with column "s" instead of reading out of range.
    int Index(const std::string& name) const {
        for (std::size_t i = 0; i < Columns.size(); ++i)
            if (Columns[i].Name == name) return static_cast<int>(i);
        ADD_FAILURE() << "no column " << name;
        return 0;
    }

    // Makes the whole row NULL again and restarts the read count; the columns themselves stay.
    void Clear() {
        for (auto& value : Values) value.reset();
        Reads = 0;
    }
    void SetNull(const std::string& name) { Values[Index(name)].reset(); }
    // Copies the bytes, so the caller's buffer may be temporary.
    void SetBytes(const std::string& name, const void* bytes, std::size_t size) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        Values[Index(name)] = std::vector<uint8_t>(p, p + size);
    }
    // Stores the value's own bytes without converting them to the column's type, so T has to match
    // it: int32_t for an INTEGER, int16_t for a SMALLINT or BOOLEAN, double for a FLOAT.
    template <typename T>
    void Set(const std::string& name, T value) {
        SetBytes(name, &value, sizeof value);
    }
    // A text, stored NULL when empty, as tables store it.
    void SetText(const std::string& name, const std::string& text) {
        if (text.empty()) return SetNull(name);
        // The closing zero byte belongs to the stored value: "b" takes two bytes, and Read reports
        // a data size of 2.
        SetBytes(name, text.c_str(), text.size() + 1);
    }
    // A date is kept as the day number of its time stamp, a 32-bit integer; Format turns it back
    // by pairing it with time 0.
    void SetDate(const std::string& name, const std::string& text) {
        Set<int32_t>(name, DateTimeToTimeStamp(vdblb::ParseAnsiDate(text)).Date);
    }
    // A time is kept as the milliseconds since midnight, so noon is 43,200,000.
    void SetTime(const std::string& name, const std::string& text) {
        Set<int32_t>(name, DateTimeToTimeStamp(vdblb::ParseAnsiTime(text)).Time);
    }
    // A timestamp is one double that counts milliseconds, date and time together, unlike the
    // separate integers of the two types above.
    void SetTimestamp(const std::string& name, const std::string& text) {
        Set<double>(name, TimeStampToMSecs(DateTimeToTimeStamp(vdblb::ParseAnsiDateTime(text))));
    }
    // A packed decimal from its currency value (amount x 10,000).
    void SetBcd(const std::string& name, int64_t currency, uint8_t places) {
        vdblb::TBcd bcd;
        // If the conversion fails, the assertion leaves this method at once and the column keeps
        // its earlier value. An amount of 12.5 is passed as 125,000.
        ASSERT_TRUE(vdblb::CurrencyToBcd(places, bcd, currency));
        Set(name, bcd);
    }

    // Static so that it can serve as a callback; the context carries the rig. Names are compared
    // exactly, case included, and false tells the verifier that there is no such column.
    static bool Resolve(void* context, TExpToken& column) {
        auto& rig = *static_cast<TRig*>(context);
        for (std::size_t i = 0; i < rig.Columns.size(); ++i) {
            const TRigColumn& c = rig.Columns[i];
            if (c.Name != column.Name) continue;
            column.FieldNumber = static_cast<int16_t>(i + 1);
            column.DataType = c.Type;
            column.SubType = c.SubType;
            column.SetDataSize(c.Size);
            column.Scale = c.Scale;
            // With the table name empty, a custom function sees argument names such as "_s_1" that
            // start with the underscore, unless a test sets the name on the token itself.
            column.TableName.clear();
            return true;
        }
        return false;
    }

    // Copies the current value into the token's own buffer and counts the read, which is how tests
    // observe that an operand was skipped. The record pointer goes unused, as the row lives in the
    // rig.
    static bool Read(void* context, const uint8_t*, TExpToken& column) {
        auto& rig = *static_cast<TRig*>(context);
        ++rig.Reads;
        // Field numbers start at 1. A token that was never resolved to a rig column makes at()
        // throw instead of reading a neighbouring value.
        const auto& value = rig.Values.at(static_cast<std::size_t>(column.FieldNumber - 1));
        const TRigColumn& c = rig.Columns.at(static_cast<std::size_t>(column.FieldNumber - 1));
        if (!value) {
            std::memset(column.Value.get(), 0, static_cast<std::size_t>(std::min(column.ValueCapacity, 1024)));
            column.IsNull = true;
            // A NULL text is left as an empty one, whose size is just its zero byte.
            if (c.Type == TYPE_STRING || c.Type == TYPE_BLOB) column.SetDataSize(1);
            return true;
        }
        if (c.Type == TYPE_STRING || c.Type == TYPE_BLOB)
            column.SetDataSize(static_cast<int32_t>(value->size()));
        // The whole buffer is cleared first so that a short value leaves no tail of a longer one
        // from an earlier row.
        std::memset(column.Value.get(), 0, static_cast<std::size_t>(column.ValueCapacity));
        std::memcpy(column.Value.get(), value->data(), value->size());
        column.IsNull = false;
        return true;
    }

    // Has to run before Verify, which finds the columns through the resolver. The verifier gets a
    // bare pointer to this rig, so the rig must outlive it.
    void Setup(TExpressionVerifier& verifier) {
        verifier.ErrorCode = VDB_INVALIDFILTER;
        verifier.TableName = "Clients";
        verifier.Context = "filter expression";
        verifier.SetColumnResolver(this, &TRig::Resolve);
    }

    // Parsed and verified.
    TExpTree Compile(const std::string& text, bool convertConditions = true, bool allowUntyped = true,
                     uint8_t flags = RigFlags) {
        TExpTree tree = Parse(text, flags);
        TExpressionVerifier verifier(GetDataEngine());
        Setup(verifier);
        verifier.Verify(*tree, convertConditions, allowUntyped);
        return tree;
    }

    // The results stay in the tokens of the tree, so a test can look at a subexpression afterwards
    // as well as at the root.
    void Evaluate(TExpToken& tree, uint32_t locale = 0) {
        vdblb::EvaluateExpression(GetDataEngine(), tree, nullptr, this, &TRig::Read, locale);
    }

    // Returns a tree of its own, to be evaluated like the first; the tree passed in remains the
    // caller's.
    TExpTree Prepare(TExpToken& tree, bool caseInsensitive = false, bool noPartialCompare = false) {
        return vdblb::PrepareFilterTree(GetDataEngine(), tree, this, &TRig::Read, 0, caseInsensitive, noPartialCompare);
    }

    // The text's value on the current row, written as text.
    std::string Value(const std::string& text, bool convertConditions = false) {
        TExpTree tree = Compile(text, convertConditions);
        Evaluate(*tree);
        return Format(*tree);
    }

    // Whether a condition holds on the current row.
    bool Holds(TExpToken& tree) {
        Evaluate(tree);
        // Guards the next line, which reads the value as the 16-bit integer that booleans are
        // stored in.
        EXPECT_EQ(tree.DataType, TYPE_BOOLEAN);
        return ValueOf<int16_t>(tree) != 0;
    }
    bool Holds(const std::string& text) {
        TExpTree tree = Compile(text);
        return Holds(*tree);
    }

    static std::string Number(long double value) {
        char text[64];
        // Fifteen significant digits hide the rounding noise of doubles: 0.1 + 0.2 is written as
        // 0.3.
        std::snprintf(text, sizeof text, "%.15Lg", value);
        return text;
    }

    static std::string Format(const TExpToken& token) {
        // Tested before the type, because the value buffer of a NULL token holds nothing worth
        // printing.
        if (token.IsNull) return "NULL";
        switch (token.DataType) {
            case TYPE_STRING:
            case TYPE_BLOB: return StringOf(token);
            case TYPE_BOOLEAN: return ValueOf<int16_t>(token) != 0 ? "TRUE" : "FALSE";
            case TYPE_SMALLINT: return std::to_string(ValueOf<int16_t>(token));
            case TYPE_WORD: return std::to_string(ValueOf<uint16_t>(token));
            case TYPE_INTEGER: return std::to_string(ValueOf<int32_t>(token));
            case TYPE_LARGEINT: return std::to_string(ValueOf<int64_t>(token));
            case TYPE_FLOAT: return Number(ValueOf<double>(token));
            case TYPE_BCD: {
                // Writes the amount, a slash and the number of places, so a test sees a wrong
                // scale even where the amount is right. The amount passes through currency, which
                // keeps four decimals.
                const int64_t c = vdblb::BcdToCurrency(ValueOf<vdblb::TBcd>(token));
                return vdblb::FormatAnsiCurrency(c) + "/" +
                       std::to_string(ValueOf<vdblb::TBcd>(token).SignSpecialPlaces & vdblb::BcdScaleMask);
            }
            case TYPE_DATE: {
                TTimeStamp stamp{0, ValueOf<int32_t>(token)};
                return vdblb::FormatAnsiDate(TimeStampToDateTime(stamp));
            }
            // Dividing the milliseconds by those of a day gives the fraction of a day the
            // formatter takes: 43,200,000 becomes 0.5.
            case TYPE_TIME: return vdblb::FormatAnsiTime(1, ValueOf<int32_t>(token) / static_cast<double>(MSecsPerDay));
            case TYPE_TIMESTAMP:
                return vdblb::FormatAnsiDateTime(1, TimeStampToDateTime(MSecsToTimeStamp(ValueOf<double>(token))));
            // An unexpected type shows its number, so the failed comparison names it.
            default: return "?" + std::to_string(token.DataType);
        }
    }
};

}  // namespace vesora::testing

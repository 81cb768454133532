// A dataset's filter text evaluated by the engine's own expression language,
// for the in-memory datasets of the data module's tests: the text is parsed
// as a table filter, its names resolved to the dataset's fields, and each
// record's field values handed to the evaluator. A filter the engine would
// refuse raises its engine error here too.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_evaluator.h"
#include "engine/expression/expression_parser.h"
#include "engine/expression/expression_verifier.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/date_time.h"
#include "platform/os/text_case.h"

namespace vesora::testing {

// Decides whether a dataset's current record passes its filter text. The text is parsed and
// verified into an expression tree, during which Resolve ties each column name to a field position
// and an engine type. The tree is then evaluated for the current record, and Read supplies the
// field values in the engine's binary form. Both callbacks are static and get the object back
// through their context pointer. The dataset is held by reference, so it must outlive the filter.
class TEngineFilter {
public:
    explicit TEngineFilter(TDataSet& dataSet) : dataSet_(dataSet) {}

    // Whether the current record passes the dataset's filter text (an empty
    // text passes every record).
    bool Accepts() {
        const std::string text = dataSet_.Filter();
        if (text.empty()) return true;
        // The tree is kept between calls, so walking through many records under an unchanged
        // filter costs one compilation and then only evaluations.
        if (text != compiled_ || tree_ == nullptr) Compile(text);
        vdblb::EvaluateExpression(GetDataEngine(), *tree_, nullptr, this, &TEngineFilter::Read, 0);
        // A null result, as a comparison with a blank field can give, counts as not passing.
        if (tree_->IsNull) return false;
        int16_t value = 0;
        // The result is a two-byte logical value in a byte buffer, and copying it out avoids an
        // unaligned or wrongly typed read.
        std::memcpy(&value, tree_->Value.get(), sizeof value);
        return value != 0;
    }

private:
    struct TColumnType {
        uint8_t Type = 0;
        uint8_t SubType = 0;
        int32_t Size = 0;
    };

    static TColumnType TypeOf(const TField& field) {
        switch (field.DataType()) {
            // One byte is added for the terminating zero, so a field of size 20 becomes a 21-byte
            // column.
            case ftString: return {TYPE_STRING, 0, field.Size() + 1};
            case ftMemo: return {TYPE_BLOB, SUBTYPE_MEMO, 8};
            case ftBoolean: return {TYPE_BOOLEAN, 0, 2};
            case ftSmallint: return {TYPE_SMALLINT, 0, 2};
            case ftInteger: return {TYPE_INTEGER, 0, 4};
            case ftAutoInc: return {TYPE_INTEGER, SUBTYPE_AUTOINC, 4};
            case ftFloat: return {TYPE_FLOAT, 0, 8};
            case ftDate: return {TYPE_DATE, 0, 4};
            case ftTime: return {TYPE_TIME, 0, 4};
            case ftDateTime: return {TYPE_TIMESTAMP, 0, 8};
            // Type 0 marks a field kind with no engine counterpart here. Resolve refuses such a
            // column just like an unknown name.
            default: return {};
        }
    }

    void Compile(const std::string& text) {
        TExpressionParser parser(GetDataEngine(), nullptr);
        // The error code, dataset name and context are set before any parsing, so that an error
        // raised on the way can already carry them.
        parser.ErrorCode = VDB_INVALIDFILTER;
        parser.TableName = dataSet_.Name();
        parser.Context = "filter expression";
        parser.SetText(text, 1, 1);
        // Loads the first token, which ParseExpression starts from.
        parser.NextToken();
        tree_ = parser.ParseExpression(pfPredicates);
        TExpressionVerifier verifier(GetDataEngine());
        verifier.ErrorCode = VDB_INVALIDFILTER;
        verifier.TableName = dataSet_.Name();
        verifier.Context = "filter expression";
        // The resolver has to be in place before Verify, which needs the type of each column to
        // check the expression.
        verifier.SetColumnResolver(this, &TEngineFilter::Resolve);
        verifier.Verify(*tree_, true, true);
        compiled_ = text;
    }

    static bool Resolve(void* context, TExpToken& column) {
        auto& filter = *static_cast<TEngineFilter*>(context);
        TField* field = filter.dataSet_.FindField(column.Name);
        if (field == nullptr) return false;
        const TColumnType type = TypeOf(*field);
        if (type.Type == 0) return false;
        // Engine field numbers start at 1 and dataset indexes at 0, so index 0 is stored as 1 and
        // Read subtracts it again. The position stays in the compiled tree, so the field order
        // must not change while the same text is in use.
        column.FieldNumber = static_cast<int16_t>(field->Index() + 1);
        column.DataType = type.Type;
        column.SubType = type.SubType;
        column.SetDataSize(type.Size);
        column.Scale = 0;
        column.TableName.clear();
        return true;
    }

    static bool Read(void* context, const uint8_t*, TExpToken& column) {
        auto& filter = *static_cast<TEngineFilter*>(context);
        TField& field = *(*filter.dataSet_.Fields())[column.FieldNumber - 1];
        std::vector<uint8_t> bytes;
        // Copies a value's raw bytes, so the casts in the cases below decide the width. Each must
        // agree with the size TypeOf gives for that type.
        auto store = [&bytes](const auto& value) {
            bytes.resize(sizeof value);
            std::memcpy(bytes.data(), &value, sizeof value);
        };
        const bool isNull = field.IsNull();
        if (!isNull) {
            switch (column.DataType) {
                case TYPE_STRING:
                case TYPE_BLOB: {
                    const std::string text = field.AsString();
                    bytes.assign(text.begin(), text.end());
                    // The terminator is counted in the length, so "abc" takes four bytes.
                    bytes.push_back(0);
                    break;
                }
                case TYPE_BOOLEAN: store(static_cast<int16_t>(field.AsBoolean() ? 1 : 0)); break;
                case TYPE_SMALLINT: store(static_cast<int16_t>(field.AsInteger())); break;
                case TYPE_INTEGER: store(static_cast<int32_t>(field.AsInteger())); break;
                case TYPE_FLOAT: store(static_cast<double>(field.AsFloat())); break;
                case TYPE_DATE: store(static_cast<int32_t>(DateTimeToTimeStamp(field.AsDateTime()).Date)); break;
                // Time is carried as milliseconds since midnight: 09:00 becomes 32400000.
                case TYPE_TIME: store(static_cast<int32_t>(DateTimeToTimeStamp(field.AsDateTime()).Time)); break;
                case TYPE_TIMESTAMP: store(TimeStampToMSecs(DateTimeToTimeStamp(field.AsDateTime()))); break;
                default: break;
            }
        }
        // The buffer is reused from record to record. Without clearing, a short text would be
        // followed by the tail of a longer earlier one, and a null would keep the old value.
        std::memset(column.Value.get(), 0, static_cast<std::size_t>(column.ValueCapacity));
        column.IsNull = isNull;
        // Text has no fixed length, so its size is set anew for each record. A null keeps one
        // byte, the terminator.
        if (column.DataType == TYPE_STRING || column.DataType == TYPE_BLOB)
            column.SetDataSize(isNull ? 1 : static_cast<int32_t>(bytes.size()));
        if (!bytes.empty())
            std::memcpy(column.Value.get(), bytes.data(),
                        std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(column.ValueCapacity)));
        return true;
    }

    TDataSet& dataSet_;
    std::string compiled_;
    TExpTree tree_;
};

}  // namespace vesora::testing

// Field values in record buffers: the descriptors by number, position and
// name, reading and storing values with the table's text rules, default
// values of new records, the constraint checks, the record hash, and the
// computed fields that the cursor evaluates over every record it reads.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/byte_values.h"
#include "engine/core/data_engine.h"
#include "engine/core/digest.h"
#include "engine/core/field_types.h"
#include "engine/core/numeric.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/expression/expression_evaluator.h"
#include "engine/tables/cursor_backend.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/date_time.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// Values of a field's CharCase. With neither of them, a stored text keeps the case it was given.
constexpr uint8_t CharCaseLower = 1;
constexpr uint8_t CharCaseUpper = 2;


// Replaces the whole content of out with the raw bytes of one value. Callers name T explicitly
// because the stored width has to match the field type: Store<uint16_t>(value, flag ? 1 : 0) gives
// 2 bytes, while a deduced int would usually give 4.
template <typename T>
void Store(std::vector<uint8_t>& out, T value) {
    out.resize(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
}

// These fields carry no NULL byte: their data starts right at Offset, where other fields keep the
// NULL byte and have their data at Offset + 1. GetFieldValueAt and SetFieldValueAt therefore test
// for them before they touch record[Offset].
bool IsSystemField(const TFieldDesc& field) {
    return field.FieldNo == RecordIDKeyField || field.FieldNo == RecordHashKeyField;
}

}  // namespace

// --- Descriptors ---------------------------------------------------------------------------------------------

const TFieldDesc& TDataCursor::GetFieldDescAt(int32_t position) const {
    if (position < 1 || position > GetFieldCount()) RaiseCursorError(VDB_OUTOFRANGE, std::to_string(position));
    return Fields[static_cast<std::size_t>(position - 1)];
}

// The meaning of number depends on the cursor. With NumberedFields on a cursor that is not remote
// it is matched against FieldNo, so gaps and any order are fine; otherwise it is a position
// counted from 1. Either way an unknown number raises VDB_OUTOFRANGE.
const TFieldDesc& TDataCursor::GetFieldDesc(int32_t number) const {
    if (NumberedFields && !Remote_) {
        for (const TFieldDesc& field : Fields)
            if (field.FieldNo == number) return field;
        RaiseCursorError(VDB_OUTOFRANGE, std::to_string(number));
    }
    return GetFieldDescAt(number);
}

// Looks in the table's own fields, not in the cursor's Fields, whose numbers and order can differ.
// A negative number cannot be a position, so it is looked up by field number even when the fields
// are not numbered.
const TFieldDesc& TDataCursor::GetTableFieldDesc(int32_t number) const {
    const TFieldDesc* field = NumberedFields || number < 0 ? Table_->FindFieldDesc(number) : Table_->GetFieldDesc(number);
    if (field == nullptr) RaiseCursorError(VDB_OUTOFRANGE, std::to_string(number));
    return *field;
}

// The first match wins. The reference has to point into Fields itself, not at a copy: ColumnField
// works out the field's position from its address.
const TFieldDesc& TDataCursor::GetFieldDescByName(const std::string& name) const {
    for (const TFieldDesc& field : Fields)
        if (SameText(field.GetName(), name)) return field;
    RaiseCursorError(VDB_OUTOFRANGE, name);
}

bool TDataCursor::FieldExists(const std::string& name) const {
    return std::any_of(Fields.begin(), Fields.end(), [&](const TFieldDesc& field) { return SameText(field.GetName(), name); });
}

// The table field behind a cursor field. Only the first field of that name is considered, and
// nullptr answers both an unknown name and a field without an origin, so callers cannot tell the
// two apart.
const TFieldDesc* TDataCursor::GetOriginFieldDesc(const std::string& name) const {
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        if (!SameText(Fields[i].GetName(), name)) continue;
        // Origins may be shorter than Fields; a field past its end counts as having no origin, the
        // same as a stored 0.
        const uint16_t origin = i < Origins.size() ? Origins[i].FieldNo : 0;
        return origin == 0 ? nullptr : Table_->FindFieldDesc(origin);
    }
    return nullptr;
}

const TFieldDesc& TDataCursor::GetTableFieldDescByName(const std::string& name) const {
    const TFieldDesc* field = Table_->FindFieldDescByName(name);
    if (field == nullptr) RaiseCursorError(VDB_OUTOFRANGE, name);
    return *field;
}

int32_t TDataCursor::GetTableFieldPosition(const std::string& name) const { return Table_->GetFieldNumber(name); }

void TDataCursor::UpdateFieldDesc(int32_t position, const TFieldDesc& desc) {
    // The position is checked against the table's field count, because it is the table's
    // descriptor that changes and not the cursor's entry in Fields.
    if (position < 1 || position > Table_->GetFieldCount()) RaiseCursorError(VDB_OUTOFRANGE, std::to_string(position));
    Table_->UpdateFieldDesc(position, desc);
}

// --- Values --------------------------------------------------------------------------------------------------

bool TDataCursor::GetFieldValueAt(const TFieldDesc& field, const uint8_t* record, uint8_t* value) const {
    // System fields are never NULL, so they are copied from Offset without a flag test. For the
    // others a zero byte at Offset means NULL, and value is then left untouched; callers that need
    // a defined content clear it first. A null value pointer only asks whether the field is set.
    if (IsSystemField(field)) {
        if (value != nullptr) std::memcpy(value, record + field.Offset, field.DataSize);
        return true;
    }
    if (record[field.Offset] == 0) return false;
    if (value != nullptr) {
        // A BLOB field holds a 4-byte reference in the record, not its content, so 4 bytes are
        // copied whatever DataSize says.
        const std::size_t size = field.DataType == TYPE_BLOB ? 4 : field.DataSize;
        std::memcpy(value, record + field.Offset + 1, size);
    }
    return true;
}

bool TDataCursor::GetFieldValue(int32_t fieldNo, const uint8_t* record, uint8_t* value) const {
    return GetFieldValueAt(GetFieldDesc(fieldNo), record, value);
}

bool TDataCursor::GetTableFieldValue(int32_t fieldNo, const uint8_t* record, uint8_t* value) const {
    return GetFieldValueAt(GetTableFieldDesc(fieldNo), record, value);
}

void TDataCursor::SetFieldValue(int32_t fieldNo, uint8_t* record, const uint8_t* value, bool computedAllowed,
                                bool blobEmpty) {
    SetFieldValueAt(GetFieldDesc(fieldNo), record, value, computedAllowed, blobEmpty);
}

void TDataCursor::SetTableFieldValue(int32_t fieldNo, uint8_t* record, const uint8_t* value, bool computedAllowed,
                                     bool blobEmpty) {
    SetFieldValueAt(GetTableFieldDesc(fieldNo), record, value, computedAllowed, blobEmpty);
}

void TDataCursor::SetFieldValueAt(const TFieldDesc& field, uint8_t* record, const uint8_t* value, bool computedAllowed,
                                  bool blobEmpty) {
    // Stores to system fields, and to computed fields without computedAllowed, are dropped
    // silently. They also return before the recalculation at the end, as nothing in the record
    // changed.
    if (IsSystemField(field)) return;
    if (field.Computed != 0 && !computedAllowed) return;
    uint8_t* nullByte = record + field.Offset;
    uint8_t* data = nullByte + 1;
    if (value == nullptr) {
        // The data is cleared along with the flag, so a NULL leaves no old bytes behind.
        // ComputeRecordHash digests raw record bytes for plain tables, and stale data would make
        // equal records hash differently.
        std::memset(data, 0, field.DataType == TYPE_BLOB ? 4 : field.DataSize);
        *nullByte = 0;
    } else {
        switch (field.DataType) {
        case TYPE_STRING: {
            const auto* chars = reinterpret_cast<const char*>(value);
            std::string text(chars, strnlen(chars, MaxValueBufferSize));
            // Trailing spaces count only in fixed strings. Elsewhere "ab  " is stored as "ab", and
            // a text of spaces alone becomes empty and so NULL.
            if (field.SubType != SUBTYPE_FIXED) {
                while (!text.empty() && text.back() == ' ') text.pop_back();
            }
            // The case change comes before the cut, since it can alter the length of a UTF-8 text;
            // the other way round the result could outgrow the field.
            if (field.CharCase == CharCaseLower) text = vdblb::LowerCaseByLocale(LocaleId, text);
            if (field.CharCase == CharCaseUpper) text = vdblb::UpperCaseByLocale(LocaleId, text);
            // The limit is in bytes and leaves room for the ending zero: a DataSize of 21 holds at
            // most 20 bytes of text. The field is zeroed before the copy, so the bytes behind a
            // shorter text are always zero. An empty result is stored as NULL.
            text = CutUtf8(text, field.DataSize > 0 ? field.DataSize - 1u : 0u);
            std::memset(data, 0, field.DataSize);
            std::memcpy(data, text.data(), text.size());
            *nullByte = text.empty() ? 0 : 1;
            break;
        }
        case TYPE_BLOB: {
            // The sign of the reference decides the flag: 0 is NULL, a positive one is set, and a
            // negative one is set unless the caller passes blobEmpty. So -3 gives flag 1 by
            // default and flag 0 with blobEmpty, while the reference itself is stored in each
            // case.
            const int32_t reference = LoadAt<int32_t>(value);
            std::memcpy(data, &reference, 4);
            *nullByte = reference > 0 || (reference < 0 && !blobEmpty) ? 1 : 0;
            break;
        }
        case TYPE_BOOLEAN: {
            // Every nonzero value is stored as 1, so that equal booleans have equal bytes in
            // comparisons and in the record hash.
            const uint16_t flag = LoadAt<uint16_t>(value) != 0 ? 1 : 0;
            std::memcpy(data, &flag, 2);
            *nullByte = 1;
            break;
        }
        default:
            // Copies DataSize bytes without conversion; the caller's buffer must hold at least
            // that many, already in the field's own format.
            std::memcpy(data, value, field.DataSize);
            *nullByte = 1;
            break;
        }
    }
    // Each store to an ordinary field brings the computed fields up to date. A computed field does
    // not start this again, which keeps the stores made by ComputeFields from recursing.
    if (field.Computed == 0) ComputeFields(record);
}

// --- Defaults --------------------------------------------------------------------------------------------------

bool TDataCursor::DefaultValue(const TFieldDesc& field, const std::string& text, std::vector<uint8_t>& value) const {
    // Turns a default's text into the bytes that SetFieldValueAt expects for the field's type.
    // Keywords are evaluated at the time of the call, so each call can give another value. False
    // means no default; a parser's exception ends as false too.
    const auto keyword = [&](const char* word) { return SameText(text, word); };
    try {
        switch (field.DataType) {
        case TYPE_STRING: {
            const std::string result = keyword("CURRENT_GUID") ? vdblb::CreateGuidText() : text;
            value.assign(result.begin(), result.end());
            value.push_back(0);
            return true;
        }
        case TYPE_DATE: {
            // A TDateTime counts days, with the time as the fraction: 45000.75 is 18:00 on day
            // 45000. The floor keeps the day, and subtracting it, as the time case does, keeps the
            // 0.75.
            const TDateTime date = keyword("CURRENT_DATE") ? std::floor(Now()) : vdblb::ParseAnsiDate(text);
            Store<int32_t>(value, DateTimeToTimeStamp(date).Date);
            return true;
        }
        case TYPE_TIME: {
            const TDateTime time = keyword("CURRENT_TIME") ? Now() - std::floor(Now()) : vdblb::ParseAnsiTime(text);
            Store<int32_t>(value, DateTimeToTimeStamp(time).Time);
            return true;
        }
        case TYPE_TIMESTAMP: {
            TDateTime moment = 0;
            // A timestamp accepts all three keywords: CURRENT_DATE gives today at midnight,
            // CURRENT_TIME just the fraction of the day with day number 0.
            if (keyword("CURRENT_TIMESTAMP"))
                moment = Now();
            else if (keyword("CURRENT_DATE"))
                moment = std::floor(Now());
            else if (keyword("CURRENT_TIME"))
                moment = Now() - std::floor(Now());
            else
                moment = vdblb::ParseAnsiDateTime(text);
            Store<double>(value, TimeStampToMSecs(DateTimeToTimeStamp(moment)));
            return true;
        }
        case TYPE_BOOLEAN: Store<uint16_t>(value, vdblb::ParseAnsiBoolean(text) ? 1 : 0); return true;
        case TYPE_SMALLINT: Store<int16_t>(value, static_cast<int16_t>(std::stol(text))); return true;
        case TYPE_WORD: Store<uint16_t>(value, static_cast<uint16_t>(std::stol(text))); return true;
        case TYPE_INTEGER: Store<int32_t>(value, static_cast<int32_t>(std::stol(text))); return true;
        case TYPE_LARGEINT: Store<int64_t>(value, static_cast<int64_t>(std::stoll(text))); return true;
        case TYPE_FLOAT: Store<double>(value, vdblb::ParseAnsiFloat(text)); return true;
        case TYPE_BCD: {
            // The buffer is at least as large as TBcd even if the field is smaller, because the
            // whole structure is copied into it below.
            value.assign(std::max<std::size_t>(field.DataSize, sizeof(vdblb::TBcd)), 0);
            vdblb::TBcd bcd{};
            if (!vdblb::CurrencyToBcd(field.DataScale, bcd, vdblb::ParseAnsiCurrency(text))) return false;
            std::memcpy(value.data(), &bcd, sizeof bcd);
            return true;
        }
        default:
            // A type the default texts do not describe: a value of zeros.
            value.assign(field.DataSize, 0);
            return true;
        }
    } catch (const std::exception&) {
        // Table creation checked the text; one that no longer parses gives no default.
        return false;
    }
}

// --- Constraints -----------------------------------------------------------------------------------------------

void TDataCursor::CheckConstraints(const uint8_t* record) const {
    // Walks the table's fields, not the cursor's, so the record must be in the table's layout. The
    // first violation raises the error, and within one field the order is required, minimum,
    // maximum.
    const int32_t count = Table_->GetFieldCount();
    for (int32_t position = 1; position <= count; ++position) {
        const TFieldDesc* field = Table_->GetFieldDesc(position);
        // Most fields have no constraint: their empty texts are not copied out.
        if (field == nullptr || (field->Required == 0 && field->Minimum[0] == 0 && field->Maximum[0] == 0)) continue;
        const std::string minimum = field->GetMinimum();
        const std::string maximum = field->GetMaximum();
        const bool isNull = record[field->Offset] == 0;
        const std::string name = field->GetName();
        if (field->Required != 0 && isNull) RaiseCursorError(VDB_REQDERR, name);
        // A NULL string is still compared, as the empty text its zeroed data holds, so it can fail
        // a minimum. Other types have no value to compare when NULL.
        if (isNull && field->DataType != TYPE_STRING) continue;
        const uint8_t* data = record + field->Offset + 1;
        if (!minimum.empty() && CompareWithText(*field, data, minimum) < 0) RaiseCursorError(VDB_MINVALERR, name);
        if (!maximum.empty() && CompareWithText(*field, data, maximum) > 0) RaiseCursorError(VDB_MAXVALERR, name);
    }
}

// -1, 0 or 1: the value against a constraint text; 0 for types not checked.
int TDataCursor::CompareWithText(const TFieldDesc& field, const uint8_t* data, const std::string& text) const {
    auto sign = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
    switch (field.DataType) {
    case TYPE_STRING: {
        const auto* chars = reinterpret_cast<const char*>(data);
        return vdblb::CompareByLocale(LocaleId, std::string_view(chars, strnlen(chars, field.DataSize)), text, false);
    }
    case TYPE_DATE: return sign(LoadAt<int32_t>(data), DateTimeToTimeStamp(vdblb::ParseAnsiDate(text)).Date);
    case TYPE_TIME: return sign(LoadAt<int32_t>(data), DateTimeToTimeStamp(vdblb::ParseAnsiTime(text)).Time);
    case TYPE_TIMESTAMP:
        return sign(LoadAt<double>(data), TimeStampToMSecs(DateTimeToTimeStamp(vdblb::ParseAnsiDateTime(text))));
    case TYPE_BOOLEAN: return sign(LoadAt<uint16_t>(data) != 0 ? 1 : 0, vdblb::ParseAnsiBoolean(text) ? 1 : 0);
    // Integers are widened to 64 bits before the comparison, so a limit outside the field's own
    // range still works: a maximum of 70000 on a smallint is simply never exceeded, where
    // narrowing the limit would wrap it to 4464.
    case TYPE_SMALLINT: return sign(static_cast<int64_t>(LoadAt<int16_t>(data)), std::stoll(text));
    case TYPE_INTEGER: return sign(static_cast<int64_t>(LoadAt<int32_t>(data)), std::stoll(text));
    case TYPE_WORD: return sign(static_cast<int64_t>(LoadAt<uint16_t>(data)), std::stoll(text));
    case TYPE_LARGEINT: return sign(LoadAt<int64_t>(data), static_cast<int64_t>(std::stoll(text)));
    case TYPE_FLOAT: return sign(LoadAt<double>(data), vdblb::ParseAnsiFloat(text));
    case TYPE_BCD:
        return sign(vdblb::BcdToCurrency(LoadAt<vdblb::TBcd>(data)), vdblb::ParseAnsiCurrency(text));
    default: return 0;
    }
}

// --- The record hash ---------------------------------------------------------------------------------------------

TDigest TDataCursor::ComputeRecordHash(const uint8_t* record) {
    const auto size = static_cast<std::size_t>(StoredRecordSize);
    // Without BLOBs the stored bytes can be digested in place, skipping the record prefix. The
    // other cases build a cleaned copy in HashRecord first. That buffer is a member, so the method
    // changes the cursor although it only reads the record.
    if (Table_->GetBlobFieldCount() == 0 && !ResultSet)
        return MD5OfBuffer(record + RecordPrefixSize, size - RecordPrefixSize);
    std::fill(HashRecord.begin(), HashRecord.end(), uint8_t{0});
    if (!ResultSet) {
        // The runs are built once and reused until FieldsChanged. A flag records this, not an
        // empty list, because a table with only BLOB fields has no runs at all.
        if (!HashRunsMade) MakeHashRuns();
        for (const THashRun& run : HashRuns) std::memcpy(HashRecord.data() + run.Offset, record + run.Offset, run.Size);
        return MD5OfBuffer(HashRecord.data() + RecordPrefixSize, size - RecordPrefixSize);
    }
    for (const TFieldDesc& field : Fields) {
        if (field.DataType == TYPE_BLOB || field.Computed != 0 || IsSystemField(field)) continue;
        const std::size_t end = static_cast<std::size_t>(field.Offset) + field.DataSize + 1;
        // Fields that reach past the stored part of the record are not covered by the digest and
        // would not fit the range copied here.
        if (end > size) continue;
        // A result row's digest tells equal rows by their values alone: the
        // SQL layer's own hidden fields stay out, and a NULL, the bytes
        // after a text's end and the sign of a zero leave no trace.
        if (field.IsHidden() || record[field.Offset] == 0) continue;
        uint8_t* to = HashRecord.data() + field.Offset;
        const uint8_t* from = record + field.Offset;
        to[0] = from[0];
        if (field.DataType == TYPE_STRING) {
            std::memcpy(to + 1, from + 1, strnlen(reinterpret_cast<const char*>(from + 1), field.DataSize));
        } else if ((field.DataType == TYPE_FLOAT || field.DataType == TYPE_TIMESTAMP) && field.DataSize == sizeof(double)) {
            double value = 0;
            std::memcpy(&value, from + 1, sizeof value);
            // Negative zero compares equal to 0 but has its sign bit set. Assigning 0 gives both
            // the same bytes, so rows with -0.0 and 0.0 get the same digest.
            if (value == 0) value = 0;
            std::memcpy(to + 1, &value, sizeof value);
        } else {
            std::memcpy(to + 1, from + 1, field.DataSize);
        }
    }
    return MD5OfBuffer(HashRecord.data() + RecordPrefixSize, size - RecordPrefixSize);
}

// Joins neighbouring fields into one copy. A field takes DataSize + 1 bytes with its NULL byte:
// offset 30 with DataSize 4 ends at 35, so a field at 35 with DataSize 10 extends the run to 16
// bytes. A skipped field, such as a BLOB, leaves a gap and starts a new run.
void TDataCursor::MakeHashRuns() {
    const auto size = static_cast<std::size_t>(StoredRecordSize);
    HashRuns.clear();
    for (const TFieldDesc& field : Fields) {
        if (field.DataType == TYPE_BLOB || field.Computed != 0 || IsSystemField(field)) continue;
        const std::size_t end = static_cast<std::size_t>(field.Offset) + field.DataSize + 1;
        if (end > size) continue;
        if (!HashRuns.empty() && HashRuns.back().Offset + HashRuns.back().Size == field.Offset)
            HashRuns.back().Size += field.DataSize + 1u;
        else
            HashRuns.push_back({field.Offset, field.DataSize + 1u});
    }
    HashRunsMade = true;
}

// Must be called after a change to Fields; otherwise ComputeRecordHash would go on copying by the
// old offsets.
void TDataCursor::FieldsChanged() {
    HashRuns.clear();
    HashRunsMade = false;
    TableBlobPositions.clear();
}

// --- Computed fields -----------------------------------------------------------------------------------------------

void TDataCursor::SetComputedExpression(int32_t position, TExpTree tree) {
    if (position < 1 || position > GetFieldCount()) RaiseCursorError(VDB_OUTOFRANGE, std::to_string(position));
    // The list grows to one entry per field on first use. Fields without an expression keep an
    // empty tree, which ComputeFields skips.
    if (ComputedTrees.size() < Fields.size()) ComputedTrees.resize(Fields.size());
    ComputedTrees[static_cast<std::size_t>(position - 1)] = std::move(tree);
}

const TExpToken* TDataCursor::GetComputedExpression(int32_t position) const {
    // Unlike the setter this does not raise an error: a position out of range is answered like a
    // field without an expression.
    if (position < 1 || static_cast<std::size_t>(position) > ComputedTrees.size()) return nullptr;
    return ComputedTrees[static_cast<std::size_t>(position - 1)].get();
}

void TDataCursor::ComputeFields(uint8_t* record) {
    // Computing stops a nested call, should evaluating an expression store a field through this
    // cursor and come back here.
    if (!HasComputedFields_ || Computing || ComputedTrees.empty()) return;
    Computing = true;
    // Clears the flag on every way out. If an evaluation threw and left it set, computed fields
    // would never be calculated again.
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{Computing};
    TDataEngine& engine = GetSession().Engine();
    // Works in field order and stores each result before the next expression runs, so an
    // expression that reads another computed field sees the new value of an earlier one but the
    // previous value of a later one.
    for (std::size_t i = 0; i < Fields.size() && i < ComputedTrees.size(); ++i) {
        TExpToken* tree = ComputedTrees[i].get();
        if (Fields[i].Computed == 0 || tree == nullptr) continue;
        vdblb::EvaluateExpression(engine, *tree, record, this, &TDataCursor::ReadComputedColumn, LocaleId);
        // computedAllowed has to be true here, or SetFieldValueAt would drop the result. Going
        // through it also applies the field's text rules, such as trimming, case and length.
        SetFieldValueAt(Fields[i], record, tree->IsNull ? nullptr : tree->Value.get(), true, false);
    }
}

// A column of a computed field's expression: the value of the table's field
// in the record (a field map numbers the cursor's own fields otherwise); a
// BLOB's whole content through BLOB access, a memo's ending in a zero byte.
bool TDataCursor::ReadComputedColumn(void* context, const uint8_t* record, TExpToken& column) {
    // A static callback: the cursor comes in as the context pointer that ComputeFields hands to
    // the evaluator. A NULL is reported through column.IsNull, and the return value is true for it
    // as well.
    auto& cursor = *static_cast<TDataCursor*>(context);
    const TFieldDesc& field = cursor.GetTableFieldDesc(column.FieldNumber);
    if (field.DataType == TYPE_BLOB) {
        std::vector<uint8_t> content;
        const bool isNull = !cursor.ReadWholeBlob(field, record, content);
        column.IsNull = isNull;
        if (isNull) return true;
        if (field.SubType == SUBTYPE_MEMO) content.push_back(0);
        // SetDataSize comes before the copy, as Value has to have room for the content. The size
        // includes the memo's added zero, which also makes an empty memo 1 byte long.
        column.SetDataSize(static_cast<int32_t>(content.size()));
        std::memcpy(column.Value.get(), content.data(), content.size());
        return true;
    }
    std::vector<uint8_t> value(std::max<std::size_t>(field.DataSize, 8), 0);
    column.IsNull = !cursor.GetFieldValueAt(field, record, value.data());
    if (column.IsNull) return true;
    // A string is handed over with its real length plus the ending zero, not with the full field
    // width: "abc" in a field of 21 bytes gives a size of 4.
    const int32_t size = field.DataType == TYPE_STRING
                             ? static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(value.data()), field.DataSize)) + 1
                             : field.DataSize;
    column.SetDataSize(size);
    std::memcpy(column.Value.get(), value.data(), static_cast<std::size_t>(size));
    if (field.DataType == TYPE_STRING) column.Value[static_cast<std::size_t>(size - 1)] = 0;
    return true;
}

}  // namespace vesora

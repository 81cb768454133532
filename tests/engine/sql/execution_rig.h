// Running statements in the SQL test rig and reading their results: each
// row of a result cursor as one text, its visible columns joined by "|"
// (NULL as "NULL", floats with up to 15 significant digits, booleans as
// true/false, texts as they are).
#pragma once

#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/numeric.h"
#include "sql_rig.h"

namespace vesora::testing {

// Formats one field of a raw record buffer. Blobs return early because their content comes through
// the cursor's blob calls; other types are copied into a local buffer first.
inline std::string ResultValueText(TDataCursor& cursor, const TFieldDesc& field, uint8_t* record) {
    if (field.DataType == TYPE_BLOB) {
        // With no destination the call serves only as the NULL test.
        if (!cursor.GetFieldValue(field.FieldNo, record, nullptr)) return "NULL";
        const int32_t size = cursor.OpenBlob(field.FieldNo, record, BlobRead);
        std::string content(static_cast<std::size_t>(size), '\0');
        int32_t read = 0;
        if (size > 0)
            cursor.ReadBlob(field.FieldNo, record, false, 0, size, reinterpret_cast<uint8_t*>(content.data()), read);
        cursor.FreeBlob(field.FieldNo, record);
        return content;
    }
    // The extra zeroed byte ends a text that fills its whole field, and the minimum of 16 leaves
    // room for the numbers that load copies out.
    std::vector<uint8_t> value(std::max<std::size_t>(field.DataSize, 16) + 1, 0);
    if (!cursor.GetFieldValue(field.FieldNo, record, value.data())) return "NULL";
    // Copies the bytes, since reading them through a pointer to another type would break the C++
    // aliasing rules; the sample argument only picks the type.
    const auto load = [&](auto sample) {
        decltype(sample) v{};
        std::memcpy(&v, value.data(), sizeof v);
        return v;
    };
    std::ostringstream text;
    switch (field.DataType) {
        case TYPE_STRING:
            return reinterpret_cast<const char*>(value.data());
        case TYPE_SMALLINT:
            text << load(int16_t{});
            break;
        case TYPE_WORD:
            text << load(uint16_t{});
            break;
        case TYPE_BOOLEAN:
            return load(int16_t{}) != 0 ? "true" : "false";
        // Dates and times print as their stored integers, so an expected text holds a number and
        // no calendar date.
        case TYPE_INTEGER:
        case TYPE_DATE:
        case TYPE_TIME:
            text << load(int32_t{});
            break;
        case TYPE_LARGEINT:
            text << load(int64_t{});
            break;
        case TYPE_FLOAT:
        case TYPE_TIMESTAMP:
            text << std::setprecision(15) << load(double{});
            break;
        // The currency value counts ten-thousandths: 125000 prints as 12.5.
        case TYPE_BCD:
            text << std::setprecision(15)
                 << static_cast<double>(vdblb::BcdToCurrency(*reinterpret_cast<const vdblb::TBcd*>(value.data()))) /
                        10000.0;
            break;
        default:
            text << "?";
    }
    return text.str();
}

// The rows of the cursor's view in its order.
inline std::vector<std::string> ResultRows(TDataCursor& cursor) {
    std::vector<std::string> rows;
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()), 0);
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
        std::string row;
        bool first = true;
        for (const TFieldDesc& field : cursor.FieldDescs()) {
            if (field.IsHidden()) continue;
            // The flag, unlike a test for an empty row, keeps the separator after a first column
            // whose text is empty: an empty text and 5 give "|5".
            row += (first ? "" : "|") + ResultValueText(cursor, field, record.data());
            first = false;
        }
        rows.push_back(row);
    }
    return rows;
}

// A statement prepared and executed once (no parameters); the directory frees it.
struct TRun {
    TQueryStatement* Statement = nullptr;
    TExecuteResult Result;
    std::vector<std::string> Rows;
};

// The live request and the row limit are set before PrepareStmt; a maxRows of -1 sets no limit.
// Rows are read into texts at once, and stay empty when the statement gives no result cursor.
inline TRun RunSql(TSqlRig& rig, const std::string& sql, bool live = false, int32_t maxRows = -1) {
    TRun run;
    run.Statement = new TQueryStatement(*rig.Directory);
    run.Statement->SetRequestLive(live);
    run.Statement->SetMaxRowCount(maxRows);
    run.Statement->PrepareStmt(sql, 1, 1);
    run.Result = run.Statement->ExecuteStmt({}, {});
    if (run.Result.ResultCursor != nullptr) run.Rows = ResultRows(*run.Result.ResultCursor);
    return run;
}

}  // namespace vesora::testing

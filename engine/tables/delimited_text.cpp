// Delimited text import and export: the rows of a text file appended to the
// cursor's table, and the records the cursor sees written as rows. A row is
// one line ending with CR LF, its values separated by one delimiter
// character; dates, times, timestamps and decimal numbers use the caller's
// formats and decimal separator, every other value the engine's text
// conversions. On export only strings are quoted (double quotes, a quote
// inside doubled); NULLs and BLOBs are empty.
//
// The import reads the file through one 64 KB buffer and hands the tokenizer
// whole lines only, so a line may be up to 64 KB long. A row goes into the
// table only once its whole line was read and every value of it stored: a
// line that fails leaves the table as the rows before it made it. A zero byte
// inside the text is an invalid token, never a silent end of the file.
#include <algorithm>
#include <cstring>

#include "engine/core/data_engine.h"
#include "engine/core/engine_file.h"
#include "engine/core/formatted_values.h"
#include "engine/core/import_parser.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/local_cursor.h"
#include "engine/tables/percent_progress.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

constexpr std::size_t TextBufferSize = 65536;
constexpr std::size_t MaxValueText = 512;

// The cursor is resynchronised with its table on every way out of an import.
class TResyncOnExit {
public:
    explicit TResyncOnExit(TDataCursor& cursor) : Cursor(cursor) {}
    ~TResyncOnExit() {
        try {
            Cursor.Resynchronize();
        } catch (...) {
            // The import's own error is the one to report.
        }
    }
    TResyncOnExit(const TResyncOnExit&) = delete;
    TResyncOnExit& operator=(const TResyncOnExit&) = delete;

private:
    TDataCursor& Cursor;
};

}  // namespace

// --- The cursor's operations ---------------------------------------------------------------------------------

int32_t TDataCursor::ImportTable(const std::string& fileName, const TDelimitedTextOptions& options,
                                 const std::vector<TFieldDesc>& fields) {
    return Backend_->ImportTable(fileName, options, fields);
}

int32_t TDataCursor::ExportTable(const std::string& fileName, const TDelimitedTextOptions& options,
                                 const std::vector<TFieldDesc>& fields) {
    return Backend_->ExportTable(fileName, options, fields);
}

// The cursor's field of a column's descriptor; nullptr for a skipped column.
const TFieldDesc* TDataCursor::ColumnField(const TFieldDesc& column, int32_t& number) const {
    const std::string name = column.GetName();
    if (name.empty()) return nullptr;
    const TFieldDesc& field = GetFieldDescByName(name);
    number = CursorFieldNumber(static_cast<int32_t>(&field - Fields.data()) + 1);
    return &field;
}

// --- Import --------------------------------------------------------------------------------------------------

int32_t TLocalCursor::ImportTable(const std::string& fileName, const TDelimitedTextOptions& options,
                                  const std::vector<TFieldDesc>& fields) {
    TDataCursor& c = Cursor;
    TResyncOnExit resync(c);
    TEngineFile file(c.GetSession().Engine());
    file.Name = fileName;
    file.ReadOnly = true;
    file.Open();
    const int64_t fileSize = file.GetSize();

    TImportParser parser(&c);
    parser.Delimiter = options.Delimiter;
    parser.ErrorCode = VDB_IMPORTERROR;
    parser.DatabaseName = c.GetDatabaseName();
    parser.TableName = c.GetMessageTableName();
    parser.Context = "import data";

    // The columns: the given fields, or what the header line names.
    struct TColumn {
        const TFieldDesc* Field = nullptr;
        int32_t Number = 0;
    };
    std::vector<TColumn> columns(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) columns[i].Field = c.ColumnField(fields[i], columns[i].Number);
    bool header = options.Headers;
    if (fields.empty() && !header) {
        parser.SetInput("");
        parser.RaiseError("No fields specified");
    }

    std::vector<uint8_t> record(c.CurrentRecord.size());
    std::vector<uint8_t> value(MaxValueBufferSize + 1);
    c.InitNewRecord(record.data());
    int32_t column = 0;
    bool seen = false;
    bool headerNamed = false;
    int32_t appended = 0;
    int32_t line = 1;
    TPercentProgress progress(c);

    auto endLine = [&](bool last) {
        if (seen) {
            if (header) {
                if (!headerNamed) parser.RaiseError("No fields specified");
            } else {
                AppendRecord(record.data(), TAppendOptions{});
                ++appended;
            }
        } else if (header && !last) {
            parser.RaiseError("No fields specified");
        }
        header = false;
        c.ReleaseRecordBlobs(record.data(), false);
        c.InitNewRecord(record.data());
        column = 0;
        seen = false;
    };
    auto storeValue = [&](const TColumn& target) {
        const TFieldDesc& field = *target.Field;
        const std::string text = CutUtf8(parser.GetTokenValue(), MaxValueText);
        if (field.DataType == TYPE_BLOB) {
            c.SetFieldValue(target.Number, record.data(), nullptr);
            return;
        }
        std::fill(value.begin(), value.end(), uint8_t{0});
        std::memcpy(value.data(), text.data(), text.size());
        bool ok = true;
        switch (field.DataType) {
        case TYPE_DATE:
        case TYPE_TIME:
        case TYPE_TIMESTAMP:
            ok = vdblb::ParseFormattedDateTimeValue(value.data(), field.DataType, options.DateFormat,
                                                    options.TimeFormat, value.size());
            break;
        case TYPE_FLOAT:
        case TYPE_BCD:
            ok = vdblb::ParseNumberValue(value.data(), field.DataType, field.DataScale, options.DecimalSeparator,
                                         value.size());
            break;
        default:
            ok = vdblb::ConvertFieldValue(TYPE_STRING, static_cast<uint16_t>(text.size() + 1), 0, value.data(),
                                          field.DataScale, field.DataSize, field.DataType);
            break;
        }
        if (!ok) parser.RaiseInvalidExpression();
        c.SetFieldValue(target.Number, record.data(), value.data());
    };

    std::string pending;
    std::vector<char> chunk(TextBufferSize);
    int64_t read = 0;
    bool atEnd = false;
    while (true) {
        // Fill the buffer up to its size; a short read is the end of the file.
        const std::size_t want = TextBufferSize - pending.size();
        if (!atEnd && want > 0) {
            const int32_t got = file.Read(chunk.data(), static_cast<int32_t>(want), true);
            pending.append(chunk.data(), static_cast<std::size_t>(std::max(got, 0)));
            read += std::max(got, 0);
            atEnd = static_cast<std::size_t>(got) < want;
        }
        // Whole lines only, unless the file ended.
        std::size_t usable = pending.size();
        if (!atEnd) {
            const std::size_t lastEnd = pending.rfind("\r\n");
            usable = lastEnd == std::string::npos ? 0 : lastEnd + 2;
        }
        const std::string_view text(pending.data(), usable);
        // The tokenizer stops at a zero byte, which is then the invalid token.
        const bool zero = text.find('\0') != std::string_view::npos;
        parser.SetInput(text, line);
        for (bool more = true; more;) {
            switch (parser.NextToken()) {
            case TImportParser::TokenCarriageReturn:
                if (parser.NextToken() != TImportParser::TokenLineFeed) parser.RaiseExpected('\n');
                parser.NextLine();
                ++line;
                endLine(false);
                break;
            case TImportParser::TokenEnd:
                more = false;
                break;
            case TImportParser::TokenLineFeed:
                parser.RaiseInvalidExpression();
            default:
                if (parser.Kind() == static_cast<uint8_t>(options.Delimiter)) {
                    seen = true;
                    ++column;
                    break;
                }
                if (header) {
                    seen = true;
                    headerNamed = true;
                    TFieldDesc named = EmptyFieldDesc();
                    named.SetName(parser.GetTokenValue());
                    if (static_cast<std::size_t>(column) >= columns.size())
                        columns.resize(static_cast<std::size_t>(column) + 1);
                    TColumn& target = columns[static_cast<std::size_t>(column)];
                    target.Field = c.ColumnField(named, target.Number);
                    if (target.Field == nullptr) c.RaiseCursorError(VDB_OUTOFRANGE);
                    break;
                }
                if (static_cast<std::size_t>(column) >= columns.size()) parser.RaiseError("Invalid number of fields");
                if (columns[static_cast<std::size_t>(column)].Field == nullptr) break;
                seen = true;
                storeValue(columns[static_cast<std::size_t>(column)]);
                break;
            }
        }
        if (zero) parser.RaiseInvalidExpression();
        pending.erase(0, usable);
        progress.Report(read, fileSize);
        if (atEnd) {
            endLine(true);
            break;
        }
        // No whole line in a full buffer: the line is longer than the buffer.
        if (usable == 0) parser.RaiseInvalidExpression();
    }
    progress.Finish();
    return appended;
}

// --- Export --------------------------------------------------------------------------------------------------

int32_t TLocalCursor::ExportTable(const std::string& fileName, const TDelimitedTextOptions& options,
                                  const std::vector<TFieldDesc>& fields) {
    TDataCursor& c = Cursor;
    auto fail = [&](const std::string& message, const std::string& field = {}) {
        c.GetSession().Engine().RaiseError(VDB_EXPORTERROR, {.DatabaseName = c.GetDatabaseName(),
                                                             .TableName = c.GetMessageTableName(),
                                                             .FieldName = field,
                                                             .Message = message});
    };
    if (fields.empty()) fail("No fields specified for export data");
    struct TColumn {
        const TFieldDesc* Field = nullptr;
        int32_t Number = 0;
    };
    std::vector<TColumn> columns(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        columns[i].Field = c.ColumnField(fields[i], columns[i].Number);
        if (columns[i].Field == nullptr) c.RaiseCursorError(VDB_OUTOFRANGE);
    }

    TEngineFile file(c.GetSession().Engine());
    file.Name = fileName;
    file.CreateFile();
    std::string out;
    auto put = [&](const std::string& text) {
        if (out.size() + text.size() > TextBufferSize - 1 && !out.empty()) {
            file.Write(out.data(), static_cast<int32_t>(out.size()));
            out.clear();
        }
        out += text;
    };
    std::vector<uint8_t> value(MaxValueBufferSize + 1);
    auto valueText = [&](const TColumn& column, const uint8_t* record) -> std::string {
        const TFieldDesc& field = *column.Field;
        if (field.DataType == TYPE_BLOB) return {};
        std::fill(value.begin(), value.end(), uint8_t{0});
        if (!c.GetFieldValue(column.Number, record, value.data())) return {};
        bool ok = true;
        switch (field.DataType) {
        case TYPE_DATE:
        case TYPE_TIME:
        case TYPE_TIMESTAMP:
            ok = vdblb::FormatDateTimeValue(value.data(), field.DataType, options.DateFormat, options.TimeFormat,
                                            value.size());
            break;
        case TYPE_FLOAT:
        case TYPE_BCD:
            ok = vdblb::FormatNumberValue(value.data(), field.DataType, options.DecimalSeparator, value.size());
            break;
        default:
            ok = vdblb::ConvertFieldValue(field.DataType, field.DataSize, field.DataScale, value.data(), 0,
                                          static_cast<uint16_t>(MaxValueText + 1), TYPE_STRING);
            break;
        }
        if (!ok) fail("Error exporting data value", field.GetName());
        std::string text(reinterpret_cast<const char*>(value.data()),
                         strnlen(reinterpret_cast<const char*>(value.data()), value.size()));
        if (field.DataType != TYPE_STRING) return text;
        std::string quoted = "\"";
        for (const char ch : text) {
            if (ch == '"') quoted += '"';
            quoted += ch;
        }
        return quoted + '"';
    };
    auto writeRow = [&](const uint8_t* record) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            std::string text = record == nullptr ? columns[i].Field->GetName() : valueText(columns[i], record);
            text += i + 1 < columns.size() ? std::string(1, options.Delimiter) : std::string("\r\n");
            put(text);
        }
    };

    TPercentProgress progress(c);
    const int32_t total = c.GetRecordCount();
    std::vector<uint8_t> record(c.CurrentRecord.size());
    c.SetToBegin();
    int32_t rows = 0;
    if (options.Headers) writeRow(nullptr);
    while (GetNextRecord(record.data()) == 0) {
        writeRow(record.data());
        ++rows;
        if (total > 0) progress.Report(rows, total);
    }
    if (!out.empty()) file.Write(out.data(), static_cast<int32_t>(out.size()));
    file.Close();
    progress.Finish();
    return rows;
}

}  // namespace vesora

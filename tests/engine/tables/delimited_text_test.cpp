// Delimited text import and export: a round trip of every field type with
// custom formats, quotes and delimiters inside values and a header line;
// the import's rules (empty values keep defaults, header names, the field
// count, a last line without its end) and its errors with line and column,
// which never leave part of a row in the table; long files read through the
// buffer, and lines longer than it.
#include <array>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/core/data_engine.h"
#include "engine/core/formatted_values.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::ReadBytes;
using testing::TRecordRig;
using testing::TRow;
using testing::WalkForward;

// The description is taken by value, so the caller's copy stays as it was. Scale is filled in
// before SetFieldDataSize sees the field, and DataScale is written after that call, so the value
// set here is the one that stays.
TFieldDesc Scaled(TFieldDesc field, uint8_t scale) {
    field.Scale = scale;
    vdben::SetFieldDataSize(field);
    field.DataScale = scale;
    return field;
}

// One field of every type a delimited text carries.
TTableDefinition EveryType() {
    // The order and numbers matter to the tests: the exported header must list the names in this
    // order, Importe is written by its number 8, and Codigo comes last, so its text must stand
    // right before a line end.
    TTableDefinition definition;
    definition.Fields = {Field(1, "Texto", TYPE_STRING, 30),        Field(2, "Fecha", TYPE_DATE),
                         Field(3, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO), Field(4, "Activo", TYPE_BOOLEAN),
                         Field(5, "Corto", TYPE_SMALLINT),           Field(6, "Entero", TYPE_INTEGER),
                         Field(7, "Real", TYPE_FLOAT),               Scaled(Field(8, "Importe", TYPE_BCD, 12), 2),
                         Field(9, "Hora", TYPE_TIME),                Field(10, "Momento", TYPE_TIMESTAMP),
                         Field(11, "Palabra", TYPE_WORD),            Field(12, "Grande", TYPE_LARGEINT),
                         Field(13, "Codigo", TYPE_BYTES, 8)};
    definition.IndexPageSize = 1024;
    return definition;
}

// With a semicolon between values, the decimal comma needs no quotes, so an amount stands in the
// line as 12346,61. Export and import must be given the same options, or the text of dates, times
// and amounts would be read by other rules than it was written by.
TDelimitedTextOptions Custom() {
    TDelimitedTextOptions options;
    options.Delimiter = ';';
    options.Headers = true;
    options.DateFormat = "yyyy-mm-dd";
    options.TimeFormat = "hh.mm.ss";
    options.DecimalSeparator = ',';
    return options;
}

// Binary mode keeps each carriage return and line feed as given, which the cases with a lone one
// depend on. The text goes out by its length, so a zero byte inside it is written too, and the
// stream closes on return, before an import opens the file.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Line ends are kept, so the expectations can name them.
std::string ReadText(const std::string& path) {
    const auto bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

class DelimitedText : public ::testing::Test {
protected:
    // Runs anew for each test, so no test sees records another one wrote to BdTipos.
    DelimitedText() { Rig.Create("BdTipos", EveryType()); }

    // Every field of the cursor, in order.
    static std::vector<TFieldDesc> FieldsOf(TDataCursor& cursor) { return cursor.FieldDescs(); }

    // The value's bytes go to the field as they lie in memory, and nothing checks their width. T
    // must therefore match the field's stored form: int32_t for a date, uint16_t for a boolean,
    // double for a timestamp. Callers name T, since a plain int would often be deduced wrongly.
    template <typename T>
    static void Set(TDataCursor& cursor, TRow& row, const std::string& field, T value) {
        cursor.SetFieldValue(cursor.GetFieldDescByName(field).FieldNo, row.Data(),
                             reinterpret_cast<const uint8_t*>(&value));
    }
    // Flattens the table to one entry per field, record after record, so two tables compare with a
    // single ==. NULL becomes an empty vector, which keeps it apart from a zero: the Real 0.0
    // gives a full buffer of zero bytes. BLOB fields come out empty too, so Nota takes no part in
    // the comparison.
    static std::vector<std::vector<uint8_t>> Values(TDataCursor& cursor) {
        std::vector<std::vector<uint8_t>> all;
        for (const auto& record : WalkForward(cursor)) {
            for (const TFieldDesc& field : cursor.FieldDescs()) {
                // Filled with zeros so that the bytes behind a short value are equal in both
                // tables.
                std::vector<uint8_t> value(MaxValueBufferSize + 1, 0);
                if (field.DataType == TYPE_BLOB || !cursor.GetFieldValue(field.FieldNo, record.data(), value.data()))
                    value.clear();
                all.push_back(value);
            }
        }
        return all;
    }

    TRecordRig Rig;
};

TEST_F(DelimitedText, EveryTypeRoundTripsWithCustomFormatsQuotesAndDelimitersInValues) {
    auto source = Rig.Open("BdTipos");
    // One text for each quoting rule: nothing special, the delimiter, double quotes that must be
    // doubled, an apostrophe inside a word, and letters outside ASCII.
    const char* texts[] = {"plain", "with ; delimiter", "a \"quoted\" word", "l'apostrophe", "ñandú «çà»"};
    for (int i = 0; i < 5; ++i) {
        TRow row(*source);
        row.Text("Texto", texts[i]);
        Set<int32_t>(*source, row, "Fecha", 738000 + i * 400);
        Set<uint16_t>(*source, row, "Activo", i % 2);
        Set<int16_t>(*source, row, "Corto", static_cast<int16_t>(-300 + i));
        Set<int32_t>(*source, row, "Entero", -2000000000 + i);
        // Record 0 gets a true zero, which must not come back as NULL, and the division by zero is
        // avoided. The others, -1234.5, -617.25, -411.5 and -308.625, are exact in binary, so text
        // can carry them without loss for the byte comparison.
        Set<double>(*source, row, "Real", i == 0 ? 0.0 : -1234.5 / i);
        // Milliseconds since midnight: record 0 is 13:05:07, written as 13.05.07 by the custom
        // time format.
        Set<int32_t>(*source, row, "Hora", (13 * 3600 + 5 * 60 + 7 + i) * 1000);
        // Milliseconds again, with the days in front: 45296000 is 12:34:56. Whole seconds are used
        // because the time format has no place for fractions.
        Set<double>(*source, row, "Momento", (738000.0 + i) * 86400000.0 + 45296000.0);
        Set<uint16_t>(*source, row, "Palabra", static_cast<uint16_t>(65535 - i));
        // Near the lower end of 64 bits, where a double can't tell neighbouring integers apart; a
        // conversion through floating point would lose the last digits.
        Set<int64_t>(*source, row, "Grande", -9000000000000000000LL + i);
        const std::array<char, 8> code = {'C', 'O', 'D', static_cast<char>('0' + i), 0, 0, 0, 0};
        Set(*source, row, "Codigo", code);
        // Record 3 is given no amount, so a missing value stands between filled ones.
        if (i != 3) {
            // Importe 12345,67 and so on, through its own text form.
            std::vector<uint8_t> bcd(MaxValueBufferSize + 1, 0);
            const std::string text = std::to_string(12345 + i) + ",6" + std::to_string(i);
            // The buffer starts as zeros, so the copied text is terminated. ParseNumberValue works
            // in place: the same buffer then holds the BCD value that is stored.
            std::memcpy(bcd.data(), text.data(), text.size());
            ASSERT_TRUE(vdblb::ParseNumberValue(bcd.data(), TYPE_BCD, 2, ','));
            source->SetFieldValue(8, row.Data(), bcd.data());
        }
        source->AppendRecord(row.Data());
    }
    // A record of NULLs, but for its text.
    TRow empty(*source);
    empty.Text("Texto", "nulos");
    source->AppendRecord(empty.Data());

    const std::string path = Rig.File("tipos.txt");
    // The header line isn't counted: five filled records and the one of NULLs make 6.
    EXPECT_EQ(source->ExportTable(path, Custom(), FieldsOf(*source)), 6);
    const std::string text = ReadText(path);
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "Texto;Fecha;Nota;Activo;Corto;Entero;Real;Importe;Hora;Momento;Palabra;Grande;Codigo");
    EXPECT_NE(text.find("\"a \"\"quoted\"\" word\""), std::string::npos);
    EXPECT_NE(text.find("\"with ; delimiter\""), std::string::npos);
    // Record 0 was given 12345,60 and loses its last zero in the file, while 12346,61 of record 1
    // keeps both decimals.
    EXPECT_NE(text.find(";12345,6;"), std::string::npos) << text;
    EXPECT_NE(text.find(";12346,61;"), std::string::npos) << text;
    EXPECT_NE(text.find("13.05.07"), std::string::npos);
    // The four zero bytes that pad the code must not reach the text.
    EXPECT_NE(text.find(";COD2\r\n"), std::string::npos) << text;

    Rig.Create("BdCopia", EveryType());
    auto target = Rig.Open("BdCopia");
    EXPECT_EQ(target->ImportTable(path, Custom(), {}), 6);
    EXPECT_EQ(Values(*target), Values(*source));
}

TEST_F(DelimitedText, ImportRulesForEmptyValuesHeadersAndTheLastLine) {
    TTableDefinition definition;
    definition.Fields = {Field(1, "A", TYPE_INTEGER), Field(2, "B", TYPE_INTEGER), Field(3, "C", TYPE_STRING, 10)};
    // A default other than zero shows whether B was left to its default, set to NULL or read as 0.
    definition.Fields[1].SetDefault("7");
    definition.IndexPageSize = 1024;
    Rig.Create("BdTres", definition);
    auto cursor = Rig.Open("BdTres");
    const std::string path = Rig.File("tres.txt");
    TDelimitedTextOptions options;
    options.Delimiter = ';';

    // "1;;x": B keeps its default; the last line has no line end; columns
    // may be named in another order by the header.
    WriteText(path, "C;A\r\nx;1\r\n'y';2");
    options.Headers = true;
    // The empty field list leaves the choice of columns to the header: C first, then A. B isn't
    // named and gets 7, and 'y' loses its single quotes.
    EXPECT_EQ(cursor->ImportTable(path, options, {}), 2);
    WriteText(path, "1;;x\r\n3;4;\r\n");
    options.Headers = false;
    // Without a header the values follow the given list by position. The empty C of the second
    // line has no default, so it becomes NULL.
    EXPECT_EQ(cursor->ImportTable(path, options, cursor->FieldDescs()), 2);
    std::vector<std::string> rows;
    for (const auto& record : WalkForward(*cursor)) {
        TRow row(*cursor);
        row.Bytes = record;
        rows.push_back(std::to_string(row.GetInt("A")) + "," + std::to_string(row.GetInt("B")) + "," +
                       row.GetText("C"));
    }
    // Both imports add to the same table: the first two rows come from the file with a header, the
    // last two from the one without.
    EXPECT_EQ(rows, (std::vector<std::string>{"1,7,x", "2,7,y", "1,7,x", "3,4,<null>"}));

    // A column given as an empty entry is skipped.
    std::vector<TFieldDesc> skipping = cursor->FieldDescs();
    // The entry still counts as a column, so a line of three values is accepted and the third goes
    // nowhere.
    skipping[2] = EmptyFieldDesc();
    WriteText(path, "9;9;ignorado\r\n");
    EXPECT_EQ(cursor->ImportTable(path, options, skipping), 1);

    // Exporting from an empty view: the header row alone.
    Rig.Create("BdVacia", definition);
    auto none = Rig.Open("BdVacia");
    options.Headers = true;
    EXPECT_EQ(none->ExportTable(path, options, none->FieldDescs()), 0);
    EXPECT_EQ(ReadText(path), "A;B;C\r\n");
}

TEST_F(DelimitedText, ImportErrorsNameTheLineAndNeverLeaveHalfARow) {
    TTableDefinition definition;
    definition.Fields = {Field(1, "A", TYPE_INTEGER), Field(2, "B", TYPE_STRING, 10)};
    // This index refuses a second record with the same A, which the key violation case needs.
    definition.Indexes[1] = testing::IndexDef("PorA", {1}, true);
    definition.SecondaryIndexCount = 1;
    definition.IndexPageSize = 1024;
    // Kept is the number of records in the table after the error: the lines before the bad one
    // stay, and the bad one adds nothing.
    struct TCase {
        const char* What;
        std::string Text;
        bool Headers;
        TErrorCode Code;
        const char* Message;  // part of the error's text
        int32_t Kept;
    };
    // The zero byte case gives its length, 5 + 7 + 5 = 17, because a string built from the literal
    // alone would end at the zero. In the last case 1;a and 2;b are kept, the second key 1 stops
    // the import, and 3;d isn't stored.
    const TCase cases[] = {
        {"too many values", "1;a\r\n2;b;c\r\n", false, VDB_IMPORTERROR, "Invalid number of fields", 1},
        {"not a number", "1;a\r\n2;b\r\nx3;c\r\n", false, VDB_IMPORTERROR, "Invalid expression x3", 2},
        {"unterminated quote", "1;a\r\n2;\"b\r\n", false, VDB_IMPORTERROR, "Expected \"", 1},
        {"carriage return alone", "1;a\r2;b\r\n", false, VDB_IMPORTERROR, "Expected", 0},
        {"line feed alone", "1;a\n2;b\r\n", false, VDB_IMPORTERROR, "Invalid expression", 0},
        {"zero byte", std::string("1;a\r\n2;b\0c\r\n3;d\r\n", 17), false, VDB_IMPORTERROR, "Invalid expression", 1},
        {"unknown header", "A;Z\r\n1;a\r\n", true, VDB_OUTOFRANGE, "", 0},
        {"header without names", ";\r\n1;a\r\n", true, VDB_IMPORTERROR, "No fields specified", 0},
        {"a key the table holds already", "1;a\r\n2;b\r\n1;c\r\n3;d\r\n", false, VDB_KEYVIOL, "", 2},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // A table of its own for each case, so that Kept counts from zero.
        const std::string table = "BdErr" + std::to_string(n++);
        Rig.Create(table, definition);
        auto cursor = Rig.Open(table);
        const std::string path = Rig.File(table + ".txt");
        WriteText(path, c.Text);
        TDelimitedTextOptions options;
        options.Delimiter = ';';
        options.Headers = c.Headers;
        try {
            cursor->ImportTable(path, options, c.Headers ? std::vector<TFieldDesc>{} : cursor->FieldDescs());
            ADD_FAILURE() << "no error";
        } catch (const EVdbEngineError& error) {
            EXPECT_EQ(error.ErrorCode, c.Code) << error.what();
            // An empty Message is found in every text, so those cases check the code alone.
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
        EXPECT_EQ(cursor->GetRecordCount(), c.Kept);
    }
    // The line and column of the error.
    Rig.Create("BdLinea", definition);
    auto cursor = Rig.Open("BdLinea");
    const std::string path = Rig.File("linea.txt");
    WriteText(path, "1;a\r\n2;b\r\n3;c;d\r\n");
    TDelimitedTextOptions options;
    options.Delimiter = ';';
    try {
        cursor->ImportTable(path, options, cursor->FieldDescs());
        ADD_FAILURE() << "no error";
    } catch (const EVdbEngineError& error) {
        // Both count from 1: in the third line, 3;c;d, the value too many is the fifth character.
        EXPECT_EQ(error.ErrorLine, 3);
        EXPECT_EQ(error.ErrorColumn, 5);
    }
    // No fields at all.
    EXPECT_EQ(ErrorCodeOf([&] { cursor->ImportTable(path, options, {}); }), VDB_IMPORTERROR);
    EXPECT_EQ(ErrorCodeOf([&] { cursor->ExportTable(path, options, {}); }), VDB_EXPORTERROR);
}

TEST_F(DelimitedText, LongFilesAreReadThroughTheBufferAndOverlongLinesAreRefused) {
    TTableDefinition definition;
    definition.Fields = {Field(1, "N", TYPE_INTEGER), Field(2, "T", TYPE_STRING, 200)};
    definition.IndexPageSize = 4096;
    Rig.Create("BdLarga", definition);
    auto cursor = Rig.Open("BdLarga");
    std::string text;
    // Lines differ in length, so buffer ends fall at different places in them. The longest text
    // has 149 letters and fits the field of 200; the quotes are those the export writes, which the
    // comparison of the two files needs.
    for (int i = 0; i < 2000; ++i) text += std::to_string(i) + ";\"" + std::string(100 + i % 50, 'a' + i % 26) + "\"\r\n";
    ASSERT_GT(text.size(), 3u * 65536);
    const std::string path = Rig.File("larga.txt");
    WriteText(path, text);
    TDelimitedTextOptions options;
    options.Delimiter = ';';
    std::vector<int32_t> progress;
    // The handler stays set for the export and the last import, which may add to the same vector.
    // It has to outlive those calls, and the checks on it come before them.
    cursor->SetProgressHandler(&progress, [](void* context, int32_t percent) {
        static_cast<std::vector<int32_t>*>(context)->push_back(percent);
    });
    EXPECT_EQ(cursor->ImportTable(path, options, cursor->FieldDescs()), 2000);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Written back, the same text.
    const std::string again = Rig.File("otra.txt");
    EXPECT_EQ(cursor->ExportTable(again, options, cursor->FieldDescs()), 2000);
    EXPECT_EQ(ReadText(again), text);

    // The line is refused as a whole: no shortened record may appear, so the count stays at 2000.
    WriteText(path, "1;\"" + std::string(70000, 'z') + "\"\r\n");
    EXPECT_EQ(ErrorCodeOf([&] { cursor->ImportTable(path, options, cursor->FieldDescs()); }), VDB_IMPORTERROR);
    EXPECT_EQ(cursor->GetRecordCount(), 2000);
}

}  // namespace
}  // namespace vesora

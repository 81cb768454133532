// Altering a table: values carried between field types (a table of cases,
// read back with an oracle of its own), fields added, dropped and moved,
// the data-lost handler answering go on or stop, index-only and in-place
// changes that leave the records' bytes alone, a definition that changes
// nothing writing nothing, and failures that leave the old table whole.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/core/data_engine.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::CurrentDefinition;
using testing::ErrorCodeOf;
using testing::Field;
using testing::IndexDef;
using testing::TRecordRig;
using testing::TRow;
using testing::WalkForward;

// The defaulted comparison lets a test check a whole vector of losses at once, so the number of
// reports, their order, their causes and their contexts all have to match.
struct TLoss {
    TDataLossCause Cause;
    std::string Context;
    bool operator==(const TLoss&) const = default;
};

// A data-lost handler that records each report and answers as told.
struct TLossHandler {
    std::vector<TLoss> Losses;
    // The default answer leaves both flags as the engine passed them in. Tests that use it expect
    // the alteration to go on and to keep reporting, so those are the values the flags must arrive
    // with.
    std::function<void(const TLoss&, bool& continueOn, bool& stopAsking)> Answer = [](const TLoss&, bool&, bool&) {};

    // Static, so that it can be handed over as a plain function pointer. The context must be the
    // address of the TLossHandler given to SetDataLostHandler together with it, and that object
    // must outlive the alteration.
    static void Route(void* context, TDataLossCause cause, const std::string& text, bool& continueOn,
                      bool& stopAsking) {
        auto& self = *static_cast<TLossHandler*>(context);
        // The report is stored before Answer runs, so an answer that looks at Losses.size()
        // already counts the report it is answering: 1 on the first call, 2 on the second.
        self.Losses.push_back({cause, text});
        self.Answer(self.Losses.back(), continueOn, stopAsking);
    }
};

// Reads in binary mode so that no byte is translated and two readings can be compared exactly. A
// file that cannot be opened gives an empty string, not an error.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The session's private directory, where tables are rebuilt, inside the rig's folder.
void PrivateDirInside(TRecordRig& rig) {
    std::filesystem::create_directory(rig.File("privado"));
    rig.Session.SetPrivateDir(rig.File("privado"));
}

// Works through a cursor of its own that is gone on return, so the caller can open the table
// straight afterwards. The result is false when the handler stopped the alteration; engine errors
// and exceptions thrown by a handler pass through to the caller. The definition is taken by value,
// so the caller's copy stays as it was.
bool Alter(TRecordRig& rig, const std::string& name, TTableDefinition definition, TLossHandler* handler = nullptr,
           bool suppressBackups = true) {
    TDataCursor cursor(*rig.Directory);
    cursor.SetTableName(name);
    // Needed before AlterTable: a cursor without exclusive use is refused with VDB_NEEDEXCLACCESS,
    // as the preconditions test checks.
    cursor.Exclusive = true;
    if (handler != nullptr) cursor.SetDataLostHandler(handler, &TLossHandler::Route);
    return cursor.AlterTable(definition, suppressBackups);
}

// Adds one record in a fixed order: initialise the buffer, let the callback fill it, append, then
// release the blobs. Initialising after the callback would overwrite the values it had just put
// in.
void Append(TDataCursor& cursor, const std::function<void(TRow&)>& fill) {
    TRow row(cursor);
    cursor.InitNewRecord(row.Data());
    fill(row);
    cursor.AppendRecord(row.Data());
    // The callbacks here that open a blob leave it open, because its contents are still needed
    // when the record is appended. They are therefore released at this point and not inside the
    // callback.
    cursor.FreeAllBlobs(true, false);
}

// Copies the bytes instead of casting the pointer, so the source needs no particular alignment and
// no aliasing rule is broken. T must be trivially copyable and as wide as the stored value.
template <typename T>
T Load(const uint8_t* bytes) {
    T value{};
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The stored value as text, by its type, without the engine's converter:
// dates from their day numbers (day 1 = 1 January of year 1) through the
// standard calendar.
std::string Render(TDataCursor& cursor, const std::vector<uint8_t>& record, const std::string& name) {
    const TFieldDesc& field = cursor.GetFieldDescByName(name);
    // The buffer is zeroed and one byte longer than the largest value, so a text of full length
    // still ends in a zero when it is read as a C string below.
    std::vector<uint8_t> value(MaxValueBufferSize + 1, 0);
    // A false result means the field is NULL. The marker keeps that apart from an empty text,
    // which renders as "".
    if (!cursor.GetFieldValue(field.FieldNo, record.data(), value.data())) return "<null>";
    using namespace std::chrono;
    auto date = [](int64_t dayNumber) {
        // sys_days counts from 1 January 1970, which is day 719163 when 1 January of year 1 is day
        // 1. Day 738945 thus becomes 19782 days after the epoch, which is 2024-02-29.
        const year_month_day ymd{sys_days{days{dayNumber - 719163}}};
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
        return std::string(text);
    };
    switch (field.DataType) {
        case TYPE_STRING: return reinterpret_cast<const char*>(value.data());
        case TYPE_SMALLINT: return std::to_string(Load<int16_t>(value.data()));
        case TYPE_WORD: return std::to_string(Load<uint16_t>(value.data()));
        case TYPE_INTEGER: return std::to_string(Load<int32_t>(value.data()));
        case TYPE_LARGEINT: return std::to_string(Load<int64_t>(value.data()));
        // A boolean is read as a two-byte value, and anything but zero counts as true.
        case TYPE_BOOLEAN: return Load<uint16_t>(value.data()) != 0 ? "T" : "F";
        case TYPE_FLOAT: {
            char text[32];
            // %g drops trailing zeros and keeps six significant digits, so 12.0 is shown as "12"
            // and 2.75 as "2.75".
            std::snprintf(text, sizeof text, "%g", Load<double>(value.data()));
            return text;
        }
        case TYPE_DATE: return date(Load<int32_t>(value.data()));
        case TYPE_TIMESTAMP: {
            // A timestamp is a double holding milliseconds, with the day number multiplied by
            // 86400000 as its date part. It is rounded to a whole number first so that the
            // division and remainder below are exact.
            const auto ms = static_cast<int64_t>(std::llround(Load<double>(value.data())));
            const int64_t inDay = ms % 86400000;
            char text[16];
            // Seconds and milliseconds are left out. For 23:59 the part within the day is
            // 86340000: divided by 3600000 it gives 23, and divided by 60000 it gives 1439, whose
            // remainder by 60 is 59.
            std::snprintf(text, sizeof text, " %02d:%02d", static_cast<int>(inDay / 3600000),
                          static_cast<int>(inDay / 60000 % 60));
            return date(ms / 86400000) + text;
        }
        // Types without a case, blobs among them, are not rendered. Memo contents are read through
        // the blob calls instead.
        default: return "?";
    }
}

// --- Values carried between types ---------------------------------------------------------------------------------

// One value of a field V, stored through a text or a number, retyped.
struct TConversionCase {
    const char* Label;
    uint8_t FromType;
    uint16_t FromSize;
    std::function<void(TRow&)> Put;
    uint8_t ToType;
    uint16_t ToSize;
    const char* Expected;  // nullptr: a conversion loss, V keeps its default (NULL)
};

// Captures the value by copy because the callback runs later, when the record is filled. T must
// match the storage of V's first type: int32_t for an integer or a date, uint16_t for a boolean,
// double for a float or a timestamp. SetFieldValue gets only an address, so a narrower T would
// have it read past the value.
template <typename T>
std::function<void(TRow&)> Raw(T value) {
    return [value](TRow& row) {
        row.Cursor.SetFieldValue(row.Cursor.GetFieldDescByName("V").FieldNo, row.Data(),
                                 reinterpret_cast<const uint8_t*>(&value));
    };
}

// Only the pointer is captured, so the text must live until the callback has run; string literals
// do.
std::function<void(TRow&)> Text(const char* text) {
    return [text](TRow& row) { row.Text("V", text); };
}

// Writes the text without its closing zero and leaves the blob open for Append to release. As with
// Text, the pointer must stay valid until the callback runs.
std::function<void(TRow&)> Memo(const char* text) {
    return [text](TRow& row) {
        const int32_t field = row.Cursor.GetFieldDescByName("V").FieldNo;
        row.Cursor.OpenBlob(field, row.Data(), BlobWrite);
        row.Cursor.WriteBlob(field, row.Data(), false, 0, static_cast<int32_t>(std::strlen(text)),
                             reinterpret_cast<const uint8_t*>(text));
    };
}

TEST(AlterTableConversion, ValuesFollowTheConversionTableAndLossesAreReported) {
    // The cases sit on the edges of the conversions. 70000 exceeds the smallint limit of 32767,
    // 5000000000 exceeds the integer limit of 2147483647, and 2023 has no 29 February. "1234567"
    // needs seven characters where four are allowed. The float -2.9 becomes -2, so it is cut
    // towards zero, not rounded to -3. Memo and text convert in neither direction.
    const TConversionCase cases[] = {
        {"text to integer", TYPE_STRING, 20, Text("123"), TYPE_INTEGER, 0, "123"},
        {"text that is no integer", TYPE_STRING, 20, Text("abc"), TYPE_INTEGER, 0, nullptr},
        {"text to smallint out of range", TYPE_STRING, 20, Text("70000"), TYPE_SMALLINT, 0, nullptr},
        {"text to date", TYPE_STRING, 20, Text("2024-2-29"), TYPE_DATE, 0, "2024-02-29"},
        {"text that is no date", TYPE_STRING, 20, Text("2023-02-29"), TYPE_DATE, 0, nullptr},
        {"text to timestamp", TYPE_STRING, 30, Text("1999-12-31 23:59"), TYPE_TIMESTAMP, 0, "1999-12-31 23:59"},
        {"text to boolean", TYPE_STRING, 20, Text("true"), TYPE_BOOLEAN, 0, "T"},
        {"text to float", TYPE_STRING, 20, Text("2.75"), TYPE_FLOAT, 0, "2.75"},
        {"text widened", TYPE_STRING, 20, Text("Lefèvre"), TYPE_STRING, 40, "Lefèvre"},
        {"text that fits a shorter field", TYPE_STRING, 20, Text("court"), TYPE_STRING, 10, "court"},
        {"text too long for a shorter field", TYPE_STRING, 20, Text("bien trop longue"), TYPE_STRING, 10, nullptr},
        {"integer to text", TYPE_INTEGER, 0, Raw<int32_t>(-42), TYPE_STRING, 10, "-42"},
        {"integer too wide for its text", TYPE_INTEGER, 0, Raw<int32_t>(1234567), TYPE_STRING, 4, nullptr},
        {"integer to smallint", TYPE_INTEGER, 0, Raw<int32_t>(-300), TYPE_SMALLINT, 0, "-300"},
        {"integer beyond smallint", TYPE_INTEGER, 0, Raw<int32_t>(100000), TYPE_SMALLINT, 0, nullptr},
        {"negative integer to word", TYPE_INTEGER, 0, Raw<int32_t>(-1), TYPE_WORD, 0, nullptr},
        {"integer to largeint", TYPE_INTEGER, 0, Raw<int32_t>(2147483647), TYPE_LARGEINT, 0, "2147483647"},
        {"largeint beyond integer", TYPE_LARGEINT, 0, Raw<int64_t>(5000000000LL), TYPE_INTEGER, 0, nullptr},
        {"integer to boolean", TYPE_INTEGER, 0, Raw<int32_t>(7), TYPE_BOOLEAN, 0, "T"},
        {"zero to boolean", TYPE_INTEGER, 0, Raw<int32_t>(0), TYPE_BOOLEAN, 0, "F"},
        {"integer to float", TYPE_INTEGER, 0, Raw<int32_t>(12), TYPE_FLOAT, 0, "12"},
        {"integer to date", TYPE_INTEGER, 0, Raw<int32_t>(12), TYPE_DATE, 0, nullptr},
        {"boolean to text", TYPE_BOOLEAN, 0, Raw<uint16_t>(1), TYPE_STRING, 10, "True"},
        {"boolean to integer", TYPE_BOOLEAN, 0, Raw<uint16_t>(1), TYPE_INTEGER, 0, "1"},
        {"float truncated to integer", TYPE_FLOAT, 0, Raw<double>(-2.9), TYPE_INTEGER, 0, "-2"},
        {"float beyond integer", TYPE_FLOAT, 0, Raw<double>(1e10), TYPE_INTEGER, 0, nullptr},
        {"float to text", TYPE_FLOAT, 0, Raw<double>(3.25), TYPE_STRING, 20, "3.25"},
        {"date to text", TYPE_DATE, 0, Raw<int32_t>(738945), TYPE_STRING, 20, "2024-02-29"},
        {"date to timestamp", TYPE_DATE, 0, Raw<int32_t>(738945), TYPE_TIMESTAMP, 0, "2024-02-29 00:00"},
        {"memo to text", TYPE_BLOB, 0, Memo("une note"), TYPE_STRING, 20, nullptr},
        {"text to memo", TYPE_STRING, 20, Text("une note"), TYPE_BLOB, 0, nullptr},
        {"timestamp to date", TYPE_TIMESTAMP, 0, Raw<double>(738945.0 * 86400000 + 3600000), TYPE_DATE, 0,
         "2024-02-29"},
    };
    for (const TConversionCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // A new rig for each case, so a table or a failure from one case cannot affect the next.
        TRecordRig rig;
        PrivateDirInside(rig);
        TTableDefinition definition;
        definition.Fields = {Field(1, "Clave", TYPE_INTEGER), Field(2, "V", c.FromType, c.FromSize)};
        definition.IndexPageSize = 1024;
        rig.Create("T", definition);
        {
            // The cursor lives only inside this block. It has to be gone before Alter asks for
            // exclusive use of the same table.
            auto cursor = rig.Open("T", true);
            Append(*cursor, [&](TRow& row) {
                row.Int("Clave", 1);
                c.Put(row);
            });
        }
        TTableDefinition changed = CurrentDefinition(rig, "T");
        // The field keeps number 2, and it is the number that ties it to the old V. With an unused
        // number it would be a new field, and the old V would be reported as dropped.
        changed.Fields[1] = Field(2, "V", c.ToType, c.ToSize);
        TLossHandler handler;
        ASSERT_TRUE(Alter(rig, "T", changed, &handler));
        auto cursor = rig.Open("T");
        const auto records = WalkForward(*cursor);
        // An ASSERT because the checks below read records[0], which does not exist if the record
        // was lost.
        ASSERT_EQ(records.size(), 1u) << "a value that does not convert costs the value, never the record";
        // Clave takes no part in the conversion; its value shows that the rest of the record came
        // through even where V was lost.
        EXPECT_EQ(Render(*cursor, records[0], "Clave"), "1");
        EXPECT_EQ(cursor->GetFieldDescByName("V").DataType, c.ToType);
        if (c.Expected != nullptr) {
            EXPECT_EQ(Render(*cursor, records[0], "V"), c.Expected);
            EXPECT_TRUE(handler.Losses.empty());
        } else {
            EXPECT_EQ(Render(*cursor, records[0], "V"), "<null>");
            // Exactly one report is expected, with the field's name as its context. V's new
            // definition carries no default, which is why the lost value reads as NULL.
            EXPECT_EQ(handler.Losses, (std::vector<TLoss>{{dlFieldConversion, "V"}}));
        }
    }
}

// --- Fields added, dropped and moved -----------------------------------------------------------------------------------

class AlterTableFields : public ::testing::Test {
protected:
    // Nom (20), Age (integer), Ville (20), Note (memo); an index on Nom.
    void SetUp() override {
        // The private directory is set before any test alters the table, since rebuilding takes
        // place there.
        PrivateDirInside(Rig);
        TTableDefinition definition;
        definition.Fields = {Field(1, "Nom", TYPE_STRING, 20), Field(2, "Age", TYPE_INTEGER),
                             Field(3, "Ville", TYPE_STRING, 20), Field(4, "Note", TYPE_BLOB, 0, SUBTYPE_MEMO)};
        // Secondary indexes start at slot 1, and SecondaryIndexCount must agree with the number of
        // slots filled. Slot 0 is left as it is.
        definition.Indexes[1] = IndexDef("IndNom", {1});
        definition.SecondaryIndexCount = 1;
        definition.IndexPageSize = 1024;
        Rig.Create("T", definition);
        auto cursor = Rig.Open("T", true);
        // The third text is the memo. Bernard's is empty, so his blob is never opened and the
        // tests also cover a record without a memo. The ages run 30, 31, 32 in this order.
        const char* rows[][3] = {{"Martin", "Lyon", "premier"}, {"Bernard", "Nantes", ""}, {"Durand", "Paris", "x"}};
        int32_t age = 30;
        for (const auto& row : rows) {
            TRow values(*cursor);
            cursor->InitNewRecord(values.Data());
            values.Text("Nom", row[0]).Int("Age", age++).Text("Ville", row[1]);
            if (*row[2] != 0) {
                const int32_t note = cursor->GetFieldDescByName("Note").FieldNo;
                cursor->OpenBlob(note, values.Data(), BlobWrite);
                cursor->WriteBlob(note, values.Data(), false, 0, static_cast<int32_t>(std::strlen(row[2])),
                                  reinterpret_cast<const uint8_t*>(row[2]));
            }
            cursor->AppendRecord(values.Data());
            cursor->FreeAllBlobs(true, false);
        }
        // Read back with no index chosen, in the order of insertion: Ids[0] is Martin, Ids[1]
        // Bernard and Ids[2] Durand. The test on moved fields relies on these positions.
        for (const auto& record : WalkForward(*cursor)) Ids.push_back(TDataCursor::GetRecordID(record.data()));
    }

    // OpenBlob returns the memo's size, which sets the length of the text; a size of 0 skips the
    // read and gives "". The blob is freed before returning, so the walk can move on to the next
    // record with nothing left open.
    std::string Note(TDataCursor& cursor, std::vector<uint8_t>& record) {
        const int32_t note = cursor.GetFieldDescByName("Note").FieldNo;
        const int32_t size = cursor.OpenBlob(note, record.data(), BlobRead);
        std::string text(static_cast<std::size_t>(size), '\0');
        int32_t read = 0;
        if (size > 0) cursor.ReadBlob(note, record.data(), false, 0, size, reinterpret_cast<uint8_t*>(text.data()), read);
        cursor.FreeBlob(note, record.data());
        return text;
    }

    TRecordRig Rig;
    std::vector<int32_t> Ids;
};

TEST_F(AlterTableFields, MovedDroppedAndAddedFieldsKeepTheirValuesByNumber) {
    TTableDefinition changed = CurrentDefinition(Rig, "T");
    // Number 9 belongs to no field of the old table, which makes Pays a new field. Its values
    // therefore come from the default and not from an old column.
    TFieldDesc pays = Field(9, "Pays", TYPE_STRING, 10);
    pays.SetDefault("FR");
    // Ville first, then Note, Nom and the new Pays; Age goes.
    changed.Fields = {changed.Fields[2], changed.Fields[3], changed.Fields[0], pays};
    TLossHandler handler;
    // Only the asking is stopped; continueOn is left alone, so the remaining records lose their
    // Age without a further report.
    handler.Answer = [](const TLoss&, bool&, bool& stopAsking) { stopAsking = true; };
    ASSERT_TRUE(Alter(Rig, "T", changed, &handler));
    EXPECT_EQ(handler.Losses, (std::vector<TLoss>{{dlFieldDeletion, "Age"}})) << "asked once, then no more";

    auto cursor = Rig.Open("T");
    std::vector<std::string> names;
    for (const TFieldDesc& field : cursor->FieldDescs()) {
        names.push_back(field.GetName());
        // The name has just been added, so names.size() is the field's position counted from 1.
        // The numbers 3, 4, 1 and 9 of the definition must have become 1, 2, 3 and 4.
        EXPECT_EQ(field.FieldNo, names.size()) << "fields are numbered by position again";
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Ville", "Note", "Nom", "Pays"}));
    cursor->SetIndexName("IndNom");
    std::vector<std::string> seen;
    std::vector<int32_t> ids;
    // The record is copied, not bound to a const reference, because Note needs a buffer it may
    // pass to the blob calls.
    for (auto record : WalkForward(*cursor)) {
        seen.push_back(Render(*cursor, record, "Nom") + "/" + Render(*cursor, record, "Ville") + "/" +
                       Render(*cursor, record, "Pays") + "/" + Note(*cursor, record));
        ids.push_back(TDataCursor::GetRecordID(record.data()));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Bernard/Nantes/FR/", "Durand/Paris/FR/x", "Martin/Lyon/FR/premier"}))
        << "the index on Nom follows the field to its new place";
    EXPECT_EQ(ids, (std::vector<int32_t>{Ids[1], Ids[2], Ids[0]})) << "records keep their identifiers";
}

TEST_F(AlterTableFields, EveryRecordReportsADroppedFieldUntilTheHandlerStopsAsking) {
    TTableDefinition changed = CurrentDefinition(Rig, "T");
    // Position 1 is Age, since the vector counts from 0 and field numbers from 1.
    changed.Fields.erase(changed.Fields.begin() + 1);
    TLossHandler handler;
    ASSERT_TRUE(Alter(Rig, "T", changed, &handler));
    // One report for each of the three records, as the default answer never sets stopAsking.
    EXPECT_EQ(handler.Losses.size(), 3u);
    EXPECT_EQ(Rig.Open("T")->GetFieldCount(), 3);
}

TEST_F(AlterTableFields, AStopLeavesTheTableAsItWas) {
    const std::vector<std::string> files = {Rig.File("T.dat"), Rig.File("T.idx"), Rig.File("T.blb")};
    std::vector<std::string> before;
    for (const std::string& file : files) before.push_back(FileBytes(file));
    TTableDefinition changed = CurrentDefinition(Rig, "T");
    // Six characters hold "Martin" and "Durand" but not the seven of "Bernard". The stop thus
    // comes at the second record, when one record has already converted without trouble.
    changed.Fields[0] = Field(1, "Nom", TYPE_STRING, 6);  // "Bernard" does not fit, the others do
    TLossHandler handler;
    handler.Answer = [](const TLoss&, bool& continueOn, bool&) { continueOn = false; };
    // A stop asked for by the handler is a normal outcome, reported as false and not thrown.
    EXPECT_FALSE(Alter(Rig, "T", changed, &handler));
    EXPECT_EQ(handler.Losses, (std::vector<TLoss>{{dlFieldConversion, "Nom"}}));
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(FileBytes(files[i]) == before[i]) << files[i];
    EXPECT_EQ(Rig.Open("T")->GetFieldDescByName("Nom").Size, 20);
}

// Unlike a failed conversion, which costs one value, a failed validity check costs the record.
// Code has no default, so it is NULL in all three records and each of them is refused, while the
// alteration itself still succeeds.
TEST_F(AlterTableFields, ANewRequiredFieldRefusesTheRecordsItFinds) {
    TTableDefinition changed = CurrentDefinition(Rig, "T");
    TFieldDesc code = Field(5, "Code", TYPE_INTEGER);
    code.Required = 1;
    changed.Fields.push_back(code);
    TLossHandler handler;
    ASSERT_TRUE(Alter(Rig, "T", changed, &handler));
    EXPECT_EQ(handler.Losses, (std::vector<TLoss>(3, {dlValidityCheckFail, "Code"})));
    EXPECT_TRUE(WalkForward(*Rig.Open("T")).empty()) << "going on leaves the refused records out";
}

TEST_F(AlterTableFields, AnIntegerBecomingAnAutoIncrementNumbersItsNulls) {
    {
        auto cursor = Rig.Open("T", true);
        // A fourth record without an age. The other three hold 30, 31 and 32, so the first number
        // free after the highest is 33.
        Append(*cursor, [](TRow& row) { row.Text("Nom", "Sans age").Null("Age"); });
    }
    TTableDefinition changed = CurrentDefinition(Rig, "T");
    // The type stays integer and only the subtype changes. FieldDescChanged counts this direction
    // as a change, which the descriptor test at the end checks directly.
    changed.Fields[1].SubType = SUBTYPE_AUTOINC;
    ASSERT_TRUE(Alter(Rig, "T", changed));
    auto cursor = Rig.Open("T");
    std::vector<std::string> ages;
    for (auto record : WalkForward(*cursor)) ages.push_back(Render(*cursor, record, "Age"));
    EXPECT_EQ(ages, (std::vector<std::string>{"30", "31", "32", "33"})) << "the NULL age follows the highest";
    // The counter must stand at the number just given out, so that the next record does not
    // receive 33 again.
    EXPECT_EQ(cursor->GetLastAutoIncValue(), 33);
}

TEST_F(AlterTableFields, AFailureDuringTheCopyLeavesTheOldTableWhole) {
    const std::string before = FileBytes(Rig.File("T.dat"));
    TTableDefinition changed = CurrentDefinition(Rig, "T");
    changed.Fields.erase(changed.Fields.begin() + 1);
    TLossHandler handler;
    // The exception is thrown from inside the copy, at the first report of the dropped Age. It has
    // to reach the caller with its type unchanged.
    handler.Answer = [](const TLoss&, bool&, bool&) { throw std::runtime_error("disque plein"); };
    EXPECT_THROW(Alter(Rig, "T", changed, &handler), std::runtime_error);
    EXPECT_TRUE(FileBytes(Rig.File("T.dat")) == before);
    // Opening the table again also shows that the failed alteration left no exclusive hold on it.
    auto cursor = Rig.Open("T");
    EXPECT_EQ(WalkForward(*cursor).size(), 3u);
    EXPECT_EQ(cursor->GetFieldCount(), 4);
}

// A failure injected at each step of the replacement of the table's files in
// turn: the table is afterwards either the old one whole (the alteration
// failed) or the new one whole, never missing and never a mix.
TEST_F(AlterTableFields, AFailureAtAnyStepOfTheReplacementLeavesOneWholeTable) {
    // FailAt is the step that throws, and Seen is the highest step reached in the current attempt.
    // Comparing the two afterwards tells whether the fault was reached at all.
    struct TFault {
        int32_t FailAt = 0;
        int32_t Seen = 0;
        static void Step(void* context, int32_t step, const std::string&) {
            auto& self = *static_cast<TFault*>(context);
            self.Seen = std::max(self.Seen, step);
            if (step == self.FailAt) throw std::runtime_error("panne");
        }
    } fault;
    const TTableDefinition original = CurrentDefinition(Rig, "T");
    TTableDefinition changed = original;
    changed.Fields[1] = Field(2, "Age", TYPE_STRING, 5);
    Rig.Engine->SetReplaceFileStepHandler(&fault, &TFault::Step);
    bool completed = false;
    // The loop moves the fault one step further each time and ends once an attempt finishes before
    // reaching it. If a replacement had nine steps, FailAt 9 would give Seen 9 and carry on, while
    // FailAt 10 would give Seen 9 and end the loop.
    for (fault.FailAt = 1; !completed; ++fault.FailAt) {
        // A bound, so that a step count that keeps growing fails the test instead of running for
        // ever.
        ASSERT_LT(fault.FailAt, 40) << "the replacement never ends";
        SCOPED_TRACE("fault at step " + std::to_string(fault.FailAt));
        // Seen keeps a maximum, so a value left from the attempt before could hide that this one
        // never reached its fault.
        fault.Seen = 0;
        bool failed = false;
        try {
            // Even steps suppress the backups and odd ones keep them, so both ways of replacing
            // the files meet faults along the loop.
            Alter(Rig, "T", changed, nullptr, fault.FailAt % 2 == 0);
        } catch (const std::runtime_error&) {
            // Whether the alteration failed is taken from the exception, not from the step being
            // reached. A fault that AlterTable absorbs leaves failed false, and the new table is
            // then the one expected.
            failed = true;
        }
        completed = fault.Seen < fault.FailAt;
        auto cursor = Rig.Open("T");
        std::vector<std::string> ages;
        for (auto record : WalkForward(*cursor)) ages.push_back(Render(*cursor, record, "Age"));
        // The ages render alike as integers and as text, so one expectation serves the old table
        // and the new one. The field's type below tells which of the two is in place.
        EXPECT_EQ(ages, (std::vector<std::string>{"30", "31", "32"}));
        EXPECT_EQ(cursor->GetFieldDescByName("Age").DataType, failed ? TYPE_INTEGER : TYPE_STRING);
        // Released before the next alteration, which needs the table for itself.
        cursor.reset();
        if (!failed) {
            Rig.Engine->SetReplaceFileStepHandler(nullptr, nullptr);
            // The new table was put in place, so it is turned back for the next attempt to start
            // from the same definition. The handler is off meanwhile, as a fault here would upset
            // the preparation and not the attempt under test.
            ASSERT_TRUE(Alter(Rig, "T", original));
            Rig.Engine->SetReplaceFileStepHandler(&fault, &TFault::Step);
        }
    }
    // The handler holds the address of a local variable, while the engine belongs to the fixture
    // and outlives this function.
    Rig.Engine->SetReplaceFileStepHandler(nullptr, nullptr);
    for (const auto& entry : std::filesystem::directory_iterator(Rig.File("privado")))
        EXPECT_NE(entry.path().extension(), ".dat") << "a rebuilt table left behind: " << entry.path();
}

TEST_F(AlterTableFields, BackupsStayUnlessSuppressed) {
    TTableDefinition changed = CurrentDefinition(Rig, "T");
    changed.Fields[1] = Field(2, "Age", TYPE_LARGEINT);
    ASSERT_TRUE(Alter(Rig, "T", changed, nullptr, false));
    // The data, index and blob files each have a backup with an extension of its own: .dbk, .ibk
    // and .bbk.
    EXPECT_TRUE(std::filesystem::exists(Rig.File("T.dbk")));
    EXPECT_TRUE(std::filesystem::exists(Rig.File("T.ibk")));
    EXPECT_TRUE(std::filesystem::exists(Rig.File("T.bbk")));
    // Read again because Age is now a largeint; the earlier definition no longer describes the
    // table.
    changed = CurrentDefinition(Rig, "T");
    changed.Fields[1] = Field(2, "Age", TYPE_INTEGER);
    ASSERT_TRUE(Alter(Rig, "T", changed));
    // The earlier alteration left this file behind, so a suppressed backup means more than writing
    // none: the old one has to go as well.
    EXPECT_FALSE(std::filesystem::exists(Rig.File("T.dbk")));
    EXPECT_EQ(WalkForward(*Rig.Open("T")).size(), 3u);
}

// --- Index rebuilds and changes in place ------------------------------------------------------------------------------

TEST_F(AlterTableFields, AnIndexOnlyChangeLeavesTheRecordsAlone) {
    // The record area of the data file: what lies after the header and descriptors.
    auto records = [&] {
        const std::string bytes = FileBytes(Rig.File("T.dat"));
        return bytes.substr(TableHeaderSize);
    };
    const std::string before = records();
    TTableDefinition changed = CurrentDefinition(Rig, "T");
    // Takes the slot of IndNom, which is thereby dropped; the last check confirms that the name is
    // no longer known. The key is Ville in descending order, hence Paris before Nantes before
    // Lyon.
    changed.Indexes[1] = IndexDef("IndVille", {3}, false, false, {true});
    // A unique index can be built here without losses because the ages 30, 31 and 32 all differ.
    changed.Indexes[2] = IndexDef("IndAge", {2}, true);
    changed.SecondaryIndexCount = 2;
    ASSERT_TRUE(Alter(Rig, "T", changed));
    EXPECT_TRUE(records() == before);
    auto cursor = Rig.Open("T");
    cursor->SetIndexName("IndVille");
    std::vector<std::string> towns;
    for (auto record : WalkForward(*cursor)) towns.push_back(Render(*cursor, record, "Ville"));
    EXPECT_EQ(towns, (std::vector<std::string>{"Paris", "Nantes", "Lyon"})) << "descending";
    EXPECT_THROW(cursor->SetIndexName("IndNom"), EVdbEngineError);
}

TEST_F(AlterTableFields, DuplicatesOfANewUniqueIndexGoOnlyWhenTheWholeRebuildGoesOn) {
    {
        // Lyon and Paris now occur twice and Nantes once, so a unique index on Ville meets exactly
        // two duplicates.
        auto cursor = Rig.Open("T", true);
        Append(*cursor, [](TRow& row) { row.Text("Nom", "Bis").Text("Ville", "Lyon"); });
        Append(*cursor, [](TRow& row) { row.Text("Nom", "Ter").Text("Ville", "Paris"); });
    }
    const std::vector<std::string> files = {Rig.File("T.dat"), Rig.File("T.idx"), Rig.File("T.blb")};
    std::vector<std::string> before;
    for (const std::string& file : files) before.push_back(FileBytes(file));
    TTableDefinition changed = CurrentDefinition(Rig, "T");
    changed.Indexes[2] = IndexDef("IndVille", {3}, true);
    changed.SecondaryIndexCount = 2;

    // The first duplicate is let go, the second stops: nothing may be lost.
    TLossHandler stop;
    // Losses already holds the current report: on the first, 1 < 2 lets the alteration go on, and
    // on the second, 2 < 2 is false and stops it.
    stop.Answer = [&](const TLoss&, bool& continueOn, bool&) { continueOn = stop.Losses.size() < 2; };
    EXPECT_FALSE(Alter(Rig, "T", changed, &stop));
    EXPECT_EQ(stop.Losses, (std::vector<TLoss>(2, {dlKeyViolation, "IndVille"})));
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(FileBytes(files[i]) == before[i]) << files[i];
    // All five records remain, including the one whose loss had been accepted before the stop.
    EXPECT_EQ(WalkForward(*Rig.Open("T")).size(), 5u);

    TLossHandler goOn;
    ASSERT_TRUE(Alter(Rig, "T", changed, &goOn));
    EXPECT_EQ(goOn.Losses.size(), 2u);
    auto cursor = Rig.Open("T");
    cursor->SetIndexName("IndVille");
    std::vector<std::string> kept;
    for (auto record : WalkForward(*cursor)) kept.push_back(Render(*cursor, record, "Nom"));
    // The record inserted first keeps its town, so Bis and Ter are the ones refused. The names
    // come in the order of the towns: Lyon, Nantes, Paris.
    EXPECT_EQ(kept, (std::vector<std::string>{"Martin", "Bernard", "Durand"}));
    EXPECT_EQ(cursor->GetTableRecordCount(), 3);
    cursor->SetIndexName("IndNom");
    EXPECT_EQ(WalkForward(*cursor).size(), 3u) << "the refused records left the other indexes too";
}

TEST_F(AlterTableFields, NamesDescriptionsAndVersionsChangeInPlace) {
    // The size of three records, the whole content of the table. The cursor opened for it is
    // closed at the end of the statement, before the files are read.
    const std::size_t recordArea = 3u * static_cast<std::size_t>(Rig.Open("T")->GetRecordSize());
    auto records = [&] {
        const std::string bytes = FileBytes(Rig.File("T.dat"));
        // Counted back from the end of the file, so the comparison takes in the records and
        // nothing that comes before them.
        return bytes.substr(bytes.size() - recordArea);
    };
    const std::string before = records();
    const std::string index = FileBytes(Rig.File("T.idx"));
    TTableDefinition changed = CurrentDefinition(Rig, "T");
    // Names and descriptions do not count as changes in FieldDescChanged, nor does an index's name
    // in IndexDescChanged. That is what allows these edits without a rebuild.
    changed.Fields[2].SetName("Commune");
    changed.Fields[2].SetDescription("Lieu de résidence");
    changed.Indexes[1].SetName("ParNom");
    changed.UserMajorVersion = 7;
    changed.Description = "Clients";
    changed.LastAutoIncValue = 500;
    ASSERT_TRUE(Alter(Rig, "T", changed));
    EXPECT_TRUE(records() == before);
    auto cursor = Rig.Open("T");
    EXPECT_EQ(cursor->GetFieldDescByName("Commune").GetDescription(), "Lieu de résidence");
    EXPECT_EQ(cursor->GetUserMajorVersion(), 7);
    EXPECT_EQ(cursor->GetDescription(), "Clients");
    EXPECT_EQ(cursor->GetLastAutoIncValue(), 500);
    // The index is chosen by its new name and still finds the three records, so the renaming did
    // not cost its contents.
    cursor->SetIndexName("ParNom");
    EXPECT_EQ(WalkForward(*cursor).size(), 3u);
}

TEST_F(AlterTableFields, AnUnchangedDefinitionWritesNothing) {
    const std::vector<std::string> files = {Rig.File("T.dat"), Rig.File("T.idx"), Rig.File("T.blb")};
    std::vector<std::string> before;
    std::vector<std::filesystem::file_time_type> times;
    for (const std::string& file : files) {
        before.push_back(FileBytes(file));
        // The write times are kept as well as the contents, because rewriting a file with the same
        // bytes would pass a comparison of contents alone.
        times.push_back(std::filesystem::last_write_time(file));
    }
    TTableDefinition same = CurrentDefinition(Rig, "T");
    same.Fields[0].SetDefault("");  // texts compare as stored
    // Backups are asked for on purpose: a replacement of the files would leave them behind, and
    // their absence is checked at the end.
    ASSERT_TRUE(Alter(Rig, "T", same, nullptr, false));
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_TRUE(FileBytes(files[i]) == before[i]) << files[i];
        EXPECT_EQ(std::filesystem::last_write_time(files[i]), times[i]) << files[i];
    }
    EXPECT_FALSE(std::filesystem::exists(Rig.File("T.dbk")));
    EXPECT_FALSE(std::filesystem::exists(Rig.File("T.ibk")));
}

// A new password rebuilds the table: every part is enciphered with it, the
// old password opens nothing, and the new one lent to the session for the
// rebuild is taken back afterwards.
TEST(AlterTablePassword, ANewPasswordEnciphersTheWholeTableAgain) {
    TRecordRig rig;
    PrivateDirInside(rig);
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nom", TYPE_STRING, 20), Field(2, "Note", TYPE_BLOB, 0, SUBTYPE_MEMO)};
    definition.Indexes[1] = IndexDef("IndNom", {1});
    definition.SecondaryIndexCount = 1;
    definition.IndexPageSize = 1024;
    definition.Encrypted = true;
    definition.Password = "ancienne";
    // The session must know the password before the table is opened, so it is added ahead of
    // Create and Open.
    rig.Session.AddPassword("ancienne");
    rig.Create("S", definition);
    const char* names[] = {"Lemaitre", "Fontaine", "Garnier"};
    {
        auto cursor = rig.Open("S", true);
        for (const char* name : names) {
            Append(*cursor, [&](TRow& row) {
                row.Text("Nom", name);
                const std::string note = std::string("confidentiel ") + name;
                // Field 2 is Note. Each memo repeats the name, so the name lands in the blob file
                // as well as in the data and index files, and the search further down has
                // something to find in all three.
                cursor->OpenBlob(2, row.Data(), BlobWrite);
                cursor->WriteBlob(2, row.Data(), false, 0, static_cast<int32_t>(note.size()),
                                  reinterpret_cast<const uint8_t*>(note.data()));
            });
        }
    }
    TTableDefinition changed = CurrentDefinition(rig, "S");
    changed.Encrypted = true;
    // The session still knows only the old password at this point. The alteration has to work
    // without the caller adding the new one.
    changed.Password = "nouvelle";
    ASSERT_TRUE(Alter(rig, "S", changed));

    // Any error code will do. It also shows that the new password did not stay in the session,
    // since with it the table would open.
    EXPECT_NE(ErrorCodeOf([&] { rig.Open("S"); }), 0) << "the old password opens the table again";
    for (const char* file : {"S.dat", "S.idx", "S.blb"}) {
        const std::string bytes = FileBytes(rig.File(file));
        for (const char* name : names) EXPECT_EQ(bytes.find(name), std::string::npos) << file << " shows " << name;
    }
    // The old password is removed first, so what is read below is opened with the new one alone.
    rig.Session.RemoveAllPasswords();
    rig.Session.AddPassword("nouvelle");
    auto cursor = rig.Open("S");
    cursor->SetIndexName("IndNom");
    std::vector<std::string> seen;
    for (auto record : WalkForward(*cursor)) {
        TRow row(*cursor);
        // The walk returns plain bytes; placing them in a TRow gives access to GetText and to a
        // buffer the blob calls can use.
        row.Bytes = record;
        // 64 bytes are ample: the longest note is "confidentiel " with an eight-letter name, 21
        // bytes. ReadBlob reports how many it delivered, and the text is cut to that length before
        // it is compared.
        std::string note(64, '\0');
        int32_t read = 0;
        cursor->OpenBlob(2, row.Data(), BlobRead);
        cursor->ReadBlob(2, row.Data(), false, 0, 64, reinterpret_cast<uint8_t*>(note.data()), read);
        cursor->FreeBlob(2, row.Data());
        note.resize(static_cast<std::size_t>(read));
        seen.push_back(row.GetText("Nom") + "/" + note);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Fontaine/confidentiel Fontaine", "Garnier/confidentiel Garnier",
                                              "Lemaitre/confidentiel Lemaitre"}));
}

TEST(AlterTableInMemory, AnInMemoryTableIsRebuiltInTheMemoryWorkArea) {
    TRecordRig rig;
    TDataDirectory* memory = rig.Session.OpenDataDirectory("Memory", "");
    testing::CreateTable(*memory, "T", testing::SmallDefinition());
    {
        // The cursor ends with the block, so nothing else has the table open when the alteration
        // asks for exclusive use.
        TDataCursor cursor(*memory);
        cursor.SetTableName("T");
        cursor.OpenCursor();
        Append(cursor, [](TRow& row) { row.Text("Nombre", "Ana").Int("Edad", 7); });
    }
    TTableDefinition changed = testing::SmallDefinition();
    changed.Fields[1] = Field(2, "Edad", TYPE_STRING, 4);
    TDataCursor altering(*memory);
    altering.SetTableName("T");
    altering.Exclusive = true;
    ASSERT_TRUE(altering.AlterTable(changed, false));
    // The altering cursor still exists here, so this open relies on AlterTable having given up its
    // exclusive hold when it returned.
    TDataCursor cursor(*memory);
    cursor.SetTableName("T");
    cursor.OpenCursor();
    const auto records = WalkForward(cursor);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Render(cursor, records[0], "Edad"), "7");
    // AlterTable was called with suppressBackups false, so the missing backup comes from the table
    // being in memory and not from the argument.
    EXPECT_FALSE(rig.Engine->FileExists(memory->TableFileName("T", ".dbk"), true)) << "no backups in memory";
}

// --- Preconditions and definitions ------------------------------------------------------------------------------------

TEST(AlterTablePreconditions, RefusesBeforeAnythingChanges) {
    TRecordRig rig;
    rig.Create("T", testing::SmallDefinition());
    const std::string before = FileBytes(rig.File("T.dat"));
    TTableDefinition definition = CurrentDefinition(rig, "T");
    {
        TDataCursor shared(*rig.Directory);
        shared.SetTableName("T");
        // Exclusive is left unset, and the definition is the table's own: the refusal comes even
        // where there would be nothing to alter.
        EXPECT_EQ(ErrorCodeOf([&] { shared.AlterTable(definition, true); }), VDB_NEEDEXCLACCESS);
    }
    TTableDefinition badIndex = definition;
    badIndex.Indexes[1] = IndexDef("IndX", {7});
    badIndex.SecondaryIndexCount = 1;
    EXPECT_EQ(ErrorCodeOf([&] { Alter(rig, "T", badIndex); }), VDB_INVALIDIDXDESC);
    TTableDefinition badName = definition;
    // RecordID cannot be used as the name of a field, so the whole definition is refused.
    badName.Fields[1].SetName("RecordID");
    EXPECT_EQ(ErrorCodeOf([&] { Alter(rig, "T", badName); }), VDB_INVALIDFIELDNAME);
    EXPECT_TRUE(FileBytes(rig.File("T.dat")) == before);
}

TEST(AlterTableDescriptors, FieldAndIndexChangesThatCount) {
    const TFieldDesc name = Field(1, "Nom", TYPE_STRING, 20);
    // Changed tells whether FieldDescChanged must report the edit. Name, description and the fixed
    // subtype do not count; default, size, required flag, number and letter case do.
    struct TFieldCase {
        const char* Label;
        std::function<void(TFieldDesc&)> Change;
        bool Changed;
    } cases[] = {
        {"renamed", [](TFieldDesc& f) { f.SetName("Apellido"); }, false},
        {"described", [](TFieldDesc& f) { f.SetDescription("x"); }, false},
        {"fixed subtype", [](TFieldDesc& f) { f.SubType = SUBTYPE_FIXED; }, false},
        {"default in other case", [](TFieldDesc& f) { f.SetDefault("a"); }, true},
        {"size", [](TFieldDesc& f) { f.Size = 30; vdben::SetFieldDataSize(f); }, true},
        {"required", [](TFieldDesc& f) { f.Required = 1; }, true},
        {"number", [](TFieldDesc& f) { f.FieldNo = 2; }, true},
        {"letter case", [](TFieldDesc& f) { f.CharCase = 1; }, true},
    };
    for (const TFieldCase& c : cases) {
        // Every case edits a fresh copy, so each result comes from a single difference.
        TFieldDesc changed = name;
        c.Change(changed);
        EXPECT_EQ(TDataCursor::FieldDescChanged(name, changed), c.Changed) << c.Label;
    }
    TFieldDesc lower = name;
    lower.SetDefault("abc");
    TFieldDesc upper = name;
    upper.SetDefault("ABC");
    EXPECT_FALSE(TDataCursor::FieldDescChanged(lower, upper)) << "value texts compare without case";
    TFieldDesc plain = Field(2, "N", TYPE_INTEGER);
    TFieldDesc counter = plain;
    counter.SubType = SUBTYPE_AUTOINC;
    // The comparison depends on its direction. Turning a plain integer into a counter counts, as
    // its NULLs then have to be numbered; turning a counter back into a plain integer does not.
    EXPECT_TRUE(TDataCursor::FieldDescChanged(plain, counter));
    EXPECT_FALSE(TDataCursor::FieldDescChanged(counter, plain));

    TIndexDesc index = IndexDef("Ind", {1, RecordIDKeyField});
    index.FieldCount = 2;
    TIndexDesc renamed = index;
    renamed.SetName("Otro");
    TIndexDesc descending = index;
    descending.FieldDescending[0] = 1;
    TRecordRig rig;
    rig.Create("T", testing::SmallDefinition());
    auto cursor = rig.Open("T");
    const std::vector<TFieldDesc> fields = {name};
    // IndexDescChanged takes the old and new descriptors along with the old and new field lists,
    // so it can judge the key fields too. A different name alone is no change.
    EXPECT_FALSE(cursor->IndexDescChanged(index, renamed, fields, fields));
    EXPECT_TRUE(cursor->IndexDescChanged(index, descending, fields, fields));
    TFieldDesc wider = name;
    wider.Size = 30;
    vdben::SetFieldDataSize(wider);
    // The descriptor is the same on both sides; what differs is field 1, its key, which grows from
    // 20 to 30 characters.
    EXPECT_TRUE(cursor->IndexDescChanged(index, index, fields, {wider})) << "its key field changed";
    // The new list holds only field 3, so key field 1 cannot be looked up there. That raises an
    // error and is not answered as changed or unchanged.
    EXPECT_EQ(ErrorCodeOf([&] { cursor->IndexDescChanged(index, index, fields, {Field(3, "X", TYPE_INTEGER)}); }),
              VDB_OUTOFRANGE);

    TIndexDesc mapped = IndexDef("Ind", {9, RecordIDKeyField, 4});
    // Replaces each key's field number with that field's position in the list, counted from 1.
    // Field 9 stands second and becomes 2, field 4 stands first and becomes 1, and
    // RecordIDKeyField stays as it is because it names no field of the list.
    TDataCursor::MapIndexFieldNumbers(mapped, {Field(4, "A", TYPE_INTEGER), Field(9, "B", TYPE_INTEGER)});
    EXPECT_EQ(mapped.FieldNumbers[0], 2);
    EXPECT_EQ(mapped.FieldNumbers[1], RecordIDKeyField);
    EXPECT_EQ(mapped.FieldNumbers[2], 1);
}

}  // namespace
}  // namespace vesora

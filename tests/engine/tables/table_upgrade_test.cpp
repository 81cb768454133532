// The upgrade of tables of the older formats: for each older version a table
// of every field type with BLOBs, a deleted slot and indexes, written by the
// test's own writer, is upgraded and read back value by value through a
// cursor; the older files stay beside it under the upgrade extensions. Then
// what the versions differ in (BLOB references and revisions, older packed
// decimals, reserved field names, constraint texts, the text index's
// parameters and words, scrambled tables), values of several older BLOB
// blocks, the closing repair's unique keys, the current table left alone,
// and damaged older files refused with nothing replaced.
#include <algorithm>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "engine/core/data_engine.h"
#include "engine/core/numeric.h"
#include "engine/core/value_conversion.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/older_table_writer.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::OlderBytes;
using testing::OlderNull;
using testing::OlderOf;
using testing::OlderText;
using testing::ReadBytes;
using testing::TOlderFieldDef;
using testing::TOlderIndexDef;
using testing::TOlderRecord;
using testing::TOlderTable;
using testing::TOlderValue;
using testing::TRecordRig;

// Stored as DayNumber + id, so each record has its own date. The tests compare the stored bytes
// and not a calendar date; any plain day count would serve as long as the upgrade leaves it
// unchanged.
constexpr int32_t DayNumber = 738000;
// Nine hours, one minute and one second: 32400000 + 61000 = 32461000 milliseconds. That is below
// the 86400000 of a full day, and it stays below after a row adds its id.
constexpr int32_t MillisecondsOfDay = 3600000 * 9 + 61000;

// Makes content that can be computed again from size and seed, so a test never has to keep the
// bytes it wrote. Memo(3, 1) is {1, 14, 27}. The i * 13 part alone would repeat every 256 bytes; i
// / 7 breaks that period, so a block read from the wrong place in a long value shows up as a
// difference. The sum is cut to its low byte on purpose.
std::vector<uint8_t> Memo(std::size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13 + i / 7);
    return bytes;
}

// A table of every field type the older formats had, with three live
// records and one deleted slot; its BCD values in the form of the version.
TOlderTable EveryType(uint8_t version) {
    // Other tests reach into this table by position: Values[f] is counted from 0, while the field
    // numbers in Indexes are counted from 1. Inserting a field anywhere but at the end shifts the
    // null list, the index fields and the FieldOffsets subscripts of the damage cases further
    // down.
    TOlderTable t;
    t.Version = version;
    t.Description = "Tabla antigua";
    t.Fields = {
        {.Name = "Nombre", .DataType = TYPE_STRING, .Size = 20, .CharCase = 1},
        {.Name = "Fecha", .DataType = TYPE_DATE},
        {.Name = "Nota", .DataType = TYPE_BLOB, .SubType = SUBTYPE_MEMO},
        {.Name = "Activo", .DataType = TYPE_BOOLEAN},
        {.Name = "Corto", .DataType = TYPE_SMALLINT},
        {.Name = "Entero", .DataType = TYPE_INTEGER},
        {.Name = "Real", .DataType = TYPE_FLOAT},
        {.Name = "Importe", .DataType = TYPE_BCD, .Size = 12, .Scale = 2},
        {.Name = "Datos", .DataType = TYPE_BYTES, .Size = 6},
        {.Name = "Hora", .DataType = TYPE_TIME},
        {.Name = "Momento", .DataType = TYPE_TIMESTAMP},
        {.Name = "Palabra", .DataType = TYPE_WORD},
        {.Name = "Variable", .DataType = TYPE_VARBYTES, .Size = 10},
        {.Name = "Grande", .DataType = TYPE_LARGEINT},
        {.Name = "Numero", .DataType = TYPE_INTEGER, .SubType = SUBTYPE_AUTOINC},
        {.Name = "Imagen", .DataType = TYPE_BLOB, .SubType = 7},  // an older subtype the current format drops
    };
    // Gives the decimal in the form the version stores. Before 3.00 it is one integer whose last
    // digit counts the decimals: 12342 is 1234 with 2 decimals, 12.34. From 3.00 on it is a packed
    // TBcd made from a currency value with four implied decimals, 123400 for the same 12.34. A
    // caller must pass two numbers that mean the same amount.
    const auto bcd = [version](int64_t olderForm, int64_t currency) -> TOlderValue {
        if (version < testing::Older300) return OlderOf<int64_t>(olderForm);
        vdblb::TBcd packed;
        vdblb::CurrencyToBcd(2, packed, currency);
        return OlderOf(packed);
    };
    // Builds one record with its values in the order of t.Fields. Most values derive from id, so a
    // mix-up between records is noticed, and several go beyond a narrower type: -70000 * id needs
    // more than 16 bits, 60000 + id more than a signed 16-bit word, and 1 << (40 + id) more than
    // 32 bits. The bytes {3, 0, 7, 8, 9} are a two-byte length of 3, low byte first, and its three
    // bytes.
    const auto row = [&](int32_t id, const std::string& name, int16_t small, int64_t bcdOlder, int64_t bcdCurrency,
                         std::vector<uint8_t> memo, int32_t number) {
        TOlderRecord r;
        r.RecordID = id;
        r.Values = {OlderText(name),
                    OlderOf<int32_t>(DayNumber + id),
                    OlderBytes(std::move(memo)),
                    OlderOf<int16_t>(id % 2),
                    OlderOf<int16_t>(small),
                    OlderOf<int32_t>(-70000 * id),
                    OlderOf<double>(3.25 * id),
                    bcd(bcdOlder, bcdCurrency),
                    OlderBytes({1, 2, 3, 4, 5, static_cast<uint8_t>(id)}),
                    OlderOf<int32_t>(MillisecondsOfDay + id),
                    OlderOf<double>(OriginTimeStamp + 1000.0 * id),
                    OlderOf<uint16_t>(static_cast<uint16_t>(60000 + id)),
                    OlderBytes({3, 0, 7, 8, 9}),
                    OlderOf<int64_t>(int64_t{1} << (40 + id)),
                    OlderOf<int32_t>(number),
                    OlderBytes(Memo(static_cast<std::size_t>(10 * id), static_cast<uint8_t>(id)))};
        return r;
    };
    // The older form 12342 and the currency value 123400 are the same amount; the reading test
    // expects 123400 for this record whatever the version was.
    t.Records.push_back(row(1, "Dupont", -12, 12342, 123400, Memo(300, 1), 1));  // 12.34
    TOlderRecord nulls = row(2, "Élodie", 7, -51, -5000, {}, 2);                 // -0.5
    // Positions from 0: Fecha, Activo, Real, Importe, Momento and Imagen become NULL. Nota is not
    // in the list: it stays an empty memo, so the record has both an empty and a NULL BLOB.
    for (std::size_t f : {1u, 3u, 6u, 7u, 10u, 15u}) nulls.Values[f] = OlderNull();
    t.Records.push_back(nulls);
    TOlderRecord deleted = row(3, "Borrado", 0, 0, 0, {}, 3);
    // The slot keeps its place and its values but counts as deleted. It lies between live records,
    // so physical slot 4 is the third live record, and an upgrade that skipped or revived the slot
    // would be seen in the ids that are read back.
    deleted.Free = true;
    t.Records.push_back(deleted);
    t.Records.push_back(row(4, "Zoé", 300, 99901, 9990000, Memo(5, 9), 4));  // 999.0
    // Equals the highest value in Numero, the autoincrement field, over all four slots.
    t.LastAutoInc = 4;
    // The unnamed entry comes first and is the primary index, here on field 15, Numero; walking
    // the table without choosing an index therefore yields the ids in rising order. PorNombre is
    // on field 1, Nombre, and ignores case.
    t.Indexes = {{.Name = "", .Fields = {15}, .KeySize = 5, .Unique = true},
                 {.Name = "PorNombre", .Fields = {1}, .KeySize = 22, .CaseInsensitive = true}};
    return t;
}

class TableUpgrade : public ::testing::Test {
protected:
    // The private folder has to exist before the session is pointed at it. Having a folder of its
    // own lets the tests check that an upgrade leaves no working file there.
    TableUpgrade() {
        std::filesystem::create_directory(Private());
        Rig.Session.SetPrivateDir(Private());
    }

    std::string Private() const { return Rig.File("privado"); }
    // The path without an extension; callers append ".dat", ".idx", ".blb" or the upgrade
    // extensions. The bare name, not this path, is what cursors and Rig.Open take.
    std::string Base(const std::string& name = "Viejo") const { return Rig.File(name); }

    // Upgrades the table; the log lines it wrote.
    std::vector<std::string> Upgrade(const std::string& name = "Viejo") {
        // Declared before the cursor and so destroyed after it: the handler holds a bare pointer
        // to this vector for as long as the cursor lives.
        std::vector<std::string> log;
        TDataCursor cursor(*Rig.Directory);
        cursor.SetTableName(name);
        // Has to be set before the call, as UpgradeTable answers VDB_NEEDEXCLACCESS without it.
        // For the same reason a test closes its own cursor on a table before it calls Upgrade or
        // Verify on it.
        cursor.Exclusive = true;
        // The handler is a plain function pointer with a context, so the lambda captures nothing
        // and finds the vector through the context argument.
        cursor.SetLogHandler(&log, [](void* context, const std::string& text) {
            static_cast<std::vector<std::string>*>(context)->push_back(text);
        });
        // Errors are not caught here. They leave through the cursor's destructor, so ErrorCodeOf
        // and the try blocks of the tests see them with the table closed again; the collected log
        // is then lost.
        cursor.UpgradeTable();
        return log;
    }

    // Verifies the table: sound or not; the lines it logged in between its
    // opening and closing lines go to findings.
    bool Verify(const std::string& name = "Viejo", std::vector<std::string>* findings = nullptr) {
        std::vector<std::string> log;
        TDataCursor cursor(*Rig.Directory);
        cursor.SetTableName(name);
        cursor.Exclusive = true;
        cursor.SetLogHandler(&log, [](void* context, const std::string& text) {
            static_cast<std::vector<std::string>*>(context)->push_back(text);
        });
        // VerifyOnly makes the repair report what it finds instead of changing the table, so the
        // result describes the files as the upgrade left them.
        const bool sound = cursor.RepairTable({.VerifyOnly = true});
        // A run without findings logs just the opening and the closing line, which makes the range
        // empty. With fewer than two lines begin + 1 would pass end - 1, so findings is then left
        // as the caller gave it.
        if (findings != nullptr && log.size() >= 2) findings->assign(log.begin() + 1, log.end() - 1);
        return sound;
    }

    // Compares whole lines. Lines that end in a time cannot be found this way; the tests check
    // those by their beginning.
    static bool Logged(const std::vector<std::string>& log, const std::string& line) {
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    // The records of the table in the primary index's order.
    std::vector<std::vector<uint8_t>> Records(TDataCursor& cursor) { return testing::WalkForward(cursor); }

    // The value bytes of a field of a record; nullopt for NULL.
    static std::optional<std::vector<uint8_t>> Value(TDataCursor& cursor, const std::string& field,
                                                     const std::vector<uint8_t>& record) {
        // One byte longer than the largest value and filled with zeros, so a text read into it is
        // terminated and can be taken as a C string. The whole buffer is returned, not just the
        // value's length, so a caller has to limit its comparison to the bytes it expects.
        std::vector<uint8_t> value(MaxValueBufferSize + 1, 0);
        if (!cursor.GetFieldValue(cursor.GetFieldDescByName(field).FieldNo, record.data(), value.data()))
            return std::nullopt;
        return value;
    }

    // The record is taken by value because the BLOB calls need a writable pointer to it and the
    // caller's copy must stay as it was read. The same buffer has to be used from OpenBlob to
    // FreeBlob.
    static std::vector<uint8_t> BlobOf(TDataCursor& cursor, const std::string& field, std::vector<uint8_t> record) {
        const int32_t no = cursor.GetFieldDescByName(field).FieldNo;
        const int32_t size = cursor.OpenBlob(no, record.data(), BlobRead);
        std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
        int32_t read = 0;
        // Skipped for size 0. Empty and NULL BLOBs both come back as an empty vector, so a test
        // cannot tell them apart through this method.
        if (size > 0) cursor.ReadBlob(no, record.data(), false, 0, size, bytes.data(), read);
        cursor.FreeBlob(no, record.data());
        return bytes;
    }

    // Every file of the folder and the private folder with its bytes.
    std::map<std::string, std::vector<uint8_t>> Files() const {
        // A snapshot keyed by full path: comparing two of them with EXPECT_EQ finds changed bytes
        // as well as files that appeared or vanished. Both folders are listed because the
        // iteration does not descend into subfolders.
        std::map<std::string, std::vector<uint8_t>> files;
        for (const std::string& folder : {Rig.Dir.Path, Private()})
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.is_regular_file() && entry.path().extension() != ".lck")
                    files[entry.path().string()] = ReadBytes(entry.path().string());
        return files;
    }

    TRecordRig Rig;
};

// --- Every older version ---------------------------------------------------------------------------------

class EveryVersion : public TableUpgrade, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(EveryVersion, ConvertsEveryValueAndKeepsTheOlderFiles) {
    const uint8_t version = GetParam();
    const TOlderTable older = EveryType(version);
    testing::WriteOlderTable(Base(), older);
    // Read before the upgrade, because afterwards the names .dat, .idx and .blb belong to the new
    // files and the older bytes are to be found under .dup, .iup and .bup.
    const auto data = ReadBytes(Base() + ".dat");
    const auto index = ReadBytes(Base() + ".idx");
    const auto blob = ReadBytes(Base() + ".blb");

    const std::vector<std::string> log = Upgrade();
    ASSERT_GE(log.size(), 2u);
    // rfind with start position 0 can match only at the beginning, which makes it a test for a
    // prefix; the line goes on with a time that differs from run to run.
    EXPECT_EQ(log.front().rfind("Upgrade of table Viejo to version 4.00 started at ", 0), 0u);
    EXPECT_EQ(log.back().rfind("Upgrade of table Viejo to version 4.00 completed at ", 0), 0u);
    // The line speaks of 4 records although three are live: the upgrade counts slots, the deleted
    // one included.
    for (const char* line :
         {"Field definitions of Viejo upgraded to latest table version 4.00",
          "4 records of Viejo upgraded to latest table version 4.00",
          "Index definitions of Viejo upgraded to latest table version 4.00",
          "BLOB header of Viejo upgraded to latest table version 4.00"})
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;

    // The older files are kept whole under the upgrade extensions.
    EXPECT_EQ(ReadBytes(Base() + ".dup"), data);
    EXPECT_EQ(ReadBytes(Base() + ".iup"), index);
    EXPECT_EQ(ReadBytes(Base() + ".bup"), blob);
    // Nothing that the upgrade worked with may be left in the private folder once it has
    // succeeded.
    EXPECT_TRUE(std::filesystem::is_empty(Private()));

    auto cursor = Rig.Open("Viejo", true);
    EXPECT_EQ(cursor->Table()->GetDataFile().GetVersion(), TableFormatVersion);
    EXPECT_EQ(cursor->Table()->GetDataFile().GetDescription(), "Tabla antigua");
    EXPECT_EQ(cursor->Table()->GetDataFile().GetBlobBlockSize(), 104);
    const auto records = Records(*cursor);
    ASSERT_EQ(records.size(), 3u);
    const int32_t ids[] = {1, 2, 4};
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::vector<uint8_t>& record = records[i];
        // In EveryType the record with id n stands at position n - 1, the deleted one included.
        // That is why the id, and not the loop counter, picks the expected record: i = 2 is id 4
        // and older.Records[3].
        const TOlderRecord& expected = older.Records[static_cast<std::size_t>(ids[i] - 1)];
        SCOPED_TRACE("record " + std::to_string(ids[i]));
        EXPECT_EQ(TDataCursor::GetRecordID(record.data()), ids[i]);
        for (std::size_t f = 0; f < older.Fields.size(); ++f) {
            const TOlderFieldDef& field = older.Fields[f];
            const TOlderValue& value = expected.Values[f];
            SCOPED_TRACE(field.Name);
            if (field.DataType == TYPE_BLOB) {
                const std::vector<uint8_t> stored = BlobOf(*cursor, field.Name, record);
                // A NULL BLOB is expected as no bytes, since BlobOf reports NULL and empty alike.
                EXPECT_EQ(stored, value.Null ? std::vector<uint8_t>{} : value.Bytes);
                continue;
            }
            const auto read = Value(*cursor, field.Name, record);
            // ASSERT and not EXPECT: the lines below dereference read, which must not happen when
            // a value that should be there came back as NULL.
            ASSERT_EQ(read.has_value(), !value.Null);
            if (value.Null) continue;
            if (field.DataType == TYPE_BCD) {
                vdblb::TBcd packed;
                std::memcpy(&packed, read->data(), sizeof packed);
                // The amounts are currency values with four implied decimals, chosen by the
                // position among the live records: 123400 is 12.34 and 9990000 is 999.0.
                const int64_t want = i == 0 ? 123400 : i == 1 ? -5000 : 9990000;
                EXPECT_EQ(vdblb::BcdToCurrency(packed), want);
                // The packed value carries the scale of the field, 2, and not the number of
                // decimals the older value had. The older form 99901 has one decimal, 999.0, and
                // still has to arrive with scale 2.
                EXPECT_EQ(packed.SignSpecialPlaces & vdblb::BcdScaleMask, 2);
                continue;
            }
            // Only the length of the expected value is compared, because the buffer behind read is
            // longer and padded with zeros.
            EXPECT_TRUE(std::equal(value.Bytes.begin(), value.Bytes.end(), read->begin()));
        }
    }
}

// The secondary index is built from the records: case-blind, byte order of
// the upper-cased names ("É" after "Z").
TEST_F(TableUpgrade, BuildsTheIndexesFromTheRecords) {
    testing::WriteOlderTable(Base(), EveryType(testing::Older108));
    Upgrade();
    auto cursor = Rig.Open("Viejo", true);
    // From here on the walk follows PorNombre instead of the primary index, so the ids below come
    // in the order of the names.
    cursor->SetIndexName("PorNombre");
    std::vector<int32_t> ids;
    for (const auto& record : Records(*cursor)) ids.push_back(TDataCursor::GetRecordID(record.data()));
    // Dupont, Zoé, Élodie. An order by the rules of a language would put Élodie between the other
    // two and give 1, 2, 4.
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 4, 2}));
    // The deleted slot is not counted.
    EXPECT_EQ(cursor->GetRecordCount(), 3);
}

// Records that break a unique index of the older table: the closing repair
// keeps the first in slot order and removes the other, saying so; the older
// data file, kept under the upgrade extension, still holds it.
TEST_F(TableUpgrade, KeepsTheFirstOfTwoRecordsUnderOneUniqueKey) {
    TOlderTable t = EveryType(testing::Older200);
    t.Indexes.push_back({.Name = "PorActivo", .Fields = {4}, .Unique = true});  // records 1 and 4 share no value
    // Position 3 here and field number 4 in the index are the same field, Activo. Records 1 and 4
    // now both hold 1. Record 3 holds 1 as well but is deleted and takes no part, and in record 2
    // the field is NULL.
    t.Records[3].Values[3] = t.Records[0].Values[3];                              // now they do
    testing::WriteOlderTable(Base(), t);
    const auto data = ReadBytes(Base() + ".dat");
    const auto log = Upgrade();
    // The physical number is 4 because the deleted slot 3 still occupies its place.
    EXPECT_TRUE(Logged(log, "Error rebuilding index keys for physical record # 4 (logical record ID of 4), "
                            "error fixed but physical record deleted"));
    EXPECT_EQ(log.back().rfind("Upgrade of table Viejo to version 4.00 completed at ", 0), 0u);
    EXPECT_EQ(ReadBytes(Base() + ".dup"), data);
    {
        // The block closes this cursor before Verify opens the table exclusively.
        auto cursor = Rig.Open("Viejo", true);
        std::vector<int32_t> ids;
        for (const auto& record : Records(*cursor)) ids.push_back(TDataCursor::GetRecordID(record.data()));
        EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
        EXPECT_EQ(cursor->GetRecordCount(), 2);
    }
    std::vector<std::string> findings;
    // The table must verify sound after the record is gone, which shows that no key or count of it
    // was left behind.
    EXPECT_TRUE(Verify("Viejo", &findings));
    EXPECT_TRUE(findings.empty()) << findings.front();
}

INSTANTIATE_TEST_SUITE_P(OlderVersions, EveryVersion,
                         ::testing::Values(testing::Older100, testing::Older102, testing::Older104,
                                           testing::Older108, testing::Older200, testing::Older300),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                             // The parameter is a uint8_t; to_string promotes it to int and writes
                             // digits. The names have to be unique and made of letters, digits or
                             // underscores, as the test framework requires.
                             return "Version" + std::to_string(info.param);
                         });

// --- What the versions differ in -------------------------------------------------------------------------

// A 1.04 table with two BLOB fields and three records: the references get
// the revisions 1 to 6 in record order, and the header's last revision is 6.
TEST_F(TableUpgrade, NumbersTheBlobRevisionsOfTheOldestVersionsInRecordOrder) {
    TOlderTable t;
    t.Version = testing::Older104;
    t.Fields = {{.Name = "Uno", .DataType = TYPE_BLOB, .SubType = SUBTYPE_MEMO},
                {.Name = "Dos", .DataType = TYPE_BLOB, .SubType = SUBTYPE_GRAPHIC}};
    // Uno gets 41, 42 and 43 bytes and Dos 200, 400 and 600, so no two of the six values are equal
    // and a reference that ends up at the wrong value is noticed.
    for (int32_t id = 1; id <= 3; ++id)
        t.Records.push_back({.RecordID = id,
                             .Values = {OlderBytes(Memo(40 + id, 1)), OlderBytes(Memo(200 * id, 2))}});
    // 0xFFFF is not the number of a field in Fields; the tests that use it expect the walk to give
    // the records in the order of their record ids.
    t.Indexes = {{.Name = "", .Fields = {0xFFFF}, .KeySize = 5, .Unique = true}};
    testing::WriteOlderTable(Base(), t);
    Upgrade();

    auto cursor = Rig.Open("Viejo", true);
    // The braces copy the header field into a plain int32_t first, since EXPECT_EQ takes its
    // arguments by reference.
    EXPECT_EQ(int32_t{cursor->Table()->GetDataFile().HeaderImage().LastBlobRevision}, 6);
    int32_t expected = 0;
    for (const auto& record : Records(*cursor)) {
        const int32_t id = TDataCursor::GetRecordID(record.data());
        for (const char* name : {"Uno", "Dos"}) {
            // The walk visits record 1, then 2, then 3, and within each Uno before Dos: record 2
            // therefore has to hold 3 and 4. The macro evaluates its arguments once, so the
            // increment inside it counts correctly.
            EXPECT_EQ(TDataCursor::GetBlobRevision(record.data(), cursor->GetFieldDescByName(name)), ++expected);
            EXPECT_EQ(BlobOf(*cursor, name, record), name[0] == 'U' ? Memo(40 + id, 1) : Memo(200 * id, 2));
        }
    }
    // Without this an empty walk would pass, as none of the checks in the loop would run.
    EXPECT_EQ(expected, 6);
}

// A 2.00 memo: the reference becomes a block number and keeps its revision.
TEST_F(TableUpgrade, KeepsTheRevisionsOfVersion200) {
    TOlderTable t = EveryType(testing::Older200);
    // The writer reports which revision it gave to each BLOB; the checks compare with that instead
    // of assuming numbers.
    const testing::TOlderLayoutInfo info = testing::WriteOlderTable(Base(), t);
    Upgrade();
    auto cursor = Rig.Open("Viejo", true);
    const auto records = Records(*cursor);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(TDataCursor::GetBlobRevision(records[0].data(), cursor->GetFieldDescByName("Nota")),
              info.BlobRevisions[0][0]);
    // The last revision is carried over too. If it fell back, a BLOB written later could get a
    // number that an existing reference already has.
    EXPECT_EQ(int32_t{cursor->Table()->GetDataFile().HeaderImage().LastBlobRevision}, info.LastBlobRevision);
    EXPECT_EQ(BlobOf(*cursor, "Nota", records[0]), Memo(300, 1));
}

// Constraint texts are converted before 3.00 only, read in the table
// locale's formats (French: "2,50"); a 3.00 float keeps "2.50".
TEST_F(TableUpgrade, RenamesReservedFieldNamesAndConvertsConstraintTexts) {
    struct TCase {
        uint8_t Version;
        uint8_t Type;  // of the field "Valor"
        const char* Default;
        const char* Expected;
    } cases[] = {{testing::Older200, TYPE_TIMESTAMP, "NOW", "CURRENT_TIMESTAMP"},
                 {testing::Older108, TYPE_TIMESTAMP, "date", "CURRENT_DATE"},
                 {testing::Older102, TYPE_FLOAT, "2,50", "2.5"},
                 {testing::Older300, TYPE_FLOAT, "2.50", "2.50"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Version));
        // Each version gets a table name of its own, so the files and upgrade extensions of one
        // case do not meet those of the next.
        const std::string name = "Viejo" + std::to_string(c.Version);
        TOlderTable t;
        t.Version = c.Version;
        t.Language = 0x040C;
        // RecordHash is declared as an ordinary string field. The name is reserved in the current
        // format, so the field is renamed with an underscore in front and keeps its type; the log
        // must say so.
        t.Fields = {{.Name = "RecordHash", .DataType = TYPE_STRING, .Size = 8},
                    {.Name = "Valor", .DataType = c.Type, .Default = c.Default},
                    {.Name = "Importe", .DataType = TYPE_BCD, .Size = 10, .Scale = 2, .Minimum = "0",
                     .Maximum = "1000.5"}};
        t.Records.push_back({.RecordID = 1, .Values = {OlderText("x"), OlderNull(), OlderNull()}});
        t.Indexes = {{.Name = "", .Fields = {0xFFFF}, .KeySize = 5, .Unique = true}};
        testing::WriteOlderTable(Base(name), t);
        const auto log = Upgrade(name);
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "Field name 'RecordHash' is a reserved field name and has been changed to '_RecordHash'"),
                  log.end());
        auto cursor = Rig.Open(name, true);
        EXPECT_EQ(cursor->GetFieldDescByName("_RecordHash").DataType, TYPE_STRING);
        // "date" in lower case becomes CURRENT_DATE, so key words are recognised in any case.
        // "2,50" is read with the decimal comma of the table's language and written as "2.5",
        // while the 3.00 text keeps its trailing zero because it is not touched.
        EXPECT_EQ(cursor->GetFieldDescByName("Valor").GetDefault(), c.Expected);
        // The same for all four versions: "1000.5" comes out as it went in.
        EXPECT_EQ(cursor->GetFieldDescByName("Importe").GetMaximum(), "1000.5");
        EXPECT_EQ(cursor->GetFieldDescByName("Importe").Scale, 2);
    }
}

TEST_F(TableUpgrade, ConstraintTextsTakeTheFixedForms) {
    // The type decides what a text may become. DATE is a key word for a date field and plain text
    // for a string field, a timestamp accepts NOW as well as TIME, and a text that is no value of
    // its type, such as "demain", stays as it is. Numbers lose trailing zeros: "12.3400" gives
    // "12.34".
    struct TCase {
        uint8_t Type;
        const char* Text;
        const char* Expected;
    } cases[] = {
        {TYPE_DATE, "DATE", "CURRENT_DATE"},     {TYPE_DATE, "25/12/2001", "2001-12-25"},
        {TYPE_TIME, "time", "CURRENT_TIME"},     {TYPE_TIME, "13:05:09", "13:05:09"},
        {TYPE_TIMESTAMP, "Now", "CURRENT_TIMESTAMP"}, {TYPE_TIMESTAMP, "TIME", "CURRENT_TIME"},
        {TYPE_FLOAT, "2.50", "2.5"},             {TYPE_BCD, "12.3400", "12.34"},
        {TYPE_DATE, "demain", "demain"},         {TYPE_INTEGER, "NOW", "NOW"},
        {TYPE_STRING, "DATE", "DATE"},           {TYPE_FLOAT, "", ""},
    };
    // The conversion reads texts by the global FormatSettings, which is shared by all tests of the
    // process. It is set to known values here and put back at the end; the loop uses EXPECT, which
    // does not leave the function, so a failed case does not skip the restoring.
    TFormatSettings saved = FormatSettings;
    // With the day first, "25/12/2001" is read as 25 December and written in the fixed form
    // "2001-12-25".
    FormatSettings.ShortDateFormat = "dd/mm/yyyy";
    FormatSettings.DateSeparator = '/';
    FormatSettings.DecimalSeparator = '.';
    FormatSettings.TimeSeparator = ':';
    for (const TCase& c : cases) {
        std::string result;
        TDataCursor::UpgradeConstraintText(c.Text, c.Type, result);
        EXPECT_EQ(result, c.Expected) << c.Text;
    }
    FormatSettings = saved;
}

// Version 3.00 carries the text index's fields and its parameters over, and
// the closing repair builds every record's words with those parameters: a
// word search is answered by the text index as soon as the table is open.
// The parameter pages follow their chain, also when the older file kept
// them in another order.
TEST_F(TableUpgrade, BuildsTheTextIndexWordsOfVersion300WithItsParameters) {
    // Parameter pages as the engine lays them out, taken from a current table
    // whose words keep "-" inside them and whose stop words fill a few pages.
    TTableDefinition model;
    model.Fields = {testing::Field(1, "Nombre", TYPE_STRING, 40), testing::Field(2, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO)};
    // The text index covers fields 1 and 2, Nombre and Nota; the numbers count from 1.
    model.Indexes[TextIndex].FieldNumbers[0] = 1;
    model.Indexes[TextIndex].FieldNumbers[1] = 2;
    std::vector<std::string> stopWords;
    // vacio0 to vacio999. Their number matters because the parameters have to spill over onto a
    // second page at least; the assertion after the loop over the pages holds that.
    for (int i = 0; i < 1000; ++i) stopWords.push_back("vacio" + std::to_string(i));
    model.StopWords = stopWords;
    TLocaleStringList defaultWords;
    // Called for the two character sets. The default stop words land in a list that is not used,
    // as the model keeps its own thousand.
    GetDefaultTextIndexParams(defaultWords, model.SpaceChars, model.IncludeChars);
    // The sets are bitmaps with one bit per character. '-' is 45, so 45 >> 3 = 5 picks byte 5 and
    // 45 & 7 = 5 picks bit 5, mask 0x20. The bit is cleared among the separators and set among the
    // characters that belong to words; both are needed for "saut-de-mouton" to be one word.
    model.SpaceChars['-' >> 3] &= static_cast<uint8_t>(~(1u << ('-' & 7)));
    model.IncludeChars['-' >> 3] |= static_cast<uint8_t>(1u << ('-' & 7));
    Rig.Create("Modelo", model);
    const auto modelIndex = ReadBytes(Base("Modelo") + ".idx");
    TIndexHeader header;
    std::memcpy(&header, modelIndex.data(), sizeof header);
    std::vector<std::vector<uint8_t>> pages;
    // Follows the chain from the root page in the header. Pages are numbered from 1 and page 0
    // ends the chain; the pages are collected in chain order, whatever their order in the file.
    for (int32_t page = header.DataRootPages[TextIndex]; page != 0;) {
        // Stops a chain that never ends, as a link back to an earlier page would otherwise loop
        // without limit.
        ASSERT_LT(pages.size(), 16u);
        // Page 1 starts right at IndexPagesOffset, page 2 a further 4096 bytes on, hence page - 1.
        const auto at = static_cast<std::ptrdiff_t>(IndexPagesOffset + static_cast<int64_t>(page - 1) * 4096);
        ASSERT_LE(static_cast<std::size_t>(at + 4096), modelIndex.size());
        pages.emplace_back(modelIndex.begin() + at, modelIndex.begin() + at + 4096);
        // The number of the next page is stored in the four bytes from byte 7 of the page. memcpy
        // is used because that position is not aligned for an int32_t.
        std::memcpy(&page, &pages.back()[7], 4);
    }
    // With a single page the reversed order below would be the same as the normal one and the
    // second round would prove nothing.
    ASSERT_GE(pages.size(), 2u);

    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "pages in reverse file order" : "pages in file order");
        const std::string name = reversed ? "Reves" : "Viejo";
        TOlderTable t;
        t.Version = testing::Older300;
        t.Fields = {{.Name = "Nombre", .DataType = TYPE_STRING, .Size = 40},
                    {.Name = "Nota", .DataType = TYPE_BLOB, .SubType = SUBTYPE_MEMO}};
        // A memo is the bytes of the text alone, made from the iterators of the string without a
        // terminator.
        const auto text = [](const std::string& value) { return OlderBytes({value.begin(), value.end()}); };
        // The last word of the long memo lies in its last older block.
        t.Records = {{.RecordID = 1, .Values = {OlderText("saut-de-mouton"), text(std::string(150, ' ') + "pomme raisin")}},
                     {.RecordID = 2, .Values = {OlderText("chat noir vacio7"), text("poire")}},
                     {.RecordID = 3, .Free = true, .Values = {OlderText("fantome"), text("poire")}}};
        // Record 3 above is marked free and holds words of its own and one it shares with record
        // 2, so that the searches show whether words of a deleted record reach the text index.
        t.Indexes = {{.Name = "", .Fields = {0xFFFF}, .KeySize = 5, .Unique = true}};
        t.TextIndexFields = {1, 2};
        t.TextParamPages = pages;
        t.TextParamPagesReversed = reversed;
        testing::WriteOlderTable(Base(name), t);
        const auto log = Upgrade(name);
        // The line would mean that the repair did not accept the carried-over parameters, and the
        // searches would then run with others.
        EXPECT_FALSE(Logged(log, "Invalid or corrupt text indexing parameters in index, error fixed"));

        auto cursor = Rig.Open(name, true);
        const TIndexDesc& textIndex = cursor->Table()->GetIndexFile().GetIndexDescriptor(TextIndex);
        ASSERT_EQ(textIndex.FieldCount, 2);
        EXPECT_EQ(textIndex.FieldNumbers[0], 1);
        EXPECT_EQ(textIndex.FieldNumbers[1], 2);
        // The full thousand shows that the page chain was followed to its end in both page orders;
        // a lost page would lose words.
        EXPECT_EQ(cursor->GetStopWords().Count(), 1000);
        // 'mouton' must find nothing, since the hyphens make the whole of "saut-de-mouton" one
        // word. 'raisin' is the end of a memo that starts with 150 spaces, so it is found only if
        // the words of the whole chain were read. 'fantome' stands in the deleted record alone,
        // and 'poire' must give record 2 without the deleted one.
        struct TCase {
            const char* Condition;
            std::vector<std::string> Names;
        } cases[] = {{"TEXTSEARCH('saut-de-mouton' IN Nombre)", {"saut-de-mouton"}},
                     {"TEXTSEARCH('mouton' IN Nombre)", {}},
                     {"TEXTSEARCH('noir' IN Nombre)", {"chat noir vacio7"}},
                     {"TEXTSEARCH('raisin' IN Nota)", {"saut-de-mouton"}},
                     {"TEXTSEARCH('poire' IN Nota)", {"chat noir vacio7"}},
                     {"TEXTSEARCH('fantome' IN Nombre)", {}}};
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Condition);
            TFilter* filter = cursor->AddFilter(c.Condition);
            // Full optimization means the condition is answered by the index. Without this check a
            // search that reads through the records could give the right names with a wrong text
            // index.
            EXPECT_EQ(filter->OptimizeLevel, OptimizeFull);
            cursor->ActivateFilter(filter);
            std::vector<std::string> names;
            for (const auto& record : Records(*cursor)) {
                // The walk yields raw record bytes; the row gives them the field layout of the
                // cursor so that a value can be read by name.
                testing::TRow row(*cursor);
                row.Bytes = record;
                names.push_back(row.GetText("Nombre"));
            }
            // Dropped before the next condition is added, so each search runs with its own filter
            // alone.
            cursor->DropFilter(filter);
            EXPECT_EQ(names, c.Names);
        }
    }
}

// A block of the rounded size has room for a few bytes more than an older
// block. A value of several older blocks is laid out again so that every
// block of its chain but the last is full, as the current format reads and
// verifies chains: it reads back whole, and the table verifies sound.
TEST_F(TableUpgrade, ValuesOfSeveralOlderBlocksSurviveWholeAndVerifySound) {
    struct TCase {
        uint8_t Version;
        int32_t BlockSize;
    } cases[] = {{testing::Older100, 100}, {testing::Older200, 97}, {testing::Older300, 100},
                 {testing::Older300, 104}};
    // 82 and 83, 86 and 87, 164 and 165 lie one byte apart, where a value of one or two blocks may
    // just fit or spill into another block. 164 is twice 82, and 86 is 82 plus the 4 bytes by
    // which a block of 104 exceeds one of 100. 1000 and 4000 need long chains.
    const std::size_t sizes[] = {1, 82, 83, 86, 87, 164, 165, 1000, 4000};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Version) + " / " + std::to_string(c.BlockSize));
        // Both numbers are part of the name because version 3.00 occurs with two block sizes.
        const std::string name = "Memo" + std::to_string(c.Version) + "_" + std::to_string(c.BlockSize);
        TOlderTable t;
        t.Version = c.Version;
        t.BlobBlockSize = c.BlockSize;
        t.Fields = {{.Name = "Nota", .DataType = TYPE_BLOB, .SubType = SUBTYPE_MEMO}};
        // Incremented in the initialization of the record id, which comes before that of the
        // values, so the first memo gets seed 1. The check further down relies on it: the record
        // at position i has seed i + 1.
        int32_t id = 0;
        for (const std::size_t size : sizes)
            t.Records.push_back({.RecordID = ++id, .Values = {OlderBytes(Memo(size, static_cast<uint8_t>(id)))}});
        t.Indexes = {{.Name = "", .Fields = {0xFFFF}, .KeySize = 5, .Unique = true}};
        testing::WriteOlderTable(Base(name), t);
        const auto log = Upgrade(name);
        EXPECT_EQ(log.back().rfind("Upgrade of table " + name + " to version 4.00 completed at ", 0), 0u);
        {
            // Closed at the end of the block, before Verify needs the table exclusively.
            auto cursor = Rig.Open(name, true);
            const auto records = Records(*cursor);
            ASSERT_EQ(records.size(), std::size(sizes));
            for (std::size_t i = 0; i < records.size(); ++i)
                EXPECT_EQ(BlobOf(*cursor, "Nota", records[i]), Memo(sizes[i], static_cast<uint8_t>(i + 1)))
                    << sizes[i] << " bytes";
        }
        std::vector<std::string> findings;
        EXPECT_TRUE(Verify(name, &findings));
        // Adds each finding as a failure of its own, so the output names what is wrong with a
        // chain and not just that the table is unsound.
        for (const std::string& finding : findings) ADD_FAILURE() << finding;
    }
}

// The scrambled older tables: the password comes from the session or its
// handler; without it nothing is written.
TEST_F(TableUpgrade, EnciphersAScrambledTableWithItsPassword) {
    for (const uint8_t version : {testing::Older100, testing::Older300}) {
        SCOPED_TRACE(static_cast<int>(version));
        const std::string name = "Secreto" + std::to_string(version);
        TOlderTable t = EveryType(version);
        t.Encrypted = true;
        t.Password = "clave";
        testing::WriteOlderTable(Base(name), t);
        const auto before = Files();

        // In the second round the session still knows the password from the first one, and the
        // refusal below could not happen.
        Rig.Session.RemoveAllPasswords();
        EXPECT_EQ(ErrorCodeOf([&] { Upgrade(name); }), VDB_NOTSUFFTABLERIGHTS);
        // The refusal has to come before anything is written: the folders are compared byte for
        // byte with the state before the attempt.
        EXPECT_EQ(Files(), before);

        // The same table is upgraded now, which also shows that the refused attempt left it
        // usable.
        Rig.Session.AddPassword("clave");
        Upgrade(name);
        auto cursor = Rig.Open(name, true);
        EXPECT_TRUE(cursor->Table()->GetDataFile().IsEncrypted());
        EXPECT_EQ(cursor->Table()->GetDataFile().GetDescription(), "Tabla antigua");
        const auto records = Records(*cursor);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(Value(*cursor, "Nombre", records[0])->data())), "Dupont");
        EXPECT_EQ(BlobOf(*cursor, "Nota", records[0]), Memo(300, 1));
        // Closes the table so that the file is read as it finally lies on disk.
        cursor.reset();
        // The files on disk are enciphered: the name is nowhere in clear.
        const auto data = ReadBytes(Base(name) + ".dat");
        const std::string dupont = "Dupont";
        EXPECT_EQ(std::search(data.begin(), data.end(), dupont.begin(), dupont.end()), data.end());
    }
}

TEST_F(TableUpgrade, LeavesACurrentTableAlone) {
    Rig.Create("Actual", testing::SmallDefinition());
    const auto before = Files();
    const auto log = Upgrade("Actual");
    // Exactly one line: for a current table the upgrade ends before its opening line, and no files
    // appear under the upgrade extensions.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Actual is already at the highest table version of 4.00, upgrade aborted"}));
    EXPECT_EQ(Files(), before);

    // A version above the engine's is left alone as well.
    auto data = ReadBytes(Base("Actual") + ".dat");
    // Byte 8 of the data file holds the format version, and 7 is above the current one. Only the
    // data file is changed; its version decides before the index and BLOB files matter.
    data[8] = 7;
    testing::WriteBytes(Base("Actual") + ".dat", data);
    EXPECT_EQ(Upgrade("Actual"),
              (std::vector<std::string>{"Actual is already at a higher table version then the current engine "
                                        "version, upgrade aborted"}));
}

TEST_F(TableUpgrade, NeedsAClosedExclusiveCursor) {
    testing::WriteOlderTable(Base(), EveryType(testing::Older300));
    TDataCursor shared(*Rig.Directory);
    shared.SetTableName("Viejo");
    // Exclusive was not set on this cursor. The older table is closed here, so the missing
    // exclusive access is the reason for the refusal.
    EXPECT_EQ(ErrorCodeOf([&] { shared.UpgradeTable(); }), VDB_NEEDEXCLACCESS);
    Rig.Create("Abierta", testing::SmallDefinition());
    // A table of the current format, because an older one cannot be opened at all: Rig.Open
    // answers VDB_OLDVERSION for it. The refusal here is for the cursor being open, although it is
    // exclusive.
    auto open = Rig.Open("Abierta", true);
    EXPECT_EQ(ErrorCodeOf([&] { open->UpgradeTable(); }), VDB_TABLEOPEN);
}

// A failure at any step of the files' replacement leaves the older table
// whole under its name, and nothing of the new one behind.
TEST_F(TableUpgrade, AFailedFileStepLeavesTheOlderTable) {
    // Throws when the engine reports the step whose number is FailAt. The handler is a plain
    // function with a context, so the step to fail can be moved on from outside between two
    // attempts.
    struct TFault {
        int32_t FailAt = 0;
        static void Step(void* context, int32_t step, const std::string&) {
            if (step == static_cast<TFault*>(context)->FailAt) throw std::runtime_error("injected");
        }
    } fault;
    testing::WriteOlderTable(Base(), EveryType(testing::Older200));
    const auto before = Files();
    Rig.Engine->SetReplaceFileStepHandler(&fault, &TFault::Step);
    bool done = false;
    // Every round fails one step later than the round before. The first round whose FailAt is
    // beyond the last step runs through, and that ends the loop; the number of steps need not be
    // known here.
    for (fault.FailAt = 1; !done; ++fault.FailAt) {
        ASSERT_LT(fault.FailAt, 30) << "the upgrade never ends";
        try {
            Upgrade();
            // Reached only when no step threw.
            done = true;
        } catch (const std::runtime_error&) {
            // Besides proving the rollback, this holds the condition for the next round, which
            // starts from the same older files without writing them again.
            EXPECT_EQ(Files(), before) << "step " << fault.FailAt;
            EXPECT_EQ(ErrorCodeOf([&] { Rig.Open("Viejo", true); }), VDB_OLDVERSION);
        }
    }
    // fault is a local variable while the engine belongs to the rig, so the engine must not keep
    // the pointer past this test.
    Rig.Engine->SetReplaceFileStepHandler(nullptr, nullptr);
    // The loop increments FailAt once more after the successful round. With two failed rounds the
    // third succeeds and FailAt ends at 4, so the check asks for at least two steps that really
    // failed.
    EXPECT_GT(fault.FailAt, 3);
    auto cursor = Rig.Open("Viejo", true);
    EXPECT_EQ(Records(*cursor).size(), 3u);
}

// Damaged chains are not laid out again: the closing repair cuts them as it
// cuts any damaged chain, and the values they ran into stay whole.
TEST_F(TableUpgrade, DamagedChainsAreCutByTheClosingRepairAndSpareTheOtherValues) {
    using TDamage = void (*)(const testing::TOlderLayoutInfo&, std::vector<uint8_t>& data, std::vector<uint8_t>& blob);
    struct TCase {
        const char* What;
        TDamage Damage;
    } cases[] = {
        // Blocks 1-4 hold the first value, 5-7 the second, 8 is free.
        {"the second value runs into the first",
         [](const auto&, auto&, auto& blob) { blob[512 + 5 * 100 + 4] = 2; }},
        {"the second value starts on the free chain",
         [](const auto& info, auto& data, auto&) {
             // One RecordSize past the first record lies the second; the + 1 skips the byte in
             // front of the field's value. The reference then starts at block 8, which no value
             // owns.
             data[static_cast<std::size_t>(info.RecordsAt + info.RecordSize + info.FieldOffsets[0] + 1)] = 8;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TOlderTable t;
        t.Version = testing::Older300;
        t.Fields = {{.Name = "Nota", .DataType = TYPE_BLOB, .SubType = SUBTYPE_MEMO}};
        t.Records = {{.RecordID = 1, .Values = {OlderBytes(Memo(300, 1))}},
                     {.RecordID = 2, .Values = {OlderBytes(Memo(200, 2))}}};
        t.Indexes = {{.Name = "", .Fields = {0xFFFF}, .KeySize = 5, .Unique = true}};
        const testing::TOlderLayoutInfo info = testing::WriteOlderTable(Base(), t);
        // The damage is written for this very layout, 4 + 3 + 1 blocks. If the writer laid the
        // blocks out differently, the changed bytes would hit something else and the test would
        // prove nothing.
        ASSERT_EQ(info.BlockCount, 8);
        auto data = ReadBytes(Base() + ".dat");
        auto blob = ReadBytes(Base() + ".blb");
        c.Damage(info, data, blob);
        testing::WriteBytes(Base() + ".dat", data);
        testing::WriteBytes(Base() + ".blb", blob);
        const auto log = Upgrade();
        // Only the end of the line is compared; it names the second record, the one with the
        // damaged chain.
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
            return line.find("physical record # 2 (logical record ID of 2), error fixed") != std::string::npos;
        }));
        {
            auto cursor = Rig.Open("Viejo", true);
            const auto records = Records(*cursor);
            ASSERT_EQ(records.size(), 2u);
            EXPECT_EQ(BlobOf(*cursor, "Nota", records[0]), Memo(300, 1));
            const std::vector<uint8_t> cut = BlobOf(*cursor, "Nota", records[1]);
            const std::vector<uint8_t> whole = Memo(200, 2);
            // What is left of the second value is shorter than the whole and has to be its
            // beginning: the repair may drop bytes from the end but not put in bytes of another
            // value or of a free block. An empty rest passes as well.
            EXPECT_LT(cut.size(), whole.size());
            EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
        }
        std::vector<std::string> findings;
        EXPECT_TRUE(Verify("Viejo", &findings));
        for (const std::string& finding : findings) ADD_FAILURE() << finding;
        // Both cases use the same table name, so the new files and those under the upgrade
        // extensions are removed for the next case to start afresh.
        for (const char* extension : {".dat", ".idx", ".blb", ".dup", ".iup", ".bup"})
            std::filesystem::remove(Base() + extension);
    }
}

// The closing repair fails (here the caller's log handler, at the repair's
// first line and at its last): the older table is back under its name as it
// was, and nothing of the new one is left.
TEST_F(TableUpgrade, AFailedClosingRepairPutsTheOlderTableBack) {
    testing::WriteOlderTable(Base(), EveryType(testing::Older200));
    const auto before = Files();
    // By value, because the handler gets a non-const pointer to the string. The second round needs
    // no new older table, as the first one must have put it back.
    for (std::string failing : {"Repair of table Viejo started at ", "Repair of table Viejo completed at "}) {
        SCOPED_TRACE(failing);
        TDataCursor cursor(*Rig.Directory);
        cursor.SetTableName("Viejo");
        cursor.Exclusive = true;
        cursor.SetLogHandler(&failing, [](void* context, const std::string& text) {
            // Throws at the first log line that begins with the wanted text. At "completed" the
            // repair has done its work already, and the older table still has to come back.
            if (text.rfind(*static_cast<std::string*>(context), 0) == 0) throw std::runtime_error("log failed");
        });
        // The exception of the handler reaches the caller as it was thrown, not turned into an
        // engine error.
        EXPECT_THROW(cursor.UpgradeTable(), std::runtime_error);
        EXPECT_EQ(Files(), before);
        EXPECT_EQ(ErrorCodeOf([&] { Rig.Open("Viejo", true); }), VDB_OLDVERSION);
    }
}

// --- Damaged older tables --------------------------------------------------------------------------------

TEST_F(TableUpgrade, RefusesDamagedOlderFilesAndReplacesNothing) {
    using TDamage = void (*)(testing::TOlderLayoutInfo&, std::vector<uint8_t>& data, std::vector<uint8_t>& index,
                             std::vector<uint8_t>& blob);
    // Each case changes a few bytes of files that are otherwise intact and names the error code
    // expected for them, which tells whether the header, the index, the BLOB file or a record was
    // found damaged. The positions are those of the older layout.
    struct TCase {
        const char* What;
        uint8_t Version;
        TErrorCode Expected;
        TDamage Damage;
    } cases[] = {
        {"no fields", testing::Older300, VDB_HEADERCORRUPT,
         [](auto&, auto& data, auto&, auto&) { data[23] = data[24] = 0; }},
        {"more slots than the file holds", testing::Older108, VDB_HEADERCORRUPT,
         [](auto&, auto& data, auto&, auto&) { data[13] = 0xFF; data[14] = 0x7F; }},
        {"record size below the slot prefix", testing::Older200, VDB_HEADERCORRUPT,
         [](auto&, auto& data, auto&, auto&) { data[21] = 4; data[22] = 0; }},
        {"a field beyond the record", testing::Older104, VDB_HEADERCORRUPT,
         [](auto& info, auto& data, auto&, auto&) {
             // The descriptors start at byte 127 and are DescSize long; the one at position 1 is
             // the second field's.
             const std::size_t at = 127 + static_cast<std::size_t>(info.DescSize) * 1 + 88;  // second field's offset
             data[at] = 0xF0;
             // Together with the byte before it, low byte first, this is 0x0FF0 = 4080, an offset
             // past the end of the record.
             data[at + 1] = 0x0F;
         }},
        {"a BLOB field count that disagrees", testing::Older300, VDB_HEADERCORRUPT,
         [](auto&, auto& data, auto&, auto&) { data[25] = 5; }},
        {"200 secondary indexes", testing::Older300, VDB_INDEXCORRUPT,
         [](auto&, auto&, auto& index, auto&) { index[13] = 200; }},
        {"an index on a field that does not exist", testing::Older200, VDB_INDEXCORRUPT,
         [](auto&, auto&, auto& index, auto&) { index[14 + 120 + 54] = 99; }},
        {"a BLOB file shorter than its blocks", testing::Older300, VDB_MEMOCORRUPT,
         [](auto&, auto&, auto&, auto& blob) { blob[13] = 0x7F; }},
        {"a block link inside another block", testing::Older102, VDB_MEMOCORRUPT,
         [](auto&, auto&, auto&, auto& blob) { blob[512 + 4] = 0x33; blob[512 + 5] = 0x02; }},
        {"a block longer than its room", testing::Older300, VDB_MEMOCORRUPT,
         [](auto&, auto&, auto&, auto& blob) { blob[512 + 8] = 0xFF; blob[512 + 9] = 0x7F; }},
        {"a record referring past the BLOB blocks", testing::Older104, VDB_FILECORRUPT,
         [](auto& info, auto& data, auto&, auto&) {
             // The first record's reference to Nota, the field at position 2; the + 1 skips the
             // byte in front of the value.
             const std::size_t at = static_cast<std::size_t>(info.RecordsAt) + static_cast<std::size_t>(info.FieldOffsets[2]) + 1;
             // The third byte counts 65536 each, so 0x40 adds 4194304, far more than the BLOB file
             // holds.
             data[at + 2] = 0x40;
         }},
        {"an older decimal out of range", testing::Older108, VDB_FILECORRUPT,
         [](auto& info, auto& data, auto&, auto&) {
             // Importe, the field at position 7, in the first record. Version 1.08 stores it as
             // the eight-byte integer whose last digit counts the decimals.
             const std::size_t at = static_cast<std::size_t>(info.RecordsAt) + static_cast<std::size_t>(info.FieldOffsets[7]) + 1;
             const int64_t huge = 9223372036854775800;  // no decimals: far beyond the currency range
             // The last digit 0 leaves 922337203685477580 as a whole number. A currency value
             // needs four more digits, about 9.2e21, while 64 bits end near 9.2e18.
             std::memcpy(&data[at], &huge, 8);
         }},
        {"a text-index parameter chain that comes back on itself", testing::Older300, VDB_INDEXCORRUPT,
         [](auto&, auto&, auto& index, auto&) { index[4096 + 4096 + 7] = 1; }},
        {"a text-index parameter chain leaving the file", testing::Older300, VDB_INDEXCORRUPT,
         [](auto&, auto&, auto& index, auto&) { index[4096 + 7] = 0x70; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TOlderTable t = EveryType(c.Version);
        // Two parameter pages give the chain cases a chain to damage. Page 1 starts at byte 4096
        // of the index file and page 2 at 8192, each with its link at byte 7: linking page 2 to
        // page 1 closes a circle, and 0x70 names page 112, which the file does not have.
        if (c.Version == testing::Older300) t.TextParamPages = {std::vector<uint8_t>(4096, 0), std::vector<uint8_t>(4096, 0)};
        // Writes all three files anew under the same name, so the damage of the case before is
        // gone.
        testing::TOlderLayoutInfo info = testing::WriteOlderTable(Base(), t);
        auto data = ReadBytes(Base() + ".dat");
        auto index = ReadBytes(Base() + ".idx");
        auto blob = ReadBytes(Base() + ".blb");
        c.Damage(info, data, index, blob);
        testing::WriteBytes(Base() + ".dat", data);
        testing::WriteBytes(Base() + ".idx", index);
        testing::WriteBytes(Base() + ".blb", blob);
        // Taken after the damage: what must stay unchanged are the damaged files themselves, with
        // no new file beside them.
        const auto before = Files();
        EXPECT_EQ(ErrorCodeOf([&] { Upgrade(); }), c.Expected);
        EXPECT_EQ(Files(), before);
    }
}

}  // namespace
}  // namespace vesora

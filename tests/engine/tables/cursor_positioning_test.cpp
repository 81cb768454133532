// Positioning the cursor: bookmarks in natural and index order (a deleted
// record's bookmark lands on the next one), steps of several records that
// stop at the edges of the view, switching the index by name on the same
// record, standing on another cursor's record, new records with their
// default values, and clones of a record with its BLOB.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/date_time.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::IndexDef;
using testing::TRecordRig;
using testing::TRow;

// Nombre, Edad (unique), Numero (auto-increment), Nota (memo), and fields
// with defaults: Alta (today), Clave (a GUID), Pais, Activo, Cuenta.
TTableDefinition People() {
    TTableDefinition definition;
    TFieldDesc day = Field(5, "Alta", TYPE_DATE);
    day.SetDefault("current_date");
    TFieldDesc key = Field(6, "Clave", TYPE_STRING, 40);
    key.SetDefault("CURRENT_GUID");
    TFieldDesc country = Field(7, "Pais", TYPE_STRING, 20);
    country.SetDefault("France   ");
    TFieldDesc active = Field(8, "Activo", TYPE_BOOLEAN);
    active.SetDefault("TRUE");
    TFieldDesc count = Field(9, "Cuenta", TYPE_INTEGER);
    count.SetDefault("42");
    definition.Fields = {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Edad", TYPE_INTEGER),
                         Field(3, "Numero", TYPE_INTEGER, 0, SUBTYPE_AUTOINC), Field(4, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO),
                         day, key, country, active, count};
    definition.Indexes[1] = IndexDef("IndNombre", {1});
    definition.Indexes[2] = IndexDef("IndEdad", {2}, true);
    definition.SecondaryIndexCount = 2;
    definition.IndexPageSize = 1024;
    return definition;
}

class Positioning : public ::testing::Test {
protected:
    Positioning() {
        Rig.Create("BdGente", People());
        Cursor = Rig.Open("BdGente");
        // Record i (1-based) is Names[i - 1], aged 10 * i.
        for (std::size_t i = 0; i < std::size(Names); ++i) {
            TRow row(*Cursor);
            row.Text("Nombre", Names[i]).Int("Edad", static_cast<int32_t>(10 * (i + 1)));
            Cursor->AppendRecord(row.Data());
        }
    }
    std::string Current() {
        TRow row(*Cursor);
        if (Cursor->GetCurRecord(row.Data(), false) != 0) return "<none>";
        return row.GetText("Nombre");
    }
    // Stands on the record of that name by reading through the view.
    void StandOn(const std::string& name) {
        TRow row(*Cursor);
        Cursor->SetToBegin();
        while (Cursor->GetNextRecord(row.Data()) == 0)
            if (row.GetText("Nombre") == name) return;
        FAIL() << name << " not found";
    }

    static constexpr const char* Names[] = {"Marta", "Ana", "Zoe", "Luis", "Bea"};
    TRecordRig Rig;
    std::unique_ptr<TDataCursor> Cursor;
};

TEST_F(Positioning, BookmarksInNaturalAndIndexOrder) {
    // Natural order: the bookmark is the record number.
    Cursor->SetIndexNumber(NoIndex);
    EXPECT_EQ(Cursor->GetKeySize(), 4);
    StandOn("Zoe");
    std::vector<uint8_t> zoe(4);
    Cursor->GetBookmark(zoe.data());
    int32_t number = 0;
    std::memcpy(&number, zoe.data(), 4);
    EXPECT_EQ(number, 3);
    StandOn("Bea");
    std::vector<uint8_t> bea(4);
    Cursor->GetBookmark(bea.data());
    EXPECT_EQ(Cursor->CompareBookmarks(zoe.data(), bea.data()), -1);
    EXPECT_TRUE(Cursor->SetToBookmark(zoe.data(), false, false));
    EXPECT_EQ(Current(), "Zoe");
    // A deleted record's bookmark: the next record, and false.
    TRow row(*Cursor);
    ASSERT_EQ(Cursor->GetCurRecord(row.Data(), false), 0);
    Cursor->DeleteRecord(row.Data());
    EXPECT_FALSE(Cursor->SetToBookmark(zoe.data(), false, false));
    EXPECT_EQ(Current(), "Luis");

    // Index order: the key of the entry.
    Cursor->SetIndexName("IndNombre");
    const int32_t size = Cursor->GetKeySize();
    StandOn("Luis");
    std::vector<uint8_t> luis(static_cast<std::size_t>(size));
    Cursor->GetBookmark(luis.data());
    StandOn("Ana");
    std::vector<uint8_t> ana(static_cast<std::size_t>(size));
    Cursor->GetBookmark(ana.data());
    EXPECT_EQ(Cursor->CompareBookmarks(ana.data(), luis.data()), -1);
    EXPECT_EQ(Cursor->CompareBookmarks(luis.data(), luis.data()), 0);
    EXPECT_TRUE(Cursor->SetToBookmark(luis.data(), false, false));
    EXPECT_EQ(Current(), "Luis");
    std::vector<uint8_t> cleared(static_cast<std::size_t>(size), 0xAA);
    Cursor->ClearBookmark(cleared.data());
    EXPECT_EQ(cleared, std::vector<uint8_t>(static_cast<std::size_t>(size), 0));
}

TEST_F(Positioning, StepsOfSeveralRecordsStopAtTheEdgesOfTheView) {
    struct Case {
        int32_t Index;
        const char* Start;
        int32_t Count;
        const char* Lands;
        bool Bof, Eof;
    } cases[] = {
        // IndNombre: Ana, Bea, Luis, Marta, Zoe.
        {1, "Ana", 3, "Marta", false, false},
        {1, "Luis", 3, "Zoe", false, true},  // two ahead: the last one, EOF set
        {1, "Bea", -5, "Ana", true, false},
        {1, "Luis", 0, "Luis", false, false},
        // Natural order: Marta, Ana, Zoe, Luis, Bea; past the end the position stays.
        {NoIndex, "Ana", 2, "Luis", false, false},
        {NoIndex, "Luis", 3, "Luis", false, true},
        {NoIndex, "Ana", -3, "Ana", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Index) + " " + c.Start + " by " + std::to_string(c.Count));
        Cursor->SetIndexNumber(c.Index);
        StandOn(c.Start);
        Cursor->MoveBy(c.Count);
        EXPECT_EQ(Cursor->IsBof(), c.Bof);
        EXPECT_EQ(Cursor->IsEof(), c.Eof);
        Cursor->ReadCurrentRecord(DirectionNone);
        TRow row(*Cursor);
        row.Bytes = Cursor->GetRecordBuffer();
        EXPECT_EQ(row.GetText("Nombre"), c.Lands);
    }
}

TEST_F(Positioning, SwitchingTheIndexByNameStaysOnTheRecord) {
    StandOn("Luis");
    Cursor->SetIndexName("indnombre");
    EXPECT_EQ(Cursor->GetIndexNumber(), 1);
    EXPECT_EQ(Current(), "Luis");
    EXPECT_EQ(Cursor->GetRecNo(), 3);
    // The same name in another case changes nothing; the empty name is the
    // primary index; an unknown one is refused and the index stays.
    Cursor->SetIndexName("INDNOMBRE");
    EXPECT_EQ(Cursor->GetIndexNumber(), 1);
    Cursor->SetIndexName("");
    EXPECT_EQ(Cursor->GetIndexNumber(), PrimaryIndex);
    EXPECT_EQ(Current(), "Luis");
    EXPECT_EQ(Cursor->GetRecNo(), 4);
    EXPECT_EQ(ErrorCodeOf([&] { Cursor->SetIndexName("IndNada"); }), VDB_INVALIDINDEXNAME);
    EXPECT_EQ(Cursor->GetIndexNumber(), PrimaryIndex);
    EXPECT_TRUE(Cursor->SetToRecNo(2));
    EXPECT_EQ(Current(), "Ana");
    EXPECT_FALSE(Cursor->SetToRecNo(9));
}

TEST_F(Positioning, ACursorStandsOnTheRecordOfAnother) {
    auto other = Rig.Open("BdGente");
    other->SetIndexName("IndEdad");
    TRow row(*other);
    other->SetToEnd();
    ASSERT_EQ(other->GetPriorRecord(row.Data()), 0);
    EXPECT_EQ(row.GetText("Nombre"), "Bea");
    Cursor->SetIndexName("IndNombre");
    Cursor->SetToCursor(*other);
    EXPECT_EQ(Current(), "Bea");
    EXPECT_EQ(Cursor->GetRecNo(), 2);
    // The record the other cursor holds deleted through this one: there is
    // nothing to stand on.
    Cursor->DeleteRecord(row.Data());
    Cursor->SetToBegin();
    EXPECT_EQ(ErrorCodeOf([&] { Cursor->SetToCursor(*other); }), VDB_RECNOTFOUND);
}

TEST_F(Positioning, NewRecordsTakeTheDefaultsOfTheirFields) {
    TRow row(*Cursor);
    std::memset(row.Data(), 0x5A, row.Bytes.size());
    Cursor->InitNewRecord(row.Data());
    EXPECT_EQ(row.GetInt("Alta"), DateTimeToTimeStamp(Now()).Date);
    const std::string guid = row.GetText("Clave");
    ASSERT_EQ(guid.size(), 38u) << guid;
    EXPECT_EQ(guid.front(), '{');
    EXPECT_EQ(guid.back(), '}');
    EXPECT_EQ(row.GetText("Pais"), "France");  // a string default is trimmed like any value
    int16_t active = 0;
    ASSERT_TRUE(Cursor->GetFieldValue(8, row.Data(), reinterpret_cast<uint8_t*>(&active)));
    EXPECT_EQ(active, 1);
    EXPECT_EQ(row.GetInt("Cuenta"), 42);
    // Fields without a default are NULL, the record bytes cleared.
    EXPECT_TRUE(row.IsNull("Nombre"));
    EXPECT_TRUE(row.IsNull("Nota"));
    EXPECT_EQ(row.RecordID(), 0);
    TRow another(*Cursor);
    Cursor->InitNewRecord(another.Data());
    EXPECT_NE(another.GetText("Clave"), guid);
}

TEST_F(Positioning, AClonedRecordCarriesItsValuesAndACopyOfItsBlob) {
    StandOn("Zoe");
    TRow edit(*Cursor);
    ASSERT_EQ(Cursor->GetCurRecord(edit.Data(), false), 0);
    ASSERT_EQ(Cursor->GetCurRecord(edit.Data(), true), 0);
    const std::string memo = "Une note assez longue pour un bloc.";
    Cursor->OpenBlob(4, edit.Data(), BlobWrite);
    Cursor->WriteBlob(4, edit.Data(), false, 0, static_cast<int32_t>(memo.size()),
                      reinterpret_cast<const uint8_t*>(memo.data()));
    Cursor->ModifyRecord(edit.Data());
    Cursor->FreeBlob(4, edit.Data());

    TRow clone(*Cursor);
    ASSERT_EQ(Cursor->CloneCurRecord(clone.Data()), 0);
    EXPECT_EQ(clone.GetText("Nombre"), "Zoe");
    EXPECT_TRUE(clone.IsNull("Numero"));  // a new value comes with the append
    EXPECT_EQ(clone.RecordID(), 0);
    clone.Int("Edad", 99);
    Cursor->AppendRecord(clone.Data());
    Cursor->FreeBlob(4, clone.Data());
    // Two records, each with a chain of its own holding the memo.
    Cursor->SetIndexName("IndEdad");
    TRow row(*Cursor);
    Cursor->SetToEnd();
    ASSERT_EQ(Cursor->GetPriorRecord(row.Data()), 0);
    EXPECT_EQ(row.GetText("Nombre"), "Zoe");
    EXPECT_EQ(row.GetInt("Numero"), 6);
    std::string copied(static_cast<std::size_t>(Cursor->OpenBlob(4, row.Data(), BlobRead)), ' ');
    int32_t read = 0;
    Cursor->ReadBlob(4, row.Data(), false, 0, static_cast<int32_t>(copied.size()),
                     reinterpret_cast<uint8_t*>(copied.data()), read);
    Cursor->FreeBlob(4, row.Data());
    EXPECT_EQ(copied, memo);
    int32_t cloneChain = 0;
    int32_t sourceChain = 0;
    std::memcpy(&cloneChain, row.Data() + Cursor->GetFieldDesc(4).Offset + 1, 4);
    std::memcpy(&sourceChain, edit.Data() + Cursor->GetFieldDesc(4).Offset + 1, 4);
    EXPECT_NE(cloneChain, sourceChain);
}

// A statement's result, whose files stay open from its making, reads its
// records in a walk in runs of the read-ahead count, as a table opened anew
// does; it read them one slot at a time.
TEST(MadeTables, AWalkReadsTheRecordsAheadAsInATableOpenedAgain) {
    constexpr int32_t Count = 2000;
    const struct {
        const char* Name;
        bool Result;
    } cases[] = {
        {"a statement's result", true},
        {"a table opened again", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordRig rig;
        TDataCursor cursor(*rig.Directory);
        cursor.SetTableName("Hecha");
        cursor.TemporaryTable = c.Result;
        cursor.ResultSet = c.Result;
        cursor.Exclusive = true;
        TTableDefinition definition;
        definition.Fields = {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Edad", TYPE_INTEGER)};
        cursor.CreateTable(definition);
        cursor.OpenCursor();
        for (int32_t i = 1; i <= Count; ++i) {
            TRow row(cursor);
            row.Text("Nombre", "N" + std::to_string(i)).Int("Edad", i);
            cursor.AppendRecord(row.Data());
        }
        cursor.FlushBuffers({.Force = true, .TrimCaches = true, .DataChanged = true});
        const TDataFile& file = cursor.Table()->GetDataFile();
        EXPECT_GT(file.ReadAheadCount(), 8);
        const uint32_t before = file.Statistics().PhysicalReads;
        cursor.SetIndexNumber(NoIndex);
        cursor.SetToBegin();
        TRow row(cursor);
        int32_t seen = 0;
        while (cursor.GetNextRecord(row.Data()) == 0) {
            ++seen;
            ASSERT_EQ(row.GetInt("Edad"), seen);
            ASSERT_EQ(row.GetText("Nombre"), "N" + std::to_string(seen));
        }
        EXPECT_EQ(seen, Count);
        EXPECT_LE(file.Statistics().PhysicalReads - before, static_cast<uint32_t>(Count / 8));
    }
}

}  // namespace
}  // namespace vesora

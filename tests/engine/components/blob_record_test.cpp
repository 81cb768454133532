// BLOB streams of the engine datasets, the record that trigger handlers
// receive, and master/detail tables.
#include <gtest/gtest.h>

#include "engine/components/blob_stream.h"
#include "engine/components/engine_component.h"
#include "engine/components/record_dataset.h"
#include "engine/tables/data_cursor.h"
#include "platform/db/data_source.h"
#include "platform/db/typed_fields.h"
#include "tests/engine/components/dataset_fixture.h"

namespace vesora::testing {
namespace {

// Each test starts with a Docs table of one record, Id 1, whose memo is 16 bytes long. Several
// numbers below come from that length.
class BlobStreams : public DataSetTest {
protected:
    void SetUp() override {
        Create("Docs", {{"Id", ftInteger}, {"Texte", ftMemo}});
        // This table object is local and goes away at the end of the set-up, so each test works
        // through one it opens itself.
        auto table = Open("Docs");
        AppendValues(*table, {"Id", "Texte"}, {Variant(1), Variant("bonjour le monde")});
    }

    // Sizes the buffer from the stream, rewinds and reads everything, which leaves the position at
    // the end. A caller that needs another position must seek again.
    static std::string ReadAll(TStream& stream) {
        std::string text(static_cast<std::size_t>(stream.Size()), '\0');
        stream.SetPosition(0);
        stream.ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
        return text;
    }
};

TEST_F(BlobStreams, ReadWriteAndSeek) {
    auto table = Open("Docs");
    TField* memo = table->FieldByName("Texte");
    {
        auto stream = table->CreateBlobStream(memo, bmRead);
        EXPECT_EQ(stream->Seek(0, TSeekOrigin::soEnd), 16) << "from the end with 0 is the size";
        EXPECT_EQ(ReadAll(*stream), "bonjour le monde");
        char byte = 0;
        // Seeking beyond the end is accepted. The read that follows reports 0 bytes and raises
        // nothing.
        stream->Seek(100, TSeekOrigin::soBeginning);
        EXPECT_EQ(stream->Read(&byte, 1), 0) << "past the end reads nothing";
        stream->Seek(3, TSeekOrigin::soBeginning);
        // From position 3 in 16 bytes, the first three offsets all lead to -1: 0 - 1, 3 - 4 and 16
        // - 17. The last is 2147483648, one more than a signed 32-bit position can hold.
        for (const auto& [offset, origin] : {std::pair{std::int64_t{-1}, TSeekOrigin::soBeginning},
                                            {std::int64_t{-4}, TSeekOrigin::soCurrent},
                                            {std::int64_t{-17}, TSeekOrigin::soEnd},
                                            {std::int64_t{1} << 31, TSeekOrigin::soBeginning}}) {
            EXPECT_THROW(stream->Seek(offset, origin), EStreamError);
            EXPECT_EQ(stream->Position(), 3) << "a refused position keeps the old one";
        }
    }
    // Reading a BLOB needed no edit, but a stream for writing is refused until the table is in
    // edit or insert mode.
    EXPECT_EQ(ErrorOf([&] { table->CreateBlobStream(memo, bmWrite); }), "Table is not in edit or insert mode");

    table->Edit();
    {
        // A write stream replaces the old text instead of adding to it. The inner block destroys
        // the stream before the field's modified flag is looked at.
        auto stream = table->CreateBlobStream(memo, bmWrite);
        char byte = 0;
        EXPECT_EQ(stream->Read(&byte, 1), 0) << "a write stream starts empty";
        stream->WriteBuffer("salut", 5);
    }
    EXPECT_TRUE(static_cast<TBlobField*>(memo)->Modified());
    {
        // A read and write stream starts with the present bytes. With "!" added at the end, the 5
        // bytes of "salut" become 6, so setting the size to 6 cuts nothing off.
        auto stream = table->CreateBlobStream(memo, bmReadWrite);
        EXPECT_EQ(ReadAll(*stream), "salut") << "the second stream of the edit sees the first one's bytes";
        stream->Seek(0, TSeekOrigin::soEnd);
        stream->WriteBuffer("!", 1);
        stream->SetSize(6);
        EXPECT_EQ(stream->Size(), 6);
    }
    table->Post();
    EXPECT_EQ(memo->AsString(), "salut!");

    // The temporary stream is destroyed at the end of its statement, so the bytes are already
    // written when Cancel has to drop them.
    table->Edit();
    { table->CreateBlobStream(memo, bmWrite)->WriteBuffer("perdu", 5); }
    table->Cancel();
    EXPECT_EQ(memo->AsString(), "salut!") << "a cancelled edit drops the written BLOB";
}

TEST_F(BlobStreams, ManyPostsWithBlobsKeepNoOpening) {
    auto table = Open("Docs");
    // Well beyond the engine's 128 open BLOBs of one cursor.
    for (int i = 2; i <= 300; ++i) AppendValues(*table, {"Id", "Texte"}, {Variant(i), Variant("texte " + std::to_string(i))});
    table->First();
    while (!table->Eof()) {
        table->Edit();
        table->FieldByName("Texte")->SetAsString("revu " + table->FieldByName("Id")->AsString());
        table->Post();
        table->Next();
    }
    // Counts the openings still held by this cursor after both loops. It must be exactly zero,
    // since even a small remainder would add up over a longer run.
    EXPECT_EQ(table->Cursor()->OpenBlobCount(), 0u);
    // The last record is looked up again to show that the edits were stored right to the end of
    // the table.
    table->Locate("Id", Variant(300), {});
    EXPECT_EQ(table->FieldByName("Texte")->AsString(), "revu 300");
}

TEST_F(BlobStreams, SetSizeToTheSameSizeKeepsTheModifiedFlag) {
    auto table = Open("Docs");
    table->Edit();
    TField* memo = table->FieldByName("Texte");
    {
        auto stream = table->CreateBlobStream(memo, bmReadWrite);
        // The memo already has 16 bytes, so this asks for no change. Neither the stream nor, once
        // it is destroyed, the field may then count as modified.
        stream->SetSize(16);
        EXPECT_FALSE(static_cast<TVdbBlobStream&>(*stream).Modified());
    }
    EXPECT_FALSE(static_cast<TBlobField*>(memo)->Modified());
    table->Cancel();
}

// --- Triggers ---------------------------------------------------------------------------------------------

class TriggerRecords : public DataSetTest {};

TEST_F(TriggerRecords, ABeforeInsertTriggerChangesTheStoredRecord) {
    Create("Journal", {{"Id", ftInteger}, {"Nom", ftString, 20}, {"Texte", ftMemo}});
    std::string seen;
    // The handler runs before the record is stored and may change it through the record's dataset.
    // What it sets in Nom is what the table keeps.
    Engine.BeforeInsertTrigger = [&](TObject*, TVdbSession*, TVdbDatabase*, const std::string&, TVdbRecord* record) {
        TDataSet& ds = *record->DataSet();
        EXPECT_TRUE(record->IsEditing());
        seen = ds.FieldByName("Nom")->AsString();
        ds.FieldByName("Nom")->SetAsString(seen + " (vu)");
        // The exception comes after Nom was changed, and it must stop the whole insert. The code
        // that posted the record sees the engine's trigger error, not this exception itself.
        if (ds.FieldByName("Id")->AsInteger() == 13) throw Exception("pas de 13");
    };
    auto table = Open("Journal");
    AppendValues(*table, {"Id", "Nom", "Texte"}, {Variant(1), Variant("Anne"), Variant("mémo")});
    EXPECT_EQ(seen, "Anne");
    EXPECT_EQ(EngineCodeOf([&] { AppendValues(*table, {"Id", "Nom"}, {Variant(13), Variant("Bob")}); }),
              VDB_TRIGGERERROR);
    // Gives up the refused record, so that the table isn't left with a pending insert.
    table->Cancel();
    // The handler refers to a local variable of this test, while the engine object belongs to the
    // fixture and lives longer. It is therefore taken off before the test ends.
    Engine.BeforeInsertTrigger = nullptr;
    // A second table reads what was really stored: one record, with the name the trigger changed
    // and the memo it left alone.
    auto check = Open("Journal");
    EXPECT_EQ(Column(*check, "Nom"), (std::vector<std::string>{"Anne (vu)"}));
    EXPECT_EQ(check->FieldByName("Texte")->AsString(), "mémo");
}

TEST_F(TriggerRecords, TheRecordDatasetOutsideEditingIgnoresWrites) {
    Create("Journal", {{"Id", ftInteger}, {"Nom", ftString, 20}});
    bool checked = false;
    Engine.AfterInsertTrigger = [&](TObject*, TVdbSession*, TVdbDatabase*, const std::string&, TVdbRecord* record) {
        TDataSet& ds = *record->DataSet();
        EXPECT_FALSE(record->IsEditing());
        EXPECT_EQ(ds.RecordCount(), 1);
        // The dataset holds just the record of the trigger. Moving through it is allowed and
        // leaves that record current.
        ds.First();
        ds.Next();
        ds.Last();
        EXPECT_FALSE(ds.IsEmpty());
        // Outside editing, an assignment to a field is dropped without an error, and the field
        // keeps its value.
        ds.FieldByName("Nom")->SetAsString("ignoré");
        EXPECT_EQ(ds.FieldByName("Nom")->AsString(), "Anne");
        checked = true;
    };
    auto table = Open("Journal");
    AppendValues(*table, {"Id", "Nom"}, {Variant(1), Variant("Anne")});
    // Proves that the handler ran. If it were not called, none of its own checks would be made and
    // the test would pass for nothing.
    EXPECT_TRUE(checked);
    Engine.AfterInsertTrigger = nullptr;
}

TEST_F(TriggerRecords, DefaultSessionAfterStartUp) {
    EXPECT_EQ(vdbtb::GetDefaultSession()->SessionName(), "Default");
    // The default session exists as soon as the layer is up, but nothing has opened it yet.
    EXPECT_FALSE(vdbtb::GetDefaultSession()->Active());
}

// --- Master/detail ----------------------------------------------------------------------------------------------

class MasterDetail : public DataSetTest {};

TEST_F(MasterDetail, TheDetailFollowsItsMaster) {
    Create("Pays", {{"Code", ftString, 2}, {"Nom", ftString, 20}}, {{"Cle", "Code", {ixPrimary, ixUnique}}});
    // The detail needs an index that begins with the linking field, because the link selects a
    // range of that index.
    Create("Villes", {{"Pays", ftString, 2}, {"Ville", ftString, 20}}, {{"ParPays", "Pays", {}}});
    auto master = Open("Pays");
    AppendValues(*master, {"Code", "Nom"}, {Variant("FR"), Variant("France")});
    AppendValues(*master, {"Code", "Nom"}, {Variant("IT"), Variant("Italie")});
    auto detail = Table("Villes");
    TDataSource source(nullptr);
    source.SetDataSet(master.get());
    // The index, the source and the master's field are set before opening. Together they pair Code
    // of the master with Pays, the field of the index.
    detail->SetIndexName("ParPays");
    detail->SetMasterSource(&source);
    detail->SetMasterFields("Code");
    detail->Open();
    master->First();
    // Just Ville is given here. Pays is filled from the master's current record, FR for the first
    // two towns and IT for the third.
    AppendValues(*detail, {"Ville"}, {Variant("Paris")});
    AppendValues(*detail, {"Ville"}, {Variant("Lyon")});
    EXPECT_EQ(detail->FieldByName("Pays")->AsString(), "FR") << "a new detail takes the master's key";
    master->Next();
    AppendValues(*detail, {"Ville"}, {Variant("Rome")});
    // Moving the master moved the detail's range with it, so Paris and Lyon are out of sight now.
    EXPECT_EQ(Column(*detail, "Ville"), (std::vector<std::string>{"Rome"}));
    master->First();
    EXPECT_EQ(detail->FieldByName("Ville")->AsString(), "Paris") << "on the first detail of the new key";
    EXPECT_EQ(detail->RecordCount(), 2);
    std::vector<TField*> masterFields, detailFields;
    detail->GetDetailLinkFields(masterFields, detailFields);
    // One pair of fields is expected, since the master fields name a single column. The check also
    // protects the index used next.
    ASSERT_EQ(detailFields.size(), 1u);
    EXPECT_EQ(detailFields[0]->FieldName(), "Pays");
    master->Close();
    // With no range left, the towns of both countries count: Paris, Lyon and Rome.
    EXPECT_EQ(detail->RecordCount(), 3) << "closing the master cancels the range";
    // The source gets its data from this same master table, so accepting it would make the table
    // its own master.
    EXPECT_EQ(ErrorOf([&] { master->SetMasterSource(&source); }), "Les liens circulaires entre données ne sont pas permis")
        << "(a table linked to its own source)";
}

}  // namespace
}  // namespace vesora::testing

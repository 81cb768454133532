// The table component: names and paths, definitions read without opening,
// structures created and read back, indexes, limits, table information, and
// the database use that every operation gives back, also when it fails.
#include <gtest/gtest.h>

#include "engine/tables/data_cursor.h"
#include "tests/engine/components/dataset_fixture.h"

namespace vesora::testing {
namespace {

// Adds nothing to its base fixture; it only gives these tests a suite name of their own.
class TableComponent : public DataSetTest {};

// The name is cut after its last separator: the folder, closing backslash included, goes to
// DatabaseName and replaces what was there, and the rest stays as the table name. Slashes become
// backslashes in both writers, but a folder set directly gets no closing one: "C:/Data" gives
// "C:\Data".
TEST_F(TableComponent, TableNameWithAPathGivesTheFolderToDatabaseName) {
    TVdbTable table(nullptr);
    table.SetTableName("C:\\Data\\BdDirecc");
    EXPECT_EQ(table.DatabaseName(), "C:\\Data\\");
    EXPECT_EQ(table.TableName(), "BdDirecc");
    table.SetDatabaseName("C:/Data");
    EXPECT_EQ(table.DatabaseName(), "C:\\Data");
    table.SetTableName("/srv/vesora/Contactos");
    EXPECT_EQ(table.DatabaseName(), "\\srv\\vesora\\");
    EXPECT_EQ(table.TableName(), "Contactos");
}

// Creates a table from definitions, then reads them back through a second component, so that
// everything compared comes from the stored table and not from the lists filled in here.
TEST_F(TableComponent, StructureReadsBackAsItWasAsked) {
    auto table = Table("Contactos");
    table->FieldDefs()->Add("Nom", ftString, 40, true, "'x'", {}, {}, "Le nom");
    table->FieldDefs()->Add("Age", ftSmallint);
    table->FieldDefs()->Add("Id", ftAutoInc);
    table->FieldDefs()->Add("Note", ftMemo);
    table->FieldDefs()->Add("Prix", ftBCD, 2);
    table->IndexDefs()->Add("ParNom", "Nom;RecordID", {}, "Nom");
    // Added second on purpose, so that its move to the first place can be seen once the table is
    // created.
    table->IndexDefs()->Add("Cle", "Id", {ixPrimary, ixUnique});
    // No descending fields are named here; reading back must show "Age" as one all the same.
    table->IndexDefs()->Add("ParAge", "Age", {ixDescending});
    table->CreateTable({.UserMajorVersion = 7, .Description = "carnet"});
    EXPECT_EQ(table->IndexDefs()->Items(0)->Name(), "Cle") << "the primary index moved to the first place";
    EXPECT_FALSE(table->Active());

    auto reread = Table("Contactos");
    TVdbFieldDefs& fields = *reread->FieldDefs();
    fields.Update();
    EXPECT_FALSE(reread->Active()) << "definitions read through a temporary cursor";
    EXPECT_EQ(reread->DBFlags(), 0);
    ASSERT_EQ(fields.Count(), 5);
    // What reading back must give, in the order of creation. Types added without a size read back
    // with 0, while the 2 given for the ftBCD field is kept.
    const struct {
        std::string Name;
        TFieldType Type;
        int Size;
        bool Required;
    } expected[] = {{"Nom", ftString, 40, true}, {"Age", ftSmallint, 0, false}, {"Id", ftAutoInc, 0, false},
                    {"Note", ftMemo, 0, false}, {"Prix", ftBCD, 2, false}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(fields[i]->Name(), expected[i].Name);
        EXPECT_EQ(fields[i]->DataType(), expected[i].Type);
        EXPECT_EQ(fields[i]->Size(), expected[i].Size);
        EXPECT_EQ(fields[i]->Required(), expected[i].Required);
        // Field numbers start at 1 while positions in the list start at 0.
        EXPECT_EQ(fields[i]->FieldNo(), i + 1);
    }
    EXPECT_EQ(fields[0]->DefaultValue(), "'x'");
    EXPECT_EQ(fields[0]->Description(), "Le nom");

    TVdbIndexDefs& indexes = *reread->IndexDefs();
    indexes.Update();
    // The primary index comes first and the others keep the order in which they were added: Cle,
    // ParNom, ParAge.
    ASSERT_EQ(indexes.Count(), 3);
    EXPECT_EQ(indexes[0]->Fields(), "Id");
    EXPECT_TRUE(indexes[0]->Options().Contains(ixPrimary));
    EXPECT_TRUE(indexes[0]->Options().Contains(ixUnique));
    EXPECT_EQ(indexes[1]->Name(), "ParNom");
    EXPECT_EQ(indexes[1]->Fields(), "Nom;RecordID");
    EXPECT_EQ(indexes[1]->DescFields(), "Nom");
    EXPECT_EQ(indexes[2]->Name(), "ParAge");
    EXPECT_TRUE(indexes[2]->Options().Contains(ixDescending));
    EXPECT_EQ(indexes[2]->DescFields(), "Age") << "a descending index without its fields marks every key field";
    // Neither this call nor the next one opens the component, which is checked again after them.
    EXPECT_EQ(reread->GetUserMajorVersion(), 7) << "read from the header of a closed table";
    EXPECT_EQ(reread->GetDescription(), "carnet");
    EXPECT_FALSE(reread->Active());
}

TEST_F(TableComponent, WithoutPrimaryDefinitionTheEngineKeepsItsDefaultKey) {
    Create("Simple", {{"Nom", ftString, 20}}, {{"ParNom", "Nom", {}}});
    auto table = Table("Simple");
    table->IndexDefs()->Update();
    // One index was asked for and two are found: the engine's own key on RecordID takes the first
    // place and ParNom follows it.
    ASSERT_EQ(table->IndexDefs()->Count(), 2);
    EXPECT_EQ(table->IndexDefs()->Items(0)->Fields(), "RecordID");
    EXPECT_EQ(table->IndexDefs()->Items(1)->Name(), "ParNom");
}

// Each row builds a structure that CreateTable must refuse, then checks that no database is held
// and that no table exists. All rows use the same table name, which works because a refused
// creation leaves nothing behind for the next row.
TEST_F(TableComponent, RefusedStructuresChangeNothingAndGiveTheDatabaseBack) {
    const struct {
        const char* Case;
        int Fields;
        // The index definitions in order: "p" primary, "-" plain.
        std::string Indexes;
        // When this is not 0 the engine's error code is compared and Message is not read; with 0
        // the text of the error is compared instead.
        uint32_t Code;
        const char* Message;
    } cases[] = {
        {"1,025 fields", 1025, "", VDB_FLDLIMIT, nullptr},
        {"31 secondary indexes", 2, std::string(31, '-'), VDB_INDEXLIMIT, nullptr},
        {"two primary indexes", 2, "pp", 0, "Only one primary index allowed per table"},
        {"two primary indexes after a plain one", 2, "-pp", 0, "Only one primary index allowed per table"},
        {"two primary indexes apart", 2, "p-p", 0, "Only one primary index allowed per table"},
        {"two primary indexes among plain ones", 2, "-p-p-", 0, "Only one primary index allowed per table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        auto table = Table("Refuse");
        for (int i = 0; i < c.Fields; ++i) table->FieldDefs()->Add("F" + std::to_string(i), ftInteger);
        for (std::size_t i = 0; i < c.Indexes.size(); ++i) {
            const bool primary = c.Indexes[i] == 'p';
            // A "p" puts a primary index on F0 and a "-" a plain one on F1, so "-p-p-" gives five
            // indexes, I0 to I4, of which I1 and I3 are primary. The second primary index must be
            // noticed wherever it stands, next to the first or apart from it.
            table->IndexDefs()->Add("I" + std::to_string(i), primary ? "F0" : "F1",
                                    primary ? TIndexOptions{ixPrimary} : TIndexOptions{});
        }
        if (c.Code != 0)
            EXPECT_EQ(EngineCodeOf([&] { table->CreateTable({}); }), c.Code);
        else
            EXPECT_EQ(ErrorOf([&] { table->CreateTable({}); }), c.Message);
        EXPECT_EQ(table->DBFlags(), 0);
        EXPECT_EQ(table->Database(), nullptr);
        EXPECT_FALSE(table->Exists());
    }
    // A failure of the engine itself (a field name the engine refuses) also gives everything back.
    auto table = Table("Refuse");
    table->FieldDefs()->Add("1bad", ftInteger);
    EXPECT_NE(EngineCodeOf([&] { table->CreateTable({}); }), 0u);
    EXPECT_EQ(table->DBFlags(), 0);
    // The default session still knows the database after the failure, so its count can be read; 0
    // means that the failed creation gave its use back.
    EXPECT_EQ(Default.FindDatabase(Dir.Path)->UseCount(), 0);
}

TEST_F(TableComponent, IndexesAddedChosenAndDeleted) {
    Create("Idx", {{"Nom", ftString, 20}, {"Ville", ftString, 20}});
    auto table = Table("Idx");
    // Has to come before Open, since an open table refuses this setting.
    table->SetExclusive(true);
    table->Open();
    // The rows go in as b then a, the reverse of their order by name and by town, so a result of
    // a, b shows that an index is in use and not the order of entry.
    AppendValues(*table, {"Nom", "Ville"}, {Variant("b"), Variant("Lyon")});
    AppendValues(*table, {"Nom", "Ville"}, {Variant("a"), Variant("Caen")});
    table->AddIndex("ParNom", "Nom", {ixCaseInsensitive});
    table->SetIndexName("ParNom");
    EXPECT_EQ(Column(*table, "Nom"), (std::vector<std::string>{"a", "b"}));
    table->AddIndex("ParVille", "Ville", {ixDescending});
    // The only index on Ville at this point is the descending one. Once a plain index on the same
    // field is added just below, the same request succeeds.
    EXPECT_EQ(ErrorOf([&] { table->SetIndexFieldNames("Ville"); }), "Aucun index pour les champs « Ville »")
        << "a descending index does not serve a field list";
    table->AddIndex("ParVille2", "Ville", {});
    table->SetIndexFieldNames("Ville");
    EXPECT_EQ(Column(*table, "Nom"), (std::vector<std::string>{"a", "b"}));
    // Choosing by name and choosing by fields exclude each other: setting one empties the other,
    // checked here and again after the return to ParNom.
    EXPECT_EQ(table->IndexName(), "") << "chosen by fields";
    EXPECT_EQ(table->IndexFieldNames(), "Ville");
    table->SetIndexName("ParNom");
    EXPECT_EQ(table->IndexFieldNames(), "");
    // The index is deleted while the open table is using it, so the table must also drop the name
    // it holds.
    table->DeleteIndex("ParNom");
    EXPECT_EQ(table->IndexName(), "") << "the deleted index was the table's";
    table->Close();
    EXPECT_TRUE(table->Exists());
    table->DeleteTable();
    EXPECT_FALSE(table->Exists());
    EXPECT_EQ(table->DBFlags(), 0);
}

TEST_F(TableComponent, AlteredStructureReadsBackWithFieldsKeepingTheirNumbers) {
    // The fields get the numbers 1, 2 and 3. As no primary index is given, the engine's own key
    // stands at position 0 of the index list and ParVille at position 1.
    Create("Alt", {{"Nom", ftString, 20}, {"Age", ftSmallint}, {"Ville", ftString, 20}},
           {{"ParVille", "Ville", {}}});
    {
        auto table = Table("Alt");
        table->SetExclusive(true);
        table->Open();
        AppendValues(*table, {"Nom", "Age", "Ville"}, {Variant("Martin"), Variant(41), Variant("Lyon")});
        AppendValues(*table, {"Nom", "Age", "Ville"}, {Variant("Durand"), Variant(35), Variant("Caen")});
        table->Close();
    }
    auto table = Table("Alt");
    table->FieldDefs()->Update();
    table->IndexDefs()->Update();
    // Age leaves from the middle; Ville is renamed; a new field and a new
    // primary index in second place come in.
    table->FieldDefs()->Delete(1);
    // With Age gone, Ville has moved from position 2 to position 1. It is renamed in place, so it
    // keeps its field number and with it the stored values.
    table->FieldDefs()->Items(1)->SetName("Commune");
    table->FieldDefs()->Add("Pays", ftString, 10, false, "FR");
    table->IndexDefs()->Update();
    // The index still names the field Ville, which no longer exists under that name, so its field
    // list is changed by hand. This must come before the deletion below, which moves ParVille from
    // position 1 to 0.
    table->IndexDefs()->Items(1)->SetFields("Commune");
    table->IndexDefs()->Delete(0);
    table->IndexDefs()->Add("ParNom", "Nom;RecordID", {}, "Nom");
    table->IndexDefs()->Add("Cle", "Nom", {ixPrimary, ixUnique});
    // A definition that has just been added has no number yet; it gets one when the table is
    // altered.
    EXPECT_EQ(table->FieldDefs()->Items(2)->FieldNo(), 0);
    std::vector<uint8_t> causes;
    table->OnDataLost = [&](TObject*, uint8_t cause, const std::string&, bool&, bool&) { causes.push_back(cause); };
    table->AlterTable({.IndexPageSize = 4096, .BlobBlockSize = 512}, true);
    // Nom and Commune keep 1 and 3, so the new field gets 4. Numbering by count would have given
    // 3, which Commune already has.
    EXPECT_EQ(table->FieldDefs()->Items(2)->FieldNo(), 4) << "numbered above the highest, 3, not after the count";
    // Two reports of the same cause, matching the two rows that had an Age, 41 and 35. The
    // parentheses matter: they make a vector of two equal elements.
    EXPECT_EQ(causes, (std::vector<uint8_t>(2, dlFieldDeletion)));
    EXPECT_EQ(table->IndexDefs()->Items(0)->Name(), "Cle") << "the primary index moved to the first place";

    auto reread = Table("Alt");
    TVdbFieldDefs& fields = *reread->FieldDefs();
    fields.Update();
    ASSERT_EQ(fields.Count(), 3);
    EXPECT_EQ(fields[0]->Name(), "Nom");
    EXPECT_EQ(fields[1]->Name(), "Commune");
    EXPECT_EQ(fields[2]->Name(), "Pays");
    EXPECT_EQ(fields[2]->DefaultValue(), "FR");
    TVdbIndexDefs& indexes = *reread->IndexDefs();
    indexes.Update();
    ASSERT_EQ(indexes.Count(), 3);
    EXPECT_EQ(indexes[0]->Fields(), "Nom");
    EXPECT_TRUE(indexes[0]->Options().Contains(ixPrimary));
    EXPECT_EQ(indexes[1]->Name(), "ParVille");
    EXPECT_EQ(indexes[1]->Fields(), "Commune");
    EXPECT_EQ(indexes[2]->Fields(), "Nom;RecordID");
    EXPECT_EQ(indexes[2]->DescFields(), "Nom");
    reread->Open();
    // The rows were entered as Martin, Lyon and then Durand, Caen. Caen now comes first because
    // the new primary index on Nom puts Durand before Martin.
    EXPECT_EQ(Column(*reread, "Commune"), (std::vector<std::string>{"Caen", "Lyon"}))
        << "Ville kept its values under its new name";
    // Rows that existed before the change receive the default of the added field as well.
    EXPECT_EQ(Column(*reread, "Pays"), (std::vector<std::string>{"FR", "FR"}));
}

TEST_F(TableComponent, AnIndexAddedDescendingMarksEveryKeyField) {
    Create("Desc", {{"Nom", ftString, 20}, {"Ville", ftString, 20}});
    auto table = Table("Desc");
    // The table is not opened for this, and the call names no descending fields. With a key of two
    // fields, the check shows that both are marked and not just the first.
    table->AddIndex("ParTout", "Ville;Nom", {ixDescending});
    auto reread = Table("Desc");
    reread->IndexDefs()->Update();
    TVdbIndexDef* index = reread->IndexDefs()->Find("ParTout");
    EXPECT_EQ(index->Fields(), "Ville;Nom");
    EXPECT_EQ(index->DescFields(), "Ville;Nom");
    EXPECT_TRUE(index->Options().Contains(ixDescending));
}

TEST_F(TableComponent, OpeningFailuresLeaveTheTableClosedAndTheDatabaseFree) {
    Create("Ouv", {{"Nom", ftString, 20}});
    // An empty Message accepts any error text, as for the missing table, where it is enough that
    // opening fails.
    const struct {
        const char* Case;
        std::string Table;
        std::string IndexFields;
        std::string Message;
    } cases[] = {
        {"no table name", "", "", "Missing table name"},
        {"index fields without index", "Ouv", "Nom", "Aucun index pour les champs « Nom »"},
        {"missing table", "Absente", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        auto table = Table(c.Table);
        // On a closed table the field list is only stored, and the search for a matching index
        // waits until Open. That is why this line stands outside the error check, whereas on an
        // open table the same call fails at once.
        table->SetIndexFieldNames(c.IndexFields);
        const std::string error = ErrorOf([&] { table->Open(); });
        if (!c.Message.empty())
            EXPECT_NE(error.find(c.Message), std::string::npos) << error;
        else
            EXPECT_FALSE(error.empty());
        EXPECT_FALSE(table->Active());
        // However far the opening got, nothing may remain of it: no cursor and no use of the
        // database.
        EXPECT_EQ(table->Cursor(), nullptr);
        EXPECT_EQ(table->DBFlags(), 0);
    }
}

TEST_F(TableComponent, SettingsOfAnOpenTableAreRefused) {
    Create("Reg", {{"Nom", ftString, 20}});
    auto table = Open("Reg");
    EXPECT_TRUE(table->Exists());
    // Searched for inside each error, so the message may carry other text around it.
    const std::string open = "Opération impossible sur un ensemble de données ouvert";
    EXPECT_NE(ErrorOf([&] { table->SetExclusive(true); }).find(open), std::string::npos);
    EXPECT_NE(ErrorOf([&] { table->SetReadOnly(true); }).find(open), std::string::npos);
    EXPECT_NE(ErrorOf([&] { table->SetTableName("Autre"); }).find(open), std::string::npos);
}

}  // namespace
}  // namespace vesora::testing

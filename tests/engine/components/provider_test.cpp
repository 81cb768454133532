// Database use flags shared between datasets, and the provider support of
// database-bound datasets and tables.
#include <gtest/gtest.h>

#include "engine/components/engine_component.h"
#include "engine/components/query_component.h"
#include "engine/components/session_component.h"
#include "tests/engine/components/dataset_fixture.h"

namespace vesora::testing {
namespace {

// Checks how datasets share the hold on their database and how they answer a provider's calls.
// Each test starts from a table Fiches of three records that SetUp makes anew, with a primary key,
// a repeating index on Nom and a unique one on Ville. TRecordingUpdateObject remembers the dataset
// bound to it and hands out a statement for modifications alone, so a test sees both ends of the
// binding. DBFlags is read around the calls, because an operation that takes the database has to
// give it back.
class TRecordingUpdateObject : public TVdbDataSetUpdateObject {
public:
    TRecordingUpdateObject() : TVdbDataSetUpdateObject(nullptr) {}
    TDataSet* GetDataSet() const override { return Bound; }
    void SetDataSet(TDataSet* DataSet) override { Bound = DataSet; }
    std::string GetSQL(TUpdateKind Kind) const override { return Kind == ukModify ? Modify : std::string(); }
    TDataSet* Bound = nullptr;
    std::string Modify;
};

class Provider : public DataSetTest {
protected:
    void SetUp() override {
        Create("Fiches", {{"IdRegistro", ftInteger}, {"Nom", ftString, 20}, {"Ville", ftString, 20}},
               {{"Cle", "IdRegistro", {ixPrimary, ixUnique}}, {"ParNom", "Nom", {}}, {"ParVille", "Ville", {ixUnique}}});
        // Anne stands twice, so the key of ParNom repeats: a search on it finds records 1 and 3.
        // Ville differs in each record, as its unique index demands.
        auto table = Open("Fiches");
        AppendValues(*table, {"IdRegistro", "Nom", "Ville"}, {Variant(1), Variant("Anne"), Variant("Lyon")});
        AppendValues(*table, {"IdRegistro", "Nom", "Ville"}, {Variant(2), Variant("Bruno"), Variant("Caen")});
        AppendValues(*table, {"IdRegistro", "Nom", "Ville"}, {Variant(3), Variant("Anne"), Variant("Nice")});
    }
};

TEST_F(Provider, ATemporaryDatabaseGoesWithItsLastUser) {
    // Without KeepConnection the database lasts as long as its use count: two openings give 2, the
    // first Close leaves 1, the second 0. The pointer must not be used after that.
    Default.FindDatabase(Dir.Path)->SetKeepConnection(false);
    auto first = Open("Fiches");
    auto second = Open("Fiches");
    TVdbDatabase* database = first->Database();
    EXPECT_EQ(second->Database(), database);
    EXPECT_EQ(database->UseCount(), 2);
    first->Close();
    EXPECT_EQ(Default.FindDatabase(Dir.Path), database) << "still used by the second table";
    second->Close();
    EXPECT_EQ(Default.FindDatabase(Dir.Path), nullptr);
}

TEST_F(Provider, TheDatabaseNameIsFixedWhileAnOperationHoldsIt) {
    auto table = Table("Fiches");
    table->SetExclusive(true);
    std::string error;
    // The event gives the test control while AddIndex still holds the database. Only the first
    // error is kept, as progress may be reported more than once.
    table->OnIndexProgress = [&](TObject*, uint16_t) {
        if (error.empty()) error = ErrorOf([&] { table->SetDatabaseName(Dir.Path + "/autre"); });
    };
    table->AddIndex("ParDeux", "Nom;Ville", {});
    EXPECT_NE(error.find("Cannot perform this operation on an open database"), std::string::npos) << error;
    EXPECT_EQ(table->DBFlags(), 0);
    table->SetDatabaseName(Dir.Path + "/autre");
}

// A parameter takes value and type from the field it names, and the prefix OLD_, in either case,
// asks for the value before the edit. With Nom changed from Bruno to Bernard but not posted,
// old_nom gives Bruno and Nom gives Bernard. Absent names no field and keeps what it had.
TEST_F(Provider, FieldParamsTakeOldAndNewValues) {
    auto table = Open("Fiches");
    table->Locate("IdRegistro", Variant(2), {});
    table->Edit();
    table->FieldByName("Nom")->SetAsString("Bernard");
    TProviderParams params = {{"OLD_IdRegistro", ftUnknown, Variant()},
                              {"old_nom", ftUnknown, Variant()},
                              {"Nom", ftUnknown, Variant()},
                              {"Ville", ftUnknown, Variant()},
                              {"Absent", ftString, Variant("garde")}};
    TVdbDBDataSet::AssignFieldParams(*table, params);
    const struct {
        Variant Value;
        TFieldType Type;
    } expected[] = {{Variant(2), ftInteger},
                    {Variant("Bruno"), ftString},
                    {Variant("Bernard"), ftString},
                    {Variant("Caen"), ftString},
                    {Variant("garde"), ftString}};
    // Matched by position: a parameter added above needs its entry at the same place in expected,
    // or the loop reads past the array.
    for (std::size_t i = 0; i < params.size(); ++i) {
        SCOPED_TRACE(params[i].Name);
        EXPECT_EQ(params[i].Value, expected[i].Value);
        EXPECT_EQ(params[i].DataType, expected[i].Type);
    }
    table->Cancel();
}

TEST_F(Provider, UpdatesTransactionsAndStatements) {
    TRecordingUpdateObject updates;
    auto table = Open("Fiches");
    EXPECT_FALSE(table->PSUpdateRecord(ukModify, table.get())) << "no handler, no update object";
    // The result tells whether the handler applied the change: uaApplied for the insert gives
    // true, uaSkip for the delete gives false.
    table->OnUpdateRecord = [](TDataSet*, TUpdateKind kind, TUpdateAction& action) {
        action = kind == ukInsert ? uaApplied : uaSkip;
    };
    EXPECT_TRUE(table->PSUpdateRecord(ukInsert, table.get()));
    EXPECT_FALSE(table->PSUpdateRecord(ukDelete, table.get()));

    table->SetUpdateObject(&updates);
    EXPECT_EQ(updates.Bound, table.get());
    // Binding the object to a second dataset takes it from the first, so both ends have to move.
    auto other = Table("Fiches");
    other->SetUpdateObject(&updates);
    EXPECT_EQ(table->UpdateObject(), nullptr) << "an update object serves one dataset";
    EXPECT_EQ(updates.Bound, other.get());
    other->SetUpdateObject(nullptr);
    EXPECT_EQ(updates.Bound, nullptr);

    table->SetUpdateObject(&updates);
    EXPECT_FALSE(table->PSUpdateRecord(ukDelete, table.get())) << "no statement for the kind";
    // The update object's statement takes the record's new and old values.
    const uint16_t flags = table->DBFlags();
    table->OnUpdateRecord = nullptr;
    // The change of a copy of record 2 (a result table of its own, so that
    // editing it locks nothing in Fiches).
    TVdbQuery delta(nullptr);
    delta.SetDatabaseName(Dir.Path);
    delta.SetSQL("SELECT * FROM Fiches WHERE IdRegistro = 2");
    delta.Open();
    delta.Edit();
    delta.FieldByName("Nom")->SetAsString("Bernard");
    // The delta holds Bruno as old and Bernard as new name, so the first run changes record 2
    // where Nom is still Bruno. The second run looks for Bruno again, matches no record and
    // raises.
    updates.Modify = "UPDATE Fiches SET Nom = :Nom WHERE IdRegistro = :OLD_IdRegistro AND Nom = :OLD_Nom";
    EXPECT_TRUE(table->PSUpdateRecord(ukModify, &delta));
    EXPECT_EQ(table->DBFlags(), flags) << "the statement's flag is given back";
    // The same change again finds the record changed.
    EXPECT_NE(ErrorOf([&] { table->PSUpdateRecord(ukModify, &delta); })
                  .find("Record not found or changed by another user"),
              std::string::npos);
    EXPECT_EQ(table->DBFlags(), flags);
    delta.Cancel();
    // The statement wrote past this table's cursor, which has to read the record again.
    table->Refresh();
    ASSERT_TRUE(table->Locate("IdRegistro", Variant(2), {}));
    EXPECT_EQ(table->FieldByName("Nom")->AsString(), "Bernard");
    table->SetUpdateObject(nullptr);

    EXPECT_TRUE(table->PSIsSQLSupported());
    EXPECT_FALSE(table->PSIsSQLBased());
    EXPECT_EQ(table->PSGetQuoteChar(), "\"");
    EXPECT_FALSE(table->PSInTransaction());
    table->PSStartTransaction();
    EXPECT_TRUE(table->PSInTransaction());
    // No record has the key 99, hence 0 rows; what counts is that the statement leaves the
    // transaction's flag alone.
    EXPECT_EQ(table->PSExecuteStatement("UPDATE Fiches SET Ville = 'Caen' WHERE IdRegistro = :Id",
                                        {{"Id", ftInteger, Variant(99)}}),
              0);
    EXPECT_TRUE(table->DBFlags() & (1u << dbfProvider)) << "held by the transaction before, held after";
    table->PSEndTransaction(true);
    EXPECT_FALSE(table->DBFlags() & (1u << dbfProvider));
    EXPECT_FALSE(table->PSInTransaction());

    EXPECT_NE(ErrorOf([&] { table->PSEndTransaction(true); }).find("has no active transaction"), std::string::npos);
    // Compared as a whole, not bit by bit: after the failed second end, only the opening may still
    // hold the database.
    EXPECT_EQ(table->DBFlags(), 1u << dbfOpened);

    std::exception_ptr otherError;
    try {
        table->Locate("Absente", Variant(1), {});
    } catch (...) {
        otherError = std::current_exception();
    }
    EXPECT_EQ(table->PSGetUpdateException(otherError, nullptr), nullptr) << "not an engine error";
    // Key 1 is taken, so Post raises the key violation that the catch block turns into an update
    // error; the code 77 of the earlier error comes back as PreviousError.
    try {
        table->Append();
        table->FieldByName("IdRegistro")->SetAsInteger(1);
        table->Post();
    } catch (...) {
        const EUpdateError previous("avant", 77, 0, nullptr);
        auto update = table->PSGetUpdateException(std::current_exception(), &previous);
        ASSERT_NE(update, nullptr);
        EXPECT_EQ(update->ErrorCode, static_cast<int>(VDB_KEYVIOL));
        EXPECT_EQ(update->PreviousError, 77);
    }
    table->Cancel();
}

TEST_F(Provider, TableNameIndexesOrderKeysAndParams) {
    auto table = Table("Fiches");
    EXPECT_EQ(table->PSGetTableName(), "Fiches");
    table->PSSetCommandText("");
    EXPECT_EQ(table->TableName(), "Fiches");
    EXPECT_EQ(table->PSGetIndexDefs({}).size(), 3u);
    // The filter keeps the indexes that have the option: Cle, which is primary and unique, and
    // ParVille.
    const auto unique = table->PSGetIndexDefs({ixUnique});
    ASSERT_EQ(unique.size(), 2u);
    EXPECT_EQ(unique[1]->Name(), "ParVille");
    EXPECT_EQ(table->PSGetKeyFields(), "IdRegistro");
    table->Open();
    EXPECT_EQ(table->PSGetDefaultOrder()->Fields(), "IdRegistro");
    table->Close();
    table->SetIndexName("ParNom");
    table->Open();
    EXPECT_EQ(table->PSGetDefaultOrder()->Name(), "ParNom");
    // The key fields follow these flags: with Ville marked beside IdRegistro the answer holds both
    // names.
    table->FieldByName("IdRegistro")->ProviderFlags = {pfInKey};
    table->FieldByName("Ville")->ProviderFlags = {pfInKey};
    EXPECT_EQ(table->PSGetKeyFields(), "IdRegistro;Ville");

    // A parameter without a name goes to the field of the index in use, here Nom, and Anne gives
    // records 1 and 3. An empty list lifts the restriction.
    table->PSSetParams({{"", ftString, Variant("Anne")}});
    EXPECT_EQ(Column(*table, "IdRegistro"), (std::vector<std::string>{"1", "3"}));
    table->PSSetParams({{"Nom", ftString, Variant("Bruno")}});
    EXPECT_EQ(Column(*table, "IdRegistro"), (std::vector<std::string>{"2"}));
    table->PSSetParams({});
    EXPECT_EQ(table->RecordCount(), 3);
}

}  // namespace
}  // namespace vesora::testing

// The main port's table-definition requests through the project's own
// client: creating, renaming and deleting tables, their headers, sizes and
// text-index parameters, and index changes under the database's rights.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine/core/request_codes.h"
#include "engine/server/request_support.h"
#include "tests/engine/server/main_port_fixture.h"

namespace vesora::testing {
namespace {

using MaintenanceRequests = TMainPort;

// Takes one table through its whole life in the "Memory" database, with a fresh cursor for each
// step. Creating, renaming and deleting are done by cursors marked Exclusive; rows and parameters
// go through an ordinary one.
TEST_F(MaintenanceRequests, CreatesRenamesAndDeletesTablesInMemory) {
    TServedClient ana(Harness, "ana");
    TDataDirectory& memory = ana.Open("Memory");
    TTableDefinition definition = ClientesDefinition();
    definition.StopWords = std::vector<std::string>{};  // none at all
    definition.SpaceChars = TextToCharSet(", ");
    {
        // The block destroys the exclusive cursor before Cursor() opens the same table for shared
        // use.
        TDataCursor maker(memory);
        maker.SetTableName("Notas");
        maker.Exclusive = true;
        maker.CreateTable(definition);
    }
    std::vector<std::string> names;
    memory.GetTableNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"Notas"});

    auto cursor = ana.Cursor(memory, "Notas");
    Append(*cursor, "Rosa", 30, "une note");
    EXPECT_EQ(Names(*cursor), std::vector<std::string>{"Rosa/30"});
    EXPECT_GT(cursor->GetTableSize(), 0);
    // The space characters come back in code order: the blank first.
    TRemoteCall params(ana.Session(), REQUEST_TEXTINDEXPARAMS);
    params.AddInt32(cursor->GetRemoteHandle());
    params.Execute();
    EXPECT_EQ(params.ReadInt32(), 0);
    EXPECT_EQ(params.ReadText(), " ,");
    // The shared cursor lets go of the table here, ahead of the exclusive rename.
    cursor.reset();

    TDataCursor renamer(memory);
    renamer.SetTableName("Notas");
    renamer.Exclusive = true;
    renamer.RenameTable("Archivo");
    names.clear();
    memory.GetTableNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"Archivo"});
    TDataCursor deleter(memory);
    deleter.SetTableName("Archivo");
    deleter.Exclusive = true;
    deleter.DeleteTable();
    names.clear();
    memory.GetTableNames(names);
    EXPECT_TRUE(names.empty());
}

// A table created without a list of stop words gets the engine's default
// words; an empty list means none at all.
TEST_F(MaintenanceRequests, StopWordsOfANewTableAreTheDefaultOnesOnlyWithoutAList) {
    TLocaleStringList defaults;
    TCharSet spaces{};
    TCharSet includes{};
    GetDefaultTextIndexParams(defaults, spaces, includes);
    std::vector<std::string> defaultWords;
    for (int i = 0; i < defaults.Count(); ++i) defaultWords.push_back(defaults.Get(i));
    // Were the defaults empty, the "no list" and "empty list" cases would expect the same result
    // and could not be told apart.
    ASSERT_FALSE(defaultWords.empty());

    TServedClient ana(Harness, "ana");
    TDataDirectory& memory = ana.Open("Memory");
    struct TCase {
        const char* Name;
        // nullopt leaves the list unset, while an empty vector is a list that was set and holds
        // nothing.
        std::optional<std::vector<std::string>> Sent;
        std::vector<std::string> Kept;
    };
    for (const TCase& c : std::vector<TCase>{
             {"no list", std::nullopt, defaultWords},
             {"empty list", std::vector<std::string>{}, {}},
             {"two words", std::vector<std::string>{"LE", "LA"}, {"LE", "LA"}},
         }) {
        SCOPED_TRACE(c.Name);
        TTableDefinition definition = ClientesDefinition();
        definition.StopWords = c.Sent;
        {
            TDataCursor maker(memory);
            maker.SetTableName("Mots");
            maker.Exclusive = true;
            maker.CreateTable(definition);
        }
        auto cursor = ana.Cursor(memory, "Mots");
        TRemoteCall params(ana.Session(), REQUEST_TEXTINDEXPARAMS);
        params.AddInt32(cursor->GetRemoteHandle());
        params.Execute();
        // The count has to be read first, as it sizes the vector and so decides how many texts are
        // read: 2 for "LE" and "LA".
        std::vector<std::string> words(static_cast<std::size_t>(params.ReadInt32()));
        for (std::string& word : words) word = params.ReadText();
        // Both sides are sorted, so the order in which the server returns the words does not
        // matter: "LE", "LA" is compared as "LA", "LE".
        std::sort(words.begin(), words.end());
        std::vector<std::string> kept = c.Kept;
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(words, kept);
        // Each case creates "Mots" anew, so the cursor is released and the table deleted before
        // the next turn.
        cursor.reset();
        TDataCursor deleter(memory);
        deleter.SetTableName("Mots");
        deleter.Exclusive = true;
        deleter.DeleteTable();
    }
}

// The cursor is given a table name but is never opened, so the header is fetched by name alone.
TEST_F(MaintenanceRequests, HeaderOfAClosedTableNeedsTheReadRight) {
    TServedClient ana(Harness, "ana");
    TDataDirectory& datos = ana.Open("Datos");
    TDataCursor cursor(datos);
    cursor.SetTableName("Clientes");
    std::array<uint8_t, TableHeaderSize> header{};
    std::string password;
    cursor.GetDataHeader(header.data(), password);
    TDataHeader fields{};
    // Copying the bytes into a TDataHeader avoids reading the raw array through a pointer of
    // another type.
    std::memcpy(&fields, header.data(), sizeof fields);
    const uint16_t fieldCount = fields.FieldCount;  // a packed member: copied before it is compared
    EXPECT_EQ(fieldCount, 3);
    EXPECT_TRUE(password.empty());
}

TEST_F(MaintenanceRequests, IndexChangesNeedTheirRights) {
    // The fixture gives lector only right 0; this grants every right but dropping tables, before
    // lector logs in.
    ASSERT_TRUE(Harness.Configuration().ModifyDatabaseUser("Datos", "lector",
                                                           AllDatabaseRights & ~(1 << RightDropTable)));
    {
        // The client and its cursor end with this block, so the table is free when lector opens it
        // exclusively below.
        TServedClient ana(Harness, "ana");
        // The empty index name makes Cursor() skip SetIndexName.
        auto cursor = ana.Cursor(ana.Open("Datos"), "Clientes", "");
        for (const auto& [name, age] :
             std::vector<std::pair<std::string, int32_t>>{{"Rosa", 30}, {"Luis", 40}})
            Append(*cursor, name, age);
    }
    TServedClient lector(Harness, "lector");
    TDataDirectory& datos = lector.Open("Datos");
    TDataCursor exclusive(datos);
    exclusive.SetTableName("Clientes");
    exclusive.Exclusive = true;
    exclusive.OpenCursor();
    int progress = 0;
    // A lambda without captures can serve as a plain callback, so the counter travels through the
    // context pointer.
    exclusive.SetProgressHandler(&progress, [](void* context, int32_t) { ++*static_cast<int*>(context); });
    exclusive.AddSecondaryIndex(IndexDef("IndEdad", {EdadNo}));
    EXPECT_GT(progress, 0);
    exclusive.SetIndexName("IndEdad");
    // Ages 30 and 40 put Rosa first; by name Luis would come first.
    EXPECT_EQ(Names(exclusive), (std::vector<std::string>{"Rosa/30", "Luis/40"}));
    // Without the drop right the index stays.
    EXPECT_EQ(ErrorCodeOf([&] { exclusive.DeleteIndex("IndEdad"); }), VDB_REMOTENOTAUTH);
    // Selecting the index by a request of its own puts the question to the server instead of
    // relying on what the client's cursor remembers. The handle, bookmark, both end flags and
    // index name go in that order.
    TRemoteCall exists(lector.Session(), REQUEST_SETINDEXNAME);
    std::array<uint8_t, MaxKeySize> bookmark{};
    exclusive.GetBookmark(bookmark.data());
    exists.AddInt32(exclusive.GetRemoteHandle()).Add(bookmark.data(), exclusive.GetKeySize());
    exists.AddBool(exclusive.IsBof()).AddBool(exclusive.IsEof()).AddText("IndEdad");
    EXPECT_NO_THROW(exists.Execute());
}

}  // namespace
}  // namespace vesora::testing

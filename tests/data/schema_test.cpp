// The tables of the data directory as they are created, read back from their
// headers and compared with the tables written out by hand in
// data/expected_tables.txt.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/schema.h"
#include "data/table_structure.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/core/engine_error.h"
#include "engine/core/engine_errors.h"
#include "engine/core/field_types.h"
#include "engine/core/index_file.h"
#include "foundation/program_constants.h"
#include "tests/foundation/temp_folder.h"
#include "tests/support/test_data_dir.h"

namespace vesora {
namespace {

using testing::TScopedEnv;
using testing::TTempFolder;

// One field line of the expected file. A type without a number in parentheses leaves Size at 0,
// and a missing option leaves Required false and Default empty.
struct TExpectedField {
    std::string Name, Type;
    int Size = 0;
    bool Required = false;
    std::string Default;
};
// Fields holds the key's field names joined by ";" in key order, the same text KeyFieldNames
// builds, so the two compare as plain strings.
struct TExpectedIndex {
    std::string Name, Fields;
    bool Full = false;
};
struct TExpectedTable {
    std::string Name;
    int Version = 0;
    std::string Key;  // "" for the record number
    std::vector<TExpectedField> Fields;
    std::vector<TExpectedIndex> Indexes;
};

// Reads line by line. Index and field lines go to the table read last, so a "table" line has to
// come before them: back() on an empty vector is undefined. A file that does not open gives an
// empty list, which the size check of the first test reports as long as the schema has tables.
std::vector<TExpectedTable> ReadExpectedTables() {
    std::ifstream in(TestDataDir() + "/expected_tables.txt");
    std::vector<TExpectedTable> tables;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "table") {
            TExpectedTable table;
            std::string keyWord;
            // The fourth word is read only to step over it. The key comes fifth and is written "-"
            // when there is none, because >> cannot read an empty word.
            words >> table.Name >> table.Version >> keyWord >> table.Key;
            if (table.Key == "-") table.Key.clear();
            tables.push_back(table);
        } else if (first == "index") {
            TExpectedIndex index;
            std::string option;
            words >> index.Name >> index.Fields >> option;
            // A line without a third word leaves option empty, which counts as not full.
            index.Full = option == "full";
            tables.back().Indexes.push_back(index);
        } else {
            // A field line has no leading keyword: its first word is the name itself, so no field
            // called "table" or "index" could be described here.
            TExpectedField field{.Name = first};
            std::string type;
            words >> type;
            // For "string(20)" open is 6, stoi gets "20)" and stops at the parenthesis with 20,
            // and the resize leaves "string". Parentheses without a number would make stoi throw.
            if (const auto open = type.find('('); open != std::string::npos) {
                field.Size = std::stoi(type.substr(open + 1));
                type.resize(open);
            }
            field.Type = type;
            for (std::string option; words >> option;) {
                if (option == "required") field.Required = true;
                // 8 is the length of "default=". The words are split at blanks, so a default value
                // with a blank in it would be cut at the blank.
                if (option.rfind("default=", 0) == 0) field.Default = option.substr(8);
            }
            tables.back().Fields.push_back(field);
        }
    }
    return tables;
}

// Turns the type and subtype pair into the word used in the expected file. A pair that is not in
// the map gives "?", so the comparison fails with a readable text instead of an exception.
std::string TypeName(const TFieldDesc& field) {
    static const std::map<std::pair<int, int>, std::string> names = {
        {{TYPE_INTEGER, SUBTYPE_AUTOINC}, "autoinc"}, {{TYPE_STRING, SUBTYPE_NONE}, "string"},
        {{TYPE_BLOB, SUBTYPE_MEMO}, "memo"},          {{TYPE_BLOB, SUBTYPE_NONE}, "blob"},
        {{TYPE_BLOB, SUBTYPE_GRAPHIC}, "graphic"},    {{TYPE_BOOLEAN, SUBTYPE_NONE}, "boolean"},
        {{TYPE_SMALLINT, SUBTYPE_NONE}, "smallint"},  {{TYPE_INTEGER, SUBTYPE_NONE}, "integer"},
        {{TYPE_FLOAT, SUBTYPE_NONE}, "float"},        {{TYPE_DATE, SUBTYPE_NONE}, "date"},
        {{TYPE_TIME, SUBTYPE_NONE}, "time"},          {{TYPE_TIMESTAMP, SUBTYPE_NONE}, "timestamp"},
    };
    const auto found = names.find({field.DataType, field.SubType});
    return found != names.end() ? found->second : "?";
}

// The key fields of an index by name, ";" between them.
std::string KeyFieldNames(const TDataTable& table, const TIndexDesc& index) {
    std::string names;
    for (int i = 0; i < index.FieldCount; ++i) {
        if (!names.empty()) names += ';';
        const uint16_t number = index.FieldNumbers[i];
        // The record number is no field of the table, so it is tested before the descriptor
        // lookup. Its name here is the one the header test expects for a table with an empty Key.
        if (number == RecordIDKeyField) {
            names += "RecordID";
        } else if (const TFieldDesc* field = table.FindFieldDesc(number)) {
            names += field->GetName();
        }
    }
    return names;
}

// An engine with one session that holds the table password.
struct TEngineWithPassword {
    // The order counts: the engine is started before it makes a session, and the session holds the
    // password before a test opens an encrypted table through it.
    TEngineWithPassword() {
        engine.StartEngine("vdb.lck");
        session = engine.CreateSession();
        session->AddPassword(Constantes::GetTablePassword());
    }
    TDataEngine engine;
    // Set by the constructor from what the engine returns; nothing here deletes it.
    TDataSession* session = nullptr;
};

// Names are compared position by position, so the tables of the expected file must stand in the
// order of Schema::Tables().
TEST(SchemaTest, DeclaresTheDocumentedTablesInTableOrder) {
    const std::vector<TExpectedTable> expected = ReadExpectedTables();
    // An assertion and not an expectation, because the loop below indexes Schema::Tables() up to
    // the expected size.
    ASSERT_EQ(expected.size(), Schema::Tables().size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].Name, Schema::Tables()[i].Name);
        EXPECT_EQ(expected[i].Version, Schema::ExpectedVersion(expected[i].Name)) << expected[i].Name;
    }
    // The structure check visits the numbered tables in their number order.
    for (int number = 0; number <= 13; ++number) {
        // A number in this range without a table gives an empty name and is passed over.
        if (const std::string name = Constantes::GetTableName(number); !name.empty()) {
            EXPECT_NE(Schema::FindTable(name), nullptr) << name;
        }
    }
    // The lower-case spelling must still find the version, so the lookup does not depend on case.
    EXPECT_EQ(Schema::ExpectedVersion("bddirecc"), 12);
    EXPECT_EQ(Schema::ExpectedVersion("BdFiestas"), 0);
    EXPECT_EQ(Schema::FindTable("BdInconnue"), nullptr);
}

// Creates the whole schema in an empty folder first, then reopens each table and reads the
// structure back from it, so what is checked is what was written and not the definition in memory.
TEST(SchemaTest, CreatedHeadersCarryTheDocumentedStructure) {
    TTempFolder folder;
    TEngineWithPassword engine;
    TDataDirectory* directory = engine.session->OpenDataDirectory("", folder.Path());
    // The locale is given outright, so the check below does not depend on the locale of the
    // machine that runs the test.
    const TStructureSettings settings{.LocaleID = 1034, .Encrypted = true, .Password = Constantes::GetTablePassword()};
    for (const Schema::TTable& table : Schema::Tables()) CreateDataTable(*directory, table, settings);

    for (const TExpectedTable& expected : ReadExpectedTables()) {
        SCOPED_TRACE(expected.Name);
        TDataTable* table = directory->OpenTable(expected.Name);
        EXPECT_EQ(table->GetUserMajorVersion(), expected.Version);
        EXPECT_EQ(table->GetDataFile().GetUserMinorVersion(), 0);
        EXPECT_TRUE(table->IsEncrypted());
        EXPECT_EQ(table->GetLocaleID(), 1034);
        EXPECT_EQ(table->GetBlobBlockSize(), 256);

        // Stops the test when the counts differ, since the loop asks for a descriptor for each
        // expected field.
        ASSERT_EQ(table->GetFieldCount(), static_cast<int32_t>(expected.Fields.size()));
        for (std::size_t i = 0; i < expected.Fields.size(); ++i) {
            const TExpectedField& want = expected.Fields[i];
            // Field numbers start at 1 and the expected list at 0: its first entry is compared
            // with descriptor 1, whose FieldNo must be 1 as well.
            const TFieldDesc& have = *table->GetFieldDesc(static_cast<int32_t>(i + 1));
            SCOPED_TRACE(want.Name);
            EXPECT_EQ(have.GetName(), want.Name);
            EXPECT_EQ(have.FieldNo, i + 1);
            EXPECT_EQ(TypeName(have), want.Type);
            EXPECT_EQ(have.Size, want.Size);
            EXPECT_EQ(have.Required != 0, want.Required);
            EXPECT_EQ(have.GetDefault(), want.Default);
        }

        const TIndexFile& indexes = table->GetIndexFile();
        // The primary index sits under its own number, and the secondary ones follow from 1, hence
        // the n + 1 further down.
        const TIndexDesc& primary = indexes.GetIndexDescriptor(PrimaryIndex);
        EXPECT_EQ(KeyFieldNames(*table, primary), expected.Key.empty() ? "RecordID" : expected.Key);
        EXPECT_EQ(primary.Unique, 1);
        ASSERT_EQ(indexes.GetSecondaryIndexCount(), static_cast<int32_t>(expected.Indexes.size()));
        for (std::size_t n = 0; n < expected.Indexes.size(); ++n) {
            const TIndexDesc& have = indexes.GetIndexDescriptor(static_cast<int32_t>(n + 1));
            const TExpectedIndex& want = expected.Indexes[n];
            EXPECT_EQ(have.GetName(), want.Name);
            EXPECT_EQ(KeyFieldNames(*table, have), want.Fields) << want.Name;
            EXPECT_EQ(have.CaseInsensitive, 1) << want.Name;
            EXPECT_EQ(have.Unique, 0) << want.Name;
            EXPECT_EQ(have.Descending, 0) << want.Name;
            EXPECT_EQ(have.Compression, want.Full ? icFull : icNone) << want.Name;
        }
        directory->CloseTable(*table);
    }
}

// The table is made by one engine and opened by another. The inner block ends the first engine
// before the second one starts on the same folder, so the password given to the first session
// plays no part in the second.
TEST(SchemaTest, TablesOpenOnlyWithTheTablePassword) {
    TTempFolder folder;
    {
        TEngineWithPassword engine;
        TDataDirectory* directory = engine.session->OpenDataDirectory("", folder.Path());
        CreateDataTable(*directory, *Schema::FindTable("BdPaises"), DataTableSettings());
    }
    TDataEngine engine;
    engine.StartEngine("vdb.lck");
    // No AddPassword on this session: that is the one thing it lacks compared with
    // TEngineWithPassword.
    TDataDirectory* directory = engine.CreateSession()->OpenDataDirectory("", folder.Path());
    try {
        directory->OpenTable("BdPaises");
        // FAIL records the failure and returns from the test; it throws nothing that the handler
        // below could take for the expected error.
        FAIL() << "opened without the password";
    } catch (const EVdbEngineError& error) {
        EXPECT_EQ(error.ErrorCode, VDB_NOTSUFFTABLERIGHTS);
    }
}

// LC_ALL goes before LC_COLLATE, and that before LANG: with de_DE in LC_COLLATE and es_ES in LANG
// the result is 1031, and en_US in LC_ALL turns it into 1033. A name without a known language
// gives the fallback.
TEST(SchemaTest, TheSystemLocaleComesFromTheCollationSettings) {
    struct TCase {
        const char* All;
        const char* Collate;
        const char* Lang;
        int32_t Expected;
    } cases[] = {
        {"", "", "fr_FR.UTF-8", 1036},
        {"", "", "es_ES.UTF-8", 3082},
        {"", "de_DE.UTF-8", "es_ES.UTF-8", 1031},
        {"en_US.UTF-8", "de_DE.UTF-8", "es_ES.UTF-8", 1033},
        {"", "", "C.UTF-8", FallbackLocaleId},
        {"", "", "xx_YY", FallbackLocaleId},
        {"", "", "", FallbackLocaleId},
    };
    for (const TCase& c : cases) {
        // Named objects, so that all three last until the check below has run.
        TScopedEnv all("LC_ALL", c.All), collate("LC_COLLATE", c.Collate), lang("LANG", c.Lang);
        EXPECT_EQ(SystemLocaleId(), c.Expected) << c.All << " / " << c.Collate << " / " << c.Lang;
    }
}

TEST(SchemaTest, EveryKeyAndIndexNamesFieldsOfItsTable) {
    // A key or index on a field that is not there is refused before any file is made.
    constexpr Schema::TField fields[] = {{.Name = "Nombre", .Kind = Schema::TFieldKind::String, .Size = 20}};
    // The index asks for "Edad" while the only field is "Nombre"; this mismatch alone should make
    // the definition throw.
    constexpr Schema::TIndex indexes[] = {{"IndEdad", "Edad"}};
    const Schema::TTable broken{"BdRota", 0, fields, "", indexes, {}};
    EXPECT_THROW(MakeTableDefinition(broken, DataTableSettings()), Exception);
    for (const Schema::TTable& table : Schema::Tables())
        EXPECT_NO_THROW(MakeTableDefinition(table, DataTableSettings())) << table.Name;
}

}  // namespace
}  // namespace vesora

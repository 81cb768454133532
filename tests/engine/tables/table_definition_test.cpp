// Table definitions and creation: one table of accepted and refused
// definitions covering every limit with its message; what creation stores
// and completes; existing tables; encrypted tables (passwords, unreadable
// descriptors, deletion without the password); the data header of a closed
// table; and the index page size chosen for SQL tables.
#include <functional>
#include <gtest/gtest.h>

#include "engine/core/data_password.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/core/temp_dir.h"
#include "tests/engine/tables/table_fixture.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::CreateTable;
using testing::ReadBytes;
using testing::SmallDefinition;
using testing::TableEngine;
using testing::TTempDir;

// Drives creation, opening, renaming, deletion and header reading through cursors, in a temporary
// directory. The fixture holds one session and one directory opened on it; a test takes a small
// accepted definition, changes parts of it, creates the table through a helper or a cursor, and
// reads the result back through a cursor or as raw file bytes. Cursors that open a table are
// closed or go out of scope before the next creation or deletion, because a table held open is
// refused. The password test opens sessions of its own, since the fixture's session holds the
// password once it has created the table.
class Definitions : public ::testing::Test {
protected:
    // Session is bound to what Engine creates, so Engine has to be declared ahead of it: members
    // are initialised in declaration order, whatever order is written here.
    Definitions() : Engine(TableEngine()), Session(*Engine->CreateSession()) {
        Directory = Session.OpenDataDirectory("", Dir.Path);
    }
    std::string File(const std::string& name) const { return Dir.File(name); }

    // Declared first and so destroyed last: the engine goes before the directory that holds its
    // files.
    TTempDir Dir;
    std::unique_ptr<TDataEngine> Engine;
    TDataSession& Session;
    TDataDirectory* Directory = nullptr;
};

// Fills the name, the unique flag and the field numbers; FieldCount and KeySize are left for
// creation to work out. A 0 in the list is copied as it is, which lets a case build a hole such as
// {2, 0, 3}. The list must be no longer than the descriptor's FieldNumbers.
TIndexDesc IndexOn(const std::string& name, std::vector<uint16_t> fields, bool unique = false) {
    TIndexDesc desc = EmptyIndexDesc();
    desc.SetName(name);
    desc.Unique = unique ? 1 : 0;
    for (std::size_t i = 0; i < fields.size(); ++i) desc.FieldNumbers[i] = fields[i];
    return desc;
}

// n fields of one type, numbered from 1.
std::vector<TFieldDesc> ManyFields(int count, uint8_t type, uint16_t size = 0, uint8_t subType = 0) {
    std::vector<TFieldDesc> fields;
    // The names F1, F2 and so on differ and are valid, so they give a case no second reason to be
    // refused.
    for (int i = 1; i <= count; ++i) fields.push_back(Field(static_cast<uint16_t>(i), "F" + std::to_string(i), type, size, subType));
    return fields;
}

// Runs the cases through one path: a fresh small definition, one change, creation over the table
// of an earlier case, then a comparison of the error with the expected one. Many limits come in
// pairs, the last value accepted beside the first refused, so a bound moved by one fails a case.
TEST_F(Definitions, LimitsAndTheirMessages) {
    using TChange = std::function<void(TTableDefinition&)>;
    struct Case {
        const char* What;
        TChange Change;
        TErrorCode Error;
        const char* Message;  // part of the error's text
    };
    const std::string longName(61, 'n');
    const Case cases[] = {
        {"two fields", [](TTableDefinition&) {}, 0, nullptr},
        // Fields per table.
        {"no field", [](TTableDefinition& d) { d.Fields.clear(); }, VDB_FLDLIMIT,
         "Maximum or minimum limits on number of fields exceeded in the table 'BdPrueba'"},
        {"1024 fields", [](TTableDefinition& d) { d.Fields = ManyFields(1024, TYPE_SMALLINT); }, 0, nullptr},
        {"1025 fields", [](TTableDefinition& d) { d.Fields = ManyFields(1025, TYPE_SMALLINT); }, VDB_FLDLIMIT, nullptr},
        // BLOB fields.
        {"128 BLOB fields", [](TTableDefinition& d) { d.Fields = ManyFields(128, TYPE_BLOB); }, 0, nullptr},
        {"129 BLOB fields", [](TTableDefinition& d) { d.Fields = ManyFields(129, TYPE_BLOB); }, VDB_BLOBLIMIT,
         "Too many BLOB fields or invalid BLOB block size specified for the table 'BdPrueba'"},
        // Record size: 25 + 127 x 514 + 225 = 65528 fits; one byte more rounds to 65536.
        {"record of 65528 bytes",
         [](TTableDefinition& d) {
             d.Fields = ManyFields(127, TYPE_STRING, 512);
             d.Fields.push_back(Field(128, "Resto", TYPE_STRING, 223));
         },
         0, nullptr},
        {"record over 65535 bytes",
         [](TTableDefinition& d) {
             d.Fields = ManyFields(127, TYPE_STRING, 512);
             // One character more makes 65529 bytes, and rounding to a multiple of 8 carries that
             // to 65536, past what a 16-bit record size can hold.
             d.Fields.push_back(Field(128, "Resto", TYPE_STRING, 224));
         },
         VDB_RECTOOBIG, "Maximum record size exceeded in the table 'BdPrueba'"},
        // Field names.
        {"name of blanks", [](TTableDefinition& d) { d.Fields[0].SetName("   "); }, VDB_INVALIDFIELDNAME,
         "Invalid or duplicate field name '' specified for the table 'BdPrueba'"},
        {"RecordID in lower case", [](TTableDefinition& d) { d.Fields[0].SetName("recordid"); }, VDB_INVALIDFIELDNAME,
         "Invalid or duplicate field name 'recordid'"},
        {"RecordHash", [](TTableDefinition& d) { d.Fields[1].SetName("RECORDHASH"); }, VDB_INVALIDFIELDNAME, nullptr},
        {"name starting with a digit", [](TTableDefinition& d) { d.Fields[0].SetName("1Nombre"); },
         VDB_INVALIDFIELDNAME, nullptr},
        {"names equal but for case", [](TTableDefinition& d) { d.Fields[1].SetName(" NOMBRE "); },
         VDB_INVALIDFIELDNAME, "Invalid or duplicate field name 'Nombre'"},
        {"name of 61 characters, cut", [&](TTableDefinition& d) { d.Fields[0].SetName(longName); }, 0, nullptr},
        {"accented and underscored names",
         [](TTableDefinition& d) {
             d.Fields[0].SetName("Éxito");
             d.Fields[1].SetName("_edad");
         },
         0, nullptr},
        // Types and sizes.
        {"two fields of one number", [](TTableDefinition& d) { d.Fields[1].FieldNo = 1; }, VDB_INVALIDFLDTYPE,
         "Invalid field definition specified for the field 'Nombre' in the table 'BdPrueba'"},
        {"no data type", [](TTableDefinition& d) { d.Fields[1].DataType = 0; }, VDB_INVALIDFLDTYPE, nullptr},
        {"an unknown data type", [](TTableDefinition& d) { d.Fields[1].DataType = 99; }, VDB_INVALIDFLDTYPE, nullptr},
        {"string of 512", [](TTableDefinition& d) { d.Fields[0].Size = 512; }, 0, nullptr},
        {"string of 513", [](TTableDefinition& d) { d.Fields[0].Size = 513; }, VDB_INVALIDFLDTYPE, nullptr},
        {"string of 0", [](TTableDefinition& d) { d.Fields[0].Size = 0; }, VDB_INVALIDFLDTYPE, nullptr},
        {"wide string of 256",
         [](TTableDefinition& d) {
             // The wide limit is 256, half of the 512 allowed to an ordinary string, so the
             // subtype has to be set along with the size.
             d.Fields[0].SubType = SUBTYPE_WIDE;
             d.Fields[0].Size = 256;
         },
         0, nullptr},
        {"wide string of 257",
         [](TTableDefinition& d) {
             d.Fields[0].SubType = SUBTYPE_WIDE;
             d.Fields[0].Size = 257;
         },
         VDB_INVALIDFLDTYPE, nullptr},
        {"bytes of 513", [](TTableDefinition& d) { d.Fields.push_back(Field(3, "Bytes", TYPE_BYTES, 513)); },
         VDB_INVALIDFLDTYPE, nullptr},
        {"integer declared with size 20", [](TTableDefinition& d) { d.Fields[1].Size = 20; }, 0, nullptr},
        {"BLOB compressed at 9",
         [](TTableDefinition& d) {
             d.Fields.push_back(Field(3, "Foto", TYPE_BLOB));
             d.Fields.back().Compression = 9;
         },
         0, nullptr},
        {"BLOB compressed at 10",
         [](TTableDefinition& d) {
             d.Fields.push_back(Field(3, "Foto", TYPE_BLOB));
             d.Fields.back().Compression = 10;
         },
         VDB_INVALIDFLDTYPE, nullptr},
        {"compressed integer", [](TTableDefinition& d) { d.Fields[1].Compression = 1; }, VDB_INVALIDFLDTYPE, nullptr},
        {"computed field", [](TTableDefinition& d) { d.Fields[1].Computed = 1; }, VDB_INVALIDFLDTYPE, nullptr},
        {"integer default 12", [](TTableDefinition& d) { d.Fields[1].SetDefault("12"); }, 0, nullptr},
        {"integer default of letters", [](TTableDefinition& d) { d.Fields[1].SetDefault("doce"); },
         VDB_INVALIDVCHKSTRUCT,
         "Invalid default expression or min/max constraint specified for the field 'Edad' in the table 'BdPrueba'"},
        {"integer maximum beyond 32 bits", [](TTableDefinition& d) { d.Fields[1].SetMaximum("4294967296"); },
         VDB_INVALIDVCHKSTRUCT, nullptr},
        // Secondary indexes.
        {"30 secondary indexes",
         [](TTableDefinition& d) {
             // Secondary indexes start at slot 1 because slot 0 is the primary index. Thirty
             // indexes on the same field are accepted as long as their names differ.
             for (int n = 1; n <= 30; ++n) d.Indexes[n] = IndexOn("Ind" + std::to_string(n), {2});
             // The next case raises this count to 31 without describing an index, and still
             // expects the limit error and not the one for a missing name: the count is checked
             // ahead of the names.
             d.SecondaryIndexCount = 30;
         },
         0, nullptr},
        {"31 secondary indexes", [](TTableDefinition& d) { d.SecondaryIndexCount = 31; }, VDB_INDEXLIMIT,
         "Maximum or minimum limits on the index page size, the number of indexes, or the number of fields in an "
         "index exceeded in the table 'BdPrueba'"},
        {"index without a name",
         [](TTableDefinition& d) {
             d.Indexes[1] = IndexOn("  ", {2});
             d.SecondaryIndexCount = 1;
         },
         VDB_INVALIDINDEXNAME, "Invalid secondary index name '' specified for the table 'BdPrueba'"},
        {"index name starting with a digit",
         [](TTableDefinition& d) {
             d.Indexes[1] = IndexOn("9Edad", {2});
             d.SecondaryIndexCount = 1;
         },
         VDB_INVALIDINDEXNAME, nullptr},
        {"two indexes of one name",
         [](TTableDefinition& d) {
             d.Indexes[1] = IndexOn("IndEdad", {2});
             // Equal to the first name once the trailing blank is cut and case is ignored. The
             // message quotes this second name, cut but in its own case.
             d.Indexes[2] = IndexOn("indedad ", {1});
             d.SecondaryIndexCount = 2;
         },
         VDB_INDEXEXISTS, "The secondary index 'indedad' already exists for the table 'BdPrueba'"},
        {"index with a hole",
         [](TTableDefinition& d) {
             d.Fields.push_back(Field(3, "Ciudad", TYPE_STRING, 10));
             // Field 3 exists, so the refusal is about its place: a 0 ends the list and no number
             // may follow it. Zeros at the end are fine, as {3, 2, 0, 0} in the next test makes an
             // index of two fields.
             d.Indexes[1] = IndexOn("IndHueco", {2, 0, 3});
             d.SecondaryIndexCount = 1;
         },
         VDB_INVALIDIDXDESC, "Invalid field number '3' specified in the index 'IndHueco' for the table 'BdPrueba'"},
        {"index on an unknown field",
         [](TTableDefinition& d) {
             d.Indexes[1] = IndexOn("IndNada", {9});
             d.SecondaryIndexCount = 1;
         },
         VDB_INVALIDIDXDESC, "Invalid field number '9'"},
        {"index on a BLOB",
         [](TTableDefinition& d) {
             d.Fields.push_back(Field(3, "Foto", TYPE_BLOB));
             d.Indexes[1] = IndexOn("IndFoto", {3});
             d.SecondaryIndexCount = 1;
         },
         VDB_SEARCHCOLREQD, "Invalid field 'Foto' specified for the index 'IndFoto' in the table 'BdPrueba'"},
        {"primary index on a BLOB",
         [](TTableDefinition& d) {
             d.Fields.push_back(Field(3, "Foto", TYPE_BLOB));
             // The primary index is not part of SecondaryIndexCount, so the count stays as it was,
             // and the error calls the nameless index 'Primary'.
             d.Indexes[0] = IndexOn("", {3});
         },
         VDB_SEARCHCOLREQD, "for the index 'Primary'"},
        {"text index on a memo",
         [](TTableDefinition& d) {
             d.Fields.push_back(Field(3, "Notas", TYPE_BLOB, 0, SUBTYPE_MEMO));
             // The text index has a slot of its own, outside the count, and takes a BLOB of the
             // memo subtype, while the two cases above refuse a BLOB as a key.
             d.Indexes[TextIndex].FieldNumbers[0] = 3;
             d.Indexes[TextIndex].FieldNumbers[1] = 1;
         },
         0, nullptr},
        {"text index on an integer", [](TTableDefinition& d) { d.Indexes[TextIndex].FieldNumbers[0] = 2; },
         VDB_SEARCHCOLREQD, "for the index 'Sys Text'"},
        // Keys: (1024 - 13) div 3 = 337 bytes on a 1024-byte page; a string of n has n + 2 key bytes.
        {"key of 337 bytes",
         [](TTableDefinition& d) {
             d.Fields[0].Size = 335;
             // Unique matters to the sum: an index that is not unique has four more bytes in its
             // key, so the same field would give 341 and be refused.
             d.Indexes[1] = IndexOn("IndNombre", {1}, true);
             d.SecondaryIndexCount = 1;
         },
         0, nullptr},
        {"key of 338 bytes",
         [](TTableDefinition& d) {
             d.Fields[0].Size = 336;
             d.Indexes[1] = IndexOn("IndNombre", {1}, true);
             d.SecondaryIndexCount = 1;
         },
         VDB_INVALIDKEY, "Invalid key size specified in the index 'IndNombre' for the table 'BdPrueba'"},
        {"key of 4106 bytes",
         [](TTableDefinition& d) {
             // The largest page, so that the page rule, (16384 - 13) div 3 = 5457, is out of the
             // way and the fixed limit on keys is what the case meets.
             d.IndexPageSize = 16384;
             d.Fields = ManyFields(7, TYPE_STRING, 512);
             // Seven strings give 7 x 514 = 3598 key bytes and this one 508, together 4106.
             d.Fields.push_back(Field(8, "Resto", TYPE_STRING, 506));
             d.Indexes[1] = IndexOn("IndTodo", {1, 2, 3, 4, 5, 6, 7, 8}, true);
             d.SecondaryIndexCount = 1;
         },
         0, nullptr},
        {"key of 4107 bytes",
         [](TTableDefinition& d) {
             d.IndexPageSize = 16384;
             d.Fields = ManyFields(7, TYPE_STRING, 512);
             d.Fields.push_back(Field(8, "Resto", TYPE_STRING, 507));
             d.Indexes[0] = IndexOn("", {1, 2, 3, 4, 5, 6, 7, 8});
         },
         VDB_INVALIDKEY, "in the index 'Primary'"},
        // Page and block sizes, rounded up to multiples of 8 first.
        {"index page of 1020", [](TTableDefinition& d) { d.IndexPageSize = 1020; }, 0, nullptr},
        {"index page of 1016", [](TTableDefinition& d) { d.IndexPageSize = 1016; }, VDB_INDEXLIMIT, nullptr},
        {"index page of 16384", [](TTableDefinition& d) { d.IndexPageSize = 16384; }, 0, nullptr},
        {"index page of 16385", [](TTableDefinition& d) { d.IndexPageSize = 16385; }, VDB_INDEXLIMIT, nullptr},
        {"BLOB block of 60", [](TTableDefinition& d) { d.BlobBlockSize = 60; }, 0, nullptr},
        {"BLOB block of 56", [](TTableDefinition& d) { d.BlobBlockSize = 56; }, VDB_BLOBLIMIT, nullptr},
        {"BLOB block of 65536", [](TTableDefinition& d) { d.BlobBlockSize = 65536; }, 0, nullptr},
        {"BLOB block of 65537", [](TTableDefinition& d) { d.BlobBlockSize = 65537; }, VDB_BLOBLIMIT, nullptr},
        // Passwords and locales.
        {"password of 128 characters",
         [](TTableDefinition& d) {
             d.Encrypted = true;
             d.Password = std::string(128, 'c');
         },
         0, nullptr},
        {"password of 129 characters",
         [](TTableDefinition& d) {
             d.Encrypted = true;
             d.Password = std::string(129, 'c');
         },
         VDB_INVALIDPASSWORD, "Password provided for the table 'BdPrueba' is invalid"},
        {"password of blanks",
         [](TTableDefinition& d) {
             d.Encrypted = true;
             d.Password = "    ";
         },
         VDB_INVALIDPASSWORD, nullptr},
        {"a locale this system lacks", [](TTableDefinition& d) { d.LocaleID = 0x7777; }, VDB_CANNOTLOADLDDRV,
         "The locale support for the table 'BdPrueba' is not available or installed"},
        {"French locale", [](TTableDefinition& d) { d.LocaleID = 0x040C; }, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TTableDefinition definition = SmallDefinition();
        c.Change(definition);
        // The table of an earlier accepted case is still in the directory; without this the next
        // creation would end in VDB_TABLEEXISTS.
        definition.Overwrite = true;
        std::string message;
        TErrorCode code = 0;
        try {
            CreateTable(*Directory, "BdPrueba", definition);
        } catch (const EVdbEngineError& error) {
            code = error.ErrorCode;
            message = error.what();
        }
        EXPECT_EQ(code, c.Error) << message;
        if (c.Message != nullptr) {
            EXPECT_NE(message.find(c.Message), std::string::npos) << message;
        }
        if (c.Error == 0) {
            // An accepted definition makes a table that opens again.
            Session.AddPassword(definition.Password);
            // Ends with this pass of the loop, so the table is not held open when the next case
            // overwrites it.
            TDataCursor cursor(*Directory);
            cursor.SetTableName("BdPrueba");
            cursor.OpenCursor();
            EXPECT_EQ(cursor.GetFieldCount(), static_cast<int32_t>(definition.Fields.size()));
        }
    }
}

// Hands in a definition that is untidy on purpose, then checks it twice: as creation completed it
// in the caller's memory, and as a second cursor reads it from the files.
TEST_F(Definitions, CreationCompletesTheDefinitionAndStoresIt) {
    TTableDefinition definition = SmallDefinition();
    definition.Fields[0].SetName("  Nombre  ");
    definition.Fields[1].Size = 20;
    definition.Fields.push_back(Field(3, "Ciudad", TYPE_STRING, 10));
    definition.Indexes[1] = IndexOn(" IndCiudad ", {3, 2, 0, 0});
    definition.SecondaryIndexCount = 1;
    definition.Description = std::string(150, 'd');
    definition.LastAutoIncValue = 41;
    // 2050 is not a multiple of 8; the next one is 257 x 8 = 2056. The BLOB block goes from 100 to
    // 104 in the same way.
    definition.IndexPageSize = 2050;
    definition.BlobBlockSize = 100;
    {
        // In a block of its own, so the exclusive cursor is gone before another one opens the
        // table.
        TDataCursor maker(*Directory);
        maker.SetTableName("BdPrueba");
        maker.Exclusive = true;
        maker.CreateTable(definition);
        EXPECT_FALSE(maker.IsOpen());
    }

    // Completed in the caller's memory (members of the packed descriptors are
    // copied out with + before a comparison binds them).
    EXPECT_EQ(definition.Fields[0].GetName(), "Nombre");
    EXPECT_EQ(+definition.Fields[1].Size, 0);
    EXPECT_EQ(+definition.Fields[0].Offset, 25);
    // Offset 47: the 20 characters of the first field and one byte more make 21, and one further
    // byte stands ahead of a field's value.
    EXPECT_EQ(+definition.Fields[1].Offset, 25 + 21 + 1);
    // This test describes no primary index, so creation supplies a unique one on the record ID:
    // four bytes and the one in front of them.
    EXPECT_EQ(+definition.Indexes[0].KeySize, 5);
    EXPECT_EQ(+definition.Indexes[0].FieldNumbers[0], RecordIDKeyField);
    EXPECT_EQ(+definition.Indexes[0].Unique, 1);
    EXPECT_EQ(definition.Indexes[1].GetName(), "IndCiudad");
    EXPECT_EQ(+definition.Indexes[1].FieldCount, 2);
    // 12 + 5 + 4 = 21. The last four are there because the index is not unique.
    EXPECT_EQ(+definition.Indexes[1].KeySize, (11 + 1) + (4 + 1) + 4);
    EXPECT_EQ(definition.Indexes[TextIndex].GetName(), "Sys Text");

    // And in the files.
    TDataCursor cursor(*Directory);
    cursor.SetTableName("BdPrueba");
    EXPECT_EQ(cursor.GetLastAutoIncValue(), 41);  // read from the closed table
    EXPECT_EQ(cursor.GetIndexPageSize(), 2056);
    EXPECT_EQ(cursor.GetBlobBlockSize(), 104);
    cursor.OpenCursor();
    EXPECT_EQ(cursor.Table()->GetDescription(), std::string(100, 'd'));
    const TIndexDesc& stored = cursor.Table()->GetIndexFile().GetIndexDescriptor(1);
    EXPECT_EQ(stored.GetName(), "IndCiudad");
    EXPECT_EQ(+stored.KeySize, +definition.Indexes[1].KeySize);
    EXPECT_EQ(cursor.Table()->GetRecordSize(), 64);  // 25 + 22 + 5 + 12
}

// Creation without Overwrite must fail before it touches a file, which is why the bytes are
// compared and not the error alone.
TEST_F(Definitions, AnExistingTableIsKeptUnlessOverwriteIsAsked) {
    CreateTable(*Directory, "BdPrueba");
    const auto data = ReadBytes(File("BdPrueba.dat"));
    const auto index = ReadBytes(File("BdPrueba.idx"));
    TTableDefinition other = SmallDefinition();
    // The BLOB field needs a third file, so the presence of BdPrueba.blb tells whether the new
    // definition took effect.
    other.Fields.push_back(Field(3, "Foto", TYPE_BLOB));
    EXPECT_EQ(ErrorCodeOf([&] { CreateTable(*Directory, "BdPrueba", other); }), VDB_TABLEEXISTS);
    EXPECT_EQ(ReadBytes(File("BdPrueba.dat")), data);
    EXPECT_EQ(ReadBytes(File("BdPrueba.idx")), index);
    EXPECT_FALSE(std::filesystem::exists(File("BdPrueba.blb")));
    other.Overwrite = true;
    CreateTable(*Directory, "BdPrueba", other);
    EXPECT_TRUE(std::filesystem::exists(File("BdPrueba.blb")));

    // Creation needs an exclusive, writable cursor.
    TDataCursor shared(*Directory);
    // Exclusive is not set yet, so the first attempt fails on that. Setting it afterwards brings
    // the next check, on ReadOnly, into reach.
    shared.SetTableName("BdOtra");
    TTableDefinition definition = SmallDefinition();
    EXPECT_EQ(ErrorCodeOf([&] { shared.CreateTable(definition); }), VDB_NEEDEXCLACCESS);
    shared.Exclusive = true;
    shared.ReadOnly = true;
    EXPECT_EQ(ErrorCodeOf([&] { shared.CreateTable(definition); }), VDB_OSEACCES);
    EXPECT_FALSE(std::filesystem::exists(File("BdOtra.dat")));
}

// Walks through the refusals: a name without files, a cursor that is itself open, and a closed
// cursor while another holds the table. The three errors differ, so a caller can tell the causes
// apart.
TEST_F(Definitions, DeletingAndRenamingAClosedTable) {
    CreateTable(*Directory, "BdPrueba");
    TDataCursor cursor(*Directory);
    cursor.SetTableName("BdNada");
    EXPECT_EQ(ErrorCodeOf([&] { cursor.DeleteTable(); }), VDB_OSENOENT);
    EXPECT_EQ(ErrorCodeOf([&] { cursor.RenameTable("BdOtra"); }), VDB_OSENOENT);
    cursor.SetTableName("BdPrueba");
    cursor.OpenCursor();
    EXPECT_EQ(ErrorCodeOf([&] { cursor.DeleteTable(); }), VDB_TABLEOPEN);
    EXPECT_EQ(ErrorCodeOf([&] { cursor.SetTableName("BdOtra"); }), VDB_TABLEOPEN);
    // Another cursor of the database holds it open.
    TDataCursor other(*Directory);
    other.SetTableName("BdPrueba");
    EXPECT_EQ(ErrorCodeOf([&] { other.DeleteTable(); }), VDB_OSEACCES);
    // Has to come before the rename, since the table may not be held open by another cursor while
    // its files are moved.
    cursor.CloseCursor(false);
    other.RenameTable("BdOtra");
    EXPECT_FALSE(std::filesystem::exists(File("BdPrueba.dat")));
    other.SetTableName("BdOtra");
    other.DeleteTable();
    EXPECT_FALSE(std::filesystem::exists(File("BdOtra.dat")));
    EXPECT_FALSE(std::filesystem::exists(File("BdOtra.idx")));
}

TEST_F(Definitions, AnEncryptedTableOpensOnlyWithItsPassword) {
    TTableDefinition definition = SmallDefinition();
    definition.Fields.push_back(Field(3, "Notas", TYPE_BLOB, 0, SUBTYPE_MEMO));
    definition.Indexes[1] = IndexOn("IndNombre", {1});
    definition.SecondaryIndexCount = 1;
    definition.Encrypted = true;
    definition.Password = "Secreto";
    CreateTable(*Directory, "BdClave", definition);
    // The creating session holds the password afterwards, so it could not show a refusal; the
    // cases below use new sessions.
    EXPECT_TRUE(Session.HasPassword("Secreto"));
    // The descriptors are not readable in the files.
    for (const char* file : {"BdClave.dat", "BdClave.idx"}) {
        const auto bytes = ReadBytes(File(file));
        // Built from iterators, so zero bytes in the file do not end the text and the search
        // covers the whole of it.
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.find("Nombre"), std::string::npos) << file;
        EXPECT_EQ(text.find("IndNombre"), std::string::npos) << file;
    }

    // The wrong password of the second case differs from the right one in the case of one letter:
    // passwords are compared exactly.
    struct Case {
        const char* What;
        std::vector<std::string> Passwords;  // what the handler adds, one per request
        TErrorCode Error;
    } cases[] = {
        {"no password, no handler", {}, VDB_NOTSUFFTABLERIGHTS},
        {"a wrong one, then none", {"secreto"}, VDB_NOTSUFFTABLERIGHTS},
        {"the right one on the second request", {"Otro", "Secreto"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TDataSession& other = *Engine->CreateSession();
        // Holds the passwords still to be offered. The session is given just its address, so it
        // must live until the open below is over.
        struct THandler {
            std::vector<std::string> Passwords;
            std::size_t Next = 0;
        } handler{c.Passwords};
        if (!c.Passwords.empty())
            other.SetPasswordHandler(&handler, [](void* context, TDataSession& session) {
                auto& h = *static_cast<THandler*>(context);
                // False gives up, and the open fails once the list is used up. True asks for
                // another try with the password just added: in the last case 'Otro' does not fit
                // and the second request brings 'Secreto'.
                if (h.Next == h.Passwords.size()) return false;
                session.AddPassword(h.Passwords[h.Next++]);
                return true;
            });
        TDataCursor cursor(*other.OpenDataDirectory("", Dir.Path));
        cursor.SetTableName("BdClave");
        EXPECT_EQ(ErrorCodeOf([&] { cursor.OpenCursor(); }), c.Error);
        if (c.Error == 0) {
            EXPECT_EQ(cursor.GetFieldCount(), 3);
            EXPECT_EQ(cursor.FieldDescs()[0].GetName(), "Nombre");
            EXPECT_EQ(cursor.Table()->GetIndexFile().GetIndexDescriptor(1).GetName(), "IndNombre");
            std::vector<uint8_t> header(TableHeaderSize);
            std::string password;
            cursor.GetDataHeader(header.data(), password);
            EXPECT_EQ(password, "Secreto");
        }
    }

    // Without its password the table cannot be deleted either.
    TDataSession& stranger = *Engine->CreateSession();
    TDataCursor cursor(*stranger.OpenDataDirectory("", Dir.Path));
    cursor.SetTableName("BdClave");
    EXPECT_EQ(ErrorCodeOf([&] { cursor.DeleteTable(); }), VDB_NOTSUFFTABLERIGHTS);
    EXPECT_TRUE(std::filesystem::exists(File("BdClave.dat")));
    EXPECT_TRUE(std::filesystem::exists(File("BdClave.blb")));
}

TEST_F(Definitions, TheDataHeaderOfAClosedTableIsCheckedBeforeItIsBelieved) {
    CreateTable(*Directory, "BdPrueba");
    const auto original = ReadBytes(File("BdPrueba.dat"));
    struct Case {
        const char* What;
        // Offset 8 holds the version: 7 counts as later and gets the same error as a foreign
        // signature, while 5 counts as older and has an error of its own.
        std::size_t Offset;
        uint8_t Value;
        TErrorCode Error;
    } cases[] = {
        {"as made", 0, original[0], 0},
        {"a later version", 8, 7, VDB_BADSIGNATURE},
        {"an older version", 8, 5, VDB_OLDVERSION},
        {"a foreign signature", 9, static_cast<uint8_t>(original[9] ^ 0xFF), VDB_BADSIGNATURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        auto bytes = original;
        // In the first case this puts back the byte already there. In the last, the exclusive or
        // with 0xFF has flipped its bits, so it differs from the original whatever that was.
        bytes[c.Offset] = c.Value;
        testing::WriteBytes(File("BdPrueba.dat"), bytes);
        TDataCursor cursor(*Directory);
        cursor.SetTableName("BdPrueba");
        std::vector<uint8_t> header(TableHeaderSize);
        std::string password;
        EXPECT_EQ(ErrorCodeOf([&] { cursor.GetDataHeader(header.data(), password); }), c.Error);
        if (c.Error == 0) {
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + TableHeaderSize), header);
        }
    }
}

TEST_F(Definitions, TheIndexPageSizeFollowsTheLongestKey) {
    // The page grows past key sizes of 256 and 512. A string of n gives n + 2 bytes, and four more
    // when the index is not unique: 254 unique and 250 not unique both make 256 and get 4096; 251
    // not unique makes 257 and gets 8192; 510 unique makes 512 and still gets 8192; 511 unique
    // makes 513 and gets 16384.
    struct Case {
        uint16_t StringSize;
        bool Unique;
        int32_t PageSize;
    } cases[] = {{254, true, 4096}, {250, false, 4096}, {251, false, 8192}, {510, true, 8192}, {511, true, 16384}};
    for (const Case& c : cases) {
        TTableDefinition definition = SmallDefinition();
        definition.Fields[0].Size = c.StringSize;
        definition.Indexes[1] = IndexOn("IndNombre", {1}, c.Unique);
        TDataCursor cursor(*Directory);
        EXPECT_EQ(cursor.ComputeIndexPageSize(definition.Fields.data(), 2, definition.Indexes.data(), 1), c.PageSize)
            << c.StringSize;
        EXPECT_EQ(+definition.Indexes[0].KeySize, 5);  // the default primary index completed
    }
}

// Creation refuses a computed field, but a cursor may be given one afterwards. It is placed behind
// the stored record, so the stored fields keep their offsets while the record buffer grows.
TEST_F(Definitions, InstalledFieldsMayBeComputedAndLieAfterTheStoredRecord) {
    CreateTable(*Directory, "BdPrueba");
    TDataCursor cursor(*Directory);
    cursor.SetTableName("BdPrueba");
    cursor.OpenCursor();
    const int32_t stored = cursor.GetRecordSize();
    std::vector<TFieldDesc> fields = {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Edad", TYPE_INTEGER),
                                      Field(3, "Doble", TYPE_INTEGER)};
    // The offsets of stored fields are given by hand and must match the table: 25, then 25 + 22 =
    // 47.
    fields[0].Offset = 25;
    fields[1].Offset = 47;
    fields[2].Computed = 1;
    cursor.InstallFieldDescs(3, fields.data());
    EXPECT_TRUE(cursor.HasComputedFields());
    // The offset was left unset and comes from the cursor. The second field ends at 52, but the
    // stored record is rounded up to 56, and the computed field starts there. Its five bytes are
    // added without rounding.
    EXPECT_EQ(+cursor.FieldDescs()[2].Offset, stored);
    EXPECT_EQ(cursor.GetRecordSize(), stored + 5);
    EXPECT_EQ(cursor.GetRecordBuffer().size(), static_cast<std::size_t>(stored + 5));
}

}  // namespace
}  // namespace vesora

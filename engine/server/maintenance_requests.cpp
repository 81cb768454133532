// The main port's table requests that work on a table's definition and its
// files: its header, size and text-index parameters, creating, altering,
// deleting and renaming it, verifying, repairing, upgrading, emptying,
// optimising and copying it, and adding and removing indexes. A named
// request sets the cursor's table from the request and takes the table
// exclusively for the work.
#include <array>
#include <optional>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/index_file.h"
#include "engine/server/data_server.h"
#include "engine/server/main_request_handlers.h"
#include "engine/server/request_support.h"
#include "engine/server/server_thread.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

// Clients from this version say whether they answer data-lost questions
// while an index is built.
constexpr int64_t ClientVersionIndexDataLost = 42500;
// The most stop words a request may carry.
constexpr int64_t MaxStopWords = 65536;

// Sets the cursor's table from the request for a named operation.
void NameCursor(TServerThread& thread, TDataCursor& cursor, const std::string& name) {
    CheckClientTableName(thread, name);
    if (cursor.IsOpen()) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    cursor.SetTableName(name);
    cursor.Exclusive = true;
    cursor.ReadOnly = false;
}

// The text-index parameters of a request: count (-1: the engine's default
// words), the words, the two sets as texts of their members.
void ReadTextIndexParams(TServerThread& thread, TTableDefinition& definition) {
    TFieldReader& request = thread.Request();
    const int32_t count = request.ReadInt32();
    if (count < -1) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    if (count >= 0) {
        CheckCount(thread, count, MaxStopWords);
        CheckRequestRoom(thread, count, 0);
        definition.StopWords.emplace();
        definition.StopWords->reserve(static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            definition.StopWords->push_back(request.ReadText());
    }
    definition.SpaceChars = TextToCharSet(request.ReadText());
    definition.IncludeChars = TextToCharSet(request.ReadText());
}

// Field count and descriptors, then the index list: H, H + 1 descriptors, the text index's.
void ReadStructure(TServerThread& thread, TTableDefinition& definition) {
    TFieldReader& request = thread.Request();
    const int32_t fieldCount = CheckCount(thread, request.ReadInt16(), MaxFieldCount - 1);
    CheckRequestRoom(thread, fieldCount, FieldDescSize);
    definition.Fields.resize(static_cast<std::size_t>(fieldCount));
    for (TFieldDesc& field : definition.Fields)
        request.ReadBlock(&field, FieldDescSize);
    const int32_t highest = request.ReadByte();
    if (highest > MaxSecondaryIndexes) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    definition.Indexes.fill(EmptyIndexDesc());
    for (int32_t n = 0; n <= highest; ++n)
        request.ReadBlock(&definition.Indexes[static_cast<std::size_t>(n)], IndexDescSize);
    request.ReadBlock(&definition.Indexes[TextIndex], IndexDescSize);
    definition.SecondaryIndexCount = highest;
}

// The table attributes of CREATETABLE and ALTERTABLE, from the locale to the
// text-index parameters.
void ReadTableAttributes(TServerThread& thread, TTableDefinition& definition) {
    TFieldReader& request = thread.Request();
    definition.LocaleID = request.ReadInt32();
    definition.UserMajorVersion = static_cast<uint16_t>(request.ReadInt16());
    definition.UserMinorVersion = static_cast<uint16_t>(request.ReadInt16());
    definition.Encrypted = request.ReadFlag();
    definition.Password = request.ReadText();
    definition.Description = request.ReadText();
    definition.IndexPageSize = request.ReadInt32();
    definition.BlobBlockSize = request.ReadInt32();
    definition.LastAutoIncValue = request.ReadInt32();
    ReadTextIndexParams(thread, definition);
}

void AddIndex(TServerThread& thread, bool primary) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    CheckCursorRight(thread, cursor, RightCreateTable);
    ApplyPosition(thread, cursor);
    TIndexDesc definition = EmptyIndexDesc();
    thread.Request().ReadBlock(&definition, IndexDescSize);
    TCursorCallbacks wanted{.Progress = thread.Request().ReadFlag(), .Clear = true};
    TIndexBuildOptions options;
    if (thread.ClientVersion() >= ClientVersionIndexDataLost) wanted.DataLost = thread.Request().ReadFlag();
    InstallCursorCallbacks(thread, cursor, wanted);
    if (primary)
        cursor.AddPrimaryIndex(definition, options);
    else
        cursor.AddSecondaryIndex(definition, options);
    WriteCursorState(thread, cursor);
}

}  // namespace

void GetDataHeaderRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadCursor(thread);
    const std::string name = thread.Request().ReadText();
    CheckCursorRight(thread, cursor, RightReadData);
    CheckClientTableName(thread, name);
    cursor.SetTableName(name);
    std::array<uint8_t, TableHeaderSize> header{};
    std::string password;
    cursor.GetDataHeader(header.data(), password);
    thread.Reply().WriteField(header.data(), TableHeaderSize);
    thread.Reply().WriteText(password);
}

void TableSizeRequest(TServerThread& thread) {
    const int64_t size = ReadOpenCursor(thread).GetTableSize();
    thread.Reply().WriteInt64(size);
}

void CreateTableRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadCursor(thread);
    CheckCursorRight(thread, cursor, RightCreateTable);
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    const bool temporary = request.ReadFlag();
    TTableDefinition definition;
    ReadTableAttributes(thread, definition);
    definition.Overwrite = request.ReadFlag();
    ReadStructure(thread, definition);
    NameCursor(thread, cursor, name);
    cursor.TemporaryTable = temporary;
    cursor.CreateTable(definition);
}

void AlterTableRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadCursor(thread);
    CheckCursorRight(thread, cursor, RightAlterTable);
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    TTableDefinition definition;
    ReadTableAttributes(thread, definition);
    const bool suppressBackups = request.ReadFlag();
    TCursorCallbacks wanted{.Progress = request.ReadFlag()};
    wanted.DataLost = request.ReadFlag();
    ReadStructure(thread, definition);
    NameCursor(thread, cursor, name);
    InstallCursorCallbacks(thread, cursor, wanted);
    // A client whose data-lost handler stopped the change knows it from its
    // own answer: the reply carries nothing.
    cursor.AlterTable(definition, suppressBackups);
}

// The client sends the flags as verify only, upgrade mode, step progress,
// log, force index rebuild.
void RepairTableRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadCursor(thread);
    CheckCursorRight(thread, cursor, RightMaintainTable);
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    TRepairOptions options;
    options.VerifyOnly = request.ReadFlag();
    options.UpgradeMode = request.ReadFlag();
    TCursorCallbacks wanted{.StepProgress = request.ReadFlag()};
    wanted.Log = request.ReadFlag();
    options.ForceIndexRebuild = request.ReadFlag();
    NameCursor(thread, cursor, name);
    InstallCursorCallbacks(thread, cursor, wanted);
    const bool sound = cursor.RepairTable(options);
    thread.Reply().WriteFlag(sound);
}

void UpgradeTableRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadCursor(thread);
    CheckCursorRight(thread, cursor, RightMaintainTable);
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    TCursorCallbacks wanted{.StepProgress = request.ReadFlag()};
    wanted.Log = request.ReadFlag();
    NameCursor(thread, cursor, name);
    InstallCursorCallbacks(thread, cursor, wanted);
    cursor.UpgradeTable();
}

void EmptyTableRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    CheckCursorRight(thread, cursor, RightDeleteData);
    cursor.EmptyTable();
    WriteCursorState(thread, cursor);
}

void OptimizeTableRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadCursor(thread);
    CheckCursorRight(thread, cursor, RightMaintainTable);
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    const std::string indexName = request.ReadText();
    const bool suppressBackups = request.ReadFlag();
    const TCursorCallbacks wanted{.Progress = request.ReadFlag()};
    NameCursor(thread, cursor, name);
    InstallCursorCallbacks(thread, cursor, wanted);
    // The reply carries no count of the records written.
    cursor.OptimizeTable(indexName, suppressBackups);
}

void CopyTableRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    CheckCursorRight(thread, cursor, RightCreateTable);
    TFieldReader& request = thread.Request();
    const std::string database = request.ReadText();
    const std::string newName = request.ReadText();
    const bool copyIndexes = request.ReadFlag();
    const TCursorCallbacks wanted{.Progress = request.ReadFlag(), .Clear = true};
    CheckClientTableName(thread, newName);
    // The copy lands in the named database: the user must be allowed to
    // create tables there too.
    CheckTargetDatabaseRight(thread, database, cursor.Directory, RightCreateTable);
    InstallCursorCallbacks(thread, cursor, wanted);
    cursor.CopyTable(database, newName, copyIndexes);
    WriteCursorState(thread, cursor);
}

void DeleteTableRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadCursor(thread);
    CheckCursorRight(thread, cursor, RightDropTable);
    NameCursor(thread, cursor, thread.Request().ReadText());
    cursor.DeleteTable();
}

void RenameTableRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadCursor(thread);
    CheckCursorRight(thread, cursor, RightRenameTable);
    const std::string name = thread.Request().ReadText();
    const std::string newName = thread.Request().ReadText();
    CheckClientTableName(thread, newName);
    NameCursor(thread, cursor, name);
    cursor.RenameTable(newName);
}

void AddPrimaryIndexRequest(TServerThread& thread) {
    AddIndex(thread, true);
}

void AddSecondaryIndexRequest(TServerThread& thread) {
    AddIndex(thread, false);
}

void DeleteIndexRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    CheckCursorRight(thread, cursor, RightDropTable);
    ApplyPosition(thread, cursor);
    cursor.DeleteIndex(thread.Request().ReadText());
    WriteCursorState(thread, cursor);
}

void DeleteAllIndexesRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    CheckCursorRight(thread, cursor, RightDropTable);
    ApplyPosition(thread, cursor);
    cursor.DeleteAllIndexes();
    WriteCursorState(thread, cursor);
}

void TextIndexParamsRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    const TLocaleStringList& words = cursor.GetStopWords();
    thread.Reply().WriteInt32(words.Count());
    for (int i = 0; i < words.Count(); ++i)
        thread.Reply().WriteText(words.Get(i));
    thread.Reply().WriteText(CharSetToText(cursor.GetSpaceChars()));
    thread.Reply().WriteText(CharSetToText(cursor.GetIncludeChars()));
}

}  // namespace vesora

// Replies a database server sends a remote cursor, made for the tests of the
// remote cursor and of remote statements: the headers are those of a real
// table made on disk, so the client reads what a server would read from its
// own files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "tests/engine/core/scripted_client.h"
#include "tests/engine/core/temp_dir.h"
#include "tests/engine/tables/table_fixture.h"

namespace vesora::testing {

inline std::string Byte(uint8_t value) { return std::string(1, static_cast<char>(value)); }

// What a server sends to open a cursor on "Clientes" of the given
// definition in natural order: the table's flags, its data header with the
// field descriptors, its index header with the index descriptors, then the
// cursor's state (no record) and the chosen index (2 bytes, the last value).
inline std::vector<std::string> OpenReplyOfTable(int32_t serverVersion, const TTableDefinition& definition) {
    TTempDir folder;
    TDataEngine engine;
    engine.StartEngine("vdb.lck");
    TDataDirectory& directory = *engine.CreateSession()->OpenDataDirectory("Local", folder.Path);
    CreateTable(directory, "Clientes", definition);
    TDataCursor cursor(directory);
    cursor.SetTableName("Clientes");
    cursor.OpenCursor();
    std::string data(TableHeaderSize, '\0');
    std::string index(TableHeaderSize, '\0');
    std::string password;
    cursor.GetDataHeader(reinterpret_cast<uint8_t*>(data.data()), password);
    cursor.GetIndexHeader(reinterpret_cast<uint8_t*>(index.data()));
    std::vector<std::string> values{Byte(0), Byte(0), data};
    if (serverVersion >= 41600) values.push_back("");
    for (const TFieldDesc& field : cursor.FieldDescs())
        values.emplace_back(reinterpret_cast<const char*>(&field), FieldDescSize);
    values.push_back(index);
    const TIndexFile& indexes = cursor.Table()->GetIndexFile();
    for (const int32_t n : {0, TextIndex}) {
        const TIndexDesc& descriptor = indexes.GetIndexDescriptor(n);
        values.emplace_back(reinterpret_cast<const char*>(&descriptor), IndexDescSize);
    }
    // The cursor's state: no current record, an empty table.
    for (const int32_t value : {0, 0, 0, 0, 0}) values.push_back(Bytes<int32_t>(value));
    values.push_back(Bytes<double>(693594.0 + 45000.0));
    values.push_back(Bytes<int32_t>(0));
    values.push_back(Bytes<int32_t>(0));
    values.push_back(Byte(1));
    values.push_back(Byte(1));
    values.push_back(Bytes<int16_t>(NoIndex));
    return values;
}

// The same for a table of two fields, a name and an age.
inline std::vector<std::string> OpenReplyOfSmallTable(int32_t serverVersion) {
    return OpenReplyOfTable(serverVersion, SmallDefinition());
}

// A cursor's state in natural order: record `record` of `count` current
// (its key the record number), neither at the beginning nor at the end.
inline std::vector<std::string> CursorState(int32_t record, int32_t count) {
    return {Bytes<int32_t>(record), Bytes<int32_t>(record), Bytes<int32_t>(count), Bytes<int32_t>(count),
            Bytes<int32_t>(0),      Bytes<double>(739000.0), Bytes<int32_t>(count), Bytes<int32_t>(record),
            Byte(0),                Byte(0)};
}

}  // namespace vesora::testing

// Tables made through a cursor, as table creation makes them, for the tests
// of the table layer (the open-table helpers come from the core's fixture).
#pragma once

#include <string>

#include "engine/tables/data_cursor.h"
#include "tests/engine/core/open_table_fixture.h"

namespace vesora::testing {

// Two fields, a name and an age, with the default primary index.
inline TTableDefinition SmallDefinition() {
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Edad", TYPE_INTEGER)};
    definition.IndexPageSize = 1024;
    return definition;
}

inline void CreateTable(TDataDirectory& directory, const std::string& name,
                        TTableDefinition definition = SmallDefinition(), bool temporary = false) {
    TDataCursor cursor(directory);
    cursor.SetTableName(name);
    cursor.Exclusive = true;
    cursor.TemporaryTable = temporary;
    cursor.CreateTable(definition);
}

}  // namespace vesora::testing

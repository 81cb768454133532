// The engine structure of a schema table: what the installer creates and what
// a fresh table of the data directory carries. Fields are numbered from 1 in
// declared order; the primary index lies on the table's key fields (the
// record number when it has none); every named index is case-insensitive and
// not unique. Tables of the data directory are enciphered with the table
// password, carry the system's locale and their expected user major version
// (minor 0), and keep BLOBs in blocks of 256 bytes.
#pragma once

#include <cstdint>
#include <string>

#include "data/initial_rows.h"
#include "data/schema.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

inline constexpr int32_t DataTableBlobBlockSize = 256;
inline constexpr int32_t DataTableIndexPageSize = 4096;
// The locale of a machine whose own is not in the engine's table: French.
inline constexpr int32_t FallbackLocaleId = 1036;

struct TStructureSettings {
    int32_t LocaleID = FallbackLocaleId;
    bool Encrypted = true;
    std::string Password;
};

// The system's locale as a Windows locale id: the collation locale of the
// process environment (LC_ALL, LC_COLLATE, LANG), FallbackLocaleId when the
// engine does not know it.
int32_t SystemLocaleId();

// The settings of the tables of a data directory: the system's locale, the
// table password.
TStructureSettings DataTableSettings();

// The definition CreateTable takes. Raises vesora::Exception when the
// schema names a key or index field the table does not have.
TTableDefinition MakeTableDefinition(const Schema::TTable& table, const TStructureSettings& settings);

// Creates the table in a directory of a session that holds the password
// (VDB_TABLEEXISTS when it is there already); it is left closed.
void CreateDataTable(TDataDirectory& directory, const Schema::TTable& table, const TStructureSettings& settings);

// Appends checked starting rows (InitialRows::Check) to their table in a
// directory of a session that holds the password, opening it exclusively;
// a field the rows leave out takes its default. Raises the engine's error
// when a row cannot be written.
void AppendInitialRows(TDataDirectory& directory, const TInitialRows& rows);

}  // namespace vesora

// The texts of the database errors the engine's datasets raise (through
// DatabaseError, after Format where they hold a "%s").
#pragma once

namespace vesora::dbconsts {

inline constexpr const char* SHandleError = "Error creating table handle";
inline constexpr const char* SNoSQLStatement = "No SQL statement available";
inline constexpr const char* SNotEditingTable = "Table is not in edit or insert mode";
inline constexpr const char* SNotIndexField = "Field '%s' is not in the current index";
inline constexpr const char* SIndexFieldMissing = "Cannot access index field '%s'";
inline constexpr const char* STooManyLocateFields = "Too many fields for locate";
inline constexpr const char* SNoTableName = "Missing table name";
inline constexpr const char* SOnePrimaryIndex = "Only one primary index allowed per table";
inline constexpr const char* SOpenDatabase = "Cannot perform this operation on an open database";
inline constexpr const char* SOperationNotSupported = "Operation not supported by this dataset";
inline constexpr const char* SRecordChangedByOther = "Record not found or changed by another user";

}  // namespace vesora::dbconsts

// The twenty kinds of SQL statement and what each asks of a server session's
// user. The kind numbers travel in the prepare reply of a remote statement and
// must never change.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesora {

enum TStatementType : uint8_t {
    stNone = 0,
    stSelect = 1,
    stInsert = 2,
    stUpdate = 3,
    stDelete = 4,
    stCreateTable = 5,
    stAlterTable = 6,
    stEmptyTable = 7,
    stOptimizeTable = 8,
    stExportTable = 9,
    stImportTable = 10,
    stVerifyTable = 11,
    stRepairTable = 12,
    stUpgradeTable = 13,
    stDropTable = 14,
    stRenameTable = 15,
    stCreateIndex = 16,
    stDropIndex = 17,
    stStartTransaction = 18,
    stRollback = 19,
    stCommit = 20,
};

// User rights a server session checks before a statement runs.
inline constexpr uint32_t RightRead = 0;
inline constexpr uint32_t RightInsert = 1;
inline constexpr uint32_t RightUpdate = 2;
inline constexpr uint32_t RightDelete = 3;
inline constexpr uint32_t RightCreate = 4;
inline constexpr uint32_t RightAlter = 5;
inline constexpr uint32_t RightDrop = 6;
inline constexpr uint32_t RightRename = 7;
inline constexpr uint32_t RightMaintain = 8;
// The transaction statements need no right.
inline constexpr uint32_t NoRightNeeded = 0xFFFFFFFF;

// The right a kind needs; NoRightNeeded for the transaction statements and
// for any number that is not a kind.
uint32_t StatementRight(uint8_t kind);
// The statement's words as a head would read them ("CREATE TABLE",
// "START TRANSACTION"); empty for any number that is not a kind.
std::string_view StatementKindName(uint8_t kind);

}  // namespace vesora

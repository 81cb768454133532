// The kinds' names and rights, as one table.
#include "engine/sql/statement_kinds.h"

#include <array>

namespace vesora {

namespace {

struct TKindEntry {
    std::string_view Name;
    uint32_t Right;
};

// The row position is the kind number, so the rows must keep the order of TStatementType, the
// empty stNone row first: kind 5 reads "CREATE TABLE" and RightCreate. A size larger than the rows
// written would fill the rest with an empty name and right 0, which is RightRead and not
// NoRightNeeded.
constexpr std::array<TKindEntry, 21> Kinds = {{
    {"", NoRightNeeded},
    {"SELECT", RightRead},
    {"INSERT", RightInsert},
    {"UPDATE", RightUpdate},
    {"DELETE", RightDelete},
    {"CREATE TABLE", RightCreate},
    {"ALTER TABLE", RightAlter},
    {"EMPTY TABLE", RightDelete},
    {"OPTIMIZE TABLE", RightMaintain},
    {"EXPORT TABLE", RightRead},
    {"IMPORT TABLE", RightInsert},
    {"VERIFY TABLE", RightMaintain},
    {"REPAIR TABLE", RightMaintain},
    {"UPGRADE TABLE", RightMaintain},
    {"DROP TABLE", RightDrop},
    {"RENAME TABLE", RightRename},
    {"CREATE INDEX", RightCreate},
    {"DROP INDEX", RightDrop},
    {"START TRANSACTION", NoRightNeeded},
    {"ROLLBACK", NoRightNeeded},
    {"COMMIT", NoRightNeeded},
}};

}  // namespace

// Kinds 0 to 20 index the table; 21 and above skip it.
uint32_t StatementRight(uint8_t kind) {
    return kind < Kinds.size() ? Kinds[kind].Right : NoRightNeeded;
}

std::string_view StatementKindName(uint8_t kind) {
    return kind < Kinds.size() ? Kinds[kind].Name : std::string_view();
}

}  // namespace vesora

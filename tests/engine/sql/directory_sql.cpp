#include "directory_sql.h"

#include <memory>

#include "engine/sql/query_statement.h"

namespace vesora::testing {

int32_t RunDirectorySql(TDataDirectory& directory, const std::string& sql) {
    auto statement = std::make_unique<TQueryStatement>(directory);
    statement->PrepareStmt(sql, 1, 1);
    statement->ExecuteStmt({}, {});
    return statement->RowsAffected();
}

}  // namespace vesora::testing

// What the SQL layer lends the expression evaluator: IN (SELECT ...)
// answered by the sub-query, LASTAUTOINC and IDENT_CURRENT by the tables the
// statement opened for them, and the table name of a column of a statement's
// source table. Installed once, when the first statement is made; the table
// layer's full-text routines stay as they are.
#include "engine/sql/sql_services.h"

#include <mutex>

#include "engine/sql/data_query.h"
#include "engine/expression/expression_values.h"
#include "engine/expression/table_services.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

bool SubQueryContains(TExpToken& predicate, const TEvaluationContext& context) {
    TExpToken* column = predicate.GetArgument(1);
    if (column == nullptr || column->Query == nullptr)
        vdblb::RaiseEvaluationError("Sub-queries cannot be evaluated here");
    return static_cast<TDataQuery*>(column->Query)->EvaluateInSubQuery(predicate, context);
}

int32_t LastAutoIncValue(const TExpToken& call) {
    auto* table = static_cast<TSourceTable*>(call.SourceTable);
    if (table == nullptr || table->Cursor == nullptr)
        vdblb::RaiseEvaluationError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
    return table->Cursor->GetLastAutoIncValue();
}

std::string ColumnTableName(const TExpToken& column) {
    if (column.SourceTable != nullptr) return static_cast<const TSourceTable*>(column.SourceTable)->TableName;
    return {};
}

}  // namespace

void InstallSqlExpressionServices() {
    static std::once_flag once;
    std::call_once(once, [] {
        TExpressionTableServices services = vdblb::ExpressionTableServices();
        services.SubQueryContains = &SubQueryContains;
        services.LastAutoIncValue = &LastAutoIncValue;
        services.ColumnTableName = &ColumnTableName;
        vdblb::SetExpressionTableServices(services);
    });
}

}  // namespace vesora

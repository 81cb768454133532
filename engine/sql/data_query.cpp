// Freeing a query tree without recursion over its nested queries, and the
// steps of preparation and execution that other parts of the engine fill.
#include "engine/sql/data_query.h"

#include "engine/sql/query_statement.h"

namespace vesora {

// A query's own items go first (a source table after its joins), then its
// nested queries. The nested ones are taken from each query before it is
// freed and freed from this loop, so a chain of sub-queries of any length
// goes without recursion.
TDataQuery::~TDataQuery() {
    JoinExpressions.clear();
    ResultFields.clear();
    AggregateFields.clear();
    WhereExpression.reset();
    GroupByFields.clear();
    HavingExpression.reset();
    OrderByFields.clear();
    UpdateFields.clear();
    UpdateValues.clear();
    FunctionTables.clear();
    // A join's filter lives in its target's cursor: off before any table goes.
    DropJoinFilters();
    SourceTables.clear();
    ReleaseResult();

    std::vector<std::unique_ptr<TDataQuery>> pending;
    const auto takeNested = [&pending](TDataQuery& query) {
        for (auto& nested : query.SubQueries)
            pending.push_back(std::move(nested));
        for (auto& nested : query.SetQueries)
            pending.push_back(std::move(nested));
        query.SubQueries.clear();
        query.SetQueries.clear();
    };
    takeNested(*this);
    while (!pending.empty()) {
        std::unique_ptr<TDataQuery> query = std::move(pending.back());
        pending.pop_back();
        takeNested(*query);
    }
}

void TDataQuery::AddPlanLine(std::string_view text) {
    Owner.AddPlanLine(text);
}

void TDataQuery::RaiseExecutionError(const std::string& message) const {
    Owner.RaiseExecutionError(message);
}

}  // namespace vesora

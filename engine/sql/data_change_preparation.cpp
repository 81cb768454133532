// The column lists and values of INSERT and UPDATE, bound and checked when
// the statement is prepared. Until they are, preparing an INSERT or UPDATE
// stops here with the execution error naming the step; its tables are closed
// again as for any failed preparation.
#include "engine/sql/data_query.h"

namespace vesora {

void TDataQuery::ResolveTargetColumns(bool starAllowed) {
    (void)starAllowed;
    RaiseExecutionError("Preparation of INSERT and UPDATE column lists is not available");
}

void TDataQuery::CheckValues() {
    RaiseExecutionError("Preparation of INSERT and UPDATE values is not available");
}

void TDataQuery::BuildInsertSelectValues() {
    RaiseExecutionError("Preparation of INSERT ... SELECT values is not available");
}

}  // namespace vesora

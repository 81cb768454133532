// The field and index descriptors that CREATE TABLE, ALTER TABLE and CREATE
// INDEX build when they are prepared. Until they are, preparing one of them
// stops with the execution error naming the step.
#include "engine/sql/data_query.h"
#include "engine/sql/statement_kinds.h"

namespace vesora {

void TDataQuery::BuildDefinitionDescriptors() {
    RaiseExecutionError("Preparation of " + std::string(StatementKindName(StatementType)) +
                        " definitions is not available");
}

}  // namespace vesora

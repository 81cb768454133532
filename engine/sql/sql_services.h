// The SQL layer's routines for the expression evaluator (see
// engine/expression/table_services.h).
#pragma once

namespace vesora {

// Installs them once; later calls do nothing.
void InstallSqlExpressionServices();

}  // namespace vesora

// The routines the table and SQL layers lend the evaluator.
#include "engine/expression/table_services.h"

namespace vesora::vdblb {

namespace {

TExpressionTableServices& Services() {
    static TExpressionTableServices services;
    return services;
}

}  // namespace

void SetExpressionTableServices(const TExpressionTableServices& services) { Services() = services; }

const TExpressionTableServices& ExpressionTableServices() { return Services(); }

}  // namespace vesora::vdblb

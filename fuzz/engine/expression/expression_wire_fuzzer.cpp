// The expression tree reader over arbitrary blocks (see expression_wire_harness.h).
#include "tests/engine/expression/expression_wire_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesora::testing::RunExpressionWireInput(data, size);
    return 0;
}

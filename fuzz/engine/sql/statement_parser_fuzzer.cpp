// SQL statement texts made of arbitrary bytes (see statement_fuzz_harness.h).
#include "tests/engine/sql/statement_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesora::testing::RunStatementInput(data, size);
    return 0;
}

// Index pages and index files made of arbitrary bytes (see index_harness.h).
#include "tests/engine/core/index_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesora::testing::RunIndexInput(data, size);
    return 0;
}

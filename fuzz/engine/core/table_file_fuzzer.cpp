// Data, BLOB and lock files made of arbitrary bytes (see table_file_harness.h).
#include "tests/engine/core/table_file_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesora::testing::RunTableFileInput(data, size);
    return 0;
}

// BLOB chains over arbitrary blocks (see table_file_harness.h).
#include "tests/engine/core/table_file_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesora::testing::RunBlobChainInput(data, size);
    return 0;
}

// The parameter block reader over arbitrary bodies (see server_fuzz_harness.h).
#include "tests/engine/server/server_fuzz_harness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vesora::testing::SeedCorpusOfCommandLine(*argc, *argv, vesora::testing::ParameterBlockSeeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesora::testing::RunParameterBlockInput(data, size);
    return 0;
}

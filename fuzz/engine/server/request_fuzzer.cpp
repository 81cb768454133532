// Runs of main-port requests on a logged-in session (see server_fuzz_harness.h).
#include "tests/engine/server/server_fuzz_harness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vesora::testing::SeedCorpusOfCommandLine(*argc, *argv, vesora::testing::RequestSeeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesora::testing::TFuzzServer::Instance().Run(vesora::testing::ParseRequestInput(data, size));
    return 0;
}

// Replays the server fuzzers' seeds and the inputs they kept
// (data/fuzz/<fuzzer>/), each once; the sanitizer build turns any fault they
// found back into a failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/server/server_fuzz_harness.h"
#include "tests/support/test_data_dir.h"

namespace vesora::testing {
namespace {

using TSeeds = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// The seeds, then every kept input of the fuzzer.
template <typename Run>
void Replay(const std::string& fuzzer, const TSeeds& seeds, Run run) {
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name);
        run(bytes.data(), bytes.size());
    }
    const std::filesystem::path folder = std::filesystem::path(TestDataDir()) / "fuzz" / fuzzer;
    if (!std::filesystem::is_directory(folder)) return;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::vector<uint8_t> bytes = ReadBytes(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        run(bytes.data(), bytes.size());
    }
}

TEST(FuzzReplay, ParameterBlocks) { Replay("parameter_block", ParameterBlockSeeds(), RunParameterBlockInput); }

TEST(FuzzReplay, Requests) {
    TFuzzServer server;
    Replay("server_requests", RequestSeeds(),
           [&](const uint8_t* data, std::size_t size) { server.Run(ParseRequestInput(data, size)); });
}

}  // namespace
}  // namespace vesora::testing

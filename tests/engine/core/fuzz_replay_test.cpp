// Replays the inputs the table-file fuzzers kept (data/fuzz/<fuzzer>/), each
// once; the sanitizer build turns any fault they found back into a failure.
#include <filesystem>
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "index_harness.h"
#include "table_file_harness.h"
#include "tests/support/test_data_dir.h"

namespace vesora {
namespace {

// Runs every kept input of the fuzzer; the number run.
template <typename Run>
int ReplayInputs(const std::string& fuzzer, Run run) {
    const std::filesystem::path folder = std::filesystem::path(TestDataDir()) / "fuzz" / fuzzer;
    int count = 0;
    if (!std::filesystem::is_directory(folder)) return count;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::vector<uint8_t> bytes = testing::ReadBytes(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        run(bytes.data(), bytes.size());
        ++count;
    }
    return count;
}

TEST(FuzzReplay, TableFiles) { ReplayInputs("table_files", testing::RunTableFileInput); }

TEST(FuzzReplay, BlobChains) { ReplayInputs("blob_chains", testing::RunBlobChainInput); }

TEST(FuzzReplay, IndexFiles) { ReplayInputs("index_files", testing::RunIndexInput); }

}  // namespace
}  // namespace vesora

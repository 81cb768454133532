// Replays the inputs the index-file fuzzer kept (data/fuzz/index_files/),
// each once; the sanitizer build turns any fault they found back into a failure.
#include <filesystem>
#include <gtest/gtest.h>

#include "index_harness.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/support/test_data_dir.h"

namespace vesora {
namespace {

TEST(FuzzReplay, IndexFiles) {
    const std::filesystem::path folder = std::filesystem::path(TestDataDir()) / "fuzz" / "index_files";
    if (!std::filesystem::is_directory(folder)) return;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::vector<uint8_t> bytes = testing::ReadBytes(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        testing::RunIndexInput(bytes.data(), bytes.size());
    }
}

}  // namespace
}  // namespace vesora

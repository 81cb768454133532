// Replays the statement texts the statement parser's fuzzer kept
// (data/fuzz/sql_statements/), each once; the sanitizer build turns any fault
// they found back into a failure.
#include <gtest/gtest.h>
#include <filesystem>

#include "statement_fuzz_harness.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/support/test_data_dir.h"

namespace vesora {
namespace {

TEST(FuzzReplay, SqlStatements) {
    const std::filesystem::path folder = std::filesystem::path(TestDataDir()) / "fuzz" / "sql_statements";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::vector<uint8_t> bytes = testing::ReadBytes(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        testing::RunStatementInput(bytes.data(), bytes.size());
    }
}

}  // namespace
}  // namespace vesora

// Permissions do not bind the superuser: a test that checks what a folder
// the user cannot write does runs itself again, alone, in a child process
// as the unprivileged user "nobody" when it finds itself running as root.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

namespace vesora::testing {

// The exit status of the running test run alone in a child process as
// "nobody"; nullopt when the child could not become that user or start (a
// test binary in a folder nobody may enter).
inline std::optional<int> RunTestAsNobody() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        const uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(126);
        ::execl("/proc/self/exe", "test_as_nobody", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return std::nullopt;
    if (WIFEXITED(status) && WEXITSTATUS(status) >= 126) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace vesora::testing

// Put first in a test that needs an unprivileged user: as root, the test's
// outcome is that of its run as "nobody" (skipped when that run cannot start).
#define VESORA_RUN_UNPRIVILEGED()                                                                     \
    do {                                                                                              \
        if (::geteuid() == 0) {                                                                       \
            const auto status = ::vesora::testing::RunTestAsNobody();                                 \
            if (!status) GTEST_SKIP() << "permissions do not bind the superuser and no run as nobody"; \
            EXPECT_EQ(*status, 0) << "the run as the unprivileged user failed";                       \
            return;                                                                                   \
        }                                                                                             \
    } while (false)

// The commands behind power requests: a forced one passes the inhibitors by
// and never skips the orderly stop; a log-off needs its session or user.
#include <gtest/gtest.h>

#include "platform/os/power.h"

namespace vesora::os {
namespace {

TEST(PowerCommand, EachRequestRunsItsCommand) {
    struct Case {
        TPowerAction action;
        bool force;
        const char* session;
        const char* user;
        std::vector<std::string> expected;  // program first; empty: no command
    } cases[] = {
        {TPowerAction::Shutdown, false, "4", "ana", {"systemctl", "poweroff"}},
        {TPowerAction::PowerOff, true, "4", "ana", {"systemctl", "poweroff", "--ignore-inhibitors"}},
        {TPowerAction::Restart, false, nullptr, nullptr, {"systemctl", "reboot"}},
        {TPowerAction::Restart, true, nullptr, nullptr, {"systemctl", "reboot", "--ignore-inhibitors"}},
        {TPowerAction::LogOff, true, "4", "ana", {"loginctl", "terminate-session", "4"}},
        {TPowerAction::LogOff, false, "", "ana", {"loginctl", "terminate-user", "ana"}},
        {TPowerAction::LogOff, true, nullptr, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.action) << (c.force ? " forced" : ""));
        const auto command = PowerCommand(c.action, c.force, c.session, c.user);
        if (c.expected.empty()) {
            EXPECT_FALSE(command);
            continue;
        }
        ASSERT_TRUE(command);
        std::vector<std::string> line{command->Program};
        line.insert(line.end(), command->Arguments.begin(), command->Arguments.end());
        EXPECT_EQ(line, c.expected) << "a forced request never skips the orderly stop (--force)";
    }
}

}  // namespace
}  // namespace vesora::os

// The controls' tests show and read dates day first with a 24-hour clock,
// whatever the locale of the machine that runs them.
#include <gtest/gtest.h>

#include "foundation/date_formats.h"

namespace vesora {
namespace {

class DayFirstDates final : public ::testing::Environment {
    void SetUp() override { UtilSistema::SetupDateFormats("dd/MM/yyyy", "HH:mm"); }
};

[[maybe_unused]] ::testing::Environment* const kDayFirstDates =
    ::testing::AddGlobalTestEnvironment(new DayFirstDates);

}  // namespace
}  // namespace vesora

// The dialogs' tests read the shipped translation table through the engine's
// default session: the engine components run for the whole binary.
#include "tests/support/french_forms.h"

namespace vesora {
namespace {

[[maybe_unused]] ::testing::Environment* const engineComponents =
    ::testing::AddGlobalTestEnvironment(new testing::TEngineComponentsEnvironment);

}  // namespace
}  // namespace vesora

// The shell's windows are translated as they are created: their tests run
// with the translation table the build ships, read through the engine's
// default session.
#include "tests/support/french_forms.h"

namespace vesora {
namespace {

class TShippedTexts : public testing::TEngineComponentsEnvironment {
public:
    void SetUp() override {
        TEngineComponentsEnvironment::SetUp();
        TranslationTable().Adopt(testing::ShippedTranslationTable());
    }
};

[[maybe_unused]] ::testing::Environment* const shippedTexts =
    ::testing::AddGlobalTestEnvironment(new TShippedTexts);

}  // namespace
}  // namespace vesora

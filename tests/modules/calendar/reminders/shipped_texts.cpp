// The alarm dialogs are translated as they are created: their tests run with
// the French texts the translation table is made from, and the program's
// boxes show through the scripted dialog service. The engine's components
// are left to each test, which starts them with its data module.
#include <gtest/gtest.h>

#include "foundation/forms/service_boxes.h"
#include "foundation/translation.h"

namespace vesora {
namespace {

class TShippedTexts : public ::testing::Environment {
public:
    void SetUp() override {
        TranslationTable().Adopt(MakeTranslationTable(ReadTranslationSource(VESORA_FRENCH_TEXTS)));
        Avisos::InstallBoxes(&ServiceBoxes());
    }
    void TearDown() override {
        Avisos::InstallBoxes(nullptr);
        TranslationTable().Use(nullptr);
    }
};

[[maybe_unused]] ::testing::Environment* const shippedTexts =
    ::testing::AddGlobalTestEnvironment(new TShippedTexts);

}  // namespace
}  // namespace vesora

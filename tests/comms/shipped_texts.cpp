// The windows translated as they are created read the French texts the
// program's translation table is made from, in every test of this folder.
#include <gtest/gtest.h>

#include "foundation/translation.h"

namespace vesora {
namespace {

class TShippedTexts : public ::testing::Environment {
public:
    void SetUp() override {
        TranslationTable().Adopt(MakeTranslationTable(ReadTranslationSource(VESORA_FRENCH_TEXTS)));
    }
    void TearDown() override { TranslationTable().Use(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const shippedTexts =
    ::testing::AddGlobalTestEnvironment(new TShippedTexts);

}  // namespace
}  // namespace vesora

// For the tests of forms: the translation table the build ships, opened
// through the engine's default session.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/components/component_layer.h"
#include "foundation/translation.h"
#include "foundation/translation_file.h"

namespace vesora::testing {

// The engine components for a whole test binary (the shipped table is read
// through their default session); the translation table is let go first.
class TEngineComponentsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { vdbtb::StartComponentLayer(); }
    void TearDown() override {
        TranslationTable().Use(nullptr);
        vdbtb::StopComponentLayer();
    }
};

// The shipped translation table, open.
inline std::unique_ptr<TDataSet> ShippedTranslationTable() {
    auto table = std::make_unique<TTranslationFileTable>(VESORA_TRANSLATION_TABLE);
    table->Open();
    return table;
}

}  // namespace vesora::testing

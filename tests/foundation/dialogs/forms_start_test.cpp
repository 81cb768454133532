// The start of the foundation's user-interface units opens the translation
// table beside the program file, or fails with the engine's error and sets
// nothing up.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/core/engine_error.h"
#include "foundation/folders.h"
#include "foundation/forms/forms_start.h"
#include "foundation/forms/service_boxes.h"
#include "foundation/message_boxes.h"
#include "foundation/translation.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/support/french_forms.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;

// The shipped table's files copied beside this test program under its name,
// removed afterwards.
class TTableBesideProgram {
public:
    TTableBesideProgram() {
        const fs::path shipped(VESORA_TRANSLATION_TABLE);
        for (const char* extension : {".dat", ".idx", ".blb"}) {
            const fs::path to = fs::path(TranslationTablePath()).replace_extension(extension);
            fs::copy_file(fs::path(shipped).replace_extension(extension), to, fs::copy_options::overwrite_existing);
            copies_.push_back(to);
        }
    }
    ~TTableBesideProgram() {
        std::error_code ignored;
        for (const fs::path& copy : copies_) fs::remove(copy, ignored);
    }

private:
    std::vector<fs::path> copies_;
};

using FormsStart = ui::testing::UiTest;

TEST_F(FormsStart, OpensTheTableBesideTheProgramAndClosesItAtTheEnd) {
    EXPECT_EQ(fs::path(TranslationTablePath()).filename(), UtilSistema::GetProgramFileName(false) + "_fra.dat");
    TTableBesideProgram table;
    StartFormsUnits();
    TDataSet* texts = TranslationTable().DataSet();
    ASSERT_NE(texts, nullptr);
    EXPECT_TRUE(texts->Active());
    EXPECT_EQ(texts->RecordCount(), int(ReadTranslationSource(VESORA_FRENCH_TEXTS).size()));
    EndFormsUnits();
    EXPECT_EQ(TranslationTable().DataSet(), nullptr);
}

TEST_F(FormsStart, FailsWithTheEnginesErrorWhenTheTableIsMissing) {
    ASSERT_FALSE(fs::exists(TranslationTablePath()));
    EXPECT_THROW(StartFormsUnits(), EVdbEngineError);
    EXPECT_EQ(TranslationTable().DataSet(), nullptr);
    EXPECT_NE(&Avisos::CurrentBoxes(), static_cast<Avisos::TMessageBoxes*>(&ServiceBoxes()))
        << "nothing is set up after a failed start";
}

}  // namespace
}  // namespace vesora

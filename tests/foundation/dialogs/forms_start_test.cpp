// The start of the foundation's user-interface units opens the translation
// table beside the program file, or fails with the engine's error and sets
// nothing up. The table opens from a folder the user cannot write.
#include <gtest/gtest.h>

#include <QPushButton>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/engine_error.h"
#include "foundation/dialogs/access_dialogs.h"
#include "foundation/folders.h"
#include "foundation/forms/forms_start.h"
#include "foundation/forms/service_boxes.h"
#include "foundation/message_boxes.h"
#include "foundation/translation.h"
#include "foundation/translation_file.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/foundation/temp_folder.h"
#include "tests/support/french_forms.h"
#include "tests/support/unprivileged_run.h"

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

// The names in a folder with the bytes of each file.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] = testing::ReadFile(entry.path().string());
    return contents;
}

using FormsStart = ui::testing::UiTest;

// An installed program's folder cannot be written, and its files may not be
// writable either: the table opens from there, translates a form and leaves
// the folder as it found it.
TEST_F(FormsStart, TheTableOpensFromAReadOnlyFolderAndLeavesNothingThere) {
    VESORA_RUN_UNPRIVILEGED();
    for (const fs::perms files : {fs::perms(0644), fs::perms(0444)}) {
        SCOPED_TRACE(static_cast<int>(files));
        testing::TTempFolder folder;
        const fs::path shipped(VESORA_TRANSLATION_TABLE);
        for (const char* extension : {".dat", ".idx", ".blb"}) {
            const fs::path copy = fs::path(folder / "vesora_fra").replace_extension(extension);
            fs::copy_file(fs::path(shipped).replace_extension(extension), copy);
            fs::permissions(copy, files);
        }
        fs::permissions(folder.Path(), fs::perms(0555));
        // Writable again at the end, whatever happens, so that it can be removed.
        const std::unique_ptr<const std::string, void (*)(const std::string*)> writableAgain(
            &folder.Path(), [](const std::string* path) { fs::permissions(*path, fs::perms(0755)); });
        const auto before = Contents(folder.Path());
        {
            TTranslationFileTable texts(folder / "vesora_fra.dat");
            texts.Open();
            TranslationTable().Use(&texts);
            TFormPassword form;
            form.FinishCreation();
            TranslationTable().Use(nullptr);
            EXPECT_TRUE(form.fTraducido);
            EXPECT_EQ(form.BtnAceptar->text(), QStringLiteral("&Valider"));
        }
        EXPECT_EQ(Contents(folder.Path()), before);
    }
}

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

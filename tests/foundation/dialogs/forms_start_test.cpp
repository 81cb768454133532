// The start of the foundation's user-interface units opens the translation
// table beside the program file, or fails with the engine's error and sets
// nothing up. The table opens from a folder the user cannot write.
#include <gtest/gtest.h>

#include <QPushButton>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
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

// Permissions do not bind the superuser: for it, the test runs alone again
// in a child process as the unprivileged user "nobody". The child's exit
// status, or nullopt when the child could not become that user or start.
std::optional<int> RunAsNobody() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        const uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(126);
        ::execl("/proc/self/exe", "forms_start_as_nobody", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return std::nullopt;
    if (WIFEXITED(status) && WEXITSTATUS(status) >= 126) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

using FormsStart = ui::testing::UiTest;

// An installed program's folder cannot be written, and its files may not be
// writable either: the table opens from there, translates a form and leaves
// the folder as it found it.
TEST_F(FormsStart, TheTableOpensFromAReadOnlyFolderAndLeavesNothingThere) {
    if (::geteuid() == 0) {
        const auto status = RunAsNobody();
        if (!status) GTEST_SKIP() << "permissions do not bind the superuser and no unprivileged run was possible";
        EXPECT_EQ(*status, 0) << "the run as an unprivileged user failed";
        return;
    }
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
        fs::permissions(folder.Path(), fs::perms(0755));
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

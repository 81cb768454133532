// The progress form of the structure upgrade as the user meets it: its texts
// by mode, a close refused while it works, the hourglass while it shows; an
// upgrade of an older data directory under the program's own services; and
// the progress window of a bulk deletion of records.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "data/forms/structure_form.h"
#include "engine/components/component_globals.h"
#include "engine/components/component_layer.h"
#include "engine/components/session_component.h"
#include "foundation/cursor_stack.h"
#include "foundation/dialogs/progress_window.h"
#include "platform/ui/testing/ui_test.h"
#include "shell/install/installer.h"
#include "tests/data/older_versions.h"
#include "tests/foundation/temp_folder.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;

// No state of its own; it names the suite on top of the widget fixture.
class TStructureForm : public ui::testing::UiTest {};

TEST_F(TStructureForm, ShowsItsModeAndRefusesToCloseWhileItWorks) {
    struct TCase {
        int Mode;
        const char* Caption;
    };
    for (const TCase c : {TCase{0, "Vesora, en changeant la version interne des données"},
                          TCase{1, "Vesora, en changeant la structure des données"}}) {
        // Read before the form exists, so that the last check can tell a restored cursor from one
        // merely set to some default.
        const UtilSistema::TCursor before = UtilSistema::ScreenCursor().Current();
        auto* form = CreateForm<TFormEstructuraBd>();
        // The interface pointer owns the form and deletes it at the end of each round; the raw
        // pointer is kept just to look at the widgets.
        std::unique_ptr<EstructuraBd::TStructureProgress> owned(form);
        form->SetRange(0, 3);
        form->SetPosition(0);
        form->ShowForMode(c.Mode);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowTitle().toStdString(), c.Caption);
        EXPECT_EQ(form->LblInfo->text().toStdString(),
                  "Cette opération actualise la structure de vos données pour l'adapter au nouveau format utilisé "
                  "par cette version de programme.\n\nVeuillez patienter ...");
        EXPECT_TRUE(form->Busy());
        EXPECT_EQ(UtilSistema::ScreenCursor().Current(), UtilSistema::crHourGlass);
        // CloseForm stands for the user's attempt and is turned down with false. The same form,
        // still busy, does close through the interface's Close further down, which is the way the
        // working code ends it.
        EXPECT_FALSE(form->CloseForm()) << "the user cannot close it while it works";
        EXPECT_TRUE(form->isVisible());
        form->SetPosition(2);
        EXPECT_EQ(form->BarraProgreso->value(), 2);
        owned->Close();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(UtilSistema::ScreenCursor().Current(), before) << "the cursor it found comes back";
    }
}

// Two tables are made with an older structure, upgraded, and then compared with those of a fresh
// installation, so the expected structure is not written out here.
TEST_F(TStructureForm, AnOlderDirectoryIsUpgradedUnderTheProgramsServices) {
    // The layer is set up before the default session is used, and the session has the table
    // password before any table is created.
    TComponentLayerScope layer;
    vdbtb::GetDefaultSession()->Open();
    vdbtb::GetDefaultSession()->AddPassword(Constantes::GetTablePassword());
    TTempFolder folder;
    const std::string data = folder / "Datos";
    std::filesystem::create_directories(data);
    for (const char* table : {"BdDiario", "BdNoticias"})
        CreateOlderTable(data, OlderStructure(*Schema::FindTable(table), 1));
    // The program's services, with the safety copy kept in the test's folder.
    EstructuraBd::TStructureServices services = DataFormsServices();
    // Changed in the local copy before it is installed, since the upgrade works with the installed
    // services.
    services.TempFolder = folder / "Temp";
    EstructuraBd::InstallServices(services);
    int shown = 0;
    const auto before = QApplication::topLevelWidgets().size();
    // The counter goes on adding up, so only the difference over the upgrade says how long this
    // run waited.
    const auto slept = Fakes().Clock.SleptMilliseconds();
    EstructuraBd::UpgradeTableVersions(data, false, true, nullptr);
    EXPECT_EQ(Fakes().Clock.SleptMilliseconds() - slept, 2000) << "the finished form stays in view";
    // The form is created inside the upgrade and no pointer to it comes back, so it is looked for
    // among the application's top-level windows.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TFormEstructuraBd*>(widget)) shown += form->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 0) << "no progress form is left open";
    // At most as many windows as before: a form that was hidden but not destroyed would show up
    // here.
    EXPECT_LE(QApplication::topLevelWidgets().size(), before);
    const std::string fresh = folder / "Fresh";
    TDataInstaller().InstallDataDirectory(fresh);
    for (const char* table : {"BdDiario", "BdNoticias"})
        EXPECT_EQ(DescribeTable(data + "/" + table), DescribeTable(fresh + "/" + table)) << table;
    // Empty services replace the ones above, whose folder goes away with this test.
    EstructuraBd::InstallServices({});
}

TEST_F(TStructureForm, TheRecordsProgressWindowEndsAtItsMaximumAndCloses) {
    TRecordsProgressWindow progress;
    progress.Show("Suppression des enregistrements disponibles", "Suppression des 3  enregistrements disponibles", 3);
    // The progress object does not hand out its window; it is reached as the current one, and it
    // must exist before the checks below use it.
    TFormProgreso* window = ProgressWindow::Current();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->BtnCancelar->isEnabled());
    progress.Step("Supprimer les enregistrements disponibles...", 1);
    EXPECT_EQ(window->ProgressBar->value(), 1);
    EXPECT_EQ(window->LblProgreso->text().toStdString(), "Supprimer les enregistrements disponibles...");
    const auto slept = Fakes().Clock.SleptMilliseconds();
    // Finish takes the bar from 1 straight to its maximum of 3, so the steps need not add up to
    // the total.
    progress.Finish();
    EXPECT_EQ(window->ProgressBar->value(), 3);
    EXPECT_EQ(Fakes().Clock.SleptMilliseconds() - slept, 1500) << "the full bar stays in view a moment";
    progress.Close();
    // After Close there is no current window, and the pointer taken above is not used again.
    EXPECT_EQ(ProgressWindow::Current(), nullptr);
}

}  // namespace
}  // namespace vesora::testing

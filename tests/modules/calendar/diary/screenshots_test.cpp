// The diary window with its information panel and the diary editor's pages,
// at the sizes a person looks at. With VESORA_SCREENSHOT_DIR set each is
// also saved there as a picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <cstdlib>

#include "modules/calendar/diary/diary_records.h"
#include "modules/calendar/diary/form_diario.h"
#include "modules/calendar/diary/form_editar_diario.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/modules/calendar/tasks/task_fixture.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;

// Without the environment variable nothing is written and the test still exercises the windows.
// With it, the folder must already exist: Qt does not create it, and a failed save fails the test.
void Save(QWidget& window, const std::string& name) {
    const char* folder = std::getenv("VESORA_SCREENSHOT_DIR");
    if (folder == nullptr) return;
    EXPECT_TRUE(window.grab().save(QString::fromStdString(std::string(folder) + "/" + name)));
}

using DiaryScreens = TTasksTest;

TEST_F(DiaryScreens, TheWindowAndTheEditorAtBothSizes) {
    Fakes().Clock.Set({2027, 2, 1, 8, 0, 0, 0});
    // The number 3 is the one the entries below carry in pEvento, which ties them to this type.
    // The list is shared, so it is emptied at the end.
    Comun::EventTypes() = {{"Réunion", 3}};
    TDataSet& diary = Data("QryDiario");
    diary.Open();
    for (const auto& [day, text] : {std::pair{28, "Réunion d'équipe"}, std::pair{30, "Salon du livre"}}) {
        DiaryRecords::BeginAdd(diary, At(2027, 1, day), Host.Clock);
        diary.FieldByName("Descripcion")->SetAsString(text);
        diary.FieldByName("Notas")->SetAsString("Apporter le bilan");
        diary.FieldByName("pEvento")->SetAsInteger(3);
        diary.Post();
    }
    for (const auto& [width, height] : {std::pair{1280, 1024}, std::pair{800, 600}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        TFormDiario window(nullptr, *Module);
        window.resize(width, height);
        window.show();
        window.ShowInfoPage(1);
        // Lets pending layout and paint events run, so that the panel's height is settled before
        // it is measured and drawn.
        QApplication::processEvents();
        EXPECT_TRUE(window.PanelInfo->isVisible());
        EXPECT_GE(window.PanelInfo->height(), DiaryWindow::MinPanelHeight);
        Save(window, "diary_window_" + size + ".png");

        // Queued before the action is triggered, since the trigger opens the dialog that this
        // callback drives.
        Fakes().Dialogs.ExpectDialog("FormEditarDiario", [&](QDialog& shown) {
            auto& editor = static_cast<TFormEditarDiario&>(shown);
            // The editor is capped at 640 by 520: in the 800 by 600 round the two minimums give
            // exactly that.
            editor.resize(std::min(width, 640), std::min(height, 520));
            QApplication::processEvents();
            Save(editor, "diary_editor_data_" + size + ".png");
            editor.PageControl->setCurrentWidget(editor.tsDocRtf);
            QApplication::processEvents();
            Save(editor, "diary_editor_document_" + size + ".png");
            // Closes the dialog without storing, so that the trigger below can return.
            editor.reject();
        });
        window.AccVer->trigger();
        // Verified inside the loop, so a dialog that did not open is reported in the round it
        // belongs to.
        Fakes().Dialogs.Verify();
    }
    Comun::EventTypes().clear();
}

}  // namespace
}  // namespace vesora::testing

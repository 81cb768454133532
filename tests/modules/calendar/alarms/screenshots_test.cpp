// The alarms window with its information panel and the alarm editor's
// action and recurrence pages, at the sizes a person looks at. With
// VESORA_SCREENSHOT_DIR set each is also saved there as a picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <cstdlib>

#include "alarm_fixture.h"
#include "foundation/forms/radio_group.h"
#include "modules/calendar/alarms/form_alarmas.h"
#include "modules/calendar/alarms/form_editar_alarma.h"
#include "platform/ui/testing/ui_test.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;

// Lays out the alarms window and three pages of the editor for two window sizes and, on request,
// writes pictures of them. The test fills the table, then for each size shows a new window, opens
// the editor from it in view mode and passes each state to Save. Without the environment variable
// Save does nothing, so the run still exercises showing and layout.
void Save(QWidget& window, const std::string& name) {
    const char* folder = std::getenv("VESORA_SCREENSHOT_DIR");
    if (folder == nullptr) return;
    // Saving does not create the folder: if it is missing, the result is false and the test fails.
    EXPECT_TRUE(window.grab().save(QString::fromStdString(std::string(folder) + "/" + name)));
}

using AlarmScreens = TAlarmsTest;

TEST_F(AlarmScreens, TheWindowAndTheEditorPagesAtBothSizes) {
    Fakes().Clock.Set({2027, 2, 1, 8, 0, 0, 0});
    AddAlarm(At(2027, 2, 3, 9, 0), {{"Descripcion", "Réunion d'équipe"}, {"Notas", "Salle 4, apporter le bilan"}});
    AddAlarm(At(2027, 2, 4, 7, 30),
             {{"Descripcion", "Course du matin"}, {"mRecurrencia", "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR"},
              {"Tipo", Variant(1)}});
    AddAlarm(At(2027, 2, 10, 18, 0), {{"Descripcion", "Appeler Martine"}, {"FActivo", false}, {"Prioridad", Variant(0)}});
    for (const auto& [width, height] : {std::pair{1280, 1024}, std::pair{800, 600}}) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        TFormAlarmas window(nullptr, *Module, nullptr);
        window.resize(width, height);
        window.show();
        window.ShowInfoPage(2);
        // Lets pending layout and paint events run, so that the visibility check and the picture
        // see the finished window.
        QApplication::processEvents();
        EXPECT_TRUE(window.PanelInfo->isVisible());
        Save(window, "alarms_window_" + size + ".png");

        Fakes().Dialogs.ExpectDialog("FormEditarAlarma", [&](QDialog& shown) {
            auto& editor = static_cast<TFormEditarAlarma&>(shown);
            // Capped at 640 by 560; both 1280x1024 and 800x600 exceed that, so the editor gets
            // this size each time.
            editor.resize(std::min(width, 640), std::min(height, 560));
            editor.PageControl->setCurrentWidget(editor.tsAccion);
            QApplication::processEvents();
            Save(editor, "alarm_editor_action_" + size + ".png");
            editor.PageControl->setCurrentWidget(editor.tsPeriodicidad);
            QApplication::processEvents();
            Save(editor, "alarm_editor_recurrence_" + size + ".png");
            editor.PageControl->setCurrentWidget(editor.tsDescripcion);
            QApplication::processEvents();
            Save(editor, "alarm_editor_description_" + size + ".png");
            editor.reject();
        });
        // First and then Next select the second record of the window's own query, the one the view
        // action opens.
        window.QryAvisos().First();
        window.QryAvisos().Next();
        window.AccVer->trigger();
        // Verified within the loop, so a dialog that failed to open is reported for the size at
        // hand.
        Fakes().Dialogs.Verify();
    }
}

}  // namespace
}  // namespace vesora::testing

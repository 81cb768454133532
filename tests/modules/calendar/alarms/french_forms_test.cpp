// The alarms module's forms created with the shipped French texts: no design
// text left that a row should have replaced.
#include <gtest/gtest.h>

#include <QAction>

#include "alarm_fixture.h"
#include "modules/calendar/alarms/form_alarmas.h"
#include "modules/calendar/alarms/form_editar_alarma.h"
#include "modules/calendar/alarms/form_mover_aviso_diario.h"
#include "tests/foundation/dialogs/visible_texts.h"

namespace vesora::testing {
namespace {

using FrenchAlarmForms = TAlarmsTest;

bool StartsWith(const std::string& key, const char* prefix) { return key.rfind(prefix, 0) == 0; }

TEST_F(FrenchAlarmForms, TheEditorTheMoveDialogAndTheWindowAreInFrench) {
    ExpectCreatedInFrench(
        "TFormEditarAlarma", [this] { return std::make_unique<TFormEditarAlarma>(*Module, nullptr); },
        [](const std::string& key) {
            return key == "(caption)" || StartsWith(key, "cbPrioridad.") || key == "BtnFechaIni.Hint" ||
                   key == "ImgGripEd.Hint";
        });
    const std::int32_t alarm = AddAlarm(At(2027, 2, 3, 9, 0), {{"FActivo", false}});
    ASSERT_TRUE(Alarms().Locate("IdRegistro", Variant(alarm), {}));
    ExpectCreatedInFrench(
        "TFormMoverAvisoDiario",
        [this] { return std::make_unique<TFormMoverAvisoDiario>(*Module, Alarms(), Data("QryDiario")); },
        std::set<std::string>{"BtnFecha.Hint"});
    // The window is translated while it is built, as the module-window base
    // finishes it.
    TFormAlarmas window(nullptr, *Module, nullptr);
    // No action keeps a word of its design caption.
    const char* const designWords[] = {"aviso", "Aviso", "iltro", "Diario", "Añadir", "Ventana", "Información",
                                       "Ninguna", "Mensaje", "Historial", "Imagen", "Hoja", "Documento"};
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->objectName().isEmpty()) continue;
        for (const char* word : designWords)
            EXPECT_FALSE(action->text().contains(QString::fromUtf8(word)))
                << action->objectName().toStdString() << ": " << action->text().toStdString();
    }
    EXPECT_EQ(window.AccMoverDiario->text(), QString::fromUtf8("&Déplacer dans le journal"));
}

}  // namespace
}  // namespace vesora::testing

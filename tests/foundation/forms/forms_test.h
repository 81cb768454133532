// The frame of the foundation's form tests: the fakes of every widget test,
// the program's boxes shown through the scripted dialog service, day-first
// dates on a 24-hour clock, the appearance settings as the program starts
// with them and an empty translation table.
#pragma once

#include <QApplication>

#include "foundation/date_formats.h"
#include "foundation/edit_validation.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/forms/service_boxes.h"
#include "foundation/translation.h"
#include "platform/ui/testing/ui_test.h"

namespace vesora::testing {

class FormsTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UtilSistema::SetupDateFormats("dd/MM/yyyy", "HH:mm");
        UtilSistema::FormAppearance() = {};
        UtilSistema::ClaseAux() = {};
        UseTexts({});
    }
    // The translation table of the forms created by the test.
    void UseTexts(const std::vector<TTranslationRow>& rows) { TranslationTable().Adopt(MakeTranslationTable(rows)); }
    void TearDown() override {
        UtilSistema::FormAppearance() = {};
        TranslationTable().Use(nullptr);
        ui::testing::UiTest::TearDown();
    }
    ui::testing::ScriptedDialogService& Dialogs() { return ui::testing::Fakes().Dialogs; }

    TUseServiceBoxes boxes_;
};

}  // namespace vesora::testing

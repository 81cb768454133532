// The grid routines over the engine: a data module on a data directory
// fresh from the installer, its scratch query handed to the grid routines
// and its session and database to the layout store, message boxes answered
// by the test, and the program's error log kept off.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "controls/saved_layouts.h"
#include "controls/util_dev_express.h"
#include "foundation/error_log.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {

class TGridEngineTest : public TEngineModuleTest {
protected:
    TGridEngineTest() {
        EarlierBoxes = &Avisos::CurrentBoxes();
        Avisos::InstallBoxes(&Boxes);
        Excepciones::ExcepcionGlobal().LogFlag = 0;
        UtilDevExpress::SetSharedResources({.AuxQuery = &Data("QryAux")});
        Config::SetDatabase("SesionBds", "DbVesoraBds");
    }
    ~TGridEngineTest() override {
        UtilDevExpress::SetSharedResources({});
        Config::SetDatabase("", "");
        Config::SetConfigTableFactory(nullptr);
        Config::SetLayoutDialogs({});
        Excepciones::ExcepcionGlobal().LogFlag = 1;
        Avisos::InstallBoxes(EarlierBoxes);
    }
    void TearDown() override { ui::testing::Fakes().Dialogs.Verify(); }

    // The automatic rows of BdConfig: "component/name" and their item count,
    // and the named rows as "component/name*".
    std::map<std::string, int> ConfigRows() {
        std::map<std::string, int> rows;
        auto table = Table("BdConfig");
        table->Open();
        for (table->First(); !table->Eof(); table->Next()) {
            const bool named = table->FieldByName("fUsuario")->AsBoolean();
            rows[table->FieldByName("sComponente")->AsString() + "/" + table->FieldByName("sNombre")->AsString() +
                 (named ? "*" : "")] = table->FieldByName("NumCampos")->AsInteger();
        }
        table->Close();
        return rows;
    }
    // The layout text of one row.
    std::string ConfigText(const std::string& component, const std::string& name) {
        auto table = Table("BdConfig");
        table->Open();
        std::string text;
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName("sComponente")->AsString() == component && table->FieldByName("sNombre")->AsString() == name)
                text = table->FieldByName("bConfig")->AsString();
        table->Close();
        return text;
    }
    // Replaces the layout text of one row.
    void SetConfigText(const std::string& component, const std::string& name, const std::string& text) {
        auto table = Table("BdConfig");
        table->Open();
        for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName("sComponente")->AsString() == component && table->FieldByName("sNombre")->AsString() == name) {
                table->Edit();
                table->FieldByName("bConfig")->SetAsString(text);
                table->Post();
            }
        table->Close();
    }
    // The messages of the boxes shown so far.
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const auto& box : Boxes.Shown) messages.push_back(box.message);
        return messages;
    }
    // The suites after this one keep the boxes the whole binary installed.
    Avisos::TMessageBoxes* EarlierBoxes = nullptr;
};

}  // namespace vesora::testing

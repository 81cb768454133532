// The frame of the record-window tests: the fakes of the user interface, the
// common value lists and option record of a fresh program, and a small
// record set with a memo field.
#pragma once

#include <QCoreApplication>

#include "foundation/forms/service_boxes.h"
#include "foundation/windows/shell_services.h"
#include "option_fixture.h"
#include "platform/db/data_source.h"
#include "platform/ui/testing/ui_test.h"
#include "scripted_boxes.h"
#include "foundation/options/comun.h"
#include "temp_folder.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::testing {

// Answers the data module's questions as the test sets them.
class TFakeDataModule : public TDataModuleServices {
public:
    int GetModuleIdOfDataSet(const TDataSet* dataSet) const override { return dataSet == DataSet ? ModuleId : 0; }
    bool IsFieldExcluded(const TDataSet*, int use, const std::string& fieldName) const override {
        return use == 1 && std::find(Excluded.begin(), Excluded.end(), fieldName) != Excluded.end();
    }
    const TDataSet* DataSet = nullptr;
    int ModuleId = 0;
    std::vector<std::string> Excluded;
};

class WindowsTest : public ui::testing::UiTest {
protected:
    WindowsTest() : dataHome_("XDG_DATA_HOME", Folder.Path()) {
        Comun::Initialize(environment_, boxes_);
        ShellServices().DataModule = &DataModule;
    }
    ~WindowsTest() override {
        ShellServices() = {};
        Comun::Finalize();
    }
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Records (Nombre, Notes) opened, on the first record.
    void OpenNotes(const std::vector<std::pair<std::string, std::string>>& rows) {
        Notes.Structure = {{"IdRegistro", ftInteger}, {"Nombre", ftString, 60}, {"Notes", ftMemo}};
        Notes.Open();
        int id = 0;
        for (const auto& [name, notes] : rows) Notes.AppendRecordValues({Variant(++id), Variant(name), Variant(notes)});
        Notes.First();
        Source.SetDataSet(&Notes);
        DataModule.DataSet = &Notes;
    }

    TTempFolder Folder;

private:
    TScopedEnv dataHome_;
    TFakeEnvironment environment_;
    TScriptedBoxes boxes_;
    // The foundation's boxes go through the dialog service the test scripts.
    TUseServiceBoxes serviceBoxes_;

protected:
    TFakeDataModule DataModule;
    TMemoryDataSet Notes;
    TDataSource Source{nullptr};
};

}  // namespace vesora::testing

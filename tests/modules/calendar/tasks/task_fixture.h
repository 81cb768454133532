// The tasks and diary modules' tests run on the data module over the engine and a
// data directory fresh from the installer, with the option record's
// defaults and a fixed clock (Monday 1 February 2027, 08:00).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "data/data_module.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "modules/calendar/tasks/task_editor_rules.h"
#include "modules/calendar/tasks/task_series.h"
#include "tests/data/calendar_fixture.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {

class TTasksTest : public TEngineModuleTest {
protected:
    TTasksTest() {
        Host.Clock = At(2027, 2, 1, 8, 0);
        Comun::Options().chbVerRegBorrar = false;
        Comun::Options().chbConfirmarBorrar = false;
        Avisos::InstallBoxes(&Boxes);
        EXPECT_TRUE(Module->OpenPermanentDatasets());
    }
    ~TTasksTest() override {
        Avisos::InstallBoxes(nullptr);
        Module.reset();
    }

    TDataSet& Tasks() {
        TDataSet& tasks = Data("QryTareas");
        if (!tasks.Active()) tasks.Open();
        return tasks;
    }

    // A new pending task planned from start to end, posted as the editor
    // posts one in add mode.
    std::int32_t AddTask(TDateTime start, TDateTime end, const TValues& values = {}) {
        TDataSet& tasks = Tasks();
        tasks.Append();
        Fill(tasks, {{"Descripcion", "Tâche"},
                     {"FechaIntro", When(At(2027, 2, 1))},
                     {"FechaEspIni", When(start)},
                     {"FechaEspFin", When(end)},
                     {"Estado", Variant(0)},
                     {"Tipo", Variant(0)},
                     {"Prioridad", Variant(1)}});
        Fill(tasks, values);
        TaskSeries::PostTask(*Module, tasks, TaskEditor::emAdd, Host.Clock);
        return tasks.FieldByName("IdRegistro")->AsInteger();
    }

    // Finishes (or with state, ends otherwise) the task in edit mode, as the
    // editor's accept does; the next task's id or 0.
    std::int32_t Finish(std::int32_t id, int state = TaskEditor::tsFinished, int mode = TaskEditor::emEdit) {
        TDataSet& tasks = Tasks();
        EXPECT_TRUE(tasks.Locate("IdRegistro", Variant(id), {}));
        tasks.Edit();
        Field(tasks, "Estado").SetAsInteger(state);
        if (state == TaskEditor::tsFinished) {
            Field(tasks, "FechaIni").SetAsDateTime(Host.Clock);
            Field(tasks, "FechaFin").SetAsDateTime(Host.Clock);
            Field(tasks, "PorcHecho").SetAsInteger(100);
        }
        return TaskSeries::PostTask(*Module, tasks, mode, Host.Clock);
    }

    static TField& Field(TDataSet& dataSet, const char* name) { return *dataSet.FieldByName(name); }

    // Fields of a stored row, read through a table of its own; empty when
    // the row is gone. Dates as Text, others as strings, null as "-".
    std::map<std::string, std::string> Stored(const std::string& tableName, std::int32_t id,
                                              std::initializer_list<const char*> fields) {
        auto table = Table(tableName);
        table->Open();
        std::map<std::string, std::string> values;
        if (table->Locate("IdRegistro", Variant(id), {})) {
            for (const char* name : fields) {
                TField& field = *table->FieldByName(name);
                const bool isDate = field.DataType() == ftDate || field.DataType() == ftTime ||
                                    field.DataType() == ftDateTime;
                values[name] = field.IsNull() ? "-" : isDate ? Text(field.AsDateTime()) : field.AsString();
            }
        }
        table->Close();
        return values;
    }
    int Count(const std::string& tableName) {
        auto table = Table(tableName);
        table->Open();
        const int count = table->RecordCount();
        table->Close();
        return count;
    }

    // The owners (module, record) of the rows of BdHistorial or BdBlobs.
    std::vector<std::pair<int, int>> Owners(const std::string& tableName) {
        auto table = Table(tableName);
        table->Open();
        std::vector<std::pair<int, int>> owners;
        for (table->First(); !table->Eof(); table->Next())
            owners.emplace_back(table->FieldByName("pFuncion")->AsInteger(),
                                table->FieldByName("pRegistro")->AsInteger());
        table->Close();
        std::sort(owners.begin(), owners.end());
        return owners;
    }

    TDefaultOptions Defaults;
};

}  // namespace vesora::testing

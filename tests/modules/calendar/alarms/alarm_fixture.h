// The alarms module's tests run on the data module over the engine and a
// data directory fresh from the installer, with the option record's
// defaults, a fixed clock (Monday 1 February 2027, 08:00) and the installed
// boxes answered from the fixture's script.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "modules/calendar/alarms/alarm_records.h"
#include "tests/data/calendar_fixture.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {

class TAlarmsTest : public TEngineModuleTest {
protected:
    TAlarmsTest() {
        Host.Clock = At(2027, 2, 1, 8, 0);
        Comun::Options().chbVerRegBorrar = false;
        Comun::Options().chbConfirmarBorrar = false;
        Avisos::InstallBoxes(&Boxes);
        EXPECT_TRUE(Module->OpenPermanentDatasets());
    }
    ~TAlarmsTest() override {
        Avisos::InstallBoxes(nullptr);
        Module.reset();
    }

    TDataSet& Alarms() {
        TDataSet& alarms = Data("QryAvisos");
        if (!alarms.Active()) alarms.Open();
        return alarms;
    }

    // A new alarm through the alarms query as the editor saves one.
    std::int32_t AddAlarm(TDateTime start, const TValues& values = {}) {
        TDataSet& alarms = Alarms();
        alarms.Append();
        Module->SetNewAlarmDefaults(alarms);
        Fill(alarms, {{"Descripcion", "Alarme"},
                      {"FechaIni", When(CalendarFields::DateOnly(start))},
                      {"HoraIni", When(CalendarFields::TimeOnly(start))},
                      {"FSonido", false}});
        Fill(alarms, values);
        return AlarmRecords::PostAlarm(*Module, alarms, 0);
    }

    // Fields of a stored row, read through a table of its own; empty when
    // the row is gone. Dates as Text, others as strings.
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

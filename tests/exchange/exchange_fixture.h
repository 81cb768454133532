// Two data directories fresh from the installer, one module each, sharing
// the program's temporary folder: records are written into the first, an
// archive or file is made from it and read into the second.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_module.h"
#include "engine/components/table_component.h"
#include "exchange/exchange_tables.h"
#include "foundation/util_vdb.h"
#include "platform/db/field.h"
#include "platform/os/string_list.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {

// A file's bytes.
inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The export dialog's field list: every field the data layer offers for
// export, less those named.
class TExportChecks : public UtilVdb::TFieldCheckList {
public:
    TExportChecks(const TFormModuloDatos& data, const TDataSet& query,
                  const std::set<std::string>& left = {}) {
        TStringList fields;
        data.ListExportFields(query, fields);
        for (int i = 0; i < fields.Count(); ++i) {
            const std::string name = static_cast<const TField*>(fields.GetObject(i))->FieldName();
            if (!left.count(name)) names_.insert(name);
        }
    }
    int ItemState(const TField* field) const override { return names_.count(field->FieldName()) ? 1 : 0; }

private:
    std::set<std::string> names_;
};

class TExchangeTest : public TEngineModuleTest {
protected:
    TExchangeTest() : Comun(Boxes), TargetHost(Log) {
        TargetHost.Directory = Folder / "Cible";
        TDataInstaller().InstallDataDirectory(TargetHost.Directory);
    }

    // The second module, made on demand (one module at a time holds the
    // databases' names, so the first one is closed before).
    TFormModuloDatos& Target() {
        if (!TargetModule) {
            Module.reset();
            TargetModule = std::make_unique<TFormModuloDatos>(nullptr, TargetHost, Boxes, Factory);
        }
        return *TargetModule;
    }

    // Every row of a table of a data directory (the first or the target), as
    // field name to text, in physical order.
    std::vector<std::map<std::string, std::string>> Rows(const std::string& directory,
                                                         const std::string& table) {
        auto rows = Exchange::MakeTable(CurrentModule().DbVesoraBds->SessionName(), directory, table);
        rows->Open();
        std::vector<std::map<std::string, std::string>> result;
        for (rows->First(); !rows->Eof(); rows->Next()) {
            std::map<std::string, std::string> row;
            for (int i = 0; i < rows->FieldCount(); ++i)
                row[rows->Fields()->Fields(i)->FieldName()] = rows->Fields()->Fields(i)->AsString();
            result.push_back(row);
        }
        return result;
    }

    // The boxes shown so far, for failure messages.
    std::string ShownBoxes() const {
        std::string text;
        for (const auto& box : Boxes.Shown)
            text += "[" + box.message + "] ";
        return text;
    }

    TFormModuloDatos& CurrentModule() { return TargetModule ? *TargetModule : *Module; }

    std::string Archive() const { return Folder / "export.exp"; }
    std::string TempFolder() const { return Constantes::GetTempFolder(); }

    TComunScope Comun;
    TRecordingHost TargetHost;
    std::unique_ptr<TFormModuloDatos> TargetModule;
};

}  // namespace vesora::testing

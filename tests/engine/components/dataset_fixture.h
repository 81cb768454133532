// Shared by the dataset tests: the component layer around each test, a
// temporary database folder, tables made through the table component, and
// the values of a dataset's records read back by field name.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/table_component.h"
#include "engine/core/engine_error.h"
#include "tests/engine/components/component_fixture.h"
#include "tests/engine/core/temp_dir.h"

namespace vesora::testing {

struct TFieldSpec {
    std::string Name;
    TFieldType Type;
    int Size = 0;
    bool Required = false;
};

struct TIndexSpec {
    std::string Name;
    std::string Fields;
    TIndexOptions Options;
    std::string DescFields;
};

// The engine error code an action raises; 0 when it raises none or another error.
template <typename Action>
uint32_t EngineCodeOf(Action action) {
    try {
        action();
    } catch (const EVdbEngineError& e) {
        return e.ErrorCode;
    }
    return 0;
}

class DataSetTest : public ComponentTest {
protected:
    // A closed table component on the test folder.
    std::unique_ptr<TVdbTable> Table(const std::string& name, const std::string& session = {}) {
        auto table = std::make_unique<TVdbTable>(nullptr);
        table->SetSessionName(session);
        table->SetDatabaseName(Dir.Path);
        table->SetTableName(name);
        return table;
    }

    // Creates the table with those fields and indexes.
    void Create(const std::string& name, const std::vector<TFieldSpec>& fields,
                const std::vector<TIndexSpec>& indexes = {}, const TVdbTable::TTableAttributes& attributes = {}) {
        auto table = Table(name);
        for (const TFieldSpec& f : fields) table->FieldDefs()->Add(f.Name, f.Type, f.Size, f.Required);
        for (const TIndexSpec& i : indexes) table->IndexDefs()->Add(i.Name, i.Fields, i.Options, i.DescFields);
        table->CreateTable(attributes);
    }

    // An open table.
    std::unique_ptr<TVdbTable> Open(const std::string& name, const std::string& session = {}) {
        auto table = Table(name, session);
        table->Open();
        return table;
    }

    // Appends one record whose fields take the values in order (Null leaves NULL).
    static void AppendValues(TDataSet& dataset, const std::vector<std::string>& names, const std::vector<Variant>& values) {
        dataset.Append();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!values[i].IsClear()) dataset.FieldByName(names[i])->SetValue(values[i]);
        dataset.Post();
    }

    // The texts of one field over the dataset, from its first record.
    static std::vector<std::string> Column(TDataSet& dataset, const std::string& field) {
        std::vector<std::string> values;
        dataset.First();
        while (!dataset.Eof()) {
            values.push_back(dataset.FieldByName(field)->IsNull() ? "<null>" : dataset.FieldByName(field)->AsString());
            dataset.Next();
        }
        return values;
    }

    TTempDir Dir;
};

}  // namespace vesora::testing

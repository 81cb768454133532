// A data module over the engine's own table and query components, on a data
// directory fresh from the installer, with a recording host and scripted
// boxes; helpers to reach and fill the directory's tables beside the module.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/engine_datasets.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "foundation/program_constants.h"
#include "foundation/date_formats.h"
#include "shell/install/installer.h"
#include "tests/data/module_fixture.h"

namespace vesora::testing {

// The program's dataset factory, with a hook that sees every dataset it
// makes (a test sets handlers on the module's short-lived queries there).
class THookedDataSetFactory : public TEngineDataSetFactory {
public:
    std::function<void(TDataSet& made, const TModuleDataSet& declaration)> OnMake;

    TDataSet* Make(TComponent* owner, const TModuleDataSet& declaration, const std::string& sessionName,
                   const std::string& databaseName) override {
        TDataSet* made = TEngineDataSetFactory::Make(owner, declaration, sessionName, databaseName);
        if (OnMake) OnMake(*made, declaration);
        return made;
    }
};

// A data module on a data directory fresh from the installer, with the
// program's dataset factory.
class TEngineModuleTest : public ::testing::Test {
protected:
    TEngineModuleTest() : Host(Log) {
        UtilSistema::DateFormats();
        Host.Directory = Folder / "Datos";
        TDataInstaller().InstallDataDirectory(Host.Directory);
        Module = std::make_unique<TFormModuloDatos>(nullptr, Host, Boxes, Factory);
    }

    TDataSet& Data(const std::string& name) { return Module->Dataset(name); }

    // A table of the data directory on the module's session and database.
    std::unique_ptr<TModuleVdbTable> Table(const std::string& name) {
        const TModuleDataSet declaration{.Kind = TModuleDataSetKind::Table, .Source = name};
        return std::unique_ptr<TModuleVdbTable>(
            static_cast<TModuleVdbTable*>(Factory.Make(nullptr, declaration, "SesionBds", "DbVesoraBds")));
    }

    // Appends rows, by field name, to a table of the data directory.
    void Insert(const std::string& name, const std::vector<std::map<std::string, Variant>>& rows) {
        auto table = Table(name);
        table->Open();
        for (const auto& row : rows) {
            table->Append();
            for (const auto& [field, value] : row) table->FieldByName(field)->SetValue(value);
            table->Post();
        }
        table->Close();
    }

    // Every opening and closing of the named datasets goes to the log as
    // well, the module's own handlers kept.
    void Follow(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            TDataSet& dataSet = Data(name);
            auto chain = [this](TDataSetNotifyEvent own, const std::string& entry) {
                return [this, own, entry](TDataSet* changed) {
                    Log.push_back(entry);
                    if (own) own(changed);
                };
            };
            dataSet.AfterOpen = chain(dataSet.AfterOpen, "open " + dataSet.Name());
            dataSet.AfterClose = chain(dataSet.AfterClose, "close " + dataSet.Name());
        }
    }

    TComponentLayerScope Layer;
    TTempFolder Folder;
    TLog Log;
    TRecordingHost Host;
    TScriptedBoxes Boxes;
    THookedDataSetFactory Factory;
    std::unique_ptr<TFormModuloDatos> Module;
};

// Another process that holds a table of the data directory exclusively, or
// one of its records locked (record > 0), until it is told to let go.
class THolder {
public:
    THolder(const std::string& directory, const std::string& table, std::int32_t record = 0) {
        int ready[2], release[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            char done = 0;
            try {
                TDataEngine engine;
                engine.StartEngine("vdb.lck");
                TDataSession& session = *engine.CreateSession();
                session.AddPassword(Constantes::GetTablePassword());
                TDataDirectory& folder = *session.OpenDataDirectory("", directory);
                TDataTable* open = folder.OpenTable(table, {}, {.Exclusive = record <= 0});
                if (record > 0) open->LockRecord(record);
                done = 1;
                (void)!::write(ready[1], &done, 1);
                (void)!::read(release[0], &done, 1);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "holder: %s\n", error.what());
                (void)!::write(ready[1], &done, 1);
            } catch (...) {
                (void)!::write(ready[1], &done, 1);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char done = 0;
        EXPECT_EQ(::read(ready[0], &done, 1), 1);
        EXPECT_EQ(done, 1) << "the other process holds the table";
        ::close(ready[0]);
        release_ = release[1];
    }
    ~THolder() { Release(); }

    void Release() {
        if (pid_ <= 0) return;
        ::close(release_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

}  // namespace vesora::testing

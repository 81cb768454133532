// A data module on the engine's own table and query components, over a data
// directory fresh from the installer; and another process with an engine of
// its own on that directory, to hold tables and records or change them while
// the module works.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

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
#include "foundation/date_formats.h"
#include "foundation/program_constants.h"
#include "platform/db/field.h"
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

    // Appends rows, by field name, to a table of the data directory; the
    // keys the engine gave them, in order.
    std::vector<int> Insert(const std::string& name, const std::vector<std::map<std::string, Variant>>& rows) {
        auto table = Table(name);
        table->Open();
        std::vector<int> keys;
        TField* key = table->FindField("IdRegistro");
        if (key == nullptr) key = table->FindField("Id");
        for (const auto& row : rows) {
            table->Append();
            for (const auto& [field, value] : row) table->FieldByName(field)->SetValue(value);
            table->Post();
            keys.push_back(key != nullptr ? key->AsInteger() : 0);
        }
        table->Close();
        return keys;
    }

    // Deletes every row of a table of the data directory: a test that
    // builds its own groups starts without the installer's default one.
    void Empty(const std::string& name) {
        auto table = Table(name);
        table->Open();
        while (!table->IsEmpty()) {
            table->First();
            table->Delete();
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

// Another process with an engine of its own on a data directory. Its work
// runs on the directory (the table password known) and calls hold once it
// has what it must keep (a table held exclusively, a record lock): the
// process then stays there until Release. Work that returns without calling
// hold (a change written) ends the process; the constructor returns once the
// work has reached hold or ended.
class TOtherProcess {
public:
    using THold = std::function<void()>;
    using TWork = std::function<void(TDataDirectory& folder, const THold& hold)>;

    TOtherProcess(const std::string& directory, const TWork& work) {
        int ready[2], release[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            char done = 0;
            bool told = false;
            const THold hold = [&] {
                done = 1;
                told = true;
                (void)!::write(ready[1], &done, 1);
                (void)!::read(release[0], &done, 1);
            };
            try {
                TDataEngine engine;
                engine.StartEngine("vdb.lck");
                TDataSession& session = *engine.CreateSession();
                session.AddPassword(Constantes::GetTablePassword());
                TDataDirectory& folder = *session.OpenDataDirectory("", directory);
                work(folder, hold);
                done = 1;
            } catch (...) {
                done = 0;
            }
            if (!told) (void)!::write(ready[1], &done, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char done = 0;
        EXPECT_EQ(::read(ready[0], &done, 1), 1);
        EXPECT_EQ(done, 1) << "the other process did its work";
        ::close(ready[0]);
        release_ = release[1];
    }
    ~TOtherProcess() { Release(); }
    TOtherProcess(const TOtherProcess&) = delete;
    TOtherProcess& operator=(const TOtherProcess&) = delete;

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

// Another process that holds a table of the data directory exclusively until
// it is told to let go.
class THolder : public TOtherProcess {
public:
    THolder(const std::string& directory, const std::string& table)
        : TOtherProcess(directory, [&table](TDataDirectory& folder, const THold& hold) {
              folder.OpenTable(table, {}, {.Exclusive = true});
              hold();
          }) {}
};

}  // namespace vesora::testing

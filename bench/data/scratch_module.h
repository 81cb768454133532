// A data module over a fresh data directory of the installer in a scratch
// folder, with a SQLite file beside it for the comparison; the folder goes
// when the module does. The benchmark fills the tables, then opens the
// permanent datasets.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/data/quiet_host.h"
#include "data/data_module.h"
#include "data/engine_datasets.h"
#include "engine/components/component_layer.h"
#include "foundation/date_formats.h"
#include "foundation/message_boxes.h"
#include "shell/install/installer.h"

namespace vesora {

class TScratchDataModule {
public:
    // prefix names the scratch folder under /tmp; sqliteName the SQLite
    // file in it.
    TScratchDataModule(const std::string& prefix, const std::string& sqliteName) {
        std::string name = "/tmp/" + prefix + "_XXXXXX";
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("no scratch folder");
        root_ = name;
        Host.Directory = root_ + "/Datos";
        SqliteFile = root_ + "/" + sqliteName;
        UtilSistema::DateFormats();
        TDataInstaller().InstallDataDirectory(Host.Directory);
        layer_ = std::make_unique<TComponentLayerScope>();
        Module = std::make_unique<TFormModuloDatos>(nullptr, Host, Avisos::CurrentBoxes(), Factory);
    }
    ~TScratchDataModule() {
        Module.reset();
        layer_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TScratchDataModule(const TScratchDataModule&) = delete;
    TScratchDataModule& operator=(const TScratchDataModule&) = delete;

    // Opens one of the module's tables for filling, alone.
    static void OpenExclusive(TModuleVdbTable& table, const std::string& name) {
        table.SetSessionName("SesionBds");
        table.SetDatabaseName("DbVesoraBds");
        table.SetTableName(name);
        table.SetExclusive(true);
        table.Open();
    }

    void OpenPermanentDatasets() {
        if (!Module->OpenPermanentDatasets()) throw std::runtime_error("permanent datasets did not open");
    }

    TQuietHost Host;
    TEngineDataSetFactory Factory;
    std::unique_ptr<TFormModuloDatos> Module;
    std::string SqliteFile;

private:
    std::string root_;
    std::unique_ptr<TComponentLayerScope> layer_;
};

}  // namespace vesora

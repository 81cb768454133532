// The server's side of a data folder: its configuration and the program's
// control tables, written with the folder's server stopped.
#include "shell/install/server_setup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "data/engine_datasets.h"
#include "engine/components/component_globals.h"
#include "engine/components/component_layer.h"
#include "engine/components/database_component.h"
#include "engine/components/session_component.h"
#include "engine/core/data_engine.h"
#include "engine/server/configuration.h"
#include "engine/server/server_clock.h"
#include "engine/server/server_folder_files.h"
#include "foundation/folders.h"
#include "foundation/program_constants.h"
#include "foundation/program_identity.h"
#include "foundation/text_utils.h"
#include "platform/db/field.h"
#include "platform/os/built_in_settings.h"
#include "platform/os/exceptions.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

// The names the program and the server agree on.
constexpr const char* kServerFolder = "server";
// The program connects only to data whose control row says they were
// prepared for this edition.
constexpr const char* kAdminVersion = "2.00";
// Prepare writes this into NumSegRefrescoAvisos, only when it fills in or renews the control row.
constexpr int32_t kAlarmPollSeconds = 20;
// Given both when a user is added and when one is modified, so changing a password also sets this
// number again.
constexpr uint16_t kUserConnections = 10;
// The rights are a mask with one bit per right: bit 0 alone gives 1 << 0 = 1.
constexpr int32_t kReadRight = 1;  // right 0: reading

// The configuration password of the server's settings file, else the one
// its first start writes there.
std::string ConfigPassword(const std::string& serverFolder) {
    // A file that cannot be opened simply yields no lines, and the built-in value at the end is
    // used.
    std::ifstream settings(serverFolder + "/" + ServerSettingsFileName);
    for (std::string line; std::getline(settings, line);) {
        line = Trim(line);
        const std::size_t equals = line.find('=');
        // The key is compared without regard to case and the first match wins. Only the first "="
        // separates, so "configpassword = a=b" gives "a=b".
        if (equals != std::string::npos && SameText(Trim(line.substr(0, equals)), "ConfigPassword"))
            return Trim(line.substr(equals + 1));
    }
    return std::string(settings::kServerConfigPassword);
}

// The folder's server lock, taken for the time of the change so that no
// server starts meanwhile; a server that holds it already stops the change.
class TServerFolderLock {
public:
    explicit TServerFolderLock(const std::string& folder) {
        // Makes one level only: the data root itself must exist. A folder already there is the
        // normal case.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw Exception("Impossible de créer le dossier " + folder + " : " + std::strerror(errno));
        const std::string path = folder + "/" + ServerLockFileName;
        // O_NOFOLLOW refuses a lock file that is a symbolic link, and O_CLOEXEC keeps the
        // descriptor, and with it the lock, out of programs started meanwhile.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) throw Exception("Impossible d'ouvrir " + path + " : " + std::strerror(errno));
        // LOCK_NB makes the call fail at once instead of waiting for the server to stop. The
        // descriptor is closed by hand because a constructor that throws gets no destructor call.
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            throw Exception("vesora-server est en marche sur ce dossier de données : arrêtez-le, puis "
                            "recommencez.");
        }
    }
    // Closing the descriptor gives up the lock. The file stays, as it is the lock on it that
    // counts, not its presence.
    ~TServerFolderLock() { ::close(fd_); }
    TServerFolderLock(const TServerFolderLock&) = delete;
    TServerFolderLock& operator=(const TServerFolderLock&) = delete;

private:
    int fd_ = -1;
};

// The server's configuration, loaded (or made) and saved when it goes.
class TServerConfiguration {
public:
    // The lock is taken in the initializer list, before the settings or the configuration are
    // read, so what is loaded cannot be changed by a starting server. The file name and password
    // are set first because LoadFromFile takes neither.
    explicit TServerConfiguration(const std::string& root)
        : lock_(root + "/" + kServerFolder), configuration_(GetDataEngine(), clock_) {
        const std::string folder = root + "/" + kServerFolder;
        configuration_.SetFileName(folder + "/" + ServerConfigFileName);
        configuration_.SetPassword(ConfigPassword(folder));
        configuration_.LoadFromFile();
    }
    TConfiguration& operator*() { return configuration_; }
    TConfiguration* operator->() { return &configuration_; }
    // The steps call this themselves once their changes are accepted. An exception on the way
    // skips it, and the refused change is not written by this call.
    void Save() { configuration_.SaveToFile(); }

private:
    // The order of these members matters: the lock comes first and goes last, and the clock exists
    // before the configuration that is built with it.
    TServerFolderLock lock_;
    TSystemClock clock_;
    TConfiguration configuration_;
};

// A table of the data directory, opened through the components as the
// program opens it.
class TSetupTable {
public:
    // Session, database and table find each other by these fixed names, so they are opened in that
    // order, with the password added before the table needs it. The names also mean one such
    // object at a time, which the steps keep to.
    TSetupTable(const std::string& directory, const std::string& table) {
        session_.SetSessionName("ServerSetup");
        session_.Open();
        session_.AddPassword(Constantes::GetTablePassword());
        database_.SetDatabaseName("ServerSetupDb");
        database_.SetSessionName("ServerSetup");
        database_.SetDirectory(directory);
        database_.Open();
        TEngineDataSetFactory factory;
        data_.reset(factory.Make(nullptr, TModuleDataSet{.Kind = TModuleDataSetKind::Table, .Source = table},
                                 "ServerSetup", "ServerSetupDb"));
        data_->Open();
    }
    ~TSetupTable() {
        // Members are destroyed only after this body, so the table is freed by hand here;
        // otherwise it would outlive the database and session closed below.
        data_.reset();
        database_.Close();
        session_.Close();
    }
    TDataSet& operator*() { return *data_; }
    TDataSet* operator->() { return data_.get(); }

private:
    TVdbSession session_{nullptr};
    TVdbDatabase database_{nullptr};
    std::unique_ptr<TDataSet> data_;
};

// The component layer the steps work through: the process's own when it
// has one (the program, a test), else one for the time of the step.
class TLayer {
public:
    // Must be declared before the configuration or a table is made, and so outlives them. A layer
    // found already running is used and left running.
    TLayer() {
        if (vdbtb::GetEngineComponent() == nullptr) scope_.emplace();
    }

private:
    std::optional<TComponentLayerScope> scope_;
};

// Nothing is created here: the check keeps the server from being set up for a folder that is not
// there.
void CheckDataDirectory(const std::string& directory) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw Exception("Le répertoire de données " + directory + " n'existe pas : créez-le d'abord avec "
                        "vesora-install.");
}

}  // namespace

TServerSetup::TServerSetup(std::string dataRoot) : DataRoot(std::move(dataRoot)) {}

void TServerSetup::PrepareDatabase() {
    TLayer layer;
    Prepare();
}

// Expects the caller to hold a TLayer, which lets SetUser share one layer between this and its own
// work.
void TServerSetup::Prepare() {
    const std::string directory = DataRoot + "/Datos";
    CheckDataDirectory(directory);
    {
        TServerConfiguration configuration(DataRoot);
        std::string description, stored;
        // The two texts are only there to receive the answer; what counts is whether the database
        // is registered. An existing entry is left as it is, so the step can be repeated.
        if (!configuration->GetDatabase(Constantes::ServerDatabaseName, description, stored)) {
            bool invalid = false;
            if (!configuration->AddDatabase(Constantes::ServerDatabaseName, "Vesora", directory, invalid))
                throw Exception("Le serveur n'accepte pas le dossier " + directory + " comme base de données.");
        }
        configuration.Save();
    }
    TSetupTable config(directory, "BdRedConfig");
    if (config->RecordCount() == 0) {
        config->Append();
    } else {
        config->First();
        // A comparison of texts: "2.00" ends the step here, while "1.90" has its row brought up to
        // date. An empty table gets its first row instead.
        if (config->FieldByName("sVersionAdmin")->AsString() >= kAdminVersion) return;
        config->Edit();
    }
    config->FieldByName("sVersionAdmin")->SetAsString(kAdminVersion);
    // Keeps the first four characters: a version text "1.23.4" would be stored as "1.23".
    config->FieldByName("sVersionMinPrograma")->SetAsString(Versiones::GetVersionText().substr(0, 4));
    config->FieldByName("NumSegRefrescoAvisos")->SetAsInteger(kAlarmPollSeconds);
    config->Post();
}

void TServerSetup::SetUser(const TServerUser& user) {
    const std::string name = Trim(user.Name);
    // Checked after trimming, so a name of blanks counts as empty. Both checks come before
    // anything is opened or written.
    if (name.empty() || name.size() > 15)
        throw Exception("Le nom d'utilisateur doit avoir de 1 à 15 caractères.");
    if (user.Password.empty()) throw Exception("Le mot de passe ne peut pas être vide.");
    const std::string directory = DataRoot + "/Datos";
    TLayer layer;
    // Its configuration object, and the server lock in it, are gone when this returns. That is
    // needed: flock would refuse a second lock on the same file even within one process, and the
    // block below takes its own.
    Prepare();
    {
        TServerConfiguration configuration(DataRoot);
        TConfigUser existing;
        const bool known = configuration->GetUser(name, existing);
        // A known user keeps the description already stored, while the password is replaced.
        const bool done = known ? configuration->ModifyUser(name, user.Password, existing.Description, false,
                                                              kUserConnections)
                                : configuration->AddUser(name, user.Password, "", false, kUserConnections);
        if (!done) throw Exception("Le serveur n'accepte pas l'utilisateur " + name + ".");
        // For the server itself an administrator and a full user are equal; only fAdmin in the
        // control table below tells them apart.
        const int32_t rights = user.Rights == TServerUserRights::ReadOnly ? kReadRight : AllDatabaseRights;
        int32_t current = 0;
        if (configuration->GetDatabaseUser(Constantes::ServerDatabaseName, name, current))
            configuration->ModifyDatabaseUser(Constantes::ServerDatabaseName, name, rights);
        else
            configuration->AddDatabaseUser(Constantes::ServerDatabaseName, name, rights);
        configuration.Save();
    }
    TSetupTable users(directory, "BdRedUsuarios");
    // Looked up without regard to case, so "Anna" edits the row of "ANNA" instead of adding a
    // second one, and the name is then stored as typed now.
    if (users->Locate("sUsuario", Variant(name), {loCaseInsensitive}))
        users->Edit();
    else
        users->Append();
    const bool writes = user.Rights != TServerUserRights::ReadOnly;
    users->FieldByName("sUsuario")->SetAsString(name);
    users->FieldByName("fAdmin")->SetAsBoolean(user.Rights == TServerUserRights::Administrator);
    // A reader gets false in each of these; the flags are written on every call, so lowering a
    // user's rights clears what was granted before.
    for (const char* right : {"fCrear", "fModificar", "fEliminar", "fImportar", "fExportar", "fGrupos", "fAvisos"})
        users->FieldByName(right)->SetAsBoolean(writes);
    users->FieldByName("fIpConexion")->SetAsBoolean(false);
    users->Post();
}

bool TServerSetup::DeleteUser(const std::string& name) {
    const std::string directory = DataRoot + "/Datos";
    CheckDataDirectory(directory);
    bool found = false;
    TLayer layer;
    {
        TServerConfiguration configuration(DataRoot);
        // Not finding the user here does not end the work: the database right and the control rows
        // may still remain from an incomplete setup.
        if (configuration->DeleteUser(name)) found = true;
        int32_t rights = 0;
        if (configuration->GetDatabaseUser(Constantes::ServerDatabaseName, name, rights))
            configuration->DeleteDatabaseUser(Constantes::ServerDatabaseName, name);
        configuration.Save();
    }
    TSetupTable users(directory, "BdRedUsuarios");
    // Removes all rows whose name matches in any case. Each pass deletes one, so the search ends
    // when none is left.
    while (users->Locate("sUsuario", Variant(Trim(name)), {loCaseInsensitive})) {
        users->Delete();
        found = true;
    }
    // True when the user was in the configuration or in the control table; a leftover database
    // right alone does not count.
    return found;
}

}  // namespace vesora

// Making a fresh data directory: built in a private folder beside the target,
// then moved into place.
#include "shell/install/installer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
#include <vector>

#include "data/initial_rows.h"
#include "data/schema.h"
#include "data/table_structure.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/engine_error.h"
#include "foundation/folders.h"
#include "foundation/program_constants.h"
#include "foundation/text_utils.h"
#include "platform/os/exceptions.h"
#include "platform/os/text_case.h"
#include "foundation/options/data_folders.h"
#include "shell/install/server_setup.h"

namespace vesora {

namespace {

// Passed to mkdir for the parent folders: full access for the owner, none for the group or others.
// mkdtemp gives the build folder the same rights by itself.
constexpr mode_t OwnerOnly = 0700;

// A bare name such as "Datos" has no parent part. Returning "." keeps the paths built from the
// result in the current folder; an empty text followed by "/" would lead to the root.
std::string ParentOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The error code is a parameter, not read from errno here, because a caller may have made other
// calls since the one that failed.
[[noreturn]] void FailWith(const std::string& what, const std::string& path, int error) {
    throw Exception(what + " " + path + " : " + std::strerror(error));
}

// Every missing folder of a path, made for its owner alone; unless kept, the
// folders it made are removed again (when nothing was put in them).
class TMadeFolders {
public:
    // For /a/b/c this tries /, /a, /a/b and /a/b/c in turn. Only the folders that mkdir really
    // made are remembered; EEXIST means the folder was there before, so the destructor must leave
    // it alone.
    explicit TMadeFolders(const std::string& path) {
        std::filesystem::path partial;
        for (const auto& part : std::filesystem::path(path)) {
            partial /= part;
            if (::mkdir(partial.c_str(), OwnerOnly) == 0) {
                made_.push_back(partial.string());
            } else if (errno != EEXIST) {
                FailWith("Impossible de créer le dossier", partial.string(), errno);
            }
        }
        // mkdir gives EEXIST for a plain file of that name too, so the whole path is checked once
        // more. stat follows links, so a link to a folder is accepted.
        struct stat info{};
        if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) FailWith("Pas un dossier :", path, ENOTDIR);
    }
    ~TMadeFolders() {
        // Deepest first, since rmdir refuses a folder that still holds another. The same refusal
        // keeps a folder in which something was put meanwhile.
        for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) ::rmdir(folder->c_str());
    }
    TMadeFolders(const TMadeFolders&) = delete;
    TMadeFolders& operator=(const TMadeFolders&) = delete;
    void Keep() { made_.clear(); }

private:
    std::vector<std::string> made_;
};

// Publish needs the complete list before it moves anything: moving files out of a folder while
// iterating over it makes what the iterator meets unpredictable.
std::vector<std::string> FilesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

// RENAME_NOREPLACE joins the check and the move in one kernel step: when the destination exists
// the call fails with EEXIST, so no other process can create it in between. On false, errno holds
// the reason until the next system call.
bool MoveNoReplace(const std::string& from, const std::string& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// A private folder beside the target, removed with what it holds unless
// it was moved into place.
class TBuildFolder {
public:
    explicit TBuildFolder(const std::string& target) {
        // For /srv/Datos the pattern is /srv/.Datos.install-XXXXXX, and mkdtemp writes a unique
        // ending over the X's. Building in the target's own parent avoids a rename from one file
        // system to another, which the kernel refuses.
        std::string pattern = ParentOf(target) + "/." + NameOf(target) + ".install-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) FailWith("Impossible de créer un dossier dans", ParentOf(target), errno);
        Path = pattern;
    }
    // An empty Path means the folder itself became the target. After a file by file move Path is
    // still set, and the emptied folder is removed here. The error_code form does not report a
    // failed removal by throwing, which matters while another exception is under way.
    ~TBuildFolder() {
        std::error_code ignored;
        if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
    }
    TBuildFolder(const TBuildFolder&) = delete;
    TBuildFolder& operator=(const TBuildFolder&) = delete;

    // Puts the built files in place: the folder itself when the target does
    // not exist, else each file, none replacing one that is there. A file
    // that cannot be moved takes back those moved before it.
    void Publish(const std::string& target) {
        // Moving the whole folder is tried first because the target then appears complete in one
        // step. Path is cleared so that the destructor does not look for a folder that has gone.
        if (MoveNoReplace(Path, target)) {
            Path.clear();
            return;
        }
        // Only a target that already exists leads on to the file by file move; another error would
        // stop each file as well.
        if (errno != EEXIST && errno != ENOTEMPTY) FailWith("Impossible de renommer", Path, errno);
        std::vector<std::string> moved;
        for (const std::string& name : FilesOf(Path)) {
            if (MoveNoReplace(Path + "/" + name, target + "/" + name)) {
                moved.push_back(name);
                continue;
            }
            // Saved now because the moves back below may change errno, and the message must give
            // the reason of the first failure.
            const int error = errno;
            for (const std::string& back : moved) MoveNoReplace(target + "/" + back, Path + "/" + back);
            FailWith("Impossible de placer", target + "/" + name, error);
        }
    }

    std::string Path;
};

}  // namespace

TInstallResult TDataInstaller::InstallDataDirectory(const std::string& directory) {
    const std::string target = UtilSistema::ExpandFileName(directory);
    // Tested before any folder is made, so a directory already in use costs no work and sees no
    // change.
    if (Comun::IsValidDataDirectory(target)) return TInstallResult::AlreadyThere;
    // Declared before the build folder, hence destroyed after it: on a failure the build folder
    // must be gone before rmdir can remove the parents.
    TMadeFolders parents(ParentOf(target));
    TBuildFolder build(target);
    {
        // The engine lives only in this block. It has to be gone before its lock file is removed
        // and the tables are moved, since both happen under the paths it worked on.
        TDataEngine engine;
        engine.StartEngine(DefaultLockFileName);
        TDataSession& session = *engine.CreateSession();
        const TStructureSettings settings = DataTableSettings();
        // Given to the session before the first table is made, so it is known when the rows are
        // appended.
        session.AddPassword(settings.Password);
        TDataDirectory& folder = *session.OpenDataDirectory("", build.Path);
        std::size_t index = 0;
        for (const Schema::TTable& table : Schema::Tables()) {
            if (BeforeTable) BeforeTable(index, table.Name);
            ++index;
            CreateDataTable(folder, table, settings);
        }
        // A second pass: every table of the schema exists before the first row is written.
        for (const TInitialRows& rows : InitialRows::All()) AppendInitialRows(folder, rows);
    }
    // The engine's lock file belongs to the folder it was made in; the
    // program makes its own.
    std::filesystem::remove(build.Path + "/" + DefaultLockFileName);

    try {
        build.Publish(target);
    } catch (const Exception&) {
        // Another installer may have put its tables there meanwhile.
        if (Comun::IsValidDataDirectory(target)) return TInstallResult::AlreadyThere;
        // Reached when the target holds no valid data directory even now, so the failure is a real
        // one. The same exception goes on to the caller while the destructors clear away the build
        // folder and the parents made.
        throw;
    }
    // From here on the parents belong to the installed directory and are no longer this call's to
    // remove.
    parents.Keep();
    return TInstallResult::Created;
}

namespace {

const std::string kUsage = std::string(
    "Usage : vesora-install [local] [--dir <dossier>]\n"
    "        vesora-install --serveur\n"
    "        vesora-install --utilisateur <nom> [--droits administrateur|complet|lecture]\n"
    "        vesora-install --supprimer-utilisateur <nom>\n"
    "Sans option, crée le répertoire de données. --serveur le crée au besoin et le\n"
    "prépare pour vesora-server (base de données \"") + Constantes::ServerDatabaseName + "\"). --utilisateur\n"
    "ajoute un utilisateur du serveur, ou change son mot de passe et ses droits : le\n"
    "mot de passe est lu sur l'entrée standard. vesora-server doit être arrêté.\n";

// One line of the standard input, not echoed when it is a terminal.
std::string ReadPassword(std::istream& in, std::ostream& err) {
    // The prompt and the echo change apply only to a terminal; a password piped in is read
    // silently. The prompt goes to err, so out carries results alone.
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        err << "Mot de passe : " << std::flush;
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    std::getline(in, password);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The user's Enter was not echoed either, so the line is ended here.
        err << '\n';
    }
    // getline leaves the carriage return of a line ended by CR LF: "abc\r" becomes "abc". With no
    // input at all the result is empty, which SetUser refuses.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

}  // namespace

int RunInstaller(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    return RunInstaller(argc, argv, std::cin, out, err);
}

// Returns 0 on success or for the help, 1 when the work fails and 2 for a command line it cannot
// accept. Options are read first and nothing is touched until they all make sense.
int RunInstaller(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err) {
    bool local = false;
    bool server = false;
    std::string directory, user, deleted;
    TServerUserRights rights = TServerUserRights::Full;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option that needs a value but comes last matches none of the branches below and ends
        // in the usage text with code 2.
        const bool hasValue = i + 1 < argc;
        if (i == 1 && UtilSistema::AsciiLower(argument) == "local") {
            local = true;
        } else if (argument == "--dir" && hasValue) {
            directory = argv[++i];
        } else if (argument == "--serveur") {
            server = true;
        } else if (argument == "--utilisateur" && hasValue) {
            user = argv[++i];
        } else if (argument == "--supprimer-utilisateur" && hasValue) {
            deleted = argv[++i];
        } else if (argument == "--droits" && hasValue) {
            const std::string kind = argv[++i];
            if (kind == "administrateur") {
                rights = TServerUserRights::Administrator;
            } else if (kind == "complet") {
                rights = TServerUserRights::Full;
            } else if (kind == "lecture") {
                rights = TServerUserRights::ReadOnly;
            } else {
                err << kUsage;
                return 2;
            }
        } else if (argument == "--help" || argument == "-h") {
            out << kUsage;
            return 0;
        } else {
            err << kUsage;
            return 2;
        }
    }
    // A user to add or delete implies server work even without --serveur.
    const bool serverWork = server || !user.empty() || !deleted.empty();
    if (serverWork && (local || !directory.empty())) {
        err << "Le serveur sert le répertoire de données de votre dossier personnel : --serveur, --utilisateur "
               "et --supprimer-utilisateur ne vont ni avec \"local\" ni avec --dir.\n";
        return 2;
    }
    if (directory.empty()) directory = Comun::GetDefaultDataDirectory(local);
    // A deletion does not create the data directory: DeleteUser requires one and says so when it
    // is missing.
    if (deleted.empty()) {
        try {
            TDataInstaller installer;
            if (installer.InstallDataDirectory(directory) == TInstallResult::Created)
                out << "Répertoire de données créé : " << directory << '\n';
            else
                out << "Répertoire de données : " << directory << '\n';
        } catch (const std::exception& error) {
            err << "Le répertoire de données " << directory << " n'a pas pu être créé :\n" << error.what() << '\n';
            return 1;
        }
    }
    if (!serverWork) return 0;
    try {
        TServerSetup setup(Comun::GetDataRoot());
        if (!deleted.empty()) {
            if (!setup.DeleteUser(deleted)) {
                err << "L'utilisateur " << deleted << " n'existe pas sur le serveur.\n";
                return 1;
            }
            out << "Utilisateur supprimé : " << deleted << '\n';
        }
        // Comes before the password is asked for, so a running server or a missing folder is
        // reported before the user types anything. SetUser prepares again, but the control row is
        // then up to date and left as it is.
        setup.PrepareDatabase();
        if (server)
            out << "Base de données du serveur \"" << Constantes::ServerDatabaseName << "\" prête : " << directory
                << '\n';
        if (!user.empty()) {
            setup.SetUser({.Name = user, .Password = ReadPassword(in, err), .Rights = rights});
            out << "Utilisateur du serveur enregistré : " << user << '\n';
        }
    } catch (const std::exception& error) {
        err << "Le serveur n'a pas pu être préparé :\n" << error.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace vesora

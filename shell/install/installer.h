// The installer of a fresh data directory: every table of the schema with
// its indexes and its starting rows, made with the engine itself. The program
// does not make them: it stops with its message when its data directory is
// missing.
//
// The installer never touches a table that exists. A data directory that
// holds a table (or the data pack) is left as it is. Everything is built in
// a new folder beside the target and moved into place only when complete,
// without replacing any file, so that a failure half-way leaves nothing
// behind and two installers running at once never mix their tables. Folders
// it makes are the owner's alone.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vesora {

enum class TInstallResult { Created, AlreadyThere };

class TDataInstaller {
public:
    // Called before each table of the data directory is created, with its
    // place in the schema's order and its name; an exception thrown here
    // fails the installation as a failing table would. For tests.
    std::function<void(std::size_t index, std::string_view table)> BeforeTable;

    // Makes the data directory at that path (and its missing parent folders)
    // unless it holds a table already. Raises vesora::Exception or the
    // engine's error when it cannot; nothing is left of a failed attempt.
    TInstallResult InstallDataDirectory(const std::string& directory);
};

// The command line of vesora-install: [local] [--dir <folder>]. Without
// --dir the data directory is the program's default one (with "local" the
// one in the program's folder). Writes what it did on out and failures on
// err; the exit code is 0 on success.
//
// The server's options work on the default data directory (made when
// missing): --serveur prepares it for vesora-server, --utilisateur <name>
// [--droits administrateur|complet|lecture] adds or changes a user of the
// server (its password the first line of `in`), --supprimer-utilisateur
// <name> removes one (server_setup.h).
int RunInstaller(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
int RunInstaller(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace vesora

// The server program's settings and its run. The program keeps its files in
// the folder "server" of the data root (created with mode 0700), which is
// also its working directory: relative database directories resolve there,
// and the configuration "dbsrvr.scf" with its copy "dbsrvr.scb" and the first
// administrator password "admin-password" live there. A running server holds
// an exclusive lock on "vesora-server.lock" there (with its process id
// inside), so a second server on the same data root refuses to start. It
// runs with the umask 077: every folder and file it makes is its user's alone.
//
// Its settings come from "vesora-server.ini" in that folder (written with the
// defaults, mode 0600, on the first start). Command-line options override
// every setting except the two passwords, which are read from the file only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesora {

struct TServerProgramSettings {
    std::string Name = "DBSRVR";
    std::string Description = "Vdb Database Server";
    std::string MainAddress = "127.0.0.1";
    int32_t MainPort = 12005;
    int32_t MainThreadCacheSize = 10;
    std::string AdminAddress = "127.0.0.1";
    int32_t AdminPort = 12006;
    int32_t AdminThreadCacheSize = 1;
    bool EncryptedOnly = false;
    std::string EncryptionPassword;  // the built-in default until set
    std::string ConfigPassword;      // the built-in default until set
    // Where clients' backups, restores, imports and exports may read and write.
    std::string ExchangeFolder;
    // Longest request frame accepted, and open connections per port at most.
    int32_t MaxFrameSize = 16 << 20;
    int32_t MaxSockets = 128;
    // Seconds a new connection has to log in; connections waiting for their
    // login from one address, and per port in all (below MaxSockets).
    int32_t LoginDeadline = 10;
    int32_t MaxWaitingLoginsPerAddress = 16;
    int32_t MaxWaitingLogins = 64;
    // Sessions on both ports at most; 0 keeps the value stored in the
    // configuration (100 unless an administrator changed it). Above 0 it
    // replaces the stored value at every start.
    int32_t MaxConnections = 0;
    // Failed logins from one address answered at once; the wait after them
    // (milliseconds), doubled for each further failure up to the longest.
    int32_t LoginFreeFailures = 3;
    int32_t LoginFirstDelay = 1000;
    int32_t LoginMaxDelay = 30000;
    // Failed logins at one user name, from any address, answered at once
    // (the waits after them grow the same way); failed logins in all within
    // a minute before every attempt is paced, and the pace (milliseconds).
    int32_t LoginFreeUserFailures = 5;
    int32_t LoginFreePerMinute = 60;
    int32_t LoginPace = 250;
    // Seconds a dead session holding a transaction or locks waits for its
    // client to reconnect before it is rolled back and freed (0: it waits
    // for the configuration's expiry like any other).
    int32_t DeadSessionGrace = 60;
};

// The data root: $XDG_DATA_HOME/Ulx/VesoraFra, or ~/.local/share/Ulx/VesoraFra.
std::string ServerDataRoot();

// Reads the settings file, or writes one with the defaults when there is
// none. Raises EDatabaseError naming the line of a setting it cannot read.
TServerProgramSettings LoadServerSettings(const std::string& path, const std::string& serverFolder);

// Applies the command-line options. False with `error` set for an unknown
// option or a bad value; `help` is set by --help.
bool ApplyServerOptions(const std::vector<std::string>& options, TServerProgramSettings& settings, bool& help,
                        std::string& error);

std::string ServerUsage();

// Runs the server until SIGTERM or SIGINT; the process's exit status.
int RunServerProgram(const std::vector<std::string>& options);

}  // namespace vesora

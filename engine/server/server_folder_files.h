// The files of a server's folder, named alike by vesora-server and by the
// installer that prepares the folder for it.
#pragma once

namespace vesora {

// The server's settings (ports, passwords, the data folder).
inline constexpr const char* ServerSettingsFileName = "vesora-server.ini";
// The configuration of databases and users.
inline constexpr const char* ServerConfigFileName = "dbsrvr.scf";
// Held exclusively while a server runs on the folder.
inline constexpr const char* ServerLockFileName = "vesora-server.lock";

}  // namespace vesora

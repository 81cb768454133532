// Preparing a data folder for the database server: the database
// "VadovuDovMU" in the server's configuration (the folder's data directory),
// the control row the program checks before it connects (BdRedConfig), and
// the users, each kept in step in two places: the server's login with its
// password and its right on the database, and the program's row of rights in
// BdRedUsuarios.
//
// The server's configuration is written only while no vesora-server holds
// the data folder (it saves its own copy over the file): a running server
// makes these steps fail with a message saying so. A configuration that does
// not exist yet is made as the server's first start makes it (the random
// password of "Admin" in "server/admin-password").
#pragma once

#include <string>

namespace vesora {

enum class TServerUserRights { Administrator, Full, ReadOnly };

struct TServerUser {
    std::string Name;
    std::string Password;
    TServerUserRights Rights = TServerUserRights::Full;
};

class TServerSetup {
public:
    // dataRoot: the folder holding "Datos" and "server".
    explicit TServerSetup(std::string dataRoot);

    // The database and the control row; nothing changes where they are there.
    void PrepareDatabase();
    // Adds the user, or gives an existing one this password and these rights.
    void SetUser(const TServerUser& user);
    // Removes the user from both places; false when it was in neither.
    bool DeleteUser(const std::string& name);

private:
    void Prepare();

    std::string DataRoot;
};

}  // namespace vesora

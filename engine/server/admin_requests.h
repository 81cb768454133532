// The requests a logged-in admin session may send, as a table from request
// code to handler: the users, the databases and procedures with their user
// entries, the scheduled events, the server-wide settings, the log, the
// main listener, and the main port's sessions.
//
// Each handler reads its request's values in order, calls the configuration
// or the server, and writes its reply's values; it fails by raising the
// engine error with the name concerned (user, database, procedure, event) in
// its context, and the thread answers with the error reply. Every change of
// the configuration is saved before the reply goes. Lists of names come as an
// int32 count and the names, in the configuration's sorted order.
//
// Passwords of users travel in ADDUSER, MODIFYUSER and GETUSER over the
// enciphered admin connection; they never reach the log.
#pragma once

#include "engine/core/request_codes.h"

namespace vesora {

class TAdminThread;

using TAdminRequestHandler = void (*)(TAdminThread& thread);

// The handler of the code; nullptr when the admin port has none.
TAdminRequestHandler FindAdminRequest(TRequestCode code);

}  // namespace vesora

// The requests a logged-in main-port session may send, as a table from
// request code to handler. Each handler reads its request's values from the
// thread, does its work, and writes its reply's values; it fails by raising,
// and the thread answers with the error reply.
#pragma once

#include "engine/core/request_codes.h"

namespace vesora {

class TServerThread;

using TMainRequestHandler = void (*)(TServerThread& thread);

// The handler of the code; nullptr when the main port has none.
TMainRequestHandler FindMainRequest(TRequestCode code);

// Session requests.
void LogoutRequest(TServerThread& thread);
void SessionParamsRequest(TServerThread& thread);

}  // namespace vesora

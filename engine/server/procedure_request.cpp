// REQUEST_PROCEDURE: a client runs a procedure that the application behind
// the server provides, if the configuration lets the user run it. The
// procedure runs on the session's engine session, marked as component code,
// and may report its progress to the client, which may ask it to stop.
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/server/data_server.h"
#include "engine/server/main_request_handlers.h"
#include "engine/server/parameter_block.h"
#include "engine/server/request_support.h"
#include "engine/server/server_session.h"
#include "engine/server/server_thread.h"

namespace vesora {

void ProcedureRequest(TServerThread& thread) {
    const std::string name = thread.Request().ReadText();
    TServerSession& session = SessionOf(thread);
    // An unknown procedure and one the user may not run look the same.
    if (!thread.Server().Configuration().CanExecuteProcedure(session.UserName(), name))
        thread.Engine().RaiseError(VDB_REMOTENOPROC, {.ProcedureName = name});
    TServerProcedureData input;
    ReadParameterBlock(thread.Engine(), thread.Request(), input);
    TServerProcedureData output;
    session.EngineSession().CallServerProcedure(name, input, output);
    WriteParameterBlock(thread.Engine(), thread.Reply(), output);
}

}  // namespace vesora

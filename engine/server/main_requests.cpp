#include "engine/server/main_requests.h"

#include <algorithm>
#include <iterator>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/server/data_server.h"
#include "engine/server/server_session.h"
#include "engine/server/server_thread.h"

namespace vesora {

namespace {

struct TMainRequest {
    TRequestCode Code;
    TMainRequestHandler Handler;
};

// Sorted by code.
constexpr TMainRequest MainRequests[] = {
    {REQUEST_LOGOUT, &LogoutRequest},
    {REQUEST_SESSIONPARAMS, &SessionParamsRequest},
};

TServerSession& SessionOf(TServerThread& thread) {
    TServerSession* session = thread.ServerSession();
    if (session == nullptr) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    return *session;
}

}  // namespace

TMainRequestHandler FindMainRequest(TRequestCode code) {
    const auto found = std::lower_bound(std::begin(MainRequests), std::end(MainRequests), code,
                                        [](const TMainRequest& entry, TRequestCode wanted) { return entry.Code < wanted; });
    return found != std::end(MainRequests) && found->Code == code ? found->Handler : nullptr;
}

void LogoutRequest(TServerThread& thread) {
    // A request waiting for its callback answer still works in the session.
    if (thread.InCallback()) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    TBaseSession* session = thread.Session();
    thread.Log(TLogKind::Information, lcLogout, "Logout");
    thread.Server().Configuration().RemoveUserConnection(session->UserName());
    // Detaching closes this connection, so nothing is answered.
    thread.Server().RemoveSession(session);
}

void SessionParamsRequest(TServerThread& thread) {
    TFieldReader& request = thread.Request();
    const bool forceBufferFlush = request.ReadFlag();
    const bool strictChangeDetection = request.ReadFlag();
    const uint8_t lockRetryCount = request.ReadByte();
    const auto lockWaitTime = static_cast<uint16_t>(request.ReadInt16());
    const auto lockProtocol = static_cast<TLockProtocol>(request.ReadByte());
    const auto progressSteps = static_cast<uint16_t>(request.ReadInt16());
    TDataSession& session = SessionOf(thread).EngineSession();
    session.SetForceBufferFlush(forceBufferFlush);
    session.SetStrictChangeDetection(strictChangeDetection);
    session.SetLockRetryCount(lockRetryCount);
    session.SetLockWaitTime(lockWaitTime);
    session.SetLockProtocol(lockProtocol);
    session.SetProgressSteps(progressSteps);
}

}  // namespace vesora

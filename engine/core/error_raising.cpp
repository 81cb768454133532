// Raising engine errors: the error context, the pending OS and socket error
// codes, and the mapping of foreign exceptions to a code.
#include "engine/core/data_engine.h"
#include "engine/core/os_services.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

TErrorItems CutItems(const TErrorItems& items) {
    auto cut = [](const std::string& text) { return CutUtf8(text, MaxErrorContextText); };
    TErrorItems result;
    result.RemoteAddress = cut(items.RemoteAddress);
    result.UserName = cut(items.UserName);
    result.DatabaseName = cut(items.DatabaseName);
    result.TableName = cut(items.TableName);
    result.FieldName = cut(items.FieldName);
    result.IndexName = cut(items.IndexName);
    result.Message = cut(items.Message);
    result.ProcedureName = cut(items.ProcedureName);
    result.EventName = cut(items.EventName);
    result.Line = items.Line;
    result.Column = items.Column;
    result.LockHolder = items.LockHolder;
    return result;
}

}  // namespace

void TDataEngine::RaiseError(uint32_t errorCode, const TErrorItems& items) {
    // Storing the context, building the message and copying the context into
    // the exception are one step under ErrorLock; the guard leaves the lock
    // after the exception object exists, on the way out of this frame.
    TCriticalSectionGuard guard(ErrorLock);
    ErrorContext = TErrorContext{};
    ErrorContext.ErrorCode = static_cast<TErrorCode>(errorCode & 0xFFFF);
    ErrorContext.OSErrorCode = PendingOSError.exchange(0);
    ErrorContext.SocketErrorCode = PendingSocketError.exchange(0);
    ErrorContext.Items = CutItems(items);
    throw EVdbEngineError(errorCode, *this);
}

TErrorCode TDataEngine::SetLastOSError() {
    const int error = vdblb::GetLastOSError();
    PendingOSError = error;
    return vdblb::OSErrorToEngineError(error);
}

void TDataEngine::SetLastSocketError(int32_t socketError) { PendingSocketError = socketError; }

TErrorCode TDataEngine::GetExceptionCode(const std::exception& error) {
    if (const auto* engineError = dynamic_cast<const EVdbEngineError*>(&error)) return engineError->ErrorCode;
    return VDB_OSUNKNOWN;
}

TErrorCode TDataEngine::GetExceptionCode(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return GetExceptionCode(e);
    } catch (...) {
    }
    return VDB_OSUNKNOWN;
}

}  // namespace vesora

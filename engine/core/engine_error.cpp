// Building the engine error exception from the engine's error context.
#include "engine/core/engine_error.h"

#include "engine/core/data_engine.h"

namespace vesora {

EVdbEngineError::EVdbEngineError(uint32_t errorCode) : EVdbEngineError(errorCode, GetDataEngine()) {}

EVdbEngineError::EVdbEngineError(uint32_t errorCode, TDataEngine& engine) : EDatabaseError("") {
    ErrorCode = static_cast<TErrorCode>(errorCode & 0xFFFF);
    // The raising thread already holds the lock; taking it again (it is
    // recursive) keeps a stray construction from reading a half-written context.
    TCriticalSectionGuard guard(engine.ErrorLock);
    const TErrorContext& context = engine.ErrorContext;
    const TErrorItems& items = context.Items;
    ErrorServerAddress = items.RemoteAddress;
    ErrorUserName = items.UserName;
    ErrorDatabaseName = items.DatabaseName;
    ErrorTableName = items.TableName;
    ErrorFieldName = items.FieldName;
    ErrorIndexName = items.IndexName;
    ErrorMessage = items.Message;
    ErrorProcedureName = items.ProcedureName;
    ErrorEventName = items.EventName;
    ErrorLine = items.Line;
    ErrorColumn = items.Column;
    LockHolder = items.LockHolder;
    OSErrorCode = context.OSErrorCode;
    SocketErrorCode = context.SocketErrorCode;
    Message = "Vdb Engine Error # " + std::to_string(ErrorCode) + " " + engine.GetErrorMessage(ErrorCode);
}

namespace vdbtb {

void RaiseEngineError(uint32_t errorCode) { throw EVdbEngineError(errorCode); }

}  // namespace vdbtb

}  // namespace vesora

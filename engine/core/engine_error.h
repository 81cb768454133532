// The one exception class through which every engine failure reaches callers.
// It carries the engine error code and a copy of the context the engine
// recorded when the error was raised, so a later error does not change it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/engine_errors.h"
#include "platform/os/exceptions.h"

namespace vesora {

class TDataEngine;

class EVdbEngineError : public EDatabaseError {
public:
    // Builds the exception for a code (its low 16 bits) from the error context
    // the process's engine holds: the context fields, then the message
    // "Vdb Engine Error # <code> <catalogue text>".
    explicit EVdbEngineError(uint32_t errorCode);
    // The same from the error context of the given engine object.
    EVdbEngineError(uint32_t errorCode, TDataEngine& engine);

    TErrorCode ErrorCode = 0;
    int32_t OSErrorCode = 0;
    int32_t SocketErrorCode = 0;
    std::string ErrorServerAddress;
    std::string ErrorUserName;
    std::string ErrorDatabaseName;
    std::string ErrorTableName;
    std::string ErrorFieldName;
    std::string ErrorIndexName;
    std::string ErrorMessage;
    std::string ErrorProcedureName;
    std::string ErrorEventName;
    int32_t ErrorLine = 0;
    int32_t ErrorColumn = 0;
    // A refused lock's holder, when the server that refused it knows it.
    TLockHolder LockHolder;
};

namespace vdbtb {

// Creates the exception for the code and throws it. The last step of
// TDataEngine::RaiseError; nothing else throws EVdbEngineError.
[[noreturn]] void RaiseEngineError(uint32_t errorCode);

}  // namespace vdbtb

}  // namespace vesora

// The SQL statement tests' helpers: the rig and the dump of model_dump.h,
// and the engine error an action raises.
#pragma once

#include <gtest/gtest.h>
#include <string>

#include "engine/core/engine_error.h"
#include "model_dump.h"

namespace vesora::testing {

struct TStatementError {
    int Code = 0;
    std::string Message;  // the error's own message item
    int Line = 0;
    int Column = 0;
    std::string DatabaseName;
};

template <typename Action>
TStatementError ErrorOf(Action action) {
    try {
        action();
    } catch (const EVdbEngineError& error) {
        return {error.ErrorCode, error.ErrorMessage, error.ErrorLine, error.ErrorColumn,
                error.ErrorDatabaseName};
    }
    ADD_FAILURE() << "no engine error raised";
    return {};
}

}  // namespace vesora::testing

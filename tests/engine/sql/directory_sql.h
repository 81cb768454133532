// Runs one SQL statement on a directory, for test files that read the
// results back through the component layer (whose headers do not mix with
// the SQL layer's in one file).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/tables/data_cursor.h"

namespace vesora {
class TDataDirectory;
}

namespace vesora::testing {

// The statement's handlers; one left empty is not installed at all.
struct TSqlHandlers {
    std::function<void(int32_t percent)> Progress;
    std::function<void(const std::string& step, int32_t percent)> StepProgress;
    std::function<void(TDataLossCause cause, const std::string& context, bool& continueOn, bool& stopAsking)> DataLost;
    std::function<void(const std::string& line)> Log;
};

// Prepares and executes the statement, frees it, and gives its rows
// affected; engine errors pass on.
int32_t RunDirectorySql(TDataDirectory& directory, const std::string& sql, const TSqlHandlers& handlers = {});

}  // namespace vesora::testing

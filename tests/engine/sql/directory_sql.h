// Runs one SQL statement on a directory, for test files that read the
// results back through the component layer (whose headers do not mix with
// the SQL layer's in one file).
#pragma once

#include <cstdint>
#include <string>

namespace vesora {
class TDataDirectory;
}

namespace vesora::testing {

// Prepares and executes the statement, frees it, and gives its rows
// affected; engine errors pass on.
int32_t RunDirectorySql(TDataDirectory& directory, const std::string& sql);

}  // namespace vesora::testing

// The options of verifying and repairing a table, which a remote cursor
// sends to its server as they are (all but RecoverDeleted).
#pragma once

#include <cstdint>

namespace vesora {

struct TRepairOptions {
    bool VerifyOnly = false;         // report only; nothing is written
    bool UpgradeMode = false;        // BLOB revision numbers adopted from their records
    bool ForceIndexRebuild = false;  // every index rebuilt from the records
    bool RecoverDeleted = false;     // free slots live again; local only, never sent
};

}  // namespace vesora

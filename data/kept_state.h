// A dataset read by a rule and given back as it was: its open state,
// position, filter, index and controls are saved when the rule starts and
// put back on every way out (UtilVdb::SaveDataSetState and
// RestoreDataSetState); controls stay disabled meanwhile. A closed dataset
// is opened for the rule. And a record a failed rule was writing, put back
// to browse.
#pragma once

#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"

namespace vesora {

class TKeptDataSetState {
public:
    explicit TKeptDataSetState(TDataSet& dataSet, bool open = true) : dataSet_(dataSet) {
        UtilVdb::SaveDataSetState(dataSet_, state_);
        dataSet_.DisableControls();
        try {
            if (open && !dataSet_.Active()) dataSet_.Open();
        } catch (...) {
            UtilVdb::RestoreDataSetState(dataSet_, state_);
            throw;
        }
    }
    ~TKeptDataSetState() {
        try {
            UtilVdb::RestoreDataSetState(dataSet_, state_);
        } catch (...) {
        }
    }
    TKeptDataSetState(const TKeptDataSetState&) = delete;
    TKeptDataSetState& operator=(const TKeptDataSetState&) = delete;

private:
    TDataSet& dataSet_;
    UtilVdb::trParamBd state_;
};

// Cancels the record being edited or inserted; a failure of the cancel
// itself changes nothing more.
inline void CancelEditQuietly(TDataSet& dataSet) {
    try {
        if (dataSet.State() == dsEdit || dataSet.State() == dsInsert) dataSet.Cancel();
    } catch (...) {
    }
}

}  // namespace vesora

// Percentages of a long cursor operation, reported by the session's progress
// step and 100 once at the end.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/tables/data_cursor.h"

namespace vesora {

class TPercentProgress {
public:
    explicit TPercentProgress(TDataCursor& cursor) : Cursor(cursor), Step(std::max(1, cursor.GetProgressStepPercent())) {}
    void Report(int64_t done, int64_t total) {
        if (total <= 0) return;
        const auto percent = static_cast<int32_t>(std::min<int64_t>(100, done * 100 / total));
        if (percent < Last + Step) return;
        Last = percent;
        Cursor.ReportProgress(percent);
    }
    void Finish() {
        if (Last != 100) Cursor.ReportProgress(100);
        Last = 100;
    }

private:
    TDataCursor& Cursor;
    int32_t Step;
    int32_t Last = 0;
};

}  // namespace vesora

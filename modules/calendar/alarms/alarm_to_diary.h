// Turning an inactive alarm into a diary entry: the move shared with the
// tasks (modules/calendar/common/record_to_diary.h), proposed from the
// alarm's next activation date.
#pragma once

#include <cstdint>
#include <string>

#include "modules/calendar/common/record_to_diary.h"

namespace vesora {

class TAlarmToDiary : public TRecordToDiary {
public:
    // alarms stands on the alarm to move; diary is the module's diary query.
    TAlarmToDiary(TFormModuloDatos& module, TDataSet& alarms, TDataSet& diary)
        : TRecordToDiary(module, alarms, diary, AlarmDiarySource) {}

    // " " and the alarm's next activation date.
    std::string AlarmDateText() const { return RecordDateText(); }
    std::int32_t AlarmId() const { return RecordId(); }
};

}  // namespace vesora

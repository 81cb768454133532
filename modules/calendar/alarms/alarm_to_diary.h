// Turning an inactive alarm into a diary entry. The entry is proposed from
// the alarm (its next activation date, description, notes, document,
// embedded document, picture, event type and contact); the user adjusts the
// date, description and notes; on acceptance the entry is posted, the alarm
// deleted, and the alarm's history notes and attachments re-linked to the
// entry, all in one transaction of the data database: a failure leaves both
// tables as they were.
//
// The diary query is handed back as it was found: closed again when it was
// closed, its filter switched on again when it was filtered.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "foundation/message_boxes.h"

namespace vesora {

class TDataSet;
class TFormModuloDatos;

class TAlarmToDiary {
public:
    // Reports an error with the text the user sees beside it.
    using THandleError = std::function<void(std::exception_ptr error, const std::string& callerText)>;

    // alarms stands on the alarm to move; diary is the module's diary query.
    TAlarmToDiary(TFormModuloDatos& module, TDataSet& alarms, TDataSet& diary);
    // Ends as Close does.
    ~TAlarmToDiary();
    TAlarmToDiary(const TAlarmToDiary&) = delete;
    TAlarmToDiary& operator=(const TAlarmToDiary&) = delete;

    // Opens or unfilters the diary query and appends the proposed entry.
    void Show();
    // " " and the alarm's next activation date.
    std::string AlarmDateText() const;
    // OK is enabled when the entry's date and description are filled.
    bool CanAccept() const;

    enum class TResult { Incomplete, Declined, Moved, Failed };
    // The accept button: checks the two fields (the empty one's control name
    // goes to emptyControl: "edFecha" or "edDescripcion"), asks, and moves.
    // A failure is rolled back and reported through handleError with
    // "Erreur après avoir déplacé une alarme dans le journal".
    TResult Accept(Avisos::TMessageBoxes& boxes, const THandleError& handleError, std::string* emptyControl = nullptr);
    // Whether the proposed entry holds changes not posted.
    bool Modified() const;
    // Drops an entry not posted and gives the diary query back as found.
    void Close();

    // The ids of the last move.
    std::int32_t AlarmId() const { return alarmId_; }
    std::int32_t DiaryId() const { return diaryId_; }

private:
    void Move();

    TFormModuloDatos& module_;
    TDataSet& alarms_;
    TDataSet& diary_;
    bool shown_ = false;
    bool closed_ = false;
    bool diaryWasOpen_ = false;
    bool diaryWasFiltered_ = false;
    std::int32_t alarmId_ = 0;
    std::int32_t diaryId_ = 0;
};

}  // namespace vesora

// Turning an alarm or a task into a diary entry. The entry is proposed from
// the record (its date, description, notes, document, embedded document,
// picture, event type and contact); the user adjusts the date, description
// and notes; on acceptance the entry is posted, the record deleted, and the
// record's history notes and attachments re-linked to the entry, all in one
// transaction of the data database: a failure leaves both tables as they
// were.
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

// What differs between the records that can move to the diary.
struct TDiarySource {
    int Module = 0;            // 3 alarms, 4 tasks
    const char* Table = "";    // their table
    const char* DateField = "";  // the field that gives the entry's date
    const char* Question = "";   // asked before the move
    const char* ErrorText = "";  // reported beside a failure
};
extern const TDiarySource AlarmDiarySource;
extern const TDiarySource TaskDiarySource;

class TRecordToDiary {
public:
    // Reports an error with the text the user sees beside it.
    using THandleError = std::function<void(std::exception_ptr error, const std::string& callerText)>;

    // records stands on the record to move; diary is the module's diary query.
    TRecordToDiary(TFormModuloDatos& module, TDataSet& records, TDataSet& diary, const TDiarySource& source);
    // Ends as Close does.
    virtual ~TRecordToDiary();
    TRecordToDiary(const TRecordToDiary&) = delete;
    TRecordToDiary& operator=(const TRecordToDiary&) = delete;

    // Opens or unfilters the diary query and appends the proposed entry.
    void Show();
    // " " and the record's date.
    std::string RecordDateText() const;
    // OK is enabled when the entry's date and description are filled.
    bool CanAccept() const;

    enum class TResult { Incomplete, Declined, Moved, Failed };
    // The accept button: checks the two fields (the empty one's control name
    // goes to emptyControl: "edFecha" or "edDescripcion"), asks, and moves.
    // A failure is rolled back and reported through handleError with the
    // source's error text.
    TResult Accept(Avisos::TMessageBoxes& boxes, const THandleError& handleError, std::string* emptyControl = nullptr);
    // Whether the proposed entry holds changes not posted.
    bool Modified() const;
    // Drops an entry not posted and gives the diary query back as found.
    void Close();

    // The ids of the last move.
    std::int32_t RecordId() const { return recordId_; }
    std::int32_t DiaryId() const { return diaryId_; }

private:
    void Move();

    TFormModuloDatos& module_;
    TDataSet& records_;
    TDataSet& diary_;
    const TDiarySource& source_;
    bool shown_ = false;
    bool closed_ = false;
    bool diaryWasOpen_ = false;
    bool diaryWasFiltered_ = false;
    std::int32_t recordId_ = 0;
    std::int32_t diaryId_ = 0;
};

}  // namespace vesora

// One run of the bulk e-mail wizard: one message to every recipient in blind
// copy, or one personalised message each, over an SMTP transport.
//
// The run is plain code for a worker thread. The wizard's Cancel and close
// reach it only through the sending flag (an atomic); status texts go out
// through a callback the wizard marshals to its window. The run never asks
// the user anything: it returns what happened, and the wizard shows the
// notice or the question.
//
// Counting: a message is sent when the server accepted it (its final 250).
// A run that stops for any reason (a failure with errors not ignored, Cancel,
// even while a failing recipient is being retried, an exception) records as
// its stop index the index it reached, so a resumed run never mails anyone
// twice. For the same reason a message is tried again only when the server
// cannot have taken it (it refused it, or the exchange broke off before the
// end of the data), after a pause; one whose final reply was lost counts as
// perhaps sent and is never sent again. A contact whose message cannot be
// merged (it would pass the merge's bound) would fail the same way at every
// try: it is counted as not sent, with the reason, and the run goes on with
// the others whether errors are ignored or not. The notices count planned
// messages, recipients without a usable address included, and name every
// recipient refused, not prepared or perhaps served, with the reason.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "comms/mail_merge_wildcards.h"
#include "comms/mail_message.h"
#include "comms/smtp_transport.h"
#include "foundation/options/option_record.h"
#include "platform/os/date_time.h"

namespace vesora {

// The recipients of a run, walked from the first.
class TMailRecipients {
public:
    virtual ~TMailRecipients() = default;
    // The planned count: lines of the address list, or records of the query.
    virtual int Count() = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    // The current recipient's address (maybe unusable) and given name (the
    // name of the address list; empty for contacts and lists without names).
    virtual std::string Address() = 0;
    virtual std::string Name() = 0;
    // Whether a token bound to the title field takes Name().
    virtual bool UseGivenName() = 0;
    // The current contact as the substitution reads it.
    virtual const TMailMergeContact& Contact() = 0;
};

enum TMessageKind { mkOneToAll = 0, mkOnePerRecipient = 1 };

struct TBulkMailSettings {
    int Kind = mkOnePerRecipient;
    bool IgnoreErrors = false;
    // The 1-based position of the first recipient to send to.
    int StartNumber = 1;
    TMailHeaders Headers;
    std::vector<std::string> Attachments;
    // The message lines as typed, tokens and all.
    std::vector<std::string> Body;
    // The wait before a failed message is tried again.
    std::chrono::milliseconds RetryPause{3000};
};

enum TRunEnd {
    reUnreachable,     // the server could not be reached: nothing sent, no resume record
    reNoRecipient,     // one message to all, and no usable address
    reCompleted,       // every recipient was served (some maybe skipped or refused)
    reSendFailed,      // one message to all, refused by the server
    reStopped,         // one per recipient: stopped by a failure or by Cancel
};

struct TBulkMailResult {
    TRunEnd End = reUnreachable;
    int Planned = 0;
    int Sent = 0;        // messages accepted
    int Recipients = 0;  // one message to all: the recipients it went to
    int Skipped = 0;     // recipients given up after three failures, or whose message could not be prepared
    int StopIndex = 0;   // where a new attempt starts (0-based)
    bool Cancelled = false;
    std::string Reason;  // the last failure's reason: the server's reply when it gave one
    // Recipients refused by the server (one message to all) or given up
    // after their tries (one per recipient), with the server's reply.
    std::vector<TSmtpRefusal> Refused;
    // One per recipient: those whose message could not be merged, with why.
    std::vector<TSmtpRefusal> Unprepared;
    // Recipients whose message went out whole without a final reply.
    std::vector<TSmtpRefusal> MaybeSent;
    TBulkMailResume Resume{};
};

class TBulkMailRun {
public:
    // Status texts of the status label.
    using TStatus = std::function<void(const std::string& text)>;
    // Progress: recipients walked so far.
    using TProgress = std::function<void(int position)>;

    TBulkMailRun(TSmtpTransport& transport, TMailMerge& merge, TMailRecipients& recipients,
                 TBulkMailSettings settings);

    // Runs to the end, or until the sending flag is cleared. now gives the
    // moment the date tokens and the resume record take.
    TBulkMailResult Run(const std::function<TDateTime()>& now);

    // Cleared by Cancel (any thread).
    std::atomic<bool> Sending{false};
    TStatus OnStatus;
    TProgress OnProgress;

private:
    void Status(const std::string& text) const;
    // Waits the retry pause, or less when the run is cancelled meanwhile.
    void PauseBeforeRetry() const;
    std::string MessageText(const std::string& givenName, bool useGivenName, TDateTime now) const;
    void RunOneToAll(TBulkMailResult& result, const TMailComposer& composer, TDateTime now);
    void RunPerRecipient(TBulkMailResult& result, const TMailComposer& composer,
                         const std::function<TDateTime()>& now);

    TSmtpTransport& transport_;
    TMailMerge& merge_;
    TMailRecipients& recipients_;
    TBulkMailSettings settings_;
};

// The resume offer: the count still to send when the stored record is an
// interrupted per-recipient run of the same planned count, else 0.
int ResumableCount(const TBulkMailResume& record, int kind, int planned);

// The notice or question the wizard shows for a result (kind 2 warning for
// notices); empty when it shows none.
std::string ResultText(const TBulkMailResult& result, int kind);

}  // namespace vesora

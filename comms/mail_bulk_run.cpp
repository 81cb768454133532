// The bulk e-mail run; see mail_bulk_run.h.
#include "comms/mail_bulk_run.h"

#include <cctype>
#include <exception>
#include <thread>
#include <utility>

#include "comms/mail_address_list.h"
#include "foundation/internet.h"

namespace vesora {

namespace {

// Drives one bulk mailing from connection to disconnection and words its outcome in French. The
// run hands the work to one of two paths chosen by the message kind; both walk the same recipient
// cursor, merge the body, compose and send, and both write into one result. That result feeds the
// notice text and carries the resume record, from which the number still to send is worked out
// later. Positions matter more than addresses here: the index reached and the cursor have to move
// together, because a resumed run skips by position.
std::string WithNumber(const char* format, int n) {
    std::string text = format;
    const auto at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(n));
    return text;
}

// The inner call fills the first %d with a, so the outer call finds the second one as the first
// still left and puts b there.
std::string WithNumbers(const char* format, int a, int b) { return WithNumber(WithNumber(format, a).c_str(), b); }

// The reason beside a notice: the server's reply (its code and text), or
// what broke the exchange.
std::string ServerReply(const std::string& reason) {
    if (reason.empty()) return {};
    // Three leading digits mark a server reply, such as 550 and its text, which gets the French
    // heading. Any other reason is shown as it is, and an empty one returns early so that no stray
    // line breaks reach the notice.
    const bool reply = reason.size() >= 3 && std::isdigit(static_cast<unsigned char>(reason[0])) &&
                       std::isdigit(static_cast<unsigned char>(reason[1])) &&
                       std::isdigit(static_cast<unsigned char>(reason[2]));
    return (reply ? "Réponse du serveur SMTP : " + reason : reason) + "\r\r";
}

// The recipients a notice names, each with the server's reply; a long list
// ends with the count of those left out.
std::string RecipientLines(const char* heading, const std::vector<TSmtpRefusal>& recipients) {
    constexpr std::size_t kNamed = 20;
    if (recipients.empty()) return {};
    std::string text = std::string("\r\r") + heading;
    for (std::size_t i = 0; i < recipients.size() && i < kNamed; ++i)
        text += "\r" + recipients[i].Address + " : " + recipients[i].Reason;
    // With 23 recipients, 20 are named and this line counts the other 3; with exactly 20 it is
    // left out.
    if (recipients.size() > kNamed)
        text += WithNumber("\r… et %d autres", int(recipients.size() - kNamed));
    return text;
}

std::string RecipientNotes(const TBulkMailResult& result) {
    // Works on a copy, so the reasons held in the result stay as they were recorded while the
    // notice shows them marked as perhaps sent.
    std::vector<TSmtpRefusal> maybe = result.MaybeSent;
    for (auto& m : maybe) m.Reason = "peut-être envoyé (" + m.Reason + ")";
    return RecipientLines("Destinataires refusés par le serveur SMTP :", result.Refused) +
           RecipientLines("Messages qui n'ont pas pu être préparés :", result.Unprepared) +
           RecipientLines("Le serveur SMTP n'a pas confirmé ces messages, qui ont peut-être été reçus :", maybe);
}

// The counted parts of a per-recipient headline, in the singular for one
// message and for none.
std::string SentPart(int n) {
    if (n == 0) return "Aucun message n'a été envoyé correctement";
    if (n == 1) return "1 message a été envoyé correctement";
    return WithNumber("%d messages ont été envoyés correctement", n);
}

std::string MaybeSentPart(int n) {
    return n == 1 ? "1 a peut-être été envoyé" : WithNumber("%d ont peut-être été envoyés", n);
}

std::string SkippedPart(int n) {
    return n == 1 ? "1 message n'a pas pu être envoyé"
                  : WithNumber("%d messages n'ont pas pu être envoyés", n);
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\r\n";
        text += lines[i];
    }
    return text;
}

}  // namespace

TBulkMailRun::TBulkMailRun(TSmtpTransport& transport, TMailMerge& merge, TMailRecipients& recipients,
                           TBulkMailSettings settings)
    : transport_(transport), merge_(merge), recipients_(recipients), settings_(std::move(settings)) {}

void TBulkMailRun::Status(const std::string& text) const {
    if (OnStatus) OnStatus(text);
}

// Sleeps in slices of at most 50 ms and reads the flag before each one, so a cleared flag ends the
// wait after the current slice. A pause of 120 ms sleeps 50, 50 and 20; a pause of zero does not
// sleep.
void TBulkMailRun::PauseBeforeRetry() const {
    constexpr std::chrono::milliseconds kSlice{50};
    for (auto left = settings_.RetryPause; left.count() > 0 && Sending; left -= kSlice)
        std::this_thread::sleep_for(std::min(left, kSlice));
}

// Merges the body for the contact the cursor stands on, so it has to run before Next. The merge
// may throw EMailMerge, which the two paths treat differently: one message to all fails as a
// whole, while a personal one is skipped.
std::string TBulkMailRun::MessageText(const std::string& givenName, bool useGivenName, TDateTime now) const {
    std::vector<std::string> lines;
    merge_.SustituirComodines(useGivenName, givenName, recipients_.Contact(), lines, settings_.Body, now);
    return JoinLines(lines);
}

TBulkMailResult TBulkMailRun::Run(const std::function<TDateTime()>& now) {
    TBulkMailResult result;
    result.Planned = recipients_.Count();
    // Built before the connection is opened, so an exception thrown here leaves nothing to
    // disconnect.
    const TMailComposer composer(settings_.Headers, settings_.Attachments);

    Status("Connexion au le serveur SMTP");
    if (!transport_.Connect()) {
        Status("");
        result.End = reUnreachable;
        return result;
    }
    Status("SMTP connecté");
    const TDateTime started = now();
    // The record starts out as an unfinished run at index 0; the chosen path then marks it
    // complete or sets the index where it stopped.
    result.Resume.RunStarted = started;
    result.Resume.Recipients = result.Planned;
    result.Resume.MessageKind = std::uint8_t(settings_.Kind == mkOneToAll ? 0 : 1);
    result.Resume.Complete = 0;
    result.Resume.Sent = 0;
    result.Resume.StopIndex = 0;

    Sending = true;
    if (settings_.Kind == mkOneToAll)
        RunOneToAll(result, composer, started);
    else
        RunPerRecipient(result, composer, now);
    Sending = false;

    Status("Déconnexion du serveur SMTP");
    transport_.Disconnect();
    Status("SMTP déconnecté");
    return result;
}

void TBulkMailRun::RunOneToAll(TBulkMailResult& result, const TMailComposer& composer, TDateTime now) {
    // The body holds no per-recipient token (the check saw to it).
    std::string text;
    try {
        text = MessageText(std::string(), false, now);
    } catch (const EMailMerge& error) {
        result.Reason = error.what();
        result.End = reSendFailed;
        return;
    }
    std::vector<std::string> bcc;
    recipients_.First();
    for (int index = 0; index < result.Planned; ++index) {
        if (OnProgress) OnProgress(index + 1);
        const std::string address = recipients_.Address();
        if (IsUsableMailAddress(address)) bcc.push_back(address);
        recipients_.Next();
    }
    if (bcc.empty()) {
        result.End = reNoRecipient;
        return;
    }
    // The name and address that the per-recipient path passes here stay empty, since this one text
    // goes to everybody and must not single out a recipient.
    const std::string message =
        composer.Compose(text, UtilInternet::IsHtmlText(text), std::string(), std::string());
    Status(WithNumber("En cours d'envoi d'un message %d", 1));
    TSmtpSendResult sent = transport_.Send(settings_.Headers.SenderAddress, bcc, message);
    result.Refused = std::move(sent.Refused);
    if (sent.Sent || sent.MaybeSent) {
        Status(WithNumber(sent.Sent ? "Message %d envoyé" : "Message %d peut-être envoyé", 1));
        result.End = reCompleted;
        result.Sent = sent.Sent ? 1 : 0;
        // The server can accept the message and still refuse some addresses: 10 usable addresses
        // with 2 refused count as 8 recipients.
        result.Recipients = int(bcc.size() - result.Refused.size());
        // A message perhaps stored by the server is not offered again.
        if (sent.MaybeSent) {
            result.Reason = sent.Reason;
            for (const auto& address : bcc) result.MaybeSent.push_back({address, sent.Reason});
        }
        result.Resume.Sent = result.Sent;
        result.Resume.Complete = 1;
    } else {
        Status(WithNumber("Message %d non envoyé", 1));
        result.Reason = sent.Reason;
        result.End = reSendFailed;
    }
}

// Each pass does one of three things: it moves index and cursor on together, leaves both in place
// to try the same recipient again, or breaks off. Thus index is the number of recipients dealt
// with, and on a stop it is also the 0-based position of the one to start with next time.
void TBulkMailRun::RunPerRecipient(TBulkMailResult& result, const TMailComposer& composer,
                                   const std::function<TDateTime()>& now) {
    constexpr int kRetries = 2;  // a recipient is tried three times in all
    const int start = settings_.StartNumber < 1 ? 1 : settings_.StartNumber;
    int index = 0;
    int attempts = 0;
    bool failedStop = false;
    try {
        recipients_.First();
        while (index < result.Planned && Sending) {
            if (OnProgress) OnProgress(index + 1);
            const std::string address = recipients_.Address();
            // StartNumber is 1-based: with 21, indexes 0 to 19 are walked without sending and
            // index 20 is the first one mailed. An unusable address is passed in the same way and
            // enters none of the result's lists.
            if (!IsUsableMailAddress(address) || index + 1 < start) {
                ++index;
                recipients_.Next();
                continue;
            }
            const std::string name = recipients_.UseGivenName() ? recipients_.Name() : std::string();
            std::string text;
            try {
                text = MessageText(name, recipients_.UseGivenName(), now());
            } catch (const EMailMerge& error) {
                // This contact's message would be the same at every try: it
                // is counted as not sent, and the others still get theirs.
                Status(WithNumber("Message %d non envoyé", index + 1));
                ++result.Skipped;
                result.Unprepared.push_back({address, error.what()});
                ++index;
                recipients_.Next();
                continue;
            }
            const std::string message = composer.Compose(text, UtilInternet::IsHtmlText(text), name, address);
            Status(WithNumber("En cours d'envoi d'un message %d", index + 1));
            const TSmtpSendResult sent = transport_.Send(settings_.Headers.SenderAddress, {address}, message);
            if (sent.Sent || sent.MaybeSent) {
                Status(WithNumber(sent.Sent ? "Message %d envoyé" : "Message %d peut-être envoyé", index + 1));
                if (sent.Sent)
                    ++result.Sent;
                else
                    result.MaybeSent.push_back({address, sent.Reason});
                attempts = 0;
                ++index;
                recipients_.Next();
                continue;
            }
            // One address goes out per call, so the first refusal is this recipient's own and says
            // more than the general reason.
            result.Reason = sent.Refused.empty() ? sent.Reason : sent.Refused.front().Reason;
            Status(WithNumber("Message %d non envoyé", index + 1));
            if (!settings_.IgnoreErrors) {
                failedStop = true;
                break;
            }
            // The first two failures raise attempts to 1 and 2 and try again; the third finds 2 <
            // 2 false and gives the recipient up. After the pause the loop condition reads the
            // flag again, so a cancel during the wait stops the run at this same index.
            if (attempts < kRetries) {
                ++attempts;
                PauseBeforeRetry();
                continue;
            }
            ++result.Skipped;
            result.Refused.push_back({address, result.Reason});
            attempts = 0;
            ++index;
            recipients_.Next();
        }
    } catch (const std::exception& error) {
        // A failure outside the send (reading a contact, composing) stops
        // the run where it stood.
        result.Reason = error.what();
        failedStop = true;
    }
    result.Resume.Sent = result.Sent;
    // A cleared flag counts as a stop even when the last recipient was already served. The stop
    // index then equals Planned, for which ResumableCount gives 0 and ResultText an empty text.
    if (!failedStop && Sending) {
        result.End = reCompleted;
        result.Resume.Complete = 1;
        result.StopIndex = 0;
    } else {
        result.End = reStopped;
        result.Cancelled = !failedStop;
        result.StopIndex = index;
        result.Resume.StopIndex = index;
    }
}

// The planned counts must match because the record holds a position, not addresses. With 50
// planned and a stop at index 20 the answer is 30, which is a count of positions and so may
// include unusable addresses.
int ResumableCount(const TBulkMailResume& record, int kind, int planned) {
    if (kind != mkOnePerRecipient) return 0;
    if (double(record.RunStarted) == 0 || record.MessageKind != 1 || record.Complete != 0) return 0;
    if (record.Recipients != planned) return 0;
    return planned - record.StopIndex;
}

std::string ResultText(const TBulkMailResult& result, int kind) {
    switch (result.End) {
        case reUnreachable:
            return "Nous n'avons pas pu contacter le serveur SMTP.\rCorrigez la configuration du SMTP et essayez à "
                   "nouveau.";
        case reNoRecipient:
            return "Aucun des contacts disponibles à une adresse de courrier électronique";
        case reSendFailed:
            return "Une erreur s'est produite en envoyant le message, et il est probable que les destinataires ne "
                   "les reçoivent pas." +
                   RecipientNotes(result) + "\r\r" + ServerReply(result.Reason) +
                   "Désirez-vous continuer le dialogue pour essayer à nouveau ?";
        case reStopped:
            // A Cancel after the last recipient leaves nothing to resume.
            if (result.Cancelled && result.StopIndex >= result.Planned) return {};
            // The first number is the stop index, so skipped recipients are counted in it too. A
            // cancelled run leaves the server's reply out, because Reason may still hold an
            // earlier failure that was retried or ignored and did not cause the stop.
            return WithNumbers(
                       "On n'a pu envoyer que %d des %d messages prévus. Si vous essayez à nouveau le "
                       "programme continuera pour le destinataire auquel on n'avait pas pu envoyer le message.",
                       result.StopIndex, result.Planned) +
                   RecipientNotes(result) + "\r\r" + (result.Cancelled ? std::string() : ServerReply(result.Reason)) +
                   "Désirez-vous continuer sur le dialogue pour essayer à nouveau ?";
        case reCompleted:
            if (kind == mkOneToAll && !result.MaybeSent.empty())
                return WithNumber("Le serveur SMTP n'a pas confirmé la réception du message : il a peut-être été "
                                  "envoyé aux %d des destinataires.",
                                  result.Recipients) +
                       "\r\r" + ServerReply(result.Reason.empty() ? result.MaybeSent.front().Reason : result.Reason) +
                       "Il n'est pas envoyé à nouveau, pour que personne ne le reçoive deux fois.";
            if (kind == mkOneToAll)
                return WithNumber("Le message a été correctement envoyé aux %d des destinataires",
                                  result.Planned - int(result.Refused.size())) +
                       RecipientNotes(result);
        {
            // The headline counts what the notes below list: a message the
            // server never confirmed is not among those sent correctly.
            const int maybe = int(result.MaybeSent.size());
            // What remains of the planned count is taken as sent: 10 planned, 2 skipped and 1
            // unconfirmed give 7. Recipients without a usable address are in none of the
            // subtracted figures, so they stay in this one.
            const int sent = result.Planned - result.Skipped - maybe;
            if (result.Skipped > 0 && maybe > 0)
                return SentPart(sent) + ", " + MaybeSentPart(maybe) + " et " + SkippedPart(result.Skipped) +
                       "." + RecipientNotes(result);
            if (result.Skipped > 0)
                return SentPart(sent) + " et " + SkippedPart(result.Skipped) + "." + RecipientNotes(result);
            if (maybe > 0)
                return SentPart(sent) + " et " + MaybeSentPart(maybe) + "." + RecipientNotes(result);
            if (result.Planned == 1)
                return "Le message prévu a été parfaitement envoyé" + RecipientNotes(result);
            return WithNumber("Les %d messages prévus ont été parfaitement envoyés", result.Planned) +
                   RecipientNotes(result);
        }
    }
    // Reached only when End holds none of the enumerators, since each case above returns.
    return {};
}

}  // namespace vesora

// Composing the bulk e-mail's messages (MIME, RFC 5322) with GMime.
//
// Texts arrive as typed (UTF-8) and leave declared as UTF-8 and encoded
// quoted-printable, line ends normalised to CR LF, so accents, a line ".", a
// line starting "From " and a line of thousands of characters all arrive as
// typed. Subject, names and file names reach the headers only through
// GMime's encoders (RFC 2047, RFC 2231), and only usable addresses reach
// them at all. Blind-copy recipients never appear in a header: they travel
// in the envelope only.
//
// What a reader without RFC 2047 or RFC 2231 support would misread is
// written so that it cannot: a display name that itself looks like an
// encoded word is encoded (else a reader would decode it into another
// name), and a file name outside ASCII gets a plain filename (as an encoded
// word) beside its filename*. An address of ours with letters outside ASCII
// before its "@" cannot be written in a header of a classic session at all:
// the composer refuses it.
//
// A composer reads its attachments once; every message then shares them.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesora {

// An attachment that cannot be read.
class EMailAttachment : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A sender or reply-to address a header cannot carry; what() is the French
// notice for the user.
class EMailAddress : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TMailHeaders {
    std::string SenderName;
    std::string SenderAddress;
    std::string ReplyTo;
    std::string Subject;
    // The mailer's name (X-Mailer).
    std::string Mailer;
};

class TMailComposer {
public:
    // Reads every attachment; throws EMailAttachment naming the first that
    // cannot be read, EMailAddress for a sender or reply-to address that
    // cannot be written.
    TMailComposer(TMailHeaders headers, const std::vector<std::string>& attachmentPaths);
    ~TMailComposer();
    TMailComposer(const TMailComposer&) = delete;
    TMailComposer& operator=(const TMailComposer&) = delete;

    // The whole message for a body (lines separated by any line end). An
    // empty toAddress writes no To header (blind copies). An HTML body is
    // text/html, any other text/plain; with attachments the body is the
    // first part of a multipart/mixed message.
    std::string Compose(const std::string& body, bool html, const std::string& toName,
                        const std::string& toAddress) const;

    bool HasAttachments() const;

private:
    struct TAttachment {
        std::string FileName;
        std::string Bytes;
        // Stands for a name outside ASCII in GMime's output until the
        // composer writes both of its forms there.
        std::string Placeholder;
    };
    TMailHeaders headers_;
    std::vector<TAttachment> attachments_;
};

}  // namespace vesora

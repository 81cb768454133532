// Bulk e-mail runs end to end: the run, libcurl and GMime against a loopback
// SMTP server started by the test, each message read back by Python's email
// package. Address files and the resume record are checked here too.
#include <gtest/gtest.h>


#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "comms/mail_address_list.h"
#include "comms/mail_bulk_run.h"
#include "smtp_test_server.h"
#include "tests/foundation/python_oracle.h"
#include "foundation/text_lines.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;
using testing::TTestServer;

// A fixed wildcard table for the merge. Lookup is by exact name and returns a copy of the row, or
// nothing for an unknown name.
class TNoFields : public TWildcardTable {
public:
    // The three rows cover three sources: a value in brackets that leads to a contact field, an
    // empty value for a wildcard worked out from the run's date, and a literal text. The last
    // holds a line break and a header-like line, to show that merged text stays in the body.
    std::vector<TWildcardRow> rows{{"FIRSTNAME", "[Nom]", true}, {"DAY", "", true}, {"BAD", "x\r\nBcc: x@y", false}};
    std::optional<TWildcardRow> FindWildcard(const std::string& name) override {
        for (const auto& row : rows)
            if (row.sComodin == name) return row;
        return std::nullopt;
    }
};

// Whatever field is asked for, the contact answers with its one name, so the tests do not depend
// on field names.
struct TPerson : TMailMergeContact {
    std::string name;
    std::string FieldText(const std::string&) const override { return name; }
    std::string MemoRows(const std::string&, int) const override { return {}; }
};

// Recipients from plain lists; the contact's title field is its address's local part.
class TListRecipients : public TMailRecipients {
public:
    TAddressList list;
    int at = 0;
    TPerson person;
    // Counts the planned recipients, including those whose address turns out to be unusable.
    int Count() override { return int(list.Addresses.size()); }
    void First() override { at = 0; }
    void Next() override { ++at; }
    // Past the end the address is empty instead of an access outside the list.
    std::string Address() override { return at < Count() ? list.Addresses[at] : std::string(); }
    // Names are either absent altogether or parallel to the addresses. The index is not checked
    // here, so a list with names needs one for each address.
    std::string Name() override { return list.Names.empty() ? std::string() : list.Names[at]; }
    bool UseGivenName() override { return !list.Names.empty(); }
    // The recipient (0-based) whose title field holds 2 MB.
    int oversized = -1;
    // Returns the same object on each call with its name rewritten for the current position, so a
    // caller must finish with one contact before asking for the next. The default of -1 for the
    // oversized index matches no position. Otherwise the text is 1-based: position 4 gives
    // "contact 5".
    const TMailMergeContact& Contact() override {
        person.name = at == oversized ? std::string(2 << 20, 'x') : "contact " + std::to_string(at + 1);
        return person;
    }
};

// Builds c1 to c10 and spoils the listed ones, numbered from 1. An odd number becomes an empty
// address and an even one a text without an at sign, so {2, 5, 9} covers both kinds.
std::vector<std::string> TenAddresses(std::initializer_list<int> unusable) {
    std::vector<std::string> addresses;
    for (int i = 1; i <= 10; ++i) addresses.push_back("c" + std::to_string(i) + "@example.org");
    for (int i : unusable) addresses[i - 1] = i % 2 ? "" : "sans-arobase";
    return addresses;
}

// Server, recipients and settings last for the whole test, so a test may call Run several times
// and change them in between. The server's messages and log add up over those runs. The table is
// declared before the merge because the merge is constructed from it.
struct SmtpRun : ::testing::Test {
    TTestServer server;
    TNoFields table;
    TMailMerge merge{table, {{"Nom", "Nombre"}}};
    TListRecipients recipients;
    TBulkMailSettings settings;

    void SetUp() override {
        // A server that did not start leaves no usable port; the fatal check here keeps the test
        // body from running against nothing.
        ASSERT_GT(server.port, 0);
        // The third value, left empty here, is the reply-to address.
        settings.Headers = {"Expéditeur", "moi@example.org", "", "Sujet", "Vesora"};
        settings.Body = {"Bonjour <<FIRSTNAME>>"};
    }
    // Makes a fresh transport and run each time, so nothing but the fixture's members carries over
    // from one call to the next. The setup function gets the run before it starts, which is the
    // moment to attach callbacks.
    TBulkMailResult Run(const std::string& password = "", std::function<void(TBulkMailRun&)> setup = nullptr) {
        TCurlSmtpTransport transport({"127.0.0.1", server.port, "user", password, 5});
        TBulkMailRun run(transport, merge, recipients, settings);
        if (setup) setup(run);
        // A fixed date makes the merged text repeatable: the day wildcard gives 5.
        return run.Run([] { return EncodeDate(2012, 3, 5); });
    }
};

TEST_F(SmtpRun, OneMessageToAllGoesInBlindCopyToTheUsableOnly) {
    // Three of the ten are unusable, so seven reach the envelope, while the notice below still
    // speaks of ten.
    recipients.list.Addresses = TenAddresses({2, 5, 9});
    settings.Kind = mkOneToAll;
    settings.Body = {"Le <<DAY>>"};
    const auto result = Run();
    EXPECT_EQ(result.End, reCompleted);
    EXPECT_EQ(result.Recipients, 7);
    // The notice counts the planned recipients, those without an address too.
    EXPECT_EQ(ResultText(result, mkOneToAll), "Le message a été correctement envoyé aux 10 des destinataires");
    ASSERT_EQ(server.Messages(), 1);
    const std::string parsed = server.Parsed(1);
    EXPECT_NE(parsed.find("ENV 'moi@example.org' 'c1@example.org' 'c3@example.org' 'c4@example.org' "
                          "'c6@example.org' 'c7@example.org' 'c8@example.org' 'c10@example.org'\n"),
              std::string::npos)
        << parsed;
    // The blind recipients appear in the envelope only; a To or Bcc header would show them to one
    // another.
    EXPECT_EQ(parsed.find("H To"), std::string::npos) << parsed;
    EXPECT_EQ(parsed.find("H Bcc"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("H From = Expéditeur <moi@example.org>"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("TEXT text/plain utf-8 'Le 5\\r\\n'"), std::string::npos) << parsed;
    EXPECT_EQ(server.Log().find("AUTH"), std::string::npos);  // a blank password sends no AUTH
    // The resume record is marked complete, and a single message to all is stored as kind 0.
    EXPECT_EQ(result.Resume.Complete, 1);
    EXPECT_EQ(result.Resume.MessageKind, 0);
}

// One refusal among the blind copies: the others get the message, and the
// notice names the refused one with the server's reply.
TEST_F(SmtpRun, OneMessageToAllGoesToTheAcceptedAndNamesTheRefused) {
    recipients.list.Addresses = TenAddresses({});
    // Both addresses are well formed, so they are offered to the server and refused there. The
    // notice then counts the 8 accepted instead of the 10 planned.
    server.Reject({"c4@example.org", "c9@example.org"});
    settings.Kind = mkOneToAll;
    settings.Body = {"Le <<DAY>>"};
    const auto result = Run();
    EXPECT_EQ(result.End, reCompleted);
    EXPECT_EQ(result.Recipients, 8);
    ASSERT_EQ(server.Messages(), 1);
    EXPECT_NE(server.Parsed(1).find("ENV 'moi@example.org' 'c1@example.org' 'c2@example.org' 'c3@example.org' "
                                    "'c5@example.org' 'c6@example.org' 'c7@example.org' 'c8@example.org' "
                                    "'c10@example.org'\n"),
              std::string::npos)
        << server.Parsed(1);
    EXPECT_EQ(ResultText(result, mkOneToAll),
              "Le message a été correctement envoyé aux 8 des destinataires\r\rDestinataires refusés par le serveur "
              "SMTP :\rc4@example.org : 550 refused\rc9@example.org : 550 refused");

    // Nobody accepted: nothing sent, and the question says why.
    server.Reject(recipients.list.Addresses);
    // The run is repeated with the whole list refused. The count of stored messages stays at 1,
    // the one from the first run.
    const auto refused = Run();
    EXPECT_EQ(refused.End, reSendFailed);
    EXPECT_EQ(refused.Refused.size(), 10u);
    EXPECT_EQ(server.Messages(), 1);
    EXPECT_NE(ResultText(refused, mkOneToAll).find("Réponse du serveur SMTP : 550 refused\r\rDésirez-vous"),
              std::string::npos)
        << ResultText(refused, mkOneToAll);
}

TEST_F(SmtpRun, APasswordAuthenticatesAndBlanksDoNot) {
    recipients.list.Addresses = {"a@example.org"};
    // A password made of blanks counts as none. This run has to come first: the log adds up, so
    // once a login is recorded its absence could no longer be checked.
    Run("   ");
    EXPECT_EQ(server.Log().find("AUTH"), std::string::npos);
    Run("secret");
    EXPECT_NE(server.Log().find("AUTH"), std::string::npos);
    // Both runs delivered their message, with and without a login.
    EXPECT_EQ(server.Messages(), 2);
}

TEST_F(SmtpRun, PerRecipientIgnoringErrorsTriesThreeTimesThenSkips) {
    recipients.list.Addresses = TenAddresses({});
    server.Reject({"c4@example.org"});
    settings.IgnoreErrors = true;
    // Three tries have two pauses between them, so the run takes at least 2 × 400 = 800 ms.
    settings.RetryPause = std::chrono::milliseconds(400);
    const auto started = std::chrono::steady_clock::now();
    const auto result = Run();
    // Two pauses at least between the three tries.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(800));
    EXPECT_EQ(result.End, reCompleted);
    // The refused recipient is counted as skipped and the run goes on: 9 sent and 1 skipped make
    // up the 10.
    EXPECT_EQ(result.Sent, 9);
    EXPECT_EQ(result.Skipped, 1);
    EXPECT_EQ(ResultText(result, mkOnePerRecipient),
              "9 messages ont été envoyés correctement et 1 message n'a pas pu être envoyé.\r\r"
              "Destinataires refusés par le serveur SMTP :\rc4@example.org : 550 refused");
    const std::string log = server.Log();
    int tries = 0;
    // The opening quote is part of the search text, so each hit is the start of the quoted address
    // in the log, and the hits give the number of tries.
    for (auto at = log.find("'c4@"); at != std::string::npos; at = log.find("'c4@", at + 1)) ++tries;
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(server.Messages(), 9);
    EXPECT_NE(server.Parsed(1).find("H To = c1@example.org"), std::string::npos);
}

// A contact whose message would pass the merge's bound fails the same way at
// every try: it is counted as not sent, with the reason, and the others get
// their messages, whether errors are ignored or not.
TEST_F(SmtpRun, PerRecipientAContactWhoseMessageCannotBeMergedIsCountedAndTheOthersSent) {
    recipients.list.Addresses = TenAddresses({});
    // The index counts from 0, so 3 is c4. Its 2 MB name is merged three times, about 6 MB against
    // the 4 MB bound the notice quotes.
    recipients.oversized = 3;  // c4: three times 2 MB once merged
    settings.Body = {"<<FIRSTNAME>>", "<<FIRSTNAME>>", "<<FIRSTNAME>>"};
    // No pause, so the test does not spend time waiting should a try be repeated.
    settings.RetryPause = std::chrono::milliseconds(0);
    for (const bool ignoreErrors : {false, true}) {
        SCOPED_TRACE(ignoreErrors);
        settings.IgnoreErrors = ignoreErrors;
        // The server's count goes on from the first round to the second, so each round is measured
        // from where it began.
        const int before = server.Messages();
        const auto result = Run();
        EXPECT_EQ(result.End, reCompleted);
        EXPECT_EQ(result.Sent, 9);
        EXPECT_EQ(result.Skipped, 1);
        EXPECT_EQ(result.Resume.Complete, 1);
        EXPECT_EQ(ResultText(result, mkOnePerRecipient),
                  "9 messages ont été envoyés correctement et 1 message n'a pas pu être envoyé.\r\r"
                  "Messages qui n'ont pas pu être préparés :\rc4@example.org : Le message ne peut pas être préparé "
                  "pour ce contact : une fois les jokers remplacés, il dépasserait 4 Mo. Un joker dont la valeur "
                  "contient d'autres jokers se répète probablement.");
        ASSERT_EQ(server.Messages(), before + 9);
        // The merge fails before the server hears of this recipient, so the address is nowhere in
        // the log.
        EXPECT_EQ(server.Log().find("'c4@"), std::string::npos);
        // With c4 left out, the fourth message of the round is the one for c5. Its text must name
        // contact 5 too, which shows that address and contact stayed in step after the skip.
        const std::string fifth = server.Parsed(before + 4);
        EXPECT_NE(fifth.find("H To = c5@example.org"), std::string::npos) << fifth;
        EXPECT_NE(fifth.find("'contact 5\\r\\ncontact 5\\r\\ncontact 5"), std::string::npos) << fifth;
    }
}

TEST_F(SmtpRun, AStoppedRunResumesFromTheRecipientItStoppedAt) {
    recipients.list.Addresses = TenAddresses({});
    server.Reject({"c4@example.org"});
    auto result = Run();
    EXPECT_EQ(result.End, reStopped);
    // The stop index counts from 0: 3 is c4, the recipient refused, and equals the number already
    // served.
    EXPECT_EQ(result.StopIndex, 3);
    EXPECT_EQ(result.Resume.StopIndex, 3);
    EXPECT_EQ(result.Resume.Complete, 0);
    // Ten planned less three served leaves seven to resume. With a planned total of 11 the record
    // no longer fits the list, and nothing is offered.
    EXPECT_EQ(ResumableCount(result.Resume, mkOnePerRecipient, 10), 7);
    EXPECT_EQ(ResumableCount(result.Resume, mkOnePerRecipient, 11), 0);
    const std::string question = ResultText(result, mkOnePerRecipient);
    EXPECT_NE(question.find("n'a pu envoyer que 3 des 10 messages prévus"), std::string::npos);
    EXPECT_NE(question.find("\r\rRéponse du serveur SMTP : 550 refused\r\rDésirez-vous"), std::string::npos) << question;
    EXPECT_EQ(server.Messages(), 3);

    server.Reject({});
    // The start number counts from 1 and the stop index from 0. Index 3 becomes number 4, so the
    // run begins again at c4 itself and neither skips it nor repeats c3.
    settings.StartNumber = result.StopIndex + 1;
    result = Run();
    EXPECT_EQ(result.End, reCompleted);
    // The sent count covers this run alone, while the closing notice speaks of all ten messages.
    EXPECT_EQ(result.Sent, 7);
    EXPECT_EQ(ResultText(result, mkOnePerRecipient), "Les 10 messages prévus ont été parfaitement envoyés");
    EXPECT_EQ(ResumableCount(result.Resume, mkOnePerRecipient, 10), 0);
    ASSERT_EQ(server.Messages(), 10);
    // The fourth message stored is the one for c4, so the resumed run did start with the recipient
    // that had been refused.
    EXPECT_NE(server.Parsed(4).find("'c4@example.org'"), std::string::npos);
}

TEST_F(SmtpRun, CancelWhileRetryingKeepsTheIndexReached) {
    recipients.list.Addresses = TenAddresses({});
    server.Reject({"c4@example.org"});
    settings.IgnoreErrors = true;
    const auto result = Run("", [](TBulkMailRun& run) {
        // Runs inside the sending loop. Clearing the flag at the first failure report for message
        // 4 cancels the run while tries for that message are still left.
        run.OnStatus = [&run](const std::string& text) {
            if (text == "Message 4 non envoyé") run.Sending = false;
        };
    });
    EXPECT_EQ(result.End, reStopped);
    EXPECT_TRUE(result.Cancelled);
    // The cancelled recipient is not passed over as skipped: the index stays on c4, so a later run
    // starts with it.
    EXPECT_EQ(result.Resume.StopIndex, 3);
    EXPECT_EQ(ResumableCount(result.Resume, mkOnePerRecipient, 10), 7);

    server.Reject({});
    settings.StartNumber = 4;
    Run();
    // Three messages from the first run and seven from the second.
    EXPECT_EQ(server.Messages(), 10);  // nobody served twice
}

TEST_F(SmtpRun, AnUnreachableServerSendsNothing) {
    recipients.list.Addresses = {"a@example.org"};
    // Port 1 on the local machine stands for a server that does not answer.
    TCurlSmtpTransport transport({"127.0.0.1", 1, "", "", 2});
    TBulkMailRun run(transport, merge, recipients, settings);
    const auto result = run.Run([] { return 1.0; });
    EXPECT_EQ(result.End, reUnreachable);
    // The clock would have given 1.0. The start time stays at zero because a run that never
    // reached its server leaves no started run to resume.
    EXPECT_EQ(double(result.Resume.RunStarted), 0.0);
}

TEST_F(SmtpRun, HtmlWithTwoAttachmentsAndTextThatMustSurvive) {
    const fs::path a = server.folder / "Relevé été.pdf";
    const fs::path b = server.folder / "b.bin";
    // Bytes of FF are not valid text, so the attachment arrives with its 3000 bytes only if it was
    // encoded as binary data.
    std::ofstream(a, std::ios::binary) << std::string(3000, '\xff');
    std::ofstream(b, std::ios::binary) << "xyz";
    recipients.list.Addresses = {"a@example.org", "b@example.org"};
    settings.Attachments = {a.string(), b.string()};
    // Longer than the 998 characters SMTP allows on a line, so it must be encoded for transport
    // and come back as one line.
    const std::string longLine(2000, 'x');
    // The opening tag makes the body HTML. A lone dot would end the message in SMTP unless it is
    // escaped, and a line starting with "From" is altered by some mail software, so both must come
    // back as written.
    settings.Body = {"<html>été", ".", "From here", longLine, "</html>"};
    Run();
    ASSERT_EQ(server.Messages(), 2);
    // The second message is the one read, which also shows that the attachments are there again
    // after the first message has used them.
    const std::string parsed = server.Parsed(2);
    EXPECT_NE(parsed.find("MULTI multipart/mixed"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("TEXT text/html utf-8 '<html>été\\r\\n.\\r\\nFrom here\\r\\n" + longLine + "\\r\\n</html>'"),
              std::string::npos)
        << parsed;
    EXPECT_NE(parsed.find("FILE Relevé été.pdf 3000"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("FILE b.bin 3"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("CRLF True"), std::string::npos) << parsed;
    int texts = 0;
    for (auto at = parsed.find("TEXT "); at != std::string::npos; at = parsed.find("TEXT ", at + 1)) ++texts;
    // The HTML body is the only text part: there is no plain alternative beside it, and the
    // attachments are not taken for text.
    EXPECT_EQ(texts, 1);
}

// Every field a file, a record or the user fills, with line breaks and list
// characters: the server sees exactly the intended envelope and Python no
// extra header.
TEST_F(SmtpRun, NoTextAddsARecipientOrAHeader) {
    // The null character is built by length because a string made from a literal would end before
    // it. The others are line breaks, whole header and command lines, and the characters that
    // close or separate addresses.
    const std::vector<std::string> payloads = {"\r", "\n", "\r\n", std::string(1, '\0'), "\r\nBcc: x@y.org",
                                               "\r\nRCPT TO:<x@y.org>", ">,<x@y.org"};
    for (const auto& p : payloads) {
        // Each payload has its own server, so the message count and the log start empty and can be
        // compared exactly.
        TTestServer s;
        ASSERT_GT(s.port, 0);
        const fs::path file = s.folder / ("f" + p + ".txt");
        std::ofstream(file) << "x";
        TAddressList list;
        // Only the first address stays usable. The payload spoils the other two, once after the
        // domain and once before the at sign, so one message is expected.
        list.Addresses = {"ok@example.org", "victim@example.org" + p, "a" + p + "@example.org"};
        list.Names = {"Nom" + p, "n", "n"};
        recipients.list = list;
        // Row 2 is the literal wildcard, which brings the payload into the merged body as well.
        table.rows[2].mValor = "valeur" + p;
        settings.Headers = {"Moi" + p, "moi@example.org" + p, "reply@example.org" + p, "Sujet" + p, "Vesora"};
        settings.Body = {"<<FIRSTNAME>> <<BAD>>"};
        settings.Attachments = {fs::exists(file) ? file.string() : std::string()};
        // If the file system does not take such a name, the message goes without an attachment and
        // the other fields are still tested.
        if (!fs::exists(file)) settings.Attachments.clear();
        TCurlSmtpTransport transport({"127.0.0.1", s.port, "", "", 5});
        TBulkMailRun run(transport, merge, recipients, settings);
        const auto result = run.Run([] { return 1.0; });
        EXPECT_EQ(result.Sent, 1);
        ASSERT_EQ(s.Messages(), 1);
        const std::string parsed = s.Parsed(1);
        // The sender's address is unusable: the null reverse path.
        EXPECT_NE(parsed.find("ENV '<>' 'ok@example.org'\n"), std::string::npos) << parsed;
        // One line per header, no header but the composer's own.
        for (const char* header : {"H Bcc", "H Cc", "H RCPT", "H Reply-To", "\nRCPT", "\nBcc"})
            EXPECT_EQ(parsed.find(header), std::string::npos) << header << parsed;
        const std::string log = s.Log();
        // Comparing the whole log leaves room for neither a second recipient nor a login.
        EXPECT_EQ(log, "RCPT 'ok@example.org'\n") << log;
    }
}

// What a reader makes of the headers: Python's parser finds every name as
// typed, even one that looks like an encoded word, and an attachment name
// both in the plain parameter and in the extended one.
TEST_F(SmtpRun, HeadersReadBackAsTyped) {
    const fs::path file = server.folder / "Relevé été.pdf";
    std::ofstream(file, std::ios::binary) << "xyz";
    recipients.list.Addresses = {"a@example.org"};
    // The name is meant literally. Written into the header unencoded, it would be decoded by the
    // reader and shown as "Autre Nom".
    recipients.list.Names = {"=?utf-8?q?Autre=20Nom?="};
    // The accent in the reply-to address is in its domain, which has an ASCII form: it reads back
    // below as xn--exmple-cva.org.
    settings.Headers = {"=?utf-8?q?Fake=20Word?=", "moi@example.org", "reponse@exémple.org", "Sujet", "Vesora"};
    settings.Attachments = {file.string()};
    Run();
    ASSERT_EQ(server.Messages(), 1);
    const std::string raw = TTestServer::Read(server.folder / "1.eml");
    // The plain parameter carries the name as an encoded word. The extended one, checked next,
    // carries its UTF-8 bytes in percent form, where é is %C3%A9.
    EXPECT_NE(raw.find("filename=\"=?utf-8?b?"), std::string::npos) << raw;
    EXPECT_NE(raw.find("filename*=utf-8''Relev%C3%A9%20%C3%A9t%C3%A9.pdf"), std::string::npos) << raw;
    // The script gets the path of the stored message on its standard input. It also prints the
    // number of defects the parser noted, so a header that is readable but malformed still fails.
    const std::string read = testing::RunPython(R"(
import sys, email, email.policy
m = email.message_from_bytes(open(sys.stdin.read().strip(), "rb").read(), policy=email.policy.default)
for k in ("From", "Reply-To", "To"):
    a = m[k].addresses[0]
    print(k, repr(a.display_name), a.addr_spec, len(m[k].defects))
for part in m.walk():
    if part.get_content_disposition() == "attachment":
        print("FILE", part.get_filename(), len(part.defects))
)",
                                                (server.folder / "1.eml").string());
    // The reply-to has no name of its own and shows the sender's.
    EXPECT_EQ(read,
              "From '=?utf-8?q?Fake=20Word?=' moi@example.org 0\n"
              "Reply-To '=?utf-8?q?Fake=20Word?=' reponse@xn--exmple-cva.org 0\n"
              "To '=?utf-8?q?Autre=20Nom?=' a@example.org 0\n"
              "FILE Relevé été.pdf 0\n");
}

// A reply-to or sender address with an accent before its "@" cannot be
// written in a header of a classic session: the run refuses it before it
// sends anything.
TEST_F(SmtpRun, AnAddressNoHeaderCanCarryIsRefused) {
    recipients.list.Addresses = {"a@example.org"};
    // The first set has the accent in the reply-to address, the second in the sender's with the
    // reply-to left empty, so each is refused on its own account.
    for (const auto& headers : {TMailHeaders{"Moi", "moi@example.org", "réponse@example.org", "Sujet", "Vesora"},
                                TMailHeaders{"Moi", "hélène@example.org", "", "Sujet", "Vesora"}}) {
        settings.Headers = headers;
        try {
            Run();
            // Reached only when the run did not throw. The failure is recorded without leaving the
            // loop, so the other set is tried as well.
            ADD_FAILURE() << "sent with " << headers.ReplyTo << headers.SenderAddress;
        } catch (const EMailAddress& error) {
            EXPECT_NE(std::string(error.what()).find("contient des caractères accentués avant le « @ »"),
                      std::string::npos);
        }
    }
    // Checked after both sets: the exception has to come before the first message, not after part
    // of the list was served.
    EXPECT_EQ(server.Messages(), 0);
}

// A server that answers late or not at all: the late reply is never taken
// for the answer to a later command, a message the server may have stored
// is not sent again, and the run says which one it may have reached.
TEST(SmtpFaults, NoReplyIsMisreadAndNoMessageGoesTwice) {
    // The sent count holds confirmed messages only. A recipient whose final reply came too late or
    // was lost is listed apart: with four addresses and one slow reply, three are sent and one may
    // have been.
    struct Case {
        const char* what;
        std::vector<std::string> addresses;
        bool ignoreErrors;
        int sent;
        std::vector<std::string> maybeSent;
    } cases[] = {
        {"a late reply", {"a@example.org", "late@example.org", "c@example.org", "d@example.org"}, true, 4, {}},
        {"a late final reply", {"a@example.org", "slow@example.org", "c@example.org", "d@example.org"}, true, 3,
         {"slow@example.org"}},
        {"a lost final reply", {"a@example.org", "drop@example.org", "c@example.org"}, true, 2, {"drop@example.org"}},
        {"a lost final reply, errors not ignored",
         {"a@example.org", "drop@example.org", "c@example.org"},
         false,
         2,
         {"drop@example.org"}},
    };
    for (const Case& c : cases) {
        // A new server for each case, so the stored files are numbered from 1 again.
        TTestServer server("smtp_faulty_server.py", "2.5");
        ASSERT_GT(server.port, 0);
        TNoFields table;
        TMailMerge merge{table, {{"Nom", "Nombre"}}};
        TListRecipients recipients;
        recipients.list.Addresses = c.addresses;
        TBulkMailSettings settings;
        settings.Headers = {"Moi", "moi@example.org", "", "Sujet", "Vesora"};
        settings.Body = {"Bonjour"};
        settings.IgnoreErrors = c.ignoreErrors;
        settings.RetryPause = std::chrono::milliseconds(100);
        TCurlSmtpTransport transport({"127.0.0.1", server.port, "", "", 1});
        TBulkMailRun run(transport, merge, recipients, settings);
        const auto result = run.Run([] { return 1.0; });
        EXPECT_EQ(result.End, reCompleted) << c.what;
        EXPECT_EQ(result.Sent, c.sent) << c.what;
        std::vector<std::string> maybe;
        // Only the addresses are compared; the reason that goes with each is left out.
        for (const auto& m : result.MaybeSent) maybe.push_back(m.Address);
        EXPECT_EQ(maybe, c.maybeSent) << c.what;
        // Each recipient's message stored once, with that recipient alone.
        std::vector<std::string> stored;
        // Each stored message has an envelope file with its recipients, one to a line. Joining
        // them in order shows repeats as well as gaps.
        for (int n = 1; n <= server.Messages(); ++n) stored.push_back(TTestServer::Read(server.folder / (std::to_string(n) + ".env")));
        std::vector<std::string> expected;
        // The recipients listed as doubtful are expected here too, because the server did store
        // their message. A second try would add an extra entry, and an unsent message would leave
        // one out.
        for (const auto& address : c.addresses) expected.push_back(address + "\n");
        EXPECT_EQ(stored, expected) << c.what << "\n" << server.Log();
        // Guards the first element, which exists only in the cases that expect a doubtful message.
        if (!c.maybeSent.empty())
            EXPECT_NE(ResultText(result, mkOnePerRecipient).find(c.maybeSent[0] + " : peut-être envoyé ("),
                      std::string::npos)
                << ResultText(result, mkOnePerRecipient);
    }
}

// The summary of a completed run, one message per recipient: its headline
// counts what its notes list, a message the server never confirmed apart
// from those sent correctly, each count in its French form for none, one or
// several.
TEST(SmtpFaults, TheSummaryHeadlineCountsWhatItsNotesList) {
    const struct {
        int planned, skipped, maybe;
        const char* headline;
    } cases[] = {
        {10, 0, 0, "Les 10 messages prévus ont été parfaitement envoyés"},
        {1, 0, 0, "Le message prévu a été parfaitement envoyé"},
        {10, 0, 1, "9 messages ont été envoyés correctement et 1 a peut-être été envoyé."},
        {10, 0, 2, "8 messages ont été envoyés correctement et 2 ont peut-être été envoyés."},
        {10, 1, 0, "9 messages ont été envoyés correctement et 1 message n'a pas pu être envoyé."},
        {10, 2, 0, "8 messages ont été envoyés correctement et 2 messages n'ont pas pu être envoyés."},
        {2, 0, 1, "1 message a été envoyé correctement et 1 a peut-être été envoyé."},
        {1, 1, 0, "Aucun message n'a été envoyé correctement et 1 message n'a pas pu être envoyé."},
        {10, 2, 3,
         "5 messages ont été envoyés correctement, 3 ont peut-être été envoyés et 2 messages n'ont "
         "pas pu être envoyés."},
        {3, 1, 1,
         "1 message a été envoyé correctement, 1 a peut-être été envoyé et 1 message n'a pas pu être envoyé."},
    };
    for (const auto& c : cases) {
        // The result is filled in by hand, so the wording is tested without a server or a run.
        TBulkMailResult result;
        result.End = reCompleted;
        result.Planned = c.planned;
        result.Skipped = c.skipped;
        // The three counts must add up to the planned total: 10 planned, 2 skipped and 3 doubtful
        // leave 5 sent.
        result.Sent = c.planned - c.skipped - c.maybe;
        // One entry is added for each skipped message, so the notes list as many as the headline
        // counts; the next loop does the same for the doubtful ones.
        for (int i = 0; i < c.skipped; ++i) result.Refused.push_back({"r" + std::to_string(i) + "@example.org", "550 non"});
        for (int i = 0; i < c.maybe; ++i) result.MaybeSent.push_back({"m" + std::to_string(i) + "@example.org", "perdu"});
        const std::string text = ResultText(result, mkOnePerRecipient);
        // The headline ends at the first double break. A summary without notes has none, and the
        // whole text is then compared.
        EXPECT_EQ(text.substr(0, text.find("\r\r")), c.headline);
        // The note about a doubtful message must appear exactly when there is one, so its absence
        // is checked as well.
        EXPECT_EQ(text.find("m0@example.org : peut-être envoyé") != std::string::npos, c.maybe > 0) << text;
    }
}

// Accents are accepted on both sides of the at sign, as are a quoted local part and an address
// literal in brackets. Blanks outside quotes, line breaks, list separators and angle brackets are
// refused. Usable does not mean fit for a header: an accented local part passes here, yet is
// refused as sender or reply-to.
TEST(MailAddresses, UsableAddressTable) {
    const struct {
        const char* address;
        bool usable;
    } cases[] = {
        {"a@example.org", true},      {"prénom.nom@exemple.fr", true}, {"\"a b\"@example.org", true},
        {"a@[127.0.0.1]", true},      {"", false},                    {"@example.org", false},
        {"a@", false},                {"a b@example.org", false},     {"a@example.org ", false},
        {"a@b>,<c@d", false},         {"a@b;c@d", false},             {"a@example.org\r\n", false},
        {"a..b@example.org", false},  {"a@exa mple.org", false},      {"a@example.org>", false},
        {"<a@example.org>", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUsableMailAddress(c.address), c.usable) << c.address;
}

TEST(MailAddresses, AddressFilesByInterpretation) {
    // The sample mixes the three line endings, CR LF, LF and CR alone, and must give four lines.
    // Its E9 bytes are not valid UTF-8, so they have to be read as single-byte accented letters.
    const std::string bytes = "Jean Dupont ;  jean@example.org\r\nsans@sep.org\nn\xe9\xe9 ; x@example.org\r  a@b.org  ";
    const auto lines = UtilSistema::SplitTextLines(DecodeMailText(bytes));
    ASSERT_EQ(lines.size(), 4u);
    const auto names = ParseAddressLines(lines, aiNamesAndAddresses, ';');
    // Around a separator both halves are trimmed. A line without one is an address as a whole: it
    // keeps its blanks and gets an empty name, so the two lists stay parallel.
    EXPECT_EQ(names.Addresses, (std::vector<std::string>{"jean@example.org", "sans@sep.org", "x@example.org", "  a@b.org  "}));
    EXPECT_EQ(names.Names, (std::vector<std::string>{"Jean Dupont", "", "néé", ""}));
    const auto only = ParseAddressLines(lines, aiAddressesOnly, ';');
    // When only addresses are expected, the separator means nothing and the line is kept entire.
    EXPECT_EQ(only.Addresses[0], "Jean Dupont ;  jean@example.org");
    EXPECT_TRUE(only.Names.empty());
    EXPECT_EQ(ParseAddressLines({"n|a@b.org"}, aiNamesAndAddresses, '|').Addresses[0], "a@b.org");
    // A null separator behaves as the semicolon.
    EXPECT_EQ(ParseAddressLines({"n;a@b.org"}, aiNamesAndAddresses, '\0').Names[0], "n");
    // A UTF-8 byte order mark is dropped, not kept as part of the first address.
    EXPECT_EQ(DecodeMailText("\xEF\xBB\xBFété"), "été");
}

// The record's place and layout are fixed byte by byte, so moving a field or adding padding
// changes what is read back and fails here.
TEST(MailResume, RecordLayoutAgreesWithPythonStruct) {
    // Starts from zeros, so the fields left unset have known values in the comparison.
    TOptionRecord record{};
    auto& resume = record.BulkMailFileResume;
    resume.RunStarted = 40973.5;
    // A negative value shows that the field is read as signed.
    resume.Recipients = -2;
    resume.MessageKind = 1;
    resume.Complete = 0;
    resume.Sent = 7;
    resume.StopIndex = 3;
    record.BulkMailContactsResume.Recipients = 12;
    const auto* bytes = reinterpret_cast<const char*>(&record);
    // Two records of 22 bytes lie side by side: 8 for the time, 4 for the recipients, 1 each for
    // kind and completion, and 4 each for sent and stop index. The sizes add up to 22 only without
    // padding.
    const std::string block = std::string(bytes + 39829, 44);
    const std::string out = testing::RunPython(
        "import sys, struct\nb = bytes.fromhex(sys.stdin.read())\n"
        "print(struct.unpack('<diBBii', b[:22]), struct.unpack('<diBBii', b[22:]))\n",
        testing::ToHex(block));
    // The contacts' record comes first and the file's second, although the test fills them in the
    // other order.
    EXPECT_EQ(out, "(0.0, 12, 0, 0, 0, 0) (40973.5, -2, 1, 0, 7, 3)\n");
}

}  // namespace
}  // namespace vesora

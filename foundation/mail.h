// Sending a message through the user's mail program. The recipients,
// subject and body travel percent-encoded in one "mailto:" address handed to
// xdg-email, and each attachment as an existing full path, so no value of a
// record can ever become an option of the mail program. The mail program
// always opens its composer: the message is sent from there by the user.
#pragma once

#include <string>
#include <vector>

namespace vesora {

// How the mail program is started: xdg-email in production, a recorder in tests.
class TMailProgram {
public:
    virtual ~TMailProgram() = default;
    // Runs the mail program with the arguments and waits for it; true when it
    // reports success.
    virtual bool Run(const std::vector<std::string>& arguments) = 0;
};

class TXdgEmail final : public TMailProgram {
public:
    bool Run(const std::vector<std::string>& arguments) override;
};

// Recipient classes.
enum TRecipientClass { rcTo = 1, rcCc = 2, rcBcc = 3 };

// The arguments for the mail program: "--attach" and the full path of each
// listed file that exists, then the mailto address. A recipient with a name
// (the name given at its position, when not empty) is written "Name" <address>.
std::vector<std::string> MailProgramArguments(
    const std::vector<std::string>& to, const std::vector<std::string>& toNames,
    const std::vector<std::string>& cc, const std::vector<std::string>& ccNames,
    const std::vector<std::string>& bcc, const std::vector<std::string>& bccNames,
    const std::vector<std::string>& attachments, const std::string& subject, const std::string& body);

// Sends the message through the mail program; true when it reports success.
// The mail program always shows its composer, so showDialog changes nothing.
bool Enviar_Correo_Mapi(TMailProgram& program, const std::vector<std::string>& to,
                        const std::vector<std::string>& toNames, const std::vector<std::string>& cc,
                        const std::vector<std::string>& ccNames, const std::vector<std::string>& bcc,
                        const std::vector<std::string>& bccNames, const std::vector<std::string>& attachments,
                        const std::string& subject, const std::string& body, bool showDialog);

}  // namespace vesora

namespace vesora::UtilSistema {

// The same with arrays of texts, through xdg-email.
bool SendMapiMailFromArrays(const std::vector<std::string>& to, const std::vector<std::string>& toNames,
                            const std::vector<std::string>& cc, const std::vector<std::string>& ccNames,
                            const std::vector<std::string>& bcc, const std::vector<std::string>& bccNames,
                            const std::vector<std::string>& attachments, const std::string& subject,
                            const std::string& body, bool showDialog);

}  // namespace vesora::UtilSistema

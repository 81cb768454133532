// Mail through xdg-email.
#include "foundation/mail.h"

#include <cctype>
#include <filesystem>

#include "foundation/file_utils.h"
#include "foundation/folders.h"
#include "platform/os/child_process.h"

namespace vesora {
namespace {

// Every byte but the unreserved characters of an address is percent-encoded.
std::string PercentEncode(const std::string& text) {
    // Upper-case digits, indexed by half a byte.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // The loop variable is unsigned because isalnum is undefined for negative values, which a
        // plain char could give for bytes above 127. The "@" stays as it is so that addresses
        // remain readable in the result.
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '@') {
            out += char(c);
        } else {
            // The high half of the byte comes first, then the low half: a space (0x20) becomes
            // %20, and the two UTF-8 bytes of "é" become %C3%A9.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The list of names may be shorter than the list of addresses; a missing name counts as empty. An
// empty name, or one that only repeats the address, gives the bare address without quotes or angle
// brackets.
std::string Recipient(const std::vector<std::string>& addresses, const std::vector<std::string>& names,
                      std::size_t i) {
    const std::string& address = addresses[i];
    const std::string name = i < names.size() ? names[i] : "";
    if (name.empty() || name == address) return address;
    std::string quoted;
    for (char c : name) {
        // A quote or backslash inside the name gets a backslash before it, otherwise it would end
        // the quoted part early or swallow the closing quote. Line breaks are dropped, so the
        // recipient stays on one line.
        if (c == '"' || c == '\\') quoted += '\\';
        if (c != '\r' && c != '\n') quoted += c;
    }
    return "\"" + quoted + "\" <" + address + ">";
}

std::string RecipientList(const std::vector<std::string>& addresses, const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        // An empty address is skipped without moving the others, so i still pairs each address
        // with its own name.
        if (addresses[i].empty()) continue;
        // The test is on the list and not on i: when the first addresses are empty, no comma is
        // left at the front.
        if (!list.empty()) list += ',';
        // Each recipient is encoded before it is joined. A comma within a name becomes %2C, and
        // only the separating commas stay literal.
        list += PercentEncode(Recipient(addresses, names, i));
    }
    return list;
}

}  // namespace

// Waits for xdg-email to end, so the caller is held until then. A program that cannot be started
// and an exit code other than 0 both give false.
bool TXdgEmail::Run(const std::vector<std::string>& arguments) {
    os::TChildProcess child;
    if (!child.Start("xdg-email", arguments, "")) return false;
    return child.Wait() == 0;
}

std::vector<std::string> MailProgramArguments(
    const std::vector<std::string>& to, const std::vector<std::string>& toNames,
    const std::vector<std::string>& cc, const std::vector<std::string>& ccNames,
    const std::vector<std::string>& bcc, const std::vector<std::string>& bccNames,
    const std::vector<std::string>& attachments, const std::string& subject, const std::string& body) {
    std::vector<std::string> arguments;
    for (const std::string& file : attachments) {
        const std::string path = UtilSistema::ExpandFileName(file);
        // The empty test looks at the name as given, whatever its expansion yields. Missing files
        // and directories are left out silently, and the message goes on without them.
        if (!file.empty() && path.starts_with('/') && UtilSistema::PathExists(path) &&
            !std::filesystem::is_directory(path)) {
            arguments.push_back("--attach");
            arguments.push_back(path);
        }
    }
    // The main recipients stand in the address itself, before any "?". With none, it is just
    // "mailto:" and the fields that follow.
    std::string uri = "mailto:" + RecipientList(to, toNames);
    std::vector<std::string> query;
    if (const std::string list = RecipientList(cc, ccNames); !list.empty()) query.push_back("cc=" + list);
    if (const std::string list = RecipientList(bcc, bccNames); !list.empty()) query.push_back("bcc=" + list);
    if (!subject.empty()) query.push_back("subject=" + PercentEncode(subject));
    if (!body.empty()) query.push_back("body=" + PercentEncode(body));
    for (std::size_t i = 0; i < query.size(); ++i) uri += (i == 0 ? "?" : "&") + query[i];
    arguments.push_back(uri);
    return arguments;
}

bool Enviar_Correo_Mapi(TMailProgram& program, const std::vector<std::string>& to,
                        const std::vector<std::string>& toNames, const std::vector<std::string>& cc,
                        const std::vector<std::string>& ccNames, const std::vector<std::string>& bcc,
                        const std::vector<std::string>& bccNames, const std::vector<std::string>& attachments,
                        const std::string& subject, const std::string& body, bool /*showDialog*/) {
    // The mail program runs in a process of its own, so it cannot change
    // this process's current folder.
    return program.Run(MailProgramArguments(to, toNames, cc, ccNames, bcc, bccNames, attachments, subject, body));
}

}  // namespace vesora

namespace vesora::UtilSistema {

bool SendMapiMailFromArrays(const std::vector<std::string>& to, const std::vector<std::string>& toNames,
                            const std::vector<std::string>& cc, const std::vector<std::string>& ccNames,
                            const std::vector<std::string>& bcc, const std::vector<std::string>& bccNames,
                            const std::vector<std::string>& attachments, const std::string& subject,
                            const std::string& body, bool showDialog) {
    TXdgEmail program;
    return Enviar_Correo_Mapi(program, to, toNames, cc, ccNames, bcc, bccNames, attachments, subject, body,
                              showDialog);
}

}  // namespace vesora::UtilSistema

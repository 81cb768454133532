// What the contact buttons hand on for a field's text: web pages only as
// http, https or ftp addresses, mail as one percent-encoded address to the
// mail program, numbers as a percent-encoded tel: address; a path, a script
// or any other scheme opens nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/mail.h"
#include "modules/contacts/contact_addresses.h"
#include "platform/os/fake_shell.h"
#include "tests/modules/calendar/reminders/reminders_fixture.h"

namespace vesora {
namespace {

using testing::TRecordingMail;

// Feeds field texts to TContactAddresses and checks what reaches the shell or the mail program
// through recording fakes. OpenWeb and OpenMail return whether something was handed on, and an
// empty optional in a case means a refusal. Fresh fakes are built for each case, so one recorded
// request belongs to that text alone. TelephoneAddress opens nothing and only returns the address.
TEST(ContactAddresses, WebButtonsOpenOnlyWebAddresses) {
    struct TCase {
        const char* Text;
        std::optional<std::string> Opened;
    };
    const TCase cases[] = {
        {"https://exemple.fr/page?a=1", "https://exemple.fr/page?a=1"},
        {"  HTTP://Exemple.fr  ", "HTTP://Exemple.fr"},
        {"ftp://ftp.exemple.fr/pub", "ftp://ftp.exemple.fr/pub"},
        {"www.example.com", "http://www.example.com"},
        {"exemple.fr:8080/admin", "http://exemple.fr:8080/admin"},
        {"", std::nullopt},
        {"http://", std::nullopt},
        {"/home/jean/bin/script.sh", std::nullopt},
        {"./script.sh", std::nullopt},
        {"xterm", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"mailto:jean@exemple.fr", std::nullopt},
        {"-version.example.com", std::nullopt},
        {"www.example.com --help", std::nullopt},
        {"exemple.fr:abc", std::nullopt},
    };
    for (const TCase& c : cases) {
        os::TFakeShell shell;
        TRecordingMail mail;
        Direcciones::TContactAddresses addresses(shell, mail);
        EXPECT_EQ(addresses.OpenWeb(c.Text), c.Opened.has_value()) << c.Text;
        if (c.Opened) {
            ASSERT_EQ(shell.Requests.size(), 1u) << c.Text;
            EXPECT_EQ(shell.Requests[0].target, *c.Opened);
            // The whole address travels in the target, so no part of the field's text becomes a
            // parameter.
            EXPECT_EQ(shell.Requests[0].parameters, "");
        } else {
            EXPECT_TRUE(shell.Requests.empty()) << c.Text;
        }
        EXPECT_TRUE(mail.Runs.empty());
    }
}

TEST(ContactAddresses, MailButtonsGiveOneEncodedAddress) {
    struct TCase {
        const char* Text;
        std::optional<std::string> Argument;
    };
    // A mailto: typed by the user is not doubled. "?" becomes %3F and "=" becomes %3D, so what
    // follows stays part of the address and is not read as a mailto header. Lists, inner spaces
    // and display names are refused.
    const TCase cases[] = {
        {"jean@exemple.fr", "mailto:jean@exemple.fr"},
        {" mailto:Jean.Dupont@exemple.fr ", "mailto:Jean.Dupont@exemple.fr"},
        {"jean@example.com?attach=/etc/passwd", "mailto:jean@example.com%3Fattach%3D%2Fetc%2Fpasswd"},
        {"jean+tri@exemple.fr", "mailto:jean%2Btri@exemple.fr"},
        {"jean@exemple.fr; paul@exemple.fr", std::nullopt},
        {"jean@exemple.fr,paul@exemple.fr", std::nullopt},
        {"jean dupont@exemple.fr", std::nullopt},
        {"Jean <jean@exemple.fr>", std::nullopt},
        {"--attach=/etc/passwd@x", std::nullopt},
        {"jean", std::nullopt},
        {"@exemple.fr", std::nullopt},
        {"", std::nullopt},
    };
    for (const TCase& c : cases) {
        os::TFakeShell shell;
        TRecordingMail mail;
        Direcciones::TContactAddresses addresses(shell, mail);
        EXPECT_EQ(addresses.OpenMail(c.Text), c.Argument.has_value()) << c.Text;
        if (c.Argument) {
            ASSERT_EQ(mail.Runs.size(), 1u) << c.Text;
            // Comparing the whole vector also proves that the program gets exactly one argument.
            EXPECT_EQ(mail.Runs[0], std::vector<std::string>{*c.Argument}) << c.Text;
        } else {
            EXPECT_TRUE(mail.Runs.empty()) << c.Text;
        }
        EXPECT_TRUE(shell.Requests.empty());
    }
}

TEST(ContactAddresses, TelephoneAddressesAreEncodedNumbers) {
    struct TCase {
        const char* Number;
        std::optional<std::string> Uri;
    };
    // Plus, brackets, dots and hyphens stay as typed, while an inner space becomes %20 and ";"
    // becomes %3B. Letters alone give no address, but "0612$(reboot)" keeps its letters and only
    // has "$" encoded.
    const TCase cases[] = {
        {"01 23 45 67 89", "tel:01%2023%2045%2067%2089"},
        {" +33 (0)1.23.45 ", "tel:+33%20(0)1.23.45"},
        {"01-23;ext=5&x", "tel:01-23%3Bext%3D5%26x"},
        {"0612$(reboot)", "tel:0612%24(reboot)"},
        {"Bureau", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const TCase& c : cases) EXPECT_EQ(Direcciones::TelephoneAddress(c.Number), c.Uri) << c.Number;
}

}  // namespace
}  // namespace vesora

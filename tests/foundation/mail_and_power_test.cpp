// Mail through the mail program and power requests: what the mail program
// receives, and the action each shutdown kind asks for.
#include <gtest/gtest.h>

#include "foundation/mail.h"
#include "foundation/shutdown.h"
#include "platform/os/fake_power.h"
#include "temp_folder.h"

namespace vesora {
namespace {

using testing::TTempFolder;

// Checks what reaches the mail program and the power interface without sending mail or shutting
// anything down. The recorder stands in for the mail program: it stores each argument list before
// returning a preset result, so refused calls can be inspected too. The power test does the same
// with a fake that collects requests.
struct TRecordingMail : TMailProgram {
    bool Run(const std::vector<std::string>& arguments) override {
        Calls.push_back(arguments);
        return Result;
    }
    std::vector<std::vector<std::string>> Calls;
    // Set to false by a test to play a mail program that fails.
    bool Result = true;
};

TEST(Mail, EveryValueTravelsInsideTheMailtoAddress) {
    TTempFolder folder;
    const std::string report = folder.Write("rapport.pdf", "%PDF");
    TRecordingMail program;
    // Names pair with addresses by position, and an empty name leaves the bare address. Of the
    // three attachments only the existing file is passed on; the absent and the empty path are
    // dropped.
    const bool sent = Enviar_Correo_Mapi(
        program, {"--help@example.org", "ana@example.org"}, {"", "Ana \"la\" B."}, {"-x@example.org"}, {},
        {"b&c@example.org"}, {}, {report, folder / "absent.pdf", ""}, "Réunion & ordre=1",
        "Ligne 1\r\nLigne 2 ?", true);
    EXPECT_TRUE(sent);
    ASSERT_EQ(program.Calls.size(), 1u);
    EXPECT_EQ(program.Calls[0],
              (std::vector<std::string>{
                  "--attach", report,
                  "mailto:--help@example.org,%22Ana%20%5C%22la%5C%22%20B.%22%20%3Cana@example.org%3E"
                  "?cc=-x@example.org&bcc=b%26c@example.org"
                  "&subject=R%C3%A9union%20%26%20ordre%3D1&body=Ligne%201%0D%0ALigne%202%20%3F"}));
    program.Result = false;
    // The program's refusal becomes the return value, and with no other fields the address has no
    // "?" part.
    EXPECT_FALSE(Enviar_Correo_Mapi(program, {"a@b.c"}, {}, {}, {}, {}, {}, {}, "", "", false));
    EXPECT_EQ(program.Calls.back(), std::vector<std::string>{"mailto:a@b.c"});
}

TEST(Shutdown, EachKindAsksForItsAction) {
    os::TFakePower power;
    struct Case {
        int kind;
        bool force;
        os::TPowerAction action;
    } cases[] = {
        {0, false, os::TPowerAction::Shutdown}, {1, true, os::TPowerAction::PowerOff},
        {2, false, os::TPowerAction::Restart},  {7, true, os::TPowerAction::LogOff},
    };
    for (const Case& c : cases) {
        Apagar_Windows(c.kind, c.force, power);
        // Reading back() of an empty list would be undefined, so the test stops here if nothing
        // was requested.
        ASSERT_FALSE(power.Requests.empty());
        EXPECT_EQ(power.Requests.back().first, c.action) << c.kind;
        EXPECT_EQ(power.Requests.back().second, c.force) << c.kind;
    }
    EXPECT_FALSE(RecursosWindows::LowResources(100));
    // No figure is available, which -1 reports; LowResources accordingly stays false even for 100.
    EXPECT_EQ(RecursosWindows::GetFreeResources(0), -1);
}

}  // namespace
}  // namespace vesora

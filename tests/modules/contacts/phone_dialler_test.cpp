// The telephone dialler: the number travels as one encoded tel: address to
// the desktop's handler, the label of a stored phone entry dropped; a refusal,
// a missing opener and a number without digits each end in the dialler's
// box. The last tests run the real xdg-open with a handler of our own
// registered for tel: addresses in a private desktop configuration.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/message_boxes.h"
#include "modules/contacts/phone_dialler.h"
#include "tests/foundation/scripted_boxes.h"
#include "tests/foundation/temp_folder.h"

namespace vesora {
namespace {

using testing::TScriptedBoxes;

// Test double for the desktop's handler: it starts no process, keeps the addresses in call order
// and gives back the preset Answer, so a test can stage a refusal or a missing opener at will.
class TRecordingHandler : public TSchemeHandler {
public:
    TAnswer Answer = TAnswer::Accepted;
    std::vector<std::string> Opened;
    // The address is recorded before the answer is given, so a refused call still leaves its
    // trace; the two failing rows of the table test expect tel:01%2023 for that reason.
    TAnswer Open(const std::string& uri) override {
        Opened.push_back(uri);
        return Answer;
    }
};

class PhoneDialler : public ::testing::Test {
protected:
    // The installed boxes are shared by the whole program. The earlier ones must be read before
    // the swap, or TearDown would put back a pointer to this fixture's Boxes, which die with it.
    void SetUp() override {
        previous_ = &Avisos::CurrentBoxes();
        Avisos::InstallBoxes(&Boxes);
    }
    void TearDown() override { Avisos::InstallBoxes(previous_); }
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const auto& box : Boxes.Shown) messages.push_back(box.title + " / " + box.message);
        return messages;
    }
    TScriptedBoxes Boxes;

private:
    Avisos::TMessageBoxes* previous_ = nullptr;
};

TEST_F(PhoneDialler, WhatTheHandlerGetsAndWhatTheUserSees) {
    using A = TSchemeHandler::TAnswer;
    struct TCase {
        const char* Phone;
        A Answer;
        // nullopt means the handler must not be called; nullptr in Box means nothing may be shown.
        std::optional<std::string> Uri;
        const char* Box;
    };
    // The label ends at the first colon: "Domicile: poste 12: 45" leaves "poste 12: 45", whose own
    // colon travels as %3A. Spaces become %20 and a leading + stays. "Standard" holds no digit and
    // ends in a box without a call, while an empty number ends silently.
    const TCase cases[] = {
        {"Bureau: 01 23 45 67 89", A::Accepted, "tel:01%2023%2045%2067%2089", nullptr},
        {"+33 1 23 45", A::Accepted, "tel:+33%201%2023%2045", nullptr},
        {"Domicile: poste 12: 45", A::Accepted, "tel:poste%2012%3A%2045", nullptr},
        {"01 23", A::Refused, "tel:01%2023", "On n'a pas pu effectuer l'appel téléphonique"},
        {"01 23", A::Missing, "tel:01%2023", "On n'a pas pu charger la librairie TAPI32.DLL"},
        {"Standard", A::Accepted, std::nullopt, "On n'a pas pu effectuer l'appel téléphonique"},
        {"", A::Accepted, std::nullopt, nullptr},
    };
    for (const TCase& c : cases) {
        TRecordingHandler handler;
        handler.Answer = c.Answer;
        TTapiDialer dialler(handler);
        Boxes.Shown.clear();
        Comun::DialPhone(dialler, "  Jeanne Martin ", c.Phone);
        EXPECT_EQ(handler.Opened, c.Uri ? std::vector<std::string>{*c.Uri} : std::vector<std::string>{}) << c.Phone;
        if (c.Box != nullptr) {
            EXPECT_EQ(Messages(), std::vector<std::string>{std::string("Marqueur de Téléphone / ") + c.Box}) << c.Phone;
            EXPECT_EQ(Boxes.Shown[0].kind, Avisos::mkError);
        } else {
            EXPECT_TRUE(Boxes.Shown.empty()) << c.Phone;
        }
        if (*c.Phone != '\0') {
            EXPECT_EQ(dialler.PartyToCall, "Jeanne Martin");
        }
    }
}

// A private desktop: xdg-open finds our handler for tel: addresses through
// mimeapps.list, and no browser to fall back on.
class RealOpener : public PhoneDialler {
protected:
    void SetUp() override {
        PhoneDialler::SetUp();
        // These variables steer how xdg-open finds the desktop and its configuration. They are
        // saved, then removed, so the session running the tests has no say; nullopt records a
        // variable that was unset, as opposed to one set to an empty text.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "DISPLAY",
                                 "BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "WAYLAND_DISPLAY"}) {
            const char* value = getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
            unsetenv(name);
        }
        const auto data = Dir() / "data", config = Dir() / "config";
        std::filesystem::create_directories(data / "applications");
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(Dir() / "empty");
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        // Left unset, the system search paths would fall back to the standard directories and find
        // the machine's own handlers, so both point at an empty folder.
        setenv("XDG_DATA_DIRS", (Dir() / "empty").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (Dir() / "empty").c_str(), 1);
        setenv("DISPLAY", ":99", 1);
        // The command false ends with an error, so the browser fallback fails and a missing
        // handler comes out as a refusal.
        setenv("BROWSER", "false", 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        PhoneDialler::TearDown();
    }
    // Registers a handler that writes each argument it gets on a line of
    // Received, or one that runs body.
    void RegisterHandler(const std::string& body = {}) {
        const auto script = Dir() / "handler.sh";
        // The default script appends one line for each argument: a number split at its spaces
        // would show as several lines, and a second call would add to the first.
        if (body.empty())
            std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                                  << Received().string() << "'; done\n";
        else
            std::ofstream(script) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        std::ofstream(Dir() / "data/applications/vesora-test-tel.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/tel;\n";
        // The name must match the .desktop file written just above; this entry makes it the
        // default for tel: addresses.
        std::ofstream(Dir() / "config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/tel=vesora-test-tel.desktop\n";
    }
    std::filesystem::path Received() const { return Dir() / "received.txt"; }
    std::vector<std::string> ReceivedLines() const {
        std::vector<std::string> lines;
        std::ifstream in(Received());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::filesystem::path Dir() const { return std::filesystem::path(Folder.Path()); }
    testing::TTempFolder Folder;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Where xdg-open ends on its own, the dialler waits for it: its script may
// take seconds on a loaded machine, past the usual patience.
constexpr std::chrono::milliseconds kOpenerEnds = std::chrono::seconds(60);

TEST_F(RealOpener, TheRegisteredHandlerGetsTheEncodedNumber) {
    RegisterHandler();
    TXdgOpenHandler opener("xdg-open", kOpenerEnds);
    TTapiDialer dialler(opener);
    // The number carries a shell substitution: $ travels as %24 and the parentheses stay, and the
    // single line received shows that the whole text arrived as one argument.
    Comun::DialPhone(dialler, "Jeanne", "Portable: 06 12 $(touch x) 34");
    // The message is built when the check fails, so at least one box exists and index 0 is valid.
    EXPECT_TRUE(Boxes.Shown.empty()) << Messages()[0];
    EXPECT_EQ(ReceivedLines(), std::vector<std::string>{"tel:06%2012%20%24(touch%20x)%2034"});
}

// Whether a process runs (a zombie has ended).
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The state letter stands two places after the bracket closing the program name. The name may
    // itself hold brackets or blanks, hence the search from the end: in "123 (handler.sh) S 1" the
    // bracket is at 15 and the S at 17.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Polls at 20 ms intervals and tests the condition before the deadline, so it runs at least once
// and a late success still counts.
template <class TCondition>
bool Within(std::chrono::seconds limit, TCondition condition) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A handler still busy with its call when the dialler closes is ended with
// what it started; closing again finds nothing left.
TEST_F(RealOpener, TheDiallerClosesAHandlerStillRunning) {
    const auto pidFile = Dir() / "handler.pid";
    // The pid is written aside and renamed, so the file appears with its content in place. exec
    // keeps the pid, which makes the recorded process the sleep itself.
    RegisterHandler("echo $$ > '" + pidFile.string() + ".tmp' && mv '" + pidFile.string() + ".tmp' '" +
                    pidFile.string() + "'\nexec sleep 60\n");
    // 200 ms is far less than the handler's 60 seconds: DialPhone returns with it still running,
    // which counts as a call made and shows no box.
    TXdgOpenHandler opener("xdg-open", std::chrono::milliseconds(200));
    TTapiDialer dialler(opener);
    Comun::DialPhone(dialler, "Jeanne", "01 23");
    EXPECT_TRUE(Boxes.Shown.empty());
    ASSERT_TRUE(Within(std::chrono::seconds(10), [&] { return std::filesystem::exists(pidFile); }));
    pid_t handler = 0;
    std::ifstream(pidFile) >> handler;
    ASSERT_GT(handler, 0);
    EXPECT_TRUE(Alive(handler));

    dialler.CerrarMarcador();
    // Five seconds pass well before the sleep would end by itself, so a process gone by then was
    // ended by the close.
    EXPECT_TRUE(Within(std::chrono::seconds(5), [&] { return !Alive(handler); }));
    dialler.CerrarMarcador();
}

// Without RegisterHandler the private desktop knows no tel: handler, and xdg-open itself fails; a
// program name that does not exist gives the other box, for a missing opener.
TEST_F(RealOpener, NoHandlerShowsTheBox) {
    TXdgOpenHandler opener("xdg-open", kOpenerEnds);
    TTapiDialer dialler(opener);
    Comun::DialPhone(dialler, "Jeanne", "01 23");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Marqueur de Téléphone / On n'a pas pu effectuer l'appel téléphonique"});

    TXdgOpenHandler missing("vesora-no-such-opener");
    TTapiDialer other(missing);
    Boxes.Shown.clear();
    Comun::DialPhone(other, "Jeanne", "01 23");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Marqueur de Téléphone / On n'a pas pu charger la librairie TAPI32.DLL"});
}

}  // namespace
}  // namespace vesora

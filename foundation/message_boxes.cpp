// The program's installed message boxes.
#include "foundation/message_boxes.h"

#include <cstdio>

namespace vesora::Avisos {
namespace {

// Without a user interface: the text on standard error, every question no.
class TConsoleBoxes final : public TMessageBoxes {
public:
    void ShowMessageBox(const std::string& title, const std::string& message, std::uint8_t) override {
        Write(title, message);
    }
    bool AskQuestion(const std::string& title, const std::string& message, bool, std::uint8_t,
                     std::uint8_t) override {
        Write(title, message);
        // Answers at once without reading any input, so a run with nobody at the console does not
        // stop here.
        return false;
    }

private:
    static void Write(const std::string& title, const std::string& message) {
        std::string text = title.empty() ? message : title + ": " + message;
        // A bare carriage return would make a terminal write over the line it has just shown. A CR
        // LF pair becomes two line feeds, hence an empty line.
        for (char& c : text)
            if (c == '\r') c = '\n';
        // The text is passed as an argument and not as the format, so a "%" in a message is
        // printed as it is.
        std::fprintf(stderr, "%s\n", text.c_str());
    }
};

// Returns the pointer by reference, so reading and installing use the same slot. As a local static
// it is ready even when first used during the start of other static objects.
TMessageBoxes*& Installed() {
    static TMessageBoxes* boxes = nullptr;
    return boxes;
}

}  // namespace

TMessageBoxes& CurrentBoxes() {
    static TConsoleBoxes console;
    // The slot is looked up at each call, so a new installation takes effect from the next message
    // on.
    return Installed() ? *Installed() : console;
}

void InstallBoxes(TMessageBoxes* boxes) { Installed() = boxes; }

void ShowMessageBox(const std::string& title, const std::string& message, std::uint8_t kind) {
    CurrentBoxes().ShowMessageBox(title, message, kind);
}

bool AskQuestion(const std::string& title, const std::string& message, bool defaultSecond, std::uint8_t kind,
                 std::uint8_t buttonSet) {
    return CurrentBoxes().AskQuestion(title, message, defaultSecond, kind, buttonSet);
}

}  // namespace vesora::Avisos

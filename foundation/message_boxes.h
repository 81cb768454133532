// The two ways the foundation talks to the user: a message with one button
// and a question with two. The user-interface layer implements them with its
// dialog service and installs that implementation for the whole program at
// start; code that is handed boxes uses those, other code the installed ones.
// Tests answer them with a script.
#pragma once

#include <cstdint>
#include <string>

namespace vesora::Avisos {

// Kinds of box: they choose the default title, the icon and the beep.
enum TMessageKind : std::uint8_t { mkError = 0, mkInformation = 1, mkWarning = 2, mkConfirmation = 3 };
// Button sets: " &Oui"/" &Non", "&Valider"/"&Annuler", "&Valider" alone.
enum TButtonSet : std::uint8_t { bsYesNo = 0, bsValidateCancel = 1, bsValidate = 2 };

class TMessageBoxes {
public:
    virtual ~TMessageBoxes() = default;
    // An empty title takes the kind's default title.
    virtual void ShowMessageBox(const std::string& title, const std::string& message, std::uint8_t kind) = 0;
    // true when the user chose the first button.
    virtual bool AskQuestion(const std::string& title, const std::string& message, bool defaultSecond,
                             std::uint8_t kind, std::uint8_t buttonSet) = 0;
};

// The installed boxes; until the user interface installs its own, a message
// goes to standard error and a question is answered with its second button.
TMessageBoxes& CurrentBoxes();
// Installs boxes for the whole program (nullptr: the default again); they
// must outlive their installation.
void InstallBoxes(TMessageBoxes* boxes);

// The installed boxes' routines.
void ShowMessageBox(const std::string& title, const std::string& message, std::uint8_t kind);
bool AskQuestion(const std::string& title, const std::string& message, bool defaultSecond, std::uint8_t kind,
                 std::uint8_t buttonSet);

}  // namespace vesora::Avisos

// The message boxes of the program: Avisos' messages and questions shown
// through the dialog service (the system's own box in production, a script
// in tests). Around each box the windows kept on top of the others leave
// that layer, so that the box shows above them, and come back afterwards,
// also when the box fails.
#pragma once

#include "foundation/message_boxes.h"

namespace vesora {

class TServiceBoxes final : public Avisos::TMessageBoxes {
public:
    void ShowMessageBox(const std::string& title, const std::string& message, std::uint8_t kind) override;
    bool AskQuestion(const std::string& title, const std::string& message, bool defaultSecond, std::uint8_t kind,
                     std::uint8_t buttonSet) override;
};

// The program's instance.
TServiceBoxes& ServiceBoxes();

// Installs ServiceBoxes as the program's boxes for its lifetime.
class TUseServiceBoxes {
public:
    TUseServiceBoxes() { Avisos::InstallBoxes(&ServiceBoxes()); }
    ~TUseServiceBoxes() { Avisos::InstallBoxes(nullptr); }
    TUseServiceBoxes(const TUseServiceBoxes&) = delete;
    TUseServiceBoxes& operator=(const TUseServiceBoxes&) = delete;
};

}  // namespace vesora

// The progress window of long work on the records of a module (deleting the
// shown records), as the data module drives it. The user-interface layer
// implements it with the program's progress window; tests record the calls.
// Every call runs on the main thread.
#pragma once

#include <string>

namespace vesora {

class TRecordsProgress {
public:
    virtual ~TRecordsProgress() = default;
    // Opens the window with its caption, information text and the bar's
    // maximum, without a cancel button.
    virtual void Show(const std::string& caption, const std::string& text, int maximum) = 0;
    // Shows the text and moves the bar by increment (never past its
    // maximum), then lets pending window work run.
    virtual void Step(const std::string& text, int increment) = 0;
    // Puts the bar at its maximum and leaves it in view a moment (1.5 s).
    virtual void Finish() = 0;
    virtual void Close() = 0;
};

}  // namespace vesora

// Message boxes answered by the test: every box is recorded; questions get
// the prepared answers in order, and an unexpected question fails the test.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "foundation/message_boxes.h"

namespace vesora::testing {

class TScriptedBoxes : public Avisos::TMessageBoxes {
public:
    struct TBox {
        std::string title, message;
        int kind;
        bool question;
    };

    void ShowMessageBox(const std::string& title, const std::string& message, std::uint8_t kind) override {
        Shown.push_back({title, message, kind, false});
    }
    bool AskQuestion(const std::string& title, const std::string& message, bool defaultSecond, std::uint8_t kind,
                     std::uint8_t buttonSet) override {
        Shown.push_back({title, message, kind, true});
        LastDefaultSecond = defaultSecond;
        LastButtonSet = buttonSet;
        if (Answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << message;
            return false;
        }
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }

    std::vector<TBox> Shown;
    std::deque<bool> Answers;
    bool LastDefaultSecond = false;
    int LastButtonSet = -1;
};

}  // namespace vesora::testing

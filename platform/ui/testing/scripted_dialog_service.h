// A dialog service that answers from a script. A test says which boxes it
// expects ("a box whose text contains 'Voulez-vous': answer with the second
// button") and what to do with each modal dialog it expects (by object name);
// anything else that appears fails the test and is answered with the second
// button, or rejected, so that the code under test goes on.
//
// A scripted modal dialog is shown (its show handlers run), handed to the
// test's function, which sets fields and clicks buttons as a user would, and
// hidden again; its result is the dialog's result afterwards.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog_service.h"

namespace vesora::ui::testing {

enum class Answer { First, Second };

class ScriptedDialogService final : public DialogService {
public:
    // The next box whose title or text contains the fragment gets the answer;
    // each expectation answers `times` boxes. Expectations are tried in the
    // order they were given.
    void Expect(std::string fragment, Answer answer = Answer::First, int times = 1);
    // The next modal dialog with this object name is handed to the function.
    void ExpectDialog(std::string objectName, std::function<void(QDialog&)> handle, int times = 1);

    bool ShowBox(const MessageBoxRequest& request) override;
    int ExecModal(QDialog& dialog) override;

    // Every box shown so far, answered or not.
    const std::vector<MessageBoxRequest>& Boxes() const { return boxes_; }
    // The object names of the modal dialogs run so far.
    const std::vector<std::string>& Dialogs() const { return dialogs_; }
    // Fails the test for every expectation still waiting, then forgets the script.
    void Verify();

private:
    struct BoxRule {
        std::string fragment;
        Answer answer;
        int remaining;
    };
    struct DialogRule {
        std::string objectName;
        std::function<void(QDialog&)> handle;
        int remaining;
    };
    std::vector<BoxRule> boxRules_;
    std::vector<DialogRule> dialogRules_;
    std::vector<MessageBoxRequest> boxes_;
    std::vector<std::string> dialogs_;
};

}  // namespace vesora::ui::testing

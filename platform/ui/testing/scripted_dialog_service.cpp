// Boxes and dialogs answered from a test's script.
#include <functional>

#include <QDialog>
#include <gtest/gtest.h>

#include "platform/ui/testing/scripted_dialog_service.h"
#include "platform/ui/french_toolkit.h"

namespace vesora::ui::testing {

// Answers message boxes and modal dialogs from rules a test sets beforehand. Expect and
// ExpectDialog add rules; ShowBox and ExecModal record each request, then use up one count of the
// first rule that matches and still has some left. Verify reports the counts left over.
void ScriptedDialogService::Expect(std::string fragment, Answer answer, int times) {
    boxRules_.push_back({std::move(fragment), answer, times});
}

void ScriptedDialogService::ExpectDialog(std::string objectName,
                                         std::function<void(QDialog&)> handle, int times) {
    dialogRules_.push_back({std::move(objectName), std::move(handle), times});
}

bool ScriptedDialogService::ShowBox(const MessageBoxRequest& request) {
    boxes_.push_back(request);
    for (BoxRule& rule : boxRules_) {
        if (rule.remaining <= 0) continue;
        if (request.Message.find(rule.fragment) == std::string::npos &&
            request.Title.find(rule.fragment) == std::string::npos) {
            continue;
        }
        --rule.remaining;
        // With kButtonsValidate the result is true whatever the rule answers.
        return rule.answer == Answer::First || request.Buttons == kButtonsValidate;
    }
    ADD_FAILURE() << "unexpected message box \"" << BoxTitle(request.Title, request.Kind)
                  << "\": " << request.Message;
    return request.Buttons == kButtonsValidate;
}

int ScriptedDialogService::ExecModal(QDialog& dialog) {
    // A test meets the dialog as the user does.
    PrepareFileDialog(dialog);
    const std::string name = dialog.objectName().toStdString();
    dialogs_.push_back(name);
    for (DialogRule& rule : dialogRules_) {
        if (rule.remaining <= 0 || rule.objectName != name) continue;
        // Counted down before the handler runs, so a dialog of the same name opened from within it
        // needs a count of its own.
        --rule.remaining;
        // The handler may expect further dialogs, which moves the rules:
        // it runs from a copy.
        const std::function<void(QDialog&)> handle = rule.handle;
        // Clears a result left from an earlier run: a handler that closes nothing yields Rejected.
        dialog.setResult(QDialog::Rejected);
        // show() returns at once, unlike exec(), so the handler runs with no event loop waiting on
        // the dialog.
        dialog.show();
        handle(dialog);
        const int result = dialog.result();
        dialog.hide();
        // Returning here also matters for the loop, whose iterator is invalid once the handler has
        // made dialogRules_ grow.
        return result;
    }
    ADD_FAILURE() << "unexpected modal dialog \"" << name << "\"";
    return QDialog::Rejected;
}

void ScriptedDialogService::Verify() {
    for (const BoxRule& rule : boxRules_) {
        if (rule.remaining > 0) ADD_FAILURE() << "expected message box never shown: " << rule.fragment;
    }
    for (const DialogRule& rule : dialogRules_) {
        if (rule.remaining > 0) ADD_FAILURE() << "expected dialog never run: " << rule.objectName;
    }
    // A second Verify finds nothing to report; the records of boxes and dialogs remain.
    boxRules_.clear();
    dialogRules_.clear();
}

}  // namespace vesora::ui::testing

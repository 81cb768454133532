// The one way the system shows a message box or runs a modal dialog. Code that
// needs the user's answer calls the current DialogService (ui_services.h) and
// never calls QDialog::exec or QMessageBox itself, so that a test answers in
// its place and no test ever blocks.
//
// Boxes have a kind (error, information, warning, confirmation), which gives
// the default title, the icon and whether the box beeps, and a button set.
#pragma once

#include <memory>
#include <string>

class QDialog;
class QMessageBox;
class QWidget;

namespace vesora::ui {

inline constexpr int kBoxError = 0;
inline constexpr int kBoxInformation = 1;
inline constexpr int kBoxWarning = 2;
inline constexpr int kBoxConfirmation = 3;

inline constexpr int kButtonsYesNo = 0;           // " &Oui" / " &Non"
inline constexpr int kButtonsValidateCancel = 1;  // "&Valider" / "&Annuler"
inline constexpr int kButtonsValidate = 2;        // "&Valider" alone

struct MessageBoxRequest {
    std::string Title;  // empty: the default title of the kind
    std::string Message;  // "\r" separates lines
    int Kind = kBoxInformation;
    int Buttons = kButtonsValidate;
    bool DefaultIsSecond = false;
};

// "Erreur", "Information", "Attention", "Confirmation"; "Erreur" for any other kind.
std::string DefaultBoxTitle(int kind);
// The title itself, or the default title of the kind when it is empty.
std::string BoxTitle(const std::string& title, int kind);

class DialogService {
public:
    virtual ~DialogService() = default;

    // Shows the box modally; true when it was closed with its first button.
    // A one-button box closed in any way counts as its first button.
    virtual bool ShowBox(const MessageBoxRequest& request) = 0;

    // Runs the dialog modally and returns its result code.
    virtual int ExecModal(QDialog& dialog) = 0;

    // A message with the one button "&Valider".
    void ShowMessageBox(const std::string& title, const std::string& message, int kind);
    // A question; true when answered with the first button.
    bool AskQuestion(const std::string& title, const std::string& message, bool defaultIsSecond,
                     int kind, int buttons);
};

// Boxes on QMessageBox and dialogs on QDialog::exec.
class QtDialogService final : public DialogService {
public:
    bool ShowBox(const MessageBoxRequest& request) override;
    int ExecModal(QDialog& dialog) override;
};

// The box QtDialogService shows for a request, built but not shown.
std::unique_ptr<QMessageBox> BuildMessageBox(const MessageBoxRequest& request, QWidget* parent);

}  // namespace vesora::ui

// The message part both SMS send dialogs share: recipient, number, message
// with its remaining-characters counter, and message texts kept in text
// files, loaded into the memo or saved from it through the file chooser,
// starting in (and remembering) the folder of message files of the option
// record.
#pragma once

#include <functional>
#include <string>
#include <tuple>

class QAction;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vesora::comms {

using TChooseFile = std::function<std::string(bool save, const std::string& title, const std::string& filter,
                                              const std::string& folder)>;

// The file dialog through the dialog service.
std::string RunMessageFileDialog(bool save, const std::string& title, const std::string& filter,
                                 const std::string& folder);
// edDestinatario, BtnSelecDestinatario, edTelefono, AccLeerFich,
// AccGrabarFich, mMensaje, LblNumCarPtes.
using TSmsMessageControls =
    std::tuple<QLineEdit*, QPushButton*, QLineEdit*, QAction*, QAction*, QPlainTextEdit*, QLabel*>;
// Adds the message rows to a form layout of `owner`.
TSmsMessageControls AddMessageControls(QWidget* owner, QFormLayout& form);
// The send dialogs' looks: their edits in the editable colour, the
// recipient's name read-only.
void ApplyMessageLooks(QWidget* owner, QLineEdit* recipient);
// Cuts a memo's text to the maximum length (pasted text), caret at the end.
void CutToLength(QPlainTextEdit& memo, int maxLength);

void LoadSmsMessage(QPlainTextEdit& memo, const TChooseFile& choose);
// Does nothing for an empty message.
void SaveSmsMessage(QPlainTextEdit& memo, const TChooseFile& choose);

}  // namespace vesora::comms

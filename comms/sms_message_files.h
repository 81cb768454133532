// Message texts of the SMS dialogs kept in text files: loaded into a memo or
// saved from it through the file chooser, starting in (and remembering) the
// folder of message files of the option record.
#pragma once

#include <functional>
#include <string>

class QPlainTextEdit;

namespace vesora::comms {

using TChooseFile = std::function<std::string(bool save, const std::string& title, const std::string& filter,
                                              const std::string& folder)>;

// The file dialog through the dialog service.
std::string RunMessageFileDialog(bool save, const std::string& title, const std::string& filter,
                                 const std::string& folder);
void LoadSmsMessage(QPlainTextEdit& memo, const TChooseFile& choose);
// Does nothing for an empty message.
void SaveSmsMessage(QPlainTextEdit& memo, const TChooseFile& choose);

}  // namespace vesora::comms

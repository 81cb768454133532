// A record's stored document (RTF, or plain text from older records) shown
// in a read-only or editable rich-text view.
#pragma once

#include <string>

class QTextEdit;

namespace vesora {

// Shows a stored document in an editor, unmodified.
void ShowStoredDocument(QTextEdit& editor, const std::string& stored);

}  // namespace vesora

// Where a rich-text document is read from and written to: a record's memo
// (RTF, or HTML or plain text found in older records), files ".rtf", ".htm"
// and ".txt", and the recovery copy the editor autosaves.
//
// Files are never half-written: every save goes to a temporary name beside
// the target and is renamed over it at the end, so a failure leaves the old
// file as it was. The recovery copy holds a record's document in clear, so it
// is created readable by its owner only.
#pragma once

#include <string>
#include <string_view>

#include "platform/richtext/rich_document.h"

namespace vesora::notes {

enum class TDocumentFormat { Rtf, Html, Text };

// The format of a stored document: "{\rtf" starts RTF, HTML is recognised
// as the rest of the program recognises it, anything else is text.
TDocumentFormat DetectFormat(std::string_view stored);

// The format a file's extension selects for writing (".htm" and ".html"
// HTML, ".txt" text, anything else RTF).
TDocumentFormat FormatOfFileName(std::string_view fileName);

// Loads a stored document whatever its format. False, with the reason, when
// an RTF document was damaged; what could be read is loaded all the same.
bool LoadStoredDocument(richtext::TRichDocument& document, std::string_view stored, std::string* error = nullptr);

// The document as the memo stores it: RTF, 7-bit.
std::string StoredDocument(const richtext::TRichDocument& document);

// Reads a file into the document. Throws std::runtime_error with a French
// message when the file cannot be read.
void LoadDocumentFile(richtext::TRichDocument& document, const std::string& path, std::string* error = nullptr);

// Writes the document to a file in the format of its extension.
// ownerOnly creates it with mode 0600. Throws std::runtime_error with a
// French message on failure; the previous file is then untouched.
void SaveDocumentFile(const richtext::TRichDocument& document, const std::string& path, bool ownerOnly = false);

// Writes bytes to path through a temporary file renamed at the end.
void ReplaceFileContents(const std::string& path, std::string_view bytes, bool ownerOnly = false);

}  // namespace vesora::notes

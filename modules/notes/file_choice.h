// Choosing a file on disk for the spreadsheet editor and the image viewer:
// the dialog runs through the dialog service, starts in the folder the
// option record remembers, asks before a file is replaced, and remembers
// the chosen folder.
#pragma once

#include <string>

#include "foundation/options/packed_fields.h"

class QFileDialog;

namespace vesora::notes {

// The chosen file, or "" when the dialog was cancelled, an opened file does
// not exist, or replacing one was refused. `fallbackFolder` is where the
// dialog starts when the remembered folder does not exist ("" leaves Qt's).
std::string ChooseFile(QFileDialog& dialog, bool save, packed::Path<255>& lastFolder,
                       const std::string& fallbackFolder, const std::string& questionTitle);

}  // namespace vesora::notes

// The RTF code of the document the editor shows, as text in a read-only
// window of its own.
#pragma once

#include <QDialog>
#include <string>

namespace vesora::notes {

// Opens the window "DlgCodeRtf" over owner with the RTF text; it closes on
// its button and is freed then.
QDialog* ShowRtfCode(QWidget* owner, const std::string& rtf);

}  // namespace vesora::notes

// Showing a record's stored document.
#include "modules/calendar/common/stored_document.h"

#include <QTextDocument>
#include <QTextEdit>

#include "platform/richtext/rich_document.h"

namespace vesora {

void ShowStoredDocument(QTextEdit& editor, const std::string& stored) {
    richtext::TRichDocument document;
    // The RTF mark counts only at the very start; anything else, empty text included, loads as
    // plain text.
    if (stored.rfind("{\\rtf", 0) == 0)
        document.LoadRtf(stored);
    else
        document.LoadText(QString::fromStdString(stored));
    // The local document dies on return, so the editor gets its own clone.
    editor.setDocument(document.Body().clone(&editor));
    editor.document()->setModified(false);
}

}  // namespace vesora

/*
 * Writes a text document as RTF by way of blocks; an empty one gives an empty string.
 */
#include "modules/notes/rtf_codec.h"

#include "platform/richtext/rich_document.h"

namespace vesora::notes {

std::string TRtfCodec::Encode(const QTextDocument& document) const {
    if (document.isEmpty()) return "";
    richtext::TRtfContent content;
    content.Body = richtext::DocumentToBlocks(document);
    return richtext::WriteRtf(content);
}

void InstallRtfCodec() {
    // Static, so the pointer handed over stays valid after the call.
    static TRtfCodec codec;
    SetRichTextCodec(&codec);
}

}  // namespace vesora::notes

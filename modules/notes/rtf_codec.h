// The stored form of the record editors' rich-text documents: RTF, as the
// document editor writes it. InstallRtfCodec makes it the program's codec
// (the rich-text toolbar's size label measures it).
#pragma once

#include "foundation/windows/rich_text_toolbar.h"

namespace vesora::notes {

class TRtfCodec final : public TRichTextCodec {
public:
    std::string Encode(const QTextDocument& document) const override;
};

void InstallRtfCodec();

}  // namespace vesora::notes

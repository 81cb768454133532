// The outline (the bookmarks panel of PDF viewers) and the page thumbnails
// of a PDF the page painter wrote: Qt's PDF writer makes neither, so they
// are added afterwards.
#pragma once

#include <QImage>
#include <QString>
#include <string>
#include <vector>

namespace vesora::notes {

struct TPdfOutlineEntry {
    QString Title;
    int Page = 0;   // 0-based
    int Level = 0;  // 0 a bookmark (under the heading before it), else a heading level 1..9
};

// Reads the PDF at inPath and writes it with the outline and, page by page,
// the thumbnails (none beyond the PDF's pages) to outPath. Throws
// std::runtime_error when the PDF cannot be read or written.
void WritePdfWithOutline(const std::string& inPath, const std::string& outPath,
                         const std::vector<TPdfOutlineEntry>& outline, const std::vector<QImage>& thumbnails = {});

}  // namespace vesora::notes

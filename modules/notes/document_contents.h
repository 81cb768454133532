// Building blocks of the document editor that work on the document alone:
// the table of contents under the bookmark "TOC", inserting a bookmark, the
// run-wide bookmark counter, the outline numbering schemes, the editor's
// default settings block and the paper of the default printer.
#pragma once

#include <QPageSize>
#include <QString>
#include <array>
#include <string>

#include "foundation/options/option_record.h"
#include "platform/richtext/rich_document.h"

namespace vesora::notes {

inline constexpr const char* kTocBookmark = "TOC";

// Whether the document has a table of contents (a bookmark "TOC").
bool HasTableOfContents(const QTextDocument& body);

// Builds the table of contents at the start of the body: the bookmark "TOC",
// the title "Table de Contenus :" and one line per outline paragraph with
// its page. create puts a page break between the table and the text that
// was at the start; an existing table is replaced in place.
void BuildTableOfContents(richtext::TRichDocument& document, bool create);

// Inserts a bookmark at the cursor.
void InsertBookmark(QTextCursor& cursor, const QString& name);

// The number proposed for the next bookmark: 1 at the start of the run, one
// more after each bookmark inserted, in whatever editor window.
int& BookmarkCounter();

// One level of an outline numbering scheme.
struct TOutlineLevel {
    int Type = 0;  // 0 none, 1 bullet, 2 A, 3 a, 4 I, 5 i, 6 1
    QString Before, After;
    int IndentTwips = 360;
    bool Joined = false;  // the numbers of the levels above come first ("1.2.1")
};
using TOutlineScheme = std::array<TOutlineLevel, 9>;
TOutlineScheme LegalOutline();
TOutlineScheme DefaultOutline();

// Numbers the outline paragraphs of the body by the scheme: one list per
// level and run between paragraphs of the levels above, with the level's
// style, texts and indent; a joined level shows the numbers above first.
void ApplyOutline(QTextDocument& body, const TOutlineScheme& scheme);

// The settings block with its defaults: toolbars shown, gridlines and rulers
// on, full page layout, centimetres, a recovery copy every 5 minutes.
TDocumentEditorBlock DefaultDocumentEditorBlock();

// The paper of the default printer in twips; false when there is no printer
// (the page keeps its size).
bool DefaultPrinterPaper(richtext::TPageSetup& page);
// A printer's paper in twips (a user-defined size or a named one); false
// for an invalid size.
bool PaperOfPrinter(const QPageSize& size, bool landscape, richtext::TPageSetup& page);

}  // namespace vesora::notes

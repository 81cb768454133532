/*
 * Edits a document's body in place for its table of contents and outline numbering, and supplies
 * editor defaults and printer paper. Both the table and the numbering go by a paragraph's heading
 * level. The table is found again by its bookmark, and its page numbers come from TDocumentPages,
 * which lays out a copy once the table's lines are in. The bookmark counter is the one value that
 * changes and is kept between calls.
 */
#include "modules/notes/document_contents.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <cmath>
#include <vector>

#include "modules/notes/document_pages.h"

namespace vesora::notes {

namespace {

// A bookmark or image occupies a placeholder character in the block's text, which must not reach
// the table's lines. Trimming comes last because removing one can expose a space.
QString PlainText(const QTextBlock& block) {
    QString text = block.text();
    text.remove(QChar::ObjectReplacementCharacter);
    return text.trimmed();
}

bool HoldsBookmark(const QTextBlock& block, const QString& name) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        if (f.objectType() == richtext::kBookmarkObject && f.stringProperty(richtext::kBookmarkName) == name)
            return true;
    }
    return false;
}

}  // namespace

bool HasTableOfContents(const QTextDocument& body) {
    return richtext::BookmarkNames(body).contains(QString::fromLatin1(kTocBookmark));
}

// The name is stored twice: HoldsBookmark compares the property, while the anchor name serves Qt's
// own anchors. The mark takes up one position in the document.
void InsertBookmark(QTextCursor& cursor, const QString& name) {
    QTextCharFormat f;
    f.setObjectType(richtext::kBookmarkObject);
    f.setProperty(richtext::kBookmarkName, name);
    f.setAnchor(true);
    f.setAnchorNames(QStringList{name});
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
}

int& BookmarkCounter() {
    static int counter = 1;
    return counter;
}

void BuildTableOfContents(richtext::TRichDocument& document, bool create) {
    QTextDocument& body = document.Body();
    const QString toc = QString::fromLatin1(kTocBookmark);
    QTextCursor cursor(&body);
    cursor.beginEditBlock();
    if (create) {
        cursor.movePosition(QTextCursor::Start);
        // The text that was first moves on to a new page with its own format.
        QTextBlockFormat first = cursor.blockFormat();
        first.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        // Splitting at position 0 leaves an empty paragraph in front, which keeps the old first
        // paragraph's format, heading level included, until the plain format is set on it below.
        cursor.insertBlock(first, cursor.blockCharFormat());
        cursor.movePosition(QTextCursor::Start);
        cursor.setBlockFormat(QTextBlockFormat());
    } else {
        // The table runs from the bookmark's paragraph to the page break
        // after it; without a break it is the bookmark's paragraph alone.
        QTextBlock first = body.begin();
        while (first.isValid() && !HoldsBookmark(first, toc)) first = first.next();
        if (!first.isValid()) {
            cursor.endEditBlock();
            return;
        }
        QTextBlock last = first;
        for (QTextBlock b = first.next(); b.isValid(); b = b.next()) {
            if (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) break;
            last = b;
        }
        // The loop reached the end of the document without meeting a page break, so last would
        // take in all the text after the bookmark.
        if (last.next().isValid() == false) last = first;
        cursor.setPosition(first.position());
        // A block's length counts its closing separator. The -1 leaves that out, so the paragraph
        // with the page break is not joined to the table.
        cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setBlockFormat(QTextBlockFormat());
    }
    InsertBookmark(cursor, toc);
    // Without an explicit format the title would inherit the bookmark's, which sits just before
    // the cursor.
    cursor.insertText(QStringLiteral("Table de Contenus :"), QTextCharFormat());
    // The lines first, then their pages, which the lines themselves may move.
    std::vector<QString> titles;
    for (QTextBlock b = cursor.block().next(); b.isValid(); b = b.next())
        if (b.blockFormat().headingLevel() > 0) titles.push_back(PlainText(b));
    std::vector<int> lineStarts;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        lineStarts.push_back(cursor.position());
        cursor.insertText(titles[i]);
    }
    const int tocEnd = cursor.position();
    cursor.endEditBlock();

    std::vector<int> headings;
    // The inserted lines pushed the headings down, so their positions are read anew, in the same
    // order as the titles: line i belongs to headings[i].
    for (QTextBlock b = body.findBlock(tocEnd).next(); b.isValid(); b = b.next())
        if (b.blockFormat().headingLevel() > 0) headings.push_back(b.position());
    TDocumentPages pages(document);
    cursor.beginEditBlock();
    // Goes from the last line to the first, because the text added to a line shifts what follows
    // it but not the starts still to be visited. pages reads its own copy, which these insertions
    // do not move.
    for (std::size_t i = lineStarts.size(); i-- > 0;) {
        if (i >= headings.size()) continue;
        QTextBlock line = body.findBlock(lineStarts[i]);
        QTextCursor end(line);
        end.movePosition(QTextCursor::EndOfBlock);
        end.insertText(QStringLiteral("\t%1").arg(pages.PageOfPosition(headings[i]) + 1));
    }
    cursor.endEditBlock();
}

TOutlineScheme LegalOutline() {
    TOutlineScheme scheme;
    // Decimal numbers at all nine levels, each preceded by the numbers above it: a third-level
    // paragraph reads like "1.2.1.".
    for (TOutlineLevel& level : scheme) level = {6, "", ".", 360, true};
    return scheme;
}

TOutlineScheme DefaultOutline() {
    TOutlineScheme scheme;
    // Indexed by level - 1: "i.", "a.", "1.", then "i)", "a)", "1)". Levels 7 to 9 have type 0, so
    // ApplyOutline indents them without a number.
    const int types[9] = {5, 3, 6, 5, 3, 6, 0, 0, 0};
    const char* after[9] = {".", ".", ".", ")", ")", ")", "", "", ""};
    for (int i = 0; i < 9; ++i) scheme[i] = {types[i], "", QString::fromLatin1(after[i]), 360, false};
    return scheme;
}

void ApplyOutline(QTextDocument& body, const TOutlineScheme& scheme) {
    static const QTextListFormat::Style styles[] = {
        QTextListFormat::ListStyleUndefined, QTextListFormat::ListDisc,       QTextListFormat::ListUpperAlpha,
        QTextListFormat::ListLowerAlpha,     QTextListFormat::ListUpperRoman, QTextListFormat::ListLowerRoman,
        QTextListFormat::ListDecimal};
    QTextCursor cursor(&body);
    cursor.beginEditBlock();
    // Each outline paragraph takes its level's numbering on its own; the
    // numbering then gathers them into one list per level and run.
    for (QTextBlock b = body.begin(); b.isValid(); b = b.next()) {
        const int level = b.blockFormat().headingLevel();
        if (level < 1 || level > 9) continue;
        if (QTextList* old = b.textList()) old->remove(b);
        const TOutlineLevel& l = scheme[level - 1];
        QTextCursor at(b);
        QTextBlockFormat indent = b.blockFormat();
        // QTextList::remove hands the list's indent on to the paragraph; clearing it keeps
        // repeated calls from adding up.
        indent.setIndent(0);
        // Level 1 stays at the margin; with 360 twips (24 pixels) a step, level 3 gets 48 pixels.
        indent.setLeftMargin(l.IndentTwips / richtext::kTwipsPerPixel * (level - 1));
        at.setBlockFormat(indent);
        // Keeps the index inside styles. The paragraph has already left its old list, so it ends
        // up indented but unnumbered.
        if (l.Type <= 0 || l.Type > 6) continue;
        QTextListFormat f;
        f.setStyle(styles[l.Type]);
        f.setNumberPrefix(l.Before);
        f.setNumberSuffix(l.After);
        if (!l.Before.isEmpty()) f.setProperty(richtext::kNumberBefore, l.Before);
        if (l.Joined) f.setProperty(richtext::kNumberJoined, true);
        f.setIndent(level);
        at.createList(f);
    }
    richtext::NumberOutline(body);
    cursor.endEditBlock();
}

TDocumentEditorBlock DefaultDocumentEditorBlock() {
    TDocumentEditorBlock block{};
    for (TToolbarEntry& toolbar : block.Toolbars) toolbar.Visible = true;
    block.ShowGridLines = true;
    block.ShowRulers = true;
    block.LayoutMode = 3;
    block.Centimetres = true;
    block.RecoveryInterval = 300000;
    return block;
}

bool DefaultPrinterPaper(richtext::TPageSetup& page) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) return false;
    QPrinter printer(info);
    const QPageLayout layout = printer.pageLayout();
    // The page size does not carry the orientation, so that goes along as a flag, by which
    // PaperSizeOf later swaps the sides.
    return PaperOfPrinter(layout.pageSize(), layout.orientation() == QPageLayout::Landscape, page);
}

bool PaperOfPrinter(const QPageSize& size, bool landscape, richtext::TPageSetup& page) {
    if (!size.isValid()) return false;
    // A user-defined paper and a named one alike, from millimetres to twips.
    const QSizeF mm = size.size(QPageSize::Millimeter);
    // There are 566.929 twips to a centimetre: the 210 mm of A4 give 21 x 566.929 = 11905.5,
    // stored as 11906.
    page.PaperWidth = int(std::lround(mm.width() / 10.0 * 566.929));
    page.PaperHeight = int(std::lround(mm.height() / 10.0 * 566.929));
    page.Landscape = landscape;
    return true;
}

}  // namespace vesora::notes

// A rich-text document in Qt's model: the body, header and footer as three
// QTextDocuments, with the page setup, the header and footer printing
// choice, the document variables and the groups of the source that the
// model does not show. Converts to and from RTF, HTML and plain text.
//
// Inside the QTextDocuments, what Qt has no notion of rides on object
// characters (U+FFFC) with formats of our own: a bookmark (kBookmarkObject,
// its name also an anchor name so that links can jump to it) and an opaque
// piece of RTF (kOpaqueObject). Pictures are image formats whose original
// bytes travel in kPictureBytes, so that saving writes them back unchanged.
#pragma once

#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <memory>
#include <string>

#include "platform/richtext/rtf_content.h"

namespace vesora::richtext {

inline constexpr int kBookmarkObject = QTextFormat::UserObject + 1;
inline constexpr int kOpaqueObject = QTextFormat::UserObject + 2;
enum TRichProperty {
    kBookmarkName = QTextFormat::UserProperty + 1,
    kOpaqueRtf,
    kPictureBytes,
    kPictureFormat,
    kHiddenText,
    kListId,
    kFieldInstruction,  // on the characters of a field's shown result
    kParagraphBorders,  // on a block: its borders (see BordersOf)
    kPictureLink,       // on a picture: the file it is linked to
    kPictureAnchor,     // on a picture: 0 to the character, 1 to the paragraph
    kStyleNumber,       // on a block: the number of its paragraph style
    kUnderlineKind,     // on characters: a TUnderlineKind Qt draws as a single line
    kNumberBefore,      // on a list: the text before its numbers, without the joined ones
    kNumberJoined,      // on a list: the numbers of the outline levels above come first
    kProtectedText,     // on characters: read-only text
};

// Twips per unit of the QTextDocument's layout (a pixel at 96 dpi).
inline constexpr double kTwipsPerPixel = 15.0;

// Pictures whose width x height exceeds this are kept but not decoded.
inline constexpr qint64 kMaxPicturePixels = 40'000'000;

class TRichDocument {
public:
    TRichDocument();

    QTextDocument& Body() { return *body_; }
    QTextDocument& Header() { return *header_; }
    QTextDocument& Footer() { return *footer_; }
    const QTextDocument& Body() const { return *body_; }
    const QTextDocument& Header() const { return *header_; }
    const QTextDocument& Footer() const { return *footer_; }

    TPageSetup Page;
    int HeaderFooterPrint = hfAllPages;
    std::map<std::string, std::string> Variables;
    std::vector<std::string> Preamble;
    std::vector<TStyle> Styles;
    std::vector<std::string> OtherStyles;

    // Empties the three layers and the groups kept from a source; the page
    // setup, the printing choice and the variables stay.
    void Clear();

    // Replaces the document with an RTF text; false with a reason in error
    // when the input was damaged (what could be read is loaded).
    bool LoadRtf(std::string_view rtf, std::string* error = nullptr);
    std::string SaveRtf() const;

    void LoadHtml(const QString& html);
    void LoadText(const QString& text);
    QString SaveHtml() const;
    QString SaveText() const;

    // The model's form of the document, and back.
    TRtfContent ToContent() const;
    void FromContent(const TRtfContent& content);

private:
    std::unique_ptr<QTextDocument> body_, header_, footer_;
};

// One layer: blocks of the model into an empty QTextDocument, and back.
void BlocksToDocument(const std::vector<TBlock>& blocks, QTextDocument& document);
std::vector<TBlock> DocumentToBlocks(const QTextDocument& document);

// The picture a linked picture's link shows: a regular local file (a path or
// a "file:" address) that decodes within the size limit; a null image for
// anything else (an address of the network is never fetched).
QImage LinkedPicture(const QString& link);

// Inserts a picture at the cursor where its anchor puts it: in the line for
// a character anchor; for a paragraph anchor against the paragraph's left
// edge, the paragraph's text flowing beside it.
void InsertPicture(QTextCursor& cursor, QTextImageFormat format);

// A paragraph's borders as its block format keeps them.
TParagraphBorders BordersOf(const QTextBlockFormat& format);
void SetBorders(QTextBlockFormat& format, const TParagraphBorders& borders);
// A table cell's own borders (nullopt: the table's grid), kept on its
// format and drawn side by side.
std::optional<TParagraphBorders> CellBordersOf(const QTextTableCellFormat& format);
void SetCellBorders(QTextTableCellFormat& format, const std::optional<TParagraphBorders>& borders);
// A paragraph's line spacing (LineSpacing and LineMultiple) as a block
// format's line height, and back.
void LineSpacingOf(const QTextBlockFormat& format, TParagraph& paragraph);
void SetLineSpacing(QTextBlockFormat& format, const TParagraph& paragraph);

// Formats of the model in Qt's terms, and back.
QTextCharFormat CharFormatToQt(const TCharFormat& format);
TCharFormat CharFormatFromQt(const QTextCharFormat& format);
// A paragraph's alignment, indents, spacing, tab stops, page break and
// borders laid over a block format (its style, heading and list stay).
void SetParagraphFormat(QTextBlockFormat& block, const TParagraph& paragraph);

// Numbers the outline paragraphs (heading levels 1..9 in a numbered list):
// a level counts from 1 again after a paragraph of a level above, and a
// joined level shows the numbers of the levels above first ("1.2.1.").
// joinPrevious makes the changes part of the last step of undo (the edit
// that called for them); nothing to change adds no step.
void NumberOutline(QTextDocument& document, bool joinPrevious = false);

// A number as a list of the style shows it (TListStyle): 4 is "d", "iv", "4".
QString ListNumberText(int style, int number);

// The names of the bookmarks of a document, in document order.
QStringList BookmarkNames(const QTextDocument& document);

}  // namespace vesora::richtext

// A rich-text document as the RTF reader leaves it and the RTF writer takes
// it: the body, header and footer as lists of paragraphs and tables, the
// page setup, the header and footer printing choice and the document
// variables. Nothing here depends on Qt, so the reader can be checked on
// damaged input without a display.
//
// What the model does not show is kept, never dropped: a destination the
// reader does not know (an ignorable "{\*\...}" group, an object, a shape,
// a field other than HYPERLINK and the plain page, count, date and merge
// fields, a picture other than PNG or JPEG) becomes an opaque piece holding
// its raw RTF, and the writer puts it back where it stood: inside the text
// as an inline piece, or in the document's preamble when it stood before
// the text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesora::richtext {

// Colours are 0xRRGGBB; nullopt is the automatic colour.
using TRgb = std::optional<std::uint32_t>;

struct TCharFormat {
    std::string Font;        // empty: the document's default font
    int HalfPoints = 0;      // 0: the default size
    bool Bold = false, Italic = false, Underline = false, Strike = false, Hidden = false;
    int UnderlineKind = 0;   // a TUnderlineKind while Underline is set, else 0
    bool Protected = false;  // read-only text: edits inside it are refused
    int VerticalAlign = 0;   // 0 normal, 1 subscript, 2 superscript
    TRgb Color, Background;
    std::string Href;        // the target of a HYPERLINK field's result
    // The instruction of a field whose shown result this run is ("PAGE",
    // "NUMPAGES", "DATE", "MERGEFIELD Nom"); empty outside fields.
    std::string Field;
    bool operator==(const TCharFormat&) const = default;
};

// How an underline is drawn.
enum TUnderlineKind {
    ukSingle = 0, ukDouble, ukDotted, ukDashed, ukDashDot, ukDashDotDot, ukWave, ukThick, ukWords,
    ukLast = ukWords
};

// An inline picture: PNG or JPEG bytes with its shown size in twips. A
// linked picture names its file in Link (an INCLUDEPICTURE field) and may
// carry no bytes at all.
struct TPicture {
    std::string Format;  // "png" or "jpeg"; empty with no bytes
    std::string Bytes;
    int WidthTwips = 0, HeightTwips = 0;
    std::string Link;
    int Anchor = 0;  // 0 to the character, 1 to the paragraph
    bool operator==(const TPicture&) const = default;
};

// A run of text, a picture, a bookmark start, or an opaque piece of RTF.
struct TRun {
    enum Kind { rkText, rkPicture, rkBookmark, rkOpaque } kind = rkText;
    std::string Text;  // UTF-8 text; the bookmark's name; the raw RTF of an opaque piece
    TCharFormat Format;
    TPicture Image;
    bool operator==(const TRun&) const = default;
};

enum class TAlign { Left, Center, Right, Justify };

// One side of a paragraph's border.
enum TBorderStyle { bsNone = 0, bsSingle = 1, bsDouble = 2, bsDotted = 3, bsDashed = 4, bsThick = 5 };
struct TBorder {
    int Style = bsNone;
    int Width = 0;  // twips; 0 draws the thinnest line
    int Space = 0;  // twips between the border and the text
    TRgb Color;
    bool operator==(const TBorder&) const = default;
};
struct TParagraphBorders {
    TBorder Top, Bottom, Left, Right;
    bool Any() const { return Top.Style || Bottom.Style || Left.Style || Right.Style; }
    bool operator==(const TParagraphBorders&) const = default;
};

struct TParagraph {
    std::vector<TRun> Runs;
    TAlign Align = TAlign::Left;
    int LeftIndent = 0, RightIndent = 0, FirstIndent = 0;  // twips
    int SpaceBefore = 0, SpaceAfter = 0;                   // twips
    // Line spacing: 0 single; with LineMultiple, 240ths of a line; else at
    // least that many twips, or exactly -LineSpacing twips when negative.
    int LineSpacing = 0;
    bool LineMultiple = false;
    std::vector<int> Tabs;                                 // twips
    bool PageBreakBefore = false;
    // A list item: 0 none; the style of its number (see TListStyle) and level 0..8.
    int ListStyle = 0;
    int ListLevel = 0;
    int ListId = 0;  // the list it belongs to in the source, 0 when unknown
    int HeadingLevel = 0;  // 1..9 for an outline paragraph
    TParagraphBorders Borders;
    TRgb Shading;  // the paragraph's background colour; nullopt none
    int Style = -1;  // the number of its paragraph style; -1 none
    // The texts around a list number, and whether the numbers of the
    // outline levels above come first ("1.2.1").
    std::string NumberBefore, NumberAfter = ".";
    bool NumberJoined = false;
    bool operator==(const TParagraph&) const = default;
};

enum TListStyle { lsNone = 0, lsBullet = 1, lsUpperLetter = 2, lsLowerLetter = 3, lsUpperRoman = 4, lsLowerRoman = 5, lsDecimal = 6 };

struct TTable;

// One cell; a merged cell covers ColSpan columns and RowSpan rows, and the
// cells it covers do not appear.
struct TCell {
    std::vector<struct TBlock> Blocks;
    int Column = 0, ColSpan = 1, RowSpan = 1;
    int WidthTwips = 0;
    // The cell's own borders, side by side; nullopt draws the table's grid.
    std::optional<TParagraphBorders> Borders;
    bool operator==(const TCell&) const;
};

struct TTable {
    int Columns = 0;
    std::vector<std::vector<TCell>> Rows;
    bool operator==(const TTable&) const = default;
};

struct TBlock {
    std::variant<TParagraph, TTable> Value;
    bool operator==(const TBlock&) const = default;
};
inline bool TCell::operator==(const TCell& o) const {
    return Blocks == o.Blocks && Column == o.Column && ColSpan == o.ColSpan && RowSpan == o.RowSpan &&
           WidthTwips == o.WidthTwips && Borders == o.Borders;
}

struct TPageSetup {
    int PaperWidth = 11906, PaperHeight = 16838;  // twips, A4
    int MarginLeft = 1880, MarginRight = 1880, MarginTop = 1440, MarginBottom = 1440;
    int HeaderY = 720, FooterY = 720;
    int DefaultTab = 254;
    bool Landscape = false;
    bool operator==(const TPageSetup&) const = default;
};

// When header and footer are printed.
enum THeaderFooterPrint { hfNever = 0, hfAllPages = 1, hfNotFirstPage = 2, hfOnlyFirstPage = 3 };

// A paragraph style of the stylesheet. Raw is its entry as it was read,
// written back unchanged until the style is changed (Raw emptied).
struct TStyle {
    int Number = 0;
    std::string Name;
    TCharFormat Char;
    TParagraph Para;  // formats only
    std::string Raw;
    bool operator==(const TStyle&) const = default;
};

struct TRtfContent {
    std::vector<TBlock> Body, Header, Footer;
    TPageSetup Page;
    int HeaderFooterPrint = hfAllPages;
    std::string DefaultFont = "Arial";
    int DefaultHalfPoints = 22;
    // Document variables by name ("Author", "Category", "DocComm", "note").
    std::map<std::string, std::string> Variables;
    // The paragraph styles, and the stylesheet's other entries (character
    // and table styles) as they were read.
    std::vector<TStyle> Styles;
    std::vector<std::string> OtherStyles;
    // Raw groups that stood before the text and that the model does not show.
    std::vector<std::string> Preamble;
    bool operator==(const TRtfContent&) const = default;
};

// The outcome of reading: what could be read is in the content; Error says
// why reading stopped early (empty when the whole input was read).
struct TReadResult {
    TRtfContent Content;
    std::string Error;
};

// Limits that keep damaged input from exhausting the stack or memory.
inline constexpr int kMaxGroupDepth = 400;
inline constexpr std::size_t kMaxPictureBytes = 64u << 20;
inline constexpr int kMaxTableColumns = 64;
// Paragraphs and cells in one document: past it reading stops with what was
// read, so a small file of empty paragraphs cannot take the memory.
inline constexpr std::size_t kMaxBlocks = 250000;

TReadResult ReadRtf(std::string_view rtf);
std::string WriteRtf(const TRtfContent& content);

// Whether the text starts as an RTF document does.
bool LooksLikeRtf(std::string_view text);

}  // namespace vesora::richtext

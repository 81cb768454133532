// The RTF writer. Its output is plain 7-bit text, so a memo holding it is
// valid UTF-8 whatever the document says: every non-ASCII character is
// written as "\uN" followed by its Windows-1252 byte (or "?" where that page
// has none), pictures are written in hex, and opaque pieces go back as they
// were read.
#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <map>
#include <set>

#include "platform/richtext/code_page_1252.h"
#include "platform/richtext/rtf_content.h"

namespace vesora::richtext {

namespace {

// The Windows-1252 byte of a character, or '?'.
char Cp1252Fallback(std::uint32_t c) {
    if (c >= 0xA0 && c <= 0xFF) return char(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c) return char(0x80 + i);
    return '?';
}

// Reads one UTF-8 character at i; a broken sequence gives U+FFFD.
std::uint32_t NextUtf8(std::string_view s, std::size_t& i) {
    unsigned char b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    std::uint32_t c = b & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return c;
}

class TWriter {
public:
    explicit TWriter(const TRtfContent& c) : c_(c) {}

    std::string Run() {
        CollectTables();
        out_ += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
        for (std::size_t i = 0; i < fonts_.size(); ++i) {
            out_ += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
            Escaped(fonts_[i]);
            out_ += ";}";
        }
        out_ += "}\n{\\colortbl;";
        for (std::uint32_t rgb : colors_)
            out_ += "\\red" + std::to_string(rgb >> 16) + "\\green" + std::to_string((rgb >> 8) & 0xFF) +
                    "\\blue" + std::to_string(rgb & 0xFF) + ";";
        out_ += "}\n";
        StyleSheet();
        ListTables();
        for (const std::string& raw : c_.Preamble) {
            out_ += raw;
            out_ += '\n';
        }
        for (const auto& [name, value] : c_.Variables) {
            out_ += "{\\*\\docvar {";
            Escaped(name);
            out_ += "}{";
            Escaped(value);
            out_ += "}}\n";
        }
        const TPageSetup& p = c_.Page;
        out_ += "\\paperw" + std::to_string(p.PaperWidth) + "\\paperh" + std::to_string(p.PaperHeight) +
                "\\margl" + std::to_string(p.MarginLeft) + "\\margr" + std::to_string(p.MarginRight) +
                "\\margt" + std::to_string(p.MarginTop) + "\\margb" + std::to_string(p.MarginBottom) +
                "\\deftab" + std::to_string(p.DefaultTab);
        if (p.Landscape) out_ += "\\landscape";
        out_ += "\n\\sectd\\headery" + std::to_string(p.HeaderY) + "\\footery" + std::to_string(p.FooterY);
        if (c_.HeaderFooterPrint == hfNotFirstPage || c_.HeaderFooterPrint == hfOnlyFirstPage) out_ += "\\titlepg";
        out_ += "{\\*\\hfprint" + std::to_string(c_.HeaderFooterPrint) + "}\n";
        // Other readers see the choice through the first-page header and footer.
        bool onlyFirst = c_.HeaderFooterPrint == hfOnlyFirstPage;
        if (c_.HeaderFooterPrint != hfNever) {
            if (!c_.Header.empty()) Layer(onlyFirst ? "headerf" : "header", c_.Header);
            if (!c_.Footer.empty()) Layer(onlyFirst ? "footerf" : "footer", c_.Footer);
            if (c_.HeaderFooterPrint == hfNotFirstPage) out_ += "{\\headerf\\pard\\par}{\\footerf\\pard\\par}\n";
        } else {
            // Kept with the document though not printed.
            if (!c_.Header.empty()) Layer("*\\vesoraheader", c_.Header);
            if (!c_.Footer.empty()) Layer("*\\vesorafooter", c_.Footer);
        }
        Blocks(c_.Body, 0, TextWidth());
        out_ += "}\n";
        return std::move(out_);
    }

private:
    void Layer(const char* word, const std::vector<TBlock>& blocks) {
        out_ += "{\\";
        out_ += word;
        out_ += ' ';
        Blocks(blocks, 0, TextWidth());
        out_ += "}\n";
    }

    // ---- Font and colour tables ----------------------------------------

    void CollectTables() {
        FontIndex(c_.DefaultFont.empty() ? "Arial" : c_.DefaultFont);
        for (const TStyle& s : c_.Styles) {
            if (!s.Char.Font.empty()) FontIndex(s.Char.Font);
            if (!s.Raw.empty()) continue;
            if (s.Char.Color) ColorIndex(*s.Char.Color);
            if (s.Char.Background) ColorIndex(*s.Char.Background);
            BorderColors(s.Para.Borders);
            if (s.Para.Shading) ColorIndex(*s.Para.Shading);
        }
        CollectBlocks(c_.Body);
        CollectBlocks(c_.Header);
        CollectBlocks(c_.Footer);
        CollectLists();
    }
    void CollectBlocks(const std::vector<TBlock>& blocks) {
        for (const TBlock& b : blocks) {
            if (auto* para = std::get_if<TParagraph>(&b.Value)) {
                BorderColors(para->Borders);
                if (para->Shading) ColorIndex(*para->Shading);
                for (const TRun& r : para->Runs) {
                    if (!r.Format.Font.empty()) FontIndex(r.Format.Font);
                    if (r.Format.Color) ColorIndex(*r.Format.Color);
                    if (r.Format.Background) ColorIndex(*r.Format.Background);
                }
            } else {
                for (const auto& row : std::get<TTable>(b.Value).Rows)
                    for (const TCell& cell : row) {
                        if (cell.Borders) BorderColors(*cell.Borders);
                        CollectBlocks(cell.Blocks);
                    }
            }
        }
    }
    void BorderColors(const TParagraphBorders& borders) {
        for (const TBorder* side : {&borders.Top, &borders.Bottom, &borders.Left, &borders.Right})
            if (side->Style != bsNone && side->Color) ColorIndex(*side->Color);
    }
    int FontIndex(const std::string& name) {
        auto it = std::find(fonts_.begin(), fonts_.end(), name);
        if (it != fonts_.end()) return int(it - fonts_.begin());
        fonts_.push_back(name);
        return int(fonts_.size()) - 1;
    }
    int ColorIndex(std::uint32_t rgb) {
        auto it = std::find(colors_.begin(), colors_.end(), rgb);
        if (it != colors_.end()) return int(it - colors_.begin()) + 1;
        colors_.push_back(rgb);
        return int(colors_.size());
    }

    // ---- Lists ------------------------------------------------------------

    // Lists are written twice: in the list table, which today's readers
    // number by (each list its own "\ls", each level its own kind), and as
    // each paragraph's "\pn" group for older ones. A list of the model
    // (ListId) is one list of the table; paragraphs of no known list
    // (ListId 0) form one list while they follow each other, as the
    // document view shows them. A level whose number kind changes within a
    // list starts a list of its own, as the table has one kind per level.
    struct TList {
        int Number = 0;  // its "\ls" and "\listid"
        bool Unnamed = false;
        std::array<const TParagraph*, 9> Levels{};  // the first paragraph of each level
    };

    void CollectLists() {
        int top = 0;
        ForEachParagraph([&](const TParagraph& p) { top = std::max(top, p.ListId); });
        nextList_ = top < INT_MAX ? top + 1 : 1;
        ForEachParagraph([&](const TParagraph& p) {
            if (p.ListStyle == lsNone) {
                unnamed_ = -1;
                return;
            }
            const std::size_t level = std::size_t(std::clamp(p.ListLevel, 0, 8));
            int& at = p.ListId > 0 ? named_.try_emplace(p.ListId, -1).first->second : unnamed_;
            if (at >= 0 && lists_[std::size_t(at)].Levels[level] &&
                !SameNumbers(*lists_[std::size_t(at)].Levels[level], p))
                at = -1;
            if (at < 0) {
                TList list;
                list.Unnamed = p.ListId <= 0;
                list.Number = !list.Unnamed && listNumbers_.insert(p.ListId).second ? p.ListId : nextList_++;
                listNumbers_.insert(list.Number);
                lists_.push_back(list);
                at = int(lists_.size()) - 1;
            }
            TList& list = lists_[std::size_t(at)];
            if (!list.Levels[level]) list.Levels[level] = &p;
            listOf_[&p] = list.Number;
        });
    }
    static bool SameNumbers(const TParagraph& a, const TParagraph& b) {
        if (a.ListStyle != b.ListStyle) return false;
        return a.ListStyle == lsBullet || (a.NumberBefore == b.NumberBefore && a.NumberAfter == b.NumberAfter &&
                                           a.NumberJoined == b.NumberJoined);
    }
    // Every paragraph in the order a reader meets them, cells included;
    // each layer starts outside any list.
    template <typename F>
    void ForEachParagraph(F&& f) {
        for (const auto* layer : {&c_.Header, &c_.Footer, &c_.Body}) {
            unnamed_ = -1;
            ParagraphsOf(*layer, f);
        }
    }
    template <typename F>
    static void ParagraphsOf(const std::vector<TBlock>& blocks, F& f) {
        for (const TBlock& b : blocks) {
            if (auto* para = std::get_if<TParagraph>(&b.Value)) {
                f(*para);
                continue;
            }
            for (const auto& row : std::get<TTable>(b.Value).Rows)
                for (const TCell& cell : row) ParagraphsOf(cell.Blocks, f);
        }
    }

    void ListTables() {
        if (lists_.empty()) return;
        out_ += "{\\*\\listtable";
        for (const TList& list : lists_) {
            out_ += "\n{\\list\\listtemplateid" + std::to_string(list.Number) + "\\listsimple0";
            for (std::size_t level = 0; level < list.Levels.size(); ++level) ListLevel(list, level);
            out_ += "\\listid" + std::to_string(list.Number) + "}";
        }
        out_ += "}\n{\\*\\listoverridetable";
        for (const TList& list : lists_) {
            out_ += "{\\listoverride\\listid" + std::to_string(list.Number) + "\\listoverridecount0";
            // Read back as a list of no known identity, as it was.
            if (list.Unnamed) out_ += "{\\*\\vesoraunnamed}";
            out_ += "\\ls" + std::to_string(list.Number) + "}";
        }
        out_ += "}\n";
    }

    // One level: its number kind and its number text, "\'0N" standing for
    // the number of level N; a level no paragraph uses numbers in decimal.
    void ListLevel(const TList& list, std::size_t level) {
        static const int kNumberKind[] = {0, 23, 3, 4, 1, 2, 0};  // by TListStyle
        TParagraph plain;
        plain.ListStyle = lsDecimal;
        const TParagraph& p = list.Levels[level] ? *list.Levels[level] : plain;
        const int style = std::clamp(p.ListStyle, 1, 6);
        const int indent = 360 * int(level + 1);
        out_ += "\n{\\listlevel\\levelnfc" + std::to_string(kNumberKind[style]) + "\\levelnfcn" +
                std::to_string(kNumberKind[style]) + "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1";
        if (style == lsBullet) {
            out_ += "{\\leveltext\\'01\\u8226\\'95;}{\\levelnumbers;}";
        } else {
            std::string before = p.NumberBefore, after = p.NumberAfter;
            const int above = p.NumberJoined ? int(level) : 0;
            // The length is one character, at most 255 of them.
            if (TextLength(before) + TextLength(after) + 2 * above + 1 > 255) before = "", after = ".";
            std::string positions;
            int length = TextLength(before);
            out_ += "{\\leveltext" + Byte(0);  // its length, set below
            const std::size_t lengthAt = out_.size() - 2;
            Escaped(before);
            for (int k = 0; k <= above; ++k) {
                out_ += Byte(k == above ? int(level) : k);
                positions += Byte(++length);
                if (k < above) {
                    out_ += '.';
                    ++length;
                }
            }
            Escaped(after);
            length += TextLength(after);
            out_.replace(lengthAt, 2, Byte(length).substr(2));
            out_ += ";}{\\levelnumbers" + positions + ";}";
        }
        out_ += "\\fi-360\\li" + std::to_string(indent) + "}";
    }
    static std::string Byte(int value) {
        static const char* hex = "0123456789abcdef";
        return std::string("\\'") + hex[(value >> 4) & 15] + hex[value & 15];
    }
    // The characters a text takes once written, as a reader counts them.
    static int TextLength(std::string_view s) {
        int n = 0;
        for (std::size_t i = 0; i < s.size();) {
            const std::uint32_t c = NextUtf8(s, i);
            n += c > 0xFFFF ? 2 : c < 0x20 && c != '\t' ? 0 : 1;
        }
        return n;
    }

    // ---- Text -----------------------------------------------------------

    void Escaped(std::string_view s) {
        for (std::size_t i = 0; i < s.size();) {
            std::uint32_t c = NextUtf8(s, i);
            if (c == '\\' || c == '{' || c == '}') {
                out_ += '\\';
                out_ += char(c);
            } else if (c == '\t') {
                out_ += "\\tab ";
            } else if (c == 0x2028) {
                out_ += "\\line ";
            } else if (c == 0xA0) {
                out_ += "\\~";
            } else if (c >= 0x20 && c < 0x80) {
                out_ += char(c);
            } else if (c < 0x20) {
                // Control characters have no place in the text.
            } else if (c > 0xFFFF) {
                c -= 0x10000;
                Unicode(0xD800 + (c >> 10), '?');
                Unicode(0xDC00 + (c & 0x3FF), '?');
            } else {
                Unicode(c, Cp1252Fallback(c));
            }
        }
    }
    void Unicode(std::uint32_t c, char fallback) {
        int signedValue = c > 32767 ? int(c) - 65536 : int(c);
        out_ += "\\u" + std::to_string(signedValue);
        if (static_cast<unsigned char>(fallback) >= 0x80) {
            static const char* hex = "0123456789abcdef";
            out_ += "\\'";
            out_ += hex[static_cast<unsigned char>(fallback) >> 4];
            out_ += hex[static_cast<unsigned char>(fallback) & 15];
        } else {
            out_ += fallback;
        }
    }

    // The styles as they were read, or from the model once changed.
    void StyleSheet() {
        if (c_.Styles.empty() && c_.OtherStyles.empty()) return;
        out_ += "{\\stylesheet";
        for (const TStyle& s : c_.Styles) {
            if (!s.Raw.empty()) {
                out_ += WithFontNumber(s.Raw, s.Char.Font.empty() ? 0 : FontIndex(s.Char.Font));
                continue;
            }
            out_ += "{\\s" + std::to_string(s.Number);
            ParagraphWords(s.Para);
            CharFormat(s.Char);
            Escaped(s.Name);
            out_ += ";}";
        }
        for (const std::string& raw : c_.OtherStyles) out_ += raw;
        out_ += "}\n";
    }

    // A style's entry as it was read, its font word numbered after this
    // document's font table.
    static std::string WithFontNumber(const std::string& raw, int font) {
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 2 < raw.size() && raw[i + 1] == 'f' &&
                std::isdigit(static_cast<unsigned char>(raw[i + 2])) && (i == 0 || raw[i - 1] != '\\')) {
                std::size_t end = i + 2;
                while (end < raw.size() && std::isdigit(static_cast<unsigned char>(raw[end]))) ++end;
                out += "\\f" + std::to_string(font);
                i = end - 1;
                continue;
            }
            out += raw[i];
        }
        return out;
    }

    void CharFormat(const TCharFormat& f) {
        out_ += "\\f" + std::to_string(f.Font.empty() ? 0 : FontIndex(f.Font));
        out_ += "\\fs" + std::to_string(f.HalfPoints > 0 ? f.HalfPoints : c_.DefaultHalfPoints);
        if (f.Bold) out_ += "\\b";
        if (f.Italic) out_ += "\\i";
        if (f.Underline) {
            static const char* kinds[] = {"\\ul",      "\\uldb",   "\\uld",  "\\uldash", "\\uldashd",
                                          "\\uldashdd", "\\ulwave", "\\ulth", "\\ulw"};
            out_ += kinds[std::clamp(f.UnderlineKind, 0, int(ukLast))];
        }
        if (f.Strike) out_ += "\\strike";
        if (f.Hidden) out_ += "\\v";
        if (f.Protected) out_ += "\\protect";
        if (f.VerticalAlign == 1) out_ += "\\sub";
        if (f.VerticalAlign == 2) out_ += "\\super";
        if (f.Color) out_ += "\\cf" + std::to_string(ColorIndex(*f.Color));
        if (f.Background) out_ += "\\highlight" + std::to_string(ColorIndex(*f.Background));
        out_ += ' ';
    }

    void Runs(const std::vector<TRun>& runs) {
        for (std::size_t i = 0; i < runs.size();) {
            const std::string& field = runs[i].Format.Field;
            if (!field.empty() && runs[i].kind == TRun::rkText) {
                out_ += "{\\field{\\*\\fldinst ";
                Escaped(field);
                out_ += "}{\\fldrslt ";
                while (i < runs.size() && runs[i].Format.Field == field && runs[i].kind == TRun::rkText) {
                    TRun shown = runs[i++];
                    shown.Format.Href.clear();
                    Run(shown);
                }
                out_ += "}}";
                continue;
            }
            const std::string& href = runs[i].Format.Href;
            if (href.empty() || runs[i].kind == TRun::rkBookmark || runs[i].kind == TRun::rkOpaque) {
                Run(runs[i++]);
                continue;
            }
            out_ += "{\\field{\\*\\fldinst HYPERLINK ";
            if (href[0] == '#') {
                out_ += "\\\\l \"";
                Escaped(Quoted(href.substr(1)));
            } else {
                out_ += "\"";
                Escaped(Quoted(href));
            }
            out_ += "\"}{\\fldrslt ";
            while (i < runs.size() && runs[i].Format.Href == href && runs[i].kind != TRun::rkBookmark &&
                   runs[i].kind != TRun::rkOpaque)
                Run(runs[i++]);
            out_ += "}}";
        }
    }
    static std::string Quoted(std::string s) {
        std::string out;
        for (char ch : s) out += ch == '"' ? std::string("%22") : std::string(1, ch);
        return out;
    }

    void Run(const TRun& r) {
        switch (r.kind) {
            case TRun::rkText:
                out_ += "{\\plain";
                CharFormat(r.Format);
                Escaped(r.Text);
                out_ += "}";
                break;
            case TRun::rkBookmark:
                out_ += "{\\*\\bkmkstart ";
                Escaped(r.Text);
                out_ += "}{\\*\\bkmkend ";
                Escaped(r.Text);
                out_ += "}";
                break;
            case TRun::rkOpaque: out_ += r.Text; break;
            case TRun::rkPicture: {
                const TPicture& p = r.Image;
                if (!p.Link.empty()) {
                    // A linked picture: the field names the file; "\\d" when
                    // the document keeps no copy of it.
                    std::string path;
                    for (char ch : Quoted(p.Link)) path += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
                    out_ += "{\\field{\\*\\fldinst INCLUDEPICTURE \"";
                    Escaped(path);
                    if (p.Bytes.empty()) {
                        out_ += "\" \\\\d}{\\fldrslt ";
                        if (p.Anchor == 1) out_ += "{\\*\\vesoraanchor}";
                        out_ += "}}";
                        break;
                    }
                    out_ += "\"}{\\fldrslt ";
                    TRun shown = r;
                    shown.Image.Link.clear();
                    Run(shown);
                    out_ += "}}";
                    break;
                }
                out_ += "{\\pict";
                if (p.Anchor == 1) out_ += "{\\*\\vesoraanchor}";
                out_ += "\\" + std::string(p.Format == "png" ? "pngblip" : "jpegblip") + "\\picw" +
                        std::to_string(p.WidthTwips / 15) + "\\pich" + std::to_string(p.HeightTwips / 15) +
                        "\\picwgoal" + std::to_string(p.WidthTwips) + "\\pichgoal" + std::to_string(p.HeightTwips) +
                        "\n";
                static const char* hex = "0123456789abcdef";
                for (std::size_t i = 0; i < p.Bytes.size(); ++i) {
                    unsigned char b = static_cast<unsigned char>(p.Bytes[i]);
                    out_ += hex[b >> 4];
                    out_ += hex[b & 15];
                    if (i % 64 == 63) out_ += '\n';
                }
                out_ += "}";
                break;
            }
        }
    }

    // ---- Paragraphs and tables -----------------------------------------

    // The formats a paragraph shares with its style: alignment, indents,
    // spacing, tab stops, a page break before and borders.
    void ParagraphWords(const TParagraph& p) {
        static const char* align[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
        out_ += align[int(p.Align)];
        if (p.LeftIndent) out_ += "\\li" + std::to_string(p.LeftIndent);
        if (p.RightIndent) out_ += "\\ri" + std::to_string(p.RightIndent);
        if (p.FirstIndent) out_ += "\\fi" + std::to_string(p.FirstIndent);
        if (p.SpaceBefore) out_ += "\\sb" + std::to_string(p.SpaceBefore);
        if (p.SpaceAfter) out_ += "\\sa" + std::to_string(p.SpaceAfter);
        if (p.LineSpacing)
            out_ += "\\sl" + std::to_string(p.LineSpacing) + "\\slmult" + (p.LineMultiple ? "1" : "0");
        for (int t : p.Tabs) out_ += "\\tx" + std::to_string(t);
        if (p.PageBreakBefore) out_ += "\\pagebb";
        BorderWords(out_, p.Borders, "\\brdr");
        if (p.Shading) out_ += "\\cbpat" + std::to_string(ColorIndex(*p.Shading));
    }

    // The sides that have a line, each side's word made of `prefix` and
    // its letter (t, b, l, r); a cell writes "none" for the sides it leaves
    // empty.
    void BorderWords(std::string& out, const TParagraphBorders& borders, const char* prefix, bool writeNone = false) {
        const std::pair<char, const TBorder*> sides[] = {
            {'t', &borders.Top}, {'b', &borders.Bottom}, {'l', &borders.Left}, {'r', &borders.Right}};
        for (const auto& [letter, b] : sides) {
            if (b->Style == bsNone && !writeNone) continue;
            static const char* kStyle[] = {"\\brdrnone", "\\brdrs", "\\brdrdb", "\\brdrdot", "\\brdrdash", "\\brdrth"};
            out += prefix;
            out += letter;
            out += kStyle[std::clamp(b->Style, 0, 5)];
            if (b->Style == bsNone) continue;
            out += "\\brdrw" + std::to_string(b->Width);
            if (b->Space) out += "\\brsp" + std::to_string(b->Space);
            if (b->Color) out += "\\brdrcf" + std::to_string(ColorIndex(*b->Color));
        }
    }

    void ParagraphFormat(const TParagraph& p, int depth) {
        out_ += "\\pard\\plain";
        if (p.Style >= 0) out_ += "\\s" + std::to_string(p.Style);
        InTable(depth);
        ParagraphWords(p);
        if (p.HeadingLevel > 0) out_ += "\\outlinelevel" + std::to_string(p.HeadingLevel - 1);
        if (p.ListStyle != lsNone) {
            static const char* kind[] = {"", "\\pnlvlblt", "\\pnucltr", "\\pnlcltr", "\\pnucrm", "\\pnlcrm", "\\pndec"};
            int style = std::clamp(p.ListStyle, 1, 6);
            // The old form first: a reader knowing both takes the last.
            out_ += "{\\*\\pn";
            out_ += kind[style];
            if (style != lsBullet) {
                out_ += "\\pnlvlbody\\pnstart1";
                if (p.NumberJoined) out_ += "\\pnprev";
                if (!p.NumberBefore.empty()) {
                    out_ += "{\\pntxtb ";
                    Escaped(p.NumberBefore);
                    out_ += "}";
                }
                out_ += "{\\pntxta ";
                Escaped(p.NumberAfter);
                out_ += "}";
            }
            else out_ += "{\\pntxtb \\u8226\\'95}";
            out_ += "\\pnindent360}";
            if (auto it = listOf_.find(&p); it != listOf_.end()) out_ += "\\ls" + std::to_string(it->second);
            out_ += "\\ilvl" + std::to_string(std::clamp(p.ListLevel, 0, 8));
        }
        if (out_.back() != '}') out_ += ' ';
    }

    // A paragraph's place in tables: "\intbl" in a cell, "\itapN" at the
    // Nth table inside a cell.
    void InTable(int depth) {
        if (depth >= 1) out_ += "\\intbl";
        if (depth >= 2) out_ += "\\itap" + std::to_string(depth);
    }
    // The end of a cell of a table at depth 1, or of one inside a cell.
    void EndCell(int depth) { out_ += depth >= 2 ? "\\nestcell\n" : "\\cell\n"; }
    void EmptyCellEnd(int depth) {
        out_ += "\\pard";
        InTable(depth);
        EndCell(depth);
    }

    // Blocks at a depth of tables (0 the text itself); width is what they
    // may take in twips.
    void Blocks(const std::vector<TBlock>& blocks, int depth, int width, bool lastEndsCell = false) {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            bool last = i + 1 == blocks.size();
            if (auto* para = std::get_if<TParagraph>(&blocks[i].Value)) {
                ParagraphFormat(*para, depth);
                Runs(para->Runs);
                if (last && lastEndsCell) EndCell(depth);
                else out_ += "\\par\n";
            } else {
                Table(std::get<TTable>(blocks[i].Value), depth + 1, width);
                if (last && lastEndsCell) EmptyCellEnd(depth);
            }
        }
        if (blocks.empty() && lastEndsCell) EmptyCellEnd(depth);
    }

    int TextWidth() const { return std::max(1440, c_.Page.PaperWidth - c_.Page.MarginLeft - c_.Page.MarginRight); }

    // A table at a depth: 1 in the text, 2 inside a cell of such a table,
    // and so on. The rows of a table inside a cell are defined after their
    // cells, in "\*\nesttableprops", with a paragraph mark for readers that
    // know no such tables.
    void Table(const TTable& t, int depth, int width) {
        int columns = std::clamp(t.Columns, 1, kMaxTableColumns);
        if (depth >= 2) width = std::max(columns * 144, width);
        // Which origin cell covers each slot of the grid.
        std::vector<std::vector<const TCell*>> grid(t.Rows.size(), std::vector<const TCell*>(std::size_t(columns)));
        for (std::size_t r = 0; r < t.Rows.size(); ++r)
            for (const TCell& cell : t.Rows[r])
                for (int dr = 0; dr < cell.RowSpan && r + std::size_t(dr) < t.Rows.size(); ++dr)
                    for (int dc = 0; dc < cell.ColSpan && cell.Column + dc < columns; ++dc)
                        if (cell.Column + dc >= 0) grid[r + std::size_t(dr)][std::size_t(cell.Column + dc)] = &cell;
        const std::vector<int> columnWidths = ColumnWidths(t, columns, width / columns);
        for (std::size_t r = 0; r < t.Rows.size(); ++r) {
            std::string row = "\\trowd\\trgaph108";
            std::vector<int> widths(std::size_t(columns), 0);
            int right = 0;
            for (int col = 0; col < columns; ++col) {
                const TCell* cell = grid[r][std::size_t(col)];
                if (cell && cell->RowSpan > 1) row += IsOriginRow(t, r, cell) ? "\\clvmgf" : "\\clvmrg";
                if (cell && cell->ColSpan > 1) row += cell->Column == col ? "\\clmgf" : "\\clmrg";
                widths[std::size_t(col)] = SlotWidth(cell, col, columns, columnWidths);
                right += widths[std::size_t(col)];
                if (cell && cell->Borders) BorderWords(row, *cell->Borders, "\\clbrdr", true);
                else row += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs";
                row += "\\cellx" + std::to_string(right);
            }
            if (depth == 1) out_ += row + '\n';
            bool nested = false;
            for (int col = 0; col < columns; ++col) {
                const TCell* cell = grid[r][std::size_t(col)];
                if (cell && cell->Column == col && IsOriginRow(t, r, cell)) {
                    int inner = 0;
                    for (int k = col; k < col + cell->ColSpan && k < columns; ++k) inner += widths[std::size_t(k)];
                    Blocks(cell->Blocks, depth, inner - 216, true);
                    nested = nested || std::any_of(cell->Blocks.begin(), cell->Blocks.end(), [](const TBlock& b) {
                                 return std::holds_alternative<TTable>(b.Value);
                             });
                } else {
                    EmptyCellEnd(depth);
                }
            }
            if (depth >= 2) {
                out_ += "{\\*\\nesttableprops" + row + "\\nestrow}{\\nonesttables\\par}\n";
                continue;
            }
            // Read at the row's end by some readers: after a table inside
            // a cell it must be this row's again.
            if (nested) out_ += row + '\n';
            out_ += "\\row\n";
        }
        if (depth == 1) out_ += "\\pard\n";
    }
    // Each column's width: from the cells over it alone, then what the
    // cells over several leave to the columns not known yet, then an even
    // share of the room.
    static std::vector<int> ColumnWidths(const TTable& t, int columns, int share) {
        std::vector<int> widths(std::size_t(columns), 0);
        for (const auto& row : t.Rows)
            for (const TCell& c : row)
                if (c.ColSpan == 1 && c.WidthTwips > 0 && c.Column >= 0 && c.Column < columns &&
                    !widths[std::size_t(c.Column)])
                    widths[std::size_t(c.Column)] = c.WidthTwips;
        for (const auto& row : t.Rows)
            for (const TCell& c : row) {
                if (c.ColSpan < 2 || c.WidthTwips <= 0 || c.Column < 0) continue;
                int known = 0, unknown = 0;
                for (int k = c.Column; k < c.Column + c.ColSpan && k < columns; ++k)
                    widths[std::size_t(k)] ? known += widths[std::size_t(k)] : ++unknown;
                if (unknown == 0 || c.WidthTwips - known < unknown) continue;
                for (int k = c.Column; k < c.Column + c.ColSpan && k < columns; ++k)
                    if (!widths[std::size_t(k)]) widths[std::size_t(k)] = (c.WidthTwips - known) / unknown;
            }
        for (int& w : widths)
            if (!w) w = share;
        return widths;
    }
    // The width of a cell's slot in column col: a cell over several
    // columns is split where the columns' edges are, its right edge where
    // its width puts it.
    static int SlotWidth(const TCell* cell, int col, int columns, const std::vector<int>& columnWidths) {
        const int here = columnWidths[std::size_t(col)];
        if (!cell || cell->WidthTwips <= 0) return here;
        if (cell->ColSpan <= 1) return cell->WidthTwips;
        const int last = std::min(columns, cell->Column + cell->ColSpan) - 1;
        int sum = 0;
        for (int k = cell->Column; k <= last; ++k) sum += columnWidths[std::size_t(k)];
        const int rest = cell->WidthTwips - (sum - columnWidths[std::size_t(last)]);
        if (rest <= 0) return cell->WidthTwips / std::max(1, cell->ColSpan);  // the columns disagree with it
        return col == last ? rest : here;
    }

    static bool IsOriginRow(const TTable& t, std::size_t r, const TCell* cell) {
        for (const TCell& c : t.Rows[r])
            if (&c == cell) return true;
        return false;
    }

    const TRtfContent& c_;
    std::string out_;
    std::vector<std::string> fonts_;
    std::vector<std::uint32_t> colors_;
    std::vector<TList> lists_;
    std::map<const TParagraph*, int> listOf_;  // a list paragraph's "\ls"
    std::map<int, int> named_;                 // ListId: its list in lists_ now
    std::set<int> listNumbers_;
    int unnamed_ = -1, nextList_ = 1;
};

}  // namespace

std::string WriteRtf(const TRtfContent& content) { return TWriter(content).Run(); }

}  // namespace vesora::richtext

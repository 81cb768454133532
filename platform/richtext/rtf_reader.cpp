// The RTF reader. Input comes from records and files that imports bring in,
// so it is read as hostile: the reader never recurses over the input's
// groups (an explicit stack, bounded by kMaxGroupDepth), clamps every
// numeric parameter to 32 bits, checks "\binN" against what remains, bounds
// the characters "\ucN" skips and the bytes of a picture, and reads an
// unknown code page as Windows-1252. When it meets damage it stops and
// keeps what it read so far, with the reason in TReadResult::Error.
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <set>

#include "platform/richtext/code_page_1252.h"
#include "platform/richtext/rtf_content.h"

namespace vesora::richtext {

namespace {

// Encodes one code point in one to four bytes by its range, without checking that it is a valid
// one; surrogates are dealt with in Unicode before they get here. For example 0x20AC lies below
// 0x10000 and gives E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void AppendCp1252(std::string& out, std::string_view bytes) {
    // Windows-1252 differs from the first 256 code points of Unicode in 0x80 to 0x9F alone, so
    // just those bytes go through the table; any other byte is its own code point.
    for (unsigned char b : bytes) AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
}

// Decodes bytes of a Windows code page to UTF-8; a page iconv does not know,
// or bytes it cannot convert, are read as Windows-1252.
std::string DecodeCodePage(std::string_view bytes, int codePage) {
    std::string out;
    // Page 0 is what CodePageOfCharset gives for a charset without a page of its own, and 20127 is
    // US-ASCII, whose bytes below 0x80 read the same in Windows-1252. These need no converter.
    if (codePage == 1252 || codePage <= 0 || codePage == 20127) {
        AppendCp1252(out, bytes);
        return out;
    }
    std::string name = codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == iconv_t(-1)) {
        AppendCp1252(out, bytes);
        return out;
    }
    std::string in(bytes);
    // A UTF-8 character takes at most four bytes, so the whole run converts in a single iconv
    // call. Should the output still not fit, iconv reports an error and the fallback below takes
    // over.
    std::string buffer(in.size() * 4 + 8, '\0');
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    // One byte that cannot be converted makes the whole run fall back to Windows-1252: the partial
    // output is thrown away, so that no text is a mixture of two readings.
    bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1);
    iconv_close(cd);
    if (!ok) {
        out.clear();
        AppendCp1252(out, bytes);
        return out;
    }
    return std::string(buffer.data(), buffer.size() - dstLeft);
}

int CodePageOfCharset(int charset) {
    switch (charset) {
        case 128: return 932;
        case 129: return 949;
        case 134: return 936;
        case 136: return 950;
        case 161: return 1253;
        case 162: return 1254;
        case 163: return 1258;
        case 177: return 1255;
        case 178: return 1256;
        case 186: return 1257;
        case 204: return 1251;
        case 222: return 874;
        case 238: return 1250;
        // 0 tells the "\f" handling in FormatWord that the font has no code page of its own, and
        // the document's code page is used instead.
        default: return 0;
    }
}

// What the text and control words of a group are for. A group starts with its parent's value, and
// Destination changes it when the group's first word names another one; Byte, Text, Word and
// EndGroup then choose their behaviour by it.
enum class TDest {
    Body,        // text of the body, a header or a footer
    Skip,        // read and dropped (a list number's shown text, a bookmark's end)
    FontTable,
    ColorTable,
    DocVar,
    BookmarkStart,
    FieldInstruction,
    FieldResult,
    Picture,
    ListText,
    Numbering,   // "\*\pn": the legacy numbering of one paragraph
    NumberBefore,  // its texts before and after the number
    NumberAfter,
    StyleSheet,
    StyleEntry,  // one style of the stylesheet
};

// Paragraph properties as the control words build them up in a frame. They are copied onto a
// paragraph by ApplyParaProps when it ends, which is why the runs stay empty here.
struct TParaProps {
    TParagraph Format;  // runs unused
    bool InTable = false;
    int Itap = 0;  // "\itapN"
    // The depth of tables the paragraph stands in: 0 outside tables, 1 in a
    // cell of a table of the text, 2 in a table inside such a cell, and so on.
    int Depth() const { return std::max(Itap, InTable ? 1 : 0); }
};

// One level of the group stack.
struct TFrame {
    // A new group starts as a copy of the frame below it and is discarded at its "}", which is how
    // formats set inside a group end with it. Whatever must not be inherited has to be reset where
    // Parse pushes the frame.
    TDest Dest = TDest::Body;
    TCharFormat Char;
    TParaProps Para;
    int CodePage = 1252;
    int UnicodeSkip = 1;
    std::size_t Start = 0;   // offset of the group's "{"
    // When this differs from the parent frame's value, the group opened a header or footer, and
    // EndGroup finishes that flow.
    int Context = 0;         // index into the reader's text contexts
    // Set on the group that "\pict" opened and cleared on its subgroups. These inherit the Picture
    // destination, and without the flag the end of a subgroup would end the picture too early.
    bool PictureGroup = false;
    bool PictureField = false;  // the group of an INCLUDEPICTURE field
    bool NestProps = false;     // inside "\*\nesttableprops": a nested row's definition
};

// A table being read at one depth.
struct TTableLevel {
    // Content moves through the members upwards: paragraphs gather in CellBlocks, "\cell" turns
    // them into an entry of RowCells, and "\row" turns those into a row of Table. Lefts must keep
    // one entry per kept cell, or PlaceByEdges gives up.
    TTable Table;
    std::vector<TCell> RowCells;  // cells finished in the row being read
    std::vector<TBlock> CellBlocks;  // the blocks of the cell being read
    // For each column of the table, the last row with a cell over it: a
    // vertically merged cell finds its origin there without a search.
    std::vector<int> ColumnRow;
    // The left edge in twips of each kept cell, row by row as in Table.
    std::vector<std::vector<int>> Lefts;
};

// A flow of text being built: the body, a header or a footer.
struct TContext {
    // Where finished blocks go: a list of the result or one of the reader's first-page lists. The
    // context does not own it.
    std::vector<TBlock>* Blocks = nullptr;
    TParagraph Current;
    // Tells a paragraph with content from the blank state after a paragraph end. EndCell, "\page"
    // and FinishContext rely on it to avoid adding empty paragraphs, so whatever adds a run to
    // Current must set it.
    bool HaveText = false;   // Current holds something
    // The tables open, outermost first: each deeper one stands in the cell
    // being read of the one before it.
    std::vector<TTableLevel> Tables;
    // Set by "\page" and used up by the next paragraph that ends, which then carries the page
    // break before it.
    bool NextPageBreak = false;
};

// Cell definitions of the row being read, from "\trowd" to the row's end.
struct TCellDef {
    // The right edge in twips, measured from the row's start and not from the cell before. EndRow
    // takes the differences to get the widths.
    int Right = 0;
    bool MergeFirst = false, Merged = false, VMergeFirst = false, VMerged = false;
    // Left unset until a "\clbrdr" word for a side appears, so that a cell that says nothing of
    // borders is drawn with the table's grid.
    std::optional<TParagraphBorders> Borders;
};

constexpr int kMaxUnicodeSkip = 16;
constexpr int kMaxTableDepth = 16;
// In bytes. It bounds the texts before and after a list number, which are kept on the paragraph
// properties and so are copied with each group and paragraph.
constexpr std::size_t kMaxNumberText = 64;
// Letters past this length are read but not stored, so an endless word costs no memory and simply
// matches no known word.
constexpr int kMaxWordLength = 32;

// A state machine over the input: Parse splits it into tokens, Destination and Word change the top
// frame or the paragraph and table state, and Text and the End methods build the content. It keeps
// a view of the input, which must outlive it, and all its state starts fresh, so one object serves
// for one Run.
class TReader {
public:
    explicit TReader(std::string_view in) : in_(in) {}

    TReadResult Run() {
        TReadResult result;
        if (!LooksLikeRtf(in_)) {
            result.Error = "le document n'est pas au format RTF";
            return result;
        }
        content_ = &result.Content;
        // LooksLikeRtf has just accepted the text, so there is a "{" and blanks alone stand before
        // it.
        pos_ = in_.find('{');
        contexts_.push_back(std::make_unique<TContext>());
        contexts_[0]->Blocks = &content_->Body;
        error_ = Parse();
        // Runs after an error as well: it moves the text and tables still being built into the
        // content, so a truncated document keeps its last paragraph and its unfinished row.
        FinishAll();
        // The default font can be named only now, since "\deff" gives a number that usually comes
        // before the font table. Without a usable entry the content keeps its own default.
        if (auto it = fonts_.find(defaultFont_); it != fonts_.end() && !it->second.first.empty())
            content_->DefaultFont = it->second.first;
        // Has to wait for the end of the flows, because it looks at which headers and footers
        // turned out empty.
        ApplyHeaderFooterChoice();
        result.Error = error_;
        return result;
    }

private:
    // ---- Tokens ---------------------------------------------------------

    std::string Parse() {
        while (pos_ < in_.size()) {
            // Checked at each token rather than in the places that add blocks, so a paragraph or
            // cell may go slightly past the limit before reading stops.
            if (blocks_ > kMaxBlocks) return "document trop volumineux : plus de 250 000 paragraphes et cellules";
            char c = in_[pos_];
            if (c == '{') {
                // Checked before the push, so the stack holds at most kMaxGroupDepth frames, each
                // with its own copy of the formats.
                if (int(stack_.size()) >= kMaxGroupDepth) return "groupes imbriqués trop profondément";
                // Bytes gathered so far belong to the group that is being left or interrupted.
                // They must be turned into text before the stack changes, or they would get the
                // formats and the destination of another group.
                FlushBytes();
                TFrame f = stack_.empty() ? TFrame{} : stack_.back();
                f.Start = pos_;
                f.PictureGroup = f.PictureField = false;
                stack_.push_back(f);
                // Counts the groups directly inside "\docvar": after the first "{" the part is 1,
                // the variable's name, and after the second it is 2, its value. Text uses the
                // number to choose where characters go.
                if (stack_.size() >= 2 && stack_[stack_.size() - 2].Dest == TDest::DocVar) ++docVarPart_;
                ++pos_;
                skipLeft_ = 0;
                starred_ = false;
                // Stays set until the first word or character, which makes that first word a
                // candidate for Destination.
                groupStart_ = true;
            } else if (c == '}') {
                FlushBytes();
                ++pos_;
                skipLeft_ = 0;
                if (stack_.empty()) return "accolade fermante en trop";
                EndGroup();
                // The outermost group has closed: whatever follows it in the input is not looked
                // at and is no error.
                if (stack_.empty()) return "";  // the document's end
                groupStart_ = false;
            } else if (c == '\\') {
                ++pos_;
                std::string err = ControlToken();
                if (!err.empty()) return err;
            } else if (c == '\r' || c == '\n') {
                // Bare line ends in RTF only lay out the source. They are not text, are not
                // counted as fallback characters, and leave groupStart_ alone, so a destination
                // word may stand on the line after its "{".
                ++pos_;
            } else {
                if (stack_.empty()) return "texte hors du document";
                ++pos_;
                groupStart_ = false;
                if (skipLeft_ > 0) {
                    --skipLeft_;
                    continue;
                }
                Byte(static_cast<unsigned char>(c));
            }
        }
        return stack_.empty() ? "" : "document tronqué (groupe non fermé)";
    }

    // Reads a control word or symbol after its backslash.
    std::string ControlToken() {
        if (pos_ >= in_.size()) return "document tronqué";
        if (stack_.empty()) return "mot de contrôle hors du document";
        char c = in_[pos_];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            if (c == '\'') {
                // Both hex digits must be there before they are read, as the indexes below are not
                // checked again.
                if (pos_ + 2 > in_.size()) return "document tronqué";
                int hi = Hex(in_[pos_]), lo = Hex(in_[pos_ + 1]);
                pos_ += 2;
                if (hi < 0 || lo < 0) return "";  // a damaged escape is dropped
                if (skipLeft_ > 0) {
                    --skipLeft_;
                    return "";
                }
                // Goes through Byte and not straight to Text, so that the two bytes of one
                // character in a double-byte page such as 932, written as two escapes, are
                // gathered and decoded together.
                Byte(static_cast<unsigned char>(hi * 16 + lo));
                return "";
            }
            bool wasStart = groupStart_;
            groupStart_ = false;
            // A symbol such as "\~" counts as one fallback character; the star is exempt because
            // it marks a destination and is no character.
            if (skipLeft_ > 0 && c != '*') {
                --skipLeft_;
                return "";
            }
            FlushBytes();
            switch (c) {
                case '*':
                    if (wasStart) starred_ = true;
                    // The word after "\*" is still the one that names the destination, so the
                    // group must go on counting as just started.
                    groupStart_ = wasStart;
                    break;
                case '\\': case '{': case '}': Text(std::string(1, c)); break;
                case '~': Text("\xC2\xA0"); break;
                // The non-breaking hyphen, U+2011; the case above gives the non-breaking space,
                // U+00A0. The optional hyphen "\-" below leaves nothing in the text.
                case '_': Text("\xE2\x80\x91"); break;
                case '-': break;
                // A backslash before a line end is another way to write "\par".
                case '\r': case '\n': EndParagraph(); break;
                case '\t': Text("\t"); break;
                default: break;
            }
            return "";
        }
        std::string word;
        while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_]))) {
            if (int(word.size()) < kMaxWordLength) word += in_[pos_];
            ++pos_;
        }
        bool hasParam = false;
        bool negative = false;
        std::int64_t value = 0;
        // A minus sign is part of the number only when a digit follows it. Otherwise it is left in
        // the input and read as text.
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() &&
            std::isdigit(static_cast<unsigned char>(in_[pos_ + 1]))) {
            negative = true;
            ++pos_;
        }
        while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
            hasParam = true;
            // Stops adding digits once the value is past INT_MAX, so the 64-bit sum cannot
            // overflow however many digits come. With "99999999999" it stops at ten nines, and the
            // clamp below gives 2147483647.
            if (value <= INT_MAX) value = value * 10 + (in_[pos_] - '0');
            ++pos_;
        }
        if (negative) value = -value;
        value = std::clamp<std::int64_t>(value, INT_MIN, INT_MAX);
        // One space after a control word ends it and is not text; a second space would be.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        bool wasStart = groupStart_;
        bool starred = starred_;
        groupStart_ = false;
        starred_ = false;
        int param = int(value);

        // Dealt with before the fallback count and the destinations: the bytes that follow are raw
        // data that may hold braces and backslashes, so they must be jumped over whatever the
        // state is.
        if (word == "bin") {
            // The length is compared with what remains rather than added to the position, so a
            // huge value cannot wrap round.
            if (!hasParam || param < 0 || std::size_t(param) > in_.size() - pos_)
                return "données binaires tronquées";
            FlushBytes();
            if (Top().Dest == TDest::Picture) {
                // Past the limit the data is left out but the position still moves on. EndPicture
                // sees the flag and keeps the raw group in place of a cut picture.
                if (picture_.size() + std::size_t(param) > kMaxPictureBytes) pictureTooLarge_ = true;
                else picture_.append(in_.substr(pos_, std::size_t(param)));
            }
            pos_ += std::size_t(param);
            return "";
        }
        // A whole control word counts as one fallback character and has no effect when skipped.
        if (skipLeft_ > 0) {
            --skipLeft_;
            return "";
        }
        // Must come before the word takes effect: the word may change the format or the code page,
        // and the bytes gathered so far belong to the old ones.
        FlushBytes();
        if (wasStart) {
            // When the first word is no destination, as in "{\b text}", Destination returns false
            // and the word is carried out below like any other.
            if (Destination(word, hasParam, param, starred)) return "";
        } else if (starred) {
            // "\*" not at a group's start is meaningless; read on.
        }
        Word(word, hasParam, param);
        return "";
    }

    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Needs a non-empty stack. The reference goes stale when a frame is pushed or popped, so it
    // must not be used after KeepOpaque.
    TFrame& Top() { return stack_.back(); }
    TContext& Ctx() { return *contexts_[Top().Context]; }

    // Skips from the "{" at start to just past its matching "}" and gives
    // the raw group; none when the input ends first.
    std::optional<std::string_view> RawGroup(std::size_t start) {
        // A separate scan with its own position, so that callers can look at a group before
        // deciding how to read it; nothing in the reader's state changes. It must agree with
        // ControlToken on where escapes and binary data end.
        std::size_t p = start + 1;
        std::size_t depth = 1;
        while (p < in_.size()) {
            char c = in_[p];
            if (c == '\\') {
                ++p;
                if (p < in_.size() && std::isalpha(static_cast<unsigned char>(in_[p]))) {
                    std::size_t w = p;
                    while (p < in_.size() && std::isalpha(static_cast<unsigned char>(in_[p]))) ++p;
                    std::string_view word = in_.substr(w, p - w);
                    bool neg = p < in_.size() && in_[p] == '-';
                    if (neg) ++p;
                    std::int64_t v = 0;
                    while (p < in_.size() && std::isdigit(static_cast<unsigned char>(in_[p]))) {
                        if (v <= INT_MAX) v = v * 10 + (in_[p] - '0');
                        ++p;
                    }
                    if (p < in_.size() && in_[p] == ' ') ++p;
                    if (word == "bin") {
                        // The bytes of "\binN" may hold braces that would upset the depth count,
                        // so they are jumped over. A length that is negative or more than what
                        // remains means the group has no reliable end.
                        if (neg || std::size_t(v) > in_.size() - p) return std::nullopt;
                        p += std::size_t(v);
                    }
                } else {
                    // Passes over the character after the backslash, so that an escaped brace "\{"
                    // or "\}" is not counted.
                    ++p;
                }
                continue;
            }
            if (c == '{') ++depth;
            if (c == '}' && --depth == 0) return in_.substr(start, p + 1 - start);
            ++p;
        }
        return std::nullopt;
    }

    // Keeps the current group whole as an opaque piece and moves past it.
    void KeepOpaque() {
        std::size_t start = Top().Start;
        auto raw = RawGroup(start);
        if (!raw) {
            pos_ = in_.size();  // the group never ends: Parse reports the truncation
            return;
        }
        pos_ = start + raw->size();
        // The position is already past the closing "}", so EndGroup will not run for this group
        // and its frame has to be popped here. PlaceOpaque then sees the group around it as the
        // top one.
        stack_.pop_back();
        PlaceOpaque(std::string(*raw));
    }

    // The list table gives each list's number kinds by level ("\levelnfc"
    // inside "\listlevel", the list's "\listid" after them), the
    // override table which list each "\ls" number stands for. Both are
    // learnt, not kept: the writer makes them anew from the paragraphs.
    void ReadListTables(std::string_view raw) {
        // The name starts after the two characters "{\" or, for a starred group, after the four
        // characters "{\*\".
        const std::string_view name = raw.substr(raw.substr(0, 4) == "{\\*\\" ? 4 : 2);
        const bool table = name.substr(0, 9) == "listtable";
        const bool overrides = name.substr(0, 17) == "listoverridetable";
        if (!table && !overrides) return;
        std::vector<int> levels;
        int listId = 0;
        bool unnamed = false;
        // A plain pass over every control word of the group without regard to nesting. That is
        // enough because the order of the words tells which list, level or override a value
        // belongs to.
        for (std::size_t p = 0; (p = raw.find('\\', p)) != std::string_view::npos;) {
            std::size_t q = ++p;
            while (q < raw.size() && std::isalpha(static_cast<unsigned char>(raw[q]))) ++q;
            const std::string_view word = raw.substr(p, q - p);
            // A minus sign is passed over, so an id is taken without it. Both tables are read by
            // this loop, so the same id still matches in both.
            std::size_t r = q + (q < raw.size() && raw[q] == '-');
            // Digits are taken while the value is below 100000000, so at most nine after leading
            // zeros, which fits an int. An id of 1234567890 is read as 123456789 in both tables
            // alike.
            int value = 0;
            while (r < raw.size() && std::isdigit(static_cast<unsigned char>(raw[r])) && value < 100000000)
                value = value * 10 + (raw[r++] - '0');
            p = r;
            if (table) {
                // The levels gather from "\list" on and are stored when "\listid" comes after
                // them. A level without a "\levelnfc" stays decimal, and levels past the ninth are
                // not added.
                if (word == "list") levels.clear();
                else if (word == "listlevel" && levels.size() < 9) levels.push_back(lsDecimal);
                else if (word == "levelnfc" && !levels.empty()) levels.back() = StyleOfNumberKind(value);
                else if (word == "listid" && listKinds_.size() < 4096) listKinds_[value] = levels;
            } else {
                // The marks of an override are reset at its start, and "\ls" closes it: the list
                // id and the unnamed mark must have been read by then to count for that number.
                if (word == "listoverride") unnamed = false;
                else if (word == "vesoraunnamed") unnamed = true;
                else if (word == "listid") listId = value;
                else if (word == "ls" && listOverrides_.size() < 4096) {
                    listOverrides_[value] = listId;
                    if (unnamed) unnamedLists_.insert(value);
                }
            }
        }
    }

    // Maps the number kinds of "\levelnfc" to TListStyle. Kinds the model has no style for read as
    // decimal, so such a list still shows numbers.
    static int StyleOfNumberKind(int nfc) {
        switch (nfc) {
            case 1: return lsUpperRoman;
            case 2: return lsLowerRoman;
            case 3: return lsUpperLetter;
            case 4: return lsLowerLetter;
            case 23: return lsBullet;
            default: return lsDecimal;
        }
    }

    // The number kind the list tables give a list's level, lsNone unknown.
    int ListTableStyle(int ls, int level) const {
        // Two steps: the paragraph's "\ls" number gives a list id through the override table, and
        // the id gives the styles by level. An unknown number, list or level gives lsNone, and the
        // caller then guesses from the shown text.
        auto o = listOverrides_.find(ls);
        if (o == listOverrides_.end()) return lsNone;
        auto k = listKinds_.find(o->second);
        if (k == listKinds_.end() || std::size_t(level) >= k->second.size()) return lsNone;
        return k->second[std::size_t(level)];
    }

    // A kept group in 7-bit form: bytes above 0x7F become "\'hh" and binary
    // data ("\binN") becomes hex digits, as pictures and object data allow.
    static std::string SevenBit(std::string_view raw) {
        static const char* hex = "0123456789abcdef";
        std::string out;
        out.reserve(raw.size());
        for (std::size_t p = 0; p < raw.size();) {
            char c = raw[p];
            // For example "\bin3 " followed by the bytes 01 02 FF becomes "0102ff". The length
            // word itself is dropped, as the data is no longer raw.
            if (c == '\\' && raw.substr(p + 1, 3) == "bin") {
                std::size_t q = p + 4;
                std::size_t n = 0;
                // The loop stops once the number exceeds the group's own size, which keeps it from
                // overflowing and already proves it invalid.
                while (q < raw.size() && std::isdigit(static_cast<unsigned char>(raw[q])) && n <= raw.size())
                    n = n * 10 + std::size_t(raw[q++] - '0');
                if (q < raw.size() && raw[q] == ' ') ++q;
                // When nothing but other letters follow "\bin", the position has not moved and the
                // text is some longer word, which is copied as it is.
                if (q > p + 4 && n <= raw.size() - q) {
                    for (std::size_t k = 0; k < n; ++k) {
                        unsigned char b = static_cast<unsigned char>(raw[q + k]);
                        out += hex[b >> 4];
                        out += hex[b & 15];
                    }
                    p = q + n;
                    continue;
                }
            }
            if (c == '\\' && p + 1 < raw.size()) {
                // An escaped character is copied with its backslash.
                out += c;
                // Both characters are copied in one step, so the second backslash of an escaped
                // "\\" is not taken for the start of a "\bin".
                out += raw[p + 1];
                if (static_cast<unsigned char>(raw[p + 1]) < 0x80) {
                    p += 2;
                    continue;
                }
                out.pop_back();
                ++p;
                continue;
            }
            unsigned char b = static_cast<unsigned char>(c);
            if (b >= 0x80) {
                out += "\\'";
                out += hex[b >> 4];
                out += hex[b & 15];
            } else {
                out += c;
            }
            ++p;
        }
        return out;
    }

    void PlaceOpaque(std::string raw) {
        raw = SevenBit(raw);
        TContext& ctx = *contexts_[stack_.empty() ? 0 : Top().Context];
        // Before the first text of the body, a group has no place in a paragraph and goes to the
        // preamble. Headers and footers have no preamble, so there a group becomes an inline piece
        // at once.
        bool inPreamble = &ctx == contexts_[0].get() && !bodyStarted_;
        if (inPreamble) {
            content_->Preamble.push_back(std::move(raw));
            return;
        }
        TRun run;
        run.kind = TRun::rkOpaque;
        run.Text = std::move(raw);
        ctx.Current.Runs.push_back(std::move(run));
        ctx.HaveText = true;
    }

    // A control word at a group's start: a destination. True when handled.
    bool Destination(const std::string& w, bool hasParam, int param, bool starred) {
        // A reference into the stack. The branches that pop the frame, through KeepOpaque or for
        // the list tables, return at once and must not touch it afterwards. The order of the tests
        // matters too: the destinations the model reads come before the catch-all that keeps
        // starred groups whole.
        TFrame& f = Top();
        if (w == "fonttbl") { f.Dest = TDest::FontTable; return true; }
        if (w == "colortbl") { f.Dest = TDest::ColorTable; colors_.clear(); colorCurrent_ = {}; colorAny_ = false; return true; }
        // The part number starts at 0 here and is raised by Parse at each group directly inside,
        // so the text in "{name}{value}" lands in the right string.
        if (w == "docvar") { f.Dest = TDest::DocVar; docVarPart_ = 0; docVarName_.clear(); docVarValue_.clear(); return true; }
        if (w == "bkmkstart") { f.Dest = TDest::BookmarkStart; bookmark_.clear(); return true; }
        if (w == "pntxta" || w == "pntxtb") {
            // A bullet's text is the bullet itself, which the list style says.
            TParagraph& para = FindParaFrame().Para.Format;
            // These texts mean something only inside "\*\pn", whose list style must already be
            // known to tell a bullet from a number. The text is then written onto the paragraph's
            // frame, not onto this one.
            if (f.Dest != TDest::Numbering || para.ListStyle == lsBullet) {
                f.Dest = TDest::Skip;
                return true;
            }
            f.Dest = w == "pntxta" ? TDest::NumberAfter : TDest::NumberBefore;
            (w == "pntxta" ? para.NumberAfter : para.NumberBefore).clear();
            return true;
        }
        // The shown text of a legacy number is dropped, because the number is made again from the
        // list style. A bookmark is kept as its start alone, so its end carries nothing.
        if (w == "bkmkend" || w == "pntext") { f.Dest = TDest::Skip; return true; }
        // A table inside a cell defines its rows in "\*\nesttableprops", read
        // as any row's definition; "\nonesttables" holds what readers
        // without such tables show instead.
        if (w == "nesttableprops" && starred && f.Dest == TDest::Body) { f.NestProps = true; return true; }
        if (w == "nonesttables") { f.Dest = TDest::Skip; return true; }
        // The shown number is read just to see whether it is a bullet, which settles the style of
        // a list the tables do not describe.
        if (w == "listtext") { f.Dest = TDest::ListText; listText_.clear(); return true; }
        if (w == "pn") { f.Dest = TDest::Numbering; return true; }
        if (w == "stylesheet") {
            // Entries in groups are read one by one; an old stylesheet of
            // bare entries stays as it was written.
            auto raw = RawGroup(f.Start);
            // 12 is the length of "{\stylesheet": this finds the first character after it that is
            // neither a space nor a line end. A "{" there means entries in groups.
            std::size_t at = raw ? raw->find_first_not_of(" \r\n", 12) : std::string_view::npos;
            if (!raw || at == std::string_view::npos || (*raw)[at] != '{') {
                KeepOpaque();
                return true;
            }
            f.Dest = TDest::StyleSheet;
            return true;
        }
        // A group directly inside the stylesheet is one entry. Its formats are cleared so that the
        // entry describes the style alone and inherits nothing from the formats in force around
        // the stylesheet.
        if (f.Dest == TDest::StyleSheet) {
            f.Dest = TDest::StyleEntry;
            styleName_.clear();
            styleNumber_ = 0;
            styleOther_ = false;
            f.Char = {};
            f.Para = {};
            if (w == "s") {
                styleNumber_ = std::max(0, param);
                return true;
            }
            if (starred || w == "cs" || w == "ts" || w == "ds") {
                styleOther_ = true;
                return true;
            }
            // The first word is already one of the style's formats, as in an entry for style 0
            // that leaves out "\s0", so it is handed on to Word.
            return false;
        }
        if (f.Dest == TDest::StyleEntry) {
            // A group inside an entry ("\*\keycode", "\*\rsid") is the entry's.
            f.Dest = TDest::Skip;
            return true;
        }
        bool hidden = starred && (w == "vesoraheader" || w == "vesorafooter");
        if (hidden || w == "header" || w == "headerl" || w == "headerr" || w == "footer" || w == "footerl" ||
            w == "footerr" || w == "headerf" || w == "footerf") {
            std::vector<TBlock>* target = nullptr;
            if (w == "headerf") target = &headerFirst_;
            else if (w == "footerf") target = &footerFirst_;
            else if (w[0] == 'h' || w == "vesoraheader") target = &content_->Header;
            else target = &content_->Footer;
            // The left, right and plain variants share one list, so when a document has several,
            // the last one read replaces the others.
            target->clear();
            auto ctx = std::make_unique<TContext>();
            ctx->Blocks = target;
            contexts_.push_back(std::move(ctx));
            // From here on the group's text goes to the new flow. EndGroup notices that the parent
            // has another context and closes this one, tables included.
            f.Context = int(contexts_.size()) - 1;
            f.Dest = TDest::Body;
            f.Para = {};
            return true;
        }
        if (w == "hfprint" && starred) {
            // A value out of range is ignored and leaves the choice to "\titlepg".
            if (hasParam && param >= hfNever && param <= hfOnlyFirstPage) hfPrint_ = param;
            f.Dest = TDest::Skip;
            return true;
        }
        if (w == "field") {
            // HYPERLINK fields, linked pictures and the simple fields of
            // SimpleField are in the model; any other field is kept whole.
            auto raw = RawGroup(f.Start);
            if (raw && IsPictureField(*raw)) {
                f.PictureField = true;
                pictureFieldOpen_ = true;
                pictureLink_.clear();
                pictureLinkPlaced_ = false;
                pictureAnchor_ = 0;
                fieldSimple_.clear();
                fieldHref_.clear();
                return true;
            }
            // When the group has no end, raw is empty and the field is read on as far as the input
            // goes; Parse reports the truncation at the end.
            fieldSimple_ = raw ? SimpleField(*raw) : "";
            if (raw && raw->find("HYPERLINK") == std::string_view::npos && fieldSimple_.empty()) {
                KeepOpaque();
                return true;
            }
            // A field with a link in it is treated as a link even when it also passes for a simple
            // field, since one run should not carry both an Href and a Field.
            if (raw && raw->find("HYPERLINK") != std::string_view::npos) fieldSimple_.clear();
            fieldHref_.clear();
            return true;
        }
        if (w == "fldinst") { f.Dest = TDest::FieldInstruction; fieldInstruction_.clear(); return true; }
        if (w == "fldrslt") {
            // The result is ordinary text whose format carries the link or the field's
            // instruction. Groups inside inherit it, so each run of the result is marked. The
            // instruction group has to come first, as its end is what fills in fieldHref_.
            f.Dest = TDest::Body;
            f.Char.Href = fieldSimple_.empty() ? fieldHref_ : "";
            f.Char.Field = fieldSimple_;
            return true;
        }
        if (w == "shppict") return true;  // its "\pict" is the picture
        if (starred && w == "vesoraanchor" && (f.Dest == TDest::Picture || pictureFieldOpen_)) {
            pictureAnchor_ = 1;
            f.Dest = TDest::Skip;
            return true;
        }
        if (w == "pict") {
            f.Dest = TDest::Picture;
            f.PictureGroup = true;
            // One set of members describes the picture being read, so everything left from the one
            // before must go, including a half-read hex digit. The anchor is cleared as well, so
            // for a picture the anchor mark counts when it comes after "\pict".
            picture_.clear();
            pictureFormat_.clear();
            pictureTooLarge_ = false;
            pictureNibble_ = -1;
            pictureAnchor_ = 0;
            picWGoal_ = picHGoal_ = picW_ = picH_ = 0;
            picScaleX_ = picScaleY_ = 100;
            return true;
        }
        if (f.Dest == TDest::Picture || f.Dest == TDest::FontTable || f.Dest == TDest::DocVar ||
            f.Dest == TDest::Skip || f.Dest == TDest::FieldInstruction || f.Dest == TDest::ListText ||
            f.Dest == TDest::Numbering || f.Dest == TDest::ColorTable || f.Dest == TDest::BookmarkStart) {
            // Subgroups of a destination being read belong to it (a font's
            // "\*\panose", a picture's "\*\blipuid"): read on, or drop with it.
            if (starred && (f.Dest == TDest::Picture || f.Dest == TDest::FontTable)) f.Dest = TDest::Skip;
            return false;
        }
        if (w == "listtable" || w == "listoverridetable") {
            auto raw = RawGroup(f.Start);
            if (!raw) {
                pos_ = in_.size();  // the group never ends: Parse reports the truncation
                return true;
            }
            pos_ = f.Start + raw->size();
            // As in KeepOpaque, the closing brace is jumped over and the frame popped by hand. The
            // raw text is a view of the input, so it stays valid after the pop.
            stack_.pop_back();
            ReadListTables(*raw);
            return true;
        }
        static const char* kKept[] = {"info",   "revtbl",
                                      "rsidtbl",    "object", "shp",       "shpgrp",            "nonshppict",
                                      "filetbl",    "xmlnstbl", "pgdsctbl", "themedata", "colorschememapping",
                                      "latentstyles", "datastore", "generator", "footnote", "annotation"};
        bool known = std::any_of(std::begin(kKept), std::end(kKept), [&](const char* k) { return w == k; });
        // The starred rule keeps any "\*" group not handled above; the list is for groups that are
        // kept without needing a star.
        if (starred || known) {
            KeepOpaque();
            return true;
        }
        // An ordinary group that merely limits the reach of formats: its first word goes on to
        // Word.
        return false;
    }

    // ---- Text -----------------------------------------------------------

    void Byte(unsigned char b) {
        TDest d = Top().Dest;
        if (d == TDest::Picture) {
            int h = Hex(char(b));
            // Spaces and other characters between the hex digits are passed over. Digits then pair
            // up across them: "8" waits in pictureNibble_ and "9" completes the byte 0x89.
            if (h < 0) return;
            if (pictureNibble_ < 0) {
                pictureNibble_ = h;
            } else {
                if (picture_.size() >= kMaxPictureBytes) pictureTooLarge_ = true;
                else picture_ += char(pictureNibble_ * 16 + h);
                pictureNibble_ = -1;
            }
            return;
        }
        if (b == '\t') {
            FlushBytes();
            Text("\t");
            return;
        }
        if (b < 0x20) return;
        // Bytes are gathered rather than decoded singly, since a character may take two. The code
        // page is that of the frame at this moment, and it cannot change within one batch, because
        // the bytes are flushed before each word or brace that could change it.
        bytes_ += char(b);
        bytesCodePage_ = Top().CodePage;
    }

    void FlushBytes() {
        if (bytes_.empty()) return;
        std::string text = DecodeCodePage(bytes_, bytesCodePage_);
        bytes_.clear();
        Text(text);
    }

    void Unicode(int n) {
        std::uint32_t c = n < 0 ? std::uint32_t(n + 65536) : std::uint32_t(n);
        if (c > 0xFFFF) c = 0xFFFD;
        if (c >= 0xD800 && c < 0xDC00) {
            highSurrogate_ = c;
            return;
        }
        std::string s;
        if (c >= 0xDC00 && c < 0xE000) {
            if (highSurrogate_) AppendUtf8(s, 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (c - 0xDC00));
            else AppendUtf8(s, 0xFFFD);
        } else {
            AppendUtf8(s, c);
        }
        highSurrogate_ = 0;
        Text(s);
    }

    void Text(const std::string& s) {
        if (s.empty() || stack_.empty()) return;
        TFrame& f = Top();
        switch (f.Dest) {
            case TDest::FontTable:
                FontTableText(s);
                return;
            // Whatever stands outside the first inner group is counted as part of the value.
            case TDest::DocVar:
                (docVarPart_ == 1 ? docVarName_ : docVarValue_) += s;
                return;
            case TDest::BookmarkStart: bookmark_ += s; return;
            case TDest::FieldInstruction: fieldInstruction_ += s; return;
            case TDest::ListText: listText_ += s; return;
            case TDest::StyleEntry: styleName_ += s; return;
            case TDest::NumberBefore:
            case TDest::NumberAfter: {
                std::string& text = f.Dest == TDest::NumberBefore ? FindParaFrame().Para.Format.NumberBefore
                                                                  : FindParaFrame().Para.Format.NumberAfter;
                // Text may arrive in several pieces, so each is cut to the room that is left, not
                // to the limit itself.
                if (text.size() < kMaxNumberText) text += s.substr(0, kMaxNumberText - text.size());
                return;
            }
            case TDest::ColorTable:
                for (char ch : s) {
                    // A semicolon ends an entry, and nothing else in the table's text matters. An
                    // entry without a red, green or blue word, as the first one usually is, stands
                    // for the automatic colour.
                    if (ch != ';' || colors_.size() >= 4096) continue;
                    colors_.push_back(colorAny_ ? TRgb(colorCurrent_) : TRgb());
                    colorCurrent_ = 0;
                    colorAny_ = false;
                }
                return;
            case TDest::Body: break;
            default: return;
        }
        TContext& ctx = Ctx();
        // From the first text on, groups the model does not show are kept inside the text and no
        // longer in the preamble.
        if (&ctx == contexts_[0].get()) bodyStarted_ = true;
        auto& runs = ctx.Current.Runs;
        // Text of an unchanged format extends the last run. Escapes and symbols deliver text in
        // small pieces, and without this each piece would become a run of its own.
        if (!runs.empty() && runs.back().kind == TRun::rkText && runs.back().Format == f.Char) {
            runs.back().Text += s;
        } else {
            TRun run;
            run.Text = s;
            run.Format = f.Char;
            runs.push_back(std::move(run));
        }
        ctx.HaveText = true;
    }

    void FontTableText(std::string_view s) {
        // A font entry ends at ";": the name before it. Each piece of the
        // text is looked at once, so a long run of entries reads in a pass.
        for (std::size_t semi; (semi = s.find(';')) != std::string_view::npos; s.remove_prefix(semi + 1)) {
            fontName_ += s.substr(0, semi);
            while (!fontName_.empty() && fontName_.back() == ' ') fontName_.pop_back();
            // A number defined twice takes the later name. At the limit further entries are
            // dropped, and "\f" with such a number reads as the default font.
            if (fonts_.size() < 4096) fonts_[fontIndex_] = {fontName_, fontCodePage_};
            fontName_.clear();
        }
        // A name cut by an escape or a control word continues in the next piece, so the rest waits
        // here for its semicolon.
        fontName_ += s;
    }

    // ---- Paragraphs and tables -----------------------------------------

    void ApplyParaProps(TContext& ctx) {
        // Copies the properties in force when the paragraph ends, because in RTF a word anywhere
        // before "\par" applies to the whole paragraph. Runs are left alone. A new field of
        // TParagraph that is set by a control word has to be added here too.
        const TParagraph& p = Top().Para.Format;
        TParagraph& c = ctx.Current;
        c.Align = p.Align;
        c.LeftIndent = p.LeftIndent;
        c.RightIndent = p.RightIndent;
        c.FirstIndent = p.FirstIndent;
        c.SpaceBefore = p.SpaceBefore;
        c.SpaceAfter = p.SpaceAfter;
        c.LineSpacing = p.LineSpacing;
        c.LineMultiple = p.LineMultiple;
        c.Tabs = p.Tabs;
        c.PageBreakBefore = p.PageBreakBefore || ctx.NextPageBreak;
        c.ListStyle = p.ListStyle;
        c.ListLevel = p.ListLevel;
        c.ListId = p.ListId;
        c.HeadingLevel = p.HeadingLevel;
        c.Borders = p.Borders;
        c.Shading = p.Shading;
        c.Style = p.Style;
        c.NumberBefore = p.NumberBefore;
        c.NumberAfter = p.NumberAfter;
        c.NumberJoined = p.NumberJoined;
        // The paragraph names a list but no number kind. The list tables are asked first; failing
        // that, a bullet in the shown number text decides, and otherwise it is decimal.
        if (c.ListStyle == lsNone && c.ListId != 0) {
            c.ListStyle = ListTableStyle(c.ListId, c.ListLevel);
            if (c.ListStyle == lsNone) c.ListStyle = listTextBullet_ ? lsBullet : lsDecimal;
        }
        // A list our writer numbered only for other readers.
        if (unnamedLists_.count(c.ListId)) c.ListId = 0;
        // Both marks hold for a single paragraph and are used up here.
        listTextBullet_ = false;
        ctx.NextPageBreak = false;
    }

    void EndParagraph() {
        // Inside other destinations "\par" has no meaning and must not end the paragraph of the
        // surrounding text.
        if (stack_.empty() || Top().Dest != TDest::Body) return;
        TContext& ctx = Ctx();
        if (&ctx == contexts_[0].get()) bodyStarted_ = true;
        ApplyParaProps(ctx);
        ++blocks_;
        TBlock block{std::move(ctx.Current)};
        ctx.Current = {};
        ctx.HaveText = false;
        const int depth = Top().Para.Depth();
        // A paragraph at a lesser depth is what ends a table. The table has to be closed before
        // the paragraph is added, or it would land behind the text that follows it.
        CloseTablesBelow(ctx, depth);
        if (depth == 0) {
            ctx.Blocks->push_back(std::move(block));
            return;
        }
        OpenTables(ctx, depth);
        ctx.Tables.back().CellBlocks.push_back(std::move(block));
    }

    // Tables open down to the depth, the missing ones empty.
    static void OpenTables(TContext& ctx, int depth) {
        // Grows and does not shrink: callers close deeper tables first, after which back() is the
        // table at the wanted depth.
        if (int(ctx.Tables.size()) < depth) ctx.Tables.resize(std::size_t(depth));
    }

    // "\cell" ends a cell of the table at depth 1, "\nestcell" one of a
    // table inside a cell: the paragraph being read is its last.
    void EndCell(TContext& ctx, int depth) {
        bodyStarted_ = bodyStarted_ || &ctx == contexts_[0].get();
        CloseTablesBelow(ctx, depth);
        OpenTables(ctx, depth);
        TTableLevel& level = ctx.Tables.back();
        // A cell gets at least one paragraph, even when empty, but none is added when "\par"
        // already ended its last one: "a\par\cell" gives one paragraph, not two.
        if (ctx.HaveText || level.CellBlocks.empty()) {
            ApplyParaProps(ctx);
            level.CellBlocks.push_back(TBlock{std::move(ctx.Current)});
            ctx.Current = {};
            ctx.HaveText = false;
        }
        ++blocks_;
        // Cells past the column limit are dropped with their content, and the blocks are cleared
        // below so that they do not slip into the next cell.
        if (level.RowCells.size() < std::size_t(kMaxTableColumns)) {
            TCell cell;
            cell.Blocks = std::move(level.CellBlocks);
            level.RowCells.push_back(std::move(cell));
        }
        level.CellBlocks.clear();
    }

    void EndRow(TContext& ctx, int depth) {
        CloseTablesBelow(ctx, depth);
        // A stray "\row" with no table open; without this test back() would be taken of an empty
        // list or a table of a lesser depth.
        if (int(ctx.Tables.size()) < depth) return;  // no cell at that depth
        TTableLevel& level = ctx.Tables.back();
        if (level.RowCells.empty()) return;
        const std::vector<TCellDef>& defs = CellDefs(depth);
        // A cell past the defined ones holding nothing is no cell (another
        // writer ends a row holding a table inside a cell with one more).
        while (level.RowCells.size() > defs.size() && !defs.empty() && IsEmptyCell(level.RowCells.back()))
            level.RowCells.pop_back();
        TTable& t = level.Table;
        std::vector<TCell> row;
        std::vector<int> lefts;
        int prevRight = 0;
        for (std::size_t i = 0; i < level.RowCells.size(); ++i) {
            // A cell without a definition gets an empty one with the edge 0. Its width then comes
            // out as 0, which makes PlaceByEdges keep the plain order of the cells.
            TCellDef def = i < defs.size() ? defs[i] : TCellDef{};
            TCell& cell = level.RowCells[i];
            cell.Column = int(i);
            // Thin single lines on every side are the table's grid.
            const TBorder grid{bsSingle, 0, 0, std::nullopt};
            if (def.Borders && !(*def.Borders == TParagraphBorders{grid, grid, grid, grid})) cell.Borders = def.Borders;
            // With "\cellx2000\cellx5000" the widths are 2000 and 3000. Edges that run backwards
            // give 0 rather than a negative width.
            cell.WidthTwips = std::max(0, def.Right - prevRight);
            const int left = prevRight;
            // Moved on before the merged cells are left out below, since they still take up room:
            // the next cell starts at their right edge.
            prevRight = def.Right;
            // A cell merged to the left widens the cell kept before it, and its own content is
            // dropped. With no cell before it in the row it stays a cell of its own.
            if (def.Merged && !row.empty()) {
                row.back().ColSpan += 1;
                row.back().WidthTwips += cell.WidthTwips;
                continue;
            }
            // A cell merged upwards lengthens its origin and leaves no cell in this row. When no
            // cell reaches down to the row above, it is kept as a plain cell so that its content
            // is not lost.
            if (def.VMerged && !t.Rows.empty()) {
                if (TCell* origin = CellAbove(t, level.ColumnRow, int(i))) {
                    origin->RowSpan += 1;
                    continue;
                }
            }
            row.push_back(std::move(cell));
            lefts.push_back(left);
        }
        t.Columns = std::max(t.Columns, int(level.RowCells.size()));
        for (const TCell& cell : row)
            for (int col = cell.Column; col < cell.Column + cell.ColSpan; ++col) {
                if (std::size_t(col) >= level.ColumnRow.size()) level.ColumnRow.resize(std::size_t(col) + 1, -1);
                // The new row's index is the current count, so this comes before the push. Columns
                // of a cell merged upwards keep their older entry, which still points at the row
                // of its origin.
                level.ColumnRow[std::size_t(col)] = int(t.Rows.size());
            }
        t.Rows.push_back(std::move(row));
        level.Lefts.push_back(std::move(lefts));
        // The cells are gone but the definitions stay until the next "\trowd", so a row that does
        // not repeat them takes those of the row before.
        level.RowCells.clear();
    }

    static bool IsEmptyCell(const TCell& cell) {
        if (cell.Blocks.size() > 1) return false;
        if (cell.Blocks.empty()) return true;
        const auto* p = std::get_if<TParagraph>(&cell.Blocks[0].Value);
        return p && p->Runs.empty();
    }

    // The cell definitions of the row at a depth, from its "\trowd".
    std::vector<TCellDef>& CellDefs(int depth) {
        const std::size_t i = std::size_t(std::clamp(depth, 1, kMaxTableDepth) - 1);
        // Growing the list may move its elements, so a reference from an earlier call should not
        // be held across one for a greater depth.
        if (cellDefs_.size() <= i) cellDefs_.resize(i + 1);
        return cellDefs_[i];
    }
    // The depth of the row that row and cell definitions describe: a table
    // inside a cell defines its rows in "\*\nesttableprops".
    int DefinitionDepth() {
        const TFrame& f = Top();
        // "\nesttableprops" always describes a table inside another, so the depth is at least 2
        // even when no "\itap" was given.
        return f.NestProps ? std::max(2, f.Para.Depth()) : 1;
    }

    // The cell of an earlier row that covers column col and reaches the row
    // above the one being read.
    static TCell* CellAbove(TTable& t, const std::vector<int>& columnRow, int col) {
        int rowIndex = int(t.Rows.size());
        // The last row with a cell over the column, which avoids a search through all earlier
        // rows. The cell found there must also reach the present row: one in row 2 with a RowSpan
        // of 1 is the origin for row 3, as 2 + 1 = 3, but not for row 4.
        int r = std::size_t(col) < columnRow.size() ? columnRow[std::size_t(col)] : -1;
        if (r < 0) return nullptr;
        for (TCell& c : t.Rows[std::size_t(r)])
            if (c.Column <= col && col < c.Column + c.ColSpan)
                return r + c.RowSpan == rowIndex ? &c : nullptr;
        return nullptr;
    }

    // Cells stand under the columns their right edges span, not in
    // the order they come: a wide cell written as one covers the columns
    // the other rows split it into. A table with a cell of no usable edge
    // keeps the order.
    static void PlaceByEdges(TTableLevel& level) {
        TTable& t = level.Table;
        if (level.Lefts.size() != t.Rows.size()) return;
        // The distinct edges of all rows become the column borders. If one row has edges at 2000
        // and 5000 and another at 5000 alone, the edges are 0, 2000 and 5000: two columns, and the
        // second row's cell gets Column 0 and ColSpan 2.
        std::vector<int> edges{0};
        for (std::size_t r = 0; r < t.Rows.size(); ++r)
            for (std::size_t k = 0; k < t.Rows[r].size(); ++k) {
                if (t.Rows[r][k].WidthTwips <= 0) return;
                edges.push_back(level.Lefts[r][k]);
                edges.push_back(level.Lefts[r][k] + t.Rows[r][k].WidthTwips);
            }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        const int columns = int(edges.size()) - 1;
        // Slightly differing edges in many rows can add up to far more columns than any row has
        // cells. Past the limit the cells keep the columns EndRow gave them.
        if (columns > kMaxTableColumns) return;
        // Each position looked up was put into the list above, so the search finds it exactly and
        // its index is the column number.
        auto index = [&](int at) { return int(std::lower_bound(edges.begin(), edges.end(), at) - edges.begin()); };
        for (std::size_t r = 0; r < t.Rows.size(); ++r)
            for (std::size_t k = 0; k < t.Rows[r].size(); ++k) {
                TCell& cell = t.Rows[r][k];
                cell.Column = index(level.Lefts[r][k]);
                cell.ColSpan = index(level.Lefts[r][k] + cell.WidthTwips) - cell.Column;
            }
        t.Columns = columns;
    }

    // Closes the tables deeper than depth, innermost first: each becomes
    // a block of the cell it stands in, the outermost one a block of the
    // text.
    void CloseTablesBelow(TContext& ctx, int depth) {
        while (int(ctx.Tables.size()) > depth) {
            TTableLevel& level = ctx.Tables.back();
            if (!level.RowCells.empty() || !level.CellBlocks.empty()) {
                // A row that never ended: keep its cells as a row.
                if (!level.CellBlocks.empty()) {
                    TCell cell;
                    cell.Blocks = std::move(level.CellBlocks);
                    level.RowCells.push_back(std::move(cell));
                    level.CellBlocks.clear();
                }
                // The deepest table is the one being closed, so EndRow at this depth closes
                // nothing itself and the reference to the level stays valid.
                EndRow(ctx, int(ctx.Tables.size()));
            }
            PlaceByEdges(level);
            TTable table = std::move(level.Table);
            // Popped before the block is placed, so that back() is now the table around it. The
            // level reference is dead from here on.
            ctx.Tables.pop_back();
            if (table.Rows.empty()) continue;
            (ctx.Tables.empty() ? *ctx.Blocks : ctx.Tables.back().CellBlocks).push_back(TBlock{std::move(table)});
        }
    }

    void FinishContext(TContext& ctx) {
        if (ctx.HaveText) {
            if (!stack_.empty()) ApplyParaProps(ctx);
            int depth = stack_.empty() ? 0 : Top().Para.Depth();
            // The text left over has no table depth of its own, but a row is still unfinished: it
            // belongs to the cell being read, not behind the table.
            if (depth == 0 && !ctx.Tables.empty() &&
                (!ctx.Tables.back().RowCells.empty() || !ctx.Tables.back().CellBlocks.empty()))
                depth = int(ctx.Tables.size());
            CloseTablesBelow(ctx, depth);
            if (depth == 0) {
                ctx.Blocks->push_back(TBlock{std::move(ctx.Current)});
            } else {
                OpenTables(ctx, depth);
                ctx.Tables.back().CellBlocks.push_back(TBlock{std::move(ctx.Current)});
            }
            ctx.Current = {};
            ctx.HaveText = false;
        }
        CloseTablesBelow(ctx, 0);
    }

    void FinishAll() {
        FlushBytes();
        // Flows that already ended with their group have neither text nor open tables left, so
        // finishing them again changes nothing.
        for (std::size_t i = contexts_.size(); i-- > 0;) FinishContext(*contexts_[i]);
    }

    void ApplyHeaderFooterChoice() {
        // A choice stated by "\*\hfprint" wins over what "\titlepg" suggests. The first-page texts
        // are moved in when the choice is the first page and no other header or footer was read.
        if (hfPrint_ >= 0) {
            content_->HeaderFooterPrint = hfPrint_;
            if (hfPrint_ == hfOnlyFirstPage && content_->Header.empty() && content_->Footer.empty()) {
                content_->Header = std::move(headerFirst_);
                content_->Footer = std::move(footerFirst_);
            }
            return;
        }
        if (!titlePage_) return;
        // With a separate first page and nothing for the other pages, the first-page texts become
        // the header and footer, printed there alone. In any other case the general ones are kept
        // and left off the first page, as the model holds one set.
        if (content_->Header.empty() && content_->Footer.empty() && (!headerFirst_.empty() || !footerFirst_.empty())) {
            content_->HeaderFooterPrint = hfOnlyFirstPage;
            content_->Header = std::move(headerFirst_);
            content_->Footer = std::move(footerFirst_);
        } else {
            content_->HeaderFooterPrint = hfNotFirstPage;
        }
    }

    // ---- Groups ending --------------------------------------------------

    void EndGroup() {
        // A copy, because the frame is popped at once: the cases below need both the ended group's
        // state and, through Top, that of its parent.
        TFrame f = Top();
        stack_.pop_back();
        TDest parent = stack_.empty() ? TDest::Body : Top().Dest;
        switch (f.Dest) {
            case TDest::DocVar:
                // The groups for the name and the value inherit the destination and end here too;
                // the variable is stored when the outer group ends. A name that comes twice keeps
                // its last value.
                if (parent == TDest::DocVar) break;
                if (!docVarName_.empty()) content_->Variables[docVarName_] = docVarValue_;
                break;
            case TDest::BookmarkStart:
                // The bookmark takes its place as a run in the paragraph being read, and so counts
                // as text for both the paragraph and the body.
                if (parent != TDest::BookmarkStart && !bookmark_.empty() && !stack_.empty()) {
                    TRun run;
                    run.kind = TRun::rkBookmark;
                    run.Text = bookmark_;
                    Ctx().Current.Runs.push_back(std::move(run));
                    Ctx().HaveText = true;
                    if (Top().Context == 0) bodyStarted_ = true;
                }
                break;
            case TDest::StyleEntry:
                if (parent == TDest::StyleSheet) EndStyle(f);
                break;
            case TDest::FieldInstruction:
                if (parent != TDest::FieldInstruction) {
                    // Worked out when the instruction is complete, in time for the result group
                    // that follows it.
                    fieldHref_ = HrefOf(fieldInstruction_);
                    if (pictureFieldOpen_) pictureLink_ = PictureLinkOf(fieldInstruction_);
                }
                break;
            case TDest::ListText:
                // The bullet may come as U+2022, as the middle dot U+00B7, or as U+F0B7, the
                // private-use code for the bullet of symbol fonts.
                if (parent != TDest::ListText)
                    listTextBullet_ = listText_.find("\xE2\x80\xA2") != std::string::npos ||
                                      listText_.find("\xC2\xB7") != std::string::npos ||
                                      listText_.find("\xEF\x82\xB7") != std::string::npos;
                break;
            case TDest::Picture:
                if (f.PictureGroup) EndPicture(f);
                break;
            default: break;
        }
        // Set on the field's own group alone, since Parse clears it on the groups inside, so this
        // runs once, after the result has had its chance to take the link.
        if (f.PictureField) {
            pictureFieldOpen_ = false;
            // A link without a picture in its result is a picture of its own.
            if (!pictureLinkPlaced_ && !pictureLink_.empty() && !stack_.empty()) {
                TRun run;
                run.kind = TRun::rkPicture;
                run.Format = Top().Char;
                run.Image.Link = pictureLink_;
                run.Image.Anchor = pictureAnchor_;
                Ctx().Current.Runs.push_back(std::move(run));
                Ctx().HaveText = true;
                if (Top().Context == 0) bodyStarted_ = true;
            }
        }
        // The group was a header or footer: whatever text or table it left open is closed now,
        // before the surrounding flow goes on.
        if (f.Context != (stack_.empty() ? 0 : Top().Context)) FinishContext(*contexts_[f.Context]);
    }

    void EndStyle(const TFrame& f) {
        // The position already stands past the closing brace, so this is the entry exactly as
        // written, braces included.
        std::string raw(in_.substr(f.Start, pos_ - f.Start));
        if (styleOther_) {
            content_->OtherStyles.push_back(std::move(raw));
            return;
        }
        TStyle style;
        style.Number = styleNumber_;
        style.Name = styleName_.substr(0, styleName_.find(';'));
        // For a name of blanks alone the search finds nothing and the whole name is erased; the
        // next line then adds 1 to npos, gets 0 and erases from the start, which is harmless.
        style.Name.erase(0, style.Name.find_first_not_of(' '));
        style.Name.erase(style.Name.find_last_not_of(' ') + 1);
        style.Char = f.Char;
        style.Para = f.Para.Format;
        style.Para.Style = -1;
        style.Raw = std::move(raw);
        if (content_->Styles.size() < 4096) content_->Styles.push_back(std::move(style));
    }

    // An INCLUDEPICTURE field the model shows: no nested field or group in
    // its instruction, and a result holding a PNG or JPEG picture or none.
    static bool IsPictureField(std::string_view raw) {
        std::size_t at = raw.find("\\fldinst");
        // The search starts at 2 to pass over the "\field" that opens the group itself; another
        // hit means a field inside the field.
        if (at == std::string_view::npos || raw.find("\\field", 2) != std::string_view::npos) return false;
        std::size_t end = raw.find('}', at);
        if (end == std::string_view::npos) return false;
        std::string_view instruction = raw.substr(at, end - at);
        if (instruction.find('{') != std::string_view::npos || instruction.find("INCLUDEPICTURE") == std::string_view::npos)
            return false;
        std::size_t pict = raw.find("\\pict", end);
        if (pict == std::string_view::npos) return true;
        // With more than one picture in the result, one link cannot stand for it, and the field is
        // kept whole.
        if (raw.find("\\pict", pict + 1) != std::string_view::npos) return false;
        return raw.find("\\pngblip", pict) != std::string_view::npos || raw.find("\\jpegblip", pict) != std::string_view::npos;
    }

    // The file an INCLUDEPICTURE instruction names, its doubled backslashes
    // made single.
    static std::string PictureLinkOf(const std::string& instruction) {
        std::size_t at = instruction.find("INCLUDEPICTURE");
        if (at == std::string::npos) return "";
        std::size_t i = instruction.find_first_not_of(' ', at + 14);
        if (i == std::string::npos) return "";
        std::string path;
        if (instruction[i] == '"') {
            std::size_t end = instruction.find('"', i + 1);
            // A path whose closing quote is missing runs to the end of the instruction.
            path = instruction.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
        } else {
            path = instruction.substr(i, instruction.find(' ', i) - i);
        }
        std::string single;
        for (std::size_t k = 0; k < path.size(); ++k) {
            single += path[k];
            // The second backslash of a pair is passed over: C:\\pics\\a.png becomes
            // C:\pics\a.png, while a backslash already single stays.
            if (path[k] == '\\' && k + 1 < path.size() && path[k + 1] == '\\') ++k;
        }
        return single;
    }

    // The instruction of a field the model shows: one of the page, count,
    // date and merge fields, written plainly (no switches, no nested
    // groups), with a result that holds text. Empty for any other field.
    static std::string SimpleField(std::string_view raw) {
        std::size_t at = raw.find("\\fldinst");
        if (at == std::string_view::npos) return "";
        std::size_t end = raw.find('}', at);
        if (end == std::string_view::npos) return "";
        std::string_view text = raw.substr(at + 8, end - at - 8);
        // A brace or a backslash means nested groups, switches or escapes, which the model could
        // not write back. Such a field is left to be kept whole.
        if (text.find('{') != std::string_view::npos || text.find('\\') != std::string_view::npos) return "";
        std::string instruction(text);
        instruction.erase(0, instruction.find_first_not_of(" \r\n\t"));
        instruction.erase(instruction.find_last_not_of(" \r\n\t") + 1);
        const std::string word = instruction.substr(0, instruction.find(' '));
        static const char* kKnown[] = {"PAGE", "NUMPAGES", "NEXTPAGE", "PRIORPAGE", "DATE", "MERGEFIELD"};
        if (std::none_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return word == k; })) return "";
        // "MERGEFIELD" and a space make 11 characters, so a shorter or equal instruction names no
        // merge field. The other fields must be the bare word, with nothing after it.
        if (word == "MERGEFIELD" && instruction.size() <= 11) return "";
        if (word != "MERGEFIELD" && instruction != word) return "";
        // The result must show something, or the field would vanish on saving.
        std::size_t result = raw.find("\\fldrslt", end);
        if (result == std::string_view::npos) return "";
        for (std::size_t i = result + 8; i < raw.size(); ++i) {
            char ch = raw[i];
            if (ch == '{' || ch == '}' || ch == ' ' || ch == '\r' || ch == '\n') continue;
            if (ch == '\\' && i + 1 < raw.size() && std::isalpha(static_cast<unsigned char>(raw[i + 1])) &&
                raw.compare(i + 1, 1, "u") != 0) {
                ++i;
                while (i + 1 < raw.size() && (std::isalnum(static_cast<unsigned char>(raw[i + 1])) || raw[i + 1] == '-'))
                    ++i;
                continue;
            }
            return instruction;
        }
        return "";
    }

    static std::string HrefOf(const std::string& instruction) {
        std::size_t at = instruction.find("HYPERLINK");
        if (at == std::string::npos) return "";
        std::string rest = instruction.substr(at + 9);
        bool local = false;
        std::string target;
        std::size_t i = 0;
        while (i < rest.size()) {
            if (rest[i] == ' ') { ++i; continue; }
            // A switch is a backslash and one letter. "\l" makes the next argument a place inside
            // the document; other switches are passed over, and their quoted text is ignored once
            // a target is known.
            if (rest[i] == '\\' && i + 1 < rest.size()) {
                local = local || rest[i + 1] == 'l';
                i += 2;
                continue;
            }
            if (rest[i] == '"') {
                std::size_t end = rest.find('"', i + 1);
                std::string quoted = rest.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
                // The place is added to a target already read: the arguments "a.htm" \l "s2" give
                // a.htm#s2, and \l "s2" alone gives #s2.
                if (local) target += "#" + quoted;
                else if (target.empty()) target = quoted;
                i = end == std::string::npos ? rest.size() : end + 1;
                continue;
            }
            std::size_t end = rest.find(' ', i);
            if (target.empty()) target = (local ? "#" : "") + rest.substr(i, end - i);
            i = end == std::string::npos ? rest.size() : end;
        }
        return target;
    }

    void EndPicture(const TFrame& f) {
        bool known = pictureFormat_ == "png" || pictureFormat_ == "jpeg";
        if (!known || pictureTooLarge_) {
            // A metafile, a bitmap of another kind or an oversized picture
            // stays as it was written.
            PlaceOpaque(std::string(in_.substr(f.Start, pos_ - f.Start)));
            return;
        }
        TRun run;
        run.kind = TRun::rkPicture;
        run.Format = f.Char;
        run.Image.Format = pictureFormat_;
        run.Image.Bytes = std::move(picture_);
        auto twips = [](int goal, int pixels, int scale) {
            // The goal size is already in twips; without one, the picture's own size counts as
            // pixels of 15 twips. A goal of 3000 at a scale of 50 shows as 1500. The sum is done
            // in 64 bits, since large input values times 15 and 1000 would overflow an int.
            std::int64_t t = goal > 0 ? goal : std::int64_t(pixels) * 15;
            t = t * std::clamp(scale, 1, 1000) / 100;
            return int(std::clamp<std::int64_t>(t, 0, 31680 * 10));
        };
        run.Image.Anchor = pictureAnchor_;
        // The first picture takes the link, and EndGroup then knows that no separate linked
        // picture is needed.
        if (pictureFieldOpen_ && !pictureLinkPlaced_) {
            run.Image.Link = pictureLink_;
            pictureLinkPlaced_ = true;
        }
        run.Image.WidthTwips = twips(picWGoal_, picW_, picScaleX_);
        run.Image.HeightTwips = twips(picHGoal_, picH_, picScaleY_);
        picture_.clear();
        if (stack_.empty()) return;
        TContext& ctx = Ctx();
        if (Top().Context == 0) bodyStarted_ = true;
        ctx.Current.Runs.push_back(std::move(run));
        ctx.HaveText = true;
    }

    // ---- Control words --------------------------------------------------

    void Word(const std::string& w, bool hasParam, int p) {
        TFrame& f = Top();
        // A switch word without a number is on, and so is any number but 0: "\b" and "\b1" turn
        // bold on, "\b0" off.
        bool on = !hasParam || p != 0;
        if (f.Dest == TDest::FontTable) {
            // "\f" starts a new entry, so the code page and the name of the one before are
            // dropped. "\fcharset" and "\cpg" must come after it to count.
            if (w == "f") { fontIndex_ = p; fontCodePage_ = 0; fontName_.clear(); }
            else if (w == "fcharset") fontCodePage_ = CodePageOfCharset(p);
            else if (w == "cpg") fontCodePage_ = p;
            return;
        }
        if (f.Dest == TDest::ColorTable) {
            int v = std::clamp(p, 0, 255);
            if (w == "red") colorCurrent_ = (colorCurrent_ & 0x00FFFF) | (std::uint32_t(v) << 16);
            else if (w == "green") colorCurrent_ = (colorCurrent_ & 0xFF00FF) | (std::uint32_t(v) << 8);
            else if (w == "blue") colorCurrent_ = (colorCurrent_ & 0xFFFF00) | std::uint32_t(v);
            else return;
            // Marks the entry as a real colour. Without it, black written as three zeros could not
            // be told from the empty entry that means automatic.
            colorAny_ = true;
            return;
        }
        if (f.Dest == TDest::DocVar) return;
        if (f.Dest == TDest::Picture) {
            if (w == "pngblip") pictureFormat_ = "png";
            else if (w == "jpegblip") pictureFormat_ = "jpeg";
            else if (w == "picwgoal") picWGoal_ = std::max(0, p);
            else if (w == "pichgoal") picHGoal_ = std::max(0, p);
            else if (w == "picw") picW_ = std::max(0, p);
            else if (w == "pich") picH_ = std::max(0, p);
            else if (w == "picscalex") picScaleX_ = p;
            else if (w == "picscaley") picScaleY_ = p;
            return;
        }
        if (f.Dest == TDest::Numbering) {
            TParagraph& para = FindParaFrame().Para.Format;
            if (w == "pnlvlblt") para.ListStyle = lsBullet;
            else if (w == "pndec") para.ListStyle = lsDecimal;
            else if (w == "pnucltr") para.ListStyle = lsUpperLetter;
            else if (w == "pnlcltr") para.ListStyle = lsLowerLetter;
            else if (w == "pnucrm") para.ListStyle = lsUpperRoman;
            else if (w == "pnlcrm") para.ListStyle = lsLowerRoman;
            else if (w == "pnlvl") para.ListLevel = std::clamp(p - 1, 0, 8);
            else if (w == "pnprev") para.NumberJoined = on;
            return;
        }
        if (w == "u") {
            Unicode(std::clamp(p, -32768, 65535));
            // Set after the character is out; the next characters, escapes or words use the count
            // up in Parse and ControlToken.
            skipLeft_ = f.UnicodeSkip;
            return;
        }
        if (w == "uc") { f.UnicodeSkip = std::clamp(p, 0, kMaxUnicodeSkip); return; }
        if (f.Dest == TDest::StyleEntry) {
            // A style's formats, and nothing that would add text.
            if (w == "s" && hasParam) styleNumber_ = std::max(0, p);
            else if (w == "cs" || w == "ts" || w == "ds") styleOther_ = true;
            else if (w != "par" && w != "page" && w != "sect" && w != "line" && w != "tab" && w != "cell" &&
                     w != "row" && w != "nestcell" && w != "nestrow" && w != "cellx" && w != "trowd" &&
                     w != "emdash" && w != "endash" && w.find("quote") == std::string::npos && w != "bullet" &&
                     w != "intbl")
                FormatWord(f, w, hasParam, p, on);
            return;
        }
        // Inside destinations such as a field's instruction or dropped text, format words must not
        // act, or they would end paragraphs and cells of the surrounding text.
        if (f.Dest != TDest::Body) return;
        FormatWord(f, w, hasParam, p, on);
    }

    void FormatWord(TFrame& f, const std::string& w, bool /*hasParam*/, int p, bool on) {

        TCharFormat& c = f.Char;
        TParagraph& para = f.Para.Format;
        // Document.
        if (w == "ansicpg") { documentCodePage_ = p; f.CodePage = p; return; }
        // Must be known before "\f" words are read, since these compare with it.
        if (w == "deff") { defaultFont_ = p; return; }
        if (w == "paperw") { content_->Page.PaperWidth = std::clamp(p, 0, 31680 * 4); return; }
        if (w == "paperh") { content_->Page.PaperHeight = std::clamp(p, 0, 31680 * 4); return; }
        if (w == "margl") { content_->Page.MarginLeft = std::clamp(p, 0, 31680); return; }
        if (w == "margr") { content_->Page.MarginRight = std::clamp(p, 0, 31680); return; }
        if (w == "margt") { content_->Page.MarginTop = std::clamp(p, 0, 31680); return; }
        if (w == "margb") { content_->Page.MarginBottom = std::clamp(p, 0, 31680); return; }
        if (w == "headery") { content_->Page.HeaderY = std::clamp(p, 0, 31680); return; }
        if (w == "footery") { content_->Page.FooterY = std::clamp(p, 0, 31680); return; }
        if (w == "deftab") { content_->Page.DefaultTab = std::clamp(p, 0, 31680); return; }
        if (w == "landscape") { content_->Page.Landscape = true; return; }
        if (w == "titlepg") { titlePage_ = true; return; }
        // Characters.
        if (w == "plain") {
            // The link and the field come from the field around the text, not from its formatting,
            // so "\plain" must leave them in place or the rest of a link would lose its target.
            std::string href = c.Href, field = c.Field;
            c = {};
            c.Href = href;
            c.Field = field;
            f.CodePage = documentCodePage_;
            return;
        }
        if (w == "f") {
            auto it = fonts_.find(p);
            // The document's default font reads as no font at all.
            c.Font = it == fonts_.end() || p == defaultFont_ ? "" : it->second.first;
            // A font may carry its own code page, by which the bytes after it are decoded; a font
            // without one, or an unknown number, goes back to the document's.
            f.CodePage = it == fonts_.end() || it->second.second == 0 ? documentCodePage_ : it->second.second;
            return;
        }
        if (w == "fs") {
            // The default size reads as 0, "no size given", so the text follows the document's
            // default.
            c.HalfPoints = p == content_->DefaultHalfPoints ? 0 : std::clamp(p, 0, 3276);
            return;
        }
        if (w == "b") { c.Bold = on; return; }
        if (w == "i") { c.Italic = on; return; }
        if (w == "ulnone") { c.Underline = false, c.UnderlineKind = ukSingle; return; }
        if (w.rfind("ul", 0) == 0 && w != "ulc") {
            // Kinds of line we do not draw read as a single line.
            static const std::map<std::string, int, std::less<>> kinds = {
                {"uldb", ukDouble},        {"uld", ukDotted},  {"uldash", ukDashed}, {"uldashd", ukDashDot},
                {"uldashdd", ukDashDotDot}, {"ulwave", ukWave}, {"ulth", ukThick},    {"ulw", ukWords}};
            const auto kind = kinds.find(w);
            c.Underline = on;
            c.UnderlineKind = on && kind != kinds.end() ? kind->second : ukSingle;
            return;
        }
        if (w == "strike") { c.Strike = on; return; }
        if (w == "v") { c.Hidden = on; return; }
        if (w == "protect") { c.Protected = on; return; }
        if (w == "sub") { c.VerticalAlign = on ? 1 : 0; return; }
        if (w == "super") { c.VerticalAlign = on ? 2 : 0; return; }
        if (w == "nosupersub") { c.VerticalAlign = 0; return; }
        if (w == "cf") { c.Color = ColorAt(p); return; }
        if (w == "highlight" || w == "cb" || w == "chcbpat") { c.Background = ColorAt(p); return; }
        // Paragraphs.
        if (w == "pard") { f.Para = {}; borderSide_ = -1; return; }
        if (w == "s") { para.Style = std::max(0, p); return; }
        // Paragraph borders: a side is chosen, then its style, width, space
        // and colour follow. Borders of cells, rows, pages and characters
        // use the same words and are not the paragraph's.
        if (w == "brdrt") { borderSide_ = 0; return; }
        if (w == "brdrb") { borderSide_ = 1; return; }
        if (w == "brdrl") { borderSide_ = 2; return; }
        if (w == "brdrr") { borderSide_ = 3; return; }
        if (w == "box") { borderSide_ = 4; return; }
        if (w == "clbrdrt" || w == "clbrdrb" || w == "clbrdrl" || w == "clbrdrr") {
            // A cell's side: the border words that follow are the cell's.
            borderSide_ = w == "clbrdrt" ? 5 : w == "clbrdrb" ? 6 : w == "clbrdrl" ? 7 : 8;
            // Created at the first side and then shared by the others, so sides that are not
            // mentioned have no line.
            if (!pendingDef_.Borders) pendingDef_.Borders = TParagraphBorders{};
            return;
        }
        if (w.rfind("clbrdr", 0) == 0 || w.rfind("trbrdr", 0) == 0 || w.rfind("pgbrdr", 0) == 0 || w == "chbrdr" ||
            w == "brdrbtw" || w == "brdrbar") {
            // No side is chosen now, so the style, width and colour words that follow are ignored
            // rather than applied to the paragraph.
            borderSide_ = -1;
            return;
        }
        if (w.rfind("brdr", 0) == 0 || w == "brsp") {
            if (borderSide_ < 0) return;
            // Sides 5 to 8 are a cell's top, bottom, left and right; taking off 5 gives the same
            // order as the paragraph's 0 to 3.
            const bool cell = borderSide_ >= 5 && pendingDef_.Borders;
            TParagraphBorders& all = cell ? *pendingDef_.Borders : para.Borders;
            const int side = cell ? borderSide_ - 5 : borderSide_;
            TBorder& b = side == 1 ? all.Bottom : side == 2 ? all.Left : side == 3 ? all.Right : all.Top;
            if (w == "brdrs") b.Style = bsSingle;
            else if (w == "brdrdb") b.Style = bsDouble;
            else if (w == "brdrdot") b.Style = bsDotted;
            else if (w == "brdrdash") b.Style = bsDashed;
            else if (w == "brdrth") b.Style = bsThick;
            else if (w == "brdrnone") b.Style = bsNone;
            else if (w == "brdrw") b.Width = std::clamp(p, 0, 255);
            else if (w == "brsp") b.Space = std::clamp(p, 0, 31680);
            else if (w == "brdrcf") b.Color = ColorAt(p);
            else if (b.Style == bsNone) b.Style = bsSingle;  // another style of line
            // "\box" sets the top side and copies it to the others after each word, so all four
            // stay equal however many words follow.
            if (borderSide_ == 4) all.Bottom = all.Left = all.Right = b;
            return;
        }
        if (w == "intbl") { f.Para.InTable = true; return; }
        if (w == "itap") { f.Para.Itap = std::clamp(p, 0, kMaxTableDepth); return; }
        if (w == "cbpat") { para.Shading = ColorAt(p); return; }
        if (w == "ql") { para.Align = TAlign::Left; return; }
        if (w == "qc") { para.Align = TAlign::Center; return; }
        if (w == "qr") { para.Align = TAlign::Right; return; }
        if (w == "qj") { para.Align = TAlign::Justify; return; }
        if (w == "li") { para.LeftIndent = std::clamp(p, -31680, 31680); return; }
        if (w == "ri") { para.RightIndent = std::clamp(p, -31680, 31680); return; }
        if (w == "fi") { para.FirstIndent = std::clamp(p, -31680, 31680); return; }
        if (w == "sb") { para.SpaceBefore = std::clamp(p, 0, 31680); return; }
        if (w == "sa") { para.SpaceAfter = std::clamp(p, 0, 31680); return; }
        if (w == "sl") { para.LineSpacing = std::clamp(p, -31680, 31680); return; }
        if (w == "slmult") { para.LineMultiple = p != 0; return; }
        if (w == "tx") {
            if (para.Tabs.size() < 64) para.Tabs.push_back(std::clamp(p, 0, 31680 * 4));
            return;
        }
        if (w == "pagebb") { para.PageBreakBefore = true; return; }
        if (w == "outlinelevel") { para.HeadingLevel = std::clamp(p, 0, 8) + 1; return; }
        // At least 1, because 0 means that the paragraph belongs to no known list.
        if (w == "ls") { para.ListId = std::max(1, p); return; }
        if (w == "ilvl") { para.ListLevel = std::clamp(p, 0, 8); return; }
        if (w == "par") { EndParagraph(); return; }
        if (w == "page") {
            TContext& ctx = Ctx();
            // A paragraph under way ends before the break; with none under way, no empty paragraph
            // is added. The break then goes to the next paragraph that ends.
            if (ctx.HaveText) EndParagraph();
            ctx.NextPageBreak = true;
            return;
        }
        if (w == "sect") { EndParagraph(); return; }
        // Becomes U+2028, the line separator: a new line inside the same paragraph.
        if (w == "line") { Text("\xE2\x80\xA8"); return; }
        if (w == "tab") { Text("\t"); return; }
        if (w == "emdash") { Text("\xE2\x80\x94"); return; }
        if (w == "endash") { Text("\xE2\x80\x93"); return; }
        if (w == "bullet") { Text("\xE2\x80\xA2"); return; }
        if (w == "lquote") { Text("\xE2\x80\x98"); return; }
        if (w == "rquote") { Text("\xE2\x80\x99"); return; }
        if (w == "ldblquote") { Text("\xE2\x80\x9C"); return; }
        if (w == "rdblquote") { Text("\xE2\x80\x9D"); return; }
        // Tables.
        if (w == "trowd") { CellDefs(DefinitionDepth()).clear(); pendingDef_ = {}; return; }
        if (w == "clmgf") { pendingDef_.MergeFirst = true; return; }
        if (w == "clmrg") { pendingDef_.Merged = true; return; }
        if (w == "clvmgf") { pendingDef_.VMergeFirst = true; return; }
        if (w == "clvmrg") { pendingDef_.VMerged = true; return; }
        if (w == "cellx") {
            // "\cellx" closes a cell's definition, so its border side ends with it. Otherwise a
            // border word after it would be taken for a cell's side while no cell has borders
            // pending.
            if (borderSide_ >= 5) borderSide_ = -1;
            pendingDef_.Right = std::clamp(p, 0, 31680 * 4);
            std::vector<TCellDef>& defs = CellDefs(DefinitionDepth());
            // The limit matches the one for cells in EndCell, so definitions and cells still pair
            // up by index.
            if (defs.size() < std::size_t(kMaxTableColumns)) defs.push_back(pendingDef_);
            pendingDef_ = {};
            return;
        }
        if (w == "cell") { EndCell(Ctx(), 1); return; }
        // The paragraph's own depth is used where "\itap" gave one; a nested cell is at least at
        // depth 2 in any case.
        if (w == "nestcell") { EndCell(Ctx(), std::max(2, f.Para.Depth())); return; }
        if (w == "row") { EndRow(Ctx(), 1); return; }
        if (w == "nestrow") { EndRow(Ctx(), std::max(2, f.Para.Depth())); return; }
    }

    // The frame whose paragraph properties a "\*\pn" group sets: the nearest
    // one outside it.
    TFrame& FindParaFrame() {
        // The "\pn" group and its subgroups have frames of their own that vanish at their end, so
        // the list properties are written to the nearest text frame, where they are still in force
        // at "\par".
        for (std::size_t i = stack_.size(); i-- > 0;)
            if (stack_[i].Dest == TDest::Body) return stack_[i];
        return stack_.front();
    }

    TRgb ColorAt(int index) const {
        // Entry 0 and numbers beyond the table both read as the automatic colour.
        if (index <= 0 || std::size_t(index) >= colors_.size()) return std::nullopt;
        return colors_[std::size_t(index)];
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::vector<TFrame> stack_;
    // The first one is the body. They are held by pointer so that a reference to a context stays
    // valid when a header adds another.
    std::vector<std::unique_ptr<TContext>> contexts_;
    TRtfContent* content_ = nullptr;
    std::string error_;
    bool groupStart_ = false, starred_ = false, bodyStarted_ = false;
    int skipLeft_ = 0;
    std::uint32_t highSurrogate_ = 0;
    // Raw bytes not yet decoded, all in bytesCodePage_; FlushBytes turns them into text.
    std::string bytes_;
    int bytesCodePage_ = 1252;
    int documentCodePage_ = 1252;
    int defaultFont_ = 0;
    std::size_t blocks_ = 0;  // paragraphs and cells read so far
    std::map<int, std::vector<int>> listKinds_;  // list id: the TListStyle of each level
    std::map<int, int> listOverrides_;           // "\ls" number: list id
    std::set<int> unnamedLists_;                 // "\ls" numbers of lists of no known identity
    // By font number: the name and the code page, 0 when the font states none.
    std::map<int, std::pair<std::string, int>> fonts_;
    int fontIndex_ = 0, fontCodePage_ = 0;
    std::string fontName_;
    std::vector<TRgb> colors_;
    std::uint32_t colorCurrent_ = 0;
    bool colorAny_ = false;
    int docVarPart_ = 0;
    std::string docVarName_, docVarValue_;
    std::string bookmark_, fieldInstruction_, fieldHref_, fieldSimple_, listText_, styleName_;
    int styleNumber_ = 0;
    bool styleOther_ = false;
    // The INCLUDEPICTURE field being read: its file, and whether a picture
    // of its result took it.
    bool pictureFieldOpen_ = false, pictureLinkPlaced_ = false;
    std::string pictureLink_;
    int pictureAnchor_ = 0;
    // The side of the current paragraph's border that border words set: top,
    // bottom, left, right, 4 all four ("\\box"), -1 none.
    int borderSide_ = -1;
    bool listTextBullet_ = false;
    std::string picture_, pictureFormat_;
    bool pictureTooLarge_ = false;
    // The first hex digit of a byte whose second has not come yet; -1 when none waits.
    int pictureNibble_ = -1;
    int picWGoal_ = 0, picHGoal_ = 0, picW_ = 0, picH_ = 0, picScaleX_ = 100, picScaleY_ = 100;
    std::vector<std::vector<TCellDef>> cellDefs_;  // by depth, the outermost first
    // Gathers the merge flags and borders that come before a "\cellx", which stores it and starts
    // a new one.
    TCellDef pendingDef_;
    std::vector<TBlock> headerFirst_, footerFirst_;
    bool titlePage_ = false;
    // -1 while the input has stated no choice, which lets "\titlepg" decide.
    int hfPrint_ = -1;
};

}  // namespace

bool LooksLikeRtf(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\r' || text[i] == '\n' || text[i] == '\t')) ++i;
    // Text of blanks alone leaves nothing to compare and gives false. What follows the five
    // characters, such as a version number, is not looked at.
    return text.substr(i, 5) == "{\\rtf";
}

TReadResult ReadRtf(std::string_view rtf) { return TReader(rtf).Run(); }

}  // namespace vesora::richtext

// UTF-16 texts and the formula token codec of the ".xls" records.
#include "platform/sheet/biff.h"

#include <algorithm>
#include <cmath>

namespace vesora::sheet::biff {

// Turns the byte stream of a cell formula into a list of tokens and back, and converts the text
// inside it between UTF-8 and UTF-16. DecodeTokens walks the bytes with a TCursor, reads strings
// through ReadChars, and grades the result as Evaluable, Shown or Unknown; the list is empty
// whenever it answers Unknown. EncodeTokens writes a token list through a TWriter and converts
// strings with ToUtf16. Both directions share the kOps table and the column bit layout of ReadRef
// and ColumnField, so a change there affects reading and writing alike.
std::u16string ToUtf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        uint32_t cp = 0xFFFD;
        // The lead byte gives the sequence length; 0 marks a stray continuation byte or an
        // impossible lead. Such a byte, or a sequence running past the end, yields one U+FFFD and
        // advances by one byte, so decoding resumes at the very next byte.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            ++i;
        } else {
            // Strips the length bits from the lead byte: for E2 82 AC the mask is 0x0F, leaving 2,
            // and the two following bytes bring it to 0x20AC.
            cp = len == 1 ? c : c & (0x7F >> len);
            bool ok = true;
            for (size_t k = 1; k < len; ++k) {
                unsigned char d = s[i + k];
                if ((d & 0xC0) != 0x80) ok = false;
                cp = cp << 6 | (d & 0x3F);
            }
            if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
            // With a bad continuation byte only the lead is consumed, since the offending byte may
            // itself start a valid character.
            i += ok ? len : 1;
        }
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 becomes 0xF600, whose upper ten bits give D83D
            // and lower ten bits DE00.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string ToUtf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        // The low half is consumed here by ++i. A surrogate without its partner becomes U+FFFD, as
        // UTF-8 cannot carry one.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp < 0xE000)
            cp = 0xFFFD;
        if (cp < 0x80) out += char(cp);
        else if (cp < 0x800) out += char(0xC0 | cp >> 6), out += char(0x80 | (cp & 0x3F));
        else if (cp < 0x10000)
            out += char(0xE0 | cp >> 12), out += char(0x80 | (cp >> 6 & 0x3F)), out += char(0x80 | (cp & 0x3F));
        else
            out += char(0xF0 | cp >> 18), out += char(0x80 | (cp >> 12 & 0x3F)),
                out += char(0x80 | (cp >> 6 & 0x3F)), out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

// count is in 16-bit units when wide and in bytes otherwise, not in code points. A narrow byte
// maps straight to U+0000 to U+00FF. Surrogate pairs are joined only in the final ToUtf8, so the
// units must be collected first.
std::string ReadChars(TCursor& c, size_t count, bool wide) {
    std::u16string s;
    c.Need(count * (wide ? 2 : 1));
    s.reserve(count);
    for (size_t i = 0; i < count; ++i) s += wide ? char16_t(c.U16()) : char16_t(c.U8());
    return ToUtf8(s);
}

namespace {

struct TOpCode { uint8_t Code; TTokenKind Kind; };
// Tokens that are a single byte with no operands. Codes and kinds must both stay unique: neither
// lookup loop stops at a match, so a duplicate would push or write twice.
const TOpCode kOps[] = {
    {0x03, TTokenKind::Add}, {0x04, TTokenKind::Sub}, {0x05, TTokenKind::Mul}, {0x06, TTokenKind::Div},
    {0x07, TTokenKind::Power}, {0x08, TTokenKind::Concat}, {0x09, TTokenKind::Lt}, {0x0A, TTokenKind::Le},
    {0x0B, TTokenKind::Eq}, {0x0C, TTokenKind::Ge}, {0x0D, TTokenKind::Gt}, {0x0E, TTokenKind::Ne},
    {0x12, TTokenKind::Plus}, {0x13, TTokenKind::Minus}, {0x14, TTokenKind::Percent},
    {0x15, TTokenKind::Paren}, {0x16, TTokenKind::Missing},
};

constexpr uint16_t kColumnRelative = 0x4000, kRowRelative = 0x8000;

// The low byte of colField is the column and the top two bits are the relative flags: 0xC002 is
// column 2 with row and column both relative.
TCellRef ReadRef(uint16_t row, uint16_t colField) {
    return {row, colField & 0xFF, (colField & kRowRelative) != 0, (colField & kColumnRelative) != 0};
}

// Inverse of ReadRef. Col must fit in 8 bits, or it would spill towards the flag bits.
uint16_t ColumnField(const TCellRef& r) {
    return uint16_t(r.Col | (r.ColRel ? kColumnRelative : 0) | (r.RowRel ? kRowRelative : 0));
}

}  // namespace

TDecoded DecodeTokens(const uint8_t* data, size_t size, std::vector<TToken>& out) {
    TCursor c(data, size);
    out.clear();
    bool shownOnly = false;
    auto unknown = [&] {
        out.clear();
        return TDecoded::Unknown;
    };
    while (c.Left() > 0) {
        if (out.size() > kMaxFormulaTokens) return unknown();
        uint8_t ptg = c.U8();
        bool known = false;
        for (const auto& op : kOps)
            if (op.Code == ptg) {
                out.push_back({.Kind = op.Kind});
                known = true;
            }
        if (known) continue;
        switch (ptg) {
        case 0x17: {
            uint8_t n = c.U8();
            // Length and width flag are read into locals first because they precede the characters
            // in the stream.
            bool wide = c.U8() & 1;
            out.push_back({.Kind = TTokenKind::Text, .Text = ReadChars(c, n, wide)});
            continue;
        }
        case 0x19: {
            uint8_t kind = c.U8();
            uint16_t w = c.U16();
            if (kind & 0x04) {  // the jump table of a CHOOSE: nothing to show
                // The table holds w + 1 two-byte entries, so w = 3 skips 8 bytes. The sum is done
                // in int and cannot wrap at 65535.
                c.Skip(size_t(w + 1) * 2);
                shownOnly = true;
            }
            // This bit is itself a one-argument call, so it becomes an ordinary function token;
            // EncodeTokens has no 0x19 form to write back.
            if (kind & 0x10) out.push_back({.Kind = TTokenKind::Function, .Function = 4, .Args = 1});
            continue;  // spaces, volatile marks, IF and GOTO jumps change nothing here
        }
        case 0x1C: out.push_back({.Kind = TTokenKind::Error, .Number = double(c.U8())}); continue;
        case 0x1D: out.push_back({.Kind = TTokenKind::Boolean, .Number = double(c.U8() != 0)}); continue;
        case 0x1E: out.push_back({.Kind = TTokenKind::Number, .Number = double(c.U16())}); continue;
        case 0x1F: {
            double d = c.F64();
            if (!std::isfinite(d)) return unknown();
            out.push_back({.Kind = TTokenKind::Number, .Number = d});
            continue;
        }
        default: break;
        }
        if (ptg < 0x20 || ptg >= 0x80) return unknown();
        // Operand tokens come in three ranges, 0x20, 0x40 and 0x60, differing only in bits dropped
        // here: 0x44 and 0x64 both read as 0x24. The range is not kept in the token.
        switch ((ptg & 0x1F) | 0x20) {
        case 0x21: {
            uint16_t index = c.U16();
            const TFunctionInfo* f = FindShownFunction(index);
            // This form stores no argument count, so it can be read only if the table fixes one;
            // MinArgs then supplies it.
            if (!f || !f->Fixed) return unknown();
            // A function known for display but not to FindFunction lowers the whole formula to
            // Shown.
            shownOnly |= !FindFunction(index);
            out.push_back({.Kind = TTokenKind::Function, .Function = index, .Args = f->MinArgs});
            break;
        }
        case 0x22: {
            uint8_t args = c.U8() & 0x7F;
            uint16_t index = c.U16();
            if (index & 0x8000 || !FindShownFunction(index)) return unknown();
            shownOnly |= !FindFunction(index);
            out.push_back({.Kind = TTokenKind::Function, .Function = index, .Args = args});
            break;
        }
        case 0x24: {
            // Row goes into a local first: C++ does not fix the order in which function arguments
            // are evaluated, and the row must be read before the column.
            uint16_t row = c.U16();
            out.push_back({.Kind = TTokenKind::Ref, .First = ReadRef(row, c.U16())});
            break;
        }
        case 0x25: {
            // Both rows come before both columns. The corners must be in order, so a reversed area
            // makes the formula Unknown.
            uint16_t r1 = c.U16(), r2 = c.U16(), c1 = c.U16(), c2 = c.U16();
            TToken t{.Kind = TTokenKind::Area, .First = ReadRef(r1, c1), .Last = ReadRef(r2, c2)};
            if (t.Last.Row < t.First.Row || t.Last.Col < t.First.Col) return unknown();
            out.push_back(t);
            break;
        }
        // The skipped operands are as long as those of a live reference, 4 bytes here and 8 for an
        // area, which keeps the next token aligned.
        case 0x2A: c.Skip(4); out.push_back({.Kind = TTokenKind::RefError}); break;
        case 0x2B: c.Skip(8); out.push_back({.Kind = TTokenKind::AreaError}); break;
        default: return unknown();
        }
    }
    // Checked once the whole list is built, after each token has been read on its own.
    if (!WellFormed(out)) return unknown();
    return shownOnly ? TDecoded::Shown : TDecoded::Evaluable;
}

std::vector<uint8_t> EncodeTokens(const std::vector<TToken>& tokens) {
    TWriter w;
    for (const TToken& t : tokens) {
        bool op = false;
        for (const auto& o : kOps)
            if (o.Kind == t.Kind) w.U8(o.Code), op = true;
        if (op) continue;
        switch (t.Kind) {
        case TTokenKind::Number:
            // Whole numbers from 0 to 65535 take the short form, so 3 needs three bytes and 2.5
            // nine. Negative zero compares equal to 0, hence the signbit test that keeps its sign
            // in the 8-byte form.
            if (t.Number >= 0 && t.Number <= 65535 && t.Number == std::floor(t.Number) && !std::signbit(t.Number)) {
                w.U8(0x1E), w.U16(uint16_t(t.Number));
            } else {
                w.U8(0x1F), w.F64(t.Number);
            }
            break;
        case TTokenKind::Text: {
            // The one-byte form where every character is below U+0100, as
            // the format's own writers do; else 16 bits a character.
            std::u16string s = ToUtf16(t.Text);
            // The length field is one byte, so longer text is cut to 255 units, or to 254 if the
            // last one kept would be a high surrogate.
            if (s.size() > 255) s.resize(s[254] >= 0xD800 && s[254] < 0xDC00 ? 254 : 255);  // never half a pair
            // One character above U+00FF makes the whole string wide, since a single flag covers
            // all of it.
            const bool wide = std::any_of(s.begin(), s.end(), [](char16_t ch) { return ch > 0xFF; });
            w.U8(0x17), w.U8(uint8_t(s.size())), w.U8(wide ? 1 : 0);
            for (char16_t ch : s) {
                if (wide)
                    w.U16(ch);
                else
                    w.U8(uint8_t(ch));
            }
            break;
        }
        case TTokenKind::Boolean: w.U8(0x1D), w.U8(t.Number != 0); break;
        case TTokenKind::Error: w.U8(0x1C), w.U8(uint8_t(t.Number)); break;
        // 0x44 here and 0x4A below are other ranges of 0x24 and 0x2A, which DecodeTokens folds
        // back together.
        case TTokenKind::Ref: w.U8(0x44), w.U16(uint16_t(t.First.Row)), w.U16(ColumnField(t.First)); break;
        case TTokenKind::Area:
            w.U8(0x25), w.U16(uint16_t(t.First.Row)), w.U16(uint16_t(t.Last.Row));
            w.U16(ColumnField(t.First)), w.U16(ColumnField(t.Last));
            break;
        case TTokenKind::RefError: w.U8(0x4A), w.U32(0); break;
        case TTokenKind::AreaError: w.U8(0x2B), w.U32(0), w.U32(0); break;
        case TTokenKind::Function: {
            const TFunctionInfo* f = FindFunction(t.Function);
            // A fixed function is written without Args, and DecodeTokens restores the count from
            // MinArgs; the other form carries its count.
            if (f && f->Fixed) {
                w.U8(0x41), w.U16(t.Function);
            } else {
                w.U8(0x42), w.U8(t.Args), w.U16(t.Function);
            }
            break;
        }
        default: break;
        }
    }
    return w.Bytes;
}

}  // namespace vesora::sheet::biff

// Formula text to tokens and back, the function table, and the moving of
// references when rows or columns come and go.
#include "platform/sheet/formula.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/sheet/biff.h"

namespace vesora::sheet {

namespace {

// The largest argument count for functions that take a list. The parser refuses a 31st argument,
// which also keeps the count within the token's uint8_t.
constexpr uint8_t kVarArgs = 30;

// The functions the parser accepts, keyed by the number kept in the token. The last flag is true
// exactly where the smallest and largest argument counts are equal. TMachine::Function in
// evaluator.cpp switches on the same numbers.
const TFunctionInfo kFunctions[] = {
    {0, "COUNT", 0, kVarArgs, false},     {1, "IF", 2, 3, false},
    {2, "ISNA", 1, 1, true},              {3, "ISERROR", 1, 1, true},
    {4, "SUM", 0, kVarArgs, false},       {5, "AVERAGE", 1, kVarArgs, false},
    {6, "MIN", 1, kVarArgs, false},       {7, "MAX", 1, kVarArgs, false},
    {10, "NA", 0, 0, true},               {19, "PI", 0, 0, true},
    {20, "SQRT", 1, 1, true},             {24, "ABS", 1, 1, true},
    {25, "INT", 1, 1, true},              {27, "ROUND", 2, 2, true},
    {32, "LEN", 1, 1, true},              {36, "AND", 1, kVarArgs, false},
    {37, "OR", 1, kVarArgs, false},       {38, "NOT", 1, 1, true},
    {39, "MOD", 2, 2, true},              {74, "NOW", 0, 0, true},
    {112, "LOWER", 1, 1, true},           {113, "UPPER", 1, 1, true},
    {169, "COUNTA", 0, kVarArgs, false},  {183, "PRODUCT", 0, kVarArgs, false},
    {221, "TODAY", 0, 0, true},           {336, "CONCATENATE", 1, kVarArgs, false},
};

// Functions other writers use that a formula kept from a file may call.
const TFunctionInfo kShownFunctions[] = {
    {28, "LOOKUP", 2, 3, false},   {29, "INDEX", 2, 4, false},  {31, "MID", 3, 3, true},
    {64, "MATCH", 2, 3, false},    {65, "DATE", 3, 3, true},    {67, "DAY", 1, 1, true},
    {68, "MONTH", 1, 1, true},     {69, "YEAR", 1, 1, true},    {100, "CHOOSE", 2, 30, false},
    {101, "HLOOKUP", 3, 4, false}, {102, "VLOOKUP", 3, 4, false}, {115, "LEFT", 1, 2, false},
    {116, "RIGHT", 1, 2, false},   {118, "TRIM", 1, 1, true},   {345, "SUMIF", 2, 3, false},
    {346, "COUNTIF", 2, 2, true},
};

// The French names a user may type for the functions evaluated here; the
// token keeps the file's number, so the stored formula is the same whichever
// name was typed.
struct TFrenchName { const char* Name; uint16_t Index; };
// Searched after kFunctions, so names already found there, such as MIN or ABS, need no entry. Each
// Index must exist in kFunctions, where the argument counts are looked up.
const TFrenchName kFrenchNames[] = {
    {"NB", 0},         {"SI", 1},          {"ESTNA", 2},       {"ESTERREUR", 3}, {"SOMME", 4},
    {"MOYENNE", 5},    {"RACINE", 20},     {"ENT", 25},        {"ARRONDI", 27},  {"NBCAR", 32},
    {"ET", 36},        {"OU", 37},         {"NON", 38},        {"MAINTENANT", 74}, {"MINUSCULE", 112},
    {"MAJUSCULE", 113}, {"NBVAL", 169},    {"PRODUIT", 183},   {"AUJOURDHUI", 221}, {"CONCATENER", 336},
};

struct TErrorName { TErrorCode Code; const char* Text; };
// Read in both directions: Primary matches typed text against it and ErrorText looks up a code.
const TErrorName kErrors[] = {
    {TErrorCode::Null, "#NULL!"}, {TErrorCode::Div0, "#DIV/0!"}, {TErrorCode::Value, "#VALUE!"},
    {TErrorCode::Ref, "#REF!"},   {TErrorCode::Name, "#NAME?"},  {TErrorCode::Num, "#NUM!"},
    {TErrorCode::NA, "#N/A"},
};

// An operator's text, its token and how tightly it binds. In kBinaries the two-character operators
// must stand before "<", "=" and ">", because the parser takes the first match: with "<" first,
// "A1<=2" would be cut after the "<".
struct TBinary { const char* Text; TTokenKind Kind; int Level; };
// Lowest level binds loosest.
const TBinary kBinaries[] = {
    {"<>", TTokenKind::Ne, 1}, {"<=", TTokenKind::Le, 1}, {">=", TTokenKind::Ge, 1},
    {"=", TTokenKind::Eq, 1},  {"<", TTokenKind::Lt, 1},  {">", TTokenKind::Gt, 1},
    {"&", TTokenKind::Concat, 2}, {"+", TTokenKind::Add, 3}, {"-", TTokenKind::Sub, 3},
    {"*", TTokenKind::Mul, 4}, {"/", TTokenKind::Div, 4}, {"^", TTokenKind::Power, 5},
};
// These continue the levels of kBinaries. The parser uses kUnaryLevel to end its descent, and
// FormulaText compares all three to decide where brackets are needed.
constexpr int kUnaryLevel = 6, kPostfixLevel = 7, kPrimaryLevel = 8;

const TBinary* FindBinary(TTokenKind kind) {
    for (const auto& b : kBinaries)
        if (b.Kind == kind) return &b;
    return nullptr;
}

// Takes a column counted from 0 and yields one or two letters: 25 gives "Z", 26 gives "AA", and
// 255 gives "IV" (255 / 26 = 9, the ninth letter, and 255 % 26 = 21, the 22nd).
std::string ColumnName(int col) {
    std::string s;
    if (col >= 26) s += char('A' + col / 26 - 1);
    s += char('A' + col % 26);
    return s;
}

// The shortest text that reads back as the same double, with a point.
std::string NumberText(double v) {
    char buf[40];
    // Whole numbers below 1e15 are printed in full, without an exponent; the inner test turns -0
    // into "0" rather than "-0".
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", v == 0 ? 0.0 : v);
        return buf;
    }
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// Reads digits with one decimal separator (a point, or a comma when
// `comma`) and an exponent from `pos`; the C library's conversion depends on
// the process locale, this does not.
bool ScanNumber(const std::string& s, size_t& pos, double& value, bool comma) {
    auto digit = [&](size_t i) { return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); };
    std::string text;
    size_t p = pos;
    while (digit(p)) text += s[p++];
    // A point may end the digits ("5.") or begin them (".5"), but a comma counts only with a digit
    // right after it. Whichever was typed, a point goes into `text`, which is what from_chars
    // reads.
    if (p < s.size() && ((s[p] == '.' && (digit(p + 1) || !text.empty())) || (comma && s[p] == ',' && digit(p + 1)))) {
        text += '.';
        ++p;
        while (digit(p)) text += s[p++];
    }
    if (text.empty() || text == ".") return false;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        size_t q = p + 1;
        std::string exponent = "e";
        if (q < s.size() && (s[q] == '+' || s[q] == '-')) exponent += s[q++];
        // An "e" without digits after it is not part of the number: the scan stops before it, and
        // the caller meets it as leftover text.
        if (digit(q)) {
            while (digit(q)) exponent += s[q++];
            text += exponent;
            p = q;
        }
    }
    const char* first = text.c_str();
    auto [end, ec] = std::from_chars(first, first + text.size(), value);
    // A value too large for a double, such as 1e999, is refused here. `pos` moves only on success.
    if (ec != std::errc() || end != first + text.size() || !std::isfinite(value)) return false;
    pos = p;
    return true;
}

// A recursive descent parser that writes postfix tokens as it goes: Comparison, Level, Unary and
// Primary call each other from loosest to tightest, and each operator is emitted after its
// operands. It keeps a reference to the text, which must outlive it, and serves for one formula,
// since Parse moves the result out.
class TParser {
public:
    // A ";" anywhere marks the French way of writing: arguments apart with
    // ";", so that a comma between digits is a decimal comma everywhere.
    // Otherwise a comma separates a function's arguments and is a decimal
    // comma only outside any function call ("=A1*1,5").
    explicit TParser(const std::string& text) : s_(text), semicolons_(text.find(';') != std::string::npos) {}

    TFormula Parse() {
        if (pos_ < s_.size() && s_[pos_] == '=') ++pos_;
        Skip();
        if (pos_ >= s_.size()) Fail();
        Comparison();
        Skip();
        // Text left over after a complete expression, as in "A1 B1" or "1)", is an error rather
        // than being ignored.
        if (pos_ != s_.size()) Fail();
        // A longer formula could not be stored in the book's file.
        if (out_.Tokens.size() > kMaxFormulaTokens || biff::EncodeTokens(out_.Tokens).size() > biff::kMaxFormulaBytes)
            throw TFormulaError("La formule est trop longue : un classeur .xls n'en garde que 1 800 octets une fois codée.");
        return std::move(out_);
    }

private:
    // The position shown starts at 1 and counts bytes, so an accented letter earlier in the
    // formula counts for more than one.
    [[noreturn]] void Fail() {
        throw TFormulaError("La formule contient une erreur (position " + std::to_string(pos_ + 1) + ").");
    }
    void Skip() { while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_; }
    // Leading blanks are consumed even when the text does not match; only the match itself depends
    // on the result.
    bool Eat(const char* t) {
        Skip();
        size_t n = std::char_traits<char>::length(t);
        if (s_.compare(pos_, n, t) != 0) return false;
        pos_ += n;
        return true;
    }
    void Emit(TTokenKind k) { out_.Tokens.push_back({.Kind = k}); }

    // Counts the nesting while it is in scope, so that input such as thousands of "(" or "-" ends
    // in an error instead of exhausting the call stack. Comparison and Unary each hold one, since
    // recursion passes through them.
    struct TDepth {
        explicit TDepth(TParser& p) : p_(p) {
            if (++p_.depth_ > kMaxFormulaDepth) throw TFormulaError("La formule est trop imbriquée.");
        }
        ~TDepth() { --p_.depth_; }
        TParser& p_;
    };

    // Reads operators of one level, with everything tighter read by level + 1. The loop makes them
    // group to the left: "1-2-3" becomes 1 2 Sub 3 Sub, and "2^3^2" is (2^3)^2 = 64. "1+2*3"
    // becomes 1 2 3 Mul Add.
    void Level(int level) {
        if (level == kUnaryLevel) return Unary();
        Level(level + 1);
        for (;;) {
            const TBinary* hit = nullptr;
            Skip();
            for (const auto& b : kBinaries)
                if (b.Level == level && s_.compare(pos_, std::char_traits<char>::length(b.Text), b.Text) == 0) {
                    hit = &b;
                    break;
                }
            if (!hit) return;
            pos_ += std::char_traits<char>::length(hit->Text);
            Level(level + 1);
            Emit(hit->Kind);
        }
    }
    void Comparison() { TDepth d(*this); Level(1); }

    void Unary() {
        TDepth d(*this);
        // Signs bind tighter than any two-operand operator, so "-2^2" is (-2)^2 = 4. A percent
        // sign binds tighter still: "-5%" emits 5, Percent, Minus.
        if (Eat("-")) { Unary(); Emit(TTokenKind::Minus); return; }
        if (Eat("+")) { Unary(); Emit(TTokenKind::Plus); return; }
        Primary();
        while (Eat("%")) Emit(TTokenKind::Percent);
    }

    // "$A$1" at pos_; false (pos_ unchanged) when the text is not a reference.
    bool CellRef(TCellRef& ref) {
        size_t p = pos_;
        ref.ColRel = !(p < s_.size() && s_[p] == '$');
        if (!ref.ColRel) ++p;
        int col = 0, letters = 0;
        // Reads up to three letters though a column has at most two, so that a name such as "SUM"
        // shows itself as too long and is left for the name branch of Primary.
        while (p < s_.size() && std::isalpha(static_cast<unsigned char>(s_[p])) && letters < 3) {
            // Counts in base 26 with A as 1: "IV" is 9 * 26 + 22 = 256, the last column. The 1 is
            // taken off when ref.Col is set.
            col = col * 26 + (std::toupper(static_cast<unsigned char>(s_[p])) - 'A' + 1);
            ++p, ++letters;
        }
        if (letters == 0 || letters > 2) return false;
        ref.RowRel = !(p < s_.size() && s_[p] == '$');
        if (!ref.RowRel) ++p;
        long row = 0;
        size_t digits = 0;
        // Seven digits are enough for an outsized row such as 99999 to reach the range check, and
        // few enough to fit in a long.
        while (p < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p])) && digits < 7)
            row = row * 10 + (s_[p] - '0'), ++p, ++digits;
        if (digits == 0) return false;
        // A letter, digit, underscore or bracket right after the digits means a longer name or a
        // function call, so the text is given back to the caller.
        if (p < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[p])) || s_[p] == '_' || s_[p] == '('))
            return false;
        // By now the text has the shape of a reference, so one off the sheet, such as "ZZ1" or
        // "A70000", throws its own message instead of being reported as an unknown name.
        if (col > 256 || row < 1 || row > 65536)
            throw TFormulaError("La référence " + s_.substr(pos_, p - pos_) + " est en dehors de la feuille.");
        ref.Col = col - 1;
        ref.Row = int(row) - 1;
        pos_ = p;
        return true;
    }

    void Primary() {
        Skip();
        if (pos_ >= s_.size()) Fail();
        char c = s_[pos_];
        if (c == '(') {
            ++pos_;
            Comparison();
            if (!Eat(")")) Fail();
            // Brackets do not change the value, but the token is kept so that FormulaText can show
            // them where the user typed them.
            Emit(TTokenKind::Paren);
            return;
        }
        if (c == '"') {
            std::string text;
            for (++pos_;; ++pos_) {
                if (pos_ >= s_.size()) Fail();
                if (s_[pos_] == '"') {
                    // Two quotes in a row stand for one inside the text. The extra ++pos_ steps
                    // over the first and the loop's own over the second, so """" reads as a single
                    // quote mark.
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '"') { text += '"'; ++pos_; continue; }
                    ++pos_;
                    break;
                }
                text += s_[pos_];
            }
            // The limit counts UTF-16 units, not bytes, so 255 accented letters still fit although
            // they take more bytes in UTF-8.
            if (biff::ToUtf16(text).size() > 255) throw TFormulaError("Un texte d'une formule dépasse 255 caractères.");
            out_.Tokens.push_back({.Kind = TTokenKind::Text, .Text = std::move(text)});
            return;
        }
        if (c == '#') {
            for (const auto& e : kErrors)
                if (Eat(e.Text)) {
                    out_.Tokens.push_back({.Kind = TTokenKind::Error, .Number = double(uint8_t(e.Code))});
                    return;
                }
            Fail();
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ',') {
            double v = 0;
            // So "=1,5" is 1.5, "=SUM(1,5)" has two arguments, and "=SUM(1,5;2)" adds 1.5 and 2.
            if (!ScanNumber(s_, pos_, v, semicolons_ || calls_ == 0)) Fail();
            out_.Tokens.push_back({.Kind = TTokenKind::Number, .Number = v});
            return;
        }
        TCellRef first;
        // Tried before names, because a reference also begins with letters; CellRef leaves pos_
        // alone when it declines.
        if (CellRef(first)) {
            if (Eat(":")) {
                Skip();
                TCellRef last;
                if (!CellRef(last)) Fail();
                TToken t{.Kind = TTokenKind::Area, .First = first, .Last = last};
                // Corners typed in another order are put top left first, which the loops over
                // areas rely on. Each "$" mark moves with its coordinate: "$B1:A$2" becomes
                // A1:$B$2.
                if (t.Last.Row < t.First.Row) std::swap(t.First.Row, t.Last.Row), std::swap(t.First.RowRel, t.Last.RowRel);
                if (t.Last.Col < t.First.Col) std::swap(t.First.Col, t.Last.Col), std::swap(t.First.ColRel, t.Last.ColRel);
                out_.Tokens.push_back(t);
            } else {
                out_.Tokens.push_back({.Kind = TTokenKind::Ref, .First = first});
            }
            return;
        }
        std::string name;
        while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.' || s_[pos_] == '_'))
            name += char(std::toupper(static_cast<unsigned char>(s_[pos_++])));
        if (name.empty()) Fail();
        Skip();
        if (pos_ >= s_.size() || s_[pos_] != '(') {
            if (name == "TRUE" || name == "VRAI") return out_.Tokens.push_back({.Kind = TTokenKind::Boolean, .Number = 1});
            if (name == "FALSE" || name == "FAUX") return out_.Tokens.push_back({.Kind = TTokenKind::Boolean, .Number = 0});
            throw TFormulaError("Nom inconnu dans la formule : " + name + ".");
        }
        const TFunctionInfo* f = FindFunction(name);
        if (!f) throw TFormulaError("Fonction inconnue : " + name + ".");
        ++pos_;
        int args = 0;
        // Tells the number branch that a comma now separates arguments. It is lowered after the
        // closing bracket; an exception in between abandons the parser, so it needs no restoring.
        ++calls_;
        // An immediate ")" means no arguments at all, as in "PI()". It must be tested before the
        // loop, which would count an omitted argument instead.
        if (!Eat(")")) {
            for (;;) {
                Skip();
                // An argument left out; in the French way of writing a
                // comma here starts a number (",5").
                if (pos_ < s_.size() && ((s_[pos_] == ',' && !semicolons_) || s_[pos_] == ';' || s_[pos_] == ')'))
                    Emit(TTokenKind::Missing);
                else
                    Comparison();
                // Omitted arguments count too: "IF(A1,)" has two, the second emitted as Missing.
                // That keeps the count equal to the number of operands the function will take off
                // the stack.
                ++args;
                if (Eat(",") || Eat(";")) continue;
                if (Eat(")")) break;
                Fail();
            }
        }
        --calls_;
        if (args < f->MinArgs || args > f->MaxArgs)
            throw TFormulaError("Nombre d'arguments incorrect pour " + name + ".");
        out_.Tokens.push_back({.Kind = TTokenKind::Function, .Function = f->Index, .Args = uint8_t(args)});
    }

    const std::string& s_;
    const bool semicolons_;
    size_t pos_ = 0;
    int depth_ = 0;
    int calls_ = 0;  // function calls open at pos_
    TFormula out_;
};

}  // namespace

// A code not in the table is shown as "#VALUE!".
std::string ErrorText(TErrorCode code) {
    for (const auto& e : kErrors)
        if (e.Code == code) return e.Text;
    return "#VALUE!";
}

// The text for the user, with French booleans and a decimal comma. The evaluator also uses it to
// join and measure values, so a change here alters the results of "&", LEN and CONCATENATE.
// FormulaText has its own spelling, with TRUE, FALSE and a point.
std::string DisplayText(const TValue& v) {
    switch (v.Kind) {
    case TValueKind::Empty: return {};
    case TValueKind::Text: return v.Text;
    case TValueKind::Boolean: return v.Number != 0 ? "VRAI" : "FAUX";
    case TValueKind::Error: return ErrorText(v.ErrorCode());
    case TValueKind::Number: break;
    }
    std::string text = NumberText(v.Number);
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

bool ReadTypedNumber(const std::string& typed, double& value) {
    // Blanks around the text are left out, and so are the blanks that part
    // groups of three digits ("1 234,5", a plain or a no-break space).
    size_t begin = typed.find_first_not_of(' '), end = typed.find_last_not_of(' ');
    if (begin == std::string::npos) return false;
    const std::string trimmed = typed.substr(begin, end - begin + 1);
    auto digit = [&](size_t i) { return i < trimmed.size() && std::isdigit(static_cast<unsigned char>(trimmed[i])); };
    std::string text;
    for (size_t i = 0; i < trimmed.size(); ++i) {
        // The length in bytes of a blank at i: the plain space, or the UTF-8 form of U+00A0 or
        // U+202F, the two no-break spaces.
        size_t blank = trimmed[i] == ' ' ? 1
                     : trimmed.compare(i, 2, "\xC2\xA0") == 0 ? 2
                     : trimmed.compare(i, 3, "\xE2\x80\xAF") == 0 ? 3 : 0;
        if (blank == 0) { text += trimmed[i]; continue; }
        const size_t next = i + blank;
        // A blank must follow a digit and precede exactly three, so "1 234" passes while "1 23"
        // and "1 2345" do not. At i = 0 the index i - 1 wraps to a huge value, for which digit()
        // is false, so a leading no-break space is refused.
        if (!digit(i - 1) || !digit(next) || !digit(next + 1) || !digit(next + 2) || digit(next + 3)) return false;
        i = next - 1;
    }
    size_t pos = 0;
    bool negative = false;
    if (text[pos] == '-' || text[pos] == '+') negative = text[pos++] == '-';
    double v = 0;
    // After one optional sign the number itself must start, which refuses "--3" and a lone "-".
    // `value` is written only on success.
    if (pos >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[pos])) || text[pos] == '.' || text[pos] == ','))
        return false;
    if (!ScanNumber(text, pos, v, true) || pos != text.size()) return false;
    value = negative ? -v : v;
    return true;
}

const TFunctionInfo* FindFunction(uint16_t index) {
    for (const auto& f : kFunctions)
        if (f.Index == index) return &f;
    return nullptr;
}

// Covers the evaluated functions as well as those that can only be displayed. The parser uses
// FindFunction instead, so a typed VLOOKUP is refused while one kept from a file still shows its
// name.
const TFunctionInfo* FindShownFunction(uint16_t index) {
    if (const TFunctionInfo* f = FindFunction(index)) return f;
    for (const auto& f : kShownFunctions)
        if (f.Index == index) return &f;
    return nullptr;
}

const TFunctionInfo* FindFunction(const std::string& upperName) {
    for (const auto& f : kFunctions)
        if (upperName == f.Name) return &f;
    for (const auto& f : kFrenchNames)
        if (upperName == f.Name) return FindFunction(f.Index);
    return nullptr;
}

// Row and Col count from 0, while the text counts rows from 1. With `marks` false the "$" signs
// are left out.
std::string CellName(const TCellRef& ref, bool marks) {
    std::string s;
    if (marks && !ref.ColRel) s += '$';
    s += ColumnName(ref.Col);
    if (marks && !ref.RowRel) s += '$';
    return s + std::to_string(ref.Row + 1);
}

std::string CellName(int row, int col) { return CellName(TCellRef{row, col}, false); }

TFormula ParseFormula(const std::string& text) { return TParser(text).Parse(); }

// Rebuilds the text with a stack of partial texts, each with the level of its outermost operator,
// and adds brackets where the tokens' order needs them but no Paren token gives them: 1 2 Add 3
// Mul becomes "=(1+2)*3". The result uses the names of the function tables, commas between
// arguments and decimal points.
std::string FormulaText(const TFormula& formula) {
    // The code below takes operands off the stack, and uses FindBinary's result, without checking;
    // this test is what allows it.
    if (!WellFormed(formula.Tokens)) return "=#NAME?";
    struct TPart { std::string Text; int Level; };
    std::vector<TPart> stack;
    auto wrap = [](const TPart& p, bool needed) { return needed ? "(" + p.Text + ")" : p.Text; };
    for (const TToken& t : formula.Tokens) {
        switch (t.Kind) {
        case TTokenKind::Number: stack.push_back({NumberText(t.Number), kPrimaryLevel}); break;
        case TTokenKind::Text: {
            std::string q = "\"";
            for (char c : t.Text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
            stack.push_back({q + "\"", kPrimaryLevel});
            break;
        }
        case TTokenKind::Boolean: stack.push_back({t.Number != 0 ? "TRUE" : "FALSE", kPrimaryLevel}); break;
        case TTokenKind::Error: stack.push_back({ErrorText(TErrorCode(uint8_t(t.Number))), kPrimaryLevel}); break;
        case TTokenKind::Missing: stack.push_back({"", kPrimaryLevel}); break;
        case TTokenKind::Ref: stack.push_back({CellName(t.First), kPrimaryLevel}); break;
        case TTokenKind::Area: stack.push_back({CellName(t.First) + ":" + CellName(t.Last), kPrimaryLevel}); break;
        case TTokenKind::RefError:
        case TTokenKind::AreaError: stack.push_back({"#REF!", kPrimaryLevel}); break;
        case TTokenKind::Plus:
        case TTokenKind::Minus: {
            TPart a = std::move(stack.back());
            stack.back() = {(t.Kind == TTokenKind::Minus ? "-" : "+") + wrap(a, a.Level < kUnaryLevel), kUnaryLevel};
            break;
        }
        case TTokenKind::Percent: {
            TPart a = std::move(stack.back());
            stack.back() = {wrap(a, a.Level < kPostfixLevel) + "%", kPostfixLevel};
            break;
        }
        case TTokenKind::Paren: stack.back() = {"(" + stack.back().Text + ")", kPrimaryLevel}; break;
        case TTokenKind::Function: {
            const TFunctionInfo* f = FindShownFunction(t.Function);
            std::string args;
            size_t first = stack.size() - t.Args;
            for (size_t i = first; i < stack.size(); ++i) args += (i > first ? "," : "") + stack[i].Text;
            stack.resize(first);
            // A function in neither table is shown by its number, such as _F200, so the formula
            // still has a readable text.
            stack.push_back({(f ? std::string(f->Name) : "_F" + std::to_string(t.Function)) + "(" + args + ")",
                             kPrimaryLevel});
            break;
        }
        default: {
            const TBinary* b = FindBinary(t.Kind);
            TPart rhs = std::move(stack.back());
            stack.pop_back();
            TPart lhs = std::move(stack.back());
            // An equal level needs brackets only on the right, because operators group to the
            // left: 5 3 1 Sub Sub must read "5-(3-1)", while 5 3 Sub 1 Sub is plain "5-3-1".
            stack.back() = {wrap(lhs, lhs.Level < b->Level) + b->Text + wrap(rhs, rhs.Level <= b->Level), b->Level};
        }
        }
    }
    return "=" + stack.back().Text;
}

// Follows only the depth of the stack: an operand adds one, a sign or bracket needs one, a
// function swaps its arguments for one result, and a two-operand operator swaps two for one.
// Exactly one value must remain.
bool WellFormed(const std::vector<TToken>& tokens) {
    if (tokens.empty() || tokens.size() > kMaxFormulaTokens) return false;
    size_t depth = 0;
    for (const TToken& t : tokens) {
        switch (t.Kind) {
        case TTokenKind::Number: case TTokenKind::Text: case TTokenKind::Boolean: case TTokenKind::Error:
        case TTokenKind::Missing: case TTokenKind::Ref: case TTokenKind::Area: case TTokenKind::RefError:
        case TTokenKind::AreaError:
            ++depth;
            break;
        case TTokenKind::Plus: case TTokenKind::Minus: case TTokenKind::Percent: case TTokenKind::Paren:
            if (depth < 1) return false;
            break;
        case TTokenKind::Function: {
            const TFunctionInfo* f = FindShownFunction(t.Function);
            // The argument count is checked only for functions in the tables; for others the stack
            // depth is the sole limit.
            if (f && (t.Args < f->MinArgs || t.Args > f->MaxArgs)) return false;
            if (depth < t.Args) return false;
            depth = depth - t.Args + 1;
            break;
        }
        default:
            if (!FindBinary(t.Kind) || depth < 2) return false;
            --depth;
        }
    }
    return depth == 1;
}

namespace {

int& Coord(TCellRef& r, bool rows) { return rows ? r.Row : r.Col; }

}  // namespace

// A positive `count` inserts that many rows or columns before index `at`; a negative one deletes
// that many starting at `at`. References marked with "$" move as well, since the cells themselves
// have moved. Returns whether any token changed.
bool ShiftReferences(TFormula& formula, bool rows, int at, int count) {
    const int limit = rows ? 65536 : 256;
    bool changed = false;
    for (TToken& t : formula.Tokens) {
        if (t.Kind == TTokenKind::Ref) {
            int& v = Coord(t.First, rows);
            int old = v;
            if (count > 0 && v >= at) v += count;
            else if (count < 0 && v >= at) {
                // With at = 5 and count = -2, rows 5 and 6 go: a reference to either becomes an
                // error, and one to row 7 moves to row 5.
                if (v < at - count) { t.Kind = TTokenKind::RefError; changed = true; continue; }
                v += count;
            }
            // An insertion pushed the cell off the sheet. The old coordinate is put back, so the
            // error token never holds one out of range.
            if (v >= limit) { t.Kind = TTokenKind::RefError; v = old; }
            changed |= v != old || t.Kind == TTokenKind::RefError;
        } else if (t.Kind == TTokenKind::Area) {
            int& a = Coord(t.First, rows);
            int& b = Coord(t.Last, rows);
            int oa = a, ob = b;
            if (count > 0) {
                if (a >= at) a += count;
                // The end of an area is held at the last row or column instead of failing, so
                // A1:A65536 stays as it is when a row is inserted inside it. Only an area whose
                // start leaves the sheet becomes an error.
                if (b >= at) b = std::min(b + count, limit - 1);
                if (a >= limit) { t.Kind = TTokenKind::AreaError; a = oa; b = ob; }
            } else {
                int d0 = at, d1 = at - count - 1;
                // The deleted span is d0..d1. A start inside it moves to d0, the first cell after
                // the gap, and an end inside it to d0 - 1. Deleting rows 2 to 4 turns 1..3 into
                // 1..1 and 3..6 into 2..3, while 2..4 gives 2..1, an empty area, hence the error.
                int na = a < d0 ? a : a > d1 ? a + count : d0;
                int nb = b < d0 ? b : b > d1 ? b + count : d0 - 1;
                if (nb < na) t.Kind = TTokenKind::AreaError;
                else a = na, b = nb;
            }
            changed |= a != oa || b != ob || t.Kind == TTokenKind::AreaError;
        }
    }
    return changed;
}

}  // namespace vesora::sheet

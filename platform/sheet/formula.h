// Cell values and formulas. A formula is held as the file stores it: a
// postfix list of tokens (operands pushed, operators and functions applied
// to the values on top), so it evaluates with a plain stack and is written
// back without translation. References keep their absolute row and column
// with a relative/absolute mark per coordinate, as typed with or without "$".
//
// A formula read from a file with a token or a function we do not evaluate
// keeps its original bytes in `Raw` and its cached value in the cell; it is
// shown with that value and written back byte for byte.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesora::sheet {

enum class TValueKind : uint8_t { Empty, Number, Text, Boolean, Error };

// Error codes as stored in a file.
enum class TErrorCode : uint8_t {
    Null = 0x00, Div0 = 0x07, Value = 0x0F, Ref = 0x17, Name = 0x1D, Num = 0x24, NA = 0x2A
};

struct TValue {
    TValueKind Kind = TValueKind::Empty;
    double Number = 0;  // also 0/1 for a boolean and the code for an error
    std::string Text;   // UTF-8

    static TValue Of(double n) { return {TValueKind::Number, n, {}}; }
    static TValue Of(std::string s) { return {TValueKind::Text, 0, std::move(s)}; }
    static TValue Bool(bool b) { return {TValueKind::Boolean, b ? 1.0 : 0.0, {}}; }
    static TValue Error(TErrorCode e) { return {TValueKind::Error, double(uint8_t(e)), {}}; }
    TErrorCode ErrorCode() const { return TErrorCode(uint8_t(Number)); }
    bool operator==(const TValue&) const = default;
};

// "#DIV/0!" and the like; an unknown code gives "#VALUE!".
std::string ErrorText(TErrorCode code);
// The text a cell shows for a value: numbers in the shortest exact form,
// with the decimal comma ("49,5"), whatever the process locale.
std::string DisplayText(const TValue& value);
// Reads a number as a user types it into a cell: "30,5" or "30.5", a sign,
// an exponent, blanks parting groups of three digits ("1 234,5"). False
// (value unchanged) for any other text.
bool ReadTypedNumber(const std::string& text, double& value);

enum class TTokenKind : uint8_t {
    Number, Text, Boolean, Error, Missing,
    Ref, Area, RefError, AreaError,
    Add, Sub, Mul, Div, Power, Concat, Lt, Le, Eq, Ge, Gt, Ne,
    Plus, Minus, Percent, Paren,
    Function,
};

struct TCellRef {
    int Row = 0, Col = 0;
    bool RowRel = true, ColRel = true;
    bool operator==(const TCellRef&) const = default;
};

struct TToken {
    TTokenKind Kind = TTokenKind::Number;
    double Number = 0;          // Number, Boolean (0/1), Error (code)
    std::string Text;           // Text
    TCellRef First, Last;       // Ref uses First; Area both
    uint16_t Function = 0;      // the file's function number
    uint8_t Args = 0;           // arguments taken by a Function
    bool operator==(const TToken&) const = default;
};

struct TFormula {
    std::vector<TToken> Tokens;
    std::vector<uint8_t> Raw;  // not empty: kept from the file, not evaluated
    bool Evaluable() const { return Raw.empty() && !Tokens.empty(); }
};

// A formula text the user typed that cannot be read; the message is French.
class TFormulaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Nesting allowed in a typed formula and in a token list.
inline constexpr int kMaxFormulaDepth = 100;
inline constexpr size_t kMaxFormulaTokens = 4096;

// Reads "=SUM(A1:B$2)*2" (the leading "=" optional; "," or ";" between
// arguments) and its French writing, "=SOMME(A1;B$2)*2,5": the functions
// evaluated here are also known by their French names, and a comma between
// digits is a decimal comma where it cannot part arguments (outside any
// function call, or anywhere once the formula parts arguments with ";").
// Throws TFormulaError.
TFormula ParseFormula(const std::string& text);
// "=..." for a formula, as the file format's readers name its functions and
// write its numbers ("=SUM(A1:A3)*1.5"); tokens we cannot show give "=#NAME?".
std::string FormulaText(const TFormula& formula);

// "A1", "$C$5"; column letters A..IV.
std::string CellName(const TCellRef& ref, bool marks = true);
std::string CellName(int row, int col);

// Function table: the file's number, its name, its arguments.
struct TFunctionInfo {
    uint16_t Index;
    const char* Name;
    uint8_t MinArgs, MaxArgs;
    bool Fixed;  // a fixed count is stored without the count
};
const TFunctionInfo* FindFunction(uint16_t index);
const TFunctionInfo* FindFunction(const std::string& upperName);
// Also the functions a file may hold that we show by name but neither
// evaluate nor accept in a typed formula (CHOOSE, VLOOKUP...).
const TFunctionInfo* FindShownFunction(uint16_t index);

// Checks that a token list is a well-formed postfix expression leaving one
// value (every operator finds its operands); false for anything else.
bool WellFormed(const std::vector<TToken>& tokens);

// Moves references of a formula after rows (or columns) of its sheet were
// inserted at `at` (count > 0) or deleted (count < 0): references at or after
// `at` move, areas grow or shrink, a reference into deleted cells becomes
// #REF!. Returns true when a token changed.
bool ShiftReferences(TFormula& formula, bool rows, int at, int count);

}  // namespace vesora::sheet

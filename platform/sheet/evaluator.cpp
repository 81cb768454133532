// The stack machine over a formula's tokens, the functions, and the order
// of recalculation.
#include "platform/sheet/evaluator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unordered_map>

#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora::sheet {

namespace {

// An operand on the stack. When IsRange is set, Value stays empty and First..Last (equal for a
// single cell) name the cells. Keeping the reference unread lets SUM skip texts that come from
// cells while converting the same text given directly.
struct TItem {
    TValue Value;
    bool IsRange = false;  // a reference (one cell or an area) given to a function
    TCellRef First, Last;
};

TValue Err(TErrorCode e) { return TValue::Error(e); }

// Evaluates token lists in postfix order against one sheet. It holds a reference to that sheet, so
// the book must outlive the machine. One machine can run many formulas, since the stack is emptied
// at the start of each Run.
class TMachine {
public:
    TMachine(const TWorkbook& book, int sheet) : sheet_(book.Sheet(sheet)), date1904_(book.Date1904) {}

    TValue Run(const std::vector<TToken>& tokens) {
        stack_.clear();
        // Step and Function pop without checking the stack, so this test must come first: it
        // proves that every operator finds its operands and that one item is left at the end.
        if (!WellFormed(tokens)) return Err(TErrorCode::Name);
        for (const TToken& t : tokens) Step(t);
        if (stack_.size() != 1) return Err(TErrorCode::Value);
        TItem& r = stack_.back();
        if (r.IsRange) {
            // A bare reference is read only here: "=A1" gives the cell's value, or 0 when the cell
            // is empty, while "=A1:A3" has no single value and gives #VALUE!.
            if (r.First == r.Last) {
                TValue v = CellValue(r.First.Row, r.First.Col);
                return v.Kind == TValueKind::Empty ? TValue::Of(0.0) : v;
            }
            return Err(TErrorCode::Value);
        }
        return r.Value.Kind == TValueKind::Empty ? TValue::Of(0.0) : r.Value;
    }

private:
    TValue CellValue(int row, int col) const {
        const TCell* c = sheet_.Find(row, col);
        return c ? c->Value : TValue{};
    }

    // The value of an item where one value is expected.
    TValue Scalar(const TItem& item) const {
        if (!item.IsRange) return item.Value;
        if (item.First == item.Last) return CellValue(item.First.Row, item.First.Col);
        return Err(TErrorCode::Value);
    }

    // Sets `out` when it returns true and `error` when it returns false; the other one is left
    // alone. An error value is passed on unchanged, so #N/A in a cell stays #N/A through
    // arithmetic instead of becoming #VALUE!.
    static bool ToNumber(const TValue& v, double& out, TValue& error) {
        switch (v.Kind) {
        case TValueKind::Empty: out = 0; return true;
        case TValueKind::Number: case TValueKind::Boolean: out = v.Number; return true;
        case TValueKind::Error: error = v; return false;
        case TValueKind::Text:
            // A text that reads as a typed number ("3", "30,5") counts as one.
            if (ReadTypedNumber(v.Text, out)) return true;
            error = Err(TErrorCode::Value);
            return false;
        }
        return false;
    }

    void Push(TValue v) { stack_.push_back({std::move(v)}); }
    TItem Pop() { TItem i = std::move(stack_.back()); stack_.pop_back(); return i; }

    void Step(const TToken& t) {
        switch (t.Kind) {
        case TTokenKind::Number: return Push(TValue::Of(t.Number));
        case TTokenKind::Text: return Push(TValue::Of(t.Text));
        case TTokenKind::Boolean: return Push(TValue::Bool(t.Number != 0));
        // An error token carries its code in the Number field, as the parser stored it, hence the
        // two casts.
        case TTokenKind::Error: return Push(Err(TErrorCode(uint8_t(t.Number))));
        // An argument left out becomes an empty value: IF(A1,,2) with A1 true picks it, and Run
        // then turns it into 0.
        case TTokenKind::Missing: return Push(TValue{});
        case TTokenKind::RefError: case TTokenKind::AreaError: return Push(Err(TErrorCode::Ref));
        case TTokenKind::Ref: stack_.push_back({{}, true, t.First, t.First}); return;
        case TTokenKind::Area: stack_.push_back({{}, true, t.First, t.Last}); return;
        case TTokenKind::Paren: return;
        // The one-operand operators replace the top of the stack. Plus converts as well, so +"3"
        // gives the number 3 and +"abc" gives #VALUE!.
        case TTokenKind::Plus: case TTokenKind::Minus: case TTokenKind::Percent: {
            TValue v = Scalar(Pop()), e;
            double n;
            if (!ToNumber(v, n, e)) return Push(e);
            return Push(TValue::Of(t.Kind == TTokenKind::Minus ? -n : t.Kind == TTokenKind::Percent ? n / 100 : n));
        }
        case TTokenKind::Function: return Function(t);
        default: break;
        }
        // The right operand was pushed last and so comes off first; swapping these two would turn
        // 5-3 into 3-5.
        TValue b = Scalar(Pop()), a = Scalar(Pop());
        switch (t.Kind) {
        case TTokenKind::Concat:
            if (a.Kind == TValueKind::Error) return Push(a);
            if (b.Kind == TValueKind::Error) return Push(b);
            return Push(TValue::Of(DisplayText(a) + DisplayText(b)));
        case TTokenKind::Lt: case TTokenKind::Le: case TTokenKind::Eq:
        case TTokenKind::Ge: case TTokenKind::Gt: case TTokenKind::Ne: {
            if (a.Kind == TValueKind::Error) return Push(a);
            if (b.Kind == TValueKind::Error) return Push(b);
            int c = Compare(a, b);
            bool r = t.Kind == TTokenKind::Lt ? c < 0 : t.Kind == TTokenKind::Le ? c <= 0
                   : t.Kind == TTokenKind::Eq ? c == 0 : t.Kind == TTokenKind::Ge ? c >= 0
                   : t.Kind == TTokenKind::Gt ? c > 0 : c != 0;
            return Push(TValue::Bool(r));
        }
        default: break;
        }
        double x, y;
        TValue e;
        // The left operand is converted first, and its error wins when both sides fail.
        if (!ToNumber(a, x, e) || !ToNumber(b, y, e)) return Push(e);
        double r = 0;
        switch (t.Kind) {
        case TTokenKind::Add: r = x + y; break;
        case TTokenKind::Sub: r = x - y; break;
        case TTokenKind::Mul: r = x * y; break;
        case TTokenKind::Div:
            // Tested before dividing, because an infinite quotient would otherwise reach the
            // isfinite check below and be reported as #NUM! instead of #DIV/0!.
            if (y == 0) return Push(Err(TErrorCode::Div0));
            r = x / y;
            break;
        case TTokenKind::Power:
            // std::pow(0, 0) returns 1, so this case needs its own test. Other impossible powers,
            // such as (-8)^0.5 or 0^-1, come out as NaN or infinity and become #NUM! in the last
            // line.
            if (x == 0 && y == 0) return Push(Err(TErrorCode::Num));
            r = std::pow(x, y);
            break;
        default: return Push(Err(TErrorCode::Value));
        }
        Push(std::isfinite(r) ? TValue::Of(r) : Err(TErrorCode::Num));
    }

    // Numbers sort before texts, texts before booleans; an empty cell is
    // 0 or "" to match the other side; texts ignore case.
    static int Compare(TValue a, TValue b) {
        // Works on the copies Compare received by value. Two empty sides both become 0 and so
        // compare equal: `a` is filled first, and `b` then follows its new kind.
        auto fillEmpty = [](TValue& v, const TValue& other) {
            if (v.Kind != TValueKind::Empty) return;
            v = other.Kind == TValueKind::Text ? TValue::Of(std::string())
              : other.Kind == TValueKind::Boolean ? TValue::Bool(false) : TValue::Of(0.0);
        };
        fillEmpty(a, b);
        fillEmpty(b, a);
        // Whatever is neither number nor text ranks 2, errors included, so the caller must return
        // errors before it compares.
        auto rank = [](const TValue& v) { return v.Kind == TValueKind::Number ? 0 : v.Kind == TValueKind::Text ? 1 : 2; };
        if (rank(a) != rank(b)) return rank(a) < rank(b) ? -1 : 1;
        if (a.Kind == TValueKind::Text) {
            const int order = AnsiCompareText(a.Text, b.Text);
            return order < 0 ? -1 : order > 0 ? 1 : 0;
        }
        return a.Number < b.Number ? -1 : a.Number > b.Number ? 1 : 0;
    }

    // Calls f(value, fromReference) for each value of the arguments: every
    // cell of a reference, or the argument's own value.
    template <class F> void EachValue(const std::vector<TItem>& args, F&& f) const {
        for (const TItem& a : args) {
            if (!a.IsRange) { f(a.Value, false); continue; }
            // Clamping to the sheet's row count, and to each row's column count below, keeps
            // SUM(A1:A65536) from probing rows past the sheet's end. Cells that Find does not
            // return are skipped without a call to f.
            int lastRow = std::min(a.Last.Row, sheet_.RowCount() - 1);
            for (int r = a.First.Row; r <= lastRow; ++r) {
                int lastCol = std::min(a.Last.Col, sheet_.ColumnCount(r) - 1);
                for (int c = a.First.Col; c <= lastCol; ++c)
                    if (const TCell* cell = sheet_.Find(r, c)) f(cell->Value, true);
            }
        }
    }

    // SUM, AVERAGE, MIN, MAX, PRODUCT, COUNT, COUNTA.
    TValue Aggregate(uint16_t fn, const std::vector<TItem>& args) const {
        // One pass gathers what all seven functions need, and the switches below pick the result.
        // Texts and booleans in referenced cells are ignored, while those given directly are
        // converted: SUM("3",TRUE) is 4, but SUM(A1) with the text "3" in A1 is 0.
        double sum = 0, product = 1, lo = INFINITY, hi = -INFINITY;
        long count = 0, nonEmpty = 0;
        TValue error;
        bool failed = false;
        EachValue(args, [&](const TValue& v, bool fromRef) {
            if (v.Kind != TValueKind::Empty) ++nonEmpty;
            double n;
            if (v.Kind == TValueKind::Number) n = v.Number;
            else if (v.Kind == TValueKind::Error) {
                if (!failed) error = v, failed = true;
                return;
            } else if (fromRef || v.Kind == TValueKind::Empty) return;
            else if (fn == 0) {  // COUNT counts what converts, and never fails
                TValue e;
                if (ToNumber(v, n, e)) ++count;
                return;
            } else {
                TValue e;
                if (!ToNumber(v, n, e)) {
                    if (!failed) error = e, failed = true;
                    return;
                }
            }
            ++count, sum += n, product *= n, lo = std::min(lo, n), hi = std::max(hi, n);
        });
        // COUNT and COUNTA answer before `failed` is looked at, so an error among the values does
        // not spoil the count; COUNTA even counts it as a value.
        switch (fn) {
        case 0: return TValue::Of(double(count));
        case 169: return TValue::Of(double(nonEmpty));
        default: break;
        }
        if (failed) return error;
        switch (fn) {
        case 4: return TValue::Of(sum);
        // With no number at all AVERAGE would divide by zero; MIN and MAX below return 0 so that
        // their infinite starting values never show.
        case 5: return count ? TValue::Of(sum / count) : Err(TErrorCode::Div0);
        case 6: return TValue::Of(count ? lo : 0);
        case 7: return TValue::Of(count ? hi : 0);
        default: return TValue::Of(count ? product : 0);
        }
    }

    // Shared by AND and OR: `result` starts at the neutral value, true for AND and false for OR.
    // Empty values and texts in referenced cells are passed over; if nothing else remains the
    // answer is #VALUE!. The first error met is the one returned.
    TValue Logical(bool isAnd, const std::vector<TItem>& args) const {
        bool any = false, result = isAnd;
        TValue error;
        bool failed = false;
        EachValue(args, [&](const TValue& v, bool fromRef) {
            if (failed) return;
            if (v.Kind == TValueKind::Error) { error = v, failed = true; return; }
            if (v.Kind == TValueKind::Empty || (v.Kind == TValueKind::Text && fromRef)) return;
            double n;
            TValue e;
            if (!ToNumber(v, n, e)) { error = e, failed = true; return; }
            any = true;
            result = isAnd ? (result && n != 0) : (result || n != 0);
        });
        if (failed) return error;
        return any ? TValue::Bool(result) : Err(TErrorCode::Value);
    }

    double Today(bool withTime) const {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // Days from 1899-12-30, the serial date's day zero.
        std::tm base{};
        base.tm_year = -1, base.tm_mon = 11, base.tm_mday = 30, base.tm_hour = 12;
        // The local calendar date is passed to timegm as if it were UTC, at noon like the base, so
        // the difference is whole days and daylight saving changes cannot shift it. 1 January 1970
        // gives 25569.
        std::tm day = local;
        day.tm_hour = 12, day.tm_min = 0, day.tm_sec = 0, day.tm_isdst = -1;
        double days = std::round(std::difftime(timegm(&day), timegm(&base)) / 86400.0);
        if (withTime) days += (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
        return date1904_ ? days - kDays1904 : days;
    }

    void Function(const TToken& t) {
        // The arguments are the top t.Args items, already in written order. All of them have been
        // computed by now, IF's two branches included; an error in the branch not chosen is simply
        // dropped.
        std::vector<TItem> args(stack_.end() - t.Args, stack_.end());
        stack_.resize(stack_.size() - t.Args);
        auto num = [&](size_t i, double& n, TValue& e) { return ToNumber(Scalar(args[i]), n, e); };
        double x = 0, y = 0;
        TValue e;
        // The case numbers are the Index values of kFunctions in formula.cpp. A function added to
        // that table needs a case here too, or it falls through to the numeric part and ends as
        // #NAME?.
        switch (t.Function) {
        case 0: case 4: case 5: case 6: case 7: case 169: case 183: return Push(Aggregate(t.Function, args));
        case 36: case 37: return Push(Logical(t.Function == 36, args));
        case 1: {
            TValue c = Scalar(args[0]);
            if (c.Kind == TValueKind::Error) return Push(c);
            if (!ToNumber(c, x, e)) return Push(e);
            if (x != 0) return Push(Scalar(args[1]));
            return Push(args.size() > 2 ? Scalar(args[2]) : TValue::Bool(false));
        }
        case 2: return Push(TValue::Bool(Scalar(args[0]) == Err(TErrorCode::NA)));
        case 3: return Push(TValue::Bool(Scalar(args[0]).Kind == TValueKind::Error));
        case 10: return Push(Err(TErrorCode::NA));
        case 19: return Push(TValue::Of(M_PI));
        case 74: return Push(TValue::Of(Today(true)));
        case 221: return Push(TValue::Of(Today(false)));
        case 32: case 112: case 113: case 336: {
            // LEN, LOWER and UPPER take one argument, so the joining loop serves them as well as
            // CONCATENATE. Numbers are measured as displayed: LEN(1.5) sees "1,5" and gives 3.
            std::string s;
            for (const TItem& a : args) {
                TValue v = Scalar(a);
                if (v.Kind == TValueKind::Error) return Push(v);
                s += DisplayText(v);
            }
            // Characters, not bytes: "é" is one character and has a capital.
            switch (t.Function) {
            case 32: return Push(TValue::Of(double(Utf8Length(s))));
            case 112: return Push(TValue::Of(AnsiLowerCase(s)));
            case 113: return Push(TValue::Of(AnsiUpperCase(s)));
            default: return Push(TValue::Of(s));
            }
        }
        default: break;
        }
        // The numeric functions.
        if (!num(0, x, e)) return Push(e);
        if (args.size() > 1 && !num(1, y, e)) return Push(e);
        switch (t.Function) {
        case 20: return Push(x < 0 ? Err(TErrorCode::Num) : TValue::Of(std::sqrt(x)));
        case 24: return Push(TValue::Of(std::fabs(x)));
        case 25: return Push(TValue::Of(std::floor(x)));
        case 38: return Push(TValue::Bool(x == 0));
        case 27: {
            double digits = std::trunc(y);
            // A double holds about 15 significant digits, so rounding further right returns x as
            // it is, and rounding further left than 15 places gives 0.
            if (std::fabs(digits) > 15) return Push(TValue::Of(digits > 0 ? x : 0.0));
            // Rounds the decimal the user sees: 2.345 is stored just below
            // itself, yet rounds to 2.35.
            double scale = std::pow(10.0, digits);
            char shown[40];
            // Printing 15 significant digits drops the noise of the multiplication: 2.345 * 100
            // prints as 234.5 whatever its last bits are, std::round makes it 235, and the
            // division gives 2.35. Halves go away from zero, so -2.5 rounds to -3.
            std::snprintf(shown, sizeof shown, "%.15g", x * scale);
            return Push(TValue::Of(std::round(std::strtod(shown, nullptr)) / scale));
        }
        case 39:
            if (y == 0) return Push(Err(TErrorCode::Div0));
            // The floor gives the result the sign of the divisor: MOD(-3,2) is -3 - 2 * -2 = 1,
            // where std::fmod would give -1.
            return Push(TValue::Of(x - y * std::floor(x / y)));
        default: return Push(Err(TErrorCode::Name));
        }
    }

    const TSheet& sheet_;
    const bool date1904_;
    std::vector<TItem> stack_;
};

// Packs a cell into one integer, the column in the low 16 bits. RecalculateSheet unpacks it with
// >> 16 and & 0xFFFF, so the two must change together.
uint64_t Key(int row, int col) { return (uint64_t(uint32_t(row)) << 16) | uint32_t(col); }

// Recalculates one sheet: an iterative depth-first walk over the formulas.
void RecalculateSheet(TWorkbook& book, int sheetIndex) {
    TSheet& sheet = book.Sheet(sheetIndex);
    enum class TState : uint8_t { Pending, Active, Done, Circular };
    std::unordered_map<uint64_t, TState> state;
    // Only formulas evaluated here get a state. Constants and kept formulas are absent from the
    // map, so the walk treats them as settled values.
    sheet.ForEach([&](int r, int c, const TCell& cell) {
        if (cell.Formula && cell.Formula->Evaluable()) state.emplace(Key(r, c), TState::Pending);
    });
    // One cell on the current path: Needs lists the formula cells it reads that were not finished
    // when it was entered, and Next is the first of them not yet looked at.
    struct TFrame { int Row, Col; std::vector<std::pair<int, int>> Needs; size_t Next = 0; };
    std::vector<TFrame> path;
    TMachine machine(book, sheetIndex);

    auto enter = [&](int row, int col) {
        TFrame f{row, col, {}};
        const TFormula& formula = *sheet.Find(row, col)->Formula;
        for (const TToken& t : formula.Tokens) {
            if (t.Kind != TTokenKind::Ref && t.Kind != TTokenKind::Area) continue;
            TCellRef last = t.Kind == TTokenKind::Ref ? t.First : t.Last;
            int lastRow = std::min(last.Row, sheet.RowCount() - 1);
            for (int r = t.First.Row; r <= lastRow; ++r) {
                int lastCol = std::min(last.Col, sheet.ColumnCount(r) - 1);
                for (int c = t.First.Col; c <= lastCol; ++c) {
                    auto it = state.find(Key(r, c));
                    if (it != state.end() && it->second != TState::Done) f.Needs.emplace_back(r, c);
                }
            }
        }
        // Set after the references are gathered, so a cell that reads itself lists itself among
        // its Needs, is then found Active, and is reported as a loop of one.
        state[Key(row, col)] = TState::Active;
        path.push_back(std::move(f));
    };

    // The walk reads and writes states while this loop iterates over the map. That holds only
    // because each state[...] below uses a key already present; inserting one could rehash the map
    // and invalidate the iteration.
    for (auto& [key, st] : state) {
        if (st != TState::Pending) continue;
        enter(int(key >> 16), int(key & 0xFFFF));
        while (!path.empty()) {
            TFrame& top = path.back();
            if (top.Next < top.Needs.size()) {
                // The pair is copied and Next advanced before enter runs, because its push_back
                // may move the frames and leave `top` dangling. `top` is fetched again on the next
                // turn.
                auto [r, c] = top.Needs[top.Next++];
                TState& s = state[Key(r, c)];
                if (s == TState::Pending) enter(r, c);
                else if (s == TState::Active) {
                    // A loop: every cell on the path from (r, c) up is part of it.
                    for (auto it = path.rbegin(); it != path.rend(); ++it) {
                        // With A1 reading B1, B1 reading C1 and C1 reading A1, this marks C1, B1
                        // and A1 and stops. Cells earlier on the path only lead into the loop:
                        // they stay Active, are computed later and read the #REF!.
                        state[Key(it->Row, it->Col)] = TState::Circular;
                        if (it->Row == r && it->Col == c) break;
                    }
                }
                continue;
            }
            TState& s = state[Key(top.Row, top.Col)];
            TCell& cell = sheet.At(top.Row, top.Col);
            // Reached once all the Needs have been looked at. A circular cell is given its error
            // without running its formula.
            cell.Value = s == TState::Circular ? TValue::Error(TErrorCode::Ref) : machine.Run(cell.Formula->Tokens);
            s = TState::Done;
            path.pop_back();
        }
    }
}

}  // namespace

// Computes this one formula without refreshing the cells it reads, so their values must already be
// up to date.
TValue Evaluate(const TWorkbook& book, int sheet, const TFormula& formula) {
    if (!formula.Evaluable()) return TValue::Error(TErrorCode::Name);
    return TMachine(book, sheet).Run(formula.Tokens);
}

void Recalculate(TWorkbook& book) {
    // The sheets can be done in any order, because a formula reads only cells of its own sheet.
    for (int s = 0; s < book.SheetCount(); ++s) RecalculateSheet(book, s);
}

}  // namespace vesora::sheet

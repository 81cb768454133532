// The calculator's state machine.
#include <cmath>

#include "controls/calculator_engine.h"
#include "controls/number_format.h"

namespace vesora {

namespace {

// Runs a calculator as a state machine whose visible state is a set of text panels. Typed input
// builds the display; an operation moves it into the first operand, and a further operation or
// equals computes the result. Some panels also steer the logic: a filled new-operation panel means
// that the display holds a result, not a fresh operand. Flags set by one key tell the next entry
// whether to replace the display, rebuild the operand panels or clear them. Most calculating steps
// go through Run, which turns a thrown Fault into a message and a reset.
const char* const kEmptyMemoryHint = "Vide|La mémoire n'a pas de valeur assignée";
const char* const kEmptyConstantHint = "Vide|La constante n'a pas de valeur assignée";
const char* const kDivisionByZero = "Division par zéro";
const char* const kOverflow = "Dépassement de capacité";
const char* const kInvalidOperation = "Opération non valide";

double Inverse(double x) { return 1 / x; }
double Root(double x) { return std::sqrt(x); }

// Drops the last character of a UTF-8 text.
void DropLastCharacter(std::string& text) {
    // UTF-8 continuation bytes have the top bits 10, so bytes are removed until one without that
    // pattern has gone. For "é" (C3 A9), A9 is removed and the loop goes on, then C3 is removed
    // and it stops.
    while (!text.empty()) {
        const unsigned char last = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((last & 0xC0) != 0x80) break;
    }
}

}  // namespace

CalculatorEngine::CalculatorEngine(std::string decimalSeparator) : separator_(std::move(decimalSeparator)) {
    panels_.MemoriaHint = kEmptyMemoryHint;
    panels_.ConstanteHint = kEmptyConstantHint;
}

// Runs one key's work and catches only Fault; any other exception passes through. A step may have
// changed some panels before it threw, so the whole calculation is cleared rather than resumed.
// OnError is called before the reset and still finds the panels as the fault left them.
template <typename Step>
void CalculatorEngine::Run(Step&& step) {
    try {
        step();
    } catch (const Fault& fault) {
        if (OnError) OnError(fault.message);
        ResetAfterFault();
    }
}

std::string CalculatorEngine::Format(double value) const { return FormatGeneral(value, separator_); }

// Reads a panel back with the same separator that Format writes. It throws Fault on unreadable
// text, so it must be called inside Run.
double CalculatorEngine::Value(const std::string& text) const {
    const auto value = ParseNumber(text, separator_);
    if (!value) throw Fault{"Le numéro \"" + text + "\" n'est pas correct"};
    return *value;
}

// NaN is tested first because it is not finite either and would otherwise be reported as an
// overflow. The square root of -1 gives the invalid operation message, 1e308 times 10 the overflow
// one.
double CalculatorEngine::Checked(double value) {
    if (std::isnan(value)) throw Fault{kInvalidOperation};
    if (!std::isfinite(value)) throw Fault{kOverflow};
    return value;
}

// An unknown operation gives a space, not an empty text, and so still counts as filled where the
// panels are tested with empty().
std::string CalculatorEngine::Sign(int operation) {
    switch (operation) {
        case kAdd: return "+";
        case kSubtract: return "–";
        case kMultiply: return "x";
        case kDivide: return "/";
        case kPercent: return "%";
        default: return " ";
    }
}

// The button is off only when all four currency texts are empty; one filled text is enough to turn
// it on. The conversion factor plays no part here.
CurrencyButtonLook CalculatorEngine::OwnCurrencyButton() const {
    const UtilSistema::trInfoCalculadora& c = currency_;
    if (c.OwnCurrencySymbol.empty() && c.ForeignCurrencySymbol.empty() && c.OwnCurrencyName.empty() &&
        c.ForeignCurrencyName.empty()) {
        return {"", "Convertir à monnaie locale", false};
    }
    return {c.OwnCurrencySymbol, "Convertir à " + c.OwnCurrencyName, true};
}

CurrencyButtonLook CalculatorEngine::ForeignCurrencyButton() const {
    const UtilSistema::trInfoCalculadora& c = currency_;
    if (c.OwnCurrencySymbol.empty() && c.ForeignCurrencySymbol.empty() && c.OwnCurrencyName.empty() &&
        c.ForeignCurrencyName.empty()) {
        return {"", "Convertir à monnaie étrangère", false};
    }
    return {c.ForeignCurrencySymbol, "Convertir à " + c.ForeignCurrencyName, true};
}

// Zero is shown as an empty display, which GetValue reads back as 0. Only the display changes: a
// pending operation and the entry flags stay as they are.
void CalculatorEngine::SetValue(double value) { panels_.PnlDisplay = value != 0 ? Format(value) : ""; }

// Unreadable text gives 0 instead of a Fault, so this can be called outside Run.
double CalculatorEngine::GetValue() const {
    if (panels_.PnlDisplay.empty()) return 0;
    return ParseNumber(panels_.PnlDisplay, separator_).value_or(0);
}

// Typed digits, the separator, recalled registers and pasted text all enter here. Panels left by
// the previous step are settled first, then the text replaces or extends the display.
void CalculatorEngine::EnterText(const std::string& text) {
    CalculatorPanels& p = panels_;
    // This must come before the operationChosen_ block. After 2 + 3 = followed by +, both flags
    // are set when the next digit arrives: the old panels are cleared here, then "5" and "+" are
    // written again below. In the other order they would be lost.
    if (clearTrail_) {
        p.PnlOperando1.clear();
        p.PnlOperando2.clear();
        p.PnlOperacion.clear();
        p.PnlOperacionNueva.clear();
        clearTrail_ = false;
    }
    // The first digit of the next operand turns a finished step into the start of a new one. After
    // 2 + 3 x the panels still show the old sum; typing 4 changes them to 5 x, with 4 in the
    // display.
    if (operationChosen_) {
        p.PnlOperando1 = Format(first_);
        p.PnlOperando2.clear();
        p.PnlOperacion = Sign(pending_);
        p.PnlOperacionNueva.clear();
        operationChosen_ = false;
    }
    if (text == ".") {
        // An emptied display takes the separator as a new number would, so
        // that the display never holds a separator without a digit.
        if (newNumber_ || p.PnlDisplay.empty()) {
            p.PnlDisplay = "0" + separator_;
            newNumber_ = false;
        } else if (p.PnlDisplay.find(separator_) == std::string::npos &&
                   CharacterCount(p.PnlDisplay) < kMaxTyped) {
            p.PnlDisplay += separator_;
            newNumber_ = false;
        }
    } else if (newNumber_) {
        // A new number is taken whole, without the kMaxTyped limit, so long recalled or pasted
        // values are not cut. The limit only stops further typing, silently.
        p.PnlDisplay = text;
        newNumber_ = false;
    } else if (CharacterCount(p.PnlDisplay) < kMaxTyped) {
        p.PnlDisplay += text;
    }
}

void CalculatorEngine::EnterDigit(int digit) {
    if (digit >= 0 && digit <= 9) EnterText(std::string(1, static_cast<char>('0' + digit)));
}

// The point is a marker here; EnterText writes the configured separator in its place.
void CalculatorEngine::EnterDecimalSeparator() { EnterText("."); }

// Combines first_ and second_ by the pending operation and leaves the result in first_, ready for
// a chained operation. Percent takes second_ percent of first_: 200 % 15 gives 30.
void CalculatorEngine::Compute() {
    double result = first_;
    switch (pending_) {
        case kAdd: result = first_ + second_; break;
        case kSubtract: result = first_ - second_; break;
        case kMultiply: result = first_ * second_; break;
        case kDivide:
            // Tested before dividing, since the division would give infinity or NaN and be
            // reported as an overflow or an invalid operation.
            if (second_ == 0) throw Fault{kDivisionByZero};
            result = first_ / second_;
            break;
        case kPercent: result = first_ * second_ / 100; break;
        default: break;
    }
    first_ = Checked(result);
    if (!panels_.PnlDisplay.empty()) panels_.PnlDisplay = Format(first_);
}

// Handles an operator key according to what is on show: a first operand, a result waiting for its
// next operand, a complete pair to compute, or an empty display after an operator. An operation
// outside the known range keeps the pending one.
void CalculatorEngine::ChooseOperation(int operation) {
    Run([&] {
        CalculatorPanels& p = panels_;
        const int chosen = operation >= kAdd && operation <= kPercent ? operation : pending_;
        if (!p.PnlDisplay.empty()) {
            // This test precedes the one on PnlOperacionNueva because a currency conversion fills
            // that panel with nothing pending. Its result must be taken as a new first operand.
            if (pending_ == kNone) {
                first_ = Value(p.PnlDisplay);
                p.PnlOperando1 = Format(first_);
                p.PnlOperando2.clear();
                pending_ = chosen;
                p.PnlOperacion = Sign(chosen);
                p.PnlDisplay.clear();
                p.PnlOperacionNueva.clear();
            } else if (!p.PnlOperacionNueva.empty()) {
                // The display already holds a computed result, so a second operator only replaces
                // the first. Computing again would use the result as its own operand: 2 + 3 x -
                // stays at 5, now with subtraction pending.
                pending_ = chosen;
                p.PnlOperacionNueva = Sign(chosen);
            } else {
                second_ = Value(p.PnlDisplay);
                p.PnlOperando1 = Format(first_);
                p.PnlOperando2 = Format(second_);
                // Compute must run while pending_ still holds the earlier operator. In 2 + 3 x 4,
                // pressing x adds 2 and 3 first, so the chain goes strictly left to right and ends
                // at 20.
                Compute();
                pending_ = chosen;
                p.PnlOperacionNueva = Sign(chosen);
            }
            operationChosen_ = true;
            newNumber_ = true;
        } else if (!p.PnlOperacion.empty()) {
            // Nothing has been typed since the operator, so the user is changing it: 2 + x becomes
            // 2 x.
            pending_ = chosen;
            p.PnlOperacion = Sign(chosen);
        }
    });
}

void CalculatorEngine::Equals() {
    Run([&] {
        CalculatorPanels& p = panels_;
        // Computes only with a typed second operand. Right after a chained operator the display is
        // a result, and pressing equals there leaves the operation pending.
        if (pending_ != kNone && !p.PnlDisplay.empty() && p.PnlOperacionNueva.empty()) {
            second_ = Value(p.PnlDisplay);
            p.PnlOperando1 = Format(first_);
            p.PnlOperando2 = Format(second_);
            Compute();
            // The result now lives only in the display, from which the next operator reads it.
            // With nothing pending, pressing equals again does not repeat the operation.
            first_ = 0;
            second_ = 0;
            pending_ = kNone;
        }
        newNumber_ = true;
        clearTrail_ = true;
    });
}

// Undoes one step, chosen by the panels in this order: a chained operator, a first operator, a
// typed second operand, then a lone number or a finished result.
void CalculatorEngine::ClearLastEntry() {
    CalculatorPanels& p = panels_;
    if (!p.PnlOperacionNueva.empty()) {
        // After 2 + 3 x this drops the x and keeps 5 in the display.
        p.PnlOperacionNueva.clear();
        pending_ = kNone;
        newNumber_ = true;
    } else if (p.PnlDisplay.empty() && !p.PnlOperacion.empty()) {
        // After 2 + with nothing typed, the operand returns to the display and the operator goes.
        p.PnlDisplay = p.PnlOperando1;
        p.PnlOperando1.clear();
        p.PnlOperacion.clear();
        pending_ = kNone;
        newNumber_ = true;
    } else if (!p.PnlDisplay.empty() && pending_ != kNone) {
        p.PnlDisplay.clear();
        newNumber_ = true;
    } else if (!p.PnlDisplay.empty()) {
        // With nothing pending, a filled operation panel means that the display is a finished
        // result, so its operands are cleared along with it.
        if (!p.PnlOperacion.empty()) {
            ClearAll();
        } else {
            p.PnlDisplay.clear();
            newNumber_ = true;
        }
    }
}

// Clears the calculation but not the memory or the constant, which therefore also survive a fault.
void CalculatorEngine::ClearAll() {
    first_ = 0;
    second_ = 0;
    panels_.PnlDisplay.clear();
    panels_.PnlOperando1.clear();
    panels_.PnlOperando2.clear();
    panels_.PnlOperacion.clear();
    panels_.PnlOperacionNueva.clear();
    pending_ = kNone;
    newNumber_ = true;
    clearTrail_ = false;
    operationChosen_ = false;
}

void CalculatorEngine::ResetAfterFault() {
    ClearAll();
}

void CalculatorEngine::DeleteLastCharacter() {
    CalculatorPanels& p = panels_;
    // Results are not editable: a chained operator or a shown second operand means that the
    // display was computed, not typed.
    if (p.PnlDisplay.empty() || !p.PnlOperacionNueva.empty() || !p.PnlOperando2.empty()) return;
    if (CharacterCount(p.PnlDisplay) == 1) {
        p.PnlDisplay.clear();
        return;
    }
    DropLastCharacter(p.PnlDisplay);
    // Deleting from "-5" would leave a minus without digits, so the display is emptied instead.
    if (p.PnlDisplay == "-") p.PnlDisplay.clear();
}

void CalculatorEngine::ChangeSign() {
    Run([&] {
        CalculatorPanels& p = panels_;
        // A display already at the length limit is left alone, since a minus sign would need one
        // more character.
        if (p.PnlDisplay.empty() || CharacterCount(p.PnlDisplay) >= kMaxTyped) return;
        p.PnlDisplay = Format(-Value(p.PnlDisplay));
    });
}

// Applies a one-operand function in one of two ways. With an operation pending and a filled
// display it replaces the second operand and keeps the operation; otherwise it makes a finished
// result of its own.
void CalculatorEngine::ApplyFunction(double (*function)(double), const std::string& label, bool reciprocal) {
    Run([&] {
        CalculatorPanels& p = panels_;
        auto apply = [&](double x) {
            if (reciprocal && x == 0) throw Fault{kDivisionByZero};
            return Checked(function(x));
        };
        // In 9 + 16 followed by the square root, the display becomes 4 and the addition stays
        // pending, so equals gives 13. Clearing PnlOperacionNueva matters: if it were filled,
        // equals would take the display as still waiting for an operand and not compute.
        if (!p.PnlDisplay.empty() && pending_ != kNone) {
            // The function of a second operand: shown, read again by equals.
            const double result = apply(Value(p.PnlDisplay));
            p.PnlOperando2.clear();
            p.PnlOperacionNueva.clear();
            p.PnlDisplay = Format(result);
            second_ = 0;
            newNumber_ = true;
            return;
        }
        if (p.PnlDisplay.empty() && p.PnlOperacion.empty()) return;
        // The function of the display, or with an empty display of the first operand.
        const bool ofFirstOperand = p.PnlDisplay.empty();
        // After 16 + with nothing typed, the root is taken of the 16 in the operand panel. The
        // result is 4 and the pending addition is dropped.
        const double operand = Value(ofFirstOperand ? p.PnlOperando1 : p.PnlDisplay);
        const double result = apply(operand);
        if (!ofFirstOperand) p.PnlOperando1 = Format(operand);
        p.PnlOperando2.clear();
        p.PnlOperacion = label;
        p.PnlOperacionNueva.clear();
        first_ = result;
        p.PnlDisplay = Format(first_);
        pending_ = kNone;
        newNumber_ = true;
        clearTrail_ = true;
    });
}

void CalculatorEngine::Reciprocal() { ApplyFunction(Inverse, "1/x", true); }

void CalculatorEngine::SquareRoot() { ApplyFunction(Root, "V¯", false); }

// Members are named by pointer so that Store, Recall and Clear can each serve both the memory and
// the constant.
const CalculatorEngine::Register CalculatorEngine::kMemory = {
    &CalculatorEngine::memory_, &CalculatorPanels::PnlMemoria, &CalculatorPanels::MemoriaHint, "M",
    "La valeur de la mémoire est ", kEmptyMemoryHint};
const CalculatorEngine::Register CalculatorEngine::kConstant = {
    &CalculatorEngine::constant_, &CalculatorPanels::PnlConstante, &CalculatorPanels::ConstanteHint, "K",
    "La valeur de la constante est ", kEmptyConstantHint};

// The hint has a short and a long part separated by a bar, such as "12|La valeur de la mémoire est
// 12".
void CalculatorEngine::Show(const Register& r) {
    const std::string v = Format(this->*r.value);
    panels_.*r.indicator = r.letter;
    panels_.*r.hint = v + "|" + r.hintText + v;
}

void CalculatorEngine::Store(const Register& r) {
    Run([&] {
        if (panels_.PnlDisplay.empty()) return;
        // The value is parsed before the assignment, so unreadable text throws and leaves the
        // stored value unchanged.
        this->*r.value = Value(panels_.PnlDisplay);
        Show(r);
        newNumber_ = true;
    });
}

void CalculatorEngine::Recall(const Register& r) {
    // The indicator letter, not the number, tells whether a register is filled, so a stored zero
    // can still be recalled.
    if ((panels_.*r.indicator).empty()) return;
    newNumber_ = true;
    EnterText(Format(this->*r.value));
    // EnterText resets this flag; setting it again makes the next digit start a new number instead
    // of extending the recalled one.
    newNumber_ = true;
}

void CalculatorEngine::Clear(const Register& r) {
    if ((panels_.*r.indicator).empty()) return;
    this->*r.value = 0;
    (panels_.*r.indicator).clear();
    panels_.*r.hint = r.emptyHint;
}

void CalculatorEngine::MemoryStore() { Store(kMemory); }
void CalculatorEngine::MemoryRecall() { Recall(kMemory); }
void CalculatorEngine::MemoryClear() { Clear(kMemory); }
void CalculatorEngine::ConstantStore() { Store(kConstant); }
void CalculatorEngine::ConstantRecall() { Recall(kConstant); }
void CalculatorEngine::ConstantClear() { Clear(kConstant); }

// Combines the memory with the display and keeps the result in the memory; the display does not
// change. Checked runs before each assignment, so a fault leaves the old memory value.
void CalculatorEngine::MemoryArithmetic(int operation) {
    Run([&] {
        if (panels_.PnlDisplay.empty()) return;
        const double x = Value(panels_.PnlDisplay);
        switch (operation) {
            case kAdd: memory_ = Checked(memory_ + x); break;
            case kSubtract: memory_ = Checked(memory_ - x); break;
            case kMultiply: memory_ = Checked(memory_ * x); break;
            case kDivide:
                // The memory is the divisor, hence the test on it: display 10 and memory 4 leave
                // 2.5 in the memory.
                if (memory_ == 0) throw Fault{kDivisionByZero};
                memory_ = Checked(x / memory_);
                break;
            default: break;
        }
        Show(kMemory);
    });
}

void CalculatorEngine::MemoryAdd() { MemoryArithmetic(kAdd); }
void CalculatorEngine::MemorySubtract() { MemoryArithmetic(kSubtract); }
void CalculatorEngine::MemoryMultiply() { MemoryArithmetic(kMultiply); }
void CalculatorEngine::MemoryDivide() { MemoryArithmetic(kDivide); }

// Combines the display with the constant, which is always the right-hand operand, and shows the
// result. It does nothing without a stored constant, or while a chained operator is showing.
void CalculatorEngine::ConstantArithmetic(int operation) {
    Run([&] {
        CalculatorPanels& p = panels_;
        if (p.PnlDisplay.empty() || p.PnlConstante.empty() || !p.PnlOperacionNueva.empty()) return;
        if (operation == kDivide && constant_ == 0) throw Fault{kDivisionByZero};
        const double x = Value(p.PnlDisplay);
        double result = x;
        switch (operation) {
            case kAdd: result = x + constant_; break;
            case kSubtract: result = x - constant_; break;
            case kMultiply: result = x * constant_; break;
            case kDivide: result = x / constant_; break;
            default: break;
        }
        p.PnlDisplay = Format(Checked(result));
        // With nothing pending, the old operands no longer explain the display and are cleared.
        // With an operation pending, the display is its second operand and the panels must stay.
        if (pending_ == kNone) {
            p.PnlOperando1.clear();
            p.PnlOperando2.clear();
            p.PnlOperacion.clear();
        }
    });
}

void CalculatorEngine::ConstantAdd() { ConstantArithmetic(kAdd); }
void CalculatorEngine::ConstantSubtract() { ConstantArithmetic(kSubtract); }
void CalculatorEngine::ConstantMultiply() { ConstantArithmetic(kMultiply); }
void CalculatorEngine::ConstantDivide() { ConstantArithmetic(kDivide); }

// The factor is the amount of foreign currency for one unit of the own currency: with 6.5, 10
// converts to 65 and 65 back to 10. Only the way back divides, so only it refuses a zero factor.
void CalculatorEngine::Convert(bool toForeign) {
    Run([&] {
        CalculatorPanels& p = panels_;
        if (p.PnlDisplay.empty()) return;
        if (!toForeign && currency_.Factor == 0) throw Fault{kDivisionByZero};
        const double amount = Value(p.PnlDisplay);
        const double result = Checked(toForeign ? amount * currency_.Factor : amount / currency_.Factor);
        first_ = amount;
        p.PnlOperando1 = Format(first_);
        second_ = currency_.Factor;
        p.PnlOperando2.clear();
        first_ = result;
        if (toForeign) {
            p.PnlOperacion = currency_.OwnCurrencySymbol;
            p.PnlOperacionNueva = currency_.ForeignCurrencySymbol;
        } else {
            p.PnlOperacion = currency_.ForeignCurrencySymbol;
            p.PnlOperacionNueva = currency_.OwnCurrencySymbol;
        }
        p.PnlDisplay = Format(first_);
        pending_ = kNone;
        newNumber_ = true;
        clearTrail_ = true;
        // Left set, this flag would make the next entry rebuild the operand panels from first_ and
        // an operation that is no longer pending.
        operationChosen_ = false;
    });
}

void CalculatorEngine::ConvertToForeignCurrency() { Convert(true); }
void CalculatorEngine::ConvertToOwnCurrency() { Convert(false); }

// Returns Cancel for Escape alone and leaves the state untouched then. Unknown keys are ignored
// but still reported as Handled.
CalculatorEngine::KeyResult CalculatorEngine::KeyPress(char key) {
    if (key >= '0' && key <= '9') {
        EnterDigit(key - '0');
    } else if (key == '.') {
        EnterDecimalSeparator();
    } else if (key == '+') {
        ChooseOperation(kAdd);
    } else if (key == '-') {
        ChooseOperation(kSubtract);
    } else if (key == '*') {
        ChooseOperation(kMultiply);
    } else if (key == '/') {
        ChooseOperation(kDivide);
    } else if (key == '%') {
        ChooseOperation(kPercent);
    } else if (key == '=') {
        Equals();
    } else if (key == '\b') {
        DeleteLastCharacter();
    } else if (key == ' ') {
        ChangeSign();
    } else if (key == 27) {
        return KeyResult::Cancel;
    }
    return KeyResult::Handled;
}

// The first Enter after 2 + 3 computes and returns false; the next finds the second operand shown
// and returns true if sending is enabled. A plain typed number needs no such first step.
bool CalculatorEngine::EnterKey() {
    const bool waitingForSecond = !panels_.PnlOperacion.empty() && panels_.PnlOperando2.empty();
    if (waitingForSecond || !SendEnabled()) {
        Equals();
        return false;
    }
    return true;
}

bool CalculatorEngine::Paste(const std::string& text) {
    // The text is checked before any state changes, so refused text leaves the display and the
    // pending operation intact.
    if (!ParseNumber(text, separator_)) return false;
    newNumber_ = true;
    EnterText(text);
    return true;
}

}  // namespace vesora

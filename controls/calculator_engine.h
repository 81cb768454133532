// The pocket calculator's rules, without any widget: what every key and
// button does to the display, the two-operand trail, the memory, the constant
// and the currency conversion. The calculator dialog shows the panel texts
// kept here and forwards its buttons and keys.
//
// The display holds the number being typed or the last result, at most 23
// typed characters. The trail shows the operands and the sign of the
// operation they went through; a sign chosen after a chained result shows in
// its own panel (PnlOperacionNueva).
//
// A division by zero, an overflow or an invalid operation (the square root of
// a negative number) stops the step: OnError receives the French message and
// the calculator is emptied, memory and constant kept. No result that is not
// a finite number ever reaches a panel.
#pragma once

#include <functional>
#include <string>

#include "foundation/calculator_currency.h"

namespace vesora {

struct CalculatorPanels {
    std::string PnlDisplay;
    std::string PnlOperando1;
    std::string PnlOperando2;
    std::string PnlOperacion;
    std::string PnlOperacionNueva;
    std::string PnlMemoria;
    std::string PnlConstante;
    std::string MemoriaHint;
    std::string ConstanteHint;
};

struct CurrencyButtonLook {
    std::string Caption;
    std::string Hint;
    bool Enabled = false;
};

class CalculatorEngine {
public:
    // Pending operations; the keys + - * / % choose them.
    static constexpr int kNone = 0;
    static constexpr int kAdd = 1;
    static constexpr int kSubtract = 2;
    static constexpr int kMultiply = 3;
    static constexpr int kDivide = 4;
    static constexpr int kPercent = 5;

    static constexpr size_t kMaxTyped = 23;

    enum class KeyResult { Handled, Cancel };

    explicit CalculatorEngine(std::string decimalSeparator = ",");

    const CalculatorPanels& Panels() const { return panels_; }
    double Memory() const { return memory_; }
    double Constant() const { return constant_; }
    int PendingOperation() const { return pending_; }
    const std::string& DecimalSeparator() const { return separator_; }

    // Receives the message of a failed step ("Division par zéro" and the like).
    std::function<void(const std::string& message)> OnError;

    void SetCurrency(const UtilSistema::trInfoCalculadora& info) { currency_ = info; }
    CurrencyButtonLook OwnCurrencyButton() const;
    CurrencyButtonLook ForeignCurrencyButton() const;

    void SetLinked(bool linked) { linked_ = linked; }
    bool Linked() const { return linked_; }
    // Sending the result to the edit is possible: linked and a display.
    bool SendEnabled() const { return linked_ && !panels_.PnlDisplay.empty(); }

    // A value other than 0 is shown; 0 empties the display.
    void SetValue(double value);
    // 0 for an empty display.
    double GetValue() const;

    void EnterText(const std::string& text);
    void EnterDigit(int digit);
    void EnterDecimalSeparator();
    void ChooseOperation(int operation);
    void Equals();
    void ClearLastEntry();
    void ClearAll();
    void DeleteLastCharacter();
    void ChangeSign();
    void Reciprocal();
    void SquareRoot();

    void MemoryStore();
    void MemoryRecall();
    void MemoryClear();
    void MemoryAdd();
    void MemorySubtract();
    void MemoryMultiply();
    void MemoryDivide();

    void ConstantStore();
    void ConstantRecall();
    void ConstantClear();
    void ConstantAdd();
    void ConstantSubtract();
    void ConstantMultiply();
    void ConstantDivide();

    void ConvertToForeignCurrency();
    void ConvertToOwnCurrency();

    // A typed key: digits, ".", + - * / %, =, Backspace (8), Space, Escape (27);
    // every other key is swallowed. Escape asks the dialog to cancel.
    KeyResult KeyPress(char key);
    // Enter: equals while an operation waits for its second operand or when
    // sending is impossible; otherwise true, asking the dialog to send.
    bool EnterKey();

    bool CanCopy() const { return !panels_.PnlDisplay.empty(); }
    // A clipboard text that reads as a number replaces the display as it
    // stands; anything else is ignored. True when it was taken.
    bool Paste(const std::string& text);

private:
    struct Fault {
        std::string message;
    };
    template <typename Step>
    void Run(Step&& step);

    std::string Format(double value) const;
    double Value(const std::string& text) const;
    static double Checked(double value);
    static std::string Sign(int operation);
    void Compute();
    void ApplyFunction(double (*function)(double), const std::string& label, bool reciprocal);
    // The memory and the constant: a value, its indicator panel and hint.
    struct Register {
        double CalculatorEngine::*value;
        std::string CalculatorPanels::*indicator;
        std::string CalculatorPanels::*hint;
        const char* letter;
        const char* hintText;  // followed by the value
        const char* emptyHint;
    };
    static const Register kMemory;
    static const Register kConstant;
    void Show(const Register& r);
    void Store(const Register& r);
    void Recall(const Register& r);
    void Clear(const Register& r);
    void MemoryArithmetic(int operation);
    void ConstantArithmetic(int operation);
    void Convert(bool toForeign);
    void ResetAfterFault();

    std::string separator_;
    CalculatorPanels panels_;
    UtilSistema::trInfoCalculadora currency_;
    double memory_ = 0;
    double constant_ = 0;
    double first_ = 0;
    double second_ = 0;
    int pending_ = kNone;
    bool newNumber_ = true;
    bool clearTrail_ = false;
    bool operationChosen_ = false;
    bool linked_ = false;
};

}  // namespace vesora

// The odometer's rules, without any widget: the digits of a value in a base,
// the largest value shown, what setting a value does (roll one step up or
// down, or redraw), and which parts of the digit strip make each digit of an
// animation frame.
//
// The digit strip holds 17 cells one digit high, top to bottom "0".."9",
// "A".."F" and a blank. During a step of one, a digit that changes to a
// neighbour rolls: the old cell leaves through one edge while the new one
// enters through the other. Counting up moves the picture upwards unless
// IncTopToBottom is on; counting down the other way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesora {

enum class TBaseType { btBinary, btDecimal, btHexadecimal };
enum class TAnimationType { atNone, atSynchronous, atAsynchronous };

// A band of rows of one strip cell copied into a digit's place.
struct DigitBlit {
    int Cell;     // 0..16
    int SourceY;  // first row within the cell
    int Height;
    int DestY;    // first row within the digit
    friend bool operator==(const DigitBlit&, const DigitBlit&) = default;
};

class OdometerModel {
public:
    static constexpr int kCellCount = 17;
    static constexpr int kBlankCell = 16;
    static constexpr uint32_t kWideLimit = 2147483647;

    enum class Change { Redraw, StepUp, StepDown };

    explicit OdometerModel(int digitHeight = 20) : digitHeight_(digitHeight) {}

    static uint32_t LimitFor(TBaseType base, int digitCount);
    std::string Digits(uint32_t value) const;

    uint32_t Value() const { return value_; }
    uint32_t Limit() const { return LimitFor(base_, digitCount_); }
    int DigitCount() const { return digitCount_; }
    TBaseType BaseType() const { return base_; }
    int DigitHeight() const { return digitHeight_; }
    bool IncTopToBottom = false;

    // A value above the limit is reduced modulo limit + 1; one more or one
    // less than the current value is a step, anything else a redraw.
    Change SetValue(uint32_t value);
    // Digit counts of 0 and above 32, and the current count, are ignored
    // (false); otherwise the value is reduced to the new limit.
    bool SetDigitCount(int count);
    bool SetBaseType(TBaseType base);

    // The digit texts before and after the running step.
    const std::string& OldText() const { return oldText_; }
    const std::string& NewText() const { return newText_; }

    // One digit at progress 0..255, from old character to new one.
    std::vector<DigitBlit> DrawDigit(char oldChar, char newChar, int progress, bool countingUp) const;
    // Every digit of frame `counter` (0 .. digit height) of the running step.
    std::vector<std::vector<DigitBlit>> Frame(int counter) const;
    // Every digit drawn whole, as after a redraw.
    std::vector<std::vector<DigitBlit>> Whole() const;

private:
    void ReduceToLimit();
    static int CellOf(char c);
    int TopDigit() const;

    int digitHeight_;
    uint32_t value_ = 0;
    int digitCount_ = 8;
    TBaseType base_ = TBaseType::btDecimal;
    std::string oldText_;
    std::string newText_;
    bool up_ = true;
};

}  // namespace vesora

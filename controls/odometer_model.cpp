// The odometer's digits, limits, steps and frames.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "controls/odometer_model.h"

namespace vesora {

// Each shift or product runs only while it fits in 32 bits: 3 decimal digits give 1000 - 1 = 999.
// Wider counts fall back to kWideLimit, so limit + 1 can never wrap to 0 and stays usable as a
// modulus.
uint32_t OdometerModel::LimitFor(TBaseType base, int n) {
    switch (base) {
        case TBaseType::btBinary:
            if (n < 32) return (uint32_t{1} << n) - 1;
            break;
        case TBaseType::btDecimal:
            if (n < 10) {
                uint32_t limit = 1;
                for (int i = 0; i < n; ++i) limit *= 10;
                return limit - 1;
            }
            break;
        case TBaseType::btHexadecimal:
            if (n < 8) return (uint32_t{1} << (4 * n)) - 1;
            break;
    }
    return kWideLimit;
}

std::string OdometerModel::Digits(uint32_t value) const {
    const size_t n = static_cast<size_t>(digitCount_);
    std::string text;
    if (base_ == TBaseType::btBinary) {
        // Takes the bits from the highest shown one down, so binary text needs no padding; the cap
        // at 32 keeps the shift within the width of the value.
        for (int bit = std::min(digitCount_, 32) - 1; bit >= 0; --bit) text += (value >> bit) & 1 ? '1' : '0';
        return text;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, base_ == TBaseType::btDecimal ? "%u" : "%X", value);
    text = buffer;
    // Pads on the left only and never cuts, so callers have to bring the value within Limit()
    // first.
    if (text.size() < n) text.insert(0, n - text.size(), '0');
    return text;
}

OdometerModel::Change OdometerModel::SetValue(uint32_t value) {
    const uint32_t limit = Limit();
    // With a limit of 999, 1005 becomes 5. The reduction comes before the step test, so it is the
    // reduced value that is compared with the current one.
    if (value > limit) value %= limit + 1;
    const uint32_t current = value_;
    if (current < limit && value == current + 1) {
        up_ = true;
    } else if (current > 0 && value == current - 1) {
        up_ = false;
    } else {
        value_ = value;
        oldText_ = newText_ = Digits(value_);
        return Change::Redraw;
    }
    oldText_ = Digits(current);
    value_ = up_ ? (current == limit ? 0 : current + 1) : (current == 0 ? limit : current - 1);
    newText_ = Digits(value_);
    return up_ ? Change::StepUp : Change::StepDown;
}

bool OdometerModel::SetDigitCount(int count) {
    if (count <= 0 || count > 32 || count == digitCount_) return false;
    digitCount_ = count;
    // The limit depends on the new count, so this must follow the assignment: going from 8 to 3
    // decimal digits turns 12345 into 345.
    ReduceToLimit();
    return true;
}

bool OdometerModel::SetBaseType(TBaseType base) {
    if (base == base_) return false;
    base_ = base;
    ReduceToLimit();
    return true;
}

void OdometerModel::ReduceToLimit() {
    const uint32_t limit = Limit();
    if (value_ > limit) value_ %= limit + 1;
    // Rewrites both texts even when the value fits, because a new base or count changes the digits
    // and ends any running step.
    oldText_ = newText_ = Digits(value_);
}

int OdometerModel::CellOf(char c) {
    static const char* const kCells = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        if (kCells[i] == c) return i;
    }
    return kBlankCell;
}

int OdometerModel::TopDigit() const {
    switch (base_) {
        case TBaseType::btBinary: return 1;
        case TBaseType::btHexadecimal: return 15;
        default: return 9;
    }
}

std::vector<DigitBlit> OdometerModel::DrawDigit(char oldChar, char newChar, int progress, bool countingUp) const {
    const int o = CellOf(oldChar);
    const int n = CellOf(newChar);
    const int h = digitHeight_;
    // Rows the roll has advanced, rounded down: height 20 at progress 127 gives 9, and 255 gives
    // the full height.
    const int shift = h * progress / 255;
    const int top = TopDigit();

    bool rollUp = false;
    if (o == 0 && !countingUp && (n == top || value_ == Limit())) {
        rollUp = false;
    } else if (countingUp && n == 0 && (o == top || value_ == 0)) {
        rollUp = true;
    } else if (std::abs(n - o) != 1) {
        return {{n, 0, h, 0}};
    } else {
        rollUp = n > o;
    }
    const bool pictureMovesUp = rollUp != IncTopToBottom;
    std::vector<DigitBlit> blits;
    // The two bands always fill the digit: with height 20 and shift 5, old rows 5 to 19 go to the
    // top and new rows 0 to 4 start at row 15.
    if (pictureMovesUp) {
        if (h - shift > 0) blits.push_back({o, shift, h - shift, 0});
        if (shift > 0) blits.push_back({n, 0, shift, h - shift});
    } else {
        if (h - shift > 0) blits.push_back({o, 0, h - shift, shift});
        if (shift > 0) blits.push_back({n, h - shift, shift, 0});
    }
    return blits;
}

std::vector<std::vector<DigitBlit>> OdometerModel::Frame(int counter) const {
    // The height must not be 0.
    const int progress = counter * 255 / digitHeight_;
    std::vector<std::vector<DigitBlit>> frame;
    for (size_t i = 0; i < newText_.size(); ++i) {
        const char oldChar = i < oldText_.size() ? oldText_[i] : ' ';
        frame.push_back(DrawDigit(oldChar, newText_[i], progress, up_));
    }
    return frame;
}

std::vector<std::vector<DigitBlit>> OdometerModel::Whole() const {
    std::vector<std::vector<DigitBlit>> frame;
    // Progress 255 matters for F: its cell 15 lies next to the blank cell 16, so it takes the
    // rolling path, and only the full shift leaves the new cell whole.
    for (char c : Digits(value_)) frame.push_back(DrawDigit(' ', c, 255, true));
    return frame;
}

}  // namespace vesora

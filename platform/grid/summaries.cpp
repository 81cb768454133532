// Summary values computed in memory.
#include "platform/grid/summaries.h"

#include <cmath>

#include "platform/grid/grid_texts.h"
#include "platform/os/formatting.h"

namespace vesora::grid {

// Reduces a list of field values to one summary and turns the result into footer text, with a menu
// word for each kind. The type of the result ties the two steps together: ComputeSummary gives a
// whole sum as an integer and other sums as a double, and FormatSummaryValue picks the decimals by
// that type. A set with nothing to sum, average or compare gives Null, which is formatted as an
// empty text. No state is kept between calls.
std::string SummaryKindCaption(TSummaryKind kind) {
    switch (kind) {
        case TSummaryKind::Sum: return GridText(TGridText::MenuSum);
        case TSummaryKind::Min: return GridText(TGridText::MenuMin);
        case TSummaryKind::Max: return GridText(TGridText::MenuMax);
        case TSummaryKind::Count: return GridText(TGridText::MenuCount);
        case TSummaryKind::Average: return GridText(TGridText::MenuAverage);
        default: return GridText(TGridText::MenuNoneSummary);
    }
}

Variant ComputeSummary(TSummaryKind kind, const std::vector<Variant>& values, bool nullIgnore) {
    if (kind == TSummaryKind::Count) {
        int count = 0;
        for (const Variant& value : values)
            if (!nullIgnore || !value.IsClear()) ++count;
        return Variant(count);
    }
    Variant best = Variant::Null();
    double sum = 0;
    int numbers = 0;
    bool whole = true;
    for (const Variant& value : values) {
        if (value.IsClear()) continue;
        if (kind == TSummaryKind::Min || kind == TSummaryKind::Max) {
            // A comparison that throws leaves the best value so far in place, so one odd value
            // does not end the search.
            try {
                if (best.IsNull()) {
                    best = value;
                } else {
                    const int order = VarCompareValue(value, best, true);
                    if ((kind == TSummaryKind::Min && order < 0) || (kind == TSummaryKind::Max && order > 0)) best = value;
                }
            } catch (...) {
            }
            continue;
        }
        try {
            // If the conversion throws, neither sum nor numbers has been touched yet, so the value
            // also stays out of the average's divisor.
            const double number = value.AsDouble();
            if (!std::isfinite(number)) continue;
            sum += number;
            ++numbers;
            const TVarType type = value.VarType();
            // One added value of another type turns the whole sum into a double: 2 and 3 give the
            // integer 5, 2 and 0.5 give 2.5.
            whole = whole && (type == TVarType::varSmallint || type == TVarType::varWord || type == TVarType::varInteger ||
                              type == TVarType::varInt64);
        } catch (...) {
        }
    }
    switch (kind) {
        case TSummaryKind::Min:
        case TSummaryKind::Max: return best;
        case TSummaryKind::Sum:
            if (numbers == 0) return Variant::Null();
            if (whole) return Variant(std::int64_t(std::llround(sum)));
            return Variant(sum);
        case TSummaryKind::Average: return numbers == 0 ? Variant::Null() : Variant(sum / numbers);
        default: return Variant::Null();
    }
}

std::string FormatSummaryValue(const Variant& value) {
    if (value.IsClear()) return "";
    switch (value.VarType()) {
        case TVarType::varDouble:
        case TVarType::varCurrency: {
            const double number = value.AsDouble();
            // 1500.0 is written without decimals and 2.5 with two; from 1e15 up, whole numbers
            // take the two-decimal path as well.
            if (number == std::floor(number) && std::fabs(number) < 1e15) return FloatToStrF(number, TFloatFormat::ffFixed, 15, 0);
            return FloatToStrF(number, TFloatFormat::ffFixed, 15, 2);
        }
        case TVarType::varDate: return DateToStr(value.AsDateTime());
        default: return VarToStr(value);
    }
}

}  // namespace vesora::grid

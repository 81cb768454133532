// The value of one operator token once its operands hold their values: the
// unary operators, the binary operators (logic, comparisons, arithmetic,
// concatenation) and the prepared text comparisons of filters. Each routine
// reads the operands' values and writes the result's Value and IsNull; the
// result's type, size and scale were set by the verifier and are not changed,
// except that a concatenation sizes its text.
//
// NULL: NULL equals NULL, a comparison of NULL with a value is false except
// <>, and arithmetic with a NULL operand gives NULL; an operand without a
// type counts as NULL. Ordering comparisons of texts compare the texts
// themselves, a NULL one as the empty text. Division and MOD by zero give
// NULL. Integer arithmetic wraps at 32 or 64 bits. Packed decimals compute
// in the currency form (four decimals, halves to even). A float result that
// is not finite raises engine error 11949. A boolean result is always 0 or 1.
#pragma once

#include <cstdint>

#include "engine/expression/exp_token.h"

namespace vesora::vdblb {

// NOT, unary minus, unary plus; other codes leave the result untouched.
void EvaluateUnaryOperator(uint8_t op, const TExpToken& operand, TExpToken& result);
// Comparisons, AND, OR, + (also || and CONCAT), -, *, /, MOD. Other codes,
// and operand pairs the verifier never lets through, leave the result
// untouched. The locale (0: byte order) governs text comparisons.
void EvaluateBinaryOperator(uint8_t op, const TExpToken& left, const TExpToken& right, TExpToken& result,
                            uint32_t locale);
// = or <> between a text and a text, over the first prefixLength characters
// of each (0: the whole texts), case ignored when asked.
void EvaluatePreparedComparison(uint8_t op, uint16_t prefixLength, bool caseInsensitive, const TExpToken& left,
                                const TExpToken& right, TExpToken& result, uint32_t locale);

}  // namespace vesora::vdblb

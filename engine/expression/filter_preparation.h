// Preparing a condition before it selects records. The prepared copy has
// everything that does not depend on the record computed once and stored as
// a constant of the type of the operand it is compared with, so that an
// index can answer a comparison of a column with a constant; and it marks
// the text comparisons that a leading part of the text can answer:
//
// - = and <> with a text constant ending in * (Name = 'Smi*') become prefix
//   comparisons, unless partial comparison is switched off; a constant of
//   stars alone makes the comparison hold always (=) or never (<>), NULLs
//   included;
// - LIKE and NOT LIKE with a pattern that only ends in % and holds no _
//   become the same prefix comparisons on the literal text before the %
//   (escape characters honoured); a pattern of % alone holds always or never;
// - the case-insensitive filter option turns text comparisons with a
//   constant into case-insensitive ones;
// - a comparison, LIKE, IN or BETWEEN whose tested side is UPPER or LOWER of
//   a column and whose other sides are calls of the same function is marked
//   CaseInsensitive, for the index optimisation.
//
// A constant that does not convert exactly to the column's type (100000
// against a SMALLINT column, 2.5 against an INTEGER one, a timestamp with a
// time of day against a DATE) keeps its own value and type and has
// ConvertFailed set, so the prepared comparison still answers every record
// as the unprepared one does; such a constant is no key of the column's type.
//
// Constants keep the values of the moment of preparation: CURRENT_DATE, a
// parameter or a function of no column is computed once. Errors raised while
// computing them pass to the caller, and the partly built copy is freed.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/expression/exp_token.h"
#include "engine/expression/expression_evaluator.h"

namespace vesora::vdblb {

// A new prepared tree; the given tree keeps its shape (its record-independent
// parts are evaluated in place, for the engine, which raises the errors).
// Kinds that cannot be prepared (an already prepared comparison, reserved
// nodes) give no tree.
TExpTree PrepareFilterTree(TDataEngine& engine, TExpToken& token, void* context, TColumnAccess* columnAccess,
                           uint32_t locale, bool caseInsensitive, bool noPartialCompare);
// A new constant holding expression's value (evaluated with no record),
// converted to typeToken's type when it is neither a text nor of that type
// already; see the file comment for a value that does not convert exactly.
TExpTree EvaluateToConstant(TDataEngine& engine, const TExpToken& typeToken, TExpToken& expression, void* context,
                            TColumnAccess* columnAccess, uint32_t locale);
// Converts a constant's value between the numeric, boolean and date types;
// clamped is set when the value had to be forced to a bound of the target.
// False, with nothing written, for a pair that does not convert.
bool ConvertConstantValue(uint8_t fromType, const void* value, uint8_t toType, uint8_t places, void* result,
                          bool& clamped);
// True when text is not empty and either is all wildcards (its first
// character being a wildcard that is not the escape), or ends in a wildcard
// not preceded by the escape while every other wildcard in it is part of the
// final run or preceded by the escape. The escape is one whole character, or
// empty for none.
bool IsTrailingWildcardPattern(std::string_view text, char wildcard, std::string_view escape);

// > and <, >= and <= exchanged, the sign written with them; other codes stay.
void MirrorOperatorCode(TExpToken& token);
void SwapOperands(TExpToken& token);
// 5 < x becomes x > 5.
void MirrorComparison(TExpToken& token);
// a and b change places under their parents (left, right or argument
// slots), their parent links following; the two operands of one token
// simply change slots. Both must hang in a slot of their Parent: a root,
// which its holder owns, stays where it is and nothing changes.
void ExchangeSubtrees(TExpToken& a, TExpToken& b);

}  // namespace vesora::vdblb

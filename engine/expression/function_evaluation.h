// The values of the built-in function calls: text functions, conversions and
// date parts, conditionals, numeric functions, the full-text and identity
// functions and the current date, time and GUID. Aggregates give the value
// of their argument for the current row; the SQL grouping accumulates them.
//
// A text result that comes out empty is NULL, as tables store empty strings.
// Texts count whole UTF-8 characters. Functions that guard their domain
// (ACOS, ASIN, COT, EXP, LOG, LOG10) give NULL where they have no value; the
// others raise engine error 11949 when their float result is not finite.
#pragma once

#include "engine/expression/exp_token.h"
#include "engine/expression/expression_evaluator.h"

namespace vesora::vdblb {

// Converts source's value into target's type, size and scale (CAST, and the
// value IF, IFNULL, COALESCE, NULLIF and CASE pick). A conversion that fails
// gives NULL, never an error; a number beyond an integer target's range fails
// here, while CAST itself keeps its low bits.
void CastValue(TExpToken& target, const TExpToken& source);
// Writes into target the date or time part its code (EXTRACT YEAR to
// MSECOND) names, from a date, time or timestamp source.
void EvaluateExtract(const TExpToken& source, TExpToken& target);
// A function token (kind 8) at a depth of an evaluation.
void EvaluateFunction(TExpToken& token, const TEvaluationContext& context, int depth);

}  // namespace vesora::vdblb

// The interpreter of the expression language. It computes a verified tree in
// place: every token it visits receives its own value and NULL flag, so after
// a call the root holds the result and each sub-tree its own value. Nothing
// is kept between calls; a caller evaluates the same tree again for each
// record. A tree belongs to one cursor or statement and is evaluated by one
// thread at a time, since the values live in the tree.
//
// The evaluator knows nothing of tables: a column token gets its value from
// the column-access routine its caller passes, with the caller's context and
// record. AND and OR skip their right operand when the left one decides, and
// IF, IFNULL, COALESCE and CASE evaluate only the branch they take; skipped
// sub-trees keep their previous values. Constants are never changed.
//
// Errors raised inside the column-access routine or a table service pass to
// the caller; the evaluator's own, and the faults of operators and functions,
// are engine error 11949 at line 0, column 0 (a column without a
// column-access routine, a float result that is not finite where no function
// guards it, a tree deeper than MaxExpressionDepth or than the thread's stack
// holds), raised through the engine the evaluation is for.
#pragma once

#include <cstdint>

#include "engine/expression/exp_token.h"

namespace vesora {

class TDataEngine;

// Puts the current value of a column into the token (resizing its buffer for
// long texts and BLOBs) and sets its NULL flag. The result is not used.
using TColumnAccess = bool(void* context, const uint8_t* record, TExpToken& column);

// Everything an evaluation passes down the tree.
struct TEvaluationContext {
    TDataEngine* Engine = nullptr;  // never nullptr: raises the errors, holds the custom functions
    const uint8_t* Record = nullptr;
    void* Context = nullptr;
    TColumnAccess* ColumnAccess = nullptr;
    uint32_t Locale = 0;  // 0: byte order
};

namespace vdblb {

// Evaluates the sub-tree rooted at token for the engine (the engine of the
// cursor or statement the tree belongs to). Record and context go untouched
// to the column-access routine; the locale governs text comparisons, LIKE,
// UPPER and LOWER.
void EvaluateExpression(TDataEngine& engine, TExpToken& token, const uint8_t* record, void* context,
                        TColumnAccess* columnAccess, uint32_t locale);

// One token at a depth of an evaluation; the functions and the
// custom-function call evaluate their arguments through it. At depth 0 a
// fault below is raised as the engine error.
void EvaluateNode(TExpToken& token, const TEvaluationContext& context, int depth);

}  // namespace vdblb

}  // namespace vesora

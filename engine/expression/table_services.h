// What the evaluator needs of the table and SQL layers, which sit above it:
// the record-level full-text routines behind TEXTSEARCH and TEXTOCCURS, the
// last auto-increment value behind LASTAUTOINC and IDENT_CURRENT, and the
// membership test of IN (SELECT ...). Those layers install their routines
// once, when they start, before any evaluation runs.
//
// A routine that is not installed is never stood in for: TEXTSEARCH and
// TEXTOCCURS on a column bound to no table give false and 0, LASTAUTOINC
// bound to no table gives 0, as the language says; anything bound to a table
// or a sub-query with no routine to answer raises engine error 11949.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expression/exp_token.h"
#include "engine/expression/expression_evaluator.h"

namespace vesora {

struct TExpressionTableServices {
    // Whether the column's value holds the words of search under the
    // full-text settings of the column's table. The column token names its
    // table: SourceTable for a column of a SQL source table, otherwise Query
    // (the cursor whose filter it belongs to); FieldNumber, Name and
    // DataSize describe the field.
    bool (*TextSearch)(const TExpToken& column, std::string_view value, std::string_view search) = nullptr;
    // How often the words of search occur in the column's value.
    int32_t (*TextOccurs)(const TExpToken& column, std::string_view value, std::string_view search) = nullptr;
    // The name of the table a column comes from (the SQL source table or the
    // cursor of the filter), for the argument names of custom-function calls;
    // without it, or when it gives nothing, the column's written qualifier.
    std::string (*ColumnTableName)(const TExpToken& column) = nullptr;
    // The last auto-increment value of the table the call's SourceTable stands for.
    int32_t (*LastAutoIncValue)(const TExpToken& call) = nullptr;
    // IN / NOT IN with a sub-query, without the inversion: evaluates argument
    // 0 of the predicate and answers whether the sub-query (argument 1)
    // yields a row equal to it.
    bool (*SubQueryContains)(TExpToken& predicate, const TEvaluationContext& context) = nullptr;
};

namespace vdblb {

void SetExpressionTableServices(const TExpressionTableServices& services);
const TExpressionTableServices& ExpressionTableServices();

}  // namespace vdblb

}  // namespace vesora

// The tables an expression of a statement refers to, written as a table set:
// the correlation names of its tables separated by ";" (one name, several,
// or empty for none). Join analysis and condition placement decide from them
// where a condition can be served: by one table's filter, by a join, or only
// on the combined rows.
//
// An expression "mixes" tables when it refers to more than one table other
// than as a comparison between the columns of two tables: a + b > 5 mixes,
// a.x = b.y does not. IN and NOT IN with a sub-query always mix.
#pragma once

#include <string>

#include "engine/expression/exp_token.h"

namespace vesora {

class TDataQuery;

// The set of node; true when the node mixes tables. A column resolves to its
// source table in query (recording SourceTable and the correlation name in
// the token); a column of another query, a constant or a sub-query column
// adds no table.
bool GetExpressionTables(const TDataQuery& query, TExpToken& node, std::string& tableSet);
// The union of two sets; true when it reports a mix: two different single
// names (result "a;b"), or sets of several names of which neither holds the
// other (result empty). Names compare without case.
bool MergeTableSets(const std::string& a, const std::string& b, std::string& result);
// AND and OR: either operand; a comparison of columns on both sides whose
// sides' sets merge with a mix; anything else false.
bool IsCrossTableComparison(const TDataQuery& query, TExpToken& node);

// The comparison operators =, <>, <, >, <= and >=.
bool IsComparison(const TExpToken& node);

}  // namespace vesora

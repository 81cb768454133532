// An expression tree as one line of SQL-like text, built from the tokens' own
// texts: the default name of a computed result column and the conditions of
// query plans. The tree keeps no parentheses, so (a OR b) AND c reads
// "a OR b AND c".
#pragma once

#include <string>

#include "engine/expression/exp_token.h"

namespace vesora::vdblb {

// Empty for no tree.
std::string ExpressionToText(const TExpToken* token);

}  // namespace vesora::vdblb

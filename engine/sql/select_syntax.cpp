// The SELECT grammar: the statement itself, its set-operation members, the
// source query of INSERT ... SELECT and IN (SELECT ...) sub-queries. Clauses
// stand in this order, each optional unless said: @@IDENTITY, ALL/DISTINCT,
// the select list, INTO (the statement's own query only), FROM (required),
// WHERE, GROUP BY, HAVING, ORDER BY (never in a member: the first query reads
// it after its last member), TOP, LOCALE, ENCRYPTED WITH, NOJOINOPTIMIZE,
// JOINOPTIMIZECOSTS, the ")" of a parenthesised SELECT, then the set
// operations.
#include <limits>

#include "engine/core/field_types.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_text.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/expression_values.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_parser.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

constexpr uint8_t SelectItemFlags = pfAggregates | pfStar | pfPredicates | pfQualifiedNames;
constexpr uint8_t HavingFlags = pfAggregates | pfPredicates | pfQualifiedNames;

std::string SourceText(std::string text) {
    return CutUtf8(text, MaxShortText);
}

// The integer value of a SMALLINT, WORD, INTEGER or LARGEINT constant, kept
// within 32 bits (a larger number never wraps to a small one); 0 otherwise.
int32_t ColumnNumberOf(const TExpToken& constant) {
    int64_t value = 0;
    switch (constant.DataType) {
        case TYPE_SMALLINT:
            value = expression_values::Load<int16_t>(constant);
            break;
        case TYPE_WORD:
            value = expression_values::Load<uint16_t>(constant);
            break;
        case TYPE_INTEGER:
            value = expression_values::Load<int32_t>(constant);
            break;
        case TYPE_LARGEINT:
            value = expression_values::Load<int64_t>(constant);
            break;
        default:
            return 0;
    }
    if (constant.IsNull) return 0;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

bool IsAggregateCall(const TExpToken& token) {
    return token.Kind == ekFunction && IsAggregateCode(token.Code);
}

// The member of an INSERT source query, or the query itself, reads COMMIT
// as the start of the INSERT's commit clause.
bool InInsertSource(const TDataQuery& query) {
    if (query.SubQueryKind == sqInsertSource) return true;
    return query.IsSetMember() && query.ParentQuery != nullptr &&
           query.ParentQuery->SubQueryKind == sqInsertSource;
}

}  // namespace

void TStatementParser::ParseSelect(TDataQuery& query) {
    if (Parser.IsToken('@')) {
        Parser.NextToken();
        Parser.ExpectToken('@');
        Parser.NextToken();
        Parser.ExpectWord("IDENTITY");
        Parser.NextToken();
        query.IdentityQuery = true;
        ParseEndOfStatement();
        return;
    }
    if (Parser.IsWord("ALL")) Parser.NextToken();
    if (Parser.IsWord("DISTINCT")) {
        query.Distinct = true;
        Parser.NextToken();
    }
    do {
        ParseResultField(query);
    } while (Parser.SkipToken(','));
    query.SelectStar = query.ResultFields.size() == 1 && query.ResultFields[0]->ColumnName == "*" &&
                       query.ResultFields[0]->AggregateKind == akNone;

    if (Parser.IsWord("INTO")) {
        if (!query.IsStatementQuery()) Parser.RaiseInvalid(false);
        Parser.NextToken();
        query.TargetTableName = ParseTableName();
    }

    Parser.ExpectWord("FROM");
    Parser.NextToken();
    if (InInsertSource(query))
        ParseFromItems(query, {"EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "ORDER", "GROUP",
                               "HAVING", "TOP", "RANGE", "ENCRYPTED", "LOCALE", "NOJOINOPTIMIZE", "UNION",
                               "INTERSECT", "EXCEPT", "COMMIT"});
    else
        ParseFromItems(
            query, {"EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "ORDER", "GROUP", "HAVING", "TOP",
                    "RANGE", "ENCRYPTED", "LOCALE", "NOJOINOPTIMIZE", "UNION", "INTERSECT", "EXCEPT"});

    ParseWhere(query);
    ParseGroupBy(query);
    if (ParseWords({"HAVING"})) {
        query.HasHaving = true;
        query.HavingExpression = Parser.ParseExpression(HavingFlags);
    }
    if (!query.IsSetMember()) {
        if (Parser.IsWord("ORDER")) {
            ParseOrderBy(query);
        } else if (query.SubQueryKind == sqInPredicate) {
            auto implicit = std::make_unique<TOrderByField>(query);
            implicit->ColumnNumber = 1;
            implicit->SourceText.assign(1, '1');
            query.OrderByFields.push_back(std::move(implicit));
            query.HasOrderBy = true;
            query.ImplicitOrderBy = true;
            query.OrderByNoCase = false;
        }
    }
    ParseTailClauses(query);
    if (query.Parenthesized) {
        Parser.ExpectToken(')');
        Parser.NextToken();
    }
    if (query.IsSetMember()) return;
    if (!query.HasOrderBy || query.ImplicitOrderBy) ParseSetOperations(query);
    if (query.IsStatementQuery()) ParseEndOfStatement();
}

// --- The select list -------------------------------------------------------------------------------

void TStatementParser::ParseResultField(TDataQuery& query) {
    const int32_t line = Parser.LineNumber();
    const int32_t column = Parser.TokenColumn();
    Parser.MarkItemStart();
    auto field = std::make_unique<TResultField>(query);
    TExpTree expression = Parser.ParseExpression(SelectItemFlags);
    TExpTree alias;
    if (Parser.IsWord("AS")) {
        Parser.NextToken();
        alias = Parser.ParsePrimary(pfQualifiedNames);
    } else if (Parser.IsName() && !Parser.IsWord("INTO") && !Parser.IsWord("FROM")) {
        alias = Parser.ParsePrimary(pfQualifiedNames);
    }
    if (alias) Verifier.ExpectColumn(*alias);
    field->SourceText = SourceText(Parser.GetItemText());

    TExpToken& root = *expression;
    if (IsAggregateCall(root)) {
        if (vdblb::ContainsAggregate(root.GetArgument(0)))
            Verifier.RaiseAt(line, column, "Invalid nesting of aggregate functions");
        ClassifyAggregate(query, *field, root);
    } else if (vdblb::ContainsAggregate(&root)) {
        CollectAggregates(query, root);
        field->IsExpression = true;
        field->AggregatesInside = true;
        query.ComputedColumns = true;
        query.AggregateExpressions = true;
    } else if (root.Kind == ekColumn) {
        field->ColumnName = root.Name;
        field->TableQualifier = root.TableName;
        if (root.Name != "*") field->ResultName = root.Name;
    } else {
        field->IsExpression = true;
        query.ComputedColumns = true;
    }
    if (alias) {
        field->ResultName = alias->Name;
        field->DefaultName = false;
        field->AliasToken = std::move(alias);
    }
    field->Expression = std::move(expression);
    query.ResultFields.push_back(std::move(field));
}

// An aggregate call of a column (COUNT(*) included) names the column; any
// other argument makes an expression aggregate. The result name is left to
// preparation.
void TStatementParser::ClassifyAggregate(TDataQuery& query, TResultField& field, TExpToken& call) {
    field.AggregateKind = AggregateKindOf(call.Code);
    if (field.AggregateKind == akRunSum) query.HasRunSum = true;
    if (field.AggregateKind == akAvg) query.HasAvg = true;
    if (field.AggregateKind == akStdDev) query.HasStdDev = true;
    const TExpToken* argument = call.GetArgument(0);
    if (argument != nullptr && argument->Kind == ekColumn) {
        field.IsExpression = false;
        field.TableQualifier = argument->TableName;
        field.ColumnName = argument->Name;
        field.ResultName.clear();
        return;
    }
    field.IsExpression = true;
    query.ComputedColumns = true;
}

// Walks a select expression through its operators, argument lists and
// function calls: a column outside any aggregate call is refused, each
// aggregate call met becomes a hidden field (its arguments are not walked)
// and the call is linked to the hidden field's copy of it, which will hold
// the aggregated value.
void TStatementParser::CollectAggregates(TDataQuery& query, TExpToken& node) {
    if (IsAggregateCall(node)) {
        if (vdblb::ContainsAggregate(node.GetArgument(0)))
            Verifier.RaiseAt(node.Line, node.Column, "Invalid nesting of aggregate functions");
        auto hidden = std::make_unique<TResultField>(query);
        hidden->HiddenAggregate = true;
        hidden->Expression = vdblb::CopyExpressionTree(&node);
        hidden->SourceText = SourceText(vdblb::ExpressionToText(&node));
        ClassifyAggregate(query, *hidden, *hidden->Expression);
        node.Link = hidden->Expression.get();
        query.AggregateFields.push_back(std::move(hidden));
        return;
    }
    switch (node.Kind) {
        case ekColumn:
            Verifier.RaiseAt(node.Line, node.Column, "Invalid use of non-aggregated column in expression");
        case ekUnaryOperator:
            if (node.Left) CollectAggregates(query, *node.Left);
            return;
        case ekBinaryOperator:
        case ekTextCompare:
            if (node.Left) CollectAggregates(query, *node.Left);
            if (node.Right) CollectAggregates(query, *node.Right);
            return;
        case ekPredicate:
        case ekFunction:
            for (const TExpTree& argument : node.Arguments)
                if (argument) CollectAggregates(query, *argument);
            return;
        default:
            return;
    }
}

// --- GROUP BY and ORDER BY -------------------------------------------------------------------------

// A column, or a constant whose integer value is the number of a select item.
template <typename TItem>
std::unique_ptr<TItem> TStatementParser::ParseColumnOrNumber(TDataQuery& query) {
    Parser.MarkItemStart();
    auto item = std::make_unique<TItem>(query);
    TExpTree token = Parser.ParsePrimary(pfQualifiedNames);
    Verifier.ExpectColumnOrConstant(*token);
    if (token->Kind == ekColumn) {
        item->ColumnName = token->Name;
        item->TableQualifier = token->TableName;
    } else {
        Verifier.Verify(*token, false, true);
        item->ColumnNumber = ColumnNumberOf(*token);
    }
    item->Token = std::move(token);
    return item;
}

void TStatementParser::ParseGroupBy(TDataQuery& query) {
    if (!ParseWords({"GROUP", "BY"})) return;
    query.HasGroupBy = true;
    do {
        auto item = ParseColumnOrNumber<TGroupByField>(query);
        item->SourceText = SourceText(Parser.GetItemText());
        query.GroupByFields.push_back(std::move(item));
    } while (Parser.SkipToken(','));
}

void TStatementParser::ParseOrderBy(TDataQuery& query) {
    ParseWords({"ORDER", "BY"});
    query.HasOrderBy = true;
    do {
        auto item = ParseColumnOrNumber<TOrderByField>(query);
        if (Parser.IsWord("ASC") || Parser.IsWord("ASCENDING")) {
            Parser.NextToken();
        } else if (Parser.IsWord("DESC") || Parser.IsWord("DESCENDING")) {
            item->Descending = true;
            Parser.NextToken();
        }
        item->SourceText = SourceText(Parser.GetItemText());
        query.OrderByFields.push_back(std::move(item));
    } while (Parser.SkipToken(','));
    if (Parser.IsWord("NOCASE")) {
        query.OrderByNoCase = true;
        Parser.NextToken();
    }
}

// --- Tail clauses and set operations -------------------------------------------------------------------

void TStatementParser::ParseTailClauses(TDataQuery& query) {
    if (Parser.IsWord("TOP")) {
        Parser.NextToken();
        query.TopRowCount = ParseInteger();
    }
    if (Parser.IsWord("LOCALE")) ParseLocale(query);
    ParseEncrypted(query);
    ParseJoinOptimizeClauses(query);
}

// UNION, INTERSECT and EXCEPT members, each [ALL | DISTINCT]; after the last
// one an ORDER BY and the tail clauses apply to the whole result. An explicit
// ORDER BY there takes the place of an IN sub-query's implicit one.
void TStatementParser::ParseSetOperations(TDataQuery& first) {
    bool members = false;
    while (Parser.IsWord("UNION") || Parser.IsWord("INTERSECT") || Parser.IsWord("EXCEPT")) {
        uint8_t operation = Parser.IsWord("UNION") ? 1 : Parser.IsWord("INTERSECT") ? 3 : 5;
        Parser.NextToken();
        if (Parser.IsWord("ALL")) {
            ++operation;
            Parser.NextToken();
        } else if (Parser.IsWord("DISTINCT")) {
            Parser.NextToken();
        }
        auto member = std::make_unique<TDataQuery>(first.Owner);
        member->RequestLive = true;
        member->SetOperation = operation;
        TDataQuery& added = *member;
        first.SetQueries.push_back(std::move(member));
        ParseNested(added, first);
        members = true;
    }
    if (!members) return;
    if (Parser.IsWord("ORDER")) {
        if (first.ImplicitOrderBy) {
            first.OrderByFields.clear();
            first.ImplicitOrderBy = false;
        }
        ParseOrderBy(first);
    }
    ParseTailClauses(first);
}

}  // namespace vesora

// The SQL statement parser: a recursive-descent reader over the expression
// parser's token stream. It recognises the statement kind by its first one or
// two words and reads the clauses, in the fixed order each grammar gives,
// into a TDataQuery; every expression, column reference and data type is
// read by the expression parser. It checks syntax and the few token kinds
// its grammar requires; names, types and meaning are preparation's business.
//
// Words are keywords only where a grammar tests for them, and only as plain
// identifiers: a bracketed or quoted name is never a keyword. Every error is
// an engine error 11949 at the first token that does not fit, with a message
// ending in " in " and the parser's Context: before a head is read that is
// "SQL statement", afterwards the head as written, upper-cased, followed by
// " SQL statement" (the latest head read, so an error after a nested SELECT
// names that SELECT). After an error nothing of the query is usable; the
// expression trees already built belong to it and go with it.
//
// Statements read inside another (set members, IN sub-queries, INSERT source
// queries) each take a level of the expression parser's nesting limit, so a
// text nested too deeply fails with the nesting error instead of exhausting
// the stack.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/sql/data_query.h"
#include "engine/expression/expression_parser.h"
#include "engine/expression/expression_verifier.h"

namespace vesora {

class TStatementParser {
public:
    // Reads through parser (positioned at the statement's first token) and
    // checks names and constants through verifier; both belong to the caller.
    TStatementParser(TExpressionParser& parser, TExpressionVerifier& verifier);

    // Reads one statement into query, from the current token. The statement's
    // own query (no parent) ends with its end-of-statement check; a query with
    // a parent must be a SELECT and leaves the current token after its last
    // clause. Nothing is read when the query was executed as a SELECT.
    void ParseStatement(TDataQuery& query, TDataQuery* parentQuery);
    // The SELECT of IN (SELECT ...), from SELECT up to the closing
    // parenthesis (not read); returns its statement text.
    std::string ParseSubQuery(TDataQuery& subQuery);

    // A table reference: a name, optionally "\" and a second name, as one text.
    std::string ParseTableName();
    // ";" (read past) or the end of the text.
    void ParseEndOfStatement();

private:
    using TWords = std::initializer_list<std::string_view>;

    // --- Shared rules (statement_parser.cpp) ----------------------------------------
    void ParseHead(TDataQuery& query);
    void SetContext(const std::string& head);
    void ParseNested(TDataQuery& nested, TDataQuery& enclosing);
    bool IsAnyWord(TWords words) const;
    // When the current word is the first of words: reads it and the others,
    // each required (the expected-item error names a missing one). False,
    // reading nothing, when the current word is not the first.
    bool ParseWords(TWords words);
    // A column as an INSERT or UPDATE names it.
    void ParseUpdateField(TDataQuery& query);
    // The current token's value as a short text, or the expected-item error
    // naming what (with its limit) at it.
    std::string ShortName(std::string_view what);
    int32_t ParseInteger(std::string_view what = "Integer");
    void ParseIfExists(TDataQuery& query);
    void ParseIfNotExists(bool& flag);
    // A table reference as a new source table with its correlation name,
    // EXCLUSIVE and the duplicate-name check; unmarked correlation names end
    // at the stop words.
    TSourceTable& ParseSourceTable(TDataQuery& query, TWords stopWords);
    void CheckDuplicateCorrelation(const TDataQuery& query, const TSourceTable& table);
    std::string ParseCorrelationName(TWords stopWords, bool& given);
    // FROM items separated by ",", each with its "(" and join chain.
    void ParseFromItems(TDataQuery& query, TWords stopWords);
    void ParseJoinChain(TDataQuery& query, int openParentheses);
    void ParseWhere(TDataQuery& query);
    void ParseLocale(TDataQuery& query);
    void ParseEncrypted(TDataQuery& query);

    // --- SELECT (select_syntax.cpp) ------------------------------------------------------
    void ParseSelect(TDataQuery& query);
    void ParseResultField(TDataQuery& query);
    void ClassifyAggregate(TDataQuery& query, TResultField& field, TExpToken& call);
    void CollectAggregates(TDataQuery& query, TExpToken& node);
    void ParseGroupBy(TDataQuery& query);
    void ParseOrderBy(TDataQuery& query);
    template <typename TItem>
    std::unique_ptr<TItem> ParseColumnOrNumber(TDataQuery& query);
    void ParseTailClauses(TDataQuery& query);
    void ParseSetOperations(TDataQuery& first);

    // --- INSERT, UPDATE, DELETE (data_change_syntax.cpp) -----------------------------------
    void ParseInsert(TDataQuery& query);
    void ParseUpdate(TDataQuery& query);
    void ParseUpdateFromItems(TDataQuery& query);
    void ParseDelete(TDataQuery& query);
    void ParseCommitClause(TDataQuery& query);
    void ParseJoinOptimizeClauses(TDataQuery& query);

    // --- Table and index definitions (definition_syntax.cpp) --------------------------------
    enum class TTypeRule { Required, Optional, None };
    void ParseCreateTable(TDataQuery& query);
    void ParseAlterTable(TDataQuery& query);
    void ParseCreateIndex(TDataQuery& query);
    void ParseDropTable(TDataQuery& query);
    void ParseDropIndex(TDataQuery& query);
    void ParseColumnDefinition(TCreateField& field, TTypeRule typeRule, bool newName);
    void ParseColumnOptions(TDataQuery& query, TCreateField& field);
    std::string ParseOptionValue(std::string_view what);
    TCreateIndex& ParsePrimaryKeyClause(TDataQuery& query);
    void ParseIndexColumns(TCreateIndex& index, bool mayBeEmpty);
    void ParseIndexCompression(TCreateIndex& index);
    void ParseTableOptions(TDataQuery& query, bool alter);
    std::string ParseConstantText();

    // --- Maintenance, import/export, transactions (maintenance_syntax.cpp) ------------------
    void ParseMaintenance(TDataQuery& query);
    void ParseExchange(TDataQuery& query);
    std::string ParseSeparator();
    void ParseStartTransaction(TDataQuery& query);
    void ParseTransactionEnd(TDataQuery& query);

    TExpressionParser& Parser;
    TExpressionVerifier& Verifier;
    // Where the latest statement head began.
    int32_t HeadLine = 0;
    int32_t HeadColumn = 0;
};

}  // namespace vesora

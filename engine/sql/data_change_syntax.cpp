// The INSERT, UPDATE and DELETE grammars. The table whose rows change is
// always the first source table; further tables (UPDATE ... FROM, DELETE with
// several FROM items or joins) only supply rows to match. Each ends with the
// optional COMMIT clause and the end-of-statement check.
//
// INSERT INTO t (SELECT ...) is a parenthesised source query: its closing
// parenthesis is required, as for any SELECT written in parentheses, and the
// form without parentheses reads the same query.
#include "engine/core/data_engine.h"
#include "engine/core/text_routines.h"
#include "engine/expression/expression_codes.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_parser.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// VALUES has no row to read, so qualified names are left out of its flags; a SET value may name a
// column such as t.Price and needs them.
constexpr uint8_t ValueFlags = pfPredicates | pfParameters;
constexpr uint8_t AssignmentFlags = pfPredicates | pfParameters | pfQualifiedNames;

// Limits only the text kept for an item; the expression tree is parsed separately and is not
// shortened.
std::string SourceText(std::string text) {
    return CutUtf8(text, MaxShortText);
}

}  // namespace

// Reads one column name for INSERT or UPDATE without looking it up; ResolveTargetColumns does that
// later. The token is kept so that errors found then can still point at this place in the text.
void TStatementParser::ParseUpdateField(TDataQuery& query) {
    Parser.MarkItemStart();
    auto field = std::make_unique<TUpdateField>(query);
    TExpTree column = Parser.ParsePrimary(pfQualifiedNames);
    Verifier.ExpectColumn(*column);
    // Name and qualifier are copied out before the token is moved into the field below.
    field->ColumnName = column->Name;
    field->TableQualifier = column->TableName;
    field->SourceText = SourceText(Parser.GetItemText());
    field->ColumnToken = std::move(column);
    query.UpdateFields.push_back(std::move(field));
}

void TStatementParser::ParseInsert(TDataQuery& query) {
    query.RequestLive = true;
    Parser.ExpectWord("INTO");
    Parser.NextToken();
    ParseSourceTable(query, {"EXCLUSIVE", "VALUES", "SELECT"});

    bool parenthesisedSource = false;
    // Once the parenthesis is taken, the next word decides: SELECT begins a source query, anything
    // else a column list. The parenthesis is already consumed in both cases, so the nested query
    // has to be told about it through Parenthesized.
    if (Parser.SkipToken('(')) {
        if (Parser.IsWord("SELECT")) {
            parenthesisedSource = true;
        } else {
            do {
                ParseUpdateField(query);
            } while (Parser.SkipToken(','));
            Parser.ExpectToken(')');
            Parser.NextToken();
        }
    }
    // Reached for a bare VALUES or SELECT and for a parenthesised source. The star stands for all
    // visible fields and has no ColumnToken, which is how ResolveTargetColumns tells that nobody
    // wrote it.
    if (query.UpdateFields.empty()) {
        auto all = std::make_unique<TUpdateField>(query);
        all->ColumnName = "*";
        all->SourceText = "*";
        query.UpdateFields.push_back(std::move(all));
    }

    if (!parenthesisedSource && Parser.IsWord("VALUES")) {
        Parser.NextToken();
        Parser.ExpectToken('(');
        Parser.NextToken();
        // Reads a single row of values. Their number is not compared with the columns here, since
        // a star can be counted only once the table is open.
        do {
            Parser.MarkItemStart();
            auto value = std::make_unique<TUpdateValue>(query);
            value->Expression = Parser.ParseExpression(ValueFlags);
            value->SourceText = SourceText(Parser.GetItemText());
            query.UpdateValues.push_back(std::move(value));
        } while (Parser.SkipToken(','));
        Parser.ExpectToken(')');
        Parser.NextToken();
    } else if (parenthesisedSource || Parser.IsWord("SELECT")) {
        auto source = std::make_unique<TDataQuery>(query.Owner);
        source->SubQueryKind = sqInsertSource;
        source->RequestLive = true;
        source->Parenthesized = parenthesisedSource;
        // The reference is taken before the move, which empties source. The query is handed to
        // SubQueries before it is parsed, so the tree owns it even if parsing raises an error, and
        // it is the first entry, where CheckValues and BuildInsertSelectValues look for it.
        TDataQuery& added = *source;
        query.SubQueries.push_back(std::move(source));
        ParseNested(added, query);
    } else {
        Parser.RaiseExpected("VALUES or SELECT", false);
    }
    ParseCommitClause(query);
    ParseEndOfStatement();
}

void TStatementParser::ParseUpdate(TDataQuery& query) {
    query.RequestLive = true;
    ParseSourceTable(query, {"EXCLUSIVE", "SET"});
    Parser.ExpectWord("SET");
    Parser.NextToken();
    // Each pass adds one field and one value, so the two lists stay equally long and match by
    // position.
    do {
        ParseUpdateField(query);
        Parser.ExpectToken('=');
        Parser.NextToken();
        // Marks again after the equals sign, so that the value's source text leaves out the column
        // name.
        Parser.MarkItemStart();
        auto value = std::make_unique<TUpdateValue>(query);
        value->Expression = Parser.ParseExpression(AssignmentFlags);
        value->SourceText = SourceText(Parser.GetItemText());
        query.UpdateValues.push_back(std::move(value));
    } while (Parser.SkipToken(','));
    if (Parser.IsWord("FROM")) {
        Parser.NextToken();
        ParseUpdateFromItems(query);
    }
    // The order of clauses is fixed: WHERE, COMMIT, then the join options. A clause written out of
    // turn is left for the end-of-statement check to meet.
    ParseWhere(query);
    ParseCommitClause(query);
    ParseJoinOptimizeClauses(query);
    ParseEndOfStatement();
}

// The first FROM item names the UPDATE table again (and its correlation name,
// if it writes one); it makes no new source table. The others do.
void TStatementParser::ParseUpdateFromItems(TDataQuery& query) {
    // In FROM orders WHERE ..., the word WHERE could pass for a correlation name; this test
    // prevents that. After AS it is not consulted, because a name must follow there.
    const auto stopWord = [this] {
        return IsAnyWord(
            {"EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "COMMIT", "NOJOINOPTIMIZE"});
    };
    TSourceTable& target = *query.SourceTables.front();
    for (bool first = true;; first = false) {
        // Counts the parentheses opened before the table, 2 for ((orders JOIN ..., and passes the
        // number to ParseJoinChain, which reads the rest of the item.
        int open = 0;
        while (Parser.SkipToken('('))
            ++open;
        if (first) {
            // Saved before ParseTableName moves on, so that a mismatch is reported at the start of
            // the name and quotes the whole reference, which may span several tokens.
            const int32_t line = Parser.LineNumber();
            const int32_t column = Parser.TokenColumn();
            const std::size_t start = Parser.TokenStart();
            const std::string reference = vdblb::SlashesToBackslashes(ParseTableName());
            const std::string name =
                vdblb::ExtractBaseFileName(reference, Parser.Engine.Settings().TableDataExtension);
            // Only the base name is compared, without regard to case.
            if (vdblb::CompareNoCase(name, target.TableName) != 0)
                Parser.RaiseExpectedAt("UPDATE table name",
                                       Parser.GetText().substr(start, Parser.PreviousEnd() - start), line,
                                       column);
            bool given = false;
            if (Parser.IsWord("AS")) {
                Parser.NextToken();
                if (!Parser.IsName()) Parser.RaiseExpected("table correlation name", false);
                given = true;
            } else {
                given = Parser.IsName() && !stopWord();
            }
            // Leaving the correlation name out is accepted; one that is written must equal the
            // target's.
            if (given) {
                if (vdblb::CompareNoCase(Parser.GetTokenValue(), target.CorrelationName) != 0)
                    Parser.RaiseExpected("UPDATE table correlation name", false);
                Parser.NextToken();
            }
            if (Parser.IsWord("EXCLUSIVE")) {
                // EXCLUSIVE here applies to the table already made for UPDATE, and is only ever
                // switched on, so writing it in either place is enough.
                target.Exclusive = true;
                Parser.NextToken();
            }
        } else {
            ParseSourceTable(
                query, {"EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "COMMIT", "NOJOINOPTIMIZE"});
        }
        ParseJoinChain(query, open);
        // A comma both continues the loop and marks the query as having several tables; joins
        // inside one item do not set the flag here.
        if (!Parser.SkipToken(',')) return;
        query.MultipleTables = true;
    }
}

void TStatementParser::ParseDelete(TDataQuery& query) {
    query.RequestLive = true;
    Parser.ExpectWord("FROM");
    Parser.NextToken();
    // Unlike UPDATE, the target is not named separately: the first table read here is the one
    // whose rows are deleted.
    ParseFromItems(query,
                   {"EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "COMMIT", "NOJOINOPTIMIZE"});
    ParseWhere(query);
    ParseCommitClause(query);
    ParseJoinOptimizeClauses(query);
    ParseEndOfStatement();
}

// COMMIT INTERVAL n [FLUSH] or COMMIT FLUSH.
void TStatementParser::ParseCommitClause(TDataQuery& query) {
    // Without the word COMMIT nothing is consumed, so callers can call this unconditionally.
    if (!Parser.IsWord("COMMIT")) return;
    Parser.NextToken();
    if (Parser.IsWord("INTERVAL")) {
        Parser.NextToken();
        query.CommitInterval.Set(ParseInteger());
        // COMMIT INTERVAL 100 ends here with CommitFlush still false; COMMIT INTERVAL 100 FLUSH
        // goes on to set it.
        if (!Parser.IsWord("FLUSH")) return;
    } else if (!Parser.IsWord("FLUSH")) {
        Parser.RaiseExpected("INTERVAL and/or FLUSH", false);
    }
    query.CommitFlush = true;
    Parser.NextToken();
}

void TStatementParser::ParseJoinOptimizeClauses(TDataQuery& query) {
    // Both words are optional and may appear together, but only in this order; written the other
    // way round, NOJOINOPTIMIZE is left unread for ParseEndOfStatement.
    if (Parser.IsWord("NOJOINOPTIMIZE")) {
        query.NoJoinOptimize = true;
        Parser.NextToken();
    }
    if (Parser.IsWord("JOINOPTIMIZECOSTS")) {
        query.JoinOptimizeCosts = true;
        Parser.NextToken();
    }
}

}  // namespace vesora

// The grammars of the table maintenance statements (EMPTY, OPTIMIZE, VERIFY,
// REPAIR, UPGRADE, RENAME TABLE), of EXPORT TABLE and IMPORT TABLE with their
// delimited-text options, and of the transaction statements. Each table
// statement accepts IF EXISTS after its head and names one table.
#include "engine/expression/expression_values.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_parser.h"
#include "platform/os/utf8_text.h"

namespace vesora {

void TStatementParser::ParseMaintenance(TDataQuery& query) {
    ParseIfExists(query);
    query.TargetTableName = ParseTableName();
    switch (query.StatementType) {
        case stOptimizeTable:
            if (Parser.IsWord("ON")) {
                Parser.NextToken();
                if (!Parser.IsName()) Parser.RaiseExpected("index name", false);
                query.IndexName = ShortName("index name");
                Parser.NextToken();
            }
            if (Parser.IsWord("NOBACKUP")) {
                query.NoBackup = true;
                Parser.NextToken();
            }
            break;
        case stRepairTable:
            if (Parser.IsWord("FORCEINDEXREBUILD")) {
                query.ForceIndexRebuild = true;
                Parser.NextToken();
            }
            break;
        case stRenameTable:
            Parser.ExpectWord("TO");
            Parser.NextToken();
            query.NewTableName = ParseTableName();
            break;
        default:
            break;
    }
    ParseEndOfStatement();
}

// A delimiter or decimal separator: one operand that must be a string
// constant with at least one character; its first character.
std::string TStatementParser::ParseSeparator() {
    TExpTree operand = Parser.ParsePrimary(0);
    Verifier.CheckString(*operand, false);
    Verifier.ExpectConstant(*operand);
    // An empty string is NULL: there is no first character to take.
    const std::string_view text = operand->IsNull ? std::string_view() : expression_values::TextOf(*operand);
    if (text.empty()) Verifier.RaiseNodeKindError(*operand, TExpressionVerifier::nkConstantValue);
    return std::string(text.substr(0, Utf8CharLength(text, 0)));
}

// [EXCLUSIVE] TO|FROM file [DELIMITER c] [WITH HEADERS] [COLUMNS (names)]
// [DATE 'format'] [TIME 'format'] [DECIMAL c], the options in this order.
void TStatementParser::ParseExchange(TDataQuery& query) {
    ParseIfExists(query);
    query.TargetTableName = ParseTableName();
    if (Parser.IsWord("EXCLUSIVE")) {
        query.Exclusive = true;
        Parser.NextToken();
    }
    const std::string_view direction = query.StatementType == stExportTable ? "TO" : "FROM";
    Parser.ExpectWord(direction);
    Parser.NextToken();
    if (!Parser.IsName()) Parser.RaiseExpected("file name", false);
    query.FileName = ShortName("file name");
    Parser.NextToken();
    if (Parser.IsWord("DELIMITER")) {
        Parser.NextToken();
        query.Delimiter = ParseSeparator();
    }
    if (Parser.IsWord("WITH")) {
        Parser.NextToken();
        Parser.ExpectWord("HEADERS");
        Parser.NextToken();
        query.WithHeaders = true;
    }
    if (Parser.IsWord("COLUMNS")) {
        Parser.NextToken();
        Parser.ExpectToken('(');
        Parser.NextToken();
        query.ColumnNames = std::make_unique<TStringList>();
        do {
            if (!Parser.IsName()) Parser.RaiseExpected("column name", false);
            query.ColumnNames->Add(Parser.GetTokenValue());
            Parser.NextToken();
        } while (Parser.SkipToken(','));
        Parser.ExpectToken(')');
        Parser.NextToken();
    }
    if (Parser.IsWord("DATE")) {
        Parser.NextToken();
        if (!Parser.IsString()) Parser.RaiseExpected("date format string", false);
        query.DateFormat = Parser.GetTokenValue();
        Parser.NextToken();
    }
    if (Parser.IsWord("TIME")) {
        Parser.NextToken();
        if (!Parser.IsString()) Parser.RaiseExpected("time format string", false);
        query.TimeFormat = Parser.GetTokenValue();
        Parser.NextToken();
    }
    if (Parser.IsWord("DECIMAL")) {
        Parser.NextToken();
        query.DecimalSeparator = ParseSeparator();
    }
    ParseEndOfStatement();
}

void TStatementParser::ParseStartTransaction(TDataQuery& query) {
    if (Parser.IsWord("WITH")) {
        Parser.NextToken();
        query.TransactionTables = std::make_unique<TStringList>();
        do {
            query.TransactionTables->Add(ParseTableName());
        } while (Parser.SkipToken(','));
    }
    ParseEndOfStatement();
}

// ROLLBACK [WORK]; COMMIT [WORK] [FLUSH].
void TStatementParser::ParseTransactionEnd(TDataQuery& query) {
    if (Parser.IsWord("WORK")) Parser.NextToken();
    if (query.StatementType == stCommit && Parser.IsWord("FLUSH")) {
        query.CommitFlush = true;
        Parser.NextToken();
    }
    ParseEndOfStatement();
}

}  // namespace vesora

// Statement dispatch and the reading rules every grammar shares: heads and
// their context, nested statements, table references with their correlation
// names, FROM lists with join chains, WHERE, LOCALE and ENCRYPTED.
#include "engine/sql/statement_parser.h"

#include <charconv>

#include "engine/core/data_engine.h"
#include "engine/core/engine_errors.h"
#include "engine/core/text_routines.h"
#include "engine/sql/query_statement.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

// An ON condition gets the same flags as WHERE except pfSubQueries.
constexpr uint8_t JoinConditionFlags = pfPredicates | pfParameters | pfQualifiedNames;
constexpr uint8_t WhereFlags = pfPredicates | pfParameters | pfSubQueries | pfQualifiedNames;

constexpr std::string_view HeadList =
    "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, IMPORT, VERIFY, "
    "REPAIR, UPGRADE, START, ROLLBACK, or COMMIT";

// Heads made of a word and TABLE.
struct TTableHead {
    std::string_view Word;
    TStatementType Kind;
};
// CREATE and DROP are not here because other words than TABLE may follow them; ParseHead tests
// those itself before it searches this list.
constexpr TTableHead TableHeads[] = {
    {"ALTER", stAlterTable},   {"EMPTY", stEmptyTable},     {"OPTIMIZE", stOptimizeTable},
    {"EXPORT", stExportTable}, {"IMPORT", stImportTable},   {"VERIFY", stVerifyTable},
    {"REPAIR", stRepairTable}, {"UPGRADE", stUpgradeTable}, {"RENAME", stRenameTable},
};

// The item of the error for a name or text longer than a short text holds.
std::string LimitText(std::string_view what) {
    return std::string(what) + " of at most " + std::to_string(MaxShortText) + " bytes";
}

// Switches the expression parser's query for the time of a nested parse.
class TQueryScope {
public:
    // The destructor puts the saved query back on every way out of the scope, an exception
    // included. Copying is deleted because a copy's destructor would write the saved pointer a
    // second time.
    TQueryScope(TExpressionParser& parser, TDataQuery& query) : Parser(parser), Saved(parser.Query) {
        parser.Query = &query;
    }
    ~TQueryScope() { Parser.Query = Saved; }
    TQueryScope(const TQueryScope&) = delete;
    TQueryScope& operator=(const TQueryScope&) = delete;

private:
    TExpressionParser& Parser;
    void* Saved;
};

}  // namespace

TStatementParser::TStatementParser(TExpressionParser& parser, TExpressionVerifier& verifier)
    : Parser(parser), Verifier(verifier) {}

// --- Dispatch -------------------------------------------------------------------------------------

void TStatementParser::ParseStatement(TDataQuery& query, TDataQuery* parentQuery) {
    // A query already executed is left as it is: no token is consumed and its parent is not
    // changed.
    if (query.Executed) return;
    query.ParentQuery = parentQuery;
    if (Parser.IsToken('(')) {
        Parser.NextToken();
        query.Parenthesized = true;
    }
    // Taken after an opening parenthesis has been skipped, so StatementText begins at the head
    // word and not at the "(".
    const std::size_t start = Parser.TokenStart();
    HeadLine = Parser.LineNumber();
    HeadColumn = Parser.TokenColumn();
    Parser.MarkClauseStart();
    Parser.MarkItemStart();
    // Tested before ParseHead, so a nested or parenthesized statement of another kind is refused
    // before its type is set.
    if ((parentQuery != nullptr || query.Parenthesized) && !Parser.IsWord("SELECT"))
        Parser.RaiseExpected("SELECT", false);
    ParseHead(query);
    switch (query.StatementType) {
        case stSelect:
            ParseSelect(query);
            break;
        case stInsert:
            ParseInsert(query);
            break;
        case stUpdate:
            ParseUpdate(query);
            break;
        case stDelete:
            ParseDelete(query);
            break;
        case stCreateTable:
            ParseCreateTable(query);
            break;
        case stAlterTable:
            ParseAlterTable(query);
            break;
        case stCreateIndex:
            ParseCreateIndex(query);
            break;
        case stDropTable:
            ParseDropTable(query);
            break;
        case stDropIndex:
            ParseDropIndex(query);
            break;
        case stExportTable:
        case stImportTable:
            ParseExchange(query);
            break;
        case stStartTransaction:
            ParseStartTransaction(query);
            break;
        case stRollback:
        case stCommit:
            ParseTransactionEnd(query);
            break;
        // Six kinds arrive here: EMPTY, OPTIMIZE, VERIFY, REPAIR, UPGRADE and RENAME TABLE. A new
        // kind without its own case would land here too.
        default:
            ParseMaintenance(query);
            break;
    }
    const std::string& text = Parser.GetText();
    // The end of the last consumed token, so a token the grammar has only looked at stays out of
    // the text. With start 10 and end 25 the text is 15 bytes. The comparison below keeps the
    // unsigned subtraction from wrapping when end is not past start.
    const std::size_t end = Parser.PreviousEnd();
    query.StatementText = end > start ? text.substr(start, end - start) : std::string();
}

// Each branch stops on the last word of the head, and the shared step at the end moves past it, so
// the grammar chosen by ParseStatement starts on the first token after the head. A branch that
// advanced past its last word itself would make that step swallow a token of the statement.
void TStatementParser::ParseHead(TDataQuery& query) {
    TStatementType kind = stNone;
    if (Parser.IsWord("SELECT")) {
        kind = stSelect;
    } else if (Parser.IsWord("INSERT")) {
        kind = stInsert;
    } else if (Parser.IsWord("UPDATE")) {
        kind = stUpdate;
    } else if (Parser.IsWord("DELETE")) {
        kind = stDelete;
    } else if (Parser.IsWord("ROLLBACK")) {
        kind = stRollback;
    } else if (Parser.IsWord("COMMIT")) {
        kind = stCommit;
    } else if (Parser.IsWord("CREATE")) {
        Parser.NextToken();
        if (Parser.IsWord("TABLE")) {
            kind = stCreateTable;
        } else if (Parser.IsWord("INDEX")) {
            kind = stCreateIndex;
        } else if (Parser.IsWord("UNIQUE")) {
            // UNIQUE or NOCASE already settles the kind. Only this one word is consumed as part of
            // the head; whatever follows it is left for ParseCreateIndex.
            kind = stCreateIndex;
            query.UniqueIndex = true;
        } else if (Parser.IsWord("NOCASE")) {
            kind = stCreateIndex;
            query.NoCaseIndex = true;
        } else {
            Parser.RaiseExpected("TABLE, INDEX, UNIQUE, or NOCASE", false);
        }
    } else if (Parser.IsWord("DROP")) {
        Parser.NextToken();
        if (Parser.IsWord("TABLE"))
            kind = stDropTable;
        else if (Parser.IsWord("INDEX"))
            kind = stDropIndex;
        else
            Parser.RaiseExpected("TABLE or INDEX", false);
    } else if (Parser.IsWord("START")) {
        Parser.NextToken();
        Parser.ExpectWord("TRANSACTION");
        kind = stStartTransaction;
    } else {
        for (const TTableHead& head : TableHeads) {
            if (!Parser.IsWord(head.Word)) continue;
            Parser.NextToken();
            // ExpectWord only checks the word; the parser stays on TABLE until the shared step
            // below.
            Parser.ExpectWord("TABLE");
            kind = head.Kind;
            break;
        }
        if (kind == stNone) Parser.RaiseExpected(HeadList, false);
    }
    query.StatementType = kind;
    Parser.NextToken();
    SetContext(Parser.GetItemText());
}

void TStatementParser::SetContext(const std::string& head) {
    // A head typed as "create table" gives "CREATE TABLE SQL statement". Parser and verifier get
    // the same text, so both describe the statement alike.
    Parser.Context = AnsiUpperCase(head) + " SQL statement";
    Verifier.Context = Parser.Context;
}

// Reads a statement inside another one, making nested the expression parser's query for that time
// and enclosing its parent. Nesting is entered before anything is read.
void TStatementParser::ParseNested(TDataQuery& nested, TDataQuery& enclosing) {
    TExpressionParser::TNesting level(Parser);
    level.Enter();
    TQueryScope scope(Parser, nested);
    ParseStatement(nested, &enclosing);
}

// Unlike ParseNested, this leaves Parser.Query alone and takes the parent from the sub-query
// itself, so the caller must have set ParentQuery beforehand. ParseStatement then stores the same
// pointer again. For a sub-query already executed, the text returned is the one it had.
std::string TStatementParser::ParseSubQuery(TDataQuery& subQuery) {
    TDataQuery* enclosing = subQuery.ParentQuery;
    TExpressionParser::TNesting level(Parser);
    level.Enter();
    ParseStatement(subQuery, enclosing);
    return subQuery.StatementText;
}

void TStatementParser::ParseEndOfStatement() {
    // A semicolon is consumed and ends the statement; what comes after it is not looked at here.
    if (Parser.IsToken(';')) {
        Parser.NextToken();
        return;
    }
    if (!Parser.IsToken(tkEnd)) Parser.RaiseExpected("end of statement", false);
}

// --- Small rules -----------------------------------------------------------------------------------

bool TStatementParser::IsAnyWord(TWords words) const {
    for (const std::string_view word : words)
        if (Parser.IsWord(word)) return true;
    return false;
}

// The first word decides: if it is absent, nothing is consumed and the result is false. Once it
// matches, every further word is required, so after IF the rule for IF EXISTS raises an error on
// NOT instead of backing out. The list must not be empty, because its first element is read
// unconditionally.
bool TStatementParser::ParseWords(TWords words) {
    if (!Parser.IsWord(*words.begin())) return false;
    Parser.NextToken();
    for (auto word = words.begin() + 1; word != words.end(); ++word) {
        Parser.ExpectWord(*word);
        Parser.NextToken();
    }
    return true;
}

// Returns the token's value without moving past it, so the caller must advance. A value of exactly
// MaxShortText bytes is accepted.
std::string TStatementParser::ShortName(std::string_view what) {
    std::string value = Parser.GetTokenValue();
    if (value.size() > MaxShortText) Parser.RaiseExpected(LimitText(what), false);
    return value;
}

// An integer token that fits 32 bits; anything else is the expected-item
// error naming what.
int32_t TStatementParser::ParseInteger(std::string_view what) {
    if (!Parser.IsToken(tkInteger)) Parser.RaiseExpected(what, false);
    const std::string text = Parser.GetTokenText();
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // 2147483647 passes, while 2147483648 is out of range for int32_t and raises the error.
    // Comparing end with the end of the text refuses a token of which only the first part is a
    // number.
    if (error != std::errc() || end != text.data() + text.size()) Parser.RaiseExpected(what, false);
    Parser.NextToken();
    return value;
}

void TStatementParser::ParseIfExists(TDataQuery& query) {
    if (ParseWords({"IF", "EXISTS"})) query.IfExists = true;
}

// The flag is only ever raised; without the words it keeps the caller's value.
void TStatementParser::ParseIfNotExists(bool& flag) {
    if (ParseWords({"IF", "NOT", "EXISTS"})) flag = true;
}

std::string TStatementParser::ParseTableName() {
    if (!Parser.IsName()) Parser.RaiseExpected("table name", false);
    std::string reference = ShortName("table name");
    Parser.NextToken();
    if (Parser.IsToken('\\')) {
        Parser.NextToken();
        if (!Parser.IsName()) Parser.RaiseExpected("table name", false);
        reference += '\\';
        reference += Parser.GetTokenValue();
        // The limit applies to the whole reference, backslash included: sales\orders counts as 5 +
        // 1 + 6 = 12 bytes. Only one backslash is accepted, so a second one stays unread for the
        // caller.
        if (reference.size() > MaxShortText) Parser.RaiseExpected(LimitText("table name"), false);
        Parser.NextToken();
    }
    return reference;
}

// --- Table references ----------------------------------------------------------------------------

std::string TStatementParser::ParseCorrelationName(TWords stopWords, bool& given) {
    given = false;
    if (Parser.IsWord("AS")) {
        Parser.NextToken();
        if (!Parser.IsName()) Parser.RaiseExpected("table correlation name", false);
    } else if (!Parser.IsName() || IsAnyWord(stopWords)) {
        return {};
    }
    given = true;
    std::string name = Parser.GetTokenValue();
    Parser.NextToken();
    return name;
}

TSourceTable& TStatementParser::ParseSourceTable(TDataQuery& query, TWords stopWords) {
    auto table = std::make_unique<TSourceTable>(query);
    // Ordinals count from 1 in the order the tables are read, joined tables included, since each
    // is numbered before it is appended.
    table->Ordinal = static_cast<int32_t>(query.SourceTables.size()) + 1;
    table->Line = Parser.LineNumber();
    table->Column = Parser.TokenColumn();
    table->SetTableName(ParseTableName());
    bool given = false;
    std::string correlation = ParseCorrelationName(stopWords, given);
    if (given) table->CorrelationName = std::move(correlation);
    if (Parser.IsWord("EXCLUSIVE")) {
        table->Exclusive = true;
        Parser.NextToken();
    }
    CheckDuplicateCorrelation(query, *table);
    query.SourceTables.push_back(std::move(table));
    // The vector holds owning pointers, so this reference stays valid when later tables make the
    // vector grow. ParseJoinChain relies on that when it keeps the address in JoinedTable.
    return *query.SourceTables.back();
}

// Names are compared without regard to case, so "FROM orders a, items A" is refused, with the
// error placed at the earlier table. Only this query's own list is searched, which lets a nested
// query reuse a name of the enclosing one.
void TStatementParser::CheckDuplicateCorrelation(const TDataQuery& query, const TSourceTable& table) {
    for (const auto& other : query.SourceTables)
        if (other.get() != &table && vdblb::CompareNoCase(other->CorrelationName, table.CorrelationName) == 0)
            Verifier.RaiseAt(other->Line, other->Column,
                             "Duplicate table or table correlation name " + table.CorrelationName);
}

void TStatementParser::ParseFromItems(TDataQuery& query, TWords stopWords) {
    for (;;) {
        // Opening parentheses are counted before the table is read and handed to ParseJoinChain,
        // which has to close them all before a comma can start the next item.
        int open = 0;
        while (Parser.SkipToken('('))
            ++open;
        ParseSourceTable(query, stopWords);
        ParseJoinChain(query, open);
        if (!Parser.SkipToken(',')) return;
        query.MultipleTables = true;
    }
}

// JOIN, INNER JOIN, LEFT [OUTER] JOIN, RIGHT [OUTER] JOIN, each with ON. A
// "(" counted before the item is closed only after a join condition.
void TStatementParser::ParseJoinChain(TDataQuery& query, int openParentheses) {
    while (IsAnyWord({"JOIN", "INNER", "LEFT", "RIGHT"})) {
        // 1 stands for JOIN and INNER JOIN, 2 for LEFT and 3 for RIGHT; OUTER is optional and
        // changes nothing.
        uint8_t type = 1;
        if (Parser.IsWord("INNER")) {
            Parser.NextToken();
            Parser.ExpectWord("JOIN");
        } else if (Parser.IsWord("LEFT") || Parser.IsWord("RIGHT")) {
            type = Parser.IsWord("LEFT") ? 2 : 3;
            Parser.NextToken();
            if (Parser.IsWord("OUTER")) Parser.NextToken();
            Parser.ExpectWord("JOIN");
        }
        Parser.NextToken();
        auto join = std::make_unique<TJoinExpression>(query);
        join->JoinType = type;
        // The joined table is appended to SourceTables before its ON condition is parsed. ON must
        // be a stop word here, or it could be read as the table's correlation name. The join only
        // points at the table, which the query owns.
        join->JoinedTable = &ParseSourceTable(query, {"EXCLUSIVE", "ON"});
        Parser.ExpectWord("ON");
        Parser.NextToken();
        join->Condition = Parser.ParseExpression(JoinConditionFlags);
        query.JoinExpressions.push_back(std::move(join));
        query.MultipleTables = true;
        // In "((a JOIN b ON x) JOIN c ON y)" the count starts at 2, falls to 1 after x and to 0
        // after y. Stopping at 0 leaves a further ")" unread, such as the one that closes an
        // enclosing sub-query.
        while (openParentheses > 0 && Parser.SkipToken(')'))
            --openParentheses;
    }
    if (Parser.IsWord("FULL")) Parser.RaiseInvalid(false);
    if (openParentheses > 0) Parser.RaiseExpected(")", false);
}

void TStatementParser::ParseWhere(TDataQuery& query) {
    if (!ParseWords({"WHERE"})) return;
    query.HasWhere = true;
    query.WhereExpression = Parser.ParseExpression(WhereFlags);
}

// LOCALE CODE n (an id the engine knows) or LOCALE name (a name it knows).
void TStatementParser::ParseLocale(TDataQuery& query) {
    // Steps over the current token without checking it, so the caller must already have seen
    // LOCALE.
    Parser.NextToken();
    TDataEngine& engine = Parser.Engine;
    if (Parser.IsWord("CODE")) {
        Parser.NextToken();
        uint32_t id = 0;
        const std::string text = Parser.GetTokenText();
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
        // The engine is asked about the id only when the token is an integer, fits 32 unsigned
        // bits and was converted to its last character; the order of the tests ensures this.
        if (!Parser.IsToken(tkInteger) || error != std::errc() || end != text.data() + text.size() ||
            !engine.IsValidLocale(id))
            Parser.RaiseExpected("locale code", false);
        query.LocaleID.Set(id);
        Parser.NextToken();
        return;
    }
    const std::string name = Parser.GetTokenValue();
    if (!Parser.IsName() || !engine.LocaleExists(name)) Parser.RaiseExpected("locale constant", false);
    // The id is looked up only after LocaleExists has confirmed the name. Both forms of the clause
    // thus end in the same field, as a number.
    query.LocaleID.Set(engine.GetLocaleId(name));
    Parser.NextToken();
}

// ENCRYPTED WITH 'password'; an empty password records the clause only.
void TStatementParser::ParseEncrypted(TDataQuery& query) {
    if (!ParseWords({"ENCRYPTED", "WITH"})) return;
    if (!Parser.IsString()) Parser.RaiseExpected("String", false);
    // ShortName bounds the password to MaxShortText bytes and does not advance, hence the
    // NextToken at the end.
    query.Password.Set(ShortName("String"));
    query.Encrypted = !query.Password.Value.empty();
    Parser.NextToken();
}

}  // namespace vesora

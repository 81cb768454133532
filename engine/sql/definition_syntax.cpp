// The grammars of CREATE TABLE, ALTER TABLE, CREATE INDEX, DROP TABLE and
// DROP INDEX, read into the column and index definitions of the query and its
// table options. Preparation turns them into engine field and index
// descriptors; here only the syntax, the data types' sizes and the
// constants of the text-index options are checked.
#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_evaluator.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/expression_values.h"
#include "engine/expression/sql_words.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_parser.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// Limits the source text kept with a column or an index column to MaxShortText, so a long
// definition is stored only in part. The cut goes through the UTF-8 helper, because the text may
// hold multi-byte characters.
std::string SourceText(std::string text) {
    return CutUtf8(text, MaxShortText);
}

}  // namespace

// --- Columns -------------------------------------------------------------------------------------------

// A column name (no qualifier) and, as the rule says, its data type; with
// newName the name is the new name of a REDEFINE.
void TStatementParser::ParseColumnDefinition(TCreateField& field, TTypeRule typeRule, bool newName) {
    TExpTree name = Parser.ParsePrimary(0);
    Verifier.ExpectColumn(*name);
    // The name is copied out of the tree before the tree is moved into the field; after the move
    // the local pointer is empty. REDEFINE calls this method twice on one field, and newName keeps
    // the second call from overwriting the old name.
    if (newName) {
        field.NewFieldName = name->Name;
        field.NewNameToken = std::move(name);
    } else {
        field.FieldName = name->Name;
        field.NameToken = std::move(name);
    }
    // With TTypeRule::None, as DROP uses it, only the name is read and the field's type members
    // stay untouched.
    if (typeRule == TTypeRule::None) return;
    // The type's text and position are taken while the parser still stands on the type word, since
    // ParseDataType moves past it.
    TExpToken type;
    type.Text = Parser.GetTokenText();
    type.Line = Parser.LineNumber();
    type.Column = Parser.TokenColumn();
    // Under TTypeRule::Optional a missing type ends the method here, and the field keeps the type
    // members it already had.
    if (!Parser.ParseDataType(type, 0, typeRule == TTypeRule::Optional)) return;
    Verifier.SetDeclaredTypeSize(type);
    field.DataType = type.DataType;
    field.SubType = type.SubType;
    field.Scale = type.Scale;
    // For strings DataSize is one more than the size kept in the field: a DataSize of 31 gives a
    // Size of 30. The two byte types take DataSize as it is, and other types get 0 because they
    // have no declared length to pass on.
    if (type.DataType == TYPE_STRING)
        field.Size = type.DataSize - 1;
    else if (type.DataType == TYPE_BYTES || type.DataType == TYPE_VARBYTES)
        field.Size = type.DataSize;
    else
        field.Size = 0;
}

// DEFAULT, MIN and MAX values: a few words, a string, a number, or a sign and
// any one token; the text stored is the sign and the token's value.
std::string TStatementParser::ParseOptionValue(std::string_view what) {
    if (IsAnyWord({"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_GUID", "TRUE", "FALSE"}) ||
        Parser.IsString() || Parser.IsToken(tkInteger) || Parser.IsToken(tkReal)) {
        std::string value = Parser.GetTokenValue();
        Parser.NextToken();
        return value;
    }
    // The kind of a sign token is the character itself, so the cast yields the sign's text. For -5
    // the value starts as "-", then "5" is appended and "-5" is returned. The end-of-text check
    // stops a lone sign from passing as a value.
    if (Parser.IsToken('+') || Parser.IsToken('-')) {
        std::string value(1, static_cast<char>(Parser.TokenKind()));
        Parser.NextToken();
        if (Parser.IsToken(tkEnd)) Parser.RaiseExpected(what, false);
        value += Parser.GetTokenValue();
        Parser.NextToken();
        return value;
    }
    Parser.RaiseExpected(what, false);
}

// The options are tested once each, in a fixed order, and each is optional. A word out of order is
// not consumed: after DEFAULT 0, a NOT NULL stays unread and the caller, finding neither a comma
// nor a valid continuation, rejects it. The column's name must have been parsed before, since
// PRIMARY KEY and UNIQUE build an index from it.
void TStatementParser::ParseColumnOptions(TDataQuery& query, TCreateField& field) {
    if (Parser.IsWord("DESCRIPTION")) {
        Parser.NextToken();
        field.Description.Set(Parser.GetTokenValue());
        Parser.NextToken();
    }
    // NullabilityGiven records that one of the two forms was written, which Required alone cannot
    // show: it is false for an explicit NULLABLE.
    if (ParseWords({"NOT", "NULL"})) {
        field.Required = true;
        field.NullabilityGiven = true;
    } else if (Parser.IsWord("NULLABLE")) {
        Parser.NextToken();
        field.Required = false;
        field.NullabilityGiven = true;
    }
    // A key or uniqueness written on the column becomes a separate one-column index in the query's
    // list. A UNIQUE index takes the column's name, while a primary key gets no name here.
    if (Parser.IsWord("PRIMARY") || Parser.IsWord("UNIQUE")) {
        auto index = std::make_unique<TCreateIndex>(query);
        index->Line = Parser.LineNumber();
        index->Column = Parser.TokenColumn();
        if (Parser.IsWord("PRIMARY")) {
            Parser.NextToken();
            Parser.ExpectWord("KEY");
        } else {
            index->Unique = true;
            index->IndexName = field.FieldName;
        }
        // Steps past KEY or UNIQUE, whichever the branch above stopped on.
        Parser.NextToken();
        auto column = std::make_unique<TCreateIndexField>(query);
        column->FieldName = field.FieldName;
        column->SourceText = field.FieldName;
        // The field keeps ownership of its name token, so the index column receives its own copy
        // of the tree.
        column->ColumnToken = vdblb::CopyExpressionTree(field.NameToken.get());
        index->Fields.push_back(std::move(column));
        query.CreateIndexes.push_back(std::move(index));
    }
    if (Parser.IsWord("DEFAULT")) {
        Parser.NextToken();
        field.DefaultValue.Set(ParseOptionValue("default expression"));
    }
    if (Parser.IsWord("MIN") || Parser.IsWord("MINIMUM")) {
        Parser.NextToken();
        field.MinValue.Set(ParseOptionValue("minimum expression"));
    }
    if (Parser.IsWord("MAX") || Parser.IsWord("MAXIMUM")) {
        Parser.NextToken();
        field.MaxValue.Set(ParseOptionValue("maximum expression"));
    }
    if (Parser.IsWord("CHARCASE")) {
        Parser.NextToken();
        if (Parser.IsWord("UPPER"))
            field.CharCase.Set(fcUpperCase);
        else if (Parser.IsWord("LOWER"))
            field.CharCase.Set(fcLowerCase);
        else if (Parser.IsWord("NOCHANGE"))
            field.CharCase.Set(fcNoChange);
        else
            Parser.RaiseExpected("UPPER, LOWER, or NOCHANGE", false);
        Parser.NextToken();
    }
    // On a column COMPRESS takes an integer, unlike the COMPRESS of an index, which takes one of
    // four words.
    if (Parser.IsWord("COMPRESS")) {
        Parser.NextToken();
        field.Compression.Set(ParseInteger());
    }
}

// --- Indexes ---------------------------------------------------------------------------------------------

void TStatementParser::ParseIndexColumns(TCreateIndex& index, bool mayBeEmpty) {
    Parser.ExpectToken('(');
    Parser.NextToken();
    // Only a text index may have an empty list. Otherwise the loop below needs at least one
    // column, and a comma must be followed by another.
    if (mayBeEmpty && Parser.SkipToken(')')) return;
    do {
        Parser.MarkItemStart();
        auto column = std::make_unique<TCreateIndexField>(*index.Query);
        TExpTree token = Parser.ParsePrimary(0);
        Verifier.ExpectColumn(*token);
        if (Parser.IsWord("ASC") || Parser.IsWord("ASCENDING")) {
            Parser.NextToken();
        } else if (Parser.IsWord("DESC") || Parser.IsWord("DESCENDING")) {
            column->Descending = true;
            Parser.NextToken();
        }
        column->FieldName = token->Name;
        // The text is taken after the ASC or DESC word has been read, so the direction is part of
        // it.
        column->SourceText = SourceText(Parser.GetItemText());
        column->ColumnToken = std::move(token);
        index.Fields.push_back(std::move(column));
    } while (Parser.SkipToken(','));
    Parser.ExpectToken(')');
    Parser.NextToken();
}

void TStatementParser::ParseIndexCompression(TCreateIndex& index) {
    // Without COMPRESS the index keeps the compression it was created with; NONE sets icNone
    // explicitly.
    if (!Parser.IsWord("COMPRESS")) return;
    Parser.NextToken();
    if (Parser.IsWord("FULL"))
        index.Compression = icFull;
    else if (Parser.IsWord("DUPBYTE"))
        index.Compression = icDuplicateByte;
    else if (Parser.IsWord("TRAILBYTE"))
        index.Compression = icTrailingByte;
    else if (Parser.IsWord("NONE"))
        index.Compression = icNone;
    else
        Parser.RaiseExpected("FULL, DUPBYTE, TRAILBYTE, or NONE", false);
    Parser.NextToken();
}

// [CONSTRAINT name] [UNIQUE] [NOCASE] PRIMARY KEY (columns) [COMPRESS ...];
// the constraint's name is read past and not kept.
TCreateIndex& TStatementParser::ParsePrimaryKeyClause(TDataQuery& query) {
    auto index = std::make_unique<TCreateIndex>(query);
    index->Line = Parser.LineNumber();
    index->Column = Parser.TokenColumn();
    if (Parser.IsWord("CONSTRAINT")) {
        Parser.NextToken();
        Parser.NextToken();
    }
    if (Parser.IsWord("UNIQUE")) {
        index->Unique = true;
        Parser.NextToken();
    }
    if (Parser.IsWord("NOCASE")) {
        index->NoCase = true;
        Parser.NextToken();
    }
    Parser.ExpectWord("PRIMARY");
    Parser.NextToken();
    Parser.ExpectWord("KEY");
    Parser.NextToken();
    ParseIndexColumns(*index, false);
    ParseIndexCompression(*index);
    query.CreateIndexes.push_back(std::move(index));
    return *query.CreateIndexes.back();
}

// --- Table options ----------------------------------------------------------------------------------------

// A constant read with the primary rule and computed at once; its text
// (empty for NULL). A value that cannot be computed is a parse error at the
// constant.
std::string TStatementParser::ParseConstantText() {
    TExpTree constant = Parser.ParsePrimary(0);
    // Column references are refused before anything is computed, because the evaluation below runs
    // with null context arguments and has no row to take a value from.
    if (vdblb::ContainsColumnReference(constant.get()))
        Verifier.RaiseNodeKindError(*constant, TExpressionVerifier::nkConstantValue);
    Verifier.Verify(*constant, false, true);
    Verifier.CheckString(*constant, true);
    // An engine error carries no place in the statement, so it is raised again at the line and
    // column where the constant starts.
    try {
        vdblb::EvaluateExpression(Parser.Engine, *constant, nullptr, nullptr, nullptr, 0);
    } catch (const EVdbEngineError& error) {
        Verifier.RaiseAt(constant->Line, constant->Column, error.ErrorMessage);
    }
    return constant->IsNull ? std::string() : std::string(expression_values::TextOf(*constant));
}

// The text-index words and characters may stand with or without a TEXT
// INDEX column list (ALTER TABLE changes them alone).
void TStatementParser::ParseTableOptions(TDataQuery& query, bool alter) {
    if (ParseWords({"TEXT", "INDEX"})) {
        query.TextIndex = std::make_unique<TCreateIndex>(query);
        query.TextIndex->Line = Parser.LineNumber();
        query.TextIndex->Column = Parser.TokenColumn();
        // The empty list is allowed here: TEXT INDEX () yields a text index without columns, which
        // differs from having no TextIndex at all.
        ParseIndexColumns(*query.TextIndex, true);
    }
    if (ParseWords({"STOP", "WORDS"})) {
        TStringList words;
        // One string holds all the words, separated by spaces: 'and or the' gives a list of three.
        vdblb::SplitText(ParseConstantText(), " ", words);
        std::vector<std::string> list;
        for (int i = 0; i < words.Count(); ++i)
            list.push_back(words[i]);
        query.StopWords.Set(std::move(list));
    }
    if (ParseWords({"SPACE", "CHARS"})) query.SpaceChars.Set(vdblb::StringToCharSet(ParseConstantText()));
    if (ParseWords({"INCLUDE", "CHARS"})) query.IncludeChars.Set(vdblb::StringToCharSet(ParseConstantText()));
    if (Parser.IsWord("DESCRIPTION")) {
        Parser.NextToken();
        query.Description.Set(Parser.GetTokenValue());
        Parser.NextToken();
    }
    if (ParseWords({"INDEX", "PAGE", "SIZE"})) query.IndexPageSize.Set(ParseInteger());
    if (ParseWords({"BLOB", "BLOCK", "SIZE"})) query.BlobBlockSize.Set(ParseInteger());
    if (Parser.IsWord("LOCALE")) ParseLocale(query);
    ParseEncrypted(query);
    // Two rounds let the major and minor versions stand in either order, each with its own USER.
    // Writing the same one twice is accepted and the later number is set last.
    for (int i = 0; i < 2 && Parser.IsWord("USER"); ++i) {
        Parser.NextToken();
        const bool major = Parser.IsWord("MAJOR");
        if (!major && !Parser.IsWord("MINOR")) Parser.RaiseExpected("MAJOR or MINOR", false);
        Parser.NextToken();
        Parser.ExpectWord("VERSION");
        Parser.NextToken();
        (major ? query.UserMajorVersion : query.UserMinorVersion).Set(ParseInteger());
    }
    if (ParseWords({"LAST", "AUTOINC"})) query.LastAutoIncValue.Set(ParseInteger());
    // In CREATE TABLE the word is not consumed, so the check for the closing parenthesis rejects
    // it.
    if (alter && Parser.IsWord("NOBACKUP")) {
        query.NoBackup = true;
        Parser.NextToken();
    }
}

// --- Statements ------------------------------------------------------------------------------------------

// The column list ends at ")" or at a word that starts the primary key
// clause or a table option. INDEX PAGE SIZE and LAST AUTOINC therefore follow
// the last column without a comma (after one they read as a column).
void TStatementParser::ParseCreateTable(TDataQuery& query) {
    ParseIfNotExists(query.IfNotExists);
    query.TargetTableName = ParseTableName();
    Parser.ExpectToken('(');
    Parser.NextToken();
    while (!Parser.IsToken(')') && !IsAnyWord({"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE", "TEXT",
                                               "DESCRIPTION", "BLOB", "LOCALE", "ENCRYPTED", "USER"})) {
        auto field = std::make_unique<TCreateField>(query);
        TCreateField& added = *field;
        // The query owns the field before it is filled. The reference stays valid as the list
        // grows, because the field lives on the heap and only its pointer is moved.
        query.CreateFields.push_back(std::move(field));
        Parser.MarkItemStart();
        ParseColumnDefinition(added, TTypeRule::Required, false);
        added.SourceText = SourceText(Parser.GetItemText());
        if (!Parser.IsToken(',')) ParseColumnOptions(query, added);
        // The comma decides what a following word belongs to. In "a INTEGER DESCRIPTION 'x'" the
        // text describes the column; in "a INTEGER, DESCRIPTION 'x'" the loop ends at DESCRIPTION
        // and the text describes the table. PRIMARY KEY works the same way: directly after the
        // type it is a column option, after a comma it starts the table's clause.
        if (!Parser.SkipToken(',')) break;
    }
    if (IsAnyWord({"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE"})) ParsePrimaryKeyClause(query);
    ParseTableOptions(query, false);
    // The table options stand inside the parentheses, so the closing one is expected only after
    // them.
    Parser.ExpectToken(')');
    Parser.NextToken();
    ParseEndOfStatement();
}

// Each ADD, REDEFINE or DROP adds one entry to the query's columns or indexes, with flags telling
// which action was written. The clauses are separated by commas, and table options may follow them
// or stand alone.
void TStatementParser::ParseAlterTable(TDataQuery& query) {
    ParseIfExists(query);
    query.TargetTableName = ParseTableName();
    while (IsAnyWord({"ADD", "REDEFINE", "DROP"})) {
        const bool add = Parser.IsWord("ADD");
        const bool redefine = Parser.IsWord("REDEFINE");
        Parser.NextToken();
        // Neither ADD nor REDEFINE leaves DROP. Dropping the primary key makes an index entry with
        // no columns, only the Drop flag and a position; the constraint's name is skipped.
        if (!add && !redefine) {
            if (Parser.IsWord("CONSTRAINT") || Parser.IsWord("PRIMARY")) {
                auto index = std::make_unique<TCreateIndex>(query);
                index->Line = Parser.LineNumber();
                index->Column = Parser.TokenColumn();
                if (Parser.IsWord("CONSTRAINT")) {
                    Parser.NextToken();
                    Parser.NextToken();
                }
                Parser.ExpectWord("PRIMARY");
                Parser.NextToken();
                Parser.ExpectWord("KEY");
                Parser.NextToken();
                index->Drop = true;
                query.CreateIndexes.push_back(std::move(index));
            } else {
                auto field = std::make_unique<TCreateField>(query);
                TCreateField& added = *field;
                query.CreateFields.push_back(std::move(field));
                if (Parser.IsWord("COLUMN")) Parser.NextToken();
                if (Parser.IsWord("IF")) {
                    Parser.NextToken();
                    Parser.ExpectWord("EXISTS");
                    Parser.NextToken();
                    added.IfExists = true;
                }
                Parser.MarkItemStart();
                // A dropped column is given by name alone, so no type is looked for.
                ParseColumnDefinition(added, TTypeRule::None, false);
                added.SourceText = SourceText(Parser.GetItemText());
                added.Drop = true;
            }
        } else if (IsAnyWord({"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE"})) {
            TCreateIndex& index = ParsePrimaryKeyClause(query);
            index.Add = add;
            index.Redefine = redefine;
        } else {
            auto field = std::make_unique<TCreateField>(query);
            TCreateField& added = *field;
            query.CreateFields.push_back(std::move(field));
            added.Add = add;
            added.Redefine = redefine;
            if (Parser.IsWord("COLUMN")) Parser.NextToken();
            if (add)
                ParseIfNotExists(added.IfNotExists);
            else if (Parser.IsWord("IF")) {
                Parser.NextToken();
                Parser.ExpectWord("EXISTS");
                Parser.NextToken();
                added.IfExists = true;
            }
            Parser.MarkItemStart();
            ParseColumnDefinition(added, add ? TTypeRule::Required : TTypeRule::Optional, false);
            // The second name is optional. In REDEFINE a b VARCHAR(20), b is no type, so the first
            // call reads only a and the second takes b as the new name with its type. In REDEFINE
            // a AT 2 the word AT is in the list, so no new name is read. A word that may follow
            // the column must be listed here, or it would be taken for a name.
            if (redefine && !Parser.IsToken(tkEnd) && !Parser.IsToken(';') && !Parser.IsToken(',') &&
                !IsAnyWord({"AT",        "DESCRIPTION", "NOT",     "NULLABLE", "DEFAULT",  "MIN",
                            "MINIMUM",   "MAX",         "MAXIMUM", "CHARCASE", "COMPRESS", "TEXT",
                            "STOP",      "SPACE",       "INCLUDE", "INDEX",    "BLOB",     "LOCALE",
                            "ENCRYPTED", "USER",        "LAST",    "NOBACKUP"}))
                ParseColumnDefinition(added, TTypeRule::Optional, true);
            added.SourceText = SourceText(Parser.GetItemText());
            if (!Parser.IsToken(',')) {
                // AT comes before the other column options; after them it is no longer recognised.
                if (Parser.IsWord("AT")) {
                    Parser.NextToken();
                    added.Position = ParseInteger();
                }
                ParseColumnOptions(query, added);
            }
        }
        if (!Parser.SkipToken(',')) break;
    }
    ParseTableOptions(query, true);
    ParseEndOfStatement();
}

// CREATE [UNIQUE] [NOCASE] INDEX [IF NOT EXISTS] name ON table (columns)
// [COMPRESS ...]; UNIQUE and NOCASE may stand in either order, and once one
// is written INDEX must follow.
void TStatementParser::ParseCreateIndex(TDataQuery& query) {
    auto index = std::make_unique<TCreateIndex>(query);
    TCreateIndex& added = *index;
    query.CreateIndexes.push_back(std::move(index));
    // The position comes from HeadLine and HeadColumn rather than the current token, which is
    // already past the start of the statement.
    added.Line = HeadLine;
    added.Column = HeadColumn;
    if (Parser.IsWord("UNIQUE")) {
        query.UniqueIndex = true;
        Parser.NextToken();
    }
    if (Parser.IsWord("NOCASE")) {
        query.NoCaseIndex = true;
        Parser.NextToken();
    }
    // When neither word was written INDEX is not checked, so the caller must already have moved
    // past it: the next token read is IF or the index name.
    if (query.UniqueIndex || query.NoCaseIndex) {
        Parser.ExpectWord("INDEX");
        Parser.NextToken();
    }
    added.Unique = query.UniqueIndex;
    added.NoCase = query.NoCaseIndex;
    ParseIfNotExists(query.IfNotExists);
    if (!Parser.IsName()) Parser.RaiseExpected("index name", false);
    added.IndexName = ShortName("index name");
    Parser.NextToken();
    Parser.ExpectWord("ON");
    Parser.NextToken();
    query.TargetTableName = ParseTableName();
    ParseIndexColumns(added, false);
    ParseIndexCompression(added);
    ParseEndOfStatement();
}

void TStatementParser::ParseDropTable(TDataQuery& query) {
    ParseIfExists(query);
    query.TargetTableName = ParseTableName();
    ParseEndOfStatement();
}

void TStatementParser::ParseDropIndex(TDataQuery& query) {
    ParseIfExists(query);
    query.TargetTableName = ParseTableName();
    // The index is written after its table: Orders.ByDate gives the table Orders and the index
    // ByDate. Without the dot only the table name is set.
    if (Parser.SkipToken('.')) {
        if (!Parser.IsName()) Parser.RaiseExpected("index name", false);
        query.IndexName = ShortName("index name");
        Parser.NextToken();
    }
    ParseEndOfStatement();
}

}  // namespace vesora

// Provider support of the engine datasets: statements and transactions on
// the dataset's database, the update of one record of a change set through
// the dataset's handler or its update object; for tables, the table's name,
// indexes, default order, key fields and parameter ranges; for queries, the
// command text, its parameters, its table and its order.
#include <algorithm>
#include <cctype>

#include "engine/components/dataset_consts.h"
#include "engine/components/engine_component.h"
#include "engine/components/query_component.h"
#include "engine/components/query_params.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "engine/core/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "platform/db/db_consts.h"
#include "platform/os/text_case.h"

namespace vesora {

// --- Every database-bound dataset ------------------------------------------------------------------------

std::unique_ptr<EUpdateError> TVdbDBDataSet::PSGetUpdateException(const std::exception_ptr& E,
                                                                  const EUpdateError* Prev) {
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr. An engine error becomes
        // an update error carrying its code and that of the previous error, or 0 without one. For
        // anything else the result is nullptr.
        std::rethrow_exception(E);
    } catch (const EVdbEngineError& error) {
        return std::make_unique<EUpdateError>(error.Message, static_cast<int>(error.ErrorCode),
                                              Prev != nullptr ? Prev->ErrorCode : 0, E);
    } catch (...) {
    }
    return nullptr;
}

void TVdbDBDataSet::PSReset() {
    if (Cursor() != nullptr) Cursor()->Refresh();
}

bool TVdbDBDataSet::PSInTransaction() {
    // The database is looked up by name in the session, so the question can be answered while this
    // dataset holds none; an unknown name means no transaction.
    TVdbSession* session = vdbtb::GetEngineComponent()->GetSession(SessionName());
    TVdbDatabase* database = session->FindDatabase(DatabaseName());
    return database != nullptr && database->InTransaction();
}

void TVdbDBDataSet::PSStartTransaction() {
    // Set before Database() is used, and kept after a successful start, so that the dataset holds
    // its database until PSEndTransaction clears the flag.
    SetDatabaseFlag(dbfProvider, true);
    try {
        Database()->StartTransaction();
    } catch (...) {
        SetDatabaseFlag(dbfProvider, false);
        throw;
    }
}

void TVdbDBDataSet::PSEndTransaction(bool Commit) {
    if (Database() == nullptr) return;
    try {
        // A commit asks for the flush as well. The flag is cleared whether or not this raises, and
        // the error still reaches the caller.
        Database()->EndTransaction(Commit, true);
    } catch (...) {
        SetDatabaseFlag(dbfProvider, false);
        throw;
    }
    SetDatabaseFlag(dbfProvider, false);
}

int TVdbDBDataSet::PSExecuteStatement(const std::string& SQL, const TProviderParams& Params) {
    // Holds the provider flag for the length of this call, error or not.
    TFlagScope flag(*this, dbfProvider);
    if (Params.empty()) return Database()->Execute(SQL);
    TVdbParams params(nullptr);
    for (const TProviderParam& source : Params) {
        TVdbParam* param = params.Add();
        param->SetName(source.Name);
        param->SetDataType(source.DataType);
        // A parameter without a value keeps its name and type and is left unassigned.
        if (!source.Value.IsClear()) param->SetValue(source.Value);
    }
    return Database()->Execute(SQL, &params);
}

// Applies one change of the delta. The handler comes first; if it does not report uaApplied, the
// update object's statement for this kind of change is tried. False means that neither applied it.
bool TVdbDBDataSet::PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) {
    bool applied = false;
    if (OnUpdateRecord) {
        // A handler that leaves the action alone has not applied the record, so the update object
        // gets its turn.
        TUpdateAction action = uaFail;
        OnUpdateRecord(Delta, UpdateKind, action);
        applied = action == uaApplied;
    }
    if (applied || UpdateObject() == nullptr) return applied;
    const std::string sql = UpdateObject()->GetSQL(UpdateKind);
    if (sql.empty()) return false;
    // The statement is parsed here only for the names and types of its parameters; their values
    // come from the delta, and PSExecuteStatement receives the text itself.
    TVdbParams parsed(nullptr);
    int32_t position = 1, line = 1, column = 1, startLine = 1, startColumn = 1;
    parsed.ParseSQL(sql, position, line, column, startLine, startColumn, true);
    TProviderParams params;
    for (int i = 0; i < parsed.Count(); ++i) params.push_back({parsed[i]->Name(), parsed[i]->DataType(), Variant()});
    AssignFieldParams(*Delta, params);
    // No row affected means the statement no longer found the record, so the update must not pass
    // as applied.
    if (PSExecuteStatement(sql, params) == 0) DatabaseError(dbconsts::SRecordChangedByOther, this);
    return true;
}

// Fills parameters from the fields they name. "OLD_City", in any case, takes the old value of
// City, and "City" takes the new one. Parameters that match no field are left as they are, for the
// caller to deal with.
void TVdbDBDataSet::AssignFieldParams(TDataSet& DataSet, TProviderParams& Params) {
    for (TProviderParam& param : Params) {
        // More than four characters are required, so a parameter named just "OLD_" is looked up as
        // a plain field name.
        const bool old = param.Name.size() > 4 && SameText(param.Name.substr(0, 4), "OLD_");
        TField* field = DataSet.FindField(old ? param.Name.substr(4) : param.Name);
        if (field == nullptr) continue;
        param.DataType = field->DataType();
        if (old) {
            param.Value = field->OldValue();
        } else {
            param.Value = field->NewValue();
            // Empty means the change did not touch the field, so its old value still holds. A
            // field set to null is not empty and stays null.
            if (param.Value.IsEmpty()) param.Value = field->OldValue();
        }
    }
}

// --- The query component ---------------------------------------------------------------------------------------

namespace {

// The words, names and marks of an SQL text, without its literals and comments.
struct TSqlToken {
    // For a literal this is a lone quote mark, which keeps its place between the neighbouring
    // words without giving its text.
    std::string Text;
    bool Name = false;  // a word or a quoted name
    // Set for names in double quotes or brackets, which must not be taken for keywords.
    bool Quoted = false;
};

// Splits the text in one pass. Blanks and comments leave no token, and an unclosed comment,
// literal or name runs to the end of the text. SELECT "Order" FROM T -- x gives SELECT, Order
// (quoted), FROM and T.
std::vector<TSqlToken> SqlTokens(const std::string& SQL) {
    std::vector<TSqlToken> tokens;
    const std::size_t length = SQL.size();
    std::size_t i = 0;
    auto wordChar = [](char c) {
        // Bytes from 0x80 up count as word characters, so UTF-8 names stay in one piece. Digits
        // count too, so a number also comes out as a word. The cast is needed because isalnum is
        // undefined for negative values.
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || static_cast<unsigned char>(c) >= 0x80;
    };
    while (i < length) {
        const char c = SQL[i];
        if (static_cast<unsigned char>(c) <= ' ') {
            ++i;
        } else if (c == '-' && i + 1 < length && SQL[i + 1] == '-') {
            while (i < length && SQL[i] != '\n' && SQL[i] != '\r') ++i;
        } else if (c == '/' && i + 1 < length && SQL[i + 1] == '*') {
            const std::size_t end = SQL.find("*/", i + 2);
            i = end == std::string::npos ? length : end + 2;
        } else if (c == '\'') {
            for (++i; i < length; ++i)
                if (SQL[i] == '\'') {
                    // A doubled quote is part of the literal: 'it''s' is one token, not two.
                    if (i + 1 < length && SQL[i + 1] == '\'') {
                        ++i;
                        continue;
                    }
                    break;
                }
            ++i;
            tokens.push_back({"'", false, false});
        } else if (c == '"' || c == '[') {
            const char close = c == '"' ? '"' : ']';
            std::string name;
            for (++i; i < length && SQL[i] != close; ++i) name += SQL[i];
            ++i;
            tokens.push_back({name, true, true});
        } else if (wordChar(c)) {
            std::string word;
            while (i < length && wordChar(SQL[i])) word += SQL[i++];
            tokens.push_back({word, true, false});
        } else {
            tokens.push_back({std::string(1, c), false, false});
            ++i;
        }
    }
    return tokens;
}

// A column quoted as "Order" never passes for the keyword.
bool IsWord(const TSqlToken& Token, const char* Word) { return Token.Name && !Token.Quoted && SameText(Token.Text, Word); }

}  // namespace

std::unique_ptr<TIndexDef> TVdbQuery::PSGetDefaultOrder() {
    if (auto order = TVdbDBDataSet::PSGetDefaultOrder()) return order;
    // The ORDER BY of the outermost statement: the last one outside parentheses.
    const std::vector<TSqlToken> tokens = SqlTokens(FSQL->Text());
    // The token count stands for "no ORDER BY found", and the test after the loop also covers a
    // text that ends right after BY.
    std::size_t at = tokens.size();
    int depth = 0;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].Text == "(" && !tokens[i].Name) ++depth;
        if (tokens[i].Text == ")" && !tokens[i].Name) --depth;
        // Later matches overwrite earlier ones, and the depth test skips the ORDER BY of a
        // subquery in parentheses.
        if (depth == 0 && IsWord(tokens[i], "ORDER") && IsWord(tokens[i + 1], "BY")) at = i + 2;
    }
    if (at >= tokens.size()) return nullptr;
    std::string fields, descFields;
    for (std::size_t i = at; i < tokens.size();) {
        // A column position, as in ORDER BY 2, or a mark or literal names no field. The whole
        // order is then given up rather than returned in part.
        if (!tokens[i].Name || (!tokens[i].Quoted && std::isdigit(static_cast<unsigned char>(tokens[i].Text[0])) != 0))
            return nullptr;
        std::string name = tokens[i++].Text;
        // A column named with its table keeps its own name.
        while (i + 1 < tokens.size() && tokens[i].Text == "." && tokens[i + 1].Name) {
            name = tokens[i + 1].Text;
            i += 2;
        }
        fields += (fields.empty() ? "" : ";") + name;
        if (i < tokens.size() && (IsWord(tokens[i], "DESC") || IsWord(tokens[i], "DESCENDING"))) {
            descFields += (descFields.empty() ? "" : ";") + name;
            ++i;
        } else if (i < tokens.size() && (IsWord(tokens[i], "ASC") || IsWord(tokens[i], "ASCENDING"))) {
            ++i;
        }
        // Only a comma continues the list; any other token ends it.
        if (i < tokens.size() && tokens[i].Text == "," && !tokens[i].Name) {
            ++i;
            continue;
        }
        break;
    }
    auto def = std::make_unique<TIndexDef>();
    def->SetFields(fields);
    def->SetDescFields(descFields);
    return def;
}

TProviderParams TVdbQuery::PSGetParams() {
    TProviderParams params;
    for (int i = 0; i < FParams->Count(); ++i) {
        const TVdbParam& param = *FParams->Items(i);
        // A null parameter is passed on as an explicit Null, whatever its Value() would give.
        params.push_back({param.Name(), param.DataType(), param.IsNull() ? Variant::Null() : param.Value()});
    }
    return params;
}

void TVdbQuery::PSSetParams(const TProviderParams& Params) {
    if (!Params.empty()) {
        // The new set is built aside, so an error while filling it leaves the query's own
        // parameters as they were.
        TVdbParams copy(this);
        for (const TProviderParam& source : Params) {
            TVdbParam* param = copy.Add();
            param->SetName(source.Name);
            param->SetDataType(source.DataType);
            if (!source.Value.IsClear()) param->SetValue(source.Value);
        }
        FParams->Assign(&copy);
    }
    // Closed even for an empty list, so that the next opening runs the statement again.
    Close();
}

std::string TVdbQuery::PSGetTableName() {
    const std::vector<TSqlToken> tokens = SqlTokens(FSQL->Text());
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        // UPDATE counts only as the first word, since it can also occur later in a statement. The
        // first name after a match is returned: FROM T1, T2 gives T1, and a FROM followed by a
        // parenthesis is passed over.
        const bool before = IsWord(tokens[i], "FROM") || IsWord(tokens[i], "INTO") || (i == 0 && IsWord(tokens[i], "UPDATE"));
        if (before && tokens[i + 1].Name) return tokens[i + 1].Text;
    }
    return std::string();
}

void TVdbQuery::PSSetCommandText(const std::string& Value) {
    // An empty text means "no change" and leaves the SQL alone; the table component treats its
    // name the same way.
    if (!Value.empty()) SetSQL(Value);
}

// --- The table component ---------------------------------------------------------------------------------------

std::string TVdbTable::PSGetTableName() { return TableName(); }

void TVdbTable::PSSetCommandText(const std::string& Value) {
    if (!Value.empty()) SetTableName(Value);
}

namespace {

// A platform index definition copied from one of the table's.
std::unique_ptr<TIndexDef> PlatformIndexDef(const TVdbIndexDef& Source) {
    // The copy belongs to the caller and stays valid when the table's definitions are updated
    // again.
    auto def = std::make_unique<TIndexDef>();
    def->SetName(Source.Name());
    def->SetFields(Source.Fields());
    def->SetDescFields(Source.DescFields());
    def->SetOptions(Source.Options());
    return def;
}

}  // namespace

std::vector<std::unique_ptr<TIndexDef>> TVdbTable::PSGetIndexDefs(TIndexOptions IndexTypes) {
    FIndexDefs->Update();
    std::vector<std::unique_ptr<TIndexDef>> result;
    for (int i = 0; i < FIndexDefs->Count(); ++i) {
        const TVdbIndexDef& def = *FIndexDefs->Items(i);
        // An empty set asks for every index. Otherwise one shared option is enough: asking for
        // ixPrimary and ixUnique returns indexes that have either.
        bool wanted = IndexTypes.Empty();
        for (TIndexOption option : {ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression})
            wanted = wanted || (IndexTypes.Contains(option) && def.Options().Contains(option));
        if (wanted) result.push_back(PlatformIndexDef(def));
    }
    return result;
}

bool TVdbTable::IndexFieldsPresent(const TVdbIndexDef& Index) {
    try {
        std::vector<TField*> fields;
        // An index can name columns for which the dataset has no field object. The lookup error is
        // turned into false, so callers simply pass over such an index.
        GetFieldList(&fields, Index.Fields());
        return !fields.empty();
    } catch (...) {
        return false;
    }
}

// Candidates are gathered in order of preference: the index in use, then the first primary one,
// then the first unique one. The first whose fields are all present in the dataset wins, so an
// active index on a missing field gives way to the primary one.
std::unique_ptr<TIndexDef> TVdbTable::PSGetDefaultOrder() {
    FIndexDefs->Update();
    std::vector<const TVdbIndexDef*> candidates;
    if (!IndexName().empty()) {
        candidates.push_back(FIndexDefs->Find(IndexName()));
    } else if (!IndexFieldNames().empty()) {
        if (const TVdbIndexDef* def = FIndexDefs->GetIndexForFields(IndexFieldNames(), false)) candidates.push_back(def);
    }
    for (TIndexOption option : {ixPrimary, ixUnique})
        for (int i = 0; i < FIndexDefs->Count(); ++i)
            if (FIndexDefs->Items(i)->Options().Contains(option)) {
                candidates.push_back(FIndexDefs->Items(i));
                // Leaves the inner loop only, so each option adds at most one candidate.
                break;
            }
    for (const TVdbIndexDef* def : candidates)
        if (IndexFieldsPresent(*def)) return PlatformIndexDef(*def);
    return nullptr;
}

void TVdbTable::PSSetParams(const TProviderParams& Params) {
    if (!Params.empty()) {
        Open();
        // Both ends get the same values, which limits the table to the records equal to the
        // parameters. A named parameter sets the field of that name; an unnamed one sets the index
        // field at its own position in the list.
        for (const bool start : {true, false}) {
            if (start)
                SetRangeStart();
            else
                SetRangeEnd();
            for (std::size_t i = 0; i < Params.size(); ++i) {
                if (!Params[i].Name.empty())
                    FieldByName(Params[i].Name)->SetValue(Params[i].Value);
                else
                    SetIndexField(static_cast<int>(i), Params[i].Value);
            }
        }
        ApplyRange();
    } else if (Active()) {
        // An empty list on an open table means no restriction, so an earlier range goes.
        CancelRange();
    }
    PSReset();
}

// Fields flagged pfInKey decide when there are any, joined as in "A;B". Otherwise the fields of
// the first suitable unique index are taken, provided the table exists.
std::string TVdbTable::PSGetKeyFields() {
    std::string keys;
    for (int i = 0; i < FieldCount(); ++i) {
        TField* f = (*Fields())[i];
        if (f->ProviderFlags.Contains(pfInKey)) keys += (keys.empty() ? "" : ";") + f->FieldName();
    }
    if (!keys.empty() || !Exists()) return keys;
    FIndexDefs->Update();
    for (int i = 0; i < FIndexDefs->Count(); ++i) {
        const TVdbIndexDef& def = *FIndexDefs->Items(i);
        if (!def.Options().Contains(ixUnique)) continue;
        // Without field objects there is nothing to check the index against, so the first unique
        // one is taken as it is.
        if (FieldCount() == 0 || IndexFieldsPresent(def)) return def.Fields();
    }
    return std::string();
}

}  // namespace vesora

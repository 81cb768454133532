// The select list of a SELECT and the clauses that name its columns: "*"
// expanded, every column verified, bound to its table and named, the limits
// of the result table enforced; ORDER BY and GROUP BY items bound to result
// columns; DISTINCT and set-operation members checked; the aggregate calls
// of HAVING bound to the result columns that compute them.
//
// Result columns are numbered by position from 1: the visible columns in
// select-list order, then the hidden aggregates of select expressions.
#include <algorithm>

#include "engine/core/data_file.h"
#include "engine/core/field_types.h"
#include "engine/sql/data_query.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_text.h"
#include "engine/expression/expression_tree.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

// The engine's limit of result, ORDER BY, GROUP BY and DISTINCT columns.
constexpr std::size_t MaxResultColumns = 1024;
// A string column holds at most 512 characters and its zero byte.
constexpr int32_t MaxColumnSize = 513;
// Binary columns carry no zero byte, so their limit is one below MaxColumnSize. CheckResultColumn
// depends on that gap to notice a size that has already been cut.
constexpr int32_t MaxBytesColumnSize = 512;

bool IsAggregateCall(const TExpToken& node) { return node.Kind == ekFunction && IsAggregateCode(node.Code); }

// True for a bare NULL only: a null constant that has been given a type does not match.
bool IsNullConstant(const TExpToken& node) {
    return node.Kind == ekConstant && node.IsNull && node.DataType == NoDataType;
}

// After ExpandSelectList the hidden aggregates stand behind the visible columns, so this count is
// also the index of the first hidden one.
std::size_t VisibleCount(const TDataQuery& query) {
    return static_cast<std::size_t>(std::count_if(query.ResultFields.begin(), query.ResultFields.end(),
                                                  [](const auto& field) { return !field->HiddenAggregate; }));
}

// A column token naming a result column, where the node stood.
TExpTree ResultColumnToken(const TDataQuery& query, const TExpToken& at, const TResultField& field) {
    auto token = std::make_unique<TExpToken>();
    token->Kind = ekColumn;
    // Text keeps the wording of the replaced expression, while Name is that of the result column,
    // so the two usually differ.
    token->Text = vdblb::ExpressionToText(&at);
    token->Name = field.ResultName;
    token->Query = const_cast<TDataQuery*>(&query);
    token->Line = at.Line;
    token->Column = at.Column;
    token->Parent = at.Parent;
    // The narrowing is sound for fields numbered by BindResultColumn, because ExpandSelectList
    // refuses more than 1024 columns before it numbers them.
    token->FieldNumber = static_cast<int16_t>(field.FieldNumber);
    token->DataType = field.DataType;
    token->SubType = field.SubType;
    token->SetDataSize(field.Size);
    token->Scale = field.Scale;
    return token;
}

}  // namespace

// --- The select list ----------------------------------------------------------------------------------------------

void TDataQuery::ExpandSelectList() {
    // Appending the hidden aggregates before "*" is expanded still leaves them last, as ExpandStar
    // inserts in place. Only the owning pointers move, so the Link that CollectAggregates stored
    // in each call still points to the hidden field's expression.
    for (auto& hidden : AggregateFields)
        ResultFields.push_back(std::move(hidden));
    AggregateFields.clear();

    // The index stays put after an expansion, since the star is gone and its first replacement, or
    // the next item if the table gave none, now stands there. With "a, *, b" and a two-field
    // table, the star at 1 becomes x and y, and i then passes 1, 2 and 3. The aggregate test keeps
    // COUNT(*) out, whose ColumnName is "*" too.
    for (std::size_t i = 0; i < ResultFields.size();) {
        const TResultField& field = *ResultFields[i];
        if (field.ColumnName == "*" && field.AggregateKind == akNone)
            ExpandStar(i);
        else
            ++i;
    }
    // Checked after expansion, and hidden aggregates count as well. The error points to index
    // 1024, the first column over the limit.
    if (ResultFields.size() > MaxResultColumns)
        RaiseAt(*ResultFields[MaxResultColumns]->Expression,
                "Maximum number of columns (" + std::to_string(MaxResultColumns) + ") exceeded");

    // Verification comes first because the later steps read its results: CheckResultColumn takes
    // the types from the tree, and BindResultColumn takes the table and field number from a column
    // token.
    for (const auto& field : ResultFields)
        if (field->Expression) {
            VerifyTree(*field->Expression, false, &ResolveSourceColumn);
            CheckResultColumn(*field);
        }
    // All columns are numbered before any reference is bound, because an expression refers to a
    // hidden column further on. In "SELECT SUM(a) + 1, b" the hidden SUM(a) is column 3, and the
    // first column needs that number.
    for (std::size_t i = 0; i < ResultFields.size(); ++i)
        BindResultColumn(*ResultFields[i], i);
    for (const auto& field : ResultFields)
        if (field->AggregatesInside && field->Expression) BindAggregateReferences(field->Expression);

    // BindResultColumn sets both flags. A constant sets neither, so "SELECT COUNT(*), 5" needs no
    // GROUP BY, while "SELECT COUNT(*), b" does. The search finds a column because the first flag
    // is set only for a field with an aggregate kind.
    if (HasAggregateColumns && HasNonAggregateColumns && !HasGroupBy) {
        const auto first = std::find_if(ResultFields.begin(), ResultFields.end(),
                                        [](const auto& field) { return field->AggregateKind != akNone; });
        RaiseAt(*(*first)->Expression,
                "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing");
    }
    // Hidden aggregates do not count, so "IN (SELECT SUM(a) + 1 ...)" passes with two result
    // fields. When the test fails, index 1 is the second visible column.
    if (SubQueryKind == sqInPredicate && VisibleCount(*this) > 1)
        RaiseAt(*ResultFields[1]->Expression, "The number of columns in an IN sub-query cannot be more than 1");
    CheckSetMembers();
}

// Replaces the "*" (or t.*) at index by the visible fields of its table, or
// of every table in the order FROM declares them.
void TDataQuery::ExpandStar(std::size_t index) {
    // The star is taken out of the list but kept alive to the end of the method, as its token
    // supplies the position and the qualifier used below.
    std::unique_ptr<TResultField> star = std::move(ResultFields[index]);
    ResultFields.erase(ResultFields.begin() + static_cast<std::ptrdiff_t>(index));
    // One alias cannot name several columns, so "* AS x" is refused even if the table has a single
    // field.
    if (star->AliasToken)
        RaiseAt(star->AliasToken->Line, star->AliasToken->Column,
                "Invalid use of column correlation name " + star->AliasToken->Name);
    std::vector<TSourceTable*> tables;
    if (!star->TableQualifier.empty()) {
        TSourceTable* table = FindTableByCorrelation(star->TableQualifier);
        if (table == nullptr) Owner.GetVerifier().RaiseExpectedItem(*star->Expression, "column name");
        tables.push_back(table);
    } else {
        for (const auto& table : SourceTables)
            tables.push_back(table.get());
        // Column order follows Ordinal, whatever order SourceTables is in at this point.
        std::stable_sort(tables.begin(), tables.end(),
                         [](const TSourceTable* a, const TSourceTable* b) { return a->Ordinal < b->Ordinal; });
    }
    const TExpToken& at = *star->Expression;
    std::vector<std::unique_ptr<TResultField>> columns;
    for (TSourceTable* table : tables) {
        const TDataCursor& cursor = *table->Cursor;
        // Cursor fields are numbered from 1, and the hidden ones are skipped without closing the
        // gap in the numbers. The columns are gathered apart so that index stays valid until the
        // single insert.
        for (int32_t number = 1; number <= cursor.GetFieldCount(); ++number) {
            const TFieldDesc& desc = cursor.GetTableFieldDesc(number);
            if (desc.IsHidden()) continue;
            auto column = std::make_unique<TResultField>(*this);
            column->ColumnName = desc.GetName();
            column->ResultName = column->ColumnName;
            // The correlation name keeps equal column names apart: with two tables that both have
            // an ID, each expanded column still resolves to its own table.
            column->TableQualifier = table->CorrelationName;
            column->SourceText = column->ColumnName;
            auto token = std::make_unique<TExpToken>();
            token->Kind = ekColumn;
            token->Text = column->ColumnName;
            token->Name = column->ColumnName;
            token->TableName = table->CorrelationName;
            token->Query = this;
            // The new token takes the position of the "*", so an error in an expanded column
            // points to text that is in the statement.
            token->Line = at.Line;
            token->Column = at.Column;
            column->Expression = std::move(token);
            columns.push_back(std::move(column));
        }
    }
    ResultFields.insert(ResultFields.begin() + static_cast<std::ptrdiff_t>(index),
                        std::make_move_iterator(columns.begin()), std::make_move_iterator(columns.end()));
}

// The types of a verified column and the limits of result columns.
void TDataQuery::CheckResultColumn(TResultField& field) {
    const TExpToken& expression = *field.Expression;
    const TExpToken* source = &expression;
    // For an aggregate the source is its argument and the result is the call: COUNT of a string
    // column has a string source, but the result type of COUNT. For other columns both
    // descriptions come from the same node.
    if (field.AggregateKind != akNone && expression.GetArgument(0) != nullptr) source = expression.GetArgument(0);
    field.SourceDataType = source->DataType;
    field.SourceSubType = source->SubType;
    field.SourceSize = std::min(source->DataSize, MaxColumnSize);
    field.SourceScale = source->Scale;
    field.DataType = expression.DataType;
    field.SubType = expression.SubType;
    field.Size = std::min(expression.DataSize, MaxColumnSize);
    field.Scale = expression.Scale;

    // The limits apply to the result type, not the source type.
    switch (field.DataType) {
        case TYPE_BLOB:
            HasBlobColumns = true;
            if (field.IsExpression) HasBlobExpression = true;
            break;
        case TYPE_STRING:
            // A size of 0 or 1 leaves no room for a character beside the zero byte, so the length
            // is taken as unknown and the longest column is allowed.
            if (field.Size <= 1) field.Size = MaxColumnSize;
            // A text that may pass the longest column is refused when it
            // does, which a live result, computing it as it reads, cannot do.
            if (field.IsExpression && expression.DataSize >= MaxColumnSize) HasLongTextExpression = true;
            break;
        case TYPE_BYTES:
        case TYPE_VARBYTES:
            // Size was cut to 513 above, which is still over 512: an expression of 2000 bytes
            // arrives here as 513 and is refused, not silently shortened.
            if (field.Size > MaxBytesColumnSize)
                RaiseAt(expression, "Maximum field size (" + std::to_string(MaxBytesColumnSize) + ") exceeded for " +
                                        "column expression " + vdblb::ExpressionToText(&expression));
            if (field.Size == 0) field.Size = MaxBytesColumnSize;
            break;
        default:
            // An untyped NULL gives the result column no type to be created with, so "SELECT NULL"
            // is refused.
            if (IsNullConstant(expression)) RaiseAt(expression, "Invalid column expression");
            break;
    }
}

// Binds the column at index to its table and gives it its number and name.
void TDataQuery::BindResultColumn(TResultField& field, std::size_t index) {
    TExpToken& expression = *field.Expression;
    TSourceTable* table = nullptr;
    if (field.AggregateKind != akNone) {
        HasAggregateColumns = true;
        // The "*" of COUNT(*) names no field, so the first field of the table stands in for it.
        // Its description replaces the one CheckResultColumn took from the "*" token; a table
        // without fields keeps the earlier values.
        if (field.ColumnName == "*") {
            table = FindTableByCorrelation(field.TableQualifier);
            if (table == nullptr) Owner.GetVerifier().RaiseExpectedItem(expression, "column name");
            field.CountStar = true;
            field.SourceFieldNumber = 1;
            if (table->Cursor->GetFieldCount() > 0) {
                const TFieldDesc& first = table->Cursor->GetTableFieldDesc(1);
                field.SourceDataType = first.DataType;
                field.SourceSubType = first.SubType;
                field.SourceSize = first.DataSize;
                field.SourceScale = first.Scale;
            }
            field.SourceTable = table;
        } else {
            int32_t fieldNumber = 0;
            table = FindSourceTable(field.TableQualifier, field.ColumnName, fieldNumber, true);
            if (table == nullptr) Owner.GetVerifier().RaiseExpectedItem(expression, "column name");
            // An aggregate of an expression such as SUM(a * b) has no single source field, so no
            // source table or number is recorded; the table found serves only for the qualifier
            // below.
            if (!field.IsExpression) {
                field.SourceTable = table;
                field.SourceFieldNumber = fieldNumber;
            }
        }
    } else if (expression.Kind == ekColumn) {
        HasNonAggregateColumns = true;
        // These values come from the verified token, which is why VerifyTree must have run on it
        // before.
        table = static_cast<TSourceTable*>(expression.SourceTable);
        field.SourceTable = table;
        field.SourceFieldNumber = expression.FieldNumber;
    } else if (vdblb::ContainsColumnOutsideAggregate(&expression)) {
        HasNonAggregateColumns = true;
    }
    // The qualifier becomes the table's correlation name, also where the select item was written
    // without one.
    if (table != nullptr) field.TableQualifier = table->CorrelationName;
    field.FieldNumber = static_cast<int32_t>(index) + 1;
    // Only a name given by an alias is passed on as wanted; otherwise an empty string leaves the
    // choice to MakeResultName.
    field.ResultName =
        MakeResultName(index, field.ColumnName, field.DefaultName ? std::string() : field.ResultName,
                       field.AggregateKind);
}

// Each aggregate call inside a select expression becomes a reference to the
// hidden column that computes it.
void TDataQuery::BindAggregateReferences(TExpTree& node) {
    if (!node) return;
    if (IsAggregateCall(*node)) {
        for (const auto& field : ResultFields) {
            // The match is by address through Link, not by likeness, so two SUM(a) calls each find
            // their own hidden column. The root node of a hidden expression must therefore not be
            // replaced between parsing and this step.
            if (!field->HiddenAggregate || field->Expression.get() != node->Link) continue;
            // The new token is complete before the assignment destroys the old call, so reading
            // from the node here is sound. The arguments go with the call, and the hidden column
            // computes them.
            node = ResultColumnToken(*this, *node, *field);
            return;
        }
        return;
    }
    BindAggregateReferences(node->Left);
    BindAggregateReferences(node->Right);
    for (TExpTree& argument : node->Arguments)
        BindAggregateReferences(argument);
}

// The members of a set operation against this (the first) query.
void TDataQuery::CheckSetMembers() {
    // The members must have had their own select lists expanded by now, since their counts and
    // types are compared here.
    const std::size_t count = VisibleCount(*this);
    TExpressionVerifier& verifier = Owner.GetVerifier();
    for (const auto& member : SetQueries) {
        const std::size_t memberCount = VisibleCount(*member);
        if (memberCount != count) {
            // The error points to the first surplus column, or to the last one if the member has
            // too few. Against a first query of 2 columns, a member of 4 is marked at index 2 and
            // a member of 1 at index 0.
            const std::size_t at = memberCount > count ? count : memberCount - 1;
            member->RaiseAt(*member->ResultFields[at]->Expression,
                            "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT "
                            "operation must match");
        }
        // The parser gives UNION, INTERSECT and EXCEPT the codes 1, 3 and 5 and adds one for ALL,
        // so the odd codes are those that remove duplicates.
        const bool distinct = member->SetOperation == 1 || member->SetOperation == 3 || member->SetOperation == 5;
        for (std::size_t i = 0; i < count; ++i) {
            const TResultField& mine = *ResultFields[i];
            const TResultField& theirs = *member->ResultFields[i];
            if (distinct && (mine.DataType == TYPE_BLOB || theirs.DataType == TYPE_BLOB) && HasBlobColumns)
                RaiseAt(mine.DataType == TYPE_BLOB ? *mine.Expression : *theirs.Expression,
                        "You cannot perform a UNION, INTERSECT, or EXCEPT operation without the ALL clause on "
                        "queries containing BLOB columns");
            if (mine.DataType == TYPE_BLOB || theirs.DataType == TYPE_BLOB) {
                TTypeCodeSet blob;
                blob.set(TYPE_BLOB);
                // A BLOB pairs only with a BLOB, and the error marks whichever side is not one.
                if (mine.DataType != theirs.DataType)
                    verifier.RaiseTypeError(mine.DataType == TYPE_BLOB ? *theirs.Expression : *mine.Expression, blob,
                                            {});
                // Two BLOB columns must both be memos or both not be; other differences of subtype
                // are accepted.
                if ((mine.SubType == SUBTYPE_MEMO) != (theirs.SubType == SUBTYPE_MEMO)) {
                    TTypeCodeSet subType;
                    subType.set(mine.SubType);
                    verifier.RaiseTypeError(*theirs.Expression, blob, subType);
                }
                continue;
            }
            // Other types need not be identical: a pair is accepted if its two sides could be
            // compared with "=".
            verifier.CheckBinaryOperands(opEqual, *mine.Expression, true, *theirs.Expression);
        }
    }
}

// --- ORDER BY, GROUP BY, DISTINCT ---------------------------------------------------------------------------------------

template <typename TItem>
void TDataQuery::CheckColumnItems(std::vector<std::unique_ptr<TItem>>& items, const char* clause) {
    const std::string name(clause);
    if (items.size() > MaxResultColumns) {
        const TItem& item = *items[MaxResultColumns];
        // The implicit ORDER BY 1 of an IN sub-query has no token, hence the zero position here
        // and below.
        RaiseAt(item.Token ? item.Token->Line : 0, item.Token ? item.Token->Column : 0,
                "Maximum number of " + name + " columns (" + std::to_string(MaxResultColumns) + ") exceeded");
    }
    TExpressionVerifier& verifier = Owner.GetVerifier();
    for (const auto& item : items) {
        const int32_t line = item->Token ? item->Token->Line : 0;
        const int32_t column = item->Token ? item->Token->Column : 0;
        // The parser leaves ColumnName empty for an item given as a number. Both forms end with a
        // valid ColumnNumber, so later steps need only that.
        if (item->ColumnName.empty()) {
            const int32_t number = item->ColumnNumber;
            // A constant that is not an integer was read as 0 and fails here too, as in ORDER BY
            // 'x'. Values beyond 32 bits were clamped by the parser, so they cannot wrap into the
            // valid range. Testing for less than 1 first keeps the cast from turning a negative
            // number into a huge one.
            if (number < 1 || static_cast<std::size_t>(number) > ResultFields.size()) {
                if (item->Token) verifier.RaiseExpectedItem(*item->Token, "column number");
                RaiseAt(line, column, "Expected column number but instead found " + item->SourceText);
            }
            if (ResultFields[static_cast<std::size_t>(number) - 1]->DataType == TYPE_BLOB)
                RaiseAt(line, column, "Invalid " + name + " BLOB column number");
            continue;
        }
        int32_t fieldNumber = 0;
        const TResultField* field = FindResultColumn(false, item->ColumnName, fieldNumber, item->TableQualifier);
        if (field == nullptr) verifier.RaiseExpectedItem(*item->Token, "column name");
        if (field->DataType == TYPE_BLOB) RaiseAt(line, column, "Invalid " + name + " BLOB column name");
        item->ColumnNumber = fieldNumber;
    }
}

// The template body is in this source file, so both item types are instantiated here for callers
// in other files.
template void TDataQuery::CheckColumnItems(std::vector<std::unique_ptr<TOrderByField>>&, const char*);
template void TDataQuery::CheckColumnItems(std::vector<std::unique_ptr<TGroupByField>>&, const char*);

// The test reads the result types, so it has to follow ExpandSelectList. DISTINCT compares whole
// rows, and one BLOB column is enough to refuse it.
void TDataQuery::CheckDistinct() {
    if (ResultFields.size() > MaxResultColumns)
        RaiseAt(*ResultFields[MaxResultColumns]->Expression,
                "Maximum number of DISTINCT columns (" + std::to_string(MaxResultColumns) + ") exceeded");
    for (const auto& field : ResultFields)
        if (field->DataType == TYPE_BLOB) RaiseAt(*field->Expression, "Invalid DISTINCT BLOB column");
}

// --- HAVING ----------------------------------------------------------------------------------------------------------------

void TDataQuery::BindHavingAggregates(TExpTree& node) {
    if (!node) return;
    if (IsAggregateCall(*node)) {
        for (const auto& field : ResultFields) {
            // HAVING is parsed apart from the select list and its calls carry no Link, so they are
            // matched by the shape of the tree. In "SELECT b, SUM(a) ... HAVING SUM(a) > 10" the
            // call becomes a reference to column 2. Hidden aggregates match as well, so SUM(a) is
            // also found when the list has only SUM(a) + 1. The first match wins.
            if (!vdblb::SameExpressionTree(node.get(), field->Expression.get())) continue;
            node = ResultColumnToken(*this, *node, *field);
            return;
        }
        // HAVING computes no aggregate of its own: a call that no result column computes is an
        // error.
        RaiseAt(node->Line, node->Column, "Expression in HAVING clause not found in source columns");
    }
    // Operators and functions around the calls stay in place, and only the aggregate calls within
    // them are exchanged. Plain columns are left as they are.
    BindHavingAggregates(node->Left);
    BindHavingAggregates(node->Right);
    for (TExpTree& argument : node->Arguments)
        BindHavingAggregates(argument);
}

}  // namespace vesora

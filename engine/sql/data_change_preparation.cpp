// The column lists and values of INSERT and UPDATE, bound and checked when
// the statement is prepared. Every column is a field of the target (the
// table written first); a value must be assignable to its column. The values
// of INSERT ... SELECT are made from the source query's visible columns: a
// copy of the column's tree when the source is live (it reads the source
// table's current row), else a column of the source's result.
#include "engine/core/data_file.h"
#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/sql/data_query.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_tree.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_kinds.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

// A column token standing for field fieldNumber of the target, at a place of the text.
TExpTree TargetColumnToken(TDataQuery& query, TSourceTable& target, int32_t fieldNumber, int32_t line,
                           int32_t column) {
    // The token gets its name, place and query here but no field number or type; BindUpdateField
    // has to follow before anything checks a value against it.
    const TFieldDesc& desc = target.Cursor->GetTableFieldDesc(fieldNumber);
    auto token = std::make_unique<TExpToken>();
    token->Kind = ekColumn;
    token->Name = desc.GetName();
    token->Text = token->Name;
    token->TableName = target.CorrelationName;
    token->Query = &query;
    token->Line = line;
    token->Column = column;
    return token;
}

// Copies one field descriptor into both the item and its token, so the two agree on number, type,
// size and scale. The item must already have a ColumnToken, because it is dereferenced without a
// test.
void BindUpdateField(TUpdateField& item, TSourceTable& target, int32_t fieldNumber) {
    const TFieldDesc& desc = target.Cursor->GetTableFieldDesc(fieldNumber);
    item.SourceTable = &target;
    item.ColumnName = desc.GetName();
    item.TableQualifier = target.CorrelationName;
    item.FieldNumber = fieldNumber;
    item.DataType = desc.DataType;
    item.SubType = desc.SubType;
    item.Size = desc.DataSize;
    item.Scale = desc.Scale;
    TExpToken& column = *item.ColumnToken;
    column.SourceTable = &target;
    column.FieldNumber = static_cast<int16_t>(fieldNumber);
    column.TableName = target.CorrelationName;
    column.DataType = desc.DataType;
    column.SubType = desc.SubType;
    column.SetDataSize(desc.DataSize);
    column.Scale = desc.Scale;
}

// Values of INSERT ... VALUES name no column.
bool NoColumn(void*, TExpToken&) { return false; }

}  // namespace

// Rebuilds UpdateFields in text order, with a star replaced by the fields it stands for. Values
// pair with columns by position, so UpdateValues must be complete before the count check below;
// for INSERT ... SELECT that means BuildInsertSelectValues has run.
void TDataQuery::ResolveTargetColumns(bool starAllowed) {
    TSourceTable& target = *TargetSourceTable();
    TExpressionVerifier& verifier = Owner.GetVerifier();
    std::vector<std::unique_ptr<TUpdateField>> resolved;
    for (auto& item : UpdateFields) {
        if (item->ColumnName == "*") {
            // The star that ParseInsert adds for a missing column list has no token, so errors
            // about its columns point at the target table. A star with a token lends its own place
            // instead.
            int32_t line = target.Line;
            int32_t column = target.Column;
            if (item->ColumnToken) {
                if (!starAllowed) verifier.RaiseExpectedItem(*item->ColumnToken, "column name");
                line = item->ColumnToken->Line;
                column = item->ColumnToken->Column;
            }
            const TDataCursor& cursor = *target.Cursor;
            // Field numbers start at 1 and stay the table's own when hidden fields are passed
            // over: with field 2 of 3 hidden, the list gets fields 1 and 3.
            for (int32_t number = 1; number <= cursor.GetFieldCount(); ++number) {
                if (cursor.GetTableFieldDesc(number).IsHidden()) continue;
                auto field = std::make_unique<TUpdateField>(*this);
                field->ColumnToken = TargetColumnToken(*this, target, number, line, column);
                BindUpdateField(*field, target, number);
                field->SourceText = field->ColumnName;
                resolved.push_back(std::move(field));
            }
            continue;
        }
        int32_t fieldNumber = 0;
        // The search covers every source table, not just the target. A column that belongs to a
        // FROM table is therefore found, and gets the more exact message below instead of the one
        // for an unknown name.
        TSourceTable* table = FindSourceTable(item->TableQualifier, item->ColumnName, fieldNumber, false);
        if (table == nullptr || fieldNumber <= 0) verifier.RaiseExpectedItem(*item->ColumnToken, "column name");
        if (table != &target) RaiseAt(*item->ColumnToken, "Only columns from the table being updated can be assigned a value");
        BindUpdateField(*item, target, fieldNumber);
        // The moved item leaves a null pointer in UpdateFields until the whole list is replaced
        // after the loop.
        resolved.push_back(std::move(item));
    }
    UpdateFields = std::move(resolved);

    if (UpdateValues.size() != UpdateFields.size() && !UpdateFields.empty()) {
        // Picks the column to blame. With 3 columns and 2 values it is index 2, the first column
        // without a value; with 2 columns and 5 values it is index 1, the last column. The test
        // for an empty list keeps size() - 1 from wrapping.
        const std::size_t at = UpdateValues.size() < UpdateFields.size() ? UpdateValues.size() : UpdateFields.size() - 1;
        RaiseAt(*UpdateFields[at]->ColumnToken, "The number of columns must match match the number of values");
    }
    for (const auto& field : UpdateFields)
        if (field->DataType == TYPE_BLOB) HasBlobColumns = true;
}

// Relies on ResolveTargetColumns having bound the columns, since value i is checked against the
// type, size and scale stored in the token of column i.
void TDataQuery::CheckValues() {
    TExpressionVerifier& verifier = Owner.GetVerifier();
    const bool insertSelect = !SubQueries.empty() && SubQueries.front()->SubQueryKind == sqInsertSource;
    for (std::size_t i = 0; i < UpdateValues.size() && i < UpdateFields.size(); ++i) {
        TUpdateValue& value = *UpdateValues[i];
        if (!value.Expression) continue;
        // Values of INSERT ... SELECT skip verification: they are copies of the source query's
        // trees or tokens whose types BuildInsertSelectValues filled in. UPDATE values may name
        // columns, so they get a resolver that also reaches enclosing queries.
        if (StatementType == stInsert && !insertSelect) {
            VerifyTree(*value.Expression, false, &NoColumn);
        } else if (StatementType == stUpdate) {
            VerifyTree(*value.Expression, false, &ResolveOuterColumn);
        }
        verifier.CheckAssignable(*UpdateFields[i]->ColumnToken, *value.Expression, true);
    }
}

// The source query must be prepared first, because its ResultIsLive, result names and field
// numbers are read here. Clearing the list first keeps a repeated call from adding the values
// twice.
void TDataQuery::BuildInsertSelectValues() {
    TDataQuery& source = *SubQueries.front();
    UpdateValues.clear();
    for (const auto& field : source.ResultFields) {
        // Hidden aggregates serve other select expressions and are not columns the user wrote;
        // counting them would upset the match between columns and values.
        if (field->HiddenAggregate) continue;
        auto value = std::make_unique<TUpdateValue>(*this);
        value->SourceText = field->SourceText;
        if (source.ResultIsLive && field->Expression) {
            // A copy is needed because the source query keeps and owns its tree.
            value->Expression = vdblb::CopyExpressionTree(field->Expression.get());
        } else {
            auto column = std::make_unique<TExpToken>();
            column->Kind = ekColumn;
            column->Name = field->ResultName;
            column->Text = field->SourceText;
            // The token belongs to the source query, and its field number counts within that
            // query's result, not within the target table.
            column->Query = &source;
            column->FieldNumber = static_cast<int16_t>(field->FieldNumber);
            column->DataType = field->DataType;
            column->SubType = field->SubType;
            column->SetDataSize(field->Size);
            column->Scale = field->Scale;
            if (field->Expression) {
                // Errors about this value then point at the select item it came from.
                column->Line = field->Expression->Line;
                column->Column = field->Expression->Column;
            }
            value->Expression = std::move(column);
        }
        UpdateValues.push_back(std::move(value));
    }
}

}  // namespace vesora

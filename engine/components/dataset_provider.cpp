// Provider support of the engine datasets: statements and transactions on
// the dataset's database, the update of one record of a change set through
// the dataset's handler or its update object, and, for tables, the table's
// name, indexes, default order, key fields and parameter ranges.
#include <algorithm>

#include "engine/components/dataset_consts.h"
#include "engine/components/engine_component.h"
#include "engine/components/query_params.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "engine/core/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "platform/db/db_consts.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {
constexpr const char* SStatementsNotAvailable = "SQL statements cannot be run through a dataset yet";
}

// --- Every database-bound dataset ------------------------------------------------------------------------

std::unique_ptr<EUpdateError> TVdbDBDataSet::PSGetUpdateException(const std::exception_ptr& E,
                                                                  const EUpdateError* Prev) {
    try {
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
    TVdbSession* session = vdbtb::GetEngineComponent()->GetSession(SessionName());
    TVdbDatabase* database = session->FindDatabase(DatabaseName());
    return database != nullptr && database->InTransaction();
}

void TVdbDBDataSet::PSStartTransaction() {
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
        Database()->EndTransaction(Commit, true);
    } catch (...) {
        SetDatabaseFlag(dbfProvider, false);
        throw;
    }
    SetDatabaseFlag(dbfProvider, false);
}

int TVdbDBDataSet::PSExecuteStatement(const std::string&, const TProviderParams&) {
    TFlagScope flag(*this, dbfProvider);
    // The database component runs no SQL yet.
    DatabaseError(SStatementsNotAvailable, this);
}

bool TVdbDBDataSet::PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) {
    bool applied = false;
    if (OnUpdateRecord) {
        TUpdateAction action = uaFail;
        OnUpdateRecord(Delta, UpdateKind, action);
        applied = action == uaApplied;
    }
    if (applied || UpdateObject() == nullptr) return applied;
    const std::string sql = UpdateObject()->GetSQL(UpdateKind);
    if (sql.empty()) return false;
    TVdbParams parsed(nullptr);
    int32_t position = 1, line = 1, column = 1, startLine = 1, startColumn = 1;
    parsed.ParseSQL(sql, position, line, column, startLine, startColumn, true);
    TProviderParams params;
    for (int i = 0; i < parsed.Count(); ++i) params.push_back({parsed[i]->Name(), parsed[i]->DataType(), Variant()});
    AssignFieldParams(*Delta, params);
    if (PSExecuteStatement(sql, params) == 0) DatabaseError(dbconsts::SRecordChangedByOther, this);
    return true;
}

void TVdbDBDataSet::AssignFieldParams(TDataSet& DataSet, TProviderParams& Params) {
    for (TProviderParam& param : Params) {
        const bool old = param.Name.size() > 4 && SameText(param.Name.substr(0, 4), "OLD_");
        TField* field = DataSet.FindField(old ? param.Name.substr(4) : param.Name);
        if (field == nullptr) continue;
        param.DataType = field->DataType();
        if (old) {
            param.Value = field->OldValue();
        } else {
            param.Value = field->NewValue();
            if (param.Value.IsEmpty()) param.Value = field->OldValue();
        }
    }
}

// --- The table component ---------------------------------------------------------------------------------------

std::string TVdbTable::PSGetTableName() { return TableName(); }

void TVdbTable::PSSetCommandText(const std::string& Value) {
    if (!Value.empty()) SetTableName(Value);
}

namespace {

// A platform index definition copied from one of the table's.
std::unique_ptr<TIndexDef> PlatformIndexDef(const TVdbIndexDef& Source) {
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
        GetFieldList(&fields, Index.Fields());
        return !fields.empty();
    } catch (...) {
        return false;
    }
}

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
                break;
            }
    for (const TVdbIndexDef* def : candidates)
        if (IndexFieldsPresent(*def)) return PlatformIndexDef(*def);
    return nullptr;
}

void TVdbTable::PSSetParams(const TProviderParams& Params) {
    if (!Params.empty()) {
        Open();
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
        CancelRange();
    }
    PSReset();
}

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
        if (FieldCount() == 0 || IndexFieldsPresent(def)) return def.Fields();
    }
    return std::string();
}

}  // namespace vesora

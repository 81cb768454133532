// Entry counts, posts and deletions of history entries.
#include "modules/notes/history_records.h"

#include "data/module_transaction.h"
#include "engine/components/vdb_dataset.h"
#include "modules/notes/history_rules.h"
#include "platform/db/field.h"

namespace vesora::Historial {

namespace {

// Adds, posts and deletes history rows, keeping two things in step with them: the blobs filed
// under an entry's IdRegistro and the parent row's NumHistoriales. PostEntry posts through
// PostedId first, because the blob copy needs the key that the post yields. The two count
// functions swallow their errors, while posting and deleting let exceptions reach the caller. The
// cast to TVdbDataSet singles out the engine's datasets, for which the database, copy-on-append
// and the last appended key are used.
TVdbDatabase* EngineDatabase(TFormModuloDatos& data, TDataSet& dataSet) {
    return dynamic_cast<TVdbDataSet*>(&dataSet) != nullptr ? data.DbVesoraBds : nullptr;
}

}  // namespace

void StartRow(TDataSet& dataSet, bool copying) {
    auto* engine = dynamic_cast<TVdbDataSet*>(&dataSet);
    if (engine == nullptr || !copying) {
        dataSet.Append();
        return;
    }
    // Inserted where the cursor stands: an append would first move to the
    // last row and copy that one.
    engine->SetCopyOnAppend(true);
    try {
        dataSet.Insert();
    } catch (...) {
        // The flag is cleared on the failing path too, or a later insert meant to be empty could
        // start as a copy.
        engine->SetCopyOnAppend(false);
        throw;
    }
    engine->SetCopyOnAppend(false);
}

bool SettleHistoryCount(TDataSet& query, int count) {
    try {
        if (!query.Active() || query.IsEmpty()) return false;
        // An equal count leaves before Edit, so an unchanged parent row is not rewritten.
        if (query.FieldByName("NumHistoriales")->AsInteger() == count) return false;
        query.Edit();
        query.FieldByName("NumHistoriales")->SetAsInteger(count);
        query.Post();
        return true;
    } catch (...) {
        try {
            // Cancel may throw as well, and that error must not escape either.
            query.Cancel();
        } catch (...) {
        }
        return false;
    }
}

void AddOneToHistoryCount(TDataSet& query) {
    try {
        if (!query.Active() || query.IsEmpty()) return;
        query.Edit();
        TField* count = query.FieldByName("NumHistoriales");
        count->SetAsInteger(count->AsInteger() + 1);
        query.Post();
    } catch (...) {
        try {
            query.Cancel();
        } catch (...) {
        }
    }
}

int PostedId(TDataSet& dataSet) {
    // State and key are read before Post, which ends the insert state this function branches on.
    const bool inserting = dataSet.State() == dsInsert;
    const int edited = inserting ? 0 : dataSet.FieldByName("IdRegistro")->AsInteger();
    dataSet.Post();
    if (!inserting) return edited;
    // The engine keeps the new key before a filter that hides the row moves the cursor on.
    if (auto* engine = dynamic_cast<TVdbDataSet*>(&dataSet); engine != nullptr && engine->LastAppendedKey() > 0)
        return engine->LastAppendedKey();
    return dataSet.FieldByName("IdRegistro")->AsInteger();
}

int PostEntry(TFormModuloDatos& data, TDataSet& history, int sourceId) {
    const int id = PostedId(history);
    // A sourceId of 0 or less means the entry is no copy.
    if (sourceId > 0) data.CopyRecordBlobs(0, sourceId, id);
    return id;
}

void DeleteEntry(TFormModuloDatos& data, TDataSet& history) {
    // Taken before Delete, after which the cursor no longer stands on this row.
    const int id = history.FieldByName("IdRegistro")->AsInteger();
    TModuleTransaction transaction(EngineDatabase(data, history), {"BdHistorial", "BdBlobs"});
    history.Delete();
    data.DeleteRecordBlobs(0, id);
    transaction.Commit();
}

bool SettleRecordHistory(TFormModuloDatos& data, int module, int recordId) {
    TDataSet& history = data.Dataset("TblHistorial");
    TDataSet* query = data.GetModuleQuery(module);
    if (query == nullptr) return false;
    history.SetFilter(OwnerFilter(module, recordId));
    history.SetFiltered(true);
    if (!history.Active()) history.Open();
    int count = 0;
    // Counts by walking the filtered rows, which leaves the cursor at the end and the owner filter
    // switched on.
    for (history.First(); !history.Eof(); history.Next()) ++count;
    return SettleHistoryCount(*query, count);
}

}  // namespace vesora::Historial

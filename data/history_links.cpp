// The links of history notes and attachments to their owners. Neither table
// has a foreign key: a note (BdHistorial) and an attachment (BdBlobs) point to
// their owner by (pFuncion, pRegistro), module 0 standing for a history note
// as the owner of attachments. Deleting a record therefore deletes its notes,
// each note's attachments and the record's own attachments here, each change
// of several rows in one transaction of the data database.
//
// Deletions of notes go through TblHistorialBorrar, a second cursor on the
// history table, so that a history window's filter and position on
// TblHistorial stay as they are.
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/data_module.h"
#include "data/module_transaction.h"
#include "data/scope_exit.h"
#include "engine/components/database_component.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/cursor_stack.h"
#include "foundation/program_constants.h"
#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/exceptions.h"

namespace vesora {

namespace {

constexpr const char* kHistoryTable = "BdHistorial";
constexpr const char* kBlobsTable = "BdBlobs";

std::string Number(int value) { return std::to_string(value); }

std::string OwnerFilter(int module, int recordId) {
    return "(pFuncion = " + Number(module) + ") and (pRegistro = " + Number(recordId) + ")";
}

// The text with each "%d" replaced by value.
std::string WithNumber(std::string text, int value) {
    for (auto at = text.find("%d"); at != std::string::npos; at = text.find("%d", at))
        text.replace(at, 2, Number(value));
    return text;
}

// Closes a dataset on every way out, ignoring a failure to close.
struct TClosing {
    TDataSet& DataSet;
    ~TClosing() {
        try {
            DataSet.Close();
        } catch (...) {
        }
    }
};

// Disables a dataset's controls for its lifetime.
class TControlsOff {
public:
    explicit TControlsOff(TDataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
    ~TControlsOff() { dataSet_.EnableControls(); }
    TControlsOff(const TControlsOff&) = delete;
    TControlsOff& operator=(const TControlsOff&) = delete;

private:
    TDataSet& dataSet_;
};

// The IdRegistro of every record the dataset shows, in its order; the
// dataset comes back to the record it was on.
std::vector<int> ShownIds(TDataSet& query) {
    std::vector<int> ids;
    if (!query.Active()) return ids;
    TControlsOff off(query);
    const TBookmark at = query.IsEmpty() ? TBookmark() : query.GetBookmark();
    TField& id = *query.FieldByName("IdRegistro");
    for (query.First(); !query.Eof(); query.Next()) ids.push_back(id.AsInteger());
    if (!at.empty()) query.GotoBookmark(at);
    return ids;
}

// The notes of a module (by their IdRegistro) grouped by the record they
// belong to, for the records listed only: one walk of the module's notes.
std::map<int, std::vector<int>> NotesOf(TDataSet& notes, int module, const std::set<int>& records) {
    std::map<int, std::vector<int>> found;
    notes.SetFilter("pFuncion = " + Number(module));
    notes.SetFiltered(true);
    notes.Open();
    TField& owner = *notes.FieldByName("pRegistro");
    TField& id = *notes.FieldByName("IdRegistro");
    for (notes.First(); !notes.Eof(); notes.Next())
        if (records.contains(owner.AsInteger())) found[owner.AsInteger()].push_back(id.AsInteger());
    notes.Close();
    notes.SetFiltered(false);
    notes.SetFilter("");
    return found;
}

// The database whose transaction covers a dataset: the data database for
// the engine's own datasets, none for others.
TVdbDatabase* TransactionDatabase(TDataSet& dataSet, TVdbDatabase* database) {
    return dynamic_cast<TVdbDataSet*>(&dataSet) != nullptr ? database : nullptr;
}

// The attachments of a module's records and of notes (module 0), read in one
// walk of their table and deleted by key afterwards, so that deleting many
// records costs one walk. As every deletion of attachments, a failure (a
// missing table, a lock) leaves the rows in place.
class TOwnedBlobs {
public:
    TOwnedBlobs(std::unique_ptr<TDataSet> table, int module) : table_(std::move(table)) {
        // Unfiltered: a filtered cursor would be filtered again after each
        // deletion.
        try {
            table_->Open();
            TField& owner = *table_->FieldByName("pRegistro");
            TField& kind = *table_->FieldByName("pFuncion");
            TField& id = *table_->FieldByName("Id");
            for (table_->First(); !table_->Eof(); table_->Next())
                if (kind.AsInteger() == 0 || kind.AsInteger() == module)
                    ids_[{kind.AsInteger(), owner.AsInteger()}].push_back(id.AsInteger());
        } catch (const std::exception&) {
            ids_.clear();
        }
    }
    ~TOwnedBlobs() {
        try {
            table_->Close();
        } catch (...) {
        }
    }
    TOwnedBlobs(const TOwnedBlobs&) = delete;
    TOwnedBlobs& operator=(const TOwnedBlobs&) = delete;

    void Delete(int module, int owner) {
        const auto found = ids_.find({module, owner});
        if (found == ids_.end()) return;
        for (int id : found->second) {
            try {
                if (table_->Locate("Id", Variant(id), {})) table_->Delete();
            } catch (const std::exception&) {
            }
        }
        ids_.erase(found);
    }

private:
    std::unique_ptr<TDataSet> table_;
    std::map<std::pair<int, int>, std::vector<int>> ids_;
};

// Deletes a note found by its key in the open, unfiltered deletion cursor.
void DeleteNote(TDataSet& notes, int noteId) {
    if (notes.Locate("IdRegistro", Variant(noteId), {})) notes.Delete();
}

// Deletes the notes of TblHistorialBorrar under filter, each with its
// attachments, in one transaction; then lets TblHistorial show the change.
void DeleteFilteredHistory(TFormModuloDatos& module, TVdbDatabase* database, const std::string& filter) {
    UtilSistema::TCursorScope cursor(UtilSistema::crSQLWait);
    TDataSet& notes = module.Dataset("TblHistorialBorrar");
    {
        TModuleTransaction transaction(TransactionDatabase(notes, database), {kHistoryTable, kBlobsTable});
        TClosing closing{notes};
        notes.SetFilter(filter);
        notes.SetFiltered(true);
        notes.Open();
        notes.First();
        while (!notes.IsEmpty()) {
            const int noteId = notes.FieldByName("IdRegistro")->AsInteger();
            notes.Delete();
            module.DeleteRecordBlobs(0, noteId);
            notes.First();
        }
        transaction.Commit();
    }
    TDataSet& history = module.Dataset("TblHistorial");
    if (history.Active() && history.State() == dsBrowse) history.Refresh();
}

// Runs a statement on the data database, ignoring every error: attachments
// that cannot be deleted (a lock, a missing table) stay where they are.
void DeleteBlobsWhere(TVdbDatabase& database, const std::string& condition) {
    UtilSistema::TCursorScope cursor(UtilSistema::crSQLWait);
    try {
        database.Execute(std::string("delete from ") + kBlobsTable + " where " + condition);
    } catch (...) {
    }
}

}  // namespace

void TFormModuloDatos::DeleteRecordHistory(int module, int recordId) {
    if (recordId <= 0) return;
    DeleteFilteredHistory(*this, DbVesoraBds, OwnerFilter(module, recordId));
}

void TFormModuloDatos::DeleteModuleHistory(int module) {
    DeleteFilteredHistory(*this, DbVesoraBds, "pFuncion = " + Number(module));
}

void TFormModuloDatos::DeleteRecordBlobs(int module, int recordId) {
    if (recordId <= 0) return;
    DeleteBlobsWhere(*DbVesoraBds, "pFuncion = " + Number(module) + " and pRegistro = " + Number(recordId));
}

void TFormModuloDatos::DeleteModuleBlobs(int module) {
    DeleteBlobsWhere(*DbVesoraBds, "pFuncion = " + Number(module));
}

namespace {

constexpr const char* kDeleteShownTitle = "Supprimer les enregistrements disponibles";
constexpr const char* kDeleteShownFirst =
    "Les %d enregistrements actuellement disponibles vont être supprimés.\r\rUne fois supprimés, les "
    "enregistrements ne pourront plus être récupérés, avant de continuer, nous vous conseillons de faire une "
    "sauvegarde de vos données.\r\rDésirez-vous supprimer les enregistrements disponibles maintenant ?";
constexpr const char* kDeleteShownSecond = "Êtes-vous certain de vouloir supprimer les %d enregistrements disponibles ?";
constexpr const char* kDeleteShownCaption = "Suppression des enregistrements disponibles";
constexpr const char* kDeleteShownText = "Suppression des %d  enregistrements disponibles";
constexpr const char* kDeletingHistory = "Supprimer l'historique des enregistrements...";
constexpr const char* kDeletingRecords = "Supprimer les enregistrements disponibles...";
constexpr const char* kNotFound = "Enregistrement non trouvé";
constexpr const char* kGone = "L'enregistrement que vous essayez de trouver a été effacé.";

}  // namespace

void TFormModuloDatos::DeleteHistoryOfShownRecords(int module) {
    TDataSet* query = GetModuleQuery(module);
    if (query == nullptr) return;
    UtilSistema::TCursorScope cursor(UtilSistema::crSQLWait);
    TDataSet& notes = Dataset("TblHistorialBorrar");
    {
        TClosing closing{notes};
        const std::vector<int> shown = ShownIds(*query);
        const auto byRecord = NotesOf(notes, module, std::set<int>(shown.begin(), shown.end()));
        TOwnedBlobs blobs(MakeTable(kBlobsTable), module);
        notes.Open();
        for (const auto& [record, ids] : byRecord) {
            for (int note : ids) {
                TModuleTransaction transaction(TransactionDatabase(notes, DbVesoraBds), {kHistoryTable, kBlobsTable});
                DeleteNote(notes, note);
                blobs.Delete(0, note);
                transaction.Commit();
            }
        }
    }
    TDataSet& history = Dataset("TblHistorial");
    if (history.Active() && history.State() == dsBrowse) history.Refresh();
}

void TFormModuloDatos::MoveRecordHistory(int module, int recordId, int newModule, int newRecordId) {
    if (recordId <= 0 || (module == newModule && recordId == newRecordId)) return;
    UtilSistema::TCursorScope cursor(UtilSistema::crSQLWait);
    TDataSet& history = Dataset("TblHistorial");
    const bool wasOpen = history.Active();
    const std::string filter = history.Filter();
    const bool filtered = history.Filtered();
    TAtExit putBack([&] {
        history.SetFilter(filter);
        history.SetFiltered(filtered);
        if (!wasOpen) {
            history.Close();
            Dataset("TblHistorialGrupos").Close();
        }
    });
    TModuleTransaction transaction(TransactionDatabase(history, DbVesoraBds), {kHistoryTable});
    if (!wasOpen) history.Open();
    history.SetFilter(OwnerFilter(module, recordId));
    history.SetFiltered(true);
    history.First();
    while (!history.IsEmpty()) {
        history.Edit();
        history.FieldByName("pFuncion")->SetAsInteger(newModule);
        history.FieldByName("pRegistro")->SetAsInteger(newRecordId);
        history.Post();
        history.First();
    }
    transaction.Commit();
}

void TFormModuloDatos::UpdateHistoryCount(int module, int recordId) {
    TDataSet* query = GetModuleQuery(module);
    const std::string tableName = Constantes::GetModuleTableName(module);
    if (query == nullptr || tableName.empty()) return;
    UtilSistema::TCursorScope cursor(UtilSistema::crSQLWait);
    TDataSet& history = Dataset("TblHistorial");
    UtilVdb::trParamBd historyState, queryState;
    UtilVdb::SaveDataSetState(history, historyState);
    UtilVdb::SaveDataSetState(*query, queryState);
    TAtExit restoreQuery([&] { UtilVdb::RestoreDataSetState(*query, queryState); });
    TAtExit restoreHistory([&] { UtilVdb::RestoreDataSetState(history, historyState); });
    history.DisableControls();
    query->DisableControls();

    history.SetFilter(OwnerFilter(module, recordId));
    history.SetFiltered(true);
    if (!history.Active()) history.Open();
    int count = 0;
    for (history.First(); !history.Eof(); history.Next()) ++count;

    query->Close();
    query->SetFiltered(false);
    if (auto* sql = dynamic_cast<UtilVdb::TSqlDataSet*>(query)) sql->SetSqlLines({"select * from " + tableName});
    query->Open();
    if (query->Locate("IdRegistro", Variant(recordId), {})) {
        query->Edit();
        query->FieldByName("NumHistoriales")->SetAsInteger(count);
        query->Post();
    }
}

void TFormModuloDatos::CopyRecordBlobs(int module, int sourceId, int newId) {
    if (newId <= 0 || newId == sourceId) return;
    TDataSet& blobs = Dataset("TblBlobs");
    UtilVdb::trParamBd state;
    UtilVdb::SaveDataSetState(blobs, state);
    UtilSistema::TCursorScope cursor(UtilSistema::crSQLWait);
    auto* engineBlobs = dynamic_cast<TVdbDataSet*>(&blobs);
    TAtExit restore([&] {
        if (engineBlobs != nullptr) engineBlobs->SetCopyOnAppend(false);
        UtilVdb::RestoreDataSetState(blobs, state);
    });
    if (engineBlobs != nullptr) engineBlobs->SetCopyOnAppend(true);
    TModuleTransaction transaction(TransactionDatabase(blobs, DbVesoraBds), {kBlobsTable});
    blobs.SetFilter("pFuncion = " + Number(module) + " and pRegistro = " + Number(sourceId));
    blobs.SetFiltered(true);
    if (!blobs.Active()) blobs.Open();
    // The copies fall outside the filter; the rows to copy are taken first.
    std::vector<int> ids;
    for (blobs.First(); !blobs.Eof(); blobs.Next()) ids.push_back(blobs.FieldByName("Id")->AsInteger());
    for (int id : ids) {
        if (!blobs.Locate("Id", Variant(id), {})) continue;
        blobs.Append();
        blobs.FieldByName("pRegistro")->SetAsInteger(newId);
        blobs.Post();
    }
    transaction.Commit();
}

std::unique_ptr<TDataSet> TFormModuloDatos::MakeTable(const std::string& tableName) {
    const TModuleDataSet declaration{.Kind = TModuleDataSetKind::Table, .Source = tableName};
    return std::unique_ptr<TDataSet>(factory_.Make(nullptr, declaration, "SesionBds", "DbVesoraBds"));
}

int TFormModuloDatos::FindSavedRecordId(int module, const std::string& title, TDateTime since) {
    UtilSistema::TCursorScope cursor(UtilSistema::crSQLWait);
    const std::string table = module == 0 ? std::string(kHistoryTable) : Constantes::GetModuleTableName(module);
    std::string quoted;
    for (char c : title) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    // To the second: the milliseconds are dropped.
    const TDateTime second = std::floor(since * 86400.0 + 1e-6) / 86400.0;
    int found = 0;
    int rows = 0;
    try {
        const TModuleDataSet declaration{.Kind = TModuleDataSetKind::Query};
        std::unique_ptr<TDataSet> query(factory_.Make(nullptr, declaration, "SesionBds", "DbVesoraBds"));
        dynamic_cast<UtilVdb::TSqlDataSet&>(*query).SetSqlLines(
            {"select IdRegistro into \"\\memory\\BdAux\" from " + table,
             "where (" + GetTitleFieldName(module) + " = '" + quoted + "') and (FechaModif >= '" +
                 UtilVdb::DateTimeToSqlText(second) + "')"});
        query->Open();
        for (query->First(); !query->Eof(); query->Next()) {
            found = query->FieldByName("IdRegistro")->AsInteger();
            ++rows;
        }
        query->Close();
    } catch (const std::exception&) {
        boxes_.ShowMessageBox("", kGone, Avisos::mkWarning);
        return 0;
    }
    if (rows == 1) return found;
    boxes_.ShowMessageBox("", kNotFound, Avisos::mkWarning);
    return 0;
}

void TFormModuloDatos::DeleteShownRecords(int module, TRecordsProgress* progress) {
    TDataSet* found = GetModuleQuery(module);
    if (found == nullptr) return;
    TDataSet& query = *found;
    const int count = query.Active() ? query.RecordCount() : 0;
    if (!boxes_.AskQuestion(kDeleteShownTitle, WithNumber(kDeleteShownFirst, count), true, Avisos::mkConfirmation,
                            Avisos::bsYesNo) ||
        !boxes_.AskQuestion(kDeleteShownTitle, WithNumber(kDeleteShownSecond, count), true, Avisos::mkConfirmation,
                            Avisos::bsYesNo))
        return;
    host_.ProcessMessages();
    if (progress != nullptr) progress->Show(kDeleteShownCaption, WithNumber(kDeleteShownText, count), count);
    const TDataSetNotifyEvent afterDelete = query.AfterDelete;
    query.AfterDelete = nullptr;
    TDataSet& notes = Dataset("TblHistorialBorrar");
    TAtExit putBack([&] {
        try {
            notes.Close();
        } catch (...) {
        }
        if (progress != nullptr) progress->Close();
        query.AfterDelete = afterDelete;
        if (afterDelete) afterDelete(&query);
    });
    {
        if (progress != nullptr) progress->Step(kDeletingHistory, 0);
        // The notes of the shown records, read once; each record then goes
        // with its own notes and attachments.
        const std::vector<int> shown = ShownIds(query);
        const auto notesOf = NotesOf(notes, module, std::set<int>(shown.begin(), shown.end()));
        TOwnedBlobs blobs(MakeTable(kBlobsTable), module);
        notes.Open();
        UtilSistema::TCursorScope cursor(UtilSistema::crSQLWait);
        TControlsOff off(query);
        const std::string table = Constantes::GetModuleTableName(module);
        TField& id = *query.FieldByName("IdRegistro");
        for (query.First(); !query.IsEmpty(); query.First()) {
            if (progress != nullptr) progress->Step(kDeletingRecords, 1);
            const int recordId = id.AsInteger();
            TModuleTransaction transaction(TransactionDatabase(query, DbVesoraBds), {table, kHistoryTable, kBlobsTable});
            query.Delete();
            if (const auto it = notesOf.find(recordId); it != notesOf.end()) {
                for (int note : it->second) {
                    DeleteNote(notes, note);
                    blobs.Delete(0, note);
                }
            }
            blobs.Delete(module, recordId);
            transaction.Commit();
        }
        if (progress != nullptr) progress->Finish();
    }
}

}  // namespace vesora

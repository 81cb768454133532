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
#include <string>
#include <vector>

#include "data/data_module.h"
#include "data/module_transaction.h"
#include "engine/components/database_component.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/cursor_stack.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora {

namespace {

constexpr const char* kHistoryTable = "BdHistorial";
constexpr const char* kBlobsTable = "BdBlobs";

// Shows a cursor for its lifetime.
class TCursorScope {
public:
    explicit TCursorScope(UtilSistema::TCursor cursor) { UtilSistema::PushCursor(cursor); }
    ~TCursorScope() { UtilSistema::PopCursor(); }
    TCursorScope(const TCursorScope&) = delete;
    TCursorScope& operator=(const TCursorScope&) = delete;
};

std::string Number(int value) { return std::to_string(value); }

// The database whose transaction covers a dataset: the data database for
// the engine's own datasets, none for others.
TVdbDatabase* TransactionDatabase(TDataSet& dataSet, TVdbDatabase* database) {
    return dynamic_cast<TVdbDataSet*>(&dataSet) != nullptr ? database : nullptr;
}

// Deletes the notes of TblHistorialBorrar under filter, each with its
// attachments, in one transaction; then lets TblHistorial show the change.
void DeleteFilteredHistory(TFormModuloDatos& module, TVdbDatabase* database, const std::string& filter) {
    TCursorScope cursor(UtilSistema::crSQLWait);
    TDataSet& notes = module.Dataset("TblHistorialBorrar");
    {
        TModuleTransaction transaction(TransactionDatabase(notes, database), {kHistoryTable, kBlobsTable});
        struct TCloseNotes {
            TDataSet& Notes;
            ~TCloseNotes() {
                try {
                    Notes.Close();
                } catch (...) {
                }
            }
        } closeNotes{notes};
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
    TCursorScope cursor(UtilSistema::crSQLWait);
    try {
        database.Execute(std::string("delete from ") + kBlobsTable + " where " + condition);
    } catch (...) {
    }
}

}  // namespace

void TFormModuloDatos::DeleteRecordHistory(int module, int recordId) {
    if (recordId <= 0) return;
    DeleteFilteredHistory(*this, DbVesoraBds, "(pFuncion = " + Number(module) + ") and (pRegistro = " +
                                                  Number(recordId) + ")");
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

}  // namespace vesora

// Records of the alarms and tasks.
#include "modules/calendar/common/calendar_records.h"

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/module_transaction.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"

namespace vesora::CalendarRecords {

using namespace CalendarFields;

// Asks only when the option is on, and a refusal returns false before anything is touched. The
// record, its history and its blobs then go in that order, ahead of the single Commit.
bool DeleteWithLinks(TFormModuloDatos& module, TDataSet& records, int moduleNumber, const std::string& table) {
    if (Comun::Options().chbConfirmarBorrar &&
        !UtilSistema::ConfirmDeleteRecord(Field(records, "Descripcion").AsString()))
        return false;
    // Read before Delete, since afterwards the current record is no longer this one and the linked
    // rows are found by this id.
    const std::int32_t id = IntegerOf(records, "IdRegistro");
    // Null when the records are not a TVdbDataSet.
    TVdbDatabase* database = dynamic_cast<TVdbDataSet*>(&records) != nullptr ? module.DbVesoraBds : nullptr;
    TModuleTransaction transaction(database, {table, "BdHistorial", "BdBlobs"});
    records.Delete();
    module.DeleteRecordHistory(moduleNumber, id);
    module.DeleteRecordBlobs(moduleNumber, id);
    transaction.Commit();
    return true;
}

bool CopiesOnAppend(TDataSet& dataSet) {
    // Any other kind of dataset fails the cast and answers false.
    const auto* engine = dynamic_cast<const TVdbDataSet*>(&dataSet);
    return engine != nullptr && engine->CopyOnAppend();
}

}  // namespace vesora::CalendarRecords

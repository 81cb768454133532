// What the history windows and the entry editor change in the data: the
// parent's entry count, a posted entry (and its copied attachments), a
// deleted entry with its attachments.
//
// A copy's attachments go to the row the post created, read back from that
// row: two copies of one title saved within a second each get their own.
#pragma once

#include "data/data_module.h"
#include "platform/db/dataset.h"

namespace vesora::Historial {

// Starts a new row: a copy of the current one (the engine's copy-on-append),
// or an empty row when copying is false.
void StartRow(TDataSet& dataSet, bool copying);
// Posts the new or edited row; the id of the row posted.
int PostedId(TDataSet& dataSet);

// After a history window closed: writes count into the current record's
// NumHistoriales when it differs; a failed post is cancelled without a
// word. True when it wrote.
bool SettleHistoryCount(TDataSet& query, int count);
// After an add made by an editor that opened the history itself: one more
// entry on the current record; a failure is silent.
void AddOneToHistoryCount(TDataSet& query);

// Posts the entry being edited; when it is a copy of sourceId, the source's
// attachments are duplicated onto the new entry. The posted entry's id.
int PostEntry(TFormModuloDatos& data, TDataSet& history, int sourceId);
// Deletes the current entry and its attachments in one transaction.
void DeleteEntry(TFormModuloDatos& data, TDataSet& history);

// When the history window of a record closes: TblHistorial back to the
// record's own entries, their number settled into the module query's
// current record (the parent). True when it wrote.
bool SettleRecordHistory(TFormModuloDatos& data, int module, int recordId);

}  // namespace vesora::Historial

// Card copies and deletions with their history and attachments.
#include "modules/notes/card_records.h"

#include "data/module_transaction.h"
#include "engine/components/vdb_dataset.h"
#include "modules/notes/cards_rules.h"
#include "modules/notes/history_records.h"
#include "platform/db/field.h"

namespace vesora::Fichas {

void AppendCopyOfCard(TDataSet& cards) {
    Historial::StartRow(cards, true);
    cards.FieldByName("NumHistoriales")->SetAsInteger(0);
}

int PostCard(TFormModuloDatos& data, TDataSet& cards, int sourceId) {
    const int id = Historial::PostedId(cards);
    // The attachments need the new card's id, so they are copied after the post. A sourceId of 0
    // or less means there is no source.
    if (sourceId > 0) data.CopyRecordBlobs(kCardsModule, sourceId, id);
    return id;
}

void DeleteCard(TFormModuloDatos& data, TDataSet& cards) {
    // Read before Delete, after which the dataset no longer stands on this row; both clean-up
    // calls below need the id.
    const int id = cards.FieldByName("IdRegistro")->AsInteger();
    // A dataset of another kind gives the transaction a null database.
    TVdbDatabase* database = dynamic_cast<TVdbDataSet*>(&cards) != nullptr ? data.DbVesoraBds : nullptr;
    TModuleTransaction transaction(database, {"BdFichas", "BdHistorial", "BdBlobs"});
    cards.Delete();
    data.DeleteRecordHistory(kCardsModule, id);
    data.DeleteRecordBlobs(kCardsModule, id);
    // An exception in a step above skips this line, so nothing is committed.
    transaction.Commit();
}

}  // namespace vesora::Fichas

// What the card editor changes in the data beyond its own row: a copied
// card's attachments and count, a deleted card's history and attachments.
#pragma once

#include "data/data_module.h"
#include "platform/db/dataset.h"

namespace vesora::Fichas {

// Starts a copy of the current card: every stored field of it, but a count
// of 0 history entries, since none are copied.
void AppendCopyOfCard(TDataSet& cards);

// Posts the card being edited; when it is a copy of sourceId the source's
// attachments are duplicated onto the new card (found by the posted row's
// own id). The posted card's id.
int PostCard(TFormModuloDatos& data, TDataSet& cards, int sourceId);

// Deletes the current card, its history entries with their attachments and
// its own attachments, all in one transaction: a failure in any step
// leaves every row in place and reaches the caller.
void DeleteCard(TFormModuloDatos& data, TDataSet& cards);

}  // namespace vesora::Fichas

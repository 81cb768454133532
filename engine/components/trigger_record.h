// The record a trigger or error-event handler receives: the engine's record
// image of one insert, update or delete, seen as a dataset of exactly one
// record whose fields read and write the image in place, so that a handler
// of a before-trigger can change what the engine stores.
//
// The engine component's relays make one record object per engine cursor on
// first use (through the engine component's record factory) and keep it with
// the cursor, which frees it. A relay binds the record to the images of the
// operation, puts it in edit mode for before-triggers and error events,
// calls the handler and releases it afterwards.
#pragma once

#include <cstdint>

namespace vesora {

class TDataCursor;
class TDataSet;

class TVdbRecord {
public:
    virtual ~TVdbRecord() = default;

    // Binds the record to a cursor's record images: RecordBuffer is the image
    // being written, OldRecordBuffer the image before the change (the same
    // image for error events); both belong to the engine. RecNo is the
    // physical record number, -1 while the record does not exist yet. With
    // UseTableFields the fields are the table's own (its physical layout)
    // rather than the cursor's field list. A record still in edit mode leaves
    // it without reading its previous images (their values are in place
    // already); the dataset is refreshed when open, otherwise opened.
    virtual void Bind(TDataCursor& Cursor, int32_t RecNo, bool UseTableFields, uint8_t* RecordBuffer,
                      const uint8_t* OldRecordBuffer) = 0;
    // Enters edit mode.
    virtual void BeginEdit() = 0;
    // In edit mode: posts when a field was modified, cancels otherwise.
    virtual void EndEdit() = 0;
    virtual bool IsEditing() const = 0;
    // The dataset whose fields show the record.
    virtual TDataSet* DataSet() const = 0;
};

}  // namespace vesora

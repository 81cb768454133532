// What opening, refreshing and re-synchronising a cursor need of the
// cursor's view: the active index, the range and filter bitmaps, the position,
// the filters and open BLOBs, and the rebuilding of a lost index file. These
// belong to positioning, ranges, filters, index definitions and BLOB access;
// the cursor reaches them through this interface, which those operations
// implement. A cursor without a view opens with no current record (BOF and
// EOF both set) and leaves a lost index file for a cursor that has one.
#pragma once

#include <cstdint>

namespace vesora {

class TDataCursor;

class TCursorView {
public:
    virtual ~TCursorView() = default;

    // Takes the index (0 primary, 1 .. 30 secondary, 255 natural order) as
    // the active index: descriptor copy, key size, key fields.
    virtual void SetActiveIndex(TDataCursor& cursor, int32_t indexNumber) = 0;
    // Range bounds, every active filter's bitmap, the visible set and the
    // filter key list, built anew.
    virtual void RebuildViewBitmaps(TDataCursor& cursor) = 0;
    // Finds the cursor's record again after the table or the view changed.
    virtual void Reposition(TDataCursor& cursor) = 0;
    // On the first visible record with BOF set (both flags on an empty view).
    virtual void SetToBegin(TDataCursor& cursor) = 0;
    // After the index file was recreated empty: the default primary index on
    // RecordID and the empty text index, every record indexed again.
    virtual void ResetIndexDefinitions(TDataCursor& cursor) = 0;
    // Whether one of the active filters is a callback filter.
    virtual bool HasActiveCallbackFilter(TDataCursor& cursor) = 0;
    // At close: every open BLOB freed and every filter dropped.
    virtual void ReleaseViewState(TDataCursor& cursor) = 0;
};

}  // namespace vesora

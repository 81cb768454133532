// The dataset core: a window of record buffers over a cursor that a derived
// class supplies, with the states, navigation, edit cycle, bookmarks, field
// access, events and notifications that every dataset shares.
//
// Record buffers are raw blocks the derived class allocates and lays out
// (AllocRecordBuffer); the core keeps BufferCount of them in a window (as
// many as the widest data link shows) plus one spare, fills them through the
// record-fetching protocol (GetRecord with gmCurrent, gmNext or gmPrior)
// and tracks which buffer is active (the current record) and which one the
// cursor stands on. A cursor moved by anything but the window (a search, a
// lookup) is marked with CursorPosChanged and put back on the active record
// (UpdateCursorPos) before the next cursor operation.
//
// A derived class maps field access onto its buffers: it answers
// GetFieldData and SetFieldData from the buffer of the current state — the
// active buffer in browse, edit and insert; CalcBuffer while calculating
// fields; FilterBuffer in the filter state (the record under test of a
// filter or a search); its saved copy for old values.
//
// Edit cycle: Edit, Insert and Append enter dsEdit or dsInsert; Post and
// Cancel return to dsBrowse and re-read the window; Delete removes the
// current record. Failures of InternalEdit, InternalPost and InternalDelete
// that are database errors go to OnEditError, OnPostError and OnDeleteError,
// which answer daFail (raise), daAbort (raise the silent abort) or daRetry.
// The dataset's state after a failed step is the state before it.
//
// Destruction: C++ cannot reach a derived class's overrides from this
// destructor, so a concrete dataset calls Destroying() and Close() at the
// top of its own destructor.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/component.h"
#include "platform/db/db_types.h"
#include "platform/db/field.h"
#include "platform/db/field_defs.h"
#include "platform/db/variant.h"
#include "platform/os/streams.h"

namespace vesora {

class TDataLink;
class TDataSource;
class TStrings;

class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* AOwner);
    ~TDataSet() override;

    // Opening and closing
    bool Active() const { return FState != dsInactive && FState != dsOpening; }
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }
    // Reads the field definitions, opening the cursor briefly when closed.
    virtual void InitFieldDefs();
    // Refreshes index definitions; nothing here.
    virtual void UpdateIndexDefs() {}

    // Navigation
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves by Distance records; returns how far it moved.
    int MoveBy(int Distance);
    bool Bof() const { return FBOF; }
    bool Eof() const { return FEOF; }
    bool IsEmpty() const { return FActiveRecord >= FRecordCount; }
    // -1 when the dataset cannot tell.
    virtual int RecordCount() { return -1; }
    virtual int RecNo() { return -1; }
    virtual void SetRecNo(int) {}
    // Whether RecNo and RecordCount can drive a scroll bar.
    virtual bool IsSequenced() { return true; }

    // Editing
    void Edit();
    void Insert();
    void Append();
    virtual void Post();
    virtual void Cancel();
    void Delete();
    void Refresh();
    // Posts a modified record, cancels an unmodified one.
    void CheckBrowseMode();
    // Has the controls write their pending values into the record.
    void UpdateRecord();
    void ClearFields();
    bool Modified() const { return FModified; }
    bool CanModify() { return GetCanModify(); }
    bool Found() const { return FFound; }

    // Bookmarks: a copy of the active record's bookmark, empty when none.
    TBookmark GetBookmark();
    // Raises "Invalid bookmark" for a bookmark of the wrong size and "Record
    // not found" when its record is gone; the window is left as it was.
    void GotoBookmark(const TBookmark& Bookmark);
    // The bookmarks of every record, in order, when the dataset can tell
    // them without reading its records (false: walk the records instead).
    virtual bool TakeViewBookmarks(std::vector<TBookmark>&) { return false; }
    // A part of them: up to Limit bookmarks after After (before it, going
    // back, when Backward), from the first (the last) record when After is
    // empty; with them the number of records and a stamp that changes
    // whenever the records or their order may have, so that parts taken at
    // different times can be joined. False when the dataset cannot tell.
    struct TViewPart {
        std::vector<TBookmark> Bookmarks;
        int Count = 0;
        std::vector<std::int64_t> Stamp;
    };
    virtual bool TakeViewPart(const TBookmark& /*After*/, bool /*Backward*/, int /*Limit*/, TViewPart&) {
        return false;
    }
    virtual bool BookmarkValid(const TBookmark&) { return false; }
    virtual int CompareBookmarks(const TBookmark&, const TBookmark&) { return 0; }
    bool BookmarkAvailable();

    // Fields
    TFields* Fields() const { return FFields.get(); }
    int FieldCount() const { return FFields->Count(); }
    TFieldDefs* FieldDefs() const { return FFieldDefs.get(); }
    TField* FindField(const std::string& FieldName) const { return FFields->FindField(FieldName); }
    // "Field '%s' not found" when none.
    TField* FieldByName(const std::string& FieldName) const { return FFields->FieldByName(FieldName); }
    TField* FieldByNumber(int FieldNo) const { return FFields->FieldByNumber(FieldNo); }
    // The fields of a list of names separated by ";" (each must exist).
    void GetFieldList(std::vector<TField*>* List, const std::string& FieldNames) const;
    void GetFieldNames(TStrings* List) const;
    // One value, or an array of values for several names.
    Variant FieldValues(const std::string& FieldNames) const;
    void SetFieldValues(const std::string& FieldNames, const Variant& Value);
    bool DefaultFields() const { return FDefaultFields; }

    // Controls: notifications stop while the count is above 0; the last
    // EnableControls sends one catch-up event.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount != 0; }

    // Filtering and searching
    const std::string& Filter() const { return FFilterText; }
    virtual void SetFilter(const std::string& Value) { FFilterText = Value; }
    bool Filtered() const { return FFiltered; }
    virtual void SetFiltered(bool Value) { FFiltered = Value; }
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    virtual void SetFilterOptions(TFilterOptions Value) { FFilterOptions = Value; }
    const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
    virtual void SetOnFilterRecord(TFilterRecordEvent Value) { FOnFilterRecord = std::move(Value); }
    bool FindFirst() { return FindRecord(true, true); }
    bool FindLast() { return FindRecord(true, false); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    // Moves to the first record whose KeyFields hold KeyValues (an array for
    // several fields; a single value searches the first field and NULL in the
    // others). loCaseInsensitive compares texts without case; loPartialKey
    // lets a text last field match by its beginning. Not found: false, the
    // dataset stays where it was.
    virtual bool Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options);
    // The ResultFields of the record Locate would find, without moving the
    // dataset; Null when none.
    virtual Variant Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields);

    // BLOBs: a stream on a BLOB field of the current record (nullptr when
    // the dataset offers none).
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode);
    // The whole BLOB of the field numbered FieldNo, read into Data (grown as
    // needed); returns its size, 0 when the dataset offers no stream.
    virtual int GetBlobFieldData(int FieldNo, std::vector<std::uint8_t>& Data);

    // Other settings
    bool AutoCalcFields() const { return FAutoCalcFields; }
    void SetAutoCalcFields(bool Value) { FAutoCalcFields = Value; }
    // While held, the records read leave their calculated and lookup fields
    // blank: for a walk that wants only the bookmarks. The walker reads the
    // window's records again once it lets go.
    bool CalcFieldsHeld() const { return FCalcFieldsHeld; }
    void SetCalcFieldsHeld(bool Value) { FCalcFieldsHeld = Value; }
    int BlockReadSize() const { return FBlockReadSize; }
    // Above 0: the dataset reads ahead without notifying controls (state
    // dsBlockRead); back to 0: browse, and the controls re-read.
    virtual void SetBlockReadSize(int Value);
    // The master data source this dataset follows, if any.
    virtual TDataSource* GetDataSource() const { return nullptr; }
    // Whether DataSource leads back to this dataset through master links.
    bool IsLinkedTo(TDataSource* DataSource) const;
    virtual void GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields);

    // Window upkeep
    void CursorPosChanged() { FCurrentRecord = -1; }
    void UpdateCursorPos();
    // Re-reads the window around the cursor's record: rmExact raises when
    // that record is gone, rmCenter centres it.
    void Resync(TResyncMode Mode);
    virtual bool GetCurrentRecord(TRecordBuffer) { return false; }

    // Field data (see the header comment for the buffers of each state).
    virtual bool GetFieldData(TField*, void*) { return false; }
    virtual bool GetFieldData(int, void*) { return false; }
    virtual bool GetFieldData(TField* Field, void* Buffer, bool NativeFormat);
    virtual void SetFieldData(TField*, const void*) {}
    virtual void SetFieldData(TField* Field, const void* Buffer, bool NativeFormat);
    // Between the native and the non-native forms of a field's value.
    virtual void DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative);
    virtual Variant GetStateFieldValue(TDataSetState State, TField* Field);
    virtual void SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value);
    virtual bool GetIsIndexField(const TField*) { return false; }
    virtual void CloseBlob(TField*) {}
    // The class of the default field for a field type.
    virtual TFieldClass GetFieldClass(TFieldType Type) { return DefaultFieldClass(Type); }

    virtual void DataEvent(TDataEvent Event, std::intptr_t Info);

    // Events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnCalcFields, OnNewRecord;
    TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

    // Enters a temporary state for its lifetime (no notifications meanwhile).
    class TTempStateGuard {
    public:
        TTempStateGuard(TDataSet* DataSet, TDataSetState State);
        ~TTempStateGuard();
        TTempStateGuard(const TTempStateGuard&) = delete;
        TTempStateGuard& operator=(const TTempStateGuard&) = delete;

    private:
        TDataSet* DS;
        TDataSetState Saved;
    };

protected:
    // Record buffers and bookmarks
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& Buffer) = 0;
    virtual void GetBookmarkData(TRecordBuffer Buffer, void* Data) = 0;
    virtual void SetBookmarkData(TRecordBuffer Buffer, const void* Data) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) = 0;
    virtual int GetRecordSize() { return 0; }

    // The record-fetching protocol: fills Buffer with the current, next or
    // prior record and moves the cursor there. With DoCheck a failure other
    // than BOF or EOF raises; without, it answers grError.
    virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) = 0;

    // Cursor operations
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalGotoBookmark(const void* Bookmark) = 0;
    virtual void InternalSetToRecord(TRecordBuffer Buffer) = 0;
    virtual void InternalInitRecord(TRecordBuffer Buffer) = 0;
    // Stores Buffer as a new record outside the edit cycle; the core never
    // calls it, a derived class may.
    virtual void InternalAddRecord(TRecordBuffer, bool) {}
    virtual void InternalDelete() = 0;
    // Checks the required fields; a derived class then stores the record.
    virtual void InternalPost();
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalCancel() {}
    virtual void InternalRefresh() {}
    // Reports an exception that must not escape (a failing filter handler).
    virtual void InternalHandleException();

    virtual void OpenCursor(bool InfoQuery);
    virtual void CloseCursor();
    virtual void CreateFields();
    virtual void DestroyFields();
    // Numbers the data fields from the definitions and lays out the
    // calculated part (CalcFieldsSize, each field's Offset).
    virtual void BindFields(bool Binding);
    virtual bool GetCanModify() { return true; }
    virtual void InitRecord(TRecordBuffer Buffer);
    virtual void ClearCalcFields(TRecordBuffer) {}
    virtual void CalculateFields(TRecordBuffer Buffer);
    void GetCalcFields(TRecordBuffer Buffer);
    virtual void RefreshInternalCalcFields(TRecordBuffer) {}
    virtual int GetNextRecords();
    virtual int GetPriorRecords();
    virtual bool GetNextRecord();
    virtual bool GetPriorRecord();
    // The base walks the records from the cursor and applies OnFilterRecord
    // when the dataset is not filtered itself (filter texts are the derived
    // class's business).
    virtual bool FindRecord(bool Restart, bool GoForward);
    virtual void DefChanged(TObject*) {}

    virtual void DoAfterCancel();
    virtual void DoAfterClose();
    virtual void DoAfterDelete();
    virtual void DoAfterEdit();
    virtual void DoAfterInsert();
    virtual void DoAfterOpen();
    virtual void DoAfterPost();
    virtual void DoAfterRefresh();
    virtual void DoAfterScroll();
    virtual void DoBeforeCancel();
    virtual void DoBeforeClose();
    virtual void DoBeforeDelete();
    virtual void DoBeforeEdit();
    virtual void DoBeforeInsert();
    virtual void DoBeforeOpen();
    virtual void DoBeforePost();
    virtual void DoBeforeRefresh();
    virtual void DoBeforeScroll();
    virtual void DoOnCalcFields();
    virtual void DoOnNewRecord();

    void Loaded() override;

    void CheckActive() const;
    void CheckInactive() const;
    void CheckCanModify();
    void CheckRequiredFields();
    // Runs Operation, consulting ErrorEvent on a database error.
    void CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent);
    void SetState(TDataSetState Value);
    TDataSetState SetTempState(TDataSetState Value);
    void RestoreState(TDataSetState Value);
    void SetModified(bool Value) { FModified = Value; }
    void SetFound(bool Value) { FFound = Value; }
    void FreeFieldBuffers();
    // Runs OnFilterRecord on the record in Buffer (in the filter state);
    // a failing handler is reported and the record keeps the answer it had.
    bool RecordFilterAccepts(TRecordBuffer Buffer);

    // The window
    TRecordBuffer ActiveBuffer() const;
    TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
    // The spare buffer, free for a search or a lookup.
    TRecordBuffer TempBuffer() const;
    TRecordBuffer Buffers(int Index) const { return FBuffers[static_cast<size_t>(Index)]; }
    int BufferCount() const { return FBufferCount; }
    int BufferedRecordCount() const { return FRecordCount; }
    int ActiveRecord() const { return FActiveRecord; }
    int CurrentRecord() const { return FCurrentRecord; }
    void ClearBuffers();
    void ActivateBuffers();
    void MoveBuffer(int CurIndex, int NewIndex);
    void SetCurrentRecord(int Index);
    void SetBufListSize(int Value);
    void SetBufferCount(int Value);
    void UpdateBufferCount();

    int BookmarkSize = 0;
    int CalcFieldsSize = 0;
    bool InternalCalcFields = false;
    // The record under test in dsFilter.
    TRecordBuffer FilterBuffer = nullptr;

private:
    friend class TDataLink;
    friend class TDataSource;
    friend class TField;

    void DoInternalOpen();
    // First (or Last): the window refilled from the cursor's start (end).
    void ScrollToEnd(bool ToLast);
    // Reads a record into the spare buffer; false (cursor marked as moved)
    // when there is none.
    bool FetchIntoSpare(TGetMode Mode);
    void OpenCursorComplete();
    void BeginInsertAppend();
    void EndInsertAppend();
    void UpdateCalcFields(TField* Field);
    void AddDataSource(TDataSource* DataSource);
    void RemoveDataSource(TDataSource* DataSource);
    void AdjustLinkFirstRecords(int Delta);
    // Key comparison of the generic searches.
    bool ScanForKeys(const std::vector<TField*>& Fields, const Variant& KeyValues, TLocateOptions Options);
    std::vector<TField*> LocateFields(const std::string& KeyFields) const;

    TDataSetState FState = dsInactive;
    std::unique_ptr<TFields> FFields;
    std::unique_ptr<TFieldDefs> FFieldDefs;
    std::vector<TDataSource*> FDataSources;
    std::vector<TRecordBuffer> FBuffers;
    int FBufferCount = 0;
    int FRecordCount = 0;
    int FActiveRecord = 0;
    int FCurrentRecord = -1;
    TRecordBuffer FCalcBuffer = nullptr;
    bool FBOF = true;
    bool FEOF = true;
    bool FModified = false;
    bool FFound = false;
    bool FStreamedActive = false;
    bool FDefaultFields = false;
    bool FInternalOpenComplete = false;
    bool FAutoCalcFields = true;
    bool FCalcFieldsHeld = false;
    int FDisableCount = 0;
    TDataSetState FDisableState = dsInactive;
    TDataEvent FEnableEvent = deDataSetChange;
    int FBlockReadSize = 0;
    std::string FFilterText;
    bool FFiltered = false;
    TFilterOptions FFilterOptions;
    TFilterRecordEvent FOnFilterRecord;
};

}  // namespace vesora

// The datasets of the engine: the platform dataset's primitives mapped onto
// one table cursor. TVdbBaseDataSet holds the cursor; TVdbDataSet opens and
// closes it, lays out the record buffers, reads and writes field values in
// them, edits records with the engine's change detection, keeps bookmarks,
// key buffers and ranges, and turns the filter text and the filter handler
// into engine filters; searches and Locate run inside the cursor.
//
// Record buffer of TVdbDataSet (one block, so the platform may copy buffers
// byte by byte):
//   [0, RecordSize)          the engine's record image
//   calculated part          per calculated or lookup field, at its Offset:
//                            a has-value byte, then its value
//   record number            int32, 1-based within the view (0 when new)
//   bookmark flag            1 byte
//   bookmark                 BookmarkSize bytes (the cursor's position key)
// The bookmark size depends on the active index, so bookmarks taken under
// another index are refused by size, never read past.
//
// Key buffers: a header (Modified at 0, FieldCount as int32 at 4) followed
// by a record image; zero-filled when made, so that two compare byte-wise.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/component_globals.h"
#include "platform/db/dataset.h"

namespace vesora {

class TDataCursor;
class TFilter;
class TStream;
class TVdbRecord;
class TVdbDataSetUpdateObject;

enum TUpdateType { utInsert, utUpdate, utDelete };

using TProgressEvent = std::function<void(TObject* Sender, uint16_t PercentDone)>;
using TStepProgressEvent = std::function<void(TObject* Sender, const std::string& Step, uint16_t PercentDone)>;
using TLogEvent = std::function<void(TObject* Sender, const std::string& LogMessage)>;
using TDataLostEvent = std::function<void(TObject* Sender, uint8_t Cause, const std::string& ContextInfo,
                                          bool& Continue, bool& StopAsking)>;
using TUpdateRecordEvent = std::function<void(TDataSet* DataSet, TUpdateKind UpdateKind, TUpdateAction& UpdateAction)>;
using TCachedUpdateErrorEvent = std::function<void(TObject* Sender, TVdbRecord* CurrentRecord, const std::exception& E,
                                                   TUpdateType UpdateType, TUpdateAction& Action)>;

// Index positions of the key buffers.
enum TKeyIndex { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };
inline constexpr int KeyBufferCount = 6;
inline constexpr int MaxLocateFields = 128;
inline constexpr uint16_t RecordIdFieldNumber = 0xFFFF;
inline constexpr uint16_t RecordHashFieldNumber = 0xFFFE;

class TVdbBaseDataSet : public TDataSet {
public:
    explicit TVdbBaseDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

    // The engine cursor; nullptr while closed.
    TDataCursor* Cursor() const { return FCursor; }
    // The record buffer of the current state (see each class); false when none.
    virtual bool GetActiveRecordBuffer(TRecordBuffer& Buffer) = 0;
    // Adds a platform field definition (nothing for ftUnknown).
    virtual void AddFieldDef(int32_t FieldNo, const std::string& Name, TFieldType DataType, int32_t Size,
                             bool Required, const std::string& DefaultValue, const std::string& MinValue,
                             const std::string& MaxValue, const std::string& Description, TFieldCharCase CharCase,
                             uint8_t Compression);
    // Whether BLOB operations address the table's own fields (the record
    // dataset of triggers) rather than the cursor's.
    virtual bool UsesTableFields() const { return false; }
    // Reports an exception that must not escape (the application's handler).
    void HandleException() { InternalHandleException(); }

    // BLOBs of the active record buffer, read whole or through a stream.
    int GetBlobFieldData(int FieldNo, std::vector<std::uint8_t>& Data) override;
    std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
    // Releases one opening of the field's BLOB.
    void CloseBlob(TField* Field) override;

    using TDataSet::DataConvert;
    void DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) override;

protected:
    // Close for a destructor: a close that fails (its server gone) ends
    // there, the rest of the destruction goes on.
    void CloseWhileDestroying() noexcept;

    // Adds the definition of one engine field descriptor unless it is hidden.
    void AddDescriptorFieldDef(const TFieldDesc& Descriptor);

    TDataCursor* FCursor = nullptr;
};

class TVdbDataSet : public TVdbBaseDataSet {
public:
    explicit TVdbDataSet(TComponent* AOwner);
    ~TVdbDataSet() override;

    // --- Settings -----------------------------------------------------------------------------------
    bool AutoDisplayLabels() const { return FAutoDisplayLabels; }
    // Switching it on gives every data field its engine description as label.
    void SetAutoDisplayLabels(bool Value);
    bool CopyOnAppend() const { return FCopyOnAppend; }
    void SetCopyOnAppend(bool Value) { FCopyOnAppend = Value; }
    // The auto-increment key the engine gave the record of the last insert
    // posted through this dataset, read before the dataset moves on (a
    // filter may hide the new record); 0 before any or without such a field.
    int32_t LastAppendedKey() const { return FLastAppendedKey; }
    int RemoteReadSize() const { return FRemoteReadSize; }
    void SetRemoteReadSize(int Count);
    void SetBlockReadSize(int Value) override;
    TVdbDataSetUpdateObject* UpdateObject() const { return FUpdateObject; }
    void SetUpdateObject(TVdbDataSetUpdateObject* Value);

    // --- Records ------------------------------------------------------------------------------------
    int RecordCount() override;
    // The visible count whatever the engine component's FilterRecordCounts says.
    virtual int GetExactRecordCount();
    int RecNo() override;
    void SetRecNo(int Value) override;
    bool IsSequenced() override;
    // From the cursor's index entries, while browsing a local view whose
    // filters still stand for the table (see TDataCursor::TakeViewBookmarks).
    bool TakeViewBookmarks(std::vector<TBookmark>& Bookmarks) override;
    bool TakeViewPart(const TBookmark& After, bool Backward, int Limit, TViewPart& Part) override;
    // Writes an exclusive cursor's buffered changes (outside transactions)
    // and asks the system to flush the table's files.
    void FlushBuffers();
    bool GetCurrentRecord(TRecordBuffer Buffer) override;

    // --- Fields -------------------------------------------------------------------------------------
    bool GetActiveRecordBuffer(TRecordBuffer& Buffer) override;
    using TDataSet::GetFieldData;
    using TDataSet::SetFieldData;
    bool GetFieldData(TField* Field, void* Buffer) override;
    bool GetFieldData(int FieldNo, void* Buffer) override;
    void SetFieldData(TField* Field, const void* Buffer) override;
    void SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) override;
    bool GetIsIndexField(const TField* Field) override;

    // --- Editing, bookmarks and keys -----------------------------------------------------------------
    void Post() override;
    void Cancel() override;
    bool BookmarkValid(const TBookmark& Bookmark) override;
    int CompareBookmarks(const TBookmark& B1, const TBookmark& B2) override;
    // The active index's key length (0 without a cursor or for a query result).
    int GetIndexInfo();
    int IndexFieldCount() const { return FIndexFieldCount; }
    bool CaseInsIndex() const { return FCaseInsIndex; }
    // The field of the Index-th key field of the active index.
    TField* GetIndexField(int Index);
    void SetIndexField(int Index, const Variant& Value);

    // --- Filters and searching ----------------------------------------------------------------------
    void SetFilter(const std::string& Value) override;
    void SetFilterOptions(TFilterOptions Value) override;
    void SetFiltered(bool Value) override;
    void SetOnFilterRecord(TFilterRecordEvent Value) override;
    bool Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;
    Variant Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields) override;
    // Seconds the engine spent building the visible records when the filters were last activated.
    double FilterTime() const { return FFilterTime; }
    // Filters and ranges put aside (and back) around work on every record.
    virtual void SuspendFilters();
    virtual bool ClearFilters();
    virtual bool RestoreFilters();

    // --- Delimited text and table streams -----------------------------------------------------------
    // The table and query components give them a cursor (a dataset without
    // one raises "Operation not supported by this dataset"). Fields names
    // the file's columns (nullptr: every field of the cursor); more than
    // 1,024 names raise the engine's VDB_FLDLIMIT before anything is read.
    virtual void ImportTable(const std::string& FileName, char Delimiter, bool ReadHeaders,
                             const std::vector<std::string>* Fields, const std::string& DateFormat,
                             const std::string& TimeFormat, char DecimalSeparator);
    virtual void ExportTable(const std::string& FileName, char Delimiter, bool WriteHeaders,
                             const std::vector<std::string>* Fields, const std::string& DateFormat,
                             const std::string& TimeFormat, char DecimalSeparator);
    // Appends the records of the table stream that Stream holds from its
    // beginning; SaveToStream replaces Stream's content with the stream of
    // the records the dataset sees.
    virtual void LoadFromStream(TStream* Stream);
    virtual void SaveToStream(TStream* Stream);

    // --- Events the table and query components publish ---------------------------------------------
    TUpdateRecordEvent OnUpdateRecord;
    TCachedUpdateErrorEvent OnCachedUpdateError;
    TProgressEvent OnImportProgress, OnExportProgress, OnLoadFromStreamProgress, OnSaveToStreamProgress;
    TProgressEvent OnIndexProgress, OnCopyProgress, OnOptimizeProgress, OnAlterProgress;
    TStepProgressEvent OnVerifyProgress, OnRepairProgress, OnUpgradeProgress;
    TLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
    TDataLostEvent OnDataLost;

protected:
    // --- Opening --------------------------------------------------------------------------------------
    // The cursor the dataset opens; nullptr here.
    virtual TDataCursor* CreateCursor() { return nullptr; }
    // Closes and frees the cursor unless a statement owns it.
    virtual void DestroyCursor();
    virtual void ClearFieldDefs();
    virtual void ApplyMasterRange() {}
    virtual void ApplyDisplayLabels();
    virtual void ApplyFieldOrigins();
    void OpenCursor(bool InfoQuery) override;
    void CloseCursor() override;
    void DoBeforeClose() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() override { return FCursor != nullptr; }
    void InternalInitFieldDefs() override;
    void InternalHandleException() override;
    bool GetCanModify() override { return FCanModify; }
    int GetRecordSize() override { return FRecordSize; }

    // --- Buffers ----------------------------------------------------------------------------------------
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& Buffer) override;
    void InternalInitRecord(TRecordBuffer Buffer) override;
    void ClearCalcFields(TRecordBuffer Buffer) override;
    void InitRecord(TRecordBuffer Buffer) override;
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
    int GetNextRecords() override;
    int GetPriorRecords() override;
    void GetBookmarkData(TRecordBuffer Buffer, void* Data) override;
    void SetBookmarkData(TRecordBuffer Buffer, const void* Data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
    void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;

    // --- Editing ------------------------------------------------------------------------------------------
    void InternalFirst() override;
    void InternalLast() override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
    void InternalDelete() override;
    void InternalCancel() override;
    void InternalRefresh() override;
    void InternalGotoBookmark(const void* Bookmark) override;
    void InternalSetToRecord(TRecordBuffer Buffer) override;
    void DoOnNewRecord() override;

    // --- Index and key buffers ---------------------------------------------------------------------------
    // Switches the cursor to another index (empty: the primary one).
    void SwitchToIndex(const std::string& IndexName);
    TRecordBuffer InitKeyBuffer(std::vector<uint8_t>& Buffer);
    void AllocKeyBuffers();
    void FreeKeyBuffers();
    void SaveKeyBuffers();
    void RestoreKeyBuffers();
    // Key editing on key buffer KeyIndex (cleared first when asked).
    void SetKeyBuffer(TKeyIndex KeyIndex, bool Clear);
    void PostKeyBuffer(bool Commit);
    // A range from the master fields' values to the same values.
    void SetLinkRanges(const std::vector<TField*>& MasterFields);
    bool SetCursorRange();
    bool ResetCursorRange();
    bool KeyModified(TKeyIndex KeyIndex) const;
    std::vector<uint8_t>& KeyBuffer(TKeyIndex KeyIndex) { return FKeyBuffers[KeyIndex]; }

    // --- Filters ---------------------------------------------------------------------------------------
    bool FindRecord(bool Restart, bool GoForward) override;
    void ActivateFilters();
    void DeactivateFilters();
    TFilter* CreateExprFilter(const std::string& Text, TFilterOptions Options);
    TFilter* CreateCallbackFilter();
    void SetFindFiltering(bool Value);

    // --- The cores of the import, export and stream operations (dataset_transfer.cpp) ---------------
    // Each works on Cursor (this dataset's own or a temporary one), relays
    // the cursor's progress to its event, and brings an open dataset back
    // onto its cursor afterwards, also after a failure.
    void DoImportTable(TDataCursor& Cursor, const std::string& FileName, char Delimiter, bool ReadHeaders,
                       const std::vector<std::string>* Fields, const std::string& DateFormat,
                       const std::string& TimeFormat, char DecimalSeparator);
    // A field name the cursor lacks raises the engine's VDB_OUTOFRANGE.
    void DoExportTable(TDataCursor& Cursor, const std::string& FileName, char Delimiter, bool WriteHeaders,
                       const std::vector<std::string>* Fields, const std::string& DateFormat,
                       const std::string& TimeFormat, char DecimalSeparator);
    void DoLoadFromStream(TDataCursor& Cursor, TStream* Stream);
    void DoSaveToStream(TDataCursor& Cursor, TStream* Stream);

    int FRemoteReadSize = 1;
    bool FCanModify = false;

private:
    friend class TVdbBlobStream;

    static constexpr int KeyHeaderSize = 8;

    void ComputeRecordLayout();
    int32_t& RecNoOf(TRecordBuffer Buffer) const;
    void SetFilterData(const std::string& Text, TFilterOptions Options);
    void ReplaceFilter(TFilter*& Slot, TFilter* NewFilter);
    static bool FilterCallback(void* Context, int32_t RecordSize, const uint8_t* Record, int32_t RecordNumber);
    bool LocateRecord(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options);
    // Re-synchronises on the record the cursor found; false when it went meanwhile.
    bool ResyncOnFound();
    uint8_t* KeyRecord(std::vector<uint8_t>& Buffer) { return Buffer.data() + KeyHeaderSize; }
    // Runs Step with the cursor's read-ahead raised to the window.
    template <typename Step>
    int WithReadAhead(const Step& Action);

    int32_t FRecordSize = 0;
    uint16_t FRecInfoOfs = 0;
    uint16_t FBookmarkOfs = 0;
    uint16_t FRecBufSize = 0;
    bool FAutoDisplayLabels = false;
    bool FCopyOnAppend = false;
    int32_t FLastAppendedKey = 0;
    TVdbDataSetUpdateObject* FUpdateObject = nullptr;

    // The active index.
    int FIndexFieldCount = 0;
    std::array<uint16_t, 128> FIndexFieldMap{};
    int FKeySize = 0;
    bool FCaseInsIndex = false;
    std::vector<uint8_t> FOldValues;
    std::array<std::vector<uint8_t>, KeyBufferCount> FKeyBuffers;
    std::array<std::vector<uint8_t>, KeyBufferCount> FKeyBufferCopies;
    std::vector<uint8_t>* FKeyBuffer = nullptr;

    // Filters.
    TFilter* FExprFilter = nullptr;
    TFilter* FCallbackFilter = nullptr;
    bool FFindFiltering = false;
    double FFilterTime = 0;
    struct TSavedFilters {
        bool Filtered = false;
        bool FindFiltering = false;
        std::string Text;
        TFilterOptions Options;
        TFilter* ExprFilter = nullptr;
        TFilter* CallbackFilter = nullptr;
        double FilterTime = 0;
    } FSaved;
};

// The update object of provider-based updates: the system defines none.
class TVdbDataSetUpdateObject : public TComponent {
public:
    explicit TVdbDataSetUpdateObject(TComponent* AOwner) : TComponent(AOwner) {}
    virtual TDataSet* GetDataSet() const = 0;
    virtual void SetDataSet(TDataSet* DataSet) = 0;
    // The statement text for an update kind (empty when none).
    virtual std::string GetSQL(TUpdateKind UpdateKind) const = 0;
};

}  // namespace vesora

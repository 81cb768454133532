// A small in-memory dataset for the tests and the benchmark of the data
// access layer: its "table" is a vector of rows kept in storage order (a
// deleted row stays as a tombstone, so a row number is a stable bookmark),
// and its cursor walks that vector. It supports every field type, calculated
// and lookup fields, BLOB streams, old and current values, filtering by
// OnFilterRecord, a master/detail range on a master data source, and hooks
// that make editing, posting or deleting fail on demand.
//
// Record buffer layout: the record image (per field a null byte and the
// native value), the calculated part (per calculated field a has-value byte
// and the value), then the row number, the bookmark flag.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"

namespace vesora::testing {

struct TColumn {
    std::string Name;
    TFieldType Type;
    int Size = 0;
    bool Required = false;
};

class TMemoryDataSet : public TDataSet {
public:
    explicit TMemoryDataSet(TComponent* AOwner = nullptr);
    ~TMemoryDataSet() override;

    // The table's structure; set before opening.
    std::vector<TColumn> Structure;

    // Rows not deleted, whatever the filter and range.
    int StoredRowCount() const;
    // Appends one record whose fields take Values in field order.
    void AppendRecordValues(const std::vector<Variant>& Values);

    // Failure hooks: the next N calls of the operation raise EDatabaseError.
    int EditFailures = 0;
    int PostFailures = 0;
    int DeleteFailures = 0;
    int EditAttempts = 0;
    bool ReadOnly = false;

    // Master/detail: the detail shows the rows whose DetailFields equal the
    // master's MasterFields.
    void SetMasterSource(TDataSource* Value);
    TDataSource* GetDataSource() const override;
    void SetMasterFields(const std::string& Value);
    std::string DetailFields;

    using TDataSet::GetFieldData;
    using TDataSet::SetFieldData;
    bool GetFieldData(TField* Field, void* Buffer) override;
    bool GetFieldData(int FieldNo, void* Buffer) override;
    void SetFieldData(TField* Field, const void* Buffer) override;

    int RecordCount() override;
    int RecNo() override;
    void SetRecNo(int Value) override;
    bool BookmarkValid(const TBookmark& Bookmark) override;
    int CompareBookmarks(const TBookmark& B1, const TBookmark& B2) override;
    void SetFiltered(bool Value) override;
    void SetOnFilterRecord(TFilterRecordEvent Value) override;
    std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;

protected:
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& Buffer) override;
    void GetBookmarkData(TRecordBuffer Buffer, void* Data) override;
    void SetBookmarkData(TRecordBuffer Buffer, const void* Data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
    void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
    int GetRecordSize() override { return FRecordSize; }
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() override { return FIsOpen; }
    void InternalInitFieldDefs() override;
    void InternalFirst() override { FPos = -1; }
    void InternalLast() override { FPos = static_cast<int>(FRows.size()); }
    void InternalGotoBookmark(const void* Bookmark) override;
    void InternalSetToRecord(TRecordBuffer Buffer) override;
    void InternalInitRecord(TRecordBuffer Buffer) override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalCancel() override;
    void ClearCalcFields(TRecordBuffer Buffer) override;
    bool GetCanModify() override { return !ReadOnly; }
    void DoOnNewRecord() override;

private:
    struct TRow {
        std::vector<std::uint8_t> Data;
        std::map<int, std::string> Blobs;
        bool Deleted = false;
    };
    class TBlobStream;

    TRecordBuffer ActiveRecordBuffer();
    bool RowVisible(int Pos, TRecordBuffer Scratch);
    std::int32_t RowOf(TRecordBuffer Buffer) const;
    void SetRowOf(TRecordBuffer Buffer, std::int32_t Row) const;
    void CaptureMasterValues();
    void MasterChanged();
    void MasterDisabled();
    int ValueOffset(int FieldNo) const { return FOffsets[static_cast<size_t>(FieldNo - 1)]; }
    int ValueSize(int FieldNo) const { return FSizes[static_cast<size_t>(FieldNo - 1)]; }

    std::vector<TRow> FRows;
    std::vector<int> FOffsets;
    std::vector<int> FSizes;
    int FRecordSize = 0;
    int FBufferSize = 0;
    int FPos = -1;
    bool FIsOpen = false;
    std::vector<std::uint8_t> FOldValues;
    std::vector<std::uint8_t> FCurValues;
    // BLOB values written during the current edit, by field number.
    std::map<int, std::string> FPendingBlobs;
    std::unique_ptr<TMasterDataLink> FMasterLink;
    bool FRangeActive = false;
    std::vector<std::vector<std::uint8_t>> FMasterValues;  // null byte + value
    std::int32_t FNextAutoInc = 1;
};

}  // namespace vesora::testing

// The record a trigger or error-event handler receives (TVdbRecord), and
// its dataset of exactly one record (TVdbRecordDataSet), whose fields read
// and write the engine's record image in place: what a before-trigger writes
// is in the image the engine then stores. Every platform buffer of the
// dataset is that image; posting, cancelling, moving and bookmarks do
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/components/trigger_record.h"
#include "engine/components/vdb_dataset.h"

namespace vesora {

class TVdbRecordDataSet : public TVdbBaseDataSet {
public:
    explicit TVdbRecordDataSet(TComponent* AOwner = nullptr);
    ~TVdbRecordDataSet() override;

    // Takes the cursor and the images (owned by the engine).
    void BindRecord(TDataCursor& Cursor, int32_t RecNo, bool UseTableFields, uint8_t* RecordBuffer,
                    const uint8_t* OldRecordBuffer);
    bool UsesTableFields() const override { return FUseTableFields; }

    int RecordCount() override { return 1; }
    int RecNo() override { return FRecNo; }
    bool GetActiveRecordBuffer(TRecordBuffer& Buffer) override;
    using TDataSet::GetFieldData;
    using TDataSet::SetFieldData;
    bool GetFieldData(TField* Field, void* Buffer) override;
    bool GetFieldData(int FieldNo, void* Buffer) override;
    void SetFieldData(TField* Field, const void* Buffer) override;
    void SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) override;
    bool GetIsIndexField(const TField* Field) override;

protected:
    virtual void ClearFieldDefs();
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() override { return FCursor != nullptr; }
    void InternalHandleException() override;
    bool GetCanModify() override { return true; }
    int GetRecordSize() override;
    TRecordBuffer AllocRecordBuffer() override { return FRecordBuffer; }
    void FreeRecordBuffer(TRecordBuffer& Buffer) override { Buffer = nullptr; }
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
    void GetBookmarkData(TRecordBuffer, void*) override {}
    void SetBookmarkData(TRecordBuffer, const void*) override {}
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer) override { return bfCurrent; }
    void SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) override {}
    void InternalFirst() override {}
    void InternalLast() override {}
    void InternalGotoBookmark(const void*) override {}
    void InternalSetToRecord(TRecordBuffer) override {}
    void InternalInitRecord(TRecordBuffer) override {}
    void InternalPost() override {}
    void InternalDelete() override {}
    void InternalCancel() override {}
    void InitRecord(TRecordBuffer) override {}

private:
    bool FUseTableFields = false;
    int FPosition = 0;
    int FIndexFieldCount = 0;
    std::array<uint16_t, 128> FIndexFieldMap{};
    int32_t FRecNo = 0;
    uint8_t* FRecordBuffer = nullptr;
    const uint8_t* FOldRecordBuffer = nullptr;
};

class TVdbRecordObject : public TVdbRecord {
public:
    TVdbRecordObject();
    ~TVdbRecordObject() override;

    void Bind(TDataCursor& Cursor, int32_t RecNo, bool UseTableFields, uint8_t* RecordBuffer,
              const uint8_t* OldRecordBuffer) override;
    void BeginEdit() override;
    void EndEdit() override;
    bool IsEditing() const override;
    TDataSet* DataSet() const override { return FDataSet.get(); }
    TVdbRecordDataSet* RecordDataSet() const { return FDataSet.get(); }

private:
    std::unique_ptr<TVdbRecordDataSet> FDataSet;
};

}  // namespace vesora

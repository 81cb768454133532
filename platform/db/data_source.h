// Links between a dataset and whoever shows or follows it. A TDataSource
// stands between one dataset and any number of data links: it passes on the
// dataset's data events, mirrors its state (dsInactive while disabled) and
// fires OnStateChange, OnDataChange and OnUpdateData. A TDataLink is one
// client of a data source (a grid, an edit, a detail dataset): it tracks
// whether the dataset is active and being edited, keeps its own window of
// BufferCount records inside the dataset's buffers, and hears each event
// through a virtual method. Detail links are told before the other links, so
// a detail dataset follows its master before the master's controls repaint.
//
// TMasterDataLink makes a detail dataset follow the fields named in
// FieldNames of its master; TFieldDataLink binds one field of the dataset to
// a control.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db/component.h"
#include "platform/db/db_types.h"

namespace vesora {

class TDataLink;
class TDataSet;
class TField;

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;

    TDataSet* DataSet() const { return FDataSet; }
    // Refuses a dataset whose master links lead back to this source
    // ("Circular data links are not allowed").
    void SetDataSet(TDataSet* ADataSet);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    // When set, a control's edit puts the dataset in edit state.
    bool AutoEdit = true;
    TDataSetState State() const { return FState; }
    // Puts the dataset in edit state when AutoEdit is set and it is browsing.
    void Edit();
    // Whether DataSet's master links lead to this data source.
    bool IsLinkedTo(TDataSet* DataSet) const;
    int DataLinkCount() const { return static_cast<int>(FDataLinks.size()); }
    TDataLink* DataLinks(int Index) const { return FDataLinks[static_cast<size_t>(Index)]; }

    TNotifyEvent OnStateChange;
    // Field is nullptr when the whole record changed.
    std::function<void(TObject* Sender, TField* Field)> OnDataChange;
    TNotifyEvent OnUpdateData;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TDataLink;
    friend class TDataSet;

    void AddDataLink(TDataLink* DataLink);
    void RemoveDataLink(TDataLink* DataLink);
    void DataEvent(TDataEvent Event, std::intptr_t Info);
    void NotifyDataLinks(TDataEvent Event, std::intptr_t Info);
    void UpdateState();
    void SetState(TDataSetState Value);
    void DoDataChange(TField* Field);

    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    TDataSetState FState = dsInactive;
    std::vector<TDataLink*> FDataLinks;
};

class TDataLink : public TPersistent {
public:
    TDataLink() = default;
    ~TDataLink() override;

    TDataSource* DataSource() const { return FDataSource; }
    // "DataSource cannot be changed" while the source is fixed.
    void SetDataSource(TDataSource* ADataSource);
    bool DataSourceFixed = false;
    TDataSet* DataSet() const;
    bool Active() const { return FActive; }
    bool Editing() const { return FEditing; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);

    // The link's window: BufferCount records starting at its first record.
    int BufferCount() const { return FBufferCount; }
    void SetBufferCount(int Value);
    // The active record's place in the window (0 in key editing).
    int ActiveRecord() const;
    // Makes another record of the window the dataset's active one, for
    // reading it; "Record index out of range" outside the window's records.
    void SetActiveRecord(int Value);
    int RecordCount() const;
    bool Bof() const;
    bool Eof() const;

    // Starts editing through the data source; whether the link is editing.
    bool Edit();
    // Writes the pending values (UpdateData) once.
    void UpdateRecord();
    int MoveBy(int Distance);

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void FocusControl(TField*) {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField*) {}
    virtual void UpdateData() {}
    // The dataset this link drives, for detail links.
    virtual TDataSet* GetDetailDataSet() const { return nullptr; }
    bool IsDetailLink() const { return GetDetailDataSet() != nullptr; }

private:
    friend class TDataSource;
    friend class TDataSet;

    void DataEvent(TDataEvent Event, std::intptr_t Info);
    void UpdateState();
    void SetActive(bool Value);
    void SetEditing(bool Value);
    void UpdateRange();

    TDataSource* FDataSource = nullptr;
    int FFirstRecord = 0;
    int FBufferCount = 1;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
    bool FUpdating = false;
};

class TDetailDataLink : public TDataLink {
public:
    TDataSet* DetailDataSet() const { return GetDetailDataSet(); }
};

class TMasterDataLink : public TDetailDataLink {
public:
    // DataSet is the detail dataset that follows the master.
    explicit TMasterDataLink(TDataSet* DataSet) : FDataSet(DataSet) {}

    const std::string& FieldNames() const { return FFieldNames; }
    // Names of master fields separated by ";"; resolved while active.
    void SetFieldNames(const std::string& Value);
    const std::vector<TField*>& Fields() const { return FFields; }

    // The master moved to another record or one of the fields changed.
    std::function<void()> OnMasterChange;
    // The master closed, or the link lost its fields.
    std::function<void()> OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override;
    void RecordChanged(TField* Field) override;
    TDataSet* GetDetailDataSet() const override { return FDataSet; }

private:
    TDataSet* FDataSet;
    std::string FFieldNames;
    std::vector<TField*> FFields;
};

class TFieldDataLink : public TDataLink {
public:
    TField* Field() const { return FField; }
    const std::string& FieldName() const { return FFieldName; }
    void SetFieldName(const std::string& Value);
    // The control the field belongs to (borrowed).
    TObject* Control = nullptr;
    bool CanModify() const;
    bool Editing() const { return FEditing; }
    // Starts editing when the field can be modified; whether it is editing.
    bool Edit();
    // The control changed the value; UpdateData will be asked for.
    void Modified() { FModified = true; }
    bool IsModified() const { return FModified; }
    // Shows the value again (OnDataChange), dropping the control's change.
    void Reset() { RecordChanged(nullptr); }

    TNotifyEvent OnActiveChange;
    TNotifyEvent OnDataChange;
    TNotifyEvent OnEditingChange;
    TNotifyEvent OnUpdateData;
    std::function<void(TField* Field)> OnFocusControl;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void FocusControl(TField* Field) override;
    void LayoutChanged() override;
    void RecordChanged(TField* Field) override;
    void UpdateData() override;

private:
    void UpdateField();
    void SetField(TField* Value);
    void SetFieldEditing(bool Value);

    TField* FField = nullptr;
    std::string FFieldName;
    bool FEditing = false;
    bool FModified = false;
};

}  // namespace vesora

// Data sources and data links.
#include "platform/db/data_source.h"

#include <algorithm>

#include "platform/db/dataset.h"
#include "platform/db/db_consts.h"

namespace vesora {

// TDataSource

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
    Destroying();
    // The handlers are dropped before the dataset is let go, so the fall to dsInactive does not
    // call user code on a half-destroyed source.
    OnStateChange = nullptr;
    OnDataChange = nullptr;
    SetDataSet(nullptr);
    // Links whose source is fixed are let go too: the source is gone.
    while (!FDataLinks.empty()) RemoveDataLink(FDataLinks.back());
}

void TDataSource::SetDataSet(TDataSet* ADataSet) {
    if (ADataSet == FDataSet) return;
    // Checked before the old dataset is released, so a refused one leaves the present link
    // untouched.
    if (ADataSet != nullptr && IsLinkedTo(ADataSet)) DatabaseError(dbconsts::SCircularDataLink, this);
    if (FDataSet != nullptr) {
        FDataSet->RemoveFreeNotification(this);
        FDataSet->RemoveDataSource(this);
    }
    if (ADataSet != nullptr) {
        ADataSet->FreeNotification(this);
        ADataSet->AddDataSource(this);
    }
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // The dataset is going away, so the source lets go of it here rather than keep a dangling
    // pointer.
    if (Operation == opRemove && AComponent == FDataSet && FDataSet != nullptr) FDataSet->RemoveDataSource(this);
}

// Climbs from the dataset to the source it follows, then to that source's dataset, and so on. If
// dataset D follows this source, linking the source to D is caught at the first step. The guard
// ends a walk caught in a loop that does not include this source; the pointer is then still set
// and the answer is true.
bool TDataSource::IsLinkedTo(TDataSet* DataSet) const {
    for (int guard = 0; DataSet != nullptr && guard < 10000; ++guard) {
        TDataSource* source = DataSet->GetDataSource();
        if (source == nullptr) return false;
        if (source == this) return true;
        DataSet = source->FDataSet;
    }
    return DataSet != nullptr;
}

void TDataSource::SetEnabled(bool Value) {
    FEnabled = Value;
    UpdateState();
}

void TDataSource::Edit() {
    // Acts only from dsBrowse, so a call while already editing or inserting does nothing.
    if (AutoEdit && FDataSet != nullptr && FState == dsBrowse) FDataSet->Edit();
}

void TDataSource::AddDataLink(TDataLink* DataLink) {
    FDataLinks.push_back(DataLink);
    // Set before the calls below, because the link reaches its dataset and state through this
    // pointer.
    DataLink->FDataSource = this;
    if (FDataSet != nullptr) FDataSet->UpdateBufferCount();
    DataLink->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* DataLink) {
    // With the pointer cleared, UpdateState finds no source and turns the link inactive, which
    // runs its ActiveChanged if it was active.
    DataLink->FDataSource = nullptr;
    auto it = std::find(FDataLinks.begin(), FDataLinks.end(), DataLink);
    if (it != FDataLinks.end()) FDataLinks.erase(it);
    DataLink->UpdateState();
    if (FDataSet != nullptr && !FDataSet->IsDestroying()) FDataSet->UpdateBufferCount();
}

void TDataSource::NotifyDataLinks(TDataEvent Event, std::intptr_t Info) {
    // Detail links first, so that details follow before controls repaint.
    // A link may leave the source while it is told; each is told once.
    std::vector<TDataLink*> links = FDataLinks;
    for (int pass = 0; pass < 2; ++pass) {
        for (TDataLink* link : links) {
            if (link->IsDetailLink() != (pass == 0)) continue;
            if (std::find(FDataLinks.begin(), FDataLinks.end(), link) == FDataLinks.end()) continue;
            link->DataEvent(Event, Info);
        }
    }
}

void TDataSource::DataEvent(TDataEvent Event, std::intptr_t Info) {
    // Handled ahead of the inactive test, since this is the event that takes the source out of
    // dsInactive.
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (FState == dsInactive) return;
    // Links come before the source's own handlers: on deUpdateRecord they write their pending data
    // first, then OnUpdateData runs.
    NotifyDataLinks(Event, Info);
    switch (Event) {
        case deFieldChange:
        case deRecordChange: DoDataChange(reinterpret_cast<TField*>(Info)); break;
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange: DoDataChange(nullptr); break;
        case deUpdateRecord:
            if (OnUpdateData) OnUpdateData(this);
            break;
        default: break;
    }
}

void TDataSource::UpdateState() {
    // A disabled source reports dsInactive, so its links go quiet while the dataset stays open.
    if (FEnabled && FDataSet != nullptr)
        SetState(FDataSet->State());
    else
        SetState(dsInactive);
}

void TDataSource::SetState(TDataSetState Value) {
    if (FState == Value) return;
    TDataSetState prior = FState;
    // Stored before the links are told, because their UpdateState reads it back through State.
    FState = Value;
    NotifyDataLinks(deUpdateState, prior);
    if (IsDestroying()) return;
    if (OnStateChange) OnStateChange(this);
    // Leaving dsInactive also counts as a data change, with a null field standing for the whole
    // record.
    if (prior == dsInactive) DoDataChange(nullptr);
}

void TDataSource::DoDataChange(TField* Field) {
    if (OnDataChange) OnDataChange(this, Field);
}

// TDataLink

TDataLink::~TDataLink() {
    // With both flags already down, the UpdateState run by RemoveDataLink finds no change, so
    // ActiveChanged and EditingChanged are not called during destruction. DataSourceFixed must be
    // down too, or SetDataSource would refuse to detach.
    FActive = false;
    FEditing = false;
    DataSourceFixed = false;
    SetDataSource(nullptr);
}

TDataSet* TDataLink::DataSet() const { return FDataSource != nullptr ? FDataSource->DataSet() : nullptr; }

void TDataLink::SetDataSource(TDataSource* ADataSource) {
    if (FDataSource == ADataSource) return;
    if (DataSourceFixed) DatabaseError(dbconsts::SDataSourceChange, FDataSource);
    if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
    if (ADataSource != nullptr) ADataSource->AddDataLink(this);
}

void TDataLink::SetReadOnly(bool Value) {
    if (FReadOnly == Value) return;
    FReadOnly = Value;
    UpdateState();
}

void TDataLink::SetBufferCount(int Value) {
    if (Value < 1) Value = 1;
    if (FBufferCount == Value) return;
    FBufferCount = Value;
    // An inactive link only stores the size; SetActive works out the window when the link becomes
    // active.
    if (FActive) {
        DataSet()->UpdateBufferCount();
        UpdateRange();
    }
}

int TDataLink::ActiveRecord() const {
    if (!FActive || FDataSource->State() == dsSetKey) return 0;
    // Turns the dataset's buffer index into a row of this window: active record 7 with first
    // record 5 gives row 2. In dsSetKey there is one row, number 0.
    return DataSet()->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(int Value) {
    if (!FActive || FDataSource->State() == dsSetKey) return;
    TDataSet* ds = DataSet();
    int index = Value + FFirstRecord;
    if (Value < 0 || Value >= FBufferCount || index >= ds->FRecordCount) DatabaseError(dbconsts::SRecordIndexError);
    // Changes the buffer index directly and sends no event. Other links on the dataset see the new
    // active record too, so a caller that only wants to read a row must put the old value back.
    ds->FActiveRecord = index;
}

int TDataLink::RecordCount() const {
    if (!FActive) return 0;
    if (FDataSource->State() == dsSetKey) return 1;
    // With 10 buffered records, a window of 5 and first record 7, only 3 rows are filled.
    int count = DataSet()->FRecordCount - FFirstRecord;
    return std::max(0, std::min(count, FBufferCount));
}

bool TDataLink::Bof() const { return FActive && DataSet()->Bof(); }

bool TDataLink::Eof() const { return FActive && DataSet()->Eof(); }

bool TDataLink::Edit() {
    if (!FReadOnly && FDataSource != nullptr) FDataSource->Edit();
    // The answer is the flag as UpdateState last left it, so a dataset that did not enter an edit
    // state gives false.
    return FEditing;
}

void TDataLink::UpdateRecord() {
    // While set, DataEvent ignores field and record changes, so the link does not reload from the
    // field it is writing. It is reset on an exception as well, or the link would stay deaf to
    // changes.
    FUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

int TDataLink::MoveBy(int Distance) { return DataSet()->MoveBy(Distance); }

void TDataLink::UpdateState() {
    bool active = FDataSource != nullptr && FDataSource->Enabled() && FDataSource->State() != dsInactive;
    // Activity is settled before editing, so ActiveChanged has bound any field by the time
    // EditingChanged looks at it.
    SetActive(active);
    TDataSetState s = active ? FDataSource->State() : dsInactive;
    SetEditing(active && !FReadOnly && (s == dsEdit || s == dsInsert || s == dsSetKey));
}

void TDataLink::SetActive(bool Value) {
    if (FActive == Value) return;
    FActive = Value;
    if (Value) {
        FFirstRecord = 0;
        UpdateRange();
    }
    ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
    if (FEditing == Value) return;
    FEditing = Value;
    EditingChanged();
}

void TDataLink::UpdateRange() {
    TDataSet* ds = DataSet();
    if (ds == nullptr) return;
    // Keep the dataset's active record inside this link's window, and show
    // as many buffered records as the window can hold.
    int min = std::max(0, ds->FActiveRecord - FBufferCount + 1);
    // With a window of 5, active record 7 and 10 records, the first record may lie from 3 to 5: a
    // window at 0 moves to 3, one at 6 moves back to 5.
    int max = std::max(0, std::min(ds->FActiveRecord, ds->FRecordCount - FBufferCount));
    // std::clamp needs the lower bound not above the upper; when they cross, keeping the active
    // record visible wins.
    if (max < min) max = min;
    FFirstRecord = std::clamp(FFirstRecord, min, max);
}

void TDataLink::DataEvent(TDataEvent Event, std::intptr_t Info) {
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!FActive) return;
    switch (Event) {
        case deFieldChange:
        case deRecordChange:
            if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(Info));
            break;
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange: {
            int distance = 0;
            if (FDataSource->State() != dsSetKey) {
                // On a scroll Info is the shift of the buffered records, so first is where the old
                // top row now lies. With first record 3 and Info -1 that is 2; if UpdateRange puts
                // the window back at 3, distance is 1, the rows the window moved over the data.
                int first = FFirstRecord + (Event == deDataSetScroll ? static_cast<int>(Info) : 0);
                FFirstRecord = std::max(0, first);
                UpdateRange();
                distance = FFirstRecord - first;
            }
            if (Event == deDataSetChange)
                DataSetChanged();
            else if (Event == deDataSetScroll)
                DataSetScrolled(distance);
            else
                LayoutChanged();
            break;
        }
        case deUpdateRecord: UpdateRecord(); break;
        case deCheckBrowseMode: CheckBrowseMode(); break;
        case deFocusControl: FocusControl(reinterpret_cast<TField*>(Info)); break;
        default: break;
    }
}

// TMasterDataLink

void TMasterDataLink::SetFieldNames(const std::string& Value) {
    if (FFieldNames == Value) return;
    FFieldNames = Value;
    ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
    // The field pointers are rebuilt from the names each time, and a failed lookup leaves the list
    // empty rather than half filled.
    FFields.clear();
    if (Active()) {
        try {
            DataSet()->GetFieldList(&FFields, FFieldNames);
        } catch (...) {
            FFields.clear();
            throw;
        }
    }
    // FDataSet is the dataset that follows, DataSet() the one followed. The handlers run only
    // while the follower is open; a link with no fields counts as disabled.
    if (FDataSet->Active() && !FDataSet->IsDestroying()) {
        if (Active() && !FFields.empty()) {
            if (OnMasterChange) OnMasterChange();
        } else if (OnMasterDisable) {
            OnMasterDisable();
        }
    }
}

void TMasterDataLink::CheckBrowseMode() {
    if (FDataSet->Active()) FDataSet->CheckBrowseMode();
}

// A layout change may have replaced the fields, so the list is looked up again.
void TMasterDataLink::LayoutChanged() { ActiveChanged(); }

void TMasterDataLink::RecordChanged(TField* Field) {
    if (DataSource()->State() == dsSetKey || !FDataSet->Active() || FFields.empty()) return;
    // A null field means the whole record changed. A change to a field outside the link list does
    // not concern the follower.
    if (Field != nullptr && std::find(FFields.begin(), FFields.end(), Field) == FFields.end()) return;
    if (OnMasterChange) OnMasterChange();
}

// TFieldDataLink

void TFieldDataLink::SetFieldName(const std::string& Value) {
    if (FFieldName == Value) return;
    FFieldName = Value;
    UpdateField();
}

void TFieldDataLink::UpdateField() {
    // Unbinding first makes SetField see a change even when the same field is found again, so the
    // handlers refresh. If the lookup raises an error, no old field stays bound.
    SetField(nullptr);
    if (Active() && !FFieldName.empty()) SetField(DataSet()->FieldByName(FFieldName));
}

void TFieldDataLink::SetField(TField* Value) {
    if (FField == Value) return;
    FField = Value;
    // Whether editing is possible depends on the field, so it is judged again before the new value
    // is shown.
    EditingChanged();
    RecordChanged(nullptr);
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && FField != nullptr && FField->CanModify(); }

bool TFieldDataLink::Edit() {
    // A field that cannot be modified does not put the dataset into edit state.
    if (CanModify()) TDataLink::Edit();
    return FEditing;
}

void TFieldDataLink::ActiveChanged() {
    UpdateField();
    if (OnActiveChange) OnActiveChange(this);
}

// This class's editing flag is narrower than the base one: the dataset must be editing and the
// bound field must be modifiable.
void TFieldDataLink::EditingChanged() { SetFieldEditing(TDataLink::Editing() && CanModify()); }

void TFieldDataLink::SetFieldEditing(bool Value) {
    if (FEditing == Value) return;
    FEditing = Value;
    // Cleared on entering and on leaving, so a new edit starts unmodified and an abandoned one
    // leaves nothing to write.
    FModified = false;
    if (OnEditingChange) OnEditingChange(this);
}

void TFieldDataLink::FocusControl(TField* Field) {
    if (Field != nullptr && Field == FField && OnFocusControl) OnFocusControl(Field);
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* Field) {
    if (Field != nullptr && Field != FField) return;
    if (OnDataChange) OnDataChange(this);
    // Reset after the handler, so that loading the value into a control does not count as a user's
    // change.
    FModified = false;
}

void TFieldDataLink::UpdateData() {
    if (!FModified) return;
    // If the handler throws, FModified stays set and the next UpdateData tries to write again.
    if (FField != nullptr && OnUpdateData) OnUpdateData(this);
    FModified = false;
}

}  // namespace vesora

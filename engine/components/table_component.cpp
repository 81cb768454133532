// The table component: opening, definitions, indexes, master/detail and ranges.
#include "engine/components/table_component.h"

#include <algorithm>

#include "engine/components/dataset_consts.h"
#include "engine/core/data_directory.h"
#include "engine/tables/data_cursor.h"
#include "platform/db/data_source.h"
#include "platform/db/db_consts.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {
// Implements a table dataset on a data cursor: opening it, loading field and index definitions
// from it, choosing an index and limiting rows to a range. Opening goes through CreateCursor,
// which publishes the cursor in FCursor before resolving the index; definition loading then
// borrows that cursor, or opens a temporary one when the table is closed. One string and a flag
// hold the index choice, by name or by fields. A master link drives the range: a change in the
// master rebuilds the key range and moves to its first row, and losing the master cancels it.
constexpr const char* TableEngineVersion = "4.24";
}

TVdbTable::TVdbTable(TComponent* AOwner)
    : TVdbDBDataSet(AOwner),
      FFieldDefs(std::make_unique<TVdbFieldDefs>(this)),
      FIndexDefs(std::make_unique<TVdbIndexDefs>(this)),
      FMasterLink(std::make_unique<TMasterDataLink>(this)) {
    FMasterLink->OnMasterChange = [this] { MasterChanged(); };
    FMasterLink->OnMasterDisable = [this] { MasterDisabled(); };
    // Both definition lists report edits to DefChanged, which tells a user's edit from the table's
    // own loading by FFillingDefs.
    FFieldDefs->OnUpdate = [this](TObject* Sender) { DefChanged(Sender); };
    FIndexDefs->OnUpdate = [this](TObject* Sender) { DefChanged(Sender); };
}

TVdbTable::~TVdbTable() {
    Destroying();
    // Closing comes first, while the link and the definition lists still exist.
    CloseWhileDestroying();
    // The handlers go before the source is detached; otherwise detaching could call
    // MasterDisabled, and so CancelRange, on a table already closed.
    FMasterLink->OnMasterChange = nullptr;
    FMasterLink->OnMasterDisable = nullptr;
    FMasterLink->SetDataSource(nullptr);
}

std::string TVdbTable::EngineVersion() const { return TableEngineVersion; }

void TVdbTable::SetExclusive(bool Value) {
    // CreateTempCursor copies this setting into a cursor before opening it, so a change under an
    // open cursor would not reach it.
    CheckInactive();
    FExclusive = Value;
}

void TVdbTable::SetReadOnly(bool Value) {
    CheckInactive();
    FReadOnly = Value;
}

void TVdbTable::SetTableName(const std::string& Value) {
    // While the component is being read from a stream the name is stored as it stands, with no
    // splitting and no change of database.
    if (ComponentState().Contains(csReading)) {
        FTableName = Value;
        return;
    }
    std::string name = Value;
    std::replace(name.begin(), name.end(), '/', '\\');
    if (name == FTableName) return;
    CheckInactive();
    const std::size_t slash = name.rfind('\\');
    const std::size_t colon = name.find(':');
    if (slash != std::string::npos || colon != std::string::npos) {
        // The separator stays with the database part: "data/orders" becomes "data\orders", the cut
        // is 5, the database name "data\" and the table "orders". Without a backslash the colon
        // decides, so "C:orders" gives "C:" and "orders".
        const std::size_t cut = slash != std::string::npos ? slash + 1 : colon + 1;
        SetDatabaseName(name.substr(0, cut));
        FTableName = name.substr(cut);
    } else {
        FTableName = name;
    }
    // This reaches DataEvent, which marks both definition lists stale, since they described the
    // previous table.
    DataEvent(dePropertyChange, 0);
}

void TVdbTable::SetFieldDefs(TVdbFieldDefs* Value) { FFieldDefs->Assign(Value); }

void TVdbTable::SetIndexDefs(TVdbIndexDefs* Value) { FIndexDefs->Assign(Value); }

void TVdbTable::DataEvent(TDataEvent Event, std::intptr_t Info) {
    if (Event == dePropertyChange) {
        FFieldDefs->SetUpdated(false);
        FIndexDefs->SetUpdated(false);
    }
    TVdbDBDataSet::DataEvent(Event, Info);
}

void TVdbTable::DefChanged(TObject*) {
    // Only edits from outside turn StoreDefs on; definitions read from the table itself leave it
    // alone.
    if (!FFillingDefs) StoreDefs = true;
}

// --- Cursors -------------------------------------------------------------------------------------------------

TDataCursor* TVdbTable::CreateCursor() {
    if (FTableName.empty()) DatabaseError(dbconsts::SNoTableName, this);
    // Marked stale so that UpdateIndexDefs does not return early and reads the indexes of the
    // table just being opened.
    FIndexDefs->SetUpdated(false);
    TDataCursor* cursor = OpenTableCursor();
    // Set before the index is resolved, so that WorkCursor hands out this open cursor instead of
    // opening a second one on the same table.
    FCursor = cursor;
    try {
        const std::string index = GetIndexParams(FIndexSpec, FFieldsIndex);
        if (!index.empty()) cursor->SetIndexName(index);
    } catch (...) {
        // FCursor is cleared before the delete so it never points to a freed cursor. An error
        // while closing is swallowed, and the caller gets the original one.
        FCursor = nullptr;
        try {
            cursor->CloseCursor(true);
        } catch (...) {
        }
        delete cursor;
        throw;
    }
    return cursor;
}

TDataCursor* TVdbTable::OpenTableCursor() {
    auto cursor = CreateTempCursor(false, FExclusive);
    cursor->OpenCursor();
    // The cursor may end up with another read-only state than requested, so the property takes
    // over the state after opening.
    FReadOnly = cursor->ReadOnly;
    return cursor.release();
}

std::unique_ptr<TDataCursor> TVdbTable::CreateTempCursor(bool Open, bool Exclusive) {
    TVdbDatabase* database = Database();
    if (database == nullptr || database->Handle() == nullptr) DatabaseError(dbconsts::SHandleError, this);
    auto cursor = std::make_unique<TDataCursor>(*database->Handle());
    cursor->SetTableName(FTableName);
    cursor->Exclusive = Exclusive;
    cursor->ReadOnly = FReadOnly;
    if (Open) cursor->OpenCursor();
    return cursor;
}

// Temp owns the cursor made here and must outlive the returned reference. With the table open,
// Temp stays empty and Open and Exclusive have no effect.
TDataCursor& TVdbTable::WorkCursor(std::unique_ptr<TDataCursor>& Temp, bool Open, bool Exclusive) {
    if (FCursor != nullptr) return *FCursor;
    Temp = CreateTempCursor(Open, Exclusive);
    return *Temp;
}

// --- Definitions ---------------------------------------------------------------------------------------------

void TVdbTable::InitFieldDefs() {
    TFlagScope flag(*this, dbfFieldDefs);
    if (FTableName.empty()) DatabaseError(dbconsts::SNoTableName, this);
    std::unique_ptr<TDataCursor> temp;
    TDataCursor& cursor = WorkCursor(temp, true, false);
    ClearFieldDefs();
    // Field numbers start at 1, so the count itself is included.
    for (int32_t i = 1; i <= cursor.GetFieldCount(); ++i) AddDescriptorFieldDef(cursor.GetFieldDescAt(i));
    TDataSet::FieldDefs()->SetUpdated(true);
    FFieldDefs->SetUpdated(true);
}

void TVdbTable::ClearFieldDefs() {
    TVdbDBDataSet::ClearFieldDefs();
    // The flag keeps this clearing from counting as an edit in DefChanged.
    FFillingDefs = true;
    FFieldDefs->Clear();
    FFillingDefs = false;
}

void TVdbTable::AddFieldDef(int32_t FieldNo, const std::string& Name, TFieldType DataType, int32_t Size,
                            bool Required, const std::string& DefaultValue, const std::string& MinValue,
                            const std::string& MaxValue, const std::string& Description, TFieldCharCase CharCase,
                            uint8_t Compression) {
    TVdbDBDataSet::AddFieldDef(FieldNo, Name, DataType, Size, Required, DefaultValue, MinValue, MaxValue,
                               Description, CharCase, Compression);
    // A field of unknown type is passed to the base class only and gets no entry in FFieldDefs.
    if (DataType == ftUnknown) return;
    FFillingDefs = true;
    try {
        FFieldDefs->AddFieldDef(FieldNo, Name, DataType, Size, Required, DefaultValue, MinValue, MaxValue,
                                Description, CharCase, Compression);
    } catch (...) {
        FFillingDefs = false;
        throw;
    }
    FFillingDefs = false;
}

void TVdbTable::UpdateIndexDefs() {
    if (FIndexDefs->Updated()) return;
    TFlagScope flag(*this, dbfIndexDefs);
    FFieldDefs->Update();
    std::unique_ptr<TDataCursor> temp;
    TDataCursor& cursor = WorkCursor(temp, true, false);
    FFillingDefs = true;
    try {
        FIndexDefs->Clear();
        // Descriptor 0 comes on top of the secondary indexes, hence the inclusive bound: with 2
        // secondary indexes, descriptors 0, 1 and 2 are read.
        for (int32_t n = 0; n <= cursor.GetSecondaryIndexCount(); ++n) {
            std::string name, fields, descFields;
            TIndexOptions options;
            TIndexCompression compression = icNone;
            UnpackIndexDescriptor(cursor.GetIndexDesc(n), n, name, fields, options, descFields, compression);
            FIndexDefs->Add(name, fields, options, descFields, compression);
        }
    } catch (...) {
        FFillingDefs = false;
        throw;
    }
    FFillingDefs = false;
    // Reached only after a full load; after an error the list stays marked stale and the next call
    // loads it again.
    FIndexDefs->SetUpdated(true);
}

bool TVdbTable::Exists() {
    // An open table answers without asking the directory; an empty name or a missing directory
    // handle counts as not existing.
    if (Active()) return true;
    if (FTableName.empty()) return false;
    TFlagScope flag(*this, dbfTable);
    TDataDirectory* directory = Database()->Handle();
    return directory != nullptr && directory->TableExists(FTableName, false);
}

// --- Indexes -------------------------------------------------------------------------------------------------

std::string TVdbTable::IndexName() const { return FFieldsIndex ? std::string() : FIndexSpec; }

std::string TVdbTable::IndexFieldNames() const { return FFieldsIndex ? FIndexSpec : std::string(); }

void TVdbTable::SetIndexName(const std::string& Value) { SetIndex(Value, false); }

// An empty value is stored as "no index" by name, so clearing either property leaves the same
// state. Setting one property also empties the other, as both share FIndexSpec.
void TVdbTable::SetIndexFieldNames(const std::string& Value) { SetIndex(Value, !Value.empty()); }

void TVdbTable::SetIndex(const std::string& Value, bool ByFields) {
    if (Active()) CheckBrowseMode();
    if (Value == FIndexSpec && ByFields == FFieldsIndex) return;
    if (Active()) {
        // Resolving and switching come before storing, so if either throws, the properties still
        // name the previous index.
        const std::string index = GetIndexParams(Value, ByFields);
        SwitchToIndex(index);
        FIndexSpec = Value;
        FFieldsIndex = ByFields;
        // The link range is rebuilt from the master's values, because the key fields now belong to
        // another index; Resync then refreshes the rows around the current position.
        CheckMasterRange();
        Resync({});
        return;
    }
    // On a closed table the choice is only stored; CreateCursor resolves it on opening.
    FIndexSpec = Value;
    FFieldsIndex = ByFields;
}

// Turns the index choice into an index name. An empty choice gives an empty name, a name is
// returned as given, and a field list is looked up among the refreshed definitions.
std::string TVdbTable::GetIndexParams(const std::string& Spec, bool ByFields) {
    if (Spec.empty()) return std::string();
    FIndexDefs->Update();
    if (!ByFields) return Spec;
    return FIndexDefs->FindIndexForFields(Spec)->Name();
}

void TVdbTable::ApplyMasterRange() {
    // Called for its refresh of the index definitions; the name it returns is not needed here.
    GetIndexParams(FIndexSpec, FFieldsIndex);
    CheckMasterRange();
}

// --- Master/detail and ranges ----------------------------------------------------------------------------------

TDataSource* TVdbTable::MasterSource() const { return FMasterLink->DataSource(); }

void TVdbTable::SetMasterSource(TDataSource* Value) {
    // A source that already depends on this table is refused, since the two would drive each other
    // in a circle. Null detaches the table.
    if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(dbconsts::SCircularDataLink, this);
    FMasterLink->SetDataSource(Value);
}

std::string TVdbTable::MasterFields() const { return FMasterLink->FieldNames(); }

void TVdbTable::SetMasterFields(const std::string& Value) { FMasterLink->SetFieldNames(Value); }

// Sets the range without moving to a row, unlike MasterChanged; SetIndex resynchronizes
// afterwards.
void TVdbTable::CheckMasterRange() {
    if (!FMasterLink->Active() || FMasterLink->Fields().empty()) return;
    SetLinkRanges(FMasterLink->Fields());
    SetCursorRange();
}

void TVdbTable::MasterChanged() {
    // A pending edit is settled before the link values overwrite the range keys.
    CheckBrowseMode();
    SetLinkRanges(FMasterLink->Fields());
    ApplyRange();
}

void TVdbTable::MasterDisabled() { CancelRange(); }

void TVdbTable::SetRangeStart() { SetKeyBuffer(kiRangeStart, true); }

void TVdbTable::SetRangeEnd() { SetKeyBuffer(kiRangeEnd, true); }

void TVdbTable::ApplyRange() {
    CheckBrowseMode();
    // The move to the first row happens only when the cursor reports that the range was set.
    if (SetCursorRange()) First();
}

void TVdbTable::CancelRange() {
    CheckBrowseMode();
    // The cursor is first brought to the current record, so that Resync can keep the position once
    // the range is gone.
    UpdateCursorPos();
    if (ResetCursorRange()) Resync({});
}

void TVdbTable::DoOnNewRecord() {
    if (FMasterLink->Active() && !FMasterLink->Fields().empty()) {
        const auto& fields = FMasterLink->Fields();
        // Values are paired by position and the shorter side ends the loop: 3 master fields with 2
        // index fields copy 2 values. This precedes the base class, which thus finds the link
        // fields filled.
        for (std::size_t i = 0; i < fields.size() && static_cast<int>(i) < IndexFieldCount(); ++i)
            SetIndexField(static_cast<int>(i), fields[i]->Value());
    }
    TVdbDBDataSet::DoOnNewRecord();
}

void TVdbTable::SuspendFilters() {
    TVdbDBDataSet::SuspendFilters();
    // Source and field names are saved before being cleared. There is one place for them, so each
    // call needs its RestoreFilters before the next; a second call in a row would save the emptied
    // link.
    FSavedMasterFields = FMasterLink->FieldNames();
    FSavedMasterSource = FMasterLink->DataSource();
    FMasterLink->SetFieldNames(std::string());
    FMasterLink->SetDataSource(nullptr);
}

bool TVdbTable::RestoreFilters() {
    FMasterLink->SetDataSource(FSavedMasterSource);
    FMasterLink->SetFieldNames(FSavedMasterFields);
    FSavedMasterSource = nullptr;
    FSavedMasterFields.clear();
    return TVdbDBDataSet::RestoreFilters();
}

void TVdbTable::GetDetailLinkFields(std::vector<TField*>& MasterList, std::vector<TField*>& DetailList) {
    MasterList.clear();
    DetailList.clear();
    TDataSource* source = MasterSource();
    // Without a master dataset or master fields both lists stay empty.
    if (source == nullptr || source->DataSet() == nullptr || MasterFields().empty()) return;
    source->DataSet()->GetFieldList(&MasterList, MasterFields());
    FIndexDefs->Update();
    TVdbIndexDef* index = nullptr;
    if (!IndexName().empty()) {
        index = FIndexDefs->Find(IndexName());
    } else if (!IndexFieldNames().empty()) {
        index = FIndexDefs->GetIndexForFields(IndexFieldNames(), false);
    } else {
        // With no index chosen, the first one marked primary serves. If none is found, DetailList
        // stays empty although MasterList is filled; otherwise it takes all fields of the index,
        // which may be more than the master has.
        for (int i = 0; i < FIndexDefs->Count() && index == nullptr; ++i)
            if (FIndexDefs->Items(i)->Options().Contains(ixPrimary)) index = FIndexDefs->Items(i);
    }
    if (index != nullptr) GetFieldList(&DetailList, index->Fields());
}

}  // namespace vesora

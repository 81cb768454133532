// The engine dataset's filters and searches: the filter text becomes an
// expression filter of the cursor (served by indexes where it can), the
// filter handler a callback filter; FindFirst and its siblings switch the
// filters on for the search alone; Locate and Lookup are the cursor's search
// over a record of key values, served by an index whose leading fields they
// are.
//
// A filter handler that raises stops the operation that ran the filter: the
// error reaches its caller, the record is not accepted because of it, and
// the dataset leaves the filter state.
#include <cstring>

#include "engine/components/dataset_consts.h"
#include "engine/components/vdb_dataset.h"
#include "engine/core/data_engine.h"
#include "engine/tables/data_cursor.h"
#include "platform/db/db_consts.h"
#include "platform/db/typed_fields.h"
#include "platform/os/formatting.h"
#include "platform/os/utf8_text.h"

namespace vesora {

// --- Filter settings --------------------------------------------------------------------------------------------

void TVdbDataSet::SetFilter(const std::string& Value) { SetFilterData(Value, FilterOptions()); }

void TVdbDataSet::SetFilterOptions(TFilterOptions Value) { SetFilterData(Filter(), Value); }

// While the filter is in force, the new expression is built before anything is given up: if
// AddFilter raises, the old filter keeps running and the old text and options stay. Otherwise only
// the properties are stored, and ActivateFilters builds the expression when filtering is switched
// on.
void TVdbDataSet::SetFilterData(const std::string& Text, TFilterOptions Options) {
    const bool applied = Active() && Filtered();
    if (applied) {
        CheckBrowseMode();
        if (Text != Filter() || Options != FilterOptions()) {
            // An empty text gives no filter, so ReplaceFilter then only drops the old one.
            TFilter* filter = Text.empty() ? nullptr : CreateExprFilter(Text, Options);
            FFilterTime = 0;
            ReplaceFilter(FExprFilter, filter);
            if (FCursor != nullptr) FFilterTime = FCursor->GetFilterTime();
        }
    }
    TDataSet::SetFilter(Text);
    TDataSet::SetFilterOptions(Options);
    // Another set of records may now be visible, so the dataset restarts at the first one, even
    // when text and options were unchanged.
    if (applied) First();
}

void TVdbDataSet::SetFiltered(bool Value) {
    if (!Active()) {
        TDataSet::SetFiltered(Value);
        return;
    }
    CheckBrowseMode();
    if (Value != Filtered()) {
        // The property has to change before ActivateFilters runs: ReplaceFilter activates a new
        // filter only when Filtered() or FFindFiltering is already true.
        TDataSet::SetFiltered(Value);
        if (Value)
            ActivateFilters();
        else
            DeactivateFilters();
    }
    First();
}

// Like SetFilterData, this touches the cursor only while an open dataset is filtered. Clearing the
// handler then leaves filter null, and ReplaceFilter just drops the old callback.
void TVdbDataSet::SetOnFilterRecord(TFilterRecordEvent Value) {
    if (!Active() || !Filtered()) {
        TDataSet::SetOnFilterRecord(std::move(Value));
        return;
    }
    CheckBrowseMode();
    TDataSet::SetOnFilterRecord(std::move(Value));
    TFilter* filter = OnFilterRecord() ? CreateCallbackFilter() : nullptr;
    FFilterTime = 0;
    ReplaceFilter(FCallbackFilter, filter);
    if (FCursor != nullptr) FFilterTime = FCursor->GetFilterTime();
    First();
}

// Builds both filters anew from the current text and handler; ReplaceFilter drops whatever an
// earlier activation left in the slots. The time is summed over the two: readings of 3 and then 5
// leave FFilterTime at 8.
void TVdbDataSet::ActivateFilters() {
    FFilterTime = 0;
    if (FCursor == nullptr) return;
    if (!Filter().empty()) {
        ReplaceFilter(FExprFilter, CreateExprFilter(Filter(), FilterOptions()));
        FFilterTime += FCursor->GetFilterTime();
    }
    if (OnFilterRecord()) {
        ReplaceFilter(FCallbackFilter, CreateCallbackFilter());
        FFilterTime += FCursor->GetFilterTime();
    }
}

// The filters are switched off but stay in their slots, still known to the cursor, until
// ReplaceFilter drops them.
void TVdbDataSet::DeactivateFilters() {
    if (FCursor == nullptr) return;
    if (FCallbackFilter != nullptr) FCursor->DeactivateFilter(FCallbackFilter);
    if (FExprFilter != nullptr) FCursor->DeactivateFilter(FExprFilter);
}

TFilter* TVdbDataSet::CreateExprFilter(const std::string& Text, TFilterOptions Options) {
    if (FCursor == nullptr) return nullptr;
    return FCursor->AddFilter(Text, {.NoPartialCompare = Options.Contains(foNoPartialCompare),
                                     .CaseInsensitive = Options.Contains(foCaseInsensitive)});
}

TFilter* TVdbDataSet::CreateCallbackFilter() {
    if (FCursor == nullptr) return nullptr;
    // The dataset itself is the context, which FilterCallback casts back, so the filter must not
    // outlive this object.
    return FCursor->AddFilter(&TVdbDataSet::FilterCallback, this);
}

// Slot refers to FExprFilter or FCallbackFilter. It is emptied before the old filter is dropped,
// so a raise on the way never leaves it pointing at a dropped filter. Outside filtering the new
// filter is only stored, not activated.
void TVdbDataSet::ReplaceFilter(TFilter*& Slot, TFilter* NewFilter) {
    TFilter* old = Slot;
    Slot = nullptr;
    if (Filtered() || FFindFiltering) {
        CursorPosChanged();
        if (old != nullptr) FCursor->DropFilter(old);
        Slot = NewFilter;
        if (NewFilter != nullptr) FCursor->ActivateFilter(NewFilter);
    } else {
        if (old != nullptr) FCursor->DropFilter(old);
        Slot = NewFilter;
    }
}

// Runs the handler on a candidate record: in state dsFilter with FilterBuffer on that record, the
// handler's field reads see the candidate instead of the active record. The previous buffer is put
// back on both ways out, since the guard looks after the state only.
bool TVdbDataSet::FilterCallback(void* Context, int32_t, const uint8_t* Record, int32_t) {
    auto* self = static_cast<TVdbDataSet*>(Context);
    TTempStateGuard guard(self, dsFilter);
    TRecordBuffer saved = self->FilterBuffer;
    self->FilterBuffer = const_cast<uint8_t*>(Record);
    // A handler that leaves the argument alone accepts the record.
    bool accept = true;
    try {
        self->OnFilterRecord()(self, accept);
    } catch (...) {
        self->FilterBuffer = saved;
        throw;
    }
    self->FilterBuffer = saved;
    return accept;
}

void TVdbDataSet::SetFindFiltering(bool Value) {
    if (!Active()) return;
    CheckBrowseMode();
    if (Value == FFindFiltering) return;
    // Set before ActivateFilters, because ReplaceFilter reads this flag to decide whether to
    // activate.
    FFindFiltering = Value;
    if (Value)
        ActivateFilters();
    else
        DeactivateFilters();
}

// --- Searching -----------------------------------------------------------------------------------------------------

bool TVdbDataSet::ResyncOnFound() {
    try {
        Resync({rmExact, rmCenter});
    } catch (const std::exception& e) {
        // The record can vanish between the search and the resync. That one code means "not
        // found"; any other error goes on to the caller.
        if (TDataEngine::GetExceptionCode(e) == VDB_NOCURRREC) return false;
        throw;
    }
    return true;
}

// Steps the cursor to the next or prior record that passes the filters, then brings the dataset
// onto it. With Filtered off, the filters are switched on for the step alone. The before-scroll
// event fires whatever the outcome, the after-scroll event only on success.
bool TVdbDataSet::FindRecord(bool Restart, bool GoForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(false);
    CursorPosChanged();
    // Without Restart the search starts from the active record, so the cursor has to stand there
    // first.
    UpdateCursorPos();
    const bool switched = !Filtered();
    if (switched) SetFindFiltering(true);
    int32_t code = 0;
    std::vector<uint8_t> bookmark(static_cast<std::size_t>(BookmarkSize));
    try {
        if (GoForward) {
            if (Restart) FCursor->SetToBegin();
            code = FCursor->GetNextRecord(nullptr);
        } else {
            if (Restart) FCursor->SetToEnd();
            code = FCursor->GetPriorRecord(nullptr);
        }
        // Taken while the filters are still on, as the way back to the record found once they are
        // off.
        if (code == 0) FCursor->GetBookmark(bookmark.data());
    } catch (...) {
        // Without this a failed search would leave the temporary filters in force.
        if (switched) SetFindFiltering(false);
        throw;
    }
    if (switched) {
        SetFindFiltering(false);
        // Switching the filters off settles the cursor near its record: back onto it.
        if (code == 0 && !FCursor->SetToBookmark(bookmark.data(), false, false)) code = VDB_NOCURRREC;
    }
    const bool found = code == 0 && ResyncOnFound();
    SetFound(found);
    if (found) DoAfterScroll();
    return found;
}

// Writes the key values through the field objects into the temporary buffer, then has the cursor
// search for that record. The same buffer is passed as the last argument to take the record found,
// which is where Lookup reads it.
bool TVdbDataSet::LocateRecord(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    CheckBrowseMode();
    CursorPosChanged();
    std::vector<TField*> fields;
    GetFieldList(&fields, KeyFields);
    if (fields.empty()) DatabaseError(dbconsts::SNoFieldsForLocate, this);
    if (fields.size() > static_cast<std::size_t>(MaxLocateFields)) DatabaseError(dbconsts::STooManyLocateFields, this);
    TRecordBuffer buffer = TempBuffer();
    std::vector<uint16_t> numbers;
    int16_t partial = 0;
    {
        TTempStateGuard guard(this, dsFilter);
        TRecordBuffer saved = FilterBuffer;
        FilterBuffer = buffer;
        try {
            FCursor->ClearRecord(buffer);
            // Array values go to the fields by position and missing ones count as null: "A;B;C"
            // with two values searches for a null C. A single value goes to the first field, and
            // the others are null.
            const bool isArray = KeyValues.VarType() == TVarType::varArray;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                TField* f = fields[i];
                if (f->IsBlob())
                    DatabaseError(Format(dbconsts::SBlobFieldInLocate, f->FieldName().c_str()), this);
                Variant value = Variant::Null();
                if (isArray) {
                    if (static_cast<int>(i) < KeyValues.ArrayCount()) value = KeyValues.Element(static_cast<int>(i));
                } else if (i == 0) {
                    value = KeyValues;
                }
                if (value.IsClear())
                    f->Clear();
                else if (f->DataType() == ftLargeint)
                    f->SetAsLargeInt(value.AsInt64());
                else
                    f->SetValue(value);
            }
            // Only the last field may match partially, and only when it is a string: "Sm" gives a
            // length of 2. The cap of 0x7FFF keeps the length within int16_t. Zero means a full
            // comparison.
            TField* last = fields.back();
            if (Options.Contains(loPartialKey) && last->DataType() == ftString && !last->IsNull())
                partial = static_cast<int16_t>(std::min<std::size_t>(Utf8Length(last->AsString()), 0x7FFF));
            for (TField* f : fields) {
                // Fields without a stored column, such as calculated ones, cannot be searched for
                // by the cursor.
                if (f->FieldNo() < 1 || !FCursor->FieldExists(f->FieldName()))
                    DatabaseError(Format(dbconsts::SFieldNotFound, f->FieldName().c_str()), this);
                numbers.push_back(FCursor->GetFieldDescByName(f->FieldName()).FieldNo);
            }
        } catch (...) {
            FilterBuffer = saved;
            throw;
        }
        FilterBuffer = saved;
    }
    // The state and FilterBuffer are already restored here, so a filter handler run by the search
    // starts from the dataset's normal state.
    return FCursor->Locate(static_cast<int16_t>(numbers.size()), numbers.data(), buffer, partial,
                           Options.Contains(loCaseInsensitive), buffer);
}

bool TVdbDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    DoBeforeScroll();
    if (!LocateRecord(KeyFields, KeyValues, Options)) return false;
    const bool found = ResyncOnFound();
    if (found) DoAfterScroll();
    return found;
}

// Reads the result out of the temporary buffer without a resync, so the active record and the
// scroll events are left alone. The match is whole and case-sensitive; no match gives Null.
Variant TVdbDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields) {
    if (!LocateRecord(KeyFields, KeyValues, {})) return Variant::Null();
    TRecordBuffer buffer = TempBuffer();
    TTempStateGuard guard(this, dsCalcFields);
    CalculateFields(buffer);
    // The result is built before the guard's destructor puts the state back, so the fields are
    // still read in dsCalcFields.
    return FieldValues(ResultFields);
}

// --- Putting filters and ranges aside ---------------------------------------------------------------------------

void TVdbDataSet::SuspendFilters() {
    // The filter objects move into FSaved without a call to the cursor. The base class setters are
    // used below because this class's own would rebuild filters and go to the first record. There
    // is one saved set, so RestoreFilters must come before the next suspension.
    FSaved = {Filtered(), FFindFiltering, Filter(), FilterOptions(), FExprFilter, FCallbackFilter, FFilterTime};
    FExprFilter = nullptr;
    FCallbackFilter = nullptr;
    FFilterTime = 0;
    FFindFiltering = false;
    TDataSet::SetFiltered(false);
    TDataSet::SetFilter(std::string());
    TDataSet::SetFilterOptions({});
    SaveKeyBuffers();
}

bool TVdbDataSet::RestoreFilters() {
    FExprFilter = FSaved.ExprFilter;
    FCallbackFilter = FSaved.CallbackFilter;
    FFindFiltering = FSaved.FindFiltering;
    FFilterTime = FSaved.FilterTime;
    TDataSet::SetFilter(FSaved.Text);
    TDataSet::SetFilterOptions(FSaved.Options);
    TDataSet::SetFiltered(FSaved.Filtered);
    RestoreKeyBuffers();
    // RestoreKeyBuffers has blanked the record of the applied range, so this call sees a saved
    // range as new and applies it again.
    return SetCursorRange();
}

bool TVdbDataSet::ClearFilters() {
    // With both kinds of filtering off first, the setters below only store their properties and
    // build nothing on the cursor. The result tells whether a range was active.
    SetFiltered(false);
    SetFindFiltering(false);
    SetOnFilterRecord(nullptr);
    SetFilter(std::string());
    SetFilterOptions({});
    return ResetCursorRange();
}

}  // namespace vesora

// Searching a dataset through its own record-fetching protocol: Locate and
// Lookup compare key values record by record in the spare buffer, FindFirst
// and its siblings apply the filter handler to records the dataset does not
// filter itself. Each search leaves the window alone and marks the cursor as
// moved; a found record is then made current with an exact resync.
#include <algorithm>

#include "platform/db/dataset.h"
#include "platform/db/db_consts.h"
#include "platform/db/typed_fields.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"

namespace vesora {
namespace {

bool IsTextField(const TField* f) { return dynamic_cast<const TStringField*>(f) != nullptr; }

// The key value searched in field Index of Count fields.
Variant KeyValueFor(const Variant& KeyValues, size_t Index, size_t Count) {
    // A key array shorter than the field list is padded with Null, and so is a single value:
    // searching "A;B" for 5 looks for A = 5 and B null.
    if (KeyValues.VarType() == TVarType::varArray) {
        if (static_cast<int>(Index) < KeyValues.ArrayCount()) return KeyValues.Element(static_cast<int>(Index));
        return Variant::Null();
    }
    if (Index == 0) return KeyValues;
    (void)Count;
    return Variant::Null();
}

bool FieldMatches(TField* Field, const Variant& Key, bool CaseInsensitive, bool Partial) {
    // A clear key matches only a null field, and a null field matches no other key, so neither
    // case reaches the comparisons below.
    if (Key.IsClear()) return Field->IsNull();
    if (Field->IsNull()) return false;
    if (IsTextField(Field)) {
        std::string value = Field->AsString();
        std::string key = VarToStr(Key);
        if (CaseInsensitive) {
            value = FoldCase(value);
            key = FoldCase(key);
        }
        // The count is cut to the length of the value, so a value shorter than the key compares
        // unequal: key "Smi" matches "Smith" but not "Sm".
        if (Partial) return value.compare(0, key.size(), key) == 0;
        return value == key;
    }
    return VarCompareValue(Field->Value(), Key, CaseInsensitive) == 0;
}

}  // namespace

bool TDataSet::RecordFilterAccepts(TRecordBuffer Buffer) {
    if (!FOnFilterRecord) return true;
    TTempStateGuard guard(this, dsFilter);
    // The previous buffer is put back afterwards, so a call made while another record is under
    // test does not disturb that test.
    TRecordBuffer saved = FilterBuffer;
    FilterBuffer = Buffer;
    bool accept = true;
    try {
        FOnFilterRecord(this, accept);
    } catch (...) {
        InternalHandleException();
    }
    FilterBuffer = saved;
    return accept;
}

std::vector<TField*> TDataSet::LocateFields(const std::string& KeyFields) const {
    std::vector<TField*> fields;
    GetFieldList(&fields, KeyFields);
    // An empty list must be refused here: with no fields to compare, ScanForKeys would take the
    // first record as a match.
    if (fields.empty()) DatabaseError(dbconsts::SNoFieldsForLocate, this);
    for (TField* f : fields)
        if (f->IsBlob()) DatabaseError(Format(dbconsts::SBlobFieldInLocate, f->FieldName().c_str()), this);
    return fields;
}

bool TDataSet::ScanForKeys(const std::vector<TField*>& Fields, const Variant& KeyValues, TLocateOptions Options) {
    bool caseInsensitive = Options.Contains(loCaseInsensitive);
    std::vector<Variant> keys;
    for (size_t i = 0; i < Fields.size(); ++i) keys.push_back(KeyValueFor(KeyValues, i, Fields.size()));
    // Marked before the cursor moves, so that the window's position is restored later even when
    // the scan fails or raises.
    CursorPosChanged();
    InternalFirst();
    TRecordBuffer buffer = TempBuffer();
    while (GetRecord(buffer, gmNext, true) == grOK) {
        // The guard lasts for one pass only, so GetRecord runs in the caller's state and just the
        // comparison reads fields in dsFilter.
        TTempStateGuard guard(this, dsFilter);
        TRecordBuffer saved = FilterBuffer;
        FilterBuffer = buffer;
        bool match = true;
        try {
            for (size_t i = 0; i < Fields.size() && match; ++i) {
                // Only the last field may match partially: for "City;Name" the city must match in
                // full.
                bool partial = Options.Contains(loPartialKey) && i + 1 == Fields.size() && IsTextField(Fields[i]);
                match = FieldMatches(Fields[i], keys[i], caseInsensitive, partial);
            }
        } catch (...) {
            FilterBuffer = saved;
            throw;
        }
        FilterBuffer = saved;
        // The cursor and the spare buffer now both hold the match; Locate relies on the first,
        // Lookup on the second.
        if (match) return true;
    }
    return false;
}

bool TDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    CheckBrowseMode();
    std::vector<TField*> fields = LocateFields(KeyFields);
    DoBeforeScroll();
    // A failed search has already run DoBeforeScroll, but DoAfterScroll is skipped.
    if (!ScanForKeys(fields, KeyValues, Options)) return false;
    Resync({rmExact, rmCenter});
    DoAfterScroll();
    return true;
}

Variant TDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields) {
    CheckBrowseMode();
    std::vector<TField*> fields = LocateFields(KeyFields);
    if (!ScanForKeys(fields, KeyValues, {})) return Variant::Null();
    TRecordBuffer buffer = TempBuffer();
    // The state must last until FieldValues has read the results, otherwise they would come from
    // the active record.
    TTempStateGuard guard(this, dsCalcFields);
    CalculateFields(buffer);
    return FieldValues(ResultFields);
}

bool TDataSet::FindRecord(bool Restart, bool GoForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(false);
    // FindNext and FindPrior start from the active record, so the cursor goes back there first;
    // the mark follows because the scan moves it again.
    UpdateCursorPos();
    CursorPosChanged();
    if (Restart) {
        if (GoForward)
            InternalFirst();
        else
            InternalLast();
    }
    // When this is false, the first record fetched counts as found.
    bool applyFilter = !FFiltered && FOnFilterRecord;
    TRecordBuffer buffer = TempBuffer();
    TGetMode mode = GoForward ? gmNext : gmPrior;
    bool found = false;
    while (GetRecord(buffer, mode, true) == grOK) {
        if (!applyFilter || RecordFilterAccepts(buffer)) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    Resync({rmExact, rmCenter});
    SetFound(true);
    DoAfterScroll();
    return true;
}

}  // namespace vesora

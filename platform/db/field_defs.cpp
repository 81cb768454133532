// Field and index definitions.
#include "platform/db/field_defs.h"

#include "platform/db/dataset.h"
#include "platform/db/db_consts.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"

namespace vesora {

// TFieldDef

TFieldDef::~TFieldDef() = default;

int TFieldDef::DefaultSize(TFieldType Type) {
    switch (Type) {
        case ftString:
        case ftFixedChar:
        case ftWideString: return 20;
        case ftBytes:
        case ftVarBytes: return 16;
        case ftBCD: return 4;
        case ftArray: return 10;
        case ftGuid: return 38;
        default: return 0;
    }
}

// FSize is assigned directly because SetSize refuses a change while child definitions exist, and
// the reset must happen regardless. Any size or precision has to be set after the type: ftString
// leaves a size of 20, ftInteger leaves 0.
void TFieldDef::SetDataType(TFieldType Value) {
    FDataType = Value;
    FPrecision = 0;
    FSize = DefaultSize(Value);
    Changed(false);
}

void TFieldDef::SetSize(int Value) {
    // While child definitions exist only an ftArray keeps a settable size; for other types the
    // call returns silently, without storing or notifying.
    if (HasChildDefs() && FDataType != ftArray) return;
    FSize = Value;
    Changed(false);
}

void TFieldDef::SetPrecision(int Value) {
    FPrecision = Value;
    Changed(false);
}

void TFieldDef::SetAttributes(TFieldAttributes Value) {
    FAttributes = Value;
    Changed(false);
}

// The flag has no field of its own but is the faRequired member of FAttributes, so a later
// SetAttributes replaces it too.
void TFieldDef::SetRequired(bool Value) {
    if (Value)
        FAttributes.Include(faRequired);
    else
        FAttributes.Exclude(faRequired);
    Changed(false);
}

void TFieldDef::SetInternalCalcField(bool Value) {
    FInternalCalcField = Value;
    Changed(false);
}

// The child collection is bound to the dataset of the collection this definition belongs to at the
// first call, or to none if it stands alone. The definition keeps ownership of the returned
// pointer.
TFieldDefs* TFieldDef::ChildDefs() {
    if (!FChildDefs) {
        TDataSet* ds = Collection() != nullptr ? static_cast<TDefCollection*>(Collection())->DataSet() : nullptr;
        FChildDefs = std::make_unique<TFieldDefs>(ds, this);
    }
    return FChildDefs.get();
}

// Having called ChildDefs() is not enough: an empty child collection counts as none.
bool TFieldDef::HasChildDefs() const { return FChildDefs && FChildDefs->Count() > 0; }

TField* TFieldDef::CreateField(TComponent* Owner, const std::string& FieldName) {
    TDataSet* ds = Collection() != nullptr ? static_cast<TDefCollection*>(Collection())->DataSet() : nullptr;
    // The dataset may substitute its own field classes; a definition without a dataset falls back
    // to DefaultFieldClass. A null result means that no class handles the type, and it must be
    // caught before make is called.
    TFieldClass make = ds != nullptr ? ds->GetFieldClass(FDataType) : DefaultFieldClass(FDataType);
    if (make == nullptr) DatabaseError(Format(dbconsts::SUnknownFieldType, Name().c_str()), ds);
    TField* field = make(Owner);
    try {
        field->SetSize(FSize);
        field->SetFieldName(FieldName.empty() ? Name() : FieldName);
        // Needed where one class serves several types: TBlobField starts as ftBlob, and this call
        // turns it into ftOraClob, for instance.
        field->SetFieldType(FDataType);
        field->SetRequired(Required());
        if (FAttributes.Contains(faReadonly)) field->SetReadOnly(true);
        if (FInternalCalcField) field->SetFieldKind(fkInternalCalc);
        field->SetDataSet(ds);
    } catch (...) {
        // A setter may throw while the field is half configured. It is deleted here because the
        // caller never receives the pointer.
        delete field;
        throw;
    }
    return field;
}

void TFieldDef::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TFieldDef*>(Source);
    if (source == nullptr) {
        TNamedItem::Assign(Source);
        return;
    }
    TCollection* collection = Collection();
    if (collection != nullptr) collection->BeginUpdate();
    try {
        FFieldNo = source->FFieldNo;
        SetName(source->Name());
        // The members are copied directly because SetDataType would reset size and precision and
        // SetSize could refuse the value.
        FDataType = source->FDataType;
        FSize = source->FSize;
        FPrecision = source->FPrecision;
        FAttributes = source->FAttributes;
        FInternalCalcField = source->FInternalCalcField;
        // Children follow the source exactly: copied when it has some, otherwise cleared here,
        // with the emptied collection object kept for reuse.
        if (source->HasChildDefs())
            ChildDefs()->Assign(source->FChildDefs.get());
        else if (FChildDefs)
            FChildDefs->Clear();
        Changed(false);
    } catch (...) {
        // EndUpdate runs on the failure path as well, so that each BeginUpdate stays paired.
        if (collection != nullptr) collection->EndUpdate();
        throw;
    }
    if (collection != nullptr) collection->EndUpdate();
}

// TFieldDefs

TFieldDef* TFieldDefs::AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }

TFieldDef* TFieldDefs::Add(const std::string& Name, TFieldType DataType, int Size, bool Required) {
    if (Name.empty()) DatabaseError(dbconsts::SFieldNameMissing, DataSet());
    return AddDefinition<TFieldDef>([&](TFieldDef* def) {
        def->SetFieldNo(Count());
        def->SetName(Name);
        // The type goes before the size because SetDataType overwrites the size. An omitted Size
        // therefore ends up as 0, not as the type's default: for ftString, 20 is set first and
        // then replaced by 0.
        def->SetDataType(DataType);
        def->SetSize(Size);
        def->SetRequired(Required);
    });
}

TFieldDef* TFieldDefs::Find(const std::string& Name) const {
    auto* def = static_cast<TFieldDef*>(TDefCollection::Find(Name));
    if (def == nullptr) DatabaseError(Format(dbconsts::SFieldNotFound, Name.c_str()), DataSet());
    return def;
}

void TFieldDefs::Update() {
    if (DataSet() == nullptr) return;
    UpdateDefs([this] { DataSet()->InitFieldDefs(); });
}

// TIndexDef

void TIndexDef::SetFields(const std::string& Value) {
    FFields = Value;
    Changed(false);
}

void TIndexDef::SetDescFields(const std::string& Value) {
    FDescFields = Value;
    Changed(false);
}

void TIndexDef::SetCaseInsFields(const std::string& Value) {
    FCaseInsFields = Value;
    Changed(false);
}

void TIndexDef::SetOptions(TIndexOptions Value) {
    FOptions = Value;
    Changed(false);
}

void TIndexDef::SetExpression(const std::string& Value) {
    FExpression = Value;
    Changed(false);
}

void TIndexDef::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TIndexDef*>(Source);
    if (source == nullptr) {
        TNamedItem::Assign(Source);
        return;
    }
    SetName(source->Name());
    FFields = source->FFields;
    FDescFields = source->FDescFields;
    FCaseInsFields = source->FCaseInsFields;
    FExpression = source->FExpression;
    FOptions = source->FOptions;
    Changed(false);
}

// TIndexDefs

TIndexDef* TIndexDefs::AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }

TIndexDef* TIndexDefs::Add(const std::string& Name, const std::string& Fields, TIndexOptions Options) {
    // The check comes before AddDefinition, so a duplicate name leaves the collection untouched.
    if (IndexOf(Name) >= 0) DatabaseError(Format(dbconsts::SDuplicateIndexName, Name.c_str()), DataSet());
    return AddDefinition<TIndexDef>([&](TIndexDef* def) {
        def->SetName(Name);
        def->SetFields(Fields);
        def->SetOptions(Options);
    });
}

TIndexDef* TIndexDefs::Find(const std::string& Name) const {
    auto* def = static_cast<TIndexDef*>(TDefCollection::Find(Name));
    if (def == nullptr) DatabaseError(Format(dbconsts::SIndexNotFound, Name.c_str()), DataSet());
    return def;
}

TIndexDef* TIndexDefs::GetIndexForFields(const std::string& Fields, bool CaseInsensitive) {
    Update();
    // A case-blind index also passes when CaseInsensitive is false; the flag only narrows the
    // choice.
    auto usable = [&](const TIndexDef* def) {
        if (def->Options().Contains(ixDescending) || def->Options().Contains(ixExpression)) return false;
        return !CaseInsensitive || def->Options().Contains(ixCaseInsensitive);
    };
    // Full matches get a pass of their own so that they win over earlier prefix matches: asked for
    // "ID", the list "ID;NAME" followed by "ID" yields the second index.
    for (int i = 0; i < Count(); ++i) {
        TIndexDef* def = Items(i);
        if (usable(def) && SameText(def->Fields(), Fields)) return def;
    }
    for (int i = 0; i < Count(); ++i) {
        TIndexDef* def = Items(i);
        if (!usable(def)) continue;
        const std::string& list = def->Fields();
        // The semicolon test keeps a match on whole field names. For "ID", "ID;NAME" has ';' at
        // position 2 and matches, while "IDX;NAME" has 'X' there and does not.
        if (list.size() > Fields.size() && list[Fields.size()] == ';' && SameText(list.substr(0, Fields.size()), Fields))
            return def;
    }
    return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(const std::string& Fields) {
    TIndexDef* def = GetIndexForFields(Fields, false);
    if (def == nullptr) DatabaseError(Format(dbconsts::SNoIndexForFields, Fields.c_str()), DataSet());
    return def;
}

void TIndexDefs::Update() {
    if (DataSet() == nullptr) return;
    UpdateDefs([this] { DataSet()->UpdateIndexDefs(); });
}

}  // namespace vesora

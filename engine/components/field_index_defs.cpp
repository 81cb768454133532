// Field and index definitions of the table component.
#include "engine/components/field_index_defs.h"

#include "platform/db/dataset.h"
#include "platform/db/db_consts.h"
#include "platform/db/field_defs.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

// Shown by DisplayName for a primary index without a name; it is never stored as the name.
constexpr const char* SPrimaryIndexName = "<Primary>";
// Largest value that fits the uint16_t taken by CheckFieldSize.
constexpr int32_t MaxFieldSizeValue = 0xFFFF;

// Runs Fill inside one update of the collection.
template <typename F>
void InUpdate(TCollection* collection, F&& Fill) {
    // A definition outside a collection has nothing to notify, so the changes are simply made.
    if (collection == nullptr) return Fill();
    collection->BeginUpdate();
    try {
        Fill();
    } catch (...) {
        // BeginUpdate and EndUpdate must stay paired. Without this call a setter that throws would
        // leave the collection in its update state.
        collection->EndUpdate();
        throw;
    }
    collection->EndUpdate();
}

// Designer names: the owner's name, five letters of the class name and the
// item's identifier plus one.
void NameNewItem(TDefCollection& defs, TCollectionItem* item) {
    auto* named = dynamic_cast<TNamedItem*>(item);
    TDataSet* owner = defs.DataSet();
    // Only unnamed items of a dataset in design mode get a name; a name already given is kept.
    if (named == nullptr || owner == nullptr || !owner->IsDesigning() || !named->Name().empty()) return;
    // The leading letter of the class name is skipped. For an owner Table1, class name
    // TVdbFieldDef and ID 0 the result is Table1VdbFi1.
    named->SetName(owner->Name() + item->ClassName().substr(1, 5) + std::to_string(item->ID() + 1));
}

}  // namespace

// --- Field definitions ----------------------------------------------------------------------------------

int32_t TVdbFieldDef::DefaultSize(TFieldType Type) { return TFieldDef::DefaultSize(Type); }

void TVdbFieldDef::SetDataType(TFieldType Value) {
    DataType_ = Value;
    // Changing the type discards the current size, so code that sets both must set the type first.
    Size_ = DefaultSize(Value);
    Changed(false);
}

void TVdbFieldDef::SetSize(int32_t Value) {
    Size_ = Value;
    Changed(false);
    // Size 0 and an unknown type are accepted without a check, which lets a definition be filled
    // in step by step.
    if (DataType_ == ftUnknown || Value == 0) return;
    // The range is tested before the cast below, which would otherwise turn 65536 into 0.
    if (Value < 0 || Value > MaxFieldSizeValue) DatabaseError(dbconsts::SInvalidFieldSize);
    vdbtb::CheckFieldSize(DataType_, static_cast<uint16_t>(Value));
}

void TVdbFieldDef::SetAttributes(TFieldAttributes Value) {
    Attributes_ = Value;
    Changed(false);
}

void TVdbFieldDef::SetRequired(bool Value) {
    // Works on a copy and hands it to SetAttributes, so the other attributes are kept and the
    // change is reported once.
    TFieldAttributes attributes = Attributes_;
    if (Value)
        attributes.Include(faRequired);
    else
        attributes.Exclude(faRequired);
    SetAttributes(attributes);
}

void TVdbFieldDef::SetDefaultValue(const std::string& Value) {
    // Stored as text; it isn't checked against the data type here. The minimum and maximum are
    // handled the same way.
    DefaultValue_ = Value;
    Changed(false);
}
void TVdbFieldDef::SetMinValue(const std::string& Value) {
    MinValue_ = Value;
    Changed(false);
}
void TVdbFieldDef::SetMaxValue(const std::string& Value) {
    MaxValue_ = Value;
    Changed(false);
}
void TVdbFieldDef::SetDescription(const std::string& Value) {
    Description_ = Value;
    Changed(false);
}
void TVdbFieldDef::SetCharCase(TFieldCharCase Value) {
    CharCase_ = Value;
    Changed(false);
}
void TVdbFieldDef::SetCompression(uint8_t Value) {
    Compression_ = Value;
    Changed(false);
}

void TVdbFieldDef::Assign(TPersistent* Source) {
    // Two kinds of source are known: another definition of this class is copied in full, a
    // platform definition as far as it goes. Anything else is left to the base class.
    if (auto* source = dynamic_cast<TVdbFieldDef*>(Source)) {
        InUpdate(Collection(), [&] {
            SetFieldNo(source->FieldNo());
            SetName(source->Name());
            // Must come before SetSize, because SetDataType overwrites the size with the type's
            // default.
            SetDataType(source->DataType());
            SetSize(source->Size());
            SetAttributes(source->Attributes());
            SetDefaultValue(source->DefaultValue());
            SetMinValue(source->MinValue());
            SetMaxValue(source->MaxValue());
            SetDescription(source->Description());
            SetCharCase(source->CharCase());
            SetCompression(source->Compression());
        });
        return;
    }
    if (auto* source = dynamic_cast<TFieldDef*>(Source)) {
        // A platform definition supplies just these five values. Default, limits, description,
        // character case and compression keep what they had.
        InUpdate(Collection(), [&] {
            SetFieldNo(source->FieldNo());
            SetName(source->Name());
            SetDataType(source->DataType());
            SetSize(source->Size());
            SetAttributes(source->Attributes());
        });
        return;
    }
    TNamedItem::Assign(Source);
}

void TVdbFieldDef::AssignTo(TPersistent* Dest) {
    if (auto* dest = dynamic_cast<TFieldDef*>(Dest)) {
        // The update bracket belongs to the target's collection, since that is the one being
        // changed.
        InUpdate(dest->Collection(), [&] {
            dest->SetFieldNo(FieldNo_);
            dest->SetName(Name());
            dest->SetDataType(DataType_);
            dest->SetSize(Size_);
            // Precision, the calculated-field flag and child definitions aren't held by this
            // class. They are reset so that a reused target keeps nothing from its earlier
            // content.
            dest->SetPrecision(0);
            dest->SetAttributes(Attributes_);
            dest->SetInternalCalcField(false);
            if (dest->HasChildDefs()) dest->ChildDefs()->Clear();
        });
        return;
    }
    TNamedItem::AssignTo(Dest);
}

TVdbFieldDefs::TVdbFieldDefs(TDataSet* DataSet) : TDefCollection(DataSet, DataSet) {}

TVdbFieldDef* TVdbFieldDefs::Add(const std::string& Name, TFieldType DataType, int32_t Size, bool Required,
                                 const std::string& DefaultValue, const std::string& MinValue,
                                 const std::string& MaxValue, const std::string& Description, TFieldCharCase CharCase,
                                 uint8_t Compression) {
    // Field number 0 is passed, so the definition has no explicit number.
    return AddFieldDef(0, Name, DataType, Size, Required, DefaultValue, MinValue, MaxValue, Description, CharCase,
                       Compression);
}

TVdbFieldDef* TVdbFieldDefs::AddFieldDef(int32_t FieldNo, const std::string& Name, TFieldType DataType,
                                         int32_t Size, bool Required, const std::string& DefaultValue,
                                         const std::string& MinValue, const std::string& MaxValue,
                                         const std::string& Description, TFieldCharCase CharCase,
                                         uint8_t Compression) {
    // Checked before AddDefinition, so a missing name adds no item.
    if (Name.empty()) DatabaseError(dbconsts::SFieldNameMissing, DataSet());
    return AddDefinition<TVdbFieldDef>([&](TVdbFieldDef* def) {
        def->SetFieldNo(FieldNo);
        def->SetName(Name);
        // Type before size, as in Assign; the other order would lose the requested size.
        def->SetDataType(DataType);
        def->SetSize(Size);
        def->SetRequired(Required);
        def->SetDefaultValue(DefaultValue);
        def->SetMinValue(MinValue);
        def->SetMaxValue(MaxValue);
        def->SetDescription(Description);
        def->SetCharCase(CharCase);
        def->SetCompression(Compression);
    });
}

TVdbFieldDef* TVdbFieldDefs::Find(const std::string& Name) const {
    auto* def = static_cast<TVdbFieldDef*>(TDefCollection::Find(Name));
    // A missing name raises an error naming the field, so callers needn't test for null.
    if (def == nullptr) DatabaseError(Format(dbconsts::SFieldNotFound, Name.c_str()), DataSet());
    return def;
}

void TVdbFieldDefs::Update() {
    if (DataSet() == nullptr) return;
    TFieldDefs& platform = *DataSet()->FieldDefs();
    // The platform's own field list does the work. It gets this list's updated flag before the
    // call and gives its own back afterwards, which keeps the two in step.
    platform.SetUpdated(Updated());
    platform.Update();
    SetUpdated(platform.Updated());
}

void TVdbFieldDefs::SetItemName(TCollectionItem* Item) { NameNewItem(*this, Item); }

// --- Index definitions -----------------------------------------------------------------------------------

std::string TVdbIndexDef::Fields() const { return Options_.Contains(ixExpression) ? std::string() : Fields_; }

void TVdbIndexDef::SetFields(const std::string& Value) {
    // Equal text isn't enough to stop here: while ixExpression is set, Fields_ holds the
    // expression and Fields() returns an empty string. Setting the same text must still turn the
    // index into one on fields.
    if (Value == Fields_ && !Options_.Contains(ixExpression)) return;
    Options_.Exclude(ixExpression);
    Fields_ = Value;
    Changed(false);
}

void TVdbIndexDef::SetDescFields(const std::string& Value) {
    if (Value == DescFields_) return;
    // Naming descending fields turns the option on. Clearing the list doesn't turn it off; that
    // takes SetOptions.
    if (!Value.empty()) Options_.Include(ixDescending);
    DescFields_ = Value;
    Changed(false);
}

void TVdbIndexDef::SetOptions(TIndexOptions Value) {
    if (Value == Options_) return;
    Options_ = Value;
    // Descending without a field list means all fields: with Fields_ "City;Name", DescFields_
    // becomes "City;Name" too. Fields_ therefore has to be set before the options.
    if (Options_.Contains(ixDescending) && DescFields_.empty()) DescFields_ = Fields_;
    Changed(false);
}

void TVdbIndexDef::SetCompression(TIndexCompression Value) {
    Compression_ = Value;
    Changed(false);
}

std::string TVdbIndexDef::DisplayName() const {
    // Only the display text changes; Name() stays empty.
    if (Name().empty() && Options_.Contains(ixPrimary)) return SPrimaryIndexName;
    return TNamedItem::DisplayName();
}

void TVdbIndexDef::Assign(TPersistent* Source) {
    if (auto* source = dynamic_cast<TVdbIndexDef*>(Source)) {
        InUpdate(Collection(), [&] {
            SetName(source->Name());
            // Members are copied directly because the setters have side effects: SetFields would
            // drop ixExpression and SetDescFields could add ixDescending. Changed is then called
            // once for the whole copy.
            Fields_ = source->Fields_;
            DescFields_ = source->DescFields_;
            Options_ = source->Options_;
            Compression_ = source->Compression_;
            Changed(false);
        });
        return;
    }
    if (auto* source = dynamic_cast<TIndexDef*>(Source)) {
        InUpdate(Collection(), [&] {
            SetName(source->Name());
            Fields_ = source->Fields();
            DescFields_ = source->DescFields();
            Options_ = source->Options();
            // The platform definition has no compression to copy, so an earlier setting is
            // cleared.
            Compression_ = icNone;
            Changed(false);
        });
        return;
    }
    TNamedItem::Assign(Source);
}

void TVdbIndexDef::AssignTo(TPersistent* Dest) {
    if (auto* dest = dynamic_cast<TIndexDef*>(Dest)) {
        InUpdate(dest->Collection(), [&] {
            dest->SetName(Name());
            // Passes Fields_, not Fields(), so that the text of an expression index is handed over
            // too.
            dest->SetFields(Fields_);
            dest->SetDescFields(DescFields_);
            // Options go last, so the target ends with this definition's exact set whatever the
            // calls before it did. Compression isn't passed on.
            dest->SetOptions(Options_);
        });
        return;
    }
    TNamedItem::AssignTo(Dest);
}

TVdbIndexDefs::TVdbIndexDefs(TDataSet* DataSet) : TDefCollection(DataSet, DataSet) {}

TVdbIndexDef* TVdbIndexDefs::Add(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                                 const std::string& DescFields, TIndexCompression Compression) {
    // Tested before the item is added, so a duplicate leaves the collection unchanged.
    if (IndexOf(Name) >= 0) DatabaseError(Format(dbconsts::SDuplicateIndexName, Name.c_str()), DataSet());
    return AddDefinition<TVdbIndexDef>([&](TVdbIndexDef* def) {
        def->SetName(Name);
        def->SetFields(Fields);
        def->SetDescFields(DescFields);
        TIndexOptions options = Options;
        // SetOptions replaces the whole set, so an ixDescending just turned on by SetDescFields
        // has to be carried over. With DescFields "Date" and empty Options the index ends up with
        // ixDescending.
        if (def->Options().Contains(ixDescending)) options.Include(ixDescending);
        def->SetOptions(options);
        def->SetCompression(Compression);
    });
}

TVdbIndexDef* TVdbIndexDefs::Find(const std::string& Name) const {
    auto* def = static_cast<TVdbIndexDef*>(TDefCollection::Find(Name));
    if (def == nullptr) DatabaseError(Format(dbconsts::SIndexNotFound, Name.c_str()), DataSet());
    return def;
}

void TVdbIndexDefs::Update() {
    // The dataset fills the list; without one the call does nothing.
    if (DataSet() != nullptr) DataSet()->UpdateIndexDefs();
}

// Finds an index whose fields are, or begin with, the given list. An exact match anywhere in the
// collection wins over a longer index, and within each pass the first one found is returned. Null
// means there is none.
TVdbIndexDef* TVdbIndexDefs::GetIndexForFields(const std::string& Fields, bool CaseInsensitive) {
    Update();
    auto usable = [&](const TVdbIndexDef* def) {
        const TIndexOptions options = def->Options();
        // Expression and descending indexes are passed over in both passes.
        if (options.Contains(ixExpression) || options.Contains(ixDescending)) return false;
        // A case-insensitive request needs such an index; a plain request accepts either kind.
        return !CaseInsensitive || options.Contains(ixCaseInsensitive);
    };
    for (int i = 0; i < Count(); ++i)
        if (usable(Items(i)) && SameText(Items(i)->Fields(), Fields)) return Items(i);
    for (int i = 0; i < Count(); ++i) {
        if (!usable(Items(i))) continue;
        const std::string list = Items(i)->Fields();
        // The character after the match must be a separator, so "Name" finds "Name;City" but not
        // "NameExt;City". The length test comes first and keeps the index within the string.
        if (list.size() > Fields.size() && list[Fields.size()] == ';' &&
            SameText(std::string_view(list).substr(0, Fields.size()), Fields))
            return Items(i);
    }
    return nullptr;
}

TVdbIndexDef* TVdbIndexDefs::FindIndexForFields(const std::string& Fields) {
    // Case sensitivity isn't demanded either way. Unlike GetIndexForFields, a failed search raises
    // an error here.
    TVdbIndexDef* def = GetIndexForFields(Fields, false);
    if (def == nullptr) DatabaseError(Format(dbconsts::SNoIndexForFields, Fields.c_str()), DataSet());
    return def;
}

void TVdbIndexDefs::SetItemName(TCollectionItem* Item) { NameNewItem(*this, Item); }

}  // namespace vesora

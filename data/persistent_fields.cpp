// Field components from the schema.
#include "data/persistent_fields.h"

#include <memory>

#include "data/module_datasets.h"
#include "data/schema.h"
#include "platform/db/dataset.h"
#include "platform/db/typed_fields.h"

namespace vesora {

namespace {

// Each schema kind maps to one field class. A kind added to the schema needs a case here, since
// Attach uses the result without testing it for null.
std::unique_ptr<TField> NewField(TComponent& owner, Schema::TFieldKind kind) {
    using K = Schema::TFieldKind;
    switch (kind) {
        case K::String: return std::make_unique<TStringField>(&owner);
        case K::Memo: return std::make_unique<TMemoField>(&owner);
        case K::Blob: return std::make_unique<TBlobField>(&owner);
        case K::Graphic: return std::make_unique<TGraphicField>(&owner);
        case K::Boolean: return std::make_unique<TBooleanField>(&owner);
        case K::SmallInt: return std::make_unique<TSmallintField>(&owner);
        case K::Integer: return std::make_unique<TIntegerField>(&owner);
        case K::AutoInc: return std::make_unique<TAutoIncField>(&owner);
        case K::Float: return std::make_unique<TFloatField>(&owner);
        case K::Date: return std::make_unique<TDateField>(&owner);
        case K::Time: return std::make_unique<TTimeField>(&owner);
        case K::TimeStamp: return std::make_unique<TDateTimeField>(&owner);
    }
    return nullptr;
}

// Names the field, sizes it and hands it to the dataset, which then holds it.
TField* Attach(std::unique_ptr<TField> field, TDataSet& dataSet, std::string_view name, Schema::TFieldKind kind,
               std::uint16_t size) {
    // The dataset's name in front keeps component names apart under one owner: Descripcion becomes
    // QryTareasDescripcion and QryTareasCalDescripcion.
    field->SetName(dataSet.Name() + std::string(name));
    field->SetFieldName(std::string(name));
    if (kind == Schema::TFieldKind::String) field->SetSize(size);
    field->SetDataSet(&dataSet);
    // The pointer is released only after every setter has succeeded; if one throws, the field is
    // destroyed here.
    return field.release();
}

}  // namespace

void MakePersistentFields(TComponent& owner, TDataSet& dataSet, const TModuleDataSet& declaration,
                          const TDataSetFinder& findDataSet) {
    const Schema::TTable* table = Schema::FindTable(declaration.SchemaTable);
    // Datasets without a known schema table get no fields here, which is not an error.
    if (table == nullptr) return;
    for (const Schema::TField& stored : table->Fields) {
        // Obsolete columns stay in the schema but get no field component.
        if (stored.Obsolete) continue;
        TField* field = Attach(NewField(owner, stored.Kind), dataSet, stored.Name, stored.Kind, stored.Size);
        field->SetRequired(stored.Required);
        if (!stored.Label.empty()) field->SetDisplayLabel(std::string(stored.Label));
    }
    // Stored fields come first, then the derived ones if the row asks for them. TblHistorial and
    // TblHistorialBorrar share a schema table, but only the first gets its derived fields.
    if (!declaration.Derived) return;
    for (const Schema::TDerivedField& derived : table->Derived) {
        TField* field = Attach(NewField(owner, derived.Kind), dataSet, derived.Name, derived.Kind, derived.Size);
        if (derived.Derived == Schema::TDerivedKind::Calculated) {
            field->SetFieldKind(fkCalculated);
            continue;
        }
        // A lookup field matches KeyFields in this dataset with LookupKeyFields in the other one
        // and shows ResultField from there. The schema gives that dataset by name, and the
        // caller's finder turns it into an object.
        field->SetFieldKind(fkLookup);
        field->KeyFields = std::string(derived.KeyFields);
        field->LookupKeyFields = std::string(derived.LookupKeyFields);
        field->LookupResultField = std::string(derived.ResultField);
        field->SetLookupDataSet(findDataSet(derived.LookupDataSet));
    }
}

}  // namespace vesora

// Names of field types and the raising of database errors.
#include "platform/db/db_types.h"

#include "platform/db/component.h"

namespace vesora {

// Turns field types into the names used in messages, tells which dataset states accept written
// values, and raises database errors.
const char* FieldTypeName(TFieldType Type) {
    // Indexed by the enum's value, so the names must keep the order of TFieldType. A type added
    // without a name here would leave a null entry at the end.
    static constexpr const char* names[FieldTypeCount] = {
        "Unknown",  "String",   "SmallInt",   "Integer",     "Word",      "Boolean",   "Float",    "Currency",
        "BCD",      "Date",     "Time",       "DateTime",    "Bytes",     "VarBytes",  "AutoInc",  "Blob",
        "Memo",     "Graphic",  "FmtMemo",    "ParadoxOle",  "dBaseOle",  "TypedBinary", "Cursor", "FixedChar",
        "WideString", "Largeint", "ADT",      "Array",       "Reference", "DataSet",   "OraBlob",  "OraClob",
        "Variant",  "Interface", "IDispatch", "Guid",        "TimeStamp", "FMTBcd"};
    return Type < FieldTypeCount ? names[Type] : "Unknown";
}

bool IsWriteState(TDataSetState State) {
    switch (State) {
        case dsEdit:
        case dsInsert:
        case dsSetKey:
        case dsCalcFields:
        case dsFilter:
        case dsNewValue:
        case dsInternalCalc: return true;
        default: return false;
    }
}

void DatabaseError(const std::string& Message, const TComponent* Component) {
    // With a component named "Orders" the message becomes "Orders: ..."; a null or nameless
    // component leaves it as it is.
    if (Component != nullptr && !Component->Name().empty()) throw EDatabaseError(Component->Name() + ": " + Message);
    throw EDatabaseError(Message);
}

}  // namespace vesora

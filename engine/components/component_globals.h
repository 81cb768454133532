// What every component of the engine layer shares: the accessors of the
// process-wide engine component and default session, the size rule of field
// definitions, the unpacking of an engine field descriptor into the values of
// a field definition, and the map between the platform's field types and the
// engine's data types and subtypes (the same in both directions for field
// definitions, parameters and function declarations).
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/field_char_case.h"
#include "engine/core/field_types.h"
#include "platform/db/db_types.h"

namespace vesora {

class TVdbEngine;
class TVdbSession;
struct TFieldDesc;

// The values of a field definition that one engine field descriptor gives.
struct TUnpackedFieldDesc {
    int32_t FieldNo = 0;
    std::string Name;
    TFieldType DataType = ftUnknown;
    int32_t Size = 0;
    bool Required = false;
    std::string DefaultValue;
    std::string MinValue;
    std::string MaxValue;
    std::string Description;
    TFieldCharCase CharCase = fcNoChange;
    uint8_t Compression = 0;
};

// Where a field descriptor keeps its hidden flag (such fields get no field
// definition).
inline constexpr std::size_t FieldDescHiddenOffset = 485;

namespace vdbtb {

// The process's engine component and the session named "Default"; nullptr
// before the component layer started and after it shut down.
TVdbEngine* GetEngineComponent();
TVdbSession* GetDefaultSession();

// Raises the database error "Invalid field size" unless the size suits the
// type: 1..512 for the string, fixed-char, wide-string, GUID, bytes and
// varbytes types, 0..32 for BCD, 0 for every other type.
void CheckFieldSize(TFieldType DataType, uint16_t Size);

// The engine data type and subtype through the type map, refined by the
// subtype; codes of 24 and above are ftUnknown.
TFieldType EngineTypeToFieldType(uint8_t DataType, uint8_t SubType);
// The engine data type and subtype of a field type; ftUnknown and types
// without an engine counterpart give data type 0.
vdben::TEngineFieldType FieldTypeToEngineType(TFieldType DataType);

TUnpackedFieldDesc UnpackFieldDescriptor(const TFieldDesc& Descriptor);
bool IsHiddenField(const TFieldDesc& Descriptor);

}  // namespace vdbtb

namespace detail {
// Written by the component layer's start-up and shut-down only.
void SetDefaultSession(TVdbSession* Session);
}  // namespace detail

}  // namespace vesora

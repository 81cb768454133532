// The shared routines of the component layer.
#include "engine/components/component_globals.h"

#include <atomic>
#include <cstring>

#include "engine/components/engine_component.h"
#include "engine/core/data_file.h"
#include "platform/db/db_consts.h"

namespace vesora {

namespace {

// Holds the process's default session pointer and translates field types, sizes and descriptors
// between the engine and the platform. The pointer is atomic and owns nothing, so storing a new
// one frees no session. UnpackFieldDescriptor goes through the same type map that the function
// declarations use in the other direction, so the two mappings must stay in step.
std::atomic<TVdbSession*> DefaultSession{nullptr};

}  // namespace

void detail::SetDefaultSession(TVdbSession* Session) { DefaultSession.store(Session); }

namespace vdbtb {

TVdbEngine* GetEngineComponent() { return TVdbEngine::Instance(); }

TVdbSession* GetDefaultSession() { return DefaultSession.load(); }

void CheckFieldSize(TFieldType DataType, uint16_t Size) {
    bool valid;
    switch (DataType) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftGuid:
        case ftBytes:
        case ftVarBytes: valid = Size >= 1 && Size <= MaxStringFieldSize; break;
        // Zero passes for BCD but not for the types above; a type under default, such as an
        // integer given size 4, is refused.
        case ftBCD: valid = Size <= 32; break;
        default: valid = Size == 0; break;
    }
    if (!valid) DatabaseError(dbconsts::SInvalidFieldSize);
}

// The engine's map and the platform's field types share their ordinals.
TFieldType EngineTypeToFieldType(uint8_t DataType, uint8_t SubType) {
    return static_cast<TFieldType>(vdben::EngineTypeToFieldType(DataType, SubType));
}

vdben::TEngineFieldType FieldTypeToEngineType(TFieldType DataType) {
    return vdben::FieldTypeToEngineType(static_cast<vdben::TFieldType>(DataType));
}

TUnpackedFieldDesc UnpackFieldDescriptor(const TFieldDesc& Descriptor) {
    TUnpackedFieldDesc values;
    values.FieldNo = Descriptor.FieldNo;
    values.Name = Descriptor.GetName();
    values.DataType = EngineTypeToFieldType(Descriptor.DataType, Descriptor.SubType);
    values.Size = vdben::EngineTypeToFieldSize(Descriptor.DataType, Descriptor.Size, Descriptor.Scale);
    values.Required = Descriptor.Required != 0;
    values.DefaultValue = Descriptor.GetDefault();
    values.MinValue = Descriptor.GetMinimum();
    values.MaxValue = Descriptor.GetMaximum();
    values.Description = Descriptor.GetDescription();
    // A stored byte above fcUpperCase names no enumerator, so it falls back to fcNoChange instead
    // of being cast.
    values.CharCase = Descriptor.CharCase <= fcUpperCase ? static_cast<TFieldCharCase>(Descriptor.CharCase) : fcNoChange;
    values.Compression = Descriptor.Compression;
    return values;
}

bool IsHiddenField(const TFieldDesc& Descriptor) {
    uint8_t hidden;
    // Reads the raw byte at offset 485, so changing the layout of TFieldDesc silently breaks this
    // test.
    std::memcpy(&hidden, reinterpret_cast<const uint8_t*>(&Descriptor) + FieldDescHiddenOffset, 1);
    return hidden != 0;
}

}  // namespace vdbtb

}  // namespace vesora

// The parameter block that carries a statement's or a procedure's values
// both ways: an int16 count P, P field descriptors of 768 bytes (type, data
// size and the value's offset in one values buffer), then one value per
// descriptor, in order: its NULL byte and its data. A BLOB's value is its
// NULL byte, its int32 size S and four bytes the receiver fills in, followed
// by one more value holding the S bytes.
//
// In memory (TServerProcedureData) the values buffer keeps each value at its
// descriptor's offset, and a BLOB's last four bytes hold the offset of its
// bytes in the BLOB data.
//
// A block from a client is read totally: the count, every descriptor's
// offset and size, every BLOB size are checked before anything is copied;
// the values buffer is sized from the descriptors, so no value can land
// outside it, and no two values may share bytes. A bad block is
// VDB_REMOTEINVREQUEST.
#pragma once

#include "engine/core/engine_hooks.h"

namespace vesora {

class TDataEngine;
class TFieldReader;
class TFieldWriter;

// The most parameters one block may carry.
inline constexpr int32_t MaxBlockParameters = 1023;

void ReadParameterBlock(TDataEngine& engine, TFieldReader& request, TServerProcedureData& data);
// A block of count 0 when there is no values buffer.
void WriteParameterBlock(TDataEngine& engine, TFieldWriter& reply, const TServerProcedureData& data);

}  // namespace vesora

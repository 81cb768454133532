// The evaluator's side of a call of a function the application declared: the
// arguments are evaluated, packed as a one-record argument set described by
// field descriptors, and handed to the engine's custom-function hook; its
// value, or NULL, becomes the token's value.
//
// The argument set: one 768-byte descriptor per argument in the layout of the
// engine's field descriptors (number, name, type, subtype, size, scale, and
// the offset of its NULL byte in the record), and a record holding, for each
// argument in turn, a NULL byte (1 = a value is present) and the value as the
// token hands it to storage. A text loses its trailing blanks there, except a
// fixed-length one, and a text left empty is passed as NULL.
//
// No hook, a hook that gives no value, and a hook that raises all give NULL:
// the evaluation goes on. A call whose function is no longer declared raises
// engine error 11949.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/expression/exp_token.h"
#include "engine/expression/expression_evaluator.h"

namespace vesora {

// The descriptor of one argument, where the table layer's field descriptors
// keep the same items.
inline constexpr std::size_t ArgumentDescriptorSize = 768;
inline constexpr std::size_t ArgumentNumberOffset = 0;     // 16-bit, 1 for the first
inline constexpr std::size_t ArgumentNameOffset = 2;       // length byte, then at most 60 bytes
inline constexpr std::size_t ArgumentNameLength = 60;
inline constexpr std::size_t ArgumentTypeOffset = 164;
inline constexpr std::size_t ArgumentSubTypeOffset = 165;
inline constexpr std::size_t ArgumentSizeOffset = 166;     // 16-bit, the declared size
inline constexpr std::size_t ArgumentScaleOffset = 168;
inline constexpr std::size_t ArgumentDataSizeOffset = 169; // 16-bit, the size in the record
inline constexpr std::size_t ArgumentDataScaleOffset = 171;
inline constexpr std::size_t ArgumentNullOffset = 172;     // 16-bit, where the NULL byte lies
inline constexpr int32_t MaxArgumentDescriptors = 1023;

namespace vdblb {

// The engine holds the declarations and the hook, and raises the errors.
void CallCustomFunction(TDataEngine& engine, TExpToken& token, const uint8_t* record, void* context,
                        TColumnAccess* columnAccess, uint32_t locale);
// The same inside an evaluation, at the token's depth.
void CallCustomFunction(TExpToken& token, const TEvaluationContext& context, int depth);

}  // namespace vdblb

}  // namespace vesora

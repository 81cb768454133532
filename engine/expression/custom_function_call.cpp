// Packing the arguments of a custom function and calling the engine's hook.
#include "engine/expression/custom_function_call.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_values.h"
#include "engine/expression/table_services.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora::vdblb {

using namespace expression_values;

namespace {

using TDescriptor = std::array<uint8_t, ArgumentDescriptorSize>;

// Copies the two bytes with memcpy because some of the offsets are odd, such as 169 for the data
// size.
void Put16(TDescriptor& descriptor, std::size_t offset, uint16_t value) {
    std::memcpy(descriptor.data() + offset, &value, sizeof value);
}

// Gives "Param_2" for a second argument that is not a column, and "T_A_3" for column A of table T
// as the third. The number keeps names apart when one column is passed twice. The token's own
// TableName serves when the table service is not set or returns nothing.
std::string ArgumentName(const TExpToken& argument, std::size_t number) {
    if (argument.Kind != ekColumn) return "Param_" + std::to_string(number);
    std::string table;
    if (const auto tableName = ExpressionTableServices().ColumnTableName) table = tableName(argument);
    if (table.empty()) table = argument.TableName;
    return table + "_" + argument.Name + "_" + std::to_string(number);
}

}  // namespace

// Runs in four steps: find the declaration, evaluate the arguments, pack them into record and
// descriptors, then call the hook and store its result in the token. The buffers are locals, so
// the pointers handed to the hook end with this call.
void CallCustomFunction(TExpToken& token, const TEvaluationContext& context, int depth) {
    // Looked up at every call: the engine's table may have been reloaded
    // since the tree was verified.
    const TCustomFunctionEntry* entry = context.Engine->FindFunction(token.Text);
    // Stored before the null check, so a function that is gone also replaces the pointer kept from
    // an earlier call.
    token.FunctionCache = entry;
    if (entry == nullptr) RaiseEvaluationError("Custom function " + token.Text + " is not declared");
    const std::size_t count = entry->ParamCount;
    // The whole set is evaluated before sizes are measured, since packing reads the size and value
    // each token holds afterwards. The loop also proves the slots filled, which lets later code
    // use Arguments[i] directly.
    for (std::size_t i = 0; i < count; ++i) {
        TExpToken* argument = token.GetArgument(i);
        if (argument == nullptr) RaiseEvaluationError("Internal error: missing argument of " + token.Text);
        EvaluateNode(*argument, context, depth + 1);
    }

    // Each argument takes one NULL byte plus its storage size. Sizes 4 and 10 give 5 + 11 = 16
    // bytes, with NULL bytes at 0 and 5 and values at 1 and 6.
    std::size_t recordSize = 0;
    for (std::size_t i = 0; i < count; ++i)
        recordSize += static_cast<std::size_t>(std::max(token.Arguments[i]->GetStorageSize(), 0)) + 1;
    std::vector<uint8_t> record(recordSize, 0);
    // Sized once and not grown afterwards, because table keeps pointers into its elements; entries
    // of table past the last argument stay null.
    std::vector<TDescriptor> descriptors(count);
    std::vector<const uint8_t*> table(MaxArgumentDescriptors, nullptr);

    std::size_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const TExpToken& argument = *token.Arguments[i];
        TDescriptor& descriptor = descriptors[i];
        descriptor.fill(0);
        const uint8_t type = argument.GetStorageType();
        const auto size = static_cast<uint16_t>(std::clamp(argument.GetStorageSize(), 0, 0xFFFF));
        const std::string name = CutUtf8(ArgumentName(argument, i + 1), ArgumentNameLength);
        Put16(descriptor, ArgumentNumberOffset, static_cast<uint16_t>(i + 1));
        descriptor[ArgumentNameOffset] = static_cast<uint8_t>(name.size());
        std::memcpy(descriptor.data() + ArgumentNameOffset + 1, name.data(), name.size());
        descriptor[ArgumentTypeOffset] = type;
        descriptor[ArgumentSubTypeOffset] = argument.GetStorageSubType();
        Put16(descriptor, ArgumentSizeOffset, size);
        descriptor[ArgumentScaleOffset] = argument.Scale;
        Put16(descriptor, ArgumentDataSizeOffset, size);
        descriptor[ArgumentDataScaleOffset] = argument.Scale;
        Put16(descriptor, ArgumentNullOffset, static_cast<uint16_t>(std::min<std::size_t>(offset, 0xFFFF)));
        table[i] = descriptor.data();

        uint8_t* value = record.data() + offset + 1;
        if (size > 0 && argument.Value) argument.GetStorageValue(value);
        // The NULL byte starts as 0, so a null argument needs no step of its own, whatever bytes
        // its value left in the record.
        if (!IsNullValue(argument)) {
            bool present = true;
            if (type == TYPE_STRING) {
                // Trailing blanks go, except from fixed-length texts; an empty text is NULL.
                std::size_t length = strnlen(reinterpret_cast<const char*>(value), size);
                if (argument.SubType != SUBTYPE_FIXED)
                    while (length > 0 && value[length - 1] == ' ') value[--length] = 0;
                present = length > 0;
            }
            record[offset] = present ? 1 : 0;
        }
        offset += static_cast<std::size_t>(size) + 1;
    }

    std::optional<std::vector<uint8_t>> result;
    try {
        const auto& hook = context.Engine->Hooks().CustomFunction;
        if (hook.Installed())
            hook.Proc(hook.Context, AnsiUpperCase(token.Text), static_cast<uint8_t>(count), record.data(),
                      record.size(), table.data(), MaxArgumentDescriptors, token.DataType, result);
    } catch (...) {
        // The application's handler failed for this record: no value, and
        // the evaluation goes on.
        result.reset();
    }
    // An empty result counts as no value, so a hook cannot return an empty text distinct from
    // NULL.
    if (!result || result->empty()) {
        SetNullValue(token);
        return;
    }
    // The cap leaves room for size + 1 in an int32_t.
    const auto size = static_cast<int32_t>(std::min<std::size_t>(result->size(), 0x7FFFFFFE));
    token.SetDataSize(size);
    // SetDataSize does nothing when the size is unchanged and may otherwise give exactly size
    // bytes, so room for the closing zero is secured here.
    if (token.ValueCapacity <= size) token.SetValueCapacity(size + 1);
    std::memcpy(token.Value.get(), result->data(), static_cast<std::size_t>(size));
    token.Value[static_cast<std::size_t>(size)] = 0;
}

void CallCustomFunction(TDataEngine& engine, TExpToken& token, const uint8_t* record, void* context,
                        TColumnAccess* columnAccess, uint32_t locale) {
    // Entry from outside an evaluation: it builds the context, starts at depth 0 and lets
    // WithEvaluationErrors handle what the inner call raises.
    WithEvaluationErrors(engine, [&] {
        CallCustomFunction(token, TEvaluationContext{&engine, record, context, columnAccess, locale}, 0);
    });
}

}  // namespace vesora::vdblb

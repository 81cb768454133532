// The type checker of expression trees. It walks a parsed tree from the
// leaves up, has its caller resolve every column reference, checks each
// operator's operands and each function's arguments against the types that
// operator or function accepts, and writes every node's result type,
// subtype, size and scale into the node. On the way it turns date, time and
// timestamp literals written as strings into values, and, when asked, turns
// a bare boolean or integer standing as a condition (at the root, or under
// NOT, AND or OR) into a comparison with TRUE, so that the evaluator always
// finds a Boolean there.
//
// The sets of accepted types below are the definition of what the language
// allows; the evaluator never meets a pair of operands the verifier refused,
// except untyped ones (NULL, unbound parameters) where the caller allows them.
//
// Every failure is an engine error with the verifier's ErrorCode,
// DatabaseName and TableName, a message ending in " in " and Context, and the
// line and column of the node concerned. Verification stops at the first
// error; nodes already visited keep their new types and conversions. Trees
// nested deeper than MaxExpressionDepth, or deeper than the thread's stack
// holds (stack_room.h), are refused the same way.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expression/exp_token.h"
#include "engine/expression/expression_parser.h"

namespace vesora {

// Deepest tree the verifier, the evaluator and the filter preparation walk.
// A parsed tree stays below it: the parser's nesting limit allows about four
// tree levels per nesting level, a bare condition turned into a comparison
// included.
inline constexpr int MaxExpressionDepth = 6 * MaxExpressionNesting;

// A set of data type codes, or of subtype codes.
using TTypeCodeSet = std::bitset<256>;

// Looks a column reference up; when found, fills the node's FieldNumber,
// data type, subtype, size, scale, TableName and SourceTable and answers true.
using TColumnResolver = bool(void* context, TExpToken& column);
// Binds a LASTAUTOINC or IDENT_CURRENT call to a source table for the table
// its constant argument names (the SQL layer makes one and lists it with the
// statement); the node's SourceTable is set by the routine.
using TFunctionTableBinder = void(void* context, TExpToken& call, const std::string& tableName);

class TExpressionVerifier {
public:
    // Errors are raised, and custom functions looked up, through engine: the
    // engine of the cursor or statement whose trees it checks.
    explicit TExpressionVerifier(TDataEngine& engine, void* owner = nullptr);
    virtual ~TExpressionVerifier() = default;
    TExpressionVerifier(const TExpressionVerifier&) = delete;
    TExpressionVerifier& operator=(const TExpressionVerifier&) = delete;

    TDataEngine& Engine;
    void* Owner = nullptr;
    uint16_t ErrorCode = 0;    // 10051 for filters, 11949 for SQL statements
    std::string DatabaseName;
    std::string TableName;
    std::string Context;       // closes every message
    void* ResolverContext = nullptr;
    TColumnResolver* Resolver = nullptr;  // nullptr: columns are not resolved
    TFunctionTableBinder* FunctionTableBinder = nullptr;

    void SetColumnResolver(void* context, TColumnResolver* resolver) {
        ResolverContext = context;
        Resolver = resolver;
    }
    // Installed by the SQL layer; called with ResolverContext.
    void SetFunctionTableBinder(TFunctionTableBinder* binder) { FunctionTableBinder = binder; }

    // Verifies the whole tree. A converted root stays the same node object.
    void Verify(TExpToken& root, bool convertConditions, bool allowUntyped);
    void VerifyNode(TExpToken& node, TExpToken* parent, bool allowUntyped, bool convertConditions);

    // --- Type checks: each raises the type error when the node fails -----------
    void CheckType(const TExpToken& node, const TTypeCodeSet& types, bool allowUntyped, const TTypeCodeSet& subTypes);
    void CheckText(const TExpToken& node, bool allowUntyped);
    // A String (plain, fixed-length or GUID), never a memo.
    void CheckString(const TExpToken& node, bool allowUntyped);
    void CheckBlob(const TExpToken& node, bool allowUntyped);
    void CheckMinMax(const TExpToken& node, bool allowUntyped);
    void CheckCondition(const TExpToken& node, bool allowUntyped);
    void CheckNumeric(const TExpToken& node, bool allowUntyped);
    void CheckAverage(const TExpToken& node, bool allowUntyped);
    void CheckInteger(const TExpToken& node, bool allowUntyped);
    void CheckDateTime(const TExpToken& node, bool allowUntyped);

    // --- Operand rules ---------------------------------------------------------
    void CheckUnaryOperand(uint8_t op, const TExpToken& operand, bool allowUntyped);
    void CheckBinaryOperands(uint8_t op, const TExpToken& left, bool allowUntyped, const TExpToken& right);
    void CheckAssignable(const TExpToken& target, const TExpToken& source, bool allowUntyped);
    void CheckCastSource(const TExpToken& source, const TExpToken& castNode, bool allowUntyped);

    // --- Node kinds ------------------------------------------------------------
    void ExpectColumn(const TExpToken& node);
    void ExpectConstant(const TExpToken& node);
    void ExpectColumnOrConstant(const TExpToken& node);

    // --- Errors ----------------------------------------------------------------
    // Node kinds, as bits of these.
    static constexpr uint8_t nkUnaryOperator = 1;
    static constexpr uint8_t nkBinaryOperator = 2;
    static constexpr uint8_t nkCompareOperator = 4;
    static constexpr uint8_t nkExtendedBinaryOperator = 8;
    static constexpr uint8_t nkColumnName = 16;
    static constexpr uint8_t nkConstantValue = 32;
    static constexpr uint8_t nkFunctionName = 64;

    [[noreturn]] void RaiseTypeError(const TExpToken& node, const TTypeCodeSet& types, const TTypeCodeSet& subTypes);
    [[noreturn]] void RaiseExpectedItem(const TExpToken& node, std::string_view what);
    [[noreturn]] void RaiseNodeKindError(const TExpToken& node, uint8_t kinds);
    [[noreturn]] void RaiseAt(int32_t line, int32_t column, const std::string& message);
    [[noreturn]] void RaiseAtLastNode(const TExpToken& node, const std::string& message);

    // --- Result tables -----------------------------------------------------------
    static uint8_t UnaryResultType(uint8_t op, const TExpToken& operand);
    static uint8_t UnaryResultSubType(uint8_t op, const TExpToken& operand);
    static uint8_t BinaryResultType(uint8_t op, const TExpToken& left, const TExpToken& right);
    static uint8_t BinaryResultSubType(uint8_t op, const TExpToken& left, const TExpToken& right);

    // Sizes a declared type (CAST, column definitions): its length, precision
    // and scale are the node's arguments 1 and 2.
    void SetDeclaredTypeSize(TExpToken& node);
    // When typed is a date, time or timestamp and other a String constant,
    // other becomes a value of typed's type, or the type error is raised on it.
    void ConvertDateLiteral(const TExpToken& typed, TExpToken& other);
    // Turns a bare condition into node = TRUE in place (see the file comment).
    void ConvertCondition(TExpToken& node, bool enabled);
    // The common type of the value arguments from first on (IF, IFNULL,
    // COALESCE, NULLIF, the THEN list of CASE); count limits how many.
    void UnifyResultTypes(std::string_view name, std::size_t first, TExpToken& node, bool convertConditions,
                          std::size_t count = SIZE_MAX);

    // The text of the type list of a type error: "NULL, SmallInt, ... or BCD".
    static std::string TypeListText(const TTypeCodeSet& types, const TTypeCodeSet& subTypes);

private:
    void VerifyTree(TExpToken& node, TExpToken* parent, bool allowUntyped, bool convertConditions, int depth);
    void VerifyArguments(TExpToken& node, bool allowUntyped, bool convertConditions, int depth);
    void VerifyFunction(TExpToken& node, bool allowUntyped, bool convertConditions, int depth);
    void VerifyPredicate(TExpToken& node, bool allowUntyped, bool convertConditions, int depth);
    void VerifyLeaf(TExpToken& node, bool convertConditions);
    void TypeUnaryOperator(TExpToken& node, bool allowUntyped);
    void TypeBinaryOperator(TExpToken& node, bool allowUntyped);
    void TypeListItem(TExpToken& value, TExpToken& item, bool allowUntyped);
    void TypeCast(TExpToken& node, bool allowUntyped, bool convertConditions);
    void TypeFunction(TExpToken& node, bool allowUntyped, bool convertConditions);
    [[noreturn]] void RaiseNestedTooDeeply(const TExpToken& node);
    [[noreturn]] void RaiseMissingOperand(const TExpToken& node);
    void VerifyCustomFunction(TExpToken& node, bool allowUntyped);
    void SetBinarySizeAndScale(TExpToken& node, const TExpToken& left, const TExpToken& right);
    void ConvertExtractArgument(TExpToken& argument, bool allowUntyped);
    // The argument in slot index, or the expected-item error at the node.
    TExpToken& Argument(TExpToken& node, std::size_t index);
    int32_t IntegerArgument(const TExpToken& node, bool allowUntyped);
};

namespace vdblb {

// A call of UPPER or LOWER.
bool IsCaseFunction(const TExpToken* node);
// Such a call with exactly one argument, a column reference.
bool IsUpperLowerOfColumn(const TExpToken* node);
// A call of TEXTSEARCH.
bool IsTextSearchCall(const TExpToken* node);

}  // namespace vdblb

}  // namespace vesora

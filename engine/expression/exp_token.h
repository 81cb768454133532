// The node of every expression tree: filters of table cursors, every
// expression inside a SQL statement and the data types of CREATE TABLE and
// CAST. The parser gives a node its kind, code, text, position and first type;
// the verifier settles types and sizes; the evaluator writes each node's value
// into the node itself.
//
// Ownership: a node owns its value buffer and its children (Left, Right and
// the nodes in its argument slots). A tree belongs to whoever holds its root
// in a TExpTree and goes with it; freeing walks the tree without recursion,
// so a tree of any depth can be freed. Parent, SourceTable, Query, Link and
// FunctionCache are references, never freed through the node.
//
// The value buffer: any request of 1 to 1,024 bytes leaves exactly 1,024
// bytes allocated, a larger request grows the buffer and never shrinks it, a
// request of 0 frees it; grown space is zero-filled. Every node can thus take
// any value of up to 1,024 bytes without allocating. A constant that is only
// read (the items of an IN list) may be fitted to its value instead; the
// next request of another size gives it the full room again, and a copy made
// by Assign is fitted as its source is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/engine_hooks.h"

namespace vesora {

class TDataEngine;

// Bytes a node's value buffer always has room for.
inline constexpr int32_t MinValueCapacity = 1024;
// The least room a fitted value keeps: every fixed-size value but a packed
// decimal, read whole whatever its size says.
inline constexpr int32_t FittedValueMinimum = 16;
// Longest Name and TableName, in bytes.
inline constexpr std::size_t MaxTokenNameLength = 255;
// Longest string value handed to storage as a string; longer ones go as memos.
inline constexpr int32_t MaxStorageStringLength = 512;
// A value handed to storage as a memo: a 32-bit length, then a reference to
// the node's own buffer in a slot wide enough for a pointer.
inline constexpr int32_t StorageBlobSize = static_cast<int32_t>(sizeof(int32_t) + sizeof(void*));

// The wire record of one node: 19 items, each a 32-bit little-endian length
// and that many bytes, in this order: Text, Kind, Code, OptimizeLevel, Name
// (without its length byte), FieldNumber (2), DataSize (4), Value (DataSize
// bytes), IsNull, PrefixLength (4), CaseInsensitive, Reserved, DataType,
// SubType, Scale, LeftOffset (4), RightOffset (4), number of argument slots
// (4), ArgumentsOffset (4); flags, kinds and codes are one byte.
inline constexpr int32_t WireItemCount = 19;
inline constexpr int32_t WireLengthBytes = WireItemCount * 4;  // 76
inline constexpr int32_t WireFixedBytes = 35;                   // the fixed-width items
// The smallest record there can be: empty Text, Name and Value.
inline constexpr int32_t MinWireRecordSize = WireLengthBytes + WireFixedBytes;

class TExpToken;
// A tree held by its root.
using TExpTree = std::unique_ptr<TExpToken>;

class TExpToken {
public:
    // Every member zero or empty, no arguments, a 1,024-byte value buffer.
    TExpToken();
    // Frees the children, and theirs, one node at a time.
    ~TExpToken();
    TExpToken(const TExpToken&) = delete;
    TExpToken& operator=(const TExpToken&) = delete;

    // Members are laid out without padding holes: a parsed IN list holds a
    // node per item.
    int32_t ValueCapacity = 0;  // bytes allocated for Value
    int32_t EstimatedCount = 0;
    std::string Text;           // source text: word, sign, literal or name as written
    uint8_t Kind = 0;
    uint8_t Code = 0;
    uint8_t OptimizeLevel = 0;  // 0 not optimizable, 1 partly, 2 fully by an index
    bool IsNull = false;
    bool ConvertFailed = false;
    bool CaseInsensitive = false;
    uint8_t Reserved = 0;
    uint8_t DataType = 0;
    int64_t EstimatedCost = 0;
    std::string Name;           // column or alias name, at most 255 bytes
    int16_t FieldNumber = 0;    // 1-based once resolved; 0 = not resolved
    uint8_t SubType = 0;
    uint8_t Scale = 0;
    int32_t PrefixLength = 0;
    std::string TableName;      // qualifier without directory or extension, at most 255 bytes
    void* SourceTable = nullptr;
    void* Query = nullptr;      // the statement or cursor the node was made for; a sub-query's own query
    std::unique_ptr<uint8_t[]> Value;
    int32_t DataSize = 0;       // bytes of the value; strings count their zero byte
    int32_t Line = 0;
    int32_t Column = 0;
    int32_t LeftOffset = 0;
    TExpToken* Parent = nullptr;
    TExpTree Left;
    TExpTree Right;
    TExpToken* Link = nullptr;
    std::vector<TExpTree> Arguments;  // a slot may be empty
    int32_t RightOffset = 0;
    int32_t ArgumentsOffset = 0;
    const TCustomFunctionEntry* FunctionCache = nullptr;
    int32_t WritePosition = 0;
    int32_t ReadPosition = 0;

    void SetValueCapacity(int32_t bytes);
    // Keeps only the room the value needs (DataSize, and never less than
    // FittedValueMinimum bytes), for a constant nothing writes into.
    void FitValue();
    // Makes room for Size bytes and sets DataSize, when Size differs from it.
    void SetDataSize(int32_t size);

    // The node in that slot; nullptr at or beyond the end.
    TExpToken* GetArgument(std::size_t index) const;
    // Stores the node in that slot, first extending the list with empty slots;
    // a node the slot held goes.
    void SetArgument(std::size_t index, TExpTree node);

    // A copy of the node alone: every member but Line, Column, Link, the wire
    // offsets and positions, FunctionCache and the children. Its own children
    // go; it keeps as many argument slots as Source has, all empty.
    void Assign(const TExpToken& source);
    // The value with IsNull, ConvertFailed, type, subtype, size and scale.
    void AssignValue(const TExpToken& source);
    // Whether this node alone (not its children) equals Other: kind, code,
    // names (case ignored), prefix, case flag, Reserved, type, subtype, size,
    // scale, and for constants IsNull and the value bytes.
    bool IsSameAs(const TExpToken& other) const;

    // The value as a table field or a custom-function argument receives it.
    // Strings longer than 512 characters and every BLOB go as a memo BLOB of
    // StorageBlobSize bytes: the length (DataSize - 1), then a pointer to this
    // node's buffer, which stays valid while the node lives and its value is
    // not changed. Anything else goes with its own type and DataSize bytes.
    uint8_t GetStorageType() const;
    uint8_t GetStorageSubType() const;
    int32_t GetStorageSize() const;
    // Writes GetStorageSize() bytes at destination.
    void GetStorageValue(uint8_t* destination) const;

    // Bytes of this node's wire record.
    int32_t GetWireSize() const;
    // Writes the wire record at byte offset start, growing the buffer as needed
    // (never shrinking it); returns the offset after the record.
    int32_t WriteToBuffer(std::vector<uint8_t>& buffer, int32_t start);
    // Reads a wire record at byte offset start into this node and returns the
    // offset after it. The argument list gets that many empty slots. A record
    // that does not lie wholly inside the buffer, or an item whose length does
    // not fit its member (a flag or code item that is not one byte, a Name
    // above 255 bytes, a Value longer than its DataSize, a DataSize or slot
    // count the rest of the buffer cannot hold), raises engine error 10051
    // through the engine that reads it and leaves the node partly read.
    int32_t ReadFromBuffer(TDataEngine& engine, std::span<const uint8_t> buffer, int32_t start);
};

}  // namespace vesora

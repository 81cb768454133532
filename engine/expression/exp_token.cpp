// Expression tree nodes: the value buffer, arguments, copies, equality, the
// storage view and the wire record of one node.
#include "engine/expression/exp_token.h"

#include <algorithm>
#include <cstring>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/expression/expression_codes.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {

// Implements a tree node that owns its children and a value buffer whose capacity is kept apart
// from the size of the value in it. Capacity changes go through SetValueCapacity or FitValue, and
// SetDataSize ties the two together. Copies and comparisons handle one node without its children.
// The storage view turns long texts into a length and a pointer, which is how custom function
// calls pack them. The wire form is a run of length-prefixed items, so WriteToBuffer,
// ReadFromBuffer and GetWireSize must agree on items and order.
TExpToken::TExpToken() { SetValueCapacity(513); }

namespace {

// Moves the node's children to the end of pending.
void DetachChildren(TExpToken& node, std::vector<TExpTree>& pending) {
    if (node.Left) pending.push_back(std::move(node.Left));
    if (node.Right) pending.push_back(std::move(node.Right));
    for (TExpTree& argument : node.Arguments)
        if (argument) pending.push_back(std::move(argument));
    // Leaves the node with no children, so its own destructor returns at its first test.
    node.Arguments.clear();
}

}  // namespace

// Each node is freed after its children were taken from it, so no destructor
// below this one has anything left to walk: a chain of any length goes
// without recursion.
TExpToken::~TExpToken() {
    // Spares leaves and nodes already emptied by the loop below from building a vector.
    if (!Left && !Right && Arguments.empty()) return;
    std::vector<TExpTree> pending;
    DetachChildren(*this, pending);
    while (!pending.empty()) {
        // Moved out before pop_back, so the node outlives its place in the list while its children
        // are appended there.
        TExpTree node = std::move(pending.back());
        pending.pop_back();
        DetachChildren(*node, pending);
    }
}

// Zero or less frees the buffer. A request up to MinValueCapacity gives exactly that minimum, even
// when more was held, while a larger request can only grow the buffer. Kept bytes are copied and
// new room is zero.
void TExpToken::SetValueCapacity(int32_t bytes) {
    if (bytes <= 0) {
        Value.reset();
        ValueCapacity = 0;
        return;
    }
    const int32_t wanted = bytes <= MinValueCapacity ? MinValueCapacity : std::max(bytes, ValueCapacity);
    if (wanted == ValueCapacity) return;
    auto buffer = std::make_unique<uint8_t[]>(static_cast<std::size_t>(wanted));  // zero-filled
    if (Value) std::memcpy(buffer.get(), Value.get(), static_cast<std::size_t>(std::min(wanted, ValueCapacity)));
    Value = std::move(buffer);
    ValueCapacity = wanted;
}

void TExpToken::FitValue() {
    // Byte strings compare over the longer operand's size, reading the zeros
    // past a shorter one's value: they keep the full room.
    if (DataType == TYPE_BYTES || DataType == TYPE_VARBYTES) return;
    // Trims room the value does not use, going below MinValueCapacity where SetValueCapacity would
    // not, but no lower than FittedValueMinimum.
    const int32_t wanted = std::max(DataSize, FittedValueMinimum);
    if (wanted >= ValueCapacity) return;
    auto buffer = std::make_unique<uint8_t[]>(static_cast<std::size_t>(wanted));
    std::memcpy(buffer.get(), Value.get(), static_cast<std::size_t>(wanted));
    Value = std::move(buffer);
    ValueCapacity = wanted;
}

void TExpToken::SetDataSize(int32_t size) {
    // An unchanged size leaves the buffer as it is, whatever its capacity. A caller that needs a
    // byte beyond the size has to check ValueCapacity itself.
    if (size == DataSize) return;
    SetValueCapacity(size);
    DataSize = size;
}

// Null stands both for an index past the end and for a slot not yet filled.
TExpToken* TExpToken::GetArgument(std::size_t index) const {
    return index < Arguments.size() ? Arguments[index].get() : nullptr;
}

// Setting index 2 in an empty list leaves slots 0 and 1 null. A node already in the slot is freed,
// and the new node's Parent is not touched.
void TExpToken::SetArgument(std::size_t index, TExpTree node) {
    if (Arguments.size() <= index) Arguments.resize(index + 1);
    Arguments[index] = std::move(node);
}

// Copies one node: children are dropped and the argument slots are made in the source's number but
// left empty, for the caller to fill. Parent is taken from the source, so a copy put into another
// tree needs it set again.
void TExpToken::Assign(const TExpToken& source) {
    if (&source == this) return;
    Text = source.Text;
    Kind = source.Kind;
    Code = source.Code;
    OptimizeLevel = source.OptimizeLevel;
    EstimatedCount = source.EstimatedCount;
    EstimatedCost = source.EstimatedCost;
    Name = source.Name;
    FieldNumber = source.FieldNumber;
    TableName = source.TableName;
    SourceTable = source.SourceTable;
    Query = source.Query;
    PrefixLength = source.PrefixLength;
    CaseInsensitive = source.CaseInsensitive;
    Reserved = source.Reserved;
    AssignValue(source);
    // SetValueCapacity has rounded a trimmed source's small capacity up to the minimum, so the
    // copy is trimmed again.
    if (source.ValueCapacity > 0 && source.ValueCapacity < MinValueCapacity) FitValue();
    Parent = source.Parent;
    Left.reset();
    Right.reset();
    // Cleared first because resize alone would keep the old argument nodes.
    Arguments.clear();
    Arguments.resize(source.Arguments.size());
}

void TExpToken::AssignValue(const TExpToken& source) {
    if (&source == this) return;
    SetValueCapacity(source.ValueCapacity);
    // Copies the source's full capacity and not just DataSize, so bytes beyond the value come
    // along. The target holds at least that many, as SetValueCapacity never gives less than a
    // positive request.
    if (source.ValueCapacity > 0) std::memcpy(Value.get(), source.Value.get(), static_cast<std::size_t>(source.ValueCapacity));
    IsNull = source.IsNull;
    ConvertFailed = source.ConvertFailed;
    DataType = source.DataType;
    SubType = source.SubType;
    DataSize = source.DataSize;
    Scale = source.Scale;
}

// Compares this node alone: children, Text and FieldNumber take no part, so a caller comparing
// trees must walk them. Values count for constants only.
bool TExpToken::IsSameAs(const TExpToken& other) const {
    if (Kind != other.Kind || Code != other.Code || PrefixLength != other.PrefixLength ||
        CaseInsensitive != other.CaseInsensitive || Reserved != other.Reserved || DataType != other.DataType ||
        SubType != other.SubType || DataSize != other.DataSize || Scale != other.Scale)
        return false;
    if (!SameText(Name, other.Name) || !SameText(TableName, other.TableName)) return false;
    if (Kind != ekConstant) return true;
    if (IsNull != other.IsNull) return false;
    if (DataSize <= 0) return true;
    // Never past either buffer, even for a size set by hand beyond it.
    const int32_t count = std::min({DataSize, ValueCapacity, other.ValueCapacity});
    return count <= 0 || std::memcmp(Value.get(), other.Value.get(), static_cast<std::size_t>(count)) == 0;
}

namespace {

// DataSize - 1 leaves out the closing zero of a text. A text whose DataSize is
// MaxStorageStringLength + 1 still goes as a string; one byte more makes it a memo. The four
// storage getters share this test so that type, subtype, size and value match.
bool GoesAsMemo(const TExpToken& token) {
    return token.DataType == TYPE_BLOB ||
           (token.DataType == TYPE_STRING && token.DataSize - 1 > MaxStorageStringLength);
}

}  // namespace

uint8_t TExpToken::GetStorageType() const { return GoesAsMemo(*this) ? TYPE_BLOB : DataType; }

uint8_t TExpToken::GetStorageSubType() const { return GoesAsMemo(*this) ? SUBTYPE_MEMO : SubType; }

int32_t TExpToken::GetStorageSize() const { return GoesAsMemo(*this) ? StorageBlobSize : DataSize; }

void TExpToken::GetStorageValue(uint8_t* destination) const {
    if (GoesAsMemo(*this)) {
        const int32_t length = DataSize - 1;
        const uint8_t* buffer = Value.get();
        // A memo is stored as a 4-byte length followed by the address of the token's own buffer.
        // The text is not copied, so the stored value holds only while that buffer is neither
        // replaced nor freed.
        std::memcpy(destination, &length, sizeof length);
        std::memcpy(destination + sizeof length, &buffer, sizeof buffer);
        return;
    }
    // With DataSize 10 and a capacity of 6, 6 bytes are copied and 4 zeros follow, so the
    // destination gets DataSize bytes in full.
    const int32_t count = std::min(DataSize, ValueCapacity);
    if (count > 0) std::memcpy(destination, Value.get(), static_cast<std::size_t>(count));
    if (DataSize > count) std::memset(destination + std::max(count, 0), 0, static_cast<std::size_t>(DataSize - std::max(count, 0)));
}

// --- Wire record -------------------------------------------------------------

namespace {

// Shifts fix the byte order whatever the machine: 0x01020304 goes out as 04 03 02 01.
void PutLittleEndian32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t GetLittleEndian32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

// Appends the items of one record, each with its length ahead of it.
class TWireWriter {
public:
    TWireWriter(std::vector<uint8_t>& buffer, int32_t& position) : Buffer(buffer), Position(position) {}

    void Item(const void* bytes, std::size_t length) {
        // Three bytes at position 10 put the length at 10 to 13, the bytes at 14 to 16 and
        // Position at 17. The buffer grows but is never cut, so a record can be written again at
        // its old start, for instance once its offsets are known.
        const std::size_t end = static_cast<std::size_t>(Position) + 4 + length;
        if (Buffer.size() < end) Buffer.resize(end, 0);
        PutLittleEndian32(Buffer.data() + Position, static_cast<uint32_t>(length));
        if (length > 0) std::memcpy(Buffer.data() + Position + 4, bytes, length);
        Position = static_cast<int32_t>(end);
    }
    void Byte(uint8_t value) { Item(&value, 1); }
    void Int16(int16_t value) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8)};
        Item(bytes, 2);
    }
    void Int32(int32_t value) {
        uint8_t bytes[4];
        PutLittleEndian32(bytes, static_cast<uint32_t>(value));
        Item(bytes, 4);
    }

private:
    std::vector<uint8_t>& Buffer;
    // A reference to the caller's variable, so the token's position moves with each item.
    int32_t& Position;
};

// Reads the items of one record, refusing any length that does not fit.
class TWireReader {
public:
    TWireReader(TDataEngine& engine, std::span<const uint8_t> buffer, int32_t& position)
        : Engine(engine), Buffer(buffer), Position(position) {
        // Keeps Position within the buffer from the start; Remaining subtracts unsigned numbers
        // and would wrap otherwise.
        if (position < 0 || static_cast<std::size_t>(position) > buffer.size()) Refuse();
    }

    std::size_t Remaining() const { return Buffer.size() - static_cast<std::size_t>(Position); }

    // The next item's bytes; its length must lie within [minimum, maximum].
    std::span<const uint8_t> Item(std::size_t minimum, std::size_t maximum) {
        if (Remaining() < 4) Refuse();
        // Held unsigned, so a length with its top bit set is a huge number that fails the checks
        // and not a negative one that passes them.
        const std::size_t length = GetLittleEndian32(Buffer.data() + Position);
        Position += 4;
        if (length < minimum || length > maximum || length > Remaining()) Refuse();
        const auto bytes = Buffer.subspan(static_cast<std::size_t>(Position), length);
        Position += static_cast<int32_t>(length);
        return bytes;
    }
    uint8_t Byte() { return Item(1, 1)[0]; }
    int16_t Int16() {
        const auto bytes = Item(2, 2);
        // The bytes FF FF join to 65535, and the cast makes that -1.
        return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
    }
    int32_t Int32() { return static_cast<int32_t>(GetLittleEndian32(Item(4, 4).data())); }

    // Must not return, since the readers go on to use the data as checked; this rests on
    // RaiseError throwing.
    [[noreturn]] void Refuse() {
        Engine.RaiseError(VDB_INVALIDFILTER, {.Message = "invalid expression tree data"});
    }

private:
    TDataEngine& Engine;
    std::span<const uint8_t> Buffer;
    int32_t& Position;
};

}  // namespace

int32_t TExpToken::GetWireSize() const {
    // The Name as WriteToBuffer writes it: cut to 255 bytes on a whole character.
    const std::size_t nameBytes = Name.size() <= MaxTokenNameLength ? Name.size() : CutUtf8(Name, MaxTokenNameLength).size();
    // Has to match WriteToBuffer: 19 items, each with 4 length bytes, make 76, and the fixed items
    // hold 35 bytes, so an empty token takes 111. A new item there changes both constants.
    return WireLengthBytes + WireFixedBytes + static_cast<int32_t>(Text.size()) + static_cast<int32_t>(nameBytes) +
           std::max(DataSize, 0);
}

// Writes this node alone and returns the position just past it. LeftOffset, RightOffset and
// ArgumentsOffset go out as they stand, so they must be set before the call that counts.
int32_t TExpToken::WriteToBuffer(std::vector<uint8_t>& buffer, int32_t start) {
    WritePosition = start;
    TWireWriter out(buffer, WritePosition);
    out.Item(Text.data(), Text.size());
    out.Byte(Kind);
    out.Byte(Code);
    out.Byte(OptimizeLevel);
    const std::string name = CutUtf8(Name, MaxTokenNameLength);
    out.Item(name.data(), name.size());
    out.Int16(FieldNumber);
    const int32_t size = std::max(DataSize, 0);
    // The size goes out as an item of its own besides the length ahead of the value, so the reader
    // can make room before it takes the value.
    out.Int32(size);
    if (size <= ValueCapacity) {
        out.Item(Value.get(), static_cast<std::size_t>(size));
    } else {  // a size beyond the buffer: what is missing goes as zeros
        std::vector<uint8_t> padded(static_cast<std::size_t>(size), 0);
        if (ValueCapacity > 0) std::memcpy(padded.data(), Value.get(), static_cast<std::size_t>(ValueCapacity));
        out.Item(padded.data(), padded.size());
    }
    out.Byte(IsNull ? 1 : 0);
    out.Int32(PrefixLength);
    out.Byte(CaseInsensitive ? 1 : 0);
    out.Byte(Reserved);
    out.Byte(DataType);
    out.Byte(SubType);
    out.Byte(Scale);
    out.Int32(LeftOffset);
    out.Int32(RightOffset);
    out.Int32(static_cast<int32_t>(Arguments.size()));
    out.Int32(ArgumentsOffset);
    return WritePosition;
}

// Takes the items in the order WriteToBuffer puts them. A refusal partway leaves the fields read
// so far already changed, so the token should not be used after one.
int32_t TExpToken::ReadFromBuffer(TDataEngine& engine, std::span<const uint8_t> buffer, int32_t start) {
    ReadPosition = start;
    TWireReader in(engine, buffer, ReadPosition);
    const auto text = in.Item(0, in.Remaining());
    Text.assign(text.begin(), text.end());
    Kind = in.Byte();
    Code = in.Byte();
    OptimizeLevel = in.Byte();
    const auto name = in.Item(0, MaxTokenNameLength);
    Name.assign(name.begin(), name.end());
    FieldNumber = in.Int16();
    const int32_t size = in.Int32();
    // The value item that follows needs its length and its bytes.
    if (size < 0 || static_cast<std::size_t>(size) + 4 > in.Remaining()) in.Refuse();
    SetValueCapacity(size);
    DataSize = size;
    const auto value = in.Item(0, static_cast<std::size_t>(size));
    if (!value.empty()) std::memcpy(Value.get(), value.data(), value.size());
    IsNull = in.Byte() != 0;
    PrefixLength = in.Int32();
    CaseInsensitive = in.Byte() != 0;
    Reserved = in.Byte();
    DataType = in.Byte();
    SubType = in.Byte();
    Scale = in.Byte();
    LeftOffset = in.Int32();
    RightOffset = in.Int32();
    const int32_t slots = in.Int32();
    ArgumentsOffset = in.Int32();
    // Every slot is a record of its own after this one.
    if (slots < 0 || static_cast<std::size_t>(slots) > in.Remaining() / MinWireRecordSize) in.Refuse();
    Arguments.clear();
    Arguments.resize(static_cast<std::size_t>(slots));
    return ReadPosition;
}

}  // namespace vesora

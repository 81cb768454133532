// Request values as the server reads them from a client's body, and the
// handle table of a session: a body can never make the reader copy past
// it or past a destination, and a handle can only name what the session
// itself holds.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/data_engine.h"
#include "engine/server/session_handles.h"
#include "engine/server/wire_fields.h"
#include "tests/engine/core/engine_test_support.h"

namespace vesora::testing {
namespace {

// A frame whose body (after 27 header bytes) is these raw bytes.
std::vector<uint8_t> FrameWithBody(const std::vector<uint8_t>& body) {
    // The header is all zeros because the readers in these tests start at FrameHeaderSize and
    // never look at it.
    std::vector<uint8_t> frame(FrameHeaderSize, 0);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// Gives the four bytes that precede each value in a body, in the machine's own byte order. On a
// little-endian machine Length(2) is 2, 0, 0, 0.
std::vector<uint8_t> Length(int32_t value) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// Lets a body be written as a sum of its parts: Length(7) + seven makes 4 + 7 = 11 bytes. The left
// side is taken by value, so the operands themselves are not changed.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(WireFields, AValueThatDoesNotFitIsRefusedBeforeAnythingIsCopied) {
    TDataEngine engine;
    struct Case {
        const char* Name;
        std::vector<uint8_t> Body;
        int32_t Capacity;
        TErrorCode Expected;
    };
    const std::vector<uint8_t> seven{1, 2, 3, 4, 5, 6, 7};
    // The two codes mark different failures. VDB_UNCOMPRESS means the body ends before the value
    // does, as with a length of 8 and seven bytes left; VDB_REMOTEINVREQUEST means the value is
    // whole but too long for its destination, seven bytes for six. The largest length would
    // overflow a 32-bit sum with the read position.
    const Case cases[] = {
        {"an empty body", {}, 8, VDB_UNCOMPRESS},
        {"three bytes of a length", {5, 0, 0}, 8, VDB_UNCOMPRESS},
        {"a value one byte past the body", Length(8) + seven, 8, VDB_UNCOMPRESS},
        {"a negative length", Length(-1) + seven, 8, VDB_UNCOMPRESS},
        {"the largest length", Length(0x7FFFFFFF) + seven, 8, VDB_UNCOMPRESS},
        {"longer than its destination", Length(7) + seven, 6, VDB_REMOTEINVREQUEST},
        {"exactly the destination", Length(7) + seven, 7, 0},
        {"an empty value", Length(0), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> frame = FrameWithBody(c.Body);
        TFieldReader reader(engine);
        // The reader is handed the frame's address, so the frame must outlive the reads.
        reader.Reset(&frame, FrameHeaderSize, frame.size());
        // A guard after the destination shows any overrun.
        std::vector<uint8_t> destination(static_cast<std::size_t>(c.Capacity) + 1, 0xEE);
        EXPECT_EQ(ErrorCodeOf([&] { reader.ReadField(destination.data(), c.Capacity); }), c.Expected);
        EXPECT_EQ(destination.back(), 0xEE);
        // Every refused case has room for at least six bytes, so the front byte is part of the
        // destination and not the guard.
        if (c.Expected != 0) {
            EXPECT_EQ(destination.front(), 0xEE) << "nothing is copied";
        }
    }
}

TEST(WireFields, TypedValuesKeepTheirBoundsAndTheBodyItsEnd) {
    TDataEngine engine;
    // The values are read strictly in this order. A refused value must still be stepped over: if
    // the reader stayed at the nine-byte one, the text read after it would succeed instead of
    // being refused.
    const std::vector<uint8_t> frame = FrameWithBody(
        Length(2) + std::vector<uint8_t>{0x34, 0x12} +        // an int32 sent as two bytes
        Length(9) + std::vector<uint8_t>(9, 1) +               // an int64 of nine bytes
        Length(256) + std::vector<uint8_t>(256, 'a') +         // a text of 256 bytes
        Length(4) + std::vector<uint8_t>{1, 2, 3, 4} +         // a block of the wrong size
        Length(3) + std::vector<uint8_t>{'a', 'b', 'c'} +      // a good text
        std::vector<uint8_t>(3, 0) /* padding that is not body */);
    TFieldReader reader(engine);
    // The end is set three bytes before the end of the frame, so the reader has to go by the limit
    // it was given and not by the size of the vector.
    reader.Reset(&frame, FrameHeaderSize, frame.size() - 3);
    EXPECT_EQ(reader.ReadInt32(), 0x1234);
    EXPECT_EQ(ErrorCodeOf([&] { reader.ReadInt64(); }), VDB_REMOTEINVREQUEST);
    EXPECT_EQ(ErrorCodeOf([&] { reader.ReadText(); }), VDB_REMOTEINVREQUEST);
    uint8_t block[8] = {};
    // A block must have exactly the size asked for. Four bytes are refused for eight, though they
    // would fit.
    EXPECT_EQ(ErrorCodeOf([&] { reader.ReadBlock(block, 8); }), VDB_REMOTEINVREQUEST);
    EXPECT_EQ(reader.ReadText(), "abc");
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(ErrorCodeOf([&] { reader.ReadByte(); }), VDB_UNCOMPRESS) << "the padding is never read as a value";
}

TEST(WireFields, TheWriterCutsTextsOnAWholeCharacterAndGrowsInSteps) {
    TFieldWriter writer;
    // 254 letters and a two-byte character make 256 bytes. A cut at 255 would split the character,
    // so the whole of it goes and 254 bytes remain.
    std::string text(254, 'x');
    text += "é";  // bytes 255 and 256
    writer.WriteText(text);
    int32_t length = 0;
    std::memcpy(&length, writer.Frame().data() + FrameHeaderSize, 4);
    EXPECT_EQ(length, 254);
    const std::vector<uint8_t> big(100000, 7);
    writer.WriteField(big.data(), static_cast<int32_t>(big.size()));
    // Each value costs four bytes for its length, so the body is 4 + 254 + 4 + 100000 = 100262
    // bytes, without the header.
    EXPECT_EQ(writer.BodyLength(), 4 + 254 + 4 + 100000);
    EXPECT_EQ(writer.Frame().capacity() % WireBufferStep, 0u);
    ShrinkWireBuffer(writer.Frame());
    EXPECT_EQ(writer.Frame().capacity(), WireBufferStep);
}

TEST(SessionHandles, AHandleNamesOnlyALiveObjectOfItsKindInItsOwnSession) {
    TDataEngine engine;
    TSessionHandles mine(engine);
    TSessionHandles theirs(engine);
    // The table deals in addresses, so plain variables will do as the objects it names.
    int database = 0;
    int cursor = 0;
    const uint32_t databaseHandle = mine.Add(THandleKind::Database, &database);
    const uint32_t cursorHandle = mine.Add(THandleKind::Cursor, &cursor);
    const uint32_t foreign = theirs.Add(THandleKind::Cursor, &cursor);
    EXPECT_NE(databaseHandle, 0u);
    EXPECT_NE(databaseHandle, cursorHandle);
    EXPECT_EQ(&mine.Get<int>(THandleKind::Cursor, cursorHandle), &cursor);

    struct Case {
        const char* Name;
        THandleKind Kind;
        uint32_t Handle;
    };
    const Case refused[] = {
        {"another kind", THandleKind::Cursor, databaseHandle},
        {"zero", THandleKind::Cursor, 0},
        {"a value never given", THandleKind::Cursor, 0xDEADBEEF},
        {"an address", THandleKind::Cursor, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&cursor))},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ErrorCodeOf([&] { mine.Resolve(c.Kind, c.Handle); }), VDB_REMOTEINVREQUEST);
    }
    // Two sessions may happen to give out the same number. It would then rightly name this
    // session's own cursor, so the check makes sense only when the numbers differ.
    if (foreign != cursorHandle) {
        EXPECT_EQ(ErrorCodeOf([&] { mine.Resolve(THandleKind::Cursor, foreign); }), VDB_REMOTEINVREQUEST);
    }

    // Freed with its owner: the handle is dead, and a new one is never the old value.
    mine.Forget(&cursor);
    EXPECT_EQ(ErrorCodeOf([&] { mine.Resolve(THandleKind::Cursor, cursorHandle); }), VDB_REMOTEINVREQUEST);
    EXPECT_NE(mine.Add(THandleKind::Cursor, &cursor), cursorHandle);
}

TEST(SessionHandles, WhatAWaitingRequestUsesCannotBeReleased) {
    TDataEngine engine;
    TSessionHandles handles(engine);
    int statement = 0;
    const uint32_t handle = handles.Add(THandleKind::Statement, &statement);
    {
        // The mark lasts as long as this object does. The inner one ends first, and the handle
        // must still count as in use because of the outer one.
        TSessionHandles::TInUse outer(handles, handle);
        {
            TSessionHandles::TInUse inner(handles, handle);
        }
        EXPECT_TRUE(handles.InUse(&statement)) << "marks nest";
        EXPECT_EQ(ErrorCodeOf([&] { handles.Remove(THandleKind::Statement, handle); }), VDB_REMOTEINVREQUEST);
        // The refused removal must leave the entry as it was, still leading to the same object.
        EXPECT_EQ(&handles.Get<int>(THandleKind::Statement, handle), &statement);
    }
    EXPECT_FALSE(handles.InUse(&statement));
    // Remove hands the pointer back and does not delete the object, which here is a local
    // variable.
    EXPECT_EQ(handles.Remove(THandleKind::Statement, handle), &statement);
    EXPECT_EQ(ErrorCodeOf([&] { handles.Remove(THandleKind::Statement, handle); }), VDB_REMOTEINVREQUEST);
    // A mark on a handle forgotten meanwhile goes quietly.
    const uint32_t again = handles.Add(THandleKind::Statement, &statement);
    {
        TSessionHandles::TInUse mark(handles, again);
        // Unlike Remove, Forget is not held back by a mark. The mark then ends on a handle that is
        // no longer there, and must neither raise an error nor bring the entry back.
        handles.Forget(&statement);
    }
    EXPECT_EQ(handles.Count(), 0u);
}

}  // namespace
}  // namespace vesora::testing

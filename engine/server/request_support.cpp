/*
 * Gives request handlers their shared steps: finding the session behind the serving thread,
 * turning handle numbers into databases and cursors, checking rights, and moving positions, lists
 * and names between request and reply. The request reader, reply writer and session are all
 * reached through the thread, so no state is kept here. Reads consume the request as they go, so
 * they must be called in the order the client wrote the fields. A refused request leaves through
 * RaiseError, and the lines after such a check count on not being reached.
 */
#include "engine/server/request_support.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/text_routines.h"
#include "engine/server/data_server.h"
#include "engine/server/server_session.h"
#include "engine/server/server_thread.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

// Every value carries its 4-byte length before its bytes.
constexpr int64_t ValueLengthSize = 4;

}  // namespace

void ProgressCallback(void* context, int32_t percent) {
    if (auto* thread = static_cast<TServerThread*>(context))
        thread->CallbackProgress(static_cast<int16_t>(percent));
}

void StepProgressCallback(void* context, const std::string& text, int32_t percent) {
    if (auto* thread = static_cast<TServerThread*>(context))
        thread->CallbackStepProgress(text, static_cast<int16_t>(percent));
}

void LogCallback(void* context, const std::string& text) {
    if (auto* thread = static_cast<TServerThread*>(context)) thread->CallbackLog(text);
}

// Both flags are passed on by reference, so what the thread puts in them goes straight back to the
// running operation; with a null context they keep the caller's values.
void DataLostCallback(void* context, TDataLossCause cause, const std::string& text, bool& continueOn,
                      bool& stopAsking) {
    if (auto* thread = static_cast<TServerThread*>(context))
        thread->CallbackDataLost(static_cast<uint8_t>(cause), text, continueOn, stopAsking);
}

// A set flag wins over Clear: with Progress and Clear both true, progress gets its routine and the
// other three handlers are emptied. The cursor receives a bare pointer to the thread, so the
// handlers must be emptied or replaced before that thread goes away.
void InstallCursorCallbacks(TServerThread& thread, TDataCursor& cursor, const TCursorCallbacks& wanted) {
    auto install = [&](bool on, auto setter, auto routine) {
        if (on)
            (cursor.*setter)(&thread, routine);
        else if (wanted.Clear)
            (cursor.*setter)(nullptr, nullptr);
    };
    install(wanted.Progress, &TDataCursor::SetProgressHandler, &ProgressCallback);
    install(wanted.StepProgress, &TDataCursor::SetStepProgressHandler, &StepProgressCallback);
    install(wanted.Log, &TDataCursor::SetLogHandler, &LogCallback);
    install(wanted.DataLost, &TDataCursor::SetDataLostHandler, &DataLostCallback);
}

TServerSession& SessionOf(TServerThread& thread) {
    TServerSession* session = thread.ServerSession();
    if (session == nullptr) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    return *session;
}

TDataSession& EngineSessionOf(TServerThread& thread) {
    return SessionOf(thread).EngineSession();
}

TSessionHandles& HandlesOf(TServerThread& thread) {
    return SessionOf(thread).Handles();
}

TDataDirectory& ReadDatabase(TServerThread& thread, uint32_t* handle) {
    const auto value = static_cast<uint32_t>(thread.Request().ReadInt32());
    // Set before the lookup, so the caller has the number even when the lookup raises.
    if (handle != nullptr) *handle = value;
    return HandlesOf(thread).Get<TDataDirectory>(THandleKind::Database, value);
}

TDataCursor& ReadCursor(TServerThread& thread, uint32_t* handle) {
    const auto value = static_cast<uint32_t>(thread.Request().ReadInt32());
    if (handle != nullptr) *handle = value;
    return HandlesOf(thread).Get<TDataCursor>(THandleKind::Cursor, value);
}

TDataCursor& ReadOpenCursor(TServerThread& thread, uint32_t* handle) {
    TDataCursor& cursor = ReadCursor(thread, handle);
    if (!cursor.IsOpen()) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    return cursor;
}

void CheckCursorRight(TServerThread& thread, TDataCursor& cursor, uint32_t right) {
    EngineSessionOf(thread).CheckRight(cursor.Directory, right);
}

void CheckTargetDatabaseRight(TServerThread& thread, const std::string& databaseName,
                              const TDataDirectory& source, uint32_t right) {
    TDataSession& session = EngineSessionOf(thread);
    // Read as the engine reads the name it copies to. The database of a
    // statement's own result carries every right: what counts is the
    // configured database it stands for.
    std::string name = vdblb::TrimTrailingBackslashes(TrimRight(databaseName));
    // Tested after the trimming, so a name of nothing but trailing backslashes also means the
    // source's database.
    if (name.empty()) name = source.DatabaseName;
    if (vdblb::IsInMemoryDatabase(name)) return;
    std::string directory;
    session.ResolveDatabaseDirectory(name, directory);
    uint32_t rights = 0;
    session.GetDatabaseRights(name, rights);
    // Rights are a bit mask: right 9 tests the bit of value 512. The test for 32 comes first
    // because shifting a 32-bit value that far is undefined; such a right is refused.
    if (right >= 32 || (rights & (uint32_t{1} << right)) == 0)
        thread.Engine().RaiseError(VDB_REMOTENOTAUTH, {.UserName = SessionOf(thread).UserName(), .DatabaseName = name});
}

void ApplyPosition(TServerThread& thread, TDataCursor& cursor) {
    std::array<uint8_t, MaxKeySize> bookmark{};
    TFieldReader& request = thread.Request();
    request.ReadBlock(bookmark.data(), cursor.GetKeySize());
    // Separate statements fix the order, BOF before EOF; as call arguments the two reads could run
    // in either order.
    const bool bof = request.ReadFlag();
    const bool eof = request.ReadFlag();
    cursor.SyncPosition(bookmark.data(), bof, eof);
}

// The order of the writes is the layout the client reads, so it cannot change on one side alone.
// The block ends with bookmark, BOF and EOF, the order in which ApplyPosition takes a position.
void WriteCursorState(TServerThread& thread, TDataCursor& cursor, bool afterAppend) {
    TFieldWriter& reply = thread.Reply();
    TDataTable& table = *cursor.Table();
    reply.WriteInt32(cursor.GetRecNo());
    reply.WriteInt32(cursor.GetPhysicalRecNo());
    reply.WriteInt32(cursor.GetRecordCount());
    reply.WriteInt32(cursor.GetRecordSlotCount());
    reply.WriteInt32(afterAppend && cursor.HasAutoInc() ? cursor.GetSession().LastAutoIncValue
                                                        : cursor.GetLastAutoIncValue());
    reply.WriteDateTime(table.GetLastUpdated());
    reply.WriteInt32(cursor.GetTableRecordCount());
    std::array<uint8_t, MaxKeySize> bookmark{};
    cursor.GetBookmark(bookmark.data());
    reply.WriteField(bookmark.data(), cursor.GetKeySize());
    reply.WriteFlag(cursor.IsBof());
    reply.WriteFlag(cursor.IsEof());
}

std::vector<uint8_t> ReadBytes(TServerThread& thread, int32_t size) {
    if (size < 0) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    // Must come before the allocation, so that a huge size costs no memory. With 20 bytes left,
    // size 16 passes because 4 go to the length, and size 17 raises.
    CheckRequestRoom(thread, 1, size);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    thread.Request().ReadBlock(bytes.data(), size);
    return bytes;
}

// The limit must itself fit in 32 bits, or the cast could change an accepted value.
int32_t CheckCount(TServerThread& thread, int64_t value, int64_t limit) {
    if (value < 0 || value > limit) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    return static_cast<int32_t>(value);
}

void CheckRequestRoom(TServerThread& thread, int64_t count, int64_t size) {
    const TFieldReader& request = thread.Request();
    const auto left = static_cast<int64_t>(request.Limit() - request.Offset());
    // Dividing what is left, instead of multiplying count by size, keeps huge values from
    // overflowing. With 100 bytes left and size 16, count 5 passes: 5 is within 100 / 4 = 25, and
    // (100 - 20) / 16 = 5. Count 6 raises, as (100 - 24) / 16 = 4. Size 0 checks the lengths alone
    // and must skip the second division.
    if (count < 0 || size < 0 || count > left / ValueLengthSize ||
        (size > 0 && count > (left - count * ValueLengthSize) / size))
        thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
}

std::vector<std::string> ReadTableList(TServerThread& thread) {
    // The longest table list a request may carry.
    constexpr int64_t MaxTableListCount = 4096;
    const int32_t count = CheckCount(thread, thread.Request().ReadInt32(), MaxTableListCount);
    // Size 0 because the names' lengths are not known yet: 3 names need at least 12 bytes, so a
    // count of 3 with 11 left raises before the reserve.
    CheckRequestRoom(thread, count, 0);
    std::vector<std::string> tables;
    tables.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        tables.push_back(thread.Request().ReadText());
    return tables;
}

void CheckClientTableName(TServerThread& thread, const std::string& name) {
    const bool plain = name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
                       name.find("..") == std::string::npos;
    if (!plain) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
}

std::string ResolveClientFile(TServerThread& thread, const TDataDirectory& database, const std::string& name) {
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    bool plain = !relative.empty() && relative.front() != '/' && relative.find(':') == std::string::npos &&
                 relative.find('\0') == std::string::npos;
    // Looks at each step between slashes. The bound is <= so that a trailing slash is seen too:
    // for "a/" the second pass starts at 2, the size, finds an empty step and refuses the name.
    // Backslashes are already slashes here, so "a\..\b" is caught as well.
    for (std::size_t start = 0; plain && start <= relative.size();) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string_view step(relative.data() + start, end - start);
        if (step.empty() || step == "." || step == "..") plain = false;
        start = end + 1;
    }
    if (!plain) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    std::string root = thread.Server().Environment().ExchangeFolder;
    if (root.empty()) {
        // A database without a folder offers no root, and root must not be empty when back() is
        // called below.
        if (database.IsInMemory() || database.Path.empty()) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
        root = database.Path;
    }
    if (root.back() != '/') root += '/';
    return root + relative;
}

}  // namespace vesora

// Raising engine errors: the context the exception carries, the pending OS and
// socket error codes, cutting, foreign exceptions, and raises from two threads.
#include <cerrno>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/core/data_engine.h"

namespace vesora {
namespace {

// Runs raising calls through Caught, which returns the engine exception by value so that a test
// can inspect it after the handler has ended. The tests follow an error from its context through
// the engine's pending codes into the exception and its message text. A call that raises nothing
// makes Caught throw a logic_error, and any other exception passes straight through, so either
// fails the test.
template <typename Raise>
EVdbEngineError Caught(Raise raise) {
    try {
        raise();
    } catch (const EVdbEngineError& e) {
        return e;
    }
    throw std::logic_error("no engine error raised");
}

// Walks from lead byte to lead byte, taking each character's length from its lead and requiring
// continuation bytes after it. It looks only at this structure, which is enough to detect a cut: a
// lone 0xC3 announces two bytes where one is left.
bool IsWholeUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

TEST(RaiseError, KeyViolationNamesIndexThenTable) {
    TDataEngine engine;
    // The designated initialisers follow the order of the context's members, as C++ requires; the
    // message names the index first all the same. Members left out stay empty, as the field name
    // shows.
    const auto error = Caught([&] { engine.RaiseError(VDB_KEYVIOL, {.TableName = "Clients", .IndexName = "ByName"}); });
    EXPECT_EQ(error.ErrorCode, 9729);
    EXPECT_EQ(error.Message,
              "Vdb Engine Error # 9729 Duplicate key found in the index 'ByName' of the table 'Clients'");
    EXPECT_EQ(error.ErrorTableName, "Clients");
    EXPECT_EQ(error.ErrorIndexName, "ByName");
    EXPECT_EQ(error.ErrorFieldName, "");
    EXPECT_STREQ(error.what(), error.Message.c_str());
}

TEST(RaiseError, TheExceptionKeepsItsOwnCopyOfTheContext) {
    TDataEngine engine;
    const auto first = Caught([&] {
        engine.RaiseError(VDB_INVALIDFILTER, {.TableName = "T1", .Message = "bad", .Line = 3, .Column = 14});
    });
    // The second raise happens while the first exception is still held. If the exception pointed
    // into shared engine state, the checks on first below would see T2. The second must not
    // inherit the message or line of the first either.
    const auto second = Caught([&] { engine.RaiseError(VDB_LOCKED, {.TableName = "T2"}); });
    EXPECT_EQ(first.ErrorTableName, "T1");
    EXPECT_EQ(first.ErrorMessage, "bad");
    EXPECT_EQ(first.ErrorLine, 3);
    EXPECT_EQ(first.ErrorColumn, 14);
    EXPECT_EQ(first.Message, "Vdb Engine Error # 10051 Filter error for the table 'T1' - bad at line 3, column 14");
    EXPECT_EQ(second.ErrorMessage, "");
    EXPECT_EQ(second.ErrorLine, 0);
}

TEST(RaiseError, PendingOSAndSocketErrorsGoWithTheNextRaiseOnly) {
    TDataEngine engine;
    errno = ENOENT;
    // SetLastOSError reads errno, returns the matching engine code and keeps the raw number
    // pending, so it must be called before anything else can change errno.
    EXPECT_EQ(engine.SetLastOSError(), VDB_OSENOENT);
    engine.SetLastSocketError(104);
    const auto first = Caught([&] { engine.RaiseError(VDB_OSENOENT, {.TableName = "x.dat"}); });
    EXPECT_EQ(first.OSErrorCode, ENOENT);
    EXPECT_EQ(first.SocketErrorCode, 104);
    // The raise moves both pending codes into the exception and clears them; otherwise the later,
    // unrelated read error would report a stale cause.
    EXPECT_EQ(engine.PendingOSErrorCode(), 0);
    EXPECT_EQ(engine.PendingSocketErrorCode(), 0);
    const auto next = Caught([&] { engine.RaiseError(VDB_READERR, {.TableName = "x.dat"}); });
    EXPECT_EQ(next.OSErrorCode, 0);
    EXPECT_EQ(next.SocketErrorCode, 0);

    errno = 1234;
    // 1234 has no engine code of its own, so the raw number has to reach the user through the
    // message text.
    engine.SetLastOSError();
    EXPECT_EQ(Caught([&] { engine.RaiseError(VDB_OSUNKNOWN, {.TableName = "y.dat"}); }).Message,
              "Vdb Engine Error # 11047 An unknown operating system error 1234 occurred with the table or "
              "backup file 'y.dat'");
}

TEST(RaiseError, LongContextAndMessagesAreCutOnCharacterBoundaries) {
    TDataEngine engine;
    const std::string ascii(300, 'x');
    auto error = Caught([&] { engine.RaiseError(VDB_KEYVIOL, {.TableName = ascii, .IndexName = ascii}); });
    // Two limits apply in turn: each name is cut to 255 bytes, then the catalogue text to 254, not
    // counting the prefix with the error number.
    EXPECT_EQ(error.ErrorTableName, std::string(255, 'x'));
    const std::string prefix = "Vdb Engine Error # 9729 ";
    ASSERT_TRUE(error.Message.starts_with(prefix));
    const std::string catalogueText = error.Message.substr(prefix.size());
    EXPECT_EQ(catalogueText.size(), 254u);
    // The text before the name takes 34 bytes, so 220 of the x's remain and the closing quote and
    // table name are lost.
    EXPECT_EQ(catalogueText, ("Duplicate key found in the index '" + std::string(255, 'x')).substr(0, 254));

    std::string accented;
    // 200 two-byte characters make 400 bytes. The 255-byte limit falls inside the 128th character,
    // so the cut steps back to 254.
    for (int i = 0; i < 200; ++i) accented += "\xC3\xA9";  // é
    error = Caught([&] { engine.RaiseError(VDB_LOCKED, {.TableName = accented}); });
    EXPECT_EQ(error.ErrorTableName.size(), 254u);  // 127 whole characters
    EXPECT_TRUE(IsWholeUtf8(error.ErrorTableName));
    EXPECT_TRUE(IsWholeUtf8(error.Message));
    // Only an upper bound is checked, because a cut at a character boundary may leave the text
    // shorter than the limit.
    EXPECT_LE(error.Message.size(), prefix.size() + 254);
}

TEST(RaiseError, TheProcessEngineRaisesForTheLow16BitsOfACode) {
    // No engine object is passed, so the error comes from the engine shared by the process. The
    // added 0x10000 lies above the low 16 bits and must vanish from the reported code.
    const auto error = Caught([] { vdbtb::RaiseEngineError(0x10000u + VDB_RECLOCKFAILED); });
    EXPECT_EQ(error.ErrorCode, VDB_RECLOCKFAILED);
    EXPECT_TRUE(error.Message.starts_with("Vdb Engine Error # 10258 Cannot lock record in the table"));
}

TEST(RaiseError, EngineErrorsAreDatabaseErrors) {
    TDataEngine engine;
    try {
        engine.RaiseError(VDB_TABLEFULL, {.TableName = "t"});
    } catch (const EDatabaseError& e) {
        // Code that knows only the database base class can still recover the engine code from the
        // exception.
        EXPECT_EQ(TDataEngine::GetExceptionCode(e), VDB_TABLEFULL);
        return;
    }
    // Reached only when nothing was raised; the handler returns before it.
    FAIL();
}

TEST(GetExceptionCode, ForeignExceptionsCountAsUnknownOSErrors) {
    EXPECT_EQ(TDataEngine::GetExceptionCode(std::runtime_error("x")), VDB_OSUNKNOWN);
    EXPECT_EQ(TDataEngine::GetExceptionCode(Exception("x")), VDB_OSUNKNOWN);
    // An exception that is not an object of any exception class, and even an empty pointer, still
    // yield a code, so a catch-all handler can pass on whatever it has.
    EXPECT_EQ(TDataEngine::GetExceptionCode(std::make_exception_ptr(42)), VDB_OSUNKNOWN);
    EXPECT_EQ(TDataEngine::GetExceptionCode(std::exception_ptr()), VDB_OSUNKNOWN);
    TDataEngine engine;
    try {
        // The context is optional; the code alone is enough to raise.
        engine.RaiseError(VDB_KEYVIOL);
    } catch (...) {
        EXPECT_EQ(TDataEngine::GetExceptionCode(std::current_exception()), VDB_KEYVIOL);
    }
}

TEST(RaiseError, TwoThreadsRaisingAtOnceGetConsistentExceptions) {
    TDataEngine engine;
    // Both threads raise through the same engine with different table names, so context or text
    // leaking from one raise into another would show up as a mismatch.
    auto raiseMany = [&engine](const std::string& table, int& mismatches) {
        for (int i = 0; i < 500; ++i) {
            try {
                engine.RaiseError(VDB_LOCKED, {.TableName = table});
            } catch (const EVdbEngineError& e) {
                if (e.ErrorTableName != table ||
                    e.Message != "Vdb Engine Error # 10241 Cannot lock the table '" + table + "'")
                    ++mismatches;
            }
        }
    };
    int mismatchesA = 0, mismatchesB = 0;
    // Each thread counts into its own integer, passed with std::ref because std::thread copies its
    // arguments. The counts are read only after both joins, so they need no lock.
    std::thread a(raiseMany, "Alpha", std::ref(mismatchesA));
    std::thread b(raiseMany, "Beta", std::ref(mismatchesB));
    a.join();
    b.join();
    EXPECT_EQ(mismatchesA, 0);
    EXPECT_EQ(mismatchesB, 0);
}

}  // namespace
}  // namespace vesora

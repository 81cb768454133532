// The replaceable behaviours of the engine. A hook is a routine plus an opaque
// context value that is handed back to the routine as its first argument; an
// empty routine means the engine's default (its own cipher, zlib, word
// splitting) or nothing at all. The component layer installs its adapters here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace vesora {

class TDataSession;
class TDataCursor;
class TDataDirectory;

template <typename Routine>
struct THook {
    void* Context = nullptr;
    Routine* Proc = nullptr;

    bool Installed() const { return Proc != nullptr; }
    // An empty routine removes the hook, context included.
    void Set(void* context, Routine* proc) {
        Proc = proc;
        Context = proc != nullptr ? context : nullptr;
    }
};

// Ciphering. The init routine returns a cipher context allocated with
// std::malloc (released with std::free) and reports its size; the block
// routines work on one 8-byte block in place.
using TCryptoInitRoutine = void*(void* context, const uint8_t* key, int32_t keyLength, int32_t& contextSize);
using TCryptoBlockRoutine = void(void* context, void* cipherContext, uint8_t* block);
using TCryptoResetRoutine = void(void* context, void* cipherContext);

// Compression of whole buffers; the output is the routine's result. The
// decompress routine is told the most bytes its caller accepts: it should
// fail rather than produce more (the engine refuses a longer result anyway).
using TCompressRoutine = std::vector<uint8_t>(void* context, const uint8_t* input, std::size_t length,
                                              uint8_t level);
using TDecompressRoutine = std::vector<uint8_t>(void* context, const uint8_t* input, std::size_t length,
                                                std::size_t maxOutput);

// Full-text indexing: the text filter may replace a field's text before it is
// split; the token filter decides whether a word is indexed or searched.
using TTextIndexFilterRoutine = void(void* context, const std::string& tableName, const std::string& fieldName,
                                     std::string& text);
using TTextIndexTokenFilterRoutine = void(void* context, const std::string& tableName,
                                          const std::string& fieldName, const std::string& word, bool& include);

// One declared custom function.
inline constexpr std::size_t MaxCustomFunctions = 1023;
inline constexpr std::size_t MaxCustomFunctionParams = 64;
inline constexpr std::size_t MaxCustomFunctionName = 128;

struct TCustomFunctionParam {
    uint8_t DataType = 0;
    uint8_t SubType = 0;
};

struct TCustomFunctionEntry {
    std::string Name;  // compared without regard to letter case
    uint8_t ResultType = 0;
    uint8_t ResultSubType = 0;
    uint8_t ParamCount = 0;
    std::array<TCustomFunctionParam, MaxCustomFunctionParams> Params{};
};

// Evaluates a custom function. The arguments are one record of recordSize
// bytes described by paramCount field descriptors (each names the offset of
// its argument's NULL byte in the record). The result stays empty when the
// function gives no value; otherwise it holds a value of the requested engine
// data type.
using TCustomFunctionRoutine = void(void* context, const std::string& functionName, uint8_t paramCount,
                                    const uint8_t* recordBuffer, std::size_t recordSize,
                                    const uint8_t* const* descriptors, int32_t maxDescriptors, uint8_t resultType,
                                    std::optional<std::vector<uint8_t>>& result);
// Fills the function table with at most `capacity` entries.
using TFunctionListRoutine = void(void* context, std::vector<TCustomFunctionEntry>& entries, std::size_t capacity);

// Triggers around record operations (kinds 0..5: before/after insert, update,
// delete) and error triggers (kinds 0 insert, 1 update, 3 delete). The error
// trigger may set the action: 0 fail, 1 abort silently, 2 retry. The record
// is the image the operation writes (a before-trigger may change it before it
// is stored); oldRecord is the image before the change, in which the hook
// may open the BLOBs for reading (the cursor releases them after the
// operation). recordNo is the physical record number, -1 while the record
// does not exist yet.
using TTriggerRoutine = void(void* context, uint8_t kind, TDataSession& session, uint8_t* oldRecord,
                             uint8_t* newRecord, int32_t recordNo, TDataCursor& cursor,
                             TDataDirectory& directory);
using TErrorTriggerRoutine = void(void* context, uint8_t kind, TDataSession& session, uint8_t& action,
                                  std::exception_ptr error, uint8_t* record, int32_t recordNo,
                                  TDataCursor& cursor, TDataDirectory& directory);

// The database server's notifications. User data is the value the connect
// routine returned for a connection.
inline constexpr std::size_t ServerLogRecordSize = 416;
using TServerLogRecord = std::array<uint8_t, ServerLogRecordSize>;

// Parameters of a server procedure as the server's request carries them.
struct TServerProcedureData {
    std::vector<uint8_t> Descriptors;
    std::vector<uint8_t> Values;
    std::vector<uint8_t> BlobData;
};

using TServerNotifyRoutine = void(void* context);
using TServerLogEventRoutine = void(void* context, TServerLogRecord record);
using TServerLogCountRoutine = int32_t(void* context);
using TServerLogRecordRoutine = void(void* context, int32_t number, TServerLogRecord& record);
using TServerConnectRoutine = void*(void* context, bool encrypted, const std::string& address);
using TServerReconnectRoutine = void(void* context, bool encrypted, const std::string& address, void* userData);
using TServerLoginRoutine = void(void* context, const std::string& userName, void* userData);
using TServerLogoutRoutine = void(void* context, void*& userData);
using TServerDisconnectRoutine = void(void* context, void* userData, const std::string& lastAddress);
using TServerScheduledEventRoutine = void(void* context, const std::string& eventName, bool& completed);
using TServerProcedureRoutine = void(void* context, TDataSession& session, const std::string& procedureName,
                                     const TServerProcedureData& input, TServerProcedureData& output);

// Fault injection into the replacement of a table's files by rebuilt ones:
// called before each file step (a rename or a deletion) with its ordinal,
// counted from 1 within one replacement, and the file's name. A routine that
// raises makes that step fail as a refused system call would. Only tests
// install it.
using TFileStepRoutine = void(void* context, int32_t step, const std::string& fileName);

// The 24 hooks of the engine object and the fault hook of file replacement,
// all empty after construction.
struct TEngineHooks {
    THook<TCryptoInitRoutine> CryptoInit;
    THook<TCryptoBlockRoutine> EncryptBlock;
    THook<TCryptoBlockRoutine> DecryptBlock;
    THook<TCryptoResetRoutine> CryptoReset;
    THook<TCompressRoutine> Compress;
    THook<TDecompressRoutine> Decompress;
    THook<TTextIndexFilterRoutine> TextIndexFilter;
    THook<TTextIndexTokenFilterRoutine> TextIndexTokenFilter;
    THook<TCustomFunctionRoutine> CustomFunction;
    THook<TFunctionListRoutine> FunctionList;
    THook<TTriggerRoutine> Trigger;
    THook<TErrorTriggerRoutine> ErrorTrigger;
    THook<TServerNotifyRoutine> ServerStart;
    THook<TServerNotifyRoutine> ServerStop;
    THook<TServerLogEventRoutine> ServerLogEvent;
    THook<TServerLogCountRoutine> ServerLogCount;
    THook<TServerLogRecordRoutine> ServerLogRecord;
    THook<TServerConnectRoutine> ServerConnect;
    THook<TServerReconnectRoutine> ServerReconnect;
    THook<TServerLoginRoutine> ServerLogin;
    THook<TServerLogoutRoutine> ServerLogout;
    THook<TServerDisconnectRoutine> ServerDisconnect;
    THook<TServerScheduledEventRoutine> ServerScheduledEvent;
    THook<TServerProcedureRoutine> ServerProcedure;
    THook<TFileStepRoutine> ReplaceFileStep;
};

}  // namespace vesora

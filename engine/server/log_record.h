// The server log entry. Every entry the server writes is packed into the
// 416-byte record below, handed to the engine's log hook, and sent whole to
// administrators, so the layout is a wire format and never changes. Integers
// are little-endian; a text of capacity n is a length byte and n bytes.
//
//   offset width field
//        0     8 date-time of the entry (days since 30 December 1899)
//        8     1 kind (TLogKind)
//        9     1 category (TLogCategory)
//       10   256 text, capacity 255
//      266     8 server version x 10,000 (always 42600)
//      274     8 client version x 10,000 (0 where no client is involved)
//      282    61 remote address, capacity 60
//      343     1 encrypted flag of the connection
//      344    31 user name, capacity 30
//      375     2 request code being served (0 outside a request)
//      377    31 request name, capacity 30
//      408     4 thread id of the connection thread (0 where none)
//      412     4 session handle (0 where none)
//
// Texts longer than their capacity are cut on a character boundary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/engine_hooks.h"
#include "platform/os/date_time.h"

namespace vesora {

using TLogRecord = TServerLogRecord;

enum class TLogKind : uint8_t { Information = 0, Warning = 1, Error = 2 };

// What an entry is about.
enum TLogCategory : uint8_t {
    lcRequestFailure = 0,
    lcListenerStart = 1,
    lcListenerStop = 2,
    lcConnectionAccepted = 3,
    lcReconnectionAccepted = 4,
    lcConnectionClosed = 5,
    lcLogin = 6,
    lcLogout = 7,
    lcDeadSession = 8,
    lcReconnectionUnknown = 9,
    lcAddressBlocked = 10,
    lcConnectionRefused = 11,
    lcLoginRefused = 12,
    lcLoginsDenied = 13,
    lcConfiguration = 14,
    lcScheduledEvent = 15,
};

// The version this server reports, x 10,000.
inline constexpr int64_t ServerVersion = 42600;

inline constexpr std::size_t LogTextCapacity = 255;
inline constexpr std::size_t LogAddressCapacity = 60;
inline constexpr std::size_t LogUserNameCapacity = 30;
inline constexpr std::size_t LogRequestNameCapacity = 30;

// One entry with its fields unpacked. The request name is not kept: packing
// looks it up from the request code.
struct TLogEntry {
    TDateTime Time = 0;
    TLogKind Kind = TLogKind::Information;
    uint8_t Category = 0;
    std::string Text;
    int64_t ServerVersion = vesora::ServerVersion;
    int64_t ClientVersion = 0;
    std::string RemoteAddress;
    bool Encrypted = false;
    std::string UserName;
    uint16_t RequestCode = 0;
    uint32_t ThreadId = 0;
    uint32_t SessionHandle = 0;
};

TLogRecord PackLogRecord(const TLogEntry& entry);
// The entry of a record; the request name comes back in requestName when given.
TLogEntry UnpackLogRecord(const TLogRecord& record, std::string* requestName = nullptr);

// One line of text for an entry, as the server program writes it:
//   2024-03-01 14:02:07 error [14] text (user alice, 10.0.0.7, request REQUEST_LOGIN, session 0x1a2b3c4d)
// with the parenthesis left out when the entry names none of them.
std::string FormatLogLine(const TLogEntry& entry);

// A text about a statement, fit for the log: the quoted text after ENCRYPTED
// WITH or PASSWORD (any case) becomes '****', also when the text was cut
// inside the quotes.
std::string MaskStatementSecrets(std::string_view text);

}  // namespace vesora

// The trace record of a remote session: one per wire event (connect,
// reconnect, disconnect, request sent, reply received), handed to the
// session's trace handler while tracing is on. Its 1,567 bytes keep the
// packed layout that tracing tools read; texts are short texts (a length
// byte and up to 255 bytes, never a character cut in two).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesora {

enum TTraceKind : uint8_t {
    tkConnect = 0,
    tkReconnect = 1,
    tkDisconnect = 2,
    tkRequestSent = 3,
    tkReplyReceived = 4,
};

#pragma pack(push, 1)
struct TTraceText {
    uint8_t Length = 0;
    char Chars[255] = {};

    void Set(std::string_view text);
    std::string Get() const { return std::string(Chars, Length); }
};

struct TTraceRecord {
    double TraceDateTime = 0;  // local date and time of the event, days since 30 December 1899
    uint8_t TraceKind = 0;
    uint32_t TraceMilliseconds = 0;  // duration of the step
    uint8_t TraceEncrypted = 0;
    uint8_t TraceCompression = 0;
    TTraceText TraceHost;
    TTraceText TraceAddress;
    int32_t TracePort = 0;
    TTraceText TraceService;
    TTraceText TraceUser;
    uint16_t TraceRequestCode = 0;       // request sent only
    TTraceText TraceRequestName;         // request sent only
    int32_t TraceRequestSize = 0;        // request sent only: the frame's total length
    uint16_t TraceReplyStatus = 0;       // reply received only
    TTraceText TraceReplyStatusName;     // reply received only
    int32_t TraceReplySize = 0;          // reply received only: the frame's total length
};
#pragma pack(pop)

static_assert(sizeof(TTraceText) == 256);
static_assert(sizeof(TTraceRecord) == 1567);

}  // namespace vesora

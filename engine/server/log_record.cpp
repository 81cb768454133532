/*
 * Turns a log entry into its fixed-size record and back, writes one as a line of text, and hides
 * quoted passwords in statement text. Packing and unpacking share one set of offsets and mirror
 * each other field by field, so a change to one must be made in the other. The text line is built
 * from the entry, not the record, and looks the request name up afresh from its code. Masking
 * stands apart: nothing here calls it, so a caller has to mask a text before putting it into an
 * entry.
 */
#include "engine/server/log_record.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/data_engine.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// The fields lie back to back without padding, and a text takes one byte more than its capacity:
// 10 + 1 + 255 = 266. That leaves some numbers off their natural alignment, 266 not being a
// multiple of 8, so they are copied bytewise and not read through a typed pointer.
constexpr std::size_t OffTime = 0;
constexpr std::size_t OffKind = 8;
constexpr std::size_t OffCategory = 9;
constexpr std::size_t OffText = 10;
constexpr std::size_t OffServerVersion = 266;
constexpr std::size_t OffClientVersion = 274;
constexpr std::size_t OffAddress = 282;
constexpr std::size_t OffEncrypted = 343;
constexpr std::size_t OffUserName = 344;
constexpr std::size_t OffRequestCode = 375;
constexpr std::size_t OffRequestName = 377;
constexpr std::size_t OffThreadId = 408;
constexpr std::size_t OffSessionHandle = 412;
// Checks only where the last field ends, 412 + 4 = 416. Two overlapping fields further up would
// still compile.
static_assert(OffSessionHandle + 4 == ServerLogRecordSize);

// The number of bytes written comes from the type of the value, so the types in TLogEntry are part
// of the layout: widening RequestCode to 32 bits would write over the length byte of the request
// name at 377.
template <typename T>
void Put(TLogRecord& record, std::size_t offset, T value) {
    // Little-endian on every platform this builds for.
    std::memcpy(record.data() + offset, &value, sizeof value);
}

// The type cannot be deduced here and must be the one the field was packed with.
template <typename T>
T Get(const TLogRecord& record, std::size_t offset) {
    T value;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

// The length goes into a single byte, so capacity must not exceed 255. Bytes after the text are
// left as they are; they are zero because PackLogRecord starts from a zeroed record.
void PutText(TLogRecord& record, std::size_t offset, std::size_t capacity, std::string_view text) {
    const std::string cut = CutUtf8(text, capacity);
    record[offset] = static_cast<uint8_t>(cut.size());
    std::memcpy(record.data() + offset + 1, cut.data(), cut.size());
}

std::string GetText(const TLogRecord& record, std::size_t offset, std::size_t capacity) {
    // The length byte comes from the record and may be larger than the field. Capping it keeps the
    // read inside: a length of 200 in the user name yields 30 bytes, not the fields behind it.
    const std::size_t length = std::min<std::size_t>(record[offset], capacity);
    return std::string(reinterpret_cast<const char*>(record.data() + offset + 1), length);
}

const char* KindName(TLogKind kind) {
    switch (kind) {
        case TLogKind::Information:
            return "info";
        case TLogKind::Warning:
            return "warning";
        case TLogKind::Error:
            return "error";
    }
    // Reached by kinds outside the enumeration, since UnpackLogRecord casts the byte without
    // checking it.
    return "unknown";
}

}  // namespace

TLogRecord PackLogRecord(const TLogEntry& entry) {
    TLogRecord record{};
    Put(record, OffTime, entry.Time);
    record[OffKind] = static_cast<uint8_t>(entry.Kind);
    record[OffCategory] = entry.Category;
    PutText(record, OffText, LogTextCapacity, entry.Text);
    Put(record, OffServerVersion, entry.ServerVersion);
    Put(record, OffClientVersion, entry.ClientVersion);
    PutText(record, OffAddress, LogAddressCapacity, entry.RemoteAddress);
    record[OffEncrypted] = entry.Encrypted ? 1 : 0;
    PutText(record, OffUserName, LogUserNameCapacity, entry.UserName);
    Put(record, OffRequestCode, entry.RequestCode);
    // Code 0 stands for no request, so the name is left empty without a lookup.
    PutText(record, OffRequestName, LogRequestNameCapacity,
            entry.RequestCode != 0 ? TDataEngine::GetRequestName(entry.RequestCode) : std::string());
    Put(record, OffThreadId, entry.ThreadId);
    Put(record, OffSessionHandle, entry.SessionHandle);
    return record;
}

// The stored request name has no field in the entry, so it is handed out separately and a null
// requestName skips it. Packing the entry again looks the name up anew and may not reproduce the
// stored one.
TLogEntry UnpackLogRecord(const TLogRecord& record, std::string* requestName) {
    TLogEntry entry;
    entry.Time = Get<double>(record, OffTime);
    entry.Kind = static_cast<TLogKind>(record[OffKind]);
    entry.Category = record[OffCategory];
    entry.Text = GetText(record, OffText, LogTextCapacity);
    entry.ServerVersion = Get<int64_t>(record, OffServerVersion);
    entry.ClientVersion = Get<int64_t>(record, OffClientVersion);
    entry.RemoteAddress = GetText(record, OffAddress, LogAddressCapacity);
    entry.Encrypted = record[OffEncrypted] != 0;
    entry.UserName = GetText(record, OffUserName, LogUserNameCapacity);
    entry.RequestCode = Get<uint16_t>(record, OffRequestCode);
    if (requestName) *requestName = GetText(record, OffRequestName, LogRequestNameCapacity);
    entry.ThreadId = Get<uint32_t>(record, OffThreadId);
    entry.SessionHandle = Get<uint32_t>(record, OffSessionHandle);
    return entry;
}

std::string FormatLogLine(const TLogEntry& entry) {
    std::string line;
    char stamp[32] = "(no date)";
    TDateTime when = entry.Time;
    // Keeps the year within the four digits of the stamp: day 2958466 would be 1 January 10000.
    // Times outside the range, infinities and NaN are never decoded and leave "(no date)" in
    // place.
    if (std::isfinite(when) && when > -693594 && when < 2958466) {
        int year, month, day, hour, minute, second, msec;
        DecodeDate(when, year, month, day);
        DecodeTime(when, hour, minute, second, msec);
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                      second);
    }
    line += stamp;
    line += ' ';
    line += KindName(entry.Kind);
    line += " [" + std::to_string(entry.Category) + "] ";
    line += entry.Text;
    std::string details;
    // The first item opens the parenthesis and later ones follow a comma. The closing one is added
    // below only if there was an item, so an entry without details gets no empty pair.
    auto add = [&details](const std::string& item) {
        details += details.empty() ? " (" : ", ";
        details += item;
    };
    if (!entry.UserName.empty()) add("user " + entry.UserName);
    if (!entry.RemoteAddress.empty()) add(entry.RemoteAddress);
    if (entry.RequestCode != 0) {
        const std::string name = TDataEngine::GetRequestName(entry.RequestCode);
        // A code without a known name is shown as its number, so the request can still be
        // identified.
        add("request " + (name.empty() ? std::to_string(entry.RequestCode) : name));
    }
    if (entry.SessionHandle != 0) {
        char handle[16];
        std::snprintf(handle, sizeof handle, "0x%08x", entry.SessionHandle);
        add(std::string("session ") + handle);
    }
    if (!details.empty()) details += ')';
    line += details;
    // One entry, one line: a message that spans lines is joined.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return line;
}

namespace {

// Bytes from 0x80 up belong to UTF-8 characters beyond ASCII and count as letters, so a keyword
// touching an accented letter is not taken as standing alone. The cast matters because isalnum is
// undefined for negative values.
bool IsWordByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// The word at `at` when it is `word` (any case) standing alone; the position
// after it, else npos.
std::size_t MatchWord(std::string_view text, std::size_t at, std::string_view word) {
    if (at > 0 && IsWordByte(text[at - 1])) return std::string_view::npos;
    // `at` must not be past the end, or this unsigned subtraction wraps. Only the text is put in
    // upper case below, so `word` has to be given in capitals.
    if (text.size() - at < word.size()) return std::string_view::npos;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[at + i])) != word[i]) return std::string_view::npos;
    const std::size_t end = at + word.size();
    // PASSWORD= matches, PASSWORDS does not.
    return end < text.size() && IsWordByte(text[end]) ? std::string_view::npos : end;
}

// Returns text.size() when only spaces are left, so callers test the bound before reading.
std::size_t SkipSpaces(std::string_view text, std::size_t at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

// Where the secret's quote opens after the keyword ending at `at`, or npos.
std::size_t SecretQuote(std::string_view text, std::size_t at, bool encrypted) {
    at = SkipSpaces(text, at);
    // WITH is required after ENCRYPTED, while the equals sign after PASSWORD is optional.
    if (encrypted) {
        at = MatchWord(text, at, "WITH");
        if (at == std::string_view::npos) return at;
        at = SkipSpaces(text, at);
    } else if (at < text.size() && text[at] == '=') {
        at = SkipSpaces(text, at + 1);
    }
    return at < text.size() && (text[at] == '\'' || text[at] == '"') ? at : std::string_view::npos;
}

}  // namespace

std::string MaskStatementSecrets(std::string_view text) {
    std::string masked;
    // The first input byte not yet written out. Text between secrets is copied in one piece when
    // the next secret is found, or at the end.
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::size_t end = MatchWord(text, at, "ENCRYPTED");
        const bool encrypted = end != std::string_view::npos;
        if (!encrypted) end = MatchWord(text, at, "PASSWORD");
        if (end == std::string_view::npos) continue;
        const std::size_t open = SecretQuote(text, end, encrypted);
        // Only one byte is skipped after a failed match, so in ENCRYPTED PASSWORD 'x' the second
        // keyword is still found.
        if (open == std::string_view::npos) continue;
        // A doubled quote stands for one inside the text.
        const char quote = text[open];
        // In 'it''s' the quotes at 3 and 4 are a pair and are stepped over together; the one at 6
        // closes. If the text was cut inside the quotes, close stops at text.size() and everything
        // to the end is masked.
        std::size_t close = open + 1;
        while (close < text.size()) {
            if (text[close] == quote && (close + 1 >= text.size() || text[close + 1] != quote)) break;
            close += text[close] == quote ? 2 : 1;
        }
        masked.append(text.substr(copied, open - copied));
        masked += quote;
        masked += "****";
        masked += quote;
        // With no closing quote, close + 1 lies past the end, hence the cap. Setting `at` to the
        // last masked byte lets the loop go on right after it, so keywords inside a secret are not
        // looked for.
        copied = std::min(close + 1, text.size());
        at = copied - 1;
    }
    masked.append(text.substr(std::min(copied, text.size())));
    return masked;
}

}  // namespace vesora

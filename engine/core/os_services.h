// The engine's layer over the operating system: process and machine facts,
// tick counts and the clock, locale identifier arithmetic, new GUIDs, growing
// heap buffers, and the translation of system errors into engine error codes.
// Locks and events are platform/os's TCriticalSection and TEvent; the file
// primitives are in file_primitives.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/engine_errors.h"

namespace vesora::vdblb {

// --- Locale identifiers ------------------------------------------------------
// A locale id holds a sort id in bits 16..31 and a language id in bits 0..15;
// a language id holds a sub-language in bits 10..15 and a primary language in
// bits 0..9.
uint32_t MakeLocaleId(uint16_t languageId, uint16_t sortId);
uint16_t MakeLangId(uint8_t primaryLanguage, uint8_t subLanguage);
uint16_t PrimaryLangId(uint16_t languageId);
uint16_t SubLangId(uint16_t languageId);

// --- Process and machine -------------------------------------------------------
// The process's current directory. A path is never cut: a longer one than the
// engine's names allow is the caller's error to report.
std::string GetCurrentDir();
// The directory for temporary files ($TMPDIR when it names a directory, else
// /tmp), ending with a path delimiter.
std::string GetTempDir();
// The computer's network name, at most 15 bytes.
std::string GetMachineName();
uint32_t GetProcessId();
uint32_t GetThreadId();

// The system's version major.minor as a currency value (value x 10000), built
// from the text "major.minor" of the kernel release.
int64_t GetOSVersion();
// The platform id. Only OSPlatformWin32NT together with version 4.0 changes
// the engine's behaviour, and this system never reports it.
inline constexpr int32_t OSPlatformWin32NT = 2;
inline constexpr int32_t OSPlatformPosix = 0x100;
int32_t GetOSPlatform();

// Milliseconds since the system started, 32 bits, wrapping.
uint32_t GetTickCount();
// Milliseconds from start to now across one wrap of the counter.
inline uint32_t ElapsedTicks(uint32_t start, uint32_t now) { return now - start; }

// The current UTC date and time as days since 30 December 1899, with the time
// of day as the fraction.
double GetUtcNow();

// A new random GUID (version 4).
struct TGuid {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
};
TGuid NewGuid();

// --- System errors ----------------------------------------------------------------
// The calling thread's last system error (errno).
int GetLastOSError();
// The engine code for a system error: VDB_OSENOENT missing file or path, VDB_OSEMFILE too
// many open files, VDB_OSEACCES access denied or sharing refused, VDB_OSEBADF bad handle,
// VDB_OSENOMEM out of memory, VDB_OSENODEV no such device, VDB_OSENOTSAM not the same device, VDB_OSUNKNOWN
// anything else.
TErrorCode OSErrorToEngineError(int osError);
inline TErrorCode OSErrorToEngineError() { return OSErrorToEngineError(GetLastOSError()); }

// --- Heap buffers ---------------------------------------------------------------------
// Grows the buffer to newSize with the added bytes zeroed; shrinks it only
// when shrink is set; a size of 0 or less empties it.
void ResizeBuffer(int64_t newSize, std::vector<uint8_t>& buffer, bool shrink);
// The value itself when it is a multiple of step, else the next multiple above.
int64_t RoundUpToMultiple(int64_t value, int64_t step);

}  // namespace vesora::vdblb

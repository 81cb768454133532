// The data pack: every table file of the data directory compressed and
// partly enciphered into one file ("<program title>.pak") when the program
// ends, and read back into table files at the next start.
//
// Byte layout (integers 32-bit signed, little-endian), which stored packs
// rely on and which must never change:
//   0    392  header: 392 "*" enciphered with the cache key, overwritten by
//             R (byte 38, 2..255), L (byte 39) and the L-byte password token
//             at R + 38
//   392  4    N, the number of files packed
//   396  ...  N entries: K, the name enciphered under the token (K bytes),
//             S, and when S > 0 chunks (C > 0 and C bytes of coder output for
//             at most 256,000 bytes of the file, the first 777 enciphered when
//             C > 777) closed by a C of 0.
//
// Why the order of steps keeps the tables whole through a crash: a pack is
// written under a temporary name, flushed, read back entry by entry and only
// then renamed to the pack's name; the plain files are erased only after
// that. An unpack reads and checks the whole pack while writing each file
// under a hidden temporary name; only when every entry came whole are they
// renamed over the table files, and only then is the pack erased. A pack that
// fails any check writes nothing and stays where it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/message_boxes.h"
#include "foundation/options/program_start.h"
#include "platform/os/exceptions.h"

namespace vesora::PackDatos {

constexpr std::size_t kHeaderSize = 392;
constexpr std::size_t kOffsetPlace = 38;
constexpr std::size_t kTokenLengthPlace = 39;
constexpr std::size_t kFirstEntry = kHeaderSize + 4;
constexpr std::size_t kPieceSize = 256000;
constexpr std::size_t kMaxChunk = 512000;
constexpr std::size_t kEncipheredHead = 777;
constexpr std::size_t kMaxNameLength = 255;
constexpr int kMinOffset = 2;
constexpr int kMaxOffset = 255;

// A pack that cannot be read back: a length out of bounds, a name that is not
// a table file's, a chunk that does not decode, another password's token.
class EDataPack : public Exception {
public:
    using Exception::Exception;
};

// True for a name packed, counted and erased: longer than 2 characters,
// beginning with "BD" in any case, not the pack itself.
bool IsTableFileName(std::string_view name, std::string_view packName);
// The plain table files of folder (regular files only), in name order.
std::vector<std::string> ListTableFiles(const std::string& folder, std::string_view packName);

// The progress window of a pack or an unpack.
class TPackProgress {
public:
    virtual ~TPackProgress() = default;
    virtual void Begin(const std::string& caption, const std::string& text) = 0;
    virtual void SetMaximum(int maximum) = 0;
    virtual void Step() = 0;
    virtual void Finish() = 0;
    virtual void End() = 0;
};

// Writes the pack of folder's table files to packPath under token (the
// password token, 2 to 16 bytes) with the header filler under cacheKey and
// the token at offset + 38. Raises EDataPack or the file's error; packPath
// is then absent or as it was.
void WritePack(const std::string& folder, const std::string& packPath, const std::string& token,
               const std::string& cacheKey, int offset, TPackProgress* progress);

// The header's token; raises EDataPack when the file is too short or the
// token does not lie inside the header.
std::string ReadPackToken(const std::string& packPath);

// Reads the whole pack at packPath under token into folder: every entry
// checked, written under a temporary name, then renamed whole. Raises
// EDataPack (nothing written) for a bad pack or another password's token.
// Returns the names written.
std::vector<std::string> ExtractPack(const std::string& packPath, const std::string& folder,
                                     const std::string& token, TPackProgress* progress);

// The access password chosen in the password dialog: at least 4 characters,
// at most 15 bytes (the token, and so the pack's and the backup's key, has
// as many bytes as the password), both entries alike, letter case kept.
enum TPasswordCheck { pcOk, pcTooShort, pcTooLong, pcMismatch };
constexpr int kMinPasswordCharacters = 4;
constexpr std::size_t kMaxPasswordBytes = 15;
TPasswordCheck CheckNewPassword(std::string_view password, std::string_view confirmation);

// What the pack's steps reach outside the data layer.
struct TPackEnvironment {
    Avisos::TMessageBoxes* Boxes = nullptr;
    TPackProgress* Progress = nullptr;
    // The program-wide handler, with the caller's text.
    std::function<void(const std::exception& error, const std::string& text)> HandleException;
    std::function<void(const std::string& text)> WriteErrorLog;
    // Closes the data module's sessions so no table file stays open.
    std::function<void()> CloseSessions;
    // The access-password prompt of the start.
    Comun::TPasswordPrompt Prompt;
    // The pack's random offset, 2 to 255.
    std::function<int()> RandomOffset;
};

// The steps, over the data directory and the option record of Comun.
bool PackDataFolder(const std::string& folder, TPackEnvironment& environment);
bool UnpackDataFolder(const std::string& folder, TPackEnvironment& environment);
bool ErasePlainFiles(const std::string& folder, TPackEnvironment& environment);
// True when packing is off or succeeded; false when the user gave up.
bool PackOnExit(TPackEnvironment& environment);
// False stops the start.
bool UnpackAtStart(TPackEnvironment& environment, bool olderOptionFile);

}  // namespace vesora::PackDatos

// What the system does with files: existence and creation checks, counting,
// listing, copying and deleting by mask (to the trash, or wiped first). File
// masks use "*" and "?" in the last part of a path and match names as every
// layer does (platform/os/file_mask.h: without regard to case, "*.*" matches
// every name). Checks never raise: a missing
// path gives false, 0 or nothing listed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/message_boxes.h"

namespace vesora::UtilSistema {

// Whether path names a folder (a link to one included).
bool DirectoryExists(std::string_view path);
// false for a blank text; true when a file, a folder or (for a mask) any
// entry is found there.
bool PathExists(std::string_view path);
// false when the path does not exist; true when it cannot be opened for
// reading and writing or another open of it holds it exclusively.
bool IsFileInUse(std::string_view path);
// false for a blank text; true when the file exists or could be created (it
// is removed again).
bool CanCreateFile(std::string_view path);
// The size in bytes, or 0 when the file cannot be opened for reading.
std::int64_t GetFileSizeOf(std::string_view path);
// base when nothing exists there, else base followed by 1, 2, 3 ... up to the
// first free one.
std::string MakeUniquePath(std::string_view base);

// The files of folder matching mask that are neither hidden nor folders; 0
// when the folder is missing.
int CountFiles(std::string_view folder, std::string_view mask);
// Adds to list every entry matching mask (hidden ones included), in name
// order; folders only when asked, "." and ".." among them; with full paths or
// bare names; without their extension unless asked.
void ListFiles(std::string_view mask, std::vector<std::string>& list, bool fullPaths, bool withExtensions,
               bool includeFolders);

// Whether name is a bare file name, one that stays in the folder it is
// joined to: not empty, no "/" or "\\", not "." or "..", no control character.
bool IsBareFileName(std::string_view name);

// Copies the files of folder matching mask into destination, replacing files
// of the same name. true when there was nothing to copy or all were copied.
bool CopyFilesByMask(std::string_view folder, std::string_view mask, std::string_view destination);
// Copies source over target. false when both are the same file, or when
// target exists, ask is set and the user declines, or when the copy fails.
bool CopyFileAsking(Avisos::TMessageBoxes& boxes, std::string_view source, std::string_view target, bool ask);
// Deletes the files of folder matching mask, to the trash when asked, or
// overwritten three times and then deleted when wipe is set (trash and wipe
// together are refused with a message; a failed wipe shows one and deletes
// nothing). true when every file went.
bool DeleteFilesByMask(Avisos::TMessageBoxes& boxes, std::string_view folder, std::string_view mask, bool toTrash,
                       bool wipe);
// The same without wiping, which never shows anything.
bool DeleteFilesByMask(std::string_view folder, std::string_view mask, bool toTrash = false);

}  // namespace vesora::UtilSistema

// The archive attribute of a file: set while the file has changed since it was
// last backed up. The file system keeps no such flag, so clearing it records,
// in the extended attribute "user.vesora.archived", the modification time and
// size the file had when it was archived; the flag counts as set whenever that
// record is missing or no longer matches the file. A new, copied or restored
// file therefore carries the flag, as does any file written since. Where the
// file system keeps no extended attributes every file counts as changed, so an
// incremental backup takes everything rather than miss a file.
#pragma once

#include <cstdint>
#include <string>

namespace vesora::UtilSistema {

// What a file looked like when it was read for a backup.
struct TArchiveStamp {
    std::int64_t seconds = 0, nanoseconds = 0, size = -1;
};

// The stamp of an open file (size -1 when it cannot be read).
TArchiveStamp ArchiveStampOf(int fd);
// Whether the file at path carries the archive attribute (true when unknown).
bool HasArchiveFlag(const std::string& path);
// Clears the attribute of the file at path as of stamp: when the file has
// changed since stamp was taken, it keeps the attribute. false when the file
// system refused the record.
bool ClearArchiveFlag(const std::string& path, const TArchiveStamp& stamp);

}  // namespace vesora::UtilSistema

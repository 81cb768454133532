// The rules of the data directory's backup archive: its title, how an
// archive is recognised and unlocked, the size of its volumes, and the
// restore that swaps the table files in only once the archive came whole.
//
// The title is the archive's file name enciphered under the password key,
// then the password token as stored when a password is set; the token is
// then also the archive's cipher key. Enciphering keeps lengths, so the
// token starts right after the enciphered name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/backup_file.h"
#include "foundation/options/program_start.h"

namespace vesora::HacerBackup {

constexpr std::int64_t kFloppyVolumeSize = 1440000;

// 1,440,000 bytes for a folder written as drive "A:" or "B:" (any case,
// leading blanks ignored); 0 (one file) for any other folder.
std::int64_t VolumeSize(std::string_view folder);

// The archive title of fileName (no folder) under key, with token appended.
std::string ArchiveTitle(const std::string& fileName, const std::string& token, const std::string& key);

enum TArchiveAccess { aaAllowed, aaNotRecognised, aaRefused };
// Recognises title (as read from an archive's header) and checks access:
// no token, or the current token, is allowed at once; another token asks the
// password through prompt (2 tries). Allowed: cipherKey is the token ("" for
// none).
TArchiveAccess CheckArchiveAccess(const std::string& title, const std::string& currentToken,
                                  const std::string& key, const Comun::TPasswordPrompt& prompt,
                                  std::string& cipherKey);

// Restores archive into dataFolder: extracted into a staging folder beside
// it, only table files ("BD…", any case) taken, then swapped in with the old
// files kept until every one is in place. false, the directory as it was,
// when anything fails.
bool RestoreDataDirectory(TBackupFile& file, const std::string& archive, const std::string& dataFolder);

}  // namespace vesora::HacerBackup

// The backup archive component: writes a list of files into an archive (see
// backup_archive.h for the layout) and restores them. It compresses at one of
// four levels, enciphers with an optional password, splits the archive into
// volumes of a maximum size with a prompt for every next one, and decides per
// file by a restore mode whether to overwrite. Progress, disk prompts,
// per-file decisions and errors go to events; without a disk or error handler
// the message boxes given at construction ask and tell the user. The user
// interface keeps itself responsive from OnProgress, which runs after every
// block.
//
// A backup is written under temporary names beside the archive and its volumes
// and renamed over them only once complete, so a failed or cancelled backup
// leaves the previous archive as it was; archive attributes are cleared only
// then. A restored file is written under a temporary name in its folder and
// renamed over the old one once its content is complete, so a failure leaves
// the old file as it was. A restore never writes outside the destination: an
// archived name that would leave it, or that passes through a folder link
// already lying in the destination, is refused as an invalid archive, and a
// link in the place of a restored file is replaced, never written through.
// Names keep every byte a file name holds; only a name the archive cannot
// hold (a line end, with the identity list) is left out of a backup, and
// named in LeftOut. A restore stops as invalid once its output would pass
// the total of sizes the header declares, or a file's output the size its
// identity list line declares (the smallest, when several lists name it); a
// backup therefore archives each file at the size it listed. Whatever an
// archive declares, a restore writes at most a hundred times the archive's
// bytes (at least 16 MiB), and a file no more than its folder has room for.
// A block that does not inflate under a password is reported with a text
// that names the password as a possible cause.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/archive_flag.h"
#include "foundation/message_boxes.h"

namespace vesora {

enum TBackupMode : std::uint8_t { bmAll, bmIncremental };
enum TCompressionLevel : std::uint8_t { clFastest, clNone, clDefault, clMax };
enum TRestoreMode : std::uint8_t { rmAll, rmNoOverwrite, rmNewer, rmExisting, rmExistingNewer };
using TPercentage = std::uint8_t;

class TBackupFile {
public:
    using TProgressEvent =
        std::function<void(TBackupFile& sender, const std::string& fileName, TPercentage percent, bool& Continue)>;
    using TNeedDiskEvent = std::function<void(TBackupFile& sender, std::uint16_t diskId, bool& Continue)>;
    // fileName: the target, which the handler may change; fa: the archived
    // packed file date.
    using TRestoreFileEvent =
        std::function<void(TBackupFile& sender, std::string& fileName, std::int32_t fa, bool& doRestore)>;
    using TBackupErrorEvent = std::function<void(TBackupFile& sender, int error, const std::string& errString)>;

    // boxes stays the caller's and must outlive the component.
    explicit TBackupFile(Avisos::TMessageBoxes& boxes);

    static std::string Version() { return "3.00"; }

    std::string BackupTitle;
    TBackupMode BackupMode() const { return backupMode_; }
    // bmIncremental also sets SetArchiveFlag.
    void SetBackupMode(TBackupMode mode);
    TCompressionLevel CompressionLevel = clFastest;
    TRestoreMode RestoreMode = rmAll;
    // Maximum volume size in bytes; 0: a single file.
    std::int64_t MaxSize = 0;
    // Clear the archive attribute of every archived file.
    bool SetArchiveFlag = false;
    TProgressEvent OnProgress;
    TNeedDiskEvent OnNeedDisk;
    TRestoreFileEvent OnRestoreFile;
    TBackupErrorEvent OnError;
    // With a destination folder: restore under it with the archived path.
    bool RestoreFullPath = false;
    // Write the list of archived files with their dates and sizes first.
    bool SaveFileID = false;
    // When not empty, every block is enciphered with it (2 to 16 bytes;
    // Backup and Restore raise Seguridad::ECipherKey for any other length
    // before they touch a file).
    std::string Password;

    // Archives the files of the masks in files; an item ending in " /s" also
    // searches every sub-folder. true when the whole archive was written.
    bool Backup(const std::vector<std::string>& files, const std::string& archiveName);
    // Restores the archive into destFolder (with only each file's name, or
    // its whole path with RestoreFullPath), or to the archived paths when
    // destFolder is empty. false at once when the archive does not exist;
    // raises Exception "On ne peut pas lire à partir du fichier" when its
    // header cannot be read. true when nothing failed and nothing was
    // cancelled.
    bool Restore(const std::string& archiveName, const std::string& destFolder);
    // The archive's title ("" when it does not exist); also reads the total
    // size and file count. With idList and an identity list in the archive,
    // idList gets its lines; a list longer than the declared total (unless
    // that is the largest), than the declared count of lines can be, or than
    // BackupArchive::kMaxListText is an invalid archive.
    std::string ReadArchiveHeader(const std::string& archiveName, std::vector<std::string>* idList = nullptr);

    // The files the last backup left out because the archive cannot hold
    // their names.
    const std::vector<std::string>& LeftOut() const { return leftOut_; }

    // What the last header written or read said.
    std::int64_t TotalSize() const { return totalSize_; }
    int FileCount() const { return fileCount_; }
    bool Busy() const { return busy_; }

private:
    class TVolumeWriter;
    struct TRestoreTarget;

    std::vector<std::string> ExpandFileList(const std::vector<std::string>& items, const std::string& archivePath,
                                            std::vector<std::string>& leftOut) const;
    // Archives the first size bytes of the file at path.
    void ArchiveFile(TVolumeWriter& volumes, const std::string& path, bool isIdList, std::int64_t size);
    bool AskForDisk(int volume);
    // percent < 0: the share of the total done so far.
    void Progress(const std::string& fileName, int percent = -1);
    void Fail(int code, bool wrongPasswordMayExplain = true);
    void ReportError();
    int ZlibLevel() const;

    Avisos::TMessageBoxes& boxes_;
    TBackupMode backupMode_ = bmAll;
    std::int64_t totalSize_ = 0;
    int fileCount_ = 0;
    std::int64_t bytesDone_ = 0;
    int filesDone_ = 0;
    bool busy_ = false;
    bool continue_ = true;
    int errorCode_ = 0;
    // Whether errorCode_ aeCompression may come from a wrong password.
    bool wrongPasswordMayExplain_ = true;
    // Files archived in this backup, with what they looked like when read.
    std::vector<std::pair<std::string, UtilSistema::TArchiveStamp>> archived_;
    std::vector<std::string> leftOut_;
};

}  // namespace vesora

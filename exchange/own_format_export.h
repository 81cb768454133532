// The export archive: the records a module window shows, written with the
// module's lookup tables and, when asked, the records' history rows into
// one backup archive at maximum compression. The module table travels as a
// copy holding only the exported records, each with its own IdRegistro, so
// that the history rows' pRegistro keep pointing at them.
//
// The archive's title is the module table's data file name ("BdDirecc.dat")
// enciphered under the password key; the cipher keeps the length, so a
// title longer than that name is a protected archive whose access-password
// token follows, and the same token then enciphers every block.
#pragma once

#include <string>

#include "exchange/exchange_tables.h"
#include "foundation/backup_file.h"
#include "foundation/message_boxes.h"

namespace vesora {

class TDataSet;
class TFormModuloDatos;

class tExportar {
public:
    // query: one of the data module's five module queries; module and boxes
    // stay the caller's.
    tExportar(std::string fileName, TBackupFile::TProgressEvent progress, TDataSet& query,
              TFormModuloDatos& module, Avisos::TMessageBoxes& boxes,
              Exchange::TAccessSecurity security = Exchange::ProgramAccessSecurity());

    // true when the archive was written. protect takes effect only while an
    // access password is set. Any other dataset than a module query gives
    // false and writes nothing. Engine errors while copying reach the
    // caller; the temporary folder is emptied and removed on every path, and
    // an existing archive of that name stays until the new one is complete.
    bool Export(bool protect, bool history);

private:
    void CopyRecords(int module, bool history, std::vector<std::string>& files);
    bool WriteArchive(const std::string& tableName, bool protect, const std::vector<std::string>& files);

    std::string fileName_;
    TBackupFile::TProgressEvent progress_;
    TDataSet& query_;
    TFormModuloDatos& module_;
    Avisos::TMessageBoxes& boxes_;
    Exchange::TAccessSecurity security_;
};

}  // namespace vesora

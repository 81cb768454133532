// Sending the records of a module window through the user's mail program:
// the wizard's rules without its window. The message (subject, body,
// recipients) is prepared here and handed to the mail program, which shows
// its composer; nothing is sent by the program itself.
//
// Attachments (the export archive, the delimited text, the embedded
// document) are written under bare names only (no "/", no "..", no control
// character), each run in a fresh folder of its own inside the program's
// temporary folder, and created exclusively, so no name can reach another
// file. The mail program may read them after it returns, so they stay until
// the program's next start (RemoveMailFolders).
//
// The export archive is written by the exchange layer, above this one: the
// program hands its writer in as TArchiveWriter.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/mail.h"
#include "foundation/message_boxes.h"
#include "foundation/util_vdb.h"
#include "platform/os/date_time.h"

namespace vesora {

class TDataSet;

// Sending modes: 0 the current record's information, 1 it as an export
// archive, 2 it as delimited text, 3 all listed records as an archive, 4 as text.
enum TSendRecordsMode { smInfo = 0, smRecordArchive, smRecordText, smAllArchive, smAllText };

// The wizard's pages of a mode, in order.
std::vector<std::string> SendRecordsPages(int mode);
// The information text of a mode.
std::string SendRecordsInfoText(int mode, const std::string& moduleName, int recordCount);
// The default attachment name: title, module, (count), "PC-" computer (left
// out when the name is empty), date in words; ".exp" or ".txt".
std::string DefaultRecordsFileName(int mode, const std::string& programTitle, const std::string& moduleName,
                                   int recordCount, const std::string& computerName, TDateTime today);
// Whether name is a bare file name: not empty, no "/" or "\", not "." or
// "..", no control character.
bool IsBareFileName(const std::string& name);
// The warning for an attachment name, or nothing when it can be used: the
// archive modes require ".exp", and every name must be bare.
std::optional<std::string> CheckRecordsFileName(int mode, const std::string& name, int& boxKind);

// The warning for the embedded document's attachment name, or nothing when
// it can be used: it must be given, bare, and carry an extension of at least
// one character after the dot.
std::optional<std::string> CheckDocumentName(const std::string& name);
// The embedded document's default attachment name.
std::string DefaultDocumentName(const std::string& programTitle);

// The To, Cc and Bcc lists with their names.
struct TRecipientLists {
    std::vector<std::string> To, Cc, Bcc;
    std::vector<std::string> ToNames, CcNames, BccNames;

    // Adds the address with its name to list kind (rcTo, rcCc, rcBcc) unless
    // the list holds it already; true when added.
    bool Add(int kind, const std::string& address, const std::string& name);
    // Removes line index of a list with its name.
    void Remove(int kind, int index);
    // Without names every name becomes its address.
    TRecipientLists ForMessage(bool includeNames) const;
};

// The address part of a combo entry "label: address".
std::string StripAddressLabel(const std::string& entry);

// Writes the export archive of the query into path, reporting its progress
// in percent; true when written.
using TArchiveProgress = std::function<void(int percent)>;
using TArchiveWriter = std::function<bool(const std::string& path, TDataSet& query, bool protect, bool history,
                                          const TArchiveProgress& progress)>;
// Saves the record's embedded document into path; true when saved.
using TDocumentSaver = std::function<bool(const std::string& path)>;

struct TSendRecordsRequest {
    int Mode = smInfo;
    std::string Subject;
    std::string Body;
    TRecipientLists Recipients;
    bool IncludeNames = true;
    // Modes 1 to 4: the attachment's name, the query, the record's id (modes
    // 1 and 2 export the current record only).
    std::string FileName;
    TDataSet* Query = nullptr;
    std::int32_t RecordId = 0;
    bool Protect = false;
    bool History = false;
    // Modes 2 and 4: the delimited text's form.
    char Separator = ';';
    char Delimiter = '"';
    bool FieldNames = true;
    const UtilVdb::TFieldCheckList* Fields = nullptr;
    UtilVdb::TProgress* Progress = nullptr;
    // The embedded document, when its box is checked: its name and saver.
    std::string DocumentName;
    TDocumentSaver SaveDocument;
};

class TSendRecords {
public:
    // folder: where the run folders are made (the temporary folder).
    TSendRecords(std::string folder, TMailProgram& program, Avisos::TMessageBoxes& boxes, TArchiveWriter writeArchive);

    // Writes the attachments and hands the message to the mail program.
    // false when nothing was handed over: a file could not be written (the
    // error shown) or the mail program failed ("Le programme de messagerie
    // n'a pas pu être lancé." shown).
    bool Send(const TSendRecordsRequest& request);

    // The files of the last run (empty before one).
    const std::vector<std::string>& Attachments() const { return attachments_; }
    // The folder of the last run.
    const std::string& RunFolder() const { return runFolder_; }

private:
    bool WriteExport(const TSendRecordsRequest& request, const std::string& path);

    std::string folder_;
    TMailProgram& program_;
    Avisos::TMessageBoxes& boxes_;
    TArchiveWriter writeArchive_;
    std::string runFolder_;
    std::vector<std::string> attachments_;
};

// Removes the run folders left in folder by earlier runs; called at start-up.
void RemoveMailFolders(const std::string& folder);

}  // namespace vesora

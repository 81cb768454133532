// Sending records through the mail program; see mail_records.h.
#include "comms/mail_records.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/text_utils.h"
#include "foundation/date_texts.h"
#include "foundation/file_utils.h"
#include "platform/db/dataset.h"

namespace vesora {

namespace {

namespace fs = std::filesystem;

// Prepares the attachments of one message in a run folder of its own and passes their paths, with
// the recipients and texts, to the mail program. TSendRecords::Send drives the run: it checks the
// file name, makes the folder, saves the embedded document, has WriteExport write the records, and
// calls the mail program last. The functions before it supply the wizard's pages, texts, default
// names and name checks. The run folders remain after Send, whatever its result, and
// RemoveMailFolders finds them again by the prefix they share.
constexpr const char* kRunFolderPrefix = "courrier-";
constexpr const char* kArchiveExtension = ".exp";

// Replaces the first "%s" only and returns a text without one unchanged; nested calls therefore
// fill two places from left to right.
std::string Format1(std::string text, const std::string& value) {
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

bool IsArchiveMode(int mode) { return mode == smRecordArchive || mode == smAllArchive; }

// Creates an empty file exclusively (never through a link); false when the
// name exists or cannot be created.
bool CreateExclusive(const std::string& path) {
    // The empty file reserves the name before a writer fills it. Callers must remove it again when
    // that writer fails.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::string LowerAscii(std::string text) {
    // tolower is undefined for negative values, which a byte outside ASCII has where char is
    // signed; hence the cast.
    for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Any kind other than rcCc and rcBcc means the To list, here and in Names, so an address and its
// name land in matching lists.
std::vector<std::string>& Addresses(TRecipientLists& lists, int kind) {
    return kind == rcCc ? lists.Cc : kind == rcBcc ? lists.Bcc : lists.To;
}
std::vector<std::string>& Names(TRecipientLists& lists, int kind) {
    return kind == rcCc ? lists.CcNames : kind == rcBcc ? lists.BccNames : lists.ToNames;
}

}  // namespace

std::vector<std::string> SendRecordsPages(int mode) {
    switch (mode) {
        case smInfo: return {"tsInfoBasica", "tsDestino"};
        case smRecordArchive: return {"tsInfoBasica", "tsDestino", "tsDirectorio"};
        case smRecordText: return {"tsInfoBasica", "tsDestino", "tsFormatoTexto", "tsDirectorio"};
        case smAllArchive: return {"tsDatos", "tsInfoBasica", "tsDestino", "tsDirectorio"};
        case smAllText: return {"tsDatos", "tsInfoBasica", "tsDestino", "tsFormatoTexto", "tsDirectorio"};
    }
    return {};
}

std::string SendRecordsInfoText(int mode, const std::string& moduleName, int recordCount) {
    const std::string format = IsArchiveMode(mode) ? "du programme" : "de texte";
    if (mode == smInfo)
        return Format1("Une donnée de l'enregistrement actuel de la base de données de \"%s\" va être envoyée par "
                       "e-mail.",
                       moduleName);
    if (mode == smRecordArchive || mode == smRecordText)
        return Format1(Format1("L'enregistrement actuel de la base de données de \"%s\" va être envoyé par e-mail au "
                               "format %s.",
                               moduleName),
                       format);
    // The three texts are for no record, one and several. The text for none names only the module,
    // so the format comes second in the list of values.
    return UtilSistema::CountedText(
        recordCount, "Aucun enregistrement n'est présent dans la base de données de \"%s\" : rien ne sera envoyé.",
        "L'enregistrement présent dans la base de données de \"%s\" va être envoyé par e-mail au format %s.",
        "Les %d enregistrements présents dans la base de données de \"%s\" vont être envoyés par e-mail au format %s.",
        {moduleName, format});
}

// Title "Gestion", module "Clients", 12 records and computer "A" give "Gestion Clients (12) PC-A
// ", then the date and the extension. The parts are joined unchecked; Send passes the name it is
// given through CheckRecordsFileName.
std::string DefaultRecordsFileName(int mode, const std::string& programTitle, const std::string& moduleName,
                                   int recordCount, const std::string& computerName, TDateTime today) {
    std::string name = programTitle + " " + moduleName + " (" + std::to_string(recordCount) + ") ";
    if (!computerName.empty()) name += "PC-" + computerName + " ";
    name += UtilSistema::FormatDateShortInWords(false, today);
    return name + (IsArchiveMode(mode) ? kArchiveExtension : ".txt");
}

bool IsBareFileName(const std::string& name) { return UtilSistema::IsBareFileName(name); }

// boxKind is set only together with a refusal; otherwise the caller's value stays.
std::optional<std::string> CheckRecordsFileName(int mode, const std::string& name, int& boxKind) {
    if (IsArchiveMode(mode)) {
        // Lower case lets ".EXP" pass. A name that is just ".exp" is refused, since
        // std::filesystem takes it as a name without an extension.
        const std::string extension = LowerAscii(fs::path(name).extension().string());
        if (extension != kArchiveExtension) {
            boxKind = Avisos::mkError;
            return Format1("L'extension d'un fichier exporté au format du programme doit être \"%s\"",
                           kArchiveExtension);
        }
    }
    if (!IsBareFileName(name)) {
        boxKind = Avisos::mkWarning;
        return Format1("Nom de fichier incorrect :\r\r%s", name);
    }
    return std::nullopt;
}

bool TRecipientLists::Add(int kind, const std::string& address, const std::string& name) {
    auto& addresses = Addresses(*this, kind);
    // Addresses are compared exactly and within this list only: one differing in case counts as
    // new, and the same address may stand in both To and Cc.
    if (address.empty() || std::find(addresses.begin(), addresses.end(), address) != addresses.end()) return false;
    addresses.push_back(address);
    // Name and address are appended together, so one index serves both lists; Remove depends on
    // that.
    Names(*this, kind).push_back(name);
    return true;
}

void TRecipientLists::Remove(int kind, int index) {
    auto& addresses = Addresses(*this, kind);
    auto& names = Names(*this, kind);
    if (index < 0 || std::size_t(index) >= addresses.size()) return;
    addresses.erase(addresses.begin() + index);
    // The lists are public and may have been filled without names, so the names list can be the
    // shorter one and has its own check.
    if (std::size_t(index) < names.size()) names.erase(names.begin() + index);
}

// Works on a copy, so the typed names are still there if the user turns them on again.
TRecipientLists TRecipientLists::ForMessage(bool includeNames) const {
    TRecipientLists lists = *this;
    if (!includeNames) {
        lists.ToNames = To;
        lists.CcNames = Cc;
        lists.BccNames = Bcc;
    }
    return lists;
}

std::optional<std::string> CheckDocumentName(const std::string& name) {
    if (name.empty()) return std::string("Vous devez saisir un nom pour le fichier qui va être attaché au message.");
    if (!IsBareFileName(name)) return Format1("Nom de fichier incorrect :\r\r%s", name);
    const std::string extension = fs::path(name).extension().string();
    // The extension includes its dot: "contrat." gives "." with size 1 and is refused, "contrat.c"
    // gives ".c" with size 2 and passes.
    if (extension.size() < 2)
        return std::string("Il faut que le nom du fichier attaché ait une extension. Saisissez l'extension "
                           "correspondante au type de document inséré.");
    return std::nullopt;
}

std::string DefaultDocumentName(const std::string& programTitle) {
    return Format1("Document inséré de %s", programTitle);
}

std::string StripAddressLabel(const std::string& entry) {
    // Cuts at the first ": ", so "Bureau: adresse" gives "adresse"; an entry without that
    // separator comes back whole.
    const auto at = entry.find(": ");
    return at == std::string::npos ? entry : entry.substr(at + 2);
}

TSendRecords::TSendRecords(std::string folder, TMailProgram& program, Avisos::TMessageBoxes& boxes,
                           TArchiveWriter writeArchive)
    : folder_(std::move(folder)), program_(program), boxes_(boxes), writeArchive_(std::move(writeArchive)) {}

// Query must not be null; Send tests it before calling.
bool TSendRecords::WriteExport(const TSendRecordsRequest& request, const std::string& path) {
    TDataSet& query = *request.Query;
    const bool currentOnly = request.Mode == smRecordArchive || request.Mode == smRecordText;
    const std::string filter = query.Filter();
    const bool filtered = query.Filtered();
    // The record's filter replaces the caller's for the time of the export. The modes for all
    // records leave the filter alone, so they export what the query currently lists.
    if (currentOnly) {
        query.SetFilter("IdRegistro = " + std::to_string(request.RecordId));
        query.SetFiltered(true);
    }
    bool written = false;
    try {
        if (IsArchiveMode(request.Mode)) {
            UtilVdb::TProgress* bar = request.Progress;
            if (bar) bar->SetRange(0, 100);
            const TArchiveProgress progress = [bar](int percent) {
                if (bar) bar->SetPosition(percent);
            };
            // Without an archive writer nothing is written and the result is false, which Send
            // handles like a failed export.
            written = writeArchive_ && writeArchive_(path, query, request.Protect, request.History, progress);
        } else {
            written = UtilVdb::ExportQueryToTextFile(boxes_, query, path, request.Separator, request.Delimiter,
                                                     request.FieldNames, request.Progress, request.Fields);
        }
    } catch (...) {
        // The query belongs to the caller, so its filter is put back before the exception travels
        // on, just as after a normal end.
        if (currentOnly) {
            query.SetFilter(filter);
            query.SetFiltered(filtered);
        }
        throw;
    }
    if (currentOnly) {
        query.SetFilter(filter);
        query.SetFiltered(filtered);
    }
    return written;
}

bool TSendRecords::Send(const TSendRecordsRequest& request) {
    // Cleared before the first check, so a refused run does not leave the previous run's files in
    // Attachments().
    attachments_.clear();
    if (request.Mode != smInfo) {
        int kind = 0;
        if (const auto refusal = CheckRecordsFileName(request.Mode, request.FileName, kind)) {
            boxes_.ShowMessageBox("", *refusal, std::uint8_t(kind));
            return false;
        }
    }
    std::error_code error;
    // The error needs no test of its own: if the folder is missing after this, mkdtemp fails and
    // the notice is shown.
    fs::create_directories(folder_, error);
    std::string pattern = (fs::path(folder_) / (std::string(kRunFolderPrefix) + "XXXXXX")).string();
    // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards. It
    // creates the folder for its owner only.
    if (!::mkdtemp(pattern.data())) {
        boxes_.ShowMessageBox("", Format1("Nom de fichier incorrect :\r\r%s", folder_), Avisos::mkWarning);
        return false;
    }
    runFolder_ = pattern;

    if (!request.DocumentName.empty() && request.SaveDocument && IsBareFileName(request.DocumentName)) {
        // A document that cannot be saved is left out without a notice.
        const std::string path = (fs::path(runFolder_) / request.DocumentName).string();
        if (CreateExclusive(path) && request.SaveDocument(path))
            attachments_.push_back(path);
        else
            fs::remove(path, error);
    }
    if (request.Mode != smInfo) {
        const std::string path = (fs::path(runFolder_) / request.FileName).string();
        // The run folder is new, so the name can be taken only by the document saved just before,
        // as when both are called "fiche.txt".
        if (!CreateExclusive(path)) {
            boxes_.ShowMessageBox("",
                                  "Le nom de fichier que vous avez choisi pour le joindre au message existe déjà "
                                  "dans le répertoire du programme.\r\rS'il vous plaît, choisissez un autre nom.",
                                  Avisos::mkWarning);
            return false;
        }
        if (!request.Query || !WriteExport(request, path)) {
            // Takes away the reserved or half-written file, so the run folder keeps no incomplete
            // export.
            fs::remove(path, error);
            return false;
        }
        attachments_.push_back(path);
    }

    // Replaces the names by the addresses if the user wants no names; the request itself is left
    // unchanged.
    const TRecipientLists lists = request.Recipients.ForMessage(request.IncludeNames);
    if (!Enviar_Correo_Mapi(program_, lists.To, lists.ToNames, lists.Cc, lists.CcNames, lists.Bcc, lists.BccNames,
                            attachments_, request.Subject, request.Body, true)) {
        boxes_.ShowMessageBox("", "Le programme de messagerie n'a pas pu être lancé.", Avisos::mkError);
        return false;
    }
    return true;
}

void RemoveMailFolders(const std::string& folder) {
    std::error_code error;
    // The error_code forms do not throw: if the folder does not exist, error is set and the loop
    // body never runs.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // rfind from position 0 tests the start of the name: "courrier-Ab12Cd" matches,
        // "mon-courrier-1" does not. is_directory follows links, so is_symlink is needed to leave
        // a link to a folder alone.
        if (name.rfind(kRunFolderPrefix, 0) == 0 && it->is_directory(error) && !it->is_symlink(error))
            fs::remove_all(it->path(), error);
    }
}

}  // namespace vesora

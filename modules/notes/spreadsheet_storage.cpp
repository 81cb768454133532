// Reading and writing a record's spreadsheet row.
#include "modules/notes/spreadsheet_storage.h"

#include "controls/util_dev_express.h"
#include "foundation/message_boxes.h"
#include "modules/notes/workbook_book.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/streams.h"

namespace vesora::notes {

namespace {

// The row is found by the same four fields that SaveWorkbookToRecord fills when it appends; change
// both together, or saved rows will no longer be found.
bool LocateRow(TDataSet& blobs, int moduleId, int recordId) {
    return blobs.Locate("TipoBlob;pFuncion;pRegistro;sNombre",
                        VarArrayOf({Variant(std::int32_t(kSpreadsheetBlobType)), Variant(std::int32_t(moduleId)),
                                    Variant(std::int32_t(recordId)), Variant(std::string())}),
                        {loCaseInsensitive});
}

}  // namespace

TStoredBook LoadWorkbookFromRecord(TWorkbookBook& book, TDataSet* blobs, int moduleId, int recordId) {
    if (UtilDevExpress::LoadSpreadsheetFromBlobs(book, blobs, moduleId, recordId, "")) return TStoredBook::Loaded;
    // Reached when the load failed: a row that can still be located was there but did not read,
    // and without one the record simply has no book. A null dataset counts as Missing, since the
    // lookup is then skipped.
    return blobs && LocateRow(*blobs, moduleId, recordId) ? TStoredBook::Unreadable : TStoredBook::Missing;
}

// The caller decides between adding and rewriting; with append true no existing row is looked for.
bool SaveWorkbookToRecord(TWorkbookBook& book, TDataSet& blobs, bool append, int moduleId, int recordId) {
    try {
        // The bytes are made before the dataset enters append or edit state, so a book that cannot
        // be written changes no field.
        std::vector<uint8_t> bytes = book.SaveToBytes();
        if (append) {
            blobs.Append();
            blobs.FieldByName("TipoBlob")->SetAsInteger(kSpreadsheetBlobType);
            blobs.FieldByName("pFuncion")->SetAsInteger(moduleId);
            blobs.FieldByName("pRegistro")->SetAsInteger(recordId);
            blobs.FieldByName("sNombre")->SetAsString("");
        } else {
            // This text does not reach the user: the handler below catches everything and shows
            // its own fixed message.
            if (!LocateRow(blobs, moduleId, recordId)) throw std::runtime_error("Enregistrement introuvable");
            blobs.Edit();
        }
        {
            // The inner block destroys the stream before Post, so whatever it does on release
            // happens while the row is still being edited.
            std::unique_ptr<TStream> stream = blobs.CreateBlobStream(blobs.FieldByName("Blob"), bmWrite);
            if (!stream) throw std::runtime_error("no stream");
            stream->WriteBuffer(bytes.data(), int64_t(bytes.size()));
        }
        blobs.Post();
        return true;
    } catch (...) {
        try {
            // Cancel may fail too, for instance after a broken connection; its error is swallowed
            // so that the warning still appears and false is still returned.
            blobs.Cancel();
        } catch (...) {
        }
        Avisos::ShowMessageBox("",
                               "Une erreur s'est produite pendant l'enregistrement de la feuille de calcul dans la "
                               "base de données.\r\rSi vous ne désirez pas perdre son contenu, veuillez le garder dans "
                               "un fichier du disque.",
                               Avisos::mkWarning);
        return false;
    }
}

}  // namespace vesora::notes

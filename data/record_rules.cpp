// The rules the data module's datasets run before a record is posted: the
// common stamp that every module record, history note, news item and
// attachment gets on its way to the table.
#include "data/data_module.h"

#include "engine/components/vdb_dataset.h"
#include "foundation/date_texts.h"
#include "foundation/util_vdb.h"
#include "foundation/vdb_components.h"
#include "platform/db/dataset.h"
#include "platform/db/typed_fields.h"

namespace vesora {

namespace {

constexpr int kSpreadsheetBlob = 2;

bool CopiesOnAppend(const TDataSet& dataSet) {
    const auto* engine = dynamic_cast<const TVdbDataSet*>(&dataSet);
    return engine != nullptr && engine->CopyOnAppend();
}

bool HoldsData(const TField& field) {
    if (field.IsNull()) return false;
    const auto* blob = dynamic_cast<const TBlobField*>(&field);
    return blob == nullptr || blob->BlobSize() > 0;
}

}  // namespace

void TFormModuloDatos::StampRecordBeforePost(TDataSet& query) {
    if (TField* stamp = query.FindField("FechaModif")) stamp->SetAsDateTime(UtilSistema::NowWithoutMilliseconds());

    if (TField* flag = query.FindField("fBlobOle")) {
        const TField* ole = query.FindField("BlobOle");
        if (ole != nullptr && HoldsData(*ole))
            flag->SetAsBoolean(true);
        else
            flag->Clear();
    }

    if (TField* sheet = query.FindField("fHojaCalc"); sheet != nullptr && !CopiesOnAppend(query)) {
        // A record not posted yet has no id and so no spreadsheet.
        const TField* id = query.FindField("IdRegistro");
        bool has = false;
        if (id != nullptr && !id->IsNull()) {
            TDataSet& blobs = Dataset("TblBlobs");
            const bool wasOpen = blobs.Active();
            if (!wasOpen) blobs.Open();
            struct TCloseAgain {
                TDataSet& Blobs;
                bool Close;
                ~TCloseAgain() {
                    if (Close) Blobs.Close();
                }
            } closeAgain{blobs, !wasOpen};
            const Variant key = VarArrayOf({Variant(kSpreadsheetBlob), Variant(GetModuleIdOfDataSet(&query)), Variant(id->AsInteger())});
            has = !blobs.Lookup("TipoBlob;pFuncion;pRegistro", key, "Id").IsNull();
        }
        sheet->SetAsBoolean(has);
    }

    if (const auto sql = UtilVdb::SqlOf(query); sql && !sql->IsResultLive()) {
        const std::string message = "L´erreur suivante s´est produite:\r\"Canned Query: " + query.Name() +
                                    "\"\r\rContactez l´auteur dès que possible. Merci.";
        host_.WriteErrorLog(message);
        boxes_.ShowMessageBox("", message, Avisos::mkWarning);
    }
}

}  // namespace vesora

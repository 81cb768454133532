// Attachments and pictures of records.
#include "shell/record_routines.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "data/data_module.h"
#include "foundation/error_log.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "shell/common_hooks.h"
#include "shell/common_routine_rules.h"

namespace vesora::Comun {

namespace {

constexpr char kPictureFilter[] = "Images (*.jpg *.jpeg *.bmp *.png *.gif *.tif *.tiff *.ico);;Tous (*)";

std::int32_t RecordId(TDataSet& dataSet) {
    TField* id = dataSet.FindField("IdRegistro");
    return id != nullptr && !id->IsNull() ? id->AsInteger() : 0;
}

std::string SizeText(std::size_t bytes) { return "  Taille de l´image : " + std::to_string(bytes) + " octets"; }

// One spreadsheet editor at a time.
bool gSheetEditorOpen = false;

}  // namespace

bool HasBlob(TFormModuloDatos& data, int type, TDataSet& dataSet) {
    TDataSet* blobs = data.DataSet("TblBlobs");
    if (blobs == nullptr || !dataSet.Active() || dataSet.IsEmpty()) return false;
    const int module = data.GetModuleIdOfDataSet(&dataSet);
    const Variant key = VarArrayOf({Variant(type), Variant(module), Variant(RecordId(dataSet))});
    if (!blobs->Active()) blobs->Open();
    return !blobs->Lookup("TipoBlob;pFuncion;pRegistro", key, "Id").IsClear();
}

void SheetCommand(TFormModuloDatos& data, const TCommonHooks& hooks, int module, int mode, TDataSet& dataSet,
                  const std::string& caption) {
    if (!dataSet.Active() || dataSet.IsEmpty()) return;
    const std::int32_t recordId = RecordId(dataSet);
    bool changed = false;
    if (mode == 0 || mode == 1) {
        if (gSheetEditorOpen || !hooks.EditarHojaCalcBd) return;
        gSheetEditorOpen = true;
        struct TAlways {
            ~TAlways() { gSheetEditorOpen = false; }
        } always;
        const int editorMode = mode == 0 ? 0 : (HasBlob(data, kBlobSpreadsheet, dataSet) ? 1 : 2);
        changed = hooks.EditarHojaCalcBd(editorMode, caption, recordId, module) && mode == 1;
    } else if (mode == 3) {
        if (!Avisos::AskQuestion("", "Désirez-vous supprimer la feuille de calcul?", true, Avisos::mkConfirmation,
                                 Avisos::bsYesNo))
            return;
        TDataSet& blobs = data.Dataset("TblBlobs");
        if (!blobs.Active()) blobs.Open();
        const Variant key =
            VarArrayOf({Variant(kBlobSpreadsheet), Variant(module), Variant(recordId), Variant(std::string())});
        if (blobs.Locate("TipoBlob;pFuncion;pRegistro;sNombre", key, {})) {
            blobs.Delete();
            changed = true;
        }
    }
    if (!changed) return;
    if (dataSet.AfterScroll) dataSet.AfterScroll(&dataSet);
    if (dataSet.State() == dsBrowse && dataSet.FindField("fHojaCalc") != nullptr) {
        // Writing the record lets its rules set the sheet flag again; the
        // information page stays where it is meanwhile.
        TOptionRecord& options = Options();
        const bool switchPage = options.chbCambiarVentanaInfo;
        options.chbCambiarVentanaInfo = false;
        try {
            dataSet.Edit();
            dataSet.Post();
        } catch (...) {
            options.chbCambiarVentanaInfo = switchPage;
            if (dataSet.State() != dsBrowse) dataSet.Cancel();
            throw;
        }
        options.chbCambiarVentanaInfo = switchPage;
    }
}

void ShowRecordImage(TDataSet& dataSet, QLabel& image, QLabel* sizeLabel, bool setHint) {
    TField* field = dataSet.FindField("Imagen");
    if (field == nullptr || field->IsNull()) {
        if (setHint) image.setToolTip(QStringLiteral("Image"));
        if (sizeLabel != nullptr) sizeLabel->setText(QString::fromStdString(SizeText(0)));
        image.clear();
        return;
    }
    const std::string bytes = field->AsString();
    if (setHint) image.setToolTip(QString::fromStdString("Image (" + std::to_string(bytes.size()) + " bytes)"));
    if (sizeLabel != nullptr) sizeLabel->setText(QString::fromStdString(SizeText(bytes.size())));
    QImage picture;
    if (picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "JPEG"))
        image.setPixmap(QPixmap::fromImage(picture));
}

bool LoadRecordImageFromFile(TDataSet& dataSet, QLabel& image, QLabel* sizeLabel, const TChoosePicture& choose) {
    TOptionRecord& options = Options();
    const std::string folder = ResolveFolder(options.chbParamVentanas ? options.ImageViewerLastFolder.Get() : "",
                                             options.edDirFotos.Get());
    const std::string path = choose("Sélectionnez un graphique", kPictureFilter, folder);
    if (path.empty() || !std::filesystem::is_regular_file(path)) return false;
    try {
        options.ImageViewerLastFolder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
    } catch (const std::exception&) {
        // A folder too long for the record is not remembered.
    }
    std::size_t stored = 0;
    try {
        const std::optional<std::string> bytes = StoredImageBytes(path);
        if (!bytes) throw std::runtime_error("Erreur en lisant un graphique");
        dataSet.FieldByName("Imagen")->SetAsString(*bytes);
        stored = bytes->size();
        QImage picture;
        if (picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size())))
            image.setPixmap(QPixmap::fromImage(picture));
    } catch (...) {
        if (sizeLabel != nullptr) sizeLabel->setText(QString::fromStdString(SizeText(0)));
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(), "Erreur en lisant un graphique");
        return false;
    }
    if (sizeLabel != nullptr) sizeLabel->setText(QString::fromStdString(SizeText(stored)));
    return true;
}

}  // namespace vesora::Comun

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
#include <string_view>
#include <vector>

#include "data/data_module.h"
#include "foundation/error_log.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "shell/common_hooks.h"
#include "shell/common_routine_rules.h"

namespace vesora::Comun {

namespace {

// Qt separates the entries with two semicolons. The last one admits any file, so the chosen path
// may be no picture.
constexpr char kPictureFilter[] = "Images (*.jpg *.jpeg *.bmp *.png *.gif *.tif *.tiff *.ico);;Tous (*)";

std::int32_t RecordId(TDataSet& dataSet) {
    TField* id = dataSet.FindField("IdRegistro");
    return id != nullptr && !id->IsNull() ? id->AsInteger() : 0;
}

std::string SizeText(std::size_t bytes) {
    return "  Taille de l'image : " + std::to_string(bytes) + " octets";
}

// One spreadsheet editor at a time.
bool gSheetEditorOpen = false;

}  // namespace

// The key follows the order of the field list: type 2, module 3 and record 17 look up (2, 3, 17).
// Lookup answers with the row's Id, or a clear value when no row matches. A closed TblBlobs is
// opened and stays open.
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
        // The destructor clears the flag however the block is left, also when the editor throws;
        // otherwise later sheet commands would return at the test above for good.
        struct TAlways {
            ~TAlways() { gSheetEditorOpen = false; }
        } always;
        // Viewing passes 0 on. Editing becomes 1 when HasBlob finds a sheet and 2 when it does
        // not, which asks for a new one.
        const int editorMode = mode == 0 ? 0 : (HasBlob(data, kBlobSpreadsheet, dataSet) ? 1 : 2);
        // The call stands left of the test so that the editor runs in both modes, but a result
        // from viewing does not count as a change.
        changed = hooks.EditarHojaCalcBd(editorMode, caption, recordId, module) && mode == 1;
    } else if (mode == 3) {
        if (!Avisos::AskQuestion("", "Désirez-vous supprimer la feuille de calcul ?", true,
                                 Avisos::mkConfirmation, Avisos::bsYesNo))
            return;
        TDataSet& blobs = data.Dataset("TblBlobs");
        if (!blobs.Active()) blobs.Open();
        const Variant key = VarArrayOf(
            {Variant(kBlobSpreadsheet), Variant(module), Variant(recordId), Variant(std::string())});
        // Locate moves to the row that Delete then removes. When there is no such row, changed
        // stays false and the record is neither refreshed nor written.
        if (blobs.Locate("TipoBlob;pFuncion;pRegistro;sNombre", key, {})) {
            blobs.Delete();
            changed = true;
        }
    }
    if (!changed) return;
    if (dataSet.AfterScroll) dataSet.AfterScroll(&dataSet);
    // A record already being edited or inserted is not written here, since Post would also commit
    // the user's unfinished changes.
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
    if (setHint)
        image.setToolTip(QString::fromStdString("Image (" + std::to_string(bytes.size()) + " bytes)"));
    if (sizeLabel != nullptr) sizeLabel->setText(QString::fromStdString(SizeText(bytes.size())));
    QImage picture;
    // The size and hint were already set from the stored bytes, so data that does not decode shows
    // its own size beside the previous picture; only a missing or NULL field clears the image.
    if (picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()),
                             "JPEG"))
        image.setPixmap(QPixmap::fromImage(picture));
}

bool LoadRecordImageFromFile(TDataSet& dataSet, QLabel& image, QLabel* sizeLabel,
                             const TChoosePicture& choose) {
    TOptionRecord& options = Options();
    const std::string folder = ResolveFolder(
        options.chbParamVentanas ? options.ImageViewerLastFolder.Get() : "", options.edDirFotos.Get());
    const std::string path = choose("Sélectionnez un graphique", kPictureFilter, folder);
    // Cancelling, choosing a folder or naming a file that is gone ends here without a message; the
    // error report is for files that fail while being read.
    if (path.empty() || !std::filesystem::is_regular_file(path)) return false;
    try {
        options.ImageViewerLastFolder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
    } catch (const std::exception&) {
        // A folder too long for the record is not remembered.
    }
    std::size_t stored = 0;
    try {
        const std::optional<std::string> bytes = StoredImageBytes(path);
        // Turned into an exception so that an unreadable file takes the same way out as a field
        // that refuses the bytes: size 0, one report, false.
        if (!bytes) throw std::runtime_error("Erreur en lisant un graphique");
        dataSet.FieldByName("Imagen")->SetAsString(*bytes);
        stored = bytes->size();
        QImage picture;
        // No format is named, so Qt recognises it from the content. A failed decode affects only
        // the display: the field already holds the bytes and the result is still true.
        if (picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                                 static_cast<int>(bytes->size())))
            image.setPixmap(QPixmap::fromImage(picture));
    } catch (...) {
        if (sizeLabel != nullptr) sizeLabel->setText(QString::fromStdString(SizeText(0)));
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(),
                                                       "Erreur en lisant un graphique");
        return false;
    }
    if (sizeLabel != nullptr) sizeLabel->setText(QString::fromStdString(SizeText(stored)));
    return true;
}

namespace {

// Both callers pass a closed query and open it afterwards. A module outside 2 to 6 loses just its
// filter, as its query is not rebuilt.
void RebuildUnfiltered(TFormModuloDatos& data, int module, TDataSet& query) {
    query.SetFiltered(false);
    switch (module) {
        case 2:
            data.RebuildContactsQuery(query, 0, "", false);
            break;
        case 3:
            data.RebuildAlarmsQuery(query, "", false);
            break;
        case 4:
            data.RebuildTasksQuery(query, 1, "", false);
            break;
        case 5:
            data.RebuildCardsQuery(query, 0, "", false);
            break;
        case 6:
            data.RebuildDiaryQuery(query, "", false);
            break;
        default:
            break;
    }
}

}  // namespace

bool OpenRecordById(TFormModuloDatos& data, const TRecordEditor& editor, int module, std::int32_t id,
                    int mode) {
    TDataSet* query = data.GetModuleQuery(module);
    if (query == nullptr || !editor) return false;
    bool found = false;
    if (query->Active()) {
        // The module's window shows this query: it is given back as it was.
        UtilVdb::trParamBd state;
        // Must come before Close: the saved state is what both ways out below use to give the
        // window its query back.
        UtilVdb::SaveDataSetState(*query, state);
        try {
            query->Close();
            RebuildUnfiltered(data, module, *query);
            query->Open();
            found = query->Locate("IdRegistro", Variant(id), {});
            if (found) editor(module, *query, mode);
        } catch (...) {
            // An exception from the editor passes through here too, so the window is not left with
            // the unfiltered query.
            UtilVdb::RestoreDataSetState(*query, state);
            throw;
        }
        UtilVdb::RestoreDataSetState(*query, state);
        return found;
    }
    // The contact editor reads the countries, categories, groups and user
    // fields; the countries stay open afterwards, as the program keeps them.
    std::vector<TDataSet*> openedHere;
    if (module == 2)
        for (const char* name : {"TblPaises", "TblCategorias", "TblGrupos", "TblDireccCampos"}) {
            TDataSet* table = data.DataSet(name);
            // A table that is already open is in use elsewhere, so it stays out of openedHere and
            // is not closed at the end.
            if (table == nullptr || table->Active()) continue;
            table->Open();
            if (std::string_view(name) != "TblPaises") openedHere.push_back(table);
        }
    auto closeAll = [&] {
        query->Close();
        for (TDataSet* table : openedHere)
            table->Close();
    };
    try {
        RebuildUnfiltered(data, module, *query);
        query->Open();
        found = query->Locate("IdRegistro", Variant(id), {});
        if (found) editor(module, *query, mode);
    } catch (...) {
        // Closes before rethrowing, so that a failed editor leaves neither the query nor the
        // tables in openedHere open.
        closeAll();
        throw;
    }
    closeAll();
    return found;
}

}  // namespace vesora::Comun

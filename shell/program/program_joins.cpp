/*
 * Fills the slots of the shell's common commands with functions that open the sheet editor, the
 * picture viewer, the exchange dialogs, the lookup editors and the SMS windows. A slot that needs
 * the database asks the program for its data module when the command runs, not when the join is
 * made. Without a data module the sheet editor and SMS by phone still open, while the other slots
 * that ask for it return without opening anything.
 */
#include "shell/program/program_joins.h"

#include <QByteArray>
#include <QImage>

#include "comms/sms_gateways.h"
#include "comms/sms_phone_dialog.h"
#include "data/data_module.h"
#include "exchange/handheld_sync_dialog.h"
#include "exchange/export_dialog.h"
#include "exchange/html_export_dialog.h"
#include "exchange/import_dialog.h"
#include "foundation/message_boxes.h"
#include "foundation/windows/shell_services.h"
#include "modules/contacts/group_tree_editor.h"
#include "modules/contacts/lookup_editor.h"
#include "modules/notes/form_editar_hoja_calc.h"
#include "modules/notes/form_ver_imagenes.h"
#include "modules/notes/image_print.h"
#include "platform/db/data_source.h"
#include "shell/form_principal.h"
#include "shell/program.h"
#include "shell/shell_parts.h"

namespace vesora {

// The stored functions keep a reference to program, so it must outlive the hooks in parts; parts
// itself is used only during this call.
void JoinHigherParts(TShellParts& parts, TProgram& program) {
    TCommonHooks& hooks = parts.Common;
    const auto header = [] { return ReportHeaderText(); };
    const auto footer = [] { return ReportFooterText(); };

    // A record's sheet lives in the attachments table; module 0 and record 0
    // work on files alone.
    hooks.EditarHojaCalcBd = [&program, header, footer](int mode, const std::string& caption,
                                                        std::int32_t recordId, int module) {
        TFormModuloDatos* data = program.DataModule();
        // Only module 0 together with record 0 leaves the table out: module 2 with record 0 still
        // gets TblBlobs, 0 with 0 gives null, and so does a program without data module.
        TDataSet* blobs = (data != nullptr && (module != 0 || recordId != 0)) ? data->DataSet("TblBlobs") : nullptr;
        const int userId = data != nullptr ? data->GetServerUserId("") : 0;
        return notes::EditarHojaCalcBd(userId, caption, header, footer, static_cast<notes::TSheetMode>(mode), blobs,
                                       module, recordId);
    };
    hooks.VerImagenesBd = [header, footer](TDataSource* source, const std::string& captionPattern,
                                           const std::string& titleField) {
        TDataSet* set = source != nullptr ? source->DataSet() : nullptr;
        const bool canEdit = set != nullptr && set->CanModify();
        notes::VerImagenesBd(source, captionPattern, titleField, "Imagen", header, footer, canEdit);
    };
    hooks.ImprimirImagen = [](const std::string& jpeg, const std::string& title) {
        QImage picture;
        // fromRawData wraps the string without copying it, which is enough because the picture is
        // decoded before this line ends. Bytes that do not decode as a JPEG print nothing, and no
        // message is shown.
        if (!picture.loadFromData(QByteArray::fromRawData(jpeg.data(), static_cast<int>(jpeg.size())), "JPEG")) return;
        notes::ImprimirImagen(picture, title, ReportHeaderText(), ReportFooterText());
    };

    // Export formats: 0 the own archive, 1 delimited text, 2 an HTML table.
    hooks.ShowExportDialog = [&program](int module, int format, const std::string& titleField,
                                        const std::string& titleName) {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        if (format == 2) {
            if (TDataSet* query = data->GetModuleQuery(module))
                ExportarHtml::ShowHtmlExportDialog(*query, titleField, titleName, *data, Avisos::CurrentBoxes());
            return;
        }
        // Format and module trade places here, and so do the name and the field: module 3 with
        // format 1 is passed on as 1, 3. Both numbers are int, so a wrong order would compile
        // unnoticed.
        ExportarDatos::ShowExportDialog(format, module, titleName, titleField, *data, Avisos::CurrentBoxes());
    };
    hooks.ShowImportDialog = [&program](int module, int format, const std::string& titleField,
                                        const std::string& titleName) {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        ImportarDatos::ShowImportDialog(format, module, titleName, titleField, *data, Avisos::CurrentBoxes());
    };

    // The main window's editors of the lookup lists and group trees.
    hooks.EditLookupTable = [&program](TDataSet& table) {
        TFormModuloDatos* data = program.DataModule();
        // A nonzero result becomes true here, whereas EditGroupTree below hands its number on
        // unchanged.
        return data != nullptr && contacts::EditLookupTable(table, *data) != 0;
    };
    hooks.EditGroupTree = [&program](TDataSet& table) {
        TFormModuloDatos* data = program.DataModule();
        return data != nullptr ? contacts::EditGroupTree(table, *data) : 0;
    };

    hooks.ShowSyncDialog = [&program] {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        Exchange::ShowHandheldSync(*data, Avisos::CurrentBoxes(), Exchange::ProgramSyncServices(), {},
                                   program.MainForm());
    };

    // SMS from the main window: no recipient yet, the contacts to choose from.
    const auto smsHooks = [&program] {
        // Built anew for each dialog, so the recipient search uses the data module of that moment;
        // without one SelectRecipient keeps its default.
        comms::TSmsPhoneHooks smsHooks;
        if (TFormModuloDatos* data = program.DataModule()) smsHooks.SelectRecipient = comms::ContactRecipientSearch(*data);
        return smsHooks;
    };
    // Captured by copy because the local smsHooks is gone once JoinHigherParts returns, before the
    // command runs.
    hooks.ShowSmsByPhoneDialog = [smsHooks] { comms::ShowSmsByPhoneDialog("", "", smsHooks()); };
    hooks.ShowSmsByWebDialog = [&program, smsHooks] {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        comms::ShowSmsByWebDialog("", "", data->Dataset("TblWebsSms"), smsHooks());
    };
    hooks.EditSmsGateways = [&program] {
        if (TFormModuloDatos* data = program.DataModule()) comms::ShowSmsGatewaysWindow(data->Dataset("TblWebsSms"));
    };
}

}  // namespace vesora

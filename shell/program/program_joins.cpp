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
#include "foundation/mail.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/windows/shell_services.h"
#include "modules/contacts/contact_addresses.h"
#include "modules/contacts/contact_editor.h"
#include "modules/contacts/phone_dialler.h"
#include "modules/notes/form_editar_hoja_calc.h"
#include "modules/notes/form_ver_imagenes.h"
#include "modules/notes/image_print.h"
#include "platform/db/data_source.h"
#include "platform/os/posix_shell.h"
#include "shell/form_principal.h"
#include "shell/program.h"
#include "shell/shell_parts.h"

namespace vesora {

void JoinHigherParts(TShellParts& parts, TProgram& program) {
    TCommonHooks& hooks = parts.Common;
    const auto header = [] { return ReportHeaderText(); };
    const auto footer = [] { return ReportFooterText(); };

    // A record's sheet lives in the attachments table; module 0 and record 0
    // work on files alone.
    hooks.EditarHojaCalcBd = [&program, header, footer](int mode, const std::string& caption,
                                                        std::int32_t recordId, int module) {
        TFormModuloDatos* data = program.DataModule();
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
        ExportarDatos::ShowExportDialog(format, module, titleName, titleField, *data, Avisos::CurrentBoxes());
    };
    hooks.ShowImportDialog = [&program](int module, int format, const std::string& titleField,
                                        const std::string& titleName) {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        ImportarDatos::ShowImportDialog(format, module, titleName, titleField, *data, Avisos::CurrentBoxes());
    };

    // The telephone: a call goes to the desktop's handler of tel: addresses,
    // for the contacts and for the alarms that call.
    static TXdgOpenHandler telephoneHandler;
    static TTapiDialer dialler(telephoneHandler);
    static os::TPosixShell shell;
    static TXdgEmail mail;
    static Direcciones::TContactAddresses addresses(shell, mail);
    parts.AlarmActions.Dialler = &dialler;
    const auto contactEditorHooks = [&program, &hooks] {
        TContactEditorHooks editor;
        editor.Communication.Dialler = &dialler;
        editor.Communication.Addresses = &addresses;
        if (hooks.EditarDocRtfBd)
            editor.OpenDocumentEditor = [&hooks](int mode, TDataSource& source, const std::string& field) {
                return hooks.EditarDocRtfBd(mode == 0 || mode == 3 ? 0 : 1, &source, field, "Document", false);
            };
        if (hooks.EditGroupTree)
            editor.EditGroups = [&program, &hooks] {
                if (TFormModuloDatos* data = program.DataModule()) hooks.EditGroupTree(data->Dataset("TblGrupos"));
            };
        return editor;
    };
    // A new contact from the main window; the other modules' editors answer
    // the same slot once they join it.
    const auto otherEditors = hooks.NewRecordEditor;
    hooks.NewRecordEditor = [&program, contactEditorHooks, otherEditors](int module, TDataSet& query, double start,
                                                                         double end) {
        TFormModuloDatos* data = program.DataModule();
        if (module == 2 && data != nullptr && &query == data->GetModuleQuery(2)) {
            EditContact(program.MainForm(), *data, contactEditorHooks(), 2, 0, false);
            return;
        }
        if (otherEditors) otherEditors(module, query, start, end);
    };
    // A record's associated contact, viewed (0) or edited (1).
    hooks.OpenContactById = [&program, contactEditorHooks](std::int32_t contactId, int mode) {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        TDataSet& query = data->Dataset("QryDireccion");
        const bool wasOpen = query.Active();
        if (!wasOpen) {
            data->RebuildContactsQuery(query, Comun::Options().ContactsOrder, "", false);
            query.Open();
        }
        struct TCloseAgain {
            TDataSet& Query;
            bool Close;
            ~TCloseAgain() {
                if (Close) Query.Close();
            }
        } closeAgain{query, !wasOpen};
        if (!query.Locate("IdRegistro", Variant(contactId), {})) {
            Avisos::ShowMessageBox("", "Enregistrement non trouvé", Avisos::mkWarning);
            return;
        }
        EditContact(program.MainForm(), *data, contactEditorHooks(), mode == 1 ? 1 : 0, 0, false);
    };

    hooks.ShowSyncDialog = [&program] {
        TFormModuloDatos* data = program.DataModule();
        if (data == nullptr) return;
        Exchange::ShowHandheldSync(*data, Avisos::CurrentBoxes(), Exchange::ProgramSyncServices(), {},
                                   program.MainForm());
    };

    // SMS from the main window: no recipient yet, the contacts to choose from.
    const auto smsHooks = [&program] {
        comms::TSmsPhoneHooks smsHooks;
        if (TFormModuloDatos* data = program.DataModule()) smsHooks.SelectRecipient = comms::ContactRecipientSearch(*data);
        return smsHooks;
    };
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

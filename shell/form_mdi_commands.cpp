// The module-window messages that work on the module's records: import and
// export, e-mail, the embedded document, go to a record or a favourite
// group, favourites, the history notes, deleting the shown records and the
// linked contact. The work of another folder goes through the common hooks.
#include <QAction>
#include <QToolButton>
#include <exception>
#include <optional>

#include "data/data_module.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/program_start.h"
#include "foundation/standard_questions.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/date_time.h"
#include "shell/app_messages.h"
#include "shell/common_command_rules.h"
#include "shell/form_comun.h"
#include "shell/form_mdi.h"
#include "shell/module_window_rules.h"

namespace vesora {

namespace {

constexpr int kRightImport = 4;
constexpr int kRightExport = 5;

// Before the common form exists this gives an empty static set, so callers can test a hook without
// checking the form first. They must still test each hook before calling it.
const TCommonHooks& Hooks() {
    static const TCommonHooks none;
    TFormComun* comun = FormComun();
    return comun != nullptr ? comun->Hooks() : none;
}

// Null when the common form does not exist yet, so each caller checks the result before using it.
QAction* CommonAction(const char* name) {
    TFormComun* comun = FormComun();
    return comun != nullptr ? comun->Action(name) : nullptr;
}

// A missing form or action is passed over in silence, which lets the menu methods set their states
// without asking who owns the actions.
void EnableCommon(const char* name, bool enabled) {
    if (QAction* action = CommonAction(name)) action->setEnabled(enabled);
}

// 0 stands for a query without the field, and callers pass it on unchanged as the record id.
std::int32_t RecordIdOf(TDataSet& dataSet) {
    TField* id = dataSet.FindField("IdRegistro");
    return id != nullptr ? id->AsInteger() : 0;
}

// The display name of the module's title field ("" when the query lacks it).
std::string TitleDisplayName(TDataSet& query, const std::string& titleField) {
    // The fallback is the field name passed in, so the dialogs get titleField as the label when
    // the query has no such field.
    TField* field = query.FindField(titleField);
    return field != nullptr ? field->DisplayName() : titleField;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

// Looks the button up by object name among the window's children and does nothing when there is
// none. showMenu does not return until the user closes the menu, so callers set the action states
// first.
void tFormMdi::DropDown(const char* name) {
    if (auto* button = findChild<QToolButton*>(QString::fromLatin1(name))) button->showMenu();
}

// Calls the query's AfterScroll handler by hand, so that whatever hangs on the current record is
// brought up to date although the cursor has not moved. With ignoreErrors false, an exception from
// the handler reaches the caller.
void tFormMdi::FireAfterScroll(bool ignoreErrors) {
    TDataSet* query = ModuleQuery();
    if (query == nullptr || !query->AfterScroll) return;
    if (!ignoreErrors) {
        query->AfterScroll(query);
        return;
    }
    try {
        query->AfterScroll(query);
    } catch (const std::exception&) {
        // The window shows what it can after an import.
    }
}

// A direction of 0 imports and any other value exports; format goes to the hook untouched. The
// user right is checked first, so a refused user gets the warning even when there is nothing to
// export.
void tFormMdi::ImportExport(int direction, int format) {
    TDataSet* query = ModuleQuery();
    if (query == nullptr) return;
    const bool exporting = direction != 0;
    if (!DataModule->HasUserRight(Comun::ServerUserName(), exporting ? kRightExport : kRightImport)) {
        Avisos::ShowMessageBox("",
                               "Vous n'avez pas assez de privilèges pour réaliser cette opération.\r\r"
                               "Si vous désirez plus d'information, contactez l'administrateur du système.",
                               Avisos::mkWarning);
        return;
    }
    const std::string titleField = TFormModuloDatos::GetTitleFieldName(ModuleId);
    const std::string titleName = TitleDisplayName(*query, titleField);
    const TCommonHooks& hooks = Hooks();
    if (exporting) {
        // Only the export needs records. An import goes on with an empty module, since it may be
        // what fills it.
        if (!UtilSistema::HasRecords(query)) return;
        if (hooks.ShowExportDialog) hooks.ShowExportDialog(ModuleId, format, titleField, titleName);
        return;
    }
    if (hooks.ShowImportDialog) hooks.ShowImportDialog(ModuleId, format, titleField, titleName);
    // Errors are ignored here so that a failing handler cannot keep the reload message below from
    // being posted. Both steps run even when no import hook is set.
    FireAfterScroll(true);
    PostAppMessage(this, WM::kRecordsReloaded);
}

void tFormMdi::OleDocument(int action, int kind) {
    TDataSet* query = ModuleQuery();
    if (query == nullptr || !UtilSistema::HasRecords(query)) return;
    if (Hooks().ShowOleDocument)
        Hooks().ShowOleDocument(DataModule->GetModuleDataSource(ModuleId),
                                TFormModuloDatos::GetTitleFieldName(ModuleId), action, kind);
    // Unlike after an import, an error in the handler goes up to the caller.
    FireAfterScroll(false);
}

// The meaning of request.RecordId depends on favouritesGroup. When false it is an IdRegistro of
// the module's own query; when true it is the IdRegistro of a row in TblFavoritos. With RecordId
// 12 and true, row 12 gives its sDescripcion, and that text is then searched for among the
// module's group names.
void tFormMdi::GotoRecord(const TGotoRecordRequest& request, bool favouritesGroup) {
    auto* grid = findChild<QWidget*>(QStringLiteral("DbGrid"));
    TDataSet* query = ModuleQuery();
    if (grid == nullptr || query == nullptr) return;
    if (!favouritesGroup) {
        // Locate also moves the cursor, and the actions below work on the record it stops at. A
        // closed query gives the same warning as a record that is not found.
        if (!query->Active() || !query->Locate("IdRegistro", Variant(request.RecordId), {})) {
            Avisos::ShowMessageBox(
                "",
                "L'enregistrement demandé n'est pas disponible, probablement à cause des filtres "
                "appliqués sur cette base de données.",
                Avisos::mkWarning);
            return;
        }
        // Any other action, such as the 0 sent by LinkedContact, leaves the cursor on the record
        // and does nothing more.
        switch (request.Action) {
            case 1:
                RunAction("AccVer");
                break;
            case 2:
                RunAction("AccEditar");
                break;
            case 3:
                RunAction("AccEliminar");
                break;
            case 4:
                // This action belongs to the common form, so it is triggered there instead of
                // through RunAction.
                if (QAction* history = CommonAction("AccEditarHistorial")) history->trigger();
                break;
            default:
                break;
        }
        return;
    }
    auto* tree = findChild<QWidget*>(QStringLiteral("lbGrupos"));
    TDataSet* favourites = DataModule->DataSet("TblFavoritos");
    TDataSource* groupSource = DataModule->GetGroupDataSource(ModuleId);
    // A missing source and a source without a dataset both end as null here, and the next test
    // covers the two.
    TDataSet* groups = groupSource != nullptr ? groupSource->DataSet() : nullptr;
    if (tree == nullptr || favourites == nullptr || groups == nullptr) return;
    if (!favourites->Active()) favourites->Open();
    const Variant name = favourites->Lookup("IdRegistro", Variant(request.RecordId), "sDescripcion");
    // The order of the tests matters: Locate runs only with a name that was found and on an open
    // dataset. A favourite that no longer exists and a group that was renamed give the same
    // warning.
    if (name.IsClear() || !groups->Active() ||
        !groups->Locate(TFormModuloDatos::GetGroupNameFieldName(ModuleId), name, {loCaseInsensitive})) {
        Avisos::ShowMessageBox("", "Le groupe demandé n'existe pas", Avisos::mkWarning);
        return;
    }
    // LocatingGroup is true just while OnGroupClick runs, so code reached from the click can tell
    // it from one made by the user.
    LocatingGroup = true;
    // Clearing the flag in a destructor covers a throw from OnGroupClick too; otherwise the window
    // would stay in the locating state.
    struct TAlways {
        tFormMdi* Window;
        ~TAlways() { Window->LocatingGroup = false; }
    } always{this};
    if (OnGroupClick) OnGroupClick();
}

// Adds the current record or its group to TblFavoritos, or updates the row that is already there.
// Nothing is opened or written until the user has agreed.
void tFormMdi::AddFavourite(bool group) {
    TDataSet* query = ModuleQuery();
    TDataSet* favourites = DataModule->DataSet("TblFavoritos");
    if (query == nullptr || favourites == nullptr || !QueryHasRecords()) return;
    const std::string moduleName = ModuleCaption(ModuleId, false);
    std::string description;
    if (group) {
        TField* field = query->FindField(TFormModuloDatos::GetGroupLookupFieldName(ModuleId));
        // A module query without the group lookup field has no group to offer, so the method ends
        // before asking.
        if (field == nullptr) return;
        description = field->AsString();
        if (!Avisos::AskQuestion("Ajouter un groupe aux favoris",
                                 "Désirez-vous ajouter le groupe suivant " + Quoted(moduleName) +
                                     " aux favoris ?\r\r" + Quoted(description),
                                 true, Avisos::mkConfirmation, Avisos::bsYesNo))
            return;
    } else {
        description = GetCurrentTitle();
        if (!Avisos::AskQuestion("Ajouter un enregistrement aux favoris",
                                 "Désirez-vous ajouter l'enregistrement suivant " + Quoted(moduleName) +
                                     " aux favoris ?\r\r" + Quoted(description),
                                 true, Avisos::mkConfirmation, Avisos::bsYesNo))
            return;
    }
    if (!favourites->Active()) favourites->Open();
    const std::int32_t recordId = RecordIdOf(*query);
    // The values must follow the order of keyFields. In module 2, record 15 gives {2, 15, false}
    // for pFuncion;pRegistro;fRed, while a group named Clients gives {2, "Clients", false} for
    // pFuncion;sDescripcion;fRed.
    const Variant key = group ? VarArrayOf({Variant(ModuleId), Variant(description), Variant(false)})
                              : VarArrayOf({Variant(ModuleId), Variant(recordId), Variant(false)});
    const std::string keyFields = group ? "pFuncion;sDescripcion;fRed" : "pFuncion;pRegistro;fRed";
    // Group names are matched without regard to case, so CLIENTS finds an existing Clients and no
    // second row is added.
    const TLocateOptions options = group ? TLocateOptions{loCaseInsensitive} : TLocateOptions{};
    const bool exists = favourites->Locate(keyFields, key, options);
    // An existing group is left alone because its name is already the key. An existing record is
    // edited, since its title may have changed since it was added.
    if (!(group && exists)) {
        try {
            if (exists) {
                favourites->Edit();
                favourites->FieldByName("sDescripcion")->SetAsString(description);
            } else {
                favourites->Append();
                favourites->FieldByName("pFuncion")->SetAsInteger(ModuleId);
                // A group favourite leaves pRegistro unset; its Tipo of 1 and its description
                // identify it.
                if (!group) favourites->FieldByName("pRegistro")->SetAsInteger(recordId);
                favourites->FieldByName("sDescripcion")->SetAsString(description);
                favourites->FieldByName("Tipo")->SetAsInteger(group ? 1 : 0);
                favourites->FieldByName("FechaAcceso")->SetAsDateTime(Now());
                favourites->FieldByName("IndFecha")->SetAsInteger(0);
                favourites->FieldByName("IndAccesos")->SetAsInteger(0);
                favourites->FieldByName("NumAccesos")->SetAsInteger(0);
                favourites->FieldByName("fRed")->SetAsBoolean(false);
            }
            favourites->Post();
        } catch (...) {
            // Leaves the edit or append state before the exception goes on, so the data module's
            // table is not left holding a half-filled row.
            favourites->Cancel();
            throw;
        }
    }
    // The row is searched for once more after the post, so the menu is rebuilt only if it is
    // really there. The hook gets the same 1 or 0 that Tipo holds.
    if (favourites->Locate(keyFields, key, options) && Hooks().RebuildFavouritesMenu)
        Hooks().RebuildFavouritesMenu(group ? 1 : 0);
}

void tFormMdi::FavouritesMenu(bool dropDown) {
    const bool records = QueryHasRecords();
    // Stays empty without records, when the module has no group pointer field, when the query
    // lacks it or when its value is null. FavouriteMenuStates can so tell no group from a group
    // numbered 0.
    std::optional<std::int64_t> group;
    if (records) {
        const std::string pointer = TFormModuloDatos::GetGroupPointerFieldName(ModuleId);
        if (TField* field = pointer.empty() ? nullptr : ModuleQuery()->FindField(pointer);
            field && !field->IsNull())
            group = field->AsInteger();
    }
    const TFavouriteMenuStates states = FavouriteMenuStates(records, ModuleId, group);
    EnableCommon("AccAnadirRegFav", states.Record);
    EnableCommon("AccAnadirGrupoFav", states.Group);
    if (dropDown) DropDown("BtnFav");
}

// An item is enabled only when there are records and the hook that does its work is set, so no
// enabled item leads to a missing hook.
void tFormMdi::HistoryMenu(bool dropDown) {
    const bool records = QueryHasRecords();
    EnableCommon("AccCrearHistorial", records && Hooks().AddHistoryEntry);
    EnableCommon("AccEditarHistorial", records && Hooks().VerHistorialRegistro);
    // Kept apart from 0: an empty value means the count is not known, because the field is absent
    // or null.
    std::optional<double> notes;
    if (TField* count = records ? ModuleQuery()->FindField("NumHistoriales") : nullptr;
        count && !count->IsNull())
        notes = count->AsFloat();
    EnableCommon("AccInformeHistorial",
                 HistoryReportEnabled(true, records, notes) && Hooks().InformeHistorialRegistro);
    if (dropDown) DropDown("BtnHistorial");
}

// The history table is refreshed whether the hook succeeds or throws, as it may have stored
// something before failing. AfterScroll runs only after success.
void tFormMdi::AddHistory() {
    if (!QueryHasRecords()) return;
    try {
        if (Hooks().AddHistoryEntry)
            Hooks().AddHistoryEntry(ModuleId, RecordIdOf(*ModuleQuery()), GetCurrentTitle());
    } catch (...) {
        RefreshHistoryTable();
        throw;
    }
    RefreshHistoryTable();
    FireAfterScroll(false);
}

// Ends with the same two steps as a successful AddHistory, in the same order: the table first,
// then the handler that may read it.
void tFormMdi::HistoryChanged() {
    if (ModuleQuery() == nullptr) return;
    RefreshHistoryTable();
    FireAfterScroll(false);
}

// Module 1 takes its current record from the calendar's dataset, the others from the module query.
// A dataset that is missing, closed or empty, or a null pContacto, ends the method without a
// message.
void tFormMdi::LinkedContact(int action) {
    TDataSet* dataSet = ModuleId == 1 ? Comun::Globals().CalendarCurrentDataSet : ModuleQuery();
    if (dataSet == nullptr || !dataSet->Active() || dataSet->IsEmpty()) return;
    TField* contact = dataSet->FindField("pContacto");
    if (contact == nullptr || contact->IsNull()) return;
    // Read before any hook runs, so the id stays the same if the cursor moves meanwhile.
    const std::int32_t contactId = contact->AsInteger();
    switch (action) {
        case 1:
            if (Hooks().OpenContactById) Hooks().OpenContactById(contactId, 0);
            break;
        case 2:
            if (Hooks().OpenContactById) Hooks().OpenContactById(contactId, 1);
            // Runs after the contact has been opened, so the dataset is read again with any change
            // made there.
            dataSet->Refresh();
            break;
        case 3:
            // Action 0 falls to the default case of GotoRecord, so the contact is located without
            // being opened.
            SendGotoRecord(MainWindow, TGotoRecordRequest{.Module = 2, .RecordId = contactId, .Action = 0},
                           1);
            break;
        default:
            break;
    }
}

// Returns true for every message listed here, even when a missing data module, query or hook means
// nothing was done. False means only that the number is not one of these.
bool tFormMdi::HandleRecordMessage(TAppMessage& message) {
    const auto wParam = message.WParam();
    const auto lParam = message.LParam();
    TFormComun* comun = FormComun();
    switch (message.Number()) {
        case WM::kImportExport:
            if (DataModule != nullptr) ImportExport(static_cast<int>(wParam), static_cast<int>(lParam));
            return true;
        case WM::kImportExportMenu:
        case WM::kEmailMenu: {
            TDataSet* query = ModuleQuery();
            // A closed query counts as empty, and IsEmpty is asked only of an open one.
            const bool hasQuery = query != nullptr && query->Active();
            const bool empty = !hasQuery || query->IsEmpty();
            const bool importExport = message.Number() == WM::kImportExportMenu;
            if (comun != nullptr) {
                if (importExport)
                    comun->UpdateImportExportActions(hasQuery, empty);
                else
                    comun->UpdateEmailActions(hasQuery, empty);
            }
            // These two menus drop down when wParam is 1, while the favourites and history menus
            // below do so when it is 0.
            if (wParam == 1) DropDown(importExport ? "BtnImpExp" : "BtnEmail");
            return true;
        }
        case WM::kSendEmail:
            if (TDataSet* query = ModuleQuery(); query != nullptr && Hooks().EnviarRegistrosEmail) {
                const std::string titleField = TFormModuloDatos::GetTitleFieldName(ModuleId);
                // The title's display name goes before the field name here, the reverse of the
                // import and export hooks.
                Hooks().EnviarRegistrosEmail(static_cast<int>(wParam), ModuleId,
                                             TitleDisplayName(*query, titleField), titleField);
            }
            return true;
        case WM::kGotoRecord:
            if (message.Request() && DataModule != nullptr) GotoRecord(*message.Request(), lParam != 0);
            return true;
        case WM::kOleDocument:
            if (DataModule != nullptr) OleDocument(static_cast<int>(wParam), static_cast<int>(lParam));
            return true;
        case WM::kAddFavourite:
            if (DataModule != nullptr) AddFavourite(wParam == 1);
            return true;
        case WM::kFavouritesMenu:
            FavouritesMenu(wParam == 0);
            return true;
        case WM::kHistoryMenu:
            HistoryMenu(wParam == 0);
            return true;
        case WM::kAddHistory:
            AddHistory();
            return true;
        case WM::kShowHistory:
            if (QueryHasRecords() && Hooks().VerHistorialRegistro) {
                Hooks().VerHistorialRegistro(ModuleId, RecordIdOf(*ModuleQuery()), GetCurrentTitle());
                // The notes may have changed in the viewer, so the window sends itself the message
                // that leads to HistoryChanged.
                SendAppMessage(this, WM::kHistoryChanged);
            }
            return true;
        case WM::kHistoryChanged:
            HistoryChanged();
            return true;
        case WM::kHistoryReport:
            if (QueryHasRecords() && Hooks().InformeHistorialRegistro)
                Hooks().InformeHistorialRegistro(ModuleId, RecordIdOf(*ModuleQuery()), GetCurrentTitle());
            return true;
        case WM::kDeleteShownRecords:
            if (DataModule != nullptr && ModuleQuery() != nullptr) DataModule->DeleteShownRecords(ModuleId);
            return true;
        case WM::kLinkedContact:
            LinkedContact(static_cast<int>(wParam));
            return true;
        default:
            return false;
    }
}

}  // namespace vesora

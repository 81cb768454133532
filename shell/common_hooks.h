// What the common commands reach in the folders above the shell: the
// document and spreadsheet editors, the image viewer and image printing,
// export and import, the e-mail wizard, the history and favourites windows,
// the contact editor and the embedded-document window. The shell never calls
// those folders itself; the program fills these slots when it joins the
// pieces. A slot left empty leaves its command disabled (enable rules ask
// Has*()) and a message that would need it does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace vesora {

namespace Comun {
class TPhoneDialler;
}
class TDataSet;
class TDataSource;
class TSpreadsheetBook;

struct TCommonHooks {
    // The document editor on a record's rich-text field. mode 0 view, 1 edit;
    // true when the user accepted an edit.
    std::function<bool(int mode, TDataSource* source, const std::string& field, const std::string& caption,
                       bool maximised)>
        EditarDocRtfBd;
    // The print preview of a record's document with a caption.
    std::function<void(TDataSource* source, const std::string& field, const std::string& caption)>
        PrevisualizarDocRtf;
    // The spreadsheet editor: mode 0 read-only, 1 edit, 2 new; module 0 and
    // record 0 open a sheet from a file. True when the sheet was stored.
    std::function<bool(int mode, const std::string& caption, std::int32_t recordId, int module)>
        EditarHojaCalcBd;
    // Previews a window's sheet book under a title (a module window's sheet
    // page or a history window's).
    std::function<void(TSpreadsheetBook& book, const std::string& title)> ImprimirHojaCalc;
    // The image viewer over a data source's "Imagen" field; the caption
    // pattern holds one %s for the record's title.
    std::function<void(TDataSource* source, const std::string& captionPattern, const std::string& titleField)>
        VerImagenesBd;
    // The image print dialog for a JPEG picture and its title.
    std::function<void(const std::string& jpeg, const std::string& title)> ImprimirImagen;
    // Export (format 0 own archive, 1 delimited text, 2 HTML) and import of a
    // module's query.
    std::function<void(int module, int format, const std::string& titleField, const std::string& titleName)>
        ShowExportDialog;
    std::function<void(int module, int format, const std::string& titleField, const std::string& titleName)>
        ShowImportDialog;
    // The send-by-e-mail wizard (mode 0..4 as the e-mail actions).
    std::function<void(int mode, int module, const std::string& titleName, const std::string& titleField)>
        EnviarRegistrosEmail;
    // The history-entry editor in add mode, the history window and the
    // history report of a record.
    std::function<void(int module, std::int32_t recordId, const std::string& title)> AddHistoryEntry;
    std::function<void(int module, std::int32_t recordId, const std::string& title)> VerHistorialRegistro;
    std::function<void(int module, std::int32_t recordId, const std::string& title)> InformeHistorialRegistro;
    // The favourites window rebuilds its menu of records (0) or groups (1).
    std::function<void(int kind)> RebuildFavouritesMenu;
    // The contact editor on a contact, mode 0 view, 1 edit.
    std::function<void(std::int32_t contactId, int mode)> OpenContactById;
    // The record editor of a module (2 contacts, 3 alarms, 4 tasks, 5 cards,
    // 6 diary) on the query's current record, mode 0 view, 1 edit; the
    // shared instance when the module's window has one.
    // Comun::OpenRecordById (shell/record_routines.h) puts the query on the
    // record first.
    std::function<void(int module, TDataSet& query, int mode)> RecordEditor;
    // The embedded-document window (action 1 view, 2 edit, 3 insert, 4
    // delete; kind 0 other, 1 text document, 2 spreadsheet).
    std::function<void(TDataSource* source, const std::string& titleField, int action, int kind)> ShowOleDocument;

    // The main window's commands. A module's record editor in add mode on
    // query (module 2 contacts, 3 alarms, 4 tasks, 5 cards, 6 diary); start
    // and end are a planner's times, -1 when the command has none.
    std::function<void(int module, TDataSet& query, double start, double end)> NewRecordEditor;
    // The modules whose editor NewRecordEditor opens; empty: every module.
    std::set<int> NewRecordModules;
    // The group tree editor: 0 unchanged, 1 changed, 2 changed with renumbering.
    std::function<int(TDataSet& table)> EditGroupTree;
    // The flat lookup-list editor; true when the list changed.
    std::function<bool(TDataSet& table)> EditLookupTable;
    // The holidays, event types and favourite groups windows, modal.
    std::function<void()> ShowHolidays;
    std::function<void()> ShowEventTypes;
    std::function<void()> ShowFavouriteGroups;
    // The favourite kind the favourites window shows (0 or 1: all kinds).
    std::function<int()> FavouriteKindShown;
    // Re-attaches and refills the main menu's favourites for every kind.
    std::function<void()> FillFavouritesMenu;
    // The whole-history window (modal) and the news window.
    std::function<void()> VerHistorialCompleto;
    std::function<void()> VerNoticias;
    // Closes the news window when it is open (the close of the child windows).
    std::function<void()> CloseNewsWindow;
    // Enables the LAN users window's items copied into the main menu.
    std::function<void()> LanUsersMenuPopup;
    // The handheld synchronisation dialog (modal); the two SMS dialogs with no
    // recipient. Each does nothing while its own dialog is open.
    std::function<void()> ShowSyncDialog;
    std::function<void()> ShowSmsByPhoneDialog;
    std::function<void()> ShowSmsByWebDialog;
    // The list of SMS gateways (the edit-gateways message of the common command).
    std::function<void()> EditSmsGateways;
    // The spell checker's options dialog.
    std::function<void()> SpellingOptions;
    // The document editor on no record (a document from a file or a new one).
    std::function<void()> OpenDocumentEditor;
    // The system's telephone dialler (borrowed; it outlives the common form).
    Comun::TPhoneDialler* Dialler = nullptr;

    bool HasDocumentEditor() const { return static_cast<bool>(EditarDocRtfBd); }
    bool HasSheetEditor() const { return static_cast<bool>(EditarHojaCalcBd); }
};

}  // namespace vesora

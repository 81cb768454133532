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
#include <string>

namespace vesora {

class TDataSet;
class TDataSource;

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
    // Prints or previews the sheet of the active form's book under a title.
    std::function<void(const std::string& title)> ImprimirHojaCalc;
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
    // The embedded-document window (action 1 view, 2 edit, 3 insert, 4
    // delete; kind 0 other, 1 text document, 2 spreadsheet).
    std::function<void(TDataSource* source, const std::string& titleField, int action, int kind)> ShowOleDocument;
    // The handheld synchronisation dialog, once the main window's checks passed.
    std::function<void()> SincronizarPDA;

    bool HasDocumentEditor() const { return static_cast<bool>(EditarDocRtfBd); }
    bool HasSheetEditor() const { return static_cast<bool>(EditarHojaCalcBd); }
};

}  // namespace vesora

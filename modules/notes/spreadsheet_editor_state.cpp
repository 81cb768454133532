// Caption, print title, command states and settings of the spreadsheet editor.
#include "modules/notes/spreadsheet_editor_state.h"

namespace vesora::notes {

namespace {

// Cuts at the last slash, so "docs/2020/budget.xls" gives "budget.xls"; a path without one comes
// back whole.
std::string WithoutFolder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void TSpreadsheetEditorState::MarkChanged() {
    // A view, a deletion or an unreadable book sets neither flag here. Saving to the record clears
    // modified_, while nothing in this class clears changed_, so it still tells that something
    // happened since the start.
    if (!Editable()) return;
    modified_ = true;
    changed_ = true;
}

void TSpreadsheetEditorState::AfterFileOpen(const std::string& fileName) {
    fileName_ = fileName;
    changed_ = true;
    // A file read into a record's book differs from what the row holds and still has to be saved;
    // a disk book has just become equal to its file.
    modified_ = onRecord_ && Editable();
}

void TSpreadsheetEditorState::AfterDiskSave(const std::string& fileName) {
    fileName_ = fileName;
    modified_ = onRecord_ && Editable();
}

std::string TSpreadsheetEditorState::Caption() const {
    std::string text;
    if (onRecord_) {
        // ReadOnly() is the reverse of Editable(), so the delete mode and an unreadable book also
        // read "Voir".
        text = ReadOnly() ? "Voir la feuille de calcul en BD" : "Éditer la feuille de calcul en BD";
        if (!caption_.empty()) text += " [" + caption_ + "]";
    } else {
        text = "Éditer la feuille de calcul sur le disque";
        if (!caption_.empty()) text += " " + caption_;
        // A disk book with caption "Client" and file "tmp/a.xls" gives "Éditer la feuille de
        // calcul sur le disque Client [a.xls]".
        if (!fileName_.empty()) text += " [" + WithoutFolder(fileName_) + "]";
    }
    if (modified_) text += " (modifiée)";
    return text;
}

std::string TSpreadsheetEditorState::PrintTitle() const {
    // A record's book without a caption returns an empty title at once and does not fall back on
    // the file name. For a disk book the file name wins over the caption.
    if (onRecord_) return caption_.empty() ? std::string() : "Feuille de Calcul en BD [" + caption_ + "]";
    if (!fileName_.empty()) return "Feuille de Calcul en Disque [" + WithoutFolder(fileName_) + "]";
    if (!caption_.empty()) return "Feuille de Calcul en Disque [" + caption_ + "]";
    return {};
}

TSpreadsheetEditorState::TCommands TSpreadsheetEditorState::Commands(bool printArea) const {
    return {
        .SaveAndClose = Editable() && modified_,
        .DiskSave = !onRecord_ && modified_,
        .CutPaste = Editable(),
        .ClearPrintArea = printArea,
        .Structure = Editable(),
    };
}

TSpreadsheetSettings::TBlock TSpreadsheetSettings::Encode() const {
    // Byte 0 is the mark that Decode looks for; the order of the other seven must match the one
    // Decode reads.
    return {255, BufferedPaint, XpLook, SheetTabs, GridLines, Headers, ShowFormulas, AutoCalculate};
}

bool TSpreadsheetSettings::Decode(const TBlock& b) {
    // Tested before any assignment, so a refused block leaves the fields untouched. In the others,
    // any nonzero byte reads as true.
    if (b[0] == 0) return false;
    BufferedPaint = b[1], XpLook = b[2], SheetTabs = b[3], GridLines = b[4], Headers = b[5], ShowFormulas = b[6],
    AutoCalculate = b[7];
    return true;
}

}  // namespace vesora::notes

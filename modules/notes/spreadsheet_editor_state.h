// The spreadsheet editor's state without its window: the mode it was opened
// in, where the book lives (a record's attachment row or a disk file), the
// modified and changed flags, and what follows from them: the caption, the
// print title, which commands are enabled, and the close result. Also the
// editor's 8-byte settings block of the option record.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vesora::notes {

// Modes of opening: 0 view, 1 edit, 2 add, 3 delete.
enum class TSheetMode : uint8_t { View = 0, Edit = 1, Add = 2, Delete = 3 };

class TSpreadsheetEditorState {
public:
    TSpreadsheetEditorState(TSheetMode mode, bool onRecord, std::string caption)
        : mode_(mode), onRecord_(onRecord), caption_(std::move(caption)) {}

    TSheetMode Mode() const { return mode_; }
    bool OnRecord() const { return onRecord_; }
    // Editable in modes 1 and 2, unless the stored book could not be read.
    bool Editable() const { return (mode_ == TSheetMode::Edit || mode_ == TSheetMode::Add) && !readOnly_; }
    // The stored book was unreadable: shown empty, never saved over the row.
    void SetReadOnly() { readOnly_ = true; }
    bool ReadOnly() const { return !Editable(); }

    bool Modified() const { return modified_; }
    bool Changed() const { return changed_; }
    const std::string& FileName() const { return fileName_; }

    // Any recorded change and every structural command.
    void MarkChanged();
    // After the book was loaded from the record, or read from a file.
    void AfterRecordLoad() { modified_ = false; }
    void AfterFileOpen(const std::string& fileName);
    void AfterNew() { fileName_.clear(); }
    // Saving to disk clears "modified" only when the book is not a record's.
    void AfterDiskSave(const std::string& fileName);
    void AfterRecordSave() { modified_ = false; }

    // "Éditer la feuille de calcul en BD [Client] (modifiée)" and the like.
    std::string Caption() const;
    // "Feuille de Calcul en BD [Client]" and the like; empty when there is nothing to name.
    std::string PrintTitle() const;

    struct TCommands {
        bool SaveAndClose, DiskSave, CutPaste, ClearPrintArea, Structure;
    };
    TCommands Commands(bool printArea) const;

    // The close question is asked exactly when the book is modified; the
    // window's result is true unless changes were discarded.
    bool CloseNeedsQuestion() const { return modified_; }

private:
    TSheetMode mode_;
    bool onRecord_;
    std::string caption_;
    std::string fileName_;
    bool modified_ = false, changed_ = false, readOnly_ = false;
};

// The option record's 8-byte settings block of the editor.
struct TSpreadsheetSettings {
    bool BufferedPaint = true;
    bool XpLook = true;
    bool SheetTabs = true;
    bool GridLines = true;
    bool Headers = true;
    bool ShowFormulas = false;
    bool AutoCalculate = true;

    using TBlock = std::array<uint8_t, 8>;
    TBlock Encode() const;
    // False, leaving the settings as they are, for a block never written (byte 0 is 0).
    bool Decode(const TBlock& block);
};

}  // namespace vesora::notes

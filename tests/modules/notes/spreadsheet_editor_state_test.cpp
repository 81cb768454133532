// The spreadsheet editor's caption, print title, modified state and
// command states by mode and by where the book lives; its settings block.
#include <gtest/gtest.h>

#include "modules/notes/spreadsheet_editor_state.h"

namespace vesora::notes {
namespace {

// Checks the rules that turn the mode, the place where the book lives and the events so far into a
// caption, a print title and a set of enabled commands. The tests build a state, report events to
// it such as a load, a change or a save, and read the answers, with no window involved. The
// settings block is tested on its own, as a round trip through its encoded bytes.
TEST(SpreadsheetEditorState, CaptionsAndTitles) {
    struct {
        TSheetMode Mode;
        bool OnRecord;
        const char* Caption;
        const char* File;
        bool Change;
        const char* Expected;
        const char* Title;
    } cases[] = {
        {TSheetMode::View, true, "Dupont", "", true, "Voir la feuille de calcul en BD [Dupont]",
         "Feuille de Calcul en BD [Dupont]"},
        {TSheetMode::Edit, true, "Dupont", "", true, "Éditer la feuille de calcul en BD [Dupont] (modifiée)",
         "Feuille de Calcul en BD [Dupont]"},
        {TSheetMode::Add, true, "", "", false, "Éditer la feuille de calcul en BD", ""},
        {TSheetMode::Delete, true, "", "", true, "Voir la feuille de calcul en BD", ""},
        {TSheetMode::Edit, false, "", "", false, "Éditer la feuille de calcul sur le disque", ""},
        {TSheetMode::Edit, false, "Note", "/tmp/a/budget.xls", true,
         "Éditer la feuille de calcul sur le disque Note [budget.xls] (modifiée)",
         "Feuille de Calcul en Disque [budget.xls]"},
        {TSheetMode::Edit, false, "Note", "", false, "Éditer la feuille de calcul sur le disque Note",
         "Feuille de Calcul en Disque [Note]"},
    };
    for (const auto& c : cases) {
        // The change is marked after the open and the load, as a user's edit would be. View and
        // Delete give "Voir" and no "(modifiée)" even when changed, and an opened file's name
        // takes the place of the caption in the print title.
        TSpreadsheetEditorState s(c.Mode, c.OnRecord, c.Caption);
        if (*c.File) s.AfterFileOpen(c.File);
        s.AfterRecordLoad();
        if (c.Change) s.MarkChanged();
        EXPECT_EQ(s.Caption(), c.Expected);
        EXPECT_EQ(s.PrintTitle(), c.Title);
    }
}

TEST(SpreadsheetEditorState, ModifiedAndCommandsFollowTheMode) {
    TSpreadsheetEditorState view(TSheetMode::View, true, "");
    view.MarkChanged();
    EXPECT_FALSE(view.Modified());
    EXPECT_FALSE(view.CloseNeedsQuestion());
    auto c = view.Commands(false);
    EXPECT_FALSE(c.SaveAndClose || c.CutPaste || c.Structure || c.DiskSave);

    // Saving to disk while on a record stays modified, with the question.
    TSpreadsheetEditorState record(TSheetMode::Edit, true, "Dupont");
    record.MarkChanged();
    // The copy on disk does not update the record, so closing would still lose the changes there;
    // only AfterRecordSave clears the question.
    record.AfterDiskSave("/tmp/copie.xls");
    EXPECT_TRUE(record.Modified());
    EXPECT_TRUE(record.CloseNeedsQuestion());
    EXPECT_NE(record.Caption().find("(modifiée)"), std::string::npos);
    EXPECT_TRUE(record.Commands(true).SaveAndClose);
    // The argument says whether a print area is set, which is what ClearPrintArea depends on.
    EXPECT_TRUE(record.Commands(true).ClearPrintArea);
    EXPECT_FALSE(record.Commands(false).DiskSave);
    record.AfterRecordSave();
    EXPECT_FALSE(record.CloseNeedsQuestion());

    // On disk, saving clears it.
    TSpreadsheetEditorState disk(TSheetMode::Edit, false, "");
    disk.MarkChanged();
    EXPECT_TRUE(disk.Commands(false).DiskSave);
    disk.AfterDiskSave("/tmp/b.xls");
    EXPECT_FALSE(disk.Modified());
    // Modified and Changed part ways here: saving clears the first, while the second still tells
    // that the book was touched.
    EXPECT_TRUE(disk.Changed());

    // A stored book we could not read is shown read-only: nothing can overwrite the row.
    TSpreadsheetEditorState damaged(TSheetMode::Edit, true, "");
    // Read-only overrides the Edit mode the state was built with, in the caption as well as in the
    // commands.
    damaged.SetReadOnly();
    damaged.MarkChanged();
    EXPECT_FALSE(damaged.Modified());
    EXPECT_FALSE(damaged.Commands(false).SaveAndClose);
    EXPECT_EQ(damaged.Caption(), "Voir la feuille de calcul en BD");
}

TEST(SpreadsheetEditorState, SettingsBlock) {
    TSpreadsheetSettings s;
    s.GridLines = false;
    s.ShowFormulas = true;
    auto block = s.Encode();
    // The leading 255 marks a block that has been written. Decode returns false for a block
    // without it and leaves the defaults alone, so the grid stays shown.
    EXPECT_EQ(block, (TSpreadsheetSettings::TBlock{255, 1, 1, 1, 0, 1, 1, 1}));
    TSpreadsheetSettings back;
    EXPECT_TRUE(back.Decode(block));
    EXPECT_FALSE(back.GridLines);
    EXPECT_TRUE(back.ShowFormulas);
    TSpreadsheetSettings untouched;
    EXPECT_FALSE(untouched.Decode({0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(untouched.GridLines);
}

}  // namespace
}  // namespace vesora::notes

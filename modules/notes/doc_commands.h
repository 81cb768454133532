// The document editor's standard text commands: character attributes,
// paragraph alignment, lists and indents, the rows, columns and cells of
// tables, and the font bar's name, size and colour pickers. They work on
// the editor's current layer through its text cursor; the document's own
// change signal marks it modified.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QFontComboBox>
#include <QTextEdit>

class QMenu;
class QToolBar;

namespace vesora::notes {

// A command of the editor: its caption is its hint too.
QAction* MakeAction(QWidget* owner, const char* name, const char* caption, bool checkable = false);

// Every paragraph of the cursor's selection leaves its list.
void LeaveLists(const QTextCursor& cursor);

class TStandardCommands {
public:
    TStandardCommands(QWidget* owner, QTextEdit* editor);
    ~TStandardCommands();

    QAction *AccFind, *AccReplace, *AccDeleteText;
    QAction *AccStrikeOut, *AccSubscript, *AccSuperscript, *AccHiddenText, *AccNormalText;
    QAction* AccAlign[4];  // left, centred, right, justified
    QAction *AccBullets, *AccNumbering, *AccIndentLess, *AccIndentMore;
    QAction *AccInsertRow, *AccInsertColumn, *AccDeleteRow, *AccDeleteColumn, *AccSelectRow, *AccSelectColumn,
        *AccCombineCells, *AccSplitCells;
    QAction *AccFontColor, *AccHighlight, *AccParagraphColor;
    // Previous and next page: the editor moves the cursor there.
    QAction *AccPriorPage, *AccNextPage;
    QFontComboBox* FontName;
    QComboBox* FontSize;

    // Puts the commands in the menus and bars.
    void AddTo(QMenu& edit, QMenu& format, QMenu& tables, QToolBar& editBar, QToolBar& font,
               QToolBar& fontStyle, QToolBar& paragraph, QToolBar& tablesBar);
    // Enables and ticks the commands for the cursor's place; nothing changes
    // a read-only document.
    void Refresh(bool editable);

private:
    void Toggle(QAction* action, const std::function<void(QTextCharFormat&, bool)>& set);
    void ToggleList(int style);
    void Indent(int step);
    void ChooseColor(bool background);
    void ChooseParagraphColor();
    void Find();
    void Replace();

    QWidget* owner_;
    QTextEdit* editor_;
    bool editable_ = true;
    QString lastFind_;
    QMetaObject::Connection cursorMoved_;
};

}  // namespace vesora::notes

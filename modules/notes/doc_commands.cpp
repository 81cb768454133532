/*
 * Builds the formatting, list, table, search and colour commands of a rich text editor and keeps
 * their ticks and enabled states in step with the cursor. The constructor makes the actions and
 * font boxes, whose handlers work on the editor's current cursor; AddTo then places them in the
 * menus and bars it is given. Refresh stores editable_, which Toggle, ToggleList, Indent, Replace
 * and the colour commands test before they touch the text, and it runs again whenever the cursor
 * moves. Find and Replace share lastFind_, so a text sought in one is offered in the other.
 */
#include "modules/notes/doc_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QToolBar>
#include <algorithm>

#include "foundation/message_boxes.h"
#include "foundation/windows/find_dialog.h"
#include "modules/notes/doc_protection.h"
#include "modules/notes/doc_styles.h"
#include "platform/richtext/rich_document.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"

namespace vesora::notes {

// The action becomes a child of owner, which frees it.
QAction* MakeAction(QWidget* owner, const char* name, const char* caption, bool checkable) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(name);
    QString hint = action->text();
    // A tooltip would show the menu's mnemonic mark as a plain '&'.
    hint.remove('&');
    action->setToolTip(hint);
    action->setStatusTip(hint);
    action->setCheckable(checkable);
    // Adding the action to the widget itself lets its shortcut work there, even while it sits in
    // no menu or bar.
    owner->addAction(action);
    return action;
}

// Takes the paragraphs touched by the selection out of their lists; without a selection that is
// the cursor's paragraph. It opens no edit block, so a caller that wants one undo step must open
// it, as ToggleList does.
void LeaveLists(const QTextCursor& cursor) {
    QTextDocument* d = cursor.document();
    // The block after the last one touched ends the loop. At the end of the document it is
    // invalid, and the isValid test stops the loop instead.
    const QTextBlock end = d->findBlock(cursor.selectionEnd()).next();
    for (QTextBlock b = d->findBlock(cursor.selectionStart()); b.isValid() && b != end; b = b.next())
        if (QTextList* list = b.textList()) {
            list->remove(b);
            QTextCursor at(b);
            // Read after the removal, so the format no longer ties the paragraph to the list.
            // QTextList::remove adds the list's indent to the paragraph's own; without the reset
            // to 0 the text would stay shifted.
            QTextBlockFormat f = at.blockFormat();
            f.setIndent(0);
            at.setBlockFormat(f);
        }
}

namespace {

void NotFound(const QString& text) {
    Avisos::ShowMessageBox("", "Le texte \"" + text.toStdString() + "\"\rne se trouve pas ",
                           Avisos::mkWarning);
}

// One indent step of the lists and of the left margin: 1.25 cm.
constexpr double kIndentStep = 709 / richtext::kTwipsPerPixel;

}  // namespace

// The handlers capture this and have owner as their context, so the object must still exist
// whenever one of its actions fires.
TStandardCommands::TStandardCommands(QWidget* owner, QTextEdit* editor) : owner_(owner), editor_(editor) {
    AccFind = MakeAction(owner, "AccFind", "Rechercher...");
    AccReplace = MakeAction(owner, "AccReplace", "Remplacer...");
    AccDeleteText = MakeAction(owner, "AccDeleteText", "Effacer");
    AccFind->setShortcut(QKeySequence::Find);
    QObject::connect(AccFind, &QAction::triggered, owner, [this] { Find(); });
    QObject::connect(AccReplace, &QAction::triggered, owner, [this] { Replace(); });
    QObject::connect(AccDeleteText, &QAction::triggered, owner, [this] {
        // textCursor() returns a copy, but edits made through it still change the document.
        // Protected text is left in place.
        if (editable_ && !EditRefused(editor_->textCursor())) editor_->textCursor().removeSelectedText();
    });
    AccStrikeOut = MakeAction(owner, "AccStrikeOut", "Barré", true);
    AccSubscript = MakeAction(owner, "AccSubscript", "Indice", true);
    AccSuperscript = MakeAction(owner, "AccSuperscript", "Exposant", true);
    AccHiddenText = MakeAction(owner, "AccHiddenText", "Texte caché", true);
    AccNormalText = MakeAction(owner, "AccNormalText", "Normal");
    QObject::connect(AccStrikeOut, &QAction::triggered, owner, [this] {
        // Qt flips a checkable action before it sends triggered, so Toggle finds the new state in
        // isChecked().
        Toggle(AccStrikeOut, [](QTextCharFormat& f, bool on) { f.setFontStrikeOut(on); });
    });
    // Both commands set the one vertical alignment property, so switching one on replaces the
    // other, and the Refresh in Toggle unticks it.
    for (auto [action, align] : {std::pair{AccSubscript, QTextCharFormat::AlignSubScript},
                                 std::pair{AccSuperscript, QTextCharFormat::AlignSuperScript}})
        QObject::connect(action, &QAction::triggered, owner, [this, action, align] {
            Toggle(action, [align](QTextCharFormat& f, bool on) {
                f.setVerticalAlignment(on ? align : QTextCharFormat::AlignNormal);
            });
        });
    QObject::connect(AccHiddenText, &QAction::triggered, owner, [this] {
        Toggle(AccHiddenText, [](QTextCharFormat& f, bool on) { f.setProperty(richtext::kHiddenText, on); });
    });
    QObject::connect(AccNormalText, &QAction::triggered, owner, [this] {
        // The attributes go; font, size and colours stay.
        QTextCharFormat plain;
        // Each attribute is set to its "off" value and not just left out: a merge changes only the
        // properties present in the format, so a missing one would keep its old setting in the
        // text.
        plain.setFontWeight(QFont::Normal);
        plain.setFontItalic(false);
        plain.setUnderlineStyle(QTextCharFormat::NoUnderline);
        plain.setProperty(richtext::kUnderlineKind, 0);
        plain.setFontStrikeOut(false);
        plain.setVerticalAlignment(QTextCharFormat::AlignNormal);
        plain.setProperty(richtext::kHiddenText, false);
        editor_->mergeCurrentCharFormat(plain);
    });

    const char* alignNames[4] = {"AccAlignLeft", "AccAlignCenter", "AccAlignRight", "AccAlignJustify"};
    const char* alignCaptions[4] = {"Aligner à gauche", "Centrer", "Aligner à droite", "Justifier"};
    // The four arrays share one index order: left, centre, right, justify. Refresh ticks AccAlign
    // by the same numbers. This array is static because the handlers read it long after the
    // constructor has returned.
    static const Qt::Alignment aligns[4] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                            Qt::AlignJustify};
    for (int i = 0; i < 4; ++i) {
        AccAlign[i] = MakeAction(owner, alignNames[i], alignCaptions[i], true);
        QObject::connect(AccAlign[i], &QAction::triggered, owner, [this, i] {
            if (!editable_) return;
            // Without AlignAbsolute, Qt swaps left and right in right-to-left paragraphs.
            editor_->setAlignment(aligns[i] | Qt::AlignAbsolute);
            // The four actions are ticked independently, so the refresh unticks the former one. It
            // also restores the tick when the current alignment is clicked again.
            Refresh(editable_);
        });
    }
    AccBullets = MakeAction(owner, "AccBullets", "Puces", true);
    AccNumbering = MakeAction(owner, "AccNumbering", "Numérotation", true);
    AccIndentLess = MakeAction(owner, "AccIndentLess", "Diminuer le retrait");
    AccIndentMore = MakeAction(owner, "AccIndentMore", "Augmenter le retrait");
    QObject::connect(AccBullets, &QAction::triggered, owner, [this] { ToggleList(richtext::lsBullet); });
    QObject::connect(AccNumbering, &QAction::triggered, owner, [this] { ToggleList(richtext::lsDecimal); });
    QObject::connect(AccIndentLess, &QAction::triggered, owner, [this] { Indent(-1); });
    QObject::connect(AccIndentMore, &QAction::triggered, owner, [this] { Indent(1); });

    AccInsertRow = MakeAction(owner, "AccInsertRow", "Insérer une ligne");
    AccInsertColumn = MakeAction(owner, "AccInsertColumn", "Insérer une colonne");
    AccDeleteRow = MakeAction(owner, "AccDeleteRow", "Supprimer la ligne");
    AccDeleteColumn = MakeAction(owner, "AccDeleteColumn", "Supprimer la colonne");
    AccSelectRow = MakeAction(owner, "AccSelectRow", "Sélectionner la ligne");
    AccSelectColumn = MakeAction(owner, "AccSelectColumn", "Sélectionner la colonne");
    AccCombineCells = MakeAction(owner, "AccCombineCells", "Fusionner les cellules");
    AccSplitCells = MakeAction(owner, "AccSplitCells", "Diviser la cellule");
    // Each table command works on the cursor's table and cell, or its selection.
    const auto onTable = [this](QAction* action,
                                std::function<void(QTextCursor&, QTextTable&, QTextTableCell)> run) {
        // run is captured by value, since onTable and its arguments are gone by the time the
        // action fires.
        QObject::connect(action, &QAction::triggered, owner_, [this, run] {
            QTextCursor cursor = editor_->textCursor();
            QTextTable* table = cursor.currentTable();
            if (!editable_ || table == nullptr) return;
            // cursor is a copy of the editor's, so a command that changes the selection must hand
            // it back with setTextCursor.
            run(cursor, *table, table->cellAt(cursor));
            Refresh(editable_);
        });
    };
    // insertRows puts the new row before the given index, so the cell's span is added to get below
    // a merged cell: at row 2 with a span of 3 the index is 5. On the last row the index equals
    // the row count and the row is appended.
    onTable(AccInsertRow,
            [](QTextCursor&, QTextTable& t, QTextTableCell c) { t.insertRows(c.row() + c.rowSpan(), 1); });
    onTable(AccInsertColumn, [](QTextCursor&, QTextTable& t, QTextTableCell c) {
        t.insertColumns(c.column() + c.columnSpan(), 1);
    });
    // A merged cell takes with it the whole run of rows it covers.
    onTable(AccDeleteRow,
            [](QTextCursor&, QTextTable& t, QTextTableCell c) { t.removeRows(c.row(), c.rowSpan()); });
    onTable(AccDeleteColumn, [](QTextCursor&, QTextTable& t, QTextTableCell c) {
        t.removeColumns(c.column(), c.columnSpan());
    });
    onTable(AccSelectRow, [this](QTextCursor& cursor, QTextTable& t, QTextTableCell c) {
        // The first position sets the anchor in the row's first cell, and the second, with
        // KeepAnchor, stretches the selection to its last cell. Qt treats a selection across cells
        // as a block of whole cells.
        cursor.setPosition(t.cellAt(c.row(), 0).firstCursorPosition().position());
        cursor.setPosition(t.cellAt(c.row(), t.columns() - 1).lastCursorPosition().position(),
                           QTextCursor::KeepAnchor);
        editor_->setTextCursor(cursor);
    });
    onTable(AccSelectColumn, [this](QTextCursor& cursor, QTextTable& t, QTextTableCell c) {
        // The same anchor and stretch as for a row, from the top cell of the column to the bottom
        // one.
        cursor.setPosition(t.cellAt(0, c.column()).firstCursorPosition().position());
        cursor.setPosition(t.cellAt(t.rows() - 1, c.column()).lastCursorPosition().position(),
                           QTextCursor::KeepAnchor);
        editor_->setTextCursor(cursor);
    });
    onTable(AccCombineCells, [](QTextCursor& cursor, QTextTable& t, QTextTableCell) {
        // Several cells must be selected; a selection inside one cell has nothing to merge.
        if (cursor.hasComplexSelection()) t.mergeCells(cursor);
    });
    onTable(AccSplitCells, [](QTextCursor&, QTextTable& t, QTextTableCell c) {
        // splitCell undoes an earlier merge, so a cell spanning one row and one column is left
        // alone. The arguments 1, 1 shrink the merged cell to a single one and free the rest.
        if (c.rowSpan() > 1 || c.columnSpan() > 1) t.splitCell(c.row(), c.column(), 1, 1);
    });

    FontName = new QFontComboBox(owner);
    FontName->setObjectName("cbNomPolice");
    FontName->setToolTip("Police");
    FontSize = new QComboBox(owner);
    FontSize->setObjectName("cbTaillePolice");
    FontSize->setToolTip("Taille");
    FontSize->setEditable(true);
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 28, 36, 48, 72})
        FontSize->addItem(QString::number(size));
    // textActivated is sent for a choice by the user and not when code changes the box, so setting
    // the box from code would not reformat the text.
    QObject::connect(FontName, &QFontComboBox::textActivated, owner, [this](const QString& family) {
        if (!editable_) return;
        QTextCharFormat f;
        f.setFontFamilies(QStringList{family});
        editor_->mergeCurrentCharFormat(f);
    });
    QObject::connect(FontSize, &QComboBox::textActivated, owner, [this](const QString& text) {
        bool ok = false;
        // A decimal comma is accepted: "10,5" becomes 10.5. The text is copied first because
        // replace changes the string it is called on. Text that is no number leaves ok false and
        // is ignored.
        const double points = QString(text).replace(',', '.').toDouble(&ok);
        // RTF sizes stop at 1638 points.
        if (!editable_ || !ok || points < 1 || points > 1638) return;
        QTextCharFormat f;
        f.setFontPointSize(points);
        editor_->mergeCurrentCharFormat(f);
    });
    AccFontColor = MakeAction(owner, "AccFontColor", "Couleur du texte");
    AccHighlight = MakeAction(owner, "AccHighlight", "Surlignage");
    AccPriorPage = MakeAction(owner, "AccPriorPage", "Page précédente");
    AccNextPage = MakeAction(owner, "AccNextPage", "Page suivante");
    QObject::connect(AccFontColor, &QAction::triggered, owner, [this] { ChooseColor(false); });
    QObject::connect(AccHighlight, &QAction::triggered, owner, [this] { ChooseColor(true); });
    AccParagraphColor = MakeAction(owner, "AccParagraphColor", "Couleur du paragraphe");
    QObject::connect(AccParagraphColor, &QAction::triggered, owner, [this] { ChooseParagraphColor(); });

    // The connection is kept so that the destructor can cut it. A cursor move does not alter
    // whether the text may be edited, so the last known value is passed on.
    cursorMoved_ =
        QObject::connect(editor_, &QTextEdit::cursorPositionChanged, owner, [this] { Refresh(editable_); });
}

// The editor outlives the commands while its window is freed.
TStandardCommands::~TStandardCommands() {
    // The handler's context is owner and not this object, so Qt would not drop the connection on
    // its own, and a later cursor move would call into freed memory.
    QObject::disconnect(cursorMoved_);
}

// Places the commands and creates none. One action may stand in several menus and bars, and the
// ticks and enabled states that Refresh sets then show in each of them.
void TStandardCommands::AddTo(QMenu& edit, QMenu& format, QMenu& tables, QToolBar& editBar, QToolBar& font,
                              QToolBar& fontStyle, QToolBar& paragraph, QToolBar& tablesBar) {
    edit.addSeparator();
    for (QAction* a : {AccDeleteText, AccFind, AccReplace})
        edit.addAction(a);
    editBar.addAction(AccFind);
    format.addSeparator();
    for (QAction* a : {AccStrikeOut, AccSubscript, AccSuperscript, AccHiddenText, AccNormalText, AccFontColor,
                       AccHighlight, AccParagraphColor})
        format.addAction(a);
    format.addSeparator();
    for (QAction* a : AccAlign)
        format.addAction(a);
    for (QAction* a : {AccBullets, AccNumbering, AccIndentLess, AccIndentMore})
        format.addAction(a);
    for (QAction* a : {AccInsertRow, AccInsertColumn, AccDeleteRow, AccDeleteColumn, AccSelectRow,
                       AccSelectColumn, AccCombineCells, AccSplitCells}) {
        tables.addAction(a);
        tablesBar.addAction(a);
    }
    // The bar takes over the two boxes as their new parent.
    font.addWidget(FontName);
    font.addWidget(FontSize);
    font.addAction(AccFontColor);
    font.addAction(AccHighlight);
    for (QAction* a : {AccStrikeOut, AccSubscript, AccSuperscript})
        fontStyle.addAction(a);
    for (QAction* a : AccAlign)
        paragraph.addAction(a);
    for (QAction* a : {AccBullets, AccNumbering, AccIndentLess, AccIndentMore})
        paragraph.addAction(a);
}

// Shows the state at the cursor on the commands. setChecked does not send triggered, so ticking an
// action here does not run its command again.
void TStandardCommands::Refresh(bool editable) {
    editable_ = editable;
    const QTextCursor cursor = editor_->textCursor();
    const QTextCharFormat f = cursor.charFormat();
    AccStrikeOut->setChecked(f.fontStrikeOut());
    AccSubscript->setChecked(f.verticalAlignment() == QTextCharFormat::AlignSubScript);
    AccSuperscript->setChecked(f.verticalAlignment() == QTextCharFormat::AlignSuperScript);
    AccHiddenText->setChecked(f.boolProperty(richtext::kHiddenText));
    const Qt::Alignment align = cursor.blockFormat().alignment();
    // The flags are tested one by one, and what matches none of them counts as left, index 0.
    // AlignAbsolute may be set as well, so comparing the whole value would fail.
    const int shown = align & Qt::AlignHCenter   ? 1
                      : align & Qt::AlignRight   ? 2
                      : align & Qt::AlignJustify ? 3
                                                 : 0;
    for (int i = 0; i < 4; ++i)
        AccAlign[i]->setChecked(i == shown);
    const QTextList* list = cursor.currentList();
    // A list of another style leaves both list commands unticked.
    const bool bullet = list && list->format().style() == QTextListFormat::ListDisc;
    AccBullets->setChecked(bullet);
    AccNumbering->setChecked(list && list->format().style() == QTextListFormat::ListDecimal);
    // AccFind is not in this list, so searching stays possible in a text that may not be edited.
    for (QAction* a :
         {AccReplace, AccDeleteText, AccStrikeOut, AccSubscript, AccSuperscript, AccHiddenText, AccNormalText,
          AccAlign[0], AccAlign[1], AccAlign[2], AccAlign[3], AccBullets, AccNumbering, AccIndentLess,
          AccIndentMore, AccFontColor, AccHighlight, AccParagraphColor})
        a->setEnabled(editable);
    FontName->setEnabled(editable);
    FontSize->setEnabled(editable);
    const QTextTable* table = cursor.currentTable();
    // These change the table, so they need both an editable text and a cursor inside a table.
    for (QAction* a :
         {AccInsertRow, AccInsertColumn, AccDeleteRow, AccDeleteColumn, AccCombineCells, AccSplitCells})
        a->setEnabled(editable && table != nullptr);
    for (QAction* a : {AccSelectRow, AccSelectColumn})
        a->setEnabled(table != nullptr);
}

// Applies one attribute in the state the action now shows. set fills an otherwise empty format, so
// the merge leaves the text's other attributes alone. Without a selection the format applies to
// what is typed next.
void TStandardCommands::Toggle(QAction* action, const std::function<void(QTextCharFormat&, bool)>& set) {
    if (!editable_) return;
    QTextCharFormat f;
    set(f, action->isChecked());
    editor_->mergeCurrentCharFormat(f);
    Refresh(editable_);
}

// A list already in the wanted style is left, which makes a second click undo the first. In the
// other cases the selected paragraphs go into a new list.
void TStandardCommands::ToggleList(int style) {
    if (!editable_) return;
    QTextCursor cursor = editor_->textCursor();
    const QTextListFormat::Style qt =
        style == richtext::lsBullet ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal;
    QTextList* list = cursor.currentList();
    // Groups the changes to several paragraphs into one undo step; both branches must reach
    // endEditBlock below.
    cursor.beginEditBlock();
    if (list && list->format().style() == qt) {
        LeaveLists(cursor);
    } else {
        QTextListFormat f;
        f.setStyle(qt);
        // Changing the style keeps the level: a bullet item on level 3 becomes a numbered one on
        // level 3. Plain text starts at level 1.
        f.setIndent(list ? list->format().indent() : 1);
        if (style != richtext::lsBullet) f.setNumberSuffix(".");
        cursor.createList(f);
    }
    cursor.endEditBlock();
    Refresh(editable_);
}

// step is -1 or 1. Inside a list the level changes, elsewhere the left margin of each selected
// paragraph.
void TStandardCommands::Indent(int step) {
    if (!editable_) return;
    QTextCursor cursor = editor_->textCursor();
    if (QTextList* list = cursor.currentList()) {
        // A list item moves a level, 1 to 9.
        QTextListFormat f = list->format();
        f.setIndent(std::clamp(f.indent() + step, 1, 9));
        // f is a copy, so the comparison shows whether clamping left a change: at level 9 a
        // further step up makes no new list. createList moves just the selected paragraphs, where
        // changing the old list's format would shift its other items too.
        if (f.indent() != list->format().indent()) cursor.createList(f);
        return;
    }
    cursor.beginEditBlock();
    QTextDocument* d = cursor.document();
    const QTextBlock end = d->findBlock(cursor.selectionEnd()).next();
    for (QTextBlock b = d->findBlock(cursor.selectionStart()); b.isValid() && b != end; b = b.next()) {
        QTextCursor at(b);
        QTextBlockFormat f = at.blockFormat();
        // The margin stops at 0, so stepping back from a margin smaller than one step ends at the
        // edge and not beyond it.
        f.setLeftMargin(std::max(0.0, f.leftMargin() + step * kIndentStep));
        at.setBlockFormat(f);
    }
    cursor.endEditBlock();
}

void TStandardCommands::Find() {
    TFindDialog dialog(owner_);
    dialog.FindText->setText(lastFind_);
    // Called while the dialog is open. It may hold the dialog by reference because ExecModal
    // returns before the dialog goes out of scope.
    dialog.OnFind = [this, &dialog] {
        // Stored before the search, so the text is offered again even when it was not found.
        lastFind_ = dialog.FindText->text();
        if (lastFind_.isEmpty()) return;
        QTextDocument::FindFlags flags;
        if (dialog.MatchCase->isChecked()) flags |= QTextDocument::FindCaseSensitively;
        if (dialog.WholeWord->isChecked()) flags |= QTextDocument::FindWholeWords;
        // Down from the cursor; the dialog stays open when nothing is found.
        if (editor_->find(lastFind_, flags))
            dialog.accept();
        else
            NotFound(lastFind_);
    };
    ui::CurrentDialogs().ExecModal(dialog);
}

void TStandardCommands::Replace() {
    if (!editable_) return;
    TFieldsDialog dialog(owner_, "DlgRemplacer", "Remplacer");
    auto* what = new QLineEdit(lastFind_, &dialog);
    what->setObjectName("edRechercher");
    auto* with = new QLineEdit(&dialog);
    with->setObjectName("edRemplacerPar");
    auto* matchCase = new QCheckBox("Respecter la casse", &dialog);
    matchCase->setObjectName("cbCasse");
    dialog.Fields->addRow("Rechercher", what);
    dialog.Fields->addRow("Remplacer par", with);
    dialog.Fields->addRow(matchCase);
    // An empty replacement is allowed and deletes the occurrences; an empty search text ends the
    // command.
    if (!dialog.Run() || what->text().isEmpty()) return;
    lastFind_ = what->text();
    const QTextDocument::FindFlags flags =
        matchCase->isChecked() ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
    // Every occurrence, as one step of undo; the replacement is not searched
    // again. Occurrences in protected text stay as they are.
    QTextDocument* d = editor_->document();
    // A separate cursor carries the edit block, so the user's own selection is not needed for it.
    QTextCursor edit(d);
    edit.beginEditBlock();
    // count includes the protected occurrences. If 3 are found and all 3 kept, the user hears the
    // beep and does not get the message that nothing was found.
    int count = 0, kept = 0;
    // The search starts at position 0 and not at the cursor. insertText leaves found behind the
    // new text and the next search goes on from there, so replacing "a" with "aa" comes to an end.
    // A kept occurrence stays selected, and the search continues after it.
    for (QTextCursor found = d->find(lastFind_, 0, flags); !found.isNull();
         found = d->find(lastFind_, found, flags)) {
        ++count;
        if (EditRefused(found)) ++kept;
        else found.insertText(with->text());
    }
    edit.endEditBlock();
    if (count == 0) NotFound(lastFind_);
    else if (kept > 0) QApplication::beep();
}

void TStandardCommands::ChooseParagraphColor() {
    if (!editable_) return;
    QTextCursor cursor = editor_->textCursor();
    const QTextBlockFormat current = cursor.blockFormat();
    QColorDialog dialog(owner_);
    dialog.setObjectName("DlgCouleurParagraphe");
    dialog.setWindowTitle("Couleur du paragraphe");
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    // A brush of style NoBrush still reports a colour, black by default, so white is offered for a
    // paragraph without a background.
    dialog.setCurrentColor(current.background().style() == Qt::NoBrush ? QColor(Qt::white)
                                                                       : current.background().color());
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    // Holds the background alone, so the merge keeps alignment, margins and list membership of the
    // selected paragraphs.
    QTextBlockFormat f;
    f.setBackground(dialog.currentColor());
    cursor.mergeBlockFormat(f);
}

// One dialog serves both colours: background chooses the highlight, otherwise the text colour is
// set.
void TStandardCommands::ChooseColor(bool background) {
    if (!editable_) return;
    const QTextCharFormat current = editor_->currentCharFormat();
    QColorDialog dialog(owner_);
    dialog.setObjectName(background ? "DlgSurlignage" : "DlgCouleurTexte");
    dialog.setWindowTitle(background ? "Surlignage" : "Couleur du texte");
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    // Text without a highlight starts at yellow, because the colour of an empty brush would be
    // black.
    dialog.setCurrentColor(background
                               ? (current.background().style() == Qt::NoBrush ? QColor(Qt::yellow)
                                                                              : current.background().color())
                               : current.foreground().color());
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    // Just one of the two colours is set, so the merge leaves the other as it was in the text.
    QTextCharFormat f;
    if (background)
        f.setBackground(dialog.currentColor());
    else
        f.setForeground(dialog.currentColor());
    editor_->mergeCurrentCharFormat(f);
}

}  // namespace vesora::notes

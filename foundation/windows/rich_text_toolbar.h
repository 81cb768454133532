// The toolbar frame of the record editors' rich-text documents. It binds a
// formatting toolbar (fonts, sizes, colours, character styles, alignment,
// undo and redo, clipboard, find and replace, tables, lists and levels) and a
// context menu to a rich-text editor, adds a full-screen button, a button
// that deletes the document's text and a label with the document's size,
// and relays the editor's changes and its dataset's record moves to the
// owner form.
//
// The editor is a TRichEditor: a QTextEdit whose change handler (OnChange)
// the frame takes over while attached, optionally bound to a document field
// of a dataset whose AfterScroll the frame takes over too. Both are given
// back when the frame is destroyed, and the dataset's own AfterScroll then
// runs once.
#pragma once

#include <QPointer>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <string>

#include "foundation/forms/base_form.h"
#include "platform/db/db_types.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QTextDocument;

namespace vesora {

class TDataSet;

// A rich-text editor; data-aware when DataSet is set (the document lives in
// the field FieldName of its current record).
class TRichEditor : public QTextEdit {
    Q_OBJECT
public:
    explicit TRichEditor(QWidget* parent = nullptr);

    std::function<void()> OnChange;
    TDataSet* DataSet = nullptr;
    std::string FieldName;
};

// The stored form of a document, whose length the size label shows. The
// document editor installs the RTF codec; until then the stored form is the
// document's HTML, and an empty document stores nothing.
class TRichTextCodec {
public:
    virtual ~TRichTextCodec() = default;
    virtual std::string Encode(const QTextDocument& document) const = 0;
};
TRichTextCodec& CurrentRichTextCodec();
void SetRichTextCodec(TRichTextCodec* codec);

// Whether the program has a spell checker, and its two commands over an
// editor: by default the program's spell checker and its two dialogs.
// Without a checker the spelling items stay hidden and nothing is checked
// as the user types.
struct TSpellingHooks {
    std::function<bool()> Available;
    std::function<void(QTextEdit& editor)> CheckDocument;
    std::function<void()> OpenOptions;
};
TSpellingHooks& SpellingHooks();

// Modes of the editor form.
enum TEditorMode { emView = 0, emEdit = 1, emAdd = 2, emViewAlternate = 3 };

class TFormBotoneraWpTools : public tFormBase {
    Q_OBJECT
public:
    explicit TFormBotoneraWpTools(QWidget* owner = nullptr);
    ~TFormBotoneraWpTools() override;

    // Binds the frame to the editor (nothing happens without one) and shows it in panel.
    void AttachToEditor(QWidget* panel, TRichEditor* editor, int mode, std::function<void()> ownerChangeHandler,
                        std::function<void()> fullScreenHandler);
    // Enables the two buttons for the tab page the editor sits on.
    void UpdateButtons(bool pageActive);
    // Recomputes the size label (a click on it does too).
    void UpdateSizeLabel();
    int DocumentSize() const { return documentSize_; }

    QToolBar* WPToolBar;
    QToolBar* ToolBar1;
    QToolButton* BtnEditar;
    QToolButton* BtnEliminar;
    QLabel* LblNumBytes;
    QMenu* PopupMenu;
    QMenu* OpcOrtografia;
    QAction *OpcOrtografiaSpell, *OpcOrtografiaSetup, *OpcHyperlink;
    QAction *AccCopy, *AccCut, *AccPaste, *AccSelectAll, *AccUndo, *AccRedo;
    QAction *AccBold, *AccItalic, *AccUnderline;
    QAction *AccAlignLeft, *AccAlignRight, *AccAlignJustify, *AccAlignCenter;
    QAction *AccFind, *AccReplace, *AccCreateTable, *AccBullets, *AccNumbering, *AccNextLevel, *AccPriorLevel;
    QAction *AccPriorPage, *AccNextPage;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolBars();
    void BuildMenu();
    void PreparePopup();
    void EditorChanged();
    void RecordChanged();
    bool Editable() const;
    bool DocumentEmpty() const;
    void DeleteDocument();
    void Find();
    void Replace();
    void ChangeIndent(int delta);

    // The editor may go first when its form is freed.
    QPointer<TRichEditor> editor_;
    TDataSet* dataSet_ = nullptr;
    int mode_ = emView;
    std::function<void()> editorChange_;
    TDataSetNotifyEvent dataSetAfterScroll_;
    std::function<void()> ownerChange_;
    std::function<void()> fullScreen_;
    int documentSize_ = 0;
    bool liveSpelling_ = false;
    QString lastFind_;
};

}  // namespace vesora

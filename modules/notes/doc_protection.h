// Protected and hidden text in the document editor. Protected characters are
// read-only: typing, deleting, cutting or pasting over them is refused while
// their format may still change (the protection is lifted the same way it
// was set). "Masquer la sélection" makes the selected text hidden.
#pragma once

#include <QAction>
#include <QObject>
#include <QTextEdit>

class QMenu;

namespace vesora::notes {

// True when a character in [from, to) of the document is protected.
bool TouchesProtected(const QTextDocument& document, int from, int to);

// True when an edit made through the cursor would change protected text:
// its selection holds some, or, without a selection, the cursor stands
// between two protected characters.
bool EditRefused(const QTextCursor& cursor);

// EditRefused, with a beep when the edit is refused.
bool RefuseEdit(const QTextCursor& cursor);

class TProtectionCommands : public QObject {
public:
    TProtectionCommands(QWidget* owner, QTextEdit* editor);
    ~TProtectionCommands() override;

    QAction *AccProtected, *AccHideSelection;

    void AddTo(QMenu& edit, QMenu& format);
    // Ticks "Protégé" for the cursor's place; nothing changes a read-only
    // document.
    void Refresh(bool editable);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTextEdit* editor_;
    bool editable_ = true;
    QMetaObject::Connection cursorMoved_;
};

// Shows the document's hidden text in its view, or draws it without room or
// ink while its stored format stays as it is. remake lays it again after
// another highlighter (the live spelling) was put on the document, whose
// underlines are kept.
void ShowHiddenText(QTextDocument& document, bool show, bool remake = false);

}  // namespace vesora::notes

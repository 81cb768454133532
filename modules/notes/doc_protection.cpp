/*
 * Guards protected text against editing and hides text marked as hidden. Both marks are character
 * format properties in the document itself. Key presses reach the event filter before the editor:
 * KeyRange works out which characters a key would affect, and the protection tests decide whether
 * it is swallowed with a beep. Hiding works apart from this, through a syntax highlighter that
 * changes only how the text is laid out.
 */
#include "modules/notes/doc_protection.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <optional>
#include <utility>

#include "modules/notes/doc_commands.h"
#include "platform/richtext/rich_document.h"

namespace vesora::notes {

// The range is half open and an empty one touches nothing. Paragraph ends lie in no fragment, so
// they never count as protected.
bool TouchesProtected(const QTextDocument& document, int from, int to) {
    if (from >= to) return false;
    for (QTextBlock b = document.findBlock(from); b.isValid() && b.position() < to; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = fragment.position(), end = start + fragment.length();
            // Overlap of two half-open ranges: a fragment from 5 to 10 is touched by 9 to 12 but
            // not by 10 to 12.
            if (end > from && start < to && fragment.charFormat().boolProperty(richtext::kProtectedText))
                return true;
        }
    return false;
}

bool EditRefused(const QTextCursor& cursor) {
    const QTextDocument& d = *cursor.document();
    if (cursor.hasSelection()) return TouchesProtected(d, cursor.selectionStart(), cursor.selectionEnd());
    const int at = cursor.position();
    // An insertion is refused only between two protected characters. With 5 to 10 protected,
    // position 7 is refused, while 5 and 10 still take text at the edges.
    return at > 0 && TouchesProtected(d, at - 1, at) && TouchesProtected(d, at, at + 1);
}

// For commands that edit without a key press: true means the beep has sounded and the caller must
// leave the text alone.
bool RefuseEdit(const QTextCursor& cursor) {
    if (!EditRefused(cursor)) return false;
    QApplication::beep();
    return true;
}

namespace {

// The characters a key would remove or write over, or nullopt for a key
// that changes nothing.
std::optional<std::pair<int, int>> KeyRange(const QKeyEvent& key, const QTextCursor& cursor) {
    const int at = cursor.position();
    if (cursor.hasSelection() && (key.matches(QKeySequence::Copy) || key.matches(QKeySequence::SelectAll)))
        return std::nullopt;
    // Tested before the typing cases, which leave out keys held with Ctrl. Without a selection the
    // range is empty, and the filter then judges the insertion point instead.
    if (key.matches(QKeySequence::Cut) || key.matches(QKeySequence::Paste))
        return cursor.hasSelection() ? std::pair{cursor.selectionStart(), cursor.selectionEnd()}
                                     : std::pair{at, at};
    // Typing over a selection removes it, so the whole selection is the range rather than one
    // character or word.
    if (cursor.hasSelection() &&
        (key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete || !key.text().isEmpty()) &&
        !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return std::pair{cursor.selectionStart(), cursor.selectionEnd()};
    if (key.key() == Qt::Key_Backspace) {
        // A copy of the cursor makes the move, so the editor's own stays put. After a four-letter
        // word ending at 8, Ctrl+Backspace gives 4 to 8; at the document's start the move fails
        // and the range is empty.
        QTextCursor from = cursor;
        from.movePosition(key.modifiers() & Qt::ControlModifier ? QTextCursor::PreviousWord
                                                                 : QTextCursor::PreviousCharacter);
        return std::pair{from.position(), at};
    }
    if (key.key() == Qt::Key_Delete) {
        QTextCursor to = cursor;
        to.movePosition(key.modifiers() & Qt::ControlModifier ? QTextCursor::NextWord
                                                               : QTextCursor::NextCharacter);
        return std::pair{at, to.position()};
    }
    // Control characters are not printable, so keys that merely carry one do not count as writing.
    const bool writes = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter ||
                        (!key.text().isEmpty() && key.text().at(0).isPrint() &&
                         !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
    if (writes) return std::pair{at, at};
    return std::nullopt;
}

}  // namespace

TProtectionCommands::TProtectionCommands(QWidget* owner, QTextEdit* editor) : editor_(editor) {
    AccProtected = MakeAction(owner, "AccProtected", "Protégé", true);
    AccHideSelection = MakeAction(owner, "AccHideSelection", "Masquer la sélection");
    connect(AccProtected, &QAction::triggered, this, [this](bool on) {
        if (!editable_) return;
        QTextCharFormat f;
        f.setProperty(richtext::kProtectedText, on);
        // With a selection this marks the selected text; without one it sets the format of what is
        // typed next.
        editor_->mergeCurrentCharFormat(f);
        Refresh(editable_);
    });
    connect(AccHideSelection, &QAction::triggered, this, [this] {
        QTextCursor cursor = editor_->textCursor();
        if (!editable_ || !cursor.hasSelection()) return;
        QTextCharFormat f;
        f.setProperty(richtext::kHiddenText, true);
        // Merging sets this one property and keeps the text's font, colour and protection.
        cursor.mergeCharFormat(f);
    });
    editor_->installEventFilter(this);
    cursorMoved_ = connect(editor_, &QTextEdit::cursorPositionChanged, this, [this] { Refresh(editable_); });
}

// The editor outlives the commands while its window is freed.
TProtectionCommands::~TProtectionCommands() {
    disconnect(cursorMoved_);
    editor_->removeEventFilter(this);
}

void TProtectionCommands::AddTo(QMenu& edit, QMenu& format) {
    edit.addAction(AccHideSelection);
    format.addAction(AccProtected);
}

// Keeps the editable flag for the action handlers and for cursor moves, which refresh with the
// last value given. Ticking here emits toggled, not triggered, so it does not run the handler and
// alter the text.
void TProtectionCommands::Refresh(bool editable) {
    editable_ = editable;
    AccProtected->setChecked(editor_->textCursor().charFormat().boolProperty(richtext::kProtectedText));
    AccProtected->setEnabled(editable);
    AccHideSelection->setEnabled(editable && editor_->textCursor().hasSelection());
}

bool TProtectionCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched != editor_ || event->type() != QEvent::KeyPress || editor_->isReadOnly())
        return QObject::eventFilter(watched, event);
    const QTextCursor cursor = editor_->textCursor();
    const auto range = KeyRange(*static_cast<QKeyEvent*>(event), cursor);
    // False hands the key on to the editor, as for arrows and copying.
    if (!range) return false;
    const bool refused = range->first == range->second ? EditRefused(cursor)
                                                       : TouchesProtected(*cursor.document(), range->first, range->second);
    if (!refused) return false;
    QApplication::beep();
    event->accept();
    // True stops the event here, so the editor never sees the key.
    return true;
}

namespace {

// Marks the formats this view lays, to tell them from another highlighter's.
constexpr int kHiddenView = QTextFormat::UserProperty + 0x4856;
constexpr const char* kHiddenViewName = "vesora_hidden_text";

class THiddenTextView : public QSyntaxHighlighter {
public:
    explicit THiddenTextView(QTextDocument* document) : QSyntaxHighlighter(document) {
        setObjectName(kHiddenViewName);
    }

protected:
    void highlightBlock(const QString& text) override;
};

void THiddenTextView::highlightBlock(const QString&) {
    const QTextBlock block = currentBlock();
    // A highlighter's run replaces the block's layout formats, so those of the others are laid
    // again or they would vanish. This view's own old ones are skipped, so text no longer hidden
    // shows again.
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (!r.format.hasProperty(kHiddenView)) setFormat(r.start, r.length, r.format);
    // A layout format cannot take characters out, so they are shrunk and made transparent instead.
    // The document's own formats are not changed.
    QTextCharFormat none;
    none.setProperty(kHiddenView, true);
    none.setFontPointSize(1);
    none.setProperty(QTextFormat::FontPixelSize, 1);
    none.setFontLetterSpacingType(QFont::PercentageSpacing);
    none.setFontLetterSpacing(0);
    none.setForeground(Qt::transparent);
    none.setBackground(Qt::transparent);
    none.setUnderlineStyle(QTextCharFormat::NoUnderline);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.charFormat().boolProperty(richtext::kHiddenText))
            setFormat(fragment.position() - block.position(), fragment.length(), none);
    }
}

}  // namespace

void ShowHiddenText(QTextDocument& document, bool show, bool remake) {
    auto* view = document.findChild<QSyntaxHighlighter*>(kHiddenViewName, Qt::FindDirectChildrenOnly);
    // The view exists only while hidden text is concealed, so showing deletes it. A remake deletes
    // it as well, and the cleared pointer lets the code below build a new one.
    if (view != nullptr && (show || remake)) delete std::exchange(view, nullptr);
    // Nothing is left to do when the text is to show or a kept view already conceals it. Otherwise
    // the new view must run last, since it copies the formats the others have laid.
    if (view != nullptr || show) return;
    // The others lay their formats now, not later over these.
    for (QSyntaxHighlighter* other : document.findChildren<QSyntaxHighlighter*>(Qt::FindDirectChildrenOnly))
        other->rehighlight();
    (new THiddenTextView(&document))->rehighlight();
}

}  // namespace vesora::notes

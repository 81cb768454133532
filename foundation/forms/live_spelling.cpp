// Underlining misspelled words in text editors.
#include "foundation/forms/live_spelling.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextEdit>

#include "foundation/spell_checker.h"
#include "platform/ui/qt_paint.h"

namespace vesora {
namespace {

// Finds the misspelled words of a text and keeps them underlined while the user edits. WordsOf
// cuts the text into spans, MisspelledWords keeps those the checker rejects, and a highlighter or
// a line underliner turns these into formats. StartLiveSpelling hangs that object on the document
// or the line edit under the name below. LiveSpellingOf finds it again by this name, so the
// child's presence is the only record that live spelling is on.
constexpr const char* kLiveSpellingName = "vesora_live_spelling";

// Combining marks count as part of a word, so an accent stored as a character of its own does not
// split it.
bool InWord(QChar c) { return c.isLetterOrNumber() || c.isMark() || c == u'\'' || c == u'\u2019' || c == u'-'; }
bool Joiner(QChar c) { return c == u'\'' || c == u'\u2019' || c == u'-'; }

QTextCharFormat MisspelledFormat(const TSpellChecker& checker) {
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    format.setUnderlineColor(ui::ColorValueToQColor(checker.LiveSpellingColor));
    return format;
}

// The document owns the highlighter. The checker is held by reference and must outlive it.
class THighlighter : public QSyntaxHighlighter {
public:
    THighlighter(QTextDocument* document, TSpellChecker& checker, QString wordCharacters)
        : QSyntaxHighlighter(document), checker_(checker), wordCharacters_(std::move(wordCharacters)) {
        setObjectName(kLiveSpellingName);
    }

protected:
    void highlightBlock(const QString& text) override {
        const QTextCharFormat format = MisspelledFormat(checker_);
        // Each call gets the text of one block, so the spans already count from the block's start,
        // as setFormat expects.
        for (const TWordSpan& word : MisspelledWords(checker_, text, wordCharacters_))
            setFormat(word.Start, word.Length, format);
    }

private:
    TSpellChecker& checker_;
    QString wordCharacters_;
};

// Shows the underlines of a single-line edit as preedit formats.
class TLineUnderliner : public QObject {
public:
    TLineUnderliner(QLineEdit* edit, TSpellChecker& checker) : QObject(edit), edit_(edit), checker_(checker) {
        setObjectName(kLiveSpellingName);
        connect(edit, &QLineEdit::textChanged, this, [this] { Update(); });
        // The formats are placed relative to the cursor, so a mere cursor move makes them stale
        // too.
        connect(edit, &QLineEdit::cursorPositionChanged, this, [this] { Update(); });
        Update();
    }
    ~TLineUnderliner() override { Send({}); }

    void Update() {
        QList<QInputMethodEvent::Attribute> attributes;
        const QTextCharFormat format = MisspelledFormat(checker_);
        const int cursor = edit_->cursorPosition();
        // Attribute starts count from the cursor: with the cursor at 4, a word at 10 is sent as 6
        // and one at 0 as -4.
        for (const TWordSpan& word : MisspelledWords(checker_, edit_->text()))
            attributes.append({QInputMethodEvent::TextFormat, word.Start - cursor, word.Length, format});
        Send(attributes);
    }

private:
    void Send(const QList<QInputMethodEvent::Attribute>& attributes) {
        // Preedit and commit strings are both empty, so the event carries formats only and does
        // not set off textChanged again.
        QInputMethodEvent event(QString(), attributes);
        QCoreApplication::sendEvent(edit_, &event);
    }

    QLineEdit* edit_;
    TSpellChecker& checker_;
};

// Multi-line editors keep the object under their document, not under the widget. Looking at direct
// children only keeps a panel from answering for an editor inside it.
QObject* LiveSpellingOf(const QWidget* control) {
    if (!control) return nullptr;
    if (auto* rich = qobject_cast<const QTextEdit*>(control))
        return rich->document()->findChild<QObject*>(kLiveSpellingName, Qt::FindDirectChildrenOnly);
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(control))
        return plain->document()->findChild<QObject*>(kLiveSpellingName, Qt::FindDirectChildrenOnly);
    return control->findChild<QObject*>(kLiveSpellingName, Qt::FindDirectChildrenOnly);
}

}  // namespace

// With "l'été 2024 -x-" the result is {0, 5} and {12, 1}: the number is dropped and the outer
// hyphens are trimmed.
std::vector<TWordSpan> WordsOf(const QString& text, const QString& wordCharacters) {
    std::vector<TWordSpan> words;
    int i = 0;
    const int n = int(text.size());
    const auto inWord = [&](QChar c) { return InWord(c) || wordCharacters.contains(c); };
    while (i < n) {
        while (i < n && !inWord(text[i])) ++i;
        int start = i;
        bool digit = false;
        while (i < n && inWord(text[i])) digit = digit || text[i].isDigit(), ++i;
        // Trimming moves start and end but not i, so the scan goes on after the whole run. A run
        // of joiners alone shrinks to nothing and is dropped.
        int end = i;
        while (start < end && Joiner(text[start])) ++start;
        while (end > start && Joiner(text[end - 1])) --end;
        if (end > start && !digit) words.push_back({start, end - start});
    }
    return words;
}

std::vector<TWordSpan> MisspelledWords(TSpellChecker& checker, const QString& text, const QString& wordCharacters) {
    std::vector<TWordSpan> wrong;
    for (const TWordSpan& word : WordsOf(text, wordCharacters))
        if (!checker.Check(text.mid(word.Start, word.Length).toStdString())) wrong.push_back(word);
    return wrong;
}

}  // namespace vesora

namespace vesora::UtilSistema {

void StartLiveSpelling(QWidget* control, const QString& wordCharacters) {
    TSpellChecker* checker = CurrentSpellChecker();
    // A second start changes nothing: the first object stays, with the word characters it was
    // given.
    if (!control || !checker || !checker->LiveSpelling || LiveSpellingOf(control)) return;
    if (auto* rich = qobject_cast<QTextEdit*>(control))
        new THighlighter(rich->document(), *checker, wordCharacters);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        new THighlighter(plain->document(), *checker, wordCharacters);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        new TLineUnderliner(edit, *checker);
}

void StopLiveSpelling(QWidget* control) {
    if (!CurrentSpellChecker()) return;
    delete LiveSpellingOf(control);
}

bool IsLiveSpelling(const QWidget* control) { return LiveSpellingOf(control) != nullptr; }

}  // namespace vesora::UtilSistema

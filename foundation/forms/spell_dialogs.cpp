// The spelling and spelling-options dialogs.
#include "foundation/forms/spell_dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <map>
#include <set>

#include "foundation/forms/live_spelling.h"
#include "foundation/spell_checker.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {
namespace {

// The text of an editor and the way to replace a part of it.
QString TextOf(QWidget* editor) {
    // Any other kind of widget yields an empty text, so CheckSpelling finds nothing to ask about.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) return plain->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(editor)) return rich->toPlainText();
    return {};
}

// start and length refer to the text as TextOf returned it, so nothing may change the editor
// between the two calls.
void Replace(QWidget* editor, int start, int length, const QString& text) {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        QString all = line->text();
        // setText replaces the whole content and clears the undo history, unlike the cursor edit
        // used for documents below.
        line->setText(all.replace(start, length, text));
        return;
    }
    QTextDocument* document = nullptr;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) document = plain->document();
    if (auto* rich = qobject_cast<QTextEdit*>(editor)) document = rich->document();
    if (!document) return;
    QTextCursor cursor(document);
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    cursor.insertText(text);  // keeps the format of the replaced word
}

}  // namespace

TFormOrtografia::TFormOrtografia(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FormOrtografia"));
    fIgnorarIdioma = true;
    setWindowTitle(QStringLiteral("Orthographe"));
    auto* layout = new QGridLayout(this);
    LblContexto = new QLabel(this);
    LblContexto->setObjectName(QStringLiteral("LblContexto"));
    LblContexto->setWordWrap(true);
    LblContexto->setTextFormat(Qt::RichText);
    EditCambio = new QLineEdit(this);
    EditCambio->setObjectName(QStringLiteral("EditCambio"));
    LbSugerencias = new QListWidget(this);
    LbSugerencias->setObjectName(QStringLiteral("LbSugerencias"));
    auto makeButton = [this](const char* name, const char* caption) {
        auto* button = new QPushButton(QString::fromUtf8(caption), this);
        button->setObjectName(QLatin1String(name));
        // Push buttons in a dialog are auto-default and would take over Enter when focused.
        // Without that, Enter stays with BtnCambiar.
        button->setAutoDefault(false);
        return button;
    };
    BtnIgnorar = makeButton("BtnIgnorar", "&Ignorer");
    BtnIgnorarTodo = makeButton("BtnIgnorarTodo", "I&gnorer tout");
    BtnCambiar = makeButton("BtnCambiar", "&Remplacer");
    BtnCambiarTodo = makeButton("BtnCambiarTodo", "Remplacer &tout");
    BtnAgregar = makeButton("BtnAgregar", "&Ajouter au dictionnaire");
    BtnCancelar = makeButton("BtnCancelar", "&Annuler");
    BtnCambiar->setDefault(true);
    layout->addWidget(new QLabel(QStringLiteral("Mot inconnu :"), this), 0, 0);
    layout->addWidget(LblContexto, 1, 0);
    layout->addWidget(new QLabel(QStringLiteral("Remplacer par :"), this), 2, 0);
    layout->addWidget(EditCambio, 3, 0);
    // The list spans rows 4 to 7 beside the buttons, which fill rows 1 to 6 of the second column.
    layout->addWidget(LbSugerencias, 4, 0, 4, 1);
    int row = 1;
    for (QPushButton* b : {BtnIgnorar, BtnIgnorarTodo, BtnCambiar, BtnCambiarTodo, BtnAgregar, BtnCancelar})
        layout->addWidget(b, row++, 1);
    // Any change of the current suggestion overwrites EditCambio, so Replacement needs to read
    // only that field.
    connect(LbSugerencias, &QListWidget::currentTextChanged, EditCambio, &QLineEdit::setText);
    connect(LbSugerencias, &QListWidget::itemDoubleClicked, this, [this] { Decide(sdChange); });
    connect(BtnIgnorar, &QPushButton::clicked, this, [this] { Decide(sdIgnore); });
    connect(BtnIgnorarTodo, &QPushButton::clicked, this, [this] { Decide(sdIgnoreAll); });
    connect(BtnCambiar, &QPushButton::clicked, this, [this] { Decide(sdChange); });
    connect(BtnCambiarTodo, &QPushButton::clicked, this, [this] { Decide(sdChangeAll); });
    connect(BtnAgregar, &QPushButton::clicked, this, [this] { Decide(sdAdd); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { Decide(sdCancel); });
}

void TFormOrtografia::ShowWord(const QString& context, int start, int length, const QStringList& suggestions) {
    // The context is cut first and each piece escaped afterwards, because start and length count
    // characters of the raw text. In "Le chein dort" with 3 and 5, the pieces are "Le ", "chein"
    // and " dort".
    const QString shown = context.left(start).toHtmlEscaped() + QStringLiteral("<font color=\"red\"><b>") +
                          context.mid(start, length).toHtmlEscaped() + QStringLiteral("</b></font>") +
                          context.mid(start + length).toHtmlEscaped();
    LblContexto->setText(shown);
    LbSugerencias->clear();
    LbSugerencias->addItems(suggestions);
    // Set after the list is refilled, since a change of its current row writes here too. Without
    // suggestions the field starts with the word itself, for correction by hand.
    EditCambio->setText(suggestions.isEmpty() ? context.mid(start, length) : suggestions.front());
    if (!suggestions.isEmpty()) LbSugerencias->setCurrentRow(0);
    // The same form serves many words. The reset makes closing the window without a button count
    // as a cancel, not as the previous word's decision.
    decision_ = sdCancel;
}

QString TFormOrtografia::Replacement() const { return EditCambio->text(); }

void TFormOrtografia::Decide(TDecision decision) {
    // Stored before the dialog closes, because CheckSpelling reads Decision and not the dialog's
    // result code.
    decision_ = decision;
    if (decision == sdCancel)
        reject();
    else
        accept();
}

TFormOpcionesOrtografia::TFormOpcionesOrtografia(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FormOpcionesOrtografia"));
    fIgnorarIdioma = true;
    setWindowTitle(QStringLiteral("Options d'orthographe"));
    auto* layout = new QVBoxLayout(this);
    chbRevisionContinua = new QCheckBox(QStringLiteral("&V\u00E9rifier l'orthographe pendant la frappe"), this);
    chbRevisionContinua->setObjectName(QStringLiteral("chbRevisionContinua"));
    layout->addWidget(chbRevisionContinua);
    auto* buttons = new QHBoxLayout();
    BtnAceptar = new QPushButton(QStringLiteral("&Valider"), this);
    BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
    BtnAceptar->setDefault(true);
    BtnCancelar = new QPushButton(QStringLiteral("&Annuler"), this);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);
    connect(BtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// Each round reads the text afresh, takes the first unknown word at or after `from`, and moves
// `from` past it. Replacements shift what follows, so spans from an earlier round are not reused.
bool CheckSpelling(QWidget* editor) {
    TSpellChecker* checker = CurrentSpellChecker();
    if (!checker || !editor) return true;
    // Both collections last for this call only and compare exact spelling: ignoring "chein"
    // everywhere still stops at "Chein".
    std::set<QString> ignored;
    std::map<QString, QString> changed;
    auto form = MakeForm<TFormOrtografia>();
    form->HelpContext = checker->SpellingHelpContext;
    int from = 0;
    for (;;) {
        const QString text = TextOf(editor);
        // Points into `wrong`, so it is valid only within this round.
        const TWordSpan* next = nullptr;
        const auto wrong = MisspelledWords(*checker, text);
        for (const TWordSpan& w : wrong) {
            if (w.Start < from || ignored.count(text.mid(w.Start, w.Length))) continue;
            next = &w;
            break;
        }
        if (!next) return true;
        const QString word = text.mid(next->Start, next->Length);
        // A word once answered with "change all" is replaced without showing the dialog again.
        if (const auto found = changed.find(word); found != changed.end()) {
            Replace(editor, next->Start, next->Length, found->second);
            // Counts the new length: "aple" at 3 replaced by "apple" gives 8, not 7. The
            // replacement itself is therefore not checked again.
            from = next->Start + int(found->second.size());
            continue;
        }
        QStringList suggestions;
        for (const std::string& s : checker->Suggest(word.toStdString())) suggestions << QString::fromStdString(s);
        form->ShowWord(text, next->Start, next->Length, suggestions);
        ui::CurrentDialogs().ExecModal(*form);
        const QString replacement = form->Replacement();
        switch (form->Decision()) {
            // Replacements made before the cancel stay in the editor.
            case TFormOrtografia::sdCancel: return false;
            // Remembers the word, then skips this occurrence as a plain ignore does; after a plain
            // ignore the next occurrence is asked about again.
            case TFormOrtografia::sdIgnoreAll: ignored.insert(word); [[fallthrough]];
            case TFormOrtografia::sdIgnore: from = next->Start + next->Length; break;
            case TFormOrtografia::sdAdd:
                checker->AddToUserDictionary(word.toStdString());
                from = next->Start + next->Length;
                break;
            // Records the pair for later rounds, then handles the current occurrence like a single
            // change.
            case TFormOrtografia::sdChangeAll: changed[word] = replacement; [[fallthrough]];
            case TFormOrtografia::sdChange:
                checker->Learn(word.toStdString(), replacement.toStdString());
                Replace(editor, next->Start, next->Length, replacement);
                from = next->Start + int(replacement.size());
                break;
        }
    }
}

// The checker's option is touched only after the dialog is accepted. Accepting saves and returns
// true even if the box was left as it was.
bool ConfigureSpelling() {
    TSpellChecker* checker = CurrentSpellChecker();
    if (!checker) return false;
    auto form = MakeForm<TFormOpcionesOrtografia>();
    form->HelpContext = checker->ConfigurationHelpContext;
    form->chbRevisionContinua->setChecked(checker->LiveSpelling);
    if (ui::CurrentDialogs().ExecModal(*form) != QDialog::Accepted) return false;
    // StartLiveSpelling reads this option when it is called, so editors already underlining keep
    // doing so until StopLiveSpelling.
    checker->LiveSpelling = form->chbRevisionContinua->isChecked();
    checker->SaveConfiguration();
    return true;
}

}  // namespace vesora

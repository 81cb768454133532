#include "modules/notes/doc_texts.h"

#include <QAction>
#include <QWidget>

#include "foundation/forms/form_translation.h"
#include "foundation/translation.h"

namespace vesora::notes {

namespace {

// The form's own translation, read from a branch of its choosing and with
// hints split in two.
class TEditorTexts final : public TTranslationTarget {
public:
    TEditorTexts(tFormBase& form, std::string branch) : inner_(form), branch_(std::move(branch)) {}
    std::string ClassName() const override { return branch_; }
    std::string ComponentName() const override { return inner_.ComponentName(); }
    bool IsDataModule() const override { return false; }
    bool Translated() const override { return done_; }
    void SetTranslated() override { done_ = true; }
    TTranslatedComponent FindComponent(const std::string& name) override {
        return inner_.FindComponent(name);
    }
    std::string Apply(const TTranslatedComponent& component, const std::string& property,
                      const std::string& text) override {
        const std::string message = inner_.Apply(component, property, text);
        if (property != "Hint") return message;
        const QString hint = QString::fromStdString(text);
        const qsizetype bar = hint.indexOf('|');
        if (bar < 0) return message;
        auto* object = static_cast<QObject*>(component.Handle);
        const QString shortPart = hint.left(bar), longPart = hint.mid(bar + 1);
        if (auto* action = qobject_cast<QAction*>(object)) {
            action->setToolTip(shortPart);
            action->setStatusTip(longPart);
        } else if (auto* widget = qobject_cast<QWidget*>(object)) {
            widget->setToolTip(shortPart);
            widget->setStatusTip(longPart);
        }
        return message;
    }
    // The editor's caption is its own (it shows the document's name).
    void SetCaption(const std::string&) override {}
    void Finish() override { inner_.Finish(); }

private:
    TFormTranslation inner_;
    std::string branch_;
    bool done_ = false;
};

}  // namespace

void ApplyEditorTexts(tFormBase& form, const std::string& branch) {
    // Without a table the design texts stay, and nobody is told.
    if (TranslationTable().DataSet() == nullptr) return;
    TEditorTexts texts(form, branch);
    Leer_Idioma(texts);
}

}  // namespace vesora::notes

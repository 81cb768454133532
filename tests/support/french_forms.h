// For the tests of forms: the translation table the build ships, opened
// through the engine's default session, and the check that a form created
// with it shows no design text that a row should have replaced.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/components/component_layer.h"
#include "foundation/translation.h"
#include "foundation/translation_file.h"

namespace vesora::testing {

// The engine components for a whole test binary (the shipped table is read
// through their default session); the translation table is let go first.
class TEngineComponentsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { vdbtb::StartComponentLayer(); }
    void TearDown() override {
        TranslationTable().Use(nullptr);
        vdbtb::StopComponentLayer();
    }
};

// The shipped translation table, open.
inline std::unique_ptr<TDataSet> ShippedTranslationTable() {
    auto table = std::make_unique<TTranslationFileTable>(VESORA_TRANSLATION_TABLE);
    table->Open();
    return table;
}

// Every text a user sees on a form, by component and kind of text.
inline std::map<std::string, QString> VisibleTexts(QWidget& form) {
    std::map<std::string, QString> texts;
    texts["(caption)"] = form.windowTitle();
    for (QObject* o : form.findChildren<QObject*>()) {
        const std::string name = o->objectName().toStdString();
        if (name.empty()) continue;
        if (auto* w = qobject_cast<QWidget*>(o)) {
            if (!w->toolTip().isEmpty()) texts[name + ".Hint"] = w->toolTip();
            if (auto* b = qobject_cast<QAbstractButton*>(w)) texts[name + ".Caption"] = b->text();
            if (auto* l = qobject_cast<QLabel*>(w)) texts[name + ".Caption"] = l->text();
            if (auto* g = qobject_cast<QGroupBox*>(w)) texts[name + ".Caption"] = g->title();
            if (auto* c = qobject_cast<QComboBox*>(w))
                for (int i = 0; i < c->count(); ++i) texts[name + ".Items" + std::to_string(i)] = c->itemText(i);
        } else if (auto* a = qobject_cast<QAction*>(o)) {
            texts[name + ".Caption"] = a->text();
            // An action's tool tip is its text unless one was set.
            QString plain = a->text();
            plain.remove(QLatin1Char('&'));
            if (!a->statusTip().isEmpty())
                texts[name + ".Hint"] = a->statusTip();
            else if (a->toolTip() != plain)
                texts[name + ".Hint"] = a->toolTip();
        }
    }
    return texts;
}

// A design text that translation must replace: one with a word in it.
inline bool NeedsTranslation(const QString& text) {
    int letters = 0;
    for (QChar c : text) letters += c.isLetter();
    return letters > 3;
}

// Every design text of the first form (created untranslated) that a user
// sees is changed on the second (created in French), except those the
// form's own code writes in French.
inline void ExpectEveryDesignTextTranslated(QWidget& design, QWidget& french,
                                            const std::set<std::string>& setByCode) {
    const auto before = VisibleTexts(design);
    const auto after = VisibleTexts(french);
    for (const auto& [key, text] : before) {
        if (!NeedsTranslation(text) || setByCode.count(key)) continue;
        ASSERT_TRUE(after.count(key)) << key;
        EXPECT_NE(after.at(key), text) << key << " kept its design text \"" << text.toStdString() << "\"";
    }
}

}  // namespace vesora::testing

// The check that a form is created in French: every text a user sees on it
// that holds a word is replaced by a row of the translation table, except
// the texts the form's own code writes in French.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "foundation/forms/base_form.h"

namespace vesora::testing {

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

// Makes the form twice, once keeping its design texts and once translated
// with the table in use, and expects every design text with a word in it
// to have changed, except those the form's own code writes in French
// (keys "Component.Caption", "Component.Hint", "(caption)" for its title).
inline void ExpectCreatedInFrench(const std::string& className, const std::function<std::unique_ptr<tFormBase>()>& make,
                                  const std::function<bool(const std::string& key)>& setByCode) {
    SCOPED_TRACE(className);
    auto design = make();
    design->fIgnorarIdioma = true;
    design->FinishCreation();
    auto french = make();
    french->FinishCreation();
    EXPECT_EQ(french->ClassName(), className);
    EXPECT_TRUE(french->fTraducido);
    const auto before = VisibleTexts(*design);
    const auto after = VisibleTexts(*french);
    for (const auto& [key, text] : before) {
        if (!NeedsTranslation(text) || setByCode(key)) continue;
        EXPECT_NE(after.at(key), text) << key << " kept its design text \"" << text.toStdString() << "\"";
    }
}
inline void ExpectCreatedInFrench(const std::string& className, const std::function<std::unique_ptr<tFormBase>()>& make,
                                  const std::set<std::string>& setByCode) {
    ExpectCreatedInFrench(className, make, [&](const std::string& key) { return setByCode.count(key) > 0; });
}

}  // namespace vesora::testing

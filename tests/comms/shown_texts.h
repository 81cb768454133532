// What a window shows of one of its named objects, and a table of windows
// with what each shows, for the tests of the windows' French texts.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/forms/base_form.h"

namespace vesora::comms {

// what: "title" for the window's title; an object's name for an action's,
// a label's, a button's or a box's text, a page list or a combo's items ("|" between
// them); "?" before the name for its hint.
inline QString ShownText(QWidget& form, const QString& what) {
    if (what == QLatin1String("title")) return form.windowTitle();
    const bool hint = what.startsWith(QLatin1Char('?'));
    QObject* object = form.findChild<QObject*>(hint ? what.mid(1) : what);
    if (object == nullptr) return QStringLiteral("<none>");
    if (auto* action = qobject_cast<QAction*>(object)) return hint ? action->toolTip() : action->text();
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return QStringLiteral("<kind>");
    if (hint) return widget->toolTip();
    if (auto* tabs = qobject_cast<QTabWidget*>(widget)) return tabs->tabText(0) + u'|' + tabs->tabText(1);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items.join(u'|');
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->title();
    return QStringLiteral("<kind>");
}

// One window of a table: how it is made, and the texts it shows once
// created ("what" as for ShownText).
struct TShownTexts {
    const char* Form;
    std::function<std::unique_ptr<tFormBase>()> Make;
    std::vector<std::pair<const char*, const char*>> Texts;
};

inline void ExpectShownTexts(const std::vector<TShownTexts>& cases) {
    for (const TShownTexts& c : cases) {
        std::unique_ptr<tFormBase> form = c.Make();
        form->FinishCreation();
        for (const auto& [what, text] : c.Texts)
            EXPECT_EQ(ShownText(*form, QString::fromUtf8(what)).toStdString(), text)
                << c.Form << ": " << what;
    }
}

}  // namespace vesora::comms

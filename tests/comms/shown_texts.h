// What a window shows of one of its named objects, for the tests of the
// windows' French texts.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QAbstractButton>
#include <QGroupBox>
#include <QTabWidget>
#include <QWidget>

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
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        return items.join(u'|');
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->title();
    return QStringLiteral("<kind>");
}

}  // namespace vesora::comms

// Small pieces the favourites windows and editors share: named buttons and
// window actions, and a field's value read as text or number (empty and 0
// for a null field).
#pragma once

#include <QAction>
#include <QKeySequence>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora::notes::favourite_parts {

inline QPushButton* Button(QWidget* owner, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, owner);
    button->setObjectName(QString::fromUtf8(name));
    button->setAutoDefault(false);
    return button;
}

inline QAction* Action(QWidget* owner, const char* name, const QString& caption, QKeySequence key = {}) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromUtf8(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    owner->addAction(action);
    return action;
}

inline std::string Text(const TDataSet& set, const char* name) {
    const TField* field = set.FindField(name);
    return field != nullptr && !field->IsNull() ? field->AsString() : std::string();
}

inline std::int32_t Number(const TDataSet& set, const char* name) {
    const TField* field = set.FindField(name);
    return field != nullptr && !field->IsNull() ? field->AsInteger() : 0;
}

}  // namespace vesora::notes::favourite_parts

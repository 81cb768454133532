// The few widget and field helpers the alarm and review dialogs build their
// pages with: a named read-only edit, a named label, a field's text, and the
// centred row of a default button and "&Cancelar".
#pragma once

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "data/calendar_fields.h"
#include "platform/db/field.h"

namespace vesora::Reminders {

inline QLineEdit* ReadOnlyEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    return edit;
}

inline QLabel* Caption(const char* name, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The panel PanelBotones: BtnAceptar with okText (the default button) and
// BtnCancelar, centred.
inline QFrame* ButtonRow(QWidget* form, const char* okText, QPushButton*& ok, QPushButton*& cancel) {
    auto* panel = new QFrame(form);
    panel->setObjectName(QStringLiteral("PanelBotones"));
    auto* buttons = new QHBoxLayout(panel);
    ok = new QPushButton(QString::fromUtf8(okText), panel);
    ok->setObjectName(QStringLiteral("BtnAceptar"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("&Cancelar"), panel);
    cancel->setObjectName(QStringLiteral("BtnCancelar"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    return panel;
}

inline std::string TextOf(TDataSet& dataSet, const char* name) { return CalendarFields::Field(dataSet, name).AsString(); }

}  // namespace vesora::Reminders

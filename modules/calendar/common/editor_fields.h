// Small readings and writings the calendar editors' forms share between
// their widgets and the record.
#pragma once

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <string>

#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/qt_paint.h"

namespace vesora::EditorFields {

// What an edit shows, as UTF-8.
inline std::string Shown(const QLineEdit* edit) { return ui::S(edit->displayText()); }

// A text field's value; empty for null.
inline std::string TextOf(TDataSet& dataSet, const char* name) {
    TField& field = *dataSet.FieldByName(name);
    return field.IsNull() ? std::string() : field.AsString();
}

// Stores a text; an empty one as null.
inline void SetText(TDataSet& dataSet, const char* name, const std::string& text) {
    TField& field = *dataSet.FieldByName(name);
    if (text.empty())
        field.Clear();
    else
        field.SetAsString(text);
}

// The widget with its object name, for the form's translation rows and tests.
template <typename W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

// A label with its accelerator's buddy.
inline QLabel* Labelled(const char* text, const char* name, QWidget* buddy) {
    auto* label = Named(new QLabel(QString::fromUtf8(text)), name);
    label->setBuddy(buddy);
    return label;
}

// A read-only panel at the top of a page that shows which record is
// edited; the page must have a box layout.
inline QLabel* AddTitlePanel(QWidget& page, const char* name) {
    auto* title = Named(new QLabel, name);
    title->setFrameShape(QFrame::Panel);
    static_cast<QBoxLayout*>(page.layout())->insertWidget(0, title);
    return title;
}

// "&Aceptar" (the default button) and "&Cancelar" centred as a pair in a row
// added to the dialog's layout.
struct TOkCancel {
    QPushButton* Ok;
    QPushButton* Cancel;
};
inline TOkCancel AddOkCancel(QBoxLayout& outer) {
    auto* buttons = new QHBoxLayout;
    TOkCancel result{Named(new QPushButton("&Aceptar"), "BtnAceptar"), Named(new QPushButton("&Cancelar"), "BtnCancelar")};
    result.Ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(result.Ok);
    buttons->addWidget(result.Cancel);
    buttons->addStretch();
    outer.addLayout(buttons);
    return result;
}

}  // namespace vesora::EditorFields

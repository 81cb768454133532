// Small readings and writings the calendar editors' forms share between
// their widgets and the record.
#pragma once

#include <QLineEdit>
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

}  // namespace vesora::EditorFields

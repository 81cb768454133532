// Small pieces the communication windows build themselves from: named
// buttons and actions (tests find them by object name), a record's field
// as text and a row found by its key, and a whole file read as bytes.
#pragma once

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeySequence>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <fstream>
#include <sstream>
#include <string>

#include "controls/edit_pictures.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora::comms {

// A field's named caption; its shortcut letter moves to the field.
inline QLabel* Caption(QWidget* owner, const char* name, const QString& text, QWidget* field) {
    auto* label = new QLabel(text, owner);
    label->setObjectName(QString::fromUtf8(name));
    label->setBuddy(field);
    return label;
}

inline QPushButton* Button(QWidget* owner, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, owner);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

// The window's information row: its picture of the common editing list
// ("Imagen") beside the information text.
inline QHBoxLayout* PictureAndInfo(QWidget* owner, QLabel* info, int picture) {
    auto* row = new QHBoxLayout;
    auto* image = new QLabel(owner);
    image->setObjectName(QStringLiteral("Imagen"));
    image->setPixmap(EditPictures().Image(picture));
    row->addWidget(image, 0, Qt::AlignTop);
    row->addWidget(info, 1);
    return row;
}

// An action of the window, reached by its shortcut from anywhere in it.
inline QAction* Action(QWidget* owner, const char* name, const QString& caption, QKeySequence key) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromUtf8(name));
    action->setShortcut(key);
    owner->addAction(action);
    return action;
}

// A grid column's title: the display label of the field it shows (its name
// when the dataset has no such field).
inline std::string FieldTitle(const TDataSet& data, const char* field) {
    const TField* found = data.FindField(field);
    return found != nullptr ? found->DisplayLabel() : std::string(field);
}

inline std::string Text(TDataSet& data, const char* field) {
    return data.FieldByName(field)->AsString();
}

// Moves to the row whose IdRegistro is id; false when the table is closed or
// has no such row.
inline bool LocateId(TDataSet& data, int id) {
    return data.Active() && data.Locate("IdRegistro", Variant(id), {});
}

// The file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace vesora::comms

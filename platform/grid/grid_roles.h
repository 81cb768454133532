// The item roles the grid library's models answer beyond Qt's own, and the
// engine value carried in a QVariant.
#pragma once

#include <QMetaType>
#include <QVariant>

#include "platform/db/variant.h"

Q_DECLARE_METATYPE(vesora::Variant)

namespace vesora::grid {

enum TGridRole : int {
    // The cell's value as the dataset gives it (a vesora::Variant).
    kValueRole = Qt::UserRole + 1,
    // What the row is: a record, a group row or a group footer (TRowKind).
    kRowKindRole,
    // The preview text of a record row (on column 0).
    kPreviewRole,
    // The record's index among the loaded records (record rows only).
    kRecordRole,
    // A group row's caption and value, the same whatever its summaries say.
    kGroupKeyRole,
};

enum class TRowKind { Record, Group, GroupFooter };

inline QVariant ToQVariant(const Variant& value) { return QVariant::fromValue(value); }
inline Variant FromQVariant(const QVariant& value) {
    return value.canConvert<Variant>() ? value.value<Variant>() : Variant();
}

}  // namespace vesora::grid

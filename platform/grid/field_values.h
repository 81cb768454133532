// What a grid shows of a field: its value (a memo's text, a picture's bytes)
// and its text (nothing for a picture), read safely from the record the
// dataset has active.
#pragma once

#include <string>

#include "platform/db/field.h"
#include "platform/db/variant.h"

namespace vesora::grid {

inline Variant FieldValue(const TField& field) {
    try {
        if (field.IsNull()) return Variant::Null();
        const TFieldType type = field.DataType();
        if (type == ftMemo || type == ftFmtMemo) return Variant(field.AsString());
        if (IsBlobType(type)) {
            const std::string bytes = field.AsString();
            return Variant(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        }
        return field.Value();
    } catch (...) {
        return Variant::Null();
    }
}

inline std::string FieldText(const TField& field) {
    try {
        const TFieldType type = field.DataType();
        if (type == ftMemo || type == ftFmtMemo) return field.AsString();
        if (IsBlobType(type)) return {};
        return field.DisplayText();
    } catch (...) {
        return {};
    }
}

}  // namespace vesora::grid

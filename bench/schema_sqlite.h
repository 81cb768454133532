// The SQLite column type the benchmarks give a field of the schema, so that
// SQLite's side stores what the engine's side stores.
#pragma once

#include "data/schema.h"

namespace vesora {

inline const char* SqliteType(Schema::TFieldKind kind) {
    using K = Schema::TFieldKind;
    switch (kind) {
        case K::String:
        case K::Memo: return "TEXT";
        case K::Blob:
        case K::Graphic: return "BLOB";
        case K::Float:
        case K::Date:
        case K::Time:
        case K::TimeStamp: return "REAL";
        default: return "INTEGER";
    }
}

}  // namespace vesora

// Helpers of the record, index and BLOB tests: an engine and directory in a
// temporary folder, index definitions, record buffers filled and read by
// field name, and the walk of a cursor's view.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/core/temp_dir.h"
#include "tests/engine/tables/table_fixture.h"

namespace vesora::testing {

// An index over table field numbers; per-field descending flags as given.
inline TIndexDesc IndexDef(const std::string& name, std::vector<uint16_t> fields, bool unique = false,
                           bool caseInsensitive = false, std::vector<bool> descending = {}) {
    // Starts from an empty description, so whatever isn't set here keeps its empty value.
    TIndexDesc desc = EmptyIndexDesc();
    desc.SetName(name);
    desc.Unique = unique ? 1 : 0;
    desc.CaseInsensitive = caseInsensitive ? 1 : 0;
    desc.FieldCount = static_cast<uint8_t>(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        desc.FieldNumbers[i] = fields[i];
        // descending may be shorter than fields, and fields without a flag stay ascending. Fields
        // {1, 2} with {false, true} turn round just the second.
        if (i < descending.size() && descending[i]) desc.FieldDescending[i] = 1;
    }
    return desc;
}

// Engine settings a rig starts its engine with.
struct TRigSettings {
    // At 1 the engine is used as TableEngine delivers it; another value makes RigEngine restart
    // it.
    uint8_t FilterIndexThreshold = 1;
};

// A folder with an engine, a session with short lock waits and one directory.
class TRecordRig {
public:
    explicit TRecordRig(uint32_t locale = 0, const TRigSettings& settings = {})
        : Engine(RigEngine(settings)), Session(QuickSession(*Engine)), Locale(locale) {
        Directory = Session.OpenDataDirectory("", Dir.Path);
    }

    // Static because it runs in the constructor's initializer list, before the other members that
    // depend on the engine exist.
    static std::unique_ptr<TDataEngine> RigEngine(const TRigSettings& settings) {
        auto engine = TableEngine();
        if (settings.FilterIndexThreshold != 1) {
            // The setting is changed while the engine is stopped, and the engine is running again
            // before the constructor asks it for a session.
            engine->StopEngine();
            engine->SetTableFilterIndexThreshhold(settings.FilterIndexThreshold);
            engine->StartEngine("vdb.lck");
        }
        return engine;
    }

    void Create(const std::string& name, TTableDefinition definition) {
        // The rig's locale replaces the one in the definition, including one that came from
        // CurrentDefinition.
        definition.LocaleID = static_cast<int32_t>(Locale);
        CreateTable(*Directory, name, std::move(definition));
    }

    std::unique_ptr<TDataCursor> Open(const std::string& name, bool exclusive = false) {
        // The caller owns the cursor, which refers to the rig's directory and must be gone before
        // the rig is.
        auto cursor = std::make_unique<TDataCursor>(*Directory);
        cursor->SetTableName(name);
        // Has to be set before OpenCursor to count for this opening.
        cursor->Exclusive = exclusive;
        cursor->OpenCursor();
        return cursor;
    }

    std::string File(const std::string& name) const { return Dir.File(name); }

    // The order of these members matters. Session is bound to the engine, so Engine must be built
    // first, and on destruction the engine goes before the folder that holds its files.
    TTempDir Dir;
    std::unique_ptr<TDataEngine> Engine;
    TDataSession& Session;
    TDataDirectory* Directory = nullptr;
    uint32_t Locale;
};

// A table's definition as its files hold it, ready to be changed and handed back.
inline TTableDefinition CurrentDefinition(TRecordRig& rig, const std::string& name) {
    // Opened for exclusive use and released on return, so the caller can then work on the table
    // with the definition.
    auto cursor = rig.Open(name, true);
    TTableDefinition definition;
    definition.Fields = cursor->FieldDescs();
    definition.SecondaryIndexCount = cursor->GetSecondaryIndexCount();
    // Runs up to and including the count, because index 0 comes on top of the secondary ones: a
    // count of 2 copies 0, 1 and 2. The text index has its own slot and is copied separately.
    for (int32_t n = 0; n <= definition.SecondaryIndexCount; ++n)
        definition.Indexes[static_cast<std::size_t>(n)] = cursor->GetIndexDesc(n);
    definition.Indexes[TextIndex] = cursor->GetIndexDesc(TextIndex);
    definition.LocaleID = cursor->GetLocaleID();
    definition.UserMajorVersion = cursor->GetUserMajorVersion();
    definition.UserMinorVersion = cursor->GetUserMinorVersion();
    definition.IndexPageSize = cursor->GetIndexPageSize();
    definition.BlobBlockSize = cursor->GetBlobBlockSize();
    definition.Description = cursor->GetDescription();
    // Set to -1 instead of being read from the table as the other values are.
    definition.LastAutoIncValue = -1;
    return definition;
}


// A record buffer of a cursor, filled and read by field name.
class TRow {
public:
    // Starts as all zeros, sized for the cursor's table. The row keeps a reference, so the cursor
    // must outlive it.
    explicit TRow(TDataCursor& cursor) : Cursor(cursor), Bytes(static_cast<std::size_t>(cursor.GetRecordSize()), 0) {}

    TRow& Text(const std::string& field, const std::string& text) {
        std::string value = text;
        // SetFieldValue gets a pointer without a length, so the text has to carry its own end.
        value.push_back('\0');
        Cursor.SetFieldValue(No(field), Bytes.data(), reinterpret_cast<const uint8_t*>(value.data()));
        return *this;
    }
    TRow& Int(const std::string& field, int32_t value) {
        Cursor.SetFieldValue(No(field), Bytes.data(), reinterpret_cast<const uint8_t*>(&value));
        return *this;
    }
    TRow& Null(const std::string& field) {
        Cursor.SetFieldValue(No(field), Bytes.data(), nullptr);
        return *this;
    }
    std::string GetText(const std::string& field) const {
        // One zero byte more than the largest value ends the string even if the value fills the
        // buffer.
        std::vector<uint8_t> value(MaxValueBufferSize + 1, 0);
        if (!Cursor.GetFieldValue(No(field), Bytes.data(), value.data())) return "<null>";
        return reinterpret_cast<const char*>(value.data());
    }
    int32_t GetInt(const std::string& field) const {
        int32_t value = 0;
        // A null comes back as INT32_MIN, so use IsNull where that could be a real value.
        if (!Cursor.GetFieldValue(No(field), Bytes.data(), reinterpret_cast<uint8_t*>(&value))) return INT32_MIN;
        return value;
    }
    bool IsNull(const std::string& field) const { return !Cursor.GetFieldValue(No(field), Bytes.data(), nullptr); }
    int32_t RecordID() const { return TDataCursor::GetRecordID(Bytes.data()); }
    uint8_t* Data() { return Bytes.data(); }

    TDataCursor& Cursor;
    std::vector<uint8_t> Bytes;

private:
    int32_t No(const std::string& field) const { return Cursor.GetFieldDescByName(field).FieldNo; }
};

// The records of the cursor's view from its beginning, in its order.
inline std::vector<std::vector<uint8_t>> WalkForward(TDataCursor& cursor) {
    std::vector<std::vector<uint8_t>> records;
    // Moves the cursor and leaves it at the end of the view, so callers that go on reading must
    // position it again. The walk stops at the first nonzero result, whichever code that is.
    cursor.SetToBegin();
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
    while (cursor.GetNextRecord(record.data()) == 0) records.push_back(record);
    return records;
}

inline std::vector<std::vector<uint8_t>> WalkBackward(TDataCursor& cursor) {
    std::vector<std::vector<uint8_t>> records;
    // Starts behind the last record, so the result is the view in reverse order.
    cursor.SetToEnd();
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
    while (cursor.GetPriorRecord(record.data()) == 0) records.push_back(record);
    return records;
}

}  // namespace vesora::testing

// Reading the shipped translation table through the engine cursor.
#include "foundation/translation_file.h"

#include <filesystem>
#include <vector>

#include "engine/components/component_globals.h"
#include "engine/components/session_component.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/field_types.h"
#include "engine/tables/data_cursor.h"

namespace vesora {
namespace {

// Loads the four columns of a translation table file into memory and serves them as a text table.
// InternalOpen goes through the default engine session, opens the file's folder and a read-only
// cursor, copies each record through ReadText and then lets the base class open over the filled
// Rows. Cursor and directory are given back before the opening returns, so moving and filtering
// work in memory. Closing drops the rows, and the next opening reads the file again.
const std::vector<std::string> kColumns = {"sForm", "sControl", "sCampo", "sTraduccion"};

// One use of a directory of the session, given back on every path. The
// table ships beside the program and is only read: no lock file is made in
// the program's folder.
class TDirectoryUse {
public:
    TDirectoryUse(TDataSession& session, const std::string& folder)
        : session_(session), directory_(session.OpenDataDirectory("", folder, false, false, false, true)) {
        directory_->OpenReadOnlyWithoutLockFile();
    }
    ~TDirectoryUse() { session_.CloseDataDirectory(directory_); }
    // Not copyable, since two copies would close the same directory twice.
    TDirectoryUse(const TDirectoryUse&) = delete;
    TDirectoryUse& operator=(const TDirectoryUse&) = delete;
    TDataDirectory& operator*() const { return *directory_; }

private:
    TDataSession& session_;
    TDataDirectory* directory_;
};

// The text of a field of the record: a string field or a memo; nullopt for NULL.
std::optional<std::string> ReadText(TDataCursor& cursor, const TFieldDesc& field, uint8_t* record) {
    // The call without a buffer asks only whether the field is NULL, so an empty text is kept
    // apart from a missing one.
    if (!cursor.GetFieldValue(field.FieldNo, record, nullptr)) return std::nullopt;
    if (field.DataType == TYPE_STRING) {
        // One zeroed byte more than the largest value, so the string built below finds its end.
        std::vector<uint8_t> value(MaxValueBufferSize + 1, 0);
        cursor.GetFieldValue(field.FieldNo, record, value.data());
        return std::string(reinterpret_cast<const char*>(value.data()));
    }
    const int32_t size = cursor.OpenBlob(field.FieldNo, record, BlobRead);
    std::string text(static_cast<std::size_t>(size), '\0');
    try {
        // Stays 0 for an empty memo, which then gives an empty text; otherwise the text is cut to
        // the bytes really read.
        int32_t read = 0;
        if (size > 0)
            cursor.ReadBlob(field.FieldNo, record, false, 0, size, reinterpret_cast<uint8_t*>(text.data()), read);
        text.resize(static_cast<std::size_t>(read));
    } catch (...) {
        // The memo opened above is freed on the failing path as well, before the exception goes
        // on.
        cursor.FreeBlob(field.FieldNo, record);
        throw;
    }
    cursor.FreeBlob(field.FieldNo, record);
    return text;
}

}  // namespace

TTranslationFileTable::TTranslationFileTable(std::string path, TComponent* AOwner)
    : TTextTable(AOwner), path_(std::move(path)) {
    Columns = kColumns;
}

// Closes at this level because in the base destructor the call would no longer reach this class's
// InternalClose.
TTranslationFileTable::~TTranslationFileTable() {
    Destroying();
    Close();
}

void TTranslationFileTable::InternalOpen() {
    TVdbSession* session = vdbtb::GetDefaultSession();
    if (session == nullptr) DatabaseError("Moteur de base de données non démarré : " + path_, this);
    session->Open();
    const std::filesystem::path file(path_);
    // Declared before the cursor and so destroyed after it: the cursor works on this directory.
    TDirectoryUse directory(*session->EngineSession(), file.parent_path().string());

    // Filled apart from Rows, so a failure while reading leaves Rows untouched.
    std::vector<TRow> rows;
    TDataCursor cursor(*directory);
    cursor.SetTableName(file.filename().string());
    cursor.ReadOnly = true;
    cursor.OpenCursor();
    std::vector<const TFieldDesc*> fields;
    // Collects the descriptors in the order of kColumns, which makes the cells of each row line up
    // with Columns whatever the field order in the file.
    for (const std::string& column : kColumns) {
        if (!cursor.FieldExists(column)) DatabaseError("Champ " + column + " absent de " + path_, this);
        const TFieldDesc& field = cursor.GetFieldDescByName(column);
        if (field.DataType != TYPE_STRING && field.DataType != TYPE_BLOB)
            DatabaseError("Le champ " + column + " de " + path_ + " n'est pas un texte", this);
        fields.push_back(&field);
    }
    // One buffer serves all records; ReadText copies each text out before the next record
    // overwrites it.
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()), 0);
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0) {
        TRow& row = rows.emplace_back();
        for (const TFieldDesc* field : fields) row.push_back(ReadText(cursor, *field, record.data()));
    }
    cursor.CloseCursor(false);

    // Rows must be in place before the base opening, which measures the field widths from them.
    Rows = std::move(rows);
    TTextTable::InternalOpen();
}

void TTranslationFileTable::InternalClose() {
    TTextTable::InternalClose();
    Rows.clear();
}

}  // namespace vesora

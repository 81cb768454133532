// The shipped translation table, made with the engine itself.
#include "data/translation_table.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "data/schema.h"
#include "data/table_structure.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/exceptions.h"

namespace vesora {

namespace {

namespace fs = std::filesystem;

// A private folder beside the table, removed with what it holds.
class TScratchFolder {
public:
    // mkdtemp fills in the pattern in place, so Path is taken from it only afterwards; for a table
    // /out/lang.dat the pattern is /out/.lang-XXXXXX. The folder lies in the table's own directory
    // so that the later renames stay on one file system. When creation fails the constructor
    // throws and the destructor does not run.
    explicit TScratchFolder(const fs::path& beside) {
        std::string pattern = (beside.parent_path() / ("." + beside.stem().string() + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw Exception("Impossible de créer un dossier dans " + beside.parent_path().string() + " : " +
                            std::strerror(errno));
        Path = pattern;
    }
    ~TScratchFolder() {
        // With an error_code, remove_all reports a file system error instead of throwing it, which
        // in a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(Path, ignored);
    }
    // A copy would delete the same folder a second time, perhaps while the other still uses it.
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    fs::path Path;
};

// SetFieldValue gets a bare pointer and no length, so the text is copied and given a zero byte
// that marks its end.
void SetText(TDataCursor& cursor, std::vector<uint8_t>& record, const std::string& column,
             const std::string& text) {
    std::string value = text;
    value.push_back('\0');
    cursor.SetFieldValue(cursor.GetFieldDescByName(column).FieldNo, record.data(),
                         reinterpret_cast<const uint8_t*>(value.data()));
}

// A missing text is stored as NULL through a null pointer. A present one is written from offset 0
// into a BLOB opened on this record, with its byte count, so it needs no terminator. The BLOB
// stays open until the caller frees it after AppendRecord.
void SetMemo(TDataCursor& cursor, std::vector<uint8_t>& record, const std::string& column,
             const std::optional<std::string>& text) {
    const int32_t number = cursor.GetFieldDescByName(column).FieldNo;
    if (!text) {
        cursor.SetFieldValue(number, record.data(), nullptr);
        return;
    }
    cursor.OpenBlob(number, record.data(), BlobWrite);
    cursor.WriteBlob(number, record.data(), false, 0, static_cast<int32_t>(text->size()),
                     reinterpret_cast<const uint8_t*>(text->data()));
}

}  // namespace

// Pairs Form, Control and Property with the schema's first three fields by position, so the order
// of those fields must not change. Lengths count bytes, not characters, and a value of exactly
// field.Size bytes still passes.
void CheckTranslationRows(const std::vector<TTranslationRow>& rows) {
    const Schema::TTable& table = Schema::TranslationTable();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string* values[] = {&rows[r].Form, &rows[r].Control, &rows[r].Property};
        for (std::size_t c = 0; c < 3; ++c) {
            const Schema::TField& field = table.Fields[c];
            auto fault = [&](const std::string& what) {
                throw Exception("Textes français, ligne " + std::to_string(r + 1) + ", " + std::string(field.Name) +
                                " : " + what);
            };
            if (values[c]->empty()) fault("valeur obligatoire");
            if (values[c]->size() > field.Size)
                fault("« " + *values[c] + " » dépasse " + std::to_string(field.Size) + " octets");
        }
        // The engine keeps an empty memo as NULL, which means "not translated yet".
        if (rows[r].Text && rows[r].Text->empty())
            throw Exception("Textes français, ligne " + std::to_string(r + 1) +
                            ", sTraduccion : texte vide (\\N marque un texte non traduit)");
    }
}

void WriteTranslationTable(const std::string& path, const std::vector<TTranslationRow>& rows) {
    CheckTranslationRows(rows);
    const fs::path target = fs::absolute(path);
    const Schema::TTable& table = Schema::TranslationTable();
    // Declared outside the engine's block: the folder must outlive the engine and still be there
    // for the renames, and it is removed however the function ends.
    TScratchFolder scratch(target);
    {
        TDataEngine engine;
        engine.StartEngine(DefaultLockFileName);
        TDataSession& session = *engine.CreateSession();
        TDataDirectory& folder = *session.OpenDataDirectory("", scratch.Path.string());
        // The locale is fixed instead of taken from SystemLocaleId, so the table does not depend
        // on the machine that builds it.
        const TStructureSettings settings{.LocaleID = FallbackLocaleId, .Encrypted = false};
        CreateDataTable(folder, table, settings);

        TDataCursor cursor(folder);
        cursor.SetTableName(std::string(table.Name));
        cursor.Exclusive = true;
        cursor.OpenCursor();
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
        for (const TTranslationRow& row : rows) {
            // One buffer serves all rows; without the reset, bytes of the previous row could stay
            // behind a shorter text.
            std::fill(record.begin(), record.end(), uint8_t{0});
            SetText(cursor, record, "sForm", row.Form);
            SetText(cursor, record, "sControl", row.Control);
            SetText(cursor, record, "sCampo", row.Property);
            SetMemo(cursor, record, "sTraduccion", row.Text);
            cursor.AppendRecord(record.data());
            // Must follow AppendRecord and come before the next row, which reuses the buffer the
            // BLOB was opened on.
            cursor.FreeAllBlobs(true, true);
        }
        cursor.FlushBuffers({.Force = true});
        cursor.CloseCursor(false);
    }

    const TEngineSettings defaults;
    const std::string built = std::string(table.Name);
    const std::string stem = (target.parent_path() / target.stem()).string();
    // The engine is gone by now, so its files are closed. The data file moves last: a new one
    // never appears before its BLOB and index files are in place.
    for (const std::string& extension : {defaults.TableBlobExtension, defaults.TableIndexExtension,
                                        defaults.TableDataExtension}) {
        const fs::path from = scratch.Path / (built + extension);
        const std::string to = stem + extension;
        if (std::rename(from.c_str(), to.c_str()) != 0)
            throw Exception("Impossible de placer " + to + " : " + std::strerror(errno));
    }
}

}  // namespace vesora

// A record's spreadsheet in the attachment table: one row with TipoBlob 2,
// the owner's module and record id and an empty name, whose BLOB holds the
// ".xls" bytes. Loading tells a missing row from one we could not read, so
// the editor can open the latter read-only instead of saving over it.
#pragma once

#include <string>

namespace vesora {
class TDataSet;
}

namespace vesora::notes {

class TWorkbookBook;

inline constexpr int kSpreadsheetBlobType = 2;

enum class TStoredBook { Loaded, Missing, Unreadable };

// Loads the record's workbook into the book (warning box on a row that does
// not read); the book is emptied to one sheet unless it loaded.
TStoredBook LoadWorkbookFromRecord(TWorkbookBook& book, TDataSet* blobs, int moduleId, int recordId);

// Appends the row (append) or rewrites the located row with the book's
// bytes. On any error the row is cancelled, the warning shown, and false
// returned so the window stays open.
bool SaveWorkbookToRecord(TWorkbookBook& book, TDataSet& blobs, bool append, int moduleId, int recordId);

}  // namespace vesora::notes

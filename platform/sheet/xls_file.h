// The workbook in the ".xls" format of 1997 and later: BIFF8 records in the
// "Workbook" stream of a compound file. The reader takes files written by
// other people and never trusts a length, an index or a token; anything it
// cannot read raises TXlsError, never a crash. The writer produces files
// that other readers open with the same cells, formulas, styles and sizes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sheet/workbook.h"

namespace vesora::sheet {

class TXlsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a whole workbook from a file's bytes. Formula cells keep the values
// cached in the file; call Recalculate to compute them afresh.
TWorkbook ReadXls(const uint8_t* data, size_t size);
inline TWorkbook ReadXls(const std::vector<uint8_t>& bytes) { return ReadXls(bytes.data(), bytes.size()); }
std::vector<uint8_t> WriteXls(const TWorkbook& book);

// The "Workbook" stream alone, without its container.
TWorkbook ReadXlsStream(std::vector<uint8_t> stream);
std::vector<uint8_t> WriteXlsStream(const TWorkbook& book);

TWorkbook LoadXlsFile(const std::string& path);
// Writes a temporary file beside `path` and renames it over, so a failure
// leaves the former file whole. Throws TXlsError.
void SaveXlsFile(const TWorkbook& book, const std::string& path);

}  // namespace vesora::sheet

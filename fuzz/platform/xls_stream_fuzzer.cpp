// Reads any bytes as a workbook stream: the reader must refuse what is
// malformed with TXlsError and never read outside its buffers; whatever it
// accepts must recalculate, and write a file that reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/sheet/evaluator.h"
#include "platform/sheet/xls_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesora::sheet;
    TWorkbook book;
    try {
        book = ReadXlsStream(std::vector<std::uint8_t>(data, data + size));
    } catch (const TXlsError&) {
        return 0;
    }
    Recalculate(book);
    for (int s = 0; s < book.SheetCount(); ++s)
        book.Sheet(s).ForEach([](int, int, const TCell& cell) {
            if (cell.Formula) (void)FormulaText(*cell.Formula);
        });
    try {
        ReadXlsStream(WriteXlsStream(book));
    } catch (const TXlsError&) {
        std::abort();  // our own output must read
    }
    return 0;
}

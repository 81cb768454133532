// Writing ".xls" files: the globals (fonts, formats, the style records, the
// palette, the sheet list with offsets patched once the sheets are placed,
// the shared strings split over CONTINUE records), then one substream per
// sheet. The "Workbook" stream goes into a compound file through libgsf.
#include <fcntl.h>
#include <gsf/gsf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "platform/sheet/biff.h"
#include "platform/sheet/xls_file.h"

namespace vesora::sheet {

using namespace biff;

namespace {

// The file format's limit for the text of one cell, in UTF-16 units. It also fits the 16-bit count
// that precedes the text.
constexpr size_t kMaxCellText = 32767;

// Writes one record: type, length, data. The substreams are built from calls to this, so the size
// limit is enforced in one place.
void Record(TWriter& out, uint16_t type, const std::vector<uint8_t>& data) {
    // Callers split or refuse longer data: a length field never lies.
    if (data.size() > kMaxRecordData) throw TXlsError("enregistrement trop long");
    out.U16(type);
    out.U16(uint16_t(data.size()));
    out.Put(data);
}

// Opens a substream. `kind` is 0x0005 for the globals and 0x0010 for a sheet, the values ExpectBof
// checks on reading.
void Bof(TWriter& out, uint16_t kind) {
    TWriter d;
    d.U16(kBiff8), d.U16(kind), d.U16(0x0DBB), d.U16(0x07CC), d.U32(0), d.U32(0x06);
    Record(out, kBof, d.Bytes);
}

// The first half of a pair that encodes a character beyond U+FFFF.
bool HighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }

// At most `limit` units of a text, never half a character.
std::u16string Cut(const std::string& s, size_t limit) {
    std::u16string u = ToUtf16(s);
    if (u.size() > limit) {
        u.resize(limit);
        // Example: with a limit of 31, if unit 31 is the first half of a pair, it is dropped and
        // 30 remain. `limit` must be at least 1 for back() to be valid.
        if (HighSurrogate(u.back())) u.pop_back();
    }
    return u;
}

std::u16string CellText(const std::string& s) { return Cut(s, kMaxCellText); }

// Two-byte count, option byte 1 for 16-bit characters, then the units: the layout the reader's
// LongString takes.
void LongString(TWriter& d, const std::u16string& s) {
    d.U16(uint16_t(s.size())), d.U8(1);
    for (char16_t c : s) d.U16(c);
}

// The data of a record that goes on in CONTINUE records once it passes the
// size limit. A text is cut only between characters: its header stays with
// its first character, a continuation starts again with the option byte, and
// the two halves of a character beyond U+FFFF stay in one record.
class TContinuedRecord {
public:
    // `head` is what precedes the first text, such as the two counts of the string table; it may
    // be empty. It has to fit in one record.
    explicit TContinuedRecord(std::vector<uint8_t> head) { parts_.push_back(std::move(head)); }

    void String(const std::u16string& s) {
        // The header takes 3 bytes, so 5 must be free before an ordinary first character, 7 before
        // a pair and 3 for an empty text. The new part gets no option byte here, because the
        // text's own header supplies it.
        if (Room() < 3 + CharBytes(s, 0)) parts_.emplace_back();
        Put16(uint16_t(s.size()));
        parts_.back().push_back(1);
        for (size_t i = 0; i < s.size();) {
            const size_t bytes = CharBytes(s, i);
            // Here the text is already under way, so the new part opens with an option byte, which
            // TContinued::String expects at just this point.
            if (Room() < bytes) {
                parts_.emplace_back();
                parts_.back().push_back(1);
            }
            // Advances i by one or two units, so a pair is always written in one go.
            for (size_t k = 0; k < bytes / 2; ++k) Put16(s[i++]);
        }
    }

    void Write(TWriter& out, uint16_t type) const {
        Record(out, type, parts_[0]);
        for (size_t i = 1; i < parts_.size(); ++i) Record(out, kContinue, parts_[i]);
    }

private:
    // Bytes of the character at i, or 0 past the end. A first half with nothing after it counts as
    // a single unit.
    static size_t CharBytes(const std::u16string& s, size_t i) {
        if (i >= s.size()) return 0;
        return HighSurrogate(s[i]) && i + 1 < s.size() ? 4 : 2;
    }
    // Each append is preceded by a test of this, so no part outgrows the limit and the subtraction
    // does not wrap.
    size_t Room() const { return kMaxRecordData - parts_.back().size(); }
    void Put16(uint16_t v) { parts_.back().push_back(uint8_t(v)), parts_.back().push_back(uint8_t(v >> 8)); }

    std::vector<std::vector<uint8_t>> parts_;
};

// `total` counts the cells that use the table, the other count its distinct entries. Example:
// "oui" in three cells and "non" in one give 4 and 2.
void SharedStrings(TWriter& out, const std::vector<std::u16string>& strings, uint32_t total) {
    TWriter head;
    head.U32(total), head.U32(uint32_t(strings.size()));
    TContinuedRecord sst(head.Bytes);
    for (const auto& s : strings) sst.String(s);
    sst.Write(out, kSst);
}

void Font(TWriter& out, const TFont& f) {
    TWriter d;
    d.U16(f.HeightTwips);
    d.U16(uint16_t((f.Bold ? 0x01 : 0) | (f.Italic ? 0x02 : 0) | (f.StrikeOut ? 0x08 : 0)));
    d.U16(f.Colour);
    // The reader judges bold by this weight, with 700 as its threshold, so the flag bit above
    // would not be enough.
    d.U16(f.Bold ? 700 : 400);
    d.U16(0);
    d.U8(f.Underline ? 1 : 0);
    d.U8(0), d.U8(0), d.U8(0);
    // The length is a single byte, hence at most 255 units.
    std::u16string name = Cut(f.Name, 255);
    d.U8(uint8_t(name.size())), d.U8(1);
    for (char16_t c : name) d.U16(c);
    Record(out, kFont, d.Bytes);
}

// The file has no font number 4, so index 4 is written as 5. The reader's FontIndex takes the step
// back.
uint16_t FileFontIndex(uint16_t font) { return font < 4 ? font : uint16_t(font + 1); }

// Writes the 20 bytes that MakeStyles decodes; the bit positions in the two must change together.
void Xf(TWriter& out, const TCellStyle& s, bool styleRecord) {
    TWriter d;
    d.U16(FileFontIndex(s.Font));
    d.U16(s.Format);
    d.U16(styleRecord ? 0xFFF5 : 0x0001);
    // Example: right-aligned (3), wrapped, bottom (2) gives 3 | 0x08 | 2 << 4 = 0x2B.
    d.U8(uint8_t(uint8_t(s.HAlign) | (s.Wrap ? 0x08 : 0) | (s.VAlign & 7) << 4));
    d.U8(0), d.U8(0);
    d.U8(styleRecord ? 0 : 0xFC);
    d.U32(uint32_t(s.Left.Style & 0xF) | uint32_t(s.Right.Style & 0xF) << 4 | uint32_t(s.Top.Style & 0xF) << 8 |
          uint32_t(s.Bottom.Style & 0xF) << 12 | uint32_t(s.Left.Colour & 0x7F) << 16 |
          uint32_t(s.Right.Colour & 0x7F) << 23);
    d.U32(uint32_t(s.Top.Colour & 0x7F) | uint32_t(s.Bottom.Colour & 0x7F) << 7 |
          uint32_t(s.FillPattern & 0x3F) << 26);
    // The fill colour is in the low 7 bits with a fixed 65 above it: 64 gives 0x20C0, from which
    // the reader's mask takes 64 again.
    d.U16(uint16_t((s.FillColour & 0x7F) | 65 << 7));
    Record(out, kXf, d.Bytes);
}

// Common start of cell records. Stream writes kFirstCellXf style records before the book's own, so
// style 0 is found at number kFirstCellXf.
void CellHeader(TWriter& d, int row, int col, uint16_t style) {
    d.U16(uint16_t(row)), d.U16(uint16_t(col)), d.U16(uint16_t(kFirstCellXf + style));
}

// Writes the formula with its last value, so a reader can show the cell without computing it.
// Sheet calls this only for cells whose Formula is set.
void FormulaCell(TWriter& out, int row, int col, const TCell& cell) {
    TWriter d;
    CellHeader(d, row, col, cell.Style);
    const TValue& v = cell.Value;
    bool text = false;
    switch (v.Kind) {
    case TValueKind::Number: d.F64(v.Number); break;
    case TValueKind::Text:
        text = !v.Text.empty();
        // The closing 0xFFFF marks a value that is not a number. Kind 0 announces a text in the
        // next record, and 3 an empty text, for which no record follows.
        d.U8(text ? 0 : 3), d.U8(0), d.U16(0), d.U16(0), d.U16(0xFFFF);
        break;
    case TValueKind::Boolean: d.U8(1), d.U8(0), d.U8(v.Number != 0), d.U8(0), d.U16(0), d.U16(0xFFFF); break;
    case TValueKind::Error: d.U8(2), d.U8(0), d.U8(uint8_t(v.Number)), d.U8(0), d.U16(0), d.U16(0xFFFF); break;
    // An absent result is written like an empty text, and our reader gives it back as one.
    case TValueKind::Empty: d.U8(3), d.U8(0), d.U16(0), d.U16(0), d.U16(0xFFFF); break;
    }
    const TFormula& f = *cell.Formula;
    d.U16(f.Raw.empty() ? 0x0002 : 0x0000);  // ours: recalculate on load
    d.U32(0);
    // Raw already starts with its own length field, so none is added; tokens of our own need one.
    if (!f.Raw.empty()) {
        d.Put(f.Raw);
    } else {
        std::vector<uint8_t> tokens = EncodeTokens(f.Tokens);
        d.U16(uint16_t(std::min<size_t>(tokens.size(), 0xFFFF)));
        d.Put(tokens);
    }
    // Readers take a formula's record whole: it has no continuation. The
    // editor refuses such formulas; one that came from another file does
    // not fit back.
    if (d.Bytes.size() > kMaxRecordData)
        throw TXlsError("la formule de la cellule " + CellName(row, col) + " est trop longue pour un classeur .xls");
    Record(out, kFormula, d.Bytes);
    // Must follow the formula at once: the reader looks for the text only in the next record.
    if (text) {
        TContinuedRecord s(std::vector<uint8_t>{});
        s.String(CellText(v.Text));
        s.Write(out, kString);
    }
}

// Holds what one Stream call gathers. The book is referenced, not copied, and must outlive this
// object; the string counts add up, so one instance serves for one stream.
class TWriterState {
public:
    explicit TWriterState(const TWorkbook& book) : book_(book) {}

    std::vector<uint8_t> Stream() {
        // Shared strings first: the sheets refer to them by number.
        for (const auto& sheet : book_.Sheets)
            sheet->ForEach([&](int, int, const TCell& c) {
                // Texts computed by formulas stay out of the table, since FormulaCell writes them
                // beside the formula.
                if (c.Formula || c.Value.Kind != TValueKind::Text) return;
                ++totalStrings_;
                // The key is the full text, the stored entry its cut form. Sheet looks up the full
                // text, so two long texts that differ only past the limit get separate entries.
                auto [it, added] = stringIndex_.emplace(c.Value.Text, uint32_t(strings_.size()));
                if (added) strings_.push_back(CellText(c.Value.Text));
            });

        TWriter out;
        Bof(out, 0x0005);
        Record(out, kCodePage, {0xB0, 0x04});
        Window1(out);
        Record(out, kDateMode, {uint8_t(book_.Date1904 ? 1 : 0), 0});
        for (const TFont& f : book_.Fonts) Font(out, f);
        for (const auto& [index, code] : book_.Formats) {
            TWriter d;
            d.U16(index);
            LongString(d, ToUtf16(code));
            Record(out, kFormat, d.Bytes);
        }
        // These fill the numbers below kFirstCellXf; the book's styles must come straight after,
        // in order, for CellHeader's arithmetic to hold.
        for (int i = 0; i < kFirstCellXf; ++i) Xf(out, TCellStyle{}, true);
        for (const TCellStyle& s : book_.Styles) Xf(out, s, false);
        Record(out, kStyle, {0x00, 0x80, 0x00, 0xFF});
        TWriter palette;
        palette.U16(kPaletteSize);
        for (uint32_t rgb : book_.Palette) palette.U8(uint8_t(rgb >> 16)), palette.U8(uint8_t(rgb >> 8)), palette.U8(uint8_t(rgb)), palette.U8(0);
        Record(out, kPalette, palette.Bytes);
        std::vector<size_t> patches;
        for (const auto& sheet : book_.Sheets) {
            TWriter d;
            // Position of the offset field: the record's header takes 4 bytes and the field comes
            // first in the data. A record starting at 1000 is patched at 1004.
            patches.push_back(out.Bytes.size() + 4);
            d.U32(0), d.U16(0);
            // Counted in UTF-16 units; 31 also fits the one-byte length below.
            std::u16string name = Cut(sheet->Name, kMaxSheetName);
            d.U8(uint8_t(name.size())), d.U8(1);
            for (char16_t c : name) d.U16(c);
            Record(out, kBoundSheet, d.Bytes);
        }
        SharedStrings(out, strings_, totalStrings_);
        Record(out, kEof, {});
        for (size_t i = 0; i < book_.Sheets.size(); ++i) {
            // Taken just before Sheet writes its opening record, so the offset falls on that
            // record's header, as FindRecordAt demands. patches follows the order of Sheets, so
            // the same index serves both.
            uint32_t at = uint32_t(out.Bytes.size());
            std::memcpy(out.Bytes.data() + patches[i], &at, 4);  // little-endian host
            Sheet(out, *book_.Sheets[i], i == 0);
        }
        return std::move(out.Bytes);
    }

private:
    void Window1(TWriter& out) {
        TWriter d;
        d.U16(0), d.U16(0), d.U16(0x4000), d.U16(0x2000), d.U16(0x0038), d.U16(0), d.U16(0), d.U16(1), d.U16(600);
        Record(out, kWindow1, d.Bytes);
    }

    void Sheet(TWriter& out, const TSheet& sheet, bool first) {
        Bof(out, 0x0010);
        Record(out, kDefColWidth, {uint8_t(book_.DefaultColumnWidth), uint8_t(book_.DefaultColumnWidth >> 8)});
        {
            TWriter d;
            d.U16(0), d.U16(book_.DefaultRowHeight);
            Record(out, kDefaultRowHeight, d.Bytes);
        }
        // One record per column, in rising order; columns with neither a width nor a hidden mark
        // are left out.
        for (int col = 0; col < kMaxColumns; ++col) {
            auto w = sheet.ColumnWidths.find(col);
            if (w == sheet.ColumnWidths.end() && !sheet.HiddenColumns[col]) continue;
            TWriter d;
            d.U16(uint16_t(col)), d.U16(uint16_t(col));
            // A column that is hidden but has no width still needs one. The default is in
            // characters and the field in 1/256 of one: 8 becomes 2048.
            d.U16(w != sheet.ColumnWidths.end() ? w->second : uint16_t(book_.DefaultColumnWidth * 256));
            d.U16(kFirstCellXf), d.U16(sheet.HiddenColumns[col] ? 1 : 0), d.U16(0);
            Record(out, kColInfo, d.Bytes);
        }
        TRange used = sheet.UsedRange();
        {
            TWriter d;
            // The end row and column are exclusive: rows 1 to 9 give 1 and 10. For an empty sheet,
            // {0,0,-1,-1} gives zeros throughout.
            d.U32(uint32_t(std::max(0, used.Top))), d.U32(uint32_t(used.Bottom + 1));
            d.U16(uint16_t(std::max(0, used.Left))), d.U16(uint16_t(used.Right + 1)), d.U16(0);
            Record(out, kDimensions, d.Bytes);
        }
        std::map<int, int> rows;  // rows with a height or hidden
        for (auto& [r, h] : sheet.RowHeights) rows[r] = h;
        // emplace leaves a height already entered alone, so a hidden row keeps its own; the
        // default is used only where there is none.
        for (auto& [r, hidden] : sheet.HiddenRows)
            if (hidden) rows.emplace(r, book_.DefaultRowHeight);
        for (auto& [r, height] : rows) {
            TWriter d;
            d.U16(uint16_t(r)), d.U16(0), d.U16(uint16_t(sheet.ColumnCount(r)));
            d.U16(uint16_t(height)), d.U16(0), d.U16(0);
            // 0x40 is set only for heights the sheet really holds, so the default lent to a hidden
            // row does not come back as a custom height.
            uint16_t options = 0x0100 | (sheet.RowHeights.count(r) ? 0x40 : 0) | (sheet.RowHidden(r) ? 0x20 : 0);
            d.U16(options), d.U16(kFirstCellXf);
            Record(out, kRow, d.Bytes);
        }
        // ForEach goes row by row and left to right, skipping cells with no value, formula or
        // style. One with only a style ends up as kBlank.
        sheet.ForEach([&](int r, int c, const TCell& cell) {
            if (cell.Formula) return FormulaCell(out, r, c, cell);
            TWriter d;
            CellHeader(d, r, c, cell.Style);
            switch (cell.Value.Kind) {
            case TValueKind::Number: d.F64(cell.Value.Number); return Record(out, kNumber, d.Bytes);
            case TValueKind::Text: d.U32(stringIndex_.at(cell.Value.Text)); return Record(out, kLabelSst, d.Bytes);
            // Booleans and errors share a record type; the second byte, 0 or 1, tells them apart.
            case TValueKind::Boolean: d.U8(cell.Value.Number != 0), d.U8(0); return Record(out, kBoolErr, d.Bytes);
            case TValueKind::Error: d.U8(uint8_t(cell.Value.Number)), d.U8(1); return Record(out, kBoolErr, d.Bytes);
            case TValueKind::Empty: return Record(out, kBlank, d.Bytes);
            }
        });
        {
            TWriter d;
            d.U16(uint16_t(0x00B6 | (first ? 0x0600 : 0))), d.U16(0), d.U16(0), d.U32(64), d.U16(0), d.U16(0), d.U32(0);
            Record(out, kWindow2, d.Bytes);
        }
        // 1,027 ranges of 8 bytes and the count make 8,218 bytes; one more would pass the 8,224
        // that BIFF8 allows. 3,000 merges go out as 1,027, 1,027 and 946.
        for (size_t i = 0; i < sheet.Merges.size(); i += 1027) {
            size_t n = std::min<size_t>(1027, sheet.Merges.size() - i);
            TWriter d;
            d.U16(uint16_t(n));
            for (size_t k = i; k < i + n; ++k) {
                const TRange& m = sheet.Merges[k];
                d.U16(uint16_t(m.Top)), d.U16(uint16_t(m.Bottom)), d.U16(uint16_t(m.Left)), d.U16(uint16_t(m.Right));
            }
            Record(out, kMergedCells, d.Bytes);
        }
        Record(out, kEof, {});
    }

    const TWorkbook& book_;
    std::vector<std::u16string> strings_;
    // From a cell's full UTF-8 text to its place in strings_.
    std::unordered_map<std::string, uint32_t> stringIndex_;
    uint32_t totalStrings_ = 0;
};

// Deleter for the libgsf objects, which are GObjects: it gives up one reference, and the void
// pointer lets it serve the several types below.
struct TUnref {
    void operator()(void* p) const { if (p) g_object_unref(p); }
};

}  // namespace

std::vector<uint8_t> WriteXlsStream(const TWorkbook& book) { return TWriterState(book).Stream(); }

// Wraps the stream in a compound file built in memory.
std::vector<uint8_t> WriteXls(const TWorkbook& book) {
    std::vector<uint8_t> stream = WriteXlsStream(book);
    gsf_init();
    std::unique_ptr<GsfOutput, TUnref> memory(gsf_output_memory_new());
    std::unique_ptr<GsfOutfile, TUnref> container(gsf_outfile_msole_new(memory.get()));
    std::unique_ptr<GsfOutput, TUnref> child(gsf_outfile_new_child(GSF_OUTFILE(container.get()), "Workbook", FALSE));
    // The order counts: the child must be written and closed before the container, whose closing
    // completes the compound file in `memory`. Each step runs only if the one before succeeded.
    if (!child || !gsf_output_write(child.get(), stream.size(), stream.data()) || !gsf_output_close(child.get()) ||
        !gsf_output_close(GSF_OUTPUT(container.get())))
        throw TXlsError("écriture du classeur impossible");
    // These bytes belong to `memory`, so they are copied before it is released.
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
    return std::vector<uint8_t>(bytes, bytes + gsf_output_size(memory.get()));
}

TWorkbook LoadXlsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TXlsError("fichier introuvable");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadXls(bytes);
}

void SaveXlsFile(const TWorkbook& book, const std::string& path) {
    // Done before any file is created, so a book that cannot be written leaves nothing on disk.
    std::vector<uint8_t> bytes = WriteXls(book);
    // In the same directory, because rename replaces a file in one step only within a file system.
    // mkstemp puts the real name in place of the X's, in this very string.
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) throw TXlsError(std::string("écriture impossible: ") + std::strerror(errno));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is tried again, and one that took only part of the data
        // goes on from `done`.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    int err = errno;
    // The data is forced to disk before the rename, lest a power cut leave the final name on an
    // incomplete file.
    bool ok = done == bytes.size() && ::fsync(fd) == 0;
    // The new file keeps the mode of the one it replaces (mkstemp gives 0600).
    struct stat former {};
    if (::stat(path.c_str(), &former) == 0) {
        ::fchmod(fd, former.st_mode & 07777);
    } else {
        // The mask can be read only by setting it, so it is put back at once. With 022 a new file
        // gets 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    ::close(fd);
    // The rename is not tried unless the content is complete; until it succeeds, `path` is
    // untouched.
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        // Saved before unlink can overwrite errno.
        if (ok) err = errno;
        ::unlink(temp.c_str());
        throw TXlsError(std::string("écriture impossible: ") + std::strerror(err));
    }
}

}  // namespace vesora::sheet

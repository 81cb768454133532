// Reading ".xls" files. The compound-file container is opened through
// libgsf; the "Workbook" stream is then walked record by record: first the
// globals (fonts, formats, styles, palette, sheet list, shared strings), then
// each worksheet's records at the offset the sheet list gives. Every length
// is checked against its record and every index against its table before it
// is used. Sheets that are not worksheets (charts, macros) and shared or
// array formulas are not kept; the book says so in `Incomplete`.
#include <gsf/gsf.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <map>
#include <memory>

#include "platform/sheet/biff.h"
#include "platform/sheet/xls_file.h"

namespace vesora::sheet {

using namespace biff;

namespace {

// 512 MiB, or 536,870,912 bytes. WorkbookStream compares the length the container declares with
// this before allocating a buffer of that length.
constexpr size_t kMaxStreamSize = size_t(512) << 20;

// A view of one record: Data points into the stream vector just past the four-byte header, so it
// holds only while that vector is neither changed nor freed.
struct TRecord {
    uint16_t Type;
    size_t Offset;  // of the header in the stream
    const uint8_t* Data;
    size_t Size;
};

// Splits the stream into records; a length running past the end is damage.
// A record longer than the format's limit is taken as its length says, as
// other readers do: earlier versions of the program wrote long formulas so.
std::vector<TRecord> SplitRecords(const std::vector<uint8_t>& s) {
    // Records come out in rising order of Offset, which the binary search in FindRecordAt depends
    // on.
    std::vector<TRecord> out;
    size_t pos = 0;
    // One to three bytes left at the end cannot hold a header and are ignored. Zero padding passes
    // as records of type 0 and length 0, four bytes at a time.
    while (pos + 4 <= s.size()) {
        uint16_t type = uint16_t(s[pos] | s[pos + 1] << 8);
        size_t len = size_t(s[pos + 2] | s[pos + 3] << 8);
        if (pos + 4 + len > s.size()) throw TXlsError("longueur d'enregistrement invalide");
        out.push_back({type, pos, s.data() + pos + 4, len});
        pos += 4 + len;
    }
    return out;
}

// A record followed by its CONTINUE records: characters that cross into a
// continuation start again with an option byte saying whether they are wide.
class TContinued {
public:
    // Keeps a pointer, not a copy: the record data must outlive this object. Segments have to be
    // added in file order.
    void Add(const uint8_t* p, size_t n) { segments_.push_back({p, n}); }

    // Moves past finished segments, empty ones included, before reading. It takes no account of
    // option bytes; String handles those itself.
    uint8_t U8() {
        while (seg_ < segments_.size() && pos_ == segments_[seg_].second) ++seg_, pos_ = 0;
        if (seg_ >= segments_.size()) throw TXlsError("texte tronqué");
        return segments_[seg_].first[pos_++];
    }
    // Built from single bytes so that a value with its low byte at the end of one segment and its
    // high byte at the start of the next is still read whole. The low byte has its own statement
    // because the operands of | are evaluated in no fixed order.
    uint16_t U16() { uint16_t lo = U8(); return uint16_t(lo | U8() << 8); }
    uint32_t U32() { uint32_t lo = U16(); return lo | uint32_t(U16()) << 16; }
    void Skip(size_t n) {
        while (n > 0) {
            while (seg_ < segments_.size() && pos_ == segments_[seg_].second) ++seg_, pos_ = 0;
            if (seg_ >= segments_.size()) throw TXlsError("texte tronqué");
            size_t k = std::min(n, segments_[seg_].second - pos_);
            pos_ += k, n -= k;
        }
    }
    // Lets String notice a boundary between two characters before U8 silently steps over it.
    bool AtSegmentEnd() const { return seg_ < segments_.size() && pos_ == segments_[seg_].second; }

    // An XLUnicodeRichExtendedString.
    std::string String() {
        uint16_t count = U16();
        uint8_t flags = U8();
        bool wide = flags & 0x01;
        // Both optional counts sit between the flags and the characters, runs first, while the
        // data they measure comes after the characters. They must be read here even though that
        // data is only skipped.
        uint16_t runs = flags & 0x08 ? U16() : 0;
        uint32_t ext = flags & 0x04 ? U32() : 0;
        std::u16string s;
        s.reserve(count);
        for (uint16_t i = 0; i < count; ++i) {
            // Example: a narrow text of 5 characters with 3 in the first record. At i = 3 the
            // segment is used up, the next one's first byte is taken as the new option byte, and
            // if that is 1 the last 2 characters are read as 16-bit units. Without this step the
            // option byte would become a character.
            if (AtSegmentEnd() && seg_ + 1 < segments_.size()) {
                ++seg_, pos_ = 0;
                wide = U8() & 0x01;
            }
            s += wide ? char16_t(U16()) : char16_t(U8());
        }
        // Four bytes per formatting run, then the extended data. Neither is kept, but the next
        // shared string starts right after them.
        Skip(size_t(runs) * 4);
        Skip(ext);
        return biff::ToUtf8(s);
    }

private:
    std::vector<std::pair<const uint8_t*, size_t>> segments_;
    // The next byte to read. pos_ may rest at the end of a segment until the following read moves
    // on.
    size_t seg_ = 0, pos_ = 0;
};

// Opens the bytes as a compound file and copies out its "Workbook" stream. libgsf reads straight
// from `data`, which therefore has to stay in place until this returns; the result is an
// independent copy.
std::vector<uint8_t> WorkbookStream(const uint8_t* data, size_t size) {
    gsf_init();
    struct TUnref { void operator()(void* p) const { if (p) g_object_unref(p); } };
    std::unique_ptr<GsfInput, TUnref> input(gsf_input_memory_new(data, gsf_off_t(size), FALSE));
    if (!input) throw TXlsError("fichier vide");
    GError* error = nullptr;
    std::unique_ptr<GsfInfile, TUnref> container(gsf_infile_msole_new(input.get(), &error));
    if (error) g_error_free(error);
    if (!container) throw TXlsError("ce n'est pas un classeur");
    std::unique_ptr<GsfInput, TUnref> stream(gsf_infile_child_by_name(container.get(), "Workbook"));
    if (!stream) throw TXlsError("format de classeur non pris en charge");
    gsf_off_t length = gsf_input_size(stream.get());
    // Tested before the vector below is sized from it, the negative case first because the cast
    // would turn it into a huge number.
    if (length < 0 || size_t(length) > kMaxStreamSize) throw TXlsError("classeur trop grand");
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    // An empty stream skips the read and returns no bytes; TReader then finds no opening record
    // and raises TXlsError.
    if (length > 0 && !gsf_input_read(stream.get(), size_t(length), bytes.data()))
        throw TXlsError("lecture impossible");
    return bytes;
}

// The value of an RK number: a 30-bit integer or the high bits of a double,
// optionally divided by 100.
double RkValue(uint32_t rk) {
    double v;
    if (rk & 0x02) {
        // The shift of the signed value keeps the sign: 0xFFFFFFFE gives -1.
        v = double(int32_t(rk) >> 2);
    } else {
        // The two flag bits are masked off and the rest becomes the top half of the double, the
        // low 32 bits being zero: 0x3FF00000 gives 1.0.
        uint64_t bits = uint64_t(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, 8);
    }
    // Applies to both forms. Example: 0x134B has both flags set; 0x134B >> 2 is 1234, and the
    // division gives 12.34.
    return rk & 0x01 ? v / 100 : v;
}

// What the globals yield for later steps. Xfs stay as raw bytes until MakeStyles, since decoding
// one needs the complete font and format tables; Strings is indexed by the cells' kLabelSst
// records.
struct TGlobals {
    std::vector<std::vector<uint8_t>> Xfs;
    std::vector<std::pair<std::string, uint32_t>> Sheets;  // name, offset of BOF (worksheets only)
    std::vector<std::string> Strings;
};

// Turns one stream into one workbook. The constructor splits the stream into records, ReadGlobals
// fills the tables, MakeStyles converts the style records, and ReadSheet then fills each listed
// sheet, looking up styles and strings by number. Steps share the members below and pass record
// indexes to one another, so their order in Read matters.
class TReader {
public:
    explicit TReader(std::vector<uint8_t> stream) : stream_(std::move(stream)) {
        records_ = SplitRecords(stream_);
    }

    TWorkbook Read() {
        // A new TWorkbook already holds a sheet and default entries; they go, so that the file's
        // own numbering starts at 0. The palette stays as the default for files that carry none.
        book_.Fonts.clear();
        book_.Styles.clear();
        book_.Sheets.clear();
        size_t i = ExpectBof(0, 0x0005);
        i = ReadGlobals(i);
        // Has to come between the globals and the sheets: cells are given their style through
        // xfMap_, which this fills.
        MakeStyles();
        for (auto& [name, offset] : globals_.Sheets) {
            size_t at = FindRecordAt(offset);
            book_.Sheets.push_back(std::make_unique<TSheet>(name));
            ReadSheet(ExpectBof(at, 0x0010), *book_.Sheets.back());
        }
        if (book_.Sheets.empty()) throw TXlsError("aucune feuille de calcul");
        // Moves the book out, so a reader serves for one call.
        return std::move(book_);
    }

private:
    // Checks that record i opens a substream of the given kind, 0x0005 for the globals and 0x0010
    // for a worksheet, and returns the index of the record after it.
    size_t ExpectBof(size_t i, uint16_t kind) {
        if (i >= records_.size() || records_[i].Type != kBof) throw TXlsError("début de flux absent");
        TCursor c(records_[i].Data, records_[i].Size);
        if (c.U16() != kBiff8 || c.U16() != kind) throw TXlsError("version de classeur non prise en charge");
        return i + 1;
    }

    size_t FindRecordAt(uint32_t offset) {
        // Two sheets at one place would read the same records twice.
        if (!sheetOffsets_.insert(offset).second) throw TXlsError("position de feuille invalide");
        // The offset must be exactly where a record's header begins. lower_bound finds the first
        // record at or after it; one that lies further on means the offset points inside a record.
        auto it = std::lower_bound(records_.begin(), records_.end(), offset,
                                   [](const TRecord& r, uint32_t o) { return r.Offset < o; });
        if (it == records_.end() || it->Offset != offset) throw TXlsError("position de feuille invalide");
        return size_t(it - records_.begin());
    }

    // Texts with a one-byte count (font and sheet names); LongString has a two-byte count. Both
    // read the option byte after the count, and its low bit tells whether characters take two
    // bytes.
    static std::string ShortString(TCursor& c) {
        uint8_t n = c.U8();
        bool wide = c.U8() & 1;
        return ReadChars(c, n, wide);
    }
    static std::string LongString(TCursor& c) {
        uint16_t n = c.U16();
        bool wide = c.U8() & 1;
        return ReadChars(c, n, wide);
    }

    // Collects the tables up to the end record and returns the index after it. Record types not
    // named here are skipped, so unknown ones do no harm to the walk.
    size_t ReadGlobals(size_t i) {
        for (; i < records_.size(); ++i) {
            const TRecord& r = records_[i];
            TCursor c(r.Data, r.Size);
            switch (r.Type) {
            case kEof: return i + 1;
            case kDateMode: book_.Date1904 = c.U16() != 0; break;
            case kFont: {
                TFont f;
                f.HeightTwips = c.U16();
                uint16_t bits = c.U16();
                f.Italic = bits & 0x02, f.StrikeOut = bits & 0x08;
                f.Colour = c.U16();
                // Bold comes from the weight, not from the flag bits: 700 is bold, 400 is not.
                f.Bold = c.U16() >= 700;
                c.Skip(2);
                // Any kind of underline, double included, becomes the single flag TFont has.
                f.Underline = c.U8() != 0;
                c.Skip(3);
                f.Name = ShortString(c);
                book_.Fonts.push_back(f);
                break;
            }
            case kFormat: {
                uint16_t index = c.U16();
                // A second record with the same index replaces the first.
                book_.Formats[index] = LongString(c);
                break;
            }
            case kXf:
                // The copy below takes 20 bytes straight from the record, without the cursor, so
                // the size is checked first. Longer records lose their tail.
                c.Need(20);
                globals_.Xfs.emplace_back(r.Data, r.Data + 20);
                break;
            case kPalette: {
                uint16_t n = c.U16();
                // Palette has 56 entries, and a larger count would write past them. A smaller one
                // leaves the remaining entries at their defaults.
                if (n > kPaletteSize) throw TXlsError("palette invalide");
                for (uint16_t k = 0; k < n; ++k) {
                    uint32_t red = c.U8(), green = c.U8(), blue = c.U8();
                    c.Skip(1);
                    book_.Palette[k] = red << 16 | green << 8 | blue;
                }
                break;
            }
            case kBoundSheet: {
                uint32_t offset = c.U32();
                uint16_t kind = c.U16();
                std::string name = ShortString(c);
                // The high byte is the sheet's type, 0 for a worksheet. Others are not listed, so
                // Read never looks up their offset.
                if ((kind >> 8) == 0) globals_.Sheets.emplace_back(name, offset);
                else book_.Incomplete = true;
                break;
            }
            case kSst: {
                TContinued sst;
                sst.Add(r.Data, r.Size);
                // Gathers the continuations and moves i onto the last of them, so the outer loop
                // goes on after the whole table.
                while (i + 1 < records_.size() && records_[i + 1].Type == kContinue)
                    ++i, sst.Add(records_[i].Data, records_[i].Size);
                // The count of uses across the book, of no interest here; the count of distinct
                // strings follows.
                sst.U32();
                uint32_t unique = sst.U32();
                // Each string takes at least three bytes: a count beyond that is damage.
                if (unique > stream_.size() / 3) throw TXlsError("table de textes invalide");
                globals_.Strings.reserve(unique);
                for (uint32_t k = 0; k < unique; ++k) globals_.Strings.push_back(sst.String());
                break;
            }
            default: break;
            }
        }
        throw TXlsError("fin de flux absente");
    }

    // Example: file index 5 is the fifth font, at 4 in Fonts; 3 stays 3.
    uint16_t FontIndex(uint16_t fileIndex) const {
        // The file numbers fonts without a 4.
        uint16_t index = fileIndex < 4 ? fileIndex : fileIndex == 4 ? 0 : uint16_t(fileIndex - 1);
        // A number beyond the table falls back to the default font instead of failing the load,
        // which keeps the promise that stored indexes exist.
        return index < book_.Fonts.size() ? index : 0;
    }

    void MakeStyles() {
        // Index 0 must exist, since the default style and the fallback above both refer to it.
        if (book_.Fonts.empty()) book_.Fonts.push_back(TFont{});
        // Placed first so that style 0 is the default whatever the file's first record says.
        book_.Styles.push_back(TCellStyle{});
        for (const auto& xf : globals_.Xfs) {
            TCursor c(xf.data(), xf.size());
            TCellStyle s;
            s.Font = FontIndex(c.U16());
            s.Format = c.U16();
            // Numbers below 164 are built in and need no code of the book's own. From 164 on, one
            // without a code becomes "General".
            if (s.Format >= 164 && !book_.Formats.count(s.Format)) s.Format = 0;
            c.Skip(2);
            uint8_t align = c.U8();
            // The three bits can hold 4 to 7, which THAlign has no name for; those are shown as
            // general.
            s.HAlign = (align & 7) <= 3 ? THAlign(align & 7) : THAlign::General;
            s.Wrap = align & 0x08;
            s.VAlign = (align >> 4) & 7;
            c.Skip(3);
            uint32_t lines = c.U32(), colours = c.U32();
            uint16_t fill = c.U16();
            // Each edge takes 4 bits of style and 7 of colour. Example: lines = 0x00080001 gives
            // the left edge style 1 (thin) and colour 8, and the others style 0.
            s.Left = {uint8_t(lines & 0xF), uint16_t(lines >> 16 & 0x7F)};
            s.Right = {uint8_t(lines >> 4 & 0xF), uint16_t(lines >> 23 & 0x7F)};
            s.Top = {uint8_t(lines >> 8 & 0xF), uint16_t(colours & 0x7F)};
            s.Bottom = {uint8_t(lines >> 12 & 0xF), uint16_t(colours >> 7 & 0x7F)};
            s.FillPattern = uint16_t(colours >> 26);
            s.FillColour = fill & 0x7F;
            // Equal records share one style, so file numbers and style indexes differ; xfMap_ gets
            // one entry per record to translate between them.
            xfMap_.push_back(book_.StyleIndex(s));
        }
    }

    uint16_t Style(uint16_t xf) const { return xf < xfMap_.size() ? xfMap_[xf] : 0; }

    static void CheckCell(uint16_t row, uint16_t col) {
        (void)row;  // 16 bits cannot exceed the last row
        if (col >= kMaxColumns) throw TXlsError("colonne hors de la feuille");
    }

    // Creates or finds the cell and sets its style; the caller fills in the value. A later record
    // for the same place overwrites the earlier one.
    TCell& Cell(TSheet& sheet, uint16_t row, uint16_t col, uint16_t xf) {
        CheckCell(row, col);
        TCell& cell = sheet.At(row, col);
        cell.Style = Style(xf);
        return cell;
    }

    // Reads from the record after the sheet's opening one to its end record. Running out of
    // records first is an error, so a truncated sheet is not taken as complete.
    void ReadSheet(size_t i, TSheet& sheet) {
        for (; i < records_.size(); ++i) {
            const TRecord& r = records_[i];
            TCursor c(r.Data, r.Size);
            switch (r.Type) {
            case kEof: return;
            case kBof: throw TXlsError("flux imbriqué");
            case kNumber: {
                uint16_t row = c.U16(), col = c.U16(), xf = c.U16();
                Cell(sheet, row, col, xf).Value = TValue::Of(c.F64());
                break;
            }
            case kRk: {
                uint16_t row = c.U16(), col = c.U16(), xf = c.U16();
                Cell(sheet, row, col, xf).Value = TValue::Of(RkValue(c.U32()));
                break;
            }
            case kMulRk: case kMulBlank: {
                size_t each = r.Type == kMulRk ? 6 : 2;
                // Row and first column take 4 bytes, the last column 2 at the end, and each cell 6
                // (style and RK number) or 2 (style alone). This also keeps the tail cursor inside
                // the record.
                if (r.Size < 6 || (r.Size - 6) % each != 0) throw TXlsError("enregistrement multiple invalide");
                uint16_t row = c.U16(), first = c.U16();
                size_t n = (r.Size - 6) / each;
                TCursor tail(r.Data + r.Size - 2, 2);
                // The stated last column must agree with the size. Example: 24 bytes of kMulRk
                // make (24 - 6) / 6 = 3 cells; from column 2 the last must be 4.
                if (tail.U16() != first + n - 1) throw TXlsError("enregistrement multiple invalide");
                for (size_t k = 0; k < n; ++k) {
                    uint16_t xf = c.U16();
                    TCell& cell = Cell(sheet, row, uint16_t(first + k), xf);
                    if (each == 6) cell.Value = TValue::Of(RkValue(c.U32()));
                }
                break;
            }
            case kBlank: {
                uint16_t row = c.U16(), col = c.U16(), xf = c.U16();
                // Only the style is stored; the cell has no value but must exist to keep its
                // borders or fill.
                Cell(sheet, row, col, xf);
                break;
            }
            case kLabelSst: {
                uint16_t row = c.U16(), col = c.U16(), xf = c.U16();
                uint32_t index = c.U32();
                if (index >= globals_.Strings.size()) throw TXlsError("texte partagé inexistant");
                Cell(sheet, row, col, xf).Value = TValue::Of(globals_.Strings[index]);
                break;
            }
            case kLabel: {
                uint16_t row = c.U16(), col = c.U16(), xf = c.U16();
                Cell(sheet, row, col, xf).Value = TValue::Of(LongString(c));
                break;
            }
            case kBoolErr: {
                uint16_t row = c.U16(), col = c.U16(), xf = c.U16();
                uint8_t v = c.U8(), isError = c.U8();
                Cell(sheet, row, col, xf).Value = isError ? TValue::Error(TErrorCode(v)) : TValue::Bool(v != 0);
                break;
            }
            // Returns the last record it used, its text and continuations included; the loop's ++i
            // then moves on.
            case kFormula: i = ReadFormula(i, sheet); break;
            case kColInfo: {
                uint16_t first = c.U16(), last = c.U16(), width = c.U16();
                c.Skip(2);
                uint16_t options = c.U16();
                if (first > last || first >= kMaxColumns) throw TXlsError("colonnes invalides");
                // A last column past the sheet is cut to 255, since HiddenColumns has just 256
                // entries. A first column past it is refused above.
                for (int col = first; col <= std::min<int>(last, kMaxColumns - 1); ++col) {
                    sheet.ColumnWidths[col] = width;
                    sheet.HiddenColumns[col] = options & 0x01;
                }
                break;
            }
            case kRow: {
                uint16_t row = c.U16();
                c.Skip(4);
                uint16_t height = c.U16() & 0x7FFF;
                c.Skip(4);
                uint16_t options = c.U16();
                // Without this flag the height is merely what the row happened to have, and the
                // sheet's default goes on applying.
                if (options & 0x40) sheet.RowHeights[row] = height;
                if (options & 0x20) sheet.SetRowHidden(row, true);
                break;
            }
            case kMergedCells: {
                uint16_t n = c.U16();
                for (uint16_t k = 0; k < n; ++k) {
                    TRange m;
                    // The file's order is top, bottom, left, right, unlike the order of TRange's
                    // fields. The comma operator keeps the reads in sequence.
                    m.Top = c.U16(), m.Bottom = c.U16(), m.Left = c.U16(), m.Right = c.U16();
                    if (m.Bottom < m.Top || m.Right < m.Left || m.Right >= kMaxColumns)
                        throw TXlsError("fusion invalide");
                    sheet.Merges.push_back(m);
                }
                break;
            }
            default: break;
            }
        }
        throw TXlsError("fin de feuille absente");
    }

    // Reads a formula cell: 6 bytes of position and style, 8 of cached value, 6 skipped, then the
    // token length and tokens. The pieces are joined in `whole`, which the cursors and `value`
    // point into.
    size_t ReadFormula(size_t i, TSheet& sheet) {
        // Another writer may continue a long formula in CONTINUE records.
        std::vector<uint8_t> whole(records_[i].Data, records_[i].Data + records_[i].Size);
        while (i + 1 < records_.size() && records_[i + 1].Type == kContinue) {
            ++i;
            whole.insert(whole.end(), records_[i].Data, records_[i].Data + records_[i].Size);
        }
        TCursor c(whole.data(), whole.size());
        uint16_t row = c.U16(), col = c.U16(), xf = c.U16();
        c.Need(8);
        const uint8_t* value = c.Here();
        c.Skip(8);
        c.Skip(6);  // options and the calculation chain
        auto formula = std::make_shared<TFormula>();
        // A second cursor, so that c stays on the length field for the copy into Raw.
        TCursor raw(c.Here(), c.Left());
        uint16_t length = raw.U16();
        raw.Need(length);
        if (DecodeTokens(raw.Here(), length, formula->Tokens) != TDecoded::Evaluable) {
            // Kept as found from the length field on, including whatever follows the tokens.
            // FormulaCell writes Raw back without adding a length, so the two must agree on where
            // it begins.
            formula->Raw.assign(c.Here(), c.Here() + c.Left());
            // A shared or array formula lives in other records we do not keep.
            if (length > 0 && (raw.Here()[0] == 0x01 || raw.Here()[0] == 0x02)) {
                formula->Raw.clear();
                formula->Tokens.clear();
                book_.Incomplete = true;
            }
        }
        TCell& cell = Cell(sheet, row, col, xf);
        // After a shared or array formula both are empty: the cell becomes a constant with its
        // cached value.
        if (!formula->Raw.empty() || !formula->Tokens.empty()) cell.Formula = formula;
        // With both top bytes 0xFF the eight bytes would be a NaN as a double, so the pattern is
        // free to mark the other kinds; byte 0 tells which, byte 2 holds a boolean or error code.
        if (value[6] == 0xFF && value[7] == 0xFF) {
            switch (value[0]) {
            case 0:
                // The text itself is in the record right after the formula. If that is absent the
                // value is an empty text, not an error.
                if (i + 1 < records_.size() && records_[i + 1].Type == kString) {
                    ++i;
                    TContinued s;
                    s.Add(records_[i].Data, records_[i].Size);
                    while (i + 1 < records_.size() && records_[i + 1].Type == kContinue)
                        ++i, s.Add(records_[i].Data, records_[i].Size);
                    cell.Value = TValue::Of(s.String());
                } else {
                    cell.Value = TValue::Of(std::string());
                }
                break;
            case 1: cell.Value = TValue::Bool(value[2] != 0); break;
            case 2: cell.Value = TValue::Error(TErrorCode(value[2])); break;
            default: cell.Value = TValue::Of(std::string()); break;
            }
        } else {
            double d;
            std::memcpy(&d, value, 8);
            // A cell never takes in an infinity or NaN from a cached result; it shows the numeric
            // error instead.
            cell.Value = std::isfinite(d) ? TValue::Of(d) : TValue::Error(TErrorCode::Num);
        }
        return i;
    }

    // Owns the bytes that records_ points into, so it must not change after the constructor.
    std::vector<uint8_t> stream_;
    std::vector<TRecord> records_;
    TGlobals globals_;
    // File style record number to index in Styles.
    std::vector<uint16_t> xfMap_;
    std::set<uint32_t> sheetOffsets_;
    TWorkbook book_;
};

}  // namespace

TWorkbook ReadXls(const uint8_t* data, size_t size) {
    return ReadXlsStream(WorkbookStream(data, size));
}

TWorkbook ReadXlsStream(std::vector<uint8_t> stream) {
    try {
        // TSheet::At reports a bad position with std::out_of_range, turned here into the one error
        // type callers expect. TXlsError is not derived from it and passes through unchanged.
        return TReader(std::move(stream)).Read();
    } catch (const std::out_of_range&) {
        throw TXlsError("cellule hors de la feuille");
    }
}

}  // namespace vesora::sheet

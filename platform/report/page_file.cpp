// Writing and reading page files.
#include "platform/report/page_file.h"

#include "platform/report/export_filters.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vesora::report {

namespace {

// Without a terminating zero the array is exactly four bytes, so sizeof kMagic serves as the
// length to need, compare and skip in DecodePageFile.
constexpr char kMagic[4] = {'V', 'Q', 'R', 'P'};

// What a sound page file never exceeds.
constexpr TUnit kMaxCoordinate = 1'000'000;  // 10 metres
constexpr std::int32_t kMaxFontSize = 10'000;  // 1,000 points
constexpr std::uint32_t kMaxFontName = 255;
constexpr std::uint32_t kMaxTitle = 65'535;

// The fewest bytes an item and a page take, so that a count can be checked
// against the bytes left before anything is allocated for it.
constexpr std::size_t kMinItemBytes = 1 + 5 * 4 + 8;
// Width, height and item count, four bytes each: a page without items takes 12 bytes.
constexpr std::size_t kMinPageBytes = 3 * 4;
// An empty line still costs its four-byte length.
constexpr std::size_t kMinLineBytes = 4;

// Collects the whole file in one string. Numbers are split by shifting, lowest byte first, so the
// bytes do not depend on the host's own order: U16(0x0102) appends 02, then 01.
class TWriter {
public:
    void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void U16(std::uint16_t v) {
        for (int i = 0; i < 2; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // The cast keeps the bit pattern, so -1 is written as FF FF FF FF and TReader::I32 turns it
    // back into -1.
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    // The length counts bytes, not characters: "é" in UTF-8 is written as length 2 and two bytes.
    void Text(const std::string& s) {
        U32(static_cast<std::uint32_t>(s.size()));
        out_ += s;
    }
    // Moves the buffer out, so this has to be the last call on a writer.
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

// Walks once through the bytes with at_ as its position. Reads and skips go through Need before
// at_ advances, so at_ stays within the input and the subtraction in Left cannot wrap. The input
// is held by reference and must outlive the reader.
class TReader {
public:
    explicit TReader(const std::string& in) : in_(in) {}

    std::size_t Left() const { return in_.size() - at_; }
    // Comparing with the bytes left, instead of adding n to at_, keeps a huge n from overflowing
    // the sum.
    void Need(std::size_t n) const {
        if (n > Left()) Fail("cut short");
    }
    std::uint8_t U8() {
        Need(1);
        return static_cast<std::uint8_t>(in_[at_++]);
    }
    std::uint16_t U16() {
        Need(2);
        std::uint16_t v = 0;
        // The byte is made unsigned before it is widened; where char is signed, 0x80 would
        // otherwise spread its sign bit over the higher bits.
        for (int i = 0; i < 2; ++i) v |= std::uint16_t(static_cast<std::uint8_t>(in_[at_++]) << (8 * i));
        return v;
    }
    std::uint32_t U32() {
        Need(4);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<std::uint8_t>(in_[at_++])) << (8 * i);
        return v;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    std::int32_t Ranged(std::int32_t low, std::int32_t high, const char* what) {
        const std::int32_t v = I32();
        if (v < low || v > high) Fail(what);
        return v;
    }
    // Both checks come before substr, so a false length is refused before memory is taken for it.
    // With a maximum of UINT32_MAX only the bytes left limit the text.
    std::string Text(std::uint32_t maximum, const char* what) {
        const std::uint32_t n = U32();
        if (n > maximum) Fail(what);
        Need(n);
        std::string s = in_.substr(at_, n);
        at_ += n;
        return s;
    }
    // A count of things that take at least minBytes each.
    std::uint32_t Count(std::size_t minBytes, const char* what) {
        const std::uint32_t n = U32();
        // Dividing avoids the overflow that n * minBytes could cause. With 40 bytes left and 12
        // per page, 40 / 12 = 3, so a count of 3 passes and 4 is refused. The test for zero guards
        // the division.
        if (minBytes > 0 && n > Left() / minBytes) Fail(what);
        return n;
    }
    bool AtEnd() const { return at_ == in_.size(); }
    void Skip(std::size_t n) {
        Need(n);
        at_ += n;
    }

    // Static, so that Color, ReadItem and DecodePageFile can refuse a value without going through
    // a reader object.
    [[noreturn]] static void Fail(const char* what) {
        throw EPageFileError(std::string("damaged page file: ") + what);
    }

private:
    const std::string& in_;
    std::size_t at_ = 0;
};

// The order of the fields is the file format: ReadItem must read them in the same order, and a
// change to either needs the other and a new version number. Members that do not count for the
// kind are not written, so after loading they hold their defaults; a Line comes back with the
// default Font.
void WriteItem(TWriter& w, const TPageItem& item) {
    w.U8(static_cast<std::uint8_t>(item.Kind));
    w.I32(item.BandId);
    w.I32(item.Box.Left);
    w.I32(item.Box.Top);
    w.I32(item.Box.Width);
    w.I32(item.Box.Height);
    switch (item.Kind) {
        case TItemKind::Text:
            w.Text(item.Font.Name);
            w.I32(item.Font.Size);
            w.U8(item.Font.Style);
            w.U32(item.Font.Color);
            w.U8(static_cast<std::uint8_t>(item.Align));
            w.I32(item.LineHeight);
            w.U32(static_cast<std::uint32_t>(item.Lines.size()));
            for (const auto& line : item.Lines) w.Text(line);
            break;
        case TItemKind::Line:
            w.I32(item.PenWidth);
            w.U32(item.PenColor);
            break;
        case TItemKind::Rect:
            w.I32(item.PenWidth);
            w.U32(item.PenColor);
            w.U32(item.BrushColor);
            w.U8(item.Filled ? 1 : 0);
            break;
        case TItemKind::Picture:
            w.Text(item.Data);
            break;
    }
}

// Colours are 0xRRGGBB, so a value with anything in its top byte is refused.
std::uint32_t Color(TReader& r) {
    const std::uint32_t c = r.U32();
    if (c > 0xFFFFFF) TReader::Fail("colour");
    return c;
}

// The kind comes first because both the allowed box sizes and the body depend on it. It is checked
// before the cast, so the switch below always meets one of its four cases.
TPageItem ReadItem(TReader& r) {
    TPageItem item;
    const std::uint8_t kind = r.U8();
    if (kind < 1 || kind > 4) TReader::Fail("item kind");
    item.Kind = static_cast<TItemKind>(kind);
    item.BandId = r.Ranged(0, INT32_MAX, "band");
    item.Box.Left = r.Ranged(-kMaxCoordinate, kMaxCoordinate, "position");
    item.Box.Top = r.Ranged(-kMaxCoordinate, kMaxCoordinate, "position");
    // A line may run up or left, so its box may have a negative size.
    const std::int32_t lowSize = item.Kind == TItemKind::Line ? -kMaxCoordinate : 0;
    item.Box.Width = r.Ranged(lowSize, kMaxCoordinate, "size");
    item.Box.Height = r.Ranged(lowSize, kMaxCoordinate, "size");
    switch (item.Kind) {
        case TItemKind::Text: {
            item.Font.Name = r.Text(kMaxFontName, "font name");
            item.Font.Size = r.Ranged(1, kMaxFontSize, "font size");
            item.Font.Style = r.U8();
            // 0x0F is the four style flags together, 1 + 2 + 4 + 8; a higher bit belongs to no
            // style.
            if (item.Font.Style > 0x0F) TReader::Fail("font style");
            item.Font.Color = Color(r);
            const std::uint8_t align = r.U8();
            if (align > 2) TReader::Fail("alignment");
            item.Align = static_cast<TTextAlign>(align);
            item.LineHeight = r.Ranged(0, kMaxCoordinate, "line height");
            const std::uint32_t lines = r.Count(kMinLineBytes, "line count");
            item.Lines.reserve(lines);
            for (std::uint32_t i = 0; i < lines; ++i) item.Lines.push_back(r.Text(UINT32_MAX, "text"));
            break;
        }
        case TItemKind::Line:
            item.PenWidth = r.Ranged(0, kMaxCoordinate, "pen width");
            item.PenColor = Color(r);
            break;
        case TItemKind::Rect: {
            item.PenWidth = r.Ranged(0, kMaxCoordinate, "pen width");
            item.PenColor = Color(r);
            item.BrushColor = Color(r);
            const std::uint8_t filled = r.U8();
            if (filled > 1) TReader::Fail("fill flag");
            item.Filled = filled == 1;
            break;
        }
        case TItemKind::Picture:
            item.Data = r.Text(UINT32_MAX, "picture");
            break;
    }
    return item;
}

// Binary mode keeps line-end translation away from the bytes. An empty file gives an empty string,
// which DecodePageFile then refuses as cut short.
std::string ReadWholeFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EPageFileError("Impossible d'ouvrir le fichier \"" + fileName + "\" : " + std::strerror(errno));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw EPageFileError("Impossible de lire le fichier \"" + fileName + "\"");
    return bytes.str();
}

}  // namespace

std::string EncodePageFile(const std::string& title, const std::vector<TReportPage>& pages) {
    TWriter w;
    for (char c : kMagic) w.U8(static_cast<std::uint8_t>(c));
    w.U16(kPageFileVersion);
    w.Text(title);
    w.U32(static_cast<std::uint32_t>(pages.size()));
    for (const auto& page : pages) {
        w.I32(page.Width);
        w.I32(page.Height);
        w.U32(static_cast<std::uint32_t>(page.Items.size()));
        for (const auto& item : page.Items) WriteItem(w, item);
    }
    return w.Take();
}

// Everything is read into locals, and title and pages are assigned only after the last check, so a
// throw at any point leaves the caller's values untouched.
void DecodePageFile(const std::string& bytes, std::string& title, std::vector<TReportPage>& pages) {
    TReader r(bytes);
    // memcmp reads the bytes directly, past the reader's own checks, so four of them must be known
    // to exist first.
    r.Need(sizeof kMagic);
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) TReader::Fail("not a page file");
    r.Skip(sizeof kMagic);
    if (r.U16() != kPageFileVersion) TReader::Fail("unknown version");
    std::string readTitle = r.Text(kMaxTitle, "title");
    const std::uint32_t pageCount = r.Count(kMinPageBytes, "page count");
    std::vector<TReportPage> readPages;
    readPages.reserve(pageCount);
    for (std::uint32_t p = 0; p < pageCount; ++p) {
        TReportPage page;
        page.Width = r.Ranged(1, kMaxCoordinate, "page width");
        page.Height = r.Ranged(1, kMaxCoordinate, "page height");
        const std::uint32_t items = r.Count(kMinItemBytes, "item count");
        page.Items.reserve(items);
        for (std::uint32_t i = 0; i < items; ++i) page.Items.push_back(ReadItem(r));
        readPages.push_back(std::move(page));
    }
    // Leftover bytes mean that the counts and the content disagree, so the file is refused even
    // though its pages could be read.
    if (!r.AtEnd()) TReader::Fail("bytes after the last page");
    title = std::move(readTitle);
    pages = std::move(readPages);
}

// EPageFileError derives from std::runtime_error; rethrowing with the same message lets callers
// catch one type for both saving and loading.
void SavePageFile(const TQRPrinter& store, const std::string& fileName) {
    try {
        WriteFileReplacing(fileName, EncodePageFile(store.Title(), store.Pages()));
    } catch (const std::runtime_error& e) {
        throw EPageFileError(e.what());
    }
}

// The store is touched only by Assign, after reading and decoding have succeeded.
void LoadPageFile(TQRPrinter& store, const std::string& fileName) {
    std::string title;
    std::vector<TReportPage> pages;
    DecodePageFile(ReadWholeFile(fileName), title, pages);
    store.Assign(std::move(title), std::move(pages));
}

}  // namespace vesora::report

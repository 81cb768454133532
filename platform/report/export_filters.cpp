// The text, CSV and HTML exports of a page store.
#include "platform/report/export_filters.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

namespace vesora::report {

namespace {

constexpr const char* kLineEnd = "\r\n";

std::string Joined(const std::vector<std::string>& parts, const std::string& between) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += between;
        out += parts[i];
    }
    return out;
}

// Quotes a value only when it holds the separator, a quote or a line break, and doubles the quotes
// inside: say "hi" becomes "say ""hi""".
std::string CsvField(const std::string& value, char separator) {
    if (value.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// Each input character is replaced in a single pass, so the ampersands of the entities written
// here are not escaped again.
std::string EscapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// Gathers the text items of the pages by band id, puts each band in reading order, then joins the
// pieces of items that ran over a page. The result nests bands, items and lines, and the three
// Render methods build on it. A band without text items has no entry.
std::vector<TBandTexts> CollectBandTexts(const TQRPrinter& store) {
    struct TPlaced {
        int Page;
        TUnit Top, Left;
        const TPageItem* Item;
    };
    // Bands in the order they were printed; an id seen again continues its band.
    std::vector<std::vector<TPlaced>> bands;
    std::map<std::int32_t, std::size_t> indexOfBand;
    for (int p = 1; p <= store.PageCount(); ++p) {
        for (const auto& item : store.Page(p).Items) {
            if (item.Kind != TItemKind::Text) continue;
            // bands.size() is the index the new band is about to get, so the map and the vector
            // stay in step. The output follows first appearance, not the numeric order of the ids.
            auto [at, added] = indexOfBand.try_emplace(item.BandId, bands.size());
            if (added) bands.emplace_back();
            bands[at->second].push_back({p, item.Box.Top, item.Box.Left, &item});
        }
    }
    std::vector<TBandTexts> out;
    out.reserve(bands.size());
    for (auto& band : bands) {
        // The page comes first because positions are compared within a page. Items at the same
        // place keep their printing order, as the sort is stable.
        std::stable_sort(band.begin(), band.end(), [](const TPlaced& a, const TPlaced& b) {
            return std::tie(a.Page, a.Top, a.Left) < std::tie(b.Page, b.Top, b.Left);
        });
        TBandTexts texts;
        // A band carried over to the next page carries only the rest of its
        // stretching items: a portion in the same column as an item of an
        // earlier page adds its lines to that item.
        std::map<std::pair<TUnit, TUnit>, std::pair<int, std::size_t>> columns;
        for (const auto& placed : band) {
            const auto column = std::make_pair(placed.Left, placed.Item->Box.Width);
            const auto found = columns.find(column);
            // An item with lines A and B on page 1 and a piece C in the same column on page 2
            // become one item A, B, C. Two items in one column of the same page stay apart, since
            // the page must be a later one.
            if (found != columns.end() && found->second.first < placed.Page) {
                auto& lines = texts[found->second.second];
                lines.insert(lines.end(), placed.Item->Lines.begin(), placed.Item->Lines.end());
                // Moving the page forward lets page 3 continue the same item, while a second item
                // in this column on the current page starts a new entry.
                found->second.first = placed.Page;
                continue;
            }
            columns[column] = {placed.Page, texts.size()};
            texts.push_back(placed.Item->Lines);
        }
        out.push_back(std::move(texts));
    }
    return out;
}

void TQRExportFilter::Export(const TQRPrinter& store, const std::string& fileName) const {
    // Render finishes before the file is touched, so an exception while rendering leaves an
    // existing file as it was.
    WriteFileReplacing(fileName, Render(store));
}

std::string TQRTextFilter::Render(const TQRPrinter& store) const {
    std::string out;
    for (const auto& band : CollectBandTexts(store)) {
        std::vector<std::string> items;
        // An item of several lines brings its own line ends, so one band may fill more than one
        // line of the output.
        for (const auto& lines : band) items.push_back(Joined(lines, kLineEnd));
        out += Joined(items, " ") + kLineEnd;
    }
    return out;
}

std::string TQRCSVFilter::Render(const TQRPrinter& store) const {
    std::string out;
    for (const auto& band : CollectBandTexts(store)) {
        std::vector<std::string> fields;
        // The lines of an item are joined by a line feed, which makes CsvField quote the field and
        // keeps the band a single CSV record.
        for (const auto& lines : band) fields.push_back(CsvField(Joined(lines, "\n"), separator_));
        out += Joined(fields, std::string(1, separator_)) + kLineEnd;
    }
    return out;
}

std::string TQRHTMLFilter::Render(const TQRPrinter& store) const {
    std::string out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                      EscapeHtml(store.Title()) + "</title>\n</head>\n<body>\n<table>\n";
    for (const auto& band : CollectBandTexts(store)) {
        out += "<tr>";
        for (const auto& lines : band) {
            std::vector<std::string> escaped;
            // Escaping comes before joining; the other way round the <br> tags would be escaped
            // too.
            for (const auto& line : lines) escaped.push_back(EscapeHtml(line));
            out += "<td>" + Joined(escaped, "<br>") + "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</table>\n</body>\n</html>\n";
}

// Writes to a temporary file beside the target and renames it over the target, so a failed write
// leaves the old contents in place. Both failures remove the temporary file and throw.
void WriteFileReplacing(const std::string& fileName, const std::string& bytes) {
    const std::string temporary = fileName + ".tmp~";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing brings out errors of buffered data before the test below, which also catches a
        // file that could not be opened. The enclosing block closes the stream before the rename.
        out.flush();
        if (!out) {
            out.close();
            ::unlink(temporary.c_str());
            throw std::runtime_error("Impossible d'écrire le fichier \"" + fileName + "\"");
        }
    }
    if (std::rename(temporary.c_str(), fileName.c_str()) != 0) {
        // Saved first because unlink may overwrite errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        throw std::runtime_error("Impossible d'écrire le fichier \"" + fileName + "\" : " + std::strerror(error));
    }
}

}  // namespace vesora::report

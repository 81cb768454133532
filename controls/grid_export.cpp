/*
 * Writes the rows of a grid to a file as separated text, HTML, XML or an Excel workbook.
 * ExportRows picks the writer by kind; each writer takes the columns for its headings or element
 * names and then pulls the rows one by one until there are no more. The three text formats stream
 * into a temporary file that takes the target's name only after everything was written, so a
 * failed export leaves an existing file as it was. The workbook is built in memory and saved in
 * one go.
 */
#include "controls/grid_export.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/report/export_filters.h"
#include "platform/sheet/xls_file.h"

namespace vesora::MenucxGrid {

namespace {

// Every field is quoted and inner quotes are doubled, so a"b becomes "a""b". Semicolons and line
// breaks inside a text can therefore stay as they are.
std::string QuotedText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// An HTML cell keeps its text as is, escaped. An XML text also loses the
// control characters XML cannot carry, and a CR becomes a reference so that
// a reader does not fold it into the line feed.
std::string EscapeMarkup(const std::string& text, bool xml) {
    if (!xml) return report::EscapeHtml(text);
    std::string kept;
    kept.reserve(text.size());
    for (char ch : text) {
        // Through unsigned char the bytes of UTF-8 letters count as 0x80 and above; as a signed
        // char they would be negative and be dropped as control characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') kept += ch;
    }
    std::string out;
    out.reserve(kept.size());
    // The references are put in after the escaping; done before, their "&" would be escaped too.
    for (char ch : report::EscapeHtml(kept)) {
        if (ch == '\r')
            out += "&#13;";
        else
            out += ch;
    }
    return out;
}

// Holds the output until Commit gives it the target's name. If Commit is not reached or fails, the
// destructor deletes the temporary file.
class TTempFile {
public:
    explicit TTempFile(const std::string& fileName) : target_(fileName) {
        static std::atomic<unsigned> counter{0};
        temp_ = target_;
        // The process number and the counter keep exports running at the same time apart. The file
        // lies beside the target, so the rename stays within one directory.
        temp_ += ".~" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        out_.open(temp_, std::ios::binary | std::ios::trunc);
        if (!out_) throw std::runtime_error("Impossible de créer le fichier " + fileName);
    }
    ~TTempFile() {
        if (!committed_) {
            out_.close();
            // With an error code the removal does not throw, which a destructor must not do.
            std::error_code ec;
            std::filesystem::remove(temp_, ec);
        }
    }
    std::ofstream& Out() { return out_; }
    void Commit() {
        // Flushing first brings a failed write, such as on a full disk, into the stream's state
        // before it is read.
        out_.flush();
        const bool ok = bool(out_);
        out_.close();
        if (!ok) throw std::runtime_error("Impossible d'écrire le fichier " + target_.string());
        std::error_code ec;
        // On Linux and other POSIX systems this replaces an existing target in one step.
        std::filesystem::rename(temp_, target_, ec);
        if (ec) throw std::runtime_error("Impossible d'écrire le fichier " + target_.string() + ": " + ec.message());
        committed_ = true;
    }

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::ofstream out_;
    bool committed_ = false;
};

void WriteText(std::ostream& out, const std::vector<TExportColumn>& columns, TExportRows& rows) {
    // Serves both the headings and the records: text takes the string out of a column or returns
    // the cell itself.
    auto line = [&](const auto& cells, auto text) {
        for (std::size_t i = 0; i < cells.size(); ++i) out << (i ? ";" : "") << QuotedText(text(cells[i]));
        out << "\r\n";
    };
    line(columns, [](const TExportColumn& c) { return c.Caption; });
    std::vector<std::string> cells;
    while (rows.Next(cells)) line(cells, [](const std::string& s) { return s; });
}

void WriteHtml(std::ostream& out, const std::vector<TExportColumn>& columns, TExportRows& rows) {
    out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
           "<style>td, th { white-space: pre-wrap; border: 1px solid #c0c0c0; }</style>\n"
           "</head>\n<body>\n<table>\n<tr>";
    for (const TExportColumn& c : columns) out << "<th>" << EscapeMarkup(c.Caption, false) << "</th>";
    out << "</tr>\n";
    std::vector<std::string> cells;
    while (rows.Next(cells)) {
        out << "<tr>";
        for (const std::string& s : cells) out << "<td>" << EscapeMarkup(s, false) << "</td>";
        out << "</tr>\n";
    }
    out << "</table>\n</body>\n</html>\n";
}

void WriteXml(std::ostream& out, const std::vector<TExportColumn>& columns, TExportRows& rows) {
    std::vector<std::string> names;
    // The names are worked out once, then matched to the cells of each record by position.
    for (const TExportColumn& c : columns) names.push_back(XmlElementName(c.FieldName));
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records>\n";
    std::vector<std::string> cells;
    while (rows.Next(cells)) {
        out << "<record>";
        for (std::size_t i = 0; i < cells.size() && i < names.size(); ++i)
            out << '<' << names[i] << '>' << EscapeMarkup(cells[i], true) << "</" << names[i] << '>';
        out << "</record>\n";
    }
    out << "</records>\n";
}

// The workbook holds every cell, so the rows are read once into it.
void WriteXls(const std::vector<TExportColumn>& columns, TExportRows& rows, const std::string& fileName) {
    sheet::TWorkbook book;
    sheet::TSheet& sheet = book.Sheet(0);
    // Checked before any cell is filled, so too many columns end the export with nothing written.
    if (int(columns.size()) > sheet::kMaxColumns)
        throw std::runtime_error("Le classeur ne peut contenir plus de 256 colonnes");
    for (std::size_t c = 0; c < columns.size(); ++c)
        sheet.At(0, int(c)).Value = sheet::TValue::Of(columns[c].Caption);
    std::vector<std::string> cells;
    // Row 0 holds the captions, so records start at row 1 and one row fewer than the sheet's limit
    // is left for them.
    for (int row = 1; rows.Next(cells); ++row) {
        if (row >= sheet::kMaxRows)
            throw std::runtime_error("Le classeur ne peut contenir plus de 65535 enregistrements");
        for (std::size_t c = 0; c < cells.size() && c < columns.size(); ++c)
            if (!cells[c].empty()) sheet.At(row, int(c)).Value = sheet::TValue::Of(cells[c]);
    }
    sheet::SaveXlsFile(book, fileName);
}

}  // namespace

// Gives the save dialog's filter, as label and patterns parted by "|", and the extension to go
// with it. An unknown number gives all files and no extension.
TExportFileType ExportFileType(int kind) {
    switch (kind) {
        case 0: return {"Fichiers de texte (*.txt)|*.txt", ".txt"};
        case 1: return {"Fichiers HTML (*.htm;*.html)|*.htm;*.html", ".html"};
        case 2: return {"Fichiers XML (*.xml)|*.xml", ".xml"};
        case 3: return {"Fichiers Excel (*.xls)|*.xls", ".xls"};
        default: return {"Tous les fichiers (*)|*", ""};
    }
}

// Makes a field name usable as an XML element name: "2nd name" becomes "_2nd_name" and an empty
// name "_". Bytes from 0x80 up are kept, so UTF-8 letters stay whole.
std::string XmlElementName(const std::string& fieldName) {
    std::string name;
    for (char ch : fieldName) {
        const auto c = static_cast<unsigned char>(ch);
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.' || c >= 0x80;
        name += ok ? ch : '_';
    }
    if (name.empty() || (name[0] >= '0' && name[0] <= '9') || name[0] == '-' || name[0] == '.') name = "_" + name;
    return name;
}

void ExportRows(TExportKind kind, const std::vector<TExportColumn>& columns, TExportRows& rows,
                const std::string& fileName) {
    // The workbook is saved by file name, not through a stream, so it does not pass through
    // TTempFile. Only the sheet library's errors are reworded; the limit errors of WriteXls pass
    // unchanged.
    if (kind == TExportKind::Excel) {
        try {
            WriteXls(columns, rows, fileName);
        } catch (const sheet::TXlsError& e) {
            throw std::runtime_error(std::string("Impossible d'écrire le fichier ") + fileName + ": " + e.what());
        }
        return;
    }
    // Refused before the temporary file is made, so an unknown kind leaves nothing on disk, and
    // the default case below can only mean XML.
    if (kind != TExportKind::Text && kind != TExportKind::Html && kind != TExportKind::Xml)
        throw std::invalid_argument("Format d'exportation non disponible");
    TTempFile file(fileName);
    switch (kind) {
        case TExportKind::Text: WriteText(file.Out(), columns, rows); break;
        case TExportKind::Html: WriteHtml(file.Out(), columns, rows); break;
        default: WriteXml(file.Out(), columns, rows); break;
    }
    // Reached only when the writer returned normally; an exception from it or from the rows skips
    // this, and the temporary file is removed.
    file.Commit();
}

}  // namespace vesora::MenucxGrid

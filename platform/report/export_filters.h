// Exports of a page store: plain text, comma-separated values and HTML. Each
// export reads the texts of the pages band by band in reading order: the
// items of one printed band (across pages when it continued) sorted by page,
// then top, then left. A text item of several lines keeps them as lines.
//
//   text  one line per band, its items joined by a blank
//   CSV   one record per band, one field per item; a field that holds the
//         separator, a quote or a line break is quoted, quotes doubled
//   HTML  one table row per band, one cell per item, texts escaped, lines
//         joined by <br>
//
// Lines of the text and CSV files end in CR LF. Files are written through
// a temporary name; a failure throws std::runtime_error and leaves any
// previous file as it was.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/report/page_store.h"

namespace vesora::report {

// The texts of one band: each item's lines.
using TBandTexts = std::vector<std::vector<std::string>>;
std::vector<TBandTexts> CollectBandTexts(const TQRPrinter& store);

class TQRExportFilter {
public:
    virtual ~TQRExportFilter() = default;
    // The line of a save dialog's list ("Texte (*.txt)").
    virtual std::string Description() const = 0;
    // With its point (".txt").
    virtual std::string Extension() const = 0;
    virtual std::string Render(const TQRPrinter& store) const = 0;
    void Export(const TQRPrinter& store, const std::string& fileName) const;
};

class TQRTextFilter final : public TQRExportFilter {
public:
    std::string Description() const override { return "Texte (*.txt)"; }
    std::string Extension() const override { return ".txt"; }
    std::string Render(const TQRPrinter& store) const override;
};

class TQRCSVFilter final : public TQRExportFilter {
public:
    explicit TQRCSVFilter(char separator = ',') : separator_(separator) {}
    char Separator() const { return separator_; }
    std::string Description() const override { return "Valeurs séparées par des virgules (*.csv)"; }
    std::string Extension() const override { return ".csv"; }
    std::string Render(const TQRPrinter& store) const override;

private:
    char separator_;
};

class TQRHTMLFilter final : public TQRExportFilter {
public:
    std::string Description() const override { return "Document HTML (*.htm)"; }
    std::string Extension() const override { return ".htm"; }
    std::string Render(const TQRPrinter& store) const override;
};

// The text with "&", "<", ">" and both quotes written as references, fit for
// an HTML or XML text or attribute value. Every HTML and XML writer of the
// program escapes through this one routine.
std::string EscapeHtml(const std::string& text);

// Writes bytes to the file through a temporary name in its folder.
void WriteFileReplacing(const std::string& fileName, const std::string& bytes);

}  // namespace vesora::report

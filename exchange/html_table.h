// The HTML table export: the settings the dialog keeps per module in the
// option record's block (a byte layout that must not change: stored option
// files hold it), and the writer that turns a dataset's records into one
// HTML table between the user's header and footer lines.
//
// Every cell and title is escaped, memo line breaks become <br>, attribute
// values are quoted, and the document declares UTF-8 before the header, so
// that accented names show as typed. The header and footer are the user's
// own HTML and go in as typed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesora {

class TDataSet;
class TField;

namespace Exchange {

inline constexpr std::size_t kHtmlBlockSize = 10285;
inline constexpr int kHtmlFieldPositions = 100;
inline constexpr int kHtmlModules = 51;
inline constexpr std::size_t kHtmlColourLength = 10;

// The 16 colour names, in the order of the dialog's colour lists.
const std::vector<std::string>& HtmlColourNames();

struct THtmlSettings {
    bool Stored = false;
    std::uint8_t TableAlign = 0;  // 0 default, 1 left, 2 right, 3 centre
    std::string TableColour;      // a colour name, RRGGBB or what the user typed; at most 10 bytes
    std::int16_t Border = 1;
    std::int16_t CellPadding = 0;
    std::int16_t CellSpacing = 0;
    std::int16_t WidthPercent = 100;
    std::uint8_t RowAlign = 0;   // as TableAlign
    std::uint8_t RowVAlign = 0;  // 0 default, 1 top, 2 middle, 3 bottom, 4 baseline
    std::string RowColour;
    // One field choice per module 1..51: stored flag, then per list position
    // its check flag and the number of the field shown there.
    struct TFieldChoice {
        bool Stored = false;
        std::vector<bool> Checked = std::vector<bool>(kHtmlFieldPositions);
        std::vector<std::uint8_t> Field = std::vector<std::uint8_t>(kHtmlFieldPositions);
    };
    std::vector<TFieldChoice> Modules = std::vector<TFieldChoice>(kHtmlModules);
};

// The block's bytes (kHtmlBlockSize; shorter is read as zeros) and back.
THtmlSettings DecodeHtmlSettings(const std::string& block);
std::string EncodeHtmlSettings(const THtmlSettings& settings);

// The field order of module m over an export list of fieldCount fields: for
// each list position, the field number and its check. A stored number
// outside the list, or one seen before, is dropped; the fields not placed
// follow in their natural order, unchecked. Not stored: the natural order,
// nothing checked. Positions past 100 keep the natural order, unchecked.
struct THtmlColumnChoice {
    int Field;
    bool Checked;
};
std::vector<THtmlColumnChoice> ArrangeHtmlFields(const THtmlSettings& settings, int module, int fieldCount);

// A column of the table: its title and the field whose text fills it.
struct THtmlColumn {
    std::string Title;
    const TField* Field;
};

// The document for the dataset's records from its current one on, at most
// maxRows of them (0: all). The dataset is walked from where it stands;
// onRow runs after each row is written.
std::string BuildHtmlDocument(TDataSet& dataSet, const std::vector<THtmlColumn>& columns,
                              const THtmlSettings& settings, const std::vector<std::string>& header,
                              const std::vector<std::string>& footer, int maxRows);

// Writes text to path through a temporary name renamed once complete;
// raises std::runtime_error when it cannot.
void WriteFileWhole(const std::string& path, const std::string& text);

}  // namespace Exchange
}  // namespace vesora

// The grid's data exports: text, HTML and XML. An export walks the rows it
// is given one at a time, so a view in grid mode exports every record of its
// dataset without holding them; each cell is the column's display text, the
// same the grid paints (a confidential memo stays masked).
//
//   text  first line the column captions, then one line per record; every
//         value enclosed in double quotes (a quote inside doubled), values
//         separated by ";", line breaks kept inside the quotes; UTF-8,
//         lines ending in CR LF
//   HTML  one table, a header row of captions, one row per record; every
//         text escaped, line breaks kept (the cells wrap them)
//   XML   one element per record, one child per column named by its field
//         name (characters a name cannot hold become "_"); texts escaped,
//         characters XML cannot carry dropped
//   Excel an .xls workbook of one sheet: a row of captions, then one row
//         of texts per record; at most 65,535 records fit
//
// The file is written under a temporary name in its folder and renamed over
// the destination only once complete: a failure throws std::runtime_error
// and leaves any previous file as it was.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vesora::grid {
class TGridTableView;
}

namespace vesora::MenucxGrid {

enum class TExportKind { Text = 0, Html = 1, Xml = 2, Excel = 3 };

struct TExportColumn {
    std::string Caption;
    std::string FieldName;
};

// Gives the rows to export, first to last.
class TExportRows {
public:
    virtual ~TExportRows() = default;
    // The next row's display texts, one per column; false after the last.
    virtual bool Next(std::vector<std::string>& cells) = 0;
};

// The save dialog's filter line and default extension of a kind (anything
// else: every file, no extension).
struct TExportFileType {
    std::string Filter;
    std::string Extension;
};
TExportFileType ExportFileType(int kind);

// Writes the file; throws std::invalid_argument for an unknown kind.
void ExportRows(TExportKind kind, const std::vector<TExportColumn>& columns, TExportRows& rows,
                const std::string& fileName);

// A view's visible columns in their order, and its records: in grid mode
// every record of the dataset, read one at a time from the first (the
// current record comes back afterwards); otherwise the records the view
// holds, in its order, those of collapsed groups included.
std::vector<TExportColumn> ExportColumns(const grid::TGridTableView& view);

// One row of a view as it shows: a record's cell texts (visible columns) or
// a group row's caption, with its depth among the groups.
struct TViewRow {
    bool Group = false;
    int Level = 0;
    std::vector<std::string> Cells;
};
class TViewRowSource {
public:
    virtual ~TViewRowSource() = default;
    // The next row; false after the last.
    virtual bool Next(TViewRow& row) = 0;
};
// The rows of a view in the order described above (grid mode has no groups).
std::unique_ptr<TViewRowSource> OpenViewRows(grid::TGridTableView& view);
void ExportView(grid::TGridTableView& view, TExportKind kind, const std::string& fileName);

// The element name of a field in the XML export.
std::string XmlElementName(const std::string& fieldName);

}  // namespace vesora::MenucxGrid

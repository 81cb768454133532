// The list reports of history entries and of cards: A4 portrait over a
// dataset as it stands (filter and order), a title, column headers, one line
// per row, and in the detailed kind each row's notes under it followed by a
// thin grey rule. The cards' grouped list puts a heading before each group
// with the column titles under it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/report/quick_report.h"

namespace vesora {
class TDataSet;
}

namespace vesora::Historial {

struct TListColumn {
    std::string Title;
    std::string Field;  // its display text prints
    double Left = 0;    // millimetres
    double Width = 0;
    bool Bold = false;  // the sort column's title
};

struct TListReportSetup {
    std::string ReportTitle;  // page header and document name
    std::string Title;        // the title band
    std::vector<TListColumn> Columns;
    std::string NotesField;
    bool Detailed = false;
    // The notes begin at the band's left edge instead of under their column.
    bool NotesFullWidth = false;
    double NotesLeft = 20;
    // A heading per value of this field (its text from GroupCaptionField),
    // the column titles then under each heading instead of on each page.
    std::string GroupField;
    std::string GroupCaptionField;
};

class TListReport {
public:
    TListReport(TDataSet& data, const TListReportSetup& setup);
    report::TQuickRep Report;

private:
    TDataSet& data_;
};

// The history list of one record (moduleName and description given) or of
// every record, over TblHistorial as filtered.
TListReportSetup HistoryReportSetup(bool wholeHistory, const std::string& reportTitle, const std::string& title,
                                    bool detailed, bool notesFullWidth);

}  // namespace vesora::Historial

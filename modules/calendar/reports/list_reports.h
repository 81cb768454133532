// The list reports of the alarms, tasks and diary windows: A4 portrait over
// the window's query as it stands (filter and order), the report's title in
// the page header and, larger, in the title band, column headers on every
// page, one line per row and, in the detailed kind, each row's further lines
// under it followed by a thin grey rule. Their captions are translated from
// the forms' texts when the report is made. Each object serves one run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/report/quick_report.h"

namespace vesora {
class TDataSet;
}

namespace vesora::InformesCalendario {

// What the layouts take from the rest of the program.
struct TListReportServices {
    // An event type's icon as PNG bytes; empty for none.
    std::function<std::string(std::int32_t eventType)> EventIcon;
    // The colour of a task's description (0x00BBGGRR); navy without one.
    std::function<std::uint32_t(TDataSet& tasks)> DeadlineColor;
};

// What every layout shares: the frame bands and the run's choices.
class TCalendarListReport {
public:
    virtual ~TCalendarListReport() = default;
    report::TQuickRep Report;
    bool Detailed = false;
    // The notes begin at the band's left edge instead of under the description.
    bool NotesFullWidth = false;
    // The report's title (page header and document name) and the title band's text.
    void SetTitles(const std::string& reportTitle, const std::string& titleText);

protected:
    TCalendarListReport(TDataSet& data, TListReportServices services);
    // Adds the column header's captions, each underlined; names are the
    // labels' names, by which their French texts are found.
    void AddColumnTitles(std::initializer_list<std::tuple<const char*, double, double, const char*>> columns);
    // Translates the captions from the forms' texts under the layout's class name.
    void Translate(const std::string& className);
    // The event picture of the current row.
    void ShowEventIcon(report::TQRImage& icon);
    report::TQRMemo& AddNotes(report::TQRBand& band, double left);
    // A thin band with a grey rule, printed in the detailed kind only.
    void AddSeparator(report::TQRBand& parent, double height);
    std::string Text(const char* field) const;
    bool IsBlank(const char* field) const;
    int Integer(const char* field) const;
    void PlaceNotes(report::TQRMemo& notes, double left) const;

    TDataSet& data_;
    TListReportServices services_;
    report::TQRBand* columns_ = nullptr;
    report::TQRLabel* title_ = nullptr;
};

class TFormQRepAlarmas : public TCalendarListReport {
public:
    TFormQRepAlarmas(TDataSet& alarms, TListReportServices services);
};

class TFormQRepObjetivos : public TCalendarListReport {
public:
    TFormQRepObjetivos(TDataSet& tasks, TListReportServices services);
    bool Responsibles = false;
};

class TFormQRepDiario : public TCalendarListReport {
public:
    TFormQRepDiario(TDataSet& diary, TListReportServices services);
};

}  // namespace vesora::InformesCalendario

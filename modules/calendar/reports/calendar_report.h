// The calendar report: the calendar's alarms and tasks of a period, each
// list under its heading and column titles, optionally headed by the month
// calendars of the quarter strip; or the twelve month calendars of a year.
// The calendars go onto the page as texts, lines and rectangles drawn from
// their month models, so a PDF carries their month names, days and marks.
//
// The calendar window takes part through TCalendarReportHost: it gives its
// queries, pages and calendars, and RunCalendarReport selects the rows of
// the period and makes the report.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/month_calendar_model.h"
#include "modules/calendar/reports/calendar_report_rules.h"
#include "modules/calendar/reports/list_reports.h"
#include "platform/report/quick_report.h"

namespace vesora {
class TDataSet;
}

namespace vesora::InformesCalendario {

// What the calendar window shows, as its report chooser starts from it.
struct TCalendarReportDefaults {
    TDateTime DayDate = 0;  // the day planner's first day
    int DayCount = 1;       // and its number of days
    TDateTime WeekDate = 0; // the week planner's first day
    bool WholeWeek = false; // the week planner shows seven days
    TDateTime Month = 0;    // first day of the month planner's month
    int Year = 2000;        // the year page's year
    TDateTime DataDate = 0; // the selected date of the data page
    bool DataUpTo = false;  // the data page shows everything up to it
    TDateTime RangeStart = 0;
    TDateTime RangeEnd = 0;
};

// The calendar window as its reports need it.
class TCalendarReportHost {
public:
    virtual ~TCalendarReportHost() = default;
    // The window's caption, named in the titles.
    virtual std::string Caption() const = 0;
    // The captions of its pages (Today, day, week, month, year, data) and
    // the one shown.
    virtual std::vector<std::string> PageCaptions() const = 0;
    virtual int ActivePage() const = 0;
    // Its data selector (TDataSelector) and that selector's text.
    virtual int DataSelector() const = 0;
    virtual std::string DataSelectorText() const = 0;
    virtual TCalendarReportDefaults Defaults() const = 0;
    // The calendar's alarms and tasks queries (QryAvisosCal, QryTareasCal).
    virtual TDataSet& AlarmsQuery() = 0;
    virtual TDataSet& TasksQuery() = 0;
    // The year view's year combo: its index, its text, and setting the index
    // with the year view and its marks recomputed.
    virtual int YearIndex() const = 0;
    virtual std::string YearText() const = 0;
    virtual void SetYearIndex(int index) = 0;
    // Shows the year in the year view, its calendars and marks recomputed.
    virtual void ShowYear(int year) = 0;
    // The month calendars of the quarter strip (the months before, of and
    // after the selected date) and of the year view (January first).
    virtual std::vector<const MonthCalendarModel*> QuarterCalendars() const = 0;
    virtual std::vector<const MonthCalendarModel*> YearCalendars() const = 0;
    // The data page's period text for a date ("Evénements du ..." or,
    // upTo, "Evénements jusqu'au ...").
    virtual std::string DataPeriodText(bool upTo, TDateTime date) const = 0;
    // Prints or previews the Today page's grid under a title.
    virtual void PrintTodayGrid(const std::string& title, bool print) = 0;
};

// Month calendars drawn side by side, three to a row, filling the box of
// the printable (its height; the band's width).
class TQRMonthCalendars : public report::TQRPrintable {
public:
    std::vector<MonthCalendarModel> Months;
    // Frame the days that carry events.
    bool MarkEvents = false;
    std::vector<report::TPageItem> Print(const report::TBandContext& context) override;
};

class TFormQRepCalendario {
public:
    TFormQRepCalendario(TDataSet& alarms, TDataSet& tasks, TListReportServices services);

    report::TQuickRep QRep;

    // Sets the run up: the title band's text, the notes, the calendars'
    // kind, the paper's orientation (0 portrait, 1 landscape) and whether
    // the calendars mark the days with events.
    void Setup(const std::string& title, bool showNotes, bool notesFullWidth, TCalendarsKind kind, int orientation,
               bool markEvents, const std::vector<const MonthCalendarModel*>& calendars);

    // The calendars' band height in millimetres for a kind and orientation.
    double CalendarBandHeight() const;

private:
    void AddAlarms();
    void AddTasks();
    report::TQRBand& AddSection(TDataSet& data, const char* heading, const char* headingName,
                                std::initializer_list<std::tuple<const char*, double, double, const char*>> columns,
                                report::TQRMemo*& notes, double notesLeft);

    TDataSet& alarms_;
    TDataSet& tasks_;
    TListReportServices services_;
    TCalendarsKind kind_ = ckNone;
    bool showNotes_ = false;
    bool notesFullWidth_ = false;
    report::TQRMemo* title_ = nullptr;
    report::TQRBand* calendarBand_ = nullptr;
    TQRMonthCalendars* calendars_ = nullptr;
    report::TQRMemo* alarmNotes_ = nullptr;
    report::TQRMemo* taskNotes_ = nullptr;
};

// Selects the calendar's rows for a tab's period and makes its report; the
// window's side of the calendar report chooser.
class TCalendarReportRunner {
public:
    // owner: the window the preview opens over.
    TCalendarReportRunner(TCalendarReportHost& host, TListReportServices services, QWidget* owner = nullptr);
    ~TCalendarReportRunner();

    // Where a report goes; the program's preview and the printer unless a
    // caller sets others. The report lives until the next run or the
    // runner's end, and its preview closes before it goes.
    std::function<void(report::TQuickRep& report)> ShowReport;
    std::function<void(report::TQuickRep& report)> PrintReport;

    // tab: TCalendarTab but Today; events: 0 no marks, 1 marks; orientation:
    // 0 portrait, 1 landscape (the year calendars only).
    void RunCalendarReport(int tab, bool quarter, int events, bool showNotes, bool notesFullWidth, int orientation,
                           bool print, TDateTime start, TDateTime end);

    report::TQuickRep* LastReport() const { return report_ ? &report_->QRep : nullptr; }

private:
    TCalendarReportHost& host_;
    TListReportServices services_;
    std::unique_ptr<TFormQRepCalendario> report_;
    QPointer<QWidget> preview_;
};

}  // namespace vesora::InformesCalendario

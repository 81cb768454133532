// The calendar report: layout, month calendars and the run over the window.
#include "modules/calendar/reports/calendar_report.h"

#include <cmath>
#include <tuple>

#include "foundation/date_texts.h"
#include "foundation/options/common_routines.h"
#include "foundation/windows/report_preview.h"
#include "foundation/windows/shell_services.h"
#include "modules/calendar/reports/report_helpers.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/date_time.h"
#include "platform/ui/ui_services.h"

namespace vesora::InformesCalendario {

using namespace report;

namespace {

// An inch is 25.4 mm and holds 96 pixels here, about 3.78 to the millimetre: the 200 pixels of the
// quarter strip become about 52.9 mm, the 800 of the year about 211.7 mm.
constexpr double kPixelsPerMM = 96 / 25.4;
// The calendars' band: a quarter strip, the year in portrait, and the share
// of the free page the year takes in landscape.
constexpr double kQuarterBand = 200 / kPixelsPerMM;
constexpr double kYearBand = 800 / kPixelsPerMM;
constexpr double kLandscapeShare = 0.85;
constexpr double kHeaderHeight = 7;
constexpr double kTitleHeight = 12;
constexpr double kFooterHeight = 6;

// Packs the parts with red highest and blue lowest: red 255, green 128 and blue 0 give 0xFF8000.
std::uint32_t Rgb(const ui::Rgb& colour) {
    return static_cast<std::uint32_t>(colour.R << 16 | colour.G << 8 | colour.B);
}

// A font whose line fills about half the height given.
std::int32_t FontFor(TUnit lineHeight) {
    // kUnitsPerInch / 72 is the number of page units in one point, so the division turns 55% of
    // the line's height into points.
    const double points = lineHeight * 0.55 / (kUnitsPerInch / 72.0);
    return static_cast<std::int32_t>(std::clamp(points * 10, 40.0, 110.0));
}

// The line height equals the box's height, so the single line takes up the whole box, centred
// across it.
TPageItem Text(const TUnitRect& box, const std::string& text, const TReportFont& font) {
    TPageItem item;
    item.Kind = TItemKind::Text;
    item.Box = box;
    item.Font = font;
    item.Align = TTextAlign::Center;
    item.LineHeight = box.Height;
    item.Lines = {text};
    return item;
}

// With a fill the rectangle is a plain patch: the pen's width is 0 and its colour is replaced by
// the fill's, so the pen argument counts only for an unfilled frame.
TPageItem Rect(const TUnitRect& box, std::uint32_t pen, std::optional<std::uint32_t> fill) {
    TPageItem item;
    item.Kind = TItemKind::Rect;
    item.Box = box;
    item.PenColor = pen;
    item.PenWidth = fill ? 0 : 20;
    item.Filled = fill.has_value();
    item.BrushColor = fill.value_or(0xFFFFFF);
    if (fill) item.PenColor = *fill;
    return item;
}

TPageItem Line(TUnit left, TUnit top, TUnit width) {
    TPageItem item;
    item.Kind = TItemKind::Line;
    item.Box = {left, top, width, 0};
    item.PenWidth = 20;
    return item;
}

// One month: its name and year over a frame, the weekday names, then its
// days, Sundays and holidays in their colours, the days with events framed.
void DrawMonth(std::vector<TPageItem>& items, const MonthCalendarModel& month, const TUnitRect& box, bool marks) {
    // The title takes a ninth of the height, and seven rows share the rest: one for the weekday
    // names and six for weeks, as many as a month can touch. A box 630 high gives a title of 70
    // and rows of 80.
    const TUnit titleHeight = box.Height / 9;
    const TUnit cellWidth = box.Width / 7;
    const TUnit cellHeight = (box.Height - titleHeight) / 7;
    const std::string title = UtilSistema::GetMonthName(month.Month(), true) + " " + std::to_string(month.Year());
    items.push_back(Rect(box, 0x000000, std::nullopt));
    items.push_back(Text({box.Left, box.Top, box.Width, titleHeight}, title, ArialFont(FontFor(titleHeight), fsBold, kNavy)));
    items.push_back(Line(box.Left, box.Top + titleHeight, box.Width));
    const CalendarPalette palette;
    const ui::LocalDateTime now = ui::CurrentClock().Now();
    // The date is read once for the whole month, so its cells agree on which day is today even if
    // midnight passes while it is drawn.
    const Date today = now.ToDate();
    const std::int32_t size = FontFor(cellHeight);
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 7; ++column) {
            const TUnitRect cell{box.Left + column * cellWidth, box.Top + titleHeight + row * cellHeight, cellWidth,
                                 cellHeight};
            const CellLook look = month.Look(column, row, {}, palette, today, false);
            // A cell without text gets no fill and no frame either.
            if (look.Text.empty()) continue;
            // The patch goes into the list ahead of the cell's text, so that it lies beneath it.
            if (row == MonthCalendarModel::kDayNameRow || look.HolidayFill)
                items.push_back(Rect(cell, 0, Rgb(look.Brush)));
            const int day = month.DayAt(column, row);
            // day > 0 is tested before GetDayHint is asked, so a cell that stands for no day does
            // not look up a hint. Without marks the hints are not read at all.
            const bool marked = marks && day > 0 && !month.GetDayHint(day).empty();
            items.push_back(Text(cell, look.Text, ArialFont(size, marked ? fsBold : 0, Rgb(look.Font))));
            if (marked) {
                const TUnit inset = cellWidth / 5;
                // The frame leaves out a fifth of the cell on the left and on the right, so it is
                // three fifths of the cell wide and as high as the cell.
                items.push_back(Rect({cell.Left + inset, cell.Top, cell.Width - 2 * inset, cell.Height},
                                     Rgb(MonthCalendarModel::kNoteFrame), std::nullopt));
            }
        }
}

}  // namespace

// Lays the months out three to a row, from left to right and then down, and lets DrawMonth add the
// items of each to one list. Height and Top are in millimetres and are converted here; the band's
// width is already in page units.
std::vector<TPageItem> TQRMonthCalendars::Print(const TBandContext& context) {
    std::vector<TPageItem> items;
    // The size is unsigned, so for an empty list the size less one in the row count below would
    // wrap round to a huge number.
    if (Months.empty()) return items;
    const TUnit width = context.BandWidth;
    // Rounds up to whole rows: 3 months need 1 row, 4 need 2 and 12 need 4.
    const int rows = static_cast<int>((Months.size() - 1) / 3 + 1);
    // A row gives up one millimetre, so the rows together end a little above the bottom of the
    // band: 1 mm for a quarter, 4 mm for a year of twelve months.
    const TUnit rowHeight = MMToUnits(Height) / rows - MMToUnits(1);
    const TUnit columnWidth = width / 3;
    const TUnit gap = MMToUnits(3);
    for (std::size_t k = 0; k < Months.size(); ++k) {
        // For k = 4, the fifth month, the remainder gives column 1 and the division row 1: the
        // middle of the second row.
        const TUnit left = static_cast<TUnit>(k % 3) * columnWidth;
        const TUnit top = MMToUnits(Top) + static_cast<TUnit>(k / 3) * rowHeight;
        // Half the gap is taken off on each side, which leaves 3 mm between neighbouring months
        // and 1.5 mm at the outer edges.
        DrawMonth(items, Months[k], {left + gap / 2, top + gap / 2, columnWidth - gap, rowHeight - gap}, MarkEvents);
    }
    return items;
}

// Builds the bands once; what changes from run to run is set by Setup or read by the handlers
// while printing. The handlers capture this and references to the report's controls, so the form
// must not move in memory. The two datasets are read during printing and must outlive the form.
TFormQRepCalendario::TFormQRepCalendario(TDataSet& alarms, TDataSet& tasks, TListReportServices services)
    : alarms_(alarms), tasks_(tasks), services_(std::move(services)) {
    QRep.ReportTitle = "Rapport de Vesora";
    QRep.Page.LeftMargin = QRep.Page.RightMargin = 10;
    QRep.Page.TopMargin = QRep.Page.BottomMargin = 10;
    // The title and the calendars have to come out even when neither list holds a record.
    QRep.PrintIfEmpty = true;

    TQRBand& header = QRep.AddBand(TQRBandType::rbPageHeader, kHeaderHeight);
    auto& left = header.Add<TQRSysData>();
    left.Data = TQRSysDataType::qrsReportTitle;
    left.Width = 120;
    left.Font = ArialFont(80);
    // Stays empty here; the report's BeforePrint handler fills it in at each run.
    auto& right = AddLabel(header, 0, 0, {}, TTextAlign::Right);
    right.AlignToBand = true;
    auto& below = header.Add<TQRShape>();
    below.AlignToBand = true;
    below.Top = 5;
    below.Height = 0;

    TQRBand& titleBand = QRep.AddBand(TQRBandType::rbTitle, kTitleHeight);
    title_ = &titleBand.Add<TQRMemo>();
    title_->AlignToBand = true;
    title_->Alignment = TTextAlign::Center;
    title_->Height = 6;
    title_->Font = ArialFont(120, fsBold, kNavy);
    auto& rule = QRep.AddChild(titleBand, 3).Add<TQRShape>();
    rule.AlignToBand = true;
    rule.Top = 1;
    rule.Height = 0;

    // The calendars' band prints once, before the lists.
    calendarBand_ = &QRep.AddBand(TQRBandType::rbDetail, kQuarterBand);
    calendars_ = &calendarBand_->Add<TQRMonthCalendars>();
    calendars_->AlignToBand = true;
    // kind_ is read when the band is about to print, so a handler installed here follows what
    // Setup chooses later.
    calendarBand_->BeforePrint = [this](TQRBand&, bool& print) { print = kind_ != ckNone; };

    AddAlarms();
    AddTasks();

    TQRLabel& footerText = AddPageFooter(QRep, kFooterHeight);

    // Sets what the whole run shares. The notes start under the description column, at 74.1 for
    // alarms and 77.3 for tasks, or at the left edge when they take the full width. The width is
    // what remains, so the right edge stays at kPageWidth in both cases.
    QRep.BeforePrint = [this, &right, &footerText](TQuickRep&, bool&) {
        right.Caption = ReportHeaderText();
        footerText.Caption = ReportFooterText();
        for (auto [notes, left] : {std::pair{alarmNotes_, 74.1}, std::pair{taskNotes_, 77.3}}) {
            notes->Left = notesFullWidth_ ? 0 : left;
            notes->Width = kPageWidth - notes->Left;
        }
    };
    // Comes last, when the labels of both lists exist and have been given their names.
    TranslateReport(QRep, "TFormQRepCalendario");
}

// Builds one list from five bands: heading, rows, notes, separator and foot. notes is a reference
// to the form's own pointer, filled in here so that the report's handler can move the memo later.
// The rows band is returned with a BeforePrint already set, which the caller has to keep when it
// adds its own.
TQRBand& TFormQRepCalendario::AddSection(
    TDataSet& data, const char* heading, const char* headingName,
    std::initializer_list<std::tuple<const char*, double, double, const char*>> columns, TQRMemo*& notes,
    double notesLeft) {
    TQRBand& rows = QRep.AddSubDetail(&data, 4.4);
    TQRBand& head = QRep.AddSubDetailHeader(rows, 12.7);
    TQRLabel& title = AddLabel(head, 0, kPageWidth, heading, TTextAlign::Center,
                               ArialFont(100, fsBold | fsUnderline));
    title.Name = headingName;
    title.Height = 5;
    for (const auto& [name, x, width, caption] : columns) {
        TQRLabel& label = AddLabel(head, x, width, caption, TTextAlign::Left, ArialFont(80, fsBold, kNavy));
        label.Name = name;
        label.Top = 7;
        auto& under = head.Add<TQRShape>();
        under.Left = x;
        under.Top = 11.6;
        under.Width = width;
        under.Height = 0;
    }
    head.BeforePrint = [this](TQRBand&, bool& print) { print = kind_ != ckYear; };
    // The year's report has calendars and no lists. Its queries get no filter for the run, so the
    // list's bands each make this test; one without it would print there.
    rows.BeforePrint = [this](TQRBand&, bool& print) { print = kind_ != ckYear; };

    TQRBand& notesBand = QRep.AddChild(rows, 4.4);
    notes = &notesBand.Add<TQRMemo>();
    notes->Left = notesLeft;
    notes->Width = kPageWidth - notesLeft;
    notes->Height = 4;
    notes->Font = ArialFont(80);
    // memo is a copy of the pointer and data refers to the caller's dataset, so both remain usable
    // after this function has returned.
    notesBand.BeforePrint = [this, &data, memo = notes](TQRBand&, bool& print) {
        memo->Lines = {FieldText(data, "Notas")};
        // The band is left out for a record without notes, so no blank line appears under it.
        print = showNotes_ && kind_ != ckYear && !FieldBlank(data, "Notas");
    };
    TQRBand& separator = QRep.AddChild(notesBand, 1.06);
    auto& line = separator.Add<TQRShape>();
    line.Top = 1.0;
    line.Width = kPageWidth;
    line.Height = 0;
    line.PenColor = kGrey;
    // Whether the record has notes is not asked here: the separator depends on the notes being
    // switched on, not on their text.
    separator.BeforePrint = [this](TQRBand&, bool& print) { print = showNotes_ && kind_ != ckYear; };

    TQRBand& foot = QRep.AddSubDetailFooter(rows, 2.1);
    auto& closing = foot.Add<TQRShape>();
    closing.Top = 2.0;
    closing.Width = kPageWidth;
    closing.Height = 0;
    // With notes switched on the separators already rule the records off, so the closing line is
    // enabled only when they are off.
    foot.BeforePrint = [this, &closing](TQRBand&, bool& print) {
        closing.Enabled = !showNotes_;
        print = kind_ != ckYear;
    };
    return rows;
}

void TFormQRepCalendario::AddAlarms() {
    TQRBand& rows = AddSection(alarms_, "Avisos", "LblAvisos",
                               {{"LblPrioridadAv", 0, 12.4, "Prioridad"},
                                {"LblEvAv", 12.7, 4.4, "Ev"},
                                {"LblFechaAv", 17.5, 32.5, "Fecha del aviso"},
                                {"LblHoraAv", 50.3, 13.7, "Hora"},
                                {"LblDiasAv", 64.3, 9.5, "Días"},
                                {"LblDescripcionAv", 74.1, 92.6, "Descripción del aviso"},
                                {"LblAccionAv", 167.0, 23.0, "Acción"}},
                               alarmNotes_, 74.1);
    auto& priority = AddLabel(rows, 0, 12.4);
    auto& icon = rows.Add<TQRImage>();
    icon.Left = 12.7;
    icon.Top = 0.1;
    icon.Width = icon.Height = 4.2;
    auto& date = AddLabel(rows, 17.5, 32.5);
    auto& hour = AddLabel(rows, 50.3, 13.7);
    auto& days = AddLabel(rows, 64.3, 9.5, {}, TTextAlign::Right);
    auto& description = AddLabel(rows, 74.1, 92.6);
    auto& action = AddLabel(rows, 167.0, 23.0, {}, TTextAlign::Center);
    // Assigning a handler replaces the one from AddSection, so that one is first copied into
    // previous and then called at the start. Without the call the rows would lose their test of
    // kind_ and print in the year's report too.
    rows.BeforePrint = [this, previous = rows.BeforePrint, &priority, &icon, &date, &hour, &days, &description,
                        &action](TQRBand& band, bool& print) {
        previous(band, print);
        const TField* flag = alarms_.FindField("FActivo");
        // A missing or null field counts as an inactive alarm, whose date and hour lose their bold
        // and whose description turns red.
        const bool on = flag != nullptr && !flag->IsNull() && flag->AsBoolean();
        priority.Caption = FieldText(alarms_, "sPrioridad");
        date.Caption = FieldText(alarms_, "sFechaAviso");
        hour.Caption = FieldText(alarms_, "Hora");
        days.Caption = FieldText(alarms_, "Dias");
        description.Caption = FieldText(alarms_, "Descripcion");
        action.Caption = FieldText(alarms_, "sAccion");
        date.Font = hour.Font = ArialFont(80, on ? fsBold : 0);
        description.Font = ArialFont(80, fsBold, on ? kNavy : kRed);
        priority.Font = ArialFont(80, 0, ReportColor(Comun::PriorityColor(FieldInteger(alarms_, "Prioridad"))));
        days.Font = ArialFont(80, 0, DaysColor(FieldInteger(alarms_, "Dias")));
        const TField* type = alarms_.FindField("pEvento");
        // One image control serves all the rows, so a record without an event type, or a run
        // without the EventIcon service, has to clear it; otherwise the picture of an earlier row
        // would stay.
        icon.Png = type != nullptr && !type->IsNull() && services_.EventIcon ? services_.EventIcon(type->AsInteger()) : "";
        icon.Enabled = !icon.Png.empty();
    };
}

void TFormQRepCalendario::AddTasks() {
    TQRBand& rows = AddSection(tasks_, "Tareas", "LblTareas",
                               {{"LblPrioridadTa", 0, 12.4, "Prioridad"},
                                {"LblEvTa", 12.7, 4.4, "Ev"},
                                {"LblFechaTa", 17.5, 32.5, "Fecha de la tarea"},
                                {"LblEstadoTa", 50.3, 16.9, "Estado"},
                                {"LblDiasTa", 67.5, 9.5, "Días"},
                                {"LblDescripcionTa", 77.3, 112.7, "Descripción de la tarea"}},
                               taskNotes_, 77.3);
    auto& priority = AddLabel(rows, 0, 12.4);
    auto& icon = rows.Add<TQRImage>();
    icon.Left = 12.7;
    icon.Top = 0.1;
    icon.Width = icon.Height = 4.2;
    auto& date = AddLabel(rows, 17.5, 32.5, {}, TTextAlign::Left, ArialFont(80, fsBold));
    auto& state = AddLabel(rows, 50.3, 16.9);
    auto& days = AddLabel(rows, 67.5, 9.5, {}, TTextAlign::Right);
    auto& description = AddLabel(rows, 77.3, 112.7);
    rows.BeforePrint = [this, previous = rows.BeforePrint, &priority, &icon, &date, &state, &days,
                        &description](TQRBand& band, bool& print) {
        // Runs the handler from AddSection first, as the alarms' rows do, so that print is settled
        // by kind_.
        previous(band, print);
        priority.Caption = FieldText(tasks_, "sPrioridad");
        date.Caption = FieldText(tasks_, "sFechaEspIni");
        state.Caption = FieldText(tasks_, "sEstado");
        days.Caption = FieldText(tasks_, "Dias");
        description.Caption = FieldText(tasks_, "Descripcion");
        priority.Font = ArialFont(80, 0, ReportColor(Comun::PriorityColor(FieldInteger(tasks_, "Prioridad"))));
        state.Font = ArialFont(80, 0, TaskStateColor(FieldInteger(tasks_, "Estado")));
        days.Font = ArialFont(80, 0, DaysColor(FieldInteger(tasks_, "Dias")));
        // DeadlineColor gets the dataset itself and so can judge its current record; without that
        // service the description is navy.
        description.Font =
            ArialFont(80, fsBold, services_.DeadlineColor ? ReportColor(services_.DeadlineColor(tasks_)) : kNavy);
        const TField* type = tasks_.FindField("pEvento");
        icon.Png = type != nullptr && !type->IsNull() && services_.EventIcon ? services_.EventIcon(type->AsInteger()) : "";
        icon.Enabled = !icon.Png.empty();
    };
}

// Reads kind_ and the page's orientation, so both must be set before the call. A quarter has the
// same height in either orientation.
double TFormQRepCalendario::CalendarBandHeight() const {
    if (kind_ == ckQuarter) return kQuarterBand;
    if (QRep.Page.Orientation == TQROrientation::poPortrait) return kYearBand;
    // With a paper length of 210 mm and margins of 10, 210 - 10 - 10 - 7 - 12 - 6 leaves 165 mm,
    // and 85% of that, 140.25, is rounded to 140. The 3 mm band of the rule under the title is not
    // in the sum and comes out of the remaining 15%.
    const double free = QRep.Page.PaperLength() - QRep.Page.TopMargin - QRep.Page.BottomMargin - kHeaderHeight -
                        kTitleHeight - kFooterHeight;
    return std::round(free * kLandscapeShare);
}

// Must run before QRep is prepared, because the handlers read kind_, showNotes_ and
// notesFullWidth_ at that point. Within it, the kind and the orientation are set ahead of the
// height that is worked out from them.
void TFormQRepCalendario::Setup(const std::string& title, bool showNotes, bool notesFullWidth, TCalendarsKind kind,
                                int orientation, bool markEvents,
                                const std::vector<const MonthCalendarModel*>& calendars) {
    title_->Lines = {title};
    showNotes_ = showNotes;
    notesFullWidth_ = notesFullWidth;
    kind_ = kind;
    // 1 means landscape; other values give portrait.
    QRep.Page.Orientation = orientation == 1 ? TQROrientation::poLandscape : TQROrientation::poPortrait;
    calendars_->MarkEvents = markEvents;
    // Emptied first, so that a second Setup does not add its months to those of the first.
    calendars_->Months.clear();
    for (const MonthCalendarModel* month : calendars)
        if (month != nullptr) calendars_->Months.push_back(*month);
    // CalendarBandHeight has no case for ckNone and would return a year's height, so a report
    // without calendars gets its 0 here.
    calendarBand_->Height = kind == ckNone ? 0 : CalendarBandHeight();
    calendars_->Height = calendarBand_->Height;
}

// --- The run ---------------------------------------------------------------------------------------------

TCalendarReportRunner::TCalendarReportRunner(TCalendarReportHost& host, TListReportServices services, QWidget* owner)
    : host_(host), services_(std::move(services)) {
    // Showing and printing are held as replaceable functions, so a caller can put its own in their
    // place. The preview's pointer is kept because the runner has to delete it before the report
    // it shows.
    ShowReport = [this, owner](TQuickRep& report) {
        preview_ = QRepPreview::PreviewReport(report, true, true, owner).data();
    };
    PrintReport = [](TQuickRep& report) { report.Print(); };
}

// The body runs before the members are destroyed, so the preview goes while report_ still exists.
// Deleting a null pointer does nothing.
TCalendarReportRunner::~TCalendarReportRunner() { delete preview_.data(); }

// Chooses calendars or filters by tab, makes the title, then builds the form, sets it up, prepares
// it and hands it to PrintReport or ShowReport. The year's tab takes calendars and leaves the
// filters as they are; other tabs filter both queries and add the quarter's calendars on request.
void TCalendarReportRunner::RunCalendarReport(int tab, bool quarter, int events, bool showNotes, bool notesFullWidth,
                                              int orientation, bool print, TDateTime start, TDateTime end) {
    const TPeriod period{start, end};
    TDataSet& alarms = host_.AlarmsQuery();
    TDataSet& tasks = host_.TasksQuery();
    TCalendarsKind kind = ckNone;
    std::vector<const MonthCalendarModel*> calendars;
    if (tab == ctYear) {
        int year = 0, month = 0, day = 0;
        DecodeDate(start, year, month, day);
        // Comes before YearCalendars, so that the calendars fetched are those of the year in which
        // start falls.
        host_.ShowYear(year);
        kind = ckYear;
        calendars = host_.YearCalendars();
    } else {
        for (auto [query, filter] : {std::pair{&alarms, CalendarAlarmFilter(tab, host_.DataSelector(), period)},
                                     std::pair{&tasks, CalendarTaskFilter(tab, host_.DataSelector(), period)}}) {
            // Without a condition for the tab the filter's text is emptied, which also drops what
            // an earlier run had set.
            query->SetFilter(filter.value_or(""));
            query->SetFiltered(true);
        }
        if (quarter) {
            kind = ckQuarter;
            calendars = host_.QuarterCalendars();
        }
        // Landscape is kept for the year's report; the lists come out in portrait whatever was
        // asked.
        orientation = 0;
    }
    // Events are marked in the calendars, so without calendars there is nothing to mark.
    if (kind == ckNone) events = 0;
    // The period's text is asked for on the ctData tab alone; a start of 0 is handed on as a flag
    // instead of a date.
    const std::string dataText = tab == ctData ? host_.DataPeriodText(start == 0, end) : std::string();
    const std::string title = CalendarReportTitle(tab, host_.Caption(), period, host_.YearText(), dataText);

    // The last run's preview shows its report: both go before the next.
    delete preview_.data();
    // The new form is built before the assignment destroys the old one, so for a moment both refer
    // to the same queries. The form is a member because a preview may go on showing it after this
    // function has returned.
    report_ = std::make_unique<TFormQRepCalendario>(alarms, tasks, services_);
    report_->Setup(title, showNotes, notesFullWidth, kind, orientation, events == 1, calendars);
    // Has to follow Setup, whose title, months and heights it lays out, and to precede both the
    // preview and the printing.
    report_->QRep.Prepare();
    if (!print) {
        // Calling an empty std::function would throw, so a caller may clear ShowReport and have
        // the report prepared without a window.
        if (ShowReport) ShowReport(report_->QRep);
    } else if (PrintReport) {
        PrintReport(report_->QRep);
    }
}

}  // namespace vesora::InformesCalendario

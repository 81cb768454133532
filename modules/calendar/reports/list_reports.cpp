// The alarms, tasks and diary list reports.
#include "modules/calendar/reports/list_reports.h"

#include <tuple>

#include "foundation/options/common_routines.h"
#include "foundation/windows/shell_services.h"
#include "modules/calendar/reports/report_helpers.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora::InformesCalendario {

using namespace report;

// Lays out three list reports on one common frame and fills them row by row from a dataset. The
// base constructor makes the page, header, title, column and footer bands; each derived
// constructor adds its column titles, a detail band and a chain of child bands, then translates
// the captions last. Nothing is read from the rows until the run, when the BeforePrint handlers
// copy the current row into the same labels again and again. The handlers hold this and references
// to items inside Report, so the object must stay alive and in place while its report is used.
// Titles and choices such as Detailed have to be set between construction and the run.
TCalendarListReport::TCalendarListReport(TDataSet& data, TListReportServices services)
    : data_(data), services_(std::move(services)) {
    // A4 is 210 mm wide, so margins of 10 leave 190, which is where the last column of each layout
    // ends.
    Report.Page.LeftMargin = Report.Page.RightMargin = 10;
    Report.Page.TopMargin = Report.Page.BottomMargin = 10;
    Report.PrintIfEmpty = false;
    Report.DataSet = &data;

    TQRBand& header = Report.AddBand(TQRBandType::rbPageHeader, 7);
    auto& left = header.Add<TQRSysData>();
    left.Data = TQRSysDataType::qrsReportTitle;
    left.Width = 120;
    left.Font = ArialFont(80);
    auto& right = AddLabel(header, 125, 65, {}, TTextAlign::Right);

    TQRBand& title = Report.AddBand(TQRBandType::rbTitle, 12);
    // Kept in title_ because the text arrives later, through SetTitles.
    title_ = &AddLabel(title, 0, kPageWidth, {}, TTextAlign::Center, ArialFont(140, fsBold, kNavy));
    title_->AlignToBand = true;
    title_->Height = 7;
    auto& rule = title.Add<TQRShape>();
    rule.Top = 8;
    rule.Width = kPageWidth;
    rule.Height = 0;

    columns_ = &Report.AddBand(TQRBandType::rbColumnHeader, 6);

    TQRLabel& footerText = AddPageFooter(Report, 6);

    // The header and footer texts are fetched when the run starts, not when the layout is built.
    // Active is tested first, so a closed dataset is refused without being asked whether it is
    // empty.
    Report.BeforePrint = [this, &right, &footerText](TQuickRep&, bool& print) {
        right.Caption = ReportHeaderText();
        footerText.Caption = ReportFooterText();
        print = data_.Active() && !data_.IsEmpty();
    };
}

// The two texts may differ: the chooser can put a short name in the page header and the full
// title, with its dates, in the title band.
void TCalendarListReport::SetTitles(const std::string& reportTitle, const std::string& titleText) {
    Report.ReportTitle = reportTitle;
    title_->Caption = titleText;
}

// Each entry gives name, left, width and caption. The rule takes the same left and width as its
// label, at 4.6 within the band's height of 6, so it runs just under the text.
void TCalendarListReport::AddColumnTitles(
    std::initializer_list<std::tuple<const char*, double, double, const char*>> columns) {
    for (const auto& [name, left, width, caption] : columns) {
        TQRLabel& label = AddLabel(*columns_, left, width, caption, TTextAlign::Left, ArialFont(80, fsBold, kNavy));
        label.Name = name;
        auto& rule = columns_->Add<TQRShape>();
        rule.Left = left;
        rule.Top = 4.6;
        rule.Width = width;
        rule.Height = 0;
    }
}

// Works on the report as it stands, so it is called once the named labels exist; a label added
// after it would keep its original caption.
void TCalendarListReport::Translate(const std::string& className) {
    TranslateReport(Report, className);
}

// Reads the dataset's current row, so the result changes as the report advances.
std::string TCalendarListReport::Text(const char* field) const { return FieldText(data_, field); }

bool TCalendarListReport::IsBlank(const char* field) const { return FieldBlank(data_, field); }

int TCalendarListReport::Integer(const char* field) const { return FieldInteger(data_, field); }

// The picture stays empty when the field is missing or null, when no EventIcon service is set, or
// when the service returns nothing.
void TCalendarListReport::ShowEventIcon(TQRImage& icon) {
    const TField* type = data_.FindField("pEvento");
    icon.Png = type != nullptr && !type->IsNull() && services_.EventIcon ? services_.EventIcon(type->AsInteger()) : "";
    // Set for each row in both directions, since the one image item serves all rows and would
    // otherwise stay disabled after a row without an icon.
    icon.Enabled = !icon.Png.empty();
}

// The position given here is provisional: NotesFullWidth is still false during construction, so
// each layout calls PlaceNotes again when the run starts.
TQRMemo& TCalendarListReport::AddNotes(TQRBand& band, double left) {
    auto& notes = band.Add<TQRMemo>();
    notes.Height = 4;
    notes.Font = ArialFont(80);
    PlaceNotes(notes, left);
    return notes;
}

// The right edge stays at kPageWidth in both cases. With left at 113 the width is kPageWidth -
// 113; at full width the notes start at 0 and take all of it.
void TCalendarListReport::PlaceNotes(TQRMemo& notes, double left) const {
    notes.Left = NotesFullWidth ? 0 : left;
    notes.Width = kPageWidth - notes.Left;
}

// The rule sits halfway down the band: a height of 2 puts it at 1. The handler looks at Detailed
// alone, so the rule does not depend on the row having notes.
void TCalendarListReport::AddSeparator(TQRBand& parent, double height) {
    TQRBand& separator = Report.AddChild(parent, height);
    auto& rule = separator.Add<TQRShape>();
    rule.Top = height / 2;
    rule.Width = kPageWidth;
    rule.Height = 0;
    rule.PenColor = kGrey;
    separator.BeforePrint = [this](TQRBand&, bool& print) { print = Detailed; };
}

// --- Alarms ----------------------------------------------------------------------------------------------

TFormQRepAlarmas::TFormQRepAlarmas(TDataSet& alarms, TListReportServices services)
    : TCalendarListReport(alarms, std::move(services)) {
    // One value for the column title, the description and the notes below it, so that they stay
    // aligned.
    constexpr double kDescription = 113;
    // The detail labels below repeat these lefts and widths by hand; change a column in both
    // places. Neighbours leave a gap of 1: the description ends at 113 + 57 = 170 and the start
    // date begins at 171.
    AddColumnTitles({{"LblActivo", 0, 10, "Activo"},
                     {"LblPrioridad", 11, 16, "Prioridad"},
                     {"LblEv", 28, 5, "Ev"},
                     {"LblFecha", 34, 36, "Fecha de activación"},
                     {"LblHora", 71, 10, "Hora"},
                     {"LblDias", 82, 9, "Días"},
                     {"LblTipo", 92, 20, "Tipo"},
                     {"LblDescripcion", kDescription, 57, "Descripción del aviso"},
                     {"LblInicio", 171, 19, "Inicio"}});

    TQRBand& detail = Report.AddBand(TQRBandType::rbDetail, 4.5);
    auto& active = AddLabel(detail, 0, 10);
    auto& priority = AddLabel(detail, 11, 16);
    auto& icon = detail.Add<TQRImage>();
    icon.Left = 28;
    icon.Width = icon.Height = 4;
    auto& date = AddLabel(detail, 34, 36);
    auto& hour = AddLabel(detail, 71, 10);
    auto& days = AddLabel(detail, 82, 9, {}, TTextAlign::Right);
    auto& kind = AddLabel(detail, 92, 20);
    auto& description = detail.Add<TQRMemo>();
    description.Left = kDescription;
    description.Width = 57;
    description.Height = 4;
    auto& start = AddLabel(detail, 171, 19);

    // The bands form a chain, detail, notes, separator, which fixes their order under each row.
    TQRBand& notesBand = Report.AddChild(detail, 4.5);
    TQRMemo& notes = AddNotes(notesBand, kDescription);
    AddSeparator(notesBand, 2);

    // The assignment replaces the frame's handler, so the old one is copied into previous first
    // and called at the end. Without that call the header and footer would stay blank and the
    // check for an empty dataset would be lost.
    Report.BeforePrint = [this, previous = Report.BeforePrint, &notes](TQuickRep& sender, bool& print) {
        PlaceNotes(notes, kDescription);
        previous(sender, print);
    };
    detail.BeforePrint = [=, this, &active, &priority, &icon, &date, &hour, &days, &kind, &description,
                          &start](TQRBand&, bool&) {
        const TField* flag = data_.FindField("FActivo");
        // A missing or null flag counts as inactive, so such a row is printed in red and without
        // bold.
        const bool on = flag != nullptr && !flag->IsNull() && flag->AsBoolean();
        active.Caption = Text("FActivo");
        priority.Caption = Text("sPrioridad");
        date.Caption = Text("sFechaAviso");
        hour.Caption = Text("Hora");
        days.Caption = Text("Dias");
        kind.Caption = Text("sTipo");
        description.Lines = {Text("Descripcion")};
        start.Caption = Text("FechaIni");
        // An active alarm has a bold date, hour and description; an inactive one has them plain
        // and red. The active column itself is never bold, and changes only its colour.
        const std::uint8_t bold = on ? fsBold : 0;
        const std::uint32_t colour = on ? kNavy : kRed;
        date.Font = ArialFont(80, bold, on ? 0 : kRed);
        hour.Font = ArialFont(80, bold, on ? 0 : kRed);
        active.Font = ArialFont(80, 0, colour);
        description.Font = ArialFont(80, bold, colour);
        // Priority and days take their colours from their own numeric values, whatever the active
        // flag says.
        priority.Font = ArialFont(80, 0, ReportColor(Comun::PriorityColor(Integer("Prioridad"))));
        days.Font = ArialFont(80, 0, DaysColor(Integer("Dias")));
        ShowEventIcon(icon);
    };
    notesBand.BeforePrint = [this, &notes](TQRBand&, bool& print) {
        // Without notes the action and its detail stand in their place.
        if (!IsBlank("Notas"))
            notes.Lines = {Text("Notas")};
        else
            notes.Lines = {Text("sAccion") + ": " + Text("sAccionAux")};
        // A row with Accion 0 and blank notes gets no band, though its lines were filled above;
        // either one alone is enough in the detailed kind.
        print = Detailed && (Integer("Accion") != 0 || !IsBlank("Notas"));
    };
    Translate("TFormQRepAlarmas");
}

// --- Tasks -----------------------------------------------------------------------------------------------

TFormQRepObjetivos::TFormQRepObjetivos(TDataSet& tasks, TListReportServices services)
    : TCalendarListReport(tasks, std::move(services)) {
    constexpr double kDescription = 68;
    // These positions are repeated in the detail labels as well. The columns end at 184 + 6 = 190.
    AddColumnTitles({{"LblFecha", 0, 38, "Fecha de la tarea"},
                     {"LblTipo", 39, 28, "Tipo"},
                     {"LblDescripcion", kDescription, 62, "Descripción de la tarea"},
                     {"LblEstado", 131, 22, "Estado"},
                     {"LblDias", 154, 10, "Días"},
                     {"LblPrioridad", 165, 18, "Prioridad"},
                     {"LblEv", 184, 6, "Ev"}});

    TQRBand& detail = Report.AddBand(TQRBandType::rbDetail, 4.5);
    auto& date = AddLabel(detail, 0, 38, {}, TTextAlign::Left, ArialFont(80, fsBold));
    auto& kind = AddLabel(detail, 39, 28);
    auto& description = detail.Add<TQRMemo>();
    description.Left = kDescription;
    description.Width = 62;
    description.Height = 4;
    auto& state = AddLabel(detail, 131, 22);
    auto& days = AddLabel(detail, 154, 10, {}, TTextAlign::Right);
    auto& priority = AddLabel(detail, 165, 18);
    auto& icon = detail.Add<TQRImage>();
    icon.Left = 184;
    icon.Width = icon.Height = 4;

    // Up to four further lines hang from the detail band in turn: planned dates, real dates,
    // responsibles and notes, then the rule. Each decides for itself whether it prints.
    TQRBand& planned = Report.AddChild(detail, 4.5);
    auto& situation = AddLabel(planned, 0, 66);
    auto& plannedDates = AddLabel(planned, kDescription, kPageWidth - kDescription);
    TQRBand& real = Report.AddChild(planned, 4.5);
    auto& realDates = AddLabel(real, kDescription, kPageWidth - kDescription);
    TQRBand& responsiblesBand = Report.AddChild(real, 4.5);
    // This fixed caption needs a name, as the column titles do, because translations are found by
    // label name.
    AddLabel(responsiblesBand, 0, 66, "Responsables de la tarea:", TTextAlign::Left, ArialFont(80, fsBold)).Name =
        "LblResponsables";
    auto& responsibles = responsiblesBand.Add<TQRMemo>();
    responsibles.Left = kDescription;
    responsibles.Width = kPageWidth - kDescription;
    responsibles.Height = 4;
    responsibles.Font = ArialFont(80);
    TQRBand& notesBand = Report.AddChild(responsiblesBand, 4.5);
    TQRMemo& notes = AddNotes(notesBand, kDescription);
    AddSeparator(notesBand, 2);

    // Wraps the frame's handler as the alarms layout does, placing the notes once NotesFullWidth
    // is known.
    Report.BeforePrint = [this, previous = Report.BeforePrint, &notes](TQuickRep& sender, bool& print) {
        PlaceNotes(notes, kDescription);
        previous(sender, print);
    };
    detail.BeforePrint = [=, this, &date, &kind, &description, &state, &days, &priority, &icon](TQRBand&, bool&) {
        date.Caption = Text("sFechaEspIni");
        kind.Caption = Text("sTipo") + " " + Text("sPeriodo");
        description.Lines = {Text("Descripcion")};
        state.Caption = Text("sEstado");
        days.Caption = Text("Dias");
        priority.Caption = Text("sPrioridad");
        state.Font = ArialFont(80, 0, TaskStateColor(Integer("Estado")));
        days.Font = ArialFont(80, 0, DaysColor(Integer("Dias")));
        priority.Font = ArialFont(80, 0, ReportColor(Comun::PriorityColor(Integer("Prioridad"))));
        // DeadlineColor receives the dataset itself and is called while it stands on the row being
        // printed. Without the service the description is navy.
        description.Font =
            ArialFont(80, fsBold, services_.DeadlineColor ? ReportColor(services_.DeadlineColor(data_)) : kNavy);
        ShowEventIcon(icon);
    };
    planned.BeforePrint = [this, &situation, &plannedDates](TQRBand&, bool& print) {
        situation.Caption = Text("sSituacion");
        // This text is put together for each row, after Translate has run, so its fixed words are
        // written here in their final language.
        plannedDates.Caption = "Dates prévues : " + Text("FechaEspIni") + " - " + Text("FechaEspFin") + " (" +
                               Text("sDuracionPrevista") + ")";
        print = Detailed;
    };
    real.BeforePrint = [this, &realDates](TQRBand&, bool& print) {
        realDates.Caption =
            "Dates réelles : " + Text("FechaIni") + " - " + Text("FechaFin") + " (" + Text("sDuracionReal") + ")";
        const int stateCode = Integer("Estado");
        // Only the states 1 and 2 show real dates; for other states the band is left out even in
        // the detailed kind.
        print = Detailed && (stateCode == 1 || stateCode == 2);
    };
    responsiblesBand.BeforePrint = [this, &responsibles](TQRBand&, bool& print) {
        responsibles.Lines = {Text("mResponsables")};
        // Does not look at Detailed, so a summary can list the responsibles too. The flag is read
        // at print time and can be set after construction.
        print = Responsibles && !IsBlank("mResponsables");
    };
    notesBand.BeforePrint = [this, &notes](TQRBand&, bool& print) {
        notes.Lines = {Text("Notas")};
        print = Detailed && !IsBlank("Notas");
    };
    Translate("TFormQRepObjetivos");
}

// --- Diary -----------------------------------------------------------------------------------------------

TFormQRepDiario::TFormQRepDiario(TDataSet& diary, TListReportServices services)
    : TCalendarListReport(diary, std::move(services)) {
    // The description ends at 38.3 + 115.4 = 153.7, just before the elapsed time at 153.9.
    constexpr double kDescription = 38.3;
    AddColumnTitles({{"LblEv", 0, 4.4, "Ev"},
                     {"LblFecha", 4.9, 33.0, "Fecha"},
                     {"LblDescripcion", kDescription, 115.4, "Descripción de la anotación"},
                     {"LblTiempo", 153.9, 36.1, "Tiempo transcurrido"}});

    TQRBand& detail = Report.AddBand(TQRBandType::rbDetail, 4.4);
    auto& icon = detail.Add<TQRImage>();
    icon.Left = icon.Top = 0.2;
    icon.Width = icon.Height = 4.2;
    auto& date = AddLabel(detail, 4.9, 33.0, {}, TTextAlign::Left, ArialFont(80, fsBold));
    auto& description = AddLabel(detail, kDescription, 115.4, {}, TTextAlign::Left, ArialFont(80, fsBold));
    auto& elapsed = AddLabel(detail, 153.9, 36.1);

    TQRBand& notesBand = Report.AddChild(detail, 4.4);
    TQRMemo& notes = AddNotes(notesBand, kDescription);
    AddSeparator(notesBand, 1.06);

    // Same wrapping as in the other layouts: place the notes, then let the frame's handler fill
    // its texts and decide on printing.
    Report.BeforePrint = [this, previous = Report.BeforePrint, &notes](TQuickRep& sender, bool& print) {
        PlaceNotes(notes, kDescription);
        previous(sender, print);
    };
    detail.BeforePrint = [this, &icon, &date, &description, &elapsed](TQRBand&, bool&) {
        date.Caption = Text("sFecha");
        description.Caption = Text("Descripcion");
        elapsed.Caption = Text("sTiempoTranscurrido");
        ShowEventIcon(icon);
    };
    // Unlike the alarms, a diary entry without notes has nothing to put in their place, so the
    // band is dropped.
    notesBand.BeforePrint = [this, &notes](TQRBand&, bool& print) {
        notes.Lines = {Text("Notas")};
        print = Detailed && !IsBlank("Notas");
    };
    Translate("TFormQRepDiario");
}

}  // namespace vesora::InformesCalendario

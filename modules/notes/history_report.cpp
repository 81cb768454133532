// The history and card list reports on the report layer.
#include "modules/notes/history_report.h"

#include "foundation/windows/shell_services.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora::Historial {

using namespace report;

namespace {

// Lays out a banded list report over a dataset. The TListReport constructor creates the bands
// once; the closures set on GroupKey and BeforePrint then fetch field texts from the dataset's
// current row while the report runs. Notes and separator are chained as children under the detail
// band, so they follow their row. The closures hold the object's own pointer, and the object holds
// a reference to the dataset, so both must stay alive and in place until printing ends.
constexpr std::uint32_t kNavy = 0x000080;
constexpr std::uint32_t kGrey = 0x808080;
constexpr double kPageWidth = 190;  // A4 less the margins

// A field the dataset lacks gives empty text instead of an error, so an unset field name simply
// prints nothing. Blobs are read for their content, other fields as formatted for display.
std::string FieldText(TDataSet& data, const std::string& field) {
    TField* found = data.FindField(field);
    if (found == nullptr) return {};
    return found->IsBlob() ? found->AsString() : found->DisplayText();
}

// Uses the same Left and Width as the detail labels, which keeps each title above its values. The
// caller picks the band, so page headers and group headings share this code.
void AddColumnTitles(TQRBand& band, const std::vector<TListColumn>& columns) {
    for (const TListColumn& column : columns)
        AddLabel(band, column.Left, column.Width, column.Title, TTextAlign::Left,
                 ArialFont(80, column.Bold ? fsBold : 0));
}

}  // namespace

TListReport::TListReport(TDataSet& data, const TListReportSetup& setup) : data_(data) {
    Report.DataSet = &data_;
    Report.ReportTitle = setup.ReportTitle;

    TQRBand& header = Report.AddBand(TQRBandType::rbPageHeader, 5);
    auto& name = header.Add<TQRSysData>();
    name.Data = TQRSysDataType::qrsReportTitle;
    name.Width = 120;
    name.Font = ArialFont(80);
    auto& program = header.Add<TQRLabel>();  // LblNombrePrograma
    program.Caption = ReportHeaderText();
    program.AlignToBand = true;
    program.Alignment = TTextAlign::Right;
    program.Font = ArialFont(80);

    TQRBand& title = Report.AddBand(TQRBandType::rbTitle, 10);
    auto& lblTitulo = title.Add<TQRMemo>();
    lblTitulo.Lines = {setup.Title};
    lblTitulo.AlignToBand = true;
    lblTitulo.Alignment = TTextAlign::Center;
    lblTitulo.Height = 7;
    lblTitulo.Font = ArialFont(140, fsBold, kNavy);

    if (setup.GroupField.empty()) {
        AddColumnTitles(Report.AddBand(TQRBandType::rbColumnHeader, 5), setup.Columns);
    } else {
        TQRBand& group = Report.AddBand(TQRBandType::rbGroupHeader, 7);
        TQRLabel& heading =
            AddLabel(group, 0, kPageWidth, {}, TTextAlign::Left, ArialFont(110, fsBold | fsUnderline, kNavy));
        heading.Height = 6;
        // Groups are told apart by the text of GroupField, while the heading shows
        // GroupCaptionField, so two groups with the same caption and different keys remain
        // distinct. The field names are captured by value because setup belongs to the caller and
        // may be gone when the report prints.
        group.GroupKey = [this, field = setup.GroupField] { return FieldText(data_, field); };
        group.BeforePrint = [this, &heading, field = setup.GroupCaptionField](TQRBand&, bool&) {
            heading.Caption = FieldText(data_, field);
        };
        AddColumnTitles(Report.AddChild(group, 5), setup.Columns);
    }

    TQRBand& detail = Report.AddBand(TQRBandType::rbDetail, 4.5);
    std::vector<TQRLabel*> values;
    // Labels are stored in column order, so values[i] belongs to columns[i] in the closure below.
    for (const TListColumn& column : setup.Columns) values.push_back(&AddLabel(detail, column.Left, column.Width));
    // Both vectors are copied into the closure: values ends with the constructor and setup may not
    // outlive it.
    detail.BeforePrint = [this, values, columns = setup.Columns](TQRBand&, bool&) {
        for (std::size_t i = 0; i < columns.size(); ++i) values[i]->Caption = FieldText(data_, columns[i].Field);
    };

    TQRBand& notes = Report.AddChild(detail, 4.5);
    // NotesFullWidth overrides NotesLeft. With the default of 20 the memo is 190 - 20 = 170 mm
    // wide; at full width it starts at 0 and takes all 190.
    const double notesLeft = setup.NotesFullWidth ? 0 : setup.NotesLeft;
    auto& qrNotas = notes.Add<TQRMemo>();  // QRDBNotas
    qrNotas.Left = notesLeft;
    qrNotas.Width = kPageWidth - notesLeft;
    qrNotas.Height = 4;
    qrNotas.Font = ArialFont(80, 0, kNavy);
    notes.BeforePrint = [this, &qrNotas, field = setup.NotesField, detailed = setup.Detailed](TQRBand&, bool& print) {
        const std::string text = FieldText(data_, field);
        // A summary list, or a row without notes, leaves the band out. The memo is refilled only
        // when the band prints, so it never shows the previous row's notes.
        print = detailed && !text.empty();
        if (print) qrNotas.Lines = {text};
    };

    TQRBand& separator = Report.AddChild(notes, 1.3);
    auto& rule = separator.Add<TQRShape>();
    rule.Shape = TQRShapeType::qrsHorLine;
    rule.AlignToBand = true;
    // 1.1 + 0.2 = 1.3, the band's height, which puts the rule on its bottom edge.
    rule.Top = 1.1;
    rule.Height = 0.2;
    rule.PenColor = kGrey;
    // Depends on the kind of report alone, so in a detailed list a row without notes still gets
    // its rule.
    separator.BeforePrint = [detailed = setup.Detailed](TQRBand&, bool& print) { print = detailed; };

    TQRBand& footer = Report.AddBand(TQRBandType::rbPageFooter, 5);
    auto& page = footer.Add<TQRSysData>();
    page.Data = TQRSysDataType::qrsPageNumber;
    page.Text = "Page ";
    page.AlignToBand = true;
    page.Alignment = TTextAlign::Center;
    page.Font = ArialFont(80);
    auto& when = footer.Add<TQRSysData>();
    when.Data = TQRSysDataType::qrsDateTime;
    when.AlignToBand = true;
    when.Alignment = TTextAlign::Right;
    when.Font = ArialFont(80);
    AddLabel(footer, 0, 60, ReportFooterText());  // LblUsuario
}

TListReportSetup HistoryReportSetup(bool wholeHistory, const std::string& reportTitle, const std::string& title,
                                    bool detailed, bool notesFullWidth) {
    // GroupField stays empty, so the column titles go to the column header band, and NotesLeft
    // keeps its default.
    TListReportSetup setup{.ReportTitle = reportTitle, .Title = title, .NotesField = "mNotas", .Detailed = detailed,
                           .NotesFullWidth = notesFullWidth};
    // Both layouts leave 1 mm between columns and end at the page width: 31 + 55 = 86 with the
    // next column at 87, and the last one ends at 141 + 49 = 190 (155 + 35 in the other).
    if (wholeHistory)
        setup.Columns = {{"Date", "Fecha", 0, 30},
                         {"Description", "sDescripcion", 31, 55},
                         {"Module", "sFuncion", 87, 22},
                         {"Groupe", "sGrupo", 110, 30},
                         {"Enregistrement parent", "sRegPadre", 141, 49}};
    else
        setup.Columns = {{"Date", "Fecha", 0, 30},
                         {"Description", "sDescripcion", 31, 60},
                         {"Lien", "sDoc", 92, 62},
                         {"Groupe", "sGrupo", 155, 35}};
    return setup;
}

}  // namespace vesora::Historial

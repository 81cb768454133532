// Small page stores and reports for the report tests.
#pragma once

#include <string>
#include <vector>

#include "platform/report/page_store.h"
#include "platform/report/quick_report.h"

namespace vesora::report::testing {

inline TPageItem Text(std::int32_t band, TUnit left, TUnit top, std::vector<std::string> lines) {
    TPageItem item;
    item.Kind = TItemKind::Text;
    item.BandId = band;
    item.Box = {left, top, 5000, 500 * TUnit(lines.size())};
    item.LineHeight = 500;
    item.Lines = std::move(lines);
    return item;
}

// Every text of a store, in page order, item order and line order.
inline std::vector<std::string> AllLines(const TQRPrinter& store) {
    std::vector<std::string> out;
    for (const auto& page : store.Pages())
        for (const auto& item : page.Items)
            for (const auto& line : item.Lines) out.push_back(line);
    return out;
}

// The texts of one page, joined.
inline std::string PageText(const TReportPage& page) {
    std::string out;
    for (const auto& item : page.Items)
        for (const auto& line : item.Lines) out += line + "\n";
    return out;
}

// An A4 report laid out like the program's memo printout: a title band with
// a centred title over a rule, a page header with the report's title and the
// program's name, one detail band with a stretching memo, and a page footer
// with a user text, the page number and the date and time.
struct TMemoReport {
    TQuickRep Report;
    TQRLabel* Title = nullptr;
    TQRMemo* Memo = nullptr;
    TQRSysData* PageNumber = nullptr;

    explicit TMemoReport(std::vector<std::string> lines, std::string title = "Contenu du champ \"Notes\"") {
        Report.ReportTitle = std::move(title);
        TQRBand& titleBand = Report.AddBand(TQRBandType::rbTitle, 16);
        Title = &titleBand.Add<TQRLabel>();
        Title->Caption = "Fiche de Dupont";
        Title->AlignToBand = true;
        Title->Alignment = TTextAlign::Center;
        Title->Font.Size = 140;
        auto& rule = titleBand.Add<TQRShape>();
        rule.AlignToBand = true;
        rule.Top = 10;
        rule.Height = 2;
        TQRBand& header = Report.AddBand(TQRBandType::rbPageHeader, 8);
        auto& reportTitle = header.Add<TQRSysData>();
        reportTitle.Data = TQRSysDataType::qrsReportTitle;
        reportTitle.Width = 120;
        reportTitle.Font.Size = 80;
        auto& program = header.Add<TQRLabel>();
        program.Caption = "Vesora";
        program.Left = 130;
        program.Width = 60;
        program.Alignment = TTextAlign::Right;
        program.Font.Size = 80;
        TQRBand& detail = Report.AddBand(TQRBandType::rbDetail, 6);
        Memo = &detail.Add<TQRMemo>();
        Memo->AlignToBand = true;
        Memo->Lines = std::move(lines);
        TQRBand& footer = Report.AddBand(TQRBandType::rbPageFooter, 8);
        auto& user = footer.Add<TQRLabel>();
        user.Caption = "Pied de page";
        user.Font.Size = 80;
        PageNumber = &footer.Add<TQRSysData>();
        PageNumber->Text = "Page ";
        PageNumber->AlignToBand = true;
        PageNumber->Alignment = TTextAlign::Center;
        PageNumber->Font.Size = 80;
        auto& when = footer.Add<TQRSysData>();
        when.Data = TQRSysDataType::qrsDateTime;
        when.Left = 130;
        when.Width = 60;
        when.Alignment = TTextAlign::Right;
        when.Font.Size = 80;
    }
};

inline std::vector<std::string> NumberedLines(int count, const std::string& text = "ligne numéro") {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", i);
        lines.push_back(text + " " + number);
    }
    return lines;
}

}  // namespace vesora::report::testing

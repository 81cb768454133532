/*
 * Lays out a banded report of news records and fills it while it prints. The constructor builds
 * the bands once and keeps pointers to the parts that change; the BeforePrint handlers then fill
 * those from the dataset's current record. Each record gives a detail line, followed in detailed
 * mode by its body text and a spacing band. Detailed and BodyFullWidth are read by the handlers,
 * so they can be set after construction but before printing. The report points at the dataset,
 * which must outlive it.
 */
#include "modules/notes/news_report.h"

#include "foundation/windows/shell_services.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/richtext/rtf_content.h"

namespace vesora::Noticias {
namespace {

using namespace report;

constexpr std::uint32_t kNavy = 0x000080;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr double kBodyLeft = 30;
constexpr double kPageWidth = 190;

// Appends one line for each paragraph and one for each table row, leaving out runs that are not
// text. A cell is read by a recursive call, so a table nested in it is flattened into the same
// row: cells "A" and "B" give "A B".
void BlockLines(const std::vector<richtext::TBlock>& blocks, std::vector<std::string>& lines) {
    for (const richtext::TBlock& block : blocks) {
        if (const auto* paragraph = std::get_if<richtext::TParagraph>(&block.Value)) {
            std::string line;
            for (const richtext::TRun& run : paragraph->Runs)
                if (run.kind == richtext::TRun::rkText) line += run.Text;
            lines.push_back(line);
        } else if (const auto* table = std::get_if<richtext::TTable>(&block.Value)) {
            for (const auto& row : table->Rows) {
                std::string line;
                for (const richtext::TCell& cell : row) {
                    std::vector<std::string> inner;
                    BlockLines(cell.Blocks, inner);
                    for (const std::string& text : inner) line += (line.empty() ? "" : " ") + text;
                }
                lines.push_back(line);
            }
        }
    }
}

// A missing field and a null one both give an empty string, so a dataset without the column prints
// a blank.
std::string Text(const TDataSet& set, const char* name) {
    const TField* field = set.FindField(name);
    return field != nullptr && !field->IsNull() ? field->AsString() : std::string();
}

}  // namespace

std::vector<std::string> BodyLines(const std::string& stored) {
    std::vector<std::string> lines;
    if (stored.empty()) return lines;
    // Text that is not RTF comes back as a single entry, with any line breaks still inside it.
    if (!richtext::LooksLikeRtf(stored)) return {stored};
    // Only blank lines at the end are dropped, those between paragraphs stay. A document of
    // nothing but blank lines ends up empty, and its body band is then not printed.
    BlockLines(richtext::ReadRtf(stored).Content.Body, lines);
    while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string::npos) lines.pop_back();
    return lines;
}

TFormQRepNoticias::TFormQRepNoticias(TDataSet& news, std::function<std::string(std::int32_t)> eventIcon)
    : news_(news), eventIcon_(std::move(eventIcon)) {
    TQuickRep& report = QRepNoticias;
    report.Page.TopMargin = report.Page.BottomMargin = 10;
    report.Page.LeftMargin = report.Page.RightMargin = 10;
    report.PrintIfEmpty = false;
    report.DataSet = &news;

    TQRBand& title = report.AddBand(TQRBandType::rbTitle, 9);
    auto& heading = title.Add<TQRSysData>();
    heading.Data = TQRSysDataType::qrsReportTitle;
    heading.AlignToBand = true;
    heading.Alignment = TTextAlign::Center;
    heading.Height = 7;
    heading.Font = ArialFont(140, fsBold, kNavy);

    TQRBand& header = report.AddBand(TQRBandType::rbPageHeader, 5);
    auto& left = header.Add<TQRSysData>();
    left.Data = TQRSysDataType::qrsReportTitle;
    left.Width = 120;
    left.Font = ArialFont(80);
    auto& right = header.Add<TQRLabel>();
    right.AlignToBand = true;
    right.Alignment = TTextAlign::Right;
    right.Font = ArialFont(80);

    TQRBand& columns = report.AddBand(TQRBandType::rbColumnHeader, 5);
    // Each column starts 1 after the previous one ends (0 + 7, then 8), and the last ends at 176 +
    // 14 = 190, the page width. The detail labels below repeat these positions and widths, so
    // change both together.
    for (const auto& [x, width, caption] :
         std::vector<std::tuple<double, double, std::string>>{{0, 7, "Év"},
                                                              {8, 40, "Date"},
                                                              {49, 12, "Âge"},
                                                              {62, 80, "Description"},
                                                              {143, 32, "Expiration"},
                                                              {176, 14, "Supprimer"}})
        AddLabel(columns, x, width, caption).Font = ArialFont(80, fsBold, kNavy);

    TQRBand& detail = report.AddBand(TQRBandType::rbDetail, 5);
    icon_ = &detail.Add<TQRImage>();
    icon_->Width = 4;
    icon_->Height = 4;
    date_ = &AddLabel(detail, 8, 40);
    age_ = &AddLabel(detail, 49, 12, {}, TTextAlign::Right);
    text_ = &AddLabel(detail, 62, 80);
    expiry_ = &AddLabel(detail, 143, 32);
    remove_ = &AddLabel(detail, 176, 14);

    TQRBand& bodyBand = report.AddChild(detail, 4);
    body_ = &bodyBand.Add<TQRMemo>();
    body_->Left = kBodyLeft;
    body_->Width = kPageWidth - kBodyLeft;
    body_->Height = 4;
    body_->Font = ArialFont(80);
    TQRBand& spacing = report.AddChild(bodyBand, 3);

    TQRBand& footer = report.AddBand(TQRBandType::rbPageFooter, 5);
    auto& footerText = AddLabel(footer, 0, 63);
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

    // The handlers hold this object's address and references to parts of its report, so the object
    // must stay where it was built.
    report.BeforePrint = [this, &right, &footerText](TQuickRep&, bool& print) {
        right.Caption = ReportHeaderText();
        footerText.Caption = ReportFooterText();
        // The right edge stays at 190 either way: the body is 160 wide from 30, or 190 wide from
        // 0.
        body_->Left = BodyFullWidth ? 0 : kBodyLeft;
        body_->Width = kPageWidth - body_->Left;
        print = news_.Active() && !news_.IsEmpty();
    };
    detail.BeforePrint = [this](TQRBand&, bool&) {
        const TField* days = news_.FindField("Dias");
        // Only a negative count is expired: -1 prints the text and expiry in red, while 0 or a
        // null stays navy.
        const bool expired = days != nullptr && !days->IsNull() && days->AsInteger() < 0;
        const TField* remove = news_.FindField("fBorrar");
        const bool removing = remove != nullptr && !remove->IsNull() && remove->AsBoolean();
        date_->Caption = Text(news_, "sFecha");
        age_->Caption = Text(news_, "Edad");
        text_->Caption = Text(news_, "sTexto");
        expiry_->Caption = Text(news_, "sCaducidad");
        remove_->Caption = Text(news_, "fBorrar");
        text_->Font.Color = expiry_->Font.Color = expired ? kRed : kNavy;
        remove_->Font.Color = removing ? kRed : kNavy;
        const TField* type = news_.FindField("pEvento");
        // The callback is tested first because calling an empty std::function throws. Without a
        // picture the image is disabled, and it is set again for each record so that no icon
        // carries over.
        icon_->Png = type != nullptr && !type->IsNull() && eventIcon_ ? eventIcon_(type->AsInteger()) : "";
        icon_->Enabled = !icon_->Png.empty();
    };
    bodyBand.BeforePrint = [this](TQRBand&, bool& print) {
        // The document is parsed only in detailed mode; otherwise the lines are cleared and the
        // band is skipped.
        body_->Lines = Detailed ? BodyLines(Text(news_, "mDocRtf")) : std::vector<std::string>{};
        print = Detailed && !body_->Lines.empty();
    };
    spacing.BeforePrint = [this](TQRBand&, bool& print) { print = Detailed; };
}

}  // namespace vesora::Noticias

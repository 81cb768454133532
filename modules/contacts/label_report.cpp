/*
 * Prints a dataset as rows of labels. The constructor creates a fixed set of text and frame places
 * on one detail band; PrepararInformeEtiquetas() then positions those in use and installs the
 * callbacks that run while printing. For each row the report asks whether records remain, and the
 * band callback fills the places and advances the dataset. The callbacks use this object and the
 * caller's dataset, so both must outlive the printing.
 */
#include "modules/contacts/label_report.h"

#include "platform/db/dataset.h"

namespace vesora::contacts {

namespace {
constexpr int kPlaces = 9;
constexpr std::uint32_t kSilver = 0xC0C0C0;
}  // namespace

TFormQRepEtiquetas::TFormQRepEtiquetas() {
    QRepEtiquetas.ReportTitle = "Impression de vignettes";
    report::TQRBand& band = QRepEtiquetas.AddBand(report::TQRBandType::rbDetail, 25);
    for (int i = 0; i < kPlaces; ++i) {
        // Frame and memo are added in pairs, so the same index in frames_ and memos_ means the
        // same label place.
        auto& frame = band.Add<report::TQRShape>();
        frame.Name = "QRFrame" + std::to_string(i + 1);
        frame.Shape = report::TQRShapeType::qrsRectangle;
        frame.PenColor = kSilver;
        frame.Enabled = false;
        frames_.push_back(&frame);
        auto& memo = band.Add<report::TQRMemo>();
        memo.Name = "QRMemo" + std::to_string(i + 1);
        memo.Stretch = false;
        memo.WordWrap = false;
        memo.Enabled = false;
        memos_.push_back(&memo);
    }
}

std::string TFormQRepEtiquetas::PrepararInformeEtiquetas(const TLabelSettings& settings, TDataSet& data,
                                                          TFillLabel fill) {
    const TLabelSheet sheet = ComputeLabelSheet(settings);
    // Returns before any member changes, so a refusal leaves an earlier set-up as it was.
    if (!sheet.Geometry) return sheet.Refusal;
    geometry_ = *sheet.Geometry;
    settings_ = FillEmptyLabelValues(settings);
    data_ = &data;
    fill_ = std::move(fill);

    report::TQRPage& page = QRepEtiquetas.Page;
    page.PaperSize = report::TQRPaperSize::Custom;
    page.Orientation = report::TQROrientation::poPortrait;
    page.Width = geometry_.PageWidth;
    page.Length = geometry_.PageLength;
    page.LeftMargin = *settings_.LeftMargin;
    page.TopMargin = *settings_.TopMargin;
    page.RightMargin = *settings_.RightMargin;
    page.BottomMargin = *settings_.BottomMargin;

    const report::TReportFont font{settings_.Font.Name, settings_.Font.Size * 10, settings_.Font.Style, 0};
    // Half the inner margin stays blank on each side of a label's text.
    const double inset = *settings_.InnerMargin / 2.0;
    for (int i = 0; i < kPlaces; ++i) {
        const bool used = i < geometry_.Across;
        report::TQRMemo& memo = *memos_[static_cast<std::size_t>(i)];
        memo.Enabled = used;
        memo.Font = font;
        // With labels 70 wide and an inner margin of 4, the inset is 2: the second memo starts at
        // 72 and is 66 wide.
        memo.Left = i * geometry_.LabelWidth + inset;
        memo.Top = inset;
        memo.Width = std::max(geometry_.LabelWidth - 2 * inset, 0.0);
        report::TQRShape& frame = *frames_[static_cast<std::size_t>(i)];
        frame.Enabled = used && settings_.Borders;
        frame.Left = i * geometry_.LabelWidth;
        frame.Top = 0;
        frame.Width = geometry_.LabelWidth;
    }

    QRepEtiquetas.BeforePrint = [this](report::TQuickRep&, bool&) {
        data_->First();
        skip_ = *settings_.RowsToSkip;
        row_ = 0;
    };
    QRepEtiquetas.OnNeedData = [this](report::TQuickRep&) { return !data_->Eof(); };
    report::TQRBand& band = *QRepEtiquetas.Band(report::TQRBandType::rbDetail);
    band.BeforePrint = [this, inset](report::TQRBand& row, bool&) {
        // The last row of a page is printed lower so that the rows fit.
        const bool last = geometry_.Down > 1 && row_ % geometry_.Down == geometry_.Down - 1;
        row.Height = last ? geometry_.LastRowHeight : geometry_.LabelHeight;
        ++row_;
        for (std::size_t i = 0; i < memos_.size(); ++i) {
            memos_[i]->Lines.clear();
            memos_[i]->Height = std::max(row.Height - 2 * inset, 0.0);
            frames_[i]->Height = row.Height;
        }
        // A skipped row prints empty and takes no record, but row_ has already counted it, so page
        // positions stay right.
        if (skip_ > 0) {
            --skip_;
            return;
        }
        // The data can end within a row: seven records at three across leave one label in the
        // third row, and the other memos stay cleared.
        for (int i = 0; i < geometry_.Across && !data_->Eof(); ++i) {
            if (fill_) fill_(memos_[static_cast<std::size_t>(i)]->Lines, *settings_.OffsetRight, *settings_.OffsetDown);
            data_->Next();
        }
    };
    return {};
}

}  // namespace vesora::contacts

/*
 * Prints one record per page, with the address text and an optional border sharing one zone.
 * PrepareReport copies the settings into the report and installs the handlers that drive a run:
 * rewind, ask whether a record remains, fill the memo, step on. The handlers use this object and
 * the dataset, so both must outlive every run.
 */
#include "modules/contacts/envelope_report.h"

#include "platform/db/dataset.h"

namespace vesora::contacts {

TFormQRepSobres::TFormQRepSobres() {
    report::TQRBand& band = QRepSobres.AddBand(report::TQRBandType::rbDetail, 100);
    frame_ = &band.Add<report::TQRShape>();
    frame_->Name = "QRFrame";
    frame_->Shape = report::TQRShapeType::qrsRectangle;
    frame_->PenColor = 0xC0C0C0;
    memo_ = &band.Add<report::TQRMemo>();
    memo_->Name = "QRMemo";
    memo_->Stretch = false;
    memo_->WordWrap = true;
}

std::string TFormQRepSobres::PrepareReport(const TEnvelopeSettings& settings, int kind, TDataSet& data,
                                           TFillEnvelope fill) {
    // Checked before anything is assigned, so a refusal leaves an earlier setup intact.
    const TEnvelopePage page = ComputeEnvelopePage(settings, kind);
    if (!page.Paper) return page.Refusal;
    const TEnvelopeSettings s = FillEmptyEnvelopeValues(settings, kind);
    data_ = &data;
    fill_ = std::move(fill);
    firstOnly_ = s.FirstRecordOnly;
    QRepSobres.ReportTitle = EnvelopeReportTitle(kind);
    report::TQRPage& paper = QRepSobres.Page;
    paper.PaperSize = report::TQRPaperSize::Custom;
    // Stays portrait because the orientation already went into the computed width and length;
    // landscape here would turn the page twice.
    paper.Orientation = report::TQROrientation::poPortrait;
    paper.Width = page.Paper->Width;
    paper.Length = page.Paper->Length;
    paper.LeftMargin = paper.TopMargin = paper.RightMargin = paper.BottomMargin = 0;

    report::TQRBand& band = *QRepSobres.Band(report::TQRBandType::rbDetail);
    // Each band fills a page: one record per page.
    band.Height = page.Paper->Length;
    for (report::TQRPrintable* zone : {static_cast<report::TQRPrintable*>(memo_), static_cast<report::TQRPrintable*>(frame_)}) {
        zone->Left = *s.ZoneLeft;
        zone->Top = *s.ZoneTop;
        zone->Width = *s.ZoneWidth;
        zone->Height = *s.ZoneHeight;
    }
    // The memo font takes the size times ten: 12 becomes 120.
    memo_->Font = {s.Font.Name, s.Font.Size * 10, s.Font.Style, 0};
    frame_->Enabled = s.Borders;

    // Rewinds and clears done_ at the start, so the same setup can run more than once.
    QRepSobres.BeforePrint = [this](report::TQuickRep&, bool&) {
        data_->First();
        done_ = false;
    };
    QRepSobres.OnNeedData = [this](report::TQuickRep&) {
        if (data_->Eof() || done_) return false;
        // Set while granting the first record, so with firstOnly_ that page prints and the next
        // request ends the run.
        done_ = firstOnly_;
        return true;
    };
    band.BeforePrint = [this](report::TQRBand&, bool&) {
        memo_->Lines.clear();
        if (fill_) fill_(memo_->Lines);
        // Advances only after the callback has read the current record; the next OnNeedData then
        // tests Eof on the following one.
        data_->Next();
    };
    return {};
}

}  // namespace vesora::contacts

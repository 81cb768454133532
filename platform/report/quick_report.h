// Banded reports. A report is a sheet of paper (size, orientation and
// margins in millimetres) and a list of bands; each band is a strip of the
// paper's printable width holding printables placed in millimetres from the
// band's top-left corner: labels, system data (page number, date and time,
// the report's title), memos, shapes and pictures.
//
// Generation fills the report's page store page by page:
//   - every page begins with the page header band and ends with the page
//     footer band, which stands at the bottom of the printable area;
//   - the title band follows the first page header, and the column header
//     follows the title there (the page header elsewhere);
//   - the detail band prints once for every record of the report's dataset
//     (from the first), or once when there is none;
// A band that does not fit the rest of the page goes to the next one. A
// memo set to stretch grows its band to hold all its lines, word-wrapped to
// its width; when they do not fit, the band prints what fits and goes on at
// the top of the next page (after its header) with the rest. Each printed
// band gets the next band id of the page store.
//
// Events: the report's BeforePrint runs before every generation and may
// cancel it; a band's BeforePrint runs before each printing of the band and
// may skip it; a label's OnPrint may change its text each time.
//
// Texts are measured with the font sized in page units (page_painter.h), so
// a report lays out the same on every device; a QGuiApplication must exist.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/page_store.h"

class QPrinter;

namespace vesora {
class TDataSet;
}

namespace vesora::report {

enum class TQRPaperSize { A4, A5, Letter, Legal, Custom };
enum class TQROrientation { poPortrait, poLandscape };

struct TQRPage {
    TQRPaperSize PaperSize = TQRPaperSize::A4;
    TQROrientation Orientation = TQROrientation::poPortrait;
    // Used with Custom; otherwise the paper size's own (portrait).
    double Width = 210;
    double Length = 297;
    double LeftMargin = 10;
    double TopMargin = 10;
    double RightMargin = 10;
    double BottomMargin = 10;
    // Columns of the body: every band but the title, the page header and
    // the page footer takes one column's width; records run down the first
    // column, then the next, before a new page begins.
    int Columns = 1;
    double ColumnSpace = 0;

    // The paper's width and length in millimetres as oriented.
    double PaperWidth() const;
    double PaperLength() const;
};

class TQRBand;

// What a printable adds to a band as it prints.
struct TBandContext {
    int PageNumber = 0;
    std::string ReportTitle;
    TUnit BandWidth = 0;
};

class TQRPrintable {
public:
    virtual ~TQRPrintable() = default;

    std::string Name;
    double Left = 0, Top = 0, Width = 40, Height = 5;
    TReportFont Font;
    TTextAlign Alignment = TTextAlign::Left;
    // The box spans the band's whole width (with Alignment within it).
    bool AlignToBand = false;
    bool Enabled = true;

    // The items it prints, with boxes relative to the band's top-left.
    virtual std::vector<TPageItem> Print(const TBandContext& context) = 0;

protected:
    TUnitRect Box(const TBandContext& context) const;
    TPageItem TextItem(const TBandContext& context, std::vector<std::string> lines) const;
};

class TQRLabel : public TQRPrintable {
public:
    std::string Caption;
    // May change the text printed this time.
    std::function<void(TQRLabel& sender, std::string& value)> OnPrint;
    std::vector<TPageItem> Print(const TBandContext& context) override;
};

enum class TQRSysDataType { qrsPageNumber, qrsDate, qrsTime, qrsDateTime, qrsReportTitle, qrsPageOfPages };

// Text followed by the datum; dates and times are the clock's (platform/ui).
// The page of pages is the page number, PagesSeparator and the page count,
// which is filled in once the last page is made.
class TQRSysData : public TQRPrintable {
public:
    TQRSysDataType Data = TQRSysDataType::qrsPageNumber;
    std::string Text;
    std::string PagesSeparator = " / ";
    std::vector<TPageItem> Print(const TBandContext& context) override;
};

// Lines of text ("\r\n", "\r" or "\n" inside a line also break it). With
// Stretch it grows downward to hold every line; otherwise what does not fit
// its height is not printed.
class TQRMemo : public TQRPrintable {
public:
    std::vector<std::string> Lines;
    bool Stretch = true;
    bool WordWrap = true;
    std::vector<TPageItem> Print(const TBandContext& context) override;

    // The printed lines for a width in page units, and their spacing.
    std::vector<std::string> WrappedLines(TUnit width) const;
    TUnit LineHeight() const;
};

enum class TQRShapeType { qrsHorLine, qrsVertLine, qrsRectangle };

class TQRShape : public TQRPrintable {
public:
    TQRShapeType Shape = TQRShapeType::qrsHorLine;
    TUnit PenWidth = 0;
    std::uint32_t PenColor = 0x000000;
    std::vector<TPageItem> Print(const TBandContext& context) override;
};

// A picture (PNG bytes) stretched to its box.
class TQRImage : public TQRPrintable {
public:
    std::string Png;
    std::vector<TPageItem> Print(const TBandContext& context) override;
};

enum class TQRBandType {
    rbTitle,
    rbPageHeader,
    rbColumnHeader,
    rbGroupHeader,
    rbDetail,
    rbPageFooter,
    rbChild,
    rbSubDetail,
    rbGroupFooter
};

class TQRBand {
public:
    explicit TQRBand(TQRBandType type, double height) : BandType(type), Height(height) {}

    TQRBandType BandType;
    // Millimetres; a stretching memo may make a printing taller.
    double Height;
    bool Enabled = true;
    std::function<void(TQRBand& sender, bool& printBand)> BeforePrint;
    // The next band of its chain (AddChild): printed right after this one,
    // whether this one printed or not, and followed by its own child.
    TQRBand* ChildBand = nullptr;

    // Group header: the group of the current record; the header prints
    // before the first record and before every record whose group differs
    // from the one before. With ForceNewPage each new group after the first
    // starts a page.
    std::function<std::string()> GroupKey;
    bool ForceNewPage = false;

    // Sub-detail: its records (not owned; used when open) and the chains
    // printed before and after them (AddSubDetailHeader, AddSubDetailFooter).
    TDataSet* DataSet = nullptr;
    TQRBand* HeaderBand = nullptr;
    TQRBand* FooterBand = nullptr;

    template <class T>
    T& Add() {
        auto item = std::make_unique<T>();
        T& ref = *item;
        items_.push_back(std::move(item));
        return ref;
    }
    const std::vector<std::unique_ptr<TQRPrintable>>& Items() const { return items_; }

private:
    std::vector<std::unique_ptr<TQRPrintable>> items_;
};

class TQuickRep {
public:
    TQuickRep();
    ~TQuickRep();

    std::string ReportTitle;
    TQRPage Page;
    int Tag = 0;
    // Records for the detail band; not owned. Used when open.
    TDataSet* DataSet = nullptr;

    // A new band (owned by the report); one of each kind is used. The
    // column header prints under the page header on every page.
    TQRBand& AddBand(TQRBandType type, double height);
    // A new child band at the end of parent's chain.
    TQRBand& AddChild(TQRBand& parent, double height);
    // A sub-detail over its own records: after every printing of the detail
    // band (once when there is none), each sub-detail in the order added
    // prints its header chain, its own chain once for every record of its
    // dataset, then its footer chain. Header and footer print also when
    // the dataset is empty; their BeforePrint may skip them.
    TQRBand& AddSubDetail(TDataSet* data, double height);
    TQRBand& AddSubDetailHeader(TQRBand& subDetail, double height);
    TQRBand& AddSubDetailFooter(TQRBand& subDetail, double height);
    const std::vector<TQRBand*>& SubDetails() const { return subDetails_; }
    // False: an empty dataset gives no page at all.
    bool PrintIfEmpty = true;
    TQRBand* Band(TQRBandType type) const;

    // When set, drives the detail band in place of the dataset: the band
    // prints again each time it answers true (labels and envelopes ask their
    // records this way).
    std::function<bool(TQuickRep& sender)> OnNeedData;

    // Runs before every generation; printReport := false cancels it.
    std::function<void(TQuickRep& sender, bool& printReport)> BeforePrint;
    // The preview handler: the window that shows the report, called by
    // Preview before generating.
    std::function<void(TQuickRep& sender)> OnPreview;

    // The page store the report generates into.
    TQRPrinter& QRPrinter() { return store_; }
    const TQRPrinter& QRPrinter() const { return store_; }

    // Generates every page into the page store (emptied first).
    void Prepare();
    // Calls the preview handler, then generates.
    void Preview();

    // The report's printer settings; made on first use.
    QPrinter& Printer();
    // The printer set-up dialog, run through the dialog service; Tag := 0
    // when it is accepted. true when accepted.
    bool PrinterSetup();
    // Prints the generated pages (generating them first when there are
    // none) in the printer's page range.
    void Print();

private:
    class TGenerator;

    std::vector<std::unique_ptr<TQRBand>> bands_;
    // Sub-details and their headers and footers, which Band does not find.
    std::vector<std::unique_ptr<TQRBand>> attached_;
    std::vector<TQRBand*> subDetails_;
    TQRPrinter store_;
    std::unique_ptr<QPrinter> printer_;
};

// The program's printer: the printer, colour mode and two-sided printing
// chosen in the program's printer set-up. Every report's printer starts
// from it; the paper and margins stay the report's own.
QPrinter& ProgramPrinter();
// The program's printer set-up dialog, run through the dialog service.
// true when accepted.
bool ProgramPrinterSetup();

// A one-line label, 4 mm high, at left on band and width wide.
TQRLabel& AddLabel(TQRBand& band, double left, double width, const std::string& caption = {},
                   TTextAlign align = TTextAlign::Left, const TReportFont& font = ArialFont(80));

}  // namespace vesora::report

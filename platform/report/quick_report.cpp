// Report generation: bands laid down page by page into the page store.
#include "platform/report/quick_report.h"

#include <QFontMetricsF>
#include <QPrintDialog>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QPrinter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "platform/db/dataset.h"
#include "platform/os/date_time.h"
#include "platform/os/formatting.h"
#include "platform/report/page_painter.h"
#include "platform/ui/ui_services.h"

namespace vesora::report {

namespace {

// Stands for the page count in a page-of-pages text until the last page is made.
constexpr const char* kPageCountMark = "\x1f#pages#\x1f";

// Portrait measures in millimetres; PaperWidth and PaperLength swap them for landscape.
struct TPaper {
    double Width, Length;
};

// Both callers handle Custom before calling, so its case here just shares the A4 result.
TPaper PaperOf(TQRPaperSize size) {
    switch (size) {
        case TQRPaperSize::A5: return {148, 210};
        case TQRPaperSize::Letter: return {215.9, 279.4};
        case TQRPaperSize::Legal: return {215.9, 355.6};
        case TQRPaperSize::A4:
        case TQRPaperSize::Custom: break;
    }
    return {210, 297};
}

// Splits a text at "\r\n", "\r" or "\n".
std::vector<std::string> SplitLines(const std::string& text) {
    // The result has at least one line: an empty text gives one empty line, and a closing break
    // adds one, so "a\r\nb\n" gives "a", "b" and "".
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(std::move(line));
            // A moved-from string has unspecified content, so it is cleared before it collects the
            // next line.
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(std::move(line));
    return lines;
}

// Rounded up to a whole page unit, so stacked lines do not creep into one another.
TUnit FontLineHeight(const TReportFont& font) {
    return static_cast<TUnit>(std::ceil(QFontMetricsF(UnitFont(font)).lineSpacing()));
}

TDateTime ClockNow() {
    const ui::LocalDateTime now = ui::CurrentClock().Now();
    return EncodeDate(now.Year, now.Month, now.Day) + EncodeTime(now.Hour, now.Minute, now.Second, 0);
}

}  // namespace

// Landscape swaps the sides of a Custom paper too: Width 100 and Length 200 give a paper 200 wide.
double TQRPage::PaperWidth() const {
    const TPaper paper = PaperSize == TQRPaperSize::Custom ? TPaper{Width, Length} : PaperOf(PaperSize);
    return Orientation == TQROrientation::poLandscape ? paper.Length : paper.Width;
}

double TQRPage::PaperLength() const {
    const TPaper paper = PaperSize == TQRPaperSize::Custom ? TPaper{Width, Length} : PaperOf(PaperSize);
    return Orientation == TQROrientation::poLandscape ? paper.Width : paper.Length;
}

// ---- Printables ---------------------------------------------------------------

TUnitRect TQRPrintable::Box(const TBandContext& context) const {
    // AlignToBand replaces Left and Width but keeps Top and Height. BandWidth is already in page
    // units, so it is not converted.
    if (AlignToBand) return {0, MMToUnits(Top), context.BandWidth, MMToUnits(Height)};
    return {MMToUnits(Left), MMToUnits(Top), MMToUnits(Width), MMToUnits(Height)};
}

TPageItem TQRPrintable::TextItem(const TBandContext& context, std::vector<std::string> lines) const {
    TPageItem item;
    item.Kind = TItemKind::Text;
    item.Font = Font;
    item.Align = Alignment;
    item.LineHeight = FontLineHeight(Font);
    item.Box = Box(context);
    // Grows the box to hold its lines: height 500 with three lines of 400 becomes 1200. The count
    // must be read before lines is moved from below.
    item.Box.Height = std::max<TUnit>(item.Box.Height, item.LineHeight * TUnit(lines.size()));
    item.Lines = std::move(lines);
    return item;
}

std::vector<TPageItem> TQRLabel::Print(const TBandContext& context) {
    std::string value = Caption;
    // The handler edits a copy, so Caption is unchanged and the next printing starts from it
    // again.
    if (OnPrint) OnPrint(*this, value);
    return {TextItem(context, SplitLines(value))};
}

std::vector<TPageItem> TQRSysData::Print(const TBandContext& context) {
    std::string datum;
    switch (Data) {
        case TQRSysDataType::qrsPageNumber: datum = IntToStr(context.PageNumber); break;
        case TQRSysDataType::qrsDate: datum = DateToStr(ClockNow()); break;
        case TQRSysDataType::qrsTime: datum = TimeToStr(ClockNow()); break;
        case TQRSysDataType::qrsDateTime: datum = DateToStr(ClockNow()) + " " + TimeToStr(ClockNow()); break;
        case TQRSysDataType::qrsReportTitle: datum = context.ReportTitle; break;
        case TQRSysDataType::qrsPageOfPages:
            // The total is unknown while pages are being made; Run replaces the mark in the stored
            // texts after the last page.
            datum = IntToStr(context.PageNumber) + PagesSeparator + kPageCountMark;
            break;
    }
    return {TextItem(context, {Text + datum})};
}

TUnit TQRMemo::LineHeight() const { return FontLineHeight(Font); }

std::vector<std::string> TQRMemo::WrappedLines(TUnit width) const {
    std::vector<std::string> out;
    const QFont font = UnitFont(Font);
    for (const auto& source : Lines) {
        for (const auto& line : SplitLines(source)) {
            // Blank lines are kept as they are, so spacing between paragraphs survives wrapping.
            if (!WordWrap || line.empty()) {
                out.push_back(line);
                continue;
            }
            const QString text = QString::fromStdString(line);
            QTextLayout layout(text, font);
            QTextOption option;
            // A word wider than the memo is broken inside the word instead of running past the
            // edge.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine()) {
                // Setting the width is what lays the piece out, so its start and length are valid
                // only afterwards. The minimum of 1 guards against a zero or negative width.
                piece.setLineWidth(std::max<TUnit>(width, 1));
                // Positions count QString characters, not UTF-8 bytes, so the piece is cut from
                // text and not from line. Trailing spaces are then dropped so that they do not
                // count in the printed line.
                QString part = text.mid(piece.textStart(), piece.textLength());
                while (part.endsWith(QLatin1Char(' '))) part.chop(1);
                out.push_back(part.toStdString());
            }
            layout.endLayout();
        }
    }
    return out;
}

std::vector<TPageItem> TQRMemo::Print(const TBandContext& context) {
    const TUnitRect box = Box(context);
    std::vector<std::string> lines = WrappedLines(box.Width);
    // Called without lines to get the font, alignment, line height and box; the wrapped lines are
    // added at the end.
    TPageItem item = TextItem(context, {});
    if (!Stretch) {
        // Whole lines only: a height of 1000 with lines of 300 keeps three. A line height of zero
        // keeps none and avoids the division.
        const std::size_t fit = item.LineHeight > 0 ? std::size_t(std::max<TUnit>(box.Height / item.LineHeight, 0)) : 0;
        if (lines.size() > fit) lines.resize(fit);
        item.Box.Height = box.Height;
    } else {
        item.Box.Height = std::max<TUnit>(box.Height, item.LineHeight * TUnit(lines.size()));
    }
    item.Lines = std::move(lines);
    return {item};
}

std::vector<TPageItem> TQRShape::Print(const TBandContext& context) {
    const TUnitRect box = Box(context);
    TPageItem item;
    item.PenWidth = PenWidth;
    item.PenColor = PenColor;
    switch (Shape) {
        case TQRShapeType::qrsHorLine:
            item.Kind = TItemKind::Line;
            // A line is a box without thickness through the middle of the shape's box: Top 100 and
            // Height 500 put it at 350.
            item.Box = {box.Left, box.Top + box.Height / 2, box.Width, 0};
            break;
        case TQRShapeType::qrsVertLine:
            item.Kind = TItemKind::Line;
            item.Box = {box.Left + box.Width / 2, box.Top, 0, box.Height};
            break;
        case TQRShapeType::qrsRectangle:
            item.Kind = TItemKind::Rect;
            item.Box = box;
            break;
    }
    return {item};
}

std::vector<TPageItem> TQRImage::Print(const TBandContext& context) {
    TPageItem item;
    item.Kind = TItemKind::Picture;
    item.Box = Box(context);
    item.Data = Png;
    return {item};
}

// ---- Generation ----------------------------------------------------------------

class TQuickRep::TGenerator {
public:
    // Fixes the page geometry for the whole run, in page units. Changes that an event makes to the
    // report's Page, title text or footer height during generation do not alter these values.
    explicit TGenerator(TQuickRep& report) : report_(report), store_(report.store_) {
        paperWidth_ = MMToUnits(report.Page.PaperWidth());
        paperLength_ = MMToUnits(report.Page.PaperLength());
        left_ = MMToUnits(report.Page.LeftMargin);
        top_ = MMToUnits(report.Page.TopMargin);
        fullWidth_ = paperWidth_ - left_ - MMToUnits(report.Page.RightMargin);
        columns_ = std::max(report.Page.Columns, 1);
        const TUnit space = MMToUnits(report.Page.ColumnSpace);
        // The gaps are taken off before dividing: 190 mm with two columns 10 mm apart gives
        // columns of 90 mm, whose left edges are 100 mm apart.
        columnWidth_ = (fullWidth_ - space * (columns_ - 1)) / columns_;
        columnStep_ = columnWidth_ + space;
        context_.BandWidth = fullWidth_;
        context_.ReportTitle = report.ReportTitle;
        footer_ = report.Band(TQRBandType::rbPageFooter);
        if (footer_ && !footer_->Enabled) footer_ = nullptr;
        // The lowest point body bands may reach. A4 portrait with a 10 mm bottom margin and an 8
        // mm footer gives 279 mm. The footer's space stays reserved even on a page where its
        // BeforePrint skips it.
        limit_ = paperLength_ - MMToUnits(report.Page.BottomMargin) - (footer_ ? MMToUnits(footer_->Height) : 0);
    }

    // Drives the whole generation: StartPage opens a page, PrintBand fills it and calls
    // NextColumnOrPage when room runs out, and EndPage adds the footer and hands the page to the
    // store. The position y_ and the current column are shared by all these steps, so their order
    // matters.
    void Run() {
        // The title comes between the first page's header and its column header.
        TQRBand* title = report_.Band(TQRBandType::rbTitle);
        StartPage(title == nullptr);
        if (title != nullptr) {
            wide_ = true;
            PrintChain(*title);
            wide_ = false;
            // Later columns of this page start at bodyTop_, so it has to move below the title
            // before the column header is printed.
            bodyTop_ = y_;
            PrintColumnHeader();
        }
        if (TQRBand* detail = report_.Band(TQRBandType::rbDetail)) {
            TDataSet* data = report_.DataSet;
            // OnNeedData takes precedence over an open dataset, and with neither the detail prints
            // once. Cancellation is tested before the handler is called, so a cancelled run asks
            // for no further record.
            if (report_.OnNeedData) {
                while (!store_.Cancelled() && report_.OnNeedData(report_)) PrintRecord(*detail);
            } else if (data && data->Active()) {
                for (data->First(); !data->Eof() && !store_.Cancelled(); data->Next()) PrintRecord(*detail);
            } else {
                PrintRecord(*detail);
            }
        } else {
            PrintSubDetails();
        }
        EndPage(true);
        // Must follow the last EndPage, as the page count is not final until that page is stored.
        store_.ReplaceInTexts(kPageCountMark, IntToStr(store_.PageCount()));
    }

private:
    // One printable's items, with what a stretching one still has to print.
    struct TPlaced {
        TPageItem Item;
        // Set for the text of a memo with Stretch. Everything else prints whole with the band's
        // first portion.
        bool Stretching = false;
        std::size_t Done = 0;  // lines printed on earlier pages
    };

    // Resets the position and column and builds a new page_, which EndPage has moved away. Page
    // numbers start at 1 because the context starts at 0. The page header chain uses the full
    // width, the body afterwards one column's.
    void StartPage(bool columnHeader = true) {
        ++context_.PageNumber;
        page_ = TReportPage{paperWidth_, paperLength_, {}};
        y_ = top_;
        column_ = 0;
        wide_ = true;
        if (TQRBand* header = report_.Band(TQRBandType::rbPageHeader))
            for (TQRBand* band = header; band != nullptr; band = band->ChildBand) PrintFixedBand(*band);
        wide_ = false;
        bodyTop_ = y_;
        if (columnHeader) PrintColumnHeader();
    }

    // The column header at the top of the current column.
    void PrintColumnHeader() {
        y_ = bodyTop_;
        if (TQRBand* columns = report_.Band(TQRBandType::rbColumnHeader))
            for (TQRBand* band = columns; band != nullptr; band = band->ChildBand) PrintFixedBand(*band);
        // PrintBand compares y_ with this to tell whether anything has taken space in the column
        // yet.
        columnTop_ = y_;
    }

    // What no longer fits goes to the top of the next column, or of a new page.
    void NextColumnOrPage() {
        // With two columns, column 0 moves on to column 1 of the same page; from column 1 the test
        // 2 < 2 fails and a new page starts.
        if (column_ + 1 < columns_) {
            ++column_;
            PrintColumnHeader();
            return;
        }
        EndPage(false);
        StartPage();
    }

    // Each band finds its own room, so a chain may be divided between columns or pages.
    void PrintChain(TQRBand& band) {
        for (TQRBand* at = &band; at != nullptr; at = at->ChildBand) PrintBand(*at);
    }

    // One record: its group header when the group changes, then the detail
    // band and its chain.
    void PrintRecord(TQRBand& detail) {
        TQRBand* group = report_.Band(TQRBandType::rbGroupHeader);
        if (group != nullptr && group->GroupKey) {
            std::string key = group->GroupKey();
            // inGroup_ is kept apart from the key so that a first group whose key is empty still
            // gets its header.
            if (!inGroup_ || key != groupKey_) {
                // A page whose body is still untouched is used as it is; breaking there would
                // leave an empty page.
                if (inGroup_ && group->ForceNewPage && (y_ > columnTop_ || column_ > 0)) {
                    EndPage(false);
                    StartPage();
                }
                inGroup_ = true;
                groupKey_ = std::move(key);
                PrintChain(*group);
            }
        }
        PrintChain(detail);
        PrintSubDetails();
    }

    // Every call rewinds each open dataset, so its records print again for each detail record.
    // With a missing or closed dataset, just the header and footer chains print.
    void PrintSubDetails() {
        for (TQRBand* sub : report_.SubDetails()) {
            if (sub->HeaderBand != nullptr) PrintChain(*sub->HeaderBand);
            if (TDataSet* data = sub->DataSet; data != nullptr && data->Active())
                for (data->First(); !data->Eof() && !store_.Cancelled(); data->Next()) PrintChain(*sub);
            if (sub->FooterBand != nullptr) PrintChain(*sub->FooterBand);
        }
    }

    void EndPage(bool last) {
        if (footer_) {
            // Places the footer at the bottom however little the body has used.
            y_ = limit_;
            wide_ = true;
            PrintFixedBand(*footer_);
            wide_ = false;
        }
        // Set before the page is added, so the last page arrives in a store already marked
        // finished.
        if (last) store_.SetStatus(TPageStoreStatus::mpFinished);
        store_.AddPage(std::move(page_));
    }

    // A disabled band does not fire its event. PrintBand asks once before its loop, so a band
    // split over several pages fires BeforePrint once, not once per page.
    bool Wanted(TQRBand& band) {
        if (!band.Enabled) return false;
        bool printBand = true;
        if (band.BeforePrint) band.BeforePrint(band, printBand);
        return printBand;
    }

    // Runs after BeforePrint, so changes the handler makes to the band's printables show in this
    // printing. The band width is set first because memos aligned to the band wrap to it.
    std::vector<TPlaced> Layout(TQRBand& band) {
        context_.BandWidth = wide_ ? fullWidth_ : columnWidth_;
        std::vector<TPlaced> placed;
        for (const auto& printable : band.Items()) {
            if (!printable->Enabled) continue;
            const auto* memo = dynamic_cast<const TQRMemo*>(printable.get());
            for (auto& item : printable->Print(context_))
                placed.push_back({std::move(item), memo && memo->Stretch && item.Kind == TItemKind::Text, 0});
        }
        return placed;
    }

    // Turns a position within the band into one on the paper by adding the left margin, the
    // column's offset and atY. With a 10 mm margin and a 100 mm step, an item at 5 mm in the
    // second column lands at 115 mm. It works on a copy because the layout may still be needed for
    // later portions.
    void Emit(const TPageItem& item, std::int32_t bandId, TUnit atY) {
        TPageItem copy = item;
        copy.BandId = bandId;
        copy.Box.Left += left_ + (wide_ ? 0 : column_ * columnStep_);
        copy.Box.Top += atY;
        page_.Items.push_back(std::move(copy));
    }

    // Page header and footer: printed where they stand, never split.
    void PrintFixedBand(TQRBand& band) {
        if (!Wanted(band)) return;
        const std::int32_t id = ++bandId_;
        for (const auto& placed : Layout(band)) Emit(placed.Item, id, y_);
        // Advances by the declared height, which for the footer is what limit_ reserved, whatever
        // the height of its items.
        y_ += MMToUnits(band.Height);
    }

    // Lays the band out once, then loops: measure what is left, print it all if it fits, otherwise
    // split it here or move on. For a band height of 1000, a memo at top 200 with five lines of
    // 400 and room for 1500, 2200 is needed; three lines print here, and the other two need 800 in
    // the next column or page.
    void PrintBand(TQRBand& band) {
        if (store_.Cancelled() || !Wanted(band)) return;
        // All portions of a split band share this id, wherever they land.
        const std::int32_t id = ++bandId_;
        std::vector<TPlaced> placed = Layout(band);
        const TUnit bandHeight = MMToUnits(band.Height);
        for (bool first = true;;) {
            const TUnit room = limit_ - y_;
            // What the band needs here: its fixed part on its first page, and
            // the lines its stretching memos still hold.
            TUnit fixedBottom = first ? bandHeight : 0;
            TUnit needed = fixedBottom;
            bool fixedFits = true;
            for (const auto& p : placed) {
                if (!p.Stretching) {
                    if (first) {
                        // An item reaching below the band's height makes the band taller. On later
                        // portions these items are already printed and need nothing.
                        fixedBottom = std::max(fixedBottom, p.Item.Box.Bottom());
                        needed = std::max(needed, p.Item.Box.Bottom());
                    }
                    continue;
                }
                const TUnit top = first ? p.Item.Box.Top : 0;
                needed = std::max(needed, top + p.Item.LineHeight * TUnit(p.Item.Lines.size() - p.Done));
            }
            // The fixed part cannot be divided, so a split here is considered only when all of it
            // fits.
            fixedFits = fixedBottom <= room;
            if (needed <= room) {
                PlacePortion(placed, id, first, room, /*all=*/true);
                y_ += needed;
                return;
            }
            const bool freshPage = y_ == columnTop_;
            bool progress = fixedFits;
            if (progress) {
                // Fitting the fixed part is not enough: at least one memo line must fit as well,
                // otherwise the band moves on whole.
                progress = false;
                for (const auto& p : placed)
                    if (p.Stretching && p.Done < p.Item.Lines.size() && FitLines(p, first, room) > 0) progress = true;
            }
            // Without the fresh-column test, a band too tall for an empty page would move on
            // forever.
            if (!progress && !freshPage) {
                NextColumnOrPage();
                continue;
            }
            // On a fresh page something always prints, so a band taller than
            // any page still moves on.
            PlacePortion(placed, id, first, room, /*all=*/false);
            bool left = false;
            for (const auto& p : placed)
                if (p.Stretching && p.Done < p.Item.Lines.size()) left = true;
            // Treats the column as full after a partial print, so the next band that needs height
            // goes to the next column or page.
            y_ = limit_;
            if (!left) return;
            NextColumnOrPage();
            // From here on the fixed items are not repeated and the memos continue from the top of
            // the new space.
            first = false;
        }
    }

    // Counts whole lines below the memo's top: (1500 - 200) / 400 gives 3. Negative room gives 0,
    // and a line height of zero or less counts everything left instead of dividing. The result may
    // exceed the lines remaining; PlacePortion caps it.
    static std::size_t FitLines(const TPlaced& p, bool first, TUnit room) {
        if (p.Item.LineHeight <= 0) return p.Item.Lines.size() - p.Done;
        const TUnit top = first ? p.Item.Box.Top : 0;
        return std::size_t(std::max<TUnit>((room - top) / p.Item.LineHeight, 0));
    }

    // Prints the band's part that goes on this page: the fixed items on its
    // first page, and of every stretching memo the lines that fit (all, when
    // everything fits; at least one otherwise).
    void PlacePortion(std::vector<TPlaced>& placed, std::int32_t id, bool first, TUnit room, bool all) {
        for (auto& p : placed) {
            if (!p.Stretching) {
                if (first) Emit(p.Item, id, y_);
                continue;
            }
            const std::size_t remaining = p.Item.Lines.size() - p.Done;
            // A memo already finished adds nothing to later portions, but an empty one still emits
            // its box on the first.
            if (remaining == 0 && !first) continue;
            // The minimum of one line makes Done advance, which is what ends the loop in
            // PrintBand. With five lines left, a fit of 3 prints three and a fit of 0 prints one.
            const std::size_t count = all ? remaining : std::min(remaining, std::max<std::size_t>(FitLines(p, first, room), 1));
            TPageItem portion = p.Item;
            portion.Lines.assign(p.Item.Lines.begin() + std::ptrdiff_t(p.Done),
                                 p.Item.Lines.begin() + std::ptrdiff_t(p.Done + count));
            if (!first) portion.Box.Top = 0;
            portion.Box.Height = std::max<TUnit>(first ? p.Item.Box.Height : 0, portion.LineHeight * TUnit(count));
            // A split portion is as tall as its lines; the memo's own minimum height applies only
            // when everything fits.
            if (!all) portion.Box.Height = portion.LineHeight * TUnit(count);
            Emit(portion, id, y_);
            // PrintBand reads Done to see what is left, and the next portion starts there.
            p.Done += count;
        }
    }

    TQuickRep& report_;
    TQRPrinter& store_;
    TBandContext context_;
    TQRBand* footer_ = nullptr;
    TReportPage page_;
    TUnit paperWidth_ = 0, paperLength_ = 0, left_ = 0, top_ = 0, limit_ = 0;
    // Where the next band goes, where the columns of this page begin, and where bands start below
    // the column header.
    TUnit y_ = 0, bodyTop_ = 0, columnTop_ = 0;
    TUnit fullWidth_ = 0, columnWidth_ = 0, columnStep_ = 0;
    int columns_ = 1, column_ = 0;
    bool wide_ = false;
    std::int32_t bandId_ = 0;
    bool inGroup_ = false;
    std::string groupKey_;
};

// Defined here because the header only declares QPrinter, and destroying the unique_ptr to it
// needs the complete type.
TQuickRep::TQuickRep() = default;
TQuickRep::~TQuickRep() = default;

// The band owns the label, so the returned reference lasts as long as the band does.
TQRLabel& AddLabel(TQRBand& band, double left, double width, const std::string& caption, TTextAlign align,
                   const TReportFont& font) {
    auto& label = band.Add<TQRLabel>();
    label.Left = left;
    label.Width = width;
    label.Height = 4;
    label.Caption = caption;
    label.Alignment = align;
    label.Font = font;
    return label;
}

TQRBand& TQuickRep::AddBand(TQRBandType type, double height) {
    // Bands are allocated one by one, so references handed out earlier stay valid when the vector
    // grows.
    bands_.push_back(std::make_unique<TQRBand>(type, height));
    return *bands_.back();
}

// Walks to the end first, so two calls on the same parent print in the order they were added.
TQRBand& TQuickRep::AddChild(TQRBand& parent, double height) {
    TQRBand* last = &parent;
    while (last->ChildBand != nullptr) last = last->ChildBand;
    last->ChildBand = &AddBand(TQRBandType::rbChild, height);
    return *last->ChildBand;
}

TQRBand& TQuickRep::AddSubDetail(TDataSet* data, double height) {
    attached_.push_back(std::make_unique<TQRBand>(TQRBandType::rbSubDetail, height));
    attached_.back()->DataSet = data;
    subDetails_.push_back(attached_.back().get());
    return *attached_.back();
}

// Stored in attached_ so that Band(rbGroupHeader), used for the detail's group, cannot return a
// sub-detail's header.
TQRBand& TQuickRep::AddSubDetailHeader(TQRBand& subDetail, double height) {
    attached_.push_back(std::make_unique<TQRBand>(TQRBandType::rbGroupHeader, height));
    subDetail.HeaderBand = attached_.back().get();
    return *attached_.back();
}

TQRBand& TQuickRep::AddSubDetailFooter(TQRBand& subDetail, double height) {
    attached_.push_back(std::make_unique<TQRBand>(TQRBandType::rbGroupFooter, height));
    subDetail.FooterBand = attached_.back().get();
    return *attached_.back();
}

// Returns the first band added of that type, enabled or not; callers must expect nullptr.
TQRBand* TQuickRep::Band(TQRBandType type) const {
    for (const auto& band : bands_)
        if (band->BandType == type) return band.get();
    return nullptr;
}

// Leaves the store finished on every way out, with no pages when BeforePrint cancels or an empty
// dataset is to be skipped. The emptiness test comes after BeforePrint, so the handler may still
// open or change the dataset.
void TQuickRep::Prepare() {
    store_.Clear();
    store_.SetTitle(ReportTitle);
    bool printReport = true;
    if (BeforePrint) BeforePrint(*this, printReport);
    if (!printReport) {
        store_.SetStatus(TPageStoreStatus::mpFinished);
        return;
    }
    if (!PrintIfEmpty && !OnNeedData && DataSet != nullptr && DataSet->Active() && DataSet->IsEmpty()) {
        store_.SetStatus(TPageStoreStatus::mpFinished);
        return;
    }
    store_.SetStatus(TPageStoreStatus::mpBusy);
    try {
        TGenerator(*this).Run();
    } catch (...) {
        // Ends the busy state before passing the exception on; pages already added stay in the
        // store.
        store_.SetStatus(TPageStoreStatus::mpFinished);
        throw;
    }
    store_.SetStatus(TPageStoreStatus::mpFinished);
}

void TQuickRep::Preview() {
    // Generation starts only after the handler returns, so a handler that waits for its window to
    // close delays every page until then.
    if (OnPreview) OnPreview(*this);
    Prepare();
}

QPrinter& TQuickRep::Printer() {
    // The program's choices are copied once, when this printer is made; later changes to the
    // program's printer do not reach it.
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        const QPrinter& program = ProgramPrinter();
        if (program.outputFormat() == QPrinter::NativeFormat && !program.printerName().isEmpty())
            printer_->setPrinterName(program.printerName());
        printer_->setColorMode(program.colorMode());
        printer_->setDuplex(program.duplex());
    }
    return *printer_;
}

QPrinter& ProgramPrinter() {
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

bool ProgramPrinterSetup() {
    QPrintDialog dialog(&ProgramPrinter());
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog"));
    // The program's command sets the printer up; it prints nothing.
    dialog.setWindowTitle(QStringLiteral("Configuration de l'imprimante"));
    // Its button keeps the choice: it does not say it prints.
    for (QDialogButtonBox* buttons : dialog.findChildren<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("&Valider"));
    return ui::CurrentDialogs().ExecModal(dialog) == QDialog::Accepted;
}

bool TQuickRep::PrinterSetup() {
    QPrintDialog dialog(&Printer());
    dialog.setObjectName(QStringLiteral("PrinterSetup"));
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return false;
    // Tag keeps its value when the dialog is cancelled, since that path has already returned.
    Tag = 0;
    return true;
}

void TQuickRep::Print() {
    // Pages already in the store are printed as they stand; call Prepare first to pick up changed
    // data.
    if (store_.PageCount() == 0) Prepare();
    QPrinter& printer = Printer();
    int from = printer.fromPage(), to = printer.toPage();
    // In Qt a range of 0 to 0 means no range was set, so twelve pages print as 1 to 12, while a
    // chosen 3 to 5 passes unchanged.
    if (from == 0 && to == 0) to = store_.PageCount();
    PrintPages(printer, store_, std::max(from, 1), to);
}

}  // namespace vesora::report

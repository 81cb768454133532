/*
 * Builds the printed contact lists: the full address report and, with one class, the telephone
 * list and the two pocket lists. Small helpers lay out titles, group headings and footers, and
 * handlers on the bands fill in the texts as printing goes. In the full report NextItem turns each
 * contact into a queue of detail bands and ShowItem draws the next one, with items_ and next_ as
 * their shared state. The other lists print one detail band for each contact, with optional child
 * bands, and leave stepping through the query to the report.
 */
#include "modules/contacts/contact_report_lists.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <cmath>

#include "data/data_module.h"
#include "foundation/windows/shell_services.h"
#include "modules/contacts/contact_report_papers.h"
#include "modules/contacts/info_pages.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "shell/common_images.h"

namespace vesora::contacts {

namespace {

using namespace report;

constexpr std::uint32_t kNavy = 0x000080;
constexpr double kPhotoWidth = 16.5;
constexpr double kPhotoHeight = 19.9;

TQRMemo& Memo(TQRBand& band, double left, double width) {
    auto& memo = band.Add<TQRMemo>();
    memo.Left = left;
    memo.Width = width;
    memo.Height = 4;
    memo.Font = ArialFont(80);
    memo.Stretch = true;
    return memo;
}

// The page footer every list shares: footer text, page number, print time.
void AddFooter(TQuickRep& report, double height, double width) {
    TQRBand& footer = report.AddBand(TQRBandType::rbPageFooter, height);
    auto& rule = footer.Add<TQRShape>();
    rule.Shape = TQRShapeType::qrsHorLine;
    rule.AlignToBand = true;
    rule.Height = 0.2;
    AddLabel(footer, 0, width / 3, ReportFooterText()).Top = 0.5;
    auto& page = footer.Add<TQRSysData>();
    page.Data = TQRSysDataType::qrsPageNumber;
    page.Text = "Page ";
    page.AlignToBand = true;
    page.Alignment = TTextAlign::Center;
    page.Top = 0.5;
    page.Font = ArialFont(80);
    auto& when = footer.Add<TQRSysData>();
    when.Data = TQRSysDataType::qrsDateTime;
    when.AlignToBand = true;
    when.Alignment = TTextAlign::Right;
    when.Top = 0.5;
    when.Font = ArialFont(80);
}

void AddTitle(TQuickRep& report) {
    TQRBand& title = report.AddBand(TQRBandType::rbTitle, 8.5);
    auto& text = title.Add<TQRSysData>();
    text.Data = TQRSysDataType::qrsReportTitle;
    text.AlignToBand = true;
    text.Alignment = TTextAlign::Center;
    text.Height = 7;
    text.Font = ArialFont(140, fsBold, kNavy);
    report.AddChild(title, 2.1);
    TQRBand& header = report.AddBand(TQRBandType::rbPageHeader, 4.7);
    auto& left = header.Add<TQRSysData>();
    left.Data = TQRSysDataType::qrsReportTitle;
    left.Width = 120;
    left.Font = ArialFont(80);
    auto& right = header.Add<TQRLabel>();
    right.Caption = ReportHeaderText();
    right.AlignToBand = true;
    right.Alignment = TTextAlign::Right;
    right.Font = ArialFont(80);
    report.AddChild(header, 2.1);
}

// A new group starts when the key from ContactGroupOf changes, so the query must be sorted by the
// same order. The order is copied at build time; query and heading are held by reference and must
// live as long as the report prints.
void AddGroupHeader(TQuickRep& report, TDataSet& query, int order, double height, std::uint8_t style, bool newPage) {
    TQRBand& group = report.AddBand(TQRBandType::rbGroupHeader, height);
    auto& heading = group.Add<TQRLabel>();
    heading.AlignToBand = true;
    heading.Height = height - 1;
    heading.Font = ArialFont(style & fsUnderline ? 100 : 120, style, kNavy);
    group.ForceNewPage = newPage;
    group.GroupKey = [&query, order] { return ContactGroupOf(query, order).Key; };
    group.BeforePrint = [&query, order, &heading](TQRBand&, bool&) { heading.Caption = ContactGroupOf(query, order).Heading; };
}

// The picture of a photo file fitted into the photo box, keeping its
// proportions, as PNG bytes with its size in millimetres; nothing when it
// cannot be read.
bool FittedPhoto(const std::string& path, std::string& png, double& width, double& height) {
    QImage image;
    if (path.empty() || !image.load(QString::fromStdString(path)) || image.isNull()) return false;
    // The longer side takes its limit and the other follows the proportions, rounded to a tenth of
    // a millimetre. A picture of 800 by 600 gets width 16.5 and height 16.5 * 600 / 800 = 12.375,
    // which becomes 12.4.
    if (image.width() >= image.height()) {
        width = kPhotoWidth;
        height = std::nearbyint(kPhotoWidth * image.height() / image.width() * 10) / 10;
    } else {
        height = kPhotoHeight;
        width = std::nearbyint(kPhotoHeight * image.width() / image.height() * 10) / 10;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    png = bytes.toStdString();
    return true;
}

// The PNG of the contact kind's picture in the common list; empty when the
// contact has no kind.
std::string KindIconPng(TDataSet& query) {
    TField* field = query.FindField("pTipoContacto");
    int kind = 0;
    // A missing field, a null and a kind without a picture all give an empty string, which makes
    // ShowItem disable the icon.
    if (field == nullptr || field->IsNull() || !Direcciones::HasTypeIcon(field->AsString(), &kind)) return {};
    QPixmap picture;
    if (!Comun::GetImageListBitmap(CommonImages().ilTipoContacto, kind, picture)) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace

// --- The full report -------------------------------------------------------------------------------------

TFormQRepDirecciones::TFormQRepDirecciones(TFormModuloDatos& data, TDataSet& query, TSectionSet sections,
                                           bool newPagePerGroup)
    : data_(data), query_(query), sections_(sections & kAllSections) {
    TQuickRep& report = QRepDirecciones;
    report.ReportTitle = ReportTitleWithOrder("Rapport des adresses", data.GetOrderCaption(2));
    report.Page.TopMargin = report.Page.BottomMargin = 10;
    report.Page.LeftMargin = report.Page.RightMargin = 7;
    report.DataSet = &query;
    AddTitle(report);
    AddGroupHeader(report, query, data.CurrentContactOrder, 8.5, fsBold, newPagePerGroup);
    TQRBand& detail = report.AddBand(TQRBandType::rbDetail, 4.4);
    // The controls below share one detail band and overlap; ShowItem enables the ones an item
    // needs and moves them into place.
    name_ = &AddLabel(detail, 0, 105);
    name_->Font = ArialFont(90, fsBold);
    groupCaption_ = &AddLabel(detail, 105, 20, {}, TTextAlign::Right);
    group_ = &AddLabel(detail, 126, 40);
    kind_ = &AddLabel(detail, 166, 25, {}, TTextAlign::Right);
    kindIcon_ = &detail.Add<TQRImage>();
    kindIcon_->Left = 191.6;
    kindIcon_->Top = 0;
    kindIcon_->Width = kindIcon_->Height = 4.2;
    photo_ = &detail.Add<TQRImage>();
    address_ = &Memo(detail, 0, 97.4);
    captions_ = &Memo(detail, 0, 37.7);
    values_ = &Memo(detail, 38.1, 158.1);
    AddFooter(report, 4.7, 196);

    // Clears the queue and the started flag, so the same report can be run again, for instance
    // printed after a preview. An empty or closed query cancels the report through print.
    report.BeforePrint = [this](TQuickRep&, bool& print) {
        started_ = false;
        items_.clear();
        next_ = 0;
        print = query_.Active() && !query_.IsEmpty();
    };
    report.OnNeedData = [this](TQuickRep&) { return NextItem(); };
    detail.BeforePrint = [this](TQRBand& band, bool&) { ShowItem(band); };
}

// Answers the report's request for another detail band. The query moves on only when the queue is
// used up, so headings and ShowItem still read the contact being printed. A contact with three
// blocks gives five bands when sections are chosen: name, three blocks, separator.
bool TFormQRepDirecciones::NextItem() {
    if (next_ < items_.size()) return true;
    if (!started_) {
        query_.First();
        started_ = true;
    } else {
        query_.Next();
    }
    if (query_.Eof()) return false;
    items_.clear();
    next_ = 0;
    items_.push_back({TItem::Name, {}});
    for (TContactBlock& block : FullReportBlocks(data_, query_, sections_)) items_.push_back({TItem::Contents, std::move(block)});
    if (sections_ != 0) items_.push_back({TItem::Separator, {}});
    return true;
}

// Takes one item off the queue, so it has to run once for each true answer of NextItem; an extra
// call would read past items_.
void TFormQRepDirecciones::ShowItem(TQRBand& band) {
    const TItem& item = items_[next_++];
    // The band is used again for each item, so whatever the last item showed is switched off
    // first.
    for (TQRPrintable* printable : std::initializer_list<TQRPrintable*>{name_, groupCaption_, group_, kind_, kindIcon_,
                                                                        photo_, address_, captions_, values_})
        printable->Enabled = false;
    switch (item.Kind) {
        case TItem::Name: {
            band.Height = 4.4;
            const TContactHeader header = ContactHeaderOf(query_);
            name_->Caption = header.Name;
            groupCaption_->Caption = header.GroupCaption;
            group_->Caption = header.Group;
            kind_->Caption = header.Kind;
            for (TQRPrintable* printable : std::initializer_list<TQRPrintable*>{name_, groupCaption_, group_, kind_})
                printable->Enabled = true;
            kindIcon_->Png = KindIconPng(query_);
            kindIcon_->Enabled = !kindIcon_->Png.empty();
            return;
        }
        case TItem::Separator: band.Height = 0.4; return;
        case TItem::Contents: break;
    }
    const TContactBlock& block = item.Block;
    band.Height = 4.2;
    double width = 0, height = 0;
    // On failure FittedPhoto leaves the sizes at 0 and the old picture bytes in place; photo_
    // stays disabled, so they are not shown.
    const bool photo = FittedPhoto(block.Photo, photo_->Png, width, height);
    const bool communication = block.Band.rfind("BandaComunicacion", 0) == 0 || block.Band == "BandaFoto";
    if (photo) {
        photo_->Enabled = true;
        photo_->Left = 0;
        photo_->Top = 0;
        photo_->Width = width;
        photo_->Height = height;
    }
    if (communication) {
        address_->Enabled = !block.Address.empty();
        // Beside a photo the address starts at 17.8 and is 79.8 wide, ending at 97.6; alone it
        // ends at 97.4. Either way it stops short of the captions at 98.0.
        address_->Left = photo ? 17.8 : 0;
        address_->Width = photo ? 79.8 : 97.4;
        address_->Lines = block.Address;
        captions_->Left = 98.0;
        captions_->Width = 26.2;
        captions_->Alignment = TTextAlign::Right;
        values_->Left = 124.7;
        values_->Width = 72.2;
    } else {
        captions_->Left = 0;
        captions_->Width = 37.7;
        captions_->Alignment = TTextAlign::Left;
        values_->Left = 38.1;
        values_->Width = 158.1;
    }
    captions_->Enabled = values_->Enabled = !block.Captions.empty();
    captions_->Lines = block.Captions;
    values_->Lines = block.Values;
    // A value of several lines keeps its caption on its first line.
    if (values_->Lines.size() == 1 && captions_->Lines.size() == 1) return;
    std::vector<std::string> captions, values;
    // Each value is cut into lines and its caption is padded with empty ones. Caption Notes with
    // the value a, CR LF, b gives values a and b beside captions Notes and an empty string. An
    // empty value still adds one line, and captions beyond the last value are dropped.
    for (std::size_t i = 0; i < block.Values.size(); ++i) {
        std::size_t at = 0;
        const std::string& value = block.Values[i];
        bool first = true;
        for (;;) {
            const std::size_t end = value.find_first_of("\r\n", at);
            values.push_back(value.substr(at, end == std::string::npos ? std::string::npos : end - at));
            captions.push_back(first && i < block.Captions.size() ? block.Captions[i] : std::string());
            first = false;
            if (end == std::string::npos) break;
            // CR LF counts as one break and is skipped by 2, a lone CR or LF by 1; otherwise each
            // CR LF would add an empty line.
            at = end + (value.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        }
    }
    captions_->Lines = captions;
    values_->Lines = values;
}

// --- Telephone and pocket lists ---------------------------------------------------------------------------

TFormQRepTelefonos::TFormQRepTelefonos(TFormModuloDatos& data, TDataSet& query, int kind)
    : data_(data), query_(query), kind_(kind) {}

// Builds the layout for kind_, where 1 is the telephone list and 2 and 3 are pocket lists, 3 being
// the two-column landscape one. Call it once, after the options are set, since a second call would
// add the bands again. OtherPhones and PocketNotes are read later, as bands print.
void TFormQRepTelefonos::Setup() {
    TQuickRep& report = QRepTelefonos;
    const bool phones = kind_ == 1;
    const bool mini = kind_ == 3;
    report.DataSet = &query_;
    report.PrintIfEmpty = false;
    if (phones) {
        report.ReportTitle = ReportTitleWithOrder("Rapport des téléphones", data_.GetOrderCaption(2));
        report.Page.TopMargin = report.Page.BottomMargin = 10;
        report.Page.LeftMargin = report.Page.RightMargin = 8;
    } else {
        report.ReportTitle = "Vesora de poche";
        report.Page.PaperSize = TQRPaperSize::Custom;
        const TPaperSize a5 = PaperByIndex(kPaperA5, 0);
        report.Page.Width = a5.Width;
        report.Page.Length = a5.Length;
        report.Page.Orientation = mini ? TQROrientation::poLandscape : TQROrientation::poPortrait;
        report.Page.TopMargin = report.Page.BottomMargin = mini ? 4 : 3;
        report.Page.LeftMargin = report.Page.RightMargin = 5;
        if (mini) report.Page.Columns = 2;
    }
    if (phones) AddTitle(report);
    const std::vector<std::string> fields =
        phones ? std::vector<std::string>{"Telefono", "Telefono2", "Movil", "Fax"} : std::vector<std::string>{Field1, Field2};
    const double nameWidth = phones ? 63.5 : mini ? 36.0 : 56.1;
    // lefts has one entry for each entry of fields and is read by the same index, so the two lists
    // must stay equal in length.
    const std::vector<double> lefts =
        phones ? std::vector<double>{63.9, 96.5, 129.1, 161.7} : mini ? std::vector<double>{36.4, 68.4} : std::vector<double>{57.1, 97.8};
    const double columnWidth = phones ? 32.4 : mini ? 31.8 : 40.2;
    const double listLeft = lefts.front();
    const double listWidth = phones ? 129.8 : mini ? 63.5 : 80.9;

    TQRBand& columns = report.AddBand(TQRBandType::rbColumnHeader, phones ? 4.9 : 3.8);
    AddLabel(columns, 0, nameWidth, "Nom").Font = ArialFont(80, fsBold);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string caption = CaptionOf(query_, fields[i]);
        caption.pop_back();
        AddLabel(columns, lefts[i], columnWidth, caption).Font = ArialFont(80, fsBold);
    }
    AddGroupHeader(report, query_, data_.CurrentContactOrder, phones ? 6.3 : 5.1,
                   static_cast<std::uint8_t>(fsBold | fsUnderline), phones && NewPagePerGroup);

    TQRBand& detail = report.AddBand(TQRBandType::rbDetail, phones ? 4.0 : 3.4);
    TQRLabel& name = AddLabel(detail, 0, nameWidth);
    std::vector<TQRLabel*> values;
    for (std::size_t i = 0; i < fields.size(); ++i) values.push_back(&AddLabel(detail, lefts[i], columnWidth));
    // fields and values are copied into the handler because the locals are gone when it runs; the
    // labels themselves belong to the band.
    detail.BeforePrint = [this, fields, values, &name](TQRBand&, bool&) {
        name.Caption = query_.FieldByName("NOMBRE")->AsString();
        for (std::size_t i = 0; i < fields.size(); ++i)
            values[i]->Caption = data_.GetContactFieldWithFallback(query_, fields[i]);
    };
    // Child band for the extra telephones, skipped for a contact that has none or when OtherPhones
    // is off. FindField allows for a query without the field.
    TQRBand& others = report.AddChild(detail, phones ? 4.2 : 3.6);
    TQRMemo& otherLines = Memo(others, listLeft, listWidth);
    others.BeforePrint = [this, &otherLines](TQRBand&, bool& print) {
        TField* field = query_.FindField("mTelefonos");
        print = OtherPhones && field != nullptr && !field->AsString().empty();
        if (print) otherLines.Lines = ListLines(query_, "mTelefonos", TListKind::Phones);
    };
    if (!phones) {
        TQRBand& notes = report.AddChild(detail, 3.4);
        TQRMemo& noteLines = Memo(notes, listLeft, listWidth);
        notes.BeforePrint = [this, &noteLines](TQRBand&, bool& print) {
            TField* field = query_.FindField("NOTASMINI");
            print = PocketNotes && field != nullptr && !field->AsString().empty();
            if (print) noteLines.Lines = {field->AsString()};
        };
    }
    // The last number is the page width left between the margins: a pocket page of A5, 148 by 210,
    // with margins of 5 gives 210 - 10 = 200 in landscape and 148 - 10 = 138 in portrait.
    AddFooter(report, phones ? 4.7 : 3.4, phones ? 194 : mini ? 200 : 138);
}

}  // namespace vesora::contacts

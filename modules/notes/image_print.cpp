// The image print dialog and its one-page report.
#include "modules/notes/image_print.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>

#include "foundation/folders.h"
#include "foundation/options/comun.h"
#include "foundation/windows/report_preview.h"
#include "platform/report/quick_report.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora::notes {

using ui::Q;
using ui::S;

namespace {

// Prints one picture on one page, with the user choosing printer, paper, orientation and fit.
// ImprimirImagen fills a modal dialog with the picture and its texts; showing it puts back the
// stored choices and draws the small preview. Both the preview and print buttons end in Run, which
// reads the controls through Settings, has BuildReport lay out the page, selects the printer and
// stores the choices for next time. Layout is computed in whole pixels at 96 per inch and handed
// to the report in millimetres. The printer list comes from a replaceable service, so the dialog
// does not ask the system directly.
constexpr int kHelpContext = 47013;
constexpr double kMargin = 10;            // millimetres, every side
constexpr double kHeaderBand = 8;         // millimetres
constexpr double kFooterBand = 8;         // millimetres
constexpr double kPixelsPerMm = 96 / 25.4;

// Px rounds to the nearest whole pixel, so a round trip may shift a length slightly: 190 mm gives
// 718 pixels, and Mm(718) gives about 189.97 mm.
double Mm(int64_t pixels) { return double(pixels) / kPixelsPerMm; }
int64_t Px(double mm) { return int64_t(std::llround(mm * kPixelsPerMm)); }

// The page sizes of the paper list, in its order.
QPageSize::PageSizeId PaperId(int index) {
    // The position in this table is the index in the paper combo, so entries must keep their
    // places even where a size repeats: 1 and 2 are both Letter, and 0, 9 and 10 are all A4.
    // Removing a repeat would shift the sizes after it.
    static const QPageSize::PageSizeId ids[] = {
        QPageSize::A4,         QPageSize::Letter,     QPageSize::Letter,     QPageSize::Tabloid,
        QPageSize::Ledger,     QPageSize::Legal,      QPageSize::Statement,  QPageSize::Executive,
        QPageSize::A3,         QPageSize::A4,         QPageSize::A4,         QPageSize::A5,
        QPageSize::JisB4,      QPageSize::JisB5,      QPageSize::Folio,      QPageSize::Quarto,
        QPageSize::Imperial10x14, QPageSize::Tabloid, QPageSize::Note, QPageSize::Envelope9,
        QPageSize::Comm10E,    QPageSize::Envelope11, QPageSize::Envelope12, QPageSize::Envelope14,
        QPageSize::AnsiC,      QPageSize::AnsiD,      QPageSize::AnsiE};
    // Any index outside the table, including the -1 of a combo with nothing selected, falls back
    // to A4.
    return index >= 0 && index < int(std::size(ids)) ? ids[index] : QPageSize::A4;
}

// Printers are known by their position in Qt's list of available names. The three methods read
// that same list, so an index from the combo filled by PrinterNames can be passed back to Select.
class TSystemPrinters final : public TPrinterService {
public:
    std::vector<std::string> PrinterNames() const override {
        std::vector<std::string> names;
        for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(S(name));
        return names;
    }
    int CurrentPrinter() const override {
        const QString current = QPrinterInfo::defaultPrinterName();
        const QStringList names = QPrinterInfo::availablePrinterNames();
        // Without a default printer the first one is taken, or -1 when there are none. A default
        // whose name is not in the list also gives -1, which leaves the combo unselected and the
        // buttons disabled.
        return current.isEmpty() ? (names.isEmpty() ? -1 : 0) : int(names.indexOf(current));
    }
    void Select(QPrinter& printer, int index) const override {
        const QStringList names = QPrinterInfo::availablePrinterNames();
        // An index out of range leaves the printer as it was, so -1 does not change the report's
        // own choice.
        if (index >= 0 && index < names.size()) printer.setPrinterName(names[index]);
    }
};

// Null means the system printers. The pointer is not owned: a service given to SetPrinters must
// outlive its use here, or be taken back with a null.
TPrinterService* gPrinters = nullptr;

// Encodes in memory: the buffer writes straight into bytes, which is then copied into the string.
// An image that cannot be saved, such as a null one, gives an empty string.
std::string PngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace

TPrinterService& CurrentPrinters() {
    static TSystemPrinters system;
    return gPrinters ? *gPrinters : system;
}

void SetPrinters(TPrinterService* service) { gPrinters = service; }

TFormVerImagenesPrintDlg::TFormVerImagenesPrintDlg(QWidget* owner) : tFormBase(owner) {
    setObjectName("FormVerImagenesPrintDlg");
    HelpContext = kHelpContext;
    fIgnorarIdioma = true;
    setWindowTitle("Imprimir imagen");
    // A default for callers that create the dialog themselves; ImprimirImagen replaces it with its
    // own header text.
    HeaderText = UtilSistema::GetProgramFileName(false);

    auto* layout = new QHBoxLayout(this);
    auto* data = new QVBoxLayout;
    auto* form = new QFormLayout;
    cbImpresora = new QComboBox(this);
    cbImpresora->setObjectName("cbImpresora");
    for (const std::string& name : CurrentPrinters().PrinterNames()) cbImpresora->addItem(Q(name));
    // An index of -1 leaves the combo without a selection, and the button states set further down
    // depend on that.
    cbImpresora->setCurrentIndex(CurrentPrinters().CurrentPrinter());
    cbPapel = new QComboBox(this);
    cbPapel->setObjectName("cbPapel");
    for (const std::string& name : PaperNames()) cbPapel->addItem(Q(name));
    cbPapel->setCurrentIndex(kDefaultPaper);
    form->addRow("Imprimante :", cbImpresora);
    form->addRow("Papier :", cbPapel);
    data->addLayout(form);

    auto* orientation = new QGroupBox("Orientation", this);
    orientation->setObjectName("rgOrientacion");
    auto* o = new QVBoxLayout(orientation);
    rbVertical = new QRadioButton("V&ertical", orientation);
    rbHorizontal = new QRadioButton("&Horizontal", orientation);
    o->addWidget(rbVertical), o->addWidget(rbHorizontal);
    rbVertical->setChecked(true);
    auto* size = new QGroupBox("Taille", this);
    size->setObjectName("rgTamano");
    auto* s = new QVBoxLayout(size);
    rbTamanoReal = new QRadioButton("Taille &réelle", size);
    rbAjustada = new QRadioButton("Aj&ustée au maximum", size);
    rbProporcional = new QRadioButton("Aju&stée proportionnellement", size);
    s->addWidget(rbTamanoReal), s->addWidget(rbAjustada), s->addWidget(rbProporcional);
    rbProporcional->setChecked(true);
    chbSoloImagen = new QCheckBox("Imprimer seul&ement l'image (sans en-tête ni pied de page)", this);
    chbSoloImagen->setObjectName("chbSoloImagen");
    data->addWidget(orientation), data->addWidget(size), data->addWidget(chbSoloImagen);

    auto* buttons = new QHBoxLayout;
    BtnVisualizar = new QPushButton("&Visualiser", this);
    BtnImprimir = new QPushButton("&Imprimer", this);
    BtnCancelar = new QPushButton("&Annuler", this);
    BtnVisualizar->setObjectName("BtnVisualizar"), BtnImprimir->setObjectName("BtnImprimir");
    BtnCancelar->setObjectName("BtnCancelar");
    BtnVisualizar->setDefault(true);
    buttons->addWidget(BtnVisualizar), buttons->addWidget(BtnImprimir), buttons->addWidget(BtnCancelar);
    data->addLayout(buttons);
    layout->addLayout(data);

    PanelImgInt = new QFrame(this);
    PanelImgInt->setObjectName("PanelImgInt");
    // The label inside the panel has no layout; ApplyPreviewMode places it by hand, and the black
    // background shows wherever the picture does not reach.
    PanelImgInt->setFixedSize(160, 160);
    PanelImgInt->setAutoFillBackground(true);
    QPalette black = PanelImgInt->palette();
    black.setColor(QPalette::Window, Qt::black);
    PanelImgInt->setPalette(black);
    Imagen = new QLabel(PanelImgInt);
    Imagen->setObjectName("Imagen");
    Imagen->setScaledContents(true);
    layout->addWidget(PanelImgInt);

    // The combo was filled before its signal is connected, so the first state of the buttons has
    // to be set here; the handler below only follows later changes.
    const bool havePrinter = cbImpresora->currentIndex() >= 0;
    BtnVisualizar->setEnabled(havePrinter), BtnImprimir->setEnabled(havePrinter);
    connect(cbImpresora, &QComboBox::currentIndexChanged, this, [this](int i) {
        BtnVisualizar->setEnabled(i >= 0), BtnImprimir->setEnabled(i >= 0);
    });
    for (QRadioButton* b : {rbTamanoReal, rbAjustada, rbProporcional})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            // Changing the choice toggles two buttons, the one going off and the one coming on;
            // reacting to the second alone redraws the preview once.
            if (on) ApplyPreviewMode();
        });
    connect(BtnVisualizar, &QPushButton::clicked, this, [this] { Run(true); });
    connect(BtnImprimir, &QPushButton::clicked, this, [this] { Run(false); });
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// The preview shows *report_, and members are destroyed before the base class removes child
// widgets. Deleting the preview first keeps it from outliving its report; deleting a null pointer
// does nothing.
TFormVerImagenesPrintDlg::~TFormVerImagenesPrintDlg() { delete preview_.data(); }

// Restores the last choices from the options block. When the window-settings option is off, or
// Decode refuses the record, the controls keep what they had, which on the first showing are the
// constructor's defaults.
void TFormVerImagenesPrintDlg::showEvent(QShowEvent* event) {
    tFormBase::showEvent(event);
    const TOptionRecord& options = Comun::Options();
    const TImagePrintBlock& block = options.ImagePrint;
    // Decode takes a packed 12-byte record: valid flag at 0, printer at 1 to 4, orientation at 5,
    // paper at 6 to 9, size choice at 10, picture only at 11. The two integers start at unaligned
    // offsets, hence memcpy rather than a cast.
    std::array<uint8_t, 12> record{};
    record[0] = block.Valid;
    const int32_t printer = block.PrinterIndex, paper = block.PaperIndex;
    std::memcpy(&record[1], &printer, 4);
    record[5] = block.Orientation;
    std::memcpy(&record[6], &paper, 4);
    record[10] = block.SizeChoice;
    record[11] = block.PictureOnly;
    TImagePrintSettings stored;
    if (options.chbParamVentanas && stored.Decode(record, cbImpresora->count())) {
        // A stored printer below zero means none was chosen, so the default printer picked by the
        // constructor stays selected.
        if (stored.Printer >= 0) cbImpresora->setCurrentIndex(stored.Printer);
        cbPapel->setCurrentIndex(stored.Paper);
        (stored.Landscape ? rbHorizontal : rbVertical)->setChecked(true);
        (stored.Mode == TFitMode::RealSize    ? rbTamanoReal
         : stored.Mode == TFitMode::Stretched ? rbAjustada
                                              : rbProporcional)
            ->setChecked(true);
        chbSoloImagen->setChecked(stored.OnlyPicture);
    }
    // Needed even when a radio button was just set: checking one that is already checked emits no
    // signal, and the picture arrives only after the constructor has run.
    ApplyPreviewMode();
}

void TFormVerImagenesPrintDlg::ApplyPreviewMode() {
    Imagen->setPixmap(QPixmap::fromImage(Picture));
    const int cw = PanelImgInt->width(), ch = PanelImgInt->height();
    const TFitMode mode = Settings().Mode;
    // An empty rectangle hides the label, and returning here keeps a zero width or height out of
    // the proportional fit below.
    if (Picture.isNull()) return Imagen->setGeometry(0, 0, 0, 0);
    if (mode == TFitMode::Stretched) return Imagen->setGeometry(0, 0, cw, ch);
    if (mode == TFitMode::RealSize) {
        // Centred at its own size, cut by the panel.
        Imagen->setScaledContents(false);
        Imagen->setAlignment(Qt::AlignCenter);
        return Imagen->setGeometry(0, 0, cw, ch);
    }
    // The real-size branch may have turned scaling off, and here the label has to scale the whole
    // pixmap into the fitted rectangle.
    Imagen->setScaledContents(true);
    const TRect64 r = ProportionalFit(Picture.width(), Picture.height(), cw, ch);
    Imagen->setGeometry(int(r.Left), int(r.Top), int(r.Width), int(r.Height));
}

// The single reading of the controls, shared by the preview, BuildReport and Run. Printer is -1
// when nothing is selected, and the proportional fit is the answer when neither other size button
// is checked.
TImagePrintSettings TFormVerImagenesPrintDlg::Settings() const {
    TImagePrintSettings s;
    s.Printer = cbImpresora->currentIndex();
    s.Paper = cbPapel->currentIndex();
    s.Landscape = rbHorizontal->isChecked();
    s.Mode = rbTamanoReal->isChecked() ? TFitMode::RealSize
           : rbAjustada->isChecked()   ? TFitMode::Stretched
                                       : TFitMode::Proportional;
    s.OnlyPicture = chbSoloImagen->isChecked();
    return s;
}

// Works out the page first, then adds the bands that fill it. It prints nothing and leaves the
// printer to Run, so the caller owns a finished report that can be shown or printed.
std::unique_ptr<report::TQuickRep> TFormVerImagenesPrintDlg::BuildReport() const {
    using namespace report;
    const TImagePrintSettings s = Settings();
    auto rep = std::make_unique<TQuickRep>();
    // QPageSize gives the upright dimensions; turning the page is left to the Orientation field,
    // so width and length are not swapped here.
    const QSizeF paper = QPageSize(PaperId(s.Paper)).size(QPageSize::Millimeter);
    rep->Page.PaperSize = TQRPaperSize::Custom;
    rep->Page.Width = paper.width(), rep->Page.Length = paper.height();
    rep->Page.Orientation = s.Landscape ? TQROrientation::poLandscape : TQROrientation::poPortrait;
    rep->Page.LeftMargin = rep->Page.TopMargin = rep->Page.RightMargin = rep->Page.BottomMargin = kMargin;
    rep->ReportTitle = "Image: " + Caption;

    // Width left between the side margins, in pixels: upright A4 is 210 mm, less 20 mm of margins
    // makes 190 mm, or 718 pixels.
    const int64_t W = Px(rep->Page.PaperWidth() - 2 * kMargin);
    const int64_t H = PrintableHeight(Px(rep->Page.PaperLength()), Px(kMargin), Px(kMargin), Px(kHeaderBand),
                                      Px(kFooterBand), s.OnlyPicture);
    TRect64 placed = PrintPlacement(s.Mode, W, H, Picture.width(), Picture.height());
    // A picture taller than the band in real size starts at the band's top
    // and is cut below, rather than running up over the page header.
    placed.Top = std::max<int64_t>(placed.Top, 0);
    // The method is const but leaves its computed layout in these members. The casts are valid
    // only because the dialog object itself is not const, so do not call this on one declared
    // const.
    const_cast<TFormVerImagenesPrintDlg*>(this)->BandWidth = W;
    const_cast<TFormVerImagenesPrintDlg*>(this)->PrintableHeightPx = H;
    const_cast<TFormVerImagenesPrintDlg*>(this)->Placement = placed;

    // This test must agree with the OnlyPicture flag given to PrintableHeight above, since the
    // height of the picture band depends on whether these two bands take their room.
    if (!s.OnlyPicture) {
        TQRBand& header = rep->AddBand(TQRBandType::rbPageHeader, kHeaderBand);
        auto& title = header.Add<TQRSysData>();
        title.Data = TQRSysDataType::qrsReportTitle;
        // The title keeps to the left half while the program name is aligned right across the
        // band; the footer splits the user text and the date in the same way.
        title.Width = Mm(W) / 2;
        auto& program = header.Add<TQRLabel>();
        program.Name = "LblNombrePrograma";
        program.Caption = HeaderText;
        program.AlignToBand = true;
        program.Alignment = TTextAlign::Right;
        TQRBand& footer = rep->AddBand(TQRBandType::rbPageFooter, kFooterBand);
        auto& user = footer.Add<TQRLabel>();
        user.Name = "LblUsuario";
        user.Caption = FooterText;
        user.Width = Mm(W) / 2;
        auto& when = footer.Add<TQRSysData>();
        when.Data = TQRSysDataType::qrsDateTime;
        when.AlignToBand = true;
        when.Alignment = TTextAlign::Right;
    }
    // The detail band is added even without a picture, so the page is still produced, just with no
    // image on it.
    TQRBand& band = rep->AddBand(TQRBandType::rbDetail, Mm(H));
    if (!Picture.isNull() && placed.Width > 0 && placed.Height > 0) {
        auto& image = band.Add<TQRImage>();
        image.Name = "QRImg";
        // Real size is not scaled: what passes the band is cut off.
        const QImage shown = s.Mode == TFitMode::RealSize
                                 ? Picture.copy(0, 0, int(placed.Width), int(placed.Height))
                                 : Picture;
        image.Png = PngOf(shown);
        image.Left = Mm(placed.Left), image.Top = Mm(placed.Top);
        image.Width = Mm(placed.Width), image.Height = Mm(placed.Height);
    }
    return rep;
}

// Builds a fresh report from the current controls, then either previews or prints it. The report
// stays in report_ after the call because the preview goes on using it.
void TFormVerImagenesPrintDlg::Run(bool preview) {
    setEnabled(false);
    // Declared before the work starts so that its destructor enables the dialog again on whatever
    // way out, an exception included.
    struct TEnable {
        QWidget* w;
        ~TEnable() { w->setEnabled(true); }
    } enable{this};
    const TImagePrintSettings s = Settings();
    // The old preview refers to the old report, so it must go before report_ is replaced on the
    // next line.
    delete preview_.data();
    report_ = BuildReport();
    CurrentPrinters().Select(report_->Printer(), s.Printer);

    // Stored for previews as well as prints, and whatever the window-settings option says; that
    // option is tested only when showEvent reads the block back.
    TImagePrintBlock& block = Comun::Options().ImagePrint;
    block.Valid = true;
    block.PrinterIndex = s.Printer;
    block.Orientation = s.Landscape;
    block.PaperIndex = s.Paper;
    // The fit mode is kept as its number, so reordering TFitMode would change what stored settings
    // mean.
    block.SizeChoice = uint8_t(s.Mode);
    block.PictureOnly = s.OnlyPicture;

    if (preview) preview_ = QRepPreview::PreviewReport(*report_, true, true, this).data();
    else report_->Print();
}

void ImprimirImagen(const QImage& picture, const std::string& caption, const std::string& headerText,
                    const std::string& footerText) {
    auto form = MakeForm<TFormVerImagenesPrintDlg>();
    std::string trimmed = caption;
    // Drops leading spaces only to learn whether the caption has any text. For an empty or
    // all-blank caption find_first_not_of gives npos and everything is erased, so the title stays
    // plain; otherwise the title takes the caption as it was given.
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    if (!trimmed.empty()) form->setWindowTitle(form->windowTitle() + ": " + Q(caption));
    // These fields must be set before ExecModal: showing the dialog draws the preview from
    // Picture, and the report later takes the texts from here.
    form->Picture = picture;
    form->Caption = caption;
    form->HeaderText = headerText;
    form->FooterText = footerText;
    ui::CurrentDialogs().ExecModal(*form);
}

}  // namespace vesora::notes

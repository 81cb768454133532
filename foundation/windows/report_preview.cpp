// The report preview window.
#include "foundation/windows/report_preview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <filesystem>

#include "foundation/cursor_stack.h"
#include "foundation/appearance.h"
#include "foundation/folders.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/shell_utils.h"
#include "foundation/windows/preview_rules.h"
#include "foundation/windows/shell_services.h"
#include "platform/os/exception_handler.h"
#include "platform/os/shell.h"
#include "platform/report/page_file.h"
#include "platform/report/page_painter.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

using namespace QRepPreview;
using report::TPageStoreStatus;
using ui::Q;
using ui::S;

namespace {

// Counted in scroll bar single steps, not pixels: ScrollBy multiplies it by singleStep(), so a
// single step of 20 moves the page by 600.
constexpr int kArrowSteps = 30;
constexpr const char* kPageFileFilter = "Fichiers de rapport (*.qrp)";

// The page store's status as the caption tells it.
std::string StatusText(const report::TQRPrinter& store, int page) {
    // The page number appears only while the store is busy. A finished store adds nothing, which
    // leaves the bare title in the caption.
    switch (store.Status()) {
        case TPageStoreStatus::mpReady: return "(préparé)";
        case TPageStoreStatus::mpBusy: return "(traitement de la page " + std::to_string(page) + ")";
        case TPageStoreStatus::mpFinished: break;
    }
    return "";
}

// Uses the error_code form of exists(), so a path that cannot be looked up counts as absent
// instead of raising a filesystem error.
bool PathExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

// Runs a file dialog through the dialog service; the chosen file or "".
std::string RunFileDialog(QFileDialog& dialog, int* filterIndex = nullptr) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Replacing a file is the caller's question, asked through the dialog service.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // Cancelling and accepting without a selection both give "". filterIndex is then left as the
    // caller set it.
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
    // The index is 1-based: the first name filter gives 0 + 1 = 1. A filter not in the list gives
    // -1 + 1 = 0, which OnSave treats like 1, the page file.
    if (filterIndex) *filterIndex = int(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
    return S(dialog.selectedFiles().front());
}

}  // namespace

TFormQRepPreview::TFormQRepPreview(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FormQRepPreview"));
    // An accepted close also deletes the window, so code that keeps a pointer to it needs a
    // QPointer, as PreviewReport does.
    setAttribute(Qt::WA_DeleteOnClose);
    // CustomizeWindowHint turns off the default title bar decorations and only the title is asked
    // back, so the title bar offers no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);

    QRPreview = new report::TQRPreview(this);
    // Mouse and wheel events of a scroll area arrive at its viewport, not at the area itself.
    // eventFilter compares against the viewport for dragging and scrolling; the filter on
    // QRPreview below serves the Alt key handling.
    QRPreview->viewport()->installEventFilter(this);
    QRPreview->installEventFilter(this);
    tbPrincipal = new QToolBar(this);
    tbPrincipal->setObjectName(QStringLiteral("tbPrincipal"));
    Label2 = new QLabel(QStringLiteral("  &Página "), tbPrincipal);
    Label2->setObjectName(QStringLiteral("Label2"));
    sePage = new QLineEdit(tbPrincipal);
    sePage->setObjectName(QStringLiteral("sePage"));
    sePage->setMaxLength(5);
    // The pattern accepts an empty text as well as one to five digits. The box can therefore be
    // cleared while typing, and editingFinished, which needs acceptable input, still fires to
    // refill it.
    sePage->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), sePage));
    sePage->setFixedWidth(50);
    // The box stays disabled until the first page arrives; QRPreviewPageAvailable enables it.
    sePage->setEnabled(false);
    sePage->installEventFilter(this);
    Label2->setBuddy(sePage);
    Label2->installEventFilter(this);
    PanelNumPag = new QLabel(tbPrincipal);
    PanelNumPag->setObjectName(QStringLiteral("PanelNumPag"));
    PanelNumPag->setAutoFillBackground(true);
    PanelNumPag->setStyleSheet(QStringLiteral("background: white;"));
    QFont bold = PanelNumPag->font();
    bold.setBold(true);
    PanelNumPag->setFont(bold);

    // BuildActions puts Label2, sePage and PanelNumPag on the toolbar and connects to QRPreview,
    // so those widgets must exist before this call.
    BuildActions();
    UtilSistema::AttachToolbarGradient(tbPrincipal, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbPrincipal);
    layout->addWidget(QRPreview, 1);

    // textEdited fires for typing but not for setText(), so the handlers that rewrite the box from
    // code do not call PageBoxEdited again.
    connect(sePage, &QLineEdit::textEdited, this, [this] { PageBoxEdited(); });
    connect(sePage, &QLineEdit::editingFinished, this, [this] {
        if (sePage->text().isEmpty()) sePage->setText(QString::number(QRPreview->PageNumber()));
    });
    resize(900, 700);
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    OnClose = [this](TCloseAction&) { FormClose(); };
}

// The report's handlers capture this window. Clearing them here covers a window destroyed without
// passing through FormClose, for example together with its owner. Report must still be alive at
// this point.
TFormQRepPreview::~TFormQRepPreview() {
    if (Report) {
        Report->QRPrinter().OnPageAvailable = nullptr;
        Report->OnPreview = nullptr;
    }
}

// The local make() creates an action, names it after its member, connects the slot if there is one
// and adds the action to the window. Actions passed nullptr get their lambdas further down. The
// widgets and actions are then laid out on the toolbar and in the popup menu.
void TFormQRepPreview::BuildActions() {
    auto make = [this](QAction*& action, const char* name, const char* caption, void (TFormQRepPreview::*slot)()) {
        action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        if (slot) connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    make(AccPagPrimera, "AccPagPrimera", "Primera página", nullptr);
    make(AccPagAnterior, "AccPagAnterior", "Página anterior", nullptr);
    make(AccPagSiguiente, "AccPagSiguiente", "Página siguiente", nullptr);
    make(AccPagUltima, "AccPagUltima", "Última página", nullptr);
    make(AccZoomToFit, "AccZoomToFit", "Página entera en pantalla", nullptr);
    make(AccZoomTo100, "AccZoomTo100", "Página a tamaño normal", nullptr);
    make(AccZoomToWidth, "AccZoomToWidth", "Página ajustada a pantalla", nullptr);
    make(AccZoomOut, "AccZoomOut", "Disminuir el zoom", nullptr);
    make(AccZoomIn, "AccZoomIn", "Aumentar el zoom", nullptr);
    make(AccCargar, "AccCargar", "Cargar un informe", &TFormQRepPreview::OnLoad);
    make(AccGrabar, "AccGrabar", "Grabar el informe", &TFormQRepPreview::OnSave);
    make(AccGrabarPDF, "AccGrabarPDF", "Convertir au format PDF", &TFormQRepPreview::OnPdf);
    make(AccPrintSetup, "AccPrintSetup", "Configurar la impresora", &TFormQRepPreview::OnPrintSetup);
    make(AccPrint, "AccPrint", "Imprimir el informe", &TFormQRepPreview::OnPrint);
    make(AccSalir, "AccSalir", "Cerrar la ventana", nullptr);
    AccGrabarPDF->setToolTip(QStringLiteral("Sauvegarder le rapport dans un fichier au format PDF"));
    AccGrabarPDF->setStatusTip(QStringLiteral("Sauvegarder le rapport dans un fichier au format PDF"));

    connect(AccPagPrimera, &QAction::triggered, this, [this] {
        sePage->setText(QStringLiteral("1"));
        GoToPage(1);
    });
    connect(AccPagAnterior, &QAction::triggered, this, [this] {
        // The limit is tested on the text of the box, but the step is taken from the page on
        // display. An emptied box reads as 0, so this action then does nothing.
        if (sePage->text().toInt() > 1) GoToPage(QRPreview->PageNumber() - 1);
    });
    connect(AccPagSiguiente, &QAction::triggered, this, [this] {
        // With 5 pages, a box showing 4 moves on to page 5 and a box showing 5 stays there.
        if (Store() && sePage->text().toInt() < Store()->PageCount()) GoToPage(QRPreview->PageNumber() + 1);
    });
    connect(AccPagUltima, &QAction::triggered, this, [this] {
        if (Store()) GoToPage(Store()->PageCount());
    });
    // Qt toggles a checkable action before it emits triggered. The three handlers therefore clear
    // all modes and check their own again, so choosing the active mode twice leaves it checked.
    for (QAction* mode : {AccZoomToFit, AccZoomTo100, AccZoomToWidth}) mode->setCheckable(true);
    connect(AccZoomToFit, &QAction::triggered, this, [this] {
        UncheckZoomModes();
        AccZoomToFit->setChecked(true);
        QRPreview->ZoomToFit();
    });
    connect(AccZoomTo100, &QAction::triggered, this, [this] {
        UncheckZoomModes();
        AccZoomTo100->setChecked(true);
        QRPreview->SetZoom(100);
    });
    connect(AccZoomToWidth, &QAction::triggered, this, [this] {
        UncheckZoomModes();
        AccZoomToWidth->setChecked(true);
        QRPreview->ZoomToWidth();
    });
    AccZoomToWidth->setChecked(true);
    connect(AccZoomOut, &QAction::triggered, this, [this] { ZoomBy(false); });
    connect(AccZoomIn, &QAction::triggered, this, [this] { ZoomBy(true); });
    connect(AccSalir, &QAction::triggered, this, [this] { close(); });
    // This action doubles as the flag for "the window may be left": while it is disabled,
    // FormCloseQuery refuses to close and keyReleaseEvent ignores the window's keys.
    // QRPreviewPageAvailable or GenerationEnded enables it.
    AccSalir->setEnabled(false);

    tbPrincipal->addWidget(Label2);
    tbPrincipal->addWidget(sePage);
    tbPrincipal->addAction(AccPagPrimera);
    tbPrincipal->addAction(AccPagAnterior);
    tbPrincipal->addAction(AccPagSiguiente);
    tbPrincipal->addAction(AccPagUltima);
    tbPrincipal->addWidget(PanelNumPag);
    // The toolbar and the popup menu hold the same groups.
    ppMenu = new QMenu(this);
    ppMenu->setObjectName(QStringLiteral("ppMenu"));
    const std::vector<std::vector<QAction*>> groups = {
        {AccZoomToFit, AccZoomTo100, AccZoomToWidth, AccZoomOut, AccZoomIn},
        {AccCargar, AccGrabar, AccGrabarPDF},
        {AccPrintSetup, AccPrint},
        {AccSalir}};
    // The toolbar already holds the page controls, so it gets a separator before the first group
    // too. The menu starts with that group and skips it, which makes four separators on the
    // toolbar and three in the menu.
    for (std::size_t g = 0; g < groups.size(); ++g) {
        tbPrincipal->addSeparator();
        if (g > 0) ppMenu->addSeparator();
        for (QAction* a : groups[g]) {
            tbPrincipal->addAction(a);
            ppMenu->addAction(a);
        }
    }
    QRPreview->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(QRPreview, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ppMenu->popup(QRPreview->mapToGlobal(at)); });
}

// A loaded page file takes precedence over the report's own pages from the moment OnLoad sets it.
// The result is null when there is neither, and callers check for that.
report::TQRPrinter* TFormQRepPreview::Store() const {
    if (loaded_) return loaded_.get();
    return Report ? &Report->QRPrinter() : nullptr;
}

void TFormQRepPreview::FitToMonitor() {
    // The offsets between frame and client area turn the target frame into a client rectangle.
    // With a border of 8 and a title bar of 30, the client starts 8 right of and 30 below the
    // target's corner and ends 8 short of its right edge.
    const QRect frame = frameGeometry(), client = geometry();
    const QRect target = ui::PlaceOnMonitor(frame, ui::CurrentScreens().MonitorOf(frame), 100);
    // The frame fills the monitor; the client area is what the frame leaves.
    const QRect placed = target.adjusted(client.left() - frame.left(), client.top() - frame.top(),
                                         client.right() - frame.right(), client.bottom() - frame.bottom());
    // setGeometry() leads to resizeEvent, which calls this method again. The comparison ends that
    // cycle once the window is in place.
    if (placed != client) setGeometry(placed);
}

void TFormQRepPreview::showEvent(QShowEvent* event) {
    tFormBase::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Running the set-up again then would clear the page panel and prepare for a first
    // page that has already come.
    if (event->spontaneous()) return;
    EscapeArmed = true;
    FitToMonitor();
    UtilSistema::SetFontBoldAndColor(PanelNumPag, true, UtilSistema::AppearanceSettings().TitleColor);
    PanelNumPag->clear();
    if (Report) {
        setWindowTitle(Q(TitleText(Report->QRPrinter().Title().empty() ? Report->ReportTitle : Report->QRPrinter().Title()) +
                         "(génération en cours; veuillez patienter...)"));
        Dragging = false;
        // FormClose compares the screen cursor with this value and puts it back if generation left
        // another one.
        SavedCursor = UtilSistema::ScreenCursor().Current();
        TopMost = ApplicationOutOfSight();
        // Makes the next call of QRPreviewPageAvailable do the first-page set-up.
        InitPending = true;
    }
    if (!AllowPrint) {
        AccPrint->setEnabled(false);
        AccPrintSetup->setEnabled(false);
    }
    if (!AllowSave) SetFileActions(false);
    // File actions and printer set-up open dialogs, so they stay off while TopMost holds.
    // GenerationEnded and DoPrint pass !TopMost when they enable them again; printing itself
    // remains available.
    if (TopMost) {
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        SetFileActions(false);
        AccPrintSetup->setEnabled(false);
    }
}

void TFormQRepPreview::SetFileActions(bool enabled) {
    AccCargar->setEnabled(enabled);
    AccGrabar->setEnabled(enabled);
    AccGrabarPDF->setEnabled(enabled);
}

// Runs as the report's OnPreview handler. The store and the page callback are connected before
// show(), and show() runs showEvent, which sets InitPending. The first page produced afterwards
// thus finds the window ready for its set-up.
void TFormQRepPreview::PreviewHandler(report::TQuickRep& report) {
    QRPreview->SetQRPrinter(&report.QRPrinter());
    report.QRPrinter().OnPageAvailable = [this](int page) { QRPreviewPageAvailable(page); };
    show();
    QRPreview->viewport()->update();
}

// Called by the report's page store while it generates, and directly by OnLoad for a loaded file.
void TFormQRepPreview::QRPreviewPageAvailable(int pageNumber) {
    report::TQRPrinter* store = Store();
    if (!store) return;
    // Runs once after showEvent or OnLoad has set InitPending. Later pages skip it, so the page
    // and zoom the user has chosen in the meantime are kept.
    if (InitPending) {
        sePage->setText(QStringLiteral("1"));
        UncheckZoomModes();
        AccZoomToWidth->setChecked(true);
        QRPreview->SetPageNumber(1);
        QRPreview->ZoomToWidth();
        InitPending = false;
        SelectOnEnter = false;
        sePage->setEnabled(true);
    }
    // Leaving is allowed from the second page on, or at once when the store has finished. Page 1
    // of a store that is still busy leaves the action disabled.
    if (!AccSalir->isEnabled() && (store->Status() == TPageStoreStatus::mpFinished || pageNumber > 1))
        AccSalir->setEnabled(true);
    setWindowTitle(Q(TitleText(store->Title()) + StatusText(*store, pageNumber)));
    QRPreview->PagesChanged();
    // PreviewReport calls GenerationEnded again after Preview() returns. The method only sets
    // captions and enabled states, so running it twice gives the same result.
    if (store->Status() == TPageStoreStatus::mpFinished) GenerationEnded();
    // Let the new page show while the next ones are made; no input gets in.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormQRepPreview::GenerationEnded() {
    report::TQRPrinter* store = Store();
    // A report that produced no page must still be closable.
    AccSalir->setEnabled(true);
    if (store) setWindowTitle(Q(TitleText(store->Title())));
    UpdatePagePanel();
    // Nothing is enabled here without permission, so actions that showEvent turned off for
    // AllowPrint or AllowSave stay off. With TopMost, printing comes back but printer set-up and
    // the file actions do not.
    if (AllowPrint) {
        AccPrintSetup->setEnabled(!TopMost);
        AccPrint->setEnabled(true);
    }
    if (AllowSave) SetFileActions(!TopMost);
}

void TFormQRepPreview::UpdatePagePanel() {
    const int count = Store() ? Store()->PageCount() : 0;
    PanelNumPag->setText(Q(PagePanelText(QRPreview->PageNumber(), count)));
}

// The page number is read back after it is set, so the box and the panel show the page the preview
// is really on, even if that differs from the one asked for.
void TFormQRepPreview::GoToPage(int page) {
    QRPreview->SetPageNumber(page);
    sePage->setText(QString::number(QRPreview->PageNumber()));
    UpdatePagePanel();
}

void TFormQRepPreview::PageBoxEdited() {
    const int count = Store() ? Store()->PageCount() : 0;
    // PageBoxChanged works from the typed text, the current page and the page count, and returns
    // both the page to show and the text the box should hold.
    const TPageBox box = PageBoxChanged(S(sePage->text()), QRPreview->PageNumber(), count);
    // An empty result leaves box and page as they are. If the box itself stays empty, the
    // editingFinished handler later fills in the current page number.
    if (box.Text.empty()) return;
    // setText() moves the text cursor to the end, so equal text is not written again; otherwise
    // editing in the middle of a number would lose its place.
    if (Q(box.Text) != sePage->text()) sePage->setText(Q(box.Text));
    QRPreview->SetPageNumber(box.Page);
    UpdatePagePanel();
}

void TFormQRepPreview::FocusPageBox() {
    // With the flag set, the FocusIn branch of eventFilter queues a selectAll. The direct
    // selectAll below covers a box that already has the focus and gets no FocusIn. Clearing the
    // flag at the end keeps a later focus change from selecting the text.
    SelectOnEnter = true;
    sePage->setFocus();
    sePage->selectAll();
    SelectOnEnter = false;
}

void TFormQRepPreview::UncheckZoomModes() {
    for (QAction* mode : {AccZoomToFit, AccZoomTo100, AccZoomToWidth}) mode->setChecked(false);
}

// Steps the zoom and rescales both scroll positions, so that about the same part of the page stays
// in view.
void TFormQRepPreview::ZoomBy(bool in) {
    const int old = QRPreview->Zoom();
    const int zoom = in ? ZoomedIn(old) : ZoomedOut(old);
    // At a limit of the zoom rules the value comes back unchanged; the scroll position and the
    // checked zoom mode are then left alone.
    if (zoom == old) return;
    // The old extents are measured against the window's size: a maximum of 600, a page step of 880
    // and a window width of 900 give oldH = 580. The new extents are the plain scroll bar maxima.
    QScrollBar* h = QRPreview->horizontalScrollBar();
    QScrollBar* v = QRPreview->verticalScrollBar();
    // Scrollable extents before: the range less the window's visible size.
    const int oldH = h->maximum() + h->pageStep() - width(), oldV = v->maximum() + v->pageStep() - height();
    // These must be read before the zoom calls, because a changed scroll range can clamp the
    // current values.
    const int posH = h->value(), posV = v->value();
    QRPreview->ZoomToWidth();
    QRPreview->SetZoom(zoom);
    // A stepped zoom belongs to none of the three modes, so none stays checked.
    UncheckZoomModes();
    const int newH = h->maximum(), newV = v->maximum();
    h->setValue(RescaledScrollPosition(posH, oldH, newH));
    v->setValue(RescaledScrollPosition(posV, oldV, newV));
}

// dx and dy count single steps; negative values go left or up. The result is kept within the
// range: from position 100, a move of -30 steps of 20 ends at 0, not -500.
void TFormQRepPreview::ScrollBy(int dx, int dy) {
    QScrollBar* h = QRPreview->horizontalScrollBar();
    QScrollBar* v = QRPreview->verticalScrollBar();
    h->setValue(std::clamp(h->value() + dx * h->singleStep(), 0, h->maximum()));
    v->setValue(std::clamp(v->value() + dy * v->singleStep(), 0, v->maximum()));
}

// ---- Printing and files --------------------------------------------------------

void TFormQRepPreview::DoPrint() {
    // Reached from OnPrint after a confirmed question, and from OnPrintSetup without one.
    if (!Report) return;
    AccPrint->setEnabled(false);
    AccPrintSetup->setEnabled(false);
    if (AllowSave) SetFileActions(false);
    // While this is set, FormCloseQuery refuses to close, so the window is not deleted under a
    // running Print(), and changeEvent no longer raises it over other windows.
    Printing = true;
    // The destructor resets Printing and the actions on every way out of the function, even if the
    // exception handler itself throws. It follows the same TopMost and AllowSave conditions as
    // GenerationEnded.
    struct TAfter {
        TFormQRepPreview& w;
        ~TAfter() {
            w.Printing = false;
            w.AccPrintSetup->setEnabled(!w.TopMost);
            w.AccPrint->setEnabled(true);
            if (w.AllowSave) w.SetFileActions(!w.TopMost);
        }
    } after{*this};
    // This runs inside a Qt slot, and exceptions must not travel through Qt's event loop, so
    // failures are handled here. The save, load and PDF handlers do the same.
    try {
        Report->Print();
    } catch (...) {
        HandleApplicationException(nullptr);
    }
}

void TFormQRepPreview::OnPrint() {
    if (ui::CurrentDialogs().AskQuestion("", "Voulez-vous imprimer le rapport ?", false, ui::kBoxConfirmation,
                                         ui::kButtonsYesNo))
        DoPrint();
}

void TFormQRepPreview::OnPrintSetup() {
    if (!Report) return;
    // Tag carries the answer back. It is set to -1 first, so a 0 after PrinterSetup() must come
    // from the dialog and starts printing. Another value counts as not confirmed and disarms
    // Escape, as a cancelled file dialog does.
    Report->Tag = -1;
    Report->PrinterSetup();
    if (Report->Tag == 0)
        DoPrint();
    else
        EscapeArmed = false;
}

void TFormQRepPreview::OnSave() {
    report::TQRPrinter* store = Store();
    if (!store) return;
    QFileDialog dialog(nullptr, QString(), Q(UtilSistema::GetDataFolder()));
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The order matters: the position of a filter here selects the exporter below.
    dialog.setNameFilters({QString::fromUtf8(kPageFileFilter), Q(QRTextFilter.Description()),
                           Q(QRCSVFilter.Description()), Q(QRHTMLFilter.Description())});
    int filterIndex = 1;
    const std::string chosen = RunFileDialog(dialog, &filterIndex);
    if (chosen.empty()) {
        // A dialog cancelled with Escape closes on the key press, and the release can then reach
        // this window. Disarming makes keyReleaseEvent use up that release and arm itself again
        // instead of closing the preview.
        EscapeArmed = false;
        return;
    }
    const std::string fileName = SavedFileName(chosen, filterIndex);
    try {
        // Holds the exporters for filters 2 to 4 in list order. CSV is filter 3, so min(3, 4) - 2
        // = 1 picks QRCSVFilter; the min keeps a higher index on the last entry.
        const report::TQRExportFilter* filters[] = {&QRTextFilter, &QRCSVFilter, &QRHTMLFilter};
        if (filterIndex <= 1)
            report::SavePageFile(*store, fileName);
        else
            filters[std::min(filterIndex, 4) - 2]->Export(*store, fileName);
    } catch (...) {
        HandleApplicationException(nullptr);
    }
}

void TFormQRepPreview::OnLoad() {
    QFileDialog dialog(nullptr, QString(), Q(UtilSistema::GetDataFolder()), QString::fromUtf8(kPageFileFilter));
    dialog.setObjectName(QStringLiteral("LoadDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile also accepts a name that does not exist, so the check below can answer it with a
    // message through the dialog service.
    dialog.setFileMode(QFileDialog::AnyFile);
    const std::string chosen = RunFileDialog(dialog);
    if (chosen.empty()) {
        EscapeArmed = false;
        return;
    }
    if (!PathExists(chosen)) {
        ui::CurrentDialogs().ShowMessageBox("", "On ne peut pas charger le fichier sélectionné : \"" + chosen + "\"",
                                            ui::kBoxError);
        return;
    }
    try {
        // The file is read into a separate store first. If loading throws, loaded_ and the pages
        // on screen stay as they were.
        auto store = std::make_unique<report::TQRPrinter>();
        report::LoadPageFile(*store, chosen);
        // A file without a title is shown under its own name: "/data/ventes.qrp" becomes
        // "ventes.qrp".
        if (store->Title().empty()) store->SetTitle(std::filesystem::path(chosen).filename().string());
        loaded_ = std::move(store);
        QRPreview->SetQRPrinter(loaded_.get());
        sePage->setText(QStringLiteral("1"));
        setWindowTitle(Q(LoadedCaption(loaded_->Title(), loaded_->PageCount())));
        // Arms the first-page set-up again, so the direct call below goes to page 1, fits the
        // width and enables the page box just as for a new report.
        InitPending = true;
        QRPreviewPageAvailable(1);
        // QRPreviewPageAvailable has just replaced the caption with title and status, so the
        // loaded file's caption is set once more.
        setWindowTitle(Q(LoadedCaption(loaded_->Title(), loaded_->PageCount())));
        UpdatePagePanel();
    } catch (...) {
        HandleApplicationException(nullptr);
    }
}

void TFormQRepPreview::OnPdf() {
    report::TQRPrinter* store = Store();
    if (!store) return;
    // May be null when no option record was handed over. The dialog then opens without a
    // remembered folder, and the chosen one is not stored.
    std::string* folder = Settings().LastPdfFolder;
    QFileDialog dialog(nullptr, QStringLiteral("Sélectionner un fichier PDF"));
    dialog.setObjectName(QStringLiteral("OpenDlg"));
    // The PDF is written: the dialog saves, and its button says so.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("*.pdf"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (folder && PathExists(*folder)) dialog.setDirectory(Q(*folder));
    const std::string fileName = RunFileDialog(dialog);
    if (fileName.empty()) {
        EscapeArmed = false;
        return;
    }
    // Stored as soon as a file is chosen, so the folder is remembered even if the question about
    // replacing the file is answered with no.
    if (folder) *folder = std::filesystem::path(fileName).parent_path().string();
    if (PathExists(fileName) &&
        !ui::CurrentDialogs().AskQuestion(
            "",
            "Le fichier PDF sélectionné existe déjà :\r" + fileName +
                "\r\rVoulez-vous sauvegarder le rapport dans ce fichier PDF ?",
            false, ui::kBoxConfirmation, ui::kButtonsYesNo))
        return;
    UtilSistema::THourglass busy;
    try {
        report::WritePdf(*store, fileName);
        const UtilSistema::TWrittenFileNotice notice = UtilSistema::OpenWrittenFile(Settings().Shell, fileName);
        ui::CurrentDialogs().ShowMessageBox("", notice.Message,
                                            notice.Warning ? ui::kBoxWarning : ui::kBoxInformation);
    } catch (...) {
        HandleApplicationException(nullptr);
    }
}

// ---- Keys, mouse, closing -------------------------------------------------------

void TFormQRepPreview::keyPressEvent(QKeyEvent* event) {
    // Escape closes only through its release (EscapeArmed), never at once.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    tFormBase::keyPressEvent(event);
}

void TFormQRepPreview::keyReleaseEvent(QKeyEvent* event) {
    // Keys are ignored until the window may be left. Auto-repeat releases are skipped too, so
    // holding a key down acts once, when it is finally let go.
    if (!AccSalir->isEnabled() || event->isAutoRepeat()) return tFormBase::keyReleaseEvent(event);
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Escape:
            // A release that follows a cancelled dialog only arms the key again; the next one
            // closes.
            if (EscapeArmed)
                close();
            else
                EscapeArmed = true;
            break;
        // Paging keys trigger the toolbar's actions and so share their range checks.
        case Qt::Key_PageDown: AccPagSiguiente->trigger(); break;
        case Qt::Key_PageUp: AccPagAnterior->trigger(); break;
        case Qt::Key_End: AccPagUltima->trigger(); break;
        case Qt::Key_Home: AccPagPrimera->trigger(); break;
        // Plus and minus zoom only from the numeric keypad. On the main keyboard they are accepted
        // without effect.
        case Qt::Key_Minus:
            if (keypad) AccZoomOut->trigger();
            break;
        case Qt::Key_Plus:
            if (keypad) AccZoomIn->trigger();
            break;
        case Qt::Key_Up: ScrollBy(0, -kArrowSteps); break;
        case Qt::Key_Down: ScrollBy(0, kArrowSteps); break;
        case Qt::Key_Left: ScrollBy(-kArrowSteps, 0); break;
        case Qt::Key_Right: ScrollBy(kArrowSteps, 0); break;
        case Qt::Key_P: FocusPageBox(); break;
        default: return tFormBase::keyReleaseEvent(event);
    }
    event->accept();
}

// Returning true consumes the event; false lets the watched widget handle it. What is not handled
// here goes on to the base form.
bool TFormQRepPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label2 && event->type() == QEvent::MouseButtonRelease) {
        FocusPageBox();
        return true;
    }
    // The press comes before the FocusIn it causes, so this marks a focus gained by clicking.
    if (watched == sePage && event->type() == QEvent::MouseButtonPress) SelectOnEnter = true;
    if (watched == sePage && event->type() == QEvent::FocusIn && SelectOnEnter) {
        SelectOnEnter = false;
        // The selection is queued because the rest of the mouse press still places the text
        // cursor, which would undo a selection made right away.
        QMetaObject::invokeMethod(sePage, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    // Keys typed in the page box stay there.
    if (watched == sePage && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return false;
    }
    if (watched == QRPreview->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                // Other buttons are left to the normal handling, which the right-click popup menu
                // depends on.
                if (mouse->button() != Qt::LeftButton) break;
                Dragging = true;
                DragStartX = int(mouse->position().x());
                DragStartY = int(mouse->position().y());
                QRPreview->viewport()->setCursor(Qt::SizeAllCursor);
                return true;
            }
            case QEvent::MouseMove:
                if (Dragging) {
                    auto* mouse = static_cast<QMouseEvent*>(event);
                    QScrollBar* h = QRPreview->horizontalScrollBar();
                    QScrollBar* v = QRPreview->verticalScrollBar();
                    const int x = int(mouse->position().x()), y = int(mouse->position().y());
                    // The page follows the pointer: at position 100, moving from x = 50 to x = 40
                    // gives 110. The start point is then moved to the pointer, so the next move
                    // adds only its own distance.
                    h->setValue(std::clamp(h->value() + DragStartX - x, 0, h->maximum()));
                    v->setValue(std::clamp(v->value() + DragStartY - y, 0, v->maximum()));
                    DragStartX = x;
                    DragStartY = y;
                    return true;
                }
                break;
            case QEvent::MouseButtonRelease:
                if (Dragging) {
                    Dragging = false;
                    QRPreview->viewport()->unsetCursor();
                    return true;
                }
                break;
            case QEvent::Wheel: {
                auto* wheel = static_cast<QWheelEvent*>(event);
                // Only the direction counts: deltas of 120 and 240 both scroll up by the same 30
                // single steps.
                ScrollBy(0, wheel->angleDelta().y() > 0 ? -kArrowSteps : kArrowSteps);
                return true;
            }
            default: break;
        }
    }
    // Alt shortcuts are swallowed.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting a ShortcutOverride tells Qt to deliver the key as ordinary input instead of
        // looking for a shortcut, so mnemonics such as the one on Label2 do not fire while a
        // watched widget has the focus.
        if (key->modifiers() & Qt::AltModifier) {
            event->accept();
            return true;
        }
    }
    return tFormBase::eventFilter(watched, event);
}

void TFormQRepPreview::changeEvent(QEvent* event) {
    tFormBase::changeEvent(event);
    // Continues only when a visible window has just lost activation.
    if (event->type() != QEvent::ActivationChange || isActiveWindow() || !isVisible()) return;
    // A modal dialog must stay in front, so the preview is neither moved nor raised while one is
    // open.
    if (QApplication::activeModalWidget()) return;
    FitToMonitor();
    if (!Printing) raise();
}

void TFormQRepPreview::resizeEvent(QResizeEvent* event) {
    tFormBase::resizeEvent(event);
    // A resize is answered by fitting the window to its monitor again, so a size set by hand does
    // not last. Maximised windows are left to the window system.
    if (isVisible() && !windowState().testFlag(Qt::WindowMaximized)) FitToMonitor();
}

void TFormQRepPreview::FormCloseQuery(bool& canClose) {
    report::TQRPrinter* store = Store();
    // A store that is still ready has not begun to generate. Without a store this test is false
    // and the other two decide.
    const bool notStarted = store && store->Status() == TPageStoreStatus::mpReady;
    // canClose is only ever set to false here, so a refusal made before this call stands.
    if (notStarted || !AccSalir->isEnabled() || Printing) canClose = false;
}

void TFormQRepPreview::FormClose() {
    if (Report) {
        // Generation is stopped first, then the handlers that point to this window are removed,
        // since the window is deleted after closing.
        Report->QRPrinter().Cancel();
        Report->QRPrinter().OnPageAvailable = nullptr;
        Report->OnPreview = nullptr;
    }
    // The preview lets go of its store before the window and any loaded store are destroyed.
    QRPreview->SetQRPrinter(nullptr);
    // Generation may leave its cursor behind; nothing else is showing one.
    auto& cursor = UtilSistema::ScreenCursor();
    if (cursor.Depth() == 0 && cursor.Current() != SavedCursor) cursor.Reset(SavedCursor);
}

// ---- The unit's entry point ------------------------------------------------------

namespace QRepPreview {

// One record shared by all preview windows, created on the first call. Both pointers start out
// null, and what they point to belongs to whoever sets them.
TPreviewSettings& Settings() {
    static TPreviewSettings settings;
    return settings;
}

QPointer<TFormQRepPreview> PreviewReport(report::TQuickRep& report, bool allowPrint, bool allowSave,
                                         QWidget* owner) {
    auto* window = new TFormQRepPreview(owner);
    // These fields must be filled before Preview() runs, because showEvent reads them when the
    // handler shows the window.
    window->Report = &report;
    window->AllowPrint = allowPrint;
    window->AllowSave = allowSave;
    report.OnPreview = [window](report::TQuickRep& r) { window->PreviewHandler(r); };
    // The window can be closed, and so deleted, while pages are still being generated. The
    // QPointer then turns null, which the checks below rely on; the returned pointer may be null
    // for the same reason.
    QPointer<TFormQRepPreview> watched(window);
    try {
        report.Preview();
    } catch (...) {
        // After a failure the window is still made closable before the exception goes on to the
        // caller.
        if (watched) watched->GenerationEnded();
        throw;
    }
    // Needed for a report without pages: QRPreviewPageAvailable never ran for it, and the window
    // would otherwise refuse to close.
    if (watched) watched->GenerationEnded();
    return watched;
}

}  // namespace QRepPreview

}  // namespace vesora

// The financial calculator window.
#include "shell/form_calculos_financieros.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "foundation/forms/edit_validation_qt.h"
#include "foundation/program_identity.h"
#include "platform/os/formatting.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/financial_calculations.h"
#include "foundation/options/comun.h"

namespace vesora {
namespace {

// Builds the calculator window from the FinancePages table and moves texts between its widgets and
// vesora::Calculate. A page's table index is also its place in cbMath, in PageControl and in
// firstInputs_, so the constructor builds the pages once each and in order. BuildPage registers
// inputs, choices, buttons and result panels by name in components_, where Calculate finds them
// again. FormShow applies options and placement at the first show after a close; FormClose stores
// the placement and clears shown_ so that this happens again.
QString Css(std::uint32_t colourValue) {
    return ui::ColorValueToQColor(colourValue).name();
}

}  // namespace

TFormCalculosFinancieros::TFormCalculosFinancieros(QWidget* owner) : tFormBase(owner) {
    // Makes this a window of its own even when it has an owner.
    setWindowFlags(Qt::Window);
    setObjectName("FormCalculosFinancieros");
    setWindowTitle(ui::Q(Format("Calculs financiers de %s", Versiones::GetProgramTitle().c_str())));
    HelpContext = kHelpContext;
    // The work of a show is done at the first show after a close.
    OnShow = [this] {
        // A show without a close before it must not reset the chosen page or move the window;
        // FormClose clears the flag.
        if (shown_) return;
        shown_ = true;
        FormShow();
    };
    OnClose = [this](TCloseAction&) { FormClose(); };

    auto* layout = new QVBoxLayout(this);
    AccCerrar = new QAction("Fermer", this);
    AccCerrar->setObjectName("AccCerrar");
    AccCerrar->setShortcut(Qt::Key_Escape);
    connect(AccCerrar, &QAction::triggered, this, &QWidget::close);
    // Added to the window as well, so that Escape does not depend on the toolbar being visible.
    addAction(AccCerrar);
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName("ToolBar");
    toolbar->addAction(AccCerrar);
    layout->addWidget(toolbar);

    cbMath = new QComboBox(this);
    cbMath->setObjectName("cbMath");
    layout->addWidget(cbMath);
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName("PageControl");
    layout->addWidget(PageControl, 1);
    LblAyuda = new QLabel(this);
    LblAyuda->setObjectName("LblAyuda");
    LblAyuda->setWordWrap(true);
    // Room for five lines, so that hints up to that length do not shift the layout as the focus
    // moves.
    LblAyuda->setMinimumHeight(5 * LblAyuda->fontMetrics().height());
    LblAyuda->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(LblAyuda);

    // One menu serves the result panels of all pages; PopupPanel records which of them opened it.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    Copiar1 = PopupMenu->addAction("&Copiar");
    Copiar1->setObjectName("Copiar1");
    connect(Copiar1, &QAction::triggered, this, [this] {
        if (PopupPanel) QGuiApplication::clipboard()->setText(PopupPanel->text());
    });

    for (int page = 0; page < static_cast<int>(FinancePages().size()); ++page) {
        cbMath->addItem(ui::Q(FinancePages()[static_cast<std::size_t>(page)].Title));
        PageControl->addWidget(BuildPage(page));
    }
    // activated reports the user's choices but not setCurrentIndex, which is why FormShow calls
    // cbMathClick itself.
    connect(cbMath, &QComboBox::activated, this, [this] { cbMathClick(); });
    // The signal covers the whole application, so ShowFocusedHint has to sort out widgets of other
    // windows.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget*, QWidget* now) { ShowFocusedHint(now); });
    resize(620, 420);
}

TFormCalculosFinancieros::~TFormCalculosFinancieros() {
    // Child widgets are deleted later, in the QWidget destructor, and can still change the focus
    // then. Left connected, the handler could run after this class's members are gone.
    disconnect(focusWatch_);
}

QWidget* TFormCalculosFinancieros::BuildPage(int index) {
    const TFinancePage& page = FinancePages()[static_cast<std::size_t>(index)];
    // Created without a parent: PageControl takes ownership when the constructor adds the sheet,
    // and the grid gives the sheet the widgets placed in it.
    auto* sheet = new QWidget;
    sheet->setObjectName(page.PageName);
    auto* grid = new QGridLayout(sheet);

    auto* title = new QLabel(ui::Q(page.Title));
    title->setObjectName(QString(page.PageName) + "Titulo");
    title->setWordWrap(true);
    title->setStyleSheet("QLabel { background: #FFE3FF; color: #000080; font-weight: bold; padding: 4px; }");
    grid->addWidget(title, 0, 0, 1, 4);

    const QString editable = "QLineEdit { background: #FFFFFF; }";
    // Inputs, choice and button run down columns 0 and 1; the results count their own rows in
    // columns 2 and 3.
    int row = 1;
    for (const TFinanceInputField& input : page.Inputs) {
        auto* edit = new QLineEdit;
        edit->setObjectName(input.Name);
        // The tooltip is also the text ShowFocusedHint copies into LblAyuda.
        edit->setToolTip(ui::ToDisplayText(input.Hint));
        edit->setStyleSheet(editable);
        UtilSistema::AttachNumberValidation(edit, input.Kind != TFinanceInput::Count, false);
        grid->addWidget(new QLabel(ui::Q(input.Label)), row, 0);
        grid->addWidget(edit, row++, 1);
        // The map is shared by the pages, so a name used twice would replace the earlier widget.
        components_[input.Name] = edit;
    }
    auto* choice = new QComboBox;
    choice->setObjectName(page.ChoiceName);
    choice->setToolTip(ui::ToDisplayText(page.ChoiceHint));
    for (const std::string& item : page.ChoiceItems)
        choice->addItem(ui::Q(item));
    choice->setCurrentIndex(0);
    grid->addWidget(new QLabel(ui::Q(page.ChoiceLabel)), row, 0);
    grid->addWidget(choice, row++, 1);
    components_[page.ChoiceName] = choice;
    // Must follow the input loop, which registers the edit, and adds exactly one entry per page to
    // keep the positions equal to the page index.
    firstInputs_.push_back(components_[page.Inputs[static_cast<std::size_t>(page.FirstInput)].Name]);

    auto* calculate = new QPushButton("&Calculer");
    calculate->setObjectName(page.ButtonName);
    connect(calculate, &QPushButton::clicked, this, [this, index] { Calculate(index); });
    grid->addWidget(calculate, row, 1, Qt::AlignLeft);
    components_[page.ButtonName] = calculate;

    int resultRow = 1;
    for (const TFinanceResultField& result : page.Results) {
        auto* panel = new QLabel;
        panel->setObjectName(result.Name);
        panel->setMinimumWidth(140);
        panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(panel, &QWidget::customContextMenuRequested, this, [this, panel](const QPoint& at) {
            PopupPanel = panel;
            PopupMenu->popup(panel->mapToGlobal(at));
        });
        grid->addWidget(new QLabel(ui::Q(result.Label)), resultRow, 2);
        grid->addWidget(panel, resultRow++, 3);
        components_[result.Name] = panel;
    }
    // Gives the spare height to an empty row below both column pairs, so the filled rows stay
    // together at the top.
    grid->setRowStretch(std::max(row, resultRow) + 1, 1);
    return sheet;
}

QWidget* TFormCalculosFinancieros::Component(const std::string& name) const {
    const auto at = components_.find(name);
    // An unknown name gives null, as does a widget of another class in Edit and Panel. Calculate
    // uses the pointers directly, so it must ask for names that BuildPage registered.
    return at == components_.end() ? nullptr : at->second;
}

QLineEdit* TFormCalculosFinancieros::Edit(const std::string& name) const {
    return qobject_cast<QLineEdit*>(Component(name));
}

QLabel* TFormCalculosFinancieros::Panel(const std::string& name) const {
    return qobject_cast<QLabel*>(Component(name));
}

void TFormCalculosFinancieros::cbMathClick() {
    // currentIndex is -1 when nothing is selected; that falls back to the first page.
    const int page = std::max(0, cbMath->currentIndex());
    PageControl->setCurrentIndex(page);
    // Moving the focus also brings up this input's hint through the focusChanged connection.
    firstInputs_[static_cast<std::size_t>(page)]->setFocus();
    cbMath->setStyleSheet("QComboBox { background: " + Css(Comun::Options().edColorControlesInfo) + "; }");
}

void TFormCalculosFinancieros::Calculate(int index) {
    const TFinancePage& page = FinancePages()[static_cast<std::size_t>(index)];
    std::vector<std::string> inputs;
    for (const TFinanceInputField& input : page.Inputs)
        inputs.push_back(ui::S(Edit(input.Name)->text()));
    const auto* choice = qobject_cast<QComboBox*>(Component(page.ChoiceName));
    // The qualification is needed: inside the class, plain Calculate names the member. The outcome
    // must hold one text per input and per result of the page, since the loops below index it by
    // the table.
    const TFinanceOutcome outcome = vesora::Calculate(index, inputs, choice->currentIndex());
    for (std::size_t i = 0; i < page.Inputs.size(); ++i) {
        QLineEdit* edit = Edit(page.Inputs[i].Name);
        // setText moves the cursor and drops the undo history, so only changed texts are written,
        // such as an empty input that became "0".
        if (ui::S(edit->text()) != outcome.Inputs[i]) edit->setText(ui::Q(outcome.Inputs[i]));
    }
    // Read at each calculation, so a changed colour option shows with the next results.
    const QString panelLook = "QLabel { background: " + Css(Comun::Options().edColorControlesInfo) + "; }";
    for (std::size_t i = 0; i < page.Results.size(); ++i) {
        QLabel* panel = Panel(page.Results[i].Name);
        panel->setStyleSheet(panelLook);
        panel->setText(ui::Q(outcome.Results[i]));
    }
    // The panels are filled before the box appears, and the focus moves after it; a FocusInput of
    // -1 leaves the focus alone.
    if (!outcome.ErrorBox.empty()) {
        ui::CurrentDialogs().ShowMessageBox("", outcome.ErrorBox, 0);
        if (outcome.FocusInput >= 0)
            Edit(page.Inputs[static_cast<std::size_t>(outcome.FocusInput)].Name)->setFocus();
    }
}

void TFormCalculosFinancieros::ShowFocusedHint(QWidget* focused) {
    // focused is null when the application loses the focus; the last hint then stays. A widget
    // without a tooltip, such as the Calculer button, empties the label.
    if (focused && isAncestorOf(focused)) LblAyuda->setText(focused->toolTip());
}

void TFormCalculosFinancieros::FormShow() {
    const TOptionRecord& options = Comun::Options();
    QFont hintFont = LblAyuda->font();
    hintFont.setBold(options.chbGridsBold);
    LblAyuda->setFont(hintFont);
    LblAyuda->setStyleSheet("QLabel { color: " + Css(options.edColorTextoResaltado) + "; }");

    const TFormPlacement& stored = options.FinancialCalculatorPlacement;
    // A width and height of 0 mean that no placement has been stored yet.
    if (options.chbPosicionVentanas && stored.Width + stored.Height > 0) {
        // Left and top are the frame's, width and height the client area's.
        resize(stored.Width, stored.Height);
        move(stored.Left, stored.Top);
        // Comes after resize and move, so that restoring the window returns to the stored size. A
        // stored state of 1, minimized, opens as a normal window.
        if (stored.State == 2) setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        const QRect frame = frameGeometry();
        const QRect placed = ui::PlaceOnMonitor(frame, ui::CurrentScreens().MonitorOf(frame), 0);
        // Takes from the client size whatever the placement took from the frame: a frame made 60
        // pixels lower turns a client height of 420 into 360.
        resize(size() - (frame.size() - placed.size()));
        move(placed.topLeft());
    }
    cbMath->setCurrentIndex(0);
    cbMathClick();
}

void TFormCalculosFinancieros::FormClose() {
    TOptionRecord& options = Comun::Options();
    if (options.chbPosicionVentanas) {
        TFormPlacement& placement = options.FinancialCalculatorPlacement;
        const Qt::WindowStates state = windowState();
        // A minimized or maximized window keeps the bounds stored earlier, so its normal size is
        // not overwritten.
        if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized))) {
            placement.Left = x();
            placement.Top = y();
            placement.Width = width();
            placement.Height = height();
        }
        // Maximized is tested first, so a window minimized from that state is stored as 2 and
        // opens maximized.
        placement.State = state & Qt::WindowMaximized ? 2 : state & Qt::WindowMinimized ? 1 : 0;
    }
    shown_ = false;
}

}  // namespace vesora

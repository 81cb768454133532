// The progress form of the structure check and upgrade.
#include "data/forms/structure_form.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "foundation/cursor_stack.h"
#include "foundation/dialogs/progress_window.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/program_identity.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

namespace {

constexpr const char* kInfo =
    "Cette opération actualise la structure de vos données pour l'adapter au nouveau format utilisé par cette "
    "version de programme.\r\rVeuillez patienter ...";
constexpr const char* kCaptionFormat = "%s, en changeant la version interne des données";
constexpr const char* kCaptionStructure = "%s, en changeant la structure des données";

// The text must hold "%s": without it find gives npos and replace throws. Only the two characters
// of the first "%s" give way to the program title.
std::string WithTitle(const char* text) {
    std::string caption = text;
    caption.replace(caption.find("%s"), 2, Versiones::GetProgramTitle());
    return caption;
}

}  // namespace

// Hangs FormShow, FormCloseQuery and FormClose on the base form's hooks; these three keep busy_
// and the cursor in step with the window.
TFormEstructuraBd::TFormEstructuraBd(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FormEstructuraBd"));
    fSinPosicion = true;
    // No border icons: the work decides when the form goes.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(440, 170);
    auto* layout = new QVBoxLayout(this);
    PanelInfoExt = new QFrame(this);
    PanelInfoExt->setObjectName(QStringLiteral("PanelInfoExt"));
    auto* outer = new QHBoxLayout(PanelInfoExt);
    PanelInfo = new QFrame(PanelInfoExt);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    auto* inner = new QHBoxLayout(PanelInfo);
    LblInfo = new QLabel(PanelInfo);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    LblInfo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    inner->addWidget(LblInfo, 1);
    outer->addWidget(PanelInfo);
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* bottom = new QHBoxLayout(Panel2);
    BarraProgreso = new QProgressBar(Panel2);
    BarraProgreso->setObjectName(QStringLiteral("BarraProgreso"));
    bottom->addWidget(BarraProgreso);
    layout->addWidget(PanelInfoExt, 1);
    layout->addWidget(Panel2);
    UtilSistema::StyleInfoPanel(PanelInfo, 1);
    OnShow = [this] { FormShow(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    OnClose = [this](TCloseAction& action) { FormClose(action); };
}

// Covers a form destroyed without being closed: the hourglass pushed by FormShow is still taken
// off. After FormClose cursorShown_ is false, so the cursor is not popped twice.
TFormEstructuraBd::~TFormEstructuraBd() {
    if (cursorShown_) UtilSistema::PopCursor();
}

void TFormEstructuraBd::SetRange(int minimum, int maximum) { BarraProgreso->setRange(minimum, maximum); }
// Qt ignores a value outside the range, so SetRange has to come before the positions meant for it.
void TFormEstructuraBd::SetPosition(int position) { BarraProgreso->setValue(position); }
int TFormEstructuraBd::Position() const { return BarraProgreso->value(); }
int TFormEstructuraBd::Maximum() const { return BarraProgreso->maximum(); }
// Long work on the window's thread has to call this for the form to repaint. User input is handled
// here too, and a close request arriving then meets FormCloseQuery.
void TFormEstructuraBd::ProcessMessages() { QApplication::processEvents(); }

// Mode 0 takes the caption about the internal version, other modes the one about the structure.
// show returns at once, so pending events are handled here to let the form paint before the
// caller's work goes on.
void TFormEstructuraBd::ShowForMode(int mode) {
    LblInfo->setText(ui::ToDisplayText(kInfo));
    setWindowTitle(ui::Q(WithTitle(mode == 0 ? kCaptionFormat : kCaptionStructure)));
    show();
    ProcessMessages();
}

void TFormEstructuraBd::Close() {
    // Cleared first, or FormCloseQuery would refuse the form's own closing.
    busy_ = false;
    CloseForm();
}

void TFormEstructuraBd::FormShow() {
    busy_ = true;
    // Pushed at most once until FormClose, even if the form is shown again, so that one pop
    // balances it.
    if (!cursorShown_) UtilSistema::PushCursor(UtilSistema::crHourGlass);
    cursorShown_ = true;
}

void TFormEstructuraBd::FormCloseQuery(bool& canClose) { canClose = !busy_; }

void TFormEstructuraBd::FormClose(TCloseAction&) {
    if (cursorShown_) UtilSistema::PopCursor();
    cursorShown_ = false;
}

// --- The records' progress window --------------------------------------------------------------------

void TRecordsProgressWindow::Show(const std::string& caption, const std::string& text, int maximum) {
    ProgressWindow::Show(nullptr, caption, text, nullptr, nullptr, maximum, 0);
}

void TRecordsProgressWindow::Step(const std::string& text, int increment) { ProgressWindow::Step(text, increment); }

void TRecordsProgressWindow::Finish() {
    // There may be no bar, hence the test. The bar is filled and events are handled before the
    // pause, so that the user can see it full for a second and a half.
    if (QProgressBar* bar = ProgressWindow::GetProgressBar()) bar->setValue(bar->maximum());
    QApplication::processEvents();
    ui::CurrentClock().Sleep(1500);
}

void TRecordsProgressWindow::Close() { ProgressWindow::Close(); }

EstructuraBd::TStructureServices DataFormsServices() {
    // MakeProgress makes a new form for each call and hands its ownership to the caller.
    return {
        .MakeProgress = [] { return std::unique_ptr<EstructuraBd::TStructureProgress>(CreateForm<TFormEstructuraBd>()); },
        .ProcessMessages = [] { QApplication::processEvents(); },
        .Pause =
            [](int milliseconds) {
                // Events are handled before the sleep, so that what was just changed on the form
                // is painted before the wait.
                QApplication::processEvents();
                ui::CurrentClock().Sleep(milliseconds);
            },
    };
}

void InstallDataForms() { EstructuraBd::InstallServices(DataFormsServices()); }

}  // namespace vesora

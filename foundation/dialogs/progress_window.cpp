// The progress window.
#include "foundation/dialogs/progress_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/forms/edit_looks.h"
#include "foundation/message_boxes.h"
#include "platform/ui/qt_paint.h"

namespace vesora {
namespace {

// Runs one modeless progress window that the work's own loop drives. Show creates it, disables a
// form and stores the window in the shared QPointer; Step updates it and lets events run; Close
// undoes all of this. Cancelling does not stop the work: FormClose only sets the caller's flag,
// which the loop has to look at. The QPointer becomes null if the window is destroyed elsewhere,
// and the routines then do nothing.
QPointer<TFormProgreso>& Window() {
    static QPointer<TFormProgreso> window;
    return window;
}

}  // namespace

TFormProgreso::TFormProgreso(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FormProgreso"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(420, 190);
    auto* layout = new QVBoxLayout(this);
    PanelInfoExt = new QFrame(this);
    PanelInfoExt->setObjectName(QStringLiteral("PanelInfoExt"));
    auto* infoExt = new QHBoxLayout(PanelInfoExt);
    PanelInfo = new QFrame(PanelInfoExt);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    auto* info = new QHBoxLayout(PanelInfo);
    ImgIcono = new QLabel(PanelInfo);
    ImgIcono->setObjectName(QStringLiteral("ImgIcono"));
    ImgIcono->setFixedSize(32, 32);
    LblInfo = new QLabel(PanelInfo);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    info->addWidget(ImgIcono);
    info->addWidget(LblInfo, 1);
    infoExt->addWidget(PanelInfo);
    PanelDatos = new QFrame(this);
    PanelDatos->setObjectName(QStringLiteral("PanelDatos"));
    auto* data = new QVBoxLayout(PanelDatos);
    LblProgreso = new QLabel(PanelDatos);
    LblProgreso->setObjectName(QStringLiteral("LblProgreso"));
    ProgressBar = new QProgressBar(PanelDatos);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    data->addWidget(LblProgreso);
    data->addWidget(ProgressBar);
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* buttons = new QHBoxLayout(Panel2);
    BtnCancelar = new QPushButton(QStringLiteral("&Cancelar"), Panel2);
    BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
    BtnCancelar->setToolTip(QStringLiteral("Cancelar el proceso en curso"));
    BtnMinimizar = new QPushButton(QStringLiteral("&Minimizar"), Panel2);
    BtnMinimizar->setObjectName(QStringLiteral("BtnMinimizar"));
    BtnMinimizar->setToolTip(QString::fromUtf8("Minimizar la aplicaci\u00F3n"));
    buttons->addStretch();
    buttons->addWidget(BtnCancelar);
    buttons->addWidget(BtnMinimizar);
    buttons->addStretch();
    layout->addWidget(PanelInfoExt);
    layout->addWidget(PanelDatos, 1);
    layout->addWidget(Panel2);
    // Closes through the form's close handlers instead of setting the flag here, so the question
    // in FormCloseQuery comes first.
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { CloseForm(); });
    connect(BtnMinimizar, &QPushButton::clicked, this, [] {
        if (QWidget* main = ApplicationMainForm()) main->showMinimized();
        if (Window()) Window()->showMinimized();
    });
    FormCreate();
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    OnClose = [this](TCloseAction& action) { FormClose(action); };
}

void TFormProgreso::FormCreate() {
    UtilSistema::ColorContainerEdits(PanelDatos, 1);
    UtilSistema::StyleInfoPanel(PanelInfo, 0);
    LblProgreso->clear();
}

// Asks only while the window is visible. Close hides it beforehand, so the normal end of the work
// raises no question.
void TFormProgreso::FormCloseQuery(bool& canClose) {
    if (!isVisible()) return;
    canClose = Avisos::AskQuestion("", "Voulez-vous abandonner le traitement en cours ?", true, Avisos::mkConfirmation,
                                   Avisos::bsYesNo);
}

void TFormProgreso::FormClose(TCloseAction&) {
    // The same visibility test keeps a normal end from being reported as a cancellation.
    if (!isVisible()) return;
    // The flag belongs to the caller and must stay alive as long as the window does.
    if (CancelFlag) *CancelFlag = true;
}

void TFormProgreso::keyPressEvent(QKeyEvent* event) {
    // A progress window is no dialog: Escape does not close it.
    if (event->key() == Qt::Key_Escape) return;
    tFormBase::keyPressEvent(event);
}

}  // namespace vesora

namespace vesora::ProgressWindow {

void Show(QWidget* ownerForm, const std::string& caption, const std::string& infoText, bool* cancelFlag,
          const QIcon* icon, int maximum, int minimum) {
    if (Window()) return;
    TFormProgreso* form = CreateForm<TFormProgreso>();
    Window() = form;
    // The owner is disabled only when it is a visible modal form; in other cases, a null owner
    // included, the main form is.
    QWidget* disabled = ownerForm && ownerForm->isModal() && ownerForm->isVisible() ? ownerForm : ApplicationMainForm();
    form->DisabledForm = disabled;
    if (disabled) disabled->setEnabled(false);
    form->CancelFlag = cancelFlag;
    // Without a flag a cancellation could not be reported, so both the button and the title bar's
    // close button are taken away.
    if (!cancelFlag) {
        form->BtnCancelar->setEnabled(false);
        form->setWindowFlag(Qt::WindowCloseButtonHint, false);
    }
    QWidget* main = ApplicationMainForm();
    // Tested before show(), which can make the progress window the active one.
    form->BtnMinimizar->setEnabled(main && QApplication::activeWindow() == main);
    if (icon && !icon->isNull())
        form->ImgIcono->setPixmap(icon->pixmap(32, 32));
    else
        form->ImgIcono->hide();
    form->setWindowTitle(ui::Q(caption));
    form->LblInfo->setText(ui::ToDisplayText(infoText));
    form->ProgressBar->setRange(minimum, maximum);
    form->ProgressBar->setValue(minimum);
    form->ProgressBar->setValue(0);
    form->show();
    // Paints at once, since the work may run for a while before events are processed.
    form->repaint();
}

void Step(const std::string& text, int increment) {
    TFormProgreso* form = Window();
    if (!form) return;
    form->LblProgreso->setText(ui::Q(text));
    // At 95 of 100 an increment of 10 stops at 100. Zero or a negative increment changes only the
    // text.
    if (increment > 0)
        form->ProgressBar->setValue(std::min(form->ProgressBar->value() + increment, form->ProgressBar->maximum()));
    // Pending events can run any handler, including the one that closes this window, so form must
    // not be used after this call.
    QApplication::processEvents();
}

QProgressBar* GetProgressBar() { return Window() ? Window()->ProgressBar : nullptr; }

void Close() {
    TFormProgreso* form = Window();
    if (!form) return;
    // Enabled before the window disappears, so that the form can take the activation back.
    // DisabledForm is a QPointer and is null if that form has been destroyed.
    if (form->DisabledForm) form->DisabledForm->setEnabled(true);
    // Has to come before CloseForm: both close handlers return early for a hidden window.
    form->hide();
    form->CloseForm();
    Window() = nullptr;
    delete form;
}

TFormProgreso* Current() { return Window(); }

}  // namespace vesora::ProgressWindow

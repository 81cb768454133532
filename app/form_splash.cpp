// The splash window and the about box.
#include "app/form_splash.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "foundation/program_identity.h"
#include "foundation/shell_utils.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/main_images.h"

namespace vesora {

namespace {

// Builds two windows in code and fills them when they are shown. Each constructor creates the
// widgets and assigns OnShow, and FormShow then supplies the texts, the picture and the position.
// The splash also prepares a timer whose timeout hides it. In the about box, left clicks on the
// two address labels pass through eventFilter to the click handlers, which hand the label's text
// to the shell. The two sizes here are used both to request a picture and, for the splash, to fix
// and centre the window.
constexpr QSize kSplashSize(480, 260);
constexpr QSize kAboutPicture(420, 150);

}  // namespace

TFormSplash::TFormSplash(QWidget* owner) : tFormBase(owner) {
    setObjectName("FormSplash");
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    fSinPosicion = true;
    auto* layout = new QVBoxLayout(this);
    // Without margins the picture fills the window exactly, since FormShow fixes the window to the
    // picture's own size.
    layout->setContentsMargins(0, 0, 0, 0);
    ImgFondoFra = new QLabel(this);
    ImgFondoFra->setObjectName("ImgFondoFra");
    layout->addWidget(ImgFondoFra);
    // The timer is configured but not started here, so a splash that is merely shown stays up
    // until something calls Start or hides it.
    Timer = ui::CurrentClock().CreateTimer();
    Timer->SetInterval(kInterval);
    Timer->OnTimer = [this] { TimerTimer(); };
    OnShow = [this] { FormShow(); };
}

// Defined here because the header only forward declares ui::Timer, and unique_ptr needs the
// complete type to delete it.
TFormSplash::~TFormSplash() = default;

void TFormSplash::FormShow() {
    setWindowTitle(ui::Q("Bienvenue dans " + Versiones::GetProgramTitle()));
    ImgFondoFra->setPixmap(BrandPicture(kSplashSize, QString()));
    setFixedSize(kSplashSize);
    const QRect monitor = ui::CurrentScreens().Primary();
    // move takes the top left corner, so half the splash is subtracted from the centre. On a
    // 1920x1080 monitor at 0,0 the centre is 959,539 and the corner lands on 719,409.
    move(monitor.center() - QPoint(kSplashSize.width() / 2, kSplashSize.height() / 2));
}

void TFormSplash::TimerTimer() {
    // Stopping first makes the timeout act once. The window is then hidden, not destroyed, so its
    // owner still has to release it.
    Timer->Stop();
    hide();
}

// The shell is kept by reference and used on later clicks, so it must outlive this box.
TFormAcercade::TFormAcercade(os::TShell& shell, QWidget* owner) : tFormBase(owner), shell_(shell) {
    setObjectName("FormAcercade");
    setWindowTitle("Acerca de");
    fSinPosicion = true;
    auto* layout = new QVBoxLayout(this);
    ImgFondoFra = new QLabel(this);
    ImgFondoFra->setObjectName("ImgFondoFra");
    layout->addWidget(ImgFondoFra);
    LblNombre = new QLabel(this);
    LblNombre->setObjectName("LblNombre");
    // This label is never added to the layout, so it has to stay hidden or it would lie over the
    // other widgets.
    LblNombre->hide();
    LblNombreVersion = new QLabel(this);
    LblNombreVersion->setObjectName("LblNombreVersion");
    QFont big = LblNombreVersion->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    LblNombreVersion->setFont(big);
    layout->addWidget(LblNombreVersion);
    LblFabricadoPor = new QLabel("Fabricado por:", this);
    LblFabricadoPor->setObjectName("LblFabricadoPor");
    layout->addWidget(LblFabricadoPor);
    Lblweb = new QLabel(this);
    Lblweb->setObjectName("Lblweb");
    LblEmail = new QLabel(this);
    LblEmail->setObjectName("LblEmail");
    for (QLabel* link : {Lblweb, LblEmail}) {
        link->setCursor(Qt::PointingHandCursor);
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 0, 160));
        link->setPalette(palette);
        QFont underlined = link->font();
        underlined.setUnderline(true);
        link->setFont(underlined);
        // QLabel has no clicked signal, so the box watches both labels' events itself.
        link->installEventFilter(this);
        layout->addWidget(link);
    }
    mDocRTF_Fra = new QTextBrowser(this);
    mDocRTF_Fra->setObjectName("mDocRTF_Fra");
    mDocRTF_Fra->setFrameShape(QFrame::NoFrame);
    mDocRTF_Fra->setMinimumHeight(90);
    layout->addWidget(mDocRTF_Fra);
    BtnAceptar = new QPushButton("&Aceptar", this);
    BtnAceptar->setObjectName("BtnAceptar");
    BtnAceptar->setDefault(true);
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { accept(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    layout->addLayout(buttons);
    OnShow = [this] { FormShow(); };
}

std::string TFormAcercade::WebAddress() { return QelSoft::GetWebSite(); }

std::string TFormAcercade::SupportAddress() {
    std::string host = QelSoft::GetWebSite();
    if (const std::size_t scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
    if (const std::size_t slash = host.find('/'); slash != std::string::npos) host.erase(slash);
    return "support@" + host;
}

void TFormAcercade::FormShow() {
    const std::string title = Versiones::GetProgramTitle();
    setWindowTitle(ui::Q("Bienvenue dans " + title));
    LblNombre->setText(ui::Q(title));
    LblNombre->hide();
    LblNombreVersion->setText(ui::Q(title + " " + Versiones::GetVersionText()));
    // The name is appended to the existing caption, so this property marks it as done; without it
    // each further show would add the name again.
    if (!LblFabricadoPor->property("Maker").toBool()) {
        LblFabricadoPor->setText(LblFabricadoPor->text() + " " + ui::Q(QelSoft::GetMakerName()));
        LblFabricadoPor->setProperty("Maker", true);
    }
    Lblweb->setText(ui::Q(WebAddress()));
    LblEmail->setText(ui::Q(SupportAddress()));
    ImgFondoFra->setPixmap(BrandPicture(kAboutPicture, QString::fromUtf8("Gestionnaire d'informations personnelles")));
    mDocRTF_Fra->setHtml(QString::fromUtf8(
        "<p>Vos contacts, votre calendrier, vos alarmes et vos tâches, votre journal, vos fiches et vos notes, "
        "réunis dans une seule application et gardés dans votre propre base de données.</p>"
        "<p>Ce programme est fourni tel quel, sans aucune garantie.</p>"));
    // The size must be settled after the texts and picture are in and before centring, which reads
    // width() and height().
    adjustSize();
    const QRect monitor = ui::CurrentScreens().MonitorOf(parentWidget() != nullptr ? parentWidget()->frameGeometry()
                                                                                    : frameGeometry());
    move(monitor.center() - QPoint(width() / 2, height() / 2));
}

void TFormAcercade::LblwebClick() { UtilSistema::ShellOpen(shell_, ui::S(Lblweb->text())); }
void TFormAcercade::LblEmailClick() { UtilSistema::ShellOpen(shell_, ui::S(LblEmail->text())); }

bool TFormAcercade::eventFilter(QObject* watched, QEvent* e) {
    if ((e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // The type test above comes before the cast, which is valid only for mouse events. The
        // click is not consumed: the base filter still decides what happens to it.
        if (watched == Lblweb) LblwebClick();
        if (watched == LblEmail) LblEmailClick();
    }
    return tFormBase::eventFilter(watched, e);
}

}  // namespace vesora

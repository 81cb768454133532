// The splash window shown while the program starts, and the about box.
//
// TFormSplash is borderless, stays on top and is centred on the primary
// monitor; it shows the French picture and sizes itself to it. Its timer
// (3 s, started when the start-up hands over to the event loop) hides it.
//
// TFormAcercade shows the program's name, the maker, the publisher's web
// address and the support e-mail address; a click on either address opens
// it with the desktop's opener.
#pragma once

#include <QPixmap>
#include <memory>

#include "foundation/forms/base_form.h"

class QLabel;
class QPushButton;
class QTextBrowser;

namespace vesora {

namespace ui {
class Timer;
}
namespace os {
class TShell;
}

class TFormSplash : public tFormBase {
    Q_OBJECT
public:
    static constexpr int kInterval = 3000;

    explicit TFormSplash(QWidget* owner = nullptr);
    ~TFormSplash() override;

    QLabel* ImgFondoFra;
    std::unique_ptr<ui::Timer> Timer;

    void TimerTimer();

private:
    void FormShow();
};

class TFormAcercade : public tFormBase {
    Q_OBJECT
public:
    explicit TFormAcercade(os::TShell& shell, QWidget* owner = nullptr);

    QLabel* ImgFondoFra;
    QLabel* LblNombre;
    QLabel* LblNombreVersion;
    QLabel* LblFabricadoPor;
    QLabel* Lblweb;
    QLabel* LblEmail;
    QTextBrowser* mDocRTF_Fra;
    QPushButton* BtnAceptar;

    // The texts the two address labels show.
    static std::string WebAddress();
    static std::string SupportAddress();

    void LblwebClick();
    void LblEmailClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();

    os::TShell& shell_;
};

}  // namespace vesora

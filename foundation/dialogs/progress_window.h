// The progress window of long work: a caption, an information text with an
// optional icon, a progress text and bar, a Cancel button that asks first and
// a Minimize button. While it is shown the form it belongs to is disabled.
// At most one exists at a time; the routines reach it through one reference.
// The work's loop calls Step, which lets the buttons work meanwhile.
#pragma once

#include <QIcon>
#include <QPointer>
#include <string>

#include "foundation/forms/base_form.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace vesora {

class TFormProgreso : public tFormBase {
    Q_OBJECT
public:
    explicit TFormProgreso(QWidget* owner = nullptr);

    QFrame* PanelDatos;
    QLabel* LblProgreso;
    QProgressBar* ProgressBar;
    QFrame* Panel2;
    QPushButton* BtnCancelar;
    QPushButton* BtnMinimizar;
    QFrame* PanelInfoExt;
    QFrame* PanelInfo;
    QLabel* LblInfo;
    QLabel* ImgIcono;

    QPointer<QWidget> DisabledForm;
    bool* CancelFlag = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FormCloseQuery(bool& canClose);
    void FormClose(TCloseAction& action);
};

}  // namespace vesora

namespace vesora::ProgressWindow {

// Nothing when a progress window exists. cancelFlag and icon may be nullptr.
void Show(QWidget* ownerForm, const std::string& caption, const std::string& infoText, bool* cancelFlag,
          const QIcon* icon, int maximum, int minimum);
// Shows the text and moves the bar by increment (never past its maximum),
// then lets pending window events run.
void Step(const std::string& text, int increment);
QProgressBar* GetProgressBar();
// Enables the disabled form again and frees the window.
void Close();
// The window while it exists.
TFormProgreso* Current();

}  // namespace vesora::ProgressWindow

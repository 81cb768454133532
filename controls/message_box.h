// The system's own message box, TFormAvisos: a form of the base form that
// sizes itself to its text, shows one of four icons on a gradient and beeps
// for errors and warnings. Every box of the program is one of these: the
// program installs TFormDialogService as its dialog service, whose ShowBox
// builds, sizes and runs a TFormAvisos (Mostrar_Aviso) and whose ExecModal
// runs any other modal dialog.
//
// Sizes, for a message label W wide and H high (wrapped at 500 pixels when
// it is wider than 200), an icon of 38 and a button panel of 48:
//   height = 48 + H + 80, at least 150
//   width  = W + 38 + 60 when W is 200 or more, else 38 + 260
// The label is centred in the data panel (20 pixels right of centre), the
// icon 10 pixels left of it; the buttons are centred below with a gap of 40.
#pragma once

#include <QColor>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/forms/base_form.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/image_list.h"

class QFrame;
class QLabel;
class QPushButton;

namespace vesora {

class TShader;

class TFormAvisos : public tFormBase {
    Q_OBJECT
public:
    explicit TFormAvisos(QWidget* owner = nullptr);

    QFrame* PanelDatos;
    TShader* Shader;
    QLabel* LblMensaje;
    QLabel* ImgIcono;
    QFrame* PnlBotones;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;
    ui::ImageList ilIconos{38, 38};

    // Sizes and lays the box out for the request (steps before showing it).
    void Prepare(const ui::MessageBoxRequest& request);

    // The colour the data panel takes on show; none by default.
    static std::optional<QColor>& PanelColor();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FormShow();

    int buttons_ = ui::kButtonsValidate;
};

// Whether a box of the kind beeps: errors and warnings do.
bool BoxBeeps(int kind);

// The box's caption: the title, or the kind's default title when it is empty.
std::string Titulo_Aviso(const std::string& title, int kind);

// Builds, sizes and shows the box modally; true when it was closed with its
// first button.
bool Mostrar_Aviso(const std::string& title, const std::string& message, bool defaultSecond, int kind, int buttons);

// The program's dialog service: boxes are TFormAvisos, modal dialogs run as
// they are.
class TFormDialogService final : public ui::DialogService {
public:
    bool ShowBox(const ui::MessageBoxRequest& request) override;
    int ExecModal(QDialog& dialog) override;
};

// The beep of error and warning boxes; the system's by default.
std::function<void()>& BoxBeep();

}  // namespace vesora

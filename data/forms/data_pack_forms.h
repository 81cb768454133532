// The windows of the data pack and the access password: the password
// dialog (TFormPalabraAcceso), the pack's progress window
// (TFormProgresoPackDatos), the warning shown at exit when the data stay
// unprotected, and the data pack's environment made of them and of the
// program-wide handlers.
#pragma once

#include <string>

#include "data/data_pack.h"
#include "foundation/forms/base_form.h"
#include "platform/ui/image_list.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vesora {

class TFormModuloDatos;

// The choice of a new access password. On OK, Password() is the chosen one.
class TFormPalabraAcceso : public tFormBase {
    Q_OBJECT
public:
    explicit TFormPalabraAcceso(QWidget* owner = nullptr);

    std::string Password() const;

    QFrame* PanelInfo;
    QLabel* LblInfo;
    QLineEdit* EditPassword;
    QLineEdit* EditConfirmar;
    QCheckBox* chbEnmascarar;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

private:
    void ApplyMask();
    void UpdateOkButton();
    void BtnAceptarClick();
};

// The small window that follows a pack or an unpack, file by file.
class TFormProgresoPackDatos : public tFormBase, public PackDatos::TPackProgress {
    Q_OBJECT
public:
    explicit TFormProgresoPackDatos(QWidget* owner = nullptr);

    QFrame* PanelInfo;
    QLabel* LblInfo;
    QGroupBox* gbInfo;
    QProgressBar* BarraProgreso;

    // PackDatos::TPackProgress
    void Begin(const std::string& caption, const std::string& text) override;
    void SetMaximum(int maximum) override;
    void Step() override;
    void Finish() override;
    void End() override;
};

// The warning at exit when the data stay unprotected; true when the user
// chose the help (the close is then refused). Ticking "do not show again"
// clears chbAvisarDatosInseguros. Its picture is the first of pictures (the
// common 24-pixel list, whose first is the program's close); none without.
bool ShowUnsafeDataWindow(const ui::ImageList* pictures = nullptr);

// The data pack's environment in the program: the progress window, the
// program-wide error handler and log, the start's password dialog, and the
// data module's sessions (may be nullptr).
PackDatos::TPackEnvironment ProgramPackEnvironment(TFormProgresoPackDatos& progress, TFormModuloDatos* dataModule);

}  // namespace vesora

// The synchronisation dialog: the modules, the records, the direction, the
// rule for differences and the adding options; its button runs a
// synchronisation (handheld_sync.h) under a progress bar that the cancel
// button and the close box can stop between two records. Its choices live
// in the option record's synchronisation block.
#pragma once

#include <functional>
#include <memory>

#include "exchange/handheld_sync.h"
#include "foundation/forms/base_form.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace vesora {

class TFormModuloDatos;
class TRadioGroup;

namespace Avisos {
class TMessageBoxes;
}

namespace Exchange {
// The services of the program itself: the handheld folder of the
// configuration (HandheldFolder) with the default time-out, the program's
// error log, the option file and the clock. The next task of a series is
// left empty for the caller to give.
TSyncServices ProgramSyncServices();
}  // namespace Exchange

class TFormSincronizarPDA : public tFormBase {
    Q_OBJECT
public:
    // services: the non-visual ones (the dialog adds the question, the
    // progress, the status and the warning).
    TFormSincronizarPDA(TFormModuloDatos& data, Avisos::TMessageBoxes& boxes, Exchange::TSyncServices services,
                        QWidget* owner = nullptr);
    ~TFormSincronizarPDA() override;

    QWidget* PanelDatos;
    QCheckBox *chbDirecciones, *chbAvisos, *chbTareas;
    QRadioButton *rbTodosReg, *rbRegMarcados;
    QRadioButton *rbPcPDA, *rbPDAPc, *rbSincronizar;
    QLabel *Label1, *Label2, *Label3;
    QLabel *ImgPcPDA, *ImgPDAPc, *ImgSincronizar, *ImgAccion;
    TRadioGroup* rgConflicto;
    QCheckBox *chbCrearRegistrosPDA, *chbCrearRegistrosPC, *chbSincDesdeUltimaVez;
    QLabel* LblEstado;
    QProgressBar* ProgressBar;
    QPushButton *BtnAceptar, *BtnCancelar;

    // Runs after a run that reached the handheld with contacts chosen: the
    // contacts window reloads its categories.
    std::function<void()> OnCategoriesChanged;

    // The choices shown, as the option record keeps them.
    Exchange::TSyncOptions ControlsToOptions() const;
    void OptionsToControls(const Exchange::TSyncOptions& options);
    bool Busy() const { return busy_; }

    void BtnAceptarClick();
    void BtnCancelarClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void OnClick_ModoSincronizar();
    void Actualizar_Boton_Aceptar();
    // Asks whether to stop the run; true when the user said Oui.
    bool AskCancel();

    TFormModuloDatos& data_;
    Avisos::TMessageBoxes& boxes_;
    Exchange::TSyncServices services_;
    Exchange::TSincronizacionPDA* run_ = nullptr;
    bool busy_ = false;
    bool closeAfterRun_ = false;
};

namespace Exchange {
// The main window's synchronisation command, once its checks passed: the
// dialog made with the saved options, shown modally and freed.
// categoriesChanged runs when the contacts' categories may have changed.
void ShowHandheldSync(TFormModuloDatos& data, Avisos::TMessageBoxes& boxes, TSyncServices services,
                      std::function<void()> categoriesChanged = {}, QWidget* owner = nullptr);
}  // namespace Exchange

}  // namespace vesora

// The progress form of the structure check and upgrade, and the Qt side of
// the data layer's progress interfaces: the program installs them once at
// start (InstallDataForms), after which the structure check shows this form
// and the bulk deletion of records the program's progress window.
#pragma once

#include <memory>

#include "data/records_progress.h"
#include "data/structure_check.h"
#include "foundation/forms/base_form.h"

class QFrame;
class QLabel;
class QProgressBar;

namespace vesora {

// A dialog without border icons, centred on the screen, that tells the user
// the data is being restructured. While busy (from its showing until its
// owner closes it) a close request is refused and the hourglass shows.
class TFormEstructuraBd : public tFormBase, public EstructuraBd::TStructureProgress {
    Q_OBJECT
public:
    explicit TFormEstructuraBd(QWidget* owner = nullptr);
    ~TFormEstructuraBd() override;

    QFrame* PanelInfoExt;
    QFrame* PanelInfo;
    QLabel* LblInfo;
    QFrame* Panel2;
    QProgressBar* BarraProgreso;

    bool Busy() const { return busy_; }

    // EstructuraBd::TStructureProgress
    void SetRange(int minimum, int maximum) override;
    void SetPosition(int position) override;
    int Position() const override;
    int Maximum() const override;
    void ProcessMessages() override;
    void ShowForMode(int mode) override;
    void Close() override;

private:
    void FormShow();
    void FormCloseQuery(bool& canClose);
    void FormClose(TCloseAction& action);

    bool busy_ = false;
    bool cursorShown_ = false;
};

// The progress window of long work on records.
class TRecordsProgressWindow : public TRecordsProgress {
public:
    void Show(const std::string& caption, const std::string& text, int maximum) override;
    void Step(const std::string& text, int increment) override;
    void Finish() override;
    void Close() override;
};

// The structure check's services for the program: this form, the installed
// boxes and error log, window work let run between steps, the program's
// temporary folder.
EstructuraBd::TStructureServices DataFormsServices();
// Installs them.
void InstallDataForms();

}  // namespace vesora

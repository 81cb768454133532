// Printing one picture on one page: the dialog that chooses printer, paper,
// orientation and how the picture fills the page, with a small preview, and
// the report it previews or prints. The report works in pixels of 96 per
// inch; the placement is image_rules' PrintPlacement. The printers are
// reached through a small service so that a test prints to a PDF file.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "foundation/forms/base_form.h"
#include "modules/notes/image_rules.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;

namespace vesora::report {
class TQuickRep;
}

namespace vesora::notes {

// The system's printers; a test installs one that prints to a file.
class TPrinterService {
public:
    virtual ~TPrinterService() = default;
    virtual std::vector<std::string> PrinterNames() const = 0;
    // The current printer's index, -1 when there is none.
    virtual int CurrentPrinter() const = 0;
    // Points the printer at the printer of that index.
    virtual void Select(QPrinter& printer, int index) const = 0;
};
TPrinterService& CurrentPrinters();
// Installs a service; none restores the system's.
void SetPrinters(TPrinterService* service);

class TFormVerImagenesPrintDlg : public tFormBase {
    Q_OBJECT
public:
    explicit TFormVerImagenesPrintDlg(QWidget* owner = nullptr);
    ~TFormVerImagenesPrintDlg() override;

    // Inputs; the header defaults to the program's file name without extension.
    QImage Picture;
    std::string Caption, HeaderText, FooterText;

    QComboBox *cbImpresora, *cbPapel;
    QRadioButton *rbVertical, *rbHorizontal;
    QRadioButton *rbTamanoReal, *rbAjustada, *rbProporcional;
    QCheckBox* chbSoloImagen;
    QFrame* PanelImgInt;
    QLabel* Imagen;
    QPushButton *BtnVisualizar, *BtnImprimir, *BtnCancelar;

    TImagePrintSettings Settings() const;
    // The report of the chosen settings (its bands and picture placed).
    std::unique_ptr<report::TQuickRep> BuildReport() const;
    // Preview or print; the choices are stored in the option record.
    void Run(bool preview);
    // The band width and printable height of the last report, in pixels,
    // and where the picture went in the band.
    int64_t BandWidth = 0, PrintableHeightPx = 0;
    TRect64 Placement;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ApplyPreviewMode();
    std::unique_ptr<report::TQuickRep> report_;
    // The preview shows report_: it goes before the report does.
    QPointer<QWidget> preview_;
};

void ImprimirImagen(const QImage& picture, const std::string& caption, const std::string& headerText,
                    const std::string& footerText);

}  // namespace vesora::notes

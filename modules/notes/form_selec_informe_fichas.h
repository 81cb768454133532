// The cards report dialog: the cards the window lists (its group filter and
// free condition apply) as a list, a list grouped by card group, labels,
// envelopes or letters. Labels, envelopes and letters use the contacts'
// layout panels and reports with the card's own lines. The window's order
// and current card come back when the dialog closes, also after a failed
// report.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QTabWidget;

namespace vesora {

class TDataSet;
class TFormModuloDatos;
class TFormQRepPreview;

namespace report {
class TQuickRep;
}
namespace Historial {
class TListReport;
}
namespace contacts {
class TFormEtiquetas;
class TFormSobres;
class TFormQRepEtiquetas;
class TFormQRepSobres;
}  // namespace contacts

class TFormSelecInformeFichas : public QDialog {
    Q_OBJECT
public:
    TFormSelecInformeFichas(TFormModuloDatos& data, TDataSet& cards, QWidget* parent = nullptr);
    ~TFormSelecInformeFichas() override;

    // Shows the dialog over the cards query; see the file's opening comment.
    void ShowReportDialog();

    // Shows a made report; the program's preview unless a test replaces it.
    std::function<void(report::TQuickRep& report)> ShowReport;

    QTabWidget* PageControl = nullptr;
    QButtonGroup* rgTipoInforme = nullptr;  // 0 summary, 1 detailed
    QButtonGroup* rgOrden = nullptr;        // the three card orders
    QCheckBox* chbNotasAnchuraPag = nullptr;
    contacts::TFormEtiquetas* Etiquetas = nullptr;
    contacts::TFormSobres* Sobres = nullptr;
    contacts::TFormSobres* Cartas = nullptr;
    QPushButton* BtnVisualizar = nullptr;
    QPushButton* BtnImprimir = nullptr;
    QPushButton* BtnCancelar = nullptr;

private:
    void BtnVisualizarClick(bool print);
    void Output(report::TQuickRep& report, bool print);
    void FillCardLines(std::vector<std::string>& memo, int indent, int blankLines);
    void StoreSettings();

    TFormModuloDatos& data_;
    TDataSet& cards_;
    std::unique_ptr<Historial::TListReport> list_;
    std::unique_ptr<contacts::TFormQRepEtiquetas> labels_;
    std::unique_ptr<contacts::TFormQRepSobres> envelopes_;
    QPointer<TFormQRepPreview> preview_;
    bool reportMade_ = false;
};

}  // namespace vesora

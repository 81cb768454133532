// The contact report chooser: the one dialog that prints the contact book as
// one of four lists, labels, envelopes or letters, over the contacts query as
// the contacts window shows it. The order chosen here applies to the run
// only; the choices are remembered in the option record.
//
// The contacts window makes one chooser when it is made and calls
// InformesDirecciones from its reports command.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/forms/base_form.h"
#include "modules/contacts/contact_report_rules.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace vesora {
class TDataSet;
class TFormModuloDatos;
namespace report {
class TQuickRep;
}
}  // namespace vesora

namespace vesora::contacts {

class TFormEtiquetas;
class TFormSobres;
class TFormQRepDirecciones;
class TFormQRepTelefonos;
class TFormQRepEtiquetas;
class TFormQRepSobres;

class TFormSelecInformeDirecciones : public tFormBase {
    Q_OBJECT
public:
    explicit TFormSelecInformeDirecciones(TFormModuloDatos& data, QWidget* owner = nullptr);
    ~TFormSelecInformeDirecciones() override;

    // Shows the chooser modally; afterwards the contacts query has its
    // former order, filter and current record again.
    void InformesDirecciones();

    QTabWidget* PageControl;
    QButtonGroup* rgInforme;
    QButtonGroup* rgOrden;
    QStackedWidget* pcInforme;
    QListWidget* clbParamInfDirecc;
    QPushButton* BtnTodas;
    QPushButton* BtnNinguna;
    QPushButton* BtnValDef;
    QCheckBox* chbPagNuevaQRepDirecciones;
    QCheckBox* chbOtrosTfnos;
    QCheckBox* chbPagNuevaQRepTelefonos;
    QComboBox* cbOrientacion;
    QLabel* LblPapelDirecc;
    QComboBox* cbPapelDirecc;
    QCheckBox* chbOtrosTfnosMini;
    QCheckBox* chbNotasBolsillo;
    QComboBox* cbCampo1;
    QComboBox* cbCampo2;
    QComboBox* cbPapelBolsillo;
    TFormEtiquetas* Etiquetas;
    TFormSobres* Sobres;
    TFormSobres* Cartas;
    QPushButton* BtnVisualizar;
    QPushButton* BtnImprimir;
    QPushButton* BtnCancelar;

    // Where a previewed report goes; the preview window unless a caller
    // sets another. The report lives until the next run or the chooser's end.
    std::function<void(report::TQuickRep& report)> ShowReport;

    // Runs the report of the active tab: preview or print.
    void BtnVisualizarClick(bool print);
    // The label callback: the contact's mailing lines.
    void FillAddressLines(std::vector<std::string>& memo, int indent, int blankLines);
    TSectionSet SectionSet() const;
    void SetSectionSet(TSectionSet sections);

private:
    void ShowChooser();
    void CloseChooser();
    void UpdatePages();
    void StoreSettings();
    void Output(report::TQuickRep& report, bool print);

    TFormModuloDatos& data_;
    bool reportRun_ = false;
    std::unique_ptr<TFormQRepDirecciones> full_;
    std::unique_ptr<TFormQRepTelefonos> list_;
    std::unique_ptr<TFormQRepEtiquetas> labels_;
    std::unique_ptr<TFormQRepSobres> envelopes_;
    // The preview of the last run, which must go before its report does.
    QPointer<QWidget> preview_;
};

}  // namespace vesora::contacts

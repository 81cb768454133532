// The history report dialog: a date range within the history's dates, the
// summary or detailed kind and the notes-width choice; the report runs over
// TblHistorial as its window filtered it, narrowed to the range for the run
// only (history_report_rules.h).
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "platform/os/date_time.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vesora {

class TDataSet;
class TFormModuloDatos;
class TFormQRepPreview;
class tBotonFecha;

namespace Historial {
class TListReport;
}
namespace report {
class TQuickRep;
}

class TFormSelecInformeHistorial : public QDialog {
    Q_OBJECT
public:
    explicit TFormSelecInformeHistorial(TFormModuloDatos& data, QWidget* parent = nullptr);
    ~TFormSelecInformeHistorial() override;

    // Both texts empty: the whole history. The history's position comes back
    // when the dialog closes.
    void ShowReportDialog(const std::string& moduleName, const std::string& description);

    // Shows a made report; the program's preview unless a test replaces it.
    std::function<void(report::TQuickRep& report)> ShowReport;
    // Prints a made report once the user confirmed; the report's printer
    // unless a test replaces it.
    std::function<void(report::TQuickRep& report)> PrintReport;

    QLineEdit* eFechaIni = nullptr;
    QLineEdit* eFechaFin = nullptr;
    tBotonFecha* BtnFechaIni = nullptr;
    tBotonFecha* BtnFechaFin = nullptr;
    // The first and last dates the history holds.
    QLabel* PanelFechaIni = nullptr;
    QLabel* PanelFechaFin = nullptr;
    QRadioButton* rbResumido = nullptr;
    QRadioButton* rbDetallado = nullptr;
    QCheckBox* chbNotasAnchuraPag = nullptr;
    QPushButton* BtnVisualizar = nullptr;
    QPushButton* BtnImprimir = nullptr;
    QPushButton* BtnCancelar = nullptr;

private:
    void BtnVisualizarClick(bool print);
    void StoreSettings();
    bool CheckDate(QLineEdit& edit, TDateTime& date);

    TFormModuloDatos& data_;
    TDataSet& history_;
    std::string moduleName_;
    std::string description_;
    TDateTime first_ = 0;
    TDateTime last_ = 0;
    std::unique_ptr<Historial::TListReport> report_;
    QPointer<TFormQRepPreview> preview_;
};

// The history report of one record without its window: the history narrowed
// to the record for the dialog, the tables closed afterwards, also on failure.
void InformeHistorialRegistro(TFormModuloDatos& data, int module, int recordId, const std::string& description,
                              QWidget* parent);

}  // namespace vesora

// The news report dialog (TFormSelecInformeNoticias): a date range within
// the dates the news window shows, the summary or detailed layout and the
// body-width choice; the report is previewed or printed over the news table
// as the window filters it, narrowed to the range for the run only.
#pragma once

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "foundation/forms/base_form.h"
#include "platform/os/date_time.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vesora {
class TDataSet;
class tBotonFecha;
}  // namespace vesora

namespace vesora::Noticias {
class TFormQRepNoticias;
}

namespace vesora::notes {

class TFormSelecInformeNoticias : public tFormBase {
    Q_OBJECT
public:
    explicit TFormSelecInformeNoticias(TDataSet& news, QWidget* owner = nullptr);
    ~TFormSelecInformeNoticias() override;

    QLineEdit* eFechaIni;
    QLineEdit* eFechaFin;
    tBotonFecha* BtnFechaIni;
    tBotonFecha* BtnFechaFin;
    QLabel* PanelFechaIni;
    QLabel* PanelFechaFin;
    QRadioButton* rbResumido;
    QRadioButton* rbDetallado;
    QCheckBox* chbNotasAnchuraPag;
    QPushButton* BtnVisualizar;
    QPushButton* BtnImprimir;
    QPushButton* BtnCancelar;

    // filterCombo: the news window's filter box; its chosen text names the
    // report. Nothing shown when the window shows no item.
    void ShowReportDialog(const QComboBox* filterCombo);
    // Previews (print false) or prints the report; the title it got, empty
    // when a date was refused.
    std::string BtnVisualizarClick(bool print);

private:
    // The date of an edit pulled into the available range, with the
    // message; false when the text is no date.
    bool CheckDate(QLineEdit& edit, TDateTime& date);

    TDataSet& news_;
    const QComboBox* filterCombo_ = nullptr;
    TDateTime first_ = 0;
    TDateTime last_ = 0;
    // The reports handed to previews, which show them while the dialog lives.
    std::vector<std::unique_ptr<Noticias::TFormQRepNoticias>> reports_;
};

}  // namespace vesora::notes

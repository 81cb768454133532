// The calendar report chooser: one tab per page of the calendar window
// (Today, day, week, month, year, data) and a free range, the quarter
// calendars, the marks of the days with events, the notes and the paper's
// orientation. The Today tab prints the window's Today grid; the others
// hand their period to the report runner. The calendar's queries and the
// year view are given back as they were when the chooser closes, also when
// a report fails. The options are remembered in the option record.
#pragma once

#include <memory>
#include <string>

#include "foundation/forms/base_form.h"
#include "modules/calendar/reports/calendar_report.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace vesora {
class tBotonFecha;
}

namespace vesora::InformesCalendario {

class TFormSelecInformeCalendario : public tFormBase {
    Q_OBJECT
public:
    TFormSelecInformeCalendario(TCalendarReportHost& host, TCalendarReportRunner& runner, QWidget* owner = nullptr);
    ~TFormSelecInformeCalendario() override;

    // Shows the chooser modally over the window's pages and defaults.
    void Execute();

    QTabBar* TabControl;
    QStackedWidget* pcDatos;
    QLineEdit* edFechaHoy;
    QLineEdit* edFechaDia;
    QLineEdit* edNumDias;
    QLineEdit* edFechaSemana;
    QCheckBox* chbSemanaCompleta;
    QComboBox* cbMes;
    QComboBox* cbAnioMes;
    QComboBox* cbAnio;
    QButtonGroup* rgPapel;
    QLineEdit* edFechaDatos;
    QButtonGroup* rgTipoDatos;
    QLineEdit* edFechaIni;
    QLineEdit* edFechaFin;
    QLineEdit* edEventos;
    QCheckBox* chbCalTrimestral;
    QButtonGroup* rgEventos;
    QCheckBox* chbPresentarNotas;
    QCheckBox* chbNotasAnchuraPag;
    QPushButton* BtnVisualizar;
    QPushButton* BtnImprimir;
    QPushButton* BtnCancelar;

    // Runs the active tab's report: preview, or print.
    void BtnVisualizarClick(bool print);

private:
    void FormShow();
    void UpdateEnabling();
    void StoreOptions();
    // The active tab's period; false after saying which field is wrong.
    bool ReadPeriod(TPeriod& period);

    TCalendarReportHost& host_;
    TCalendarReportRunner& runner_;
    QWidget* eventsBox_ = nullptr;
    QWidget* paperBox_ = nullptr;
};

}  // namespace vesora::InformesCalendario

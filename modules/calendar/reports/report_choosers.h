// The report choosers of the alarms, tasks and diary windows: a date range
// within the dates the window lists, the summary or detailed kind, the
// notes-width choice (and for the tasks whether the responsibles print).
// "Aperçu" shows the report in the preview, "Imprimer" prints it once the
// user agrees. The report covers exactly the window's rows, narrowed to the
// range for the run only; the query's filter and current row come back
// afterwards, also when the report fails. The choices are remembered in
// the option record.
//
// A window makes its chooser once, over its query, and calls ShowChooser
// with the text of the filter the report's title names.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "foundation/forms/base_form.h"
#include "modules/calendar/reports/list_reports.h"
#include "modules/calendar/reports/report_rules.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace vesora {

class TDataSet;
class tBotonFecha;

namespace report {
class TQuickRep;
}

namespace InformesCalendario {

// The report dialogs' buttons at the foot of their layout: "Aperçu" (the
// default), "Imprimer", "Annuler".
struct TReportButtons {
    QPushButton* Preview;
    QPushButton* Print;
    QPushButton* Cancel;
};
TReportButtons AddReportButtons(QWidget& owner, QBoxLayout& layout);
// Today's date as the date edits show it.
std::string TodayText();

// The common dialog; each window's chooser says which dates it offers, what
// its range filters on, how its report is named and made, and where its
// choices are kept.
class TFormSelecInformeFechas : public tFormBase {
    Q_OBJECT
public:
    ~TFormSelecInformeFechas() override;

    // Shows the chooser modally over the query; filterText: the window's
    // filter, named in the title (empty: none).
    void ShowChooser(const std::string& filterText);

    QLabel* PanelInfo;
    QLabel* PanelFechaIni;
    QLabel* PanelFechaFin;
    QLineEdit* eFechaIni;
    QLineEdit* eFechaFin;
    tBotonFecha* BtnFechaIni;
    tBotonFecha* BtnFechaFin;
    QButtonGroup* rgTipoInforme;
    QCheckBox* chbNotasAnchuraPag;
    QPushButton* BtnVisualizar;
    QPushButton* BtnImprimir;
    QPushButton* BtnCancelar;

    // Where a report goes: the program's preview (the report stays until the
    // next run or the chooser's end) or the printer. Tests replace them.
    std::function<void(report::TQuickRep& report)> ShowReport;
    std::function<void(report::TQuickRep& report)> PrintReport;

    // Runs the report: preview, or print after the user agrees.
    void BtnVisualizarClick(bool print);
    // The exit check of a date edit: true when it holds a date within the
    // available ones; otherwise it says why and keeps the focus.
    bool CheckDateEdit(QLineEdit& edit);

    const TAvailableDates& Available() const { return available_; }

protected:
    TFormSelecInformeFechas(TDataSet& query, TListReportServices services, QWidget* owner, const char* name,
                            const char* caption, int helpContext);

    virtual TAvailableDates ReadAvailableDates() = 0;
    virtual std::string RangeField() const = 0;
    virtual bool RangeIsTimeStamp() const { return false; }
    // The report's name for the page header and document, before the range.
    virtual std::string ReportName(const std::string& filterText) const = 0;
    virtual std::unique_ptr<TCalendarListReport> MakeReport() = 0;
    // The page header names the report with its range and kind too.
    virtual bool WholeTitleInHeader() const { return false; }
    // The remembered choices: read when the window's block is saved and the
    // option to remember is on; written on every run.
    virtual bool ChoicesSaved() const = 0;
    virtual void LoadChoices() = 0;
    virtual void StoreChoices() = 0;
    // The choices when nothing is remembered.
    virtual void DefaultChoices();

    int Kind() const;
    void SetKind(int kind);
    bool Detailed() const { return Kind() == 1; }

    TDataSet& query_;
    TListReportServices services_;
    // Laid out under the kind, for a chooser's own check boxes.
    QVBoxLayout* options_ = nullptr;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void FormShow();
    void KindClick();

    std::string filterText_;
    TAvailableDates available_;
    std::string firstText_, lastText_;
    std::unique_ptr<TCalendarListReport> report_;
    QPointer<QWidget> preview_;
};

class TFormSelecInformeAlarmas : public TFormSelecInformeFechas {
    Q_OBJECT
public:
    // alarms: the alarms window's query.
    TFormSelecInformeAlarmas(TDataSet& alarms, TListReportServices services, QWidget* owner = nullptr);

protected:
    TAvailableDates ReadAvailableDates() override;
    std::string RangeField() const override { return "FECHA"; }
    std::string ReportName(const std::string& filterText) const override;
    std::unique_ptr<TCalendarListReport> MakeReport() override;
    bool WholeTitleInHeader() const override { return true; }
    bool ChoicesSaved() const override;
    void LoadChoices() override;
    void StoreChoices() override;
};

class TFormSelecInformeObjetivos : public TFormSelecInformeFechas {
    Q_OBJECT
public:
    // tasks: the tasks window's query.
    TFormSelecInformeObjetivos(TDataSet& tasks, TListReportServices services, QWidget* owner = nullptr);

    QCheckBox* chbResponsables;

protected:
    TAvailableDates ReadAvailableDates() override;
    std::string RangeField() const override { return "FechaEspIni"; }
    bool RangeIsTimeStamp() const override { return true; }
    std::string ReportName(const std::string& filterText) const override;
    std::unique_ptr<TCalendarListReport> MakeReport() override;
    bool ChoicesSaved() const override;
    void LoadChoices() override;
    void StoreChoices() override;
    void DefaultChoices() override;
};

class TFormSelecInformeDiario : public TFormSelecInformeFechas {
    Q_OBJECT
public:
    // diary: the diary window's query.
    TFormSelecInformeDiario(TDataSet& diary, TListReportServices services, QWidget* owner = nullptr);

protected:
    TAvailableDates ReadAvailableDates() override;
    std::string RangeField() const override { return "FECHA"; }
    // filterText: the period chosen in the window's date filter.
    std::string ReportName(const std::string& filterText) const override;
    std::unique_ptr<TCalendarListReport> MakeReport() override;
    bool ChoicesSaved() const override;
    void LoadChoices() override;
    void StoreChoices() override;
};

}  // namespace InformesCalendario
}  // namespace vesora

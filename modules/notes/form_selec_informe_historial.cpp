// The history report dialog.
#include "modules/notes/form_selec_informe_historial.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "controls/boton_fecha.h"
#include "data/data_module.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "foundation/windows/report_preview.h"
#include "modules/notes/history_report.h"
#include "modules/notes/history_report_rules.h"
#include "modules/notes/history_rules.h"
#include "modules/notes/history_widgets.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/ui/clock.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

namespace {

// Lets the user pick a date range and a summary or detailed kind, then previews or prints a list
// report over the history table. ShowReportDialog reads the first and last dates into first_ and
// last_, fills the controls from them and runs modally, so it must run before the buttons mean
// anything. Both output buttons go through CheckDate and StoreSettings, then narrow the table's
// filter just long enough to make the report. InformeHistorialRegistro wraps the dialog for a
// single record, opening and closing the tables around it.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The day comes from the UI clock service, not straight from the system, and carries no time of
// day.
TDateTime Today() {
    const ui::LocalDateTime now = ui::CurrentClock().Now();
    return EncodeDate(now.Year, now.Month, now.Day);
}

}  // namespace

TFormSelecInformeHistorial::TFormSelecInformeHistorial(TFormModuloDatos& data, QWidget* parent)
    : QDialog(parent), data_(data), history_(data.Dataset("TblHistorial")) {
    setObjectName("FormSelecInformeHistorial");
    setWindowTitle("Rapports de l'historique");
    setProperty("HelpContext", 24014);
    // A date edit with its date button, and the history's date on that side.
    const auto dateRow = [this](const char* name, QLineEdit*& edit, const char* buttonName, tBotonFecha*& button,
                                const char* panelName, QLabel*& panel) {
        auto* row = new QHBoxLayout;
        edit = new QLineEdit(this);
        edit->setObjectName(name);
        // With a mask set, Qt emits editingFinished only once the text satisfies it, so a
        // half-typed date is first examined when an output button calls CheckDate.
        edit->setInputMask(QStringLiteral("99/99/9999;_"));
        edit->setText(Q(DateToStr(Today())));
        button = new tBotonFecha(this);
        button->setObjectName(buttonName);
        button->SetEditComp(edit);
        panel = new QLabel(this);
        panel->setObjectName(panelName);
        panel->setAutoFillBackground(true);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        row->addWidget(edit);
        row->addWidget(button);
        row->addWidget(panel, 1);
        return row;
    };
    QHBoxLayout* startRow = dateRow("eFechaIni", eFechaIni, "BtnFechaIni", BtnFechaIni, "PanelFechaIni", PanelFechaIni);
    QHBoxLayout* endRow = dateRow("eFechaFin", eFechaFin, "BtnFechaFin", BtnFechaFin, "PanelFechaFin", PanelFechaFin);
    rbResumido = new QRadioButton("&Résumé", this);
    rbResumido->setObjectName("rbResumido");
    rbDetallado = new QRadioButton("&Détaillé", this);
    rbDetallado->setObjectName("rbDetallado");
    rbResumido->setChecked(true);
    chbNotasAnchuraPag = new QCheckBox("&Ajuster la largeur du champ notes à la largeur de la page", this);
    chbNotasAnchuraPag->setObjectName("chbNotasAnchuraPag");
    chbNotasAnchuraPag->setEnabled(false);
    auto* form = new QFormLayout;
    form->addRow("Du", startRow);
    form->addRow("Au", endRow);
    form->addRow(rbResumido);
    form->addRow(rbDetallado);
    form->addRow(chbNotasAnchuraPag);
    const Historial::TEditorButtons buttons = Historial::LayOutEditor(*this, form);
    BtnVisualizar = buttons.Ok;
    BtnVisualizar->setText("&Aperçu");
    BtnVisualizar->setObjectName("BtnVisualizar");
    BtnCancelar = buttons.Cancel;
    BtnImprimir = new QPushButton("&Imprimer", this);
    BtnImprimir->setObjectName("BtnImprimir");
    // LayOutEditor hands back buttons but not their row, so the row is found by looking for the
    // box layout that holds BtnCancelar. Inserting at that button's own index puts BtnImprimir
    // just before it.
    for (int i = 0; i < layout()->count(); ++i)
        if (auto* row = qobject_cast<QBoxLayout*>(layout()->itemAt(i)->layout()); row && row->indexOf(BtnCancelar) >= 0)
            row->insertWidget(row->indexOf(BtnCancelar), BtnImprimir);
    connect(rbDetallado, &QRadioButton::toggled, chbNotasAnchuraPag, &QCheckBox::setEnabled);
    // A date left outside the history's dates comes back inside at once.
    for (QLineEdit* edit : {eFechaIni, eFechaFin})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            TDateTime date = 0;
            // The result and the parsed date are dropped on purpose: here only the message and the
            // corrected text matter.
            CheckDate(*edit, date);
        });
    connect(BtnVisualizar, &QPushButton::clicked, this, [this] { BtnVisualizarClick(false); });
    connect(BtnImprimir, &QPushButton::clicked, this, [this] { BtnVisualizarClick(true); });
    PrintReport = [](report::TQuickRep& report) { report.Print(); };
    ShowReport = [this](report::TQuickRep& report) {
        // Held in a QPointer, so the pointer turns null if the preview is destroyed on its own,
        // and deleting it later does nothing.
        preview_ = QRepPreview::PreviewReport(report, true, true, this).data();
    };
}

// The preview was given a reference to the report inside report_, so it goes first; the members
// are destroyed after this body.
TFormSelecInformeHistorial::~TFormSelecInformeHistorial() { delete preview_.data(); }

void TFormSelecInformeHistorial::ShowReportDialog(const std::string& moduleName, const std::string& description) {
    moduleName_ = moduleName;
    description_ = description;
    // The row is remembered by its IdRegistro value; 0 stands for an empty history, where there is
    // nothing to go back to.
    const int position = history_.IsEmpty() ? 0 : history_.FieldByName("IdRegistro")->AsInteger();
    history_.DisableControls();
    // Runs on both the normal and the failing path, so each DisableControls gets its
    // EnableControls. The Locate comes first, while linked controls are still quiet.
    const auto restore = [&] {
        if (position > 0) history_.Locate("IdRegistro", Variant(position), {});
        history_.EnableControls();
    };
    try {
        first_ = last_ = 0;
        // The limits are the dates of the first and last rows in the table's current order and
        // filter. An empty history leaves both at 0.
        if (!history_.IsEmpty()) {
            history_.First();
            first_ = history_.FieldByName("Fecha")->AsDateTime();
            history_.Last();
            last_ = history_.FieldByName("Fecha")->AsDateTime();
        }
        PanelFechaIni->setText(Q(DateToStr(first_)));
        PanelFechaFin->setText(Q(DateToStr(last_)));
        // Replaces the dates set by the constructor or left from an earlier showing, so each
        // opening starts with the whole range.
        eFechaIni->setText(PanelFechaIni->text());
        eFechaFin->setText(PanelFechaFin->text());
        const TOptionRecord& options = Comun::Options();
        for (QLabel* panel : {PanelFechaIni, PanelFechaFin}) {
            QPalette palette = panel->palette();
            palette.setColor(QPalette::Window, ui::ColorValueToQColor(options.edColorControlesInfo));
            panel->setPalette(palette);
            UtilSistema::SetFontBoldAndColor(panel, options.chbGridsBold, options.edColorTextoResaltado);
        }
        if (options.chbParamVentanas && options.HistorySaved == 255) {
            (options.HistoryReport_rgTipoInforme == 1 ? rbDetallado : rbResumido)->setChecked(true);
            chbNotasAnchuraPag->setChecked(options.HistoryReport_chbNotasAnchuraPag);
        }
        // Needed besides the toggled connection, because setChecked emits nothing when the button
        // already has that state.
        chbNotasAnchuraPag->setEnabled(rbDetallado->isChecked());
        BtnVisualizar->setFocus();
        ui::CurrentDialogs().ExecModal(*this);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// Returns true only for a date that parses and needed no correction. A corrected date also returns
// false: the new text goes into the edit for the user to see, the output stops, and a second press
// goes on with it. The date argument keeps the value as typed.
bool TFormSelecInformeHistorial::CheckDate(QLineEdit& edit, TDateTime& date) {
    if (!TryStrToDate(edit.text().toStdString(), date)) {
        (&edit == eFechaIni ? BtnFechaIni : BtnFechaFin)->CheckDateControl(&edit);
        return false;
    }
    const Historial::TClampedDate clamped = Historial::ClampReportDate(date, first_, last_);
    if (!clamped.Message.empty()) {
        Avisos::ShowMessageBox(Historial::kEmptyFieldTitle, clamped.Message, Avisos::mkWarning);
        edit.setText(Q(DateToStr(clamped.Date)));
        edit.setFocus();
        return false;
    }
    return true;
}

void TFormSelecInformeHistorial::StoreSettings() {
    TOptionRecord& options = Comun::Options();
    options.HistoryReport_rgTipoInforme = rbDetallado->isChecked() ? 1 : 0;
    options.HistoryReport_chbNotasAnchuraPag = chbNotasAnchuraPag->isChecked();
    Comun::SaveOptions();
}

void TFormSelecInformeHistorial::BtnVisualizarClick(bool print) {
    TDateTime start = 0, end = 0;
    // The second date is checked only if the first one passed, so the user gets one message at a
    // time.
    if (!CheckDate(*eFechaIni, start) || !CheckDate(*eFechaFin, end)) return;
    // The casts drop the time of day: 45000.75 and 45000.25 both become 45000, so a start and end
    // on the same day are accepted.
    if (static_cast<long long>(end) < static_cast<long long>(start)) {
        Avisos::ShowMessageBox(Historial::kEmptyFieldTitle, Historial::kEndBeforeStart, Avisos::mkWarning);
        eFechaFin->setFocus();
        return;
    }
    // Saved once the dates hold, even if the user then declines to print.
    StoreSettings();
    const Historial::TReportRange range{first_, last_, start, end};
    const bool summary = !rbDetallado->isChecked();
    const auto titles = Historial::HistoryReportTitles(moduleName_, description_, range, summary);
    // Text and on/off state are kept separately, since a dataset can hold a filter text that is
    // switched off.
    const std::string oldFilter = history_.Filter();
    const bool oldFiltered = history_.Filtered();
    const auto restore = [&] {
        history_.SetFilter(oldFilter);
        history_.SetFiltered(oldFiltered);
    };
    try {
        if (range.Applied()) {
            // The earlier filter is joined to the range only if it was on; a text that was
            // switched off must not start narrowing the report.
            history_.SetFilter(Historial::RangeFilter(oldFiltered ? oldFilter : std::string(), start, end));
            history_.SetFiltered(true);
        }
        // The open preview refers to the report about to be replaced, so it must go before report_
        // is reassigned.
        delete preview_.data();
        report_ = std::make_unique<Historial::TListReport>(
            history_, Historial::HistoryReportSetup(moduleName_.empty() && description_.empty(), titles.ReportTitle,
                                                    titles.Title, !summary, chbNotasAnchuraPag->isChecked()));
        if (print) {
            if (UtilSistema::ConfirmPrint("") && PrintReport) PrintReport(report_->Report);
        } else {
            // Prepared before the restore below, while the range filter is still on. The report
            // stays in report_ afterwards, because the preview may still be open when this method
            // returns.
            report_->Report.Prepare();
            if (ShowReport) ShowReport(report_->Report);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// The dialog lives inside the try block, so it is destroyed before closeBoth runs, on success and
// on failure alike.
void InformeHistorialRegistro(TFormModuloDatos& data, int module, int recordId, const std::string& description,
                              QWidget* parent) {
    TDataSet& history = data.Dataset("TblHistorial");
    TDataSet& groups = data.Dataset("TblHistorialGrupos");
    const auto closeBoth = [&] {
        history.Close();
        groups.Close();
    };
    try {
        TFormSelecInformeHistorial dialog(data, parent);
        history.Open();
        groups.Open();
        // This becomes the filter that BtnVisualizarClick combines with the date range and puts
        // back after each report.
        history.SetFilter(Historial::OwnerFilter(module, recordId));
        history.SetFiltered(true);
        const auto& names = Comun::ModuleNames();
        // Only the low seven bits pick the name: 0x83 gives index 3. An index past the list gives
        // an empty name instead of reading beyond it.
        const int index = module & 0x7F;
        dialog.ShowReportDialog(index < int(names.size()) ? names[index] : std::string(), description);
    } catch (...) {
        closeBoth();
        throw;
    }
    closeBoth();
}

}  // namespace vesora

// The news report dialog. The available range is the smallest and largest
// date of the items shown; the report is narrowed to the range only when a
// date edit differs from it, and the table's filter comes back in every case.
#include "modules/notes/news_report_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "controls/boton_fecha.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "modules/notes/news_report.h"
#include "modules/notes/news_rules.h"
#include "modules/notes/news_window.h"
#include "platform/db/dataset.h"
#include "platform/os/formatting.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora::notes {
namespace {

constexpr int kDialogHelp = 47024;
using ui::Q;

// Auto-default is off so that Enter keeps going to the one button made the default, BtnVisualizar,
// instead of following the focus to another button.
QPushButton* DialogButton(QWidget* owner, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, owner);
    button->setObjectName(QString::fromUtf8(name));
    button->setAutoDefault(false);
    return button;
}

// The clock set in NewsServices comes before Now(). The time of day is cut off, 41000.75 becoming
// 41000, because the dialog compares whole days.
TDateTime Today() {
    const auto& today = NewsServices().Today;
    return std::floor(today ? today() : Now());
}

}  // namespace

TFormSelecInformeNoticias::TFormSelecInformeNoticias(TDataSet& news, QWidget* owner)
    : tFormBase(owner), news_(news) {
    setObjectName(QStringLiteral("FormSelecInformeNoticias"));
    fIgnorarIdioma = true;
    HelpContext = kDialogHelp;
    setWindowTitle(QStringLiteral("Rapports des informations"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Builds one date line and hands the edit and its button back through the pointer references.
    // The edit is created before SetEditComp ties the button to it.
    const auto dateRow = [&](const QString& caption, QLineEdit*& edit, const char* name, tBotonFecha*& button,
                             const char* buttonName, const char* title) {
        auto* row = new QHBoxLayout;
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromUtf8(name));
        // The mask requires eight digits, and Qt holds back editingFinished while one is lacking.
        // A half-typed date is therefore caught by the check in BtnVisualizarClick, not when the
        // edit is left.
        edit->setInputMask(QStringLiteral("99/99/9999;_"));
        button = new tBotonFecha(this);
        button->setObjectName(QString::fromUtf8(buttonName));
        button->Titulo = title;
        button->SetEditComp(edit);
        row->addWidget(edit);
        row->addWidget(button);
        row->addStretch();
        form->addRow(caption, row);
    };
    dateRow(QStringLiteral("Date &initiale"), eFechaIni, "eFechaIni", BtnFechaIni, "BtnFechaIni", "Date initiale");
    dateRow(QStringLiteral("Date &finale"), eFechaFin, "eFechaFin", BtnFechaFin, "BtnFechaFin", "Date finale");
    PanelFechaIni = new QLabel(this);
    PanelFechaIni->setObjectName(QStringLiteral("PanelFechaIni"));
    PanelFechaFin = new QLabel(this);
    PanelFechaFin->setObjectName(QStringLiteral("PanelFechaFin"));
    form->addRow(QStringLiteral("Première date disponible"), PanelFechaIni);
    form->addRow(QStringLiteral("Dernière date disponible"), PanelFechaFin);
    layout->addLayout(form);
    auto* kinds = new QGroupBox(QStringLiteral(" Type de rapport "), this);
    auto* kindsLayout = new QVBoxLayout(kinds);
    rbResumido = new QRadioButton(QStringLiteral("&Résumé"), kinds);
    rbResumido->setObjectName(QStringLiteral("rbResumido"));
    rbDetallado = new QRadioButton(QStringLiteral("&Détaillé"), kinds);
    rbDetallado->setObjectName(QStringLiteral("rbDetallado"));
    kindsLayout->addWidget(rbResumido);
    kindsLayout->addWidget(rbDetallado);
    layout->addWidget(kinds);
    chbNotasAnchuraPag = new QCheckBox(
        QStringLiteral("&Ajuster la largeur du champ Information à la largeur de la page"), this);
    chbNotasAnchuraPag->setObjectName(QStringLiteral("chbNotasAnchuraPag"));
    layout->addWidget(chbNotasAnchuraPag);
    auto* buttons = new QHBoxLayout;
    BtnVisualizar = DialogButton(this, "BtnVisualizar", QStringLiteral("&Aperçu"));
    BtnVisualizar->setDefault(true);
    BtnImprimir = DialogButton(this, "BtnImprimir", QStringLiteral("&Imprimer"));
    BtnCancelar = DialogButton(this, "BtnCancelar", QStringLiteral("&Fermer"));
    buttons->addStretch();
    buttons->addWidget(BtnVisualizar);
    buttons->addWidget(BtnImprimir);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);
    // Checked before the toggled signal is connected below, so the width box has to be disabled by
    // hand to match the summary layout.
    rbResumido->setChecked(true);
    chbNotasAnchuraPag->setEnabled(false);
    eFechaIni->setText(Q(DateToStr(Today())));
    eFechaFin->setText(Q(DateToStr(Today())));
    connect(rbDetallado, &QRadioButton::toggled, chbNotasAnchuraPag, &QCheckBox::setEnabled);
    connect(BtnVisualizar, &QPushButton::clicked, this, [this] { BtnVisualizarClick(false); });
    connect(BtnImprimir, &QPushButton::clicked, this, [this] { BtnVisualizarClick(true); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    for (QLineEdit* edit : {eFechaIni, eFechaFin})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            TDateTime date = 0;
            CheckDate(*edit, date);
        });
}

TFormSelecInformeNoticias::~TFormSelecInformeNoticias() = default;

// Takes the range from the rows the table shows now, so it is worked out again at each opening.
// Without a dated row the dialog stays closed and HasRecords is called with its result unused.
void TFormSelecInformeNoticias::ShowReportDialog(const QComboBox* filterCombo) {
    filterCombo_ = filterCombo;
    const auto range = Noticias::AvailableDates(news_);
    if (!range) {
        UtilSistema::HasRecords(&news_);
        return;
    }
    first_ = range->First;
    last_ = range->Last;
    PanelFechaIni->setText(Q(DateToStr(first_)));
    PanelFechaFin->setText(Q(DateToStr(last_)));
    // The edits copy the panels' texts exactly. BtnVisualizarClick compares these texts, so
    // untouched edits mean the full range.
    eFechaIni->setText(PanelFechaIni->text());
    eFechaFin->setText(PanelFechaFin->text());
    const auto& options = Comun::Options();
    // The saved choices count only with the window option on and NewsSaved at 255, the value the
    // news window writes when it closes.
    if (options.chbParamVentanas && options.NewsSaved == 255) {
        rbDetallado->setChecked(options.NewsReport_rgTipoInforme == 1);
        rbResumido->setChecked(options.NewsReport_rgTipoInforme != 1);
        chbNotasAnchuraPag->setChecked(options.NewsReport_chbNotasAnchuraPag);
    }
    // Set by hand because toggled is not emitted when the radio button already had the restored
    // state.
    chbNotasAnchuraPag->setEnabled(rbDetallado->isChecked());
    BtnVisualizar->setFocus();
    ui::CurrentDialogs().ExecModal(*this);
}

// False stops the run; a date outside the range does not. With a range of 5 to 20 March, 1 March
// becomes 5 March, the message shows and the result is still true.
bool TFormSelecInformeNoticias::CheckDate(QLineEdit& edit, TDateTime& date) {
    const std::string text = edit.text().toStdString();
    if (!TryStrToDate(text, date)) {
        BtnFechaIni->ShowInvalidDate(text);
        edit.setFocus();
        return false;
    }
    date = std::floor(date);
    std::string message;
    if (date < first_) {
        message = "Impossible de sélectionner une date antérieure à " + DateToStr(first_);
        date = first_;
    } else if (date > last_) {
        message = "Impossible de sélectionner une date postérieure à " + DateToStr(last_);
        date = last_;
    }
    if (message.empty()) return true;
    // The edit gets the corrected date before the message shows, so the next check of it passes
    // without a message.
    edit.setText(Q(DateToStr(date)));
    Avisos::ShowMessageBox("Attention", message, Avisos::mkWarning);
    edit.setFocus();
    return true;
}

// Checks both dates, saves the layout choices, narrows the table if needed, prepares the report
// and then prints or previews it. The filter is put back when the method is left, after the report
// has run.
std::string TFormSelecInformeNoticias::BtnVisualizarClick(bool print) {
    TDateTime start = 0, end = 0;
    // An unreadable first date ends the run before the second is looked at.
    if (!CheckDate(*eFechaIni, start) || !CheckDate(*eFechaFin, end)) return {};
    // Both dates can lie in the range and still be crossed. Equal dates are accepted and give a
    // report of one day.
    if (end < start) {
        Avisos::ShowMessageBox("Attention", "La date de fin doit être postérieure ou égale à la date de début",
                               Avisos::mkWarning);
        eFechaFin->setFocus();
        return {};
    }
    const bool detailed = rbDetallado->isChecked();
    auto& options = Comun::Options();
    // Saved before the report is built, so the choice is kept even when the print is then
    // declined.
    options.NewsReport_rgTipoInforme = detailed ? 1 : 0;
    options.NewsReport_chbNotasAnchuraPag = chbNotasAnchuraPag->isChecked();
    Comun::SaveOptions();

    const bool narrowed = eFechaIni->text() != PanelFechaIni->text() || eFechaFin->text() != PanelFechaFin->text();
    const std::string filterText =
        filterCombo_ != nullptr && filterCombo_->currentIndex() >= 0 ? filterCombo_->currentText().toStdString() : "";
    const std::string title = Noticias::ReportTitle(
        filterText, narrowed ? std::optional<Noticias::TDateRange>({start, end}) : std::nullopt, !detailed);
    const std::string oldFilter = news_.Filter();
    const bool oldFiltered = news_.Filtered();
    // The destructor puts the filter back on a normal return and on an exception from the steps
    // below. The report is declared after it, so one abandoned by an exception is destroyed before
    // the filter returns.
    struct TRestore {
        TDataSet& News;
        std::string Filter;
        bool Filtered;
        ~TRestore() {
            News.SetFilter(Filter);
            News.SetFiltered(Filtered);
        }
    } restore{news_, oldFilter, oldFiltered};
    if (narrowed) {
        // The filter text counts only while filtering is on: the window's command to remove a
        // filter switches Filtered off and leaves the old text in the table.
        news_.SetFilter(Noticias::NarrowedFilter(oldFiltered ? oldFilter : std::string(), start, end));
        news_.SetFiltered(true);
    }
    auto report = std::make_unique<Noticias::TFormQRepNoticias>(news_, NewsServices().EventIcon);
    // The layout and title are set before Prepare, which runs while the narrowed filter is still
    // in force.
    report->Detailed = detailed;
    report->BodyFullWidth = detailed && chbNotasAnchuraPag->isChecked();
    report->QRepNoticias.ReportTitle = title;
    report->QRepNoticias.Prepare();
    // Without a Print service the report prints itself; without a Preview service nothing is
    // shown. A declined print still returns the title, since an empty result stands for refused
    // dates.
    if (print) {
        if (UtilSistema::ConfirmPrint("")) {
            if (NewsServices().Print) NewsServices().Print(report->QRepNoticias);
            else report->QRepNoticias.Print();
        }
    } else if (NewsServices().Preview) {
        NewsServices().Preview(report->QRepNoticias, this);
    }
    // Each completed run adds an entry, printed or previewed, and the entries are freed with the
    // dialog.
    reports_.push_back(std::move(report));
    return title;
}

}  // namespace vesora::notes

// The report choosers of the alarms, tasks and diary windows.
#include "modules/calendar/reports/report_choosers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/boton_fecha.h"
#include "foundation/cursor_stack.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/standard_questions.h"
#include "foundation/windows/report_preview.h"
#include "platform/db/dataset.h"
#include "platform/os/formatting.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"

namespace vesora::InformesCalendario {

namespace {

// Runs a dialog that prints a list window's query over a chosen range of dates. ShowChooser reads
// the available dates, fills the boxes and stays modal; BtnVisualizarClick then checks the dates,
// stores the choices, narrows the query, builds and prepares the report, and previews or prints
// it. The derived forms supply the dates, the report's name and layout, and their own saved
// options. The query is the one the window shows, so its filter is put back after each run and its
// row when the dialog closes. An open preview uses the last report, so it has to be deleted before
// that report is.
constexpr std::uint8_t kWindowSaved = 255;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The mask only keeps digits and slashes in their places; whether they form a real date is left to
// CheckDateEdit.
QLineEdit* DateEdit(QWidget* owner, const char* name) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(name);
    edit->setInputMask("99/99/9999;_");
    edit->setMaxLength(10);
    return edit;
}

tBotonFecha* DateButton(QWidget* owner, const char* name, const char* title, QLineEdit* edit) {
    auto* button = new tBotonFecha(owner);
    button->setObjectName(name);
    button->Titulo = title;
    button->SetEditComp(edit);
    return button;
}

QPushButton* Button(QWidget* owner, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), owner);
    button->setObjectName(name);
    return button;
}

}  // namespace

// The buttons come back unconnected, and each caller attaches its own actions. They belong to
// owner, which deletes them.
TReportButtons AddReportButtons(QWidget& owner, QBoxLayout& layout) {
    auto* row = new QHBoxLayout;
    TReportButtons buttons{Button(&owner, "BtnVisualizar", "&Aperçu"), Button(&owner, "BtnImprimir", "&Imprimer"),
                           Button(&owner, "BtnCancelar", "&Annuler")};
    // Makes Enter start a preview rather than a print.
    buttons.Preview->setDefault(true);
    row->addStretch();
    row->addWidget(buttons.Preview);
    row->addWidget(buttons.Print);
    row->addWidget(buttons.Cancel);
    layout.addLayout(row);
    return buttons;
}

// Takes the day from the program's clock service and formats it as DateToStr does, so the text can
// go straight into a date box.
std::string TodayText() {
    const ui::LocalDateTime now = ui::CurrentClock().Now();
    return DateToStr(EncodeDate(now.Year, now.Month, now.Day));
}

TFormSelecInformeFechas::TFormSelecInformeFechas(TDataSet& query, TListReportServices services, QWidget* owner,
                                                 const char* name, const char* caption, int helpContext)
    : tFormBase(owner), query_(query), services_(std::move(services)) {
    setObjectName(name);
    setWindowTitle(QString::fromUtf8(caption));
    HelpContext = helpContext;
    auto* layout = new QVBoxLayout(this);

    PanelInfo = new QLabel(QStringLiteral("Introduisez les dates de début et de fin du rapport"), this);
    PanelInfo->setObjectName("PanelInfo");
    UtilSistema::StyleInfoPanel(PanelInfo, 0);
    layout->addWidget(PanelInfo);

    auto* available = new QFormLayout;
    PanelFechaIni = new QLabel(this);
    PanelFechaIni->setObjectName("PanelFechaIni");
    PanelFechaFin = new QLabel(this);
    PanelFechaFin->setObjectName("PanelFechaFin");
    available->addRow(QStringLiteral("Première date disponible"), PanelFechaIni);
    available->addRow(QStringLiteral("Dernière date disponible"), PanelFechaFin);
    layout->addLayout(available);

    auto* range = new QFormLayout;
    // The event filter installed here is what makes eventFilter see a box gain or lose focus. The
    // buddy lets the label's shortcut letter jump to its box.
    const auto dateRow = [this, range](const char* label, QLineEdit* edit, tBotonFecha* button) {
        auto* row = new QHBoxLayout;
        row->addWidget(edit);
        row->addWidget(button);
        auto* caption = new QLabel(QString::fromUtf8(label), this);
        caption->setBuddy(edit);
        range->addRow(caption, row);
        edit->installEventFilter(this);
    };
    // Each box is made before its button, which needs it, and this order of creation is also the
    // Tab order.
    eFechaIni = DateEdit(this, "eFechaIni");
    BtnFechaIni = DateButton(this, "BtnFechaIni", "Date de début", eFechaIni);
    eFechaFin = DateEdit(this, "eFechaFin");
    BtnFechaFin = DateButton(this, "BtnFechaFin", "Date de fin", eFechaFin);
    dateRow("Date de &début", eFechaIni, BtnFechaIni);
    dateRow("Date de &fin", eFechaFin, BtnFechaFin);
    layout->addLayout(range);

    auto* kindBox = new QGroupBox(QStringLiteral(" Type de rapport "), this);
    kindBox->setObjectName("rgTipoInforme");
    auto* kindLayout = new QVBoxLayout(kindBox);
    rgTipoInforme = new QButtonGroup(this);
    // The ids are 0 for the summary and 1 for the detailed kind; Kind, SetKind and the saved
    // options rely on these numbers.
    int id = 0;
    for (const char* text : {"&Résumé", "&Détaillé"}) {
        auto* button = new QRadioButton(QString::fromUtf8(text), kindBox);
        rgTipoInforme->addButton(button, id++);
        kindLayout->addWidget(button);
    }
    layout->addWidget(kindBox);
    // A layout of its own, so that a derived form can insert further options above the notes box.
    options_ = new QVBoxLayout;
    chbNotasAnchuraPag =
        new QCheckBox(QStringLiteral("&Ajuster la largeur du champ notes à la largeur de la page"), this);
    chbNotasAnchuraPag->setObjectName("chbNotasAnchuraPag");
    options_->addWidget(chbNotasAnchuraPag);
    layout->addLayout(options_);

    const TReportButtons buttons = AddReportButtons(*this, *layout);
    BtnVisualizar = buttons.Preview;
    BtnImprimir = buttons.Print;
    BtnCancelar = buttons.Cancel;

    // Today's date until a list offers its own.
    const std::string today = TodayText();
    eFechaIni->setText(Q(today));
    eFechaFin->setText(Q(today));
    UtilSistema::ColorContainerEdits(this, 1);
    SetKind(0);

    // idClicked comes from user clicks only, not from setChecked, which is why SetKind calls
    // KindClick itself.
    connect(rgTipoInforme, &QButtonGroup::idClicked, this, [this] { KindClick(); });
    connect(BtnVisualizar, &QPushButton::clicked, this, [this] { BtnVisualizarClick(false); });
    connect(BtnImprimir, &QPushButton::clicked, this, [this] { BtnVisualizarClick(true); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { CloseForm(); });
    // Both actions are held as replaceable functions, and BtnVisualizarClick skips one that is
    // empty. The preview is remembered so that it can be deleted before its report.
    ShowReport = [this](report::TQuickRep& report) {
        preview_ = QRepPreview::PreviewReport(report, true, true, this).data();
    };
    PrintReport = [](report::TQuickRep& report) { report.Print(); };
    // The choices are loaded on showing, not here: during this constructor the derived overrides
    // and their check boxes do not exist yet.
    OnShow = [this] { FormShow(); };
}

// Runs before the members are destroyed, so the preview goes while its report still exists.
// Without a preview the delete has no effect.
TFormSelecInformeFechas::~TFormSelecInformeFechas() { delete preview_.data(); }

// checkedId is -1 when no button is checked; that counts as the summary, 0.
int TFormSelecInformeFechas::Kind() const { return std::max(rgTipoInforme->checkedId(), 0); }

// Any value but 1 selects the summary, so an unexpected number from the options cannot leave the
// group without a choice.
void TFormSelecInformeFechas::SetKind(int kind) {
    if (QAbstractButton* button = rgTipoInforme->button(kind == 1 ? 1 : 0)) button->setChecked(true);
    KindClick();
}

// The box is only disabled, not unticked: its mark returns with the detailed kind, and the run has
// to test Detailed as well.
void TFormSelecInformeFechas::KindClick() { chbNotasAnchuraPag->setEnabled(Detailed()); }

void TFormSelecInformeFechas::DefaultChoices() {
    SetKind(0);
    chbNotasAnchuraPag->setChecked(false);
}

// The bookmark is taken before the dates are read, because reading and printing can move the
// current row; a closed query gives an empty one. Controls stay disabled for the whole dialog so
// the window does not follow those moves.
void TFormSelecInformeFechas::ShowChooser(const std::string& filterText) {
    filterText_ = filterText;
    const TBookmark position = query_.Active() ? query_.GetBookmark() : TBookmark();
    query_.DisableControls();
    // Called on both the normal and the failing path. EnableControls stands outside the inner try,
    // so it still matches DisableControls when the bookmarked row no longer exists.
    const auto restore = [&] {
        try {
            if (!position.empty()) query_.GotoBookmark(position);
        } catch (const std::exception&) {
            // The row is gone: the query stays where it is.
        }
        query_.EnableControls();
    };
    try {
        // The result is kept in available_ because CheckDateEdit limits typed dates to it later.
        available_ = ReadAvailableDates();
        // Without valid dates both texts are empty, so whatever the boxes hold later differs from
        // them and the run counts as narrowed.
        firstText_ = available_.Valid ? DateToStr(available_.First) : std::string();
        lastText_ = available_.Valid ? DateToStr(available_.Last) : std::string();
        PanelFechaIni->setText(Q(firstText_));
        PanelFechaFin->setText(Q(lastText_));
        // Otherwise the boxes keep what they had, today's date on the first use.
        if (available_.Valid) {
            eFechaIni->setText(Q(firstText_));
            eFechaFin->setText(Q(lastText_));
        }
        ui::CurrentDialogs().ExecModal(*this);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// Saved choices need both the general option to remember windows and a saved mark for this list;
// if either is missing the defaults apply.
void TFormSelecInformeFechas::FormShow() {
    if (Comun::Options().chbParamVentanas && ChoicesSaved())
        LoadChoices();
    else
        DefaultChoices();
    for (QLabel* panel : {PanelFechaIni, PanelFechaFin}) {
        QFont font = panel->font();
        font.setBold(Comun::Options().chbGridsBold);
        panel->setFont(font);
    }
    KindClick();
    BtnVisualizar->setFocus();
}

bool TFormSelecInformeFechas::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit != nullptr && event->type() == QEvent::FocusIn) UtilSistema::HighlightControlOnEnter(edit);
    if (edit != nullptr && event->type() == QEvent::FocusOut) {
        UtilSistema::RestoreControlOnExit(edit);
        // A box of the check itself takes the focus away: no second check.
        if (isVisible() && QApplication::activeModalWidget() == this) CheckDateEdit(*edit);
    }
    // The event goes on to the base form, so the box still handles its own focus change.
    return tFormBase::eventFilter(watched, event);
}

// Text that is no date goes to the CheckDateControl of the box's own button. A date that draws a
// message from ClampReportDate is replaced in the box, yet the result is still false: the user
// sees the new date and has to start the report again.
bool TFormSelecInformeFechas::CheckDateEdit(QLineEdit& edit) {
    TDateTime date = 0;
    if (!TryStrToDate(edit.text().toStdString(), date)) {
        (&edit == eFechaIni ? BtnFechaIni : BtnFechaFin)->CheckDateControl(&edit);
        edit.setFocus();
        return false;
    }
    const TClampedDate clamped = ClampReportDate(date, available_);
    if (clamped.Message.empty()) return true;
    edit.setText(Q(DateToStr(clamped.Date)));
    Avisos::ShowMessageBox("", clamped.Message, Avisos::mkWarning);
    edit.setFocus();
    return false;
}

void TFormSelecInformeFechas::BtnVisualizarClick(bool print) {
    // Stops at the first box that fails, so the user gets one message at a time.
    if (!CheckDateEdit(*eFechaIni) || !CheckDateEdit(*eFechaFin)) return;
    TDateTime start = 0, end = 0;
    // The results need no test, since CheckDateEdit has just parsed both texts.
    TryStrToDate(eFechaIni->text().toStdString(), start);
    TryStrToDate(eFechaFin->text().toStdString(), end);
    // Compares whole days, so a range of one day passes: 100 to 100 is accepted, 100 to 99 is
    // refused.
    if (static_cast<long long>(end) < static_cast<long long>(start)) {
        Avisos::ShowMessageBox(kAttention, kEndBeforeStart, Avisos::mkWarning);
        eFechaFin->setFocus();
        return;
    }
    // Saved before the report is made, so the choices are remembered even if it fails or the
    // printing is declined.
    StoreChoices();
    Comun::SaveOptions();

    const std::string startText = eFechaIni->text().toStdString();
    const std::string endText = eFechaFin->text().toStdString();
    // Untouched boxes leave the query's own filter as it is, and the title is told that no range
    // was chosen. With 01/02/2024 to 30/06/2024 available, changing only the end to 31/05/2024 is
    // enough to narrow.
    const bool narrowed = startText != firstText_ || endText != lastText_;
    const std::string oldFilter = query_.Filter();
    const bool oldFiltered = query_.Filtered();
    // Puts back both the text and the switch: the query may have had a filter text that was turned
    // off.
    const auto restore = [&] {
        if (!narrowed) return;
        query_.SetFilter(oldFilter);
        query_.SetFiltered(oldFiltered);
    };
    try {
        // Held by pointer so that the wait cursor can end early, before the preview or the print
        // question; if something throws, it ends on its own.
        std::unique_ptr<UtilSistema::TCursorScope> busy =
            std::make_unique<UtilSistema::TCursorScope>(UtilSistema::crSQLWait);
        if (narrowed) {
            // The old filter is joined in only when it was on; otherwise a text that was turned
            // off would start hiding rows.
            query_.SetFilter(RangeFilter(oldFiltered ? oldFilter : std::string(), RangeField(), start, end,
                                         RangeIsTimeStamp()));
            query_.SetFiltered(true);
        }
        // The last run's preview shows its report: both go before the next.
        delete preview_.data();
        // A new object for every run; the assignment destroys the one from the run before.
        report_ = MakeReport();
        // The band handlers read these choices while the report is prepared, so they are set
        // first.
        report_->Detailed = Detailed();
        report_->NotesFullWidth = Detailed() && chbNotasAnchuraPag->isChecked();
        const std::string name = ReportName(filterText_);
        const std::string title = TitleText(name, narrowed, startText, endText, !Detailed());
        // The page header gets either the short name or the whole title, as the derived form
        // decides; the title band gets the whole title in both cases.
        report_->SetTitles(WholeTitleInHeader() ? title : name, title);
        // Prepared while the narrowed filter is in force, since restore removes it at the end.
        report_->Report.Prepare();
        busy.reset();
        if (!print) {
            if (ShowReport) ShowReport(report_->Report);
        } else if (UtilSistema::ConfirmPrint("")) {
            if (PrintReport) PrintReport(report_->Report);
        }
        QApplication::processEvents();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// --- Alarms ----------------------------------------------------------------------------------------------

TFormSelecInformeAlarmas::TFormSelecInformeAlarmas(TDataSet& alarms, TListReportServices services, QWidget* owner)
    : TFormSelecInformeFechas(alarms, std::move(services), owner, "FormSelecInformeAlarmas", "Rapport des alarmes",
                              3350) {}

TAvailableDates TFormSelecInformeAlarmas::ReadAvailableDates() { return FirstAndLastDates(query_, "Fecha"); }

std::string TFormSelecInformeAlarmas::ReportName(const std::string& filterText) const {
    return ListName("Rapport des alarmes", filterText);
}

// The layout works on the same query that was just narrowed, so it sees only the chosen rows.
std::unique_ptr<TCalendarListReport> TFormSelecInformeAlarmas::MakeReport() {
    return std::make_unique<TFormQRepAlarmas>(query_, services_);
}

// Only the value 255 means that choices were stored; with any other the form starts from
// DefaultChoices.
bool TFormSelecInformeAlarmas::ChoicesSaved() const { return Comun::Options().AlarmsSaved.Get() == kWindowSaved; }

void TFormSelecInformeAlarmas::LoadChoices() {
    SetKind(Comun::Options().AlarmsReport_rgTipoInforme.Get());
    chbNotasAnchuraPag->setChecked(Comun::Options().AlarmsReport_chbNotasAnchuraPag);
}

// Changes the option record in memory only; BtnVisualizarClick calls SaveOptions straight after.
void TFormSelecInformeAlarmas::StoreChoices() {
    Comun::Options().AlarmsReport_rgTipoInforme = static_cast<std::uint8_t>(Kind());
    Comun::Options().AlarmsReport_chbNotasAnchuraPag = chbNotasAnchuraPag->isChecked();
}

// --- Tasks -----------------------------------------------------------------------------------------------

TFormSelecInformeObjetivos::TFormSelecInformeObjetivos(TDataSet& tasks, TListReportServices services, QWidget* owner)
    : TFormSelecInformeFechas(tasks, std::move(services), owner, "FormSelecInformeObjetivos", "Rapports des tâches",
                              3450) {
    // Made once the base constructor is done, so options_ already holds the notes box; index 0
    // puts this one above it.
    chbResponsables = new QCheckBox(QStringLiteral("&Présenter les responsables des tâches"), this);
    chbResponsables->setObjectName("chbResponsables");
    options_->insertWidget(0, chbResponsables);
}

// The range filters on the planned start, which the query's order does not
// follow: every listed row counts.
TAvailableDates TFormSelecInformeObjetivos::ReadAvailableDates() {
    return EarliestAndLatestDates(query_, "FechaEspIni");
}

std::string TFormSelecInformeObjetivos::ReportName(const std::string& filterText) const {
    return ListName("Rapport des tâches", filterText);
}

// Held by its own type first, because Responsibles is not a member of the common base that is
// returned.
std::unique_ptr<TCalendarListReport> TFormSelecInformeObjetivos::MakeReport() {
    auto report = std::make_unique<TFormQRepObjetivos>(query_, services_);
    report->Responsibles = chbResponsables->isChecked();
    return report;
}

bool TFormSelecInformeObjetivos::ChoicesSaved() const { return Comun::Options().TasksSaved.Get() == kWindowSaved; }

// Restores one choice more than the other lists do, the responsibles box.
void TFormSelecInformeObjetivos::LoadChoices() {
    SetKind(Comun::Options().TasksReport_rgTipoInforme.Get());
    chbNotasAnchuraPag->setChecked(Comun::Options().TasksReport_chbNotasAnchuraPag);
    chbResponsables->setChecked(Comun::Options().chbResponsables);
}

void TFormSelecInformeObjetivos::StoreChoices() {
    Comun::Options().TasksReport_rgTipoInforme = static_cast<std::uint8_t>(Kind());
    Comun::Options().TasksReport_chbNotasAnchuraPag = chbNotasAnchuraPag->isChecked();
    Comun::Options().chbResponsables = chbResponsables->isChecked();
}

// The responsibles are ticked by default, while the base leaves the notes box unticked and picks
// the summary.
void TFormSelecInformeObjetivos::DefaultChoices() {
    TFormSelecInformeFechas::DefaultChoices();
    chbResponsables->setChecked(true);
}

// --- Diary -----------------------------------------------------------------------------------------------

TFormSelecInformeDiario::TFormSelecInformeDiario(TDataSet& diary, TListReportServices services, QWidget* owner)
    : TFormSelecInformeFechas(diary, std::move(services), owner, "FormSelecInformeDiario", "Rapports du journal",
                              3550) {}

TAvailableDates TFormSelecInformeDiario::ReadAvailableDates() { return FirstAndLastDates(query_, "Fecha"); }

// The diary composes its name with DiaryName, while the alarms and tasks give ListName a heading.
std::string TFormSelecInformeDiario::ReportName(const std::string& filterText) const { return DiaryName(filterText); }

std::unique_ptr<TCalendarListReport> TFormSelecInformeDiario::MakeReport() {
    return std::make_unique<TFormQRepDiario>(query_, services_);
}

bool TFormSelecInformeDiario::ChoicesSaved() const { return Comun::Options().DiarySaved.Get() == kWindowSaved; }

// The diary has option fields of its own, so its choices do not disturb those of the alarms or
// tasks.
void TFormSelecInformeDiario::LoadChoices() {
    SetKind(Comun::Options().DiaryReport_rgTipoInforme.Get());
    chbNotasAnchuraPag->setChecked(Comun::Options().DiaryReport_chbNotasAnchuraPag);
}

// Has to write the same fields that LoadChoices reads, or a choice would be lost the next time the
// form is shown.
void TFormSelecInformeDiario::StoreChoices() {
    Comun::Options().DiaryReport_rgTipoInforme = static_cast<std::uint8_t>(Kind());
    Comun::Options().DiaryReport_chbNotasAnchuraPag = chbNotasAnchuraPag->isChecked();
}

}  // namespace vesora::InformesCalendario

// The calendar report chooser.
#include "modules/calendar/reports/calendar_report_chooser.h"

#include "modules/calendar/reports/report_choosers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "controls/boton_fecha.h"
#include "foundation/cursor_stack.h"
#include "foundation/date_texts.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/standard_questions.h"
#include "foundation/text_utils.h"
#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"
#include "platform/os/formatting.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"

namespace vesora::InformesCalendario {

namespace {

// ReadPeriod shows this for a date or a day count it cannot read, then moves the focus to that
// field, which is how the user sees which one is meant.
constexpr const char* kFormatError = "Erreur de format dans le champ identifié";
// Both year combos offer this range. Select finds no item for a year outside it and leaves the
// combo's choice as it was.
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2099;

// The std::string texts are taken as UTF-8, which is what fromStdString expects.
QString Q(const std::string& text) { return QString::fromStdString(text); }

QLineEdit* Edit(QWidget* owner, const char* name) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(name);
    return edit;
}

QCheckBox* Check(QWidget* owner, const char* name, const char* caption) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), owner);
    box->setObjectName(name);
    return box;
}

QComboBox* Years(QWidget* owner, const char* name) {
    auto* box = new QComboBox(owner);
    box->setObjectName(name);
    for (int year = kFirstYear; year <= kLastYear; ++year) box->addItem(QString::number(year));
    return box;
}

// A group of radio buttons numbered from 0, in a titled box.
QButtonGroup* Radios(QWidget* owner, const char* name, const char* title, std::initializer_list<const char*> items,
                     QWidget** box) {
    // The titled box carries the object name. The button group is a separate, invisible object
    // owned by the dialog, and it keeps the choices exclusive and maps them to ids.
    auto* group = new QGroupBox(QString::fromUtf8(title), owner);
    group->setObjectName(name);
    auto* layout = new QVBoxLayout(group);
    auto* buttons = new QButtonGroup(owner);
    int id = 0;
    for (const char* item : items) {
        auto* button = new QRadioButton(QString::fromUtf8(item), group);
        // Ids follow the order of the items, and the rest of the form relies on them: the same 0
        // or 1 is stored in the options and handed to the report.
        buttons->addButton(button, id++);
        layout->addWidget(button);
    }
    // One choice is checked from the start, so checkedId has an answer before any option is
    // loaded. The list of items must not be empty, or there is no button 0.
    buttons->button(0)->setChecked(true);
    *box = group;
    return buttons;
}

// A date edit with its date button on a form row.
QLineEdit* DateRow(QFormLayout* form, QWidget* owner, const char* name, const char* label, const char* title) {
    // The edit and its button start as children of the dialog; adding the row to the form moves
    // them to the page that the form lays out.
    QLineEdit* edit = Edit(owner, name);
    auto* button = new tBotonFecha(owner);
    button->setObjectName(QString::fromUtf8(name) + "Btn");
    button->Titulo = title;
    button->SetEditComp(edit);
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(button);
    form->addRow(QString::fromUtf8(label), row);
    return edit;
}

// Appends a page to the stack and points form at its new layout, so the rows added next land on
// that page. The page's index is simply its place in the order of these calls.
QWidget* Page(QStackedWidget* pages, const char* name, QFormLayout*& form) {
    auto* page = new QWidget(pages);
    page->setObjectName(name);
    form = new QFormLayout(page);
    pages->addWidget(page);
    return page;
}

// Selects by the year's text, not by its position, so the caller needn't know where the list
// begins.
void Select(QComboBox* box, int value) {
    const int index = box->findText(QString::number(value));
    if (index >= 0) box->setCurrentIndex(index);
}

}  // namespace

// Builds the widgets once and leaves them without the window's values; FormShow fills them each
// time the form is shown. The signals are connected last, when everything UpdateEnabling touches
// exists.
TFormSelecInformeCalendario::TFormSelecInformeCalendario(TCalendarReportHost& host, TCalendarReportRunner& runner,
                                                         QWidget* owner)
    : tFormBase(owner), host_(host), runner_(runner) {
    setObjectName("FormSelecInformeCalendario");
    setWindowTitle(QStringLiteral("Rapports du calendrier"));
    HelpContext = 3150;
    auto* layout = new QVBoxLayout(this);
    auto* info = new QLabel(QStringLiteral("Sélectionnez le type de rapport que vous voulez obtenir"), this);
    info->setObjectName("PanelInfo");
    UtilSistema::StyleInfoPanel(info, 0);
    layout->addWidget(info);

    TabControl = new QTabBar(this);
    TabControl->setObjectName("TabControl");
    layout->addWidget(TabControl);
    pcDatos = new QStackedWidget(this);
    pcDatos->setObjectName("pcDatos");
    layout->addWidget(pcDatos);
    QFormLayout* form = nullptr;
    // The pages must be made in the order of the tabs (Today, day, week, month, year, data,
    // range), because the tab's index is used directly as the page's index.
    Page(pcDatos, "tsHoy", form);
    edFechaHoy = Edit(this, "edFechaHoy");
    edFechaHoy->setReadOnly(true);
    form->addRow(QStringLiteral("&Date"), edFechaHoy);
    Page(pcDatos, "tsDia", form);
    edFechaDia = DateRow(form, this, "edFechaDia", "&Date", "Date de début du rapport");
    edNumDias = Edit(this, "edNumDias");
    edNumDias->setMaxLength(2);
    // Digits only, two at most, so 99 is the largest count that can be entered. An emptied field
    // is still possible and is turned down by ReadPeriod.
    edNumDias->setInputMask("09");
    form->addRow(QStringLiteral("&Jours"), edNumDias);
    Page(pcDatos, "tsSemana", form);
    edFechaSemana = DateRow(form, this, "edFechaSemana", "&Date", "Date de début du rapport");
    chbSemanaCompleta = Check(this, "chbSemanaCompleta", "Pré&senter la semaine complète");
    form->addRow(chbSemanaCompleta);
    Page(pcDatos, "tsMes", form);
    cbMes = new QComboBox(this);
    cbMes->setObjectName("cbMes");
    // Items run from January, so an item's index is the month less one: March is index 2. FormShow
    // and ReadPeriod both convert on that basis.
    for (int month = 1; month <= 12; ++month)
        cbMes->addItem(Q(UtilSistema::CapitalizeFirst(UtilSistema::GetMonthName(month, true))));
    cbAnioMes = Years(this, "cbAnioMes");
    auto* monthRow = new QHBoxLayout;
    monthRow->addWidget(cbMes);
    monthRow->addWidget(cbAnioMes);
    form->addRow(QStringLiteral("&Mois"), monthRow);
    Page(pcDatos, "tsAnio", form);
    cbAnio = Years(this, "cbAnio");
    form->addRow(QStringLiteral("An&née"), cbAnio);
    // Id 0 is portrait and 1 landscape, the numbering RunCalendarReport takes. The box is kept in
    // a member but sits on the year page, so it is seen on that tab only.
    rgPapel = Radios(this, "rgPapel", " Orientation du papier ", {"V&ertical", "&Horizontal"}, &paperBox_);
    form->addRow(paperBox_);
    Page(pcDatos, "tsDatos", form);
    edFechaDatos = DateRow(form, this, "edFechaDatos", "&Date", "Date du rapport");
    QWidget* dataBox = nullptr;
    rgTipoDatos = Radios(this, "rgTipoDatos", " Type de données ", {"&Données de la date", "Données &jusqu'à la date"},
                         &dataBox);
    form->addRow(dataBox);
    Page(pcDatos, "tsRango", form);
    edFechaIni = DateRow(form, this, "edFechaIni", "&Date de début", "Date de début du rapport");
    edFechaFin = DateRow(form, this, "edFechaFin", "Date de &fin", "Date de fin du rapport");

    // From here on the controls sit below the stack and stay in view whichever tab is chosen;
    // UpdateEnabling greys those that don't apply.
    auto* common = new QFormLayout;
    edEventos = Edit(this, "edEventos");
    edEventos->setReadOnly(true);
    common->addRow(QStringLiteral("Événements"), edEventos);
    layout->addLayout(common);
    chbCalTrimestral = Check(this, "chbCalTrimestral", "Présen&ter le calendrier trimestriel");
    layout->addWidget(chbCalTrimestral);
    rgEventos = Radios(this, "rgEventos", " Événements dans les calendriers ",
                       {"&Ne pas marquer les jours avec événements", "Ma&rquer les jours avec événements"},
                       &eventsBox_);
    layout->addWidget(eventsBox_);
    chbPresentarNotas = Check(this, "chbPresentarNotas", "&Présenter le champ Notes des événements");
    layout->addWidget(chbPresentarNotas);
    chbNotasAnchuraPag =
        Check(this, "chbNotasAnchuraPag", "&Ajuster la largeur du champ notes à la largeur de la page");
    layout->addWidget(chbNotasAnchuraPag);

    const TReportButtons buttons = AddReportButtons(*this, *layout);
    BtnVisualizar = buttons.Preview;
    BtnImprimir = buttons.Print;
    BtnCancelar = buttons.Cancel;

    connect(TabControl, &QTabBar::currentChanged, this, [this](int tab) {
        // Emptying the tab bar in FormShow reports index -1, which is raised to 0 so that the
        // stack always gets a valid page.
        pcDatos->setCurrentIndex(std::max(tab, 0));
        UpdateEnabling();
    });
    // The toggled signal also comes when code changes the box, so loading the stored options
    // refreshes the enabling as a user's click does.
    connect(chbCalTrimestral, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(chbPresentarNotas, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(BtnVisualizar, &QPushButton::clicked, this, [this] { BtnVisualizarClick(false); });
    connect(BtnImprimir, &QPushButton::clicked, this, [this] { BtnVisualizarClick(true); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { CloseForm(); });
    OnShow = [this] { FormShow(); };
}

TFormSelecInformeCalendario::~TFormSelecInformeCalendario() = default;

// Runs the chooser modally. Reports are made while it is open and work on the window's own queries
// and year view, so their state is saved first and put back afterwards.
void TFormSelecInformeCalendario::Execute() {
    TDataSet& alarms = host_.AlarmsQuery();
    TDataSet& tasks = host_.TasksQuery();
    UtilVdb::trParamBd alarmsState, tasksState;
    // Read before the dialog opens, since a report may show another year in the window's year
    // view.
    const int yearIndex = host_.YearIndex();
    UtilVdb::SaveDataSetState(alarms, alarmsState);
    UtilVdb::SaveDataSetState(tasks, tasksState);
    // Keeps the controls bound to the queries from following each change while reports select
    // their rows. They are enabled again only after the saved state is back, so they show the
    // final rows.
    alarms.DisableControls();
    tasks.DisableControls();
    // The window shows again what it showed before, whatever happens.
    const auto restore = [&] {
        UtilVdb::RestoreDataSetState(alarms, alarmsState);
        UtilVdb::RestoreDataSetState(tasks, tasksState);
        alarms.EnableControls();
        tasks.EnableControls();
        host_.SetYearIndex(yearIndex);
    };
    // The exception is passed on to the caller, but only after the restore; the normal path
    // restores after the block, so it runs once either way.
    try {
        ui::CurrentDialogs().ExecModal(*this);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// Rebuilds the tabs and reloads the fields from the host on each showing, so the form starts from
// what the window displays now and not from the previous visit.
void TFormSelecInformeCalendario::FormShow() {
    while (TabControl->count() > 0) TabControl->removeTab(0);
    const std::vector<std::string> captions = host_.PageCaptions();
    // A caption the host doesn't give leaves a tab with no text instead of dropping it; otherwise
    // the later tabs would no longer match their pages.
    for (int tab = 0; tab < ctRange; ++tab)
        TabControl->addTab(Q(tab < static_cast<int>(captions.size()) ? captions[static_cast<std::size_t>(tab)] : ""));
    TabControl->addTab(QStringLiteral("De date à date"));
    // A page number outside the tabs goes to the nearest one: -1 opens Today, and anything above
    // ctRange opens the date range.
    const int page = std::clamp(host_.ActivePage(), 0, static_cast<int>(ctRange));
    TabControl->setCurrentIndex(page);
    // The tab bar sends no signal when the index is already current, so the stack is set here too.
    pcDatos->setCurrentIndex(page);
    edEventos->setText(Q(host_.DataSelectorText()));

    const TCalendarReportDefaults defaults = host_.Defaults();
    edFechaHoy->setText(Q(TodayText()));
    edFechaDia->setText(Q(DateToStr(defaults.DayDate)));
    edNumDias->setText(QString::number(defaults.DayCount));
    edFechaSemana->setText(Q(DateToStr(defaults.WeekDate)));
    chbSemanaCompleta->setChecked(defaults.WholeWeek);
    int year = 0, month = 0, day = 0;
    // For a month planner on 1 March 2024 this gives month 3 and year 2024, so the combos take
    // index 2 and the item "2024".
    DecodeDate(defaults.Month, year, month, day);
    cbMes->setCurrentIndex(month - 1);
    Select(cbAnioMes, year);
    Select(cbAnio, defaults.Year);
    edFechaDatos->setText(Q(DateToStr(defaults.DataDate)));
    rgTipoDatos->button(defaults.DataUpTo ? 1 : 0)->setChecked(true);
    edFechaIni->setText(Q(DateToStr(defaults.RangeStart)));
    edFechaFin->setText(Q(DateToStr(defaults.RangeEnd)));

    // Stored choices are loaded only with this option on. Without it the controls keep their
    // present state: first radio buttons and unchecked boxes at the first showing, later whatever
    // was left.
    if (Comun::Options().chbParamVentanas) {
        const TOptionRecord& options = Comun::Options();
        // Any stored value but 1 falls back to button 0, so an unexpected number never asks the
        // group for a button it doesn't have.
        rgEventos->button(options.rgEventos.Get() == 1 ? 1 : 0)->setChecked(true);
        rgPapel->button(options.rgPapel.Get() == 1 ? 1 : 0)->setChecked(true);
        chbPresentarNotas->setChecked(options.chbPresentarNotas);
        chbNotasAnchuraPag->setChecked(options.CalendarReport_chbNotasAnchuraPag);
        chbCalTrimestral->setChecked(options.chbCalTrimestral);
    }
    BtnVisualizar->setFocus();
    // Needed even after the signals above, as a box set to the value it already had sends none.
    UpdateEnabling();
}

// Only greys the controls; their checks stay. A disabled box therefore still passes its state to
// StoreOptions and to the runner.
void TFormSelecInformeCalendario::UpdateEnabling() {
    const TCalendarOptions enabled =
        EnabledCalendarOptions(TabControl->currentIndex(), chbCalTrimestral->isChecked(), chbPresentarNotas->isChecked());
    chbCalTrimestral->setEnabled(enabled.Quarter);
    eventsBox_->setEnabled(enabled.Events);
    chbPresentarNotas->setEnabled(enabled.Notes);
    chbNotasAnchuraPag->setEnabled(enabled.NotesWidth);
}

void TFormSelecInformeCalendario::StoreOptions() {
    TOptionRecord& options = Comun::Options();
    // checkedId is -1 when nothing is checked; without the lower limit the cast to a byte would
    // turn that into 255.
    options.rgEventos = static_cast<std::uint8_t>(std::max(rgEventos->checkedId(), 0));
    options.rgPapel = static_cast<std::uint8_t>(std::max(rgPapel->checkedId(), 0));
    options.chbPresentarNotas = chbPresentarNotas->isChecked();
    options.CalendarReport_chbNotasAnchuraPag = chbNotasAnchuraPag->isChecked();
    options.chbCalTrimestral = chbCalTrimestral->isChecked();
    Comun::SaveOptions();
}

// Turns the current tab's fields into a period. False means that a field couldn't be read, the
// user has been told and the focus is on that field; period is then left untouched.
bool TFormSelecInformeCalendario::ReadPeriod(TPeriod& period) {
    const auto date = [](QLineEdit* edit, TDateTime& value) {
        if (TryStrToDate(edit->text().toStdString(), value)) return true;
        Avisos::ShowMessageBox("", kFormatError, Avisos::mkWarning);
        edit->setFocus();
        return false;
    };
    TDateTime first = 0, second = 0;
    switch (TabControl->currentIndex()) {
        case ctDay: {
            bool number = false;
            // Parsed here but judged after the date, so when both fields are wrong the date is
            // reported first, with a single message.
            const int days = edNumDias->text().trimmed().toInt(&number);
            if (!date(edFechaDia, first)) return false;
            if (!number) {
                Avisos::ShowMessageBox("", kFormatError, Avisos::mkWarning);
                edNumDias->setFocus();
                return false;
            }
            period = DayPeriod(first, days);
            return true;
        }
        case ctWeek:
            if (!date(edFechaSemana, first)) return false;
            period = WeekPeriod(first, chbSemanaCompleta->isChecked());
            return true;
        case ctMonth:
            // The year comes from the item's text and the month from its index plus one: "2024"
            // with index 2 is March 2024.
            period = MonthPeriod(cbAnioMes->currentText().toInt(), cbMes->currentIndex() + 1);
            return true;
        case ctYear:
            period = YearPeriod(cbAnio->currentText().toInt());
            return true;
        case ctData:
            if (!date(edFechaDatos, first)) return false;
            period = DataPeriod(first, rgTipoDatos->checkedId() == 1);
            return true;
        case ctRange:
            // The end date is looked at only once the start date is readable, so the user gets one
            // message at a time.
            if (!date(edFechaIni, first) || !date(edFechaFin, second)) return false;
            period = {first, second};
            return true;
        default:
            // Today ends up here: its grid is printed without a period, so an empty one is enough
            // and the read succeeds.
            period = {};
            return true;
    }
}

// Serves both buttons; print tells printing from preview. The options are stored before the fields
// are read, so they are kept even if a date is wrong or the print is declined.
void TFormSelecInformeCalendario::BtnVisualizarClick(bool print) {
    StoreOptions();
    TPeriod period;
    if (!ReadPeriod(period)) return;
    // Held by pointer because only printing wants the hourglass. It lasts until the method ends,
    // by whichever return or exception.
    std::unique_ptr<UtilSistema::TCursorScope> busy;
    if (print) busy = std::make_unique<UtilSistema::TCursorScope>(UtilSistema::crHourGlass);
    const int tab = TabControl->currentIndex();
    // Today's report is the window's own grid, so it leaves here without the runner, the options
    // below or the print question.
    if (tab == ctToday) {
        const auto& names = Comun::ModuleNames();
        // The list of module names may be too short to have an entry 1; the title then reads
        // "Calendrier - Aujourd'hui".
        const std::string module = names.size() > 1 ? names[1] : std::string("Calendrier");
        host_.PrintTodayGrid(module + " - Aujourd'hui", print);
        return;
    }
    // The question is asked for printing only; a preview skips it and goes straight on.
    if (print && !UtilSistema::ConfirmPrint("")) return;
    // The orientation goes along for every tab, though the runner applies it to the year calendars
    // only. Nothing here closes the chooser, so another report can follow.
    runner_.RunCalendarReport(tab, chbCalTrimestral->isChecked(), std::max(rgEventos->checkedId(), 0),
                              chbPresentarNotas->isChecked(), chbNotasAnchuraPag->isChecked(),
                              std::max(rgPapel->checkedId(), 0), print, period.Start, period.End);
}

}  // namespace vesora::InformesCalendario

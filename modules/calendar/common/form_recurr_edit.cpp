// The recurrence page's widgets. Its texts are set here, at creation, from
// the French captions and the system's day and month names, for both
// editors alike.
#include "modules/calendar/common/form_recurr_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/forms/radio_group.h"
#include "platform/os/formatting.h"

namespace vesora {
namespace {

// Shows the recurrence rule held in state_ and sends the user's changes back to it. Load gives the
// stored text to the state, and Show copies the state into the widgets. A changed widget leads to
// ControlChanged, which reads the widgets with Read, hands the values to the state, shows the
// result again and reports it through OnChange. The exception buttons change the state directly
// and then take the same last two steps. loading_ marks the signals Show raises itself, so they
// are not taken for user changes.
const QDateTime kEpoch(QDate(1899, 12, 30), QTime(0, 0));

// A TDateTime counts days from kEpoch, with the time of day as the fraction: 1.5 is noon on 31
// December 1899. Rounding to whole milliseconds keeps an inexact fraction from falling one
// millisecond short.
QDateTime ToQt(TDateTime value) { return kEpoch.addMSecs(static_cast<qint64>(std::llround(value * 86400000.0))); }
TDateTime FromQt(const QDateTime& value) { return static_cast<double>(kEpoch.msecsTo(value)) / 86400000.0; }

QString Q(const std::string& text) { return QString::fromStdString(text); }

// "Lun" from "lundi": the first three letters, the first upper-cased.
QString ShortName(const std::string& name) {
    QString text = Q(name).left(3);
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

// The long day names Monday .. Sunday.
QStringList LongDaysFromMonday() {
    QStringList days;
    // The system's names start with Sunday at 0. The remainder takes 1 to 6 first and 0 last,
    // which puts Monday in front and Sunday at the end.
    for (int i = 1; i <= 7; ++i) days << Q(FormatSettings.LongDayNames[static_cast<std::size_t>(i % 7)]);
    return days;
}

// The item's index is the state's Day value, so the order matters: 0 is a working day, 1 a weekend
// day, and 2 to 8 are Monday to Sunday.
void FillDayCombo(QComboBox* combo) {
    combo->addItems({"jour ouvrable", "jour de fin de semaine"});
    combo->addItems(LongDaysFromMonday());
    combo->setFixedWidth(160);
    combo->setMaxVisibleItems(20);
}

// The index is the state's WeekNumber, from 0 for the first to 3 for the fourth.
void FillWeekCombo(QComboBox* combo) { combo->addItems({"premier", "deuxième", "troisième", "quatrième"}); }

}  // namespace

// Builds the rule's tab and the exceptions' tab, connects their signals and ends with an empty
// rule loaded.
TRecurrEdit::TRecurrEdit(QWidget* owner, TDateTime today) : tFormBase(owner), state_(today) {
    setObjectName("RecurrEdit");
    fIgnorarIdioma = true;
    fSinPosicion = true;
    setWindowTitle("");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(this);
    outer->addWidget(PageControl);

    TabSheet1 = new QWidget;
    auto* page = new QVBoxLayout(TabSheet1);
    Freq = new TRadioGroup(TabSheet1);
    Freq->setObjectName("Freq");
    Freq->setTitle("Type");
    // The index of an item is the state's Pattern, from 0 for none to 5 for yearly. The pages of
    // pcDetails follow the same order, and Read tests for 5, so a new or moved item needs all
    // three changed together.
    Freq->SetItems({"Aucun", "Horaire", "Quotidien", "Hebdomadaire", "Mensuel", "Annuel"});
    GroupBox1 = new QGroupBox("Détails", TabSheet1);
    auto* details = new QVBoxLayout(GroupBox1);
    auto* intervalRow = new QHBoxLayout;
    Label1 = new QLabel("Intervalle");
    edInterval = new QSpinBox;
    edInterval->setObjectName("edInterval");
    // The spin box clamps what Show gives it: an interval of 0 would appear as 1 and be read back
    // as 1 at the next change.
    edInterval->setRange(1, 999);
    intervalRow->addWidget(Label1);
    intervalRow->addWidget(edInterval);
    intervalRow->addStretch();
    details->addLayout(intervalRow);
    pcDetails = new QStackedWidget;
    details->addWidget(pcDetails);

    // Patterns 0 and 1 have no details of their own, but their empty pages keep the later ones at
    // the index of their pattern.
    pcDetails->addWidget(new QWidget);  // none
    pcDetails->addWidget(new QWidget);  // hourly
    auto* daily = new QWidget;
    auto* dailyLayout = new QVBoxLayout(daily);
    rDay = new QRadioButton("Chaque jour");
    rWeekDay = new QRadioButton("Chaque jour ouvrable");
    rWeekDay->setFixedWidth(150);
    dailyLayout->addWidget(rDay);
    dailyLayout->addWidget(rWeekDay);
    pcDetails->addWidget(daily);
    auto* weekly = new QWidget;
    auto* weeklyLayout = new QHBoxLayout(weekly);
    const QStringList days = LongDaysFromMonday();
    const char* dayNames[] = {"cMon", "cTue", "cWed", "cThu", "cFri", "cSat", "cSun"};
    for (int i = 0; i < 7; ++i) {
        cWeekDays[static_cast<std::size_t>(i)] = new QCheckBox(ShortName(days[i].toStdString()));
        cWeekDays[static_cast<std::size_t>(i)]->setObjectName(dayNames[i]);
        weeklyLayout->addWidget(cWeekDays[static_cast<std::size_t>(i)]);
    }
    pcDetails->addWidget(weekly);
    auto* monthly = new QWidget;
    auto* monthlyLayout = new QGridLayout(monthly);
    // Radio buttons exclude each other within one parent widget. Each pair has its own page as
    // parent, so a choice on the monthly page does not uncheck one on the yearly page.
    rMonthDay = new QRadioButton("Le même jour de chaque mois");
    rSpecialDay = new QRadioButton("Chaque");
    cWeekNum = new QComboBox;
    cDay = new QComboBox;
    FillWeekCombo(cWeekNum);
    FillDayCombo(cDay);
    monthlyLayout->addWidget(rMonthDay, 0, 0, 1, 3);
    monthlyLayout->addWidget(rSpecialDay, 1, 0);
    monthlyLayout->addWidget(cWeekNum, 1, 1);
    monthlyLayout->addWidget(cDay, 1, 2);
    pcDetails->addWidget(monthly);
    auto* yearly = new QWidget;
    auto* yearlyLayout = new QGridLayout(yearly);
    rYearDay = new QRadioButton("Le même jour de chaque année");
    rYearSpecialDay = new QRadioButton("Chaque");
    cYearWeekNum = new QComboBox;
    cYearDay = new QComboBox;
    FillWeekCombo(cYearWeekNum);
    FillDayCombo(cYearDay);
    yearlyLayout->addWidget(rYearDay, 0, 0, 1, 3);
    yearlyLayout->addWidget(rYearSpecialDay, 1, 0);
    yearlyLayout->addWidget(cYearWeekNum, 1, 1);
    yearlyLayout->addWidget(cYearDay, 1, 2);
    auto* months = new QGridLayout;
    for (int m = 0; m < 12; ++m) {
        QString initial = Q(FormatSettings.LongMonthNames[static_cast<std::size_t>(m)]).left(1).toUpper();
        MonthLabels[static_cast<std::size_t>(m)] = new QLabel(initial);
        // The month labels are numbered from 3, so January is Label3 and December Label14, while
        // the boxes run from cMonth1 to cMonth12.
        MonthLabels[static_cast<std::size_t>(m)]->setObjectName(QString("Label%1").arg(m + 3));
        cMonths[static_cast<std::size_t>(m)] = new QCheckBox;
        cMonths[static_cast<std::size_t>(m)]->setObjectName(QString("cMonth%1").arg(m + 1));
        months->addWidget(MonthLabels[static_cast<std::size_t>(m)], 0, m, Qt::AlignHCenter);
        months->addWidget(cMonths[static_cast<std::size_t>(m)], 1, m, Qt::AlignHCenter);
    }
    yearlyLayout->addLayout(months, 2, 0, 1, 3);
    pcDetails->addWidget(yearly);

    GroupBox2 = new QGroupBox("Durée", TabSheet1);
    auto* range = new QGridLayout(GroupBox2);
    rInfinite = new QRadioButton("Illimitée");
    rUntil = new QRadioButton("Pendant");
    rUntilDate = new QRadioButton("Jusqu'à");
    edCount = new QSpinBox;
    edCount->setObjectName("edCount");
    edCount->setRange(1, 9999);
    Label2 = new QLabel("fois");
    cDate = new QDateEdit;
    cDate->setObjectName("cDate");
    cDate->setCalendarPopup(true);
    cDate->setDisplayFormat("dd/MM/yyyy");
    range->addWidget(rInfinite, 0, 0);
    range->addWidget(rUntil, 1, 0);
    range->addWidget(edCount, 1, 1);
    range->addWidget(Label2, 1, 2);
    range->addWidget(rUntilDate, 2, 0);
    range->addWidget(cDate, 2, 1, 1, 2);
    page->addWidget(Freq);
    page->addWidget(GroupBox1);
    page->addWidget(GroupBox2);
    page->addStretch();
    PageControl->addTab(TabSheet1, "Récurrence");

    TabSheet2 = new QWidget;
    auto* exceptions = new QVBoxLayout(TabSheet2);
    Label15 = new QLabel("Exceptions");
    lbExceptions = new QListWidget;
    lbExceptions->setObjectName("lbExceptions");
    edExceptionStart = new QDateTimeEdit;
    edExceptionEnd = new QDateTimeEdit;
    edExceptionStart->setObjectName("edExceptionStart");
    edExceptionStart->setDisplayFormat("dd/MM/yyyy HH:mm");
    edExceptionEnd->setDisplayFormat("dd/MM/yyyy HH:mm");
    edExceptionEnd->setObjectName("edExceptionEnd");
    Button3 = new QPushButton("Ajouter");
    Button4 = new QPushButton("Supprimer");
    Button5 = new QPushButton("Annuler");
    auto* entry = new QHBoxLayout;
    entry->addWidget(edExceptionStart);
    entry->addWidget(edExceptionEnd);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);
    buttons->addWidget(Button5);
    exceptions->addWidget(Label15);
    exceptions->addWidget(lbExceptions);
    exceptions->addLayout(entry);
    exceptions->addLayout(buttons);
    PageControl->addTab(TabSheet2, "Exceptions");

    // Every control reports its change.
    Freq->OnClick = [this] { ControlChanged(); };
    connect(edInterval, &QSpinBox::valueChanged, this, [this] { ControlChanged(); });
    connect(edCount, &QSpinBox::valueChanged, this, [this] { ControlChanged(); });
    connect(cDate, &QDateEdit::dateChanged, this, [this] { ControlChanged(); });
    for (QRadioButton* radio :
         {rDay, rWeekDay, rMonthDay, rSpecialDay, rYearDay, rYearSpecialDay, rInfinite, rUntil, rUntilDate})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            // A choice toggles two buttons, one off and one on. Only the one switched on reports,
            // so one choice gives one change.
            if (on) ControlChanged();
        });
    for (QCheckBox* box : cWeekDays) connect(box, &QCheckBox::toggled, this, [this] { ControlChanged(); });
    for (QCheckBox* box : cMonths) connect(box, &QCheckBox::toggled, this, [this] { ControlChanged(); });
    for (QComboBox* combo : {cWeekNum, cDay, cYearWeekNum, cYearDay})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { ControlChanged(); });
    // The exception buttons don't go through Read, which takes the exceptions over from the state
    // as they are.
    connect(Button3, &QPushButton::clicked, this, [this] {
        state_.AddException({FromQt(edExceptionStart->dateTime()), FromQt(edExceptionEnd->dateTime())});
        Show();
        Changed();
    });
    connect(Button4, &QPushButton::clicked, this, [this] {
        // The row is -1 when none is current. Otherwise it serves as the index of the exception,
        // which holds because Show lists them in the state's order.
        if (lbExceptions->currentRow() < 0) return;
        state_.DeleteException(static_cast<std::size_t>(lbExceptions->currentRow()));
        Show();
        Changed();
    });
    connect(Button5, &QPushButton::clicked, this, [this] {
        state_.ClearExceptions();
        Show();
        Changed();
    });
    // Brings the widgets in line with the state before the first real rule arrives.
    Load("");
}

// Changed is not called, so loading a rule doesn't count as a change by the user.
void TRecurrEdit::Load(const std::string& text) {
    state_.Load(text);
    Show();
}

// Disabling a group box disables the widgets inside it too. The exception list and the tabs are
// not in the list, so they can still be browsed while the page is not editable.
void TRecurrEdit::SetEditable(bool editable) {
    for (QWidget* part : {static_cast<QWidget*>(Freq), static_cast<QWidget*>(GroupBox1),
                          static_cast<QWidget*>(GroupBox2), static_cast<QWidget*>(edExceptionStart),
                          static_cast<QWidget*>(edExceptionEnd), static_cast<QWidget*>(Button3),
                          static_cast<QWidget*>(Button4), static_cast<QWidget*>(Button5)})
        part->setEnabled(editable);
}

void TRecurrEdit::Show() {
    // Most setters below raise the signals that lead to ControlChanged. Without this flag the
    // first of them would read widgets that are only partly updated and write that mixture back to
    // the state.
    loading_ = true;
    const TRecurrenceControls& c = state_.Controls();
    Freq->SetItemIndex(c.Pattern);
    pcDetails->setCurrentIndex(c.Pattern);
    edInterval->setValue(c.Interval);
    // Both buttons of a pair are set because Qt won't uncheck the checked button of an exclusive
    // group directly; it goes off when the other one is checked.
    rDay->setChecked(!c.WorkingDays);
    rWeekDay->setChecked(c.WorkingDays);
    for (std::size_t i = 0; i < 7; ++i) cWeekDays[i]->setChecked(c.WeekDays[i]);
    rMonthDay->setChecked(!c.SpecialDay);
    rSpecialDay->setChecked(c.SpecialDay);
    // The monthly and yearly widgets get the same values, so a switch between the two patterns
    // keeps the choice.
    rYearDay->setChecked(!c.SpecialDay);
    rYearSpecialDay->setChecked(c.SpecialDay);
    for (QComboBox* combo : {cWeekNum, cYearWeekNum}) combo->setCurrentIndex(c.WeekNumber);
    for (QComboBox* combo : {cDay, cYearDay}) combo->setCurrentIndex(c.Day);
    for (std::size_t m = 0; m < 12; ++m) cMonths[m]->setChecked(c.Months[m]);
    rInfinite->setChecked(c.Range == 0);
    rUntil->setChecked(c.Range == 1);
    rUntilDate->setChecked(c.Range == 2);
    edCount->setValue(c.Count);
    cDate->setDate(ToQt(c.UntilDate).date());
    // The list is rebuilt on every call, which also drops its current row: the user has to pick a
    // row again before deleting another exception.
    lbExceptions->clear();
    for (const TRecurrenceException& range : c.Exceptions)
        lbExceptions->addItem(Q(DateTimeToStr(range.Start)) + " - " + Q(DateTimeToStr(range.End)));
    // Without a recurrence there is neither a detail nor a duration to set, so both groups are
    // hidden.
    GroupBox1->setVisible(c.Pattern != 0);
    GroupBox2->setVisible(c.Pattern != 0);
    loading_ = false;
}

// Starts from a copy of the state's controls, so what isn't read from a widget here, such as the
// exceptions, is kept.
TRecurrenceControls TRecurrEdit::Read() const {
    TRecurrenceControls c = state_.Controls();
    // An index of -1, with no item chosen, counts as no recurrence.
    c.Pattern = std::max(0, Freq->ItemIndex());
    c.Interval = edInterval->value();
    c.WorkingDays = rWeekDay->isChecked();
    for (std::size_t i = 0; i < 7; ++i) c.WeekDays[i] = cWeekDays[i]->isChecked();
    const bool yearly = c.Pattern == 5;
    // Only the yearly pattern reads the yearly widgets. When the user goes from monthly with
    // Monday (index 2) to yearly, cYearDay is read, and it already holds 2 because Show filled
    // both combos.
    c.SpecialDay = yearly ? rYearSpecialDay->isChecked() : rSpecialDay->isChecked();
    c.WeekNumber = (yearly ? cYearWeekNum : cWeekNum)->currentIndex();
    c.Day = (yearly ? cYearDay : cDay)->currentIndex();
    for (std::size_t m = 0; m < 12; ++m) c.Months[m] = cMonths[m]->isChecked();
    // With neither of these two buttons checked the range is 0, without an end.
    c.Range = rUntil->isChecked() ? 1 : rUntilDate->isChecked() ? 2 : 0;
    c.Count = edCount->value();
    // Midnight gives a whole number of days, so the until-date carries no time.
    c.UntilDate = FromQt(QDateTime(cDate->date(), QTime(0, 0)));
    return c;
}

void TRecurrEdit::ControlChanged() {
    if (loading_) return;
    state_.SetControls(Read());
    // Showing the state again lets the page follow what depends on the change, such as the details
    // page of a newly chosen pattern.
    Show();
    Changed();
}

void TRecurrEdit::Changed() {
    // OnChange may be unset, as it is while the constructor runs.
    if (OnChange) OnChange();
}

}  // namespace vesora

// The recurrence page as the user meets it: its French texts, a rule it
// cannot show kept through a load, and rules drawn up by clicking.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include "foundation/forms/radio_group.h"
#include "modules/calendar/common/form_recurr_edit.h"

namespace vesora {
namespace {

// Drives the recurrence page through its own controls and judges the outcome by the rule text that
// Compose returns. Load brings a rule into the controls without counting as a user change, while
// clicks and set values must show up in the composed text. Pattern finds a frequency button by its
// French caption; when none carries it, a test failure is recorded and nullptr returned. The long
// test is one continuous session, so what an earlier step sets, such as the interval, is still in
// the later rules.
QRadioButton* Pattern(TRecurrEdit& form, const QString& caption) {
    for (QRadioButton* radio : form.Freq->findChildren<QRadioButton*>())
        if (radio->text() == caption) return radio;
    ADD_FAILURE() << "no pattern " << caption.toStdString();
    return nullptr;
}

TEST(RecurrEditForm, ItsControlsCarryTheFrenchTexts) {
    TRecurrEdit form(nullptr, EncodeDate(2027, 2, 1));
    EXPECT_EQ(form.PageControl->tabText(0), "Récurrence");
    EXPECT_EQ(form.PageControl->tabText(1), "Exceptions");
    EXPECT_EQ(form.Freq->Items(),
              (QStringList{"Aucun", "Horaire", "Quotidien", "Hebdomadaire", "Mensuel", "Annuel"}));
    EXPECT_EQ(form.cDay->itemText(0), "jour ouvrable");
    EXPECT_EQ(form.cDay->itemText(2), "lundi");
    EXPECT_EQ(form.cDay->itemText(8), "dimanche");
    EXPECT_EQ(form.cWeekNum->itemText(3), "quatrième");
    EXPECT_EQ(form.cWeekDays[0]->text(), "Lun");
    EXPECT_EQ(form.cWeekDays[6]->text(), "Dim");
    EXPECT_EQ(form.MonthLabels[0]->text(), "J");
    EXPECT_EQ(form.MonthLabels[1]->text(), "F");
    EXPECT_EQ(form.rUntilDate->text(), "Jusqu'à");
    EXPECT_EQ(form.edInterval->value(), 1) << "no rule: interval 1";
}

TEST(RecurrEditForm, ALoadedRuleIsKeptUntilTheUserChangesThePage) {
    TRecurrEdit form(nullptr, EncodeDate(2027, 2, 1));
    int changes = 0;
    form.OnChange = [&] { ++changes; };
    form.Load("RRULE:FREQ=HOURLY;BYHOUR=9,17");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(form.Compose(), "RRULE:FREQ=HOURLY;BYHOUR=9,17");

    // The first real change gives up the loaded text, so BYHOUR=9,17 is gone from here on. The
    // weekday boxes count from Monday at 0, which makes boxes 0 and 4 MO,FR.
    Pattern(form, "Hebdomadaire")->click();
    form.cWeekDays[0]->click();
    form.cWeekDays[4]->click();
    form.edInterval->setValue(2);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(form.Compose(), "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR");

    Pattern(form, "Mensuel")->click();
    form.rSpecialDay->click();
    // Index 2 is the third week. The day list has two grouped entries before Monday at 2, so 6 is
    // Friday and the two lists together give 3FR. INTERVAL=2 is left over from the weekly step.
    form.cWeekNum->setCurrentIndex(2);
    form.cDay->setCurrentIndex(6);  // vendredi
    form.rUntil->click();
    form.edCount->setValue(5);
    EXPECT_EQ(form.Compose(), "RRULE:FREQ=MONTHLY;COUNT=5;INTERVAL=2;BYDAY=3FR");

    form.edExceptionStart->setDateTime(QDateTime(QDate(2027, 3, 19), QTime(9, 0)));
    form.edExceptionEnd->setDateTime(QDateTime(QDate(2027, 3, 19), QTime(10, 0)));
    form.Button3->click();
    EXPECT_EQ(form.Compose(),
              "RRULE:FREQ=MONTHLY;COUNT=5;INTERVAL=2;BYDAY=3FR#EXDATES:20270319T090000/20270319T100000");
    form.Button5->click();
    EXPECT_EQ(form.Compose(), "RRULE:FREQ=MONTHLY;COUNT=5;INTERVAL=2;BYDAY=3FR");

    Pattern(form, "Aucun")->click();
    EXPECT_EQ(form.Compose(), "");
    EXPECT_FALSE(form.State().HoldsRule());
}

TEST(RecurrEditForm, ARuleItCanShowComesBackIntoItsControls) {
    TRecurrEdit form(nullptr, EncodeDate(2027, 2, 1));
    form.Load("RRULE:FREQ=YEARLY;UNTIL=20300101T000000;BYMONTH=3,9;BYDAY=1MO,1TU,1WE,1TH,1FR");
    EXPECT_TRUE(Pattern(form, "Annuel")->isChecked());
    EXPECT_TRUE(form.rYearSpecialDay->isChecked());
    // The five weekdays with the same ordinal 1 are folded into one choice, the first working day,
    // which is entry 0. The month boxes count from 0, so BYMONTH=3,9 ticks boxes 2 and 8.
    EXPECT_EQ(form.cYearDay->currentIndex(), 0);
    EXPECT_TRUE(form.cMonths[2]->isChecked());
    EXPECT_TRUE(form.cMonths[8]->isChecked());
    EXPECT_FALSE(form.cMonths[0]->isChecked());
    EXPECT_TRUE(form.rUntilDate->isChecked());
    EXPECT_EQ(form.cDate->date(), QDate(2030, 1, 1));
}

}  // namespace
}  // namespace vesora

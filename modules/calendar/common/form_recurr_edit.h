// TRecurrEdit: the recurrence page embedded in the alarm and task editors.
// A thin form over TRecurrenceEditorState: the pattern radios, the details of
// each pattern, the range and the exception list show the state; every user
// change goes back to it and is reported through OnChange (the editor's
// change handler). The editor loads the record's rule with Load and takes
// the text to store from Compose at accept.
#pragma once

#include <array>
#include <functional>

#include "foundation/forms/base_form.h"
#include "modules/calendar/common/recurrence_editor_state.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QWidget;

namespace vesora {

class TRadioGroup;

class TRecurrEdit : public tFormBase {
    Q_OBJECT
public:
    // today: the until-date shown for a rule without an end.
    explicit TRecurrEdit(QWidget* owner = nullptr, TDateTime today = Now());

    // Shows a rule; the page counts as unchanged.
    void Load(const std::string& text);
    // The text to store (the loaded one while nothing changed).
    std::string Compose() const { return state_.Compose(); }
    const TRecurrenceEditorState& State() const { return state_; }
    // Enables or disables every control (the editor's view and delete modes).
    void SetEditable(bool editable);

    // Runs after every user change of the page.
    std::function<void()> OnChange;

    QTabWidget* PageControl;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    TRadioGroup* Freq;
    QGroupBox* GroupBox1;
    QGroupBox* GroupBox2;
    QLabel* Label1;
    QSpinBox* edInterval;
    QStackedWidget* pcDetails;
    QRadioButton* rDay;
    QRadioButton* rWeekDay;
    std::array<QCheckBox*, 7> cWeekDays{};  // cMon .. cSun
    QRadioButton* rMonthDay;
    QRadioButton* rSpecialDay;
    QComboBox* cWeekNum;
    QComboBox* cDay;
    QRadioButton* rYearDay;
    QRadioButton* rYearSpecialDay;
    QComboBox* cYearWeekNum;
    QComboBox* cYearDay;
    std::array<QCheckBox*, 12> cMonths{};
    std::array<QLabel*, 12> MonthLabels{};  // Label3 .. Label14
    QRadioButton* rInfinite;
    QRadioButton* rUntil;
    QRadioButton* rUntilDate;
    QSpinBox* edCount;
    QLabel* Label2;
    QDateEdit* cDate;
    QLabel* Label15;
    QListWidget* lbExceptions;
    QDateTimeEdit* edExceptionStart;
    QDateTimeEdit* edExceptionEnd;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;

private:
    void Show();
    TRecurrenceControls Read() const;
    void ControlChanged();
    void Changed();

    TRecurrenceEditorState state_;
    bool loading_ = false;
};

}  // namespace vesora

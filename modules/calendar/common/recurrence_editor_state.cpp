// The recurrence page's controls and the rule text, both ways.
#include "modules/calendar/common/recurrence_editor_state.h"

#include <algorithm>
#include <cmath>

namespace vesora {
namespace {

// Control order Monday..Sunday to the rule's weekday (1 Sunday .. 7 Saturday).
int RuleDay(int index) { return (index + 1) % 7 + 1; }
// Inverse of RuleDay. Monday is 2 in the rule and gives (2 + 5) % 7 = 0; Sunday is 1 and gives 6,
// which RuleDay turns back into 7 % 7 + 1 = 1.
int ControlDay(int ruleDay) { return (ruleDay + 5) % 7; }

// The weekdays (control order) that a Day item of the n-th-day combos names.
std::vector<int> DaysOfItem(int item) {
    // Each list is in ascending order, because ControlsFromRule compares it with the sorted days
    // of a rule. An unknown item names no day.
    if (item == 0) return {0, 1, 2, 3, 4};
    if (item == 1) return {5, 6};
    if (item >= 2 && item <= 8) return {item - 2};
    return {};
}

// All days get the same ordinal: item 1 with ordinal 2 adds Saturday as {7, 2} and Sunday as {1,
// 2}.
void AddDays(TRecurrenceRule& rule, const std::vector<int>& days, int ordinal) {
    for (int day : days) AddRecurrenceWeekday(rule, {RuleDay(day), ordinal});
}

// The control days of a BYDAY list whose codes all carry ordinal; false when
// an ordinal differs.
bool DaysWithOrdinal(const std::vector<TRecurrenceWeekday>& weekdays, int ordinal, std::vector<int>& days) {
    days.clear();
    for (const TRecurrenceWeekday& weekday : weekdays) {
        // On this early return days is only partly filled, so callers use it only after a true
        // result.
        if (weekday.Ordinal != ordinal) return false;
        days.push_back(ControlDay(weekday.Day));
    }
    std::sort(days.begin(), days.end());
    return true;
}

}  // namespace

TRecurrenceRule RuleFromControls(const TRecurrenceControls& c) {
    TRecurrenceRule rule;
    // Without a valid pattern the default rule is returned at once, so the range and the
    // exceptions are dropped as well.
    if (c.Pattern < 1 || c.Pattern > 5) return rule;
    // The cast relies on the enumerators having the same numbers as Pattern. ControlsFromRule
    // casts the other way.
    rule.Frequency = static_cast<TRecurrenceFrequency>(c.Pattern);
    rule.Interval = std::max(1, c.Interval);
    switch (rule.Frequency) {
    case TRecurrenceFrequency::rfDaily:
        // Working days override the interval: Monday to Friday with interval 1, whatever Interval
        // holds.
        if (c.WorkingDays) {
            rule.Interval = 1;
            AddDays(rule, DaysOfItem(0), 0);
        }
        break;
    case TRecurrenceFrequency::rfWeekly:
        for (int day = 0; day < 7; ++day)
            if (c.WeekDays[static_cast<std::size_t>(day)]) AddRecurrenceWeekday(rule, {RuleDay(day), 0});
        break;
    case TRecurrenceFrequency::rfMonthly:
    case TRecurrenceFrequency::rfYearly:
        if (rule.Frequency == TRecurrenceFrequency::rfYearly)
            for (int month = 0; month < 12; ++month)
                if (c.Months[static_cast<std::size_t>(month)]) rule.Months.push_back(month + 1);
        // WeekNumber counts from 0 and the ordinal from 1, so 2 (third) becomes ordinal 3. The
        // clamp keeps ordinals within 1 to 4.
        if (c.SpecialDay) AddDays(rule, DaysOfItem(c.Day), std::clamp(c.WeekNumber, 0, 3) + 1);
        break;
    default:
        break;
    }
    // Range picks one end at most, so a rule drawn up here never has both a count and an
    // until-date.
    if (c.Range == 1) rule.Count = std::max(1, c.Count);
    if (c.Range == 2) rule.Until = std::floor(c.UntilDate);
    rule.Exceptions = c.Exceptions;
    return rule;
}

TRecurrenceControls ControlsFromRule(const TRecurrenceRule& rule, TDateTime untilDefault, bool* exact) {
    TRecurrenceControls c;
    c.UntilDate = std::floor(untilDefault);
    if (rule.IsSeries()) {
        c.Pattern = static_cast<int>(rule.Frequency);
        c.Interval = std::max(1, rule.Interval);
        c.Exceptions = rule.Exceptions;
        std::vector<int> days;
        switch (rule.Frequency) {
        case TRecurrenceFrequency::rfDaily:
            // Any weekday list on a daily rule ticks the working-days box. A list other than
            // Monday to Friday is caught by the comparison at the end.
            c.WorkingDays = !rule.Weekdays.empty();
            if (c.WorkingDays) c.Interval = 1;
            break;
        case TRecurrenceFrequency::rfWeekly:
            // If any weekday carries an ordinal, no day is ticked at all.
            if (DaysWithOrdinal(rule.Weekdays, 0, days))
                for (int day : days) c.WeekDays[static_cast<std::size_t>(day)] = true;
            break;
        case TRecurrenceFrequency::rfMonthly:
        case TRecurrenceFrequency::rfYearly:
            for (int month : rule.Months)
                if (month >= 1 && month <= 12) c.Months[static_cast<std::size_t>(month - 1)] = true;
            // The months apply only to a yearly rule, and RuleFromControls ignores them for a
            // monthly one.
            if (rule.Frequency == TRecurrenceFrequency::rfMonthly) c.Months = {};
            if (!rule.Weekdays.empty()) {
                // The first weekday's ordinal stands for the whole list. An ordinal of -1 is
                // clamped to 1 and shown as the first week, so drawing the rule up again gives 1
                // instead of -1 and the result is not exact.
                const int ordinal = rule.Weekdays.front().Ordinal;
                c.SpecialDay = true;
                c.WeekNumber = std::clamp(ordinal, 1, 4) - 1;
                // With mixed ordinals, or days that match no item, Day stays at 0, the working
                // day.
                if (DaysWithOrdinal(rule.Weekdays, ordinal, days)) {
                    for (int item = 0; item <= 8; ++item)
                        if (DaysOfItem(item) == days) c.Day = item;
                }
            }
            break;
        default:
            break;
        }
        // When a rule has both a count and an until-date, the count is shown.
        if (rule.Count > 0) {
            c.Range = 1;
            c.Count = rule.Count;
        } else if (rule.Until) {
            c.Range = 2;
            c.UntilDate = std::floor(*rule.Until);
        }
    }
    // What the controls cannot say shows up as a different rule (BYHOUR
    // included, which the written form leaves out).
    if (exact != nullptr) *exact = rule.IsSeries() ? RuleFromControls(c) == rule : true;
    return c;
}

// The text is kept verbatim beside the controls so that Compose can return it untouched. Exactness
// is worked out only here and goes on describing the loaded rule after later changes.
void TRecurrenceEditorState::Load(const std::string& text) {
    loaded_ = text;
    controls_ = ControlsFromRule(ParseRecurrenceRule(text), today_, &exact_);
    changed_ = false;
}

void TRecurrenceEditorState::SetControls(const TRecurrenceControls& controls) {
    // Setting the same state again is not a change, so the loaded text survives it.
    if (controls == controls_) return;
    controls_ = controls;
    changed_ = true;
}

void TRecurrenceEditorState::AddException(TRecurrenceException range) {
    controls_.Exceptions.push_back(range);
    changed_ = true;
}

void TRecurrenceEditorState::DeleteException(std::size_t index) {
    // An index past the end is ignored and does not mark the page as changed.
    if (index >= controls_.Exceptions.size()) return;
    controls_.Exceptions.erase(controls_.Exceptions.begin() + static_cast<std::ptrdiff_t>(index));
    changed_ = true;
}

void TRecurrenceEditorState::ClearExceptions() {
    if (controls_.Exceptions.empty()) return;
    controls_.Exceptions.clear();
    changed_ = true;
}

std::string TRecurrenceEditorState::Compose() const {
    // Any change, even one added exception, makes the whole rule come from the controls, and what
    // they cannot show is lost. Undoing the change by hand does not clear the flag; only Load
    // does.
    if (!changed_) return loaded_;
    return ComposeRecurrenceRule(RuleFromControls(controls_));
}

}  // namespace vesora

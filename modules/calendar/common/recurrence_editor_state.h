// What the recurrence page of the alarm and task editors shows of a rule, and
// the rule text it gives back. The controls hold less than a rule can say
// (BYHOUR, months out of order, negative or mixed ordinals, a count beside an
// until, weekdays on a daily rule other than the working days): a rule
// loaded into the page is therefore kept as it came, and composed from the
// controls only once the user changed one of them. The page never loses what
// it cannot show unless the user rewrites the rule.
//
// The controls, by pattern:
//   Horaire       every Interval hours
//   Quotidien     every Interval days, or every working day (BYDAY=MO..FR)
//   Hebdomadaire  every Interval weeks on the ticked weekdays
//   Mensuel       every Interval months on the start's day, or on the n-th
//                 (first to fourth) working day, week-end day or weekday
//   Annuel        every Interval years in the ticked months (none: the
//                 start's month), on the start's day or on the n-th day as
//                 for months
// and a range (none, a number of occurrences, or until a day) and the list
// of exception ranges.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "foundation/recurrence/recurrence_rule.h"

namespace vesora {

// The state of the page's controls.
struct TRecurrenceControls {
    // Freq: 0 none, 1 hourly, 2 daily, 3 weekly, 4 monthly, 5 yearly.
    int Pattern = 0;
    int Interval = 1;
    // Daily: every working day instead of every Interval days.
    bool WorkingDays = false;
    // Weekly: Monday to Sunday.
    std::array<bool, 7> WeekDays{};
    // Monthly and yearly: the n-th day instead of the start's day; WeekNumber
    // 0..3 first to fourth, Day 0 working day, 1 week-end day, 2..8 Monday
    // to Sunday.
    bool SpecialDay = false;
    int WeekNumber = 0;
    int Day = 0;
    // Yearly: January to December.
    std::array<bool, 12> Months{};
    // 0 unlimited, 1 Count occurrences, 2 until UntilDate (a day).
    int Range = 0;
    int Count = 1;
    TDateTime UntilDate = 0;
    std::vector<TRecurrenceException> Exceptions;

    bool operator==(const TRecurrenceControls&) const = default;
};

// The rule the controls draw up.
TRecurrenceRule RuleFromControls(const TRecurrenceControls& Controls);
// The controls that show Rule; Exact is set to whether they draw up the same
// rule text again. untilDefault is the until-date shown when the rule has
// none.
TRecurrenceControls ControlsFromRule(const TRecurrenceRule& Rule, TDateTime UntilDefault, bool* Exact = nullptr);

class TRecurrenceEditorState {
public:
    // Today's date for the until-date picker of a rule without an end.
    explicit TRecurrenceEditorState(TDateTime Today = 0) : today_(Today) { Load(""); }

    // Shows Text (empty: no rule, interval 1); the page counts as unchanged.
    void Load(const std::string& Text);
    // The text to show for a record: its rule, else its set-aside rule.
    static std::string RecordRule(const std::string& Rule, const std::string& SetAsideRule) {
        return Rule.empty() ? SetAsideRule : Rule;
    }

    const TRecurrenceControls& Controls() const { return controls_; }
    // A change made by the user on the page.
    void SetControls(const TRecurrenceControls& Controls);
    bool Changed() const { return changed_; }
    // Whether the controls show the loaded rule exactly.
    bool Exact() const { return exact_; }

    // Exceptions tab: add one range, delete one by index, clear them all.
    void AddException(TRecurrenceException Range);
    void DeleteException(std::size_t Index);
    void ClearExceptions();

    // The rule text to store: the loaded text when nothing changed, else the
    // controls' rule in its written form (empty for "Aucun").
    std::string Compose() const;
    // The record's Tipo for that text: 1 periodic, 0 single.
    static int TipoOf(const std::string& Text) { return Text.empty() ? 0 : 1; }
    // Whether the page holds a rule (its tab is marked).
    bool HoldsRule() const { return controls_.Pattern != 0; }

private:
    TDateTime today_;
    std::string loaded_;
    TRecurrenceControls controls_;
    bool changed_ = false;
    bool exact_ = true;
};

}  // namespace vesora

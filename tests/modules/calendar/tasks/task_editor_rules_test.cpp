// The task editor's rules without a display: the state radios, the checks
// at accept and the join of the time edits into the record.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "modules/calendar/tasks/task_editor_rules.h"
#include "tests/data/calendar_fixture.h"

namespace vesora::testing {
namespace {

using namespace TaskEditor;

// Monday 1 February 2027, 10:00; 60 minutes; working day 08:00-18:00.
TTaskSettings Settings() {
    // Only Now is set, so the duration and the working hours in the expected values are the ones
    // TTaskSettings starts with. A change to those starting values shifts rows such as 09:30
    // becoming 10:30.
    TTaskSettings settings;
    settings.Now = At(2027, 2, 1, 10, 0);
    return settings;
}

// Prints the date together with its time of day, so a date that should carry no hour shows up as
// 00:00:00 and a stray hour makes the comparison fail.
std::string Day(const std::optional<TDateTime>& value) { return value ? Text(*value) : "-"; }
// A time edit's text as "hh:mm", or "-" when it holds no valid time.
std::string Hour(const std::string& text) {
    // The day part of the parsed value is thrown away: from a text such as "2027-01-20 09:30:00",
    // five characters from position 11 give "09:30". Comparing parsed hours leaves the exact
    // spelling in the edit free.
    const std::optional<TDateTime> time = TimeOfEdit(text);
    return time ? Text(*time).substr(11, 5) : "-";
}

// Fills in the description and the annotation date so that validation gets as far as the date
// checks. State, percentage and the real dates keep their starting values, and the cases below
// that set no state count on being treated as pending.
TTaskControls Task(std::optional<TDateTime> plannedStart, std::string startTime,
                   std::optional<TDateTime> plannedEnd = std::nullopt, std::string endTime = "") {
    TTaskControls c;
    c.HasDescription = true;
    c.AnnotationDate = At(2027, 2, 1);
    c.PlannedStart = plannedStart;
    c.PlannedStartTime = std::move(startTime);
    c.PlannedEnd = plannedEnd;
    c.PlannedEndTime = std::move(endTime);
    return c;
}

// ChooseState edits the controls in place and returns which panels open and where the focus goes.
// Each row therefore checks both the returned panels and the six date and time fields left in the
// controls.
TEST(TaskStateRadios, EachStateSetsItsPanelsAndProposesWhatIsMissing) {
    TDefaultOptions defaults;
    struct Case {
        const char* name;
        TTaskControls controls;
        int state;
        int mode;
        // Expected editability of the start, end and percentage panels, in that order.
        bool start, end, percent;
        const char* focus;
        // planned end, its time; real start, its time; real end, its time
        std::vector<std::string> expected;
    };
    // The real dates differ from the planned ones in both day and hour, so copying the plan over
    // them could not go unnoticed.
    TTaskControls finishedBefore = Task(At(2027, 1, 20), "09:00", At(2027, 1, 20), "11:00");
    finishedBefore.RealStart = At(2027, 1, 21);
    finishedBefore.RealStartTime = "14:00";
    finishedBefore.RealEnd = At(2027, 1, 22);
    finishedBefore.RealEndTime = "15:00";
    // A proposed end is the start plus 60 minutes, P in the case names. From 23:30 on the 20th, P
    // is 00:30 on the 21st, so the date and the time edit both change. If an end date is already
    // there it stays, and only its hour is filled: P's hour when P is not past that day, as with
    // 10:00 on the 22nd, otherwise 23:59. The real end then takes the same values as the planned
    // end.
    const std::vector<Case> cases = {
        {"pending", Task(At(2027, 1, 20), "09:30"), tsPending, emEdit, false, false, false, "",
         {"-", "-", "-", "-", "-", "-"}},
        {"suspended", Task(At(2027, 1, 20), "09:30"), tsSuspended, emEdit, false, false, false, "",
         {"-", "-", "-", "-", "-", "-"}},
        {"cancelled", Task(At(2027, 1, 20), "09:30"), tsCancelled, emAdd, false, false, false, "",
         {"-", "-", "-", "-", "-", "-"}},
        {"started takes the planned start", Task(At(2027, 1, 20), "09:30"), tsStarted, emEdit, true, false, true,
         "edFechaIni", {"-", "-", "2027-01-20 00:00:00", "09:30", "-", "-"}},
        {"started without a planned start takes today and now", Task(std::nullopt, "9h"), tsStarted, emAdd, true,
         false, true, "edFechaIni", {"-", "-", "2027-02-01 00:00:00", "10:00", "-", "-"}},
        {"finished without an end: start plus the duration", Task(At(2027, 1, 20), "09:30"), tsFinished, emEdit, true,
         true, false, "edFechaFin",
         {"2027-01-20 00:00:00", "10:30", "2027-01-20 00:00:00", "09:30", "2027-01-20 00:00:00", "10:30"}},
        {"finished late at night: the end moves to the next day", Task(At(2027, 1, 20), "23:30"), tsFinished, emEdit,
         true, true, false, "edFechaFin",
         {"2027-01-21 00:00:00", "00:30", "2027-01-20 00:00:00", "23:30", "2027-01-21 00:00:00", "00:30"}},
        {"finished, end date without time, P on a later day: 23:59", Task(At(2027, 1, 20), "23:30", At(2027, 1, 20)),
         tsFinished, emEdit, true, true, false, "edFechaFin",
         {"2027-01-20 00:00:00", "23:59", "2027-01-20 00:00:00", "23:30", "2027-01-20 00:00:00", "23:59"}},
        {"finished, end date without time, P on its day", Task(At(2027, 1, 20), "09:00", At(2027, 1, 22)), tsFinished,
         emEdit, true, true, false, "edFechaFin",
         {"2027-01-22 00:00:00", "10:00", "2027-01-20 00:00:00", "09:00", "2027-01-22 00:00:00", "10:00"}},
        {"finished keeps real dates already there", finishedBefore, tsFinished, emEdit, true, true, false,
         "edFechaFin",
         {"2027-01-20 00:00:00", "11:00", "2027-01-21 00:00:00", "14:00", "2027-01-22 00:00:00", "15:00"}},
        {"view mode proposes nothing", Task(At(2027, 1, 20), "09:30"), tsFinished, emView, false, false, false, "",
         {"-", "-", "-", "-", "-", "-"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The table is const and ChooseState writes to its argument, so each case works on a copy.
        TTaskControls c = test.controls;
        const TPanels panels = ChooseState(c, test.state, test.mode, Settings(), true);
        // The state is stored even in view mode, where no panel opens and no date is proposed.
        EXPECT_EQ(c.State, test.state);
        EXPECT_EQ(panels.StartEditable, test.start);
        EXPECT_EQ(panels.EndEditable, test.end);
        EXPECT_EQ(panels.PercentEditable, test.percent);
        EXPECT_EQ(panels.Focus, test.focus);
        EXPECT_EQ((std::vector<std::string>{Day(c.PlannedEnd), Hour(c.PlannedEndTime), Day(c.RealStart),
                                            Hour(c.RealStartTime), Day(c.RealEnd), Hour(c.RealEndTime)}),
                  test.expected);
    }
    // The focus moves only with the planning page shown.
    TTaskControls c = Task(At(2027, 1, 20), "09:30");
    // The same controls and state give "edFechaIni" in the table above, where the last argument is
    // true.
    EXPECT_EQ(ChooseState(c, tsStarted, emEdit, Settings(), false).Focus, "");
}

// Each row breaks a valid task in one respect, or in two to show which check wins, and names the
// control, page and message that must be reported.
TEST(TaskValidation, TheFirstFailingCheckGivesItsControlPageAndMessage) {
    TDefaultOptions defaults;
    struct Case {
        const char* name;
        TTaskControls controls;
        const char* control;  // "" accepted
        const char* page;
        const char* message;
    };
    // Takes the controls by value, so the shared starting task stays unchanged for the other rows.
    auto with = [](TTaskControls c, auto change) {
        change(c);
        return c;
    };
    const TTaskControls planned = Task(At(2027, 1, 20), "09:00", At(2027, 1, 20), "10:00");
    // The row with 08:59 against 09:00 has both dates on 20 January, so it fails only if the hours
    // are joined to the dates before they are compared.
    const std::vector<Case> cases = {
        {"accepted", planned, "", "", ""},
        {"no description", with(planned, [](TTaskControls& c) { c.HasDescription = false; }), "edDescripcion",
         DescriptionPage, EmptyFieldMessage},
        {"no annotation date", with(planned, [](TTaskControls& c) { c.AnnotationDate.reset(); }),
         "edFechaAnotacion", DescriptionPage, EmptyFieldMessage},
        {"planned end before start, same day by the hour",
         with(planned, [](TTaskControls& c) { c.PlannedEndTime = "08:59"; }), "edFechaEspFin", PlanningPage,
         "La date prévue de fin de la tâche ne peut être antérieure à celle de début"},
        {"the description check comes before the dates",
         with(planned, [](TTaskControls& c) { c.PlannedEndTime = "08:59", c.HasDescription = false; }),
         "edDescripcion", DescriptionPage, EmptyFieldMessage},
        {"started without real start", with(planned, [](TTaskControls& c) { c.State = tsStarted; }), "edFechaIni",
         PlanningPage, "Vous devez introduire la date de début de la tâche"},
        {"started at 100 %", with(planned, [](TTaskControls& c) {
             // The real start is filled in because a started task without one is rejected for that
             // reason, which would hide the percentage check.
             c.State = tsStarted, c.RealStart = At(2027, 1, 20), c.Percent = 100;
         }),
         "edPorcHecho", PlanningPage, "Si la tâche n'est pas achevée, le pourcentage doit être inférieur à 100"},
        {"started at 95 %", with(planned, [](TTaskControls& c) {
             c.State = tsStarted, c.RealStart = At(2027, 1, 20), c.Percent = 95;
         }),
         "", "", ""},
        {"finished without real end", with(planned, [](TTaskControls& c) { c.State = tsFinished; }), "edFechaFin",
         PlanningPage, "Vous devez introduire la date de fin de la tâche"},
        {"finished ending before it started", with(planned, [](TTaskControls& c) {
             // Both dates lie before the current day of 1 February, so the order of the hours is
             // the only thing wrong here.
             c.State = tsFinished, c.RealStart = At(2027, 1, 25), c.RealStartTime = "10:00",
             c.RealEnd = At(2027, 1, 25), c.RealEndTime = "09:00";
         }),
         "edFechaFin", PlanningPage, "La date de fin de la tâche ne peut pas être antérieure à la date de début"},
        {"finished today at a later hour", with(planned, [](TTaskControls& c) {
             // Now is 10:00 on this day, and 18:00 is still accepted: the future check goes by the
             // day and not by the hour. The missing real start is no obstacle for a finished task.
             c.State = tsFinished, c.RealEnd = At(2027, 2, 1), c.RealEndTime = "18:00";
         }),
         "", "", ""},
        {"finished tomorrow", with(planned, [](TTaskControls& c) {
             // Midnight is the first moment of the next day, which pins the exact limit of the
             // future check.
             c.State = tsFinished, c.RealEnd = At(2027, 2, 2), c.RealEndTime = "00:00";
         }),
         "edFechaFin", PlanningPage, "La date de fin de la tâche ne peut pas être une date future"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TTaskControls c = test.controls;
        const std::optional<TValidationFailure> failure = Validate(c, Settings());
        if (std::string(test.control).empty()) {
            // The streamed failure->Control is evaluated only when the expectation fails, that is,
            // when a failure exists to be read.
            EXPECT_FALSE(failure) << failure->Control;
            continue;
        }
        // ASSERT leaves the test here, since the lines below read through the optional and must
        // not run when it is empty.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Control, test.control);
        EXPECT_EQ(failure->Page, test.page);
        EXPECT_EQ(failure->Message, test.message);
    }
    // A missing planned start becomes now before the checks.
    TTaskControls c = Task(std::nullopt, "");
    // Validate also writes to the controls: the date goes in at midnight and the hour into the
    // time edit, the same split that ChooseState uses.
    EXPECT_FALSE(Validate(c, Settings()));
    EXPECT_EQ(Day(c.PlannedStart), "2027-02-01 00:00:00");
    EXPECT_EQ(Hour(c.PlannedStartTime), "10:00");
}

// Apply writes the joined values back into the date fields, so here Day shows the real hour
// instead of midnight. The state decides which real dates and which percentage survive.
TEST(TaskApply, TheTimeEditsJoinTheDatesAfterTheState) {
    TDefaultOptions defaults;
    struct Case {
        const char* name;
        TTaskControls controls;
        // planned start, planned end, real start, real end, percent
        std::vector<std::string> expected;
    };
    auto with = [](TTaskControls c, auto change) {
        change(c);
        return c;
    };
    const TTaskControls plain = Task(At(2027, 1, 20), "09:00", At(2027, 1, 21), "17:00");
    // Empty edits become 08:00 for a start and 18:00 for an end. An end that is missing or equal
    // to the start becomes the start plus 60 minutes, so 09:00 gives 10:00.
    const std::vector<Case> cases = {
        {"times joined", plain, {"2027-01-20 09:00:00", "2027-01-21 17:00:00", "-", "-", "-"}},
        {"empty edits take the working day", Task(At(2027, 1, 20), "", At(2027, 1, 21), ""),
         {"2027-01-20 08:00:00", "2027-01-21 18:00:00", "-", "-", "-"}},
        {"no end: the start plus the duration", Task(At(2027, 1, 20), "09:00"),
         {"2027-01-20 09:00:00", "2027-01-20 10:00:00", "-", "-", "-"}},
        {"equal planned dates: the end moves on", Task(At(2027, 1, 20), "09:00", At(2027, 1, 20), "09:00"),
         {"2027-01-20 09:00:00", "2027-01-20 10:00:00", "-", "-", "-"}},
        {"pending drops real dates and percentage", with(plain, [](TTaskControls& c) {
             // No state is set, so the task counts as pending and all three values must be gone
             // afterwards.
             c.RealStart = At(2027, 1, 20), c.RealEnd = At(2027, 1, 20), c.Percent = 40;
         }),
         {"2027-01-20 09:00:00", "2027-01-21 17:00:00", "-", "-", "-"}},
        {"started drops the real end and starts at 0 %", with(plain, [](TTaskControls& c) {
             // No percentage is given, and the result must be 0 rather than empty.
             c.State = tsStarted, c.RealStart = At(2027, 1, 20), c.RealStartTime = "09:15",
             c.RealEnd = At(2027, 1, 21);
         }),
         {"2027-01-20 09:00:00", "2027-01-21 17:00:00", "2027-01-20 09:15:00", "-", "0"}},
        {"finished gives 100 % and a missing start takes the end", with(plain, [](TTaskControls& c) {
             // The missing start first takes the end, 16:00 on the 22nd. The two are then equal,
             // so the end moves on by 60 minutes to 17:00. The 30 % is replaced by 100.
             c.State = tsFinished, c.RealEnd = At(2027, 1, 22), c.RealEndTime = "16:00", c.Percent = 30;
         }),
         {"2027-01-20 09:00:00", "2027-01-21 17:00:00", "2027-01-22 16:00:00", "2027-01-22 17:00:00", "100"}},
        {"equal real dates without a start time: the start moves back", with(plain, [](TTaskControls& c) {
             // Here the start has a date but no hour, so it falls on 08:00, the opening of the
             // working day, and equals the end. The typed end is kept and the start goes back 60
             // minutes to 07:00.
             c.State = tsFinished, c.RealStart = At(2027, 1, 22), c.RealEnd = At(2027, 1, 22),
             c.RealEndTime = "08:00";
         }),
         {"2027-01-20 09:00:00", "2027-01-21 17:00:00", "2027-01-22 07:00:00", "2027-01-22 08:00:00", "100"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TTaskControls c = test.controls;
        Apply(c, Settings());
        EXPECT_EQ((std::vector<std::string>{Day(c.PlannedStart), Day(c.PlannedEnd), Day(c.RealStart), Day(c.RealEnd),
                                            c.Percent ? std::to_string(*c.Percent) : "-"}),
                  test.expected);
    }
}

// In add mode the two flags choose between three captions: both set gives the recurrence
// exception, the first alone gives a copy, and neither gives a plain new task.
TEST(TaskEditorCaption, EachModeHasItsCaption) {
    EXPECT_EQ(Caption(emView, false, false), "Afficher tâches");
    EXPECT_EQ(Caption(emEdit, false, false), "Éditer tâche");
    EXPECT_EQ(Caption(emAdd, true, true), "Ajouter tâche (exception de récurrence)");
    EXPECT_EQ(Caption(emAdd, true, false), "Copier tâche");
    EXPECT_EQ(Caption(emAdd, false, false), "Ajouter tâche");
    EXPECT_EQ(Caption(emDelete, false, false), "Supprimer tâche");
}

}  // namespace
}  // namespace vesora::testing

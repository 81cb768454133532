// The history windows' filters, the entry editor's checks, the delayed sheet
// load and the history report's range and titles, without a display.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "foundation/date_formats.h"
#include "modules/notes/history_report_rules.h"
#include "modules/notes/history_rules.h"

namespace vesora::Historial {
namespace {

// The texts are compared character by character, parentheses included. Each part gets its own
// pair, so an "or" typed by the user cannot loosen the owner or group condition beside it.
TEST(HistoryFilters, PerRecordPartsAreWrappedAndJoinedInOrder) {
    struct TCase {
        const char* Name;
        TRecordHistoryFilter Filter;
        const char* Expected;
    };
    const std::string contact15 = OwnerFilter(2, 15);
    const TCase cases[] = {
        {"owner alone", {contact15, {}, ""}, "((pFuncion = 2) and (pRegistro = 15))"},
        {"owner and group", {contact15, 3, ""}, "((pFuncion = 2) and (pRegistro = 15)) and (pGrupo = 3)"},
        {"all three", {contact15, 3, "sDescripcion = 'Appel'"},
         "((pFuncion = 2) and (pRegistro = 15)) and (pGrupo = 3) and (sDescripcion = 'Appel')"},
        {"group removed keeps the user's", {contact15, {}, "sDescripcion = 'Appel'"},
         "((pFuncion = 2) and (pRegistro = 15)) and (sDescripcion = 'Appel')"},
    };
    // The trace puts the case's name in a failure message, which would otherwise show only the two
    // filter texts.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Filter.Text(), c.Expected);
    }
    // Module numbers with the high bit set (a record opened from a link) name the module itself.
    EXPECT_EQ(OwnerFilter(0x80 | 5, 7), "(pFuncion = 5) and (pRegistro = 7)");
}

TEST(HistoryFilters, WholeHistoryTellsParentsApartByModuleAndDropsAParentOfAnotherModule) {
    // A contact and a card with the same id, 15, so only the module can tell them apart.
    const std::set<std::pair<int, int>> parents = {{2, 15}, {5, 15}};
    const auto listed = [&](const TParentRef& p) { return parents.count({p.Module, p.RecordId}) != 0; };

    TWholeHistoryFilter filter;
    EXPECT_EQ(filter.Text(listed), "");
    EXPECT_FALSE(filter.AddTarget(listed)) << "no parent chosen, nothing to add to";

    filter.ChooseParent({5, 15});
    EXPECT_EQ(filter.Text(listed), "((pFuncion = 5) and (pRegistro = 15))") << "the card, not the contact 15";
    // There may be no target, so this is checked before the value is read on the next line.
    ASSERT_TRUE(filter.AddTarget(listed));
    EXPECT_EQ(*filter.AddTarget(listed), (TParentRef{5, 15}));

    filter.ChooseModule(5);
    filter.ChooseGroup(3);
    filter.SetUser("mNotas <> ''");
    // The parts come out as module, parent, group and user, although the parent was chosen before
    // the module. The parent repeats the module's condition, which does no harm.
    EXPECT_EQ(filter.Text(listed),
              "(pFuncion = 5) and ((pFuncion = 5) and (pRegistro = 15)) and (pGrupo = 3) and (mNotas <> '')");
    // The list of parents has its own column name for the module, and neither the group nor the
    // user's text narrows it.
    EXPECT_EQ(filter.ParentsListFilter(), "IdFuncion = 5");

    // Keeping the card as parent would join module 2 with module 5 and select nothing, so the
    // parent is dropped while group and user text stay.
    filter.ChooseModule(2);
    EXPECT_FALSE(filter.Parent()) << "the card cannot be a parent among contacts";
    EXPECT_EQ(filter.Text(listed), "(pFuncion = 2) and (pGrupo = 3) and (mNotas <> '')");

    filter.ChooseParent({2, 15});
    filter.ChooseModule(2);
    EXPECT_TRUE(filter.Parent()) << "choosing the parent's own module keeps it";

    filter.ClearModule();
    filter.ClearGroup();
    filter.SetUser("");
    EXPECT_EQ(filter.ParentsListFilter(), "");
    // This parent is not in the set above. Nor can an entry be added to it, which the second check
    // confirms.
    filter.ChooseParent({6, 99});
    EXPECT_EQ(filter.Text(listed), "") << "a parent no longer listed gives no part";
    EXPECT_FALSE(filter.AddTarget(listed));
}

// The copy flag matters when adding, where it turns "Ajouter" into "Copier". The other modes are
// tried with the flag off.
TEST(HistoryEntryEditor, CaptionsByMode) {
    EXPECT_EQ(EntryCaption(TEntryMode::View, false, "Martin"), "Afficher historique de \"Martin\"");
    EXPECT_EQ(EntryCaption(TEntryMode::Edit, false, "Martin"), "Éditer historique de \"Martin\"");
    EXPECT_EQ(EntryCaption(TEntryMode::Add, true, "Martin"), "Copier historique de \"Martin\"");
    EXPECT_EQ(EntryCaption(TEntryMode::Add, false, "Martin"), "Ajouter historique de \"Martin\"");
    EXPECT_EQ(EntryCaption(TEntryMode::Delete, false, "Martin"), "Supprimer historique de \"Martin\"");
}

// FirstFailedCheck returns the name of the control to correct, or an empty text when all is well.
// Each bad case has a single wrong value, so the name returned must be that of its own field.
TEST(HistoryEntryEditor, ChecksStopAtTheFirstMissingOrWrongValue) {
    const TDateTime day = EncodeDate(2026, 12, 15);
    struct TCase {
        const char* Name;
        TEntryInput Input;
        const char* Control;
    };
    // The underscores are the places an edit mask leaves unfilled. A time is required, so an
    // untouched mask fails just as 25:00 does; 23:59 is the last minute accepted.
    const TCase cases[] = {
        {"no group", {false, "Appel", day, "10:30"}, "luGrupo"},
        {"blank description", {true, "   ", day, "10:30"}, "edDescripcion"},
        {"no date", {true, "Appel", std::nullopt, "10:30"}, "edFecha"},
        {"hour 25", {true, "Appel", day, "25:00"}, "edHora"},
        {"minute 60", {true, "Appel", day, "10:60"}, "edHora"},
        {"half typed", {true, "Appel", day, "1_:30"}, "edHora"},
        {"empty mask", {true, "Appel", day, "__:__"}, "edHora"},
        {"all good", {true, "Appel", day, "23:59"}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FirstFailedCheck(c.Input), c.Control);
    }
}

// Deleting needs neither group nor description, so a row with blanks can still be removed. Viewing
// has nothing to accept, even when both are filled in.
TEST(HistoryEntryEditor, OkWaitsForGroupAndDescriptionAndTheStoredTimeIsTheTypedMinute) {
    EXPECT_FALSE(CanAccept(TEntryMode::View, true, "Appel"));
    EXPECT_TRUE(CanAccept(TEntryMode::Delete, false, ""));
    EXPECT_FALSE(CanAccept(TEntryMode::Add, true, ""));
    EXPECT_FALSE(CanAccept(TEntryMode::Edit, false, "Appel"));
    EXPECT_TRUE(CanAccept(TEntryMode::Edit, true, "Appel"));

    // The date part comes from the date, the time of day from the time edit,
    // whatever time the date carried before.
    const TDateTime stored = EntryDateTime(EncodeDate(2026, 12, 15) + EncodeTime(8, 0, 0, 0), *ParseEntryTime("14:37"));
    int h = 0, m = 0, s = 0, ms = 0, y = 0, mo = 0, d = 0;
    DecodeDate(stored, y, mo, d);
    DecodeTime(stored, h, m, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, m, s}), (std::vector<int>{2026, 12, 15, 14, 37, 0}));
    EXPECT_EQ(EntryTimeText(stored), "14:37");
}

// The timer of the window, recorded: a test fires it by hand.
struct TRecordingTimer {
    // Starting a timer that already runs leaves this true, so a restart cannot be seen here; the
    // tests follow the number of clears and loads instead.
    bool Running = false;
    std::vector<int> Loaded;
    int Cleared = 0;
    // The callbacks keep a pointer to this object, so it must stay alive and in place for as long
    // as the load may call them.
    void Attach(TDelayedSheetLoad& load) {
        load.StartTimer = [this] { Running = true; };
        load.StopTimer = [this] { Running = false; };
        load.ClearSheet = [this] { ++Cleared; };
        load.Load = [this](int id) { Loaded.push_back(id); };
    }
};

TEST(HistoryDelayedSheet, ScrollingOverTenEntriesLoadsOnlyTheLastSheet) {
    TDelayedSheetLoad load;
    TRecordingTimer timer;
    timer.Attach(load);
    // All the conditions for loading hold; only the entry's id changes while scrolling.
    TDelayedSheetLoad::TState state{.Shown = true, .Browsing = true, .SheetPageActive = true};
    for (int id = 1; id <= 10; ++id) {
        state.CurrentId = id;
        load.AfterScroll(state);  // each scroll restarts the period
    }
    EXPECT_TRUE(timer.Running);
    // The sheet is cleared at each scroll and not just at the load, so the previous entry's sheet
    // does not stay beside the new one during the wait.
    EXPECT_EQ(timer.Cleared, 10);
    // The id in the state, 10, is the one of the last scroll, so the sheet is loaded at once and
    // the timer stops.
    load.TimerFired(state);
    EXPECT_EQ(timer.Loaded, std::vector<int>{10});
    EXPECT_FALSE(timer.Running);
}

TEST(HistoryDelayedSheet, TheLoadWaitsAgainWhenTheCursorMovedAndNotAtAllOffThePage) {
    TDelayedSheetLoad load;
    TRecordingTimer timer;
    timer.Attach(load);
    TDelayedSheetLoad::TState state{.Shown = true, .Browsing = true, .SheetPageActive = true, .CurrentId = 4};
    load.AfterScroll(state);
    state.CurrentId = 5;  // moved without a scroll event reaching us (a locate)
    // The last scroll noted entry 4 and the state now says 5, so nothing is loaded and the wait
    // starts over for 5. At the second firing both agree and 5 is loaded.
    load.TimerFired(state);
    EXPECT_TRUE(timer.Loaded.empty());
    EXPECT_TRUE(timer.Running) << "waits one more period on the new entry";
    load.TimerFired(state);
    EXPECT_EQ(timer.Loaded, std::vector<int>{5});

    struct TCase {
        const char* Name;
        TDelayedSheetLoad::TState State;
    };
    // Each case switches off one condition and keeps id 5, the one last loaded, so the id gives no
    // reason to wait and only the missing condition can hold the load back.
    const TCase idle[] = {
        {"not shown yet", {.Shown = false, .Browsing = true, .SheetPageActive = true, .CurrentId = 5}},
        {"editing", {.Shown = true, .Browsing = false, .SheetPageActive = true, .CurrentId = 5}},
        {"another page", {.Shown = true, .Browsing = true, .SheetPageActive = false, .CurrentId = 5}},
        {"controls off", {.Shown = true, .Browsing = true, .SheetPageActive = true, .ControlsEnabled = false, .CurrentId = 5}},
    };
    for (const TCase& c : idle) {
        SCOPED_TRACE(c.Name);
        // The list still holds the 5 loaded above, so it is emptied before each case.
        timer.Loaded.clear();
        load.TimerFired(c.State);
        EXPECT_TRUE(timer.Loaded.empty());
        EXPECT_FALSE(timer.Running);
    }
    state.SheetPageActive = false;
    // The idle cases left the timer stopped. It is marked as running by hand, or the check below
    // would pass without StopTimer being called.
    timer.Running = true;
    load.AfterScroll(state);
    EXPECT_FALSE(timer.Running) << "a scroll off the sheet page stops the wait";

    load.Load = [](int) { throw std::runtime_error("unreadable sheet"); };
    state.SheetPageActive = true;
    // A scroll on the sheet page arms the wait again for entry 5, so the firing below really
    // reaches the failing Load. A timer's callback has no caller that could deal with the
    // exception, so it must not get out.
    load.AfterScroll(state);
    EXPECT_NO_THROW(load.TimerFired(state));
}

class HistoryReportRules : public ::testing::Test {
protected:
    // The result is not used: the call is made for its effect, before the tests compare dates
    // written like 01/03/2012.
    HistoryReportRules() { UtilSistema::DateFormats(); }
};

TEST_F(HistoryReportRules, TheRangeFilterIncludesTheWholeEndDayAndKeepsTheWindowsFilter) {
    struct TCase {
        const char* Name;
        const char* Old;
        TDateTime Start, End;
        const char* Expected;
    };
    // The end is cut to its day and moved to the next one: 18:00 on 31 March becomes "before 1
    // April", and 31 December 2012 becomes "before 1 January 2013". An existing filter is put in
    // parentheses so that the dates apply to the whole of it. For 31 December 9999 the upper bound
    // is left out.
    const TCase cases[] = {
        {"March, no filter", "", EncodeDate(2012, 3, 1), EncodeDate(2012, 3, 31) + 0.75,
         "(FECHA >= '2012-03-01' AND FECHA < '2012-04-01')"},
        {"over a year's end, the window's filter kept", "(pFuncion = 2) and (pRegistro = 15)", EncodeDate(2012, 12, 1),
         EncodeDate(2012, 12, 31), "((pFuncion = 2) and (pRegistro = 15)) AND (FECHA >= '2012-12-01' AND FECHA < '2013-01-01')"},
        {"the calendar's last day has no next day", "", EncodeDate(2012, 1, 1), EncodeDate(9999, 12, 31),
         "(FECHA >= '2012-01-01')"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RangeFilter(c.Old, c.Start, c.End), c.Expected);
    }
}

TEST_F(HistoryReportRules, DatesOutsideTheHistoryAreBroughtBackWithTheirWarning) {
    const TDateTime first = EncodeDate(2012, 3, 1), last = EncodeDate(2012, 3, 31);
    const TClampedDate early = ClampReportDate(EncodeDate(2011, 1, 1), first, last);
    EXPECT_EQ(early.Date, first);
    EXPECT_EQ(early.Message, "Impossible de sélectionner une date antérieure à 01/03/2012");
    // The last entry is at noon, yet the date brought back is midnight of that day, as the edit
    // shows days only.
    const TClampedDate late = ClampReportDate(EncodeDate(2013, 1, 1), first, last + 0.5);
    EXPECT_EQ(late.Date, last);
    EXPECT_EQ(late.Message, "Impossible de sélectionner une date postérieure à 31/03/2012");
    const TClampedDate inside = ClampReportDate(EncodeDate(2012, 3, 31), first, last + 0.5);
    EXPECT_EQ(inside.Date, last);
    EXPECT_TRUE(inside.Message.empty()) << "the last day counts whole, whatever the hour of its last entry";
    // An empty history: both bounds the zero date, every date comes back to it.
    EXPECT_EQ(ClampReportDate(EncodeDate(2012, 3, 5), 0, 0).Date, 0);
}

TEST_F(HistoryReportRules, TitlesNameTheRecordTheRangeAndTheSummary) {
    const TDateTime first = EncodeDate(2012, 1, 5), last = EncodeDate(2012, 6, 30) + 0.5;
    // The last entry has a time and the chosen end has none. Applied must compare days, or the
    // proposed dates would already count as a chosen range.
    const TReportRange unchanged{first, last, first, EncodeDate(2012, 6, 30)};
    const TReportRange march{first, last, EncodeDate(2012, 3, 1), EncodeDate(2012, 3, 31)};
    EXPECT_FALSE(unchanged.Applied());
    EXPECT_TRUE(march.Applied());

    TReportTitles t = HistoryReportTitles("Adresses", "Martin", unchanged, false);
    EXPECT_EQ(t.ReportTitle, "Historique de \"Adresses\"");
    EXPECT_EQ(t.Title, "Historique de \"Martin\"");
    // The range comes before the summary mark, and both go into Title; ReportTitle names the
    // module alone.
    t = HistoryReportTitles("Adresses", "Martin", march, true);
    EXPECT_EQ(t.Title, "Historique de \"Martin\" (du 01/03/2012 au 31/03/2012) (résumé)");
    // With both names empty, the two titles speak of the whole history, and only Title carries the
    // summary mark.
    t = HistoryReportTitles("", "", unchanged, true);
    EXPECT_EQ(t.ReportTitle, "Historique complet");
    EXPECT_EQ(t.Title, "Historique complet (résumé)");
}

}  // namespace
}  // namespace vesora::Historial

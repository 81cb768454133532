// The tasks window's rules without a window: colours of the grid and the
// record view, the pages a task fills, the stored task filter and the
// information panel's page and height.
#include <gtest/gtest.h>

#include <map>

#include "modules/calendar/common/info_panel.h"
#include "modules/calendar/tasks/tasks_window_rules.h"
#include "platform/os/date_time.h"

namespace vesora::testing {
namespace {

using namespace TasksWindow;

// Checks the tasks window's rules as plain functions and values, with no window or table opened.
// The colour rules return an optional, where an empty one means the field keeps its usual look.
// FilledPages reads the task through a callback, so a map can take the place of a dataset.
// TInfoPanelState hands back a new state from Choose, and a caller keeps the change only by
// assigning it. Colour values hold red in the lowest byte, so 0x0000FF is red and 0xFF0000 is
// blue.
constexpr std::uint32_t kNavy = 0x800000, kRed = 0x0000FF, kMaroon = 0x000080, kPurple = 0x800080,
                        kGreen = 0x008000, kBlue = 0xFF0000, kDeadline = 0x123456;

// Each coloured field looks at one input: sPrioridad at the priority, sEstado at the state, Dias
// at the days, and Descripcion takes the deadline colour passed in. Days above 0 are red; 0 and
// below are navy.
TEST(TasksWindowColours, EachFieldTakesItsColourAndTheOthersKeepTheGrids) {
    struct Case {
        const char* field;
        int priority, estado, days;
        // Colour 0 is a real answer, black for state 4, and is not the same as nullopt.
        std::optional<std::uint32_t> colour;
    } const cases[] = {
        {"sPrioridad", 0, 0, 0, kRed},        {"sPrioridad", 1, 0, 0, kNavy},      {"sPrioridad", 2, 0, 0, kGreen},
        {"sEstado", 1, 0, 0, kPurple},        {"sEstado", 1, 1, 0, kGreen},        {"sEstado", 1, 2, 0, kBlue},
        {"sEstado", 1, 3, 0, kMaroon},        {"sEstado", 1, 4, 0, 0u},            {"Dias", 1, 0, 0, kNavy},
        {"Dias", 1, 0, -3, kNavy},            {"Dias", 1, 0, 1, kRed},             {"Descripcion", 1, 0, 0, kDeadline},
        {"sFechaEspIni", 0, 1, 5, std::nullopt}, {"sTipo", 0, 1, 5, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellColour(c.field, c.priority, c.estado, c.days, kDeadline), c.colour)
            << c.field << " priority " << c.priority << " state " << c.estado << " days " << c.days;
}

// Unlike the grid, where 0 days is navy, the record view gives no style for 0 days, nor when there
// is no day count.
TEST(TasksWindowColours, TheRecordViewMarksLateDaysInBoldRedAndEarlyOnesNavy) {
    struct Case {
        const char* field;
        std::optional<int> days;
        std::optional<std::uint32_t> colour;
        bool bold;
    } const cases[] = {
        {"Dias", 2, kRed, true},       {"Dias", -2, kNavy, false},       {"Dias", 0, std::nullopt, false},
        {"Dias", std::nullopt, std::nullopt, false}, {"Descripcion", 0, kDeadline, true},
        {"sEstado", 0, kBlue, false},  {"sPrioridad", 0, kRed, false},   {"Notas", 4, std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Priority 0 and state 2 are fixed for every case, which is why sPrioridad expects red and
        // sEstado blue.
        const auto style = RecordViewStyle(c.field, 0, 2, c.days, kDeadline);
        ASSERT_EQ(style.has_value(), c.colour.has_value()) << c.field;
        // With no style there is nothing to compare, so the bold value in such a case is not read.
        if (!style) continue;
        EXPECT_EQ(style->Colour, *c.colour) << c.field;
        EXPECT_EQ(style->Bold, c.bold) << c.field;
    }
}

TEST(TasksWindowPages, ATaskMarksThePagesItsFieldsFill) {
    // Notes and a picture; no history (a count of 0), no document, nothing
    // in charge.
    const std::map<std::string, TMarkField> fields = {
        {"Notas", {.Null = false}},   {"NumHistoriales", {.Null = false, .Numeric = true, .Number = 0}},
        {"mResponsables", {}},        {"mDocRtf", {}},
        {"BlobOle", {}},              {"Imagen", {.Null = false}},
    };
    // An unknown field name gives nullopt, which is distinct from a known field whose value is
    // null.
    const TMarkFieldReader read = [&](const std::string& name) -> std::optional<TMarkField> {
        auto found = fields.find(name);
        if (found == fields.end()) return std::nullopt;
        return found->second;
    };
    // The true argument alone marks ipHojaCalc, as no field in the map stands for the sheet.
    const std::vector<bool> filled = FilledPages(read, true);
    ASSERT_EQ(filled.size(), std::size_t(PageCount));
    std::vector<int> marked;
    for (int page = 0; page < PageCount; ++page)
        if (filled[page]) marked.push_back(page);
    // NumHistoriales is not null, yet its number is 0, so the history page stays unmarked.
    EXPECT_EQ(marked, (std::vector<int>{ipNotas, ipHojaCalc, ipImagen}));
    EXPECT_FALSE(FilledPages(read, false)[ipHojaCalc]) << "the sheet page follows the stored sheet";
}

TEST(TasksWindowSettings, TheStoredFilterKeepsItsIndexAndNoneIs255) {
    EXPECT_EQ(StoredFilterIndex(std::nullopt), 255);
    EXPECT_EQ(StoredFilterIndex(0), 0);
    EXPECT_EQ(StoredFilterIndex(19), 19);
    // Indexes 0 to 19 are kept; 20 is the first one past the end and is stored as 255, the mark
    // for no filter.
    EXPECT_EQ(StoredFilterIndex(20), 255);
    EXPECT_EQ(FilterFromStored(0), 0);
    EXPECT_EQ(FilterFromStored(19), 19);
    EXPECT_EQ(FilterFromStored(20), std::nullopt) << "a value no filter has reads as none";
    EXPECT_EQ(FilterFromStored(255), std::nullopt);
}

TEST(TasksWindowSettings, MoveToTheDiaryIsOfferedOnFinishedAndCancelledTasks) {
    for (int state = 0; state <= 4; ++state)
        EXPECT_EQ(CanMoveToDiary(true, state), state == 2 || state == 4) << state;
    // A false first argument refuses even state 2, which is accepted above.
    EXPECT_FALSE(CanMoveToDiary(false, 2));
}

TEST(TasksWindowSettings, TheTitleNamesTheModuleAndTodayInFrench) {
    EXPECT_EQ(TitleText(false, EncodeDate(2027, 2, 2)), " Gestion de tâches    Mardi, 2 février 2027");
}

TEST(InformationPanel, NoneCollapsesAndTheNextPageGetsTheHeightBack) {
    // With 12 pages the numbers run from 0 to 11, and the last one, 11, is the page that collapses
    // the panel.
    TInfoPanelState panel{.PageCount = 12, .Page = 2, .Height = 180};
    panel = panel.Choose(11);
    EXPECT_EQ(panel.Height, 0);
    EXPECT_EQ(panel.StoredHeight(), 180);
    // The height is already 0 here; remembering it again would lose the 180 that page 4 gets back
    // below.
    panel = panel.Choose(11);  // none again keeps what it remembered
    EXPECT_EQ(panel.StoredHeight(), 180);
    // The page after 11 wraps round to 0.
    EXPECT_EQ(panel.NextPage(), 0);
    panel = panel.Choose(4);
    EXPECT_EQ(panel.Height, 180);
    EXPECT_EQ(panel.Choose(12).Page, 4) << "a page outside the panel changes nothing";
    EXPECT_EQ(panel.Choose(-1).Page, 4);
}

}  // namespace
}  // namespace vesora::testing

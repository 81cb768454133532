// The module queries over the engine: every builder's SQL lines, a closed
// query left closed, an open one kept on its record; the calendar's table of
// tasks and alarms in its three kinds, built as often as asked; a planner's
// move or resize written back to the right alarm or task, or refused whole.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/core/data_table.h"
#include "engine/core/engine_error.h"
#include "foundation/cursor_stack.h"
#include "platform/db/field.h"
#include "tests/data/engine_module_fixture.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::testing {
namespace {

using TLines = std::vector<std::string>;

// The fixture under the tests below: it adds to the engine-backed module a way to read a query's
// text. A test calls a Rebuild method on one of the module's datasets and then compares the text,
// the open state and the kept order and condition, so nothing has to look inside the builders.
class TModuleQueriesTest : public TEngineModuleTest {
protected:
    // Casts across from the dataset to its query interface. As a reference cast it throws
    // std::bad_cast for a dataset that is no module query, so a wrong name ends the test instead
    // of giving empty lines.
    TLines Lines(const std::string& name) { return dynamic_cast<TModuleQuery&>(Data(name)).SqlLines(); }
};

// --- Builders
// ------------------------------------------------------------------------------------------------

TEST_F(TModuleQueriesTest, EachBuilderWritesItsLinesAndLeavesAClosedQueryClosed) {
    using TBuild = std::function<void(TFormModuloDatos&, TDataSet&)>;
    // One builder call: the dataset it works on, the call itself and the exact lines it must
    // leave, in their order. Expected must not be empty, because the loop reads its last line.
    struct TCase {
        const char* Query;
        TBuild Build;
        TLines Expected;
    };
    const char* contacts = "select * from BdDirecc";
    const char* tasks = "select * from BdTareas";
    const char* cards = "select * from BdFichas";
    // Makes a builder call with its order and condition fixed. The inner lambda copies both, since
    // they are gone once the outer one returns. The last argument, false, asks that neither
    // becomes the module's current one.
    auto contactsIn = [](int order, std::string where = "") {
        return [=](TFormModuloDatos& m, TDataSet& q) { m.RebuildContactsQuery(q, order, where, false); };
    };
    auto tasksIn = [](int order, std::string where = "") {
        return [=](TFormModuloDatos& m, TDataSet& q) { m.RebuildTasksQuery(q, order, where, false); };
    };
    auto cardsIn = [](int order, std::string where = "") {
        return [=](TFormModuloDatos& m, TDataSet& q) { m.RebuildCardsQuery(q, order, where, false); };
    };
    // An empty condition must leave out the where line and an order outside the known range the
    // order by line, without an error: contacts in order -1 with "PGRUPO = 2" give two lines, and
    // in order 7 just the select.
    const std::vector<TCase> cases = {
        {"QryDireccion", contactsIn(0), {contacts, "order by pGrupo, Nombre NOCASE"}},
        {"QryDireccion", contactsIn(1), {contacts, "order by Nombre NOCASE"}},
        {"QryDireccion", contactsIn(2), {contacts, "order by Empresa, Nombre NOCASE"}},
        {"QryDireccion", contactsIn(3), {contacts, "order by sNombrePropio, sApellido1, sApellido2 NOCASE"}},
        {"QryDireccion", contactsIn(4), {contacts, "order by sApellido1, sNombrePropio NOCASE"}},
        {"QryDireccion", contactsIn(5), {contacts, "order by sApellido2, sNombrePropio NOCASE"}},
        {"QryDireccion",
         contactsIn(6, "PGRUPO = 2"),
         {contacts, "where PGRUPO = 2", "order by sCodigo NOCASE"}},
        {"QryDireccion", contactsIn(7), {contacts}},
        {"QryDireccion", contactsIn(-1, "PGRUPO = 2"), {contacts, "where PGRUPO = 2"}},
        {"QryTareas", tasksIn(0), {tasks, "order by IdRegistro"}},
        {"QryTareas",
         tasksIn(1, "Estado = 0"),
         {tasks, "where Estado = 0", "order by FechaIniActual, Descripcion NOCASE"}},
        {"QryTareas", tasksIn(2), {tasks, "order by Descripcion NOCASE"}},
        {"QryTareas", tasksIn(3), {tasks}},
        {"QryAvisos",
         [](TFormModuloDatos& m, TDataSet& q) { m.RebuildAlarmsQuery(q, "fActivo", false); },
         {"select * from BdAvisos", "where fActivo", "order by Fecha, Hora, Prioridad, Descripcion NOCASE"}},
        {"QryDiario",
         [](TFormModuloDatos& m, TDataSet& q) { m.RebuildDiaryQuery(q, "", false); },
         {"select * from BdDiario", "order by Fecha, Descripcion NOCASE"}},
        {"QryDiario",
         [](TFormModuloDatos& m, TDataSet& q) { m.RebuildDiaryQuery(q, "Fecha > '2026-01-01'", false); },
         {"select * from BdDiario", "where Fecha > '2026-01-01'", "order by Fecha, Descripcion NOCASE"}},
        {"QryFichas", cardsIn(0), {cards, "order by PGrupo, Descripcion NOCASE"}},
        {"QryFichas", cardsIn(1), {cards, "order by Descripcion NOCASE"}},
        {"QryFichas",
         cardsIn(2, "PGrupo = 1"),
         {cards, "where PGrupo = 1", "order by Fecha, PGrupo, Descripcion NOCASE"}},
        {"QryFichas", cardsIn(9), {cards}},
    };
    // Taken before the first build and compared after each one: a builder that pushes a wait
    // cursor without popping it would leave the stack deeper from then on.
    const int depth = UtilSistema::ScreenCursor().Depth();
    for (const TCase& c : cases) {
        const TLines& lines = c.Expected;
        SCOPED_TRACE(std::string(c.Query) + " " + lines.back());
        TDataSet& query = Data(c.Query);
        c.Build(*Module, query);
        EXPECT_EQ(Lines(c.Query), lines);
        EXPECT_FALSE(query.Active());
        EXPECT_FALSE(query.ControlsDisabled());
        EXPECT_EQ(UtilSistema::ScreenCursor().Depth(), depth);
        // Each text opens; the ordered ones as live views of their tables.
        ASSERT_NO_THROW(query.Open());
        // Searching backwards from position 0 tests whether the line starts with "order by". A
        // text that ends in its where line, such as contacts in order -1, is opened too but not
        // asked for a live result.
        if (lines.size() > 1 && lines.back().rfind("order by", 0) == 0) {
            EXPECT_TRUE(dynamic_cast<TModuleQuery&>(query).IsResultLive());
        }
        // Several cases share one query, and each must start on a closed one for the check that
        // the builder left it closed to mean anything.
        query.Close();
    }
    // None of them was kept.
    EXPECT_EQ(Module->CurrentContactOrder, 0);
    // Tasks start in order 1, not 0 as contacts do; the cases above ran through orders 0 to 3
    // without moving it.
    EXPECT_EQ(Module->CurrentTaskOrder, 1);
    EXPECT_TRUE(Module->CurrentContactFilter.empty());
    EXPECT_TRUE(Module->CurrentAlarmFilter.empty());
}

// With the last argument true, a build stores its order and condition in the module, and the
// caption is then worked out from the stored order, so the caption is asked for after the build.
TEST_F(TModuleQueriesTest, KeptOrdersAndConditionsBecomeCurrentAndNameTheOrder) {
    struct TCase {
        int Order;
        const char* Caption;
    };
    // Order 7 sorts by nothing, yet it is kept as given and its caption is empty. Caption kind 2
    // follows the contacts' order; kind 5 must stay empty whatever that order is.
    const TCase cases[] = {{0, "trié par Groupe"},
                           {3, "trié par Prénom"},
                           {4, "trié par Second prénom"},
                           {6, "trié par Code"},
                           {7, ""}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Order);
        Module->RebuildContactsQuery(Data("QryDireccion"), c.Order, "PGRUPO = 1", true);
        EXPECT_EQ(Module->CurrentContactOrder, c.Order);
        EXPECT_EQ(Module->CurrentContactFilter, "PGRUPO = 1");
        EXPECT_EQ(Module->GetOrderCaption(2), c.Caption);
        EXPECT_EQ(Module->GetOrderCaption(5), "");
    }
    // Cards keep an order and a condition. The diary and alarm builders take no order, so the
    // condition is all they have to keep.
    Module->RebuildCardsQuery(Data("QryFichas"), 2, "PGrupo = 3", true);
    Module->RebuildDiaryQuery(Data("QryDiario"), "Fecha > '2026-01-01'", true);
    Module->RebuildAlarmsQuery(Data("QryAvisos"), "fActivo", true);
    EXPECT_EQ(Module->CurrentCardOrder, 2);
    EXPECT_EQ(Module->CurrentCardFilter, "PGrupo = 3");
    EXPECT_EQ(Module->CurrentDiaryFilter, "Fecha > '2026-01-01'");
    EXPECT_EQ(Module->CurrentAlarmFilter, "fActivo");
}

// Rebuilding an open query has to bring it back open on the same record, or, when the new text
// cannot be opened, put back the former text, order, condition and record.
TEST_F(TModuleQueriesTest, AnOpenQueryKeepsItsRecordOrComesBackWhenTheConditionFails) {
    // Chosen so that the kept record is never the first one. By name Martin comes third, after
    // Dubois and Durand; by sApellido1 within group 1 he comes second, Zola after Morel. A rebuild
    // that merely reopened the query would stand on Durand.
    Insert("BdDirecc", {{{"NOMBRE", "Martin"}, {"sApellido1", "Zola"}, {"PGRUPO", 1}},
                        {{"NOMBRE", "Dubois"}, {"sApellido1", "Abel"}, {"PGRUPO", 2}},
                        {{"NOMBRE", "Durand"}, {"sApellido1", "Morel"}, {"PGRUPO", 1}}});
    TDataSet& contacts = Data("QryDireccion");
    Module->RebuildContactsQuery(contacts, 1, "", true);
    contacts.Open();
    ASSERT_TRUE(contacts.Locate("NOMBRE", Variant(std::string("Martin")), {}));
    // The record is followed by its id, because its position changes with the order and the
    // condition.
    const int martin = contacts.FieldByName("IdRegistro")->AsInteger();
    Module->RebuildContactsQuery(contacts, 4, "PGRUPO = 1", true);
    EXPECT_TRUE(contacts.Active());
    EXPECT_EQ(contacts.FieldByName("IdRegistro")->AsInteger(), martin);
    // Martin and Durand are in group 1; Dubois, in group 2, has dropped out.
    EXPECT_EQ(contacts.RecordCount(), 2);

    const int depth = UtilSistema::ScreenCursor().Depth();
    // The doubled equals sign is refused by the engine. The error must reach the caller, but only
    // after the cursor and the controls are released and order 4 with "PGRUPO = 1" is back, so the
    // requested order 2 leaves no trace.
    EXPECT_THROW(Module->RebuildContactsQuery(contacts, 2, "PGRUPO = = 1", true), EVdbEngineError);
    EXPECT_EQ(UtilSistema::ScreenCursor().Depth(), depth);
    EXPECT_FALSE(contacts.ControlsDisabled());
    EXPECT_EQ(Module->CurrentContactOrder, 4);
    EXPECT_EQ(Module->CurrentContactFilter, "PGRUPO = 1");
    EXPECT_EQ(Lines("QryDireccion"), (TLines{"select * from BdDirecc", "where PGRUPO = 1",
                                             "order by sApellido1, sNombrePropio NOCASE"}));
    EXPECT_TRUE(contacts.Active());
    EXPECT_EQ(contacts.FieldByName("IdRegistro")->AsInteger(), martin);
    // The next rebuild with the kept order and condition works.
    Module->RebuildContactsQuery(contacts, Module->CurrentContactOrder, Module->CurrentContactFilter, true);
    EXPECT_EQ(contacts.FieldByName("NOMBRE")->AsString(), "Martin");
}

// --- The calendar
// --------------------------------------------------------------------------------------------

class TCalendarTest : public TModuleQueriesTest {
protected:
    // Runs before SetUp, as gtest builds the fixture first. The tests count on ids given in the
    // order of insertion: each table has a record 1 and a record 2, so a change sent to the wrong
    // table would find a record there to damage.
    TCalendarTest() {
        // Tasks 1 and 2 (the second without a state), alarms 1 and 2.
        Insert(
            "BdTareas",
            {{{"Descripcion", "Rapport"},
              {"Estado", 1},
              {"PorcHecho", 40},
              {"FechaIniActual", At(10, 9)},
              {"FechaFinActual", At(10, 11)}},
             {{"Descripcion", "Sans état"}, {"FechaIniActual", At(11, 9)}, {"FechaFinActual", At(11, 10)}}});
        // An alarm's start is stored twice, as Fecha plus Hora and as FechaIniActual. The rows
        // agree from the outset: day 12 with 8:00 is At(12, 8).
        Insert("BdAvisos", {{{"Descripcion", "Dentiste"},
                             {"FActivo", true},
                             {"Tipo", 0},
                             {"Fecha", Day(12)},
                             {"Hora", Variant(EncodeTime(8, 0, 0, 0))},
                             {"FechaIniActual", At(12, 8)},
                             {"FechaFinActual", At(12, 9)}},
                            {{"Descripcion", "Réunion"},
                             {"FActivo", true},
                             {"Tipo", 0},
                             {"Fecha", Day(13)},
                             {"Hora", Variant(EncodeTime(14, 0, 0, 0))},
                             {"FechaIniActual", At(13, 14)},
                             {"FechaFinActual", At(13, 16)}}});
    }

    // A day of June 2040 (in the future, so that no alarm is past) and an hour of it.
    static Variant Day(int day) { return Variant(EncodeDate(2040, 6, day)); }
    // A date counts whole days and a time is a fraction of one, so the two add up: At(12, 6) is
    // June 12 plus 0.25.
    static Variant At(int day, int hour) {
        return Variant(EncodeDate(2040, 6, day) + EncodeTime(hour, 0, 0, 0));
    }

    // The rows of the calendar as (id, description, state is null).
    std::vector<std::tuple<int, std::string, bool>> Rows() {
        // Needs the calendar open and leaves it past its last row, so a caller that cares about
        // the current row has to find it again.
        TDataSet& calendar = Data("QryCalendario");
        std::vector<std::tuple<int, std::string, bool>> rows;
        for (calendar.First(); !calendar.Eof(); calendar.Next())
            rows.emplace_back(calendar.FieldByName("IdRegistro")->AsInteger(),
                              calendar.FieldByName("Descripcion")->AsString(),
                              calendar.FieldByName("Estado")->IsNull());
        return rows;
    }
};

// For each kind the calendar is built closed, built again while open, then closed and opened
// without a build; the rows must neither change nor pile up.
TEST_F(TCalendarTest, OpensInEachKindAsOftenAsAsked) {
    using TRows = std::vector<std::tuple<int, std::string, bool>>;
    struct TCase {
        int Kind;
        TRows Expected;
    };
    // Kind 0 lists tasks and then alarms, with the alarms' ids negated so that task 2 and alarm 2
    // remain distinct. Kind 1 has alarms alone under their own ids, kind 2 tasks alone, and 7
    // behaves as 0. Estado cannot tell the two apart, since task 2 has none either.
    const TCase cases[] = {
        {0, {{1, "Rapport", false}, {2, "Sans état", true}, {-1, "Dentiste", true}, {-2, "Réunion", true}}},
        {1, {{1, "Dentiste", true}, {2, "Réunion", true}}},
        {2, {{1, "Rapport", false}, {2, "Sans état", true}}},
        {7, {{1, "Rapport", false}, {2, "Sans état", true}, {-1, "Dentiste", true}, {-2, "Réunion", true}}},
    };
    TDataSet& calendar = Data("QryCalendario");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        Module->RebuildCalendarQuery(calendar, c.Kind);
        ASSERT_NO_THROW(calendar.Open());
        EXPECT_EQ(Rows(), c.Expected);
        // Built again while open: the memory table is made anew, the row kept.
        calendar.Last();
        const int last = calendar.FieldByName("IdRegistro")->AsInteger();
        ASSERT_NO_THROW(Module->RebuildCalendarQuery(calendar, c.Kind));
        EXPECT_EQ(Rows(), c.Expected);
        // Rows() has run to the end, so the last row is found again by its id before closing.
        calendar.Locate("IdRegistro", Variant(last), {});
        calendar.Close();
        ASSERT_NO_THROW(calendar.Open());
        // Opening anew must not add the rows a second time: kind 0 still has four, not eight.
        EXPECT_EQ(Rows().size(), c.Expected.size());
        calendar.Close();
    }
    // The message is evaluated only when the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().message;
}

// Edits a calendar row as the planner does and follows the change to the stored record, checking
// as well that the record with the same id in the other table is left alone.
TEST_F(TCalendarTest, AMoveOrResizeReachesItsAlarmOrTask) {
    struct TExpected {
        const char* Table;  // the alarm or task that changes, none when nothing does
        int Id;
        Variant Start, End;
    };
    // The cases build on each other. The first resize makes alarm 2 last from 14:00 to 18:00; the
    // next, ending at 12:00 before its start, changes nothing. The move then gives a row of 10:00
    // to 11:00, but the alarm keeps its stored four hours and ends at 14:00. The moved task takes
    // both times from its row, 9:00 to 12:00.
    struct TCase {
        const char* Name;
        int Kind;
        int Row;  // the calendar row's id
        std::uint8_t EditKind;
        Variant Start, End;  // the row's new times
        TExpected Expected;
    };
    // One after the other, on the same alarms and tasks.
    const TCase cases[] = {
        {"an alarm resized", 1, 2, 2, At(13, 14), At(13, 18), {"BdAvisos", 2, At(13, 14), At(13, 18)}},
        {"an alarm resized to nothing",
         1,
         2,
         2,
         At(13, 14),
         At(13, 12),
         {"BdAvisos", 2, At(13, 14), At(13, 18)}},
        {"an alarm moved (kind 0, its id negated)",
         0,
         -2,
         1,
         At(20, 10),
         At(20, 11),
         {"BdAvisos", 2, At(20, 10), At(20, 14)}},
        {"the task without a state", 0, 2, 1, At(21, 9), At(21, 12), {"BdTareas", 2, At(21, 9), At(21, 12)}},
        {"a task of the tasks-only kind",
         2,
         1,
         2,
         At(10, 9),
         At(10, 15),
         {"BdTareas", 1, At(10, 9), At(10, 15)}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDataSet& calendar = Data("QryCalendario");
        for (const char* name : {"QryAvisosCal", "QryTareasCal"})
            Data(name).Open();
        Module->RebuildCalendarQuery(calendar, c.Kind);
        calendar.Open();
        ASSERT_TRUE(calendar.Locate("IdRegistro", Variant(c.Row), {}));
        // Has to be set before Post, whose handler reads it to tell a move (1) from a resize (2)
        // and sets it back to 0; so each edit sets it anew.
        Module->PlannerEditKind = c.EditKind;
        // The record of the other kind with the same id, before.
        const bool alarm = std::string(c.Expected.Table) == "BdAvisos";
        const char* otherTable = alarm ? "BdTareas" : "BdAvisos";
        // A task's change is written to FechaEspIni and FechaEspFin, an alarm's to FechaIniActual
        // and FechaFinActual, so the field to watch depends on the table.
        const char* otherStart = alarm ? "FechaEspIni" : "FechaIniActual";
        // Uses EXPECT_TRUE because the ASSERT macros return without a value and this lambda gives
        // one back. The value is read before the table closes.
        auto start = [&](const char* name, const char* field) {
            auto table = Table(name);
            table->Open();
            EXPECT_TRUE(table->Locate("IdRegistro", Variant(c.Expected.Id), {}));
            const Variant value = table->FieldByName(field)->AsVariant();
            table->Close();
            return value;
        };
        const Variant otherBefore = start(otherTable, otherStart);
        calendar.Edit();
        calendar.FieldByName("FechaIniActual")->SetValue(c.Start);
        calendar.FieldByName("FechaFinActual")->SetValue(c.End);
        // Drops what building and opening the calendar recorded, so that the entries looked for
        // below come from Post.
        Log.clear();
        calendar.Post();
        EXPECT_EQ(Module->PlannerEditKind, 0);
        EXPECT_TRUE(Host.ErrorLog.empty()) << Host.ErrorLog.front();
        // Holds for the refused resize too: it counts as handled, with no error logged.
        EXPECT_NE(std::find(Log.begin(), Log.end(), "keep planner items"), Log.end());

        auto table = Table(c.Expected.Table);
        table->Open();
        ASSERT_TRUE(table->Locate("IdRegistro", Variant(c.Expected.Id), {}));
        const char* startField = alarm ? "FechaIniActual" : "FechaEspIni";
        const char* endField = alarm ? "FechaFinActual" : "FechaEspFin";
        EXPECT_DOUBLE_EQ(table->FieldByName(startField)->AsDateTime(), c.Expected.Start.AsDateTime());
        EXPECT_DOUBLE_EQ(table->FieldByName(endField)->AsDateTime(), c.Expected.End.AsDateTime());
        if (alarm) {
            const TDateTime moved = table->FieldByName("FechaIniActual")->AsDateTime();
            // A moved alarm must carry its separate day and hour along: At(20, 10) gives June 20
            // in Fecha and 10/24 in Hora. The tolerance of 1e-6 day, under a tenth of a second,
            // allows for the digits lost in subtracting the whole days.
            EXPECT_DOUBLE_EQ(table->FieldByName("Fecha")->AsDateTime(), std::floor(moved));
            EXPECT_NEAR(table->FieldByName("Hora")->AsDateTime(), moved - std::floor(moved), 1e-6);
        }
        table->Close();
        const Variant otherAfter = start(otherTable, otherStart);
        EXPECT_EQ(otherAfter.IsNull(), otherBefore.IsNull());
        // Task rows are inserted without FechaEspIni, so the value compared may be null on both
        // sides; only a real date is compared as a number.
        if (!otherBefore.IsNull()) {
            EXPECT_DOUBLE_EQ(otherAfter.AsDateTime(), otherBefore.AsDateTime());
        }
        calendar.Close();
    }
}

// A single alarm moved before now is switched off by its own rule: the main
// window hears it, the calendar's alarms are read again and the moved row
// stays current.
TEST_F(TCalendarTest, ASingleAlarmMovedIntoThePastIsSwitchedOffAndTold) {
    // Fixes the module's present at June 15, noon, so that the new start, June 14 at 10:00, is
    // already past.
    Host.Clock = At(15, 12).AsDateTime();
    TDataSet& calendar = Data("QryCalendario");
    for (const char* name : {"QryAvisosCal", "QryTareasCal"})
        Data(name).Open();
    Module->RebuildCalendarQuery(calendar, 0);
    calendar.Open();
    ASSERT_TRUE(calendar.Locate("IdRegistro", Variant(-2), {}));
    Module->PlannerEditKind = 1;
    calendar.Edit();
    calendar.FieldByName("FechaIniActual")->SetValue(At(14, 10));
    calendar.FieldByName("FechaFinActual")->SetValue(At(14, 11));
    Log.clear();
    calendar.Post();
    EXPECT_TRUE(Host.ErrorLog.empty()) << Host.ErrorLog.front();
    // Looks for each message on its own; their order is not checked.
    for (const char* heard : {"alarm deactivated 1", "refresh calendar", "keep planner items"})
        EXPECT_NE(std::find(Log.begin(), Log.end(), heard), Log.end()) << heard;
    // The calendar's alarms were read again during Post, so staying on this row takes a deliberate
    // return to it.
    EXPECT_EQ(calendar.FieldByName("IdRegistro")->AsInteger(), -2);
    auto alarms = Table("BdAvisos");
    alarms->Open();
    ASSERT_TRUE(alarms->Locate("IdRegistro", Variant(2), {}));
    EXPECT_FALSE(alarms->FieldByName("FActivo")->AsBoolean());
    // Switching the alarm off does not undo the move: the new start is stored all the same.
    EXPECT_DOUBLE_EQ(alarms->FieldByName("FechaIniActual")->AsDateTime(), At(14, 10).AsDateTime());
    alarms->Close();
}

TEST_F(TCalendarTest, ATodayRowIsAnAlarmOrATaskByItsRegistro) {
    // The today table holds an alarm's action in Estado: only Registro tells
    // an alarm (0) from a task (1).
    TMemoryDataSet today;
    today.Structure = {{"IdRegistro", ftInteger},
                       {"Registro", ftInteger},
                       {"Estado", ftSmallint},
                       {"FechaIniActual", ftDateTime},
                       {"FechaFinActual", ftDateTime}};
    // Connects a table that is not the module's calendar to the same handler, which must therefore
    // work on the dataset it is given.
    today.AfterPost = [this](TDataSet* posted) { Module->QryCalendarioAfterPost(*posted); };
    for (const char* name : {"QryAvisosCal", "QryTareasCal"})
        Data(name).Open();
    today.Open();
    // Both rows get Estado 2, so a choice made by Estado would send them to the same table.
    auto post = [&](int id, int registro) {
        today.Append();
        today.FieldByName("IdRegistro")->SetAsInteger(id);
        today.FieldByName("Registro")->SetAsInteger(registro);
        today.FieldByName("Estado")->SetAsInteger(2);
        today.FieldByName("FechaIniActual")->SetValue(At(22, 8));
        today.FieldByName("FechaFinActual")->SetValue(At(22, 9));
        Module->PlannerEditKind = 1;
        today.Post();
    };
    // Id -1 with Registro 0 stands for alarm 1, and id 2 with Registro 1 for task 2. Alarm 2 and
    // task 1, which share those numbers, are checked below for staying as they were.
    post(-1, 0);
    post(2, 1);
    auto start = [this](const char* table, int id, const char* field) {
        auto open = Table(table);
        open->Open();
        EXPECT_TRUE(open->Locate("IdRegistro", Variant(id), {}));
        return open->FieldByName(field)->AsDateTime();
    };
    EXPECT_DOUBLE_EQ(start("BdAvisos", 1, "FechaIniActual"), At(22, 8).AsDateTime());
    EXPECT_DOUBLE_EQ(start("BdAvisos", 1, "FechaFinActual"), At(22, 9).AsDateTime());
    EXPECT_DOUBLE_EQ(start("BdTareas", 1, "FechaIniActual"), At(10, 9).AsDateTime()) << "task 1 untouched";
    EXPECT_DOUBLE_EQ(start("BdTareas", 2, "FechaEspIni"), At(22, 8).AsDateTime());
    EXPECT_DOUBLE_EQ(start("BdAvisos", 2, "FechaIniActual"), At(13, 14).AsDateTime()) << "alarm 2 untouched";
    EXPECT_TRUE(Host.ErrorLog.empty()) << Host.ErrorLog.front();
}

// Two ways a change can fail to arrive: a record locked elsewhere, which is logged, and a record
// that no longer exists, which is passed over silently. In both the planner is not told to keep
// its items.
TEST_F(TCalendarTest, AChangeTheTablesRefuseIsLoggedAndNotKeptByThePlanner) {
    TDataSet& calendar = Data("QryCalendario");
    for (const char* name : {"QryAvisosCal", "QryTareasCal"})
        Data(name).Open();
    Module->SesionBds->SetLockRetryCount(1);
    Module->RebuildCalendarQuery(calendar, 0);
    calendar.Open();
    // Clears both logs just before Post, so each move is judged by its own entries. A failed
    // ASSERT leaves only this lambda; the test itself goes on.
    auto move = [&](int row) {
        ASSERT_TRUE(calendar.Locate("IdRegistro", Variant(row), {}));
        Module->PlannerEditKind = 1;
        calendar.Edit();
        calendar.FieldByName("FechaIniActual")->SetValue(At(25, 8));
        calendar.FieldByName("FechaFinActual")->SetValue(At(25, 9));
        Log.clear();
        Host.ErrorLog.clear();
        calendar.Post();
    };
    {
        // Another process holds the alarm's record.
        TOtherProcess holder(Host.Directory, [](TDataDirectory& folder, const TOtherProcess::THold& hold) {
            // Locks the alarm behind calendar row -1. The enclosing block limits the holder's
            // life, so it is gone before the alarm is read back.
            folder.OpenTable("BdAvisos")->LockRecord(1);
            hold();
        });
        // The lock notice offers to try again: the user declines.
        Boxes.Answers.assign({false});
        move(-1);
        // The single scripted answer has been used up, which shows that the notice did appear.
        EXPECT_TRUE(Boxes.Answers.empty()) << "the lock notice was asked";
    }
    EXPECT_EQ(Module->PlannerEditKind, 0);
    ASSERT_EQ(Host.ErrorLog.size(), 1u);
    // Only the start of the message is compared; the reason that follows it is left open.
    EXPECT_EQ(Host.ErrorLog[0].rfind("Erreur en enregistrant une modification du calendrier : ", 0), 0u);
    EXPECT_EQ(std::find(Log.begin(), Log.end(), "keep planner items"), Log.end()) << "the planner reloads";
    // The refused edit must be cancelled, not left pending, or the query would still be in edit
    // state when the next change arrives.
    EXPECT_EQ(Data("QryAvisosCal").State(), dsBrowse);
    auto alarms = Table("BdAvisos");
    alarms->Open();
    EXPECT_DOUBLE_EQ(alarms->FieldByName("FechaIniActual")->AsDateTime(), At(12, 8).AsDateTime());
    alarms->Close();

    // An alarm gone since the calendar was built: nothing changes, nothing is logged.
    {
        // Deletes alarm 2 behind the calendar's back and refreshes the alarm query. The calendar
        // is a table of its own, built earlier, so row -2 is still there to be moved.
        auto gone = Table("BdAvisos");
        gone->Open();
        ASSERT_TRUE(gone->Locate("IdRegistro", Variant(2), {}));
        gone->Delete();
        gone->Close();
        Data("QryAvisosCal").Refresh();
    }
    move(-2);
    EXPECT_TRUE(Host.ErrorLog.empty());
    EXPECT_EQ(std::find(Log.begin(), Log.end(), "keep planner items"), Log.end());
    EXPECT_EQ(Module->PlannerEditKind, 0);
}

}  // namespace
}  // namespace vesora::testing

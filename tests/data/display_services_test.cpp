// What the data module tells the windows about a record on its in-memory
// datasets: the field that titles a memo's viewer, and the hints of the
// planners' alarm and task items, read again from their tables.
#include <gtest/gtest.h>

#include "engine/core/engine_errors.h"
#include "tests/data/calendar_fixture.h"
#include "tests/data/module_fixture.h"

namespace vesora::testing {
namespace {

// Checks the display text that the data module hands out: the field name that titles a memo
// viewer, and the hint for a planner item. The title test passes datasets straight to the module.
// The hint tests first load alarm, task and contact rows, then send items through one helper and
// compare the whole returned string, line breaks included. Both fixtures set the host clock to 5
// March 2012, 09:00, and a last test checks the hint when a dataset fails to open.
class DisplayServices : public TModuleFixture {
protected:
    DisplayServices() { Host.Clock = At(2012, 3, 5, 9); }
    TDefaultOptions Options;
};

TEST_F(DisplayServices, TheMemoViewerIsTitledByTheRecordsTitleField) {
    const char* const cases[][2] = {
        {"TblFavoritos", "sDescripcion"}, {"TblHistorial", "sDescripcion"}, {"TblComodines", "sComodin"},
        {"TblWebsSms", "sNombre"},        {"TblMsgMsg", "Fecha"},           {"QryDireccion", "Nombre"},
        {"QryAvisos", "Descripcion"},     {"QryTareasCal", "Descripcion"},  {"QryDiario", "Descripcion"},
        {"QryFichas", "Descripcion"},     {"TblNoticias", "sDescripcion"},
    };
    // The dataset name is streamed into the failure message, since every pair shares this one
    // assertion.
    for (const auto& c : cases) EXPECT_EQ(Module->GetMemoTitleFieldName(Data(c[0])), c[1]) << c[0];
    // Another dataset on the messages' table, named in another case.
    TFakeTable messages(nullptr, State);
    // The lower-case spelling must still give the messages' field, so the match goes by the table
    // and ignores case.
    messages.Table = "bdmensajes";
    EXPECT_EQ(Module->GetMemoTitleFieldName(messages), "Fecha");
    // The same object now points at another table and must get another answer, so a title may not
    // be remembered per dataset.
    messages.Table = "BdHistorial";
    EXPECT_EQ(Module->GetMemoTitleFieldName(messages), "sDescripcion");
}

class PlannerHints : public TModuleFixture {
protected:
    void SetUp() override {
        TModuleFixture::SetUp();
        Host.Clock = At(2012, 3, 5, 9);
        // The three alarms differ in what their hints must show: 5 is inactive, with no recurrence
        // or contact, 6 repeats without an end for a known contact, and 7 repeats until a date for
        // contact 41.
        Factory.QueryRows["BdAvisos"] = {
            {{"IdRegistro", Variant(5)}, {"FActivo", false}, {"Tipo", Variant(0)}},
            {{"IdRegistro", Variant(6)}, {"FActivo", true}, {"Tipo", Variant(1)}, {"pContacto", Variant(40)},
             {"mRecurrencia", "RRULE:FREQ=WEEKLY"}},
            {{"IdRegistro", Variant(7)}, {"FActivo", true}, {"Tipo", Variant(1)}, {"pContacto", Variant(41)},
             {"mRecurrencia", "RRULE:FREQ=DAILY;UNTIL=20121231T000000"}},
        };
        // Task 8 lies within one day, 9 is a series crossing midnight, and 10 is finished. Task 10
        // was planned to end on 1 March at 09:00 but ended on 2 March at 11:30, and the latter
        // appears in its hint.
        Factory.QueryRows["BdTareas"] = {
            {{"IdRegistro", Variant(8)}, {"Tipo", Variant(0)}, {"Estado", Variant(1)}, {"PorcHecho", Variant(40)},
             {"FechaEspIni", When(At(2012, 3, 5, 8))}, {"FechaEspFin", When(At(2012, 3, 5, 10))},
             {"FechaIniActual", When(At(2012, 3, 5, 8))}},
            {{"IdRegistro", Variant(9)}, {"Tipo", Variant(1)}, {"Estado", Variant(1)}, {"PorcHecho", Variant(40)},
             {"mRecurrencia", "RRULE:FREQ=DAILY;COUNT=10"}, {"FechaEspIni", When(At(2012, 3, 5, 22))},
             {"FechaEspFin", When(At(2012, 3, 6, 1))}, {"FechaIniActual", When(At(2012, 3, 5, 22))}},
            {{"IdRegistro", Variant(10)}, {"Tipo", Variant(0)}, {"Estado", Variant(2)},
             {"FechaEspIni", When(At(2012, 3, 1, 8))}, {"FechaEspFin", When(At(2012, 3, 1, 9))},
             {"FechaIni", When(At(2012, 3, 1, 8))}, {"FechaFin", When(At(2012, 3, 2, 11, 30))},
             {"FechaIniActual", When(At(2012, 3, 1, 8))}},
        };
        // Only contact 40 is added here. Adding 41 as well would remove the missing-contact case
        // that alarm 7 stands for.
        TDataSet& contacts = Data("TblLuDirecciones");
        contacts.Open();
        contacts.Append();
        Fill(contacts, {{"IdRegistro", Variant(40)}, {"Nombre", "Martin, Jean"}});
        contacts.Post();
    }

    // The item lives on this function's stack, so the pointer given to the module is good only for
    // the duration of the call.
    std::string Hint(std::int32_t key, TPlannerItemShape shape, TDateTime start, TDateTime end, const char* caption,
                     const char* notes = "") {
        const TPlannerItem item{key, shape, start, end, caption, notes};
        return Module->GetPlannerItemHint(&item);
    }

    TDefaultOptions Options;
};

// The shape separates the two kinds of item, and alarm items carry the negated record key: -5
// reads alarm 5, while 8 reads task 8.
constexpr auto Alarm = TPlannerItemShape::Hexagon;
constexpr auto Task = TPlannerItemShape::Rectangle;

TEST_F(PlannerHints, AlarmAndTaskItems) {
    // The line of 50 underscores is expected only when the item has notes. Without notes the hint
    // ends after its last detail.
    const std::string rule(50, '_');
    struct TCase {
        std::int32_t Key;
        TPlannerItemShape Shape;
        TDateTime Start, End;
        const char* Caption;
        const char* Notes;
        // Parts of the hint are joined by a carriage return, while line feeds inside the notes
        // must come through unchanged.
        std::string Expected;
    } const cases[] = {
        {-5, Alarm, At(2012, 3, 5, 8, 30), At(2012, 3, 5, 8, 31), "Dentiste", "", "Alarme (inactif) 05/03/2012\rDentiste"},
        {-6, Alarm, At(2012, 3, 12, 14), At(2012, 3, 12, 14, 1), "Réunion", "Salle 3\nDeuxième étage",
         "Alarme 12/03/2012\rRéunion\rPériodique: 1 semaine, illimité\rContact associé: Martin, Jean\r" + rule +
             "\r\rSalle 3\nDeuxième étage"},
        // The contact is gone from the contacts: an empty name.
        {-7, Alarm, At(2012, 3, 7, 7), At(2012, 3, 7, 7, 1), "Pilule", "",
         "Alarme 07/03/2012\rPilule\rPériodique: 1 jour, jusqu'à 31/12/2012\rContact associé: "},
        {8, Task, At(2012, 3, 5, 8), At(2012, 3, 5, 10), "Rapport", "",
         "Tâche : Rapport\rAvancée 40% 05/03/2012 08:00 - 10:00 (2 h)"},
        // The series' current task spans midnight; a later occurrence waits.
        {9, Task, At(2012, 3, 5, 22), At(2012, 3, 6, 1), "Veille", "",
         "Tâche : Veille\rAvancée 40% 05/03/2012 22:00 - 06/03/2012 01:00 (3 h)\rPériodique: 1 jour, 10 fois"},
        {9, Task, At(2012, 3, 7, 22), At(2012, 3, 8, 1), "Veille", "",
         "Tâche : Veille\rEn attente 07/03/2012 22:00 - 08/03/2012 01:00 (3 h)\rPériodique: 1 jour, 10 fois"},
        {10, Task, At(2012, 3, 1, 8), At(2012, 3, 2, 11, 30), "Bilan", "",
         "Tâche : Bilan\rFinie 01/03/2012 08:00 - 02/03/2012 11:30 (1 jour 3 h 30 min)"},
        // Deleted meanwhile: caption and notes only.
        {-99, Alarm, At(2012, 3, 5, 8), At(2012, 3, 5, 8, 1), "Ancienne", "À voir",
         "Alarme 05/03/2012\rAncienne\r" + rule + "\r\rÀ voir"},
        {99, Task, At(2012, 3, 5, 8), At(2012, 3, 5, 9), "Ancienne", "", "Tâche : Ancienne\r 05/03/2012 08:00 - 09:00 (1 h)"},
        {0, Task, At(2012, 3, 5, 8), At(2012, 3, 5, 9), "Sans clé", "", ""},
    };
    // For task 9, 22:00 to 01:00 gives 3 h and prints the end date because the day changes. The
    // item starting on 5 March matches FechaIniActual and shows 40%, while the one on 7 March does
    // not and shows as waiting.
    for (const TCase& c : cases)
        EXPECT_EQ(Hint(c.Key, c.Shape, c.Start, c.End, c.Caption, c.Notes), c.Expected) << c.Caption << " " << c.Key;
    EXPECT_EQ(Module->GetPlannerItemHint(nullptr), "");
}

TEST_F(PlannerHints, AFailureGivesNoHint) {
    State.OpenFailures[""] = {0x2801, 1};
    // The failed opening must not reach the caller as an exception, nor leave a partial hint built
    // from the caption.
    EXPECT_EQ(Hint(-5, Alarm, At(2012, 3, 5, 8), At(2012, 3, 5, 8, 1), "Dentiste"), "");
    // An identical second call gets the full hint, so one failure leaves nothing behind that
    // spoils later hints.
    EXPECT_EQ(Hint(-5, Alarm, At(2012, 3, 5, 8), At(2012, 3, 5, 8, 1), "Dentiste"),
              "Alarme (inactif) 05/03/2012\rDentiste");
}

}  // namespace
}  // namespace vesora::testing

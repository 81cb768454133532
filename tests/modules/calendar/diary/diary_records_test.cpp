// The diary editor's work on the diary query without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/vdb_dataset.h"
#include "modules/calendar/diary/diary_records.h"
#include "tests/modules/calendar/tasks/task_fixture.h"

namespace vesora::testing {
namespace {

using namespace DiaryRecords;

// On a fresh data directory; today is Monday 1 February 2027.
class DiaryRecordsOnData : public TTasksTest {
protected:
    // The query has to be open before a test adds or locates entries, so each test starts with it
    // ready.
    DiaryRecordsOnData() { Diary().Open(); }
    TDataSet& Diary() { return Data("QryDiario"); }
    const TDateTime Today = At(2027, 2, 1, 8, 0);

    // Runs the same path as the editor: BeginAdd opens the insert, the field is filled, and Accept
    // checks and posts it. The source 0 says that this is no copy, so no attachments are taken
    // over. The returned id lets a test find the entry again.
    std::int32_t AddEntry(TDateTime date, const std::string& description) {
        BeginAdd(Diary(), date, Today);
        Diary().FieldByName("Descripcion")->SetAsString(description);
        const TAcceptResult result = Accept(*Module, Diary(), emAdd, 0, Today);
        EXPECT_TRUE(result.Posted);
        return result.Id;
    }
};

TEST_F(DiaryRecordsOnData, TheChecksRefuseAnEmptyOrFutureDateAndAnEmptyDescription) {
    struct Case {
        const char* name;
        std::optional<TDateTime> date;
        const char* description;
        const char* control;  // "" accepted
        const char* message;
    };
    // The date is compared by its day: 23:59 today is later than the 08:00 of Today and still
    // accepted. The last case breaks two rules at once and shows that the date is reported before
    // the description.
    const std::vector<Case> cases = {
        {"today, late in the day", At(2027, 2, 1, 23, 59), "Réunion", "", ""},
        {"yesterday", At(2027, 1, 31), "Réunion", "", ""},
        {"tomorrow", At(2027, 2, 2), "Réunion", "edFecha",
         "On ne peut pas mettre une date postérieure à celle d'aujourd'hui"},
        {"no date", std::nullopt, "Réunion", "edFecha", "On ne peut pas laisser ce champ vide"},
        {"no description", At(2027, 1, 31), "", "edDescripcion", "On ne peut pas laisser ce champ vide"},
        {"the date comes first", At(2027, 2, 2), "", "edFecha",
         "On ne peut pas mettre une date postérieure à celle d'aujourd'hui"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A date of -1 means that no initial date was given. The case's own date, or an empty
        // field, then replaces the default.
        BeginAdd(Diary(), -1, Today);
        if (test.date)
            Diary().FieldByName("Fecha")->SetAsDateTime(*test.date);
        else
            Diary().FieldByName("Fecha")->Clear();
        Diary().FieldByName("Descripcion")->SetAsString(test.description);
        const TAcceptResult result = Accept(*Module, Diary(), emAdd, 0, Today);
        if (std::string(test.control).empty()) {
            EXPECT_TRUE(result.Posted);
            EXPECT_FALSE(result.Failure);
            continue;
        }
        ASSERT_TRUE(result.Failure);
        EXPECT_FALSE(result.Posted);
        EXPECT_EQ(result.Failure->Control, test.control);
        EXPECT_EQ(result.Failure->Message, test.message);
        EXPECT_EQ(Diary().State(), dsInsert) << "the entry stays open for correction";
        // A refused entry is still being inserted, so it is dropped before the next case begins
        // its own.
        Diary().Cancel();
    }
}

TEST_F(DiaryRecordsOnData, ANewEntryIsDatedTodayOrItsInitialDateAndAnUnmodifiedEditPostsNothing) {
    EXPECT_EQ(Caption(emAdd, false), "Ajouter journal");
    EXPECT_EQ(Caption(emAdd, true), "Copier journal");
    EXPECT_EQ(Caption(emView, false), "Afficher journal");
    const std::int32_t id = AddEntry(-1, "Visite");
    EXPECT_EQ(Text(*Diary().FieldByName("Fecha")), "2027-02-01 00:00:00");
    // The time of day is cut off: 15 January at 14:00 is stored as midnight of that day.
    BeginAdd(Diary(), At(2027, 1, 15, 14, 0), Today);
    EXPECT_EQ(Text(*Diary().FieldByName("Fecha")), "2027-01-15 00:00:00");
    Diary().Cancel();

    ASSERT_TRUE(Diary().Locate("IdRegistro", Variant(id), {}));
    const std::string stamp = Diary().FieldByName("FechaModif")->AsString();
    // The clock moves on an hour, so that a modification stamp written by mistake would differ
    // from the one remembered above.
    Host.Clock = At(2027, 2, 1, 9, 0);
    Diary().Edit();
    const TAcceptResult result = Accept(*Module, Diary(), emEdit, 0, Host.Clock);
    EXPECT_FALSE(result.Posted);
    EXPECT_FALSE(result.Failure);
    // Nothing was posted, so the query is still editing; cancelling lets Locate read the stored
    // entry again.
    Diary().Cancel();
    ASSERT_TRUE(Diary().Locate("IdRegistro", Variant(id), {}));
    EXPECT_EQ(Diary().FieldByName("FechaModif")->AsString(), stamp);
}

TEST_F(DiaryRecordsOnData, ACopyTakesTheAttachmentsNotTheHistoryAndADeleteTakesBoth) {
    const std::int32_t original = AddEntry(At(2027, 1, 20), "Salon");
    const std::int32_t other = AddEntry(At(2027, 1, 21), "Autre");
    // History and attachment rows name their owner by pFuncion, 6 for the diary, and pRegistro,
    // the entry's id. Both are given to the original, so what the copy takes over can be told
    // apart.
    Insert("BdHistorial", {{{"pFuncion", Variant(6)}, {"pRegistro", Variant(original)}, {"sDescripcion", "Appel"}}});
    Insert("BdBlobs", {{{"pFuncion", Variant(6)}, {"pRegistro", Variant(original)}, {"TipoBlob", Variant(2)}}});
    ASSERT_TRUE(Diary().Locate("IdRegistro", Variant(original), {}));
    auto& engine = dynamic_cast<TVdbDataSet&>(Diary());
    // With this switch on, the append inside BeginAdd starts from the current entry, which is why
    // the original is located first. It goes off again at once so that later entries start empty.
    // BeginAdd returns the id of the entry it copied.
    engine.SetCopyOnAppend(true);
    const std::int32_t source = BeginAdd(Diary(), -1, Today);
    engine.SetCopyOnAppend(false);
    EXPECT_EQ(source, original);
    EXPECT_EQ(Diary().FieldByName("Descripcion")->AsString(), "Salon");
    // The source id tells Accept whose attachments to duplicate. The copy then owns a row of its
    // own in BdBlobs, while the history stays with the original.
    const TAcceptResult copy = Accept(*Module, Diary(), emAdd, source, Today);
    ASSERT_TRUE(copy.Posted);
    EXPECT_EQ(Owners("BdBlobs"), (std::vector<std::pair<int, int>>{{6, original}, {6, copy.Id}}));
    EXPECT_EQ(Owners("BdHistorial"), (std::vector<std::pair<int, int>>{{6, original}}));

    ASSERT_TRUE(Diary().Locate("IdRegistro", Variant(original), {}));
    // The delete works on the current entry, hence the Locate before it. The rows are matched by
    // owner: the copy's attachment remains, and so does the entry that has nothing to do with
    // either.
    EXPECT_TRUE(DeleteEntry(*Module, Diary()));
    EXPECT_EQ(Owners("BdBlobs"), (std::vector<std::pair<int, int>>{{6, copy.Id}}));
    EXPECT_TRUE(Owners("BdHistorial").empty());
    EXPECT_TRUE(Diary().Locate("IdRegistro", Variant(other), {}));
}

}  // namespace
}  // namespace vesora::testing

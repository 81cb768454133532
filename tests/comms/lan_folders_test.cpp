// The folders window's rules over a station's tables.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "comms/lan_folders.h"
#include "engine/components/query_component.h"
#include "lan_fixture.h"

namespace vesora::testing {
namespace {

using namespace lan;

// Answers the questions in order and keeps them.
class TScriptedQuestions : public TFolderQuestions {
public:
    // The question is logged before it is answered, so one that gets a No still shows up in Asked.
    bool Confirm(const std::string& text, const std::string& title) override {
        Asked.push_back(title + ": " + text);
        return Next();
    }
    bool ConfirmDelete(const std::string& item) override {
        Asked.push_back("delete " + item);
        return Next();
    }
    // Taken from the front, one per question. The tests replace the whole queue before each
    // action, so no leftover answer reaches the next one.
    std::deque<bool> Answers;
    std::vector<std::string> Asked;

private:
    // An empty queue answers No, so a question the test did not foresee refuses the action.
    bool Next() {
        if (Answers.empty()) return false;
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
};

TEST(LanFolderRules, FiltersByFolderDayReadStateAndUser) {
    // Noon, so the expected '2026-12-15' also shows that the time of day is dropped.
    const TDateTime today = EncodeDate(2026, 12, 15) + 0.5;
    // The user clause follows the folder: user 4 is matched against pOrigen in the received
    // folder, pDestino in sent and pending, and either column in the all-messages and deleted
    // folders. Unread and Read set together cancel out and leave no fLeido condition. The
    // all-messages filter still leaves out the deleted folder, Bandeja 3.
    struct Case {
        TFilterChoice choice;
        const char* filter;
    } cases[] = {
        {{.Folder = bnRecibidos}, "Bandeja = 0"},
        {{.Folder = kAllFolders}, "Bandeja <> 3"},
        {{.Folder = bnRecibidos, .Today = true, .Unread = true, .UserId = 4},
         "(Cast(Fecha as Date) = '2026-12-15') and fLeido = False and Bandeja = 0 and pOrigen = 4"},
        {{.Folder = bnEnviados, .Unread = true, .Read = true, .UserId = 4}, "Bandeja = 1 and pDestino = 4"},
        {{.Folder = bnPorEnviar, .UserId = 4}, "Bandeja = 2 and pDestino = 4"},
        {{.Folder = kAllFolders, .UserId = 4}, "Bandeja <> 3 and (pOrigen = 4 or pDestino = 4)"},
        {{.Folder = bnBorrados, .UserId = 4}, "Bandeja = 3 and (pOrigen = 4 or pDestino = 4)"},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageFilter(c.choice, today), c.filter);
    // A tab's position is not its folder code: tab 4 is the deleted folder, whose code is 3.
    EXPECT_EQ(FolderOfTab(2).Code, bnPorEnviar);
    EXPECT_STREQ(FolderOfTab(4).Title, "Messages supprimés");
}

TEST(LanFolderRules, ActionsFollowTheFolderAndTheRow) {
    const TFolderActions all = FolderActions(true, kAllFolders, true, tmIndividualRecibido);
    EXPECT_FALSE(all.Empty) << "the all-messages folder cannot be emptied";
    EXPECT_TRUE(all.Reply);
    EXPECT_FALSE(FolderActions(true, bnBorrados, true, tmIndividualRecibido).Reply);
    EXPECT_FALSE(FolderActions(true, bnEnviados, true, tmIndividualEnviado).Reply);
    // A false first argument takes the reply away even from a received individual message.
    EXPECT_FALSE(FolderActions(false, bnRecibidos, true, tmIndividualRecibido).Reply);
    EXPECT_TRUE(FolderActions(true, bnRecibidos, true, tmColectivoRecibido).MarkAllRead);
    // With no current row the kind passed is 0, and these actions are off even in the received
    // folder.
    const TFolderActions none = FolderActions(true, bnRecibidos, false, 0);
    EXPECT_FALSE(none.Delete || none.Empty || none.MarkAllRead);
}

class LanFoldersTest : public TLanTest {
protected:
    LanFoldersTest() : Station(Folder / "Datos", "luis", "POSTE7", Transport) {
        Shown = Station.MakeTable("BdMensajes");
        Shown->Open();
        Folders = std::make_unique<TMessageFolders>(
            *Shown, [this](const std::string& t) { return Station.MakeDataSet(t); }, Questions);
    }
    int Store(int folder, int kind, bool read = false, TDateTime when = Now()) {
        return Station.Insert("BdMensajes", {{"Bandeja", folder},
                                             {"Tipo", kind},
                                             {"fLeido", read},
                                             {"Fecha", Variant(double(when))},
                                             {"mMensaje", "x"}});
    }
    // Ends on the first matching row, which is the one DeleteCurrent then acts on.
    void Show(const TFilterChoice& choice) {
        Shown->SetFilter(MessageFilter(choice, Now()));
        Shown->SetFiltered(true);
        Shown->First();
    }
    // Reads the table afresh and gives the folder code as text. Message returns an empty row for
    // an id that is gone, which becomes "erased".
    std::string FolderOf(int id) { return Station.Message(id).empty() ? "erased" : Station.Message(id).at("Bandeja"); }

    // Declared in order of use: the station holds the transport, and Folders holds Shown and
    // Questions. Destruction runs backwards, so each user goes before what it refers to.
    TRecordingTransport Transport;
    TStationUnderTest Station;
    std::unique_ptr<TVdbTable> Shown;
    TScriptedQuestions Questions;
    std::unique_ptr<TMessageFolders> Folders;
};

// A row leaves the unread filter as soon as it is marked, so a walk that also stepped forward
// after each one could skip rows. Five rows are stored and each is checked by id.
TEST_F(LanFoldersTest, MarkingAllReadUnderTheUnreadFilterReachesEveryRow) {
    std::vector<int> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(Store(bnRecibidos, tmIndividualRecibido));
    Show({.Folder = bnRecibidos, .Unread = true});
    Questions.Answers = {true};
    Folders->MarkAllRead();
    EXPECT_EQ(Questions.Asked, (std::vector<std::string>{": Désirez-vous marquer comme lus les 5 messages disponibles ?"}));
    for (int id : ids) EXPECT_EQ(Station.Message(id).at("fLeido"), "True") << id;
    EXPECT_TRUE(Shown->IsEmpty());
}

TEST_F(LanFoldersTest, EmptyingAsksItsQuestionsThenMovesOrErases) {
    const int a = Store(bnRecibidos, tmIndividualRecibido);
    const int b = Store(bnRecibidos, tmIndividualRecibido);
    Show({.Folder = bnRecibidos});
    Questions.Answers = {true, false};
    Folders->EmptyFolder(bnRecibidos);
    EXPECT_EQ(Questions.Asked.size(), 2u);
    EXPECT_EQ(FolderOf(a), "0") << "a Non to the second question keeps the folder";

    Questions.Asked.clear();
    Questions.Answers = {true, true};
    Folders->EmptyFolder(bnRecibidos);
    EXPECT_EQ(Questions.Asked, (std::vector<std::string>{std::string(kEmptyTitle) + ": " + kEmptyFirstQuestion,
                                                         std::string(kEmptyTitle) + ": " + kEmptySecondQuestion}));
    EXPECT_EQ(FolderOf(a), "3");
    EXPECT_EQ(FolderOf(b), "3");

    const int collective = Store(bnBorrados, tmColectivoEnviado);
    Station.Insert("BdMsgBroad", {{"pMensaje", collective}, {"pUsuario", 9}, {"sUsuario", "Ana"}});
    // This recipient row points at another message id, so it must outlive the erasing of the
    // collective message.
    const int other = Station.Insert("BdMsgBroad", {{"pMensaje", collective + 100}, {"pUsuario", 9}});
    Show({.Folder = bnBorrados});
    Questions.Asked.clear();
    Questions.Answers = {true};
    // The deleted folder now holds a, b and the collective message. Here a single question is
    // asked, and the rows are erased instead of moved.
    Folders->EmptyFolder(bnBorrados);
    EXPECT_EQ(Questions.Asked, (std::vector<std::string>{std::string(kEmptyTitle) + ": " + kEmptyDeletedQuestion}));
    for (int id : {a, b, collective}) EXPECT_EQ(FolderOf(id), "erased");
    const auto broad = Station.Rows("BdMsgBroad");
    ASSERT_EQ(broad.size(), 1u);
    EXPECT_EQ(broad[0].at("IdRegistro"), std::to_string(other));
}

TEST_F(LanFoldersTest, DeletingMovesThenErasesWithPendingRecipients) {
    const int collective = Store(bnEnviados, tmColectivoEnviado);
    Station.Insert("BdMsgBroad", {{"pMensaje", collective}, {"pUsuario", 9}});
    Show({.Folder = bnEnviados});
    Questions.Answers = {true};
    // The first delete only changes the folder to 3, and the recipient row stays. Deleting again
    // from the deleted folder erases both.
    Folders->DeleteCurrent(bnEnviados);
    EXPECT_EQ(FolderOf(collective), "3");
    EXPECT_EQ(Station.Rows("BdMsgBroad").size(), 1u);
    Show({.Folder = bnBorrados});
    Questions.Answers = {true};
    Folders->DeleteCurrent(bnBorrados);
    EXPECT_EQ(FolderOf(collective), "erased");
    EXPECT_TRUE(Station.Rows("BdMsgBroad").empty());
}

TEST_F(LanFoldersTest, PurgeMovesWhatIsOlderThanTheDays) {
    const TDateTime today = std::floor(double(Now()));
    // Late on the 31st day back, at 30.01 days before today's midnight, it falls just past the
    // limit. The next row lies at exactly 30 days and must stay, although Now() carries a time of
    // day, so the limit is counted in whole days.
    const int older = Store(bnRecibidos, tmIndividualRecibido, false, today - 31 + 0.99);
    const int exactly = Store(bnEnviados, tmIndividualEnviado, false, today - 30);
    const int recent = Store(bnPorEnviar, tmIndividualEnviado, false, today - 2);
    TMessageFolders::PurgarMensajesAntiguos(
        [this](const std::string& sql) {
            // The purge hands over SQL text, run here against the station's own directory so that
            // the effect can be read back from its tables.
            TVdbQuery query(nullptr);
            query.SetDatabaseName(Station.Directory);
            query.SetSQL(sql);
            query.ExecSQL();
        },
        Now(), 30);
    EXPECT_EQ(FolderOf(older), "3");
    EXPECT_EQ(FolderOf(exactly), "1");
    EXPECT_EQ(FolderOf(recent), "2");
}

}  // namespace
}  // namespace vesora::testing

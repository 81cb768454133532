// The message folders window as the user meets it.
#include <gtest/gtest.h>

#include <cmath>

#include <QAction>
#include <QLabel>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>

#include "comms/lan_folders_window.h"
#include "platform/ui/qt_paint.h"
#include "comms/lan_pictures.h"
#include "controls/db_grid.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/options/comun.h"
#include "engine/components/query_component.h"
#include "lan_fixture.h"

namespace vesora::testing {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// Runs the purge's SQL for real on the station's tables; the other calls are answered from plain
// fields that a test sets before opening the window or reads afterwards.
class TRecordingFoldersHost : public TFoldersHost {
public:
    explicit TRecordingFoldersHost(std::string directory) : directory_(std::move(directory)) {}
    bool MessagesAllowed() override { return true; }
    void ClearUnread() override { Unread = 0; }
    int PurgeDays() override { return Purge; }
    void RunStatement(const std::string& sql) override {
        TVdbQuery query(nullptr);
        query.SetDatabaseName(directory_);
        query.SetSQL(sql);
        query.ExecSQL();
    }
    bool ConfirmDelete(const std::string&) override { return true; }
    void Compose(bool) override {}
    void Reply(int id) override { Replies.push_back(id); }
    void ShowOptions() override {}
    std::vector<std::pair<int, std::string>> Users() override { return UserList; }
    // Pairs of user id and name, offered by the window's user list. They must be filled in before
    // Open().
    std::vector<std::pair<int, std::string>> UserList;
    std::string ProgramTitle() override { return "Vesora"; }
    int UnreadCount() override { return Unread; }
    void FoldersClosed() override { ++Closed; }

    // Starts above zero so that a test can see both the count in the title and its clearing.
    int Unread = 2;
    int Purge = 0;
    int Closed = 0;
    std::vector<int> Replies;

private:
    std::string directory_;
};

class LanFoldersWindowTest : public TLanTest {
protected:
    // The host copies the station's directory, so Station has to be declared before Host.
    LanFoldersWindowTest() : Station(Folder / "Datos", "luis", "POSTE7", Transport), Host(Station.Directory) {
        // The option record is global to the program. It is reset here and again in the
        // destructor, so a layout or filter saved by one test cannot reach the next.
        Comun::Options() = TOptionRecord{};
        Messages = Station.MakeTable("BdMensajes");
        Messages->SetIndexName("IndFecha");
    }
    ~LanFoldersWindowTest() override { Comun::Options() = TOptionRecord{}; }
    // The window works on the fixture's Messages table and Host, which outlive it. A test may open
    // a second window on them after freeing the first.
    std::unique_ptr<TFormMensajes> Open() {
        auto window = MakeForm<TFormMensajes>(
            *Messages, [this](const std::string& t) { return Station.MakeDataSet(t); }, Host);
        window->show();
        return window;
    }
    // The text ends in a line break on purpose: the window is expected to show it as "Texte",
    // without the break.
    int Store(int folder, int kind, bool read = false, TDateTime when = Now()) {
        return Station.Insert("BdMensajes", {{"Bandeja", folder},
                                             {"Tipo", kind},
                                             {"fLeido", read},
                                             {"Fecha", Variant(double(when))},
                                             {"mMensaje", "Texte\r\n"}});
    }

    TRecordingTransport Transport;
    TStationUnderTest Station;
    TRecordingFoldersHost Host;
    std::unique_ptr<TVdbTable> Messages;
};

TEST_F(LanFoldersWindowTest, OpensOnTheReceivedFolderAndClearsTheUnreadCounter) {
    Store(lan::bnRecibidos, lan::tmIndividualRecibido);
    Store(lan::bnEnviados, lan::tmIndividualEnviado);
    Host.UserList = {{7, "marie"}};
    auto window = Open();
    // The title keeps the 2 that was waiting on opening, although the host's counter is already
    // back to 0.
    EXPECT_EQ(window->windowTitle().toStdString(), "Messages du réseau de Vesora (2 des nouveaux messages)");
    EXPECT_EQ(Host.Unread, 0);
    EXPECT_EQ(window->TabControl->currentIndex(), 1);
    EXPECT_EQ(window->PanelTitulo->text().toStdString(), "Messages reçus");
    // One message was stored in the received folder and one in the sent folder: this tab counts 1,
    // and the all-messages tab counts 2.
    EXPECT_EQ(window->PanelNumReg->text(), "1");
    EXPECT_TRUE(window->AccResponder->isEnabled());
    EXPECT_EQ(window->mMensaje->toPlainText(), "Texte");
    window->TabControl->setCurrentIndex(0);
    EXPECT_FALSE(window->AccVaciarBandeja->isEnabled()) << "the all-messages folder cannot be emptied";
    EXPECT_EQ(window->PanelNumReg->text(), "2");
    window->TabControl->setCurrentIndex(3);
    // The current row here is the sent message, which cannot be answered.
    EXPECT_FALSE(window->AccResponder->isEnabled());

    // The lower panel reads as information; a chosen user paints the filter.
    const QColor info = ui::ColorValueToQColor(Comun::Options().edColorControlesInfo);
    EXPECT_EQ(window->mMensaje->palette().color(QPalette::Base), info);
    EXPECT_TRUE(window->mMensaje->isReadOnly());
    EXPECT_EQ(window->mMensaje->focusPolicy(), Qt::ClickFocus);
    // Kept before any user is chosen, to compare with once the user filter is removed.
    const QColor plain = window->luUsuario->palette().color(QPalette::Base);
    // One user was supplied, yet more than one entry is required: the list has an entry of its own
    // before the users, so index 1 is a real choice.
    ASSERT_GT(window->luUsuario->count(), 1);
    window->luUsuario->setCurrentIndex(1);
    EXPECT_EQ(window->luUsuario->palette().color(QPalette::Base), info);
    window->AccEliminarFiltroUsr->trigger();
    EXPECT_EQ(window->luUsuario->palette().color(QPalette::Base), plain);
}

TEST_F(LanFoldersWindowTest, ACollectiveMessageShowsWhoStillWaitsForIt) {
    const int collective = Store(lan::bnPorEnviar, lan::tmColectivoEnviado);
    // The three rows share user id 9 and differ only in sUsuario, so the names listed come from
    // the recipient rows themselves.
    for (const char* name : {"Ana", "Marc", "Zoé"})
        Station.Insert("BdMsgBroad", {{"pMensaje", collective}, {"pUsuario", 9}, {"sUsuario", name}});
    auto window = Open();
    window->TabControl->setCurrentIndex(2);
    // Qt reports a widget as visible only when its window is shown too, which Open() has seen to.
    EXPECT_TRUE(window->PanelMsgOriginal->isVisible());
    EXPECT_EQ(window->LblDestPendientes->text().toStdString(), "Destinataires en attente (3)");
    EXPECT_EQ(window->DbGridPendientes->item(2)->text().toStdString(), "Zoé");
    // The received folder is empty here, and the recipients panel goes away with the collective
    // message.
    window->TabControl->setCurrentIndex(1);
    EXPECT_FALSE(window->PanelMsgOriginal->isVisible());
}

TEST_F(LanFoldersWindowTest, MarkingAllReadUnderTheUnreadFilterAndThePurgeOnOpening) {
    const TDateTime today = std::floor(double(Now()));
    // At 31 days before today's midnight this message is past the 30-day limit set below, so
    // opening the window moves it to folder 3. The unread filter then counts 3 rows, not 4.
    const int old = Store(lan::bnRecibidos, lan::tmIndividualRecibido, false, today - 31);
    for (int i = 0; i < 3; ++i) Store(lan::bnRecibidos, lan::tmIndividualRecibido);
    Host.Purge = 30;
    auto window = Open();
    EXPECT_EQ(Station.Message(old).at("Bandeja"), "3");
    window->AccFiltroNoLeidos->trigger();
    EXPECT_EQ(window->PanelNumReg->text(), "3");
    // The answer has to be scripted before the action is triggered, because the question comes up
    // while the action runs.
    Fakes().Dialogs.Expect("marquer comme lus les 3 messages", Answer::First);
    window->AccMensajesLeidos->trigger();
    // The marked rows no longer match the unread filter, so none are left. Removing the filter
    // brings the 3 back, now read.
    EXPECT_EQ(window->PanelNumReg->text(), "0");
    window->AccEliminarFiltroMsg->trigger();
    EXPECT_EQ(window->PanelNumReg->text(), "3");
}

// The picture of each message cell, by field and row.
TEST(LanMessagePictures, EachCellShowsItsRowsState) {
    struct Case {
        const char* field;
        lan::TMessageCells row;
        int image;
    };
    // Pictures are numbered from 0, and -1 means none. A flag left unset differs from one set to
    // false: fLeido gives 4 for false but -1 when unset, and fRecibido does the same for kind 3.
    // An acknowledged message of kind 0 has no fRecibido picture, while kinds 2 and 3 show their
    // own number.
    const Case cases[] = {
        {"Tipo", {.Kind = 0}, 0},
        {"Tipo", {.Kind = 3}, 3},
        {"Tipo", {.Kind = 7}, -1},
        {"fUrgente", {.Urgent = true}, 6},
        {"fUrgente", {.Urgent = false}, -1},
        {"fLeido", {.Read = true}, 5},
        {"fLeido", {.Read = false}, 4},
        {"fLeido", {}, -1},
        {"fRecibido", {.Kind = 2, .Acknowledged = true}, 2},
        {"fRecibido", {.Kind = 3, .Acknowledged = false}, 3},
        {"fRecibido", {.Kind = 3}, -1},
        {"fRecibido", {.Kind = 0, .Acknowledged = true}, -1},
        {"pOrigRespuesta", {.Answers = 12}, 1},
        {"pOrigRespuesta", {.Answers = 0}, -1},
        {"sMensaje", {.Urgent = true, .Answers = 3}, -1},
    };
    // The failure text names the field and the kind, since several cases share a field.
    for (const Case& c : cases)
        EXPECT_EQ(lan::MessageCellImage(c.field, c.row), c.image) << c.field << " kind " << c.row.Kind;
}

// The grid shows its pictures for the rows; the popup menu's items follow
// the current row.
TEST_F(LanFoldersWindowTest, PicturesAndThePopupMenuFollowTheCurrentRow) {
    // Inserted directly because Store() does not set fUrgente.
    Station.Insert("BdMensajes", {{"Bandeja", lan::bnRecibidos},
                                  {"Tipo", lan::tmIndividualRecibido},
                                  {"fLeido", false},
                                  {"fUrgente", true},
                                  {"Fecha", Variant(double(Now()))},
                                  {"mMensaje", "Urgent"}});
    auto window = Open();
    QAbstractItemModel* model = window->DBGrid->model();
    ASSERT_EQ(model->rowCount(), 1);
    // The first three columns give the message kind, the urgent mark and the read state: 0, 6 and
    // 4, where 4 stands for unread.
    EXPECT_EQ(model->index(0, 0).data(lan::kPictureRole).toInt(), 0);
    EXPECT_EQ(model->index(0, 1).data(lan::kPictureRole).toInt(), 6);
    EXPECT_EQ(model->index(0, 2).data(lan::kPictureRole).toInt(), 4);
    EXPECT_EQ(model->index(0, 1).data().toString(), "") << "a picture cell has no text";

    QStringList items;
    // Separators are left out, so the comparison covers only the commands and their order.
    for (QAction* a : window->PopupMenu->actions())
        if (!a->isSeparator()) items << a->objectName();
    EXPECT_EQ(items, QStringList({"AccLeido", "AccNoLeido", "AccMsgEnviado", "AccEnviarMensaje", "AccEnviarBroad",
                                  "AccResponder", "AccMensajesLeidos", "AccEditarMensaje", "AccEliminarMensaje",
                                  "AccVaciarBandeja", "AccOpciones", "AccSalir"}));
    EXPECT_FALSE(window->AccEditarMensaje->isVisible());
    // Called directly in place of a right click. It sets the items' state from the current row, so
    // it is called again once the message is marked read.
    window->PopupMenuPopup();
    EXPECT_TRUE(window->AccLeido->isEnabled());
    EXPECT_FALSE(window->AccNoLeido->isEnabled());
    EXPECT_FALSE(window->AccMsgEnviado->isEnabled());
    window->AccLeido->trigger();
    window->PopupMenuPopup();
    EXPECT_FALSE(window->AccLeido->isEnabled());
    EXPECT_TRUE(window->AccNoLeido->isEnabled());
    EXPECT_EQ(model->index(0, 2).data(lan::kPictureRole).toInt(), 5) << "now read";
}

// Closed, the window keeps its columns, panels, read-state filters and
// placement for the next opening, and tells the program it may be freed.
TEST_F(LanFoldersWindowTest, ItsLayoutComesBackAndItsCloseIsReported) {
    Store(lan::bnRecibidos, lan::tmIndividualRecibido);
    TOptionRecord& options = Comun::Options();
    options.chbParamVentanas = true;
    options.chbPosicionVentanas = true;
    auto window = Open();
    window->resize(700, 500);
    window->DBGrid->setColumnWidth(3, 260);
    window->Splitter->setSizes({200, 140});
    // Read back instead of taken as 140, because a QSplitter shares out the space it really has
    // and may not keep the sizes asked for.
    const int panel = window->MessagePanelHeight();
    window->AccFiltroLeidos->trigger();
    window->close();
    EXPECT_EQ(Host.Closed, 1);
    // The record keeps its flags as numbers: 255 for on, 0 for off.
    EXPECT_EQ(options.MessagesSaved.Get(), 255);
    EXPECT_EQ(options.MessagesPanelHeight.Get(), panel);
    EXPECT_EQ(options.BtnFiltroLeidos.Get(), 255);
    EXPECT_EQ(options.BtnFiltroNoLeidos.Get(), 0);
    // The first window is gone before the second opens, so what comes back can only have come from
    // the option record.
    window.reset();

    window = Open();
    EXPECT_EQ(window->size(), QSize(700, 500));
    EXPECT_EQ(window->DBGrid->columnWidth(3), 260);
    EXPECT_EQ(window->MessagePanelHeight(), panel);
    EXPECT_TRUE(window->AccFiltroLeidos->isChecked());
    EXPECT_TRUE(window->AccEliminarFiltroMsg->isEnabled());
    EXPECT_EQ(window->PanelNumReg->text(), "0") << "the unread message is filtered out";
    window->close();
    window.reset();

    // A count column stored wider than 200 pixels comes back at 70 (it is
    // hidden here: the test's table has no computed fields).
    UtilSistema::LayoutOf(options.MessagesGrid).SetWidth(9, 320);
    window = Open();
    UtilSistema::TTableViewColumns columns(window->DBGrid);
    // Width is asked by position on screen, so logical column 9 is first turned into its visual
    // index. Qt's own columnWidth gives 0 for a hidden column.
    EXPECT_EQ(columns.Width(window->DBGrid->horizontalHeader()->visualIndex(9)), 70);
}

}  // namespace
}  // namespace vesora::testing

// The network users window as the user meets it.
#include <gtest/gtest.h>

#include <QStyle>

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QLabel>

#include "comms/lan_pictures.h"
#include "comms/lan_users_window.h"
#include "controls/db_grid.h"
#include "foundation/options/comun.h"
#include "lan_fixture.h"

namespace vesora::testing {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// Shows the window listing the network's users over a station with three rows: its own, Ana online
// and Marc offline. The window reads the rows from a table shared with the test, takes the
// messages' state from this host and passes its commands back to it. The engine changes rows
// behind the window, so the tests refresh the table before they look again. Filter and activity
// live in the host, column layout and placement in the global option record, so both outlast a
// closed window.
class TRecordingUsersHost : public TUsersWindowHost {
public:
    bool MessagesAllowed() override { return Allowed; }
    bool MessagesActive() override { return Active; }
    void ToggleMessagesActive() override { Active = !Active; }
    void ShowFolders() override {}
    void Compose(bool collective, int recipientId) override { Composed.push_back({collective, recipientId}); }
    void ShowOptions() override {}
    bool ConfirmDelete(const std::string& name) override {
        Deleted.push_back(name);
        return true;
    }
    bool StoredFilter() override { return Filter; }
    void StoreFilter(bool filtered) override { Filter = filtered; }
    std::string ProgramTitle() override { return "Vesora"; }

    bool Allowed = true;
    bool Active = true;
    bool Filter = false;
    std::vector<std::string> Deleted;
    std::vector<std::pair<bool, int>> Composed;
};

class LanUsersWindowTest : public TLanTest {
protected:
    LanUsersWindowTest() : Station(Folder / "Datos", "luis", "POSTE7", Transport) {
        Comun::Options() = TOptionRecord{};
        // Signing on writes the station's own row, listed as "Moi"; with the two users added next,
        // the list starts at three.
        Station.Engine->SignOnNetworkMessages();
        Station.AddUser("Ana", "ana", "POSTE1", true);
        Station.AddUser("Marc", "marc", "POSTE2", false);
        Grid = Station.MakeTable("BdMsgUsr");
        Grid->SetIndexName("IndNombre");
        // The window works on this table and engine without owning them, so both have to outlive
        // it.
        Window = MakeForm<TFormMsgUsuarios>(*Grid, *Station.Engine, Host);
        Window->show();
        QApplication::setActiveWindow(Window.get());
    }
    ~LanUsersWindowTest() override {
        // The window goes before the record is reset, so whatever it may store on its way out does
        // not reach the next test.
        Window.reset();
        Comun::Options() = TOptionRecord{};
    }

    // The picture, text and boldness of each listed user, by name.
    struct TRow {
        int Picture;
        std::string Shown;
        bool Bold;
    };
    std::map<std::string, TRow> Rows() {
        std::map<std::string, TRow> rows;
        QAbstractItemModel* model = Window->DBGrid->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex online = model->index(r, 0);
            // Column 0 carries the picture and column 1 the name, which is the key of the result.
            // A model may give no font at all, and that counts as plain.
            const QVariant font = model->index(r, 1).data(Qt::FontRole);
            rows[model->index(r, 1).data().toString().toStdString()] = {
                online.data(lan::kPictureRole).toInt(), online.data().toString().toStdString(),
                font.isValid() && font.value<QFont>().bold()};
        }
        return rows;
    }

    // Whether the popup offers to delete the user of that name.
    bool Deletable(const std::string& name) {
        // Moves the cursor of the shared table, then runs the menu's own handler, which sets the
        // action for the current row. The row stays current afterwards, so a following trigger()
        // acts on that user.
        EXPECT_TRUE(Grid->Locate("sNombre", Variant(name), {}));
        Window->MenuMensajesPopup();
        return Window->AccEliminarUsr->isEnabled();
    }

    TRecordingTransport Transport;
    TStationUnderTest Station;
    TRecordingUsersHost Host;
    std::unique_ptr<TVdbTable> Grid;
    // Declared after the table it shows, and so destroyed before it.
    std::unique_ptr<TFormMsgUsuarios> Window;
};

TEST_F(LanUsersWindowTest, OwnAndOnlineUsersCannotBeDeleted) {
    EXPECT_EQ(Window->PanelNumReg->text(), "3");
    EXPECT_FALSE(Deletable("Moi"));
    EXPECT_FALSE(Deletable("Ana"));
    ASSERT_TRUE(Deletable("Marc"));
    // Marc is still the current row from the Deletable call just made; the host agrees to the
    // deletion and notes his name.
    Window->AccEliminarUsr->trigger();
    EXPECT_EQ(Host.Deleted, std::vector<std::string>{"Marc"});
    EXPECT_EQ(Window->PanelNumReg->text(), "2");

    // The datagram's text is handed straight to the engine, with no socket between. It marks Ana
    // offline, and the refresh lets the window's table see that.
    Station.Engine->UDPServerUDPRead(lan::Offline({"Ana", "ana", "POSTE1"}, "10.0.0.1").Wire());
    Grid->Refresh();
    EXPECT_TRUE(Deletable("Ana")) << "after her OF";
}

TEST_F(LanUsersWindowTest, TheOnlineFilterComesBack) {
    Window->AccFiltroOnline->trigger();
    // The two left are the own row and Ana; Marc is offline.
    EXPECT_EQ(Window->PanelNumReg->text(), "2");
    // Closing hands the filter to the host, and showing the window again takes it back from there.
    Window->close();
    EXPECT_TRUE(Host.Filter);
    Window->show();
    EXPECT_TRUE(Window->AccFiltroOnline->isChecked());
    EXPECT_EQ(Window->PanelNumReg->text(), "2");
    Window->AccFiltroOnline->trigger();
    EXPECT_EQ(Window->PanelNumReg->text(), "3");
}

TEST_F(LanUsersWindowTest, DeactivationAsksFirstAndNonChangesNothing) {
    EXPECT_EQ(Window->AccUsrOnline->text().toStdString(), "Désactiver les messages sur le réseau");
    EXPECT_EQ(Window->ImgEstadoUsr->toolTip().toStdString(), "Messages du réseau activés");
    // The answer is prepared before trigger(), since the question comes up and is answered inside
    // that call. Second declines and First agrees.
    Fakes().Dialogs.Expect("désactiver temporairement", Answer::Second);
    Window->AccUsrOnline->trigger();
    EXPECT_TRUE(Host.Active);
    // The text names what the action would do, not the present state: it reads "Désactiver" as
    // long as messages are active.
    EXPECT_EQ(Window->AccUsrOnline->text().toStdString(), "Désactiver les messages sur le réseau");
    Fakes().Dialogs.Expect("désactiver temporairement", Answer::First);
    Window->AccUsrOnline->trigger();
    EXPECT_FALSE(Host.Active);
    EXPECT_EQ(Window->AccUsrOnline->text().toStdString(), "Activer les messages sur le réseau");
    Window->AccUsrOnline->trigger();
    EXPECT_TRUE(Host.Active) << "activation asks nothing";
}

TEST_F(LanUsersWindowTest, WithMessagesNotAllowedNothingCanBeSent) {
    Host.Allowed = false;
    // The host does not announce a change, so the window has to be told to look at it again.
    Window->ActualizarEstadoMensajes();
    for (QAction* action : {Window->AccEnviarMsg, Window->AccEnviarBroad, Window->AccUsrOnline})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_EQ(Window->ImgEstadoUsr->toolTip().toStdString(), "Messages du réseau désactivés");
    // A disabled QAction ignores trigger(), so no request reaches the host.
    Window->AccEnviarMsg->trigger();
    EXPECT_TRUE(Host.Composed.empty());
}

// Each row shows its user's state as a picture, the station's own row its
// own pictures; online names are bold only while the option says so.
TEST_F(LanUsersWindowTest, PicturesShowEachUsersStateAndTheOwnRow) {
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    // The numbers combine two facts: the own row adds 2 and being offline adds 1. Another user
    // online is 0, and the own row offline is 2 + 1 = 3.
    EXPECT_EQ(rows["Moi"].Picture, 2) << "own row online";
    EXPECT_EQ(rows["Ana"].Picture, 0) << "another user online";
    EXPECT_EQ(rows["Marc"].Picture, 1) << "another user offline";
    for (const auto& [name, row] : rows) {
        EXPECT_EQ(row.Shown, "") << name << ": the picture column shows no text";
        EXPECT_FALSE(row.Bold) << name << ": bold names are off";
    }
    EXPECT_FALSE(Window->ImgEstadoUsr->pixmap().isNull());

    Comun::Options().chbGridsBold = true;
    // No refresh is needed after the option changed: the model looks at it whenever a cell's font
    // is asked for.
    rows = Rows();
    EXPECT_TRUE(rows["Ana"].Bold);
    EXPECT_TRUE(rows["Moi"].Bold);
    EXPECT_FALSE(rows["Marc"].Bold) << "offline names stay plain";

    Station.Engine->SignOffNetworkMessages();
    Grid->Refresh();
    EXPECT_EQ(Rows()["Moi"].Picture, 3) << "own row offline";
}

// Without a stored placement the window sits at the bottom right of the
// screen; closed and opened again, its placement and columns come back.
TEST_F(LanUsersWindowTest, PlacementAndColumnsComeBackFromTheOptionRecord) {
    // QRect::right() is left + width - 1, so a frame flush with a 1920 pixel screen would give
    // 1919; the expected 1918 leaves one column free.
    EXPECT_EQ(Window->frameGeometry().right(), 1920 - 2) << "at the right edge, frame included";
    // The window's whole frame, title bar included, stays above the task bar.
    const int titleBar = Window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // height() leaves out the frame, so the title bar is added. The lower edge may reach 1080 - 30
    // = 1050 at most.
    EXPECT_LE(Window->pos().y() + titleBar + Window->height(), 1080 - 30);
    EXPECT_GE(Window->height(), Window->minimumSizeHint().height());
    EXPECT_EQ(Window->DBGrid->columnWidth(0), 42);
    EXPECT_EQ(Window->DBGrid->columnWidth(1), 142);

    TOptionRecord& options = Comun::Options();
    options.chbPosicionVentanas = true;
    options.chbParamVentanas = true;
    // setGeometry places the area inside the frame while pos() includes the frame. That is why the
    // position is later compared with the stored placement, not with 200 and 150.
    Window->setGeometry(200, 150, 480, 300);
    Window->DBGrid->setColumnWidth(1, 200);
    Window->DBGrid->horizontalHeader()->hideSection(5);
    Window->close();
    EXPECT_EQ(options.NetworkUsersSaved.Get(), 255);
    Window.reset();

    // Only the option record links this window with the destroyed one, so the layout must have
    // come from there.
    Window = MakeForm<TFormMsgUsuarios>(*Grid, *Station.Engine, Host);
    Window->show();
    EXPECT_EQ(Window->size(), QSize(480, 300));
    EXPECT_EQ(Window->pos(), QPoint(options.NetworkUsersPlacement.Left.Get(), options.NetworkUsersPlacement.Top.Get()));
    EXPECT_EQ(Window->DBGrid->columnWidth(1), 200);
    EXPECT_TRUE(Window->DBGrid->isColumnHidden(5));

    // With the options off, the stored layout stays unused.
    Window->close();
    Window.reset();
    // Switched off only after the window has closed, so a stored layout exists and the defaults
    // below show that it is passed over.
    options.chbPosicionVentanas = false;
    options.chbParamVentanas = false;
    Window = MakeForm<TFormMsgUsuarios>(*Grid, *Station.Engine, Host);
    Window->show();
    EXPECT_EQ(Window->DBGrid->columnWidth(1), 142);
    EXPECT_FALSE(Window->DBGrid->isColumnHidden(5));
    EXPECT_EQ(Window->frameGeometry().right(), 1920 - 2);
    EXPECT_LE(Window->pos().y() + titleBar + Window->height(), 1080 - 30);
    EXPECT_GE(Window->height(), Window->minimumSizeHint().height());
}

}  // namespace
}  // namespace vesora::testing
